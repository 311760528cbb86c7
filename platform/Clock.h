#pragma once

#include <QDate>
#include <QDateTime>

namespace platform {

// The station's clock. Everything that stamps, dates or ages something asks this one seam, and
// asks it once per action: a check that read the time twice could see two different days.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

// The system clock unless a test put its own in place; nullptr restores the system clock.
Clock &clock();
void setClock(Clock *clock);

// A clock that stands still until it is set or moved on, for tests.
class TestClock final : public Clock {
public:
    explicit TestClock(const QDateTime &now) : m_now(now) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &now) { m_now = now; }
    void advanceSeconds(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
};

// Puts a test clock in place for one scope and restores the system clock after it.
class ScopedTestClock {
public:
    explicit ScopedTestClock(const QDateTime &now) : m_clock(now) { setClock(&m_clock); }
    ~ScopedTestClock() { setClock(nullptr); }
    ScopedTestClock(const ScopedTestClock &) = delete;
    ScopedTestClock &operator=(const ScopedTestClock &) = delete;
    TestClock &operator*() { return m_clock; }
    TestClock *operator->() { return &m_clock; }

private:
    TestClock m_clock;
};

} // namespace platform
