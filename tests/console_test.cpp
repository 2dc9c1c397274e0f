// The console's stream buffers over real pipes, files and devices, where reads
// and writes can block, end and fail.
#include "console.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>

#include "reader.hpp"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

using namespace std::chrono_literals;
using guess::SystemHandle;

#ifdef _WIN32
const std::string line_break = "\r\n";

SystemHandle none() { return INVALID_HANDLE_VALUE; }
void close_handle(SystemHandle handle) { CloseHandle(handle); }
// The ends come back through references because gtest's ASSERT macros need a function returning
// void. On failure the ends keep the values they had, and the caller runs on.
void make_pipe(SystemHandle& read_end, SystemHandle& write_end) {
  ASSERT_NE(CreatePipe(&read_end, &write_end, nullptr, 1U << 16U), 0);
}
long write_some(SystemHandle target, const char* data, std::size_t size) {
  DWORD put = 0;
  return WriteFile(target, data, static_cast<DWORD>(size), &put, nullptr) != 0
             ? static_cast<long>(put)
             : -1;
}
// At the end of a pipe, ReadFile fails once the write end is closed, so the end shows here as -1,
// where POSIX read gives 0. Callers must treat both as the end.
long read_some(SystemHandle source, char* data, std::size_t size) {
  DWORD got = 0;
  return ReadFile(source, data, static_cast<DWORD>(size), &got, nullptr) != 0
             ? static_cast<long>(got)
             : -1;
}
#else
const std::string line_break = "\n";

SystemHandle none() { return -1; }
void close_handle(SystemHandle handle) { ::close(handle); }
void make_pipe(SystemHandle& read_end, SystemHandle& write_end) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(ends), 0);
  read_end = ends[0];
  write_end = ends[1];
}
long write_some(SystemHandle target, const char* data, std::size_t size) {
  return ::write(target, data, size);
}
long read_some(SystemHandle source, char* data, std::size_t size) {
  return ::read(source, data, size);
}
#endif

// Owns both ends of a pipe. The ends start as none() before the constructor's body runs, so a
// failed make_pipe leaves the destructor nothing to close.
class Pipe {
 public:
  Pipe() { make_pipe(read_end, write_end); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() { close_end(read_end); }
  void close_write() { close_end(write_end); }

  SystemHandle read_end = none();
  SystemHandle write_end = none();

 private:
  // Resetting the end to none() makes a second close do nothing. Without it the destructor would
  // close the same number again, which may by then belong to another descriptor.
  static void close_end(SystemHandle& end) {
    if (end != none()) {
      close_handle(end);
      end = none();
    }
  }
};

// A write may take only part of the data, so the loop goes on from what was put. The assertion
// also stops a result of 0 from looping forever, but it leaves only this function, not the calling
// test.
void write_fully(SystemHandle target, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const long put = write_some(target, data.data() + done, data.size() - done);
    ASSERT_GT(put, 0);
    done += static_cast<std::size_t>(put);
  }
}

// Returns only at the end of input or on an error, so every write end must be closed first, or
// closed by another thread, or this waits forever.
std::string read_to_end(SystemHandle source) {
  std::string data;
  std::array<char, 4096> block{};
  long got = 0;
  while ((got = read_some(source, block.data(), block.size())) > 0) {
    data.append(block.data(), static_cast<std::size_t>(got));
  }
  return data;
}

std::string read_all(guess::ConsoleInput& input) {
  return {std::istreambuf_iterator<char>(&input), std::istreambuf_iterator<char>()};
}

TEST(ConsoleInput, ReadsEveryByteAsItIs) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    bytes += static_cast<char>(i);  // 0x1A, 0x04 and a lone CR among them
  }
  Pipe pipe;
  write_fully(pipe.write_end, bytes + "\x1a\r\n\x04\r\n\r");
  // The 263 bytes fit in the pipe, so one thread can write them all before reading. Without this
  // close, read_all would never see an end.
  pipe.close_write();
  guess::ConsoleInput input(pipe.read_end);
  EXPECT_EQ(read_all(input), bytes + "\x1a\r\n\x04\r\n\r");
}

TEST(ConsoleInput, StepsBackOverACharacterSplitBetweenBlocks) {
  const struct {
    const char* name;
    guess::text::Charset charset;
    std::string number;
    std::size_t split;  // bytes of its first character that end the first block
  } cases[] = {
      {"GBK", guess::text::Charset::gbk, "\xa3\xb1\xa3\xb2", 1},
      {"UTF-8 after one byte", guess::text::Charset::utf8, "\xef\xbc\x91\xef\xbc\x92", 1},
      {"UTF-8 after two bytes", guess::text::Charset::utf8, "\xef\xbc\x91\xef\xbc\x92", 2},
  };
  // With a split of 2, 4094 blanks and the first two bytes of the full-width 1 fill the 4096-byte
  // block, and its last byte opens the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe;
    // A read returns at most the console buffer's 4096 bytes.
    write_fully(pipe.write_end, std::string(4096 - c.split, ' ') + c.number + " 7\xa3");
    pipe.close_write();
    guess::ConsoleInput input(pipe.read_end);
    std::istream in(&input);
    EXPECT_EQ(guess::read_number(in, c.charset).value, 12);
    // The 7 is followed by a lone 0xA3, a GBK lead byte with nothing after it, which must not
    // spoil the number.
    EXPECT_EQ(guess::read_number(in, c.charset).value, 7);
  }
}

TEST(ConsoleOutput, WritesEachLineInOnePieceWithThePlatformsLineBreak) {
  Pipe pipe;
  {
    guess::ConsoleOutput output(pipe.write_end);
    std::ostream out(&output);
    out << "\xc7\xeb" << std::flush;
    // Each LF becomes the platform's break and a CR already there stays, so on Windows "b\r\n"
    // comes out as "b\r\r\n".
    out << "a\nb\r\n\n" << std::flush;
    out << std::string(1000, 'x') << '\n' << std::flush;  // longer than the buffer
    EXPECT_TRUE(out.good());
  }
  pipe.close_write();
  EXPECT_EQ(read_to_end(pipe.read_end),
            "\xc7\xeb"
            "a" +
                line_break + "b\r" + line_break + line_break + std::string(1000, 'x') + line_break);
}

TEST(ConsoleOutput, NamesABrokenPipeAndWritesNothingMore) {
#ifndef _WIN32
  // A closed pipe ends the game by SIGPIPE; ignored here, the write fails instead.
  const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
#endif
  Pipe pipe;
  // With no reader left, the first write fails at once. The output is destroyed in the inner
  // scope, before the SIGPIPE handler is put back.
  pipe.close_read();
  {
    guess::ConsoleOutput output(pipe.write_end);
    std::ostream out(&output);
    out << "abc" << std::flush;
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(output.failure(), "Broken pipe");
  }
#ifndef _WIN32
  std::signal(SIGPIPE, old_handler);
#endif
}

#ifndef _WIN32

void make_non_blocking(int fd) {
  ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
}

TEST(ConsoleInput, IsNotReadAgainOnceItHasEnded) {
  char name[] = "/tmp/guess-console-XXXXXX";
  const int file = ::mkstemp(name);
  ASSERT_GE(file, 0);
  ::unlink(name);
  write_fully(file, "5");
  ASSERT_EQ(::lseek(file, 0, SEEK_SET), 0);

  guess::ConsoleInput input(file);
  EXPECT_EQ(read_all(input), "5");
  write_fully(file, "6");  // as a terminal gives more after Ctrl-D
  // The 6 was written at offset 1 and left the offset at 2. Going back to 1 puts a readable byte
  // next, so an empty result means the buffer did not read again.
  ASSERT_EQ(::lseek(file, 1, SEEK_SET), 1);
  EXPECT_EQ(read_all(input), "");
  ::close(file);
}

TEST(ConsoleInput, WaitsForADescriptorLeftNonBlocking) {
  Pipe pipe;
  make_non_blocking(pipe.read_end);
  std::thread writer([&pipe] {
    // Gives the main thread time to find the pipe empty but still open, which a non-blocking read
    // reports as an error, not as the end.
    std::this_thread::sleep_for(100ms);
    write_fully(pipe.write_end, "42\n");
    pipe.close_write();
  });
  guess::ConsoleInput input(pipe.read_end);
  EXPECT_EQ(read_all(input), "42\n");
  // The thread uses the pipe by reference, so it must finish before the pipe is destroyed.
  writer.join();
}

TEST(ConsoleOutput, WaitsForADescriptorLeftNonBlocking) {
  Pipe pipe;
  make_non_blocking(pipe.write_end);
  std::string written;
  std::thread reader([&pipe, &written] {
    std::this_thread::sleep_for(100ms);  // lets the pipe fill up first
    written = read_to_end(pipe.read_end);
  });
  std::string expected;
  {
    guess::ConsoleOutput output(pipe.write_end);
    std::ostream out(&output);
    // The lines come to 588,890 bytes, far more than the 64 KiB a Linux pipe holds by default, so
    // writes meet a full pipe while the reader sleeps.
    for (int i = 0; i < 100000; ++i) {
      const std::string line = std::to_string(i) + "\n";
      out << line << std::flush;
      expected += line;
    }
    EXPECT_TRUE(out.good());
    EXPECT_EQ(output.failure(), "");
  }
  // The reader's loop ends only once this end is closed, so closing must come before the join, and
  // the join before written is read.
  pipe.close_write();
  reader.join();
  EXPECT_EQ(written, expected);
}

TEST(ConsoleOutput, NamesTheFirstFailureAndWritesNothingTwice) {
  const struct {
    const char* name;
    int (*open_target)();
    const char* failure;
  } cases[] = {
      {"a full device", [] { return ::open("/dev/full", O_WRONLY); }, "No space left on device"},
      {"a closed descriptor", [] { return 1000; }, "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int target = c.open_target();
    Pipe later;  // takes the target's place after the failure
    {
      guess::ConsoleOutput output(target);
      std::ostream out(&output);
      out << "abc" << std::flush;
      EXPECT_TRUE(out.bad());
      EXPECT_EQ(output.failure(), c.failure);

      // Nothing is offered again, even once the target works: not the failed
      // bytes, not new ones, not at the end.
      ASSERT_EQ(::dup2(later.write_end, target), target);
      // Clears the stream's own error state, as otherwise the ostream would refuse the text before
      // it reached the buffer. Going bad again then shows that the buffer itself refuses.
      out.clear();
      out << "def" << std::flush;
      EXPECT_TRUE(out.bad());
      out.clear();
      // Left unflushed, so that the output's destructor meets pending text at the end of the
      // scope.
      out << "ghi";
    }
    ::close(target);
    // After dup2, target is a second write end of this pipe. Both must be closed before
    // read_to_end can return.
    later.close_write();
    EXPECT_EQ(read_to_end(later.read_end), "");
  }
}

#endif

}  // namespace
