/*
 * Helpers for top-level windows: keyboard handling for their buttons, and geometry that accounts
 * for the frame the window system adds. fillArea and placeOnScreen both first make the native
 * window exist through frameMargins, because the frame is only known once it does. They then
 * reason in frame terms, while setGeometry and resize act on the client area.
 */
#include "platform/WindowPlacement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QPushButton>
#include <QShortcut>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform {

void enterPressesButtons(QWidget *window)
{
    if (!window)
        return;
    // Only buttons that exist at this call are changed; buttons created later keep their own
    // setting.
    const auto buttons = window->findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        button->setAutoDefault(true);
}

void escapePresses(QWidget *window, QPushButton *closeButton)
{
    if (!window || !closeButton)
        return;
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    // With WindowShortcut, Escape fires from any widget inside the window, not only from the close
    // button.
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, closeButton, &QPushButton::click);
}

namespace {
// The frame the window system puts around the window, once the window exists there.
QMargins frameMargins(QWidget *window)
{
    // winId() creates the native window. Before that, Qt has no frame to report, and the margins
    // would come out as zero.
    if (!window->testAttribute(Qt::WA_WState_Created))
        window->winId();
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {std::max(0, client.left() - frame.left()), std::max(0, client.top() - frame.top()),
            std::max(0, frame.right() - client.right()),
            std::max(0, frame.bottom() - client.bottom())};
}
} // namespace

void fillArea(QWidget *window, const QRect &area)
{
    if (!window)
        return;
    const QMargins frame = frameMargins(window);
    // Removing the frame margins from the area makes the client rectangle plus its frame cover the
    // area exactly.
    window->setGeometry(area.marginsRemoved(frame));
}

void placeOnScreen(QWidget *window, QPoint wanted)
{
    if (!window)
        return;
    // Called only to create the native window; the frame size is worked out below from the two
    // rectangles.
    frameMargins(window);
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window->move(wanted);
        return;
    }
    const QRect area = screen->availableGeometry();
    // The frame around the client area, as far as the window system has told us.
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const int extraW = std::max(0, frame.width() - client.width());
    const int extraH = std::max(0, frame.height() - client.height());
    QSize size = window->size();
    if (size.width() + extraW > area.width() || size.height() + extraH > area.height()) {
        size = size.boundedTo(QSize(area.width() - extraW, area.height() - extraH));
        window->resize(size);
    }
    const int w = window->width() + extraW;
    const int h = window->height() + extraH;
    // The upper bound is the last x at which the whole frame fits: for an area spanning 0..1919
    // and a 600-wide frame, x is at most 1320. std::max keeps the range valid when the frame is
    // still wider than the area.
    const int x = std::clamp(wanted.x(), area.left(), std::max(area.left(), area.right() + 1 - w));
    const int y = std::clamp(wanted.y(), area.top(), std::max(area.top(), area.bottom() + 1 - h));
    window->move(x, y);
}

} // namespace platform
