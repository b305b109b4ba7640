// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/result.h"
#include "platform/dispatcher.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// Handle of a dial. 0 is never a valid handle.
using RasHandle = std::uint32_t;

// Connection states. Progress states lie below 600; error codes of a failed dial are reported
// in place of a state and lie from 600 to 1000; the two end states lie above.
namespace rasstate {
inline constexpr std::uint32_t OpenPort = 0;
inline constexpr std::uint32_t PortOpened = 1;
inline constexpr std::uint32_t ConnectDevice = 2;
inline constexpr std::uint32_t DeviceConnected = 3;
inline constexpr std::uint32_t Authenticate = 4;
inline constexpr std::uint32_t Authenticated = 5;
inline constexpr std::uint32_t Projected = 6;
inline constexpr std::uint32_t Connected = 0x2000;
inline constexpr std::uint32_t Disconnected = 0x2001;
} // namespace rasstate

// Error codes of the dialer. The first group carries the meanings the client tells apart; the
// second group is this system's own, for conditions where dialing cannot work here. Every code
// from 602 to 1000 ends a dial; errorText() gives each a text.
namespace raserror {
inline constexpr int InvalidPortHandle = 601; // unknown handle, or one already hung up
inline constexpr int PortDisconnected = 619;  // the tunnel closed before the link came up
inline constexpr int EntryNotFound = 623;     // no phone-book entry of that name
inline constexpr int DeviceUnavailable = 633; // the PPP device cannot be opened (no kernel PPP)
inline constexpr int AuthenticationFailed = 691;
inline constexpr int NoCommonProtocol = 720;      // link negotiation failed
inline constexpr int ProjectionNotComplete = 730; // the link is not up (yet)
inline constexpr int NoAnswer = 721;
inline constexpr int ProtocolTerminated = 736;
inline constexpr int AlreadyDialing = 756; // the entry is being dialed or is connected
inline constexpr int Unreachable = 769;
inline constexpr int VpnFailed = 800; // the server cannot be reached or refuses the tunnel
inline constexpr int ServerNotAuthenticated = 930;

inline constexpr int DialerMissing = 608;       // the dialing programs are not installed
inline constexpr int ProtocolUnavailable = 609; // the entry's tunnel type is not available here
inline constexpr int DialerNotPermitted = 610;  // the dialing program lacks the rights it needs
inline constexpr int DialerFailed = 611;        // the dialing program stopped with an error
inline constexpr int BadServerAddress = 612;    // the entry's server is no usable host name
inline constexpr int EntryStoreFailed = 613;    // the phone book could not be written or read
inline constexpr int InvalidEntryName = 614;    // not usable as an entry name
} // namespace raserror

enum class VpnStrategy
{
    PptpOnly = 1,
    L2tpOnly = 3,
};

enum class EncryptionType
{
    RequireMax = 2, // require the strongest (128-bit) encryption
    Optional = 3,   // encrypt when the server agrees
};

// A phone-book entry of a VPN connection: device, tunnel type, server and the link options.
// Defaults are a plain PPP entry that sends all traffic through the tunnel.
struct RasEntry
{
    std::string deviceType = "vpn";
    std::string deviceName;
    VpnStrategy vpnStrategy = VpnStrategy::PptpOnly;
    std::string phoneNumber; // the server: host name or address
    bool previewUserPw = false;
    bool previewPhoneNumber = false;
    bool remoteDefaultGateway = true;
    bool ipHeaderCompression = true;
    bool softwareCompression = false;
    bool custom = false;
    // Security: data encryption, and the authentication methods accepted. When none of the
    // four methods is named, every method is accepted except that requireEncryptedPassword
    // refuses the plain-text one.
    bool requireDataEncryption = false;
    EncryptionType encryptionType = EncryptionType::Optional;
    bool promoteAlternates = false;
    bool requireEncryptedPassword = false;
    bool requirePap = false;
    bool requireChap = false;
    bool requireMsChap = false;
    bool requireMsChap2 = false;

    bool operator==(const RasEntry&) const = default;
};

// Credentials stored with an entry and handed to a dial.
struct RasCredentials
{
    std::string userName;
    std::string password;

    bool operator==(const RasCredentials&) const = default;
};

enum class EntryNameCheck
{
    Free,    // valid and not in use
    Exists,  // an entry of that name exists
    Invalid, // not usable as an entry name
};

struct RasStatus
{
    std::uint32_t state = rasstate::OpenPort;
    int error = 0; // the error that ended the dial or the connection, 0 for none
};

struct RasConnectionInfo
{
    RasHandle handle = 0;
    std::string entryName;
};

// Byte counts of a connection since it came up or since the last reset. They are 32-bit
// counters and start again from 0 past 4 294 967 295, as the system's own do.
struct RasStatistics
{
    std::uint32_t bytesSent = 0;
    std::uint32_t bytesReceived = 0;
};

// The dialer of virtual private network connections: one phone book of entries, and dials of
// those entries that run in the background.
//
// Threads: every call is made from one thread, the owner's. Progress of a dial is reported to
// the dial's notifier on that thread, through the dispatcher given to the facility. Without a
// dispatcher, notices wait and are delivered at the end of the next call into the facility (a
// status poll, say), so they still arrive on the owner's thread. A notifier may call back into
// the facility. No notice arrives after the handle was hung up or the facility destroyed.
//
// A dial reports each progress state, then either Connected or its error code (in the error
// argument, with the state it failed in). A connection that drops afterwards reports
// Disconnected with the cause as error. A handle stays valid after a failure or a drop until it
// is hung up; hanging up takes a short while, after which the handle is unknown (error 601).
class Ras
{
public:
    using Notifier = std::function<void(RasHandle handle, std::uint32_t state, int error)>;

    virtual ~Ras() = default;

    // True when dials are played by the simulator and reach no server.
    virtual bool simulated() const = 0;

    virtual EntryNameCheck validateEntryName(std::string_view name) = 0;
    // Writes (or replaces) an entry; the credentials stored with it are kept.
    virtual Status setEntry(std::string_view name, const RasEntry& entry) = 0;
    virtual Result<RasEntry> entry(std::string_view name) = 0;
    // Deletes the entry and its credentials; connections made from it stay up.
    virtual Status deleteEntry(std::string_view name) = 0;
    virtual Status setCredentials(std::string_view name, const RasCredentials& credentials) = 0;
    virtual Result<RasCredentials> credentials(std::string_view name) = 0;

    // Starts dialing the entry with these credentials and returns at once. The error of a dial
    // that cannot start is its start code.
    virtual Result<RasHandle> dial(std::string_view entryName, const RasCredentials& credentials,
                                   Notifier notifier) = 0;
    virtual Result<RasStatus> status(RasHandle handle) = 0;
    // Starts ending the dial or connection; status() tells when it is over.
    virtual Status hangUp(RasHandle handle) = 0;
    // Dials under way and connections up, oldest first.
    virtual std::vector<RasConnectionInfo> connections() = 0;
    // The client's address inside the tunnel (dotted IPv4 text), once the link is up.
    virtual Result<std::string> projection(RasHandle handle) = 0;
    virtual Result<RasStatistics> statistics(RasHandle handle) = 0;
    virtual Status clearStatistics(RasHandle handle) = 0;

    // English text of an error code (see errorText below).
    std::string errorText(int code) const;
};

// English text of an error code: specific texts for the codes above, a general one for the
// rest of 602-1000 and for anything else.
std::string errorText(int code);

// Short English text of a connection state; error codes give their error text.
std::string connectStateText(std::uint32_t state);

// Entry names are stored as file names, so they are 1 to 200 bytes without path separators,
// control characters, a leading dot or a leading or trailing space.
bool isValidEntryName(std::string_view name);

// A server address a dial can use: 1 to 253 bytes without control characters, not starting
// with "-" or a space (it is handed to programs as an argument and must not read as an option).
// Whether it names a host is for the name service to say.
bool isUsableServerAddress(std::string_view address);

// The error of an operation on a handle that is not known.
Error unknownHandleError();

} // namespace qv::platform
