// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/delay.h"

#include "platform/timers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

namespace qv {

DelayEnd DelayWithMessages(platform::Timers& clock, int milliseconds)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QCoreApplication::closingDown()) {
        return DelayEnd::Terminating;
    }
    if (milliseconds <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return QCoreApplication::closingDown() ? DelayEnd::Terminating : DelayEnd::Elapsed;
    }

    QEventLoop loop;
    // The clock's task may run after the loop has gone (a real clock hands it over through
    // the event queue); the guarded pointer keeps it from touching a dead loop.
    QPointer<QEventLoop> guard(&loop);
    bool elapsed = false;
    const std::uint64_t id = clock.callAt(clock.nowMs() + milliseconds, [guard, &elapsed] {
        if (guard) {
            elapsed = true;
            guard->exit(0);
        }
    });
    // A request to quit the application ends every running loop (and makes a new one return
    // at once): the wait then ends without its time having passed.
    QObject::connect(app, &QCoreApplication::aboutToQuit, &loop, [&loop] { loop.exit(1); });
    loop.exec();
    if (!elapsed) {
        clock.cancel(id);
        return DelayEnd::Terminating;
    }
    return DelayEnd::Elapsed;
}

void ShowPendingChanges()
{
    if (QCoreApplication::instance() == nullptr || QCoreApplication::closingDown()) {
        return;
    }
    // One pass paints what is pending (a pressed button drawn released, a new status text) and
    // the windowing system's connection is flushed at its end, so the change is on the screen
    // while the caller blocks.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace qv
