// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"
#include "platform/ras.h"

#include <string>
#include <string_view>
#include <vector>

// The pieces of the PPP dialer that need no process: the argument list of pppd, the meaning of
// its log lines and exit codes, and the file format of phone-book entries.
namespace qv::platform::ppp {

// File descriptors the dialer hands to pppd: its log goes to one pipe, and the password is read
// by the passwordfd plugin from another, so it never appears on a command line.
inline constexpr int kLogFd = 3;
inline constexpr int kPasswordFd = 4;

// Arguments of one pppd run (without the program itself) for a PPTP entry: pppd stays in the
// foreground, logs to kLogFd, runs the tunnel helper as its pty command, and maps the entry's
// security options onto its encryption and authentication options. Each value is one argument;
// only the pty command is read by a shell, and the server address in it is quoted.
std::vector<std::string> pppdArguments(std::string_view entryName, const RasEntry& entry,
                                       const RasCredentials& credentials,
                                       std::string_view pptpProgram);

// The text quoted for a POSIX shell, so that it stays one word with no expansion.
std::string shellQuote(std::string_view text);

// What one log line of pppd tells.
struct LogEvent
{
    enum class Kind
    {
        Other,
        Interface, // value: interface name
        LinkUp,    // the tunnel helper is running
        AuthOk,
        AuthFailed,   // our credentials were refused
        MppeRefused,  // the server will not encrypt as required
        LocalAddress, // value: our address in the tunnel
        RemoteAddress,
        EchoTimeout,
        Hangup,
        Terminated,
    };
    Kind kind = Kind::Other;
    std::string value;
};
LogEvent parseLogLine(std::string_view line);

// What the log told before pppd ended, for the exit mapping.
struct LogFacts
{
    bool authFailed = false;
    bool mppeRefused = false;
};

// The error code of a pppd run that ended before the link came up, from its exit status (or
// -1 when a signal ended it) and what its log said. Table in ppp_support.cpp.
int dialErrorForExit(int exitStatus, const LogFacts& facts);

// Phone-book entry files: "key=value" lines, values with "%", CR, LF and other control
// characters written as %XX. Unknown keys are ignored; missing keys keep their defaults.
std::string formatEntryFile(const RasEntry& entry, const RasCredentials& credentials);
void parseEntryFile(std::string_view text, RasEntry& entry, RasCredentials& credentials);

} // namespace qv::platform::ppp
