#include "draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();

std::int32_t answer_for(std::uint32_t seed, std::int32_t fanw) {
  guess::Generator generator{seed};
  return guess::draw_answer(generator, fanw);
}

struct KnownAnswer {
  std::int64_t second;
  std::int32_t fanw;
  std::int32_t anser;
};

// Worked out without the game's code; every build and platform must agree.
constexpr KnownAnswer known_answers[] = {
#include "draw_answers.inc"
};

// The seconds run past 2038 and 2106: a 64-bit clock gives a new answer each
// second there too, the same as the oracle's on every architecture.
TEST(Draw, GivesTheKnownAnswerForEverySecondAndRange) {
  for (const KnownAnswer& k : known_answers) {
    EXPECT_EQ(answer_for(guess::seed_for_second(k.second), k.fanw), k.anser)
        << "second " << k.second << ", range " << k.fanw;
  }
}

TEST(Generator, GivesStdMt19937sOutputs) {
  // Past its first 227 outputs too, where it hands over to std::mt19937.
  for (const std::uint32_t seed : {0U, 1U, 5489U, 20261214U, 0xffffffffU}) {
    guess::Generator generator{seed};
    std::mt19937 engine{seed};
    for (int output = 0; output < 1000; ++output) {
      ASSERT_EQ(generator(), engine()) << "seed " << seed << ", output " << output;
    }
  }
}

// The rest check the draw itself, so each draws many answers from one
// generator, as a game's draw would from any state of it.
TEST(Draw, StaysWithinOneToTheSizeOfTheRange) {
  const std::int32_t ranges[] = {1,         2,  7,  100,     32769,    100000,
                                 int32_max, -1, -7, -100000, int32_min};
  guess::Generator generator{1};
  for (const std::int32_t fanw : ranges) {
    const std::int64_t top =
        std::min<std::int64_t>(fanw < 0 ? -std::int64_t{fanw} : fanw, int32_max);
    for (int draw = 0; draw < 5000; ++draw) {
      const std::int32_t anser = guess::draw_answer(generator, fanw);
      ASSERT_GE(anser, 1) << "range " << fanw << ", draw " << draw;
      ASSERT_LE(anser, top) << "range " << fanw << ", draw " << draw;
    }
  }
}

TEST(Draw, ReachesEveryValueOfASmallRange) {
  guess::Generator generator{2};
  for (const std::int32_t fanw : {6, -6}) {
    std::array<bool, 7> seen{};
    for (int draw = 0; draw < 200; ++draw) {
      seen.at(static_cast<std::size_t>(guess::draw_answer(generator, fanw))) = true;
    }
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), true), 6) << "range " << fanw;
  }
}

// Pearson's chi-square statistic of `draws` answers for `fanw` from one
// generator, counted in `buckets` equal slices of the range.
double chi_square(std::int32_t fanw, std::uint32_t draws, std::int32_t buckets) {
  guess::Generator generator{3};
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(buckets));
  const std::int32_t per_bucket = (fanw < 0 ? -fanw : fanw) / buckets;
  for (std::uint32_t draw = 0; draw < draws; ++draw) {
    ++counts.at(static_cast<std::size_t>((guess::draw_answer(generator, fanw) - 1) / per_bucket));
  }
  const double expected = static_cast<double>(draws) / buckets;
  double sum = 0;
  for (const std::uint32_t observed : counts) {
    sum += (observed - expected) * (observed - expected) / expected;
  }
  return sum;
}

TEST(Draw, IsUniformOverManyDraws) {
  // 27.88 is the 0.1% critical value for 9 degrees of freedom; the generator's
  // seed is fixed, so the verdict never changes from run to run.
  constexpr double critical = 27.88;
  for (const std::int32_t fanw : {10, -10, 100000, 2000000000}) {
    EXPECT_LT(chi_square(fanw, 1000000, 10), critical) << "range " << fanw;
  }
}

TEST(Draw, ReachesAnswersAboveTheOldLimitOf32768) {
  guess::Generator generator{4};
  std::int32_t highest = 0;
  for (int draw = 0; draw < 1000; ++draw) {
    highest = std::max(highest, guess::draw_answer(generator, 100000));
  }
  EXPECT_GT(highest, 99000);
}

}  // namespace
