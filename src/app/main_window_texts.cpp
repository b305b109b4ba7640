// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window_texts.h"

namespace qv::app {

namespace {

// Switched by the interface language. The window caption follows the application title.
constexpr NamedText kTexts[] = {
    {"sLabel2", {"Area:", "地区:"}},
    {"sLabel3", {"Line:", "线路:"}},
    {"sLabel4", {"Protocol:", "模式:"}},
    {"sLabel5", {"Route:", "路由:"}},
    {"routetype", {"global", "全局加速"}},
    {"sCheckBox1", {"128bit Encryption", "增强加密"}},
    {"btn_speed", {"Bat Speed", "批量测速"}},
    {"cesu", {"Speed test", "单个测速"}},
    {"statuslabel", {"Disconnected", "未连接"}},
    {"protocollabel", {"Protocol: Mode one", "模式: 模式一"}},
    {"N2", {"User Management", "用户管理"}},
    {"N11", {"Register", "用户注册"}},
    {"N3", {"Top Up", "用户充值"}},
    {"N4", {"Update Password", "修改密码"}},
    {"H1", {"Help", "使用帮助"}},
    {"V1", {"Tutorial", "使用教程"}},
    {"A1", {"FAQ", "常见问题"}},
    {"N12", {"Readme", "用户须知"}},
    {"N13", {"News", "新闻公告"}},
    {"N1", {"About", "关于"}},
    {"N8", {"About", "关于"}},
    {"O1", {"Refresh line", "刷新线路"}},
    {"N14", {"Refresh line", "刷新线路"}},
    {"N15", {"Advanced settings", "高级设置"}},
    {"N16", {"Advanced settings", "高级设置"}},
    {"N17", {"Speed test", "单个测速"}},
    {"N18", {"Connect", "启动连接"}},
    {"btn_conn", {"Connect", "启动连接"}},
    {"N19", {"copy line name", "复制线路名称"}},
    {"N9", {"Show Main Window", "显示主界面"}},
    {"N7", {"Exit", "退出"}},
    {"btn_disconn", {"Disconnect", "断开连接"}},
    {"linenamesearch", {"Search", "搜索"}},
};

// Texts the window is created with.
constexpr NamedText kDesignTexts[] = {
    {"sLabel2", {"地区:", "地区:"}},
    {"sLabel3", {"线路:", "线路:"}},
    {"sLabel4", {"模式:", "模式:"}},
    {"sLabel5", {"路由:", "路由:"}},
    {"rb_pptp", {"模式一", "模式一"}},
    {"rb_lp2p", {"模式二", "模式二"}},
    {"sCheckBox1", {"增强加密", "增强加密"}},
    {"cesu", {"单个测速", "单个测速"}},
    {"btn_speed", {"批量测速", "批量测速"}},
    {"linenamesearch", {"搜索", "搜索"}},
    {"btn_conn", {"启动连接", "启动连接"}},
    {"btn_disconn", {"断开连接", "断开连接"}},
    {"statuslabel", {"未连接", "未连接"}},
    {"protocollabel", {"协议：PPTP", "协议：PPTP"}},
    {"sButton1", {"加载路由表", "加载路由表"}},
    {"sButton2", {"删除路由表", "删除路由表"}},
    {"sButton3", {"查看网卡", "查看网卡"}},
    {"N2", {"帐户管理", "帐户管理"}},
    {"N11", {"帐户注册", "帐户注册"}},
    {"N3", {"帐户充值", "帐户充值"}},
    {"N4", {"修改密码", "修改密码"}},
    {"N10", {"登录查询", "登录查询"}},
    {"H1", {"使用帮助", "使用帮助"}},
    {"V1", {"使用教程", "使用教程"}},
    {"A1", {"常见问题", "常见问题"}},
    {"N12", {"用户须知", "用户须知"}},
    {"N13", {"新闻公告", "新闻公告"}},
    {"N1", {"关于", "关于"}},
    {"O1", {"刷新线路", "刷新线路"}},
    {"N14", {"刷新线路", "刷新线路"}},
    {"L2TPQ1", {"L2TP强制生效", "L2TP强制生效"}},
    {"N15", {"高级设置", "高级设置"}},
    {"onechangeline", {"一键换IP", "一键换IP"}},
    {"N9", {"显示主界面", "显示主界面"}},
    {"N7", {"退出", "退出"}},
    {"N5", {"连接", "连接"}},
    {"N6", {"断开", "断开"}},
    {"N16", {"高级设置", "高级设置"}},
    {"N8", {"关于", "关于"}},
    {"N17", {"单个测速", "单个测速"}},
    {"N18", {"启用连接", "启用连接"}},
    {"N19", {"复制线路名称", "复制线路名称"}},
};

} // namespace

// Gives the texts that switch with the interface language. Each entry pairs a widget's objectName
// with one text per language. The span views a constexpr array with static storage duration, so
// callers may keep it for the whole run. Its entries come in the table's order.
std::span<const NamedText> mainWindowTexts()
{
    // The array converts to a span of its exact length, so adding an entry to kTexts needs no
    // change here.
    return kTexts;
}

// Gives the texts the window is created with. Each entry holds the same text in both language
// slots. The table also names widgets that kTexts lacks, such as rb_pptp, sButton1, L2TPQ1 and
// onechangeline.
std::span<const NamedText> mainWindowDesignTexts()
{
    // Like mainWindowTexts, the span refers to the static table itself, so its entries stay valid
    // for the whole run.
    return kDesignTexts;
}

} // namespace qv::app
