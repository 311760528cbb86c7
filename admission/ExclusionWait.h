#pragma once

#include <QtGlobal>

namespace admission {

// The check's own bound on the wait for the query window. The window ends every query itself
// within about 20 seconds; this only keeps a lost answer from holding the station for ever.
inline constexpr int ExclusionWaitBoundMs = 60000;

// Waits until the query window writes 0 or more into `result`, letting the event queue run
// (the browser lives on this thread). Returns the value; when the bound passes first, the
// value becomes 2 (query not possible) and that is returned.
qint16 waitForExclusionResult(qint16 &result, int boundMs = ExclusionWaitBoundMs);

// Keeps a second check from starting while one waits for the exclusion query: whoever would
// start a check asks first and gives up when the gate is taken.
class CheckGate {
public:
    bool busy() const { return m_busy; }

    // Holds the gate for its lifetime when it was free.
    class Pass {
    public:
        explicit Pass(CheckGate &gate) : m_gate(gate), m_entered(!gate.m_busy)
        {
            if (m_entered)
                m_gate.m_busy = true;
        }
        ~Pass()
        {
            if (m_entered)
                m_gate.m_busy = false;
        }
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;

        bool entered() const { return m_entered; }

    private:
        CheckGate &m_gate;
        bool m_entered;
    };

private:
    bool m_busy = false;
};

} // namespace admission
