/*
 * Tests the installer's run steps against a fake station: registry reads, payload listing and
 * copying, component install and registration, desktop shortcuts, and the switch-off, reboot,
 * finish and abandon steps. For each test slot, init builds a fresh InstallerStation and hooks in
 * the recording program starter. That starter records every program the code under test starts,
 * such as regsvr32 or the shutdown program, and `succeed` decides what each start reports. Tests
 * then check what changed in the station and which starts were recorded. cleanup unhooks the
 * starter and drops the station, so no test sees another's files or starts.
 */
#include "InstallerFixture.h"

#include "installer/InstallerRun.h"
#include "platform/InstanceLock.h"
#include "tests/support/Recorders.h"

#include <QCryptographicHash>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

QStringList registeredFiles(const testsupport::RecordingProgramStarter &starter)
{
    QStringList files;
    for (const auto &start : starter.started) {
        if (start.program == u"regsvr32"_s && start.arguments.size() == 2 &&
            start.arguments.at(0) == u"/s"_s)
            files.append(start.arguments.at(1).section(u'\\', -1));
    }
    return files;
}

// A disk that takes no file beyond `bytes`: writes past it end short instead of ending the test.
class FullDisk {
public:
    // Lowers only the soft file-size limit to `bytes` and keeps the hard limit, so the destructor
    // can raise it again. SIGXFSZ is ignored before the limit is set. Under the default action,
    // the first write past the limit would kill the whole test process; while ignored, that write
    // ends short or fails instead.
    explicit FullDisk(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts the saved limit back before the handler, so no write can cross the old limit while
    // SIGXFSZ is back at its earlier action.
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Not copyable, so that exactly one object puts the saved limit and handler back.
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

private:
    // Limits as they were before construction; the destructor restores them.
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Components that installComponents registers after the conditional ones, whether or not they are
// already present. Both component tests expect exactly these five, in this order, at the end of
// the registration list.
const QStringList AlwaysInstalled{u"unicows.dll"_s, u"HexUniControls42.ocx"_s, u"UFDatabase.dll"_s,
                                  u"UFMatcher.dll"_s, u"UFScanner.dll"_s};

} // namespace

class tst_InstallerRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Sets `succeed` back to true because some tests make starts fail. Clearing `started` drops
    // whatever the previous test recorded.
    void init()
    {
        m_station = std::make_unique<InstallerStation>();
        platform::setProgramStarter(&m_starter);
        m_starter.started.clear();
        m_starter.succeed = true;
    }
    // Unhooks the starter before the station is dropped, so the platform keeps no pointer into
    // this test's starter between slots.
    void cleanup()
    {
        platform::setProgramStarter(nullptr);
        m_station.reset();
    }

    void readRegistryValue_data();
    void readRegistryValue();
    void payloadListOrdersByName();
    void mainProgramRunningFollowsItsLock();
    void componentsAlreadyPresentOnlyAlwaysOnesInstalled();
    void componentsMissingAreCopiedAndRegistered();
    void componentMissingInPayloadStopsTheRun();
    void failedRegistrationStartStopsTheRun();
    void payloadCopyKeepsFingerprintsAndSkipsInstaller();
    void payloadCopyReportsFailure();
    void payloadCopyOnFullDiskKeepsInstalledFiles();
    void rerunRemovesTheCopiesOfAKilledRun();
    void deleteTempCopiesRemovesPayload();
    void shortcutsPointAtMainProgram();
    void shortcutWithoutFolderFails();
    void switchOffWritesStateAndReboots();
    void switchOffStopsBeforeRebootOnFailedWrite();
    void switchOffFailedRebootIsReported();
    void switchOffNeedsTheInstallerWhereTheAutostartLooks_data();
    void switchOffNeedsTheInstallerWhereTheAutostartLooks();
    void finishRestoresSavedStateAndReboots_data();
    void finishRestoresSavedStateAndReboots();
    void abandonUnregistersInstaller();

private:
    std::unique_ptr<InstallerStation> m_station;
    testsupport::RecordingProgramStarter m_starter;
};

// A DWORD of 7 and a DWORD of 0 both read back as written, so a zero is not mistaken for a missing
// value. A string value of "7" and a missing value both give the default of -5.
void tst_InstallerRun::readRegistryValue_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint32>("expected");
    QTest::newRow("dword") << u"dword"_s << 7;
    QTest::newRow("dword zero") << u"zero"_s << 0;
    QTest::newRow("string gives default") << u"string"_s << -5;
    QTest::newRow("missing gives default") << u"missing"_s << -5;
}

void tst_InstallerRun::readRegistryValue()
{
    QFETCH(QString, kind);
    QFETCH(qint32, expected);
    const QString key = u"Software\\Test"_s;
    if (kind == u"dword"_s)
        QVERIFY(platform::registryWriteDword(platform::RegistryRoot::LocalMachine, key, u"V"_s, 7));
    else if (kind == u"zero"_s)
        QVERIFY(platform::registryWriteDword(platform::RegistryRoot::LocalMachine, key, u"V"_s, 0));
    else if (kind == u"string"_s)
        QVERIFY(platform::registryWriteString(platform::RegistryRoot::LocalMachine, key, u"V"_s,
                                              u"7"_s));
    // The default of -5 differs from both written numbers, so each row shows whether the stored
    // value or the default came back.
    QCOMPARE(installer::ReadRegistryValue(platform::RegistryRoot::LocalMachine, key, u"V"_s, -5),
             expected);
}

// The mixed-case names expect the order A, b, c, so the list is sorted by name without regard to
// case. The subfolder made under temp does not appear, so only files are listed.
void tst_InstallerRun::payloadListOrdersByName()
{
    m_station->addPayload({u"b.txt"_s, u"A.txt"_s, u"c.txt"_s});
    QDir().mkpath(m_station->root.file(u"temp/sub"_s));
    QCOMPARE(installer::payloadList(), (QStringList{u"A.txt"_s, u"b.txt"_s, u"c.txt"_s}));
}

// Rebuilds the lock name that mainProgramRunning looks for: a fixed prefix plus the first 12 hex
// digits of the SHA-1 of the UTF-8 root path. Holding that lock makes the check return true; the
// lock is released when `lock` leaves scope.
void tst_InstallerRun::mainProgramRunningFollowsItsLock()
{
    QVERIFY(!installer::mainProgramRunning());
    const QByteArray hash =
        QCryptographicHash::hash(platform::tarveloRoot().toUtf8(), QCryptographicHash::Sha1);
    platform::InstanceLock lock(u"tarvelo_cl-"_s + QString::fromLatin1(hash.toHex().left(12)));
    QVERIFY(lock.tryLock());
    QVERIFY(installer::mainProgramRunning());
}

// The three controls in the system folder and the DLL in the data root count as present, so only
// the always-installed five are registered. The older UFScanner.dll is still overwritten with the
// payload copy. The MSINET.OCX already there keeps its own content and is not replaced.
void tst_InstallerRun::componentsAlreadyPresentOnlyAlwaysOnesInstalled()
{
    m_station->addPayload(InstallerStation::fullPayload());
    for (const QString &name : {u"MSCOMCTL.OCX"_s, u"MSCOMM32.OCX"_s, u"MSINET.OCX"_s})
        m_station->writeSystemFile(name, "installed");
    m_station->root.writeFile(u"msstdfmt.dll"_s, "installed");
    m_station->writeSystemFile(u"UFScanner.dll"_s, "older copy");

    const installer::ComponentResult result = installer::installComponents();
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.ocxPresent, std::optional<bool>(true));
    QCOMPARE(result.dllPresent, std::optional<bool>(true));
    QCOMPARE(registeredFiles(m_starter), AlwaysInstalled);
    QFile scanner(m_station->systemFile(u"UFScanner.dll"_s));
    QVERIFY(scanner.open(QIODevice::ReadOnly));
    QCOMPARE(scanner.readAll(), "payload UFScanner.dll"_ba);
    QFile inet(m_station->systemFile(u"MSINET.OCX"_s));
    QVERIFY(inet.open(QIODevice::ReadOnly));
    QCOMPARE(inet.readAll(), "installed"_ba);
    // The registration names the Windows destination, as regsvr32 expects it.
    QCOMPARE(m_starter.started.first().arguments.at(1), u"C:\\Windows\\System32\\unicows.dll"_s);
}

// With nothing present, the three controls are copied into the system folder and msstdfmt.dll into
// the data root. These four are registered in that order, before the always-installed five, for
// nine registrations in all.
void tst_InstallerRun::componentsMissingAreCopiedAndRegistered()
{
    m_station->addPayload(InstallerStation::fullPayload());
    const installer::ComponentResult result = installer::installComponents();
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(registeredFiles(m_starter), QStringList({u"MSCOMCTL.OCX"_s, u"MSCOMM32.OCX"_s,
                                                      u"MSINET.OCX"_s, u"msstdfmt.dll"_s}) +
                                             AlwaysInstalled);
    QVERIFY(QFileInfo::exists(m_station->root.file(u"msstdfmt.dll"_s)));
    QVERIFY(QFileInfo::exists(m_station->systemFile(u"MSCOMCTL.OCX"_s)));
    QCOMPARE(result.ocxPresent, std::optional<bool>(true));
    QCOMPARE(result.dllPresent, std::optional<bool>(true));
}

// The payload lacks MSINET.OCX, so the run stops at that control after registering the first two,
// and the error names it. ocxPresent is already set at that point, while dllPresent stays empty.
// Neither the DLL step nor the always-installed copies are reached.
void tst_InstallerRun::componentMissingInPayloadStopsTheRun()
{
    QStringList payload = InstallerStation::fullPayload();
    payload.removeAll(u"MSINET.OCX"_s);
    m_station->addPayload(payload);

    const installer::ComponentResult result = installer::installComponents();
    QVERIFY(!result.ok);
    QVERIFY(result.error.contains(u"MSINET.OCX"_s));
    QCOMPARE(result.ocxPresent, std::optional<bool>(true));
    QVERIFY(!result.dllPresent.has_value());
    QCOMPARE(registeredFiles(m_starter), (QStringList{u"MSCOMCTL.OCX"_s, u"MSCOMM32.OCX"_s}));
    QVERIFY(!QFileInfo::exists(m_station->root.file(u"msstdfmt.dll"_s)));
    QVERIFY(!QFileInfo::exists(m_station->systemFile(u"unicows.dll"_s)));
}

// The first registration start fails, so the run stops after exactly one start, and the error
// names the control being registered.
void tst_InstallerRun::failedRegistrationStartStopsTheRun()
{
    m_station->addPayload(InstallerStation::fullPayload());
    m_starter.succeed = false;
    const installer::ComponentResult result = installer::installComponents();
    QVERIFY(!result.ok);
    QVERIFY(result.error.contains(u"MSCOMCTL.OCX"_s));
    QCOMPARE(m_starter.started.size(), 1);
}

// The fingerprint database keeps its enrolled content. The old program file is replaced even
// though it is owner-read-only. The installer's own executable is not copied into the data folder,
// and no partial-copy file is left behind.
void tst_InstallerRun::payloadCopyKeepsFingerprintsAndSkipsInstaller()
{
    const QStringList payload = InstallerStation::fullPayload();
    m_station->addPayload(payload);
    m_station->root.writeFile(u"FPData.mdb"_s, "enrolled fingers");
    m_station->root.writeFile(u"tarvelo_cl.exe"_s, "old program");
    const QString installed = m_station->root.file(u"tarvelo_cl.exe"_s);
    QVERIFY(QFile::setPermissions(installed, QFileDevice::ReadOwner));

    QString error;
    QVERIFY2(installer::copyPayload(payload, &error), qPrintable(error));
    QCOMPARE(m_station->root.readFile(u"FPData.mdb"_s), "enrolled fingers"_ba);
    QCOMPARE(m_station->root.readFile(u"tarvelo_cl.exe"_s), "payload tarvelo_cl.exe"_ba);
    QCOMPARE(m_station->root.readFile(u"restart.exe"_s), "payload restart.exe"_ba);
    QVERIFY(!QFileInfo::exists(m_station->root.file(u"kavrun_cl.exe"_s)));
    QVERIFY(!QFileInfo::exists(m_station->root.file(u"tarvelo_cl.exe.kavrun-part"_s)));
}

// copyPayload keeps going after a failure and collects every failed name. a.dat is blocked by a
// folder and gone.dat is not in the payload, so both appear in the error. b.dat is still copied
// and is not mentioned.
void tst_InstallerRun::payloadCopyReportsFailure()
{
    m_station->addPayload({u"a.dat"_s, u"b.dat"_s});
    // A folder where the file should go cannot be replaced by a copy.
    QDir().mkpath(m_station->root.file(u"a.dat"_s));
    QString error;
    QVERIFY(!installer::copyPayload({u"a.dat"_s, u"b.dat"_s, u"gone.dat"_s}, &error));
    QVERIFY(error.contains(u"a.dat"_s));
    QVERIFY(error.contains(u"gone.dat"_s));
    QVERIFY(!error.contains(u"b.dat"_s));
    QCOMPARE(m_station->root.readFile(u"b.dat"_s), "payload b.dat"_ba);
}

void tst_InstallerRun::payloadCopyOnFullDiskKeepsInstalledFiles()
{
    m_station->root.writeFile(u"temp/big.dat"_s, QByteArray(64 * 1024, 'n'));
    m_station->addPayload({u"small.dat"_s});
    m_station->root.writeFile(u"big.dat"_s, "the installed one");
    QString error;
    {
        // The inner scope ends the limit before any file is read back or test output is written.
        const FullDisk full(4096);
        QVERIFY(!installer::copyPayload({u"big.dat"_s, u"small.dat"_s}, &error));
    }
    // Said in German with the station's folder; the old file is whole, the rest was copied.
    QVERIFY2(error.startsWith(u"big.dat kann nicht nach c:\\ProgramData\\Vantro\\tarvelo\\ "
                              u"kopiert werden: "_s),
             qPrintable(error));
    QVERIFY2(!error.contains(m_station->root.root()), qPrintable(error));
    QCOMPARE(m_station->root.readFile(u"big.dat"_s), "the installed one"_ba);
    QCOMPARE(m_station->root.readFile(u"small.dat"_s), "payload small.dat"_ba);
    const QStringList left = QDir(m_station->root.dataFolder()).entryList({u"big.dat*"_s});
    QCOMPARE(left, QStringList{u"big.dat"_s});
}

// A run killed in the middle of its copies left temporary files beside the installed ones; the
// next run takes them away and keeps every other file.
void tst_InstallerRun::rerunRemovesTheCopiesOfAKilledRun()
{
    // The three removed names each carry ".tmp" plus more characters after another file name.
    // notizen.tmp, with nothing after ".tmp", and 10001.ini do not match that form, so they stay.
    m_station->addPayload({u"a.dat"_s});
    m_station->root.writeFile(u"a.dat.tmp1x7k2q"_s, "half a copy");
    m_station->root.writeFile(u"tarvelo_cl.exe.tmpz9"_s, "half a program");
    m_station->root.writeFile(u"FP10001.mdb.tmp3abc-journal"_s, "journal");
    m_station->root.writeFile(u"notizen.tmp"_s, "not ours");
    m_station->root.writeFile(u"10001.ini"_s, "[settings]\r\n");
    QString error;
    QVERIFY2(installer::copyPayload({u"a.dat"_s}, &error), qPrintable(error));
    const QStringList left = QDir(m_station->root.dataFolder()).entryList(QDir::Files);
    for (const QString &gone :
         {u"a.dat.tmp1x7k2q"_s, u"tarvelo_cl.exe.tmpz9"_s, u"FP10001.mdb.tmp3abc-journal"_s})
        QVERIFY2(!left.contains(gone), qPrintable(gone));
    QVERIFY(left.contains(u"notizen.tmp"_s));
    QVERIFY(left.contains(u"10001.ini"_s));
    QCOMPARE(m_station->root.readFile(u"a.dat"_s), "payload a.dat"_ba);
}

// Asking to delete never.dat, which was never in the payload, does not count as a failure.
// Afterwards payloadList is empty.
void tst_InstallerRun::deleteTempCopiesRemovesPayload()
{
    m_station->addPayload({u"a.dat"_s, u"b.dat"_s});
    QString error;
    QVERIFY2(installer::deleteTempCopies({u"a.dat"_s, u"b.dat"_s, u"never.dat"_s}, &error),
             qPrintable(error));
    QVERIFY(installer::payloadList().isEmpty());
}

// A stale file at the desktop link path is overwritten. Both links are desktop entries that run
// the quoted program path from the data folder, have no Icon line and are executable.
// GetSpecialFolderPath returns an empty path for the id asked for here.
void tst_InstallerRun::shortcutsPointAtMainProgram()
{
    const QString desktopLink = installer::shortcutPath(m_station->desktopFolder());
    QDir().mkpath(m_station->desktopFolder());
    QFile old(desktopLink);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("stale");
    old.close();

    QString error;
    QVERIFY2(installer::createDesktopShortcuts(&error), qPrintable(error));
    for (const QString &link :
         {desktopLink, installer::shortcutPath(m_station->programsFolder())}) {
        QFile file(link);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(link));
        const QString entry = QString::fromUtf8(file.readAll());
        QVERIFY(entry.startsWith(u"[Desktop Entry]\n"_s));
        QVERIFY(entry.contains(u"Name=TARVELO Filiale\n"_s));
        QVERIFY2(entry.contains(u"Exec=\""_s + platform::dataPath(u"tarvelo_cl.exe"_s) + u"\"\n"_s),
                 qPrintable(entry));
        QVERIFY(entry.contains(u"Path="_s + platform::dataPath()));
        QVERIFY(!entry.contains(u"Icon="_s));
        QVERIFY(QFileInfo(link).isExecutable());
    }
    QVERIFY(installer::GetSpecialFolderPath(5).isEmpty());
}

// A plain file where the desktop folder belongs makes the folder impossible to create. The
// function then fails with an error and writes no link into the station root instead.
void tst_InstallerRun::shortcutWithoutFolderFails()
{
    // A file where the desktop folder should be: the folder cannot be made.
    QDir().mkpath(QFileInfo(m_station->desktopFolder()).absolutePath());
    QFile blocker(m_station->desktopFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    QVERIFY(!installer::createDesktopShortcuts(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(m_station->root.root() + u"/TARVELO Filiale.desktop"_s));
}

// With control at 1, switch-off saves that 1 under "UAC", sets "AI" to 1, turns control to 0 and
// points the autostart at the installer. Only then does it start a forced, immediate reboot,
// exactly once.
void tst_InstallerRun::switchOffWritesStateAndReboots()
{
    m_station->setUac(1);
    m_station->addPayload({u"kavrun_cl.exe"_s});
    QString error;
    QVERIFY2(installer::switchOffUacAndReboot(1, {}, &error), qPrintable(error));
    QCOMPARE(m_station->state(u"UAC"_s), u"1"_s);
    QCOMPARE(m_station->state(u"AI"_s), u"1"_s);
    QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(0)));
    QCOMPARE(m_station->runValue().toString(), QString::fromUtf16(installer::InstallerAutostart));
    QCOMPARE(m_starter.started.size(), 1);
    QCOMPARE(m_starter.started.first().program, u"C:\\Windows\\System32\\SHUTDOWN.exe"_s);
    QCOMPARE(m_starter.started.first().arguments,
             (QStringList{u"-r"_s, u"-t"_s, u"00"_s, u"-f"_s}));
}

void tst_InstallerRun::switchOffStopsBeforeRebootOnFailedWrite()
{
    // The registry store cannot be written: control would stay on and the PC would reboot
    // into the installer again and again.
    QDir().mkpath(platform::tarveloRoot() + u"/registry.ini"_s);
    m_station->addPayload({u"kavrun_cl.exe"_s});
    QString error;
    QVERIFY(!installer::switchOffUacAndReboot(1, {}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(m_starter.started.isEmpty());
    QCOMPARE(m_station->state(u"AI"_s), u"<none>"_s);
}

// A failed reboot start is reported with "Neustart" in the error, and the switch-off is undone.
void tst_InstallerRun::switchOffFailedRebootIsReported()
{
    m_station->setUac(1);
    m_station->addPayload({u"kavrun_cl.exe"_s});
    m_starter.succeed = false;
    QString error;
    QVERIFY(!installer::switchOffUacAndReboot(1, {}, &error));
    QVERIFY(error.contains(u"Neustart"_s));
    // No reboot follows, so control goes back on and nothing waits for the log-in.
    QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(1)));
    QCOMPARE(m_station->state(u"AI"_s), u"0"_s);
    QCOMPARE(m_station->runValue().toString(), QString::fromUtf16(installer::NoInstallAutostart));
}

void tst_InstallerRun::switchOffNeedsTheInstallerWhereTheAutostartLooks_data()
{
    QTest::addColumn<bool>("inTemp");  // temp\kavrun_cl.exe is there already
    QTest::addColumn<bool>("running"); // the running installer's file can be read
    QTest::addColumn<bool>("blocked"); // a folder stands where the copy would go
    QTest::addColumn<bool>("switchedOff");
    QTest::newRow("started from the temp folder") << true << false << false << true;
    QTest::newRow("started from a stick: copied") << false << true << false << true;
    QTest::newRow("running file gone") << false << false << false << false;
    QTest::newRow("folder in the way") << false << true << true << false;
}

// `stick` is passed as the path of the running installer. The installer must end up in temp, where
// the autostart looks: either it is already there, or it is copied from `stick`. In the "started
// from the temp folder" row, the stick file does not exist, yet the run succeeds because the temp
// copy is there.
void tst_InstallerRun::switchOffNeedsTheInstallerWhereTheAutostartLooks()
{
    QFETCH(bool, inTemp);
    QFETCH(bool, running);
    QFETCH(bool, blocked);
    QFETCH(bool, switchedOff);
    m_station->setUac(1);
    if (inTemp)
        m_station->addPayload({u"kavrun_cl.exe"_s});
    if (blocked)
        QVERIFY(QDir().mkpath(m_station->root.file(u"temp/kavrun_cl.exe"_s)));
    const QString stick = m_station->root.root() + u"/stick/kavrun_cl.exe"_s;
    if (running) {
        QDir().mkpath(QFileInfo(stick).absolutePath());
        QFile program(stick);
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("installer from the stick");
    }

    QString error;
    QCOMPARE(installer::switchOffUacAndReboot(1, stick, &error), switchedOff);
    const QString autostartTarget = m_station->root.file(u"temp/kavrun_cl.exe"_s);
    if (switchedOff) {
        QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(0)));
        QVERIFY(QFileInfo(autostartTarget).isFile());
        QVERIFY(QFileInfo(autostartTarget).isExecutable());
        // Only a copied installer can carry the stick's content; a temp file that was already
        // there is kept as it was.
        if (!inTemp)
            QCOMPARE(m_station->root.readFile(u"temp/kavrun_cl.exe"_s),
                     "installer from the stick"_ba);
        QCOMPARE(m_starter.started.size(), 1);
        return;
    }
    // Refused before anything changed.
    QVERIFY(error.startsWith(u"Das Installationsprogramm kann nicht nach "
                             u"c:\\ProgramData\\Vantro\\tarvelo\\temp\\ kopiert werden"_s));
    QVERIFY2(!error.contains(m_station->root.root()), qPrintable(error));
    QCOMPARE(m_station->uac(), QVariant::fromValue(quint32(1)));
    QCOMPARE(m_station->state(u"UAC"_s), u"<none>"_s);
    QCOMPARE(m_station->state(u"AI"_s), u"<none>"_s);
    QVERIFY(!m_station->runValue().isValid());
    QVERIFY(m_starter.started.isEmpty());
}

void tst_InstallerRun::finishRestoresSavedStateAndReboots_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<quint32>("restored");
    // A saved value is restored as written. A missing value or one that is not a number restores
    // control to 1.
    QTest::newRow("saved 1") << u"1"_s << 1u;
    QTest::newRow("saved 5") << u"5"_s << 5u;
    QTest::newRow("nothing saved: on") << QString() << 1u;
    QTest::newRow("unreadable: on") << u"x"_s << 1u;
}

// The state starts as during an automatic run with control off. Finishing clears "AI", resets the
// autostart, restores control and starts the shutdown program once.
void tst_InstallerRun::finishRestoresSavedStateAndReboots()
{
    QFETCH(QString, saved);
    QFETCH(quint32, restored);
    m_station->setState(u"AI"_s, u"1"_s);
    if (!saved.isNull())
        m_station->setState(u"UAC"_s, saved);
    m_station->setUac(0);
    QString error;
    QVERIFY2(installer::finishAutomaticInstallation(&error), qPrintable(error));
    QCOMPARE(m_station->state(u"AI"_s), u"0"_s);
    QCOMPARE(m_station->runValue().toString(), QString::fromUtf16(installer::NoInstallAutostart));
    QCOMPARE(m_station->uac(), QVariant::fromValue(restored));
    QCOMPARE(m_starter.started.size(), 1);
    QCOMPARE(m_starter.started.first().program, QString::fromUtf16(installer::ShutdownProgram));
}

// Abandoning clears "AI" and resets the autostart, but starts no program, so there is no reboot.
void tst_InstallerRun::abandonUnregistersInstaller()
{
    m_station->setState(u"AI"_s, u"1"_s);
    QString error;
    QVERIFY2(installer::abandonAutomaticInstallation(&error), qPrintable(error));
    QCOMPARE(m_station->state(u"AI"_s), u"0"_s);
    QCOMPARE(m_station->runValue().toString(), QString::fromUtf16(installer::NoInstallAutostart));
    QVERIFY(m_starter.started.isEmpty());
}

// Builds a main without a GUI application. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_InstallerRun)
#include "tst_installerrun.moc"
