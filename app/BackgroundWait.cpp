#include "app/BackgroundWait.h"

#include "app/ProgramEnd.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <memory>

namespace app {

void runOffThread(const std::function<void()> &work, int tickMs, const std::function<void()> &tick)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer ticker;
    if (tick && tickMs > 0) {
        QObject::connect(&ticker, &QTimer::timeout, &loop, tick);
        ticker.start(tickMs);
    }
    thread->start();
    if (!thread->isFinished())
        loop.exec();
    // The loop also ends when the program is asked to end; the work is bounded by its caller.
    thread->wait();
}

void pauseResponsive(int milliseconds)
{
    if (pauseOverridden()) {
        pauseMs(milliseconds);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace app
