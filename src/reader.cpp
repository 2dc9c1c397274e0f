#include "reader.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>

namespace guess {
namespace {

constexpr std::int64_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

constexpr int end_of_input = ByteInput::end;
constexpr int other = 0x100;  // any character that is not ASCII and has no ASCII twin

// Blank, or tab, LF, VT, FF and CR, which stand together in ASCII.
constexpr bool is_whitespace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

constexpr bool is_end(int c) { return c == end_of_input; }

// A character of the input as the reader sees it.
struct Char {
  int meaning = end_of_input;  // its ASCII twin, `other`, or the end of input
  int bytes = 0;               // how many bytes it takes in the stream
};

// Where a charset keeps the full-width forms: ０–９ are ten last bytes in a row
// after the lead (and in UTF-8 middle) byte that ＋ and － share, and the
// ideographic space has a lead byte of its own.
struct FullWidthForms {
  int signs_lead;
  int signs_middle;
  int zero;
  int plus;
  int minus;
  int space_lead;
  int space_middle;
  int space_last;
};

constexpr int no_middle = -2;  // matches no byte, nor the end of input

// GBK: A3B0–A3B9, A3AB, A3AD and A1A1.
constexpr FullWidthForms gbk_forms{0xA3, no_middle, 0xB0, 0xAB, 0xAD, 0xA1, no_middle, 0xA1};
// UTF-8: EF BC 90–99, EF BC 8B and EF BC 8D (U+FF10–FF19, U+FF0B, U+FF0D);
// E3 80 80 (U+3000).
constexpr FullWidthForms utf8_forms{0xEF, 0xBC, 0x90, 0x8B, 0x8D, 0xE3, 0x80, 0x80};

int full_width_meaning(const FullWidthForms& forms, int lead, int last) {
  if (lead == forms.signs_lead) {
    if (last >= forms.zero && last <= forms.zero + 9) {
      return '0' + (last - forms.zero);
    }
    if (last == forms.plus || last == forms.minus) {
      return last == forms.plus ? '+' : '-';
    }
  }
  return lead == forms.space_lead && last == forms.space_last ? ' ' : other;
}

// Reads the input a whole character at a time, in its charset.
class Scanner {
 public:
  explicit Scanner(ByteInput& in) : in_(in) {}

  // The next character, left in the stream. ASCII, which scripts send, takes
  // the short way: this runs for every byte of every guess.
  Char peek() {
    const int lead = in_.peek();
    const Char c = lead < 0x80 ? Char{lead, is_end(lead) ? 0 : 1}  // ASCII, or the end of input
                               : peek_beyond_ascii(lead);
    return is_digit(c.meaning) && in_.charset() == Charset::utf8 ? unless_marked(c) : c;
  }

  void take(Char c) {
    for (int i = 0; i < c.bytes; ++i) {
      in_.take();
    }
  }

 private:
  Char peek_beyond_ascii(int lead) {
    return in_.charset() == Charset::gbk ? peek_gbk(lead) : peek_utf8(lead);
  }

  // A GBK character is a lead byte 81–FE and a trail byte 40–7E or 80–FE. It
  // is stepped over whole, so that a word's bytes are never misread out of step
  // (the bytes B0A1 A1A3 hold no ideographic space A1A1).
  Char peek_gbk(int lead) {
    if (lead == 0x80 || lead == 0xFF) {
      return {other, 1};
    }
    in_.take();
    const int trail = in_.peek();
    in_.step_back();
    if (trail < 0x40 || trail == 0x7F || trail == 0xFF) {  // the end of input is -1
      return {other, 1};                                   // a lone lead byte
    }
    return {full_width_meaning(gbk_forms, lead, trail), 2};
  }

  // UTF-8 never mistakes a continuation byte for a lead byte, so every byte
  // that does not start one of the full-width forms can stand on its own.
  Char peek_utf8(int lead) {
    const FullWidthForms& forms = utf8_forms;
    const int middle = lead == forms.signs_lead   ? forms.signs_middle
                       : lead == forms.space_lead ? forms.space_middle
                                                  : no_middle;
    if (middle == no_middle) {
      return {other, 1};
    }
    int meaning = other;
    in_.take();
    if (in_.peek() == middle) {
      in_.take();
      meaning = full_width_meaning(forms, lead, in_.peek());
      in_.step_back();
    }
    in_.step_back();
    return meaning == other ? Char{other, 1} : Char{meaning, 3};
  }

  // A digit with a mark on it is another character: 1 U+FE0F U+20E3 is the
  // keycap 1️⃣, a symbol, and 5 U+0301 is no number either. GBK has no marks.
  Char unless_marked(Char digit) {
    take(digit);
    const bool marked = mark_follows();
    for (int i = 0; i < digit.bytes; ++i) {
      in_.step_back();
    }
    return marked ? Char{other, digit.bytes} : digit;
  }

  // Whether the next character, left in the stream, is a mark that joins the
  // one before it: a combining mark of the blocks that belong to no script, a
  // variation selector, the zero-width joiner, a skin tone or a tag.
  bool mark_follows() {
    const int lead = in_.peek();
    if (lead < 0xC0 || lead > 0xF4) {  // ASCII, the end, or no lead byte
      return false;
    }
    const int length = lead < 0xE0 ? 2 : (lead < 0xF0 ? 3 : 4);
    auto code = static_cast<std::uint32_t>(lead & (0x7F >> length));
    int taken = 0;
    bool whole = true;
    while (whole && taken + 1 < length) {
      in_.take();
      ++taken;
      const int next = in_.peek();
      whole = next >= 0x80 && next < 0xC0;  // a continuation byte
      code = (code << 6U) | static_cast<std::uint32_t>(next & 0x3F);
    }
    for (int i = 0; i < taken; ++i) {
      in_.step_back();
    }
    constexpr std::array<std::uint32_t, 5> least_of_length{0, 0, 0x80, 0x800, 0x10000};
    // An overlong form is a broken character, not the mark it spells.
    return whole && code >= least_of_length.at(static_cast<std::size_t>(length)) &&
           joins_the_character_before(code);
  }

  static constexpr bool joins_the_character_before(std::uint32_t code) {
    constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 10> marks{{
        {0x0300, 0x036F},    // combining diacritical marks
        {0x1AB0, 0x1AFF},    // their extension
        {0x1DC0, 0x1DFF},    // their supplement
        {0x200D, 0x200D},    // zero-width joiner
        {0x20D0, 0x20FF},    // combining marks for symbols: the keycap U+20E3
        {0xFE00, 0xFE0F},    // variation selectors: U+FE0F asks for an emoji
        {0xFE20, 0xFE2F},    // combining half marks
        {0x1F3FB, 0x1F3FF},  // skin tones
        {0xE0020, 0xE007F},  // tags
        {0xE0100, 0xE01EF},  // variation selectors supplement
    }};
    return std::any_of(marks.begin(), marks.end(), [code](const auto& range) {
      return code >= range.first && code <= range.second;
    });
  }

  ByteInput& in_;
};

// Returns the first character that is not whitespace, left in the stream.
Char skip_whitespace(Scanner& scanner) {
  Char c = scanner.peek();
  while (is_whitespace(c.meaning)) {
    scanner.take(c);
    c = scanner.peek();
  }
  return c;
}

// Consumes the rest of a token that starts with `c`.
void skip_token(Scanner& scanner, Char c) {
  while (!is_end(c.meaning) && !is_whitespace(c.meaning)) {
    scanner.take(c);
    c = scanner.peek();
  }
}

// The whitespace bytes of ASCII, looked up rather than compared: the short way
// below steps over one or more on every guess.
constexpr std::array<bool, 256> ascii_whitespace = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c != table.size(); ++c) {
    table.at(c) = is_whitespace(static_cast<int>(c));
  }
  return table;
}();

// What the short way finds at the front of `bytes`: how many bytes it takes,
// and the number, or -1 where they do not start a plain number (it then takes
// the blanks alone). Small enough to come back in two registers.
struct PlainRead {
  std::size_t taken;
  std::int64_t value;
};

// Inline in read_number() (and in read_plain_number(), for the tests), as
// every guess goes through it.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline PlainRead
plain_number(std::string_view bytes) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const auto blank = [](const char* at) {
    return *(ascii_whitespace.data() + static_cast<unsigned char>(*at));
  };
  const auto digit = [](const char* at) { return static_cast<unsigned char>(*at) - unsigned{'0'}; };
  const char* at = begin;
  while (at != end && blank(at)) {
    ++at;
  }
  const char* const digits = at;
  std::uint32_t value = 0;  // wraps past nine digits, which are then left to the full way
  while (at != end && digit(at) <= 9) {
    value = value * 10 + digit(at);
    ++at;
  }
  // No digit at all leaves `at` on a byte that is not blank, or at the end.
  constexpr std::ptrdiff_t most_digits = 9;  // no nine digits reach the 32-bit bounds
  if (at == end || !blank(at) || at - digits > most_digits) {
    return {static_cast<std::size_t>(digits - begin), -1};
  }
  return {static_cast<std::size_t>(at - begin), value};
}

}  // namespace

bool NumberRead::fits_int32() const {
  return is_number() && value >= int32_min && value <= int32_max;
}

std::optional<NumberRead> read_plain_number(ByteInput& in) {
  const PlainRead plain = plain_number(in.buffered());
  in.take(plain.taken);
  if (plain.value < 0) {
    return std::nullopt;
  }
  return NumberRead{NumberRead::Outcome::number, plain.value};
}

NumberRead read_number(ByteInput& in) {
  const PlainRead plain = plain_number(in.buffered());
  in.take(plain.taken);
  if (plain.value < 0) {
    return read_any_number(in);
  }
  return {NumberRead::Outcome::number, plain.value};
}

NumberRead read_any_number(ByteInput& in) {
  Scanner scanner(in);
  Char c = skip_whitespace(scanner);
  if (is_end(c.meaning)) {
    return {};
  }

  const bool negative = c.meaning == '-';
  if (c.meaning == '-' || c.meaning == '+') {
    scanner.take(c);
    c = scanner.peek();
  }
  if (!is_digit(c.meaning)) {
    skip_token(scanner, c);
    return {NumberRead::Outcome::not_a_number, 0};
  }

  // Past this magnitude every value is out of range on its side; stopping the
  // growth here keeps any number of digits from overflowing.
  constexpr std::int64_t beyond = int32_max + 2;
  std::int64_t magnitude = 0;
  while (is_digit(c.meaning)) {
    magnitude = std::min(magnitude * 10 + (c.meaning - '0'), beyond);
    scanner.take(c);
    c = scanner.peek();
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  return {NumberRead::Outcome::number, std::clamp(value, int32_min - 1, int32_max + 1)};
}

std::optional<char> read_key(ByteInput& in) {
  Scanner scanner(in);
  if (is_end(skip_whitespace(scanner).meaning)) {
    return std::nullopt;
  }
  const auto key = static_cast<char>(in.peek());
  in.take();
  return key;
}

}  // namespace guess
