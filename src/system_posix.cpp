// The game's streams on a POSIX system: file descriptors, read and written with
// read(2) and write(2), and a terminal's charset taken from its locale.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "posix_io.hpp"
#include "system_streams.hpp"
#include "terminal_posix.hpp"
#include "texts.hpp"

namespace guess {
namespace {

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

// Why a write took fewer bytes than it was given. Out of line: the writes of
// a game take every byte.
[[gnu::noinline, gnu::cold]] std::string failure_of(posix::Transfer put) {
  return put.error != 0 ? posix::describe(put.error) : "nothing was written";
}

}  // namespace

SystemHandle standard_input() { return STDIN_FILENO; }
SystemHandle standard_output() { return STDOUT_FILENO; }
SystemHandle standard_error() { return STDERR_FILENO; }

bool is_screen(SystemHandle handle) { return ::isatty(handle) != 0; }

// A stream keeps a state only on the terminal whose lines the game edits:
// the input owns the terminal's session; the output's presence says that it
// writes to that terminal, through the session while there is one.
struct SystemInput::Screen {
  Screen(SystemHandle input, SystemHandle output, Charset charset)
      : session(input, output, charset) {}
  terminal::Session session;
};
struct SystemOutput::Screen {};

SystemInput::SystemInput(SystemHandle source, bool screen)
    : ByteInput(screen ? screen_charset() : text::byte_charset),
      source_(source),
      screen_(screen && terminal::one_terminal(source, standard_output())
                  ? std::make_unique<Screen>(source, standard_output(), charset())
                  : nullptr) {}
SystemInput::~SystemInput() = default;

BlockRead SystemInput::read_block(char* data, std::size_t size) {
  if (screen_ && screen_->session.editing()) {
    return screen_->session.read_line(data, size);
  }
  const posix::Transfer got = posix::read_some(source_, data, size);
  if (got.error != 0) {
    return {0, posix::describe(got.error)};
  }
  return {got.bytes, {}};
}

SystemOutput::SystemOutput(SystemHandle target, bool screen)
    : ByteOutput(screen ? screen_charset() : text::byte_charset),
      target_(target),
      screen_(screen && terminal::Session::writing_to(target) != nullptr
                  ? std::make_unique<Screen>()
                  : nullptr) {}
SystemOutput::~SystemOutput() = default;

// The session is found on each side of the write, not held across it: a write
// to a pipe or a file, as every guess's is, then costs the test of screen_
// alone, where a pointer held across the write would take a register of its
// own to save and restore, and a branch.
bool SystemOutput::write_block(const char* data, std::size_t size) {
  if (screen_) {
    terminal::Session* const session = terminal::Session::writing_to(target_);
    if (session != nullptr) {
      session->before_output();
    }
  }
  const posix::Transfer put = posix::write_all(target_, data, size);
  if (put.bytes < size) [[unlikely]] {
    fail(failure_of(put));
    return false;
  }
  if (screen_) {
    terminal::Session* const session = terminal::Session::writing_to(target_);
    if (session != nullptr) {
      session->after_output({data, size});
    }
  }
  return true;
}

// Where time_t has 32 bits, the clock cannot say a second past 2038-01-19
// 03:14:07 UTC: the build asks the C library for its 64-bit time_t
// (_TIME_BITS=64, in CMakeLists.txt), and a clock that still fails is a
// failure, not a second taken from whatever the struct held.
static_assert(sizeof(std::time_t) >= sizeof(std::int64_t), "the clock must run past 2038");

ClockReading read_clock() {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) {
    return {0, posix::describe(errno)};
  }
  return {static_cast<std::int64_t>(now.tv_sec), {}};
}

void end_as_interrupted_on_ctrl_c() {}  // the system's default: SIGINT

}  // namespace guess
