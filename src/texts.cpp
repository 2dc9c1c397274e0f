// The texts are written here as readable Chinese, and this unit alone is compiled
// with its execution charset set to GBK (code page 936), the charset of the
// consoles the game is made for. So the compiler, not the running game, turns
// them into GBK: the game writes these bytes exactly as held, sets no code page
// and no locale, and converts nothing. The UTF-8 build option keeps them UTF-8,
// for UTF-8 terminals and for compilers that cannot produce GBK.
#include "texts.hpp"

#include <cstddef>

namespace guess::text {

// Never defined: reaching its call in a constant expression stops the build.
void text_is_not_in_the_build_charset();

namespace {

// Every character of every text is Chinese or full-width punctuation: two bytes
// in GBK, three in UTF-8.
#if GUESS_TEXT_UTF8
constexpr std::size_t bytes_per_char = 3;
#else
constexpr std::size_t bytes_per_char = 2;
#endif

// Stops the build when the compiler did not encode a text as configured, rather
// than letting a game that prints garbage pass unnoticed.
consteval std::string_view encoded(std::string_view bytes, std::size_t chars) noexcept {
  if (bytes.size() != chars * bytes_per_char) {
    text_is_not_in_the_build_charset();
  }
  return bytes;
}

}  // namespace

const std::string_view range_prompt = encoded("请输入范围：", 6);
const std::string_view start_notice = encoded("开始猜吧。", 5);
const std::string_view too_small = encoded("小了", 2);
const std::string_view too_big = encoded("大了", 2);
const std::string_view result_lead = encoded("你猜对了，你猜了", 8);
const std::string_view result_tail = encoded("次！", 2);
const std::string_view close_prompt = encoded("按任意一个按键以关闭。", 11);

}  // namespace guess::text
