// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qv {

// The signed-in account and the digests derived from it: written by the sign-in (the check
// tokens by the main window once signed in), read by every request to the service.
struct Account
{
    bool signedIn = false;
    QString name;
    QString password;
    QString info;
    QString nameDigest;
    QString passwordDigest;
    QString credentialDigest;
    QString listKey;
    QString checkToken1;
    QString checkToken2;
};

} // namespace qv
