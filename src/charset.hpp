#pragma once

#include <string_view>

namespace guess {

// The charsets the game reads and writes: GBK (code page 936), its own, and
// UTF-8, that of most terminals today.
enum class Charset { gbk, utf8 };

// The charset of a terminal whose locale has the name `locale` (the value of
// LC_ALL, LC_CTYPE or LANG, whichever the C library would take): GBK for a GBK,
// GB18030 or GB2312 locale, UTF-8 for any other and for none at all.
Charset charset_of_locale(std::string_view locale);

}  // namespace guess
