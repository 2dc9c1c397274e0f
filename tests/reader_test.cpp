#include "reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Outcome = guess::NumberRead::Outcome;

constexpr std::int64_t above_int32 = std::int64_t{2147483647} + 1;
constexpr std::int64_t below_int32 = std::int64_t{-2147483647} - 2;

// One read as the test expects it: a number with its value, or another outcome.
struct Read {
  Outcome outcome;
  std::int64_t value = 0;
};
Read number(std::int64_t value) { return {Outcome::number, value}; }
const Read not_a_number{Outcome::not_a_number};
const Read end{Outcome::end_of_input};

std::string rest_of(std::istream& in) {
  in.clear();
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct NumberCase {
  const char* name;
  std::string input;
  std::vector<Read> reads;
  std::string rest;  // what the reads must leave in the stream
};

TEST(ReadNumber, ReadsTokensAsTheGameDefinesThem) {
  const NumberCase cases[] = {
      {"plain", "42", {number(42), end}, ""},
      {"signs", "+7 -7 -0", {number(7), number(-7), number(0)}, ""},
      {"leading zeros do not make a number large", "+00000000000000000012", {number(12)}, ""},
      {"line boundaries mean nothing", "10 5\n7", {number(10), number(5), number(7)}, ""},
      {"every whitespace separates", " \t\r\n\v\f8\r\n9\r\n", {number(8), number(9), end}, ""},
      {"the stop character stays", "5x 6", {number(5)}, "x 6"},
      {"a sign may not stand alone", "+ - 3", {not_a_number, not_a_number, number(3)}, ""},
      {"a word is dropped whole",
       "abc x1 -x 4",
       {not_a_number, not_a_number, not_a_number, number(4)},
       ""},
      {"non-ASCII bytes are a word", "\xb4\xf3\xc1\xcb 9", {not_a_number, number(9)}, ""},
      {"a NUL byte is a word", std::string("\0 9", 3), {not_a_number, number(9)}, ""},
      {"a sign at the end", "-", {not_a_number, end}, ""},
      {"32-bit limits",
       "2147483647 -2147483648",
       {number(2147483647), number(-2147483647 - 1)},
       ""},
      {"just past the limits",
       "2147483648 -2147483649",
       {number(above_int32), number(below_int32)},
       ""},
      {"far past the limits",
       "99999999999 -99999999999",
       {number(above_int32), number(below_int32)},
       ""},
      {"nothing at all", "", {end, end}, ""},
      {"only whitespace", " \n\n\t ", {end}, ""},
  };
  for (const NumberCase& c : cases) {
    std::istringstream in(c.input);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      const guess::NumberRead got = guess::read_number(in);
      EXPECT_EQ(got.outcome, c.reads[i].outcome) << c.name << ", read " << i;
      if (got.is_number()) {
        EXPECT_EQ(got.value, c.reads[i].value) << c.name << ", read " << i;
      }
    }
    EXPECT_EQ(rest_of(in), c.rest) << c.name;
  }
}

TEST(ReadNumber, KnowsWhichValuesFitIn32Bits) {
  const struct {
    guess::NumberRead read;
    bool fits;
  } cases[] = {
      {{Outcome::number, 0}, true},
      {{Outcome::number, 2147483647}, true},
      {{Outcome::number, -2147483647 - 1}, true},
      {{Outcome::number, above_int32}, false},
      {{Outcome::number, below_int32}, false},
      {{Outcome::not_a_number, 0}, false},
      {{Outcome::end_of_input, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.read.fits_int32(), c.fits) << c.read.value;
  }
}

TEST(ReadNumber, ReadsHugeTokensThroughAndGoesOn) {
  const std::size_t huge = std::size_t{8} << 20U;
  std::istringstream words(std::string(huge, 'a') + " 7");
  EXPECT_EQ(guess::read_number(words).outcome, Outcome::not_a_number);
  EXPECT_EQ(guess::read_number(words).value, 7);

  std::istringstream digits(std::string(huge, '9') + " 7");
  EXPECT_EQ(guess::read_number(digits).value, above_int32);
  EXPECT_EQ(guess::read_number(digits).value, 7);
}

TEST(ReadNumber, EndOfInputIsFinal) {
  std::istringstream in("5");
  EXPECT_EQ(guess::read_number(in).value, 5);
  // Nothing more is asked of a stream once it has ended, even if it could give more.
  in.str("6");
  EXPECT_EQ(guess::read_number(in).outcome, Outcome::end_of_input);
}

TEST(ReadKey, TakesTheFirstCharacterThatIsNotWhitespace) {
  const struct {
    const char* name;
    std::string input;
    std::optional<char> key;
    std::string rest;
  } cases[] = {
      {"a letter", "x", 'x', ""},
      {"blank lines first", "\n\n \t\r\nq\n", 'q', "\n"},
      {"only one character", "yes", 'y', "es"},
      {"a digit is a key too", "7", '7', ""},
      {"nothing", "", std::nullopt, ""},
      {"only blank lines", "\n\r\n\n", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.input);
    EXPECT_EQ(guess::read_key(in), c.key) << c.name;
    EXPECT_EQ(rest_of(in), c.rest) << c.name;
  }
}

}  // namespace
