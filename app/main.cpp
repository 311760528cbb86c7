/*
 * Creates the application, installs widget message boxes for platform code, calls Main() and runs
 * the event loop; closing the last window does not quit.
 */
#include "app/Main.h"
#include "platform/MessageBoxes.h"
#include "platform/WidgetMessageBoxes.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvelo_cl"));
    QApplication::setQuitOnLastWindowClosed(false);
    platform::WidgetMessageBoxes boxes;
    platform::setMessageBoxes(&boxes);
    Main();
    return QApplication::exec();
}
