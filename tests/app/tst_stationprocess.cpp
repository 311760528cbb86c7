// The station program itself as a child process on the demo data, with a relay box on loopback
// that records what it is told: a door pulse cut off by a kill, and the end the system asks for.
#include "platform/DurableFile.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>

#include <sys/resource.h>

using namespace Qt::StringLiterals;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

namespace {

const QByteArray SwitchPath = "/outputaccess0"_ba;
const QByteArray InputPath = "/allout"_ba;
constexpr int StartBoundMs = 60000; // a cold start of the program with its browser

// The relay box of entrance 1: its bell rings until the door opens; it switches as told and
// keeps the order of the switch requests.
struct Box {
    std::mutex mutex;
    bool on = false;
    bool bell = true;
    QList<QByteArray> switches; // "ON", "OFF", in order

    bool isOn()
    {
        const std::lock_guard lock(mutex);
        return on;
    }
    QList<QByteArray> taken()
    {
        const std::lock_guard lock(mutex);
        return switches;
    }
};

} // namespace

class TestStationProcess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void killDuringPulseThenRestartSwitchesOff();
    void terminationDuringPulseEndsInOrder();
    void fileSizeLimitIsAFullDisk_data();
    void fileSizeLimitIsAFullDisk();

private:
    // Starts the program on the test's data folder; under a limit of `fileSizeLimit` bytes for
    // every file it writes, its error output then read through `errors`.
    void startStation(QProcess &station, rlim_t fileSizeLimit = RLIM_INFINITY,
                      QByteArray *errors = nullptr);
    bool waitForSwitch(const QByteArray &what, int count);
    QStringList lockFiles() const;

    std::unique_ptr<testsupport::TempRoot> m_root;
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<LoopbackServer> m_boxServer;
    std::shared_ptr<Box> m_box;
};

void TestStationProcess::init()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    m_runtime = std::make_unique<QTemporaryDir>(); // 0700: the lock goes there
    QVERIFY(m_runtime->isValid());
    m_boxServer = std::make_unique<LoopbackServer>("127.0.0.2"_ba);
    QVERIFY(m_boxServer->isListening());
    m_box = std::make_shared<Box>();
    auto box = m_box;
    m_boxServer->setHandler(SwitchPath, [box](const RecordedRequest &request) {
        const std::lock_guard lock(box->mutex);
        const bool on = request.query.contains("State=ON");
        box->on = on;
        box->switches.append(on ? "ON"_ba : "OFF"_ba);
        if (on)
            box->bell = false;
        ScriptedReply r;
        r.body = "OK"_ba;
        return r;
    });
    m_boxServer->setHandler(InputPath, [box](const RecordedRequest &) {
        const std::lock_guard lock(box->mutex);
        ScriptedReply r;
        r.body = box->bell ? "0;1;0;0"_ba : "0;0;0;0"_ba;
        return r;
    });

    // The demo station with door 1 on the box: its input is watched, its bell opens the door for
    // a minute.
    QVERIFY(m_root->copySourceFolder(u"demo"_s));
    m_root->writeFile(
        u"data/10001c.ini"_s,
        "[settings]\r\nwait=0\r\nKS=0\r\nDE=2\r\nabj=3\r\nRIP0=127\r\nRIP1=0\r\n"
        "RIP=0\r\nRP=" +
            QByteArray::number(m_boxServer->port()) +
            "\r\nR1S=60\r\nG0=0-------\r\nG1=1-2--0-0-0\r\nGS0=1\r\nNDV=0\r\n"
            "[clients]\r\nOASIS=0\r\nL5=1\r\nlB=1\r\nfset=1\r\nwin=0\r\nnoclose=0\r\n"_ba);
}

void TestStationProcess::cleanup()
{
    m_boxServer.reset();
    m_runtime.reset();
    m_root.reset();
}

void TestStationProcess::startStation(QProcess &station, rlim_t fileSizeLimit, QByteArray *errors)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime->path());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    station.setProcessEnvironment(env);
    station.setStandardOutputFile(QProcess::nullDevice());
    if (errors) {
        // Through a pipe, which no file-size limit cuts.
        station.setProcessChannelMode(QProcess::SeparateChannels);
        connect(&station, &QProcess::readyReadStandardError, &station,
                [&station, errors] { *errors += station.readAllStandardError(); });
    } else {
        station.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    if (fileSizeLimit != RLIM_INFINITY) {
        station.setChildProcessModifier([fileSizeLimit] {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    // Started as the restart program starts it: no countdown of the start delay.
    station.start(QStringLiteral(STATION_PROGRAM), {u"restart"_s});
    QVERIFY(station.waitForStarted());
}

bool TestStationProcess::waitForSwitch(const QByteArray &what, int count)
{
    QDeadlineTimer deadline(StartBoundMs);
    while (!deadline.hasExpired()) {
        if (m_box->taken().count(what) >= count)
            return true;
        QTest::qWait(50);
    }
    return false;
}

QStringList TestStationProcess::lockFiles() const
{
    return QDir(m_runtime->path()).entryList({u"*.lock"_s}, QDir::Files | QDir::Hidden);
}

// A crash or power cut during a door pulse leaves the relay on; the next start switches it off
// before anything else, without a door being opened.
void TestStationProcess::killDuringPulseThenRestartSwitchesOff()
{
    QProcess station;
    startStation(station);
    QVERIFY2(waitForSwitch("ON"_ba, 1), "the bell did not open the door");
    // The start switched the door off before its bell opened it.
    QCOMPARE(m_box->taken().first(), "OFF"_ba);
    station.kill();
    QVERIFY(station.waitForFinished(10000));
    QVERIFY(m_box->isOn()); // nothing switched it off: the pulse had 60 s to run
    QCOMPARE(m_box->taken().last(), "ON"_ba);

    const qsizetype before = m_box->taken().size();
    QProcess restarted;
    startStation(restarted);
    QVERIFY2(waitForSwitch("OFF"_ba, 2), "the restart did not switch the door off");
    QVERIFY(!m_box->isOn());
    QCOMPARE(m_box->taken().mid(before).first(), "OFF"_ba);
    QVERIFY(!m_box->taken().mid(before).contains("ON"_ba));

    restarted.terminate();
    QVERIFY(restarted.waitForFinished(30000));
    QCOMPARE(restarted.exitStatus(), QProcess::NormalExit);
}

// A shutdown of the PC (SIGTERM) ends the station as its exit button does: the open door is
// switched off, the waiting log lines stay on disk, the instance lock is gone.
void TestStationProcess::terminationDuringPulseEndsInOrder()
{
    const QByteArray waiting = "/tarvelo/DATA/kunde1/writelog.cgi?2026_12_10001.ini---"
                               "AbCd01.01.1970_12.12.2026_10:00:00_1_10001\r\n"_ba;
    m_root->writeFile(u"logausgang.txt"_s, waiting);
    QProcess station;
    startStation(station);
    QVERIFY2(waitForSwitch("ON"_ba, 1), "the bell did not open the door");
    QCOMPARE(lockFiles().size(), 1);

    station.terminate();
    QVERIFY(station.waitForFinished(30000));
    QCOMPARE(station.exitStatus(), QProcess::NormalExit);
    QCOMPARE(station.exitCode(), 0);
    QVERIFY(!m_box->isOn());
    QCOMPARE(m_box->taken().last(), "OFF"_ba);
    QCOMPARE(lockFiles(), QStringList());
    QCOMPARE(m_root->readFile(u"logausgang.txt"_s), waiting);
}

void TestStationProcess::fileSizeLimitIsAFullDisk_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("notSaved");
    QTest::addColumn<bool>("doorWorks");
    QTest::newRow("room for the settings, not for a template file")
        << 2048 << QStringList{u"FP10001.mdb"_s} << true;
    QTest::newRow("room for hardly anything")
        << 100 << QStringList{u"cl.ini"_s, u"10001.ini"_s, u"FP10001.mdb"_s} << false;
}

// A limit on the size of every file the program writes (RLIMIT_FSIZE) is a full disk to it: each
// write past it fails, the program names the file and goes on, and no temporary copy stays.
void TestStationProcess::fileSizeLimitIsAFullDisk()
{
    QFETCH(int, limit);
    QFETCH(QStringList, notSaved);
    QFETCH(bool, doorWorks);
    const QString data = m_root->dataFolder();
    const QByteArray settingsBefore = m_root->readFile(u"data/10001c.ini"_s);
    QByteArray errors;
    QProcess station;
    startStation(station, rlim_t(limit), &errors);
    if (doorWorks)
        QVERIFY2(waitForSwitch("ON"_ba, 1), "the bell did not open the door");
    for (const QString &file : std::as_const(notSaved)) {
        const QByteArray said = QFile::encodeName(data + u'/' + file) + ": " +
                                platform::systemErrorText(EFBIG).toUtf8();
        QTRY_VERIFY_WITH_TIMEOUT(errors.contains(said) || station.state() != QProcess::Running,
                                 StartBoundMs);
        QVERIFY2(errors.contains(said), errors.constData());
    }
    QCOMPARE(station.state(), QProcess::Running);
    QVERIFY(!QFileInfo::exists(m_root->file(u"FP10001.mdb"_s)));
    QCOMPARE(m_root->readFile(u"data/10001c.ini"_s), settingsBefore);
    for (const QString &folder :
         {m_root->root(), data, m_root->file(u"data"_s), m_root->file(u"log"_s)}) {
        const QStringList left = QDir(folder).entryList({u"*.tmp*"_s}, QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u", "_s)));
    }
    // It still answers: the end the system asks for ends it in order.
    station.terminate();
    QVERIFY(station.waitForFinished(30000));
    QCOMPARE(station.exitStatus(), QProcess::NormalExit);
    QCOMPARE(station.exitCode(), 0);
    QCOMPARE(lockFiles(), QStringList());
}

QTEST_GUILESS_MAIN(TestStationProcess)
#include "tst_stationprocess.moc"
