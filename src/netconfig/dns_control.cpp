// SPDX-License-Identifier: GPL-3.0-or-later
#include "netconfig/dns_control.h"

#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "common/text_helpers.h"
#include "netconfig/ip_tables.h"
#include "platform/dns.h"
#include "platform/ras.h"

#include <QLoggingCategory>
#include <QStringList>
#include <string>
#include <vector>

namespace qv::netconfig {

namespace {

Q_LOGGING_CATEGORY(lcDns, "qv.netconfig.dns")

const QString kChanged = QStringLiteral("2");
// Records which list m_savedLocalDns came from, so restoreLocalDns knows whether to write it back
// or to clear the adapter's servers.
const QString kKindConfigured = QStringLiteral("2");
const QString kKindFromDhcp = QStringLiteral("3");

// The texts of the DNS control.
struct DnsTexts
{
    Text notPermitted;
    Text managedElsewhere;
    Text badAddress;
    Text failed;
};
// The entries follow the field order of DnsTexts. In the second, third and fourth texts, %1
// receives the backend's message.
const DnsTexts kTexts = {
    {"Changing the DNS servers needs administrator rights (root or the CAP_NET_ADMIN "
     "capability). The DNS servers were not changed.",
     "修改DNS服务器需要管理员权限（root或CAP_NET_ADMIN权限），DNS服务器未作修改。"},
    {"The DNS servers of this computer are managed by another program (%1). The DNS servers "
     "were not changed.",
     "本机的DNS服务器由其他程序管理（%1），DNS服务器未作修改。"},
    {"\"%1\" is not the address of a DNS server. The DNS servers were not changed.",
     "“%1”不是DNS服务器的地址，DNS服务器未作修改。"},
    {"The DNS servers could not be changed: %1", "DNS服务器修改失败：%1"},
};

QString joined(const std::vector<std::string>& servers)
{
    QStringList list;
    for (const std::string& server : servers) {
        list << QString::fromStdString(server);
    }
    return list.join(u',');
}

// The addresses of a DNS list; "aa" and an empty text give none.
std::vector<std::string> serversOf(const QString& list)
{
    std::vector<std::string> servers;
    if (list == DnsControl::kClearText) {
        return servers;
    }
    for (const QString& part : list.split(u',', Qt::SkipEmptyParts)) {
        const QString server = part.trimmed();
        if (!server.isEmpty()) {
            servers.push_back(server.toStdString());
        }
    }
    return servers;
}

} // namespace

DnsControl::DnsControl(AppState& state, Prompt& prompt, platform::IpHelper& ip, platform::Ras& ras,
                       platform::Dns& dns, const BypassRoutes& routeList)
  : m_state(state)
  , m_prompt(prompt)
  , m_ip(ip)
  , m_ras(ras)
  , m_dns(dns)
  , m_routeList(routeList)
{
}

bool DnsControl::routeListReady() const
{
    // Only the first bypass route is consulted; its gateway is what localAdapter searches for.
    return !m_routeList.empty() && !m_routeList.front().destination.isEmpty();
}

QString DnsControl::localAdapter() const
{
    if (!routeListReady()) {
        return {};
    }
    const QString gateway = m_routeList.front().gateway;
    QStringList lines;
    AdapterLines(m_ip, &lines);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Each adapter line is split at '|' into at most five fields. The fifth field, with spaces
        // stripped, must equal the gateway exactly.
        const QStringList fields = SplitFields(lines[i], QStringLiteral("|"), 5);
        if (StripSpaces(fields.value(4)) != gateway) {
            continue;
        }
        // The matching line is line B of its adapter; the adapter's key opens the line before.
        if (i < 1) {
            // A match on the very first line has no line before it to hold a key, so no adapter is
            // returned.
            return {};
        }
        return SplitFields(lines[i - 1], QStringLiteral("|"), 5).value(0);
    }
    return {};
}

QString DnsControl::vpnAdapter() const
{
    // The client address comes from the projection of the current dial handle. A failed or empty
    // projection means no VPN adapter, and setVpnDns then writes nothing.
    auto projection = m_ras.projection(m_state.dial.rasHandle);
    const QString client = projection ? QString::fromStdString(projection.value()) : QString();
    if (client.isEmpty()) {
        return {};
    }
    QStringList lines;
    AdapterLines(m_ip, &lines);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList fields = SplitFields(lines[i], QStringLiteral("|"), 5);
        // The match is a containment test on the first field, and the first matching line wins.
        if (!ContainsText(StripSpaces(fields.value(0)), client)) {
            continue;
        }
        // The first line holding the address is the address line of its adapter, two lines
        // after the line with the adapter's key.
        if (i < 2) {
            return {};
        }
        return SplitFields(lines[i - 2], QStringLiteral("|"), 5).value(0);
    }
    return {};
}

void DnsControl::readLocalDns()
{
    // When no adapter or no server list can be read, the values saved by an earlier call are kept
    // unchanged.
    const QString adapter = localAdapter();
    if (adapter.isEmpty()) {
        return;
    }
    auto servers = m_dns.servers(adapter.toStdString());
    if (!servers) {
        qCWarning(lcDns) << "reading the DNS servers of" << adapter
                         << "failed:" << servers.error().message.c_str();
        return;
    }
    // Configured servers that only this program sets are its own choice of an earlier run, not
    // the machine's: the machine's are the adapter's own, which clearing brings back.
    m_savedLocalDns.clear();
    // Whenever the configured servers are the program's own, or the configured list is empty, the
    // DHCP list is saved instead. Every path that gets this far sets a kind, even when the DHCP
    // list is empty.
    if (!m_dns.configuredAreOwn()) {
        m_savedLocalDns = joined(servers.value().configured);
        m_savedLocalDnsKind = kKindConfigured;
    }
    if (m_savedLocalDns.isEmpty()) {
        m_savedLocalDns = joined(servers.value().fromDhcp);
        m_savedLocalDnsKind = kKindFromDhcp;
    }
}

Status DnsControl::write(const QString& adapter, const QString& servers)
{
    // The clear text becomes an empty address list, which is how the adapter's own servers are
    // restored.
    const auto changed = m_dns.setServers(adapter.toStdString(), serversOf(servers));
    if (changed) {
        qCInfo(lcDns) << "DNS servers of" << adapter << "set to"
                      << (servers == kClearText ? QStringLiteral("its own") : servers) << "through"
                      << m_dns.backendName().c_str();
        return success();
    }
    const platform::DnsError& error = changed.error();
    const QString detail = QString::fromStdString(error.message);
    qCWarning(lcDns) << "changing the DNS servers of" << adapter << "to" << servers
                     << "failed:" << detail;
    QString text;
    // UnknownAdapter and Failed share one text. Only NotPermitted omits the backend's detail.
    switch (error.kind) {
        case platform::DnsError::Kind::NotPermitted:
            text = pickText(m_state.languageCode, kTexts.notPermitted);
            break;
        case platform::DnsError::Kind::ManagedElsewhere:
            text = pickText(m_state.languageCode, kTexts.managedElsewhere).arg(detail);
            break;
        case platform::DnsError::Kind::BadAddress:
            text = pickText(m_state.languageCode, kTexts.badAddress).arg(detail);
            break;
        case platform::DnsError::Kind::UnknownAdapter:
        case platform::DnsError::Kind::Failed:
            text = pickText(m_state.languageCode, kTexts.failed).arg(detail);
            break;
    }
    // The warning is shown here on every failure, and the returned Error carries the same
    // localized text and the backend's code.
    m_prompt.message(applicationTitle(m_state.languageCode), text, Prompt::Icon::Warning);
    return Error{error.code, text.toStdString()};
}

Status DnsControl::setLocalDns(const QString& servers)
{
    // Without a usable route list nothing is written and nothing is marked as changed, so a later
    // restoreLocalDns also does nothing.
    if (!routeListReady()) {
        return success();
    }
    const QString adapter = localAdapter();
    // When no adapter is found, the write is skipped but the change is still marked, so
    // restoreLocalDns will later try to restore.
    if (!adapter.isEmpty()) {
        if (Status written = write(adapter, servers); !written) {
            return written;
        }
    }
    m_dnsChanged = kChanged;
    return success();
}

Status DnsControl::setVpnDns(const QString& servers)
{
    if (!routeListReady()) {
        return success();
    }
    const QString adapter = vpnAdapter();
    // The same pattern as setLocalDns, applied to the adapter that carries the VPN's client
    // address.
    if (!adapter.isEmpty()) {
        if (Status written = write(adapter, servers); !written) {
            return written;
        }
    }
    m_dnsChanged = kChanged;
    return success();
}

Status DnsControl::restoreLocalDns()
{
    // Restoration runs only after setLocalDns or setVpnDns has marked a change.
    if (m_dnsChanged != kChanged) {
        return success();
    }
    // A configured list is written back as it was, and a DHCP list is restored by clearing. If
    // readLocalDns never saved a kind, nothing is done.
    if (m_savedLocalDnsKind == kKindConfigured) {
        return setLocalDns(m_savedLocalDns);
    }
    if (m_savedLocalDnsKind == kKindFromDhcp) {
        return setLocalDns(kClearText);
    }
    return success();
}

} // namespace qv::netconfig
