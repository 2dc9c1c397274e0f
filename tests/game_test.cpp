#include "game.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>

#include "expected_texts.hpp"

namespace {

// With this seed the answer is 42 for the range 100, 5 for 10, 3 for -5,
// 41703 for 100000 and 895547923 for -2147483648 (see draw_answers.inc).
constexpr std::uint32_t seed = 1;

struct Played {
  std::string output;
  int status;
};

Played play(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  in.tie(&out);
  const int status = guess::play(in, out, seed);
  return {out.str(), status};
}

std::string line(const std::string& text) { return text + "\n"; }

// The output of a game from the range prompt to the start notice, with
// `prompts` range prompts.
std::string started(int prompts = 1) {
  std::string out;
  for (int i = 0; i < prompts; ++i) {
    out += expected::range_prompt;
  }
  return out + line(expected::start_notice);
}

std::string hints(std::initializer_list<char> directions) {
  std::string out;
  for (const char direction : directions) {
    out += line(direction == '<' ? expected::too_small : expected::too_big);
  }
  return out;
}

std::string won(int count) {
  return expected::result_lead + std::to_string(count) + line(expected::result_tail) +
         line(expected::close_prompt);
}

struct GameCase {
  const char* name;
  std::string input;
  std::string output;
  int status;
};

void expect_games(std::initializer_list<GameCase> cases) {
  for (const GameCase& c : cases) {
    const Played played = play(c.input);
    EXPECT_EQ(played.output, c.output) << c.name;
    EXPECT_EQ(played.status, c.status) << c.name;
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
    hinted += line(expected::too_small);
  }
  // Twelve guesses: the two ASCII digits 31 32, with nothing around them.
  EXPECT_EQ(play(input + "42\nx\n").output, started() + hinted + expected::result_lead + "12" +
                                                line(expected::result_tail) +
                                                line(expected::close_prompt));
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
  expect_games({
      {"no input", "", line(expected::range_prompt), 2},
      {"only blanks", "\n \n", line(expected::range_prompt), 2},
      {"only an unusable range", "0\n", expected::range_prompt + line(expected::range_prompt), 2},
      {"a word as the range", "abc", expected::range_prompt + line(expected::range_prompt), 2},
      {"after the range", "100\n", started(), 2},
      {"after wrong guesses", "100\n50\n25\n", started() + hints({'>', '<'}), 2},
      {"after a word", "100\nabc", started(), 2},
  });
}

// Accepts the first `flushes` flushes and fails every one after them.
class FailingOutput final : public std::stringbuf {
 public:
  explicit FailingOutput(int flushes) : flushes_left_(flushes) {}
  int flushes_tried = 0;

 protected:
  int sync() override {
    ++flushes_tried;
    if (flushes_left_ == 0) {
      return -1;
    }
    --flushes_left_;
    return 0;
  }

 private:
  int flushes_left_;
};

TEST(Game, StopsAtTheFirstWriteThatFails) {
  // Every text, the range prompt twice, the start notice, a hint, the result
  // line and the close prompt, is flushed at once; each read flushes too. Make
  // each flush in turn the one that fails, until the game gets through.
  const std::string input = "0\n100\n50\n42\n";
  int flushes = 0;
  for (;; ++flushes) {
    SCOPED_TRACE(flushes);
    std::istringstream in(input);
    FailingOutput failing(flushes);
    std::ostream out(&failing);
    in.tie(&out);
    const int status = guess::play(in, out, seed);
    if (status != guess::status_output_failed) {
      EXPECT_EQ(status, guess::status_won);
      break;
    }
    EXPECT_EQ(failing.flushes_tried, flushes + 1) << "nothing may follow the failed write";
  }
  EXPECT_GE(flushes, 6) << "each of the six texts' writes failed once";

  for (const std::string abandoned : {"", "100\n"}) {
    SCOPED_TRACE(abandoned);
    std::istringstream in(abandoned);
    FailingOutput failing(1);  // the last line break fails
    std::ostream out(&failing);
    EXPECT_EQ(guess::play(in, out, seed), guess::status_output_failed);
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
  std::istringstream in("100\n42\n\n  qrest");
  std::ostringstream out;
  EXPECT_EQ(guess::play(in, out, seed), 1);
  in.clear();
  std::string rest;
  in >> rest;
  EXPECT_EQ(rest, "rest");
}

}  // namespace
