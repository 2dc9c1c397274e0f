// The texts are written here as readable Chinese, twice: as plain literals,
// which this unit alone compiles with GBK (code page 936) as its execution
// charset, and as u8 literals, which are UTF-8 whatever that charset is. So the
// compiler, not the running game, makes both forms: the game picks one for
// each stream and writes its bytes exactly as held, converting nothing.
#include "texts.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace guess::text {
namespace {

// A u8 literal's bytes, as chars.
template <std::size_t size>
struct Utf8 {
  std::array<char, size - 1> bytes{};  // without the terminating NUL

  explicit consteval Utf8(const char8_t (&literal)[size]) {  // NOLINT(*-avoid-c-arrays)
    std::transform(std::begin(literal), std::end(literal) - 1, bytes.begin(),
                   [](char8_t byte) { return static_cast<char>(byte); });
  }
  [[nodiscard]] constexpr std::string_view view() const { return {bytes.data(), bytes.size()}; }
};

constexpr Utf8 range_prompt_utf8{u8"请输入范围："};
constexpr Utf8 start_notice_utf8{u8"开始猜吧。"};
constexpr Utf8 too_small_utf8{u8"小了"};
constexpr Utf8 too_big_utf8{u8"大了"};
constexpr Utf8 result_lead_utf8{u8"你猜对了，你猜了"};
constexpr Utf8 result_tail_utf8{u8"次！"};
constexpr Utf8 close_prompt_utf8{u8"按任意一个按键以关闭。"};

constexpr Texts utf8_texts{
    range_prompt_utf8.view(), start_notice_utf8.view(), too_small_utf8.view(),
    too_big_utf8.view(),      result_lead_utf8.view(),  result_tail_utf8.view(),
    close_prompt_utf8.view(),
};

constexpr Texts byte_texts{
    "请输入范围：",           "开始猜吧。", "小了", "大了", "你猜对了，你猜了", "次！",
    "按任意一个按键以关闭。",
};

// The range prompt spelled out in byte values, which no compiler converts:
// the build stops if the compiler did not make the bytes asked of it.
static_assert(utf8_texts.range_prompt ==
                  "\xe8\xaf\xb7\xe8\xbe\x93\xe5\x85\xa5\xe8\x8c\x83\xe5\x9b\xb4\xef\xbc\x9a",
              "the source was not read as UTF-8");
#if GUESS_TEXT_UTF8
static_assert(byte_texts.range_prompt == utf8_texts.range_prompt,
              "the compiler did not keep the texts in UTF-8");
#else
static_assert(byte_texts.range_prompt == "\xc7\xeb\xca\xe4\xc8\xeb\xb7\xb6\xce\xa7\xa3\xba",
              "the compiler did not turn the texts into GBK");
#endif

}  // namespace

#if GUESS_TEXT_UTF8
const Charset byte_charset = Charset::utf8;
#else
const Charset byte_charset = Charset::gbk;
#endif

const Texts& in(Charset charset) { return charset == Charset::utf8 ? utf8_texts : byte_texts; }

}  // namespace guess::text
