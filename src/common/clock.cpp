// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/clock.h"

#include <chrono>

namespace qv {

namespace {
// Gives the real clock: ticks from the steady clock counted since construction, and stamps from
// local wall time.
qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

SystemClock::SystemClock()
  : m_start(monotonicMs())
{
}

qint64 SystemClock::tickMs()
{
    // Counts from zero at construction and ignores changes to the wall clock.
    return monotonicMs() - m_start;
}

QDateTime SystemClock::now()
{
    return QDateTime::currentDateTime();
}

} // namespace qv
