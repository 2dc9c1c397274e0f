/*
 * Refills the input buffer and drains the output buffer through the derived stream's block read or
 * write. A refill first flushes the tied output, so pending text appears before the wait. Once a
 * read gives no bytes or a write fails, that stream's block operation is not called again.
 */
#include "streams.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace guess {

int ByteInput::refill() {
  char* const block = buffer_.data() + putback_size;
  // The last bytes taken stay before the new block, for step_back().
  const auto kept = static_cast<std::size_t>(std::min<std::ptrdiff_t>(
      static_cast<std::ptrdiff_t>(putback_size), next_ == nullptr ? 0 : next_ - buffer_.data()));
  // Once a 3-byte first block is taken, next_ is at offset 11, so bytes 3 to 10 move to 0 to 7;
  // the ranges overlap, hence memmove.
  if (kept > 0) {
    std::memmove(block - kept, next_ - kept, kept);
  }
  next_ = last_ = block;
  if (ended_) {
    return end;
  }
  if (tied_ != nullptr && tied_->has_pending()) {
    tied_->flush();
  }
  BlockRead got = read_block(block, block_size);
  if (got.size == 0) {
    ended_ = true;
    failure_ = std::move(got.failure);
    return end;
  }
  last_ = block + got.size;
  return static_cast<unsigned char>(*block);
}

void ByteOutput::write(std::string_view bytes) {
  // With 250 of 256 bytes pending, a 10-byte write copies 6, flushes, and leaves 4 pending.
  while (bytes.size() > buffer_.size() - pending_) {
    const std::size_t room = buffer_.size() - pending_;
    std::memcpy(buffer_.data() + pending_, bytes.data(), room);
    pending_ += room;
    bytes.remove_prefix(room);
    flush();
  }
  std::memcpy(buffer_.data() + pending_, bytes.data(), bytes.size());
  pending_ += bytes.size();
}

void ByteOutput::put_slowly(char byte) {
  flush();
  *(buffer_.data() + pending_++) = byte;
}

void ByteOutput::write(std::int64_t number) {
  std::array<char, 20> digits{};  // the longest int64_t, its sign included
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), number);
  write(std::string_view(digits.data(), static_cast<std::size_t>(written.ptr - digits.data())));
}

bool ByteOutput::flush() {
  const std::size_t size = pending_;
  pending_ = 0;  // whatever becomes of the write, these bytes are never offered again
  return size == 0 ? !failed() : hand_over(buffer_.data(), size);
}

bool ByteOutput::write_and_flush_slowly(std::string_view bytes) {
  write(bytes);
  return flush();
}

void ByteOutput::note_failed_write() {
  // failed() tests only whether this text is empty, so a write that gave no reason still needs
  // one.
  if (failure_.empty()) {
    failure_ = "the write failed";  // so that nothing is written after it
  }
}

}  // namespace guess
