# What `cmake --install` puts where, following each platform's conventions, and
# the archive CPack makes of it (scripts/package builds every package).
#
# Linux: the game in <prefix>/games, as games are in the Filesystem Hierarchy
# Standard, its manual in section 6, that of games, and the licence in
# share/doc/guess, and its icon in the hicolor theme that desktops look in
# (share/icons/hicolor: the SVG, and PNGs for those that want a size drawn);
# for the desktop, an entry in share/applications that starts it in a terminal
# window, with that icon, and the AppStream metainfo that software centres
# list it by, in share/metainfo. Windows: guess.exe, a README.txt and the
# licence as
# LICENSE.txt, both with CRLF line ends, side by side, as a folder unpacked from
# a zip (a Windows user opens a file by its extension). The README.txt is the
# manual page rendered for Windows (cmake/RenderReadme.cmake), so that a player
# there has the same rule book.
#
# CPack reads SOURCE_DATE_EPOCH for the archives' file times and gives every
# file to root, so the same commit makes the same archive bytes.
include(GNUInstallDirs)

configure_file(doc/guess.6.in guess.6 @ONLY)
if(WIN32)
  find_program(GUESS_GROFF groff)
  if(NOT GUESS_GROFF)
    message(FATAL_ERROR "The README.txt of guess.exe is rendered from the manual page by groff: "
      "install Debian's groff-base.")
  endif()
  set(readme_script "${PROJECT_SOURCE_DIR}/cmake/RenderReadme.cmake")
  add_custom_command(OUTPUT README.txt
    COMMAND "${CMAKE_COMMAND}" "-DGROFF=${GUESS_GROFF}" "-DPAGE=${PROJECT_BINARY_DIR}/guess.6"
      "-DVERSION=${PROJECT_VERSION}" "-DOUT=${PROJECT_BINARY_DIR}/README.txt" -P "${readme_script}"
    DEPENDS "${PROJECT_BINARY_DIR}/guess.6" "${readme_script}"
    COMMENT "Rendering README.txt from the manual page")
  add_custom_target(guess_readme ALL DEPENDS README.txt)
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
  install(TARGETS guess RUNTIME DESTINATION games)
  install(FILES "${PROJECT_BINARY_DIR}/guess.6" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  set(hicolor "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor")
  if(GUESS_WITH_ICON)
    set(icon_sizes 16 24 32 48 64 128 256)
    guess_icon_pngs("${icon_sizes}" "${PROJECT_BINARY_DIR}/icon" icon_pngs)
    add_custom_target(guess_icons ALL DEPENDS ${icon_pngs})
    foreach(size png IN ZIP_LISTS icon_sizes icon_pngs)
      install(FILES "${png}" DESTINATION "${hicolor}/${size}x${size}/apps" RENAME guess.png)
    endforeach()
  endif()
  install(FILES "${GUESS_ICON_SOURCE}" DESTINATION "${hicolor}/scalable/apps")  # needs no tool
  # The desktop entry and the metainfo are named by the game's component id,
  # a reverse domain name, which software centres and desktops look them up
  # by: the project has no domain of its own yet, so it stands under
  # example.org, the one reserved for that, until it has.
  set(GUESS_APP_ID org.example.guess)
  # The entry starts the game by its full path: a desktop session's PATH may
  # lack the games directories (root's always does). So the entry of a build
  # for /usr (the .deb) names /usr/games/guess, and the tarball's, built for
  # /usr/local, /usr/local/games/guess. The path is the configured prefix's:
  # `cmake --install --prefix` elsewhere needs a configure with that prefix.
  set(GUESS_DESKTOP_EXEC "${CMAKE_INSTALL_PREFIX}/games/guess")
  # The release's date is the day of SOURCE_DATE_EPOCH, which scripts/package
  # and debhelper set from the commit and the changelog (today's without it).
  string(TIMESTAMP GUESS_RELEASE_DATE "%Y-%m-%d" UTC)
  configure_file(packaging/desktop/guess.desktop.in "${GUESS_APP_ID}.desktop" @ONLY)
  configure_file(packaging/desktop/guess.metainfo.xml.in "${GUESS_APP_ID}.metainfo.xml" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/${GUESS_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${PROJECT_BINARY_DIR}/${GUESS_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_STRIP_FILES ON)
include(CPack)
