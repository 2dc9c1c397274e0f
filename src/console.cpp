#include "console.hpp"

#include <algorithm>
#include <cstring>
#include <ostream>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace guess {
namespace {

// What one read or write did: the bytes it moved, or the system's error code.
struct Transfer {
  std::size_t bytes = 0;
  unsigned long error = 0;
};

#ifdef _WIN32

bool is_console(SystemHandle handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

Transfer read_some(SystemHandle source, char* data, std::size_t size) {
  DWORD got = 0;
  if (ReadFile(source, data, static_cast<DWORD>(size), &got, nullptr) == 0) {
    return {0, GetLastError()};  // a pipe whose writer has gone, as much as anything else
  }
  return {got, 0};
}

Transfer write_some(SystemHandle target, const char* data, std::size_t size) {
  DWORD put = 0;
  if (WriteFile(target, data, static_cast<DWORD>(size), &put, nullptr) == 0) {
    return {0, GetLastError()};
  }
  return {put, 0};
}

// The error in the words a Linux build would use for it, so that one message
// reads the same on both; Windows' own text may be in the system's language.
std::string describe(unsigned long error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:  // what Wine reports for a Unix pipe nobody reads
      return "Broken pipe";
    case ERROR_INVALID_HANDLE:
      return "Bad file descriptor";
    default:
      return "Windows error " + std::to_string(error);
  }
}

#else

bool is_console(SystemHandle /*handle*/) { return false; }  // the terminal handles Ctrl-D itself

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
    return {0, static_cast<unsigned long>(errno)};
  }
}

Transfer read_some(SystemHandle source, char* data, std::size_t size) {
  return transfer(source, POLLIN, [&] { return ::read(source, data, size); });
}

Transfer write_some(SystemHandle target, const char* data, std::size_t size) {
  return transfer(target, POLLOUT, [&] { return ::write(target, data, size); });
}

std::string describe(unsigned long error) { return std::strerror(static_cast<int>(error)); }

#endif

// What ends input at the start of a line on a Windows console: Ctrl+Z, as on
// Windows, and Ctrl+D, for Wine's console on a Unix terminal, which hands
// Ctrl+D over as it is but leaves Ctrl+Z to the terminal, whose suspend key it
// usually is.
bool ends_console_input(char first) { return first == '\x1a' || first == '\x04'; }

// Writes all of [data, data + size); the error of the write that failed, if one did.
Transfer write_all(SystemHandle target, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const Transfer put = write_some(target, data + done, size - done);
    if (put.error != 0 || put.bytes == 0) {
      return put;
    }
    done += put.bytes;
  }
  return {done, 0};
}

// Writes the text in [begin, end), at most one buffer of it, with the
// platform's line breaks.
Transfer write_text(SystemHandle target, const char* begin, const char* end) {
#ifdef _WIN32
  std::array<char, 2 * output_buffer_size> text{};  // room for a CR before every LF
  char* next = text.data();
  for (const char* c = begin; c != end; ++c) {
    if (*c == '\n') {
      *next++ = '\r';
    }
    *next++ = *c;
  }
  return write_all(target, text.data(), static_cast<std::size_t>(next - text.data()));
#else
  return write_all(target, begin, static_cast<std::size_t>(end - begin));
#endif
}

}  // namespace

#ifdef _WIN32
SystemHandle standard_input() { return GetStdHandle(STD_INPUT_HANDLE); }
SystemHandle standard_output() { return GetStdHandle(STD_OUTPUT_HANDLE); }
SystemHandle standard_error() { return GetStdHandle(STD_ERROR_HANDLE); }
#else
SystemHandle standard_input() { return STDIN_FILENO; }
SystemHandle standard_output() { return STDOUT_FILENO; }
SystemHandle standard_error() { return STDERR_FILENO; }
#endif

ConsoleInput::ConsoleInput(SystemHandle source) : source_(source), console_(is_console(source)) {}

ConsoleInput::int_type ConsoleInput::underflow() {
  if (ended_) {
    return traits_type::eof();
  }
  char* const block = buffer_.data() + putback_size;
  const auto kept = std::min(putback_size, static_cast<std::size_t>(gptr() - eback()));
  if (kept > 0) {
    std::memmove(block - kept, gptr() - kept, kept);
  }
  const Transfer got = read_some(source_, block, buffer_.size() - putback_size);
  if (got.bytes == 0 || (console_ && at_line_start_ && ends_console_input(block[0]))) {
    ended_ = true;
    setg(block - kept, block, block);
    return traits_type::eof();
  }
  at_line_start_ = block[got.bytes - 1] == '\n';
  setg(block - kept, block, block + got.bytes);
  return traits_type::to_int_type(*block);
}

ConsoleOutput::ConsoleOutput(SystemHandle target) : target_(target) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

ConsoleOutput::~ConsoleOutput() { sync(); }

int ConsoleOutput::sync() {
  const char* const begin = pbase();
  const char* const end = pptr();
  // Whatever becomes of the write, these bytes are never offered again.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (!failure_.empty()) {
    return -1;
  }
  if (begin == end) {
    return 0;
  }
  const Transfer put = write_text(target_, begin, end);
  if (put.error != 0 || put.bytes == 0) {
    failure_ = put.error != 0 ? describe(put.error) : "nothing was written";
    return -1;
  }
  return 0;
}

ConsoleOutput::int_type ConsoleOutput::overflow(int_type c) {
  if (sync() != 0) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    return sputc(traits_type::to_char_type(c));
  }
  return traits_type::not_eof(c);
}

#ifdef _WIN32
namespace {
BOOL WINAPI on_console_control(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  }
  return FALSE;  // the system's default for the rest (closing the console, logging off)
}
}  // namespace

void end_as_interrupted_on_ctrl_c() { SetConsoleCtrlHandler(on_console_control, TRUE); }
#else
void end_as_interrupted_on_ctrl_c() {}
#endif

void write_error_line(std::string_view line) {
  ConsoleOutput error_output(standard_error());
  std::ostream(&error_output) << line << '\n' << std::flush;
}

}  // namespace guess
