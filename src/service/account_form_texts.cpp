// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/account_form_texts.h"

namespace qv::service {

namespace {

// Each entry pairs a control's objectName with its two texts. applyTexts looks the control up by
// that name in the window being shown, so an entry that matches no control is skipped. There is no
// sLabel4 entry, so the full-name caption keeps the text its constructor sets.
constexpr NamedText kRegistration[] = {
    {"sLabel1", {"UserName:", "用户名:"}},
    {"sLabel2", {"Password:", "密码:"}},
    {"sLabel3", {"Confirm Password:", "确认密码:"}},
    {"sLabel5", {"Phone:", "电话:"}},
    {"sLabel6", {"E-Mail:", "邮箱:"}},
    {"sLabel8", {"QQ/MSN:", "QQ/MSN:"}},
    {"sLabel7", {"Address:", "地址:"}},
    {"sLabel9", {"The above 4 at least need to fill in 1", "这四项联系信息至少要填写一项"}},
    {"sButton1", {"Submit", "注册"}},
    {"sButton2", {"Cancel", "取消"}},
};

// The same names (sLabel1, sButton1 and so on) repeat across tables; each name points at a control
// only within its own window.
constexpr NamedText kTopUp[] = {
    {"sLabel1", {"UserID:", "用户名:"}},    {"sLabel2", {"Password:", "密码:"}},
    {"sLabel3", {"Card ID:", "充值卡号:"}}, {"sLabel4", {"Card Password:", "充值密码:"}},
    {"sButton1", {"Submit", "充值"}},       {"sButton2", {"Cancel", "取消"}},
    {"sButton3", {"Top Up", "在线直充"}},   {"sButton4", {"Buy Card", "购买充值卡"}},
};

constexpr NamedText kPasswordChange[] = {
    {"sLabel1", {"UserID:", "用户名:"}},       {"sLabel2", {"Password:", "旧密码:"}},
    {"sLabel3", {"New Password:", "新密码:"}}, {"sLabel4", {"Confirm Password:", "确认密码:"}},
    {"sButton1", {"Submit", "修改"}},          {"sButton2", {"Cancel", "取消"}},
};

} // namespace

// The span points at a namespace-scope array, so it stays valid for as long as the window holds
// it.
WindowTexts registrationTexts()
{
    return {{"Register", "帐户注册"}, kRegistration};
}

WindowTexts topUpTexts()
{
    return {{"Top Up by Pre-paid cards", "帐户充值"}, kTopUp};
}

WindowTexts passwordChangeTexts()
{
    return {{"Update Password", "修改密码"}, kPasswordChange};
}

} // namespace qv::service
