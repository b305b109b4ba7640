// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"
#include "service/hosts.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace qv {
struct AppState;
namespace platform {
class Registry;
}
} // namespace qv

namespace qv::service {

// The version whose announcement starts the update prompt and reminders.
inline constexpr char kAnnouncedVersion[] = "8.6";

// How a sign-in ended.
enum class SignInResult
{
    SignedIn,       // the account is checked; the first line list was asked for
    NoService,      // neither the check host nor the fallback host answered
    NetworkPoor,    // the user check got no answer from either service host
    WrongPassword,  // "error"
    Expired,        // "expire"
    UsedUp,         // "useup": the free trial is over
    UpdateRequired, // the service requires the new version (its download page is opened)
    UpdateChosen,   // the user chose to download the new version instead of signing in
};

struct SignInOutcome
{
    SignInResult result = SignInResult::NetworkPoor;
    // On SignedIn: the account's name as typed (control characters removed), the account line
    // the service answered (expiry date and days left) and the first line list's text (empty
    // when it could not be fetched).
    QString name;
    QString accountInfo;
    QString lineList;
    // On UpdateRequired: the download page, when the service named a web address.
    QString downloadUrl;

    bool signedIn() const { return result == SignInResult::SignedIn; }
};

// The message that tells the user how a sign-in failed, in the current language; empty for a
// sign-in that needs no message (success, or an update the user went for).
QString outcomeMessage(SignInResult result, int languageCode);

// What the user asked to keep for the next start.
struct RememberChoice
{
    bool savePassword = false;
    bool autoDial = false;
    int languageIndex = 0;
    // As typed; kept only with savePassword.
    QString name;
    QString password;
};

// The steps of a sign-in that involve the user or other windows. Every member may stay empty.
struct SignInSteps
{
    // A text for the status line, shown before each request that may take time.
    std::function<void(const QString& text)> showStatus;
    // The service announced the new version: the update reminders start.
    std::function<void()> newVersionAnnounced;
    // Asks the user whether to download the announced version now (the update prompt); the
    // prompt records the choice in the state's updateChoice.
    std::function<void()> askForUpdate;
};

class ServiceRequest;
struct HttpReply;

// The sign-in protocol without any widget: the digests, the discovery of the service hosts, the
// version gate, the user check with its retry at the alternate host, the reply words, the
// addresses that follow from the host, what is remembered and the first line list. It fills the
// process-wide state as the rest of the program expects it after a sign-in.
//
// Its requests run off the caller's thread, one after the other in the order above; the caller
// keeps handling events meanwhile and learns the ending from finished().
class SignInFlow final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInFlow)

public:
    SignInFlow(AppState& state, platform::Registry& registry, ServiceHosts hosts,
               QObject* parent = nullptr);
    ~SignInFlow() override;

    // Starts one sign-in with the name and password as typed (both not empty). Does nothing
    // while a sign-in runs.
    void start(const QString& typedName, const QString& typedPassword,
               const RememberChoice& remember, const SignInSteps& steps);
    // Abandons the sign-in: the request on its way is dropped and finished() never comes.
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    void finished(const qv::service::SignInOutcome& outcome);

private:
    void discover(bool fallback);
    void onNetCheck(const HttpReply& reply, bool fallback);
    void passVersionGate();
    void checkUser(bool alternate);
    void onUserCheck(const HttpReply& reply, bool alternate);
    void onLineList(const HttpReply& reply);
    void finish(SignInResult result);
    void status(const Text& text);
    void saveRemembered(const RememberChoice& remember);

    AppState& m_state;
    platform::Registry& m_registry;
    ServiceHosts m_hosts;

    bool m_running = false;
    QString m_name;
    QString m_password;
    RememberChoice m_remember;
    SignInSteps m_steps;
    SignInOutcome m_outcome;
    QPointer<ServiceRequest> m_request;
};

} // namespace qv::service
