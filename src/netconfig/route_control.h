// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"

#include <QObject>
#include <QString>
#include <vector>

namespace qv {
struct AppState;
class Prompt;
namespace platform {
class IpHelper;
}
} // namespace qv

namespace qv::netconfig {

// One route the client keeps outside the tunnel; dotted texts. An element takes part only when
// its destination is set.
struct BypassRoute
{
    QString destination;
    QString mask;
    QString gateway;
};
using BypassRoutes = std::vector<BypassRoute>;

// Number of elements the route list is given; the global mode fills the first only.
inline constexpr int kRouterListSize = 2000;

// The bypass route: while the tunnel carries all traffic, one service address
// (service.bypassAddress) is routed through the local default gateway. The route list is filled at
// first show with the gateway of that moment, the route is added before a dial and removed at its
// end and at close. The callers keep dial.routesLoaded. Also runs the hidden diagnostic that shows
// the adapters.
class RouteControl final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RouteControl)

public:
    RouteControl(AppState& state, Prompt& prompt, platform::IpHelper& ip,
                 QObject* parent = nullptr);

    const BypassRoutes& routeList() const { return m_routeList; }

    // Change of the routing mode (and the first-show step): mode 0, the global mode and the only
    // one the window offers, runs recordBypassRoute; any other mode does nothing.
    Status onRouteModeChanged(int mode);
    // Empties the list, then makes its first element the host route to service.bypassAddress
    // through the next hop of the first route line (the default gateway). Fails with the list empty
    // when the routing table gives no line.
    Status recordBypassRoute();
    // Adds every route of the list to the system's table, on the interface of the gateway's
    // ARP entry (65540 when there is none), copying the other fields from the first route.
    void addBypassRoutes();
    // Removes from the system's table every route whose destination is in the list, whatever
    // its mask, next hop or interface.
    void removeBypassRoutes();
    // Removes the routes a connection added (when dial.routesLoaded says so) and clears the mark:
    // what the close and a change of line run.
    void removeLoadedRoutes();
    // The hidden diagnostic (button `sButton3`): shows field 0 of every adapter line, one message
    // box each.
    void showAdapters();

signals:
    // A route change the system refused, for the status line.
    void statusChanged(const QString& text);

private:
    void reportRefusal(bool adding);

    AppState& m_state;
    Prompt& m_prompt;
    platform::IpHelper& m_ip;
    BypassRoutes m_routeList;
};

} // namespace qv::netconfig
