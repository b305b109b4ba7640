// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/account_forms.h"

#include "common/text_helpers.h"
#include "service/account_form_texts.h"

namespace qv::service {

namespace {

// The focus name is the objectName of the edit; showOutcome looks it up with findChild, so a
// misspelt name moves no focus.
FormOutcome refused(const Text& message, const char* focus)
{
    return {FormResult::Refused, message, QString::fromLatin1(focus)};
}

// Replies from the service set no focus, so showOutcome leaves the focus where it is.
FormOutcome outcome(FormResult result, const Text& message)
{
    return {result, message, QString()};
}

// Every value is trimmed with TrimControl before it is sent, so surrounding blanks that the checks
// ignore never reach the service.
FormField field(const char* name, const QString& value)
{
    return {QString::fromLatin1(name), TrimControl(value)};
}

// Checks shared by the three windows: the account name first.
std::optional<FormOutcome> checkName(const QString& name)
{
    // Emptiness is tested first so that a blank name gets NameEmpty; isAccountName also rejects an
    // empty name, and testing it first would show NameCharacters instead.
    if (TrimControl(name).isEmpty()) {
        return refused(formmsg::NameEmpty, "UserID");
    }
    if (!isAccountName(name)) {
        return refused(formmsg::NameCharacters, "UserID");
    }
    return std::nullopt;
}

// A request that fails in any way counts as an empty reply.
QString post(const FormPoster& poster, const QString& url, const FormFields& fields)
{
    // Any failed Result becomes an empty text, which each reply function maps to Failed. For
    // example, a time-out after the form went out reads as "" and gives Failed, never Unknown.
    const Result<QString> reply = poster(url, fields, kFormReadTimeoutMs);
    return reply ? reply.value() : QString();
}

} // namespace

bool isAccountName(const QString& name)
{
    // Only ASCII ranges count: "  ab12 " passes once trimmed, while "a_b" stops at '_' and a
    // non-Latin letter stops as well.
    const QString trimmed = TrimControl(name);
    if (trimmed.isEmpty()) {
        return false;
    }
    for (const QChar c : trimmed) {
        const char16_t u = c.unicode();
        const bool letter = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        const bool digit = u >= u'0' && u <= u'9';
        if (!letter && !digit) {
            return false;
        }
    }
    return true;
}

std::optional<FormOutcome> checkRegistration(const RegistrationInput& in)
{
    if (auto name = checkName(in.name)) {
        return name;
    }
    // Length is measured on the trimmed text, but the mismatch test below uses the raw texts. For
    // example, "abcdef " with confirmation "abcdef" passes this check and is then refused as a
    // mismatch.
    if (TrimControl(in.password).size() < 6) {
        return refused(formmsg::PasswordShort, "Upassword");
    }
    if (TrimControl(in.confirmation).isEmpty()) {
        return refused(formmsg::ConfirmEmpty, "Upassword2");
    }
    // The confirmation compares the texts as typed: a trailing space is a difference.
    if (in.password != in.confirmation) {
        return refused(formmsg::Mismatch, "Upassword");
    }
    // The full name is not one of the contact fields. Any one of these four that is not blank
    // after trimming lets the form through.
    const bool noContact = TrimControl(in.phone).isEmpty() && TrimControl(in.email).isEmpty() &&
                           TrimControl(in.messenger).isEmpty() &&
                           TrimControl(in.postalAddress).isEmpty();
    if (noContact) {
        return refused(formmsg::ContactMissing, "Upassword");
    }
    return std::nullopt;
}

std::optional<FormOutcome> checkTopUp(const TopUpInput& in)
{
    if (auto name = checkName(in.name)) {
        return name;
    }
    if (TrimControl(in.password).isEmpty()) {
        return refused(formmsg::PasswordEmpty, "Upassword");
    }
    const QString card = TrimControl(in.cardNumber);
    if (card.isEmpty()) {
        return refused(formmsg::CardEmpty, "mycardid");
    }
    // No upper bound and no character check: a trimmed card number of 17 characters is refused,
    // and 18 or more of any characters passes.
    if (card.size() < 18) {
        return refused(formmsg::CardFormat, "mycardid");
    }
    const QString cardPassword = TrimControl(in.cardPassword);
    if (cardPassword.isEmpty()) {
        return refused(formmsg::CardPasswordEmpty, "mycardpass");
    }
    // Same rule as the card number, with 12 as the limit: an 11-character card password is
    // refused.
    if (cardPassword.size() < 12) {
        return refused(formmsg::CardPasswordFormat, "mycardpass");
    }
    return std::nullopt;
}

std::optional<FormOutcome> checkPasswordChange(const PasswordChangeInput& in)
{
    if (auto name = checkName(in.name)) {
        return name;
    }
    if (TrimControl(in.oldPassword).isEmpty()) {
        return refused(formmsg::OldPasswordEmpty, "Upassword");
    }
    // The old password only has to be non-blank; the new one needs at least 6 characters after
    // trimming.
    if (TrimControl(in.newPassword).size() < 6) {
        return refused(formmsg::NewPasswordShort, "Upassword1");
    }
    if (TrimControl(in.confirmation).isEmpty()) {
        return refused(formmsg::ConfirmEmpty, "Upassword2");
    }
    if (in.newPassword != in.confirmation) {
        return refused(formmsg::Mismatch, "Upassword1");
    }
    return std::nullopt;
}

FormFields registrationFields(const RegistrationInput& in, const QString& userSid)
{
    // The user SID is added as it is, without going through field(), so it is not trimmed. The
    // order of the list is the order in which the fields are sent.
    return {field("UserID", in.name),
            field("Upassword", in.password),
            field("Upassword2", in.confirmation),
            field("User_True", in.fullName),
            field("User_Mobile", in.phone),
            field("Email_Address", in.email),
            field("User_QQ", in.messenger),
            field("User_Address", in.postalAddress),
            {QStringLiteral("usersid"), userSid}};
}

FormFields topUpFields(const TopUpInput& in)
{
    return {field("UserID", in.name), field("Upassword", in.password),
            field("mycardid", in.cardNumber), field("mycardpass", in.cardPassword)};
}

FormFields passwordChangeFields(const PasswordChangeInput& in)
{
    return {field("UserID", in.name), field("Upassword", in.oldPassword),
            field("Upassword1", in.newPassword), field("Upassword2", in.confirmation)};
}

// Matching is exact and covers the whole reply. For example, "ok\n", " ok" and "OK" all fall
// through to Failed.
FormOutcome registrationReply(const QString& reply)
{
    if (reply == QLatin1String("1")) {
        return outcome(FormResult::Closed, formmsg::RegistrationClosed);
    }
    if (reply == QLatin1String("2")) {
        return outcome(FormResult::NameTaken, formmsg::NameTaken);
    }
    if (reply == QLatin1String("ok")) {
        return outcome(FormResult::Done, formmsg::Registered);
    }
    return outcome(FormResult::Failed, formmsg::RegistrationFailed);
}

FormOutcome topUpReply(const QString& reply)
{
    if (reply == QLatin1String("1")) {
        return outcome(FormResult::WrongAccount, formmsg::WrongAccount);
    }
    if (reply == QLatin1String("2")) {
        return outcome(FormResult::WrongCard, formmsg::WrongCard);
    }
    if (reply == QLatin1String("3")) {
        return outcome(FormResult::CardExpired, formmsg::CardExpired);
    }
    if (reply == QLatin1String("ok")) {
        return outcome(FormResult::Done, formmsg::Recharged);
    }
    return outcome(FormResult::Failed, formmsg::RechargeFailed);
}

FormOutcome passwordChangeReply(const QString& reply)
{
    if (reply == QLatin1String("1")) {
        return outcome(FormResult::WrongAccount, formmsg::WrongAccount);
    }
    if (reply == QLatin1String("ok")) {
        return outcome(FormResult::Done, formmsg::PasswordChanged);
    }
    return outcome(FormResult::Failed, formmsg::PasswordChangeFailed);
}

FormOutcome formOutcome(FormKind kind, const HttpReply& reply)
{
    // outcomeUnknown is tested before the text in every branch, so a form that went out without a
    // whole answer reports Unknown whatever partial text came back. A reply that is not ok is
    // judged as "".
    const QString text = reply.ok() ? reply.text : QString();
    switch (kind) {
        case FormKind::Registration:
            return reply.outcomeUnknown()
                       ? outcome(FormResult::Unknown, formmsg::RegistrationUnknown)
                       : registrationReply(text);
        case FormKind::TopUp:
            return reply.outcomeUnknown() ? outcome(FormResult::Unknown, formmsg::RechargeUnknown)
                                          : topUpReply(text);
        case FormKind::PasswordChange:
            return reply.outcomeUnknown()
                       ? outcome(FormResult::Unknown, formmsg::PasswordChangeUnknown)
                       : passwordChangeReply(text);
    }
    // Reached only when kind holds a value outside the enum; it reports Failed with the
    // registration message.
    return outcome(FormResult::Failed, formmsg::RegistrationFailed);
}

// This synchronous path goes through post(), so any failure gives Failed and never Unknown. The
// windows use send() and formOutcome instead.
FormOutcome submitRegistration(const RegistrationInput& input, const QString& userSid,
                               const QString& url, const FormPoster& poster)
{
    if (auto problem = checkRegistration(input)) {
        return *problem;
    }
    return registrationReply(post(poster, url, registrationFields(input, userSid)));
}

FormOutcome submitTopUp(const TopUpInput& input, const QString& url, const FormPoster& poster)
{
    if (auto problem = checkTopUp(input)) {
        return *problem;
    }
    return topUpReply(post(poster, url, topUpFields(input)));
}

FormOutcome submitPasswordChange(const PasswordChangeInput& input, const QString& url,
                                 const FormPoster& poster)
{
    if (auto problem = checkPasswordChange(input)) {
        return *problem;
    }
    return passwordChangeReply(post(poster, url, passwordChangeFields(input)));
}

} // namespace qv::service
