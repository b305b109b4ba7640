// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/sign_in_texts.h"

#include <array>

namespace qv::service {

namespace {

// Each entry pairs a widget's object name with its English and Chinese text. chkstatus and Label3
// appear only in the design table, so applying this table leaves those two as they were created.
constexpr std::array kSignInTexts{
    NamedText{"sLabel1", {"UserName:", "用户名:"}},
    NamedText{"sLabel2", {"Password:", "密  码:"}},
    NamedText{"sLabel3", {"Language:", "语  言:"}},
    NamedText{"chkpass", {"save pass", "记住密码"}},
    NamedText{"sButton1", {"Register", "帐户注册"}},
    NamedText{"sButton2", {"Top Up", "帐户充值"}},
    NamedText{"sButton3", {"Website", "官方充值"}},
    NamedText{"sButton4", {"Service QQ", "客服QQ"}},
    NamedText{"btn_login", {"Login", "登  录"}},
    NamedText{"btn_exit", {"Cancel", "关  闭"}},
    NamedText{"sGroupBox1", {"Login", "登录"}},
};

// The window as it is created: only Chinese texts, some of them differing from the language
// table ("登  陆", "登陆").
constexpr std::array kDesignTexts{
    NamedText{"sLabel1", {"用户名:", "用户名:"}},
    NamedText{"sLabel2", {"密  码:", "密  码:"}},
    NamedText{"sLabel3", {"语  言:", "语  言:"}},
    NamedText{"chkpass", {"记住密码", "记住密码"}},
    NamedText{"chkstatus", {"断线重拨", "断线重拨"}},
    NamedText{"sButton1", {"帐户注册", "帐户注册"}},
    NamedText{"sButton2", {"帐户充值", "帐户充值"}},
    NamedText{"sButton3", {"官方充值", "官方充值"}},
    NamedText{"sButton4", {"客服QQ", "客服QQ"}},
    NamedText{"btn_login", {"登  陆", "登  陆"}},
    NamedText{"btn_exit", {"关  闭", "关  闭"}},
    NamedText{"sGroupBox1", {"登陆", "登陆"}},
    NamedText{"Label3", {"欢迎使用" QV_TITLE_CHINESE, "欢迎使用" QV_TITLE_CHINESE}},
};

} // namespace

// Views a static constexpr array, so the span stays valid for the whole run of the program.
std::span<const NamedText> signInTexts()
{
    return kSignInTexts;
}

// Both columns of every entry hold the same Chinese text. Applying it shows the window as created,
// whatever language is set.
std::span<const NamedText> signInDesignTexts()
{
    return kDesignTexts;
}

} // namespace qv::service
