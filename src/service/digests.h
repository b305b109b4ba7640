// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qv::service {

// The digests a sign-in makes from the trimmed name and password.
struct SignInDigests
{
    QString NameDigest;       // Md5Hex(Md5Hex(name) + "wobi")
    QString PasswordDigest;   // Md5Hex(Md5Hex(password) + "trilv")
    QString CredentialDigest; // Md5Hex(name + password)
    QString ListKey;          // first 8 digits of Md5Hex(digits 11..32 of Md5Hex(CredentialDigest))
};

SignInDigests deriveDigests(const QString& name, const QString& password);

} // namespace qv::service
