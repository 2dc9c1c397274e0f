#include <chrono>
#include <cstdint>
#include <iostream>

#include "game.hpp"

int main() {
  // The game reads and writes only through iostreams, so they need not keep in
  // step with C stdio; each line still reaches the console at once by its flush.
  std::ios::sync_with_stdio(false);

  // The low 32 bits of the time in seconds: games started in the same second
  // with the same range have the same answer.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  const auto seed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds));

  return guess::play(std::cin, std::cout, seed);
}
