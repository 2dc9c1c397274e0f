#pragma once

#include <array>
#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

// Stream buffers over the process's standard input and output, for the
// std::istream and std::ostream that the game plays on.
//
// Both move raw bytes on every platform: on Windows they call ReadFile and
// WriteFile on the standard handles, not the C runtime, whose text mode would
// end input at a 0x1A byte and hold back a lone CR, and whose console output
// Wine converts with the C runtime's locale. The game's GBK bytes reach the
// console unchanged, and the console shows them with its code page.
//
// They also do what std::filebuf does for a console with none of its layers
// (the codecvt check, the file wrapper, the buffer bookkeeping) between a flush
// and the write. Every line is flushed, so for a script that plays millions of
// guesses that path is the game's hot path. Where system calls flush the
// address-translation caches (kernel page-table isolation), every page a guess
// touches after its write costs more than the instructions on it, so the fewer
// pages these touch the better (bench/run measures it).
namespace guess {

#ifdef _WIN32
using SystemHandle = void*;  // a Windows HANDLE
#else
using SystemHandle = int;  // a file descriptor
#endif

SystemHandle standard_input();
SystemHandle standard_output();
SystemHandle standard_error();

// The longest a game's line gets, with room to spare: each line is one write.
inline constexpr std::size_t output_buffer_size = 256;

// Reads its source in blocks. The end of input is final: once the source has
// ended, it is not read again (on a terminal, one Ctrl-D ends the game
// wherever it falls). On a Windows console, a line that starts with Ctrl+Z
// (0x1A) ends input too, as Windows users expect, and so does one that starts
// with Ctrl+D (0x04), for Wine's console on a Unix terminal; through pipes and
// files both are ordinary bytes. A descriptor that was left non-blocking is waited
// for, not taken for the end.
class ConsoleInput final : public std::streambuf {
 public:
  explicit ConsoleInput(SystemHandle source = standard_input());

 protected:
  int_type underflow() override;

 private:
  // Bytes kept before each new block, so that a reader can step back over a
  // character of up to three bytes it has only peeked at.
  static constexpr std::size_t putback_size = 4;

  SystemHandle source_;
  bool console_;
  bool ended_ = false;
  bool at_line_start_ = true;
  std::array<char, putback_size + 4096> buffer_{};
};

// Writes to its target; each flush is one write of what is pending. On Windows
// each LF goes out as CR LF, the platform's line break. A write that fails
// stops all output: nothing pending is tried again, so no byte is ever written
// twice, and every later flush fails too.
class ConsoleOutput final : public std::streambuf {
 public:
  explicit ConsoleOutput(SystemHandle target = standard_output());
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;
  ConsoleOutput(ConsoleOutput&&) = delete;
  ConsoleOutput& operator=(ConsoleOutput&&) = delete;
  ~ConsoleOutput() override;

  // Why the first failed write failed, in plain ASCII words; empty while every
  // write has succeeded.
  [[nodiscard]] const std::string& failure() const { return failure_; }

 protected:
  int sync() override;
  int_type overflow(int_type c) override;

 private:
  SystemHandle target_;
  std::string failure_;
  std::array<char, output_buffer_size> buffer_{};
};

// Makes Ctrl+C (and Ctrl+Break) on a Windows console end the game with
// STATUS_CONTROL_C_EXIT, as Windows ends any console program it stops. Wine's
// own default ends it with 0, which a script would take for success. Elsewhere
// the system's default stays (Ctrl-C: SIGINT).
void end_as_interrupted_on_ctrl_c();

// Writes `line` and a line break to standard error, as well as it can: for the
// one message the game has, when its output has failed.
void write_error_line(std::string_view line);

}  // namespace guess
