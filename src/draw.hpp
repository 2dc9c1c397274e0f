#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>

namespace guess {

// The generator gives std::mt19937's outputs: the standard fixes its every
// output, so the same seed gives the same game with every compiler and on
// every platform. A game draws one output, seldom two, for which std::mt19937
// would seed and twist all 624 words of its state, some 15,000 instructions, a
// third of the game's start; this works out only the words its first outputs
// need, and past them hands over to std::mt19937 itself, from the same seed.
class Generator {
 public:
  using result_type = std::uint32_t;

  explicit Generator(std::uint32_t seed) : seed_(seed) { words_[0] = seed; }

  result_type operator()();

 private:
  static constexpr std::size_t size = 624;   // words of state
  static constexpr std::size_t shift = 397;  // the twist's distance
  // Its first size - shift outputs each need one twisted word, which needs
  // seeded words alone; the later ones need twisted words.
  static constexpr std::size_t first_outputs = size - shift;

  std::uint32_t seed_;
  std::array<std::uint32_t, size> words_{};  // seeded, up to seeded_
  std::size_t seeded_ = 1;
  std::size_t drawn_ = 0;
  std::optional<std::mt19937> engine_;  // past the first outputs
};

// The generator's seed for a game started `second` seconds after 1970-01-01
// 00:00 UTC: its low 32 bits, so games started in the same second with the same
// range have the same answer, after 2038 and 2106 too.
std::uint32_t seed_for_second(std::int64_t second);

// Draws the secret number, uniformly from 1 to |fanw| (fanw must not be 0).
// For -2147483648 the top is 2147483647, so the answer can always be typed.
std::int32_t draw_answer(Generator& generator, std::int32_t fanw);

}  // namespace guess
