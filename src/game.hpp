#pragma once

#include <cstdint>

#include "streams.hpp"

namespace guess {

// Exit statuses of a run.
inline constexpr int status_won = 1;        // the game was played to the end
inline constexpr int status_abandoned = 2;  // input ended before the right guess
inline constexpr int status_failed = 3;     // a read or a write failed; the game stopped there

// Plays one game: reads the range and the guesses from `in`, writes the texts
// to `out` in its charset, and draws the secret number from a generator seeded
// with `seed`. Returns the exit status. The game stops at the first write or
// read that fails.
int play(ByteInput& in, ByteOutput& out, std::uint32_t seed);

}  // namespace guess
