#pragma once

#include <QStringView>
#include <QtGlobal>

namespace admission {

// What staff are told when they try to change the guest on screen while a check waits.
inline constexpr QStringView CheckRunningMessage =
    u"Es läuft gerade eine Abfrage. Bitte warten Sie einen Moment.";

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
