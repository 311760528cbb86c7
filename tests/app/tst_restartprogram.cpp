#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

// The restart program in a folder of its own, beside a station stand-in that writes down the
// command line it was started with.
class TestRestartProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void restartsWithTheTouchOption_data();
    void restartsWithTheTouchOption();
};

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
    const QString restart = dir.filePath(u"restart"_s);
    QVERIFY(QFile::copy(QStringLiteral(RESTART_PROGRAM), restart));
    QFile station(dir.filePath(u"tarvelo_cl"_s));
    QVERIFY(station.open(QIODevice::WriteOnly));
    station.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started.part\"\n"
                  "mv \"$(dirname \"$0\")/started.part\" \"$(dirname \"$0\")/started\"\n");
    station.close();
    QVERIFY(station.setPermissions(station.permissions() | QFileDevice::ExeOwner));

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

QTEST_GUILESS_MAIN(TestRestartProgram)
#include "tst_restartprogram.moc"
