#include <cstdint>
#include <ctime>
#include <string_view>

#include "game.hpp"
#include "system_streams.hpp"

namespace {

// One line on standard error, for a read or write that failed.
void report(std::string_view what, const std::string& reason) {
  guess::SystemOutput errors(guess::standard_error());
  errors.write("guess: cannot ");
  errors.write(what);
  errors.write(": ");
  errors.write(reason);
  errors.write("\n");
  errors.flush();
}

}  // namespace

int main() {
  guess::SystemInput input;
  guess::SystemOutput output;
  input.tie(&output);  // pending output is shown before input is awaited
  guess::end_as_interrupted_on_ctrl_c();

  // The low 32 bits of the time in seconds: games started in the same second
  // with the same range have the same answer.
  // (std::time, the C library's, rather than std::chrono's clock, which is
  // the C++ runtime library's.)
  const auto seed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)));

  const int status = guess::play(input, output, seed);
  if (input.failed()) {
    report("read standard input", input.failure());
  }
  if (output.failed()) {
    report("write to standard output", output.failure());
  }
  return status;
}
