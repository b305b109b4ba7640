// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/modal.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace qv::test {

void whenModal(const std::function<bool(QWidget*)>& matches,
               const std::function<void(QWidget*)>& act, int timeoutMs)
{
    // Parented to qApp, and with the clock on the heap, both outlive this call; the lambda holds
    // copies of their pointers.
    auto* poll = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    poll->setInterval(10);
    // Fires from whichever event loop is running, including the modal's own exec loop, which is
    // how act reaches a modal that blocks.
    QObject::connect(poll, &QTimer::timeout, qApp, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && matches(modal)) {
            // Stopped before act, so a nested event loop inside act cannot fire the timer again.
            poll->stop();
            poll->deleteLater();
            delete clock;
            act(modal);
        } else if (clock->elapsed() > timeoutMs) {
            poll->stop();
            poll->deleteLater();
            delete clock;
        }
    });
    poll->start();
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace qv::test
