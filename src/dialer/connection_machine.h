// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace qv::dialer {

// Where the life of the connection stands. Every step that waits is a state of its own, so an
// event that arrives during the wait meets that state.
enum class ConnectionState
{
    Idle,            // nothing dialed, nothing in progress
    Preparing,       // a connect locks the window and prepares the system (L2TP) for the dial
    CheckingLine,    // a connect waits for the service's line check
    Dialing,         // the dial runs; its watch follows it
    Connected,       // the line is up
    HangingUp,       // the client waits for a connection it hung up to be gone
    Locked,          // a connect gave up without dialing; only Disconnect frees the window
    ChangeWaiting,   // a change of line: the pause (and cleaning) before the hang-up
    ChangeHangingUp, // a change of line: the old connection is hung up and waited for
    ChangeSettling,  // a change of line: the pause after the hang-up, before the next dial
    Ended,           // the program ends: nothing more happens
};

// What can happen to the connection from outside its own steps.
enum class ConnectionEvent
{
    Connect,      // the user's Connect (button, tray, line menu) or the redial's connect
    Disconnect,   // Disconnect: the button, the tray, and the service ending the session
                  // (the heartbeat's computer limit, the account's expiry)
    ProgramEnd,   // the window closes: the program ends
    HotKey,       // the one-key change (after its cool-down has let it through)
    RotationTick, // the timed rotation, and its restart after a failed line
    RedialPoll,   // the poll that notices a connection lost without a user action
    Watchdog,     // the late check of a dial that has not ended
};

// How a state meets an event.
enum class Verdict
{
    Accept, // the event's work runs now
    Defer,  // the running step ends at its next wait, then the event's work runs
    Refuse, // nothing happens; a request of the user's is told so
    Ignore, // nothing happens, silently
};

// The work an event sets off. Flags; several may go together.
enum Effect : unsigned
{
    NoEffect = 0,
    RunConnect = 1u << 0,      // the connect procedure
    RunDisconnect = 1u << 1,   // the disconnect procedure (hang up, routes, entry, idle window)
    StopRotation = 1u << 2,    // the timed rotation ends
    AbandonStep = 1u << 3,     // the running step stops: its waits end, nothing is dialed after
    StartChange = 1u << 4,     // a change of line: wait, hang up, wait, dial the next line
    TellRefusal = 1u << 5,     // the user is told that the request cannot run now
    CheckConnection = 1u << 6, // the connection's state is read (and a drop handled)
    JudgeDial = 1u << 7,       // a dial that has not come up in time is judged
    StopTimers = 1u << 8,      // every timer of the connection stops
};
using Effects = unsigned;

struct Transition
{
    Verdict verdict = Verdict::Ignore;
    ConnectionState next = ConnectionState::Idle;
    Effects effects = NoEffect;

    friend bool operator==(const Transition&, const Transition&) = default;
};

// The one table of the connection's life: how `state` meets `event`, the state that follows
// and the work to do. Pure: the same arguments always give the same answer.
Transition transition(ConnectionState state, ConnectionEvent event);

// True for the states in which a connect, a hang-up or a change is under way: the window then
// offers Disconnect and not Connect.
bool inProgress(ConnectionState state);

// Readable names, for logs and test traces.
const char* stateName(ConnectionState state);
const char* eventName(ConnectionEvent event);

} // namespace qv::dialer
