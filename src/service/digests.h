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

// The tokens a dial's line check sends, derived from the sign-in digests.
struct CheckTokens
{
    QString CheckToken1; // Md5Hex(NameDigest + PasswordDigest + "mirtsag")
    QString CheckToken2; // Md5Hex(CheckToken1 + "quembod")
};

CheckTokens deriveCheckTokens(const QString& nameDigest, const QString& passwordDigest);

} // namespace qv::service
