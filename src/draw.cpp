#include "draw.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

namespace guess {

std::uint32_t seed_for_second(std::int64_t second) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(second));
}

std::int32_t draw_answer(Generator& generator, std::int32_t fanw) {
  assert(fanw != 0);
  constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
  const std::int64_t magnitude = fanw < 0 ? -std::int64_t{fanw} : std::int64_t{fanw};
  const auto bound = static_cast<std::uint32_t>(std::min(magnitude, largest));

  // Lemire's multiply-and-reject: the high half of draw * bound lies in
  // [0, bound); rejecting the few low halves below 2^32 mod bound leaves every
  // result equally likely. (std::uniform_int_distribution is not used: its
  // results differ between standard libraries.)
  const auto next = [&generator] { return static_cast<std::uint32_t>(generator()); };
  std::uint64_t product = std::uint64_t{next()} * bound;
  if (static_cast<std::uint32_t>(product) < bound) {
    const std::uint32_t threshold = (0U - bound) % bound;
    while (static_cast<std::uint32_t>(product) < threshold) {
      product = std::uint64_t{next()} * bound;
    }
  }
  return static_cast<std::int32_t>(product >> 32U) + 1;
}

}  // namespace guess
