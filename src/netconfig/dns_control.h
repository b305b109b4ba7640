// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"
#include "netconfig/route_control.h"

#include <QString>

namespace qv {
struct AppState;
class Prompt;
namespace platform {
class Dns;
class IpHelper;
class Ras;
} // namespace platform
} // namespace qv

namespace qv::netconfig {

// The DNS servers the computer uses while on the VPN. The local adapter is the one whose first
// gateway is the default gateway recorded in the route list; the VPN adapter is the one that
// holds the tunnel's client address. At first show the local adapter's servers are remembered
// so that the settings dialog can put them back later.
//
// A DNS list is a text of addresses separated by commas ("8.8.8.8,8.8.4.4"); the text "aa"
// clears the adapter's configured servers, so its own servers (from its lease or the system's
// configuration) apply again. Nothing happens at all while the route list's first element has
// no destination. A change that the system refuses (no right to change DNS, a resolver
// configuration owned by another program, an address that is not one) is told to the user in a
// warning box here, changes nothing, and is returned, so a caller stops after it.
class DnsControl final
{
public:
    // The text that clears an adapter's configured servers.
    static inline const QString kClearText = QStringLiteral("aa");

    DnsControl(AppState& state, Prompt& prompt, platform::IpHelper& ip, platform::Ras& ras,
               platform::Dns& dns, const BypassRoutes& routeList);

    // First-show step: remembers the local adapter's servers. Once per run; errors are ignored.
    // Where configured servers can only be this program's (Dns::configuredAreOwn), they are
    // left out: the adapter's own servers are the ones remembered.
    void readLocalDns();
    // Sets the local adapter's servers; dnsChanged() becomes "2" unless the change failed.
    Status setLocalDns(const QString& servers);
    // Sets the VPN adapter's servers (nothing is written without a connection); dnsChanged()
    // becomes "2" unless the change failed.
    Status setVpnDns(const QString& servers);
    // The settings dialog's "local defaults": once a set operation has run, puts back what
    // readLocalDns remembered (kind "2"), or clears the local adapter's servers (kind "3").
    // The VPN adapter is not restored.
    Status restoreLocalDns();

    const QString& savedLocalDns() const { return m_savedLocalDns; }
    const QString& savedLocalDnsKind() const { return m_savedLocalDnsKind; }
    const QString& dnsChanged() const { return m_dnsChanged; }

private:
    bool routeListReady() const;
    // The key of the local adapter, or empty.
    QString localAdapter() const;
    QString vpnAdapter() const;
    Status write(const QString& adapter, const QString& servers);

    AppState& m_state;
    Prompt& m_prompt;
    platform::IpHelper& m_ip;
    platform::Ras& m_ras;
    platform::Dns& m_dns;
    const BypassRoutes& m_routeList;

    QString m_savedLocalDns;
    QString m_savedLocalDnsKind;
    QString m_dnsChanged;
};

} // namespace qv::netconfig
