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

// Options of pppd for an L2TP entry, for the options file xl2tpd hands the pppd it starts (it
// adds the tunnel's terminal, "passive" and "nodetach" itself). The same log and password
// descriptors as for PPTP: xl2tpd passes them on, so the password never reaches a file.
std::vector<std::string> l2tpPppdOptions(std::string_view entryName, const RasEntry& entry,
                                         const RasCredentials& credentials);

// The text of a pppd options file: one option a line, values in double quotes with '\' and '"'
// escaped, so a name with spaces or '#' stays one word. Empty when a word holds a control
// character, which the file cannot carry.
std::string pppdOptionsFile(const std::vector<std::string>& options);

// The configuration of an xl2tpd run that makes one tunnel to one server (an IPv4 address in
// dotted form) and stops when the tunnel ends: no redial, no tunnel secret, pppd options from
// optionsFile. port is the local UDP port (0: any free one); retries how often an unanswered
// control message is sent before the tunnel is given up.
std::string xl2tpdConfig(std::string_view serverAddress, int port, std::string_view optionsFile,
                         int retries);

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
        // Lines of xl2tpd, the L2TP daemon that starts pppd for an L2TP entry.
        TunnelUp,     // the L2TP tunnel to the server stands
        TunnelFailed, // the server did not answer or closed the tunnel
        PppdExited,   // value: pppd's exit status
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
    // L2TP: the tunnel failed before pppd was started.
    bool tunnelFailed = false;
};

// The error code of a pppd run that ended before the link came up, from its exit status (or
// -1 when a signal ended it) and what its log said. Table in ppp_support.cpp.
int dialErrorForExit(int exitStatus, const LogFacts& facts);

// Phone-book entry files: "key=value" lines, values with "%", CR, LF and other control
// characters written as %XX. Unknown keys are ignored; missing keys keep their defaults.
std::string formatEntryFile(const RasEntry& entry, const RasCredentials& credentials);
void parseEntryFile(std::string_view text, RasEntry& entry, RasCredentials& credentials);

} // namespace qv::platform::ppp
