// Stands in for restart.exe: waits until the old instance has ended, then starts the branch
// program again. Usage: restart [pid]   (without a pid it waits two seconds)
// The station is started with the one argument "restart": a station started with a command line
// skips the start delay's countdown, which belongs to the start with the desktop only.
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

// Installed, the station lies beside this program under its Windows name; in the build tree
// under the plain one.
QString stationProgram()
{
    const QString folder = QCoreApplication::applicationDirPath();
    for (const QString &name : {QStringLiteral("tarvelo_cl.exe"), QStringLiteral("tarvelo_cl")}) {
        const QFileInfo candidate(folder + QLatin1Char('/') + name);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return folder + QStringLiteral("/tarvelo_cl");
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
    const QString program = stationProgram();
    return QProcess::startDetached(program, {QStringLiteral("restart")},
                                   QFileInfo(program).absolutePath())
               ? 0
               : 2;
}
