#pragma once

#include <cstdint>
#include <random>

namespace guess {

// The generator is std::mt19937: the standard fixes its every output, so the
// same seed gives the same game with every compiler and on every platform.
using Generator = std::mt19937;

// The generator's seed for a game started `second` seconds after 1970-01-01
// 00:00 UTC: its low 32 bits, so games started in the same second with the same
// range have the same answer, after 2038 and 2106 too.
std::uint32_t seed_for_second(std::int64_t second);

// Draws the secret number, uniformly from 1 to |fanw| (fanw must not be 0).
// For -2147483648 the top is 2147483647, so the answer can always be typed.
std::int32_t draw_answer(Generator& generator, std::int32_t fanw);

}  // namespace guess
