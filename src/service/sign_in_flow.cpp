// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/sign_in_flow.h"

#include "common/app_state.h"
#include "common/text_helpers.h"
#include "runtime/settings.h"
#include "service/addresses.h"
#include "service/digests.h"
#include "service/http.h"
#include "service/request_layer.h"
#include "service/service_request.h"
#include "service/sign_in_texts.h"

#include <QLoggingCategory>

// Log output for discovery and user-check failures goes under this category, so it can be switched
// on or off by its name.
Q_LOGGING_CATEGORY(lcSignIn, "qv.service.signin")

namespace qv::service {

// NoService and NetworkPoor share one text, so the user sees the same message whether discovery or
// the user check failed.
QString outcomeMessage(SignInResult result, int languageCode)
{
    switch (result) {
        case SignInResult::NoService:
        case SignInResult::NetworkPoor:
            return pickText(languageCode, msg::NetworkPoor);
        case SignInResult::WrongPassword:
            return pickText(languageCode, msg::WrongPassword);
        case SignInResult::Expired:
            return pickText(languageCode, msg::Expired);
        case SignInResult::UsedUp:
            return pickText(languageCode, msg::UsedUp);
        case SignInResult::SignedIn:
        case SignInResult::UpdateRequired:
        case SignInResult::UpdateChosen:
            break;
    }
    // Reached for SignedIn and both update results, and for any value outside the listed results;
    // the empty string means no message.
    return {};
}

// Only stores its references; state and registry must outlive the flow. Nothing is sent before
// start().
SignInFlow::SignInFlow(AppState& state, platform::Registry& registry, ServiceHosts hosts,
                       QObject* parent)
  : QObject(parent)
  , m_state(state)
  , m_registry(registry)
  , m_hosts(std::move(hosts))
{
}

SignInFlow::~SignInFlow() = default;

// The text is picked in the language current at each call, so a language change between two steps
// shows in the next status line.
void SignInFlow::status(const Text& text)
{
    if (m_steps.showStatus) {
        m_steps.showStatus(pickText(m_state.languageCode, text));
    }
}

void SignInFlow::start(const QString& typedName, const QString& typedPassword,
                       const RememberChoice& remember, const SignInSteps& steps)
{
    // A second start while one runs keeps the running sign-in's name, password, choices and steps
    // untouched.
    if (m_running) {
        return;
    }
    m_running = true;
    m_remember = remember;
    m_steps = steps;
    // Cleared so that a line list or download page from an earlier sign-in never reaches this
    // one's finished().
    m_outcome = SignInOutcome{};
    // The trimmed values are what is digested, posted and stored in the state; only remember keeps
    // the typed ones.
    m_name = TrimControl(typedName);
    m_password = TrimControl(typedPassword);
    // The digests reach the state before any request, so they stay set even when the sign-in
    // fails; the list key is read again for the line-list address.
    const SignInDigests digests = deriveDigests(m_name, m_password);
    m_state.account.nameDigest = digests.NameDigest;
    m_state.account.passwordDigest = digests.PasswordDigest;
    m_state.account.credentialDigest = digests.CredentialDigest;
    m_state.account.listKey = digests.ListKey;

    status(msg::Connecting);
    discover(false);
}

// Deleting the request makes it abandon its transfer, so none of the reply handlers runs. If the
// update prompt is open, passVersionGate sees m_running false afterwards and stops.
void SignInFlow::cancel()
{
    m_running = false;
    delete m_request; // abandons the request on its way
}

// Discovery: the check host, else the fallback host, names the service's addresses.
void SignInFlow::discover(bool fallback)
{
    // Discovery runs at most twice. The first call uses the check host; a failed first call comes
    // back here with fallback true.
    const QString url = fallback ? fallbackNetCheckUrl(m_hosts) : netCheckUrl(m_hosts);
    // The flow parents the request, so destroying the flow also drops it; m_request lets cancel
    // drop it earlier.
    m_request = ServiceRequest::get(url, kDocumentReadTimeoutMs, kAccountReplyBytes, this);
    connect(m_request, &ServiceRequest::finished, this,
            [this, fallback](const HttpReply& reply) { onNetCheck(reply, fallback); });
}

void SignInFlow::onNetCheck(const HttpReply& reply, bool fallback)
{
    // The spent request deletes itself after reporting; the next step may put a new one in
    // m_request.
    m_request = nullptr;
    // An empty body counts as a failure. First failure: discover(true). Second failure: NoService.
    if (!reply.ok() || reply.text.isEmpty()) {
        if (!fallback) {
            discover(true);
            return;
        }
        qCWarning(lcSignIn) << "neither the check host nor the fallback host answered";
        finish(SignInResult::NoService);
        return;
    }
    // The version gate and the user check read m_state.service after this call.
    applyNetCheck(m_state.service, reply.text, fallback, m_hosts);
    passVersionGate();
}

void SignInFlow::passVersionGate()
{
    // Only an exact match enters the gate. Any other latest version, an empty one included, goes
    // straight to the user check, and updateHintCount keeps its value.
    if (m_state.service.latestVersion == QLatin1String(kAnnouncedVersion)) {
        m_state.updateHintCount = 0;
        if (m_steps.newVersionAnnounced) {
            m_steps.newVersionAnnounced();
        }
        // Mode "3" forces the update: there is no prompt and no user check. A download address
        // that is no web address leaves the outcome's downloadUrl empty.
        if (m_state.service.updateMode == QLatin1String("3")) {
            if (isWebAddress(m_state.service.downloadUrl)) {
                m_outcome.downloadUrl = m_state.service.downloadUrl;
            }
            finish(SignInResult::UpdateRequired);
            return;
        }
        status(msg::NewVersion);
        if (m_steps.askForUpdate) {
            // The prompt is the user's: it may take as long as the user likes, and the sign-in
            // may be abandoned meanwhile.
            const QPointer<SignInFlow> alive(this);
            m_steps.askForUpdate();
            // alive is checked first because a deleted flow's m_running must not be read.
            if (alive.isNull() || !m_running) {
                return;
            }
        }
        // Read after the prompt has written it. Without an askForUpdate step, whatever
        // updateChoice already held decides.
        if (m_state.updateChoice == QLatin1String("2")) {
            finish(SignInResult::UpdateChosen);
            return;
        }
    }
    checkUser(false);
}

// The user check, once more at the alternate host when the first fails.
void SignInFlow::checkUser(bool alternate)
{
    // The trimmed name and password are posted as they are, not as digests.
    const FormFields fields{{QStringLiteral("UserID"), m_name},
                            {QStringLiteral("Upassword"), m_password}};
    const QString& host = alternate ? m_state.service.alternateHost : m_state.service.host;
    m_request = ServiceRequest::post(serviceUrl(host, path::UserCheck, m_state.languageCode),
                                     fields, kFormReadTimeoutMs, kAccountReplyBytes, this);
    connect(m_request, &ServiceRequest::finished, this,
            [this, alternate](const HttpReply& reply) { onUserCheck(reply, alternate); });
}

void SignInFlow::onUserCheck(const HttpReply& reply, bool alternate)
{
    m_request = nullptr;
    if (!reply.ok()) {
        // The detail of the request layer names the failure, never the posted values.
        qCWarning(lcSignIn).noquote() << (alternate ? "user check failed at the alternate host:"
                                                    : "user check failed at the service host:")
                                      << QString::fromStdString(reply.detail);
        // A transport failure at the service host retries once at the alternate host. A failure
        // there falls through with empty text and ends as NetworkPoor.
        if (!alternate) {
            checkUser(true);
            return;
        }
    } else if (alternate) {
        // A success at the alternate host makes it the host for everything after, including the
        // addresses below and the line list.
        m_state.service.host = m_state.service.alternateHost;
    }
    const QString text = reply.ok() ? reply.text : QString();

    if (text.isEmpty()) {
        finish(SignInResult::NetworkPoor);
        return;
    }
    // Exact, case-sensitive words. Any other non-empty text signs the account in and becomes the
    // account info.
    if (text == QLatin1String("error")) {
        finish(SignInResult::WrongPassword);
        return;
    }
    if (text == QLatin1String("expire")) {
        finish(SignInResult::Expired);
        return;
    }
    if (text == QLatin1String("useup")) {
        finish(SignInResult::UsedUp);
        return;
    }

    // The state is filled before the line list is fetched, so a failed list never undoes the
    // sign-in.
    m_state.account.signedIn = true;
    m_state.service.changePasswordUrl = serviceUrl(m_state.service.host, path::ChangePassword);
    m_state.service.registerUrl = serviceUrl(m_state.service.host, path::Register);
    m_state.service.topUpUrl = serviceUrl(m_state.service.host, path::TopUp);
    m_state.account.name = m_name;
    m_state.account.password = m_password;
    m_state.account.info = text;
    m_outcome.name = m_name;
    m_outcome.accountInfo = text;

    // Runs only after a successful user check; failed sign-ins save nothing.
    saveRemembered(m_remember);

    m_request = ServiceRequest::get(
        lineListUrl(m_state.service.host, m_state.languageCode, m_state.account.listKey, m_name),
        kDocumentReadTimeoutMs, kMaxReplyBytes, this);
    connect(m_request, &ServiceRequest::finished, this, &SignInFlow::onLineList);
}

void SignInFlow::onLineList(const HttpReply& reply)
{
    m_request = nullptr;
    // A list that could not be fetched is empty; the sign-in stands.
    m_outcome.lineList = reply.ok() ? reply.text : QString();
    // Every reply to the line list, failed or not, ends the sign-in as SignedIn.
    finish(SignInResult::SignedIn);
}

void SignInFlow::finish(SignInResult result)
{
    // m_running is cleared before the emit, so a slot on finished may start the next sign-in at
    // once.
    m_running = false;
    m_outcome.result = result;
    emit finished(m_outcome);
}

void SignInFlow::saveRemembered(const RememberChoice& remember)
{
    // Failures here never stop a sign-in: the account is checked, only the next start has to
    // ask again. The registry layer reports a file it cannot write.
    Settings settings(m_registry);
    (void)settings.write(settings::SavePassword, remember.savePassword);
    (void)settings.write(settings::SaveAutoDial, remember.autoDial);
    (void)settings.write(settings::SaveLanguage, QString::number(remember.languageIndex));
    // Without savePassword, a name and password stored earlier are left as they were; nothing here
    // removes them.
    if (remember.savePassword) {
        (void)settings.write(settings::UserName, remember.name);
        (void)settings.write(settings::Password, remember.password);
    }
}

} // namespace qv::service
