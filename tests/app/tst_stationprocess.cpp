// The station program itself as a child process on the demo data, with a relay box on loopback
// that records what it is told: a door pulse cut off by a kill, and the end the system asks for.
// Online with the exclusion query's browser, no process of a station outlives it.
#include "fingerprint/UFLibrary.h"
#include "platform/AdapterSource.h"
#include "platform/DetachedProcess.h"
#include "platform/DurableFile.h"
#include "tests/support/Fixtures.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RegisterSite.h"
#include "tests/support/SyntheticFinger.h"
#include "tests/support/TempRoot.h"
#include "tests/support/VirtualScanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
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
    void verdictOnAFullDiskOutlivesAKill();
    void noProcessOfAStationOutlivesIt_data();
    void noProcessOfAStationOutlivesIt();

private:
    // Starts `program` (the station program unless told) on the test's data folder; under a
    // limit of `fileSizeLimit` bytes for every file it writes, its error output then read
    // through `errors`.
    void startStation(QProcess &station, rlim_t fileSizeLimit = RLIM_INFINITY,
                      QByteArray *errors = nullptr,
                      const QString &program = QStringLiteral(STATION_PROGRAM));
    bool waitForSwitch(const QByteArray &what, int count);
    QStringList lockFiles() const;

    std::unique_ptr<testsupport::TempRoot> m_root;
    std::unique_ptr<QTemporaryDir> m_runtime;
    QHash<QString, QString> m_environment; // more for the program's environment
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
    m_environment.clear();
    m_boxServer.reset();
    m_runtime.reset();
    m_root.reset();
}

void TestStationProcess::startStation(QProcess &station, rlim_t fileSizeLimit, QByteArray *errors,
                                      const QString &program)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime->path());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
        env.insert(it.key(), it.value());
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
    station.start(program, {u"restart"_s});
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

// An admission on a full disk while the server is away: the monthly log and the outbox cannot
// grow, the verdict's line goes into the room the station keeps, and the door opens. The station
// is killed; started again with room, it brings the line into the monthly log and to the server
// exactly once, and gives the room back. The guest comes as guests do: a ring at entrance 1,
// whose reader identifies the finger and whose check runs at once.
void TestStationProcess::verdictOnAFullDiskOutlivesAKill()
{
    bool adapter = false;
    for (const QNetworkInterface &net : QNetworkInterface::allInterfaces())
        adapter = adapter || (net.flags().testFlag(QNetworkInterface::IsUp) &&
                              !net.flags().testFlag(QNetworkInterface::IsLoopBack) &&
                              !net.hardwareAddress().isEmpty());
    if (!adapter)
        QSKIP("an online start needs a network adapter, and this machine shows none");
    // The guest's finger, enrolled: its template as this machine's reader takes it.
    QTemporaryDir sockets;
    testsupport::VirtualScanner enrolling(sockets.path());
    enrolling.use();
    QCOMPARE(UFS_Init(), UF_OK);
    const auto uninit = qScopeGuard([] { UFS_Uninit(); });
    const testsupport::SyntheticFinger finger(61);
    qint32 handle = 0, size = 0, quality = 0;
    QByteArray templ(UF_MAX_TEMPLATE_SIZE, '\0');
    QCOMPARE(UFS_GetScannerHandle(0, &handle), UF_OK);
    QVERIFY(enrolling.put(finger.impression(testsupport::SyntheticFinger::randomImpression(1))));
    QCOMPARE(UFS_CaptureSingleImage(handle), UF_OK);
    QCOMPARE(UFS_Extract(handle, reinterpret_cast<uchar *>(templ.data()), &size, &quality), UF_OK);
    const QString idCode = u"BA01.02.1990"_s;
    QString error;
    QVERIFY2(fingerprint::createTemplateDatabase(m_root->file(u"FP10001.mdb"_s), &error),
             qPrintable(error));
    qint32 db = 0;
    QCOMPARE(fingerprint::openTemplateDatabase(m_root->file(u"FP10001.mdb"_s), &db), UF_OK);
    QCOMPARE(UFD_AddData_B(db, idCode, 0, reinterpret_cast<const uchar *>(templ.constData()), size,
                           nullptr, 0, u"10001"_s),
             UF_OK);
    UFD_Close(db);

    // The central server: the station's settings and guests; its log takes lines when up.
    LoopbackServer server;
    const QByteArray branch =
        "[settings]\r\nwait=0\r\nKS=0\r\nDE=2\r\nabj=3\r\nRIP0=127\r\nRIP1=0\r\nRIP=0\r\nRP=" +
        QByteArray::number(m_boxServer->port()) +
        "\r\nR1S=60\r\nG0=0--0-0-0-\r\nG1=1-2-0-1-1-0\r\nGS0=0\r\nNDV=0\r\n[clients]\r\nOASIS=0\r\n"
        "L5=1\r\nlB=1\r\nfset=1\r\nwin=0\r\nnoclose=0\r\n"_ba;
    m_root->writeFile(u"data/10001c.ini"_s, branch);
    server.setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    server.setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba, QByteArray(branch).replace("\r\n", ","));
    server.setReply("/tarvelo/DATA/kunde1/data/10001.ini"_ba,
                    testsupport::storedGuestLine(u"Berg"_s, u"Anna"_s, u"01.02.1990"_s, u"ab7x"_s) +
                        "\r\n");
    const QByteArray writelog = "/tarvelo/DATA/kunde1/writelog.cgi"_ba;
    auto up = std::make_shared<std::atomic_bool>(false);
    server.setHandler(writelog, [up](const RecordedRequest &) {
        ScriptedReply r;
        r.body = "OK"_ba;
        if (!up->load())
            r.status = 503;
        return r;
    });
    m_root->writeFile(u"cl.ini"_s, "[start]\r\nlog=1\r\nID=ab7x\r\nFL=10001\r\n[station]\r\n"
                                   "verz=kunde1\r\n[flicstoload]\r\n0=Berg---10001\r\n"_ba);
    m_environment.insert(u"TARVELO_SERVER"_s, QString::fromLatin1(server.baseUrl()));
    m_environment.insert(u"FP_VIRTUAL_IMAGE"_s, sockets.filePath(u"entrance1"_s));
    // A month of admissions and older lines for the server: files the full disk keeps as they
    // are.
    const QString log =
        u"log/%1_%2_10001.ini"_s.arg(QDate::currentDate().year()).arg(QDate::currentDate().month());
    QByteArray month, older;
    for (int n = 0; n < 40; ++n)
        month += "MUJU12.03.1970_01.01.2000_09:00:00_1_10001\r\n";
    for (int n = 0; n < 20; ++n)
        older += writelog + "?2000_1_10001.ini---ALT" + QByteArray::number(n) +
                 "_01.01.2000_09:00:00_1_10001\r\n";
    m_root->writeFile(log, month);
    m_root->writeFile(u"logausgang.txt"_s, older);
    {
        const std::lock_guard lock(m_box->mutex);
        m_box->bell = false;
    }

    QProcess station;
    startStation(station);
    QVERIFY2(waitForSwitch("OFF"_ba, 1), "the station did not start");
    const QByteArray reserve = m_root->readFile(u"logreserve.dat"_s);
    QVERIFY(reserve.size() >= 64 * 1024);
    QCOMPARE(reserve, QByteArray(reserve.size(), '\0'));
    // The disk fills up: no file may grow past what the log and the outbox hold now.
    const rlimit full{1024, RLIM_INFINITY};
    QCOMPARE(::prlimit(pid_t(station.processId()), RLIMIT_FSIZE, &full, nullptr), 0);

    testsupport::VirtualScanner entrance(sockets.path());
    entrance.setSocketPath(sockets.filePath(u"entrance1"_s));
    QVERIFY(entrance.put(finger.impression(testsupport::SyntheticFinger::randomImpression(2))));
    {
        const std::lock_guard lock(m_box->mutex);
        m_box->bell = true;
    }
    QVERIFY2(waitForSwitch("ON"_ba, 1), "the guest was not admitted");
    station.kill();
    QVERIFY(station.waitForFinished(10000));
    QCOMPARE(m_root->readFile(log), month);
    QCOMPARE(m_root->readFile(u"logausgang.txt"_s), older);
    const QByteArray kept = m_root->readFile(u"logreserve.dat"_s);
    QCOMPARE(kept.size(), reserve.size());
    QVERIFY(kept.contains(idCode.toLatin1() + "_"));

    // Started again with room, the server up.
    up->store(true);
    QProcess restarted;
    startStation(restarted);
    const auto linesOfTheGuest = [&] {
        return m_root->readFile(log).count(idCode.toLatin1() + "_");
    };
    const auto arrivals = [&] {
        int count = 0;
        for (const RecordedRequest &request : server.requestsTo(writelog))
            count += request.query.contains(idCode.toLatin1()) ? 1 : 0;
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(linesOfTheGuest(), 1, StartBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(arrivals(), 1, StartBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_root->readFile(u"logausgang.txt"_s), QByteArray(), StartBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_root->readFile(u"logreserve.dat"_s), reserve, StartBoundMs);
    QVERIFY(m_root->readFile(log).startsWith(month));
    restarted.terminate();
    QVERIFY(restarted.waitForFinished(30000));
    QCOMPARE(linesOfTheGuest(), 1);
    QCOMPARE(arrivals(), 1);
}

namespace {

bool isBrowserHelper(const platform::ProcessMark &mark)
{
    return QFileInfo(u"/proc/%1/exe"_s.arg(mark.pid))
        .symLinkTarget()
        .endsWith(u"/QtWebEngineProcess"_s);
}

// Adds the processes below `pid` that run now to `seen`; true when the browser's helpers are
// among them.
bool gatherBelow(qint64 pid, QList<platform::ProcessMark> &seen)
{
    bool browser = false;
    for (const platform::ProcessMark &mark : platform::descendantsOf(pid)) {
        if (!seen.contains(mark))
            seen.append(mark);
        browser = browser || isBrowserHelper(mark);
    }
    return browser;
}

QStringList stillRunning(const QList<platform::ProcessMark> &marks)
{
    QStringList left;
    for (const platform::ProcessMark &mark : marks)
        if (platform::stillRunning(mark))
            left.append(QString::number(mark.pid));
    return left;
}

} // namespace

void TestStationProcess::noProcessOfAStationOutlivesIt_data()
{
    QTest::addColumn<bool>("restart"); // the timed restart, or the end the system asks for
    QTest::newRow("timed restart") << true;
    QTest::newRow("shutdown of the PC") << false;
}

// The exclusion query's browser runs helper processes beside the station. Whatever ends the
// station, they end with it; a restart starts the new station only once they have.
void TestStationProcess::noProcessOfAStationOutlivesIt()
{
    QFETCH(bool, restart);
    if (platform::adapterSource().adapterAddresses().isEmpty())
        QSKIP("no network adapter: the station would wait for one before going online");
    // Online, with the query on against a register site on loopback.
    LoopbackServer central;
    LoopbackServer registerServer("127.0.0.4"_ba);
    testsupport::RegisterSite site(registerServer);
    const testsupport::RegisterSite::Account account = testsupport::RegisterSite::account();
    QByteArray branch = "[settings],DE=0,abj=0,KS=0,NDV=0,[clients],OASIS=1,OASISSite=" +
                        site.startAddress().toLatin1() +
                        ",OASISUser=" + testsupport::credential(account.user) +
                        ",OASISUserNr=" + account.userNr.toLatin1() +
                        ",OASISpwd=" + testsupport::credential(account.password) +
                        ",L5=1,lB=1,fset=1,win=0,noclose=0,"_ba;
    central.setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    central.setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba, branch);
    central.setReply("/tarvelo/DATA/addfilialini.cgi"_ba, "OK"_ba);
    central.setReply("/tarvelo/oasis.ini"_ba, testsupport::RegisterSite::pageMap());
    m_root->writeFile(u"cl.ini"_s,
                      "[start]\r\nlog=1\r\nID=ab7x\r\nFL=10001\r\n[station]\r\nverz=kunde1\r\n"_ba);
    m_environment.insert(u"TARVELO_SERVER"_s, QString::fromLatin1(central.baseUrl()));
    // The restart program as the installation puts it into the data folder, the station beside it.
    QVERIFY(QFile::copy(QStringLiteral(RESTART_PROGRAM), m_root->file(u"restart.exe"_s)));
    QVERIFY(QFile::setPermissions(m_root->file(u"restart.exe"_s),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::link(QStringLiteral(STATION_PROGRAM), m_root->file(u"tarvelo_cl"_s)));

    QProcess station;
    startStation(station, RLIM_INFINITY, nullptr, QStringLiteral(TIMED_RESTART_STATION));
    const qint64 pid = station.processId();
    QList<platform::ProcessMark> old;
    QDeadlineTimer browserBound(StartBoundMs);
    while (!gatherBelow(pid, old) && !browserBound.hasExpired())
        QTest::qWait(100);
    QVERIFY2(gatherBelow(pid, old), "the station's browser did not start");
    QTRY_VERIFY_WITH_TIMEOUT(!site.startPageRequests().isEmpty(), StartBoundMs);

    if (restart)
        m_root->writeFile(u"restart-now"_s, QByteArray());
    else
        station.terminate();
    // Every process below the station is noted until it has ended.
    QDeadlineTimer endBound(StartBoundMs);
    while (station.state() != QProcess::NotRunning && !endBound.hasExpired()) {
        gatherBelow(pid, old);
        station.waitForFinished(50);
    }
    QCOMPARE(station.state(), QProcess::NotRunning);
    QCOMPARE(station.exitStatus(), QProcess::NormalExit);
    QCOMPARE(station.exitCode(), 0);

    if (!restart) {
        QTRY_COMPARE_WITH_TIMEOUT(stillRunning(old), QStringList(), 30000);
        return;
    }
    // The new station: the station program on this data folder.
    const auto newStation = [this]() -> std::optional<platform::ProcessMark> {
        const QString program = QFileInfo(QStringLiteral(STATION_PROGRAM)).canonicalFilePath();
        const QByteArray root = "TARVELO_ROOT=" + QFile::encodeName(m_root->root());
        for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
            if (QFileInfo(u"/proc/"_s + entry + u"/exe"_s).symLinkTarget() != program)
                continue;
            QFile environment(u"/proc/"_s + entry + u"/environ"_s);
            if (environment.open(QIODevice::ReadOnly) &&
                environment.readAll().split('\0').contains(root))
                return platform::runningProcess(entry.toLongLong());
        }
        return std::nullopt;
    };
    QTRY_VERIFY_WITH_TIMEOUT(newStation(), StartBoundMs);
    const std::optional<platform::ProcessMark> restarted = newStation();
    QVERIFY(restarted);
    // A test that fails leaves nothing behind either.
    QList<platform::ProcessMark> renewed;
    const auto endAll = qScopeGuard([&] {
        for (const platform::ProcessMark &mark : old + renewed + QList{*restarted})
            if (platform::stillRunning(mark))
                ::kill(pid_t(mark.pid), SIGKILL);
    });
    // None of the old station's processes was left when the new one started.
    QCOMPARE(stillRunning(old), QStringList());

    // The new station comes up with a browser of its own, and ends with it too.
    QDeadlineTimer renewedBound(StartBoundMs);
    while (!gatherBelow(restarted->pid, renewed) && !renewedBound.hasExpired())
        QTest::qWait(100);
    QVERIFY2(gatherBelow(restarted->pid, renewed), "the restarted station's browser did not start");
    QCOMPARE(stillRunning(old), QStringList());
    ::kill(pid_t(restarted->pid), SIGTERM);
    QDeadlineTimer renewedEnd(StartBoundMs);
    while (platform::stillRunning(*restarted) && !renewedEnd.hasExpired()) {
        gatherBelow(restarted->pid, renewed);
        QTest::qWait(50);
    }
    QVERIFY(!platform::stillRunning(*restarted));
    QTRY_COMPARE_WITH_TIMEOUT(stillRunning(renewed), QStringList(), 30000);
    QCOMPARE(lockFiles(), QStringList());
}

QTEST_GUILESS_MAIN(TestStationProcess)
#include "tst_stationprocess.moc"
