# GUESS_SANITIZERS applies to everything this project compiles: the game, its
# tests, and GoogleTest where a cross build compiles it. Native builds link
# Debian's prebuilt GoogleTest, which stays uninstrumented; AddressSanitizer
# and UndefinedBehaviorSanitizer work beside such code, they just do not check
# inside it.
if(GUESS_SANITIZERS)
  add_compile_options(-fsanitize=${GUESS_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${GUESS_SANITIZERS} -fno-sanitize-recover=all)
endif()
