/*
 * Feeds scripted terminal input to the answer reader byte by byte and checks how it separates keys
 * from cursor positions. Each case gets a fresh reader; each step first announces its questions,
 * then sends its bytes, so an answer can arrive before or after a later question, or in pieces.
 * Keys and answers gather over all the steps and are compared at the end.
 */
#include "terminal_answers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using guess::terminal::AnswerReader;
using Position = guess::LineEditor::ScreenPosition;

// Bytes the terminal sent, after `questions` more were asked.
struct Step {
  // Zero goes on with no new question: the split case asks once, then sends the rest of its
  // answers in five more steps.
  int questions;
  std::string bytes;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::string keys;                              // the bytes taken for keys, in order
  // Counted from zero where the terminal counts from one: 5;12R gives row 4, column 11. A question
  // still open when the next is asked adds no entry.
  std::vector<std::optional<Position>> answers;  // each question's, as its answers ended
  bool owed = false;                             // answers still to come at the end
};

// With 300 digits this makes 305 bytes, which must come back as keys, while the 254-byte
// attributes in the table still count as an answer.
std::string overlong(std::size_t digits) { return "\x1b[" + std::string(digits, '1') + ";1R"; }

// xterm 379's device attributes.
constexpr std::string_view xterm_fence = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

TEST(AnswerReader, TakesTheTerminalsAnswersFromAmongTheKeys) {
  // The last position before the fence wins: after 1;2R and 7;3R the answer is row 6, column 2,
  // and neither is handed on as a key. With two questions out, the first fence closes the older
  // one, so a 3;4R before it is dropped.
  const std::vector<Case> cases = {
      {"a position, then its fence", {{1, "\x1b[5;12R\x1b[?64;1;2c"}}, "", {Position{4, 11}}},
      {"xterm's long fence",
       {{1, std::string("\x1b[1;1R") + std::string(xterm_fence)}},
       "",
       {Position{0, 0}}},
      {"the fence alone: the terminal does not say", {{1, "\x1b[?1;2c"}}, "", {std::nullopt}},
      {"keys before, within and after the answers",
       {{1, "12\x1b[5;12R3\x1b[?6c"}, {0, "4"}},
       "1234",
       {Position{4, 11}}},
      {"the answers split by each read",
       {{1, "\x1b"}, {0, "[5"}, {0, ";1"}, {0, "2R\x1b"}, {0, "[?6"}, {0, "c"}},
       "",
       {Position{4, 11}}},
      {"Shift-F3 typed before the answer",
       {{1, "\x1b[1;2R\x1b[7;3R\x1b[?64c"}},
       "",
       {Position{6, 2}}},
      {"Shift-F3 typed with no question out", {{0, "\x1b[1;2R"}}, "\x1b[1;2R", {}},
      {"Shift-F3 typed after the answer",
       {{1, "\x1b[7;3R\x1b[?64c\x1b[1;2R"}},
       "\x1b[1;2R",
       {Position{6, 2}}},
      {"an answer still to come", {{1, "7\x1b[3;4R"}}, "7", {}, true},
      {"a question given up, then answered with the next",
       {{1, "\x1b[3;4R"}, {1, "\x1b[?64c\x1b[9;9R\x1b[?64c"}},
       "",
       {Position{8, 8}}},
      {"a question given up whose answers come after the next is asked",
       {{1, ""}, {1, "\x1b[3;4R\x1b[?64c\x1b[?64c"}},
       "",
       {std::nullopt}},
      {"two questions, each answered",
       {{1, "\x1b[1;5R\x1b[?c"}, {1, "\x1b[2;6R\x1b[?c"}},
       "",
       {Position{0, 4}, Position{1, 5}}},
      {"an overlong sequence is keys",
       {{1, overlong(300) + "\x1b[2;2R\x1b[?c"}},
       overlong(300),
       {Position{1, 1}}},
      {"a long one that fits is not",
       {{1, "\x1b[?" + std::string(250, '1') + "c"}},
       "",
       {std::nullopt}},
      {"seven digits are no position",
       {{1, "\x1b[1234567;1R\x1b[?c"}},
       "\x1b[1234567;1R",
       {std::nullopt}},
      {"garbage",
       {{1,
         "\x1bx\x1b\x1b[5\x01\x1b[;5R\x1b[5R\x1b[1;2;3R\x1b[1;2c\x1b[?6R\x1b[A"
         "\xef\xbc\x91\x1b\xef\x1b[2;3R\x1b[?c"}},
       "\x1bx\x1b\x1b[5\x01\x1b[;5R\x1b[5R\x1b[1;2;3R\x1b[1;2c\x1b[?6R\x1b[A\xef\xbc\x91\x1b\xef",
       {Position{1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnswerReader reader;
    std::string keys;
    std::vector<std::optional<Position>> answers;
    for (const Step& step : c.steps) {
      for (int i = 0; i < step.questions; ++i) {
        reader.asked();
      }
      for (const char byte : step.bytes) {
        if (reader.take(byte, keys)) {
          answers.push_back(reader.answer());
        }
      }
    }
    EXPECT_EQ(keys, c.keys);
    // Must end the test on a mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(answers.size(), c.answers.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(answers[i].has_value(), c.answers[i].has_value());
      if (answers[i]) {
        EXPECT_EQ(answers[i]->row, c.answers[i]->row);
        EXPECT_EQ(answers[i]->column, c.answers[i]->column);
      }
    }
    EXPECT_EQ(reader.owed(), c.owed);
  }
}

}  // namespace
