# What `cmake --install` puts where, following each platform's conventions, and
# the archive CPack makes of it (scripts/package builds every package).
#
# Linux: the game in <prefix>/games, as games are in the Filesystem Hierarchy
# Standard, and its manual in section 6, that of games. Windows: guess.exe and a
# README.txt with CRLF line ends side by side, as a folder unpacked from a zip.
#
# CPack reads SOURCE_DATE_EPOCH for the archives' file times and gives every
# file to root, so the same commit makes the same archive bytes.
include(GNUInstallDirs)

if(WIN32)
  configure_file(doc/README-windows.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS guess RUNTIME DESTINATION .)
  install(FILES "${PROJECT_BINARY_DIR}/README.txt" DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  configure_file(doc/guess.6.in guess.6 @ONLY)
  install(TARGETS guess RUNTIME DESTINATION games)
  install(FILES "${PROJECT_BINARY_DIR}/guess.6" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_STRIP_FILES ON)
include(CPack)
