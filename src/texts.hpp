#pragma once

#include <string_view>

// The seven console texts, in the order a game uses them. Each holds the bytes
// the game writes, in the charset chosen when the game was built (GBK unless
// GUESS_TEXT_CHARSET says UTF-8).
namespace guess::text {

enum class Charset { gbk, utf8 };

// The charset the texts were built in. The player's console uses it too, so it
// is also the charset in which the game reads full-width input.
extern const Charset charset;

extern const std::string_view range_prompt;  // no line break: the player types on the same line
extern const std::string_view start_notice;
extern const std::string_view too_small;
extern const std::string_view too_big;
extern const std::string_view result_lead;  // followed by the guess count
extern const std::string_view result_tail;
extern const std::string_view close_prompt;

}  // namespace guess::text
