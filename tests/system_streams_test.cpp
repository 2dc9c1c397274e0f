// The system's streams over real pipes, files and devices, where reads and
// writes can block, end and fail.
#include "system_streams.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "string_streams.hpp"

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
// What the output tests expect each "\n" to have become at the far end of the pipe.
const std::string line_break = "\r\n";

SystemHandle none() { return INVALID_HANDLE_VALUE; }
void close_handle(SystemHandle handle) { CloseHandle(handle); }
void make_pipe(SystemHandle& read_end, SystemHandle& write_end) {
  // Asks for room for 65536 bytes, since some tests write all their data before they read any of
  // it.
  ASSERT_NE(CreatePipe(&read_end, &write_end, nullptr, 1U << 16U), 0);
}
long write_some(SystemHandle target, const char* data, std::size_t size) {
  DWORD put = 0;
  return WriteFile(target, data, static_cast<DWORD>(size), &put, nullptr) != 0
             ? static_cast<long>(put)
             : -1;
}
// A pipe whose write end is closed makes ReadFile fail rather than give 0 bytes, so here the end
// of the data comes out as -1.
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

// Owns both ends of a pipe and closes what is still open when it goes. Copying is barred, as two
// owners would close the same handle twice.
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
  static void close_end(SystemHandle& end) {
    if (end != none()) {
      close_handle(end);
      // Marks the end as closed, so that the destructor leaves it alone after a test has closed it
      // by hand; by then the system may have given the same number to another file.
      end = none();
    }
  }
};

// One write may take only part of the data, so this goes on from where it stopped. A failed write
// ends it through the assertion instead of looping for ever.
void write_fully(SystemHandle target, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const long put = write_some(target, data.data() + done, data.size() - done);
    ASSERT_GT(put, 0);
    done += static_cast<std::size_t>(put);
  }
}

// Stops at 0 (the end) or -1 (a failure) alike. It waits as long as a write end is open, so
// callers close theirs first.
std::string read_to_end(SystemHandle source) {
  std::string data;
  std::array<char, 4096> block{};
  long got = 0;
  while ((got = read_some(source, block.data(), block.size())) > 0) {
    data.append(block.data(), static_cast<std::size_t>(got));
  }
  return data;
}

void write_and_flush(guess::ByteOutput& output, const std::string& bytes) {
  output.write(bytes);
  output.flush();
}

TEST(SystemInput, ReadsEveryByteAsItIs) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    bytes += static_cast<char>(i);  // 0x1A, 0x04 and a lone CR among them
  }
  Pipe pipe;
  write_fully(pipe.write_end, bytes + "\x1a\r\n\x04\r\n\r");
  // Without this, read_rest would wait for more once it had taken the 263 bytes.
  pipe.close_write();
  guess::SystemInput input(pipe.read_end);
  EXPECT_EQ(guess::read_rest(input), bytes + "\x1a\r\n\x04\r\n\r");
  EXPECT_FALSE(input.failed());
}

TEST(SystemInput, NamesAReadThatFailsApartFromTheEnd) {
  Pipe pipe;
  guess::SystemInput input(pipe.write_end);  // a handle open for writing only
  EXPECT_EQ(input.peek(), guess::ByteInput::end);
  EXPECT_TRUE(input.failed());
#ifdef _WIN32
  EXPECT_EQ(input.failure(), "Permission denied");
#else
  EXPECT_EQ(input.failure(), "Bad file descriptor");
#endif
}

TEST(SystemOutput, WritesEachLineInOnePieceWithThePlatformsLineBreak) {
  Pipe pipe;
  {
    guess::SystemOutput output(pipe.write_end);
    write_and_flush(output, "\xc7\xeb");
    // Only "\n" is translated, and a CR before it is kept: on Windows this becomes
    // "a\r\nb\r\r\n\r\n".
    write_and_flush(output, "a\nb\r\n\n");
    write_and_flush(output, std::string(1000, 'x') + "\n");  // longer than the buffer
    EXPECT_FALSE(output.failed());
  }
  pipe.close_write();
  EXPECT_EQ(read_to_end(pipe.read_end),
            "\xc7\xeb"
            "a" +
                line_break + "b\r" + line_break + line_break + std::string(1000, 'x') + line_break);
}

TEST(SystemOutput, NamesABrokenPipe) {
#ifndef _WIN32
  // A closed pipe ends the game by SIGPIPE; ignored here, the write fails instead.
  const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
#endif
  Pipe pipe;
  pipe.close_read();
  guess::SystemOutput output(pipe.write_end);
  write_and_flush(output, "abc");
  EXPECT_EQ(output.failure(), "Broken pipe");
#ifndef _WIN32
  // The handler belongs to the whole process, so later tests would otherwise run with SIGPIPE
  // ignored.
  std::signal(SIGPIPE, old_handler);
#endif
}

#ifndef _WIN32

void make_non_blocking(int fd) {
  // Adds the flag to those already set, which F_SETFL alone would replace.
  ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
}

TEST(SystemInput, IsNotReadAgainOnceItHasEnded) {
  char name[] = "/tmp/guess-console-XXXXXX";
  const int file = ::mkstemp(name);
  ASSERT_GE(file, 0);
  ::unlink(name);
  write_fully(file, "5");
  ASSERT_EQ(::lseek(file, 0, SEEK_SET), 0);

  guess::SystemInput input(file);
  EXPECT_EQ(guess::read_rest(input), "5");
  write_fully(file, "6");  // as a terminal gives more after Ctrl-D
  // The write left the file's offset at 2; back at 1, a further read would give "6", so an empty
  // result shows that none was made.
  ASSERT_EQ(::lseek(file, 1, SEEK_SET), 1);
  EXPECT_EQ(guess::read_rest(input), "");
  ::close(file);
}

TEST(SystemInput, WaitsForADescriptorLeftNonBlocking) {
  Pipe pipe;
  make_non_blocking(pipe.read_end);
  std::thread writer([&pipe] {
    // Gives the reading side time to find the pipe empty but still open, which must pass neither
    // for the end nor for a failure.
    std::this_thread::sleep_for(100ms);
    write_fully(pipe.write_end, "42\n");
    pipe.close_write();
  });
  guess::SystemInput input(pipe.read_end);
  EXPECT_EQ(guess::read_rest(input), "42\n");
  writer.join();
}

TEST(SystemOutput, WaitsForADescriptorLeftNonBlocking) {
  Pipe pipe;
  make_non_blocking(pipe.write_end);
  std::string written;
  std::thread reader([&pipe, &written] {
    std::this_thread::sleep_for(100ms);  // lets the pipe fill up first
    written = read_to_end(pipe.read_end);
  });
  std::string expected;
  {
    guess::SystemOutput output(pipe.write_end);
    // The lines come to 588890 bytes, far more than a pipe holds by default, so writes meet a full
    // pipe while the reader sleeps.
    for (int i = 0; i < 100000; ++i) {
      const std::string line = std::to_string(i) + "\n";
      write_and_flush(output, line);
      expected += line;
    }
    EXPECT_EQ(output.failure(), "");
  }
  // The reader ends only once the write end is closed, so this must come before the join;
  // `written` is looked at only after the join.
  pipe.close_write();
  reader.join();
  EXPECT_EQ(written, expected);
}

TEST(SystemOutput, NamesTheFirstFailureAndWritesNothingTwice) {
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
      guess::SystemOutput output(target);
      write_and_flush(output, "abc");
      EXPECT_EQ(output.failure(), c.failure);

      // Nothing is offered again, even once the target works: not the failed
      // bytes, not new ones, not at the end.
      ASSERT_EQ(::dup2(later.write_end, target), target);
      write_and_flush(output, "def");
      EXPECT_EQ(output.failure(), c.failure);
      // Left without a flush, so that only the stream's end could still offer it.
      output.write("ghi");
    }
    ::close(target);
    // Since dup2, `target` was a second write end of this pipe; both must be closed for the read
    // below to end.
    later.close_write();
    EXPECT_EQ(read_to_end(later.read_end), "");
  }
}

TEST(SystemInput, NamesAReadThatFails) {
  const struct {
    const char* name;
    int (*open_source)();
    const char* failure;
  } cases[] = {
      {"a directory", [] { return ::open("/", O_RDONLY); }, "Is a directory"},
      {"a closed descriptor", [] { return 1000; }, "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory opens without trouble for reading; it is the read that fails, so the failure
    // shows at the first peek.
    const int source = c.open_source();
    guess::SystemInput input(source);
    EXPECT_EQ(input.peek(), guess::ByteInput::end);
    EXPECT_EQ(input.failure(), c.failure);
    ::close(source);
  }
}

#endif

}  // namespace
