#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace testsupport {

// Ticks on the thread that makes it and remembers the longest pause of that thread's event loop:
// a window whose thread waits on a peer shows up as one long gap.
class Heartbeat {
public:
    explicit Heartbeat(int intervalMs = 20)
    {
        m_timer.setInterval(intervalMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_longest = std::max(m_longest, m_since.restart());
            ++m_ticks;
        });
        m_since.start();
        m_timer.start();
    }
    // The longest gap so far, in milliseconds, and starts a new measurement.
    qint64 takeLongestGap()
    {
        const qint64 gap = std::max(m_longest, m_since.elapsed());
        m_longest = 0;
        m_since.restart();
        return gap;
    }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

} // namespace testsupport
