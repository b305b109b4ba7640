// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_dialog_texts.h"

namespace qv::app {

namespace {

// Each entry names a control by its objectName and gives its English and Simplified Chinese text;
// the interval captions (sLabel1, sLabel3) add a third string with a half-width colon, which
// Traditional Chinese is made from instead of the full-width Simplified text. The two "seconds"
// labels and the two cleaning checkboxes need separate entries with the same text, because each
// control is looked up by its own name.
constexpr SettingsText kTexts[] = {
    {"sGroupBox1", {"Auto Change IP setting", "自动换IP"}},
    {"aclcheck", {"Enable Auto Change IP", "启用自动换IP"}},
    {"sLabel1", {"Interval:", "时间间隔为："}, "时间间隔为:"},
    {"sLabel2", {"seconds", "秒"}},
    {"sLabel4", {"seconds", "秒"}},
    // The cleaning works on the client's built-in browser.
    {"acldelcheck",
     {"Clean built-in browser cache and Cookies on IP change",
      "换IP时自动清理内置浏览器缓存和Cookies"}},
    {"shortcutdelcheck",
     {"Clean built-in browser cache and Cookies on IP change",
      "换IP时自动清理内置浏览器缓存和Cookies"}},
    {"sGroupBox2", {"Change Line Hotkey setting", "手工换IP热键设置"}},
    {"shortcutkeycheck", {"Enable Hotkey", "启用手工换IP热键"}},
    {"sButton1", {"OK", "确认"}},
    {"sButton2", {"Cancel", "取消"}},
    {"sGroupBox3", {"Auto Redial", "自动断线重拨"}},
    {"redialcheck", {"Enable auto redial", "启用断线自动重拨"}},
    {"sLabel3", {"redial interval:", "重拨间隔时间："}, "重拨间隔时间:"},
    {"sGroupBox4", {"Other", "其它"}},
    {"taskmincheck", {"Minimized to the tray After successful", "连接成功后最小化到任务栏"}},
    {"sGroupBox5", {"DNS Settings", "DNS设置"}},
    {"sRadioButton1", {"Maintain the current DNS settings", "保持当前DNS设置"}},
    {"sRadioButton2", {"Recover the local default DNS settings", "恢复默认本地DNS设置"}},
    {"sRadioButton3", {"Set to GoogleDNS(8.8.8.8,8.8.4.4)", "设置为GoogleDNS(8.8.8.8,8.8.4.4)"}},
    {"sRadioButton4",
     {"Set to OpenDNS(208.67.222.222,208.67.220.220)",
      "设置为OpenDNS(208.67.222.222,208.67.220.220)"}},
    {"sRadioButton5",
     {"Set to security DNS(114.114.114.119,114.114.115.119)",
      "设置为安全DNS(114.114.114.119,114.114.115.119)"}},
    {"sRadioButton6", {"Custom setting:", "手工设置为:"}},
};

} // namespace

// Hands out the whole static table; it lives for the entire program, so callers may keep the span
// as long as they like.
std::span<const SettingsText> settingsDialogTexts()
{
    // The array converts to a span covering all of its entries, so adding a row needs no other
    // change here.
    return kTexts;
}

} // namespace qv::app
