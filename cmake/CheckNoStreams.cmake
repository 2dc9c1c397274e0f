# cmake -DNM=... -DEXE=... -P CheckNoStreams.cmake
# Fails if EXE holds the C++ runtime's streams or locales: the game reads and
# writes through its own byte streams, and a std::locale alone costs every
# start 40,000 instructions. One include of <iostream> anywhere brings them back.
execute_process(COMMAND "${NM}" -C "${EXE}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${EXE}")
endif()
# Demangled names, and the mangled ones in MinGW's section names.
set(stream_names "std::locale|std::ios_base|basic_streambuf|basic_[io]stream|St6locale|St8ios_base")
string(REGEX MATCHALL "[^\n]*(${stream_names})[^\n]*" found "${symbols}")
if(found)
  list(LENGTH found count)
  list(GET found 0 first)
  message(FATAL_ERROR "${EXE} holds ${count} symbols of the C++ streams, the first:\n${first}")
endif()
message(STATUS "${EXE} holds no C++ streams or locales")
