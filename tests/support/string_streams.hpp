#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "streams.hpp"

// The game's streams over strings: for playing it in memory, as the tests and
// the fuzz target do.
namespace guess {

// Reads a string, as a pipe or a file gives it.
// Final, and never destroyed through its base.
// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor)
class StringInput final : public ByteInput {
 public:
  // Each read gives at most `block_limit` bytes, so that a test can split the
  // input where it likes.
  explicit StringInput(std::string_view data, Charset charset = Charset::gbk,
                       std::size_t block_limit = block_size);
  // Gives one of `reads` per read, as a terminal hands over a line at a time;
  // an empty one is an end of input, after which a terminal could give more.
  // After the last, a read fails with `failure` if there is one (as a read
  // from a directory does), or gives the end of input.
  StringInput(std::vector<std::string> reads, Charset charset, std::string failure = {});

  // How many reads have been made.
  [[nodiscard]] std::size_t reads() const { return reads_; }

 protected:
  BlockRead read_block(char* data, std::size_t size) override;

 private:
  std::vector<std::string> blocks_;
  std::size_t block_ = 0;   // the block the next read gives from
  std::size_t offset_ = 0;  // within it
  std::size_t reads_ = 0;
  std::string failure_after_last_;
};

// Everything left in a stream, up to its end.
std::string read_rest(ByteInput& in);

// Keeps every write, each as it was handed over.
// Final, and never destroyed through its base.
// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor)
class StringOutput final : public ByteOutput {
 public:
  explicit StringOutput(Charset charset = Charset::gbk) : ByteOutput(charset) {}
  // Takes the first `writes_that_succeed` writes; each one after them fails
  // with `failure`, as a write to a full disk or a broken pipe does.
  StringOutput(Charset charset, std::size_t writes_that_succeed, std::string failure)
      : ByteOutput(charset),
        writes_that_succeed_(writes_that_succeed),
        failure_(std::move(failure)) {}

  // All that was written, in order.
  [[nodiscard]] std::string str() const;
  [[nodiscard]] const std::vector<std::string>& writes() const { return writes_; }
  // How many writes were tried, those that failed included.
  [[nodiscard]] std::size_t writes_tried() const { return writes_tried_; }

 protected:
  bool write_block(const char* data, std::size_t size) override;

 private:
  std::vector<std::string> writes_;
  std::size_t writes_tried_ = 0;
  std::size_t writes_that_succeed_ = static_cast<std::size_t>(-1);  // all of them
  std::string failure_;
};

}  // namespace guess
