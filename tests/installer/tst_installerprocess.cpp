// The installer and the restart program as they run on this machine: real processes on a temp
// drive c:, the reboot replaced by a script that notes it, the log-in by starting what the
// desktop autostart entries name.
#include "tests/installer/InstallerFixture.h"

#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QTest>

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

private:
    void writeExecutable(const QString &hostFile, const QString &text) const;
    void copyExecutable(const QString &from, const QString &relativeToData) const;
    // The payload as the update leaves it in the temp folder: the installer, the restart
    // program, the station (a script that notes its start), fingerprints and two data files.
    void putPayload() const;
    // Runs a program as the desktop would and waits for its end.
    bool run(const QString &program);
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

bool tst_InstallerProcess::run(const QString &program)
{
    QProcess process;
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
    process.setProcessEnvironment(environment);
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

QTEST_GUILESS_MAIN(tst_InstallerProcess)
#include "tst_installerprocess.moc"
