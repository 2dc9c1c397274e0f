# Runs Windows tests under Wine in a prefix of the build tree's own, quietly and
# without Wine's Mono and Gecko installers. The prefix is made (or refreshed)
# once per test run by a setup fixture, not once per test.
set(GUESS_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(GUESS_WINE_ENVIRONMENT
  "WINEPREFIX=${GUESS_WINEPREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")

find_program(GUESS_WINESERVER NAMES wineserver REQUIRED)

function(guess_tests_under_wine)
  if(NOT TEST wine_prefix)
    # wineboot returns while the new prefix is still being set up; waiting for
    # its server to end keeps the first tests from racing that set-up.
    add_test(NAME wine_prefix COMMAND sh -c "\"$0\" wineboot --init && \"$1\" --wait"
      ${CMAKE_CROSSCOMPILING_EMULATOR} ${GUESS_WINESERVER})
    set_tests_properties(wine_prefix PROPERTIES
      FIXTURES_SETUP wine ENVIRONMENT "${GUESS_WINE_ENVIRONMENT}")
  endif()
  set_tests_properties(${ARGN} PROPERTIES
    FIXTURES_REQUIRED wine ENVIRONMENT "${GUESS_WINE_ENVIRONMENT}")
endfunction()
