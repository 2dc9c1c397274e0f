# cmake -DICONV=... -DSOURCE=src/texts.cpp -DOUT=... -P GbkTexts.cmake
# Writes the game's texts in GBK (code page 936) as byte escapes, which every
# compiler copies as they are, whatever its execution charset: each u8 text of
# SOURCE (`constexpr Utf8 NAME_utf8{u8"TEXT"};`) turned into GBK by iconv, as
# `constexpr std::string_view NAME_gbk{"\xNN..."};`.
file(STRINGS "${SOURCE}" lines REGEX "^constexpr Utf8 [a-z_]+_utf8\\{u8\"[^\"]*\"\\};$" ENCODING UTF-8)
list(LENGTH lines count)
if(NOT count EQUAL 7)
  message(FATAL_ERROR "${SOURCE} has ${count} u8 texts where the game has 7")
endif()

set(scratch "${OUT}.text")
set(generated "// Written by cmake/GbkTexts.cmake from src/texts.cpp's u8 texts, turned into GBK\n// by iconv: do not edit.\n")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^constexpr Utf8 ([a-z_]+)_utf8.*" "\\1" name "${line}")
  string(REGEX REPLACE "^[^\"]*u8\"([^\"]*)\".*" "\\1" text "${line}")
  file(WRITE "${scratch}" "${text}")
  execute_process(COMMAND "${ICONV}" -f UTF-8 -t GBK "${scratch}"
    OUTPUT_FILE "${scratch}.gbk" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "iconv could not turn the text ${name} into GBK")
  endif()
  file(READ "${scratch}.gbk" hex HEX)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  string(APPEND generated "constexpr std::string_view ${name}_gbk{\"${escaped}\"};\n")
endforeach()
file(WRITE "${scratch}" "${generated}")
# Copied only when it changes, so that the texts' unit is compiled again only then.
file(COPY_FILE "${scratch}" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${scratch}" "${scratch}.gbk")
