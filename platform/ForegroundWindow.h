#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace platform {

// The window in the foreground of the desktop, as the window guard sees it.
struct ForegroundWindowInfo {
    quint64 id = 0;          // the native window
    QString title;           // as the window names itself; may be empty
    bool ownProcess = false; // a window of this process
    bool desktop = false;    // the desktop itself, its background window or a panel
};

// The foreground window of the desktop: which it is and a close request to it. On X11 this
// goes through the EWMH properties of the root window; where there is no X11 nothing is ever
// in the foreground and nothing is closed.
class ForegroundWindow {
public:
    virtual ~ForegroundWindow() = default;
    // False for the stand-in that does nothing.
    virtual bool available() const = 0;
    // Nothing when no window is in the foreground or the display cannot be asked.
    virtual std::optional<ForegroundWindowInfo> active() = 0;
    // Asks the window to close as its close button would (through the window manager, or the
    // window's own delete protocol when no window manager runs). False when the request could
    // not be delivered or the window takes none.
    virtual bool requestClose(quint64 id) = 0;
};

// X11 when the program was built with it, $DISPLAY is set and Qt itself runs on X11 (not
// offscreen, so tests never touch the desktop they run on); otherwise the stand-in.
// A non-empty `displayName` opens that display whatever Qt runs on.
std::unique_ptr<ForegroundWindow> createForegroundWindow(const QString &displayName = {});

// True when the program was built with X11 support.
bool foregroundWindowHasX11();

// The one the program uses, created on first use; tests put their own in place, nullptr
// restores the real one.
ForegroundWindow &foregroundWindow();
void setForegroundWindow(ForegroundWindow *window);

} // namespace platform
