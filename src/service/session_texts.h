// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"

namespace qv::service::sessionmsg {

// Texts of the checks that run while a connection is up, in the two languages the program holds
// (Traditional Chinese is made from the Chinese text when shown).
inline constexpr Text Disconnected{"Disconnected", "已经断开"};
inline constexpr Text TooManyComputers{
    "Your account has been beyond the online computer connection number, please check the "
    "previous connection is disconnected",
    "您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开"};
inline constexpr Text AccountExpired{"This account has expired, please recharge in time to use",
                                     "此帐户已过期，请及时充值后才能使用此功能"};
inline constexpr Text TrialUsedUp{
    "This account free test time has run out, please register normal account",
    "此帐户免费测试时间已经用完，请注册正式帐户"};
inline constexpr Text AccountFaulty{"This account  exist error, please contact customer service",
                                    "此帐户存在错误，请联系客服人员"};
inline constexpr Text ExpiryTitle{"Expired prompt", "过期提醒"};
// The reminder text is built around the day count: head + days + tail.
inline constexpr Text ExpiryHead{"Your Account remaind day:", "您的帐户剩余天数为"};
inline constexpr Text ExpiryTail{"day,please top up in time", "天，请及时充值"};
// A days-left reply whose count is no whole number; %1 is the count as received.
inline constexpr Text BadDayCount{"\"%1\" is not a valid whole number of days",
                                  "“%1”不是有效的整数天数"};
inline constexpr Text UpdateTitle{"Update Info", "更新提示"};
inline constexpr Text UpdateText{
    "There have been updated version, the old version may not be available, we strongly "
    "recommend that you download the latest version",
    "已经有更新版本，强烈建议您下载最新版本"};

} // namespace qv::service::sessionmsg
