# What `cmake --install` puts where, following each platform's conventions, and
# the archive CPack makes of it (scripts/package builds every package).
#
# Linux: the game in <prefix>/games, as games are in the Filesystem Hierarchy
# Standard, its manual in section 6, that of games, and the licence in
# share/doc/guess. Windows: guess.exe, a README.txt and the licence as
# LICENSE.txt, both with CRLF line ends, side by side, as a folder unpacked from
# a zip (a Windows user opens a file by its extension).
#
# CPack reads SOURCE_DATE_EPOCH for the archives' file times and gives every
# file to root, so the same commit makes the same archive bytes.
include(GNUInstallDirs)

if(WIN32)
  configure_file(doc/README-windows.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  # The licence word for word, only with CRLF line ends.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
  string(REPLACE "\n" "\r\n" licence "${licence}")
  file(WRITE "${PROJECT_BINARY_DIR}/LICENSE.txt" "${licence}")
  install(TARGETS guess RUNTIME DESTINATION .)
  install(FILES "${PROJECT_BINARY_DIR}/README.txt" "${PROJECT_BINARY_DIR}/LICENSE.txt" DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  configure_file(doc/guess.6.in guess.6 @ONLY)
  install(TARGETS guess RUNTIME DESTINATION games)
  install(FILES "${PROJECT_BINARY_DIR}/guess.6" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_STRIP_FILES ON)
include(CPack)
