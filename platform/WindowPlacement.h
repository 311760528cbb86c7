#pragma once

#include <QPoint>
#include <QRect>

class QPushButton;
class QWidget;

namespace platform {

// Enter on a focused button presses it, as Space does; staff at the counter expect that.
// Covers the buttons `window` holds now.
void enterPressesButtons(QWidget *window);

// Escape anywhere in `window` presses `closeButton`, so the window closes as its button closes it.
void escapePresses(QWidget *window, QPushButton *closeButton);

// Moves the top-level `window` to `wanted` (its frame's top-left corner), pulled back so that
// the whole frame lies on the screen it is on; a window larger than that screen's free area is
// shrunk to it first.
void placeOnScreen(QWidget *window, QPoint wanted);

// Gives the top-level `window` the whole of `area`, its frame included.
void fillArea(QWidget *window, const QRect &area);

} // namespace platform
