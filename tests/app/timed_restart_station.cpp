// The station program with its seconds counter moved on: once the file "restart-now" lies in its
// data folder, the counter stands at the timed restart's mark, and the next tick restarts the
// station as three hours of running would.
#include "admission/KioskRules.h"
#include "app/Main.h"
#include "app/MainCheckScreen.h"
#include "app/cMain.h"
#include "platform/WinPath.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

int main(int argc, char *argv[])
{
    app::prepareStationProcess();
    QApplication application(argc, argv);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &application, [&watch] {
        cMain *main = cMain::instance();
        if (!main || !QFile::exists(platform::hostPath(
                         QStringLiteral("c:\\ProgramData\\Vantro\\tarvelo\\restart-now"))))
            return;
        MainCheckScreen(*main).setLabelRestart(admission::RestartAfterSeconds);
        watch.stop();
    });
    watch.start(100);
    return app::runStation();
}
