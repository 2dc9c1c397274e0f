# guess_warnings: the warning flags every target of the project links privately.
# Warnings are errors where CMAKE_COMPILE_WARNING_AS_ERROR is on, as in every
# preset that CI runs.
add_library(guess_warnings INTERFACE)

if(MSVC)
  target_compile_options(guess_warnings INTERFACE /W4 /permissive-)
else()
  target_compile_options(guess_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
    -Wimplicit-fallthrough)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(guess_warnings INTERFACE -Wduplicated-cond -Wlogical-op)
  endif()
endif()
