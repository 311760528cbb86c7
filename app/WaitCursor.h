#pragma once

#include <QGuiApplication>

// The busy cursor for as long as a wait that the staff's own click started holds the window:
// the window shows that it works, not that it hangs.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
