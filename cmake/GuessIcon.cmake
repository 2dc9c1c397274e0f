# The game's icon, drawn once as packaging/icon/guess.svg and rendered at build
# time by Debian's tools: librsvg's rsvg-convert makes each size's PNG, and
# icoutils' icotool puts the Windows sizes together into guess.ico.
#
# guess_icon_pngs(<sizes> <folder> <out-var>): the commands that render the
#   icon at each size in <sizes> into <folder>/guess-<N>.png; <out-var> gets
#   their paths, which a target must depend on for them to be made.
# guess_windows_resources(<target>): guess.exe's resources (guess.rc): the
#   icon, its version information from project(VERSION) and the licence's
#   copyright line, and its application manifest.
#
# rsvg-convert writes no time stamp into a PNG, and icotool none into an ICO,
# so the same source makes the same bytes.
set(GUESS_ICON_SOURCE "${PROJECT_SOURCE_DIR}/packaging/icon/guess.svg")

# GUESS_ICON: ON renders the icon and fails where a tool is missing, OFF leaves
# the rendered sizes out (PNGs on Linux, where the SVG is still installed;
# guess.ico on Windows), and AUTO, the default, renders them where the tools
# are found, so that a build with nothing but a compiler, CMake and utf8proc
# still makes the game. The presets that make packages say ON.
set(GUESS_ICON "AUTO" CACHE STRING "Render the game's icon: ON, OFF or AUTO (where its tools are found)")
set_property(CACHE GUESS_ICON PROPERTY STRINGS AUTO ON OFF)
if(NOT GUESS_ICON MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "GUESS_ICON must be AUTO, ON or OFF, not '${GUESS_ICON}'.")
endif()

set(guess_icon_tools "")
if(NOT GUESS_ICON STREQUAL "OFF")
  find_program(GUESS_RSVG_CONVERT rsvg-convert)
  if(NOT GUESS_RSVG_CONVERT)
    list(APPEND guess_icon_tools "rsvg-convert (Debian's librsvg2-bin)")
  endif()
  if(WIN32)
    find_program(GUESS_ICOTOOL icotool)
    if(NOT GUESS_ICOTOOL)
      list(APPEND guess_icon_tools "icotool (Debian's icoutils)")
    endif()
  endif()
endif()
list(JOIN guess_icon_tools " and " guess_icon_tools)
if(GUESS_ICON STREQUAL "ON" AND guess_icon_tools)
  message(FATAL_ERROR "The game's icon is rendered from packaging/icon/guess.svg by "
    "${guess_icon_tools}: install it, or configure with -DGUESS_ICON=OFF to leave the icon out.")
elseif(GUESS_ICON STREQUAL "OFF")
  set(GUESS_WITH_ICON OFF)
  message(STATUS "Leaving out the icon's rendered sizes (GUESS_ICON=OFF)")
elseif(guess_icon_tools)
  set(GUESS_WITH_ICON OFF)
  message(STATUS "Leaving out the icon's rendered sizes: no ${guess_icon_tools}. "
    "Install it to render them (-DGUESS_ICON=ON makes a missing tool an error).")
else()
  set(GUESS_WITH_ICON ON)
endif()

# The resource compiler: windres with MinGW-w64, rc.exe with Visual Studio
# (a language is enabled at the top directory, never in a function).
if(WIN32)
  enable_language(RC)
endif()

function(guess_icon_pngs sizes folder out_var)
  set(pngs)
  foreach(size IN LISTS sizes)
    set(png "${folder}/guess-${size}.png")
    add_custom_command(OUTPUT "${png}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
      COMMAND "${GUESS_RSVG_CONVERT}" --width ${size} --height ${size} --format png
        --output "${png}" "${GUESS_ICON_SOURCE}"
      DEPENDS "${GUESS_ICON_SOURCE}"
      COMMENT "Rendering the icon at ${size} px"
      VERBATIM)
    list(APPEND pngs "${png}")
  endforeach()
  set(${out_var} "${pngs}" PARENT_SCOPE)
endfunction()

function(guess_windows_resources target)
  set(ico "")
  set(GUESS_RC_ICON "// No icon: it was left out (GUESS_ICON).")
  if(GUESS_WITH_ICON)
    # The sizes Explorer and the taskbar ask for at 100 % to 200 % scaling: 16
    # to 64 as bitmaps, which every Windows reads, and 256 as a PNG (Vista and
    # later), which keeps the file small.
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/icon")
    guess_icon_pngs("16;24;32;48;64;256" "${folder}" pngs)
    list(POP_BACK pngs large)
    set(ico "${CMAKE_CURRENT_BINARY_DIR}/guess.ico")
    add_custom_command(OUTPUT "${ico}"
      COMMAND "${GUESS_ICOTOOL}" --create --output "${ico}" ${pngs} "--raw=${large}"
      DEPENDS ${pngs} "${large}"
      COMMENT "Putting guess.ico together"
      VERBATIM)
    set(GUESS_RC_ICON "1 ICON \"${ico}\"")
  endif()

  # The version, as Windows shows it in the file's Properties: four numbers.
  set(GUESS_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(GUESS_RC_VERSION "${PROJECT_VERSION}")
  # The copyright line of the licence, as it stands there.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
  file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" copyright REGEX "^Copyright " LIMIT_COUNT 1)
  if(NOT copyright)
    message(FATAL_ERROR "LICENSE has no line that starts with \"Copyright \"")
  endif()
  string(REPLACE "\"" "\"\"" GUESS_RC_COPYRIGHT "${copyright}")
  set(manifest "${PROJECT_SOURCE_DIR}/packaging/windows/guess.exe.manifest")
  if(MSVC)
    # Visual Studio's linker writes a manifest of its own into every program:
    # ours goes into it (CMake hands a .manifest source to the linker), and
    # the linker adds no execution level of its own beside ours.
    set(GUESS_RC_MANIFEST "// The linker puts in the manifest.")
    target_sources(${target} PRIVATE "${manifest}")
    target_link_options(${target} PRIVATE /MANIFESTUAC:NO)
  else()
    set(GUESS_RC_MANIFEST "1 24 \"${manifest}\"")
  endif()
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/guess.rc")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/guess.rc.in" "${rc}" @ONLY)

  target_sources(${target} PRIVATE "${rc}")
  # The resource compiler's own dependency scan misses the files the script
  # names; these make a new icon or manifest rebuild the resources.
  set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${ico};${manifest}")
endfunction()
