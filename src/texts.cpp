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

// The range prompt spelled out in byte values, which no compiler converts. The
// width check below would pass any double-byte charset, Big5 too; these bytes
// are GBK's (or UTF-8's) alone.
#if GUESS_TEXT_UTF8
constexpr std::string_view range_prompt_bytes =
    "\xe8\xaf\xb7\xe8\xbe\x93\xe5\x85\xa5\xe8\x8c\x83\xe5\x9b\xb4\xef\xbc\x9a";
#else
constexpr std::string_view range_prompt_bytes = "\xc7\xeb\xca\xe4\xc8\xeb\xb7\xb6\xce\xa7\xa3\xba";
#endif
static_assert(std::string_view{"请输入范围："} == range_prompt_bytes,
              "the compiler did not turn the texts into the charset the build asked for");

// Stops the build when the compiler did not encode a text as configured, rather
// than letting a game that prints garbage pass unnoticed.
consteval std::string_view encoded(std::string_view bytes, std::size_t chars) noexcept {
  if (bytes.size() != chars * bytes_per_char) {
    text_is_not_in_the_build_charset();
  }
  return bytes;
}

}  // namespace

#if GUESS_TEXT_UTF8
const Charset charset = Charset::utf8;
#else
const Charset charset = Charset::gbk;
#endif

const std::string_view range_prompt = encoded("请输入范围：", 6);
const std::string_view start_notice = encoded("开始猜吧。", 5);
const std::string_view too_small = encoded("小了", 2);
const std::string_view too_big = encoded("大了", 2);
const std::string_view result_lead = encoded("你猜对了，你猜了", 8);
const std::string_view result_tail = encoded("次！", 2);
const std::string_view close_prompt = encoded("按任意一个按键以关闭。", 11);

}  // namespace guess::text
