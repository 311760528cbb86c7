#pragma once

#include "platform/ForegroundWindow.h"

namespace platform {

#ifdef TARVELO_HAVE_XCB
// The X11 foreground window on its own connection to `displayName` (empty: $DISPLAY);
// nullptr when the display cannot be opened.
std::unique_ptr<ForegroundWindow> createX11ForegroundWindow(const QString &displayName);
#endif

} // namespace platform
