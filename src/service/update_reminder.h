// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QTimer;

namespace qv {
struct AppState;
}

namespace qv::service {

// The update reminder: after a sign-in at which the service announced the newer client, a tray
// balloon says so twice, 15 and 30 seconds after the sign-in; the timer then stops itself.
//
// The timer `vercheck` is this object's; the sign-in starts it.
class UpdateReminder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateReminder)

public:
    using Balloon = std::function<void(const QString& title, const QString& text)>;

    UpdateReminder(AppState& state, Balloon showBalloon, QObject* parent = nullptr);
    ~UpdateReminder() override;

    // `vercheck`, 15 s, off at creation.
    QTimer* reminderTimer() const { return m_reminderTimer; }

    // One reminder (a tick of the timer).
    void remindOfUpdate();

private:
    AppState& m_state;
    Balloon m_showBalloon;
    QTimer* m_reminderTimer = nullptr;
};

} // namespace qv::service
