// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"

#include <span>

namespace qv::service {

// The texts of the sign-in window that follow the interface language (the caption and the
// status line are handled apart: both come from the application title).
std::span<const NamedText> signInTexts();

// The texts the sign-in window is created with, before any language is applied.
std::span<const NamedText> signInDesignTexts();

namespace msg {
inline constexpr Text Welcome{"Welcome to use " QV_TITLE_ENGLISH, "欢迎使用" QV_TITLE_CHINESE};
inline constexpr Text NameEmpty{"The user name cannot be empty", "账号不能为空"};
inline constexpr Text PasswordEmpty{"Password cannot be empty", "密码必须输入"};
inline constexpr Text Connecting{"Connecting to server, please wait......",
                                 "请稍候，正在向主节点获取连接信息......"};
inline constexpr Text NetworkPoor{
    "network quality is poor, please try connecting again or try again later",
    "服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试"};
inline constexpr Text NewVersion{"There have been updated version, the old version may not be "
                                 "available, we strongly recommend that you download the latest "
                                 "version",
                                 "已经新版本，旧版本可能无法使用，建议您下载最新版本"};
inline constexpr Text WrongPassword{"The user name or password is incorrect", "用户名或密码错误"};
inline constexpr Text Expired{"This account has expired, please recharge in time to use",
                              "此帐户已过期，请及时充值后才能使用此功能"};
inline constexpr Text UsedUp{
    "This account free test time has run out, please register normal account",
    "此帐户免费测试时间已经用完，请注册正式帐户"};
// Shown in the banner when its page cannot be loaded.
inline constexpr Text BannerUnreachable{"The service page cannot be reached right now.",
                                        "暂时无法打开服务页面。"};
} // namespace msg

// Texts of the update prompt.
namespace update {
inline constexpr Text Caption{"Update", "软件更新"};
inline constexpr Text Label{"There have been updated version, the old version may not be "
                            "available, we strongly recommend that you download the latest version",
                            "已经有新版，请立即下载更新，否则可能无法使用"};
inline constexpr Text Download{"Download", "立即下载"};
inline constexpr Text Later{"Cancel", "下次再说"};
} // namespace update

} // namespace qv::service
