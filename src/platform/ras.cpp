// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ras.h"

#include "platform/helper_errors.h"

namespace qv::platform {

std::string Ras::errorText(int code) const
{
    // Delegates to the free function, so the text does not depend on which dialer implementation
    // is in use.
    return platform::errorText(code);
}

std::string errorText(int code)
{
    using namespace raserror;
    switch (code) {
        case 0:
            return "No error.";
        case InvalidPortHandle:
            return "The connection handle is not valid (the connection has ended).";
        case PortDisconnected:
            return "The connection to the server was closed before the link came up.";
        case EntryNotFound:
            return "The phone-book entry does not exist.";
        case DeviceUnavailable:
            return "The PPP device cannot be opened: this system's kernel has no PPP support, "
                   "so no VPN connection can be made here.";
        case AuthenticationFailed:
            return "Access denied: the user name or password is not valid on this server.";
        case NoCommonProtocol:
            return "The link options could not be agreed with the server.";
        case ProjectionNotComplete:
            return "The connection is not up, so it has no network address yet.";
        case NoAnswer:
            return "The server did not answer.";
        case ProtocolTerminated:
            return "The server ended the link negotiation.";
        case AlreadyDialing:
            return "This connection is already being dialed or is connected.";
        case Unreachable:
            return "The server cannot be reached.";
        case VpnFailed:
            return "The VPN connection could not be made: the server cannot be reached or "
                   "refused the tunnel.";
        case ServerNotAuthenticated:
            return "The server could not prove its identity.";
        case DialerMissing:
            return "The PPP dialing programs (pppd and pptp) are not installed on this system.";
        case ProtocolUnavailable:
            return "L2TP connections need xl2tpd, which is not installed on this system: "
                   "install it (package xl2tpd) or use PPTP.";
        case DialerNotPermitted:
            return "The PPP dialing program needs administrator rights: run as root, or keep "
                   "pppd's setuid bit and join the group allowed to run it.";
        case DialerFailed:
            return "The PPP dialing program stopped with an error.";
        case BadServerAddress:
            return "The server address of the entry is not a usable host name or address.";
        case EntryStoreFailed:
            return "The phone book could not be written or read.";
        case InvalidEntryName:
            return "The entry name is not valid.";
        case HelperUnavailable:
            return "The network helper (qvnetd) cannot be reached: it is not installed, or the "
                   "system bus does not run.";
        case NotAuthorized:
            return "This user may not dial: the network helper refused (ask the administrator "
                   "to allow it, or to add the user to the qvnet group).";
        default:
            break;
    }
    // Codes without their own text: 650 gives "Remote access error 650: the connection failed.",
    // while 1200 or a negative code gives "Unknown error 1200." and so on.
    if (code >= 602 && code <= 1000) {
        return "Remote access error " + std::to_string(code) + ": the connection failed.";
    }
    return "Unknown error " + std::to_string(code) + ".";
}

std::string connectStateText(std::uint32_t state)
{
    // Only the seven progress states and the two end states have names here; values from 600 to
    // 1000 are error codes reported in place of a state.
    switch (state) {
        case rasstate::OpenPort:
            return "Opening the port";
        case rasstate::PortOpened:
            return "Port opened";
        case rasstate::ConnectDevice:
            return "Connecting to the server";
        case rasstate::DeviceConnected:
            return "Connected to the server";
        case rasstate::Authenticate:
            return "Verifying user name and password";
        case rasstate::Authenticated:
            return "Authenticated";
        case rasstate::Projected:
            return "Registering on the network";
        case rasstate::Connected:
            return "Connected/Online";
        case rasstate::Disconnected:
            return "Disconnected";
        default:
            break;
    }
    if (state >= 600 && state <= 1000) {
        // So a dial that failed with state 691 reads as the access-denied text, and 601 as the
        // invalid-handle text.
        return errorText(static_cast<int>(state));
    }
    // Anything else, such as 7, reads as "State 7".
    return "State " + std::to_string(state);
}

bool isValidEntryName(std::string_view name)
{
    // Example: "Office VPN" passes; ".office", " office" and "office " fail on their first or last
    // byte, and a 201-byte name fails on length.
    if (name.empty() || name.size() > 200 || name.front() == '.' || name.front() == ' ' ||
        name.back() == ' ') {
        return false;
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 names are accepted; only control bytes, DEL and both
        // kinds of slash are refused.
        if (u < 0x20 || u == 0x7f || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}

bool isUsableServerAddress(std::string_view address)
{
    // 253 is the longest DNS name. Only the first byte is checked for a dash or space, so a space
    // inside or at the end passes.
    if (address.empty() || address.size() > 253 || address.front() == '-' ||
        address.front() == ' ') {
        return false;
    }
    for (const char c : address) {
        const auto u = static_cast<unsigned char>(c);
        // Printable bytes and bytes from 0x80 up all pass; whether the text resolves is left to
        // the name service.
        if (u < 0x20 || u == 0x7f) {
            return false;
        }
    }
    return true;
}

Error unknownHandleError()
{
    // Error 601 with its usual text, so every unknown-handle error reads the same.
    return Error{raserror::InvalidPortHandle, errorText(raserror::InvalidPortHandle)};
}

} // namespace qv::platform
