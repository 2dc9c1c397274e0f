#pragma once

#include <string>

// The bytes the game must write for each text, written out independently of the
// game's own texts unit: in UTF-8, and in GBK as byte values.
namespace expected {

struct Texts {
  std::string range_prompt;
  std::string start_notice;
  std::string too_small;
  std::string too_big;
  std::string result_lead;
  std::string result_tail;
  std::string close_prompt;
};

// clang-format off
inline const Texts utf8{
    "请输入范围：",
    "开始猜吧。",
    "小了",
    "大了",
    "你猜对了，你猜了",
    "次！",
    "按任意一个按键以关闭。",
};

inline const Texts gbk{
    "\xc7\xeb\xca\xe4\xc8\xeb\xb7\xb6\xce\xa7\xa3\xba",
    "\xbf\xaa\xca\xbc\xb2\xc2\xb0\xc9\xa1\xa3",
    "\xd0\xa1\xc1\xcb",
    "\xb4\xf3\xc1\xcb",
    "\xc4\xe3\xb2\xc2\xb6\xd4\xc1\xcb\xa3\xac\xc4\xe3\xb2\xc2\xc1\xcb",
    "\xb4\xce\xa3\xa1",
    "\xb0\xb4\xc8\xce\xd2\xe2\xd2\xbb\xb8\xf6\xb0\xb4\xbc\xfc\xd2\xd4\xb9\xd8\xb1\xd5\xa1\xa3",
};
// clang-format on

// What the game writes through pipes and files.
inline const Texts& bytes = gbk;

}  // namespace expected
