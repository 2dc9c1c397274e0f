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

// One read or write, repeated when a signal interrupts it; < 0 on failure.
long read_some(char* data, std::size_t size) {
  for (;;) {
#ifdef _WIN32
    const long got = _read(standard_input, data, static_cast<unsigned>(size));
#else
    const long got = ::read(standard_input, data, size);
#endif
    if (got >= 0 || errno != EINTR) {
      return got;
    }
  }
}

long write_some(const char* data, std::size_t size) {
  for (;;) {
#ifdef _WIN32
    const long put = _write(standard_output, data, static_cast<unsigned>(size));
#else
    const long put = ::write(standard_output, data, size);
#endif
    if (put >= 0 || errno != EINTR) {
      return put;
    }
  }
}

}  // namespace

ConsoleInput::int_type ConsoleInput::underflow() {
  const long got = read_some(buffer_.data(), buffer_.size());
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
    const long put = write_some(next, static_cast<std::size_t>(pptr() - next));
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
