// libFuzzer target: plays a whole game on the fuzzer's bytes and checks that
// the output is exactly what the game's rules give for that input.
//
// The first four bytes are the seed, whose top two bits also choose the
// charsets of input and output; the fifth says how standard input, the rest,
// is cut into reads (cut_into_reads). The expected output comes from a model of
// the rules written here independently of the game's reader: it scans the
// input as a string and judges numbers by their digits, so a fault in either
// shows up as a difference.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "draw.hpp"
#include "game.hpp"
#include "string_streams.hpp"
#include "texts.hpp"

namespace {

// A number token as the model sees it: its sign and its digits, leading zeros removed.
struct ModelNumber {
  bool negative = false;
  std::string digits;

  // -1, 0 or 1 as the number is below, equal to or above `value`.
  [[nodiscard]] int compare(std::int64_t value) const {
    const std::string other = std::to_string(value < 0 ? -value : value);
    const bool other_negative = value < 0;
    const bool zero = digits == "0";
    if (zero && value == 0) {
      return 0;
    }
    const bool self_negative = negative && !zero;
    if (self_negative != other_negative) {
      return self_negative ? -1 : 1;
    }
    int magnitude = 0;
    if (digits.size() != other.size()) {
      magnitude = digits.size() < other.size() ? -1 : 1;
    } else {
      magnitude = digits.compare(other) < 0 ? -1 : (digits == other ? 0 : 1);
    }
    return self_negative ? -magnitude : magnitude;
  }

  [[nodiscard]] bool fits_int32() const {
    return compare(-2147483648LL) >= 0 && compare(2147483647LL) <= 0;
  }

  // Only for a number that fits.
  [[nodiscard]] std::int32_t to_int32() const {
    return static_cast<std::int32_t>(std::stoll((negative ? "-" : "") + digits));
  }
};

// Whether UTF-8 `text` starts with a mark that joins the character before
// it: combining marks of no script, variation selectors, the zero-width joiner,
// skin tones and tags. Overlong and broken forms are no marks.
bool starts_with_mark(std::string_view text) {
  std::uint32_t code = 0;
  std::size_t length = 0;
  const auto lead = text.empty() ? 0U : static_cast<unsigned char>(text[0]);
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead - 0xC0;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead - 0xE0;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead - 0xF0;
  } else {
    return false;
  }
  if (text.size() < length) {
    return false;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0U) != 0x80U) {
      return false;
    }
    code = code * 64 + (next & 0x3FU);
  }
  if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000)) {
    return false;
  }
  const auto in = [code](std::uint32_t first, std::uint32_t last) {
    return first <= code && code <= last;
  };
  return in(0x300, 0x36F) || in(0x1AB0, 0x1AFF) || in(0x1DC0, 0x1DFF) || code == 0x200D ||
         in(0x20D0, 0x20FF) || in(0xFE00, 0xFE0F) || in(0xFE20, 0xFE2F) || in(0x1F3FB, 0x1F3FF) ||
         in(0xE0020, 0xE007F) || in(0xE0100, 0xE01EF);
}

// The input with every character the rules know spelled in ASCII: the
// full-width digits, signs and ideographic space become their ASCII twins, and
// every other character that is not ASCII (or a broken one) becomes one 'x',
// which belongs to a word like any letter. In UTF-8, a digit that a mark
// joins is such another character.
std::string in_ascii(std::string_view input, guess::Charset charset) {
  std::string ascii;
  const auto marked = [&](std::size_t after) {
    return charset == guess::Charset::utf8 && after < input.size() &&
           starts_with_mark(input.substr(after));
  };
  for (std::size_t i = 0; i < input.size();) {
    const auto byte = [&](std::size_t at) {
      return at < input.size() ? static_cast<unsigned char>(input[at]) : 0U;
    };
    const unsigned lead = byte(i);
    if (lead < 0x80) {
      const bool digit = lead >= '0' && lead <= '9';
      ascii += digit && marked(i + 1) ? 'x' : static_cast<char>(lead);
      ++i;
    } else if (charset == guess::Charset::gbk) {
      const unsigned trail = byte(i + 1);
      const bool whole =
          lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
      if (!whole) {
        ascii += 'x';
        ++i;
        continue;
      }
      if (lead == 0xA3 && trail >= 0xB0 && trail <= 0xB9) {
        ascii += static_cast<char>('0' + (trail - 0xB0));
      } else if (lead == 0xA3 && trail == 0xAB) {
        ascii += '+';
      } else if (lead == 0xA3 && trail == 0xAD) {
        ascii += '-';
      } else if (lead == 0xA1 && trail == 0xA1) {
        ascii += ' ';
      } else {
        ascii += 'x';
      }
      i += 2;
    } else {
      const std::string_view form = input.substr(i, 3);
      if (form.size() == 3 && form.substr(0, 2) == "\xef\xbc" && byte(i + 2) >= 0x90 &&
          byte(i + 2) <= 0x99) {
        ascii += marked(i + 3) ? 'x' : static_cast<char>('0' + (byte(i + 2) - 0x90));
      } else if (form == "\xef\xbc\x8b") {
        ascii += '+';
      } else if (form == "\xef\xbc\x8d") {
        ascii += '-';
      } else if (form == "\xe3\x80\x80") {
        ascii += ' ';
      } else {
        ascii += 'x';
        ++i;
        continue;
      }
      i += 3;
    }
  }
  return ascii;
}

class ModelInput {
 public:
  explicit ModelInput(std::string_view input) : input_(input) {}

  enum class Kind { number, word, end };

  // Reads the next token: a number (leaving whatever follows its digits), a
  // word (consumed to the next whitespace), or the end.
  Kind next(ModelNumber& number) {
    skip_space();
    if (pos_ == input_.size()) {
      return Kind::end;
    }
    const std::size_t start = pos_;
    if (input_[pos_] == '+' || input_[pos_] == '-') {
      ++pos_;
    }
    const std::size_t digits_start = pos_;
    while (pos_ < input_.size() && input_[pos_] >= '0' && input_[pos_] <= '9') {
      ++pos_;
    }
    if (pos_ == digits_start) {
      while (pos_ < input_.size() && !is_space(input_[pos_])) {
        ++pos_;
      }
      return Kind::word;
    }
    number.negative = input_[start] == '-';
    std::string_view digits = input_.substr(digits_start, pos_ - digits_start);
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    number.digits = std::string(digits.substr(first));
    return Kind::number;
  }

 private:
  static bool is_space(char c) {
    return std::string_view(" \t\n\v\f\r").find(c) != std::string_view::npos;
  }
  void skip_space() {
    while (pos_ < input_.size() && is_space(input_[pos_])) {
      ++pos_;
    }
  }

  std::string_view input_;
  std::size_t pos_ = 0;
};

struct Expected {
  std::string output;
  int status = guess::status_abandoned;
};

Expected model_game(std::string_view input, std::uint32_t seed, guess::Charset input_charset,
                    guess::Charset output_charset) {
  const guess::text::Texts& texts = guess::text::in(output_charset);
  const std::string ascii = in_ascii(input, input_charset);
  ModelInput reader(ascii);
  Expected expected;
  std::string& out = expected.output;
  ModelNumber number;

  std::int32_t fanw = 0;
  while (fanw == 0) {
    out += texts.range_prompt;
    const ModelInput::Kind kind = reader.next(number);
    if (kind == ModelInput::Kind::end) {
      out += "\n";  // the prompt's line is ended
      return expected;
    }
    if (kind == ModelInput::Kind::number && number.fits_int32()) {
      fanw = number.to_int32();
    }
  }
  out += std::string(texts.start_notice) + "\n";

  guess::Generator generator{seed};
  const std::int32_t anser = guess::draw_answer(generator, fanw);
  const std::int64_t top = std::min<std::int64_t>(std::abs(std::int64_t{fanw}), 2147483647);
  if (anser < 1 || anser > top) {
    std::cerr << "answer " << anser << " outside 1.." << top << '\n';
    std::abort();
  }

  std::int64_t count = 0;
  while (true) {
    const ModelInput::Kind kind = reader.next(number);
    if (kind == ModelInput::Kind::end) {
      return expected;
    }
    if (kind == ModelInput::Kind::word) {
      continue;
    }
    ++count;
    const int order = number.compare(anser);
    if (order == 0) {
      break;
    }
    out += std::string(order < 0 ? texts.too_small : texts.too_big) + "\n";
  }
  out += std::string(texts.result_lead) + std::to_string(count) + std::string(texts.result_tail) +
         "\n";
  out += std::string(texts.close_prompt) + "\n";
  expected.status = guess::status_won;
  return expected;
}

// Shows where two outputs part: the offset of the first differing byte and a
// few bytes on each side of it, in hex.
std::string hex_around(const std::string& bytes, std::size_t at) {
  constexpr std::size_t context = 8;
  static constexpr std::string_view digits = "0123456789abcdef";
  const std::size_t from = at > context ? at - context : 0;
  const std::size_t to = std::min(bytes.size(), at + context);
  std::string shown = from > 0 ? "... " : "";
  for (std::size_t i = from; i < to; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    shown += i == at ? "[" : "";
    shown += digits[byte >> 4U];
    shown += digits[byte & 0xfU];
    shown += i == at ? "] " : " ";
  }
  if (at >= bytes.size()) {
    shown += "[end]";  // this side ends where the other goes on
  } else if (to < bytes.size()) {
    shown += "...";
  }
  return shown;
}

[[noreturn]] void fail(std::string_view input, const std::string& output, int status,
                       const Expected& expected) {
  const std::string& want = expected.output;
  const auto parted = std::mismatch(output.begin(), output.end(), want.begin(), want.end());
  const auto at = static_cast<std::size_t>(parted.first - output.begin());
  std::cerr << "the game differs from the rules on " << input.size() << " bytes of input\n"
            << "exit status: got " << status << ", want " << expected.status << '\n'
            << "output: got " << output.size() << " bytes, want " << want.size() << " bytes";
  if (at < output.size() || at < want.size()) {
    std::cerr << "; first difference at byte " << at << "\n  got:  " << hex_around(output, at)
              << "\n  want: " << hex_around(want, at);
  }
  std::cerr << '\n';
  std::abort();
}

// The reads that hand `input` over. Cut 0 gives it all in one read, as a pipe
// gives a short input. Any other cut starts a run of reads of 1 to 8 bytes,
// their sizes stepping through all 256 states of a small generator from that
// byte on, so that a character, a number or the bytes the reader looks ahead
// at fall across a new read wherever they can, in either charset. (The game
// reads 4,096 bytes at a time, and the fuzzer's inputs are no longer.)
std::vector<std::string> cut_into_reads(std::string_view input, std::uint8_t cut) {
  std::vector<std::string> reads;
  unsigned state = cut;
  while (!input.empty()) {
    std::size_t size = input.size();
    if (cut != 0) {
      state = (state * 5 + 1) & 0xFFU;  // x -> 5x + 1 mod 256 visits every byte
      size = std::min<std::size_t>(size, 1 + (state >> 5U));
    }
    reads.emplace_back(input.substr(0, size));
    input.remove_prefix(size);
  }
  return reads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t seed = 0;
  const std::size_t seed_bytes = std::min(size, sizeof seed);
  std::memcpy(&seed, data, seed_bytes);
  const std::uint8_t cut = size > seed_bytes ? data[seed_bytes] : 0;
  const std::size_t skipped = std::min(size, seed_bytes + 1);
  const std::string_view input(reinterpret_cast<const char*>(data) + skipped, size - skipped);

  // The seed's top two bits choose the charsets, as a terminal would: input
  // and output each GBK or UTF-8.
  const auto charset = [seed](unsigned bit) {
    return (seed >> bit & 1U) != 0 ? guess::Charset::utf8 : guess::Charset::gbk;
  };
  guess::StringInput in(cut_into_reads(input, cut), charset(31));
  guess::StringOutput out(charset(30));
  in.tie(&out);
  const int status = guess::play(in, out, seed);
  const std::string output = out.str();

  const Expected expected = model_game(input, seed, charset(31), charset(30));
  if (output != expected.output || status != expected.status) {
    fail(input, output, status, expected);
  }
  return 0;
}
