// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"

namespace qv::catalogue {

// The user texts of the area selectors, the line list and its menu, in the two languages the
// program holds (Traditional Chinese is made from the Chinese text when shown).
inline constexpr Text kColumnCaptions[] = {
    {"Line name", "线路名称"},
    {"Delay(ms)", "延时(ms)"},
    {"Online rate", "在线率"},
};
inline constexpr Text kSingleTestCaption{"Speed test", "单个测速"};       // N17
inline constexpr Text kConnectCaption{"Connect", "启动连接"};             // N18
inline constexpr Text kCopyNameCaption{"copy line name", "复制线路名称"}; // N19

inline constexpr Text kRefreshFailed{"Unable to update the server list, please try again later",
                                     "无法更新服务器列表，请稍后再试"};
inline constexpr Text kCloseBatchFirst{"please close bat speed", "请先关闭测速"};
inline constexpr Text kCurrentLinePrefix{"Line:", "当前节点："};
// Shown before the search text when no line of the area matches it.
inline constexpr Text kNoLineFound{"No line found: ", "没有找到线路："};

// The hint of the area bar; the same in every language.
inline constexpr char kAreaBarHint[] = "选择你需要连接的国家或地区";

// The delay text of a timed-out measurement, in the Chinese source form.
inline constexpr char kTimedOutDelay[] = "超时";

} // namespace qv::catalogue
