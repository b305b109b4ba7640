// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <span>

namespace qv::netconfig {

// Address texts of the adapter, ARP and route tables. An address value holds the first octet in
// its lowest byte (network byte order read as a number).

// Four right-aligned three-place decimals joined by dots, lowest byte first: 192.168.1.1 becomes
// "192.168.  1.  1". Callers remove the spaces before comparing.
QString FormatIp(std::uint32_t address);

// Reads a dotted text token by token into an address. A token that is not a decimal number
// clears the value gathered so far and reading goes on with the next token, so a bad third
// token leaves only the fourth octet.
std::uint32_t ParseIp(const QString& text);

// The first `length` bytes as upper-case hexadecimal pairs joined by "-"; length 0 gives
// "00-00-00-00-00-00". Never reads past the bytes given.
QString FormatMac(std::span<const std::uint8_t> bytes, std::uint32_t length);

// Takes the text before the first separator off `text` (separator included) and returns it;
// without a separator the whole text is the token and `text` becomes empty.
QString CutToken(QString& text, QChar separator);

// True for a well-formed dotted IPv4 address other than 0.0.0.0 (surrounding white space
// allowed): the only texts that may name the destination of a route the client adds or removes.
bool isHostAddress(const QString& text);

} // namespace qv::netconfig
