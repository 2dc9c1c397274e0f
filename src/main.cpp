#include <chrono>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "console.hpp"
#include "game.hpp"

int main() {
  // Static, so that the buffers stay off the stack, whose pages every guess
  // touches; see console.hpp for why pages count.
  static guess::ConsoleInput console_input;
  static guess::ConsoleOutput console_output;
  static std::istream in(&console_input);
  static std::ostream out(&console_output);
  in.tie(&out);  // as with std::cin: pending output is shown before input is awaited
  guess::end_as_interrupted_on_ctrl_c();

  // The low 32 bits of the time in seconds: games started in the same second
  // with the same range have the same answer.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  const auto seed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds));

  const int status = guess::play(in, out, seed);
  if (status == guess::status_output_failed) {
    guess::write_error_line("guess: cannot write to standard output: " + console_output.failure());
  }
  return status;
}
