#include "game.hpp"

#include <optional>
#include <string_view>

#include "draw.hpp"
#include "reader.hpp"
#include "texts.hpp"

namespace guess {
namespace {

// Every line is flushed, so the player sees it at once.
void write_line(std::ostream& out, std::string_view text) { out << text << '\n' << std::flush; }

}  // namespace

int play(std::istream& in, std::ostream& out, std::uint32_t seed) {
  Generator generator{seed};

  // A range the draw cannot use (0, not a number, beyond 32 bits) is asked again.
  std::int32_t fanw = 0;
  while (fanw == 0) {
    out << text::range_prompt << std::flush;  // no line break: flush it ourselves
    const NumberRead range = read_number(in);
    if (range.outcome == NumberRead::Outcome::end_of_input) {
      return status_abandoned;
    }
    if (range.fits_int32()) {
      fanw = static_cast<std::int32_t>(range.value);
    }
  }
  write_line(out, text::start_notice);

  const std::int32_t anser = draw_answer(generator, fanw);

  // 64 bits, so no scripted game can play long enough to overflow the count.
  std::int64_t count = 0;
  while (true) {
    const NumberRead guess = read_number(in);
    if (guess.outcome == NumberRead::Outcome::end_of_input) {
      return status_abandoned;
    }
    if (!guess.is_number()) {
      continue;  // a stray word is not a guess
    }
    ++count;
    if (guess.value == anser) {
      break;
    }
    write_line(out, guess.value < anser ? text::too_small : text::too_big);
  }

  out << text::result_lead << count;
  write_line(out, text::result_tail);
  write_line(out, text::close_prompt);

  // Any key closes the game, and so does the end of input.
  [[maybe_unused]] const std::optional<char> a = read_key(in);
  return status_won;
}

}  // namespace guess
