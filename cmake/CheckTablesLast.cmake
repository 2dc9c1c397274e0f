# cmake -DREADELF=... -DEXE=... -P CheckTablesLast.cmake
# Fails unless utf8proc's tables stand in a section of their own after the
# game's read-only data (guess_utf8proc_tables_last in GuessLinking.cmake), so
# that the pages mapped around the game's texts do not make them resident.
cmake_policy(VERSION 3.25)
execute_process(COMMAND "${READELF}" --section-headers --wide "${EXE}" OUTPUT_VARIABLE sections
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} could not read ${EXE}")
endif()
foreach(name rodata utf8proc_tables)
  if(NOT sections MATCHES "[ ]\\.${name}[ ]+PROGBITS[ ]+([0-9a-f]+)")
    message(FATAL_ERROR "${EXE} has no .${name} section")
  endif()
  set(${name}_address "${CMAKE_MATCH_1}")
endforeach()
# Both are as wide as the ELF class makes them, so they compare as strings.
if(NOT utf8proc_tables_address STRGREATER rodata_address)
  message(FATAL_ERROR "${EXE} has utf8proc's tables at ${utf8proc_tables_address}, "
                      "before its read-only data at ${rodata_address}")
endif()
message(STATUS "utf8proc's tables at ${utf8proc_tables_address}, after .rodata at ${rodata_address}")
