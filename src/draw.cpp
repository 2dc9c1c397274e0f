#include "draw.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

namespace guess {

std::uint32_t seed_for_second(std::int64_t second) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(second));
}

Generator::result_type Generator::operator()() {
  if (drawn_ < first_outputs) {
    const std::size_t k = drawn_++;
    std::uint32_t* const words = words_.data();
    for (; seeded_ <= k + shift; ++seeded_) {  // seeded as std::mt19937 seeds its words
      const std::uint32_t previous = words[seeded_ - 1];
      words[seeded_] =
          1812433253U * (previous ^ (previous >> 30U)) + static_cast<std::uint32_t>(seeded_);
    }
    // The twist of word k, then the tempering, with std::mt19937's constants.
    const std::uint32_t joined = (words[k] & 0x80000000U) | (words[k + 1] & 0x7fffffffU);
    std::uint32_t y = words[k + shift] ^ (joined >> 1U) ^ ((joined & 1U) != 0 ? 0x9908b0dfU : 0U);
    y ^= y >> 11U;
    y ^= (y << 7U) & 0x9d2c5680U;
    y ^= (y << 15U) & 0xefc60000U;
    y ^= y >> 18U;
    return y;
  }
  if (!engine_) {
    engine_.emplace(seed_);
    engine_->discard(drawn_);
  }
  return static_cast<result_type>((*engine_)());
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
