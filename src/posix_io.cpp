/*
 * Reads and writes POSIX descriptors through one shared retry loop, which turns a call's -1 and
 * errno into a returned count and error code; writing also loops over partial writes.
 */
#include "posix_io.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace guess::posix {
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

template <typename Move>
Transfer transfer(int fd, short events, Move move) {
  for (;;) {
    const ssize_t done = move();
    if (done >= 0) {
      return {static_cast<std::size_t>(done), 0};
    }
    // When poll itself fails, errno is now the one poll set, and that is the code returned below.
    if (errno == EINTR || (would_block(errno) && wait_until_ready(fd, events))) {
      continue;
    }
    return {0, errno};
  }
}

}  // namespace

Transfer read_some(int fd, char* data, std::size_t size) {
  return transfer(fd, POLLIN, [&] { return ::read(fd, data, size); });
}

Transfer write_all(int fd, const char* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const Transfer put =
        transfer(fd, POLLOUT, [&] { return ::write(fd, data + written, size - written); });
    // Stopping on zero bytes keeps a descriptor that takes nothing from looping forever; the short
    // count with error 0 tells the caller.
    if (put.error != 0 || put.bytes == 0) {
      return {written, put.error};
    }
    written += put.bytes;
  }
  return {written, 0};
}

std::string describe(int error) { return std::strerror(error); }

}  // namespace guess::posix
