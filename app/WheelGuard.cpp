#include "app/WheelGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QPointer>
#include <QWheelEvent>

namespace {
// The list or number box a widget belongs to (a spin box's own line edit is part of it).
QWidget *valueControl(QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}
} // namespace

void WheelGuard::install()
{
    static QPointer<WheelGuard> installed;
    if (installed || !qApp)
        return;
    installed = new WheelGuard(qApp);
    qApp->installEventFilter(installed);
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish) {
        // A turn of the wheel must not hand the focus to a list on its way over the page.
        if (auto *w = qobject_cast<QWidget *>(watched);
            w && (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)) &&
            (w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            w->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        auto *widget = qobject_cast<QWidget *>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // A drop-down of its own or another window coming and going leaves the choice alone.
        if (!widget || reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason ||
            widget->window()->windowType() == Qt::Popup)
            return false;
        QWidget *control = valueControl(watched);
        const bool byUser = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
                            reason == Qt::BacktabFocusReason;
        if (control && byUser)
            m_userFocused = control;
        else if (control != m_userFocused)
            m_userFocused.clear();
        return false;
    }
    if (event->type() != QEvent::Wheel)
        return false;
    QWidget *control = valueControl(watched);
    if (!control)
        return false;
    const bool focused = control->hasFocus() || control->isAncestorOf(QApplication::focusWidget());
    if (focused && m_userFocused == control)
        return false;
    // Handed to the first parent that scrolls; nothing takes it, nothing changes.
    QWidget *parent = control->parentWidget();
    if (!parent || control->isWindow())
        return true;
    const auto *wheel = static_cast<QWheelEvent *>(event);
    const QPointF at = static_cast<QWidget *>(watched)->mapTo(parent, wheel->position().toPoint());
    QWheelEvent passed(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                       wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                       wheel->source());
    QCoreApplication::sendEvent(parent, &passed);
    return true;
}
