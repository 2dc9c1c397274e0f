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

// The same GBK bytes from every compiler (GCC, Clang, MinGW-w64), made by the
// build rather than by the compiler's execution charset.
TEST(Texts, PipesAndFilesGetTheSameGbkBytesFromEveryCompiler) {
  EXPECT_EQ(guess::text::byte_charset, guess::Charset::gbk);
  expect_texts(guess::text::in(guess::Charset::gbk), expected::gbk);
  expect_texts(guess::text::in(guess::text::byte_charset), expected::bytes);
}

}  // namespace
