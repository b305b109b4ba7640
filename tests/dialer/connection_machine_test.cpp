// SPDX-License-Identifier: GPL-3.0-or-later
// The table of the connection's life, walked without widgets or timers: how each state meets
// each event, and the rules every row must keep.
#include "dialer/connection_machine.h"

#include <gtest/gtest.h>
#include <string>

namespace qv::dialer {
namespace {

using S = ConnectionState;
using E = ConnectionEvent;
using V = Verdict;

constexpr S kStates[] = {
    S::Idle,   S::Preparing,     S::CheckingLine,    S::Dialing,        S::Connected, S::HangingUp,
    S::Locked, S::ChangeWaiting, S::ChangeHangingUp, S::ChangeSettling, S::Ended};
constexpr E kEvents[] = {E::Connect,      E::Disconnect, E::ProgramEnd, E::HotKey,
                         E::RotationTick, E::RedialPoll, E::Watchdog};

TEST(ConnectionMachine, EachStateMeetsEachEventAsTheTableSays)
{
    struct Row
    {
        S state;
        E event;
        V verdict;
        S next;
        Effects effects;
    };
    const Row rows[] = {
        // Connect: from rest, or over a dial or connection (hung up first); never over a step
        // that prepares, checks, hangs up or changes line.
        {S::Idle, E::Connect, V::Accept, S::Preparing, RunConnect},
        {S::Dialing, E::Connect, V::Accept, S::Preparing, RunConnect},
        {S::Connected, E::Connect, V::Accept, S::Preparing, RunConnect},
        {S::Preparing, E::Connect, V::Refuse, S::Preparing, NoEffect},
        {S::CheckingLine, E::Connect, V::Refuse, S::CheckingLine, NoEffect},
        {S::HangingUp, E::Connect, V::Refuse, S::HangingUp, NoEffect},
        {S::Locked, E::Connect, V::Refuse, S::Locked, NoEffect},
        {S::ChangeSettling, E::Connect, V::Refuse, S::ChangeSettling, NoEffect},
        {S::Ended, E::Connect, V::Refuse, S::Ended, NoEffect},
        // Disconnect: at once where nothing waits; a waiting step ends at its wait and then
        // runs it; the pauses of a change end at once with the change.
        {S::Idle, E::Disconnect, V::Accept, S::Idle, RunDisconnect | StopRotation},
        {S::Dialing, E::Disconnect, V::Accept, S::Idle, RunDisconnect | StopRotation},
        {S::Connected, E::Disconnect, V::Accept, S::Idle, RunDisconnect | StopRotation},
        {S::Locked, E::Disconnect, V::Accept, S::Idle, RunDisconnect | StopRotation},
        {S::Preparing, E::Disconnect, V::Defer, S::Preparing, AbandonStep | StopRotation},
        {S::CheckingLine, E::Disconnect, V::Defer, S::CheckingLine, AbandonStep | StopRotation},
        {S::HangingUp, E::Disconnect, V::Defer, S::HangingUp, AbandonStep | StopRotation},
        {S::ChangeHangingUp, E::Disconnect, V::Defer, S::ChangeHangingUp,
         AbandonStep | StopRotation},
        {S::ChangeWaiting, E::Disconnect, V::Accept, S::Idle,
         RunDisconnect | StopRotation | AbandonStep},
        {S::ChangeSettling, E::Disconnect, V::Accept, S::Idle,
         RunDisconnect | StopRotation | AbandonStep},
        {S::Ended, E::Disconnect, V::Ignore, S::Ended, NoEffect},
        // The program's end stops whatever runs.
        {S::CheckingLine, E::ProgramEnd, V::Accept, S::Ended, AbandonStep | StopTimers},
        {S::ChangeSettling, E::ProgramEnd, V::Accept, S::Ended, AbandonStep | StopTimers},
        {S::Connected, E::ProgramEnd, V::Accept, S::Ended, AbandonStep | StopTimers},
        {S::Ended, E::ProgramEnd, V::Ignore, S::Ended, NoEffect},
        // The hot key starts a change from rest or a connection, and is refused (and the user
        // told) while a connect or a change runs.
        {S::Connected, E::HotKey, V::Accept, S::ChangeWaiting, StartChange},
        {S::Idle, E::HotKey, V::Accept, S::ChangeWaiting, StartChange},
        {S::Locked, E::HotKey, V::Accept, S::ChangeWaiting, StartChange},
        {S::Preparing, E::HotKey, V::Refuse, S::Preparing, TellRefusal},
        {S::CheckingLine, E::HotKey, V::Refuse, S::CheckingLine, TellRefusal},
        {S::Dialing, E::HotKey, V::Refuse, S::Dialing, TellRefusal},
        {S::ChangeWaiting, E::HotKey, V::Refuse, S::ChangeWaiting, TellRefusal},
        {S::ChangeSettling, E::HotKey, V::Refuse, S::ChangeSettling, TellRefusal},
        // The rotation's tick likewise, but silently.
        {S::Connected, E::RotationTick, V::Accept, S::ChangeWaiting, StartChange},
        {S::Idle, E::RotationTick, V::Accept, S::ChangeWaiting, StartChange},
        {S::Dialing, E::RotationTick, V::Ignore, S::Dialing, NoEffect},
        {S::CheckingLine, E::RotationTick, V::Ignore, S::CheckingLine, NoEffect},
        {S::ChangeHangingUp, E::RotationTick, V::Ignore, S::ChangeHangingUp, NoEffect},
        // The redial poll reads only a connection that was up; the watchdog judges only a dial.
        {S::Connected, E::RedialPoll, V::Accept, S::Connected, CheckConnection},
        {S::Dialing, E::RedialPoll, V::Ignore, S::Dialing, NoEffect},
        {S::ChangeSettling, E::RedialPoll, V::Ignore, S::ChangeSettling, NoEffect},
        {S::Idle, E::RedialPoll, V::Ignore, S::Idle, NoEffect},
        {S::Dialing, E::Watchdog, V::Accept, S::Dialing, JudgeDial},
        {S::Connected, E::Watchdog, V::Ignore, S::Connected, NoEffect},
        {S::Idle, E::Watchdog, V::Ignore, S::Idle, NoEffect},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(stateName(r.state)) + " x " + eventName(r.event));
        const Transition t = transition(r.state, r.event);
        EXPECT_EQ(t.verdict, r.verdict);
        EXPECT_EQ(stateName(t.next), std::string(stateName(r.next)));
        EXPECT_EQ(t.effects, r.effects);
    }
}

// Rules every pair of the table keeps, whatever its row says.
TEST(ConnectionMachine, EveryPairKeepsTheRulesOfTheConnectionsLife)
{
    for (const S s : kStates) {
        for (const E e : kEvents) {
            SCOPED_TRACE(std::string(stateName(s)) + " x " + eventName(e));
            const Transition t = transition(s, e);
            // Nothing leaves the program's end, and nothing is started in it.
            if (s == S::Ended) {
                EXPECT_EQ(t.next, S::Ended);
                EXPECT_NE(t.verdict, V::Accept);
            }
            // Only an accepted transition moves the state or does work, except that a deferred
            // stop ends the running step.
            if (t.verdict != V::Accept) {
                EXPECT_EQ(t.next, s);
                EXPECT_EQ(t.effects & ~(AbandonStep | StopRotation | TellRefusal), NoEffect);
            }
            // A stop is never refused while something runs, and always ends the rotation.
            if (e == E::Disconnect && s != S::Ended) {
                EXPECT_NE(t.verdict, V::Refuse);
                EXPECT_NE(t.effects & StopRotation, NoEffect);
            }
            // Nothing is dialed over a step that prepares, checks, hangs up or changes line.
            if ((t.effects & (RunConnect | StartChange)) != 0) {
                EXPECT_TRUE(s == S::Idle || s == S::Dialing || s == S::Connected || s == S::Locked);
            }
            // Only the user's requests are told of a refusal.
            if ((t.effects & TellRefusal) != 0) {
                EXPECT_EQ(e, E::HotKey);
            }
        }
    }
}

} // namespace
} // namespace qv::dialer
