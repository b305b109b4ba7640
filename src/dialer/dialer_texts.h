// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"

// The texts of connecting, watching and disconnecting, in English and Simplified Chinese.
namespace qv::dialer::text {

// The English and Chinese versions give the same advice: close the program and run it again.
// Neither offers a way to recover inside the running program.
inline constexpr Text LineValueMissing{"Error occurred, please close the program to run",
                                       "发生错误，请关闭程序再重新运行"};
// The panel and label forms differ only in the English dots, four here and three in
// ConnectingLabel. The Chinese text is the same in both, so a change to one form does not carry
// over to the other.
inline constexpr Text ConnectingPanel{"Connecting....", "正在建立连接"};
inline constexpr Text ConnectingLabel{"Connecting...", "正在建立连接"};
// Ends in its own colon, a full-width one in the Chinese text, so whatever follows needs no extra
// separator.
inline constexpr Text LinePrefix{"Line:", "连接线路："};
// Two numbered points separated by a blank line (\r\n\r\n). The Chinese text says more than the
// English: it calls this the computer's first use of L2TP and says the setting starts once the box
// is confirmed.
inline constexpr Text L2tpFirstUse{
    "1、Setting L2TP parameters, please wait for 10 seconds\r\n\r\n"
    "2、If there is a special problem, please restart your computer",
    "1、此台电脑是第一次使用L2TP模式，点击确定后将自动进行必要的参数设置，请稍等10秒左右\r\n\r\n"
    "2、如果导致您的网络断线或无法成功连接，请重新启动电脑再试"};
// The status form of the first point of L2tpFirstUse. The trailing dots mark a setting that is
// still running.
inline constexpr Text L2tpSetting{"Setting L2TP parameters, please wait for 10 seconds...",
                                  "正在进行L2TP设置，请稍等10秒左右......"};
// The fallback it announces is PPTP, which DialChoice calls mode one.
inline constexpr Text L2tpUnsupported{
    "System error, does not support L2TP, will be linked with PPTP",
    "系统出错，不支持L2TP，将以PPTP模式连接"};
// The advice when the dial's entry cannot be written: what to check on this system.
inline constexpr Text ConnectionAdvice{
    "Unable to establish a connection, please try one or more of the following operation:\r\n\r\n"
    "1、Your computer is the first use of L2TP protocol to login, please reboot your "
    "computer.\r\n\r\n"
    "2、Check that the client may write its settings folder (~/.config/qvclient) and that the "
    "disk is not full\r\n\r\n"
    "3、Check that the network helper qvnetd is installed and the system bus runs, or ask the "
    "administrator to allow this user to dial\r\n\r\n"
    "4、To reopen the client software",
    "无法建立连接，请您尝试以下其中一种或多种操作:\r\n\r\n"
    "1、您的电脑是第一次使用L2TP协议登录，请您重新启动电脑即可\r\n\r\n"
    "2、请检查客户端能否写入它的设置文件夹（~/.config/qvclient），以及磁盘是否已满\r\n\r\n"
    "3、请检查网络助手服务 qvnetd 已经安装并且系统总线正在运行，或请管理员允许此用户拨号\r\n\r\n"
    "4、关闭客户端后重新打开"};
// The preparation of L2TP: the daemons of the tunnel are restarted so that the parameter counts.
inline constexpr Text L2tpForceQuestion{"Will force L2TP settings ?",
                                        "确定要强制生效L2TP的设置吗？"};
// Pairs with kL2tpForcedTraditional below. A change to the Chinese wording here does not reach the
// Traditional Chinese box.
inline constexpr Text L2tpForced{"Have finished setting!\r\n\r\nTry to connect",
                                 "强制生效OK!\r\n\r\n尝试继续连接"};
// The Traditional Chinese box says it in other words (converted when shown).
inline constexpr const char* kL2tpForcedTraditional = "强制生效完成,尝试继续连接";
// Names the same three IPsec service packages in both languages. It limits only the L2TP
// connections that need IPsec.
inline constexpr Text NoIpsecService{
    "No IPsec service is installed (strongswan-starter, strongswan or ipsec): L2TP connections "
    "that need IPsec cannot be made on this computer.",
    "没有安装IPsec服务（strongswan-starter、strongswan 或 ipsec）：此电脑无法建立需要IPsec的L2TP"
    "连接。"};
// Unlike NoIpsecService, this text rules out every L2TP connection on the computer, not only the
// ones that use IPsec.
inline constexpr Text NoL2tpService{
    "The L2TP service xl2tpd is not installed: L2TP connections cannot be made on this computer.",
    "没有安装L2TP服务 xl2tpd：此电脑无法建立L2TP连接。"};
// %1 the service, %2 the reason.
inline constexpr Text ServiceNotRestarted{"The service %1 could not be restarted: %2",
                                          "无法重新启动服务 %1：%2"};
// %1 the reason.
inline constexpr Text ServiceManagerUnreachable{
    "The services of the L2TP tunnel were not restarted: the system's service manager cannot be "
    "asked (%1).",
    "没有重新启动L2TP隧道的服务：无法访问系统的服务管理器（%1）。"};
// A prefix for an error number. The English version ends in a colon; the Chinese version has none.
inline constexpr Text DialStartError{"Error cole:", "错误代码"};
// The Chinese text also blames a busy server and suggests another line, while the English one only
// suggests trying again.
inline constexpr Text NetworkPoor{"network quality is poor, please try connecting again or try "
                                  "again later",
                                  "服务器繁忙或此时网络质量差，请更换线路或稍后再试"};
inline constexpr Text NoLineInformation{"Unable to query the server line information, please try "
                                        "connecting again or try again later.",
                                        "无法向服务器查询线路信息，请重新尝试连接或稍后再试."};

// As with the connecting pair, the label and panel share their English text and differ only in
// Chinese, where the panel names the server.
inline constexpr Text ConnectedLabel{"Connected", "连接成功"};
inline constexpr Text ConnectedPanel{"Connected", "服务器连接成功"};
// A shorter, separate prefix from DialStartError, with a full-width colon in Chinese.
inline constexpr Text ErrorPrefix{"Error:", "错误："};
// In English this is a fragment without a subject; only the Chinese version names the server and
// forms a whole sentence.
inline constexpr Text ServerNotAuthenticated{"cannot be authenticated", "服务器无法进行身份验证"};
inline constexpr Text BadCredentials{"Username or password cannot be verified",
                                     "用户名和密码无法验证"};
inline constexpr Text NetworkLimited{"May your network to limit or the line fault",
                                     "可能您的网络有限制或此线路存在故障"};
inline constexpr Text SystemFault{"System fault, please open the client or restart the computer",
                                  "系统故障，请重新打开客户端或重新启动电脑"};
// Like NoAnswerInTime, it asks for another line, so the user is pointed away from the line rather
// than the computer.
inline constexpr Text ReplaceLine{"Unable to connect, please replace the line",
                                  "无法连接，请更换线路"};
// A dial that failed on this computer (no rights, the dialing program failed, the routes or the
// entry could not be set): changing the line does not help.
inline constexpr Text LocalFailure{
    "This computer failed to make the connection, please check the computer or restart the client",
    "本机建立连接失败，请检查电脑或重新打开客户端"};
inline constexpr Text NoAnswerInTime{"Unable to connect, please replace the other line retry",
                                     "不能连接，请更换其它线路再试"};
// Dials made through the network helper.
inline constexpr Text HelperUnreachable{
    "The network helper cannot be reached: it is not installed, or the system bus does not run",
    "无法连接网络助手服务：它没有安装，或者系统总线没有运行"};
// The helper was reached but turned the user down; HelperUnreachable covers the case where it
// gives no answer at all.
inline constexpr Text HelperRefused{
    "This user may not dial: the network helper refused, ask the administrator to allow it",
    "此用户无权拨号：网络助手服务拒绝了请求，请联系管理员授权"};
// Offers PPTP, mode one in DialChoice, as the way out when xl2tpd is missing.
inline constexpr Text L2tpNotInstalled{
    "L2TP (mode two) needs xl2tpd, which is not installed: install the package xl2tpd, or use "
    "PPTP (mode one)",
    "L2TP（模式二）需要 xl2tpd，本机没有安装：请安装 xl2tpd 软件包，或改用PPTP（模式一）"};
// Why a dial could not start, in the interface language.
inline constexpr Text StartDialerMissing{
    "The PPP dialing programs (pppd and pptp) are not installed on this computer",
    "本机没有安装PPP拨号程序（pppd 和 pptp）"};
// Names two ways out: dialing through the network helper, or running as administrator.
inline constexpr Text StartNotPermitted{
    "This computer failed: the PPP dialing program lacks the rights it needs (let the network "
    "helper dial, or run as administrator)",
    "本机出错：PPP拨号程序没有所需的权限（请通过网络助手服务拨号，或以管理员身份运行）"};
inline constexpr Text StartDialerFailed{"This computer failed: the PPP dialing program stopped "
                                        "with an error, or the routes could not be set",
                                        "本机出错：PPP拨号程序出错退出，或无法设置路由"};
// The only Start text that blames the line instead of this computer; its Chinese version also asks
// for another line.
inline constexpr Text StartBadServer{"The server address of the line is not usable",
                                     "此线路的服务器地址无法使用，请更换线路"};
inline constexpr Text StartEntryStore{"This computer failed: the dial's settings could not be "
                                      "written or read",
                                      "本机出错：无法写入或读取拨号设置"};
inline constexpr Text StartBadEntryName{"This computer failed: the dial's name is not valid",
                                        "本机出错：拨号名称无效"};
inline constexpr Text StartEntryMissing{"This computer failed: the dial's settings are missing",
                                        "本机出错：拨号设置不存在"};
// Says that no VPN connection can be made on this computer at all, whatever line is chosen.
inline constexpr Text StartNoPpp{
    "This computer failed: the PPP device cannot be opened (the system has no kernel PPP "
    "support), so no VPN connection can be made here",
    "本机出错：无法打开PPP设备（系统内核不支持PPP），此电脑无法建立VPN连接"};
// Describes the connection's own state, dialing or up, rather than a failure.
inline constexpr Text StartAlreadyDialing{"This connection is already being dialed or is connected",
                                          "此连接正在拨号或已经连接"};
// Any other code (%1).
inline constexpr Text StartOther{"The dial could not start (error %1)", "无法开始拨号（错误 %1）"};
// TrafficTime below starts with two spaces in both languages, which sets it apart from whatever
// stands before it.
inline constexpr Text TrafficData{"Data:", "已加速:"};
inline constexpr Text TrafficTime{"  Time:", "  在线时间:"};
// Ends in an ASCII colon in both languages, unlike the full-width colon in LinePrefix's Chinese
// text.
inline constexpr Text NoticeUserName{"UserName:", "用户名:"};

// Lower case with four dots in English, marking a disconnect that is still under way.
inline constexpr Text Disconnecting{"disconnecting....", "正在断开"};
// The panel and label forms of the disconnected state: they match in English apart from spelling,
// but their Chinese wordings differ.
inline constexpr Text DisconnectedPanel{"Disconnected", "连接已断开"};
inline constexpr Text DisconnectedLabel{"Disconected", "连接已经断开"};

} // namespace qv::dialer::text
