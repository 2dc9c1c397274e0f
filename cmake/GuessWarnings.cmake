# guess_warnings: the warning flags every target of the project links privately.
add_library(guess_warnings INTERFACE)

if(MSVC)
  target_compile_options(guess_warnings INTERFACE /W4 /permissive-)
  if(GUESS_WARNINGS_AS_ERRORS)
    target_compile_options(guess_warnings INTERFACE /WX)
  endif()
else()
  target_compile_options(guess_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow)
  if(GUESS_WARNINGS_AS_ERRORS)
    target_compile_options(guess_warnings INTERFACE -Werror)
  endif()
endif()
