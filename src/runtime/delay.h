// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qv {

namespace platform {
class Timers;
}

// How a wait ended.
enum class DelayEnd
{
    Elapsed,     // the time has passed on the clock
    Terminating, // the application is ending; the wait returned early
};

// Waits `milliseconds` on `clock` while the window keeps working: the event loop runs, so
// timers, input and posted work of every part go on during the wait. Returns as soon as the
// time has passed, or at once when the application is ending (it has been told to quit, or is
// being torn down), also when that happens during the wait. A time of 0 or less returns after
// one pass over the pending events.
//
// This is the only place that runs the event loop by hand. Needs a QCoreApplication on the
// calling thread; without one it returns Terminating. With a ManualTimers clock the wait ends
// when the test advances the clock from inside the loop, for example from a zero-time
// QTimer::singleShot posted before the call.
DelayEnd DelayWithMessages(platform::Timers& clock, int milliseconds);

// Brings what the windows have changed to the screen before a call that blocks the event loop
// (a request to the service): pending layouts and paints run and reach the display. Input
// waits until the block is over, so no handler runs again inside the one that called this.
void ShowPendingChanges();

} // namespace qv
