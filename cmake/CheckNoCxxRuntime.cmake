# cmake -DREADELF=... -DEXE=... -P CheckNoCxxRuntime.cmake
# Fails unless the dynamically linked EXE needs the C library and utf8proc
# alone: the game is built without exceptions and RTTI, and defines what it
# still calls of the C++ runtime (src/cxx_runtime.cpp), so that the loader
# binds no libstdc++ or libgcc_s at its start.
cmake_policy(VERSION 3.25)
execute_process(COMMAND "${READELF}" --dynamic "${EXE}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} could not read ${EXE}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
set(needed "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${entry}")
  list(APPEND needed "${library}")
endforeach()
if(NOT "libc.so.6" IN_LIST needed)
  message(FATAL_ERROR "${EXE} is not linked with the shared C library: it needs [${needed}]")
endif()
foreach(library IN LISTS needed)
  if(NOT library MATCHES "^(libc\\.so\\.6|libutf8proc\\.so\\.[0-9]+)$")
    message(FATAL_ERROR "${EXE} needs ${library}; it may need libc.so.6 and libutf8proc alone")
  endif()
endforeach()
message(STATUS "${EXE} needs ${needed}")
