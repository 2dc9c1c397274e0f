# guess_link_runtime(<target>): how the game's executable takes its runtime on
# Linux. (Windows programs are linked fully static by the cross toolchain.)
#
# The C library stays shared, as the distribution expects, but the C++
# runtime is linked in. Loading and relocating the shared libstdc++ costs a
# short game far more instructions than the game's own work, and its pages
# dominate the peak resident memory; linking only the used sections of it
# removes both (bench/run measures this; the README gives the figures).
function(guess_link_runtime target)
  if(WIN32 OR GUESS_SANITIZERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  target_link_options(${target} PRIVATE
    -static-libstdc++ -static-libgcc -Wl,--as-needed -Wl,--gc-sections)
endfunction()
