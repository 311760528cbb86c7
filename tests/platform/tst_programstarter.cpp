/*
 * Tests how Windows program names and paths are turned into host programs, and how the starter
 * launches them. hostInvocation and hostCommandFor map a Windows name and its switches to a host
 * program with arguments. programStarter() returns the process-wide starter, which
 * setProgramStarter swaps for a recorder. startDetachedProcess does the launch and reports a
 * reason and a pid. Further tests check that a started program has its own session, sits outside
 * the starter's process tree and holds none of its descriptors, and that descendantsOf,
 * runningProcess and stillRunning tell processes apart by number and start time.
 */
#include "platform/DetachedProcess.h"
#include "platform/ProgramStarter.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempRoot.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class tst_ProgramStarter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void table_data();
    void table();
    void rebootCommandFromEnvironment();
    void installedRestartProgramIsTakenFromItsFolder();
    void recorderTakesThePlaceOfTheStarter();
    void realStarterStartsAMappedProgram();
    void realStarterReportsAMissingProgram();
    void startedProgramHoldsNoDescriptorOfTheStarter_data();
    void startedProgramHoldsNoDescriptorOfTheStarter();
    void startedProgramReportsWhyItDidNotStart_data();
    void startedProgramReportsWhyItDidNotStart();
    void processesBelowAProcessAreFound();

private:
    std::unique_ptr<testsupport::TempRoot> m_root;
    QByteArray m_oldReboot;
    // Kept apart from m_oldReboot so cleanup writes the variable back only if it existed; init
    // removes it so table rows see the default reboot mapping.
    bool m_hadReboot = false;
};

void tst_ProgramStarter::init()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    m_hadReboot = qEnvironmentVariableIsSet("TARVELO_REBOOT_COMMAND");
    m_oldReboot = qgetenv("TARVELO_REBOOT_COMMAND");
    qunsetenv("TARVELO_REBOOT_COMMAND");
}

void tst_ProgramStarter::cleanup()
{
    if (m_hadReboot)
        qputenv("TARVELO_REBOOT_COMMAND", m_oldReboot);
    m_root.reset();
}

void tst_ProgramStarter::table_data()
{
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("program"); // "<root>" and "<appdir>" are filled in
    QTest::addColumn<QStringList>("hostArguments");
    QTest::addColumn<QString>("command");

    QTest::newRow("on-screen keyboard")
        << u"osk.exe"_s << QStringList() << u"onboard"_s << QStringList() << u"onboard"_s;
    QTest::newRow("on-screen keyboard with path and case")
        << u"C:\\Windows\\System32\\OSK.EXE"_s << QStringList() << u"onboard"_s << QStringList()
        << u"onboard"_s;
    QTest::newRow("restart program")
        << u"c:\\ProgramData\\Vantro\\tarvelo\\restart.exe"_s << QStringList()
        << u"<appdir>/restart"_s << QStringList() << u"<appdir>/restart"_s;
    // The Windows switches are dropped, and the host program gets its own argument list instead.
    QTest::newRow("reboot drops the Windows switches")
        << u"C:\\Windows\\System32\\SHUTDOWN.exe"_s
        << QStringList{u"-r"_s, u"-t"_s, u"00"_s, u"-f"_s} << u"systemctl"_s
        << QStringList{u"reboot"_s} << u"systemctl reboot"_s;
    // Registration maps to a program that does nothing, so both of its arguments are dropped.
    QTest::newRow("registration has nothing to do")
        << u"regsvr32"_s << QStringList{u"/s"_s, u"\"C:\\Windows\\System32\\x.ocx\""_s} << u"true"_s
        << QStringList() << u"true"_s;
    QTest::newRow("browser opens the address")
        << u"C:\\Program Files\\Internet Explorer\\iexplore.exe"_s
        << QStringList{u"http://127.0.0.1/x.exe"_s} << u"xdg-open"_s
        << QStringList{u"http://127.0.0.1/x.exe"_s} << u"xdg-open"_s;
    // A path below the Windows data folder maps into the temp root with the same relative path,
    // and its arguments pass through.
    QTest::newRow("downloaded installer mapped to the host")
        << u"c:\\ProgramData\\Vantro\\tarvelo\\temp\\V142.exe"_s << QStringList{u"auto"_s}
        << u"<root>/ProgramData/Vantro/tarvelo/temp/V142.exe"_s << QStringList{u"auto"_s}
        << u"<root>/ProgramData/Vantro/tarvelo/temp/V142.exe"_s;
    QTest::newRow("host program unchanged")
        << u"/usr/bin/env"_s << QStringList() << u"/usr/bin/env"_s << QStringList()
        << u"/usr/bin/env"_s;
}

void tst_ProgramStarter::table()
{
    QFETCH(QString, windows);
    QFETCH(QStringList, arguments);
    QFETCH(QString, program);
    QFETCH(QStringList, hostArguments);
    QFETCH(QString, command);
    // Placeholders in the expected values are replaced at run time, because both the temp root and
    // the application folder change from run to run.
    const auto fill = [this](QString text) {
        text.replace(u"<root>"_s, m_root->root());
        text.replace(u"<appdir>"_s, QCoreApplication::applicationDirPath());
        return text;
    };
    const platform::HostInvocation invocation = platform::hostInvocation(windows, arguments);
    QCOMPARE(invocation.program, fill(program));
    QCOMPARE(invocation.arguments, hostArguments);
    // hostCommandFor yields the program alone as one string, without the per-call arguments.
    QCOMPARE(platform::hostCommandFor(windows), fill(command));
}

void tst_ProgramStarter::rebootCommandFromEnvironment()
{
    // Outer blanks are trimmed, and the double blank inside only separates words when the command
    // is split (281-282). The single command string at 283 keeps it.
    qputenv("TARVELO_REBOOT_COMMAND", " sudo  /sbin/reboot now ");
    const platform::HostInvocation invocation =
        platform::hostInvocation(u"shutdown.EXE"_s, {u"-r"_s});
    QCOMPARE(invocation.program, u"sudo"_s);
    QCOMPARE(invocation.arguments, (QStringList{u"/sbin/reboot"_s, u"now"_s}));
    QCOMPARE(platform::hostCommandFor(u"SHUTDOWN.exe"_s), u"sudo  /sbin/reboot now"_s);
}

void tst_ProgramStarter::installedRestartProgramIsTakenFromItsFolder()
{
    // Installed in the data folder, the restart program there is the one started, whatever lies
    // beside the program that asks (the installer runs from the payload folder).
    m_root->writeFile(u"RESTART.EXE"_s, "#!/bin/sh\n");
    // The file is stored in upper case while the request is in lower case, so the data folder is
    // searched without regard to case. Here the .exe ending is kept, unlike the bare restart
    // beside the running program.
    const platform::HostInvocation invocation =
        platform::hostInvocation(u"c:\\ProgramData\\Vantro\\tarvelo\\restart.exe"_s, {u"4711"_s});
    QCOMPARE(invocation.program, m_root->file(u"RESTART.EXE"_s));
    QCOMPARE(invocation.arguments, QStringList{u"4711"_s});
    // Named without a folder it is the one beside the running program.
    QCOMPARE(platform::hostInvocation(u"restart.exe"_s, {}).program,
             QCoreApplication::applicationDirPath() + u"/restart"_s);
}

void tst_ProgramStarter::recorderTakesThePlaceOfTheStarter()
{
    // The real starter is remembered so that, after the recorder's scope, the global can be
    // checked to point back at it.
    platform::ProgramStarter *real = &platform::programStarter();
    {
        testsupport::RecordingProgramStarter recorder;
        platform::setProgramStarter(&recorder);
        QVERIFY(platform::programStarter().start(u"osk.exe"_s, {}));
        // With succeed false, start reports failure, yet the call is still recorded, hence two
        // entries.
        recorder.succeed = false;
        QVERIFY(!platform::programStarter().start(u"restart.exe"_s, {u"x"_s}));
        QCOMPARE(recorder.started.size(), 2);
        QCOMPARE(recorder.started.at(1).program, u"restart.exe"_s);
        QCOMPARE(recorder.started.at(1).arguments, QStringList{u"x"_s});
    }
    // A recorder that goes away takes itself out.
    QCOMPARE(&platform::programStarter(), real);
}

void tst_ProgramStarter::realStarterStartsAMappedProgram()
{
    const QString marker = m_root->file(u"temp/started.txt"_s);
    m_root->writeFile(u"temp/Make.sh"_s,
                      "#!/bin/sh\necho \"$1\" > \"$2.part\" && mv \"$2.part\" \"$2\"\n"_ba);
    const QString script = m_root->file(u"temp/Make.sh"_s);
    // The script is run directly, so it needs the owner's execute bit.
    QVERIFY(QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner));

    // A Windows path in other case, with a lower-case file name, still finds temp/Make.sh, so
    // mapping and file lookup both ignore case.
    QVERIFY(platform::programStarter().start(u"C:\\PROGRAMDATA\\Vantro\\tarvelo\\TEMP\\make.sh"_s,
                                             {u"hello"_s, marker}));
    // The script renames its output into place, so the file is complete once it exists.
    QTRY_VERIFY(QFile::exists(marker));
    QFile written(marker);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), "hello\n"_ba);
}

void tst_ProgramStarter::realStarterReportsAMissingProgram()
{
    // A program that maps to no existing file makes start return false at once, with no
    // asynchronous failure.
    QVERIFY(!platform::programStarter().start(u"c:\\ProgramData\\Vantro\\tarvelo\\temp\\none.exe"_s,
                                              {}));
}

void tst_ProgramStarter::startedProgramHoldsNoDescriptorOfTheStarter_data()
{
    QTest::addColumn<bool>("throughStarter"); // the station's starter, or the start itself
    QTest::newRow("program start") << false;
    QTest::newRow("station's starter") << true;
}

// A descriptor the starter holds without close-on-exec, as the embedded browser holds its
// helpers' sockets: the started program must not keep it open, or the helpers never see their
// end. The other end reads its end only when no process holds the pipe's writing end.
void tst_ProgramStarter::startedProgramHoldsNoDescriptorOfTheStarter()
{
    QFETCH(bool, throughStarter);
    // pipe() without O_CLOEXEC leaves both ends inheritable by any exec; the guard closes only the
    // read end, and the write end is closed by hand below.
    int pipe[2];
    QCOMPARE(::pipe(pipe), 0);
    const auto closeRead = qScopeGuard([&pipe] { ::close(pipe[0]); });
    const QString marker = m_root->file(u"temp/pid"_s);
    m_root->writeFile(
        u"temp/Wait.sh"_s,
        "#!/bin/sh\necho $$ > \"$1.part\" && mv \"$1.part\" \"$1\"\nexec sleep 60\n"_ba);
    const QString script = m_root->file(u"temp/Wait.sh"_s);
    QVERIFY(QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner));
    // Only the direct start fills pid; through the starter the script's own record is the sole
    // source.
    qint64 pid = 0;
    if (throughStarter) {
        QVERIFY(platform::programStarter().start(
            u"c:\\ProgramData\\Vantro\\tarvelo\\temp\\wait.sh"_s, {marker}));
    } else {
        QString why;
        QVERIFY2(platform::startDetachedProcess(script, {marker}, m_root->root(), &why, &pid),
                 qPrintable(why));
    }
    QTRY_VERIFY(QFile::exists(marker));
    QFile written(marker);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const qint64 started = written.readAll().trimmed().toLongLong();
    QVERIFY(started > 0);
    if (!throughStarter)
        QCOMPARE(started, pid);
    // The sleeper would otherwise outlive the test for 60 seconds.
    const auto end = qScopeGuard([started] { ::kill(pid_t(started), SIGKILL); });
    const std::optional<platform::ProcessMark> running = platform::runningProcess(started);
    QVERIFY(running);
    // Not a child of the starter, in a session of its own.
    QVERIFY(!platform::descendantsOf(QCoreApplication::applicationPid()).contains(*running));
    // getsid(0) is this process's session, so a different value means the program started a
    // session of its own.
    QVERIFY(::getsid(pid_t(started)) != ::getsid(0));

    ::close(pipe[1]);
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    char byte = 0;
    // Retried until end of file. If the started program inherited the write end, read keeps
    // returning -1 for the whole timeout and the comparison fails.
    QTRY_COMPARE(::read(pipe[0], &byte, 1), ssize_t(0)); // the end, not "nothing yet" (-1)
    // The program is still alive, so the end of file comes from the missing descriptor and not
    // from its exit.
    QVERIFY(platform::stillRunning(*running));
}

void tst_ProgramStarter::startedProgramReportsWhyItDidNotStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("why");
    // Whatever the cause of not finding the program (no file, no match in the search path, or no
    // execute bit), the same not-found text is expected.
    QTest::newRow("no such program") << u"<temp>/none"_s << QString() << u"nicht gefunden"_s;
    QTest::newRow("not in the search path")
        << u"tarvelo-no-such-program"_s << QString() << u"nicht gefunden"_s;
    QTest::newRow("not executable") << u"<temp>/plain"_s << QString() << u"nicht gefunden"_s;
    // This file is executable but names an interpreter that does not exist, so the launch itself
    // fails with the system's no-such-file error.
    QTest::newRow("no interpreter") << u"<temp>/broken"_s << QString() << u"No such file"_s;
    // An existing program with a missing working folder fails in the same way, through the change
    // of folder.
    QTest::newRow("folder missing") << u"true"_s << u"<temp>/none"_s << u"No such file"_s;
}

void tst_ProgramStarter::startedProgramReportsWhyItDidNotStart()
{
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QFETCH(QString, why);
    // plain is left without the execute bit, while broken gets it below, which is why the two rows
    // report different reasons.
    m_root->writeFile(u"temp/plain"_s, "#!/bin/sh\n"_ba);
    m_root->writeFile(u"temp/broken"_s, "#!/no/such/shell\n"_ba);
    const QString broken = m_root->file(u"temp/broken"_s);
    QVERIFY(QFile::setPermissions(broken, QFile::permissions(broken) | QFile::ExeOwner));
    const QString temp = m_root->file(u"temp"_s);
    program.replace(u"<temp>"_s, temp);
    folder.replace(u"<temp>"_s, temp);
    QString error;
    qint64 pid = -1;
    QVERIFY(!platform::startDetachedProcess(program, {}, folder, &error, &pid));
    // Each reason starts with the program as given and ": ", and then names the cause.
    QVERIFY2(error.startsWith(program + u": "_s) && error.contains(why), qPrintable(error));
    // On failure the pid output is left as it was (-1 here).
    QCOMPARE(pid, qint64(-1));
}

// The processes below one: its child and grandchild, not itself, not an ended one.
void tst_ProgramStarter::processesBelowAProcessAreFound()
{
    const QString marks = m_root->file(u"temp/pids"_s);
    QProcess parent;
    // $0 is sh and $1 is marks. The backgrounded subshell starts sleep and records its pid in
    // .child, and the subshell's own pid goes to .sub. The final read blocks the outer shell until
    // its input closes, keeping the tree alive.
    parent.start(u"sh"_s, {u"-c"_s,
                           u"(sleep 60 & echo $! > \"$1.child\"; wait) & "
                           u"echo $! > \"$1.sub\"; read line"_s,
                           u"sh"_s, marks});
    QVERIFY(parent.waitForStarted());
    const auto readPid = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : qint64(0);
    };
    // Both files are written asynchronously, so the test waits until each holds a positive number.
    QTRY_VERIFY(readPid(marks + u".child"_s) > 0 && readPid(marks + u".sub"_s) > 0);
    const qint64 parentPid = parent.processId();
    const qint64 sub = readPid(marks + u".sub"_s);
    const qint64 sleeper = readPid(marks + u".child"_s);
    const auto end = qScopeGuard([sleeper] { ::kill(pid_t(sleeper), SIGKILL); });
    const QList<platform::ProcessMark> below = platform::descendantsOf(parentPid);
    QList<qint64> pids;
    for (const platform::ProcessMark &mark : below)
        pids.append(mark.pid);
    std::sort(pids.begin(), pids.end());
    // Exactly the subshell and the sleeper are found below the parent, in whichever order their
    // numbers fall.
    QCOMPARE(pids, (QList<qint64>{std::min(sub, sleeper), std::max(sub, sleeper)}));
    QVERIFY(!pids.contains(parentPid));
    const std::optional<platform::ProcessMark> sleeping = platform::runningProcess(sleeper);
    QVERIFY(sleeping && below.contains(*sleeping));
    // The same number with another start time is another process.
    QVERIFY(!platform::stillRunning(platform::ProcessMark{sleeper, sleeping->started + 1}));

    // Its parent gone, the child runs on outside the tree; ended, it is not running even while
    // nobody has collected it.
    parent.closeWriteChannel();
    QVERIFY(parent.waitForFinished());
    QVERIFY(platform::stillRunning(*sleeping));
    // With the parent gone, the sleeper is no longer reported below that number.
    QVERIFY(platform::descendantsOf(parentPid).isEmpty());
    ::kill(pid_t(sleeper), SIGKILL);
    // After SIGKILL nobody reaps the sleeper, yet stillRunning must turn false.
    QTRY_VERIFY(!platform::stillRunning(*sleeping));
    QVERIFY(!platform::runningProcess(sleeper));
}

QTEST_GUILESS_MAIN(tst_ProgramStarter)
#include "tst_programstarter.moc"
