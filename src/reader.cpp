#include "reader.hpp"

#include <algorithm>
#include <limits>
#include <streambuf>

namespace guess {
namespace {

using Traits = std::istream::traits_type;
constexpr std::int64_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

bool is_whitespace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool is_end(int c) { return Traits::eq_int_type(c, Traits::eof()); }

// Returns the first character that is not whitespace, left in the buffer.
int skip_whitespace(std::streambuf& buffer) {
  int c = buffer.sgetc();
  while (!is_end(c) && is_whitespace(c)) {
    c = buffer.snextc();
  }
  return c;
}

void skip_token(std::streambuf& buffer, int c) {
  while (!is_end(c) && !is_whitespace(c)) {
    c = buffer.snextc();
  }
}

// Starts an input operation as the standard extractors' sentry does: the tied
// output (the prompt) is flushed first. False once input has ended. (Written
// out rather than constructing a sentry: the game reads once per guess, and
// the sentry's code is one more page for every guess to touch.)
bool start_reading(std::istream& in) {
  if (!in.good()) {
    in.setstate(std::ios::failbit);
    return false;
  }
  if (std::ostream* const tied = in.tie()) {
    tied->flush();
  }
  return true;
}

}  // namespace

bool NumberRead::fits_int32() const {
  return is_number() && value >= int32_min && value <= int32_max;
}

NumberRead read_number(std::istream& in) {
  if (!start_reading(in)) {
    return {};
  }
  std::streambuf& buffer = *in.rdbuf();
  int c = skip_whitespace(buffer);
  if (is_end(c)) {
    in.setstate(std::ios::eofbit);  // sticky: a console is not asked again
    return {};
  }

  const bool negative = c == '-';
  if (c == '-' || c == '+') {
    c = buffer.snextc();
  }
  if (!is_digit(c)) {
    skip_token(buffer, c);
    return {NumberRead::Outcome::not_a_number, 0};
  }

  // Past this magnitude every value is out of range on its side; stopping the
  // growth here keeps any number of digits from overflowing.
  constexpr std::int64_t beyond = int32_max + 2;
  std::int64_t magnitude = 0;
  while (is_digit(c)) {
    magnitude = std::min(magnitude * 10 + (c - '0'), beyond);
    c = buffer.snextc();
  }
  if (is_end(c)) {
    in.setstate(std::ios::eofbit);
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  return {NumberRead::Outcome::number, std::clamp(value, int32_min - 1, int32_max + 1)};
}

std::optional<char> read_key(std::istream& in) {
  if (!start_reading(in)) {
    return std::nullopt;
  }
  std::streambuf& buffer = *in.rdbuf();
  if (is_end(skip_whitespace(buffer))) {
    in.setstate(std::ios::eofbit);
    return std::nullopt;
  }
  return Traits::to_char_type(buffer.sbumpc());
}

}  // namespace guess
