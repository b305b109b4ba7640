// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/codec.h"
#include "server/seed.h"
#include "server/store.h"

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qv::server {

// A fault switched on for one listening address, for tests and the demo. Refuse is carried out
// by the listener (it closes its socket); the others are applied to every request received.
struct Fault
{
    enum class Kind
    {
        None,
        Refuse,
        Stall,
        Status,
        Body
    };
    Kind kind = Kind::None;
    int stallMs = 0;        // Stall: wait this long, then answer normally
    int status = 500;       // Status: answer with this HTTP status
    std::string body;       // Body: answer 200 with this text (UTF-8, sent in the code page)
    std::string pathFilter; // when not empty, only paths containing it are affected
};

// "refuse", "stall:MS", "status:CODE", "body:TEXT" or "none". False when malformed.
bool parseFault(const std::string& setting, Fault& fault);

// One request as the listener received it.
struct Incoming
{
    std::string listen; // "address:port" of the listener
    std::string remoteAddr;
    std::string method;
    std::string target; // path with the raw query
    std::string userAgent;
    std::string accept;
    std::string contentType;
    std::string body;
};

struct Reply
{
    int status = 200;
    std::string contentType = "text/plain; charset=GBK";
    std::string body;  // bytes as sent
    std::string allow; // for 405
};

// The account service: every request of the client, answered from the store and the seed.
// Thread-safe: the listeners call handle() from many threads at once.
class Service final
{
public:
    // The net check's service host is `serviceHost` when not empty, else the seed's, else
    // `defaultHost`. The request log is written to `logPath` when not empty; it names each
    // field with the length of its value, and holds the values themselves (passwords and card
    // numbers included) only with `logValues`.
    Service(Seed seed, Store& store, std::string serviceHost, std::string defaultHost,
            const std::string& logPath, bool logValues = false);
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // A request as it arrives: logged, then answered at once (a fault switched on for it, or the
    // service's answer), or, under a stall fault, to be answered with answer() after stallMs.
    struct Received
    {
        int stallMs = 0; // above 0: wait, then call answer()
        Reply reply;
    };
    Received receive(const Incoming& in);
    // The service's own answer to a request, whatever faults are switched on.
    Reply answer(const Incoming& in);

    // Faults by listening address ("*" for all).
    void setFault(const std::string& listen, const Fault& fault);
    void clearFaults();
    Fault::Kind faultKind(const std::string& listen) const;

    // Moves the service's clock (tests of expiry and of the online window). False, and the
    // clock unchanged, when the resulting offset from the real clock would exceed
    // kMaxClockOffsetSeconds in either direction.
    bool advanceClock(long long seconds);

private:
    enum class Language
    {
        Chinese,
        English,
        Traditional
    };

    struct Session
    {
        std::string computer;
        long long firstSeen = 0;
        long long lastSeen = 0;
    };

    long long now() const;
    long today() const;
    void log(const Incoming& in, const FormFields& form);
    std::string text(Language lang, const std::string& chinese, const std::string& english) const;
    std::string serviceHost() const;

    Reply netCheck(const Incoming& in);
    Reply userCheck(const FormFields& f, Language lang);
    Reply lineList(const FormFields& query, Language lang);
    Reply heartbeat(const FormFields& f, const Incoming& in);
    Reply dateCheck(const FormFields& f, Language lang);
    Reply lineCheck(const FormFields& f);
    Reply registration(const FormFields& f);
    Reply topUp(const FormFields& f);
    Reply changePassword(const FormFields& f);
    Reply page(const std::string& name);

    // "error", "expire", "useup" or empty when the account may be used.
    std::string refusal(const std::optional<Account>& account, const std::string& password);
    const Line* findLine(const std::string& server) const;

    Seed m_seed;
    Store& m_store;
    std::string m_serviceHost;
    std::string m_defaultHost;
    std::atomic<long long> m_clockOffset{0};

    mutable std::mutex m_faultMutex;
    std::map<std::string, Fault> m_faults;

    std::mutex m_sessionMutex;
    std::map<std::string, std::vector<Session>> m_sessions;

    std::mutex m_logMutex;
    std::ofstream m_log;
    bool m_logValues = false;
};

// The fixed tokens of the protocol.
inline constexpr std::string_view kTooManyComputers = "9f3e7a1c5b8d2e6f0a4c7b1d3e5f8a20";
inline constexpr std::string_view kOwnCredentials = "h4n8r2w6t0y3p7k1m5q9v3x7z1b5d9f2";
inline constexpr std::string_view kIssuedSeparator = "5c82e9d04b7f13a6e0d95b28c7f4163e";
inline constexpr std::string_view kNameOnlySeparator = "5c82e9d04b7f13a6e0d95b28c7f4163d";
// The service's clock moves at most this far from the real one (about a hundred years), so
// dates computed from it stay in range.
inline constexpr long long kMaxClockOffsetSeconds = 100LL * 366 * 86400;
// A computer that has not reported for this long is no longer online (three heartbeats).
inline constexpr long long kOnlineWindowSeconds = 660;

// The check code the client sends with the line check, from the account name and password.
std::string dialCheckCode(const std::string& name, const std::string& password);
// The key of the line list requests.
std::string listKey(const std::string& name, const std::string& password);

} // namespace qv::server
