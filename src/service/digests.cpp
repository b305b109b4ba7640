// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/digests.h"

#include "common/text_helpers.h"

namespace qv::service {

// Nothing here trims, so the name and password are hashed exactly as given.
SignInDigests deriveDigests(const QString& name, const QString& password)
{
    SignInDigests d;
    d.NameDigest = Md5Hex(Md5Hex(name) + QStringLiteral("wobi"));
    d.PasswordDigest = Md5Hex(Md5Hex(password) + QStringLiteral("trilv"));
    d.CredentialDigest = Md5Hex(name + password);
    // mid(10, 22) keeps the 22 hex digits from index 10, the last 22 of 32. left(8) then keeps the
    // first 8 digits of the digest of those.
    d.ListKey = Md5Hex(Md5Hex(d.CredentialDigest).mid(10, 22)).left(8);
    return d;
}

CheckTokens deriveCheckTokens(const QString& nameDigest, const QString& passwordDigest)
{
    CheckTokens t;
    t.CheckToken1 = Md5Hex(nameDigest + passwordDigest + QStringLiteral("mirtsag"));
    // The second token is derived from the first, so the first must be set before it.
    t.CheckToken2 = Md5Hex(t.CheckToken1 + QStringLiteral("quembod"));
    return t;
}

} // namespace qv::service
