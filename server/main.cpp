// SPDX-License-Identifier: GPL-3.0-or-later
// qvservice: the account service of the client, for the demo and the end-to-end tests.
#include "server/listeners.h"
#include "server/service.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>

namespace {

// Prints the command-line summary to standard error; the caller picks the exit code, 0 after
// --help and 2 after a bad command line.
void usage()
{
    std::cerr
        << "usage: qvservice --db FILE --seed FILE --listen ADDRESS:PORT [--listen ...]\n"
           "                 [--log FILE [--log-values]] [--service-host HOST[:PORT]]\n"
           "                 [--admin ADDRESS:PORT]\n"
           "                 [--fault ADDRESS:PORT=KIND]... [--max-connections N]\n"
           "                 [--request-seconds S] [--idle-seconds S]\n"
           "  --listen        answer every request on this address (repeatable; the client\n"
           "                  expects port 8006 for the check and account host, 8005 for the\n"
           "                  fallback host)\n"
           "  --log           request log, one JSON object per request; fields are named with\n"
           "                  the length of their values\n"
           "  --log-values    the log holds the values themselves, passwords included (tests)\n"
           "  --service-host  host the net check names for later requests (default: the\n"
           "                  seed's service_host, else the first --listen address)\n"
           "  --admin         control listener: POST /admin/fault, /admin/clear, /admin/clock,\n"
           "                  GET /admin/health\n"
           "  --fault         KIND is refuse, stall:MS, status:CODE or body:TEXT\n"
           "  --max-connections  open connections per listener (default 512); more wait\n"
           "  --request-seconds  time a connection has for one request and its reply\n"
           "                     (default 20); a slower one is cut\n"
           "  --idle-seconds     silence allowed on a connection (default 10)\n"
           "  Request lines and headers may take 32 KiB per connection, form bodies 16 KiB.\n";
}

} // namespace

// Parses the arguments, loads the seed into the store, starts the listeners, then blocks until
// SIGINT or SIGTERM arrives and stops them. Exit codes are 2 for a bad command line, 1 when setup
// throws, and 0 after a stop signal.
int main(int argc, char** argv)
{
    using namespace qv::server;
    std::string db;
    std::string seedPath;
    std::string logPath;
    std::string serviceHost;
    std::string admin;
    bool logValues = false;
    Limits limits;
    std::vector<std::string> listens;
    std::vector<std::pair<std::string, Fault>> faults;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Returns the argument after the current one and moves i past it, so the loop does not
        // read it again as a flag. A flag given last, with nothing after it, ends the process with
        // 2 instead of reading past argv.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "qvservice: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--db") {
            db = value();
        } else if (arg == "--seed") {
            seedPath = value();
        } else if (arg == "--log") {
            logPath = value();
        } else if (arg == "--log-values") {
            logValues = true;
        } else if (arg == "--service-host") {
            serviceHost = value();
        } else if (arg == "--admin") {
            admin = value();
        } else if (arg == "--listen") {
            listens.push_back(value());
        } else if (arg == "--fault") {
            const std::string setting = value();
            const auto eq = setting.find('=');
            Fault fault;
            if (eq == std::string::npos || !parseFault(setting.substr(eq + 1), fault)) {
                std::cerr
                    << "qvservice: --fault ADDRESS:PORT=refuse|stall:MS|status:CODE|body:TEXT\n";
                return 2;
            }
            // Faults are only collected here and applied once the Service exists; two --fault
            // settings for one address leave the later one, since setFault assigns by address.
            faults.emplace_back(setting.substr(0, eq), fault);
        } else if (arg == "--max-connections" || arg == "--request-seconds" ||
                   arg == "--idle-seconds") {
            const std::string v = value();
            unsigned n = 0;
            // from_chars accepts no sign, spaces or trailing text, and the ptr check rejects input
            // such as "20s". A value of 0 is refused just like one above 100000.
            const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || ptr != v.data() + v.size() || n == 0 || n > 100000) {
                std::cerr << "qvservice: " << arg << " needs a number from 1 to 100000\n";
                return 2;
            }
            (arg == "--max-connections"   ? limits.maxConnections
             : arg == "--request-seconds" ? limits.requestSeconds
                                          : limits.idleSeconds) = n;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            std::cerr << "qvservice: unknown argument " << arg << "\n";
            usage();
            return 2;
        }
    }
    // --log, --admin and --service-host may stay empty; the database, the seed and at least one
    // --listen address may not.
    if (db.empty() || seedPath.empty() || listens.empty()) {
        usage();
        return 2;
    }

    // SIGINT and SIGTERM are taken by the main thread only, so every thread started from here
    // on inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // sigwait below can only take signals that are blocked in every thread. Blocking them before
    // any thread exists keeps them pending for the main thread instead of letting them be
    // delivered to a listener thread.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, a write to a socket the peer has closed fails with EPIPE instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        // Whole days since the epoch in UTC: the hour count divided by 24, so 480000 hours gives
        // day 20000. Relative "+N" expiry dates in the seed count from this day.
        const long today =
            static_cast<long>(std::chrono::duration_cast<std::chrono::hours>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count() /
                              24);
        Seed seed = loadSeed(seedPath, today);
        Store store(db);
        // The seed is moved into the Service on the next line, so its records must go into the
        // store first.
        store.importSeed(seed);
        // listens.front() is the host the net check names when neither --service-host nor the
        // seed's service_host is set.
        Service service(std::move(seed), store, serviceHost, listens.front(), logPath, logValues);
        for (const auto& [listen, fault] : faults) {
            service.setFault(listen, fault);
        }
        // Objects in the try block are destroyed in reverse order, so listeners goes before the
        // service and store it uses.
        Listeners listeners(service, listens, admin, limits);
        listeners.start();
        std::cerr << "qvservice: ready\n";

        int received = 0;
        // sigwait returns once either signal is pending; the signal number it writes to received
        // is not used.
        sigwait(&stopSignals, &received);
        listeners.stop(); // every connection closes at once, stalled and slow ones included
    } catch (const std::exception& e) {
        std::cerr << "qvservice: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
