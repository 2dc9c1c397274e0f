# Runs Windows tests under Wine in a prefix of the build tree's own, quietly and
# without Wine's Mono and Gecko installers. The prefix is made (or refreshed)
# once per test run by a setup fixture, not once per test.
set(GUESS_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(GUESS_WINE_ENVIRONMENT
  "WINEPREFIX=${GUESS_WINEPREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")

function(guess_tests_under_wine)
  if(NOT TEST wine_prefix)
    add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
    set_tests_properties(wine_prefix PROPERTIES
      FIXTURES_SETUP wine ENVIRONMENT "${GUESS_WINE_ENVIRONMENT}")
  endif()
  set_tests_properties(${ARGN} PROPERTIES
    FIXTURES_REQUIRED wine ENVIRONMENT "${GUESS_WINE_ENVIRONMENT}")
endfunction()
