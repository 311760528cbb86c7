#pragma once

#include "devices/EntranceDevices.h"

#include <QString>

#include <array>

namespace devices {

inline constexpr int DisplayIdleTickMs = 1000;
// Every this many ticks without a picture shown, the displays change their idle picture.
inline constexpr int DisplayIdleTicks = 6;
inline constexpr int FirstIdlePicture = 5;
inline constexpr int SecondIdlePicture = 6;

// The idle clock of the status displays. The tick counter is the start window's caption
// TComm(0), which the rest of the program writes too: "-1" suspends the idle pictures (every
// picture shown does so), "0" restarts the count. The toggle is TComm(1), held here.
class DisplayIdleCycle {
public:
    // What one tick did: the counter's new caption and the idle picture it showed (5 or 6),
    // or -1 when no idle step was due.
    struct Step {
        QString counter;
        int picture = -1;
    };

    // One tick with the counter's current caption. A caption that is no number counts as 0.
    Step tick(const QString &counter);
    // The same, and when an idle step is due, the idle picture goes to every display whose
    // COM port is listed (index display - 1; 0 for none). Send failures are ignored.
    Step tick(const QString &counter, const std::array<int, 5> &comPorts, DisplayPorts &ports);

    // TComm(1): -1 until the first idle step, then 0 and 1 by turns.
    int toggle() const { return m_toggle; }
    void setToggle(int toggle) { m_toggle = toggle; }

private:
    int m_toggle = -1;
};

} // namespace devices
