/*
 * Keeps process-wide hooks for ending the program and for blocking waits: endProgram sets the
 * ended mark, then hands the code to an installed end handler or asks the Qt application to exit,
 * and pauseMs hands the milliseconds to an installed pause handler or sleeps the calling thread.
 */
#include "app/ProgramEnd.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace app {
namespace {
bool g_ended = false;
std::function<void(int)> g_endHandler;
std::function<void(int)> g_pauseHandler;
} // namespace

void endProgram(int code)
{
    // Set before the handler runs, so programEnded already reports true inside it; without an
    // application object only this mark changes.
    g_ended = true;
    if (g_endHandler) {
        g_endHandler(code);
        return;
    }
    if (auto *app = QCoreApplication::instance()) {
        QCoreApplication::exit(code);
        // exit() does nothing before the loop runs; the queued call ends it once it does.
        QTimer::singleShot(0, app, [code] { QCoreApplication::exit(code); });
    }
}

bool programEnded()
{
    return g_ended;
}

void setProgramEndHandler(std::function<void(int)> handler)
{
    g_endHandler = std::move(handler);
    g_ended = false;
}

void pauseMs(int milliseconds)
{
    if (g_pauseHandler) {
        g_pauseHandler(milliseconds);
        return;
    }
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void setPauseHandler(std::function<void(int)> handler)
{
    g_pauseHandler = std::move(handler);
}

bool pauseOverridden()
{
    return bool(g_pauseHandler);
}

} // namespace app
