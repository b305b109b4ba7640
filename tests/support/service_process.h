// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QList>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qv::test {

struct ServiceOptions
{
    // Seed of the service: seedText when given (written to a file of the test), else seedFile,
    // else tests/support/service_test.seed.
    std::string seedText;
    std::string seedFile;
    // --service-host; empty: the service names its own check listener (address:8006).
    std::string serviceHost;
    // Loopback address to use; empty: a free 127.0.0.x is picked.
    std::string address;
    // The request log holds the values of the fields (--log-values); false: only their lengths,
    // as the service logs by default.
    bool logValues = true;
    // Further arguments of qvservice (for example {"--fault", "127.0.0.9:8006=refuse"}).
    std::vector<std::string> extraArgs;
};

// The bundled account service as a real process for one test: a free loopback address
// 127.0.0.x with the check/account listener on port 8006, the fallback listener on 8005 and
// the control listener on 8009, a private database and request log, stopped at the end.
//
//   ServiceProcess service;
//   ASSERT_TRUE(service.start()) << service.errorText();
//   service.exportHosts();               // QV_*_HOST point at service.address()
//   service.setFault(8006, "refuse");    // the check host is down
//   auto requests = service.requests();  // what the service received
class ServiceProcess final
{
public:
    explicit ServiceProcess(ServiceOptions options = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Starts the service and waits until it answers (at most 10 s). On failure errorText() says
    // why. The first start picks the address; later starts keep it and the database.
    bool start();
    // Stops the service (SIGTERM, SIGKILL after 5 s). True when it ended by itself with status 0
    // (or was not running).
    bool stop();
    // Kills the service at once (SIGKILL), as a crash would.
    void kill();
    bool restart();
    bool running() const;
    // Process id of the running service, -1 when it is not running.
    pid_t pid() const { return m_pid; }

    std::string address() const { return m_address; } // "127.0.0.x"
    std::string checkHost() const { return m_address + ":8006"; }
    std::string fallbackHost() const { return m_address + ":8005"; }
    // "http://" + address + ":" + port + path
    std::string url(const std::string& path, int port = 8006) const;
    std::string dbPath() const { return m_dir + "/service.db"; }
    std::string logPath() const { return m_dir + "/requests.log"; }
    std::string errorText() const;

    // Sets QV_CHECK_HOST, QV_FALLBACK_HOST, QV_ACCOUNT_HOST, QV_BANNER_HOST and QV_NOTICE_HOST
    // to address() (the client adds the ports).
    void exportHosts() const;

    // Faults of the listener on `port` of this address (8006 or 8005), while the service runs:
    // "refuse", "stall:MS", "status:CODE", "body:TEXT" or "none". pathPart, when given, limits
    // the fault to requests whose path contains it (not for "refuse").
    bool setFault(int port, const std::string& fault, const std::string& pathPart = {});
    bool clearFaults();
    // Moves the service's clock (account expiry, online computers).
    bool advanceClock(long long seconds);

    // The request log: one JSON object per request received, in order, with "time", "listen",
    // "remote", "method", "path" (with the raw query), "user_agent", "accept", "content_type"
    // and "form" (an array of [name, value] pairs in the order received).
    std::vector<std::string> logLines() const;
    QList<QJsonObject> requests() const;
    void clearLog() const;

private:
    bool control(const std::string& path, const std::string& body);
    bool launch(std::string& why);

    ServiceOptions m_options;
    std::string m_dir;
    std::string m_seed;
    std::string m_address;
    mutable pid_t m_pid = -1; // -1 once the process has been reaped
    std::string m_error;
};

} // namespace qv::test
