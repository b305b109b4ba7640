// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"

namespace qv::dialer::changemsg {

// Texts of redial and line changes, in the two languages the program holds (Traditional
// Chinese is made from the Chinese text when shown).
inline constexpr Text NextLine{"ready to connect next line...", "正在准备连接下一条线路"};
// The cleaning works on the client's built-in browser.
inline constexpr Text Cleaning{"cleaning the built-in browser's cache and cookies",
                               "正在清理缓存和cookies"};
inline constexpr Text TooOften{"You replace the IP too much, do not tired, please wait a moment",
                               "你更换IP太频繁了，别累坏了，请稍等一下即可"};
// The refusal during the cool-down, with the seconds it still lasts (%1).
inline constexpr Text TooOftenWait{
    "You replace the IP too much, do not tired, please wait a moment (%1 s)",
    "你更换IP太频繁了，别累坏了，请稍等一下即可（还需%1秒）"};
inline constexpr Text Dropped{"Disconnected", "已断开连接"};
inline constexpr Text DroppedTitle{"Status Info", "断开提示"};
inline constexpr Text DroppedText{"vpn is disconnected", "已经断开连接"};

} // namespace qv::dialer::changemsg
