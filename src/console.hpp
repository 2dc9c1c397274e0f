#pragma once

#include <array>
#include <cstddef>
#include <streambuf>

// Stream buffers over the process's standard input and output, for the
// std::istream and std::ostream that the game plays on.
//
// They do what std::filebuf does for a console, with none of its layers (the
// codecvt check, the file wrapper, the buffer bookkeeping) on the way from a
// flush to the write. Every line is flushed, so for a script that plays
// millions of guesses that way is the game's hot path. Where system calls
// flush the address-translation caches (kernel page-table isolation), every
// page a guess touches after its write costs more than the instructions on
// it: with std::cin and std::cout a guess touched 23 pages and cost about 1.2
// times the least a program can do (bench/run); with these, 14 and 1.07 to 1.10.
namespace guess {

// Reads standard input in blocks. On Windows the C runtime turns CR LF into LF.
class ConsoleInput final : public std::streambuf {
 protected:
  int_type underflow() override;

 private:
  std::array<char, 4096> buffer_{};
};

// Writes standard output; each flush is one write of what is pending. On
// Windows the C runtime writes each LF as CR LF.
class ConsoleOutput final : public std::streambuf {
 public:
  ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;
  ConsoleOutput(ConsoleOutput&&) = delete;
  ConsoleOutput& operator=(ConsoleOutput&&) = delete;
  ~ConsoleOutput() override;

 protected:
  int sync() override;
  int_type overflow(int_type c) override;

 private:
  std::array<char, 256> buffer_{};
};

}  // namespace guess
