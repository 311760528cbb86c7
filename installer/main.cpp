/*
 * Starts the installer: it installs widget message boxes, runs Form_Load once the event loop runs,
 * and quits when the window emits ended.
 */
#include "installer/install.h"
#include "platform/FileSizeLimit.h"
#include "platform/MessageBoxes.h"
#include "platform/WidgetMessageBoxes.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    platform::failWritesPastTheFileSizeLimit();
    QApplication application(argc, argv);
    platform::WidgetMessageBoxes boxes;
    platform::setMessageBoxes(&boxes);

    install window;
    // Queued: the installer may end inside Form_Load, before the event loop runs.
    QObject::connect(&window, &install::ended, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // The zero-delay single shot calls Form_Load only after exec has started.
    QTimer::singleShot(0, &window, &install::Form_Load);
    const int result = QApplication::exec();
    // Unregistered before boxes goes out of scope.
    platform::setMessageBoxes(nullptr);
    return result;
}
