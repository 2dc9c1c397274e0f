#include <string_view>

#include "draw.hpp"
#include "game.hpp"
#include "system_streams.hpp"

namespace {

// One line on standard error, for a clock, read or write that failed.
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

  const guess::ClockReading now = guess::read_clock();
  if (!now.failure.empty()) {
    report("read the clock", now.failure);
    return guess::status_failed;
  }

  const int status = guess::play(input, output, guess::seed_for_second(now.seconds));
  if (input.failed()) {
    report("read standard input", input.failure());
  }
  if (output.failed()) {
    report("write to standard output", output.failure());
  }
  return status;
}
