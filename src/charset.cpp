#include "charset.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace guess {
namespace {

// A charset's name as glibc compares them: lower case, without '-' or '_'
// (so GB2312, gb-2312 and gb_2312 are one name).
std::string normalized(std::string_view name) {
  std::string plain;
  for (const char c : name) {
    if (c != '-' && c != '_') {
      plain += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return plain;
}

}  // namespace

Charset charset_of_locale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  const std::string_view name = locale.substr(0, locale.find('@'));
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) {
    // Without a codeset, glibc's zh_CN and zh_SG are GB2312.
    return name == "zh_CN" || name == "zh_SG" ? Charset::gbk : Charset::utf8;
  }
  // GBK holds GB2312, and GB18030 holds GBK: each shows the game's texts.
  static constexpr std::array<std::string_view, 5> gbk_names = {"gbk", "gb18030", "gb2312", "euccn",
                                                                "cp936"};
  const std::string codeset = normalized(name.substr(dot + 1));
  return std::find(gbk_names.begin(), gbk_names.end(), codeset) != gbk_names.end() ? Charset::gbk
                                                                                   : Charset::utf8;
}

}  // namespace guess
