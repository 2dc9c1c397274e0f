#pragma once

#include <string_view>

#include "charset.hpp"

// The seven console texts, in the order a game uses them, in each charset the
// game writes.
namespace guess::text {

struct Texts {
  std::string_view range_prompt;  // no line break: the player types on the same line
  std::string_view start_notice;
  std::string_view too_small;
  std::string_view too_big;
  std::string_view result_lead;  // followed by the guess count
  std::string_view result_tail;
  std::string_view close_prompt;
};

// The charset of the game's bytes wherever they do not go to a screen (pipes
// and files): GBK.
inline constexpr Charset byte_charset = Charset::gbk;

// The texts in `charset`.
const Texts& in(Charset charset);

}  // namespace guess::text
