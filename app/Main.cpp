#include "app/Main.h"

#include "app/ProgramEnd.h"
#include "app/WavPlayer.h"
#include "app/cMain.h"
#include "app/start.h"
#include "devices/SerialDisplayPorts.h"
#include "devices/USB_HID_Functions.h"
#include "exclusion/OASISWeb.h"
#include "platform/FileSizeLimit.h"
#include "platform/HttpClient.h"
#include "platform/MessageBoxes.h"
#include "platform/QtTranslations.h"
#include "platform/ServerConfig.h"
#include "platform/TerminationSignal.h"
#include "platform/WidgetMessageBoxes.h"

#include <QApplication>

#include <unistd.h>

void Main()
{
    auto *window = new start;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->Form_Load();
}

void EndMain()
{
    // The query window reads the main window's settings: it goes first.
    OASISWeb::destroyInstance();
    delete start::instance();
    delete cMain::instance();
}

namespace app {

void prepareStationProcess()
{
    platform::failWritesPastTheFileSizeLimit();
    // The exclusion query's browser shares the window's graphics context, and its sandbox
    // cannot run for root (a kiosk station may run so).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

int runStation()
{
    QApplication::setApplicationName(QStringLiteral("tarvelo_cl"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own dialogs speak German as the station does; without the file they stay English.
    if (QString why; !platform::installGermanQtTranslations(&why))
        qWarning("tarvelo_cl: Qt-Übersetzung nicht geladen: %s", qUtf8Printable(why));
    platform::WidgetMessageBoxes boxes;
    platform::setMessageBoxes(&boxes);
    WavPlayer sounds;
    devices::setSoundPlayer(&sounds);
    devices::SerialDisplayPorts displays;
    devices::setDisplayPorts(&displays);
    devices::USB_HID_Functions pager;
    devices::setPagerDevice(&pager);
    platform::setExtraCaFile(platform::serverCaFile());
    // A shutdown of the PC ends the station as its own exit button does.
    platform::TerminationSignal termination;
    QObject::connect(&termination, &platform::TerminationSignal::requested, qApp,
                     [](int) { app::endProgram(); });
    Main();
    // An end asked for while the start waited was taken by the start's own wait, not this loop.
    const int code = app::programEnded() ? 0 : QApplication::exec();
    EndMain();
    return code;
}

} // namespace app
