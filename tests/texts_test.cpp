#include "texts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "expected_texts.hpp"

namespace {

void expect_texts(const guess::text::Texts& actual, const expected::Texts& want) {
  EXPECT_EQ(actual.range_prompt, want.range_prompt);
  EXPECT_EQ(actual.start_notice, want.start_notice);
  EXPECT_EQ(actual.too_small, want.too_small);
  EXPECT_EQ(actual.too_big, want.too_big);
  EXPECT_EQ(actual.result_lead, want.result_lead);
  EXPECT_EQ(actual.result_tail, want.result_tail);
  EXPECT_EQ(actual.close_prompt, want.close_prompt);
}

TEST(Texts, Utf8TextsAreUtf8InEveryBuild) {
  expect_texts(guess::text::in(guess::Charset::utf8), expected::utf8);
}

// GBK, unless the build's compiler cannot make it: then UTF-8 stands in.
TEST(Texts, PipesAndFilesGetTheBuildsBytes) {
  EXPECT_EQ(guess::text::byte_charset,
            GUESS_TEXT_UTF8 ? guess::Charset::utf8 : guess::Charset::gbk);
  expect_texts(guess::text::in(guess::Charset::gbk), expected::bytes);
  expect_texts(guess::text::in(guess::text::byte_charset), expected::bytes);
}

}  // namespace
