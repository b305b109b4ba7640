// SPDX-License-Identifier: GPL-3.0-or-later
#include "http_client.h"

#include "chinese/chinese.h"

#include <QString>
#include <httplib.h>

namespace qv::test {

namespace {

// Connect timeout is 2 seconds. The read timeout is split into seconds and microseconds, so 2500
// ms becomes 2 s plus 500000 µs.
httplib::Client client(const ServiceProcess& service, int port, int readTimeoutMs)
{
    httplib::Client c(service.address(), port);
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(readTimeoutMs / 1000, (readTimeoutMs % 1000) * 1000);
    return c;
}

HttpReply toReply(const httplib::Result& res)
{
    HttpReply r;
    // A failed result has no response; status stays 0 and the body stays empty, which HttpReply
    // reads as no reply.
    if (res) {
        r.status = res->status;
        r.body = res->body;
        r.contentType = res->get_header_value("Content-Type");
    }
    return r;
}

// Unreserved characters pass unchanged and every other byte becomes %XX in upper-case hex, so a
// space becomes "%20", not '+'. A multibyte UTF-8 character becomes one %XX per byte.
std::string percentEncode(const std::string& s)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

} // namespace

std::string HttpReply::text() const
{
    // The body is decoded from the code page into UTF-16, then converted to UTF-8 through QString.
    const std::u16string u = chinese::decodeAnsi(body);
    return QString::fromStdU16String(u).toStdString();
}

std::string formEncode(const Fields& fields)
{
    std::string out;
    for (const auto& [name, value] : fields) {
        // The '&' goes before every pair but the first; the "=" keeps out non-empty after any
        // pair, even one with an empty name and value.
        out += (out.empty() ? "" : "&") + percentEncode(name) + "=" + percentEncode(value);
    }
    return out;
}

HttpReply httpGet(const ServiceProcess& service, const std::string& target, int port,
                  int readTimeoutMs)
{
    auto c = client(service, port, readTimeoutMs);
    return toReply(
        c.Get(target.c_str(), {{"User-Agent", "iisuser_class"}, {"Accept", "text/html, */*"}}));
}

HttpReply httpPost(const ServiceProcess& service, const std::string& path, const Fields& fields,
                   int port, int readTimeoutMs)
{
    auto c = client(service, port, readTimeoutMs);
    return toReply(c.Post(
        path.c_str(),
        {{"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"}, {"Accept", "text/html, */*"}},
        formEncode(fields), "application/x-www-form-urlencoded"));
}

HttpReply httpPostRaw(const ServiceProcess& service, const std::string& path,
                      const std::string& body, const std::string& contentType, int port)
{
    // The read timeout is fixed at 5000 ms here.
    auto c = client(service, port, 5000);
    return toReply(c.Post(path.c_str(), body, contentType.c_str()));
}

HttpReply httpRequest(const ServiceProcess& service, const std::string& method,
                      const std::string& path)
{
    // Always uses port 8006 and a 5-second read timeout, and sends no headers or body beyond what
    // the library adds.
    auto c = client(service, 8006, 5000);
    httplib::Request req;
    req.method = method;
    req.path = path;
    return toReply(c.send(req));
}

} // namespace qv::test
