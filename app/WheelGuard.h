#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// The mouse wheel scrolls what lies under it and never changes a value by the way: a closed
// drop-down list or a number box changes with the wheel only after the user gave it the focus
// (a click or the Tab key); otherwise it passes the wheel on to the page around it. A focus the
// program moved there (a tab switch, a window opening) does not count. One filter on the
// application covers every window of the program.
class WheelGuard : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Installs the guard on the running application once; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The list or number box the user focused last, while it keeps the focus.
    QPointer<QWidget> m_userFocused;
};
