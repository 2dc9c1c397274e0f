# GUESS_TEXT_CHARSET: the bytes the game writes its texts in. GBK (code page 936)
# is what the game's consoles show; UTF-8 is for UTF-8 terminals and for
# compilers that cannot produce GBK.
#
# guess_apply_text_charset(<source>) compiles that one source so its string
# literals come out in the chosen charset; every other source stays UTF-8.
set(GUESS_TEXT_CHARSET "GBK" CACHE STRING "Charset of the game's texts: GBK or UTF-8")
set_property(CACHE GUESS_TEXT_CHARSET PROPERTY STRINGS GBK UTF-8)

if(NOT GUESS_TEXT_CHARSET MATCHES "^(GBK|UTF-8)$")
  message(FATAL_ERROR "GUESS_TEXT_CHARSET must be GBK or UTF-8, not '${GUESS_TEXT_CHARSET}'.")
endif()
if(GUESS_TEXT_CHARSET STREQUAL "GBK" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR
    "${CMAKE_CXX_COMPILER_ID} cannot compile the texts into GBK. "
    "Build with GCC or MSVC, or configure with -DGUESS_TEXT_CHARSET=UTF-8.")
endif()

if(GUESS_TEXT_CHARSET STREQUAL "UTF-8")
  set(GUESS_TEXT_UTF8 1)
else()
  set(GUESS_TEXT_UTF8 0)
endif()

# Sources are UTF-8 everywhere; MSVC has to be told. (Not with /utf-8, which
# would also fix the execution charset of the texts' unit.)
if(MSVC)
  add_compile_options(/source-charset:utf-8)
endif()

function(guess_apply_text_charset source)
  if(MSVC AND GUESS_TEXT_UTF8)
    set(flags /execution-charset:utf-8)
  elseif(MSVC)
    set(flags /execution-charset:.936)
  elseif(GUESS_TEXT_UTF8)
    set(flags "")
  else()
    set(flags -finput-charset=UTF-8 -fexec-charset=GBK)
  endif()
  set_property(SOURCE "${source}" APPEND PROPERTY COMPILE_OPTIONS ${flags})
endfunction()
