#include "game.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "draw.hpp"
#include "reader.hpp"
#include "texts.hpp"

namespace guess {
namespace {

// Each text is flushed as soon as it is written, so the player sees it at
// once. False when the write failed.
bool show_line(ByteOutput& out, std::string_view text) {
  out.write(text);
  out.put('\n');
  return out.flush();
}

// How a game ends when input does before the win: a failed read is not the end.
int abandoned(const ByteInput& in) { return in.failed() ? status_failed : status_abandoned; }

}  // namespace

int play(ByteInput& in, ByteOutput& out, std::uint32_t seed) {
  const text::Texts& texts = text::in(out.charset());
  Generator generator{seed};

  // The range the player enters: the answer lies between 1 and |fanw|. One
  // the draw cannot use (0, not a number, beyond 32 bits) is asked again.
  std::int32_t fanw = 0;
  while (fanw == 0) {
    if (!out.write_and_flush(texts.range_prompt)) {  // no line break: the player types after it
      return status_failed;
    }
    const NumberRead range = read_number(in);
    if (range.outcome == NumberRead::Outcome::end_of_input) {
      // End the prompt's line, so that what the console shows next starts on its own.
      return show_line(out, "") ? abandoned(in) : status_failed;
    }
    if (range.fits_int32()) {
      fanw = static_cast<std::int32_t>(range.value);
    }
  }
  if (!show_line(out, texts.start_notice)) {
    return status_failed;
  }

  // The secret number, drawn once.
  const std::int32_t anser = draw_answer(generator, fanw);

  // The hints with their line breaks, put together once, so that each wrong
  // guess is shown by one write of bytes ready to go.
  const std::string too_small_line = std::string(texts.too_small) + '\n';
  const std::string too_big_line = std::string(texts.too_big) + '\n';
  const std::string_view too_small{too_small_line};
  const std::string_view too_big{too_big_line};

  // 64 bits, so no scripted game can play long enough to overflow the count.
  std::int64_t count = 0;
  while (true) {
    const NumberRead guess = read_number(in);
    if (guess.outcome == NumberRead::Outcome::end_of_input) {
      return abandoned(in);
    }
    if (!guess.is_number()) {
      continue;  // a stray word is not a guess
    }
    ++count;
    if (guess.value == anser) {
      break;
    }
    if (!out.write_and_flush(guess.value < anser ? too_small : too_big)) {
      return status_failed;
    }
  }

  out.write(texts.result_lead);
  out.write(count);
  if (!show_line(out, texts.result_tail) || !show_line(out, texts.close_prompt)) {
    return status_failed;
  }

  // The close key: any key closes the game, and so does the end of input.
  [[maybe_unused]] const std::optional<char> a = read_key(in);
  return in.failed() ? status_failed : status_won;
}

}  // namespace guess
