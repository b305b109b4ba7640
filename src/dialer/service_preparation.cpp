// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialer/service_preparation.h"

#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "common/text_helpers.h"
#include "dialer/dialer_texts.h"
#include "platform/services.h"
#include "runtime/settings.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPreparation, "qv.dialer.services")

namespace qv::dialer {

namespace {

// After each restart, and at the end, before anything dials.
constexpr int kAfterEachRestartMs = 1000;
// Used only when at least one restart succeeded, so a run in which no service was installed or
// every restart was refused skips the ten seconds.
constexpr int kAfterAllRestartsMs = 10000;

} // namespace

// The order matters: the search loop stops at the first installed unit, so a later unit is
// restarted only when every earlier one is missing.
const QStringList ServicePreparation::kIpsecUnits{QStringLiteral("strongswan-starter.service"),
                                                  QStringLiteral("strongswan.service"),
                                                  QStringLiteral("ipsec.service")};
const QString ServicePreparation::kL2tpUnit = QStringLiteral("xl2tpd.service");

ServicePreparation::ServicePreparation(AppState& state, platform::Registry& registry,
                                       platform::Services& services,
                                       std::function<bool(int ms)> delayWithMessages)
  : m_state(state)
  , m_registry(registry)
  , m_services(services)
  , m_delayWithMessages(std::move(delayWithMessages))
{
}

bool ServicePreparation::wait(int ms)
{
    // Without a delay function no wait happens and the call reports true. A false result tells
    // restartTunnelServices to return the notes gathered so far.
    return !m_delayWithMessages || m_delayWithMessages(ms);
}

Status ServicePreparation::SetProhibitIpSec()
{
    return Settings(m_registry).write(settings::ProhibitIpSec, 1); // creates the key as well
}

Result<QStringList> ServicePreparation::restartTunnelServices()
{
    // The parameter comes first; if it cannot be written, the error is returned before any service
    // is looked up or restarted.
    if (Status written = SetProhibitIpSec(); !written) {
        return written.error();
    }
    const int code = m_state.languageCode;
    QStringList notes;
    // A service manager that cannot be asked ends the run without any restart. The notes so far,
    // plus this one, are returned as a success value rather than an error, so forceL2tpSettings
    // shows them as a warning.
    auto managerUnreachable = [&](const Error& e) {
        qCWarning(lcPreparation) << "service manager:" << e.message.c_str();
        notes << pickText(code, text::ServiceManagerUnreachable)
                     .arg(QString::fromStdString(e.message));
        return notes;
    };

    // The services to restart: the first installed IPsec service, then the L2TP service.
    QStringList units;
    bool ipsecFound = false;
    for (const QString& unit : kIpsecUnits) {
        const auto installed = m_services.installed(unit.toStdString());
        if (!installed) {
            return managerUnreachable(installed.error());
        }
        if (installed.value()) {
            units << unit;
            ipsecFound = true;
            break;
        }
    }
    if (!ipsecFound) {
        notes << pickText(code, text::NoIpsecService);
    }
    // The L2TP service is looked up even when no IPsec service was found, so each missing service
    // gets its own note.
    const auto l2tp = m_services.installed(kL2tpUnit.toStdString());
    if (!l2tp) {
        return managerUnreachable(l2tp.error());
    }
    if (l2tp.value()) {
        units << kL2tpUnit;
    } else {
        notes << pickText(code, text::NoL2tpService);
    }

    // With nothing to restart there is nothing to wait for either.
    bool restartedAny = false;
    for (const QString& unit : units) {
        // A refused restart does not stop the loop. It adds a note and still gets its one-second
        // wait before the next unit.
        const Status restarted = m_services.restart(unit.toStdString());
        if (restarted) {
            restartedAny = true;
        } else {
            qCWarning(lcPreparation)
                << "restart of" << unit << "failed:" << restarted.error().message.c_str();
            notes << pickText(code, text::ServiceNotRestarted)
                         .arg(unit, QString::fromStdString(restarted.error().message));
        }
        // A false wait means the program is ending: the remaining units are not restarted and the
        // final wait is skipped.
        if (!wait(kAfterEachRestartMs)) {
            return notes;
        }
    }
    if (restartedAny) {
        (void)wait(kAfterAllRestartsMs); // an ending program ends the wait early: nothing follows
    }
    return notes;
}

void ServicePreparation::forceL2tpSettings(Prompt& prompt)
{
    const int code = m_state.languageCode;
    const QString title = applicationTitle(code);
    // Any answer other than Yes leaves the system untouched.
    if (prompt.question(title, pickText(code, text::L2tpForceQuestion)) != Prompt::Answer::Yes) {
        return;
    }
    const auto outcome = restartTunnelServices();
    // Only a failure to write the parameter lands here; it is shown as an error and the completion
    // message is not shown.
    if (!outcome) {
        prompt.message(title, QString::fromStdString(outcome.error().message), Prompt::Icon::Error);
        return;
    }
    // The notes are joined by blank lines and shown as one warning; the completion message still
    // follows, because the parameter was written.
    if (!outcome.value().isEmpty()) {
        prompt.message(title, outcome.value().join(QStringLiteral("\r\n\r\n")),
                       Prompt::Icon::Warning);
    }
    // For Traditional Chinese the completion text is converted from its own source string with
    // ToTraditional; every other language code goes through pickText.
    const QString done = code == kLanguageTraditional
                             ? ToTraditional(QString::fromUtf8(text::kL2tpForcedTraditional))
                             : pickText(code, text::L2tpForced);
    prompt.message(title, done, Prompt::Icon::Information);
}

} // namespace qv::dialer
