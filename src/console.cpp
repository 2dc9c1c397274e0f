#include "console.hpp"

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace guess {
namespace {

constexpr int standard_input = 0;
constexpr int standard_output = 1;

// The C runtime's read and write on a file descriptor; < 0 on failure.
#ifdef _WIN32
long system_read(int fd, char* data, std::size_t size) {
  return _read(fd, data, static_cast<unsigned>(size));
}
long system_write(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size));
}
#else
long system_read(int fd, char* data, std::size_t size) { return ::read(fd, data, size); }
long system_write(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
#endif

// Repeats a read or write that a signal interrupted.
template <typename Transfer>
long retrying(Transfer transfer) {
  for (;;) {
    const long done = transfer();
    if (done >= 0 || errno != EINTR) {
      return done;
    }
  }
}

}  // namespace

ConsoleInput::int_type ConsoleInput::underflow() {
  const long got =
      retrying([this] { return system_read(standard_input, buffer_.data(), buffer_.size()); });
  if (got <= 0) {
    return traits_type::eof();
  }
  setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
  return traits_type::to_int_type(buffer_[0]);
}

ConsoleOutput::ConsoleOutput() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

ConsoleOutput::~ConsoleOutput() { sync(); }

int ConsoleOutput::sync() {
  const char* next = pbase();
  while (next < pptr()) {
    const auto pending = static_cast<std::size_t>(pptr() - next);
    const long put = retrying([&] { return system_write(standard_output, next, pending); });
    if (put <= 0) {
      return -1;
    }
    next += put;
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size());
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

}  // namespace guess
