// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

class QObject;

namespace qv::service {

// What the line check decided about the credentials of a dial.
struct LineCheckOutcome
{
    enum class Kind
    {
        NoReply,        // no answer (network error, time-out or an empty body)
        OwnCredentials, // dial with the account's own name and password
        Issued,         // dial with the name and password the service issued
        IssuedName,     // dial with the name the service issued and the account's password
        NoUserName,     // the reply gave no user name
    };
    Kind kind = Kind::NoReply;
    QString userName;
    QString password;
    bool ownPassword = false; // true when the password is the account's own
};

// The check code that proves to the service that the request comes from a signed-in client.
QString lineCheckCode(const QString& checkToken1, const QString& checkToken2);

// Judges the reply body of the line check.
LineCheckOutcome judgeLineCheckReply(const QString& reply, const QString& accountName,
                                     const QString& accountPassword);

class ServiceRequest;

// Asks the service at serviceHost which credentials to dial serverIp with, without waiting: the
// form goes out at once (read time-out 4 s) and done receives the reply body on context's thread,
// empty on any failure (a reply longer than a few hundred bytes is one). The request belongs to
// context; destroying or cancelling it abandons the check, and done is then never called.
ServiceRequest* startLineCheck(const QString& serviceHost, const QString& serverIp,
                               const QString& accountName, const QString& accountPassword,
                               const QString& checkCode, QObject* context,
                               std::function<void(const QString& reply)> done);

// Asks the service at serviceHost which credentials to dial serverIp with: a form post with a
// read time-out of 4 s. Any failure gives an empty reply.
QString requestLineCheck(const QString& serviceHost, const QString& serverIp,
                         const QString& accountName, const QString& accountPassword,
                         const QString& checkCode);

} // namespace qv::service
