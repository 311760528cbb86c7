#include "app/HeldWait.h"

#include "app/BackgroundWait.h"

#include <QCursor> // before WaitCursor.h, which takes a cursor shape

#include "app/WaitCursor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace app {

namespace {

// Swallows the staff's input to every window of the program for as long as it lives.
class InputHold : public QObject {
public:
    explicit InputHold(std::function<void()> refused = {}) : m_refused(std::move(refused))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputHold(const InputHold &) = delete;
    InputHold &operator=(const InputHold &) = delete;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            if (m_refused)
                m_refused();
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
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

private:
    std::function<void()> m_refused;
};

} // namespace

void waitHeld(const std::function<void()> &work)
{
    waitHeldRefusing(work, {});
}

void waitHeldRefusing(const std::function<void()> &work, const std::function<void()> &refused)
{
    const WaitCursor busy;
    const InputHold hold(refused);
    runOffThread(work);
}

} // namespace app
