# The game's texts are UTF-8 in the source (src/texts.cpp, u8 literals); their
# GBK bytes are made by the build, with iconv, into a generated unit of byte
# escapes (cmake/GbkTexts.cmake) that src/texts.cpp includes. So no compiler's
# execution charset is involved: GCC, Clang, MinGW-w64 and MSVC build the same
# bytes, and need no option for them.
#
# guess_gbk_texts(<target>): generates texts_gbk.inc for <target>'s texts.cpp.
find_program(GUESS_ICONV iconv)
if(NOT GUESS_ICONV)
  message(FATAL_ERROR "The game's texts are turned into GBK by iconv (Debian's libc-bin; "
    "GNU libiconv elsewhere): install it.")
endif()

# The sources are UTF-8 everywhere; MSVC has to be told. (Its execution charset
# stays its own: every string literal the game writes is ASCII or escapes.)
if(MSVC)
  add_compile_options(/source-charset:utf-8)
endif()

function(guess_gbk_texts target)
  set(source "${CMAKE_CURRENT_SOURCE_DIR}/texts.cpp")
  set(script "${PROJECT_SOURCE_DIR}/cmake/GbkTexts.cmake")
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/generated")
  set(out "${folder}/texts_gbk.inc")
  add_custom_command(OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND "${CMAKE_COMMAND}" "-DICONV=${GUESS_ICONV}" "-DSOURCE=${source}" "-DOUT=${out}"
      -P "${script}"
    DEPENDS "${source}" "${script}"
    COMMENT "Turning the texts into GBK"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  target_include_directories(${target} PRIVATE "${folder}")
endfunction()
