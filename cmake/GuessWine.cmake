# Runs Windows tests under Wine in a prefix of the build tree's own, quietly and
# without Wine's Mono and Gecko installers. A setup fixture makes (or refreshes)
# the prefix once per test run, not once per test, and keeps one Wine server
# running until a cleanup fixture stops it. Included once, from the top level,
# by a cross build for Windows that builds its tests.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR
    "The Windows tests run under Wine, and no wine was found. Install it "
    "(scripts/install-deps test), or configure with -DGUESS_BUILD_TESTS=OFF "
    "to build guess.exe alone.")
endif()
find_program(GUESS_WINESERVER NAMES wineserver)
if(NOT GUESS_WINESERVER)
  message(FATAL_ERROR "Wine is installed without its wineserver: reinstall Debian's wine.")
endif()

set(GUESS_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(GUESS_WINE_ENVIRONMENT
  "WINEPREFIX=${GUESS_WINEPREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")

# scripts/wine-prefix makes the prefix and starts the shared server (start), or
# stops the server and waits for it to end (stop); it finds Wine in $WINE and
# $WINESERVER. tests/package/run sets up its own prefix with it too.
set(wine_script "${PROJECT_SOURCE_DIR}/scripts/wine-prefix")
set(wine_paths "WINE=${CMAKE_CROSSCOMPILING_EMULATOR}" "WINESERVER=${GUESS_WINESERVER}")
add_test(NAME wine_server COMMAND "${wine_script}" start)
add_test(NAME wine_server_stop COMMAND "${wine_script}" stop)
set_tests_properties(wine_server PROPERTIES FIXTURES_SETUP wine TIMEOUT 300
  ENVIRONMENT "${GUESS_WINE_ENVIRONMENT};${wine_paths}")
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 180
  ENVIRONMENT "${GUESS_WINE_ENVIRONMENT};${wine_paths}")

# guess_tests_under_wine(<test>...): the tests, of the calling directory, run
# in the shared prefix and server.
function(guess_tests_under_wine)
  set_tests_properties(${ARGN} PROPERTIES
    FIXTURES_REQUIRED wine ENVIRONMENT "${GUESS_WINE_ENVIRONMENT}")
endfunction()
