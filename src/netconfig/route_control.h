// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"

#include <QObject>
#include <QString>
#include <vector>

class QComboBox;
class QLabel;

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
struct Tmyrouter
{
    QString destionation;
    QString mask;
    QString gateway;
};
using Tmyrouters = std::vector<Tmyrouter>;

// Number of elements the route list is given; the global mode fills the first only.
inline constexpr int kRouterListSize = 2000;

// The widgets the route control drives.
struct RouteWidgets
{
    QComboBox* routetype = nullptr; // routing mode; its one entry is the global mode
    QLabel* statuslabel = nullptr;  // where a refused route change is reported
};

// The bypass route: while the tunnel carries all traffic, one service address (BypassAddress)
// is routed through the local default gateway. The route list is filled at first show with the
// gateway of that moment, the route is added before a dial and removed at its end and at close.
// The callers keep RoutesLoaded. Also runs the hidden diagnostic that shows the adapters.
class RouteControl final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RouteControl)

public:
    RouteControl(AppState& state, Prompt& prompt, platform::IpHelper& ip, RouteWidgets widgets,
                 QObject* parent = nullptr);

    const Tmyrouters& routerlist() const { return m_routerlist; }

    // Change of the routing mode (and the first-show step): the first entry, the only one the
    // combo offers, runs setglobalroute; any other entry does nothing.
    Status routetypeChange();
    // Empties the list, then makes its first element the host route to BypassAddress through
    // the next hop of the first route line (the default gateway). Fails with the list empty
    // when the routing table gives no line.
    Status setglobalroute();
    // Adds every route of the list to the system's table, on the interface of the gateway's
    // ARP entry (65540 when there is none), copying the other fields from the first route.
    void addroutes();
    // Removes from the system's table every route whose destination is in the list, whatever
    // its mask, next hop or interface.
    void delroutes();
    // Removes the routes a connection added (when RoutesLoaded says so) and clears the mark:
    // what the close and a change of line run.
    void removeLoadedRoutes();
    // Hidden diagnostic: shows field 0 of every adapter line, one message box each.
    void sButton3Click();

private:
    void reportRefusal(bool adding);

    AppState& m_state;
    Prompt& m_prompt;
    platform::IpHelper& m_ip;
    RouteWidgets m_widgets;
    Tmyrouters m_routerlist;
};

} // namespace qv::netconfig
