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

# The fixtures' scripts find Wine in $WINE and $WINESERVER. Every wait on the
# server is bounded, so that a server that never ends fails the run, not hangs it.
set(GUESS_WINE_WAIT [=[
timeout 120 "$WINESERVER" -w || { echo "the Wine server did not end within 120 s" >&2; exit 1; }
]=])

# This stops the prefix's server, if one runs, and waits until it has ended.
string(CONCAT GUESS_WINE_STOP [=[
"$WINESERVER" -k 2>/dev/null
]=] "${GUESS_WINE_WAIT}")

# Debian's wineserver ends the moment its last program exits, so a program
# started in that moment is cut off ("recvmsg: Connection reset by peer"); the
# tests start hundreds of short programs. Steps of the set-up:
#  - stop a server left over by an interrupted run, so nothing below waits on it;
#  - wineboot returns while the new prefix is still being set up: wait for that
#    server to end before the tests start;
#  - start the server that the tests share. It outlives gaps between programs
#    and still ends by itself a minute after the last one, should the cleanup
#    never run;
#  - start its background programs (services, explorer, ...) from here, with
#    no output, so they do not hold a test's output open until the server ends.
string(CONCAT GUESS_WINE_SETUP "${GUESS_WINE_STOP}" [=[
"$WINE" wineboot --init || exit 1
]=] "${GUESS_WINE_WAIT}" [=[
"$WINESERVER" -p60 </dev/null >/dev/null 2>&1 && "$WINE" wineboot </dev/null >/dev/null 2>&1
]=])

set(wine_paths "WINE=${CMAKE_CROSSCOMPILING_EMULATOR}" "WINESERVER=${GUESS_WINESERVER}")
add_test(NAME wine_server COMMAND sh -c "${GUESS_WINE_SETUP}")
add_test(NAME wine_server_stop COMMAND sh -c "${GUESS_WINE_STOP}")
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
