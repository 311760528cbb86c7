// Stands in for restart.exe: waits until the old instance has ended, then starts the branch
// program again. Usage: restart [pid]   (without a pid it waits two seconds)
// The station is started with the one argument "restart": a station started with a command line
// skips the start delay's countdown, which belongs to the start with the desktop only.
#include "platform/FileSizeLimit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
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

// A touch terminal must come back as one: its start option is read from the running station
// before it ends. Nothing else of its command line is carried over.
QStringList optionsToKeep(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (pid <= 0 || !cmdline.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> args = cmdline.readAll().split('\0');
    for (qsizetype i = 1; i < args.size(); ++i)
        if (args.at(i) == "--touch")
            return {QStringLiteral("--touch")};
    return {};
}
} // namespace

int main(int argc, char *argv[])
{
    platform::failWritesPastTheFileSizeLimit();
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qint64 pid = args.size() > 1 ? args.at(1).toLongLong() : 0;
    const QStringList kept = optionsToKeep(pid);
    QTextStream(stdout) << "waiting for " << pid << Qt::endl;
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
    // The mark that keeps the countdown away comes after what the old station carried.
    return QProcess::startDetached(program, kept + QStringList{QStringLiteral("restart")},
                                   QFileInfo(program).absolutePath())
               ? 0
               : 2;
}
