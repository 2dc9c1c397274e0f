/*
 * Runs a table of locale names through charset_of_locale, covering spellings of the codeset, a
 * modifier after @, names without a codeset, and one that merely begins like a match, xx.GBKish.
 */
#include "charset.hpp"

#include <gtest/gtest.h>

namespace {

TEST(CharsetOfLocale, GbkLocalesGetGbkAndEveryOtherUtf8) {
  using guess::Charset;
  const struct {
    const char* locale;
    Charset charset;
  } cases[] = {
      {"zh_CN.GBK", Charset::gbk},
      {"zh_CN.gbk", Charset::gbk},
      {"zh_CN.GB18030", Charset::gbk},
      {"zh_CN.GB2312", Charset::gbk},
      {"zh_CN.gb-2312", Charset::gbk},
      {"zh_SG.GBK@stroke", Charset::gbk},
      {"zh_CN.eucCN", Charset::gbk},
      {"zh_CN", Charset::gbk},  // glibc's zh_CN is GB2312
      {"zh_SG", Charset::gbk},
      {"zh_CN.UTF-8", Charset::utf8},
      {"zh_CN.utf8", Charset::utf8},
      {"zh_TW", Charset::utf8},  // Big5: neither charset shows it
      {"en_US.UTF-8", Charset::utf8},
      {"C.UTF-8", Charset::utf8},
      {"C", Charset::utf8},
      {"POSIX", Charset::utf8},
      {"", Charset::utf8},
      {"de_DE.ISO-8859-1", Charset::utf8},
      {"xx.GBKish", Charset::utf8},
  };
  for (const auto& c : cases) {
    // A mismatch does not stop the loop, so the locale is printed to tell which row failed.
    EXPECT_EQ(guess::charset_of_locale(c.locale), c.charset) << c.locale;
  }
}

}  // namespace
