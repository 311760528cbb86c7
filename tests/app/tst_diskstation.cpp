// The station on its own disk gone bad: a full or read-only disk stops the save and the sign-off
// with a message, keeps the station from starting with a message, and damaged files at start are
// named instead of used.
#include "app/cMain.h"
#include "app/iniDateien.h"
#include "app/SettingsPage.h"
#include "app/StationNotices.h"
#include "app/start.h"
#include "fingerprint/UFLibrary.h"
#include "platform/DurableFile.h"
#include "platform/MessageBoxes.h"
#include "tests/app/StationFixture.h"
#include "tests/support/FileFaults.h"
#include "tests/support/LoopbackServer.h"
#include "platform/WinPath.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>

#include <cerrno>
#include <optional>

#include <sys/stat.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using testsupport::FileSizeLimit;
using testsupport::PermissionsHold;

namespace {
// The path a save from the settings page uploads to. saveThatFailsLocallyUploadsNothing checks
// that nothing reaches it when the local save fails.
const QByteArray UploadPath = "/tarvelo/DATA/addfilialini.cgi"_ba;

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes in every run, so a row that fails fails again the same
    // way.
    QRandomGenerator generator(4711);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}
} // namespace

// Drives the whole station, from start and sign-in through its windows. StationFixture provides
// the root, the loopback server, the test clock and the recorded message boxes.
class TestDiskStation : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void saveThatFailsLocallyUploadsNothing_data();
    void saveThatFailsLocallyUploadsNothing();
    void signOffThatFailsSaysSo();
    void lockThatCannotBeTakenIsNamed_data();
    void lockThatCannotBeTakenIsNamed();
    void startOnABadDiskKeepsTheFilesAndSaysSo_data();
    void startOnABadDiskKeepsTheFilesAndSaysSo();
    void downloadedSettingsNotStoredKeepTheOldFiles_data();
    void downloadedSettingsNotStoredKeepTheOldFiles();
    void startOnAFullDiskMakesNoEmptyTemplateFile_data();
    void startOnAFullDiskMakesNoEmptyTemplateFile();
    void startRemovesTheCopiesOfAKilledRun();
    void damagedGuestFileIsNamed_data();
    void damagedGuestFileIsNamed();
    void damagedBackupNeverReplacesTheSettings_data();
    void damagedBackupNeverReplacesTheSettings();
    void damagedStationFileIsNamed_data();
    void damagedStationFileIsNamed();
    void createdFilesAndFoldersAreTheStationsOwn_data();
    void createdFilesAndFoldersAreTheStationsOwn();
    void snapshotNotStoredIsNamedUntilTheNextIs_data();
    void snapshotNotStoredIsNamedUntilTheNextIs();

private:
    // Signs in on a disk with room for `room` bytes per file or, with `readOnly`, with that file
    // of the data folder read-only; `skipped` where the superuser's rights cannot be set aside.
    cMain *signInOnABadDisk(rlim_t room, const QString &readOnly, bool *skipped);
    // The notices of the second message line whole (the line may cut a long one at its edge).
    static QString meldung2(cMain *main) { return main->notices().texts().join(u'\n'); }
    // XDG_RUNTIME_DIR as it was before the test, null when it was unset. Some tests move the lock
    // by changing it, and cleanup puts it back.
    QByteArray m_runtime;
};

void TestDiskStation::init()
{
    setUpStation();
    m_runtime = qgetenv("XDG_RUNTIME_DIR");
}

void TestDiskStation::cleanup()
{
    // A null value means the variable was absent, so it is removed rather than set to an empty
    // string.
    if (m_runtime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", m_runtime);
    tearDownStation();
}

cMain *TestDiskStation::signInOnABadDisk(rlim_t room, const QString &readOnly, bool *skipped)
{
    // An empty readOnly selects the full disk. The size limit lasts only through signIn and is
    // lifted when this block returns.
    if (readOnly.isEmpty()) {
        const FileSizeLimit limit(room);
        // If the limit cannot be set, the result is null, which the caller's QVERIFY(main)
        // reports.
        return limit.ok() ? signIn() : nullptr;
    }
    const QByteArray host = QFile::encodeName(m_root->file(readOnly));
    if (::chmod(host.constData(), 0444) != 0)
        return nullptr;
    // The guard is declared before the hold, so it is destroyed after it. Mode 0600 is then put
    // back on every return path, once the superuser's rights are restored.
    const auto writable = qScopeGuard([&host] { ::chmod(host.constData(), 0600); });
    const PermissionsHold hold;
    *skipped = !hold.ok();
    return *skipped ? nullptr : signIn();
}

void TestDiskStation::saveThatFailsLocallyUploadsNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<bool>("renamed"); // the station's name changed too (a write into cl.ini)
    QTest::newRow("settings file on a full disk") << u"10001.ini"_s << true << false;
    QTest::newRow("read-only settings file") << u"10001.ini"_s << false << false;
    QTest::newRow("read-only cl.ini, name changed") << u"cl.ini"_s << false << true;
}

void TestDiskStation::saveThatFailsLocallyUploadsNothing()
{
    QFETCH(QString, file);
    QFETCH(bool, fullDisk);
    QFETCH(bool, renamed);
    m_server->setReply(UploadPath, "OK"_ba);
    cMain *main = startOnline(
        branchFile("kGA=21\r\nDE=1\r\nG1=0-21-kein Scanner-0-1-4\r\n"_ba, "fset=1\r\n"_ba),
        "name=Muster GmbH\r\n"_ba);
    QVERIFY(main);
    activate(main);
    auto *page = apptest::control<SettingsPage>(main, u"setuppic"_s);
    page->show();
    // Clicks into the name field, goes to its end and appends " Nord". The save then has to write
    // cl.ini as well as the settings file.
    if (renamed) {
        QTest::mouseClick(page->NP, Qt::LeftButton);
        QTest::keyClick(page->NP, Qt::Key_End);
        QTest::keyClicks(page->NP, u" Nord"_s);
    }
    const QByteArray branchBefore = m_root->readFile(u"10001.ini"_s);
    const QByteArray clBefore = m_root->readFile(u"cl.ini"_s);
    // Cleared so that the boxes checked below come from the save alone.
    m_boxes.shown.clear();

    const QString hostFile = m_root->file(file);
    int expectedErrno = EACCES;
    if (fullDisk) {
        // 16 bytes per file, far below the size of the branch file the save rewrites.
        const FileSizeLimit limit(16);
        QVERIFY(limit.ok());
        QTest::mouseClick(page->overwsave, Qt::LeftButton);
        expectedErrno = EFBIG;
    } else {
        QVERIFY(::chmod(QFile::encodeName(hostFile).constData(), 0444) == 0);
        const PermissionsHold hold;
        if (!hold.ok())
            QSKIP("the superuser's rights cannot be set aside here");
        QTest::mouseClick(page->overwsave, Qt::LeftButton);
    }

    // The last box shown must be critical and must name the file and the system's reason.
    QVERIFY(!m_boxes.shown.isEmpty());
    const QString text = m_boxes.shown.last().text;
    QCOMPARE(m_boxes.shown.last().kind, u"critical"_s);
    QVERIFY2(text.contains(u"nicht gespeichert"_s) && text.contains(file) &&
                 text.contains(platform::systemErrorText(expectedErrno)),
             qPrintable(text));
    // No request was sent to the upload path: settings that were not stored locally are never
    // sent.
    QVERIFY(m_server->requestsTo(UploadPath).isEmpty());
    QCOMPARE(m_root->readFile(u"10001.ini"_s), branchBefore);
    QCOMPARE(m_root->readFile(u"cl.ini"_s), clBefore);
    // The Restart control stays hidden, so the page offers no restart after a save that failed.
    QVERIFY(!page->Restart->isVisible());
}

void TestDiskStation::signOffThatFailsSaysSo()
{
    cMain *main = startOnline(branchFile("DE=1\r\n"_ba, "fset=1\r\n"_ba));
    QVERIFY(main);
    activate(main);
    const QByteArray clBefore = m_root->readFile(u"cl.ini"_s);
    // The station is signed in to branch 10001, so the sign-off really has to rewrite cl.ini.
    QVERIFY(clBefore.contains("FL=10001"));
    m_boxes.shown.clear();
    // The box double answers the sign-off question with Yes, so the sign-off goes ahead to its
    // write.
    m_boxes.setNextAnswer(platform::MessageBoxes::Yes);
    QVERIFY(::chmod(QFile::encodeName(m_root->file(u"cl.ini"_s)).constData(), 0444) == 0);
    {
        const PermissionsHold hold;
        if (!hold.ok())
            QSKIP("the superuser's rights cannot be set aside here");
        QTest::mouseClick(main->findChild<QPushButton *>(u"Command1"_s), Qt::LeftButton);
    }
    QCOMPARE(m_root->readFile(u"cl.ini"_s), clBefore);
    QCOMPARE(m_boxes.shown.size(), 2); // the question, then the failure
    QCOMPARE(m_boxes.shown.last().kind, u"critical"_s);
    // The whole text is compared: the base name, a colon and the reason for EACCES, wrapped by
    // signOffFailedText.
    QCOMPARE(m_boxes.shown.last().text,
             signOffFailedText(u"cl.ini: "_s + platform::systemErrorText(EACCES)));
}

void TestDiskStation::lockThatCannotBeTakenIsNamed_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("lock folder not writable") << false;
    QTest::newRow("full disk") << true;
}

void TestDiskStation::lockThatCannotBeTakenIsNamed()
{
    QFETCH(bool, fullDisk);
    writeOfflineStation(branchFile("DE=1\r\n"_ba));
    // The lock goes into the user's own runtime folder; here one the station cannot write to.
    const QString runtime = m_root->root() + u"/run"_s;
    QVERIFY(QDir().mkpath(runtime));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    start *s = makeStart();
    if (fullDisk) {
        // The folder is writable and the size limit is zero bytes. Naming a new lock file still
        // works, but writing any byte into it fails with EFBIG.
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
        const FileSizeLimit limit(0);
        QVERIFY(limit.ok());
        s->Form_Load();
    } else {
        // 0500 lets the owner enter and list the folder but not create the lock file in it.
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0500) == 0);
        const PermissionsHold hold;
        if (!hold.ok())
            QSKIP("the superuser's rights cannot be set aside here");
        s->Form_Load();
    }
    ::chmod(QFile::encodeName(runtime).constData(), 0700);

    // The start ends the program exactly once and opens no main window.
    QCOMPARE(m_endCalls, 1);
    QVERIFY(!cMain::instance());
    // Exactly one box, naming the runtime folder with native separators together with the system's
    // reason.
    QCOMPARE(m_boxes.shown.size(), 1);
    const QString text = m_boxes.shown.at(0).text;
    QVERIFY2(text.contains(QDir::toNativeSeparators(runtime)), qPrintable(text));
    QVERIFY2(text.contains(platform::systemErrorText(fullDisk ? EFBIG : EACCES)), qPrintable(text));
}

void TestDiskStation::startOnABadDiskKeepsTheFilesAndSaysSo_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("full disk") << true;
    QTest::newRow("read-only cl.ini") << false;
}

void TestDiskStation::startOnABadDiskKeepsTheFilesAndSaysSo()
{
    QFETCH(bool, fullDisk);
    serveOnlineStation(branchFile("DE=1\r\n"_ba));
    // A [temp] section and a 600-character comment line make cl.ini large. A per-file limit just
    // below its size then still lets the small lock file be written.
    m_root->writeFile(u"cl.ini"_s, m_root->readFile(u"cl.ini"_s) +
                                       "[temp]\r\ntimestamp=01.01.2020 10:00:00\r\n;"_ba +
                                       QByteArray(600, '-') + "\r\n"_ba);
    const QByteArray clBefore = m_root->readFile(u"cl.ini"_s);
    // Room for the lock, not for cl.ini written anew.
    bool skipped = false;
    cMain *main =
        signInOnABadDisk(rlim_t(clBefore.size() - 1), fullDisk ? QString() : u"cl.ini"_s, &skipped);
    if (skipped)
        QSKIP("the superuser's rights cannot be set aside here");
    QVERIFY(main);
    // cl.ini keeps every byte, padding included. The notice says why it could not be saved, and
    // the station still starts.
    QCOMPARE(m_root->readFile(u"cl.ini"_s), clBefore);
    const QString notice = meldung2(main);
    QVERIFY2(notice.contains(u"cl.ini kann nicht gespeichert werden"_s) &&
                 notice.contains(platform::systemErrorText(fullDisk ? EFBIG : EACCES)),
             qPrintable(notice));
}

void TestDiskStation::downloadedSettingsNotStoredKeepTheOldFiles_data()
{
    QTest::addColumn<QString>("readOnly"); // empty: a full disk
    QTest::addColumn<QString>("failing");  // the file the notice names
    QTest::newRow("full disk") << QString() << u"10001.ini"_s;
    QTest::newRow("read-only settings file") << u"10001.ini"_s << u"10001.ini"_s;
    QTest::newRow("read-only backup") << u"data/10001c.ini"_s << u"10001c.ini"_s;
}

// The settings the server sends at start are stored off the window's thread; a file that cannot
// take them keeps its old bytes, the second message line says which and why, and the station
// starts on what it has.
void TestDiskStation::downloadedSettingsNotStoredKeepTheOldFiles()
{
    QFETCH(QString, readOnly);
    QFETCH(QString, failing);
    const QByteArray old = branchFile("DE=1\r\n"_ba);
    // Larger than the room the full disk leaves, which the station's small files still find.
    const QByteArray served = branchFile("DE=2\r\npad=" + QByteArray(3000, 'x') + "\r\n");
    serveOnlineStation(served);
    m_root->writeFile(u"10001.ini"_s, old);
    // Both local copies start with the same old bytes, so each can be checked on its own
    // afterwards.
    m_root->writeFile(u"data/10001c.ini"_s, old);
    bool skipped = false;
    // 2048 bytes per file is less than the downloaded file with its 3000-character pad. Only the
    // write of the download fails.
    cMain *main = signInOnABadDisk(2048, readOnly, &skipped);
    if (skipped)
        QSKIP("the superuser's rights cannot be set aside here");
    QVERIFY(main);
    const QString notice = meldung2(main);
    QVERIFY2(notice.contains(u"Einstellungen nicht gespeichert: "_s) && notice.contains(failing) &&
                 notice.contains(platform::systemErrorText(readOnly.isEmpty() ? EFBIG : EACCES)),
             qPrintable(notice));
    // The notice names the backup by its base name, but the backup lives under data/.
    const QString failingFile = failing == u"10001c.ini"_s ? u"data/10001c.ini"_s : failing;
    QCOMPARE(m_root->readFile(failingFile), old);
    // When only the backup is read-only, the settings file itself still takes the download.
    if (failing == u"10001c.ini"_s)
        QVERIFY(m_root->readFile(u"10001.ini"_s).contains("DE=2"));
    else
        QCOMPARE(m_root->readFile(u"data/10001c.ini"_s), old);
    // The station starts anyway on the files it already had.
    QVERIFY(main->isVisible());
}

void TestDiskStation::startOnAFullDiskMakesNoEmptyTemplateFile_data()
{
    QTest::addColumn<bool>("emptyTemplate");
    QTest::newRow("copy of the empty template FP00000.mdb") << true;
    QTest::newRow("new template file") << false;
}

// The branch's template file is made at start when the fingerprint folder has none; on a full
// disk it cannot be, and no empty file takes its name, neither there nor as the local copy.
void TestDiskStation::startOnAFullDiskMakesNoEmptyTemplateFile()
{
    QFETCH(bool, emptyTemplate);
    writeOfflineStation(branchFile("DE=1\r\n"_ba));
    // A valid empty template is laid for the start to copy. The other row has none, so a new
    // template file would have to be made.
    if (emptyTemplate) {
        QString error;
        QVERIFY2(fingerprint::createTemplateDatabase(m_root->file(u"FP00000.mdb"_s), &error),
                 qPrintable(error));
    }
    cMain *main = nullptr;
    {
        // Room for the station's small files, not for a template file.
        const FileSizeLimit limit(1024);
        QVERIFY(limit.ok());
        main = signIn();
    }
    QVERIFY(main);
    QVERIFY(!QFileInfo::exists(m_root->file(u"FP10001.mdb"_s)));
    QVERIFY(!QFileInfo::exists(m_root->file(u"data/FP10001.mdb"_s)));
    // Said with the file and the system's reason, as every write that fails is.
    QTRY_VERIFY2(meldung2(main).contains(u"FP10001.mdb kann nicht gespeichert werden: "_s +
                                         platform::systemErrorText(EFBIG)),
                 qPrintable(meldung2(main)));
    // Temporary names in either folder match *.tmp*. Any leftover from the failed template write
    // fails the test and is listed.
    for (const QString &folder : {m_root->dataFolder(), m_root->file(u"data"_s)}) {
        const QStringList temporaries = QDir(folder).entryList({u"*.tmp*"_s}, QDir::Files);
        QVERIFY2(temporaries.isEmpty(), qPrintable(temporaries.join(u", "_s)));
    }
}

// Temporary copies a killed run left in the data folder go at the next start; the files they
// were meant to replace stay as they are.
void TestDiskStation::startRemovesTheCopiesOfAKilledRun()
{
    writeOfflineStation(branchFile("DE=1\r\n"_ba));
    // Both names carry characters after .tmp, as the copies a killed run leaves do. notizen.tmp
    // ends in .tmp and must stay untouched.
    m_root->writeFile(u"ltemp.ini.tmp2k9x"_s, "[LP]\r\n0=hal"_ba);
    m_root->writeFile(u"data/10001.ini.tmpq1"_s, "1---2"_ba);
    m_root->writeFile(u"notizen.tmp"_s, "kept"_ba);
    QVERIFY(signIn());
    QVERIFY(!QFileInfo::exists(m_root->file(u"ltemp.ini.tmp2k9x"_s)));
    QVERIFY(!QFileInfo::exists(m_root->file(u"data/10001.ini.tmpq1"_s)));
    QCOMPARE(m_root->readFile(u"notizen.tmp"_s), "kept"_ba);
}

void TestDiskStation::damagedGuestFileIsNamed_data()
{
    QTest::addColumn<QByteArray>("guests");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("random bytes") << randomBytes(6000) << true;
    QTest::newRow("lines cut short") << "12-34-56\r\n78-90\r\n1-2-3-4\r\n"_ba << true;
    QTest::newRow("an error page") << "<html><body>Not Found</body></html>\r\n"_ba << true;
    // An empty guest file is a branch without guests and must raise no damage notice.
    QTest::newRow("no guests at all") << QByteArray() << false;
}

void TestDiskStation::damagedGuestFileIsNamed()
{
    QFETCH(QByteArray, guests);
    QFETCH(bool, damaged);
    // The guest file is laid under data/ before the offline start reads it.
    m_root->writeFile(u"data/10001.ini"_s, guests);
    cMain *main = startOffline(branchFile("DE=1\r\n"_ba));
    QVERIFY(main);
    const QString notice = meldung2(main);
    QCOMPARE(notice.contains(u"beschädigt"_s), damaged);
    // A damaged file is named in the notice by its branch number.
    if (damaged)
        QVERIFY2(notice.contains(u"10001"_s), qPrintable(notice));
}

void TestDiskStation::damagedBackupNeverReplacesTheSettings_data()
{
    QTest::addColumn<QByteArray>("backup");
    QTest::addColumn<bool>("offline");
    QTest::newRow("offline, random bytes") << randomBytes(700) << true;
    QTest::newRow("offline, emptied") << QByteArray() << true;
    QTest::newRow("offline, no [settings]") << "[clients]\r\nfset=1\r\n"_ba << true;
    // Online, but with the branch file refused, so the start can only fall back on local files.
    QTest::newRow("online without the server, random bytes") << randomBytes(700) << false;
}

void TestDiskStation::damagedBackupNeverReplacesTheSettings()
{
    QFETCH(QByteArray, backup);
    QFETCH(bool, offline);
    const QByteArray good = branchFile("kGA=21\r\nDE=1\r\n"_ba, "fset=1\r\n"_ba);
    if (offline) {
        writeOfflineStation(good);
    } else {
        serveOnlineStation(good);
        // The server answers the branch file with status 500, so the online start gets no settings
        // from it.
        m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba, "Fehler"_ba, 500);
    }
    m_root->writeFile(u"10001.ini"_s, good);
    m_root->writeFile(u"data/10001c.ini"_s, backup);
    m_root->writeFile(u"data/10001.ini"_s, QByteArray()); // a branch without guests
    if (!offline)
        QVERIFY(QFile::remove(m_root->file(u"10001.ini"_s))); // only the backup could stand in
    cMain *main = signIn();
    QVERIFY(main);
    // Offline, the good settings file stays as it was and is not replaced by the damaged backup.
    // Online, the backup is never copied into place as 10001.ini.
    if (offline)
        QCOMPARE(m_root->readFile(u"10001.ini"_s), good);
    else
        QVERIFY(!QFile::exists(m_root->file(u"10001.ini"_s)));
    const QString notice = meldung2(main);
    // Either way, the backup is named as damaged instead of being used.
    QVERIFY2(notice.contains(u"10001c.ini"_s) && notice.contains(u"beschädigt"_s),
             qPrintable(notice));
}

void TestDiskStation::damagedStationFileIsNamed_data()
{
    QTest::addColumn<QByteArray>("clIni");
    QTest::newRow("random bytes") << randomBytes(300);
    QTest::newRow("emptied") << QByteArray();
    // A file cut off inside the ID line, followed by 40 NUL bytes.
    QTest::newRow("cut inside a line") << "[start]\r\nlog=1\r\nID=the"_ba + QByteArray(40, '\0');
}

void TestDiskStation::damagedStationFileIsNamed()
{
    QFETCH(QByteArray, clIni);
    serveOnlineStation(branchFile("DE=1\r\n"_ba));
    m_root->writeFile(u"cl.ini"_s, clIni);
    start *s = makeStart();
    s->Form_Load();
    // The damage is shown on the start window itself, in a label named damaged, before any
    // sign-in.
    auto *label = s->findChild<QLabel *>(u"damaged"_s);
    QVERIFY(label);
    QVERIFY(label->isVisible());
    QVERIFY2(label->text().contains(u"cl.ini"_s) && label->text().contains(u"beschädigt"_s),
             qPrintable(label->text()));
}

void TestDiskStation::createdFilesAndFoldersAreTheStationsOwn_data()
{
    QTest::addColumn<bool>("offline");
    QTest::newRow("offline") << true;
    QTest::newRow("online, a guest file and the settings downloaded") << false;
}

void TestDiskStation::createdFilesAndFoldersAreTheStationsOwn()
{
    QFETCH(bool, offline);
    // What the test puts down stands for what an installer placed: it keeps its permissions.
    const QString data = m_root->dataFolder();
    QVERIFY(QDir(data).removeRecursively());
    QVERIFY(QDir().mkpath(data));
    // The data folder is recreated with mode 0755, as an installer would leave it.
    QVERIFY(::chmod(QFile::encodeName(data).constData(), 0755) == 0);
    if (offline) {
        writeOfflineStation(branchFile("DE=1\r\n"_ba));
        // An empty guest file, so the offline branch starts without guests.
        m_root->writeFile(u"data/10001.ini"_s, QByteArray());
    } else {
        serveOnlineStation(branchFile("DE=1\r\n"_ba), "halle=Halle Mitte\r\n"_ba);
        // An entry under [flicstoload] makes the online start download data/A.ini. The server
        // answers that request with an empty body.
        m_root->writeFile(u"cl.ini"_s,
                          m_root->readFile(u"cl.ini"_s) + "[flicstoload]\r\n0=x---A---y\r\n"_ba);
        m_server->setReply("/tarvelo/DATA/kunde1/data/A.ini"_ba, QByteArray());
    }
    QSet<QString> placed;
    // Every entry laid so far is recorded and set to 0755 for folders or 0644 for files. These are
    // the modes the checks below expect to stay.
    QDirIterator before(data, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
    while (before.hasNext()) {
        const QString path = before.next();
        placed.insert(path);
        QVERIFY(::chmod(QFile::encodeName(path).constData(),
                        QFileInfo(path).isDir() ? 0755 : 0644) == 0);
    }

    qunsetenv("XDG_RUNTIME_DIR"); // the lock file joins the data folder
    cMain *main = signIn();
    QVERIFY(main);
    // An admission log line and the settings saved once more.
    QVERIFY(main->SaveINISetting(u"c:\\ProgramData\\Vantro\\tarvelo\\10001.ini"_s, u"settings"_s,
                                 u"DE"_s, u"2"_s));
    QString error;
    QVERIFY2(platform::appendWholeLine(m_root->file(u"log/2026_12_10001.ini"_s), "X"_ba, &error),
             qPrintable(error));

    QStringList wrong;
    QDirIterator after(data, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                       QDirIterator::Subdirectories);
    int created = 0;
    while (after.hasNext()) {
        const QString path = after.next();
        const QFileInfo info(path);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        // Only the nine permission bits are compared, in octal, as written in the mismatch below.
        const unsigned mode = st.st_mode & 0777;
        // The offline scratch copy may be a second name of the placed guest file: one file.
        const bool secondName = !placed.contains(path) && st.st_nlink > 1 &&
                                std::any_of(placed.begin(), placed.end(), [&](const QString &p) {
                                    struct stat other {};
                                    return ::stat(QFile::encodeName(p).constData(), &other) == 0 &&
                                           other.st_ino == st.st_ino && other.st_dev == st.st_dev;
                                });
        unsigned expected = 0;
        // Entries the installer placed keep their modes. Everything the station made must be 0700
        // for folders and 0600 for files.
        if (placed.contains(path) || secondName)
            expected = info.isDir() ? 0755 : 0644;
        else
            expected = info.isDir() ? 0700 : 0600;
        created += placed.contains(path) ? 0 : 1;
        // Each mismatch is listed with its path relative to the data folder and both modes in
        // octal.
        if (mode != expected)
            wrong.append(u"%1: %2 statt %3"_s.arg(path.mid(data.size()))
                             .arg(mode, 0, 8)
                             .arg(expected, 0, 8));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u"; "_s)));
    // At least three entries must be new, so the check covered files the station really created.
    QVERIFY(created >= 3);
    // Online, the settings file, its backup and A.ini must all be new and present, so their 0600
    // mode was really checked.
    if (!offline) {
        for (const QString &file : {u"10001.ini"_s, u"data/10001c.ini"_s, u"data/A.ini"_s})
            QVERIFY2(!placed.contains(m_root->file(file)) && QFile::exists(m_root->file(file)),
                     qPrintable(file));
    }
}

void TestDiskStation::snapshotNotStoredIsNamedUntilTheNextIs_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("read-only snapshot folder") << false;
    QTest::newRow("full disk") << true;
}

void TestDiskStation::snapshotNotStoredIsNamedUntilTheNextIs()
{
    QFETCH(bool, fullDisk);
    // The hall's network camera hands out one small JPEG, a little late, so that the disk
    // fault is in place when the admission's picture is filed and not before.
    testsupport::LoopbackServer camera("127.0.0.3"_ba);
    QVERIFY(camera.isListening());
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(image.save(&buffer, "JPG"));
    testsupport::ScriptedReply reply;
    reply.body = jpeg;
    reply.contentType = "image/jpeg";
    reply.delayMs = 400;
    camera.setReply("/snapshot.jpg"_ba, reply);
    // The branch settings point the hall camera at that address and port.
    cMain *main = startOffline(branchFile("abj=0\r\nCG=1\r\nCGIP=127.0.0.3\r\nCGCam=1\r\nCGP2="_ba +
                                          QByteArray::number(camera.port()) + "\r\n"_ba));
    QVERIFY(main);
    main->Inputhelper = u"I"_s;
    auto *newest = main->findChild<QLabel *>(u"lp0"_s);
    QVERIFY(newest);
    int guests = 0;
    // Each call fills the fields an admission needs with a new surname and checks the guest in.
    // The first call uses GastA, so field 0 becomes "GaBe02.02.1982"; the next uses GastB.
    const auto admit = [&] {
        main->clearfields();
        const QString surname = u"Gast"_s + QString(QChar(u'A' + guests++));
        const std::pair<int, QString> fields[] = {{0, surname.left(2) + u"Be02.02.1982"_s},
                                                  {1, surname},
                                                  {2, u"Bernd"_s},
                                                  {5, u"02.02.1982"_s},
                                                  {6, u"Fulda"_s},
                                                  {15, u"x;10001;0"_s}};
        for (const auto &[index, text] : fields)
            main->findChild<QLineEdit *>(u"datarecord"_s + QString::number(index))->setText(text);
        m_clock.advanceSeconds(60);
        main->CheckIt_Click();
    };
    const auto snapshotNotice = [main] { return main->notices().text(u"camera.snapshot"_s); };

    admit();
    // The first picture is filed under c:\snapshot, and its path appears in the newest label of
    // the strip.
    QTRY_VERIFY(newest->text().startsWith(u"c:\\snapshot\\"_s));
    const QString first = newest->text();
    const QString folder = platform::hostPath(u"c:\\snapshot"_s);
    // Exactly one picture is in the folder before any fault is set.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);

    const QString expected = platform::systemErrorText(fullDisk ? EFBIG : EACCES);
    {
        std::optional<FileSizeLimit> limit;
        std::optional<PermissionsHold> hold;
        if (!fullDisk) {
            // The folder is made read and enter only. If the hold fails, write access comes back
            // first so the folder can still be removed.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            hold.emplace();
            if (!hold->ok()) {
                QFile::setPermissions(folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("the superuser's rights cannot be set aside here");
            }
        }
        admit();
        if (fullDisk) {
            // Set only once admit has returned. Only the picture write, which the camera delays,
            // then meets the 16-byte limit.
            limit.emplace(16);
            QVERIFY(limit->ok());
        }
        // The wait happens inside the block, while the fault is still in place.
        QTRY_VERIFY(!snapshotNotice().isEmpty());
    }
    // Write access is restored in both rows; in the full-disk row this changes nothing.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString notice = snapshotNotice();
    QVERIFY2(notice.startsWith(u"Snapshot des Einlasses nicht gespeichert: "_s) &&
                 notice.contains(u"snap.jpg"_s) && notice.contains(expected),
             qPrintable(notice));
    // The notice for a lost picture counts as an alarm.
    QVERIFY(main->notices().anyAlarm());
    // Only the first 40 characters are looked for, since the label may cut a long notice off.
    QVERIFY2(main->findChild<QLabel *>(u"meldung2"_s)->text().contains(notice.left(40)),
             qPrintable(main->findChild<QLabel *>(u"meldung2"_s)->text()));
    // One notice for the lost picture, not another one per file name.
    for (const StationNotices::Notice &other : main->notices().current())
        QVERIFY2(other.key == u"camera.snapshot"_s || !other.text.contains(u"snap.jpg"_s),
                 qPrintable(other.text));
    // The earlier picture keeps its bytes and its place in the strip; nothing half written.
    QCOMPARE(newest->text(), first);
    // Hidden files are listed too, so a hidden half-written picture would also show.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QFile kept(platform::hostPath(first));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The earlier picture still holds the camera's exact JPEG bytes.
    QCOMPARE(kept.readAll(), jpeg);

    // The disk takes files again: the next admission's picture is stored and the notice goes.
    admit();
    // With the fault gone, the next picture is filed and replaces the first in the newest label.
    QTRY_VERIFY(newest->text() != first);
    // The successful write removes the snapshot notice, and the folder now holds two pictures.
    QVERIFY2(snapshotNotice().isEmpty(), qPrintable(snapshotNotice()));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
}

// A full application object, because the station's windows and labels are shown and clicked.
QTEST_MAIN(TestDiskStation)
#include "tst_diskstation.moc"
