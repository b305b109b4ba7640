// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/linux_dns.h"

namespace qv::platform {

namespace {

// Until the system's DNS mechanisms are wired in, every change is refused with a plain reason.
class UnavailableDns final : public Dns
{
public:
    std::string backendName() const override { return "unavailable"; }
    Result<DnsServers, DnsError> servers(const std::string&) override { return error(); }
    DnsStatus setServers(const std::string&, const std::vector<std::string>&) override
    {
        return error();
    }

private:
    static DnsError error()
    {
        return {DnsError::Kind::Failed, -1,
                "changing DNS servers is not available in this version on Linux"};
    }
};

} // namespace

std::unique_ptr<Dns> createLinuxDns(const std::function<void(const std::string&)>&)
{
    return std::make_unique<UnavailableDns>();
}

} // namespace qv::platform
