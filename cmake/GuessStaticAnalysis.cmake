# clang-tidy and cppcheck over the game's and the fuzz target's sources, as
# tests that fail on any finding. clang-tidy reads this build's compile commands,
# which is why it belongs to a Clang configuration.
find_program(GUESS_CLANG_TIDY NAMES clang-tidy clang-tidy-14 REQUIRED)
find_program(GUESS_CPPCHECK NAMES cppcheck REQUIRED)

file(GLOB guess_analysed_sources CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/src/*.cpp" "${PROJECT_SOURCE_DIR}/fuzz/*.cpp")

add_test(NAME clang_tidy COMMAND "${GUESS_CLANG_TIDY}" -p "${CMAKE_BINARY_DIR}" --quiet
  "--warnings-as-errors=*" ${guess_analysed_sources})

add_test(NAME cppcheck COMMAND "${GUESS_CPPCHECK}" --std=c++20 --language=c++ --quiet
  --enable=warning,style,performance,portability --inline-suppr --error-exitcode=1
  --suppress=missingIncludeSystem "-I${PROJECT_SOURCE_DIR}/src" ${guess_analysed_sources})
# clang-tidy takes minutes on a busy machine: more than the test presets' default.
set_tests_properties(clang_tidy PROPERTIES TIMEOUT 900)
