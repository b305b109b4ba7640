// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"

#include <span>

namespace qv::app {

// The texts of the main window that follow the interface language.
std::span<const NamedText> mainWindowTexts();

// The texts the window is created with, before any language is applied.
std::span<const NamedText> mainWindowDesignTexts();

// Messages of the main window.
namespace msg {
inline constexpr Text AboutCaption{"About", "关于"};
inline constexpr Text AboutText{QV_TITLE_ENGLISH, QV_TITLE_CHINESE};
inline constexpr Text CloseQuestion{"Network is connected, are you sure you want to close it?",
                                    "VPN正在连接,关闭将断开VPN连接,您确定要关闭吗"};
inline constexpr Text LinePrefix{"Line:", "当前节点："};
inline constexpr Text PageUnreachable{
    "The service page cannot be reached right now. The client works without it.",
    "暂时无法打开服务页面，客户端的其它功能不受影响。"};
inline constexpr Text SimulatedDialer{" - simulated dialer, no real tunnel",
                                      " - 模拟拨号，不建立真实连接"};
inline constexpr Text ProtocolModeOne{"Protocol: Mode one", "模式: 模式一"};
inline constexpr Text ProtocolModeTwo{"Protocol: Mode two", "模式: 模式二"};
// The account labels after a sign-in.
inline constexpr Text UserLabel{"UserName：", "用户名："};
inline constexpr Text Disconnected{"Disconnected", "未连接"};
inline constexpr Text LocalIpLabel{"Local IP：", "本地IP为："};
// A settings file found damaged: %1 the file, %2 where the original was kept.
inline constexpr Text SettingsDamaged{
    "The settings file %1 was damaged. The settings that could be read were kept, and the "
    "original was saved as %2. Please check your settings (Advanced settings).",
    "设置文件 %1 已损坏。能读出的设置已保留，原文件另存为 %2。请在“高级设置”中检查您的设置。"};
inline constexpr Text SettingsDamagedUnsaved{
    "The settings file %1 is damaged and could not be copied aside. The settings that could be "
    "read apply, but changes to them are not saved until the file is repaired or removed.",
    "设置文件 %1 "
    "已损坏且无法另存。能读出的设置仍然有效，但在修复或删除该文件之前，对设置的更改不会被保存。"};
} // namespace msg

} // namespace qv::app
