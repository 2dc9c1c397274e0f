#!/usr/bin/env python3
"""Writes draw_answers.inc: the answers the game must draw for a table of the
seconds a game starts in and ranges, worked out here without the game's code
(the seed is the second's low 32 bits; MT19937 as published by Matsumoto and
Nishimura, seeded by its init_genrand, then Lemire's multiply-and-reject), so
every build, on every platform and architecture, is held to it.

Usage: tests/draw_oracle.py > tests/draw_answers.inc
"""

MASK = 0xFFFFFFFF


class MT19937:
    def __init__(self, seed):
        self.state = [seed & MASK]
        for i in range(1, 624):
            prev = self.state[-1]
            self.state.append((1812433253 * (prev ^ (prev >> 30)) + i) & MASK)
        self.index = 624

    def next(self):
        if self.index == 624:
            for i in range(624):
                y = (self.state[i] & 0x80000000) | (self.state[(i + 1) % 624] & 0x7FFFFFFF)
                self.state[i] = self.state[(i + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
            self.index = 0
        y = self.state[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & MASK


def answer(second, fanw):
    seed = second % 2**32
    bound = min(abs(fanw), 2**31 - 1)
    gen = MT19937(seed)
    product = gen.next() * bound
    threshold = (2**32 - bound) % bound
    while product & MASK < threshold:
        product = gen.next() * bound
    return (product >> 32) + 1


# Seconds since 1970-01-01 00:00 UTC: the first 2**32 give every seed; then a
# second just past 2**31 - 1 (2038-01-19 03:14:08 UTC, where a 32-bit time_t
# ends), one in 2039, one past 2**32 (2106) and one before 1970.
SECONDS = [0, 1, 42, 5489, 1700000000, 2**31, 2**32 - 1, 2**31 + 1, 2200000000, 2**32 + 42, -1]
RANGES = [1, 2, 6, 10, 100, 32768, 100000, 3000000000 // 2, 2**31 - 1, -1, -5, -100000, -(2**31)]


def main():
    # Sanity check against the value the C++ standard fixes for std::mt19937.
    gen = MT19937(5489)
    for _ in range(9999):
        gen.next()
    assert gen.next() == 4123659995

    print("// Written by tests/draw_oracle.py; do not edit by hand.")
    print("// { second, range, answer }")
    for second in SECONDS:
        for fanw in RANGES:
            # -2147483648 is no int literal in C++: write it as an expression.
            literal = "-2147483647 - 1" if fanw == -(2**31) else str(fanw)
            print(f"{{{second}, {literal}, {answer(second, fanw)}}},")


if __name__ == "__main__":
    main()
