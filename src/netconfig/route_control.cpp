// SPDX-License-Identifier: GPL-3.0-or-later
#include "netconfig/route_control.h"

#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "common/text_helpers.h"
#include "netconfig/ip_tables.h"
#include "netconfig/ip_text.h"
#include "platform/iphelper.h"

#include <QComboBox>
#include <QLabel>
#include <QLoggingCategory>

namespace qv::netconfig {

namespace {

Q_LOGGING_CATEGORY(lcNetconfig, "qv.netconfig")

// The texts of the route control.
struct RouteTexts
{
    Text addRefused;
    Text removeRefused;
};
const RouteTexts kTexts = {
    {"No permission to change the routing table: the direct route for the service was not "
     "added.",
     "没有修改路由表的权限，服务器直连路由未能添加。"},
    {"No permission to change the routing table: the direct route for the service was not "
     "removed.",
     "没有修改路由表的权限，服务器直连路由未能删除。"},
};

// The destination of an element that may be added or removed. A text that does not name a
// host would read as 0.0.0.0 (or some other network) and make delroutes take away the default
// route, so such an element takes no part.
bool takesPart(const Tmyrouter& router)
{
    return !router.destionation.isEmpty() && isHostAddress(router.destionation);
}

} // namespace

RouteControl::RouteControl(AppState& state, Prompt& prompt, platform::IpHelper& ip,
                           RouteWidgets widgets, QObject* parent)
  : QObject(parent)
  , m_state(state)
  , m_prompt(prompt)
  , m_ip(ip)
  , m_widgets(widgets)
  , m_routerlist(kRouterListSize)
{
    if (m_widgets.routetype != nullptr) {
        connect(m_widgets.routetype, &QComboBox::currentIndexChanged, this,
                &RouteControl::routetypeChange);
    }
}

Status RouteControl::routetypeChange()
{
    if (m_widgets.routetype != nullptr && m_widgets.routetype->currentIndex() != 0) {
        return success();
    }
    return setglobalroute();
}

Status RouteControl::setglobalroute()
{
    for (Tmyrouter& router : m_routerlist) {
        router.destionation.clear();
    }
    QStringList lines;
    RouteLines(m_ip, &lines);
    if (lines.isEmpty()) {
        return Error{-1, "the routing table gave no line"};
    }
    // The first line is the lowest destination, normally the default route. An empty table
    // gives the line "no entries.", which names no next hop: then there is no gateway either.
    const QString gateway =
        StripSpaces(SplitFields(lines.first(), QStringLiteral("|"), 10).value(2));
    if (gateway.isEmpty()) {
        return Error{-1, "the routing table holds no route"};
    }
    Tmyrouter& first = m_routerlist.front();
    first.destionation = m_state.BypassAddress;
    first.mask = QStringLiteral("255.255.255.255");
    first.gateway = gateway;
    return success();
}

void RouteControl::addroutes()
{
    if (!LoadIpHelper(m_ip)) {
        return;
    }
    auto table = m_ip.routes();
    if (!table || table.value().empty()) {
        return;
    }
    const platform::RouteEntry pattern = table.value().front();
    const Tmyrouter& first = m_routerlist.front();
    if (first.destionation.isEmpty()) {
        return;
    }

    std::uint32_t ifIndex = kUnknownInterfaceIndex;
    QStringList arp;
    ArpLines(m_ip, &arp);
    for (const QString& line : arp) {
        const QStringList fields = SplitFields(line, QStringLiteral("|"), 5);
        if (StripSpaces(fields.value(2)) == first.gateway) {
            bool ok = false;
            const std::uint32_t index = StripSpaces(fields.value(0)).trimmed().toUInt(&ok, 16);
            if (ok) {
                ifIndex = index;
            }
            break;
        }
    }

    bool refused = false;
    for (const Tmyrouter& router : m_routerlist) {
        if (!takesPart(router)) {
            if (!router.destionation.isEmpty()) {
                qCWarning(lcNetconfig)
                    << "no route for" << router.destionation << ": not an address";
            }
            continue;
        }
        platform::RouteEntry row = pattern;
        row.destination = ParseIp(router.destionation);
        row.mask = ParseIp(router.mask);
        row.nextHop = ParseIp(router.gateway);
        row.ifIndex = ifIndex;
        const platform::RouteStatus result = m_ip.createRoute(row);
        if (!result) {
            refused = refused || result.error().accessDenied;
            qCWarning(lcNetconfig)
                << "route to" << router.destionation
                << "not added:" << QString::fromStdString(result.error().message);
        }
    }
    if (refused) {
        reportRefusal(true);
    }
}

void RouteControl::removeLoadedRoutes()
{
    if (!m_state.RoutesLoaded) {
        return;
    }
    delroutes();
    m_state.RoutesLoaded = false;
}

void RouteControl::delroutes()
{
    if (!LoadIpHelper(m_ip)) {
        return;
    }
    auto table = m_ip.routes();
    if (!table) {
        return;
    }
    bool refused = false;
    for (const platform::RouteEntry& row : table.value()) {
        for (const Tmyrouter& router : m_routerlist) {
            if (!takesPart(router) || ParseIp(router.destionation) != row.destination) {
                continue;
            }
            const platform::RouteStatus result = m_ip.deleteRoute(row);
            if (!result) {
                refused = refused || result.error().accessDenied;
                qCWarning(lcNetconfig)
                    << "route to" << router.destionation
                    << "not removed:" << QString::fromStdString(result.error().message);
            }
        }
    }
    if (refused) {
        reportRefusal(false);
    }
}

void RouteControl::sButton3Click()
{
    if (!LoadIpHelper(m_ip) || !m_ip.routes()) {
        return;
    }
    QStringList lines;
    AdapterLines(m_ip, &lines);
    const QString caption = applicationTitle(m_state.LanguageCode);
    for (const QString& line : lines) {
        m_prompt.message(caption, SplitFields(line, QStringLiteral("|"), 5).value(0));
    }
}

void RouteControl::reportRefusal(bool adding)
{
    if (m_widgets.statuslabel != nullptr) {
        m_widgets.statuslabel->setText(
            pickText(m_state.LanguageCode, adding ? kTexts.addRefused : kTexts.removeRefused));
    }
}

} // namespace qv::netconfig
