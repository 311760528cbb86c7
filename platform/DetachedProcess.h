#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Programs the station starts that outlive it (the restart program, an installer, the on-screen
// keyboard), and the processes that belong to a station.
namespace platform {

// Starts `program` (a path, or a name looked up in PATH) in a session of its own, no child of
// this process. It gets this process's standard input, output and error and no other descriptor:
// a descriptor handed down keeps whatever holds its other end alive (the embedded browser's
// helper processes end only when the last copy of their sockets is closed). False, with the
// reason, when it could not be started; `pid` gets the started program's process id.
bool startDetachedProcess(const QString &program, const QStringList &arguments,
                          const QString &workingDirectory, QString *error, qint64 *pid = nullptr);

// Closes every descriptor above standard error: for a program that must not hold on to what the
// one that started it had open.
void closeInheritedDescriptors();

// A running process, told apart from a later one that got the same number by its start time.
struct ProcessMark {
    qint64 pid = 0;
    quint64 started = 0; // clock ticks after boot

    bool operator==(const ProcessMark &other) const = default;
};

// The mark of process `pid`; none when it is gone or has ended (a zombie has ended).
std::optional<ProcessMark> runningProcess(qint64 pid);
// True while the process of the mark runs.
bool stillRunning(const ProcessMark &mark);
// The processes below `pid`: its children, theirs and so on, as they run now.
QList<ProcessMark> descendantsOf(qint64 pid);

} // namespace platform
