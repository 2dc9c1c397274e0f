# guess_link_runtime(<target>): how the game's executable takes its runtime on
# Linux. (Windows programs are linked fully static by the cross toolchain.)
#
# Three ways, from the most shared to none:
#
# The game calls nothing of the C++ runtime library (src/cxx_runtime.cpp), so
# these ways differ in utf8proc and the C library:
#
# GUESS_STATIC_CXX_RUNTIME=OFF links the shared utf8proc, as a distribution's
# package does, so that the distribution's updates of it reach the game
# (packaging/debian/rules); a test holds that the game needs no libstdc++.
#
# GUESS_STATIC_CXX_RUNTIME=ON, the default, links utf8proc in (and the C++
# runtime, should a compiler's code call it) and keeps the C library shared, so
# that the loader binds no library but the C library at start-up.
#
# GUESS_STATIC_EXECUTABLE=ON (the release preset, whose game the tarball
# ships) links the C library in too: one executable, position-independent
# where the toolchain can (static-pie), that runs on any x86-64 Linux whatever
# its C library, and starts without the dynamic loader. The game never sets a
# locale, so glibc loads no locale, character set module or name service at
# run time, which a static executable could only get from the shared libraries
# of the C library it was built with; glibc marks the functions that would
# (getpwnam, dlopen, ...) with a linker warning, which this link makes an
# error.
option(GUESS_STATIC_CXX_RUNTIME "Link the C++ runtime and utf8proc into the game (GCC on Linux)" ON)
option(GUESS_STATIC_EXECUTABLE "Link the game as one static executable, C library included (GCC on Linux)" OFF)

if(GUESS_STATIC_EXECUTABLE AND NOT GUESS_STATIC_CXX_RUNTIME)
  message(FATAL_ERROR "GUESS_STATIC_EXECUTABLE links everything in: it needs GUESS_STATIC_CXX_RUNTIME=ON.")
endif()

set(guess_static_flag "")
if(GUESS_STATIC_EXECUTABLE AND NOT WIN32 AND NOT GUESS_SANITIZERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  include(CheckLinkerFlag)
  check_linker_flag(CXX -static-pie GUESS_HAVE_STATIC_PIE)
  if(GUESS_HAVE_STATIC_PIE)
    set(guess_static_flag -static-pie)
  else()
    set(guess_static_flag -static)
  endif()
endif()

function(guess_link_runtime target)
  if(WIN32 OR GUESS_SANITIZERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--as-needed -Wl,--gc-sections)
  if(guess_static_flag)
    # -static-libstdc++ would bracket the C++ runtime with -Bstatic and
    # -Bdynamic, and the C library after it would then be linked shared.
    target_link_options(${target} PRIVATE ${guess_static_flag} -Wl,--fatal-warnings)
  elseif(GUESS_STATIC_CXX_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# guess_utf8proc_tables_last(<out_var> <library>): for a static utf8proc, a copy
# of it whose tables (330 KiB of read-only data, which only a line edited on a
# terminal reads) are in a section of their own, which the linker places after
# all the other read-only data; else the library as it is. Left in .rodata,
# they stand next to the game's texts, and the pages the kernel maps around
# each page read (its fault-around) make most of them resident in every game,
# even one played through pipes.
function(guess_utf8proc_tables_last out_var library)
  if(WIN32 OR APPLE OR NOT CMAKE_OBJCOPY OR NOT library MATCHES "\\.a$")
    set(${out_var} "${library}" PARENT_SCOPE)
    return()
  endif()
  set(moved "${CMAKE_CURRENT_BINARY_DIR}/libutf8proc-tables-last.a")
  add_custom_command(OUTPUT "${moved}"
    COMMAND "${CMAKE_OBJCOPY}" --rename-section
            .rodata=.utf8proc_tables,alloc,load,readonly,data,contents "${library}" "${moved}"
    DEPENDS "${library}"
    COMMENT "Putting utf8proc's tables after the game's read-only data"
    VERBATIM)
  add_custom_target(guess_utf8proc_tables_last DEPENDS "${moved}")
  set(${out_var} "${moved}" PARENT_SCOPE)
endfunction()
