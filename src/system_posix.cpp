// The game's streams on a POSIX system: file descriptors, read and written with
// read(2) and write(2), and a terminal's charset taken from its locale.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "system_streams.hpp"
#include "texts.hpp"

namespace guess {
namespace {

// Waits until `fd` is ready for `events`; false if it cannot be waited for.
bool wait_until_ready(int fd, short events) {
  pollfd ready{fd, events, 0};
  while (::poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool would_block(int error) {
#if EAGAIN != EWOULDBLOCK
  if (error == EWOULDBLOCK) {
    return true;
  }
#endif
  return error == EAGAIN;
}

// What one read or write did: the bytes it moved, or the system's error code.
struct Transfer {
  std::size_t bytes = 0;
  int error = 0;
};

// Repeats a read or write that a signal interrupted, and waits for a
// descriptor that whoever started the game left non-blocking.
template <typename Move>
Transfer transfer(int fd, short events, Move move) {
  for (;;) {
    const ssize_t done = move();
    if (done >= 0) {
      return {static_cast<std::size_t>(done), 0};
    }
    if (errno == EINTR || (would_block(errno) && wait_until_ready(fd, events))) {
      continue;
    }
    return {0, errno};
  }
}

// The charset in which a terminal shows text and hands over keys: that of the
// locale the C library would choose, its name read from the environment rather
// than through setlocale and nl_langinfo. A GBK terminal whose locale is not
// installed here still gets GBK (setlocale would fail and leave ASCII), and
// reading the names costs a few thousand instructions where loading a locale
// costs 60,000 to 100,000.
Charset screen_charset() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* const value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): one thread
    if (value != nullptr && *value != '\0') {
      return charset_of_locale(value);
    }
  }
  return Charset::utf8;  // no locale at all: today's terminals are UTF-8
}

// The system's words for an error: strerror's in the C locale, which the game
// never changes, so they are plain ASCII.
std::string describe(int error) { return std::strerror(error); }

}  // namespace

SystemHandle standard_input() { return STDIN_FILENO; }
SystemHandle standard_output() { return STDOUT_FILENO; }
SystemHandle standard_error() { return STDERR_FILENO; }

bool is_screen(SystemHandle handle) { return ::isatty(handle) != 0; }

// A terminal does all its work itself: the streams keep nothing for one.
struct SystemInput::Screen {};
struct SystemOutput::Screen {};

SystemInput::SystemInput(SystemHandle source, bool screen)
    : ByteInput(screen ? screen_charset() : text::byte_charset), source_(source) {}
SystemInput::~SystemInput() = default;

BlockRead SystemInput::read_block(char* data, std::size_t size) {
  const Transfer got = transfer(source_, POLLIN, [&] { return ::read(source_, data, size); });
  if (got.error != 0) {
    return {0, describe(got.error)};
  }
  return {got.bytes, {}};
}

SystemOutput::SystemOutput(SystemHandle target, bool screen)
    : ByteOutput(screen ? screen_charset() : text::byte_charset), target_(target) {}
SystemOutput::~SystemOutput() = default;

bool SystemOutput::write_block(const char* data, std::size_t size) {
  while (size > 0) {
    const Transfer put = transfer(target_, POLLOUT, [&] { return ::write(target_, data, size); });
    if (put.error != 0 || put.bytes == 0) {
      fail(put.error != 0 ? describe(put.error) : "nothing was written");
      return false;
    }
    data += put.bytes;
    size -= put.bytes;
  }
  return true;
}

void end_as_interrupted_on_ctrl_c() {}  // the system's default: SIGINT

}  // namespace guess
