// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/sign_in_flow.h"

#include "common/app_state.h"
#include "common/text_helpers.h"
#include "runtime/settings.h"
#include "service/addresses.h"
#include "service/digests.h"
#include "service/http.h"
#include "service/request_layer.h"
#include "service/sign_in_texts.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSignIn, "qv.service.signin")

namespace qv::service {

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
    return {};
}

SignInFlow::SignInFlow(AppState& state, platform::Registry& registry, ServiceHosts hosts)
  : m_state(state)
  , m_registry(registry)
  , m_hosts(std::move(hosts))
{
}

SignInOutcome SignInFlow::run(const QString& typedName, const QString& typedPassword,
                              const RememberChoice& remember, const SignInSteps& steps)
{
    const auto status = [&](const Text& text) {
        if (steps.showStatus) {
            steps.showStatus(pickText(m_state.languageCode, text));
        }
    };
    SignInOutcome outcome;
    const QString name = TrimControl(typedName);
    const QString password = TrimControl(typedPassword);
    const SignInDigests digests = deriveDigests(name, password);
    m_state.account.nameDigest = digests.NameDigest;
    m_state.account.passwordDigest = digests.PasswordDigest;
    m_state.account.credentialDigest = digests.CredentialDigest;
    m_state.account.listKey = digests.ListKey;

    status(msg::Connecting);
    if (!DiscoverHosts(m_state, m_hosts)) {
        qCWarning(lcSignIn) << "neither the check host nor the fallback host answered";
        outcome.result = SignInResult::NoService;
        return outcome;
    }

    // The version gate.
    if (m_state.service.latestVersion == QLatin1String(kAnnouncedVersion)) {
        m_state.updateHintCount = 0;
        if (steps.newVersionAnnounced) {
            steps.newVersionAnnounced();
        }
        if (m_state.service.updateMode == QLatin1String("3")) {
            outcome.result = SignInResult::UpdateRequired;
            if (isWebAddress(m_state.service.downloadUrl)) {
                outcome.downloadUrl = m_state.service.downloadUrl;
            }
            return outcome;
        }
        status(msg::NewVersion);
        if (steps.askForUpdate) {
            steps.askForUpdate();
        }
        if (m_state.updateChoice == QLatin1String("2")) {
            outcome.result = SignInResult::UpdateChosen;
            return outcome;
        }
    }

    // The user check, once more at the alternate host when the first fails.
    const int language = m_state.languageCode;
    const FormFields fields{{QStringLiteral("UserID"), name},
                            {QStringLiteral("Upassword"), password}};
    QString reply;
    Result<QString> first = PostForm(serviceUrl(m_state.service.host, path::UserCheck, language),
                                     fields, kFormReadTimeoutMs);
    if (first) {
        reply = first.value();
    } else {
        // The error text of the request layer names the failure, never the posted values.
        qCWarning(lcSignIn) << "user check failed at the service host:"
                            << QString::fromStdString(first.error().message);
        Result<QString> second =
            PostForm(serviceUrl(m_state.service.alternateHost, path::UserCheck, language), fields,
                     kFormReadTimeoutMs);
        if (second) {
            m_state.service.host = m_state.service.alternateHost;
            reply = second.value();
        } else {
            qCWarning(lcSignIn) << "user check failed at the alternate host:"
                                << QString::fromStdString(second.error().message);
        }
    }

    if (reply.isEmpty()) {
        outcome.result = SignInResult::NetworkPoor;
        return outcome;
    }
    if (reply == QLatin1String("error")) {
        outcome.result = SignInResult::WrongPassword;
        return outcome;
    }
    if (reply == QLatin1String("expire")) {
        outcome.result = SignInResult::Expired;
        return outcome;
    }
    if (reply == QLatin1String("useup")) {
        outcome.result = SignInResult::UsedUp;
        return outcome;
    }

    m_state.account.signedIn = true;
    m_state.service.changePasswordUrl = serviceUrl(m_state.service.host, path::ChangePassword);
    m_state.service.registerUrl = serviceUrl(m_state.service.host, path::Register);
    m_state.service.topUpUrl = serviceUrl(m_state.service.host, path::TopUp);
    m_state.account.name = name;
    m_state.account.password = password;
    m_state.account.info = reply;
    outcome.result = SignInResult::SignedIn;
    outcome.name = name;
    outcome.accountInfo = reply;

    saveRemembered(remember);

    outcome.lineList = HttpGetText(
        lineListUrl(m_state.service.host, m_state.languageCode, m_state.account.listKey, name));
    return outcome;
}

void SignInFlow::saveRemembered(const RememberChoice& remember)
{
    // Failures here never stop a sign-in: the account is checked, only the next start has to
    // ask again. The registry layer reports a file it cannot write.
    Settings settings(m_registry);
    (void)settings.write(settings::SavePassword, remember.savePassword);
    (void)settings.write(settings::SaveAutoDial, remember.autoDial);
    (void)settings.write(settings::SaveLanguage, QString::number(remember.languageIndex));
    if (remember.savePassword) {
        (void)settings.write(settings::UserName, remember.name);
        (void)settings.write(settings::Password, remember.password);
    }
}

} // namespace qv::service
