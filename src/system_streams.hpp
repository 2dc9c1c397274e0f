#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "streams.hpp"

// How the game meets the operating system: its standard handles as the game's
// byte streams, and how Ctrl+C stops it. All the platforms' code is behind
// this header, each platform's in a file of its own (system_posix.cpp,
// system_windows.cpp), of which CMake builds one, and so is whatever state a
// platform keeps: this header names it, that file defines it.
//
// Each handle is looked at once, at start-up, on its own: a screen (a
// terminal, a Windows console) gets text it can show, and a pipe or a file the
// game's exact bytes (text::byte_charset).
//  - Linux: a terminal is read and written in its locale's charset, GBK or
//    UTF-8 (charset_of_locale), with the texts compiled in both. Where
//    standard input and output are one terminal, the game edits the typed
//    line itself (terminal_posix.hpp).
//  - Windows: the handles are read and written with ReadFile and WriteFile,
//    not the C runtime, whose text mode would end input at a 0x1A byte and hold
//    back a lone CR; each line break goes out as CR LF. A console is read with
//    ReadConsoleW and written with WriteConsoleW instead, so it shows Chinese
//    whatever its own code page: what the game writes is turned from its bytes
//    (code page 936), and what the player types into UTF-8, which keeps every
//    character whole (GBK has no keycap, no emoji, no combining mark).
namespace guess {

#ifdef _WIN32
using SystemHandle = void*;  // a Windows HANDLE
#else
using SystemHandle = int;  // a file descriptor
#endif

SystemHandle standard_input();
SystemHandle standard_output();
SystemHandle standard_error();

// Whether the handle is a screen a person reads and types on.
bool is_screen(SystemHandle handle);

// Reads standard input, or another handle. A descriptor left non-blocking is
// waited for, not taken for the end. On a Windows console a line that starts
// with Ctrl+Z ends input, as Windows users expect, and so does one that starts
// with Ctrl+D, for Wine's console on a Unix terminal, where Ctrl+Z suspends.
// A failed read is named in the words a Linux build uses (strerror's), on
// Windows too, where it can be.
// Final, and never destroyed through its base.
// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor)
class SystemInput final : public ByteInput {
 public:
  explicit SystemInput(SystemHandle source = standard_input())
      : SystemInput(source, is_screen(source)) {}
  SystemInput(const SystemInput&) = delete;
  SystemInput& operator=(const SystemInput&) = delete;
  SystemInput(SystemInput&&) = delete;
  SystemInput& operator=(SystemInput&&) = delete;
  ~SystemInput();

 protected:
  BlockRead read_block(char* data, std::size_t size) override;

 private:
  SystemInput(SystemHandle source, bool screen);

  // What a platform's code keeps between reads of a screen, defined with that
  // code; null where it keeps nothing, as for a pipe or a file.
  struct Screen;

  SystemHandle source_;
  std::unique_ptr<Screen> screen_;
};

// Writes standard output, or another handle: each block in one write, which
// the system may take in parts, and a failure named as a read's is.
// Final, and never destroyed through its base.
// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor)
class SystemOutput final : public ByteOutput {
 public:
  explicit SystemOutput(SystemHandle target = standard_output())
      : SystemOutput(target, is_screen(target)) {}
  SystemOutput(const SystemOutput&) = delete;
  SystemOutput& operator=(const SystemOutput&) = delete;
  SystemOutput(SystemOutput&&) = delete;
  SystemOutput& operator=(SystemOutput&&) = delete;
  ~SystemOutput();

 protected:
  bool write_block(const char* data, std::size_t size) override;

 private:
  SystemOutput(SystemHandle target, bool screen);

  // What a platform's code keeps for writing to a screen, defined with that
  // code; null where it keeps nothing.
  struct Screen;

  SystemHandle target_;
  std::unique_ptr<Screen> screen_;
};

// The system's clock: whole seconds since 1970-01-01 00:00 UTC, as a 64-bit
// count on every platform, so that it runs on past 2038; or, where the clock
// could not be read, why, in the words a failed read is named in.
struct ClockReading {
  std::int64_t seconds = 0;
  std::string failure;  // empty where the clock was read
};
ClockReading read_clock();

// Makes Ctrl+C (and Ctrl+Break) on a Windows console end the game with
// STATUS_CONTROL_C_EXIT, as Windows ends any console program it stops. Wine's
// own default ends it with 0, which a script would take for success. Elsewhere
// the system's default stays (Ctrl-C: SIGINT).
void end_as_interrupted_on_ctrl_c();

}  // namespace guess
