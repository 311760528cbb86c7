#pragma once

#include <functional>

namespace app {

// Runs `work` off the window's thread while the staff wait for it (the start-up load, a search
// that fetches guest files): every window stays painted and answering, the busy cursor shows,
// and the staff's keys, clicks and wheel turns are held back until the work is done, so that
// nothing changes the screen under the answer. The work must not touch widgets.
void waitHeld(const std::function<void()> &work);
// The same; `refused` is called on the window's thread for each key press or click held back,
// so that the staff learn why nothing happens.
void waitHeldRefusing(const std::function<void()> &work, const std::function<void()> &refused);

} // namespace app
