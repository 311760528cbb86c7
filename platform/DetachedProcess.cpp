/*
 * Starts programs detached from this process and identifies processes by their number and start
 * time. On Linux, startDetachedProcess forks a middle process that opens a new session and forks
 * again. The grandchild resets its signals, keeps standard input, output and error plus a
 * close-on-exec report pipe, and execs the program; the middle process sends the grandchild's id
 * through a second pipe and exits at once. The caller reaps the middle process, reads the id, and
 * learns from the report pipe whether the exec failed. runningProcess, stillRunning and
 * descendantsOf read /proc; on other systems QProcess::startDetached and a signal-0 probe are
 * used, and their marks carry start time 0.
 */
#include "platform/DetachedProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#elif defined(Q_OS_UNIX)
#include <csignal>
#endif

using namespace Qt::StringLiterals;

namespace platform {

#ifdef Q_OS_LINUX

namespace {

// What /proc says of one process.
struct ProcessStat {
    // The parent's process id; descendantsOf groups processes by it.
    qint64 parent = 0;
    char state = 0;
    // Start time in clock ticks after boot; together with the pid it tells a process apart from a
    // later one that reuses the number.
    quint64 started = 0;
};

// Fields after the last ')' start at the state, so index 0 is the state, 1 the parent and 19 the
// start time (fields 3, 4 and 22 of the stat line). Gives none when the process is gone or fewer
// than 20 fields follow the name.
std::optional<ProcessStat> readStat(qint64 pid)
{
    QFile file(u"/proc/%1/stat"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    // The program name in parentheses may hold blanks and parentheses itself.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20 || fields.at(0).isEmpty())
        return std::nullopt;
    ProcessStat stat;
    stat.state = fields.at(0).at(0);
    stat.parent = fields.at(1).toLongLong();
    stat.started = fields.at(19).toULongLong();
    return stat;
}

bool ended(const ProcessStat &stat)
{
    // A zombie ('Z') or dead ('X') process has ended even though its /proc entry is still there.
    return stat.state == 'Z' || stat.state == 'X';
}

// Closes every descriptor from `lowest` up; safe between fork and exec.
void closeFrom(int lowest, long limit)
{
    // close_range closes the whole range in one call; when it fails, each number up to `limit` is
    // closed one by one and errors are ignored.
    if (::syscall(SYS_close_range, unsigned(lowest), ~0U, 0U) == 0)
        return;
    for (long fd = lowest; fd < limit; ++fd)
        ::close(int(fd));
}

long descriptorLimit()
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 65536;
    return long(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

// Everything the started program gets, made before the fork: after it only calls that are safe
// in a copy of a process with many threads.
struct Launch {
    QByteArray file;
    QList<QByteArray> arguments;
    // Pointers into the bytes of `arguments`, ending with nullptr, as execv expects; `arguments`
    // must not change once they are taken.
    std::vector<char *> argv;
    QByteArray folder;
    long limit = 0;
};

// Sends errno as raw bytes over the report pipe and leaves with status 127 through _exit, so no
// exit handlers run; the caller reads exactly sizeof(int) bytes.
[[noreturn]] void reportAndExit(int channel, int error)
{
    [[maybe_unused]] const ssize_t written = ::write(channel, &error, sizeof error);
    ::_exit(127);
}

// The grandchild: a session of its own, default signal handling, only the descriptor that
// reports a failed start (closed by the exec), then the program.
[[noreturn]] void runLaunch(const Launch &launch, int channel)
{
    // Ignored signals stay ignored across exec, so each is set back to default. The mask is
    // emptied because the fork ran with every signal blocked and exec keeps the mask.
    for (int number = 1; number < NSIG; ++number)
        ::signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    // Descriptor 3 is the first above standard error, so closing from 4 keeps the report end. dup3
    // marks the copy close-on-exec, so a successful exec closes it and the caller then reads end
    // of file.
    constexpr int Report = 3;
    if (channel != Report) {
        if (::dup3(channel, Report, O_CLOEXEC) < 0)
            reportAndExit(channel, errno);
    }
    closeFrom(Report + 1, launch.limit);
    // An empty folder keeps the current directory.
    if (!launch.folder.isEmpty() && ::chdir(launch.folder.constData()) != 0)
        reportAndExit(Report, errno);
    ::execv(launch.file.constData(), launch.argv.data());
    // Reached only when execv failed.
    reportAndExit(Report, errno);
}

// Reads exactly `size` bytes and retries after EINTR; false on end of file or an error before
// then, which for the report pipe means no error was sent.
bool readAll(int fd, void *into, size_t size)
{
    auto *bytes = static_cast<char *>(into);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

} // namespace

// Example: for program "tool" found at /usr/bin/tool with arguments {"-x"}, execv gets the file
// /usr/bin/tool and argv {"tool", "-x", nullptr}, so argument 0 is the name as given, not the
// path.
bool startDetachedProcess(const QString &program, const QStringList &arguments,
                          const QString &workingDirectory, QString *error, qint64 *pid)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // A name with a slash is used as given; any other name is looked up with
    // QStandardPaths::findExecutable, which yields an empty path when nothing matches.
    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isExecutable())
        return fail(u"%1: Programm nicht gefunden"_s.arg(program));

    Launch launch;
    launch.file = QFile::encodeName(path);
    launch.arguments.append(QFile::encodeName(program));
    for (const QString &argument : arguments)
        launch.arguments.append(argument.toLocal8Bit());
    for (QByteArray &argument : launch.arguments)
        launch.argv.push_back(argument.data());
    launch.argv.push_back(nullptr);
    launch.folder = QFile::encodeName(workingDirectory);
    launch.limit = descriptorLimit();

    // One pipe brings the program's number from the middle process, the other why the program
    // could not start (the exec closes it when it did).
    int number[2];
    int report[2];
    if (::pipe2(number, O_CLOEXEC) != 0)
        return fail(u"%1: %2"_s.arg(program, QString::fromLocal8Bit(std::strerror(errno))));
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int pipeError = errno;
        ::close(number[0]);
        ::close(number[1]);
        return fail(u"%1: %2"_s.arg(program, QString::fromLocal8Bit(std::strerror(pipeError))));
    }
    // No signal handler of this process may run in the copies.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    // The middle process only writes the pid and calls _exit, so none of this process's exit
    // handlers or buffers run in the copy.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(number[0]);
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            runLaunch(launch, report[1]);
        // A failed second fork leaves -1 here, which the caller turns into "kein neuer Prozess
        // möglich".
        const qint64 started = grandchild;
        [[maybe_unused]] const ssize_t written = ::write(number[1], &started, sizeof started);
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    // errno is saved before the sigmask and close calls below can change it.
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(number[1]);
    ::close(report[1]);
    // Stays -1 when the middle process wrote nothing.
    qint64 started = -1;
    int execError = 0;
    bool failed = false;
    if (child > 0) {
        // Reaping the middle process leaves no zombie, and the grandchild, whose parent is gone,
        // is no child of this process. The parent's write ends are already closed, so both reads
        // end once the copies held elsewhere are closed.
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        readAll(number[0], &started, sizeof started);
        // Nothing to read once every copy of the report is closed: the program runs.
        failed = readAll(report[0], &execError, sizeof execError);
    }
    ::close(number[0]);
    ::close(report[0]);
    if (child < 0)
        return fail(u"%1: %2"_s.arg(program, QString::fromLocal8Bit(std::strerror(forkError))));
    if (started <= 0)
        return fail(u"%1: kein neuer Prozess möglich"_s.arg(program));
    if (failed)
        return fail(u"%1: %2"_s.arg(program, QString::fromLocal8Bit(std::strerror(execError))));
    if (pid)
        *pid = started;
    return true;
}

void closeInheritedDescriptors()
{
    closeFrom(3, descriptorLimit());
}

// A pid of 0 or below, an unreadable stat or an ended process gives none.
std::optional<ProcessMark> runningProcess(qint64 pid)
{
    const std::optional<ProcessStat> stat = readStat(pid);
    if (pid <= 0 || !stat || ended(*stat))
        return std::nullopt;
    return ProcessMark{pid, stat->started};
}

bool stillRunning(const ProcessMark &mark)
{
    const std::optional<ProcessMark> now = runningProcess(mark.pid);
    // Equal only when pid and start time both match, so a new process that took the number counts
    // as gone.
    return now && *now == mark;
}

// Example: with 100 as parent of 200 and 201, and 200 as parent of 300, descendantsOf(100) returns
// 200, 201 and 300 in breadth-first order.
QList<ProcessMark> descendantsOf(qint64 pid)
{
    if (pid <= 0)
        return {};
    QHash<qint64, QList<qint64>> children;
    QHash<qint64, quint64> started;
    // One snapshot of /proc taken before the walk: a process that starts or ends during the scan
    // may be missed.
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 id = entry.toLongLong(&number);
        if (!number)
            continue;
        const std::optional<ProcessStat> stat = readStat(id);
        if (!stat || ended(*stat))
            continue;
        children[stat->parent].append(id);
        started.insert(id, stat->started);
    }
    QList<ProcessMark> found;
    QList<qint64> open{pid};
    while (!open.isEmpty()) {
        for (const qint64 child : children.value(open.takeFirst())) {
            found.append(ProcessMark{child, started.value(child)});
            open.append(child);
        }
    }
    return found;
}

#else

bool startDetachedProcess(const QString &program, const QStringList &arguments,
                          const QString &workingDirectory, QString *error, qint64 *pid)
{
    if (QProcess::startDetached(program, arguments, workingDirectory, pid))
        return true;
    if (error)
        *error = u"%1: Programm nicht gestartet"_s.arg(program);
    return false;
}

void closeInheritedDescriptors() {}

std::optional<ProcessMark> runningProcess(qint64 pid)
{
#ifdef Q_OS_UNIX
    // Signal 0 only checks that the process exists and that this process may signal it. A zombie
    // still passes, and no start time is known, so stillRunning compares pids alone.
    if (pid > 0 && ::kill(pid_t(pid), 0) == 0)
        return ProcessMark{pid, 0};
#else
    Q_UNUSED(pid);
#endif
    return std::nullopt;
}

bool stillRunning(const ProcessMark &mark)
{
    return runningProcess(mark.pid).has_value();
}

// No process tree is read on these systems.
QList<ProcessMark> descendantsOf(qint64)
{
    return {};
}

#endif

} // namespace platform
