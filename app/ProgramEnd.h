#pragma once

#include <functional>

namespace app {

// Ends the program at once: the caller returns right after, and the event loop stops as soon
// as control comes back to it (also when the end is asked for before the loop runs).
void endProgram(int code = 0);
bool programEnded();

// Tests record the end instead; an empty function restores the real one and clears the mark.
void setProgramEndHandler(std::function<void(int)> handler);

// A pause that blocks the caller; tests replace it so waits cost no time.
void pauseMs(int milliseconds);
void setPauseHandler(std::function<void(int)> handler);
bool pauseOverridden();

} // namespace app
