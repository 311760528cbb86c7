#include "app/HeldWait.h"

#include "app/BackgroundWait.h"

#include <QCursor> // before WaitCursor.h, which takes a cursor shape

#include "app/WaitCursor.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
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

EnterHold::EnterHold(std::initializer_list<QWidget *> windows)
{
    for (QWidget *window : windows) {
        if (window)
            m_windows.append(window);
    }
    QCoreApplication::instance()->installEventFilter(this);
}

EnterHold::~EnterHold()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool EnterHold::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !m_windows.contains(widget->window()))
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter ||
           (key == Qt::Key_Space && qobject_cast<QAbstractButton *>(widget));
}

} // namespace app
