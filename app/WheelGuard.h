#pragma once

#include <QObject>

// The mouse wheel scrolls what lies under it and never changes a value by the way: a closed
// drop-down list or a number box that does not have the focus passes the wheel on to the page
// around it. One filter on the application covers every window of the program.
class WheelGuard : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Installs the guard on the running application once; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
