// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"
#include "service/sign_in_texts.h"

#include <span>

namespace qv::service {

// The texts of a window that follow the interface language: its caption and its controls.
struct WindowTexts
{
    Text caption;
    std::span<const NamedText> controls;
};

// The texts of the registration, top-up and password-change windows, applied each time the
// window is shown.
WindowTexts registrationTexts();
WindowTexts topUpTexts();
WindowTexts passwordChangeTexts();

// Messages of the three windows.
namespace formmsg {
inline constexpr Text NameEmpty{"The user name cannot be empty", "用户名不能为空"};
inline constexpr Text NameCharacters{
    "User name can only be letters and numbers or a combination of the two",
    "用户名只能为字母和数字或两者的组合"};
inline constexpr Text ConfirmEmpty{"Confirm Password can not be empty", "确认密码不能为空"};
inline constexpr Text Mismatch{"The two input password do not match", "输入的二次密码不一致"};

inline constexpr Text PasswordShort{"Need at least 6", "密码至少6位"};
inline constexpr Text ContactMissing{"The above 4 at least need to fill in 1",
                                     "联系信息至少要填写一项"};
inline constexpr Text RegistrationClosed{
    "Has stopped registration function, please contact customer service",
    "已经停止注册功能，请联系客服"};
inline constexpr Text NameTaken{"User name already exists, please re-enter a new name",
                                "用户名已经存在，请重新输入用户名"};
inline constexpr Text Registered{"Successfully registered", "注册成功"};
inline constexpr Text RegistrationFailed{"Registration failed, please try again",
                                         "注册失败，请再试"};

inline constexpr Text PasswordEmpty{"Password can not be empty", "密码不能为空"};
inline constexpr Text CardEmpty{"Card number can not be empty", "充值卡号不能为空"};
inline constexpr Text CardFormat{"Card number format is wrong", "充值卡号格式不对"};
inline constexpr Text CardPasswordEmpty{"Card password can not be empty", "充值卡密码不能为空"};
inline constexpr Text CardPasswordFormat{"Card password format is wrong", "充值卡密码格式不对"};
inline constexpr Text WrongAccount{
    "The user name or password is incorrect, please check and try again",
    "用户名或密码不对，请核对后再试"};
inline constexpr Text WrongCard{
    "The card number or password is incorrect, please check and try again",
    "充值卡号或密码不对，请核对后再试"};
inline constexpr Text CardExpired{"This card has expired, please check and try again",
                                  "此充值卡已过期，请核对后再试"};
inline constexpr Text Recharged{"Successfully recharged", "充值成功"};
inline constexpr Text RechargeFailed{"Recharge failed, please try again later",
                                     "充值失败，请稍后再试"};

inline constexpr Text OldPasswordEmpty{"Password cannot be empty", "旧密码不能为空"};
inline constexpr Text NewPasswordShort{"Need at least 6", "新密码至少6位"};
inline constexpr Text PasswordChanged{"Successfully updated", "修改成功"};
inline constexpr Text PasswordChangeFailed{"update failed, please try again later",
                                           "修改失败，请稍后再试"};

// A form that went out but got no whole answer in time: the service may have acted on it.
inline constexpr Text RegistrationUnknown{
    "The service did not answer in time; the account may have been created - try signing in",
    "服务器没有及时回应，帐户可能已经注册成功，请先尝试登录"};
inline constexpr Text RechargeUnknown{
    "The service did not answer in time; the card may have been used - check the account "
    "before trying again",
    "服务器没有及时回应，充值可能已经成功，请先核对帐户再试"};
inline constexpr Text PasswordChangeUnknown{
    "The service did not answer in time; the password may have been changed - try signing in "
    "with the new password",
    "服务器没有及时回应，密码可能已经修改，请先用新密码尝试登录"};

// When the desktop has no program that opens web pages.
inline constexpr Text PageNotOpened{
    "The web page could not be opened: no program for web addresses is installed.",
    "无法打开网页：系统中没有可以打开网址的程序。"};
} // namespace formmsg

} // namespace qv::service
