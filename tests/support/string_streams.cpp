/*
 * Plays input from a list of blocks and gathers output in a list of strings; a read never crosses
 * from one block into the next, so the blocks decide how the input is split.
 */
#include "string_streams.hpp"

#include <algorithm>
#include <string_view>

namespace guess {

StringInput::StringInput(std::string_view data, Charset charset, std::size_t block_limit)
    : ByteInput(charset) {
  // Ten bytes with a limit of 4 become blocks of 4, 4 and 2; the limit must be above 0 for `at` to
  // advance.
  for (std::size_t at = 0; at < data.size(); at += block_limit) {
    blocks_.emplace_back(data.substr(at, block_limit));
  }
}

StringInput::StringInput(std::vector<std::string> reads, Charset charset, std::string failure)
    : ByteInput(charset), blocks_(std::move(reads)), failure_after_last_(std::move(failure)) {}

BlockRead StringInput::read_block(char* data, std::size_t size) {
  ++reads_;
  if (block_ == blocks_.size()) {
    return {0, failure_after_last_};
  }
  const std::string& block = blocks_[block_];
  const std::size_t count = std::min(size, block.size() - offset_);
  std::copy_n(block.data() + offset_, count, data);
  offset_ += count;
  // An empty block is passed at once, its read giving 0 bytes without a failure.
  if (offset_ == block.size()) {
    ++block_;
    offset_ = 0;
  }
  return {count, {}};
}

std::string read_rest(ByteInput& in) {
  std::string rest;
  for (int c = in.peek(); c != ByteInput::end; c = in.peek()) {
    rest += static_cast<char>(c);
    in.take();
  }
  return rest;
}

std::string StringOutput::str() const {
  std::string all;
  for (const std::string& written : writes_) {
    all += written;
  }
  return all;
}

bool StringOutput::write_block(const char* data, std::size_t size) {
  if (writes_tried_++ == writes_that_succeed_) {
    fail(failure_);
    return false;
  }
  writes_.emplace_back(data, size);
  return true;
}

}  // namespace guess
