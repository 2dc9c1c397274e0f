#include "draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();

std::int32_t answer_for(std::uint32_t seed, std::int32_t fanw) {
  guess::Generator generator{seed};
  return guess::draw_answer(generator, fanw);
}

struct KnownAnswer {
  std::uint32_t seed;
  std::int32_t fanw;
  std::int32_t anser;
};

// Worked out without the game's code; every build and platform must agree.
constexpr KnownAnswer known_answers[] = {
#include "draw_answers.inc"
};

TEST(Draw, GivesTheKnownAnswerForEverySeedAndRange) {
  for (const KnownAnswer& k : known_answers) {
    EXPECT_EQ(answer_for(k.seed, k.fanw), k.anser) << "seed " << k.seed << ", range " << k.fanw;
  }
}

TEST(Draw, StaysWithinOneToTheSizeOfTheRange) {
  const std::int32_t ranges[] = {1,         2,  7,  100,     32769,    100000,
                                 int32_max, -1, -7, -100000, int32_min};
  for (const std::int32_t fanw : ranges) {
    const std::int64_t top =
        std::min<std::int64_t>(fanw < 0 ? -std::int64_t{fanw} : fanw, int32_max);
    for (std::uint32_t seed = 0; seed < 5000; ++seed) {
      const std::int32_t anser = answer_for(seed, fanw);
      ASSERT_GE(anser, 1) << "range " << fanw << ", seed " << seed;
      ASSERT_LE(anser, top) << "range " << fanw << ", seed " << seed;
    }
  }
}

TEST(Draw, ReachesEveryValueOfASmallRange) {
  for (const std::int32_t fanw : {6, -6}) {
    std::array<bool, 7> seen{};
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
      seen.at(static_cast<std::size_t>(answer_for(seed, fanw))) = true;
    }
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), true), 6) << "range " << fanw;
  }
}

// Pearson's chi-square statistic of `draws` answers for `fanw`, counted in
// `buckets` equal slices of the range.
double chi_square(std::int32_t fanw, std::uint32_t draws, std::int32_t buckets) {
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(buckets));
  const std::int32_t per_bucket = fanw / buckets;
  for (std::uint32_t seed = 0; seed < draws; ++seed) {
    ++counts.at(static_cast<std::size_t>((answer_for(seed, fanw) - 1) / per_bucket));
  }
  const double expected = static_cast<double>(draws) / buckets;
  double sum = 0;
  for (const std::uint32_t observed : counts) {
    sum += (observed - expected) * (observed - expected) / expected;
  }
  return sum;
}

TEST(Draw, IsUniformOverManySeeds) {
  // 27.88 is the 0.1% critical value for 9 degrees of freedom; the seeds are
  // fixed, so the verdict never changes from run to run.
  constexpr double critical = 27.88;
  EXPECT_LT(chi_square(10, 100000, 10), critical);
  EXPECT_LT(chi_square(100000, 100000, 10), critical);
  EXPECT_LT(chi_square(2000000000, 100000, 10), critical);
}

TEST(Draw, ReachesAnswersAboveTheOldLimitOf32768) {
  std::int32_t highest = 0;
  for (std::uint32_t seed = 0; seed < 1000; ++seed) {
    highest = std::max(highest, answer_for(seed, 100000));
  }
  EXPECT_GT(highest, 99000);
}

}  // namespace
