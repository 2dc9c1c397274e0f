# Runs Windows tests under Wine in a prefix of the build tree's own, quietly and
# without Wine's Mono and Gecko installers. A setup fixture makes (or refreshes)
# the prefix once per test run, not once per test, and keeps one Wine server
# running until a cleanup fixture stops it.
set(GUESS_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(GUESS_WINE_ENVIRONMENT
  "WINEPREFIX=${GUESS_WINEPREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")

find_program(GUESS_WINESERVER NAMES wineserver REQUIRED)

# Both fixtures run as `sh -c <script> <wine> <wineserver>`. This stops the
# prefix's server, if one runs, and waits until it has ended.
set(GUESS_WINE_STOP [=[
"$1" -k 2>/dev/null
"$1" -w
]=])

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
"$0" wineboot --init && "$1" -w && "$1" -p60 </dev/null >/dev/null 2>&1 &&
  "$0" wineboot </dev/null >/dev/null 2>&1
]=])

function(guess_tests_under_wine)
  if(NOT TEST wine_server)
    add_test(NAME wine_server COMMAND sh -c "${GUESS_WINE_SETUP}"
      ${CMAKE_CROSSCOMPILING_EMULATOR} ${GUESS_WINESERVER})
    add_test(NAME wine_server_stop COMMAND sh -c "${GUESS_WINE_STOP}"
      ${CMAKE_CROSSCOMPILING_EMULATOR} ${GUESS_WINESERVER})
    set_tests_properties(wine_server PROPERTIES
      FIXTURES_SETUP wine ENVIRONMENT "${GUESS_WINE_ENVIRONMENT}")
    set_tests_properties(wine_server_stop PROPERTIES
      FIXTURES_CLEANUP wine ENVIRONMENT "${GUESS_WINE_ENVIRONMENT}")
  endif()
  set_tests_properties(${ARGN} PROPERTIES
    FIXTURES_REQUIRED wine ENVIRONMENT "${GUESS_WINE_ENVIRONMENT}")
endfunction()
