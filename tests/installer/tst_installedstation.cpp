// The installer hands over to the station: the real installer installs the real station program
// and its restart program from the payload, the restart program starts the station, and the
// station comes up on what the installer left, signs in to a loopback central server and loads
// its guests; a shutdown then ends it in order.
#include "tests/installer/InstallerFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/LoopbackServer.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int StartBoundMs = 60000; // the installer, then a cold start of the station

const QByteArray DataPath = "/tarvelo/DATA/kunde1/data/A.ini"_ba;
const QByteArray BranchPath = "/tarvelo/DATA/kunde1/x10001.ini"_ba;

} // namespace

class tst_InstalledStation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void installedStationSignsInAndLoads();

private:
    void putPayload() const;
    QProcessEnvironment environment() const;
    QString runtimeFolder() const { return m_station->root.root() + u"/runtime"_s; }
    // The process id the station's instance lock names, while that station runs; else 0.
    qint64 stationPid() const;

    std::unique_ptr<InstallerStation> m_station;
    std::unique_ptr<testsupport::LoopbackServer> m_server;
};

void tst_InstalledStation::init()
{
    m_station = std::make_unique<InstallerStation>();
    m_server = std::make_unique<testsupport::LoopbackServer>();
    QDir().mkpath(runtimeFolder());
    QFile::setPermissions(runtimeFolder(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void tst_InstalledStation::cleanup()
{
    // A station left running by a failed test is ended by the id it wrote into its lock.
    if (const qint64 pid = stationPid(); pid > 0) {
        ::kill(pid_t(pid), SIGKILL);
        QTest::qWait(500);
    }
    m_server.reset();
    m_station.reset();
}

void tst_InstalledStation::putPayload() const
{
    const auto copy = [this](const QString &from, const QString &name) {
        const QString to = m_station->root.file(u"temp/"_s + name);
        QFile::remove(to);
        QVERIFY2(QFile::copy(from, to), qPrintable(from));
        QFile::setPermissions(to, QFile::permissions(from));
    };
    copy(QStringLiteral(KAVRUN_PROGRAM), u"kavrun_cl.exe"_s);
    copy(QStringLiteral(RESTART_PROGRAM), u"restart.exe"_s);
    copy(QStringLiteral(STATION_PROGRAM), u"tarvelo_cl.exe"_s);
    const QString demo = QStringLiteral(TARVELO_SOURCE_DIR) + u"/demo/"_s;
    for (const QString &sound : {u"ALERT.wav"_s, u"Ring01.wav"_s, u"S_Glocken.wav"_s})
        copy(demo + sound, sound);
}

QProcessEnvironment tst_InstalledStation::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtimeFolder());
    env.insert(u"TARVELO_SERVER"_s, QString::fromLatin1(m_server->baseUrl()));
    env.insert(u"TARVELO_REBOOT_COMMAND"_s, u"/bin/false"_s);
    for (int com = 1; com <= 9; ++com)
        env.insert(u"TARVELO_COM"_s + QString::number(com),
                   m_station->root.root() + u"/no-serial/COM"_s + QString::number(com));
    return env;
}

qint64 tst_InstalledStation::stationPid() const
{
    const QStringList locks =
        QDir(runtimeFolder()).entryList({u"*.lock"_s}, QDir::Files | QDir::Hidden);
    for (const QString &name : locks) {
        if (name.startsWith(u"kavrun"_s))
            continue;
        QFile lock(runtimeFolder() + u'/' + name);
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        const qint64 pid = lock.readLine().trimmed().toLongLong();
        // Only the station installed on this drive c:, never a process that took over the id
        // of one that died.
        QFile command(u"/proc/%1/cmdline"_s.arg(pid));
        if (pid > 0 && command.open(QIODevice::ReadOnly) &&
            command.readAll().contains(QFile::encodeName(m_station->root.root())))
            return pid;
    }
    return 0;
}

// An update install on a station that signs in by itself: the station the restart program
// starts is the installed one, and it works on the data folder as the installer left it.
void tst_InstalledStation::installedStationSignsInAndLoads()
{
    m_station->root.writeFile(u"cl.ini"_s,
                              "[start]\r\nFL=10001\r\nlog=1\r\nID=ab7x\r\n[station]\r\nverz=kunde1"
                              "\r\n[flicstoload]\r\n0=x---A---y\r\n"_ba);
    const QByteArray guest =
        testsupport::storedGuestLine(u"Alpha"_s, u"Anna"_s, u"01.01.1980"_s, u"ab7x"_s) + "\r\n";
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    m_server->setReply(BranchPath, "[settings],wait=0,abj=0,[clients],OASIS=0"_ba);
    m_server->setReply(DataPath, guest);
    m_server->setReply("/tarvelo/DATA/kunde1/timestamp/A.ini"_ba, "14.11.2025 08:00:00"_ba);
    putPayload();
    if (QTest::currentTestFailed())
        return;

    QProcess installer;
    installer.setProcessEnvironment(environment());
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    installer.start(m_station->root.file(u"temp/kavrun_cl.exe"_s), {});
    QVERIFY(installer.waitForFinished(StartBoundMs));
    QCOMPARE(installer.exitCode(), 0);
    QVERIFY(QFileInfo(m_station->root.file(u"tarvelo_cl.exe"_s)).isExecutable());

    // The station the restart program started signs in and loads the guest file.
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->requestsTo(DataPath).isEmpty(), StartBoundMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->requestsTo(BranchPath).isEmpty(), StartBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_station->root.readFile(u"data/A.ini"_s), guest, StartBoundMs);
    QTRY_VERIFY(stationPid() > 0);
    const qint64 pid = stationPid();
    QTRY_COMPARE_WITH_TIMEOUT(platform::readIni(m_station->root.file(u"10001.ini"_s), u"clients"_s,
                                                u"OASIS"_s, u"<none>"_s),
                              u"0"_s, StartBoundMs);

    // A shutdown of the PC ends it: the lock goes with it.
    QVERIFY(::kill(pid_t(pid), SIGTERM) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(stationPid(), 0, 30000);
}

QTEST_GUILESS_MAIN(tst_InstalledStation)
#include "tst_installedstation.moc"
