// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dns.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

// The DNS servers of a system whose resolver reads one resolver file (/etc/resolv.conf). The
// file is global, so the servers chosen for every adapter are listed together: the file this
// backend writes names the servers of each adapter in a header, lists them as nameservers, and
// keeps the file as it was before in marked comment lines, from which the file is put back
// byte for byte once no adapter has servers of this program any more. The system's own first
// server stays the last nameserver, so names still resolve if the chosen servers cannot be
// reached and this program is gone.
//
// A resolver file that is a symbolic link belongs to another program (a resolver service or a
// network manager) and is never written through. A file that another program has changed
// since this backend wrote it is left alone. Changes need root or CAP_NET_ADMIN.
class ResolverFileDns final : public Dns
{
public:
    explicit ResolverFileDns(std::string path = "/etc/resolv.conf");

    std::string backendName() const override;
    Result<DnsServers, DnsError> servers(const std::string& adapter) override;
    DnsStatus setServers(const std::string& adapter,
                         const std::vector<std::string>& servers) override;
    DnsStatus forgetGoneAdapters() override;

    // What a resolver file holds, as this backend reads it.
    struct Contents
    {
        // The servers this program chose, per adapter, in the order they were first chosen.
        std::vector<std::pair<std::string, std::vector<std::string>>> chosen;
        // The file as it was before this program wrote it; none when there was no file.
        std::optional<std::string> previous;
    };
    // The file this backend writes for the contents; the contents of a file it wrote (none for
    // any other file, and for one of its files that was changed since).
    static std::string render(const Contents& contents);
    static std::optional<Contents> parse(const std::string& text);
    // True when the text begins as a file of this backend does.
    static bool looksWritten(const std::string& text);
    // The nameserver addresses of a resolver file, in order.
    static std::vector<std::string> nameservers(const std::string& text);

private:
    // Replaces the file with the text; none removes it.
    DnsStatus write(const std::optional<std::string>& text);

    std::string m_path;
};

} // namespace qv::platform
