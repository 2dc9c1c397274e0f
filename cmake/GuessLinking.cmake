# guess_link_runtime(<target>): how the game's executable takes its runtime on
# Linux. (Windows programs are linked fully static by the cross toolchain.)
#
# The C library stays shared, as the distribution expects. The C++ runtime is
# linked in by default: loading and relocating the shared libstdc++ costs a
# short game far more instructions than the game's own work, and its pages
# dominate the peak resident memory; linking only the used sections of it
# removes both (bench/run measures this; HACKING.md gives the figures). It also
# lets the tarball run on systems whose libstdc++ is older than the builder's.
#
# GUESS_STATIC_CXX_RUNTIME=OFF links the shared libstdc++ instead, as a
# distribution's package does, so that the distribution's updates of it reach
# the game (packaging/debian/rules); and the shared utf8proc too
# (src/CMakeLists.txt).
option(GUESS_STATIC_CXX_RUNTIME "Link the C++ runtime into the game (GCC on Linux)" ON)

function(guess_link_runtime target)
  if(WIN32 OR GUESS_SANITIZERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--as-needed -Wl,--gc-sections)
  if(GUESS_STATIC_CXX_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
