#include "texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "expected_texts.hpp"

namespace {

struct TextCase {
  const char* name;
  std::string_view actual;
  const std::string& expected;
};

TEST(Texts, EveryTextHoldsExactlyTheExpectedBytes) {
  const TextCase cases[] = {
      {"range prompt", guess::text::range_prompt, expected::range_prompt},
      {"start notice", guess::text::start_notice, expected::start_notice},
      {"too small", guess::text::too_small, expected::too_small},
      {"too big", guess::text::too_big, expected::too_big},
      {"result lead-in", guess::text::result_lead, expected::result_lead},
      {"result tail", guess::text::result_tail, expected::result_tail},
      {"close prompt", guess::text::close_prompt, expected::close_prompt},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(std::string(c.actual), c.expected) << c.name;
  }
}

#if !GUESS_TEXT_UTF8
TEST(Texts, GbkTextsTakeTwoBytesPerCharacter) {
  EXPECT_EQ(guess::text::range_prompt.size(), 12U);
  EXPECT_EQ(guess::text::start_notice.size(), 10U);
  EXPECT_EQ(guess::text::result_lead.size(), 16U);
  EXPECT_EQ(guess::text::close_prompt.size(), 22U);
}
#endif

}  // namespace
