// The game's byte streams over strings: what "one flush is one write", "the
// end of input is final" and the tie between input and output mean.
#include "streams.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "string_streams.hpp"

namespace {

using guess::ByteInput;
using guess::StringInput;
using guess::StringOutput;
using Writes = std::vector<std::string>;

TEST(ByteOutput, HandsOnEachFlushInOneWrite) {
  StringOutput out;
  out.write("ab");
  out.write("c");
  EXPECT_TRUE(out.writes().empty()) << "nothing is written before a flush";
  EXPECT_TRUE(out.flush());
  EXPECT_TRUE(out.flush()) << "an empty flush writes nothing";
  out.write("d\n");
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(out.writes(), (Writes{"abc", "d\n"}));
}

TEST(ByteOutput, WritesNumbersInDecimalAscii) {
  StringOutput out;
  for (const std::int64_t number :
       {std::int64_t{0}, std::int64_t{12}, std::int64_t{-7},
        std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
    out.write(number);
    out.write(" ");
  }
  out.flush();
  EXPECT_EQ(out.str(), "0 12 -7 9223372036854775807 -9223372036854775808 ");
}

// A stream's write_block may count on 1 to buffer_size bytes (the Windows
// console's conversion does), however the game writes.
TEST(ByteOutput, FlushesWhatTheBufferCannotHoldInPiecesOfAtMostTheBuffer) {
  constexpr std::size_t buffer = StringOutput::buffer_size;
  StringOutput out;
  out.write("ab");
  out.write(std::string(2 * buffer, 'x'));
  const std::string put(buffer + 1, 'y');
  for (const char c : put) {
    out.put(c);
  }
  out.flush();
  EXPECT_EQ(out.str(), "ab" + std::string(2 * buffer, 'x') + put);
  ASSERT_EQ(out.writes().size(), 4U);
  EXPECT_EQ(out.writes()[0].size(), buffer) << "a piece fills the buffer";
  for (const std::string& written : out.writes()) {
    EXPECT_GE(written.size(), 1U);
    EXPECT_LE(written.size(), buffer);
  }
}

// write_and_flush() is write() then flush(), whether the bytes go out from
// where they lie or through the buffer.
TEST(ByteOutput, WritesAndFlushesInOneWriteWhatIsPendingAndTheBytes) {
  constexpr std::size_t buffer = StringOutput::buffer_size;
  const struct {
    const char* name;
    std::string pending;
    std::string bytes;
    Writes writes;
  } cases[] = {
      {"nothing pending", "", "d\n", {"d\n"}},
      {"something pending", "ab", "c\n", {"abc\n"}},
      {"nothing at all", "", "", {}},
      {"a whole buffer", "", std::string(buffer, 'x'), {std::string(buffer, 'x')}},
      {"more than the buffer", "", std::string(buffer + 1, 'x'), {std::string(buffer, 'x'), "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringOutput out;
    out.write(c.pending);
    EXPECT_TRUE(out.write_and_flush(c.bytes));
    EXPECT_EQ(out.writes(), c.writes);
    EXPECT_FALSE(out.has_pending());
  }
  StringOutput failing(guess::Charset::gbk, 0, "Broken pipe");
  EXPECT_FALSE(failing.write_and_flush("a\n"));
  EXPECT_FALSE(failing.write_and_flush("b\n")) << "a failed write is final";
  EXPECT_EQ(failing.writes_tried(), 1U);
}

TEST(ByteOutput, AfterAFailedWriteOffersNothingAgain) {
  StringOutput out(guess::Charset::gbk, 0, "Broken pipe");
  EXPECT_FALSE(out.failed());
  out.write("abc");
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.failure(), "Broken pipe");
  out.write("def");
  EXPECT_FALSE(out.flush());
  EXPECT_FALSE(out.has_pending());
  EXPECT_EQ(out.writes_tried(), 1U);
  EXPECT_TRUE(out.writes().empty());
}

TEST(ByteInput, EndOfInputIsFinal) {
  // As a terminal gives more after Ctrl-D: the stream never asks.
  StringInput in(std::vector<std::string>{"5", "", "6"}, guess::Charset::gbk);
  EXPECT_EQ(guess::read_rest(in), "5");
  EXPECT_EQ(in.peek(), ByteInput::end);
  EXPECT_EQ(in.reads(), 2U);
  EXPECT_FALSE(in.failed());
}

TEST(ByteInput, StepsBackOverBytesOfTheBlockBefore) {
  StringInput in("abcdef", guess::Charset::gbk, 3);
  for (const char c : std::string("abc")) {
    EXPECT_EQ(in.peek(), c);
    in.take();
  }
  EXPECT_EQ(in.peek(), 'd');  // reads the second block
  for (const char c : std::string("cba")) {
    in.step_back();
    EXPECT_EQ(in.peek(), c);
  }
  EXPECT_EQ(guess::read_rest(in), "abcdef");
}

TEST(ByteInput, FlushesTheTiedOutputBeforeReadingAndOnlyThen) {
  StringInput in(std::vector<std::string>{"1 2", "3"}, guess::Charset::gbk);
  StringOutput out;
  in.tie(&out);
  out.write("prompt");
  EXPECT_EQ(in.peek(), '1');  // the first read: the prompt goes out first
  EXPECT_EQ(out.writes(), Writes{"prompt"});
  out.write("answer");
  in.take();
  EXPECT_EQ(in.peek(), ' ');  // from the block already read: nothing is written
  EXPECT_EQ(out.writes(), Writes{"prompt"});
  out.flush();
  while (in.peek() != '3') {
    in.take();  // the next read finds nothing pending, and writes nothing
  }
  EXPECT_EQ(out.writes(), (Writes{"prompt", "answer"}));
}

}  // namespace
