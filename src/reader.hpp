#pragma once

#include <cstdint>
#include <optional>

#include "streams.hpp"

// The one place that knows how the game reads its input: whitespace-separated
// tokens, where blank, tab, CR, LF, VT, FF and the ideographic space separate
// (whatever the locale). Tokens of any length are read through, never stored.
//
// A player whose Chinese input method is in full-width mode types ０–９, ＋, －
// and the ideographic space; they read as the ASCII digits, signs and blank, in
// the input's charset, and a number may mix both forms. Any other character,
// or a broken one, belongs to a word.
namespace guess {

struct NumberRead {
  enum class Outcome { number, not_a_number, end_of_input };

  Outcome outcome = Outcome::end_of_input;
  // For a number: its value, held one step past the 32-bit range when it lies
  // beyond it, so that it still compares on the right side of every 32-bit number.
  std::int64_t value = 0;

  [[nodiscard]] bool is_number() const { return outcome == Outcome::number; }
  [[nodiscard]] bool fits_int32() const;
};

// Reads a signed decimal integer: whitespace skipped, an optional sign, digits.
// The first character that cannot continue the number stays in the stream.
// A token that does not start a number is consumed up to the next whitespace.
NumberRead read_number(ByteInput& in);

// The two ways read_number() takes, apart for the test that they agree. The
// short way reads what a script or a player types most, ASCII blanks and one
// to nine ASCII digits ended by an ASCII blank, when the last read holds them
// all; on anything else it gives nothing, having taken at most the blanks.
std::optional<NumberRead> read_plain_number(ByteInput& in);
// The full way, for every input.
NumberRead read_any_number(ByteInput& in);

// Reads the first byte of the next character that is not whitespace; nothing
// at the end of input.
std::optional<char> read_key(ByteInput& in);

}  // namespace guess
