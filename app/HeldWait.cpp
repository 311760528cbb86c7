#include "app/HeldWait.h"

#include "app/BackgroundWait.h"

#include "admission/FieldRules.h"

#include <QCursor> // before WaitCursor.h, which takes a cursor shape

#include "app/WaitCursor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <utility>

namespace app {

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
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

// The widget an event for `watched` reaches: a window's events go to its focus.
QWidget *receiverOf(QObject *watched)
{
    if (auto *widget = qobject_cast<QWidget *>(watched))
        return widget;
    if (auto *window = qobject_cast<QWindow *>(watched)) {
        const QWidgetList tops = QApplication::topLevelWidgets();
        for (QWidget *top : tops) {
            if (top->windowHandle() == window)
                return top->focusWidget() ? top->focusWidget() : top;
        }
    }
    return QApplication::focusWidget();
}

bool takesText(const QWidget *widget)
{
    return widget && widget->isVisible() && widget->isEnabled() &&
           widget->testAttribute(Qt::WA_InputMethodEnabled);
}

enum class KeyKind { Ignore, Keep, Refuse };

KeyKind kindOf(const QKeyEvent *key, const QWidget *receiver)
{
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return KeyKind::Ignore;
    default:
        break;
    }
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return KeyKind::Refuse;
    if (admission::editsWithinField(key->key()))
        return KeyKind::Keep;
    if (key->key() == Qt::Key_Space)
        return qobject_cast<const QAbstractButton *>(receiver) ? KeyKind::Refuse : KeyKind::Keep;
    const QString text = key->text();
    if (text.isEmpty())
        return KeyKind::Refuse;
    for (const QChar c : text) {
        if (!c.isPrint())
            return KeyKind::Refuse; // Enter, Tab and Escape carry control characters
    }
    return KeyKind::Keep;
}

int s_inputHolds = 0; // the waits the staff started, holding every input meanwhile

// The input of the waits the staff did not start, and its way to the fields afterwards.
class Keeper : public QObject {
public:
    // Made by the first wait that keeps input, and kept for the program's life; the waits the
    // staff start only ask whether there is one.
    static Keeper &instance()
    {
        if (!s_keeper)
            s_keeper = new Keeper;
        return *s_keeper;
    }
    static Keeper *existing() { return s_keeper; }

    struct Scope {
        QPointer<QObject> context;
        std::function<void()> refused;
        std::function<bool()> keepsFieldless;
    };

    void begin(const Scope &scope)
    {
        m_scopes.append(scope);
        m_last = scope;
        watch();
    }
    void end()
    {
        m_scopes.removeLast();
        if (m_scopes.isEmpty()) {
            m_refusing = false;
            replaySoon();
        }
    }
    bool holding() const { return !m_scopes.isEmpty(); }
    // The keeper, not a wait the staff started, handles this input: during the wait, and
    // after it until the kept keys are in their fields (a click meanwhile could act on fields
    // still short of them).
    bool takes() const { return !m_replaying && (holding() || !m_keys.isEmpty()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (!isInput(type) || !takes())
            return false;
        QWidget *receiver = receiverOf(watched);
        if (QWidget *modal = QApplication::activeModalWidget();
            modal && receiver && receiver->window() == modal)
            return false;
        if (type == QEvent::MouseButtonPress)
            refuse();
        if (type == QEvent::ShortcutOverride && holding()) {
            // Taken from the window's shortcuts (Escape closes an entry window), so that the
            // key press follows and is refused as any key that would act.
            event->accept();
            return true;
        }
        if (type != QEvent::KeyPress)
            return true;
        const auto *key = static_cast<QKeyEvent *>(event);
        const KeyKind kind = kindOf(key, receiver);
        if (kind == KeyKind::Ignore)
            return true;
        if (!holding()) {
            // Typed after the wait: it follows the kept keys and then acts as typed.
            m_keys.append(held(receiver, key, true));
            return true;
        }
        if (m_refusing || kind == KeyKind::Refuse || !keeps(receiver)) {
            m_refusing = true;
            refuse();
            return true;
        }
        m_keys.append(held(receiver, key, false));
        return true;
    }

private:
    struct Held {
        QPointer<QWidget> receiver;
        bool inField = false; // the receiver took text when the key came
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat = false;
        bool afterWait = false;
    };
    static Held held(QWidget *receiver, const QKeyEvent *key, bool afterWait)
    {
        return {receiver,    takesText(receiver), key->key(), key->modifiers(),
                key->text(), key->isAutoRepeat(), afterWait};
    }

    Keeper()
    {
        m_replay.setSingleShot(true);
        connect(&m_replay, &QTimer::timeout, this, &Keeper::replay);
    }

    void watch()
    {
        if (m_watching)
            return;
        QCoreApplication::instance()->installEventFilter(this);
        m_watching = true;
    }
    void unwatch()
    {
        if (!m_watching)
            return;
        QCoreApplication::instance()->removeEventFilter(this);
        m_watching = false;
    }

    // Whether a text key for `receiver` may be kept: a key typed where no field takes text
    // is kept only where the wait's owner allows it.
    bool keeps(const QWidget *receiver) const
    {
        if (takesText(receiver))
            return true;
        const Scope &scope = m_scopes.last();
        return !scope.keepsFieldless || !scope.context || scope.keepsFieldless();
    }

    void refuse()
    {
        const Scope &scope = holding() ? m_scopes.last() : m_last;
        if (scope.context && scope.refused)
            scope.refused();
    }

    void replaySoon(int delayMs = 0)
    {
        if (m_keys.isEmpty()) {
            unwatch();
            return;
        }
        if (delayMs == 0)
            m_waitingForField.invalidate();
        m_replay.start(delayMs);
    }

    // Where a held key goes now; null while its field is not ready. `gone` says the field it
    // was typed into is no more: such a key reaches no other field.
    QWidget *targetOf(const Held &held, bool *gone) const
    {
        QWidget *receiver = held.receiver;
        *gone = (held.inField || held.afterWait) && !receiver;
        if (held.afterWait)
            return receiver && receiver->isVisible() && receiver->isEnabled() ? receiver : nullptr;
        if (held.inField)
            return takesText(receiver) ? receiver : nullptr;
        // No field was ready when the key came (the window still loading): the key goes to the
        // field that has the keyboard now.
        if (receiver && takesText(receiver->window()->focusWidget()))
            return receiver->window()->focusWidget();
        return takesText(QApplication::focusWidget()) ? QApplication::focusWidget() : nullptr;
    }

    void replay()
    {
        // Waits the staff started meanwhile hold the keys until they end.
        if (holding() || s_inputHolds > 0) {
            replaySoon(RetryMs);
            return;
        }
        while (!m_keys.isEmpty()) {
            bool gone = false;
            QWidget *target = targetOf(m_keys.first(), &gone);
            if (!target) {
                if (!m_waitingForField.isValid())
                    m_waitingForField.start();
                if (!gone && m_waitingForField.elapsed() < FieldWaitMs) {
                    m_replay.start(RetryMs);
                    return;
                }
                // No field takes them: they are dropped, and the staff told so.
                m_keys.clear();
                refuse();
                break;
            }
            m_waitingForField.invalidate();
            const Held next = m_keys.takeFirst();
            QKeyEvent press(QEvent::KeyPress, next.key, next.modifiers, next.text, next.autoRepeat);
            QKeyEvent release(QEvent::KeyRelease, next.key, next.modifiers, next.text,
                              next.autoRepeat);
            m_replaying = true;
            QCoreApplication::sendEvent(target, &press);
            QCoreApplication::sendEvent(target, &release);
            m_replaying = false;
            if (holding() || s_inputHolds > 0) {
                replaySoon(RetryMs);
                return;
            }
        }
        if (!holding())
            unwatch();
    }

    static constexpr int RetryMs = 50;
    static constexpr qint64 FieldWaitMs = 3000;

    QList<Scope> m_scopes;
    Scope m_last; // the scope the last refusal speaks for, once every scope has ended
    QList<Held> m_keys;
    bool m_refusing = false;
    bool m_replaying = false;
    bool m_watching = false;
    QTimer m_replay;
    QElapsedTimer m_waitingForField;
    static inline Keeper *s_keeper = nullptr;
};

// Swallows the staff's input to every window of the program for as long as it lives.
class InputHold : public QObject {
public:
    explicit InputHold(std::function<void()> refused = {}) : m_refused(std::move(refused))
    {
        QCoreApplication::instance()->installEventFilter(this);
        ++s_inputHolds;
    }
    ~InputHold() override
    {
        --s_inputHolds;
        QCoreApplication::instance()->removeEventFilter(this);
    }
    InputHold(const InputHold &) = delete;
    InputHold &operator=(const InputHold &) = delete;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Inside a wait the staff did not start, its keeper has the input.
        if (!isInput(type) || (Keeper::existing() && Keeper::existing()->takes()))
            return false;
        if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress) && m_refused)
            m_refused();
        return true;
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

KeptInput::KeptInput(QObject *context, std::function<void()> refused, std::function<void()> ended,
                     std::function<bool()> keepsFieldless)
    : m_context(context), m_ended(std::move(ended))
{
    Keeper::instance().begin({context, std::move(refused), std::move(keepsFieldless)});
}

KeptInput::~KeptInput()
{
    Keeper::instance().end();
    if (m_context && m_ended)
        m_ended();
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
