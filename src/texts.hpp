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
// and files): GBK, unless the game was built with GUESS_TEXT_CHARSET=UTF-8 for
// a compiler that cannot produce GBK.
extern const Charset byte_charset;

// The texts in `charset`. (A build without GBK has its UTF-8 texts for both.)
const Texts& in(Charset charset);

}  // namespace guess::text
