// The texts are written here once, as readable Chinese in u8 literals, which
// are UTF-8 whatever the compiler's execution charset. Their GBK (code page
// 936) bytes are made from these lines by the build, with iconv, as byte
// escapes (texts_gbk.inc, cmake/GbkTexts.cmake): so every compiler builds the
// same bytes, and the running game converts nothing, writing each stream's
// form exactly as held.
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

#include "texts_gbk.inc"

constexpr Texts gbk_texts{
    range_prompt_gbk, start_notice_gbk, too_small_gbk,    too_big_gbk,
    result_lead_gbk,  result_tail_gbk,  close_prompt_gbk,
};

// The range prompt spelled out in byte values, which no compiler converts:
// the build stops if the compiler did not read the source as UTF-8.
static_assert(utf8_texts.range_prompt ==
                  "\xe8\xaf\xb7\xe8\xbe\x93\xe5\x85\xa5\xe8\x8c\x83\xe5\x9b\xb4\xef\xbc\x9a",
              "the source was not read as UTF-8");

}  // namespace

const Texts& in(Charset charset) { return charset == Charset::utf8 ? utf8_texts : gbk_texts; }

}  // namespace guess::text
