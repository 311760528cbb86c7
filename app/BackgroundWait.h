#pragma once

#include <functional>

namespace app {

// Runs `work` on a thread of its own while the calling (window's) thread keeps processing its
// events, and returns when the work is done. `tick` runs on the calling thread every `tickMs`
// meanwhile (progress). The work must not touch widgets.
void runOffThread(const std::function<void()> &work, int tickMs = 0,
                  const std::function<void()> &tick = {});

// A pause during which the window's events keep running; tests replace it through
// setPauseHandler (app/ProgramEnd.h) like the blocking pause.
void pauseResponsive(int milliseconds);

} // namespace app
