// Stands in for restart.exe: waits until the old instance has ended, then starts the branch
// program again. Usage: restart [pid]   (without a pid it waits two seconds)
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {
bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qint64 pid = args.size() > 1 ? args.at(1).toLongLong() : 0;
    if (pid > 0) {
        // Bounded: a station that does not end within a minute is left alone.
        for (int i = 0; i < 600 && processAlive(pid); ++i)
            QThread::msleep(100);
        if (processAlive(pid))
            return 1;
    } else {
        QThread::sleep(2);
    }
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/tarvelo_cl");
    return QProcess::startDetached(program, {}) ? 0 : 2;
}
