# GUESS_SANITIZERS applies to everything built, tests and third-party code alike,
# so that instrumented and uninstrumented code never mix.
if(GUESS_SANITIZERS)
  add_compile_options(-fsanitize=${GUESS_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${GUESS_SANITIZERS} -fno-sanitize-recover=all)
endif()
