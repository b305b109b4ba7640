// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/service_process.h"

#include <string>
#include <utility>
#include <vector>

namespace qv::test {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct HttpReply
{
    int status = 0;   // 0: no reply at all (refused, timed out, broken)
    std::string body; // bytes as received
    std::string contentType;
    std::string text() const; // body decoded from the Chinese code page, as UTF-8
};

// Requests as the client sends them: GET with its headers, POST with form fields
// percent-encoded as UTF-8 and joined in the given order.
HttpReply httpGet(const ServiceProcess& service, const std::string& target, int port = 8006,
                  int readTimeoutMs = 5000);
HttpReply httpPost(const ServiceProcess& service, const std::string& path, const Fields& fields,
                   int port = 8006, int readTimeoutMs = 5000);
HttpReply httpPostRaw(const ServiceProcess& service, const std::string& path,
                      const std::string& body, const std::string& contentType, int port = 8006);
HttpReply httpRequest(const ServiceProcess& service, const std::string& method,
                      const std::string& path);

std::string formEncode(const Fields& fields);

} // namespace qv::test
