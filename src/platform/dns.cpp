// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dns.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace qv::platform {

bool isDnsServerAddress(const std::string& text)
{
    unsigned char buffer[16];
    return !text.empty() && (::inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
                             ::inet_pton(AF_INET6, text.c_str(), buffer) == 1);
}

} // namespace qv::platform
