#pragma once

#include <string>

// The bytes the game must write for each text, written out independently of the
// game's own texts unit: GBK as byte values, or UTF-8 for the UTF-8 build.
namespace expected {

#if GUESS_TEXT_UTF8
inline const std::string range_prompt = "请输入范围：";
inline const std::string start_notice = "开始猜吧。";
inline const std::string too_small = "小了";
inline const std::string too_big = "大了";
inline const std::string result_lead = "你猜对了，你猜了";
inline const std::string result_tail = "次！";
inline const std::string close_prompt = "按任意一个按键以关闭。";
#else
inline const std::string range_prompt = "\xc7\xeb\xca\xe4\xc8\xeb\xb7\xb6\xce\xa7\xa3\xba";
inline const std::string start_notice = "\xbf\xaa\xca\xbc\xb2\xc2\xb0\xc9\xa1\xa3";
inline const std::string too_small = "\xd0\xa1\xc1\xcb";
inline const std::string too_big = "\xb4\xf3\xc1\xcb";
inline const std::string result_lead =
    "\xc4\xe3\xb2\xc2\xb6\xd4\xc1\xcb\xa3\xac\xc4\xe3\xb2\xc2\xc1\xcb";
inline const std::string result_tail = "\xb4\xce\xa3\xa1";
inline const std::string close_prompt =
    "\xb0\xb4\xc8\xce\xd2\xe2\xd2\xbb\xb8\xf6\xb0\xb4\xbc\xfc\xd2\xd4\xb9\xd8\xb1\xd5\xa1\xa3";
#endif

}  // namespace expected
