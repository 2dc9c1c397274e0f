#pragma once

#include <cstddef>
#include <string>

// Reads and writes on POSIX descriptors, for the game's streams and for the
// terminal it edits lines on. Each repeats what a signal interrupted and waits
// for a descriptor that whoever started the game left non-blocking.
namespace guess::posix {

// What one read or write did: the bytes it moved, or the system's error code.
struct Transfer {
  std::size_t bytes = 0;
  int error = 0;
};

// One read of at most `size` bytes, waiting until there are some.
Transfer read_some(int fd, char* data, std::size_t size);

// Writes all of [data, data + size). Fewer bytes written means it could not:
// `error` says why, or is 0 where the descriptor took nothing without saying.
Transfer write_all(int fd, const char* data, std::size_t size);

// The system's words for an error: strerror's in the C locale, which the game
// never changes, so they are plain ASCII.
std::string describe(int error);

}  // namespace guess::posix
