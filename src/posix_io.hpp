#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

// Reads and writes on POSIX descriptors, for the game's streams and for the
// terminal it edits lines on. Each repeats what a signal interrupted and waits
// for a descriptor that whoever started the game left non-blocking. Inline, as
// every guess's line goes through write_all.
namespace guess::posix {

// What one read or write did: the bytes it moved, or the system's error code.
struct Transfer {
  std::size_t bytes = 0;
  int error = 0;
};

namespace detail {

// Waits until `fd` is ready for `events`; false if it cannot be waited for.
inline bool wait_until_ready(int fd, short events) {
  pollfd ready{fd, events, 0};
  while (::poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

inline bool would_block(int error) {
#if EAGAIN != EWOULDBLOCK
  if (error == EWOULDBLOCK) {
    return true;
  }
#endif
  return error == EAGAIN;
}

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

}  // namespace detail

// One read of at most `size` bytes, waiting until there are some.
inline Transfer read_some(int fd, char* data, std::size_t size) {
  return detail::transfer(fd, POLLIN, [&] { return ::read(fd, data, size); });
}

namespace detail {

// write_all() after a first write that did not take every byte: `first` is
// what that write gave.
[[gnu::noinline]] inline Transfer write_rest(int fd, const char* data, std::size_t size,
                                             ssize_t first) {
  const std::size_t whole = size;
  if (first > 0) {
    data += first;
    size -= static_cast<std::size_t>(first);
  } else if (first == 0 || !(errno == EINTR || would_block(errno))) {
    return {0, first == 0 ? 0 : errno};
  }
  while (size > 0) {
    const Transfer put = detail::transfer(fd, POLLOUT, [&] { return ::write(fd, data, size); });
    if (put.error != 0 || put.bytes == 0) {
      return {whole - size, put.error};
    }
    data += put.bytes;
    size -= put.bytes;
  }
  return {whole, 0};
}

}  // namespace detail

// Writes all of [data, data + size). Fewer bytes written means it could not:
// `error` says why, or is 0 where the descriptor took nothing without saying.
// Most writes take every byte at once, which is all the inline part does.
inline Transfer write_all(int fd, const char* data, std::size_t size) {
  const ssize_t first = ::write(fd, data, size);
  if (first == static_cast<ssize_t>(size)) {  // no write takes more than SSIZE_MAX bytes
    return {size, 0};
  }
  return detail::write_rest(fd, data, size, first);
}

// The system's words for an error: strerror's in the C locale, which the game
// never changes, so they are plain ASCII.
inline std::string describe(int error) { return std::strerror(error); }

}  // namespace guess::posix
