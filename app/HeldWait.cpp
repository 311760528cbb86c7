#include "app/HeldWait.h"

#include "app/BackgroundWait.h"

#include <QCursor> // before WaitCursor.h, which takes a cursor shape

#include "app/WaitCursor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace app {

namespace {

// Swallows the staff's input to every window of the program for as long as it lives.
class InputHold : public QObject {
public:
    InputHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputHold(const InputHold &) = delete;
    InputHold &operator=(const InputHold &) = delete;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void waitHeld(const std::function<void()> &work)
{
    const WaitCursor busy;
    const InputHold hold;
    runOffThread(work);
}

} // namespace app
