#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "charset.hpp"

// The game's two byte streams: what it reads and what it writes, each in the
// charset chosen for it. Each is a buffer with one pluggable operation, the
// read or the write of a block, which the system streams (system_streams.hpp)
// and, for the tests, the string streams (tests/support/string_streams.hpp)
// provide.
namespace guess {

// What reading a block gave: a number of bytes, or why the read failed.
// Neither (no bytes and no failure) is the end of input.
struct BlockRead {
  std::size_t size = 0;
  std::string failure;
};

class ByteOutput;

// Reads its source a block at a time. The end of input is final: once a read
// has given nothing (or failed), the source is not read again, so on a
// terminal one Ctrl-D ends the game wherever it falls. A failed read is kept
// with its reason, apart from the end.
class ByteInput {
 public:
  static constexpr int end = -1;  // what peek() gives at the end of input

  explicit ByteInput(Charset charset) : charset_(charset) {}
  ByteInput(const ByteInput&) = delete;
  ByteInput& operator=(const ByteInput&) = delete;
  ByteInput(ByteInput&&) = delete;
  ByteInput& operator=(ByteInput&&) = delete;

  // The charset in which the input is read.
  [[nodiscard]] Charset charset() const { return charset_; }

  // Output shown before input is awaited: what is pending there is flushed
  // before a block is read, and only then.
  void tie(ByteOutput* output) { tied_ = output; }

  // The next byte (0-255), left in the stream; `end` at the end of input.
  int peek() { return next_ != last_ ? static_cast<unsigned char>(*next_) : refill(); }
  // Moves past the byte that peek() gave; never at the end.
  void take() { ++next_; }
  // The bytes read and not yet taken, for a reader's short way through what
  // the last read gave; empty before the first read and once all are taken.
  [[nodiscard]] std::string_view buffered() const {
    return {next_, static_cast<std::size_t>(last_ - next_)};
  }
  // Moves past the first `count` bytes of buffered().
  void take(std::size_t count) { next_ += count; }
  // Steps back over the last byte taken. Up to putback_size bytes can be
  // stepped back over, even across the read of a new block: enough for a
  // reader that looks ahead over a character and the mark that may follow it.
  void step_back() { --next_; }

  [[nodiscard]] bool failed() const { return !failure_.empty(); }
  // Why the read failed, in plain ASCII words; empty if none did.
  [[nodiscard]] const std::string& failure() const { return failure_; }

  static constexpr std::size_t putback_size = 8;
  static constexpr std::size_t block_size = 4096;

 protected:
  // A stream is never destroyed through this base (there is no virtual
  // destructor to call the C++ runtime's operator delete).
  ~ByteInput() = default;

  // Reads at most `size` bytes into `data`, waiting until there are some.
  // `size` is always block_size: a stream may count on a whole block.
  virtual BlockRead read_block(char* data, std::size_t size) = 0;

 private:
  int refill();

  char* next_ = nullptr;
  char* last_ = nullptr;
  ByteOutput* tied_ = nullptr;
  bool ended_ = false;
  Charset charset_;
  std::string failure_;
  std::array<char, putback_size + block_size> buffer_{};
};

// Collects what the game writes and hands it on in one write per flush. A
// write that fails stops all output: what was pending is dropped, so no byte
// is ever offered twice, and every later flush fails without writing.
class ByteOutput {
 public:
  explicit ByteOutput(Charset charset) : charset_(charset) {}
  ByteOutput(const ByteOutput&) = delete;
  ByteOutput& operator=(const ByteOutput&) = delete;
  ByteOutput(ByteOutput&&) = delete;
  ByteOutput& operator=(ByteOutput&&) = delete;

  // The charset in which the texts are written.
  [[nodiscard]] Charset charset() const { return charset_; }

  // Adds bytes to what is pending; more than the buffer holds is flushed in pieces.
  void write(std::string_view bytes);
  // Adds one byte.
  void put(char byte) {
    if (pending_ == buffer_.size()) {
      put_slowly(byte);
      return;
    }
    *(buffer_.data() + pending_++) = byte;
  }
  // Adds a number in decimal ASCII digits.
  void write(std::int64_t number);
  // Writes what is pending, in one write; false if this or any earlier write failed.
  bool flush();
  // write(bytes), then flush(): bytes that find nothing pending and fit in the
  // buffer are handed over from where they lie, without a copy. Inline, as
  // each wrong guess's hint comes this way.
  bool write_and_flush(std::string_view bytes) {
    const bool fits = bytes.size() - 1 < buffer_.size();  // 1 to buffer_size bytes
    return pending_ == 0 && fits ? hand_over(bytes.data(), bytes.size())
                                 : write_and_flush_slowly(bytes);
  }

  [[nodiscard]] bool has_pending() const { return pending_ != 0; }
  [[nodiscard]] bool failed() const { return !failure_.empty(); }
  // Why the first failed write failed, in plain ASCII words; empty if none did.
  [[nodiscard]] const std::string& failure() const { return failure_; }

  // The longest a game's line gets, with room to spare: each line is one write.
  static constexpr std::size_t buffer_size = 256;

 protected:
  ~ByteOutput() = default;  // never destroyed through this base, as ByteInput

  // Writes all of [data, data + size); false if it could not, having said why
  // with fail(). `size` is 1 to buffer_size: flush() hands over what is
  // pending, never more than the buffer, and a stream may count on that.
  virtual bool write_block(const char* data, std::size_t size) = 0;
  void fail(std::string reason) { failure_ = std::move(reason); }

 private:
  void put_slowly(char byte);
  bool write_and_flush_slowly(std::string_view bytes);
  // Hands 1 to buffer_size bytes to write_block(), unless a write failed before.
  bool hand_over(const char* data, std::size_t size) {
    if (failed()) {
      return false;
    }
    if (write_block(data, size)) [[likely]] {
      return true;
    }
    note_failed_write();
    return false;
  }
  // Out of line, so that a write that succeeds, as nearly all do, pays nothing for it.
  void note_failed_write();

  std::size_t pending_ = 0;
  Charset charset_;
  std::string failure_;
  std::array<char, buffer_size> buffer_{};
};

}  // namespace guess
