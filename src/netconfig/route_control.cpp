// SPDX-License-Identifier: GPL-3.0-or-later
#include "netconfig/route_control.h"

#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "common/text_helpers.h"
#include "netconfig/ip_tables.h"
#include "netconfig/ip_text.h"
#include "platform/iphelper.h"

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
// host would read as 0.0.0.0 (or some other network) and make removeBypassRoutes take away the
// default route, so such an element takes no part.
bool takesPart(const BypassRoute& router)
{
    return !router.destination.isEmpty() && isHostAddress(router.destination);
}

} // namespace

// The route list is sized once here and this class never resizes it; front() in recordBypassRoute
// and addBypassRoutes relies on that.
RouteControl::RouteControl(AppState& state, Prompt& prompt, platform::IpHelper& ip, QObject* parent)
  : QObject(parent)
  , m_state(state)
  , m_prompt(prompt)
  , m_ip(ip)
  , m_routeList(kRouterListSize)
{
}

Status RouteControl::onRouteModeChanged(int mode)
{
    // Only mode 0 records a bypass route; any other mode succeeds and leaves the list as it was.
    if (mode != 0) {
        return success();
    }
    return recordBypassRoute();
}

Status RouteControl::recordBypassRoute()
{
    // Clearing first means a failure below leaves no element that takes part, so a later add or
    // remove does nothing.
    for (BypassRoute& router : m_routeList) {
        router.destination.clear();
    }
    QStringList lines;
    RouteLines(m_ip, &lines);
    // RouteLines leaves the list empty when the facility is not ready or the table cannot be read.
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
    BypassRoute& first = m_routeList.front();
    first.destination = m_state.service.bypassAddress;
    first.mask = QStringLiteral("255.255.255.255");
    first.gateway = gateway;
    return success();
}

void RouteControl::addBypassRoutes()
{
    if (!LoadIpHelper(m_ip)) {
        return;
    }
    auto table = m_ip.routes();
    if (!table || table.value().empty()) {
        return;
    }
    // Fields the route list does not supply, such as kind, origin and metric, are copied from the
    // first row of the live table.
    const platform::RouteEntry pattern = table.value().front();
    const BypassRoute& first = m_routeList.front();
    // The first destination stays empty until recordBypassRoute fills it, and until then nothing
    // is added.
    if (first.destination.isEmpty()) {
        return;
    }

    // The interface index comes from the gateway's ARP entry. With no matching entry, or one whose
    // index does not parse, the fixed unknown index is used.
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
    for (const BypassRoute& router : m_routeList) {
        // Elements with an empty destination are skipped silently; only a non-empty text that is
        // not a host address is logged.
        if (!takesPart(router)) {
            if (!router.destination.isEmpty()) {
                qCWarning(lcNetconfig)
                    << "no route for" << router.destination << ": not an address";
            }
            continue;
        }
        platform::RouteEntry row = pattern;
        row.destination = ParseIp(router.destination);
        row.mask = ParseIp(router.mask);
        row.nextHop = ParseIp(router.gateway);
        row.ifIndex = ifIndex;
        const platform::RouteStatus result = m_ip.createRoute(row);
        if (!result) {
            // Only a denial of access reaches the user; other failures are only logged.
            refused = refused || result.error().accessDenied;
            qCWarning(lcNetconfig)
                << "route to" << router.destination
                << "not added:" << QString::fromStdString(result.error().message);
        }
    }
    if (refused) {
        reportRefusal(true);
    }
}

void RouteControl::removeLoadedRoutes()
{
    // Removal runs only when routes were loaded, and the flag is cleared afterwards whatever the
    // outcome, so a second call does nothing.
    if (!m_state.dial.routesLoaded) {
        return;
    }
    removeBypassRoutes();
    m_state.dial.routesLoaded = false;
}

void RouteControl::removeBypassRoutes()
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
        for (const BypassRoute& router : m_routeList) {
            // Matching is by destination alone: every table row to a listed host is deleted,
            // whatever its mask or next hop, and the whole table row is passed to deleteRoute.
            if (!takesPart(router) || ParseIp(router.destination) != row.destination) {
                continue;
            }
            const platform::RouteStatus result = m_ip.deleteRoute(row);
            if (!result) {
                refused = refused || result.error().accessDenied;
                qCWarning(lcNetconfig)
                    << "route to" << router.destination
                    << "not removed:" << QString::fromStdString(result.error().message);
            }
        }
    }
    if (refused) {
        reportRefusal(false);
    }
}

void RouteControl::showAdapters()
{
    if (!LoadIpHelper(m_ip) || !m_ip.routes()) {
        return;
    }
    QStringList lines;
    AdapterLines(m_ip, &lines);
    const QString caption = applicationTitle(m_state.languageCode);
    for (const QString& line : lines) {
        // Shows one message per adapter line, including the two-space separators, each showing
        // only field 0 as SplitFields cuts the line at '|'.
        m_prompt.message(caption, SplitFields(line, QStringLiteral("|"), 5).value(0));
    }
}

void RouteControl::reportRefusal(bool adding)
{
    // Reports through the statusChanged signal rather than a prompt, with the wording picked for
    // the current language code.
    emit statusChanged(
        pickText(m_state.languageCode, adding ? kTexts.addRefused : kTexts.removeRefused));
}

} // namespace qv::netconfig
