# The Windows zip's README.txt: the manual page rendered for Windows
# (-rwindows=1) by groff as plain UTF-8 text, with a title naming the version,
# a byte-order mark and CR LF line ends, so that Notepad shows the Chinese.
# groff's running head and foot, which speak of man's section 6, are left out.
# Run by the build (cmake/GuessInstall.cmake):
#   cmake -DGROFF=<groff> -DPAGE=<guess.6> -DVERSION=<version> -DOUT=<README.txt> -P RenderReadme.cmake
foreach(variable IN ITEMS GROFF PAGE VERSION OUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "RenderReadme.cmake: ${variable} is not set")
  endif()
endforeach()

# -P-cbou: no escape sequences and no overstriking, only the characters.
# -rHY=0: no hyphenation. Every groff warning fails the build.
execute_process(
  COMMAND "${GROFF}" -man -Tutf8 -ww -rwindows=1 -rHY=0 -P-cbou "${PAGE}"
  OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff failed on ${PAGE} (status ${status}):\n${warnings}")
endif()

# The head is the first line, the foot the last that is not blank. (A REGEX
# REPLACE anchored with ^ would match again after each line it removed.)
string(FIND "${text}" "\n" head_end)
math(EXPR body_start "${head_end} + 1")
string(SUBSTRING "${text}" ${body_start} -1 text)
string(STRIP "${text}" text)
string(FIND "${text}" "\n" foot_start REVERSE)
string(SUBSTRING "${text}" 0 ${foot_start} text)
string(STRIP "${text}" text)
string(APPEND text "\n")

set(title "guess ${VERSION} for Windows")
string(LENGTH "${title}" width)
string(REPEAT "=" ${width} rule)
string(REPLACE "\n" "\r\n" text "${title}\n${rule}\n\n${text}")
string(ASCII 239 187 191 bom)
file(WRITE "${OUT}" "${bom}${text}")
