#include "platform/DetachedProcess.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

// The restart program in a folder of its own, beside a station stand-in that writes down the
// command line it was started with.
class TestRestartProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void restartsWithTheTouchOption_data();
    void restartsWithTheTouchOption();
    void noProcessOfTheOldStationOutlivesTheRestart_data();
    void noProcessOfTheOldStationOutlivesTheRestart();
};

namespace {
qint64 pidIn(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

// The restart program in `dir` beside a station stand-in that, started, writes `started` (the
// shell's words) into the file "started" and then runs `then`; returns the restart program.
QString placeRestartProgram(const QTemporaryDir &dir, const QByteArray &started,
                            const QByteArray &then = {})
{
    const QString restart = dir.filePath(u"restart"_s);
    if (!QFile::copy(QStringLiteral(RESTART_PROGRAM), restart))
        return {};
    QFile station(dir.filePath(u"tarvelo_cl"_s));
    if (!station.open(QIODevice::WriteOnly))
        return {};
    station.write("#!/bin/sh\necho " + started + " > \"$(dirname \"$0\")/started.part\"\n" +
                  "mv \"$(dirname \"$0\")/started.part\" \"$(dirname \"$0\")/started\"\n" + then);
    station.close();
    return station.setPermissions(station.permissions() | QFileDevice::ExeOwner) ? restart
                                                                                 : QString();
}
} // namespace

void TestRestartProgram::restartsWithTheTouchOption_data()
{
    QTest::addColumn<QStringList>("stationArguments");
    QTest::addColumn<QByteArray>("restartedWith");
    QTest::addColumn<bool>("fileSizeLimit");
    // Every restart carries the mark "restart", which keeps the start delay's countdown away.
    QTest::newRow("touch terminal") << QStringList{u"--touch"_s} << "--touch restart\n"_ba << false;
    QTest::newRow("staff station") << QStringList{} << "restart\n"_ba << false;
    QTest::newRow("other options stay behind")
        << QStringList{u"auto"_s, u"--touch"_s} << "--touch restart\n"_ba << false;
    // Its output goes to a file that may grow no more: the write fails, the restart goes on.
    QTest::newRow("under a file-size limit") << QStringList{} << "restart\n"_ba << true;
}

void TestRestartProgram::restartsWithTheTouchOption()
{
    QFETCH(QStringList, stationArguments);
    QFETCH(QByteArray, restartedWith);
    QFETCH(bool, fileSizeLimit);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString restart = placeRestartProgram(dir, "\"$@\""_ba);
    QVERIFY(!restart.isEmpty());

    // The running station: it ends when its input closes.
    QProcess running;
    running.start(u"sh"_s,
                  QStringList{u"-c"_s, u"read line"_s, u"tarvelo_cl"_s} + stationArguments);
    QVERIFY(running.waitForStarted());
    QProcess restarter;
    constexpr rlim_t Limit = 1024;
    if (fileSizeLimit) {
        QFile output(dir.filePath(u"restart.out"_s));
        QVERIFY(output.open(QIODevice::WriteOnly));
        output.write(QByteArray(Limit, '-'));
        output.close();
        restarter.setStandardOutputFile(output.fileName(), QIODevice::Append);
        restarter.setChildProcessModifier([] {
            const rlimit limit{Limit, Limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    restarter.start(restart, {QString::number(running.processId())});
    QVERIFY(restarter.waitForStarted());
    if (!fileSizeLimit) {
        // It has read the station's command line once it says that it waits.
        QTRY_VERIFY_WITH_TIMEOUT(restarter.canReadLine(), 30000);
        QVERIFY(restarter.readLine().startsWith("waiting for"));
    }
    running.closeWriteChannel();
    QTRY_COMPARE_WITH_TIMEOUT(restarter.state(), QProcess::NotRunning, 30000);
    QCOMPARE(running.state(), QProcess::NotRunning);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(u"started"_s)), 30000);
    QCOMPARE(restarter.exitStatus(), QProcess::NormalExit);
    QCOMPARE(restarter.exitCode(), 0);
    QFile started(dir.filePath(u"started"_s));
    QVERIFY(started.open(QIODevice::ReadOnly));
    QCOMPARE(started.readAll(), restartedWith);
}

void TestRestartProgram::noProcessOfTheOldStationOutlivesTheRestart_data()
{
    QTest::addColumn<QString>("helper"); // a shell command the old station leaves running
    QTest::newRow("helper that follows its station")
        << u"while kill -0 $PPID 2>/dev/null; do sleep 0.1; done"_s;
    QTest::newRow("helper that stays") << u"exec sleep 600"_s;
    QTest::newRow("helper that ignores the request to end")
        << u"trap '' TERM; sleep 600; sleep 600"_s;
}

// The old station's helpers end before the new station starts, whether they follow it, stay or
// refuse to end; nothing the restart program inherited reaches the new station.
void TestRestartProgram::noProcessOfTheOldStationOutlivesTheRestart()
{
    QFETCH(QString, helper);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The new station writes its number down and stays.
    const QString restart = placeRestartProgram(dir, "$$"_ba, "exec sleep 60\n"_ba);
    QVERIFY(!restart.isEmpty());

    // A descriptor the restart program inherits, as it would a socket of the old browser.
    int pipe[2];
    QCOMPARE(::pipe(pipe), 0);
    const auto closeRead = qScopeGuard([&pipe] { ::close(pipe[0]); });
    QProcess running;
    running.start(u"sh"_s, {u"-c"_s, u"sh -c \"$1\" & echo $! > \"$2\"; read line"_s,
                            u"tarvelo_cl"_s, helper, dir.filePath(u"helper"_s)});
    QVERIFY(running.waitForStarted());
    QTRY_VERIFY(pidIn(dir.filePath(u"helper"_s)) > 0);
    const std::optional<platform::ProcessMark> helperMark =
        platform::runningProcess(pidIn(dir.filePath(u"helper"_s)));
    QVERIFY(helperMark);
    QList<platform::ProcessMark> old = platform::descendantsOf(running.processId());
    QVERIFY(old.contains(*helperMark));
    const auto endOld = qScopeGuard([&old] {
        for (const platform::ProcessMark &mark : std::as_const(old))
            if (platform::stillRunning(mark))
                ::kill(pid_t(mark.pid), SIGKILL);
    });
    QProcess restarter;
    restarter.start(restart, {QString::number(running.processId())});
    QVERIFY(restarter.waitForStarted());
    ::close(pipe[1]);
    QTRY_VERIFY_WITH_TIMEOUT(restarter.canReadLine(), 30000);
    QVERIFY(restarter.readLine().startsWith("waiting for"));
    QTest::qWait(300); // the restart program sees the station with its helper running
    old = platform::descendantsOf(running.processId());
    running.closeWriteChannel();
    QVERIFY(running.waitForFinished());

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(u"started"_s)), 30000);
    const std::optional<platform::ProcessMark> started =
        platform::runningProcess(pidIn(dir.filePath(u"started"_s)));
    QVERIFY(started);
    const auto endNew = qScopeGuard([&started] { ::kill(pid_t(started->pid), SIGKILL); });
    // By the time the new station runs, none of the old one's processes is left.
    for (const platform::ProcessMark &mark : std::as_const(old))
        QVERIFY2(!platform::stillRunning(mark), qPrintable(QString::number(mark.pid)));
    QTRY_COMPARE_WITH_TIMEOUT(restarter.state(), QProcess::NotRunning, 30000);
    QCOMPARE(restarter.exitCode(), 0);
    const QByteArray said = restarter.readAll();
    QVERIFY2(said.contains("started " + QByteArray::number(started->pid)), said.constData());
    QVERIFY2(!said.contains("did not end"), said.constData());
    // Neither the restart program nor the new station holds the inherited descriptor.
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    char byte = 0;
    QTRY_COMPARE(::read(pipe[0], &byte, 1), ssize_t(0));
    QVERIFY(platform::stillRunning(*started));
}

QTEST_GUILESS_MAIN(TestRestartProgram)
#include "tst_restartprogram.moc"
