// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"

namespace qv::catalogue::latency_text {

// Captions of the batch button (`btn_speed`): idle and running.
inline constexpr Text BatSpeed{"Bat Speed", "批量测速"};
inline constexpr Text PauseSpeed{"Pause Speed", "暂停测速"};
// The delay of a line whose echo failed in a batch.
inline constexpr Text EchoFailed{"Unknown", "禁ping"};
// The single test finds no value for the current line.
inline constexpr Text NoLineValue{"Error occurred, please close the program to run",
                                  "发生错误，请关闭程序再重新运行"};
// A reply of the single test arrives while no line is chosen.
inline constexpr Text ReplyWithoutLine{"The error occurred, please retry",
                                       "发生错误，请关闭程序再重新运行"};
// The speed-test window.
inline constexpr Text FormTitle{"Test Speed", "速度测试"};
inline constexpr Text RetryTest{"Retry Test", "重新测试"};
// The system lets the program open no ICMP socket, so nothing can be measured.
inline constexpr Text CannotMeasure{
    "Delays cannot be measured: this system does not let the program send ICMP echo requests. "
    "Start it as root or with the CAP_NET_RAW capability, or add its group to "
    "net.ipv4.ping_group_range.",
    "无法测速：系统不允许本程序发送 ICMP 回显请求。请以 root 身份或带 CAP_NET_RAW 权限运行本程序，"
    "或将其用户组加入 net.ipv4.ping_group_range。"};

// Texts of the reply lines of the single test (the same in every language).
inline constexpr const char* kTimedOutLine = "Request timed out.";

} // namespace qv::catalogue::latency_text
