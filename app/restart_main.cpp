// Stands in for restart.exe: waits until the old instance and its helper processes have ended,
// then starts the branch program again. Usage: restart [pid]   (without a pid it waits two
// seconds)
// The station is started with the one argument "restart": a station started with a command line
// skips the start delay's countdown, which belongs to the start with the desktop only.
#include "platform/DetachedProcess.h"
#include "platform/FileSizeLimit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {
// How long the old station's helpers may take to follow it, in tenths of a second.
constexpr int HelperGraceTenths = 50;

// A station that has ended but was not yet collected by its parent counts as ended.
bool processAlive(qint64 pid)
{
    return platform::runningProcess(pid).has_value();
}

// The helpers of an ended station normally follow it within a moment; those still there after
// a few seconds are asked to end, then ended. Returns those that could not be ended.
QList<platform::ProcessMark> endHelpers(QList<platform::ProcessMark> helpers)
{
    const auto running = [&helpers] {
        helpers.removeIf(
            [](const platform::ProcessMark &mark) { return !platform::stillRunning(mark); });
        return !helpers.isEmpty();
    };
    const auto waitUpTo = [&running](int tenths) {
        for (int i = 0; i < tenths && running(); ++i)
            QThread::msleep(100);
    };
    waitUpTo(HelperGraceTenths);
    for (const int signal : {SIGTERM, SIGKILL}) {
        if (!running())
            break;
        for (const platform::ProcessMark &mark : std::as_const(helpers))
            if (platform::stillRunning(mark))
                ::kill(static_cast<pid_t>(mark.pid), signal);
        waitUpTo(20);
    }
    running();
    return helpers;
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
    // Whatever the old station had open stays behind: a socket of its browser carried over into
    // the new station would keep the old browser's helpers alive.
    platform::closeInheritedDescriptors();
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qint64 pid = args.size() > 1 ? args.at(1).toLongLong() : 0;
    const QStringList kept = optionsToKeep(pid);
    QTextStream out(stdout);
    out << "waiting for " << pid << Qt::endl;
    if (pid > 0) {
        // The old station's helper processes, gathered while it runs: they must end with it.
        QList<platform::ProcessMark> helpers;
        const auto gather = [&helpers, pid] {
            for (const platform::ProcessMark &mark : platform::descendantsOf(pid))
                if (mark.pid != QCoreApplication::applicationPid() && !helpers.contains(mark))
                    helpers.append(mark);
        };
        // Bounded: a station that does not end within a minute is left alone.
        for (int i = 0; i < 600 && processAlive(pid); ++i) {
            gather();
            QThread::msleep(100);
        }
        if (processAlive(pid))
            return 1;
        const QList<platform::ProcessMark> left = endHelpers(helpers);
        for (const platform::ProcessMark &mark : left)
            out << "helper " << mark.pid << " of the old station did not end" << Qt::endl;
    } else {
        QThread::sleep(2);
    }
    const QString program = stationProgram();
    // The mark that keeps the countdown away comes after what the old station carried.
    QString why;
    qint64 started = 0;
    if (!platform::startDetachedProcess(program, kept + QStringList{QStringLiteral("restart")},
                                        QFileInfo(program).absolutePath(), &why, &started)) {
        out << why << Qt::endl;
        return 2;
    }
    out << "started " << started << Qt::endl;
    return 0;
}
