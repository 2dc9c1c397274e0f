/*
 * Checks how numbers and single keys are read from a byte stream: each test opens a StringInput
 * over fixed bytes, calls the readers in turn and compares what they return. Many tests are tables
 * whose rows pair an input with its expected reads and with the bytes that must still be in the
 * stream. Because a stream keeps its place between calls, order matters: the reads come first, and
 * read_rest() then shows where the last one stopped. Other tests cut the same bytes into small
 * blocks, or compare two readers on twin streams, so that a token's result cannot depend on where
 * a block ends.
 */
#include "reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "string_streams.hpp"

namespace {

using guess::Charset;
using guess::StringInput;
using Outcome = guess::NumberRead::Outcome;

// 2147483648, one past the largest 32-bit value. The operand is widened before the addition, since
// 2147483647 + 1 in a 32-bit int would overflow. The tests expect this same value for every larger
// number too: 99999999999 reads as 2147483648.
constexpr std::int64_t above_int32 = std::int64_t{2147483647} + 1;
// -2147483649, one below the smallest 32-bit value, and likewise what -99999999999 must read as.
constexpr std::int64_t below_int32 = std::int64_t{-2147483647} - 2;

// One read as the test expects it: a number with its value, or another outcome.
struct Read {
  Outcome outcome;
  // Stays 0 for outcomes that carry no number. expect_reads() does not look at it then, but
  // operator== below does.
  std::int64_t value = 0;
};
Read number(std::int64_t value) { return {Outcome::number, value}; }
const Read not_a_number{Outcome::not_a_number};
const Read end{Outcome::end_of_input};

// Takes the stream by reference and leaves it just after the last expected read, so the caller can
// go on to check the rest. A failed EXPECT does not stop the loop, so one read that takes too much
// or too little can make the later indexes fail as well; the lowest index traced is the one to
// look at.
void expect_reads(StringInput& in, const std::vector<Read>& reads) {
  for (std::size_t i = 0; i < reads.size(); ++i) {
    SCOPED_TRACE(i);
    const guess::NumberRead got = guess::read_number(in);
    EXPECT_EQ(got.outcome, reads[i].outcome);
    if (got.is_number()) {
      EXPECT_EQ(got.value, reads[i].value);
    }
  }
}

struct NumberCase {
  const char* name;
  std::string input;
  std::vector<Read> reads;
  std::string rest;  // what the reads must leave in the stream
};

// A number ends at the first character that cannot belong to it, and that character stays: "5x 6"
// gives 5 and leaves "x 6". A token that does not start as a number is taken up to the next
// whitespace and counts once, so "abc x1 -x 4" gives three failures and then 4.
TEST(ReadNumber, ReadsTokensAsTheGameDefinesThem) {
  // A row may list fewer reads than its input holds, which is how a stop character is caught in
  // `rest`; a row that ends in `end` checks the end of input as well. The NUL row passes its
  // length, 3, because a string built from the bare literal would stop at the NUL and be empty.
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
    SCOPED_TRACE(c.name);
    StringInput in(c.input);
    expect_reads(in, c.reads);
    EXPECT_EQ(guess::read_rest(in), c.rest);
  }
}

// Reads the numbers of `in` one way, each read with the byte it leaves next,
// up to the end of input or as many reads as any input here needs.
template <typename ReadOne>
std::vector<std::pair<Read, int>> all_reads(StringInput& in, ReadOne read_one) {
  std::vector<std::pair<Read, int>> reads;
  constexpr std::size_t most_reads = 20;  // a read that takes nothing would read on forever
  while (reads.size() < most_reads) {
    const guess::NumberRead got = read_one(in);
    // The next byte is kept beside the result so that two readers which agree on a value but stop
    // at different places still compare unequal. peek() takes nothing, so the next read starts at
    // that byte.
    reads.push_back({{got.outcome, got.value}, in.peek()});
    // The end is tested after the push, so it is part of the result, and a reader that ends early
    // gives a shorter or different list.
    if (got.outcome == Outcome::end_of_input) {
      break;
    }
  }
  return reads;
}

// Lets the vectors of pairs from all_reads() be compared. The value counts for every outcome, so
// both ways must leave the same value even where they found no number.
bool operator==(const Read& a, const Read& b) {
  return a.outcome == b.outcome && a.value == b.value;
}

// read_number() takes a short way through plain lines of digits and the full
// way through the rest: both must read every input alike, in whole blocks and
// in blocks that end mid-token. `plain` says whether the short way takes the
// first number of a whole block, so that the table holds both ways.
TEST(ReadNumber, TheShortWayReadsAsTheFullWay) {
  // The rows marked plain start, after any ASCII blanks, with one to nine digits and an ASCII
  // blank behind them: "999999999 1 " qualifies, "2147483647 " with ten digits does not, nor does
  // "42" with nothing after it. Nine digits cannot exceed 999999999, which fits in 32 bits. Some
  // literals are split in two because a hex escape takes in every hex digit that follows: "\xad5"
  // would be one escape, not a byte and a 5.
  const struct {
    const char* name;
    std::string input;
    Charset charset;
    bool plain;
  } cases[] = {
      {"digits on lines", "\n42\n7\n", Charset::gbk, true},
      {"every ASCII blank", " \t\r\n\v\f8\f9\v", Charset::gbk, true},
      {"nine digits", "999999999 1 ", Charset::gbk, true},
      {"ten digits", "2147483647 2147483648 ", Charset::gbk, false},
      {"overlong", "99999999999999999999999 5 ", Charset::gbk, false},
      {"leading zeros past nine digits", "0000000000012 ", Charset::gbk, false},
      {"a plus sign", "+5 +0 ", Charset::gbk, false},
      {"a minus sign", "-5 -2147483649 ", Charset::gbk, false},
      {"digits at the end of input", "5 42", Charset::gbk, true},
      {"only digits", "42", Charset::gbk, false},
      {"a letter after the digits", "5x 6 ", Charset::gbk, false},
      {"a NUL after the digits", std::string("5\0 6 ", 5), Charset::gbk, false},
      {"a word", "abc 6 ", Charset::gbk, false},
      {"GBK full-width digits", "\xa3\xb1\xa3\xb2\n", Charset::gbk, false},
      {"ASCII then GBK full-width digits", "1\xa3\xb2 3 ", Charset::gbk, false},
      {"GBK full-width signs",
       "\xa3\xad"
       "5 \xa3\xab"
       "5 ",
       Charset::gbk, false},
      {"GBK ideographic space before",
       "\xa1\xa1"
       "5 ",
       Charset::gbk, false},
      {"GBK ideographic space after",
       "5\xa1\xa1"
       "6 ",
       Charset::gbk, false},
      {"a GBK word after the digits", "5\xb4\xf3 6 ", Charset::gbk, false},
      {"a lone GBK lead byte", "5\xa3", Charset::gbk, false},
      {"UTF-8 full-width digits", "\xef\xbc\x91\xef\xbc\x92\n", Charset::utf8, false},
      {"UTF-8 ideographic space after",
       "5\xe3\x80\x80"
       "6 ",
       Charset::utf8, false},
      {"UTF-8 word after the digits", "5\xc3\xa9 6 ", Charset::utf8, false},
      {"a keycap", "5\xef\xb8\x8f\xe2\x83\xa3 6 ", Charset::utf8, false},
      {"nothing", "", Charset::gbk, false},
      {"only blanks", " \n\n", Charset::gbk, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Used only to ask whether the short way applies, as a successful try takes the number; the
    // comparison below opens streams of its own.
    StringInput first(c.input, c.charset);
    first.peek();  // reads the block
    EXPECT_EQ(guess::read_plain_number(first).has_value(), c.plain);
    // Blocks of one byte split every multi-byte character, blocks of two split the three-byte
    // UTF-8 forms, and blocks of three cut "999999999 " just before the blank that ends the
    // number.
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, guess::ByteInput::block_size}) {
      SCOPED_TRACE(block);
      StringInput either(c.input, c.charset, block);
      StringInput full(c.input, c.charset, block);
      EXPECT_EQ(all_reads(either, guess::read_number), all_reads(full, guess::read_any_number));
    }
  }
}

TEST(ReadNumber, KnowsWhichValuesFitIn32Bits) {
  // The last two rows hold the value 0, which would fit, yet must answer false: the outcome
  // decides before the value does.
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
  // 8388608 bytes in one token. If a reader gave up partway, the second read would return the
  // remainder of the token instead of 7.
  const std::size_t huge = std::size_t{8} << 20U;
  StringInput words(std::string(huge, 'a') + " 7");
  EXPECT_EQ(guess::read_number(words).outcome, Outcome::not_a_number);
  EXPECT_EQ(guess::read_number(words).value, 7);

  StringInput digits(std::string(huge, '9') + " 7");
  // The value must stop growing once it is past the limit, while the remaining nines are still
  // taken.
  EXPECT_EQ(guess::read_number(digits).value, above_int32);
  EXPECT_EQ(guess::read_number(digits).value, 7);
}

TEST(ReadNumber, EndOfInputIsFinal) {
  // Nothing more is asked of a stream once it has ended, even if it could give
  // more (as a terminal does after Ctrl-D), whatever the last token was.
  for (const std::string last : {"5", "abc", "-", "\xa3"}) {
    SCOPED_TRACE(last);
    // Each string is what one read of the source returns, and the empty one is the end of input;
    // "6 7\n" is there to be found by a reader that wrongly asks again.
    StringInput in(std::vector<std::string>{last, "", "6 7\n"}, Charset::gbk);
    guess::read_number(in);
    // Counted after the first token, whose reader has already met the empty read while looking for
    // more of it. From here on the count must not move, whichever reader is called.
    const std::size_t reads = in.reads();
    EXPECT_EQ(guess::read_number(in).outcome, Outcome::end_of_input);
    EXPECT_EQ(guess::read_key(in), std::nullopt);
    EXPECT_EQ(in.reads(), reads);
  }
}

TEST(ReadNumber, ReadsACharacterSplitBetweenReads) {
  // Each read gives one byte: a reader that looks ahead within a character
  // steps back over bytes of the read before.
  const struct {
    const char* name;
    Charset charset;
    std::string input;
    std::string rest;  // a broken character at the end
  } cases[] = {
      {"GBK", Charset::gbk,
       "\xa3\xb1\xa3\xb2 \xa1\xa1\xa3\xad"
       "7\xa3",
       "\xa3"},
      {"UTF-8", Charset::utf8,
       "\xef\xbc\x91\xef\xbc\x92 \xe3\x80\x80\xef\xbc\x8d"
       "7\xef\xbc",
       "\xef\xbc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringInput in(c.input, c.charset, 1);
    // In the GBK row A3 B1 A3 B2 gives 12, A1 A1 is skipped as a space, and A3 AD with 7 gives -7.
    // The final A3 could begin another digit, so it has to be looked at and then given back, even
    // though the input has ended by then.
    expect_reads(in, {number(12), number(-7)});
    EXPECT_EQ(guess::read_rest(in), c.rest);
  }
}

struct FullWidthCase {
  const char* name;
  Charset charset;
  std::string input;
  std::vector<Read> reads;
  std::string rest;
};

TEST(ReadNumber, ReadsFullWidthFormsAsTheirAsciiTwins) {
  constexpr auto gbk = Charset::gbk;
  constexpr auto utf8 = Charset::utf8;
  // The same broken or foreign character is treated by where it stands: after a digit it ends the
  // number and stays, so "5\xa3" gives 5 and leaves A3, while at the start of a token it makes the
  // whole token a word.
  const FullWidthCase cases[] = {
      {"GBK digits", gbk, "\xa3\xb1\xa3\xb2 \xa3\xb0\xa3\xb9", {number(12), number(9), end}, ""},
      {"GBK signs",
       gbk,
       "\xa3\xad\xa3\xb5 \xa3\xab"
       "7",
       {number(-5), number(7)},
       ""},
      {"GBK forms mixed with ASCII",
       gbk,
       "1\xa3\xb2"
       "3",
       {number(123), end},
       ""},
      {"GBK ideographic space separates",
       gbk,
       "\xa1\xa1"
       "5\xa1\xa1"
       "6\xa1\xa1",
       {number(5), number(6), end},
       ""},
      {"GBK full-width letter stays after a number", gbk, "5\xa3\xc1", {number(5)}, "\xa3\xc1"},
      {"GBK lone lead byte stays after a number", gbk, "5\xa3", {number(5)}, "\xa3"},
      {"GBK lone lead byte is a word with what follows",
       gbk,
       "\xa3"
       "1 7",
       {not_a_number, number(7)},
       ""},
      // 啊。啊 holds the bytes A1 A1 and A3 B0 out of step: still one word.
      {"GBK words are read a character at a time",
       gbk,
       "\xb0\xa1\xa1\xa3\xb0\xa1 9",
       {not_a_number, number(9)},
       ""},
      {"UTF-8 bytes are a word in GBK", gbk, "\xef\xbc\x91 4", {not_a_number, number(4)}, ""},
      {"UTF-8 digits",
       utf8,
       "\xef\xbc\x91\xef\xbc\x92 \xef\xbc\x90\xef\xbc\x99",
       {number(12), number(9), end},
       ""},
      {"UTF-8 signs",
       utf8,
       "\xef\xbc\x8d\xef\xbc\x95 \xef\xbc\x8b"
       "7",
       {number(-5), number(7)},
       ""},
      {"UTF-8 forms mixed with ASCII",
       utf8,
       "1\xef\xbc\x92"
       "3",
       {number(123), end},
       ""},
      {"UTF-8 ideographic space separates",
       utf8,
       "5\xe3\x80\x80"
       "6",
       {number(5), number(6)},
       ""},
      {"UTF-8 full-width colon stays after a number",
       utf8,
       "5\xef\xbc\x9a",
       {number(5)},
       "\xef\xbc\x9a"},
      {"UTF-8 broken form stays after a number", utf8, "5\xef\xbc", {number(5)}, "\xef\xbc"},
      {"UTF-8 broken form is a word",
       utf8,
       "\xef\xbc 7 \xe3\x80x 8",
       {not_a_number, number(7), not_a_number, number(8)},
       ""},
      {"GBK bytes are a word in UTF-8", utf8, "\xa3\xb1 4", {not_a_number, number(4)}, ""},
  };
  for (const FullWidthCase& c : cases) {
    SCOPED_TRACE(c.name);
    StringInput in(c.input, c.charset);
    expect_reads(in, c.reads);
    EXPECT_EQ(guess::read_rest(in), c.rest);
  }
}

// A digit that a mark joins is one character with it, as the terminal shows
// it and as the player typed it: a keycap or an accented digit is a word.
TEST(ReadNumber, ReadsADigitThatCarriesAMarkAsAWord) {
  constexpr auto gbk = Charset::gbk;
  constexpr auto utf8 = Charset::utf8;
  const std::string keycap_one = "1\xef\xb8\x8f\xe2\x83\xa3";  // 1 U+FE0F U+20E3
  // A mark is seen only after its digit, so that digit has to be given back: in "12" with a keycap
  // mark on the 2, the number ends as 1, and the marked 2 is then a word. The rows that keep their
  // 5 are near misses: CD B0 is U+0370, just past the combining marks that end at U+036F, and E0
  // 8C 81 is U+0301 spelled in three bytes instead of two.
  const FullWidthCase cases[] = {
      {"a keycap", utf8, keycap_one, {not_a_number, end}, ""},
      {"a keycap without its selector", utf8, "1\xe2\x83\xa3 7", {not_a_number, number(7)}, ""},
      {"an acute accent", utf8, "5\xcc\x81 6", {not_a_number, number(6)}, ""},
      {"the zero-width joiner", utf8, "5\xe2\x80\x8d 6", {not_a_number, number(6)}, ""},
      {"a skin tone", utf8, "5\xf0\x9f\x8f\xbb 6", {not_a_number, number(6)}, ""},
      {"a tag", utf8, "5\xf3\xa0\x80\xa0 6", {not_a_number, number(6)}, ""},
      {"the last variation selector", utf8, "5\xf3\xa0\x87\xaf 6", {not_a_number, number(6)}, ""},
      {"a full-width digit", utf8, "\xef\xbc\x91\xcc\x81 6", {not_a_number, number(6)}, ""},
      {"after a sign", utf8, "-" + keycap_one + " 6", {not_a_number, number(6)}, ""},
      {"the number ends before the digit",
       utf8,
       "12\xe2\x83\xa3 6",
       {number(1), not_a_number, number(6)},
       ""},
      {"a mark after a letter stays", utf8, "5e\xcc\x81", {number(5)}, "e\xcc\x81"},
      {"a letter that is no mark stays", utf8, "5\xcd\xb0", {number(5)}, "\xcd\xb0"},
      {"an overlong form is no mark", utf8, "5\xe0\x8c\x81", {number(5)}, "\xe0\x8c\x81"},
      {"a broken mark is no mark", utf8, "5\xcc 6", {number(5)}, "\xcc 6"},
      {"a mark's bytes in GBK", gbk, "5\xcc\x81", {number(5)}, "\xcc\x81"},
  };
  for (const FullWidthCase& c : cases) {
    SCOPED_TRACE(c.name);
    // In whole blocks, and a byte at a time: the reader then steps back over
    // a full-width digit and a mark of four bytes, across reads.
    for (const std::size_t block : {guess::ByteInput::block_size, std::size_t{1}}) {
      SCOPED_TRACE(block);
      StringInput in(c.input, c.charset, block);
      expect_reads(in, c.reads);
      EXPECT_EQ(guess::read_rest(in), c.rest);
    }
  }
}

TEST(ReadKey, SkipsTheIdeographicSpace) {
  StringInput gbk("\xa1\xa1\n\xa3\xc1", Charset::gbk);
  // The key is a single char, so a full-width letter yields only its first byte, A3.
  EXPECT_EQ(guess::read_key(gbk), '\xa3');
  StringInput utf8("\xe3\x80\x80q", Charset::utf8);
  EXPECT_EQ(guess::read_key(utf8), 'q');
}

TEST(ReadKey, TakesTheFirstCharacterThatIsNotWhitespace) {
  const struct {
    const char* name;
    std::string input;
    // Empty when the input ends before any character other than whitespace.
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
    SCOPED_TRACE(c.name);
    StringInput in(c.input);
    EXPECT_EQ(guess::read_key(in), c.key);
    // Only the key and the whitespace before it are taken: "yes" leaves "es", and the newline
    // after "q" is still there for the next read.
    EXPECT_EQ(guess::read_rest(in), c.rest);
  }
}

}  // namespace
