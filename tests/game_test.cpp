#include "game.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "expected_texts.hpp"
#include "string_streams.hpp"
#include "texts.hpp"

namespace {

// With this seed the answer is 42 for the range 100, 5 for 10, 3 for -5,
// 41703 for 100000 and 895547923 for -2147483648 (see draw_answers.inc).
constexpr std::uint32_t seed = 1;

struct Played {
  std::string output;
  int status;
};

// A game played through pipes and files: the build's bytes both ways.
Played play(const std::string& input) {
  guess::StringInput in(input, guess::text::byte_charset);
  guess::StringOutput out(guess::text::byte_charset);
  in.tie(&out);
  const int status = guess::play(in, out, seed);
  return {out.str(), status};
}

std::string line(const std::string& text) { return text + "\n"; }

// The output of a game from the range prompt to the start notice, with
// `prompts` range prompts.
std::string started(int prompts = 1, const expected::Texts& texts = expected::bytes) {
  std::string out;
  for (int i = 0; i < prompts; ++i) {
    out += texts.range_prompt;
  }
  return out + line(texts.start_notice);
}

std::string hints(std::initializer_list<char> directions,
                  const expected::Texts& texts = expected::bytes) {
  std::string out;
  for (const char direction : directions) {
    out += line(direction == '<' ? texts.too_small : texts.too_big);
  }
  return out;
}

std::string won(int count, const expected::Texts& texts = expected::bytes) {
  return texts.result_lead + std::to_string(count) + line(texts.result_tail) +
         line(texts.close_prompt);
}

struct GameCase {
  const char* name;
  std::string input;
  std::string output;
  int status;
};

void expect_games(std::initializer_list<GameCase> cases) {
  for (const GameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Played played = play(c.input);
    EXPECT_EQ(played.output, c.output);
    EXPECT_EQ(played.status, c.status);
  }
}

TEST(Game, PlaysWholeGames) {
  expect_games({
      {"right at once", "100\n42\nx\n", started() + won(1), 1},
      {"three guesses", "100\n50\n25\n42\nx\n", started() + hints({'>', '<'}) + won(3), 1},
      {"a repeated guess is hinted and counted again", "100\n50\n50\n42\nx\n",
       started() + hints({'>', '>'}) + won(3), 1},
      {"guesses outside the range are hinted", "10\n0\n11\n5\nx\n",
       started() + hints({'<', '>'}) + won(3), 1},
      {"a negative range", "-5\n2\n4\n3\nx\n", started() + hints({'<', '>'}) + won(3), 1},
      {"range 1", "1\n1\nx\n", started() + won(1), 1},
      {"everything on one line", "10 5 x", started() + won(1), 1},
      {"a large range", "100000\n41703\nx\n", started() + won(1), 1},
      {"the lowest range", "-2147483648\n895547922\n895547924\n895547923\nx\n",
       started() + hints({'<', '>'}) + won(3), 1},
      {"CR LF line breaks", "100\r\n42\r\nx\r\n", started() + won(1), 1},
  });
}

TEST(Game, CountsEveryGuessInTheResultLine) {
  std::string input = "100\n";
  std::string hinted;
  for (int i = 0; i < 11; ++i) {
    input += "1\n";
    hinted += line(expected::bytes.too_small);
  }
  // Twelve guesses: the two ASCII digits 31 32, with nothing around them.
  EXPECT_EQ(play(input + "42\nx\n").output, started() + hinted + expected::bytes.result_lead +
                                                "12" + line(expected::bytes.result_tail) +
                                                line(expected::bytes.close_prompt));
}

TEST(Game, AsksAgainForARangeItCannotUse) {
  expect_games({
      {"range 0", "0\n100\n42\nx\n", started(2) + won(1), 1},
      {"minus zero", "-0\n100\n42\nx\n", started(2) + won(1), 1},
      {"a word", "abc\n100\n42\nx\n", started(2) + won(1), 1},
      {"signs alone", "+\n-\n100\n42\nx\n", started(3) + won(1), 1},
      {"beyond 32 bits", "2147483648\n-2147483649\n99999999999\n100\n42\nx\n", started(4) + won(1),
       1},
      {"a number with a tail keeps the number", "100x\n42\nx\n", started() + won(1), 1},
  });
}

TEST(Game, DropsWordsWhereAGuessShouldBe) {
  expect_games({
      {"words are not counted", "100\nabc\n+\n-\nx1\n\xb4\xf3\n42\nx\n", started() + won(1), 1},
      {"words between guesses", "100\n50 abc 25 ? 42 x", started() + hints({'>', '<'}) + won(3), 1},
  });
}

TEST(Game, HintsGuessesBeyond32BitsByTheirTrueValue) {
  expect_games({
      {"far above and below", "100\n99999999999\n-99999999999\n42\nx\n",
       started() + hints({'>', '<'}) + won(3), 1},
      {"leading zeros and a plus", "100\n+00000000000000000012\n0000000000000000000042\nx\n",
       started() + hints({'<'}) + won(2), 1},
      // The answer for -2147483648 may be as high as 2147483647: one more is still too big.
      {"one past the top", "-2147483648\n2147483648\n895547923\nx\n",
       started() + hints({'>'}) + won(2), 1},
      {"a very long number", "100\n" + std::string(100000, '9') + "\n42\nx\n",
       started() + hints({'>'}) + won(2), 1},
  });
}

TEST(Game, EndsWithStatus2WhenInputEndsBeforeTheWin) {
  // The range prompt has no line break of its own: the game ends its line.
  const std::string& prompt = expected::bytes.range_prompt;
  expect_games({
      {"no input", "", line(prompt), 2},
      {"only blanks", "\n \n", line(prompt), 2},
      {"only an unusable range", "0\n", prompt + line(prompt), 2},
      {"a word as the range", "abc", prompt + line(prompt), 2},
      {"after the range", "100\n", started(), 2},
      {"after wrong guesses", "100\n50\n25\n", started() + hints({'>', '<'}), 2},
      {"after a word", "100\nabc", started(), 2},
  });
}

TEST(Game, StopsAtTheFirstWriteThatFails) {
  // Every text, the range prompt twice, the start notice, a hint, the result
  // line and the close prompt, is written at once. Make each write in turn
  // the one that fails, until the game gets through.
  const std::string input = "0\n100\n50\n42\n";
  std::size_t writes = 0;
  for (;; ++writes) {
    SCOPED_TRACE(writes);
    guess::StringInput in(input, guess::text::byte_charset);
    guess::StringOutput failing(guess::text::byte_charset, writes, "No space left on device");
    in.tie(&failing);
    const int status = guess::play(in, failing, seed);
    if (status != guess::status_failed) {
      EXPECT_EQ(status, guess::status_won);
      break;
    }
    EXPECT_EQ(failing.writes_tried(), writes + 1) << "nothing may follow the failed write";
    EXPECT_EQ(failing.failure(), "No space left on device");
  }
  EXPECT_EQ(writes, 6U) << "each of the six lines' writes failed once";

  // Input ends at once, and the line break that ends the prompt's line fails.
  guess::StringInput in("", guess::text::byte_charset);
  guess::StringOutput failing(guess::text::byte_charset, 1, "No space left on device");
  EXPECT_EQ(guess::play(in, failing, seed), guess::status_failed);
}

TEST(Game, StopsWithStatus3WhenAReadFails) {
  // As at the end of input, the range prompt's line is ended first.
  const std::string& prompt = expected::bytes.range_prompt;
  const struct {
    const char* name;
    std::vector<std::string> reads;
    std::string output;
  } cases[] = {
      {"at the range prompt", {}, line(prompt)},
      {"after a word as the range", {"abc"}, prompt + line(prompt)},
      {"while guessing", {"100\n", "50\n"}, started() + hints({'>'})},
      {"at the close prompt", {"100 42\n"}, started() + won(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    guess::StringInput in(c.reads, guess::text::byte_charset, "Is a directory");
    guess::StringOutput out(guess::text::byte_charset);
    in.tie(&out);
    EXPECT_EQ(guess::play(in, out, seed), guess::status_failed);
    EXPECT_EQ(out.str(), c.output);
    EXPECT_EQ(in.failure(), "Is a directory");
    EXPECT_EQ(in.reads(), c.reads.size() + 1) << "a failed read is final";
  }
}

TEST(Game, WritesEachLineInOneWrite) {
  guess::StringInput in("0 100 50 25 42 x", guess::text::byte_charset);
  guess::StringOutput out(guess::text::byte_charset);
  in.tie(&out);
  guess::play(in, out, seed);
  const expected::Texts& t = expected::bytes;
  EXPECT_EQ(out.writes(), (std::vector<std::string>{
                              t.range_prompt, t.range_prompt, line(t.start_notice), line(t.too_big),
                              line(t.too_small), t.result_lead + "3" + line(t.result_tail),
                              line(t.close_prompt)}));
}

TEST(Game, PlaysInEachStreamsOwnCharset) {
  // As on a UTF-8 terminal: UTF-8 texts, and full-width digits typed in UTF-8.
  const expected::Texts& utf8 = expected::utf8;
  {
    guess::StringInput in("\xef\xbc\x91\xef\xbc\x90\xef\xbc\x90\n50\n\xef\xbc\x94\xef\xbc\x92\nx",
                          guess::Charset::utf8);
    guess::StringOutput out(guess::Charset::utf8);
    EXPECT_EQ(guess::play(in, out, seed), guess::status_won);
    EXPECT_EQ(out.str(), started(1, utf8) + hints({'>'}, utf8) + won(2, utf8));
  }
  // Typed on a UTF-8 terminal, written to a file: the file gets GBK.
  {
    guess::StringInput in("\xef\xbc\x8d\xef\xbc\x95 \xef\xbc\x93\nx", guess::Charset::utf8);
    guess::StringOutput out(guess::Charset::gbk);
    EXPECT_EQ(guess::play(in, out, seed), guess::status_won);
    EXPECT_EQ(out.str(), started(1, expected::bytes) + won(1, expected::bytes));
  }
}

TEST(Game, ClosesOnTheFirstKeyOrTheEndOfInput) {
  expect_games({
      {"input ends at the close prompt", "100\n42\n", started() + won(1), 1},
      {"blank lines before the key", "100\n42\n\n\n\t\nx\n", started() + won(1), 1},
      {"the rest of the winning line is the key", "100\n42x\n", started() + won(1), 1},
  });
}

TEST(Game, LeavesWhatFollowsTheCloseKeyUnread) {
  guess::StringInput in("100\n42\n\n  qrest");
  guess::StringOutput out;
  EXPECT_EQ(guess::play(in, out, seed), 1);
  EXPECT_EQ(guess::read_rest(in), "rest");
}

}  // namespace
