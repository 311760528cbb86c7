// The installer and the restart program as they run on this machine: real processes on a temp
// drive c:, the reboot replaced by a script that notes it, the log-in by starting what the
// desktop autostart entries name.
#include "platform/DurableFile.h"
#include "tests/installer/InstallerFixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <cerrno>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

const QString StationScript = u"#!/bin/sh\n"
                              u"echo \"$*\" >> \"$TARVELO_ROOT/station-started.txt\"\n"_s;
const QString RebootScript = u"#!/bin/sh\n"
                             u"echo reboot >> \"$TARVELO_ROOT/reboots.txt\"\n"_s;

QStringList lines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Exec= of a desktop entry, its one quoted argument unescaped.
QString execProgram(const QString &entryFile)
{
    QFile f(entryFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (!line.startsWith(u"Exec="_s))
            continue;
        QString value = line.mid(5);
        value.replace(u"\\\\"_s, u"\\"_s); // the string escape
        if (value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        QString program;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value.at(i) == u'\\' && i + 1 < value.size())
                ++i;
            program += value.at(i);
        }
        return program;
    }
    return {};
}

} // namespace

class tst_InstallerProcess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void uacOnRebootsRunsAgainAtLogInAndFinishes();
    void uacOffInstallsAndRestartStartsTheStation();
    void startedFromElsewhereWithUacOnFinishesAfterTheReboot();
    void refusalChangesNothingAndLogsWhy_data();
    void refusalChangesNothingAndLogsWhy();
    void secondInstallerEndsWhileTheFirstRuns();
    void killedMidCopyAndRunAgainInstallsWhole();
    void fileSizeLimitIsAFullDisk();

private:
    void writeExecutable(const QString &hostFile, const QString &text) const;
    void copyExecutable(const QString &from, const QString &relativeToData) const;
    // The payload as the update leaves it in the temp folder: the installer, the restart
    // program, the station (a script that notes its start), fingerprints and two data files.
    void putPayload() const;
    // Runs a program as the desktop would and waits for its end.
    bool run(const QString &program);
    // Starts the installer and leaves it running (a message box of it waits for a click); every
    // file it writes limited to `fileSizeLimit` bytes.
    std::unique_ptr<QProcess> startInstaller(const QString &program,
                                             rlim_t fileSizeLimit = RLIM_INFINITY);
    QProcessEnvironment environment() const;
    QString log() const
    {
        return QString::fromLatin1(m_station->root.readFile(u"log/install.log"_s));
    }
    // Waits until the installer's log holds `text`, or the process ended.
    bool waitForLog(const QString &text, QProcess *process = nullptr) const;
    static void kill(QProcess *process);
    QStringList reboots() const { return lines(m_station->root.root() + u"/reboots.txt"_s); }
    // The log-in after a reboot: starts whatever the autostart entries name.
    int logIn();
    QString autostartFolder() const;

    std::unique_ptr<InstallerStation> m_station;
};

void tst_InstallerProcess::init()
{
    m_station = std::make_unique<InstallerStation>();
    writeExecutable(m_station->root.root() + u"/reboot.sh"_s, RebootScript);
}

void tst_InstallerProcess::cleanup()
{
    m_station.reset();
}

void tst_InstallerProcess::writeExecutable(const QString &hostFile, const QString &text) const
{
    QDir().mkpath(QFileInfo(hostFile).absolutePath());
    QFile f(hostFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    f.close();
    QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser));
}

void tst_InstallerProcess::copyExecutable(const QString &from, const QString &relativeToData) const
{
    const QString to = m_station->root.file(relativeToData);
    QFile::remove(to);
    QVERIFY2(QFile::copy(from, to), qPrintable(from));
}

void tst_InstallerProcess::putPayload() const
{
    copyExecutable(QStringLiteral(KAVRUN_PROGRAM), u"temp/kavrun_cl.exe"_s);
    copyExecutable(QStringLiteral(RESTART_PROGRAM), u"temp/restart.exe"_s);
    writeExecutable(m_station->root.file(u"temp/tarvelo_cl.exe"_s), StationScript);
    m_station->addPayload({u"FPData.mdb"_s, u"oasis.ini"_s, u"KS1.wav"_s});
}

QString tst_InstallerProcess::autostartFolder() const
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + u"/autostart"_s;
}

QProcessEnvironment tst_InstallerProcess::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TARVELO_REBOOT_COMMAND"_s, m_station->root.root() + u"/reboot.sh"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // A station of another test on this machine holds its lock in the runtime folder: this
    // installer only sees the station of its own drive c:.
    const QString runtime = m_station->root.root() + u"/runtime"_s;
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    return environment;
}

std::unique_ptr<QProcess> tst_InstallerProcess::startInstaller(const QString &program,
                                                               rlim_t fileSizeLimit)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    if (fileSizeLimit != RLIM_INFINITY) {
        process->setChildProcessModifier([fileSizeLimit] {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process->setWorkingDirectory(QFileInfo(program).absolutePath());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(program, {});
    if (!process->waitForStarted())
        qWarning("%s did not start", qPrintable(program));
    return process;
}

bool tst_InstallerProcess::waitForLog(const QString &text, QProcess *process) const
{
    QElapsedTimer waited;
    waited.start();
    while (!log().contains(text)) {
        if (waited.elapsed() > 60000 || (process && process->state() == QProcess::NotRunning))
            return log().contains(text);
        QTest::qWait(20);
    }
    return true;
}

void tst_InstallerProcess::kill(QProcess *process)
{
    process->kill();
    process->waitForFinished();
}

bool tst_InstallerProcess::run(const QString &program)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, {});
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        qWarning("%s did not end", qPrintable(program));
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int tst_InstallerProcess::logIn()
{
    int started = 0;
    const QStringList entries =
        QDir(autostartFolder()).entryList({u"*.desktop"_s}, QDir::Files, QDir::Name);
    for (const QString &entry : entries) {
        const QString program = execProgram(autostartFolder() + u'/' + entry);
        if (program.isEmpty() || !QFileInfo(program).isExecutable())
            continue;
        if (!run(program))
            return -1;
        ++started;
    }
    return started;
}

void tst_InstallerProcess::uacOnRebootsRunsAgainAtLogInAndFinishes()
{
    putPayload();
    m_station->setUac(1);
    const QString reboots = m_station->root.root() + u"/reboots.txt"_s;

    // First run: user-account control is switched off and the PC restarts at once.
    QVERIFY(run(m_station->root.file(u"temp/kavrun_cl.exe"_s)));
    // The reboot command runs on its own; the installer does not wait for it.
    QTRY_COMPARE_WITH_TIMEOUT(lines(reboots).size(), 1, 10000);
    QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(0)));
    QCOMPARE(m_station->state(u"AI"_s), u"1"_s);
    const QString entry = autostartFolder() + u"/TARVELO_inst.desktop"_s;
    QVERIFY(QFileInfo::exists(entry));
    QCOMPARE(QFileInfo(execProgram(entry)).canonicalFilePath(),
             QFileInfo(m_station->root.file(u"temp/kavrun_cl.exe"_s)).canonicalFilePath());

    // The log-in after the reboot starts the installer's second run, which installs without
    // the Windows components and the camera setup, switches control back on and reboots.
    QCOMPARE(logIn(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(lines(reboots).size(), 2, 10000);
    QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(1)));
    QCOMPARE(m_station->state(u"AI"_s), u"0"_s);
    QCOMPARE(m_station->runValue().toString(), QString::fromUtf16(installer::NoInstallAutostart));
    QVERIFY(!QFileInfo::exists(entry));
    for (const QString &name :
         {u"tarvelo_cl.exe"_s, u"restart.exe"_s, u"FPData.mdb"_s, u"oasis.ini"_s, u"KS1.wav"_s})
        QVERIFY2(QFileInfo::exists(m_station->root.file(name)), qPrintable(name));
    QVERIFY(!QFileInfo::exists(m_station->root.file(u"kavrun_cl.exe"_s)));
    QVERIFY(QFileInfo::exists(installer::shortcutPath(m_station->desktopFolder())));
    // The log is Windows-1252, which agrees with Latin-1 on these letters.
    const QString log = QString::fromLatin1(m_station->root.readFile(u"log/install.log"_s));
    QVERIFY2(log.contains(u"UFScanner.dll übersprungen"_s), qPrintable(log));
    QVERIFY2(log.contains(u"unicows.dll übersprungen"_s), qPrintable(log));
    QVERIFY(!log.contains(u"Fehlende Komponente"_s));
    QVERIFY(!QFileInfo::exists(m_station->root.root() + u"/station-started.txt"_s));

    // The next log-in starts nothing more.
    QCOMPARE(logIn(), 0);
    QTest::qWait(500);
    QCOMPARE(lines(reboots).size(), 2);
}

void tst_InstallerProcess::uacOffInstallsAndRestartStartsTheStation()
{
    putPayload();
    m_station->setUac(0);
    QVERIFY(run(m_station->root.file(u"temp/kavrun_cl.exe"_s)));

    // The restart program of the data folder starts the station again, with its mark that
    // keeps the start delay's countdown away.
    const QString started = m_station->root.root() + u"/station-started.txt"_s;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(started), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(lines(started), QStringList{u"restart"_s}, 5000);
    QVERIFY(!QFileInfo::exists(m_station->root.root() + u"/reboots.txt"_s));
    QVERIFY(QFileInfo::exists(m_station->root.file(u"tarvelo_cl.exe"_s)));
    const QString log = QString::fromLatin1(m_station->root.readFile(u"log/install.log"_s));
    QVERIFY2(log.contains(u"MSCOMCTL.OCX übersprungen"_s), qPrintable(log));
}

void tst_InstallerProcess::startedFromElsewhereWithUacOnFinishesAfterTheReboot()
{
    putPayload();
    QVERIFY(QFile::remove(m_station->root.file(u"temp/kavrun_cl.exe"_s)));
    m_station->addPayload({u"KS2.wav"_s});
    m_station->setUac(1);

    // Started where it was built, as from a stick: it puts itself where the autostart looks.
    QVERIFY2(run(QStringLiteral(KAVRUN_PROGRAM)), qPrintable(log()));
    QTRY_COMPARE_WITH_TIMEOUT(reboots().size(), 1, 10000);
    QVERIFY(QFileInfo(m_station->root.file(u"temp/kavrun_cl.exe"_s)).isExecutable());
    QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(0)));

    // After the log-in the copy finishes the installation and switches control back on.
    QCOMPARE(logIn(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(reboots().size(), 2, 10000);
    QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(1)));
    QCOMPARE(m_station->state(u"AI"_s), u"0"_s);
    QVERIFY(QFileInfo(m_station->root.file(u"tarvelo_cl.exe"_s)).isExecutable());
    QVERIFY(QFileInfo(m_station->root.file(u"restart.exe"_s)).isExecutable());
    QVERIFY2(log().contains(u"Installationsprogramm nach"_s), qPrintable(log()));
    QVERIFY2(log().contains(u"Automatische Installation beendet"_s), qPrintable(log()));
}

void tst_InstallerProcess::refusalChangesNothingAndLogsWhy_data()
{
    QTest::addColumn<QString>("missing");    // a payload file taken away
    QTest::addColumn<bool>("pending");       // AI=1: the reboot already happened
    QTest::addColumn<bool>("fromElsewhere"); // started outside the temp folder
    QTest::addColumn<QString>("logged");
    QTest::newRow("main program missing") << u"tarvelo_cl.exe"_s << false << false
                                          << u"Abbruch: Fehler - Updatedateien sind "
                                             u"unvollständig: tarvelo_cl.exe fehlt"_s;
    QTest::newRow("restart program missing")
        << u"restart.exe"_s << false << false << u"restart.exe fehlt"_s;
    QTest::newRow("control still on after the reboot")
        << QString() << true << false << u"nach dem Neustart immer noch an"_s;
    QTest::newRow("autostart target cannot be made")
        << u"kavrun_cl.exe"_s << false << true
        << u"Die Benutzerkontensteuerung wurde nicht ausgeschaltet"_s;
}

void tst_InstallerProcess::refusalChangesNothingAndLogsWhy()
{
    QFETCH(QString, missing);
    QFETCH(bool, pending);
    QFETCH(bool, fromElsewhere);
    QFETCH(QString, logged);
    putPayload();
    m_station->addPayload({u"KS2.wav"_s, u"KS3.wav"_s});
    if (!missing.isEmpty())
        QVERIFY(QFile::remove(m_station->root.file(u"temp/"_s + missing)));
    if (fromElsewhere) // a folder stands where the installer would have to go
        QVERIFY(QDir().mkpath(m_station->root.file(u"temp/kavrun_cl.exe"_s)));
    m_station->setUac(1);
    if (pending) {
        m_station->setState(u"UAC"_s, u"1"_s);
        m_station->setState(u"AI"_s, u"1"_s);
    }
    const QStringList payloadBefore = installer::payloadList();

    const auto installer =
        startInstaller(fromElsewhere ? QStringLiteral(KAVRUN_PROGRAM)
                                     : m_station->root.file(u"temp/kavrun_cl.exe"_s));
    // The installer's message waits for the technician; its log line is there already.
    QVERIFY2(waitForLog(logged, installer.get()), qPrintable(log()));
    kill(installer.get());

    QVERIFY(reboots().isEmpty());
    QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(1)));
    QCOMPARE(m_station->state(u"AI"_s), pending ? u"0"_s : u"<none>"_s);
    QVERIFY(!QFileInfo::exists(autostartFolder() + u"/TARVELO_inst.desktop"_s));
    QCOMPARE(installer::payloadList(), payloadBefore);
    QVERIFY(!QFileInfo::exists(m_station->root.file(u"tarvelo_cl.exe"_s)));
    QVERIFY(!QFileInfo::exists(installer::shortcutPath(m_station->desktopFolder())));
    QVERIFY(!QFileInfo::exists(m_station->root.root() + u"/station-started.txt"_s));
    // Every line of the log is stamped, and none names a folder of this host.
    for (const QString &line : log().split(u"\r\n"_s, Qt::SkipEmptyParts)) {
        QVERIFY2(QDateTime::fromString(line.left(19), u"dd.MM.yyyy HH:mm:ss"_s).isValid(),
                 qPrintable(line));
        QVERIFY2(!line.contains(m_station->root.root()), qPrintable(line));
    }
}

void tst_InstallerProcess::secondInstallerEndsWhileTheFirstRuns()
{
    putPayload();
    m_station->setUac(1);
    m_station->setState(u"UAC"_s, u"1"_s);
    m_station->setState(u"AI"_s, u"1"_s);
    const QString program = m_station->root.file(u"temp/kavrun_cl.exe"_s);
    // The first waits with its message on the screen.
    const auto first = startInstaller(program);
    QVERIFY2(waitForLog(u"immer noch an"_s, first.get()), qPrintable(log()));

    const auto second = startInstaller(program);
    QVERIFY2(waitForLog(u"ein anderes Installationsprogramm läuft bereits"_s, second.get()),
             qPrintable(log()));
    kill(second.get());
    kill(first.get());
    QCOMPARE(log().count(u"Installation beginnt"_s), 0);
    QVERIFY(QFileInfo::exists(program));

    // The killed first leaves its lock behind; the next run is not kept out by it.
    m_station->setUac(0);
    QVERIFY(run(program));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_station->root.root() + u"/station-started.txt"_s),
                             20000);
    QVERIFY(QFileInfo::exists(m_station->root.file(u"tarvelo_cl.exe"_s)));
}

void tst_InstallerProcess::killedMidCopyAndRunAgainInstallsWhole()
{
    putPayload();
    QStringList big;
    for (int i = 0; i < 16; ++i) {
        const QString name = u"video%1.dat"_s.arg(i, 2, 10, QLatin1Char('0'));
        m_station->root.writeFile(u"temp/"_s + name, QByteArray(12 * 1024 * 1024, char('a' + i)));
        big.append(name);
    }
    m_station->root.writeFile(u"video03.dat"_s, "the old one");
    m_station->setUac(0);
    const QString program = m_station->root.file(u"temp/kavrun_cl.exe"_s);

    const auto installer = startInstaller(program);
    QVERIFY2(waitForLog(u"Installation beginnt"_s, installer.get()), qPrintable(log()));
    kill(installer.get());
    if (log().contains(u"Komponenten, Dateien und Verknüpfungen installiert"_s))
        QSKIP("the copy was done before the kill");
    // Each installed file is the old one or the whole new one, never a part.
    const QByteArray video = m_station->root.readFile(u"video03.dat"_s);
    QVERIFY(video == "the old one" || video == QByteArray(12 * 1024 * 1024, 'd'));
    QVERIFY(QFileInfo::exists(program));

    QVERIFY(run(program));
    const QString started = m_station->root.root() + u"/station-started.txt"_s;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(started), 20000);
    for (int i = 0; i < big.size(); ++i)
        QCOMPARE(m_station->root.readFile(big.at(i)), QByteArray(12 * 1024 * 1024, char('a' + i)));
    QVERIFY(QFileInfo(m_station->root.file(u"tarvelo_cl.exe"_s)).isExecutable());
    QVERIFY(installer::payloadList().size() <= 1); // the running installer may stay
}

// Under a limit on the size of every file it writes (RLIMIT_FSIZE) the installer goes on as on a
// full disk: a file it cannot copy is named in its log and message, the installed one stays, and
// no temporary copy is left.
void tst_InstallerProcess::fileSizeLimitIsAFullDisk()
{
    putPayload();
    m_station->root.writeFile(u"temp/video.dat"_s, QByteArray(256 * 1024, 'v'));
    m_station->root.writeFile(u"video.dat"_s, "the old one");
    m_station->setUac(0);
    const auto installer = startInstaller(m_station->root.file(u"temp/kavrun_cl.exe"_s), 64 * 1024);
    QVERIFY2(waitForLog(u"Die Installation ist nicht vollständig"_s, installer.get()),
             qPrintable(log()));
    // Its message waits for the technician.
    QCOMPARE(installer->state(), QProcess::Running);
    const QString named = u"video.dat kann nicht nach c:\\ProgramData\\Vantro\\tarvelo\\ kopiert "
                          u"werden: "_s +
                          platform::systemErrorText(EFBIG);
    QVERIFY2(log().contains(named), qPrintable(log()));
    kill(installer.get());
    QCOMPARE(m_station->root.readFile(u"video.dat"_s), "the old one"_ba);
    const QStringList left =
        QDir(m_station->root.dataFolder()).entryList({u"*.tmp*"_s}, QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u", "_s)));
    QVERIFY(!QFileInfo::exists(m_station->root.root() + u"/station-started.txt"_s));
}

QTEST_GUILESS_MAIN(tst_InstallerProcess)
#include "tst_installerprocess.moc"
