// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialer/connection_machine.h"

namespace qv::dialer {

namespace {

using S = ConnectionState;
using E = ConnectionEvent;

// A step that runs the event loop only inside its waits: an event met there ends the step at
// that wait.
bool waitsInStep(S s)
{
    return s == S::Preparing || s == S::CheckingLine || s == S::HangingUp ||
           s == S::ChangeHangingUp;
}

bool changeStep(S s)
{
    return s == S::ChangeWaiting || s == S::ChangeHangingUp || s == S::ChangeSettling;
}

Transition stopRequest(S s)
{
    if (s == S::Ended) {
        return {Verdict::Ignore, s, NoEffect};
    }
    // A hang-up under way finishes (nothing is dialed before the old line is gone); a connect
    // that prepares or waits for the line check stops at once, before it dials.
    if (waitsInStep(s)) {
        return {Verdict::Defer, s, AbandonStep | StopRotation};
    }
    // The pauses of a change end at once, and the change with them.
    if (changeStep(s)) {
        return {Verdict::Accept, S::Idle, RunDisconnect | StopRotation | AbandonStep};
    }
    return {Verdict::Accept, S::Idle, RunDisconnect | StopRotation};
}

} // namespace

bool inProgress(ConnectionState s)
{
    return s != S::Idle && s != S::Connected && s != S::Ended;
}

Transition transition(ConnectionState s, ConnectionEvent e)
{
    if (s == S::Ended) {
        // The program ends: nothing starts any more.
        return {e == E::Connect || e == E::HotKey ? Verdict::Refuse : Verdict::Ignore, s, NoEffect};
    }
    switch (e) {
        case E::Connect:
            // A second connect while one prepares would dial a second line; a connect while a
            // dial runs or is up hangs the old one up first.
            if (s == S::Idle || s == S::Dialing || s == S::Connected) {
                return {Verdict::Accept, S::Preparing, RunConnect};
            }
            return {Verdict::Refuse, s, NoEffect};
        case E::Disconnect:
            return stopRequest(s);
        case E::ProgramEnd:
            return {Verdict::Accept, S::Ended, AbandonStep | StopTimers};
        case E::HotKey:
            if (s == S::Idle || s == S::Connected || s == S::Locked) {
                return {Verdict::Accept, S::ChangeWaiting, StartChange};
            }
            // A connect or a change is under way: it is not cut short.
            return {Verdict::Refuse, s, TellRefusal};
        case E::RotationTick:
            if (s == S::Idle || s == S::Connected || s == S::Locked) {
                return {Verdict::Accept, S::ChangeWaiting, StartChange};
            }
            // The step under way goes on; the rotation's period runs on from its own ticks.
            return {Verdict::Ignore, s, NoEffect};
        case E::RedialPoll:
            // Only a connection that was up can drop; a dial or a change under way reports
            // its own end.
            if (s == S::Connected) {
                return {Verdict::Accept, s, CheckConnection};
            }
            return {Verdict::Ignore, s, NoEffect};
        case E::Watchdog:
            if (s == S::Dialing) {
                return {Verdict::Accept, s, JudgeDial};
            }
            return {Verdict::Ignore, s, NoEffect};
    }
    return {Verdict::Ignore, s, NoEffect};
}

const char* stateName(ConnectionState s)
{
    switch (s) {
        case S::Idle:
            return "Idle";
        case S::Preparing:
            return "Preparing";
        case S::CheckingLine:
            return "CheckingLine";
        case S::Dialing:
            return "Dialing";
        case S::Connected:
            return "Connected";
        case S::HangingUp:
            return "HangingUp";
        case S::Locked:
            return "Locked";
        case S::ChangeWaiting:
            return "ChangeWaiting";
        case S::ChangeHangingUp:
            return "ChangeHangingUp";
        case S::ChangeSettling:
            return "ChangeSettling";
        case S::Ended:
            return "Ended";
    }
    return "?";
}

const char* eventName(ConnectionEvent e)
{
    switch (e) {
        case E::Connect:
            return "Connect";
        case E::Disconnect:
            return "Disconnect";
        case E::ProgramEnd:
            return "ProgramEnd";
        case E::HotKey:
            return "HotKey";
        case E::RotationTick:
            return "RotationTick";
        case E::RedialPoll:
            return "RedialPoll";
        case E::Watchdog:
            return "Watchdog";
    }
    return "?";
}

} // namespace qv::dialer
