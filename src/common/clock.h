// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QtGlobal>

namespace qv {

// Time as the client reads it: a monotonic tick count for waits and the local date and time for
// stamps. Tests hand in a clock they move by hand.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual qint64 tickMs() = 0;
    virtual QDateTime now() = 0;
};

// The real clock.
class SystemClock final : public Clock
{
public:
    SystemClock();
    qint64 tickMs() override;
    QDateTime now() override;

private:
    qint64 m_start;
};

// A clock that moves only when told to.
class ManualClock final : public Clock
{
public:
    qint64 tickMs() override { return m_tick; }
    QDateTime now() override { return m_now.addMSecs(m_tick); }
    void advance(qint64 ms) { m_tick += ms; }
    void setNow(const QDateTime& start) { m_now = start; }

private:
    qint64 m_tick = 0;
    QDateTime m_now = QDateTime(QDate(2026, 6, 6), QTime(9, 5, 3, 45));
};

} // namespace qv
