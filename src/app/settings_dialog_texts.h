// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"

#include <span>

namespace qv::app {

// One text of the settings dialog: the control it belongs to (by objectName) and its two
// languages.
struct SettingsText
{
    const char* objectName;
    Text text;
    // The Chinese text that Traditional Chinese is made from, when it is not the Simplified
    // text (the interval captions take a half-width colon there).
    const char* traditionalSource = nullptr;
};

// The texts of the settings dialog, applied each time it is shown.
inline constexpr Text kSettingsCaption{"Advanced settings", "高级设置"};
std::span<const SettingsText> settingsDialogTexts();

// Hints shown in every language.
inline constexpr char kDnsFieldHint[] = "输入你想设置的DNS服务器IP地址，2个地址之间用逗号分开";
inline constexpr char kSecureDnsHint[] =
    "此DNS拦截钓鱼、病毒、木马等网站  增强网银、证券、购物、游戏、隐私信息安全";

// Messages of the settings dialog.
namespace settingsmsg {
inline constexpr Text DnsEmpty{"DNS IP can not be empty", "DNS IP不能为空"};
inline constexpr Text BothEnabled{"Auto redial and Auto Change IP cannot simultaneously enabled",
                                  "自动换IP和自动重拨不能同时启用"};
inline constexpr Text IntervalEmpty{"Interval can not be empty", "间隔时间不能为空"};
inline constexpr Text IntervalShort{"Interval Time cannot be less than 30 seconds",
                                    "间隔时间不能小于30秒"};
inline constexpr Text RedialEmpty{"auto redial Interval can not be empty",
                                  "自动重拨间隔时间不能为空"};
inline constexpr Text RedialShort{"auto redial Interval Time cannot be less than 15 seconds",
                                  "自动重拨间隔时间不能小于15秒"};
// An interval that is not a whole number; %1 is the text typed.
inline constexpr Text NotANumber{"'%1' is not a valid whole number of seconds",
                                 "“%1”不是有效的秒数（整数）"};
// The rotation hot key could not be registered; %1 is the key, %2 the system's reason.
inline constexpr Text HotKeyTaken{
    "The hot key %1 could not be registered: another program already uses this key. "
    "Choose another key.",
    "热键%1无法注册：该键已被其它程序占用，请选择其它按键。"};
inline constexpr Text HotKeyNoDisplay{
    "The hot key %1 could not be registered: there is no display to take global keys from.",
    "热键%1无法注册：没有可以接收全局热键的显示。"};
inline constexpr Text HotKeyFailed{"The hot key %1 could not be registered (%2).",
                                   "热键%1无法注册（%2）。"};
// The settings could not be written; %1 is the reason.
inline constexpr Text SaveFailed{"The settings could not be saved (%1); they apply until the "
                                 "program ends.",
                                 "设置无法保存（%1），仅在本次运行期间有效。"};
// The tooltip of the groups that cannot change while a connection is up.
inline constexpr Text LockedWhileConnected{
    "While the VPN is connected only the DNS setting can be changed; disconnect to change these.",
    "VPN 连接期间只能更改 DNS 设置；断开连接后才能更改这些设置。"};
// Said at start when the hot key works only while a window of the program has the focus.
inline constexpr Text HotKeyOwnWindowsOnly{
    "The desktop does not hand global keys to this program: the hot key %1 works only while a "
    "window of this program has the focus.",
    "当前桌面不向本程序提供全局热键：热键%1只在本程序的窗口获得焦点时有效。"};
// Shown in the dialog while the enabled hot key is not in effect.
inline constexpr Text HotKeyInactive{"Hot key not active: %1", "热键未生效：%1"};
} // namespace settingsmsg

} // namespace qv::app
