// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"
#include "common/result.h"
#include "service/http.h"

#include <QString>
#include <functional>
#include <optional>

namespace qv::service {

struct ServiceHosts;

// What a form's input check or the service's reply to it came to.
enum class FormResult
{
    Refused,      // an input check failed; nothing was sent
    Done,         // the service answered "ok"
    Closed,       // registration: "1", the service takes no new accounts
    NameTaken,    // registration: "2"
    WrongAccount, // top-up and password change: "1"
    WrongCard,    // top-up: "2", unknown or used card, or a wrong card password
    CardExpired,  // top-up: "3"
    Failed,       // any other reply, an empty one, or no reply at all
    Unknown,      // the form went out but no whole answer came in time: it may have been done
};

// The three forms.
enum class FormKind
{
    Registration,
    TopUp,
    PasswordChange,
};

// The outcome of one submission: the result, the message to show in both languages and, for a
// refused check, the objectName of the field that gets the focus.
struct FormOutcome
{
    FormResult result = FormResult::Failed;
    Text message{"", ""};
    QString focus;

    // Only a successful submission closes its window.
    bool closesWindow() const { return result == FormResult::Done; }
};

// The fields of the three forms as typed (untrimmed). The comments give the name of each field
// in the form the service receives, which is also the objectName of its edit.
struct RegistrationInput
{
    QString name;          // UserID
    QString password;      // Upassword
    QString confirmation;  // Upassword2
    QString fullName;      // User_True
    QString phone;         // User_Mobile
    QString email;         // Email_Address
    QString messenger;     // User_QQ
    QString postalAddress; // User_Address
};

struct TopUpInput
{
    QString name;         // UserID
    QString password;     // Upassword
    QString cardNumber;   // mycardid
    QString cardPassword; // mycardpass
};

struct PasswordChangeInput
{
    QString name;         // UserID
    QString oldPassword;  // Upassword
    QString newPassword;  // Upassword1
    QString confirmation; // Upassword2
};

// Sends a form; the flows use PostForm, tests may pass another.
using FormPoster =
    std::function<Result<QString>(const QString& url, const FormFields& fields, int readTimeoutMs)>;

// True when the trimmed name is not empty and holds only ASCII letters and digits.
bool isAccountName(const QString& name);

// The input checks, first failure first; nothing when the input may be sent.
std::optional<FormOutcome> checkRegistration(const RegistrationInput& input);
std::optional<FormOutcome> checkTopUp(const TopUpInput& input);
std::optional<FormOutcome> checkPasswordChange(const PasswordChangeInput& input);

// The form fields in the order the service expects, each value trimmed. The registration
// carries the textual identifier of the user running the client.
FormFields registrationFields(const RegistrationInput& input, const QString& userSid);
FormFields topUpFields(const TopUpInput& input);
FormFields passwordChangeFields(const PasswordChangeInput& input);

// What each reply means; replies are compared whole and exactly.
FormOutcome registrationReply(const QString& reply);
FormOutcome topUpReply(const QString& reply);
FormOutcome passwordChangeReply(const QString& reply);

// What the request's end means for a form: a reply is judged as above; a form that went out
// without a whole answer in time has an unknown outcome; any other failure counts as an empty
// reply.
FormOutcome formOutcome(FormKind kind, const HttpReply& reply);

// The whole submission: check, post (read time-out 2000 ms; a failed request counts as an
// empty reply) and the reply's outcome.
FormOutcome submitRegistration(const RegistrationInput& input, const QString& userSid,
                               const QString& url, const FormPoster& post = PostForm);
FormOutcome submitTopUp(const TopUpInput& input, const QString& url,
                        const FormPoster& post = PostForm);
FormOutcome submitPasswordChange(const PasswordChangeInput& input, const QString& url,
                                 const FormPoster& post = PostForm);

} // namespace qv::service
