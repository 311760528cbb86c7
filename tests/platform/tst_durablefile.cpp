/*
 * Tests platform's durable-file functions. writeFileAtomically replaces a whole file,
 * copyFileAtomically copies one, appendWholeLine adds a CRLF-ended line, and roomFor tries whether
 * space can be had. The tests also check systemErrorText, the write observer and the warning
 * written to the error output. Faults come from testsupport helpers: FileSizeLimit lowers the file
 * size limit so that writes fail with EFBIG, and PermissionsHold must report ok() before chmod'd
 * modes are relied on. When PermissionsHold does not report ok(), the test is skipped. The
 * expectations shared by all tests are that a failed write leaves the old bytes, that no temporary
 * file is left beside the target, and that the error names the file and the system's reason.
 */
#include "platform/DurableFile.h"
#include "platform/WinPath.h"
#include "tests/support/FileFaults.h"
#include "tests/support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class tst_DurableFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replacesWholeFile();
    void createsTheFolder();
    void failedReplaceKeepsTheOldFile();
    void copiesInOneStep();
    void appendsWholeLines_data();
    void appendsWholeLines();
    void shortAppendIsCutBack();
    void failureCarriesTheSystemsReason_data();
    void failureCarriesTheSystemsReason();
    void readOnlyFileIsNotReplaced();
    void permissions_data();
    void permissions();
    void observerHearsEveryWrite();
    void failureIsSaidOnceOnTheErrorOutput();

private:
    // The "(missing)" marker makes an absent file compare unequal to any expected content,
    // including an empty one.
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    // QVERIFY and QCOMPARE inside this helper return only from the helper. The calling test
    // carries on after a failed setup, and its own checks then fail.
    static void write(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
};

// The new content is shorter than the old. Only a real replacement drops the old "abj=3" line
// instead of leaving it behind as a tail.
void tst_DurableFile::replacesWholeFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"10001.ini"_s);
    write(file, "[settings]\r\nDE=3\r\nabj=3\r\n"_ba);
    QString error;
    QVERIFY2(platform::writeFileAtomically(file, "[settings]\r\nDE=1\r\n"_ba, &error),
             qPrintable(error));
    QCOMPARE(read(file), "[settings]\r\nDE=1\r\n"_ba);
    // Nothing of the write is left beside the file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"10001.ini"_s});
}

// Neither "data" nor "data/sub" exists beforehand, so both levels must be made by the write.
void tst_DurableFile::createsTheFolder()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"data/sub/10001c.ini"_s);
    QVERIFY(platform::writeFileAtomically(file, "x"_ba));
    QCOMPARE(read(file), "x"_ba);
}

void tst_DurableFile::failedReplaceKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"oasis.ini"_s);
    write(file, "[LOG]\r\nU=alt\r\n"_ba);
    // Mode 0500 leaves the folder readable and searchable but blocks any new entry in it. A write
    // that goes through a file created beside the target therefore cannot succeed.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0500) == 0);
    QString error;
    bool written = false;
    {
        // The hold is scoped, so it ends before the folder's mode is restored.
        const testsupport::PermissionsHold hold;
        if (!hold.ok())
            QSKIP("the superuser's rights cannot be set aside here");
        written = platform::writeFileAtomically(file, "[LOG]\r\nU=neu\r\n"_ba, &error);
    }
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    QVERIFY(!written);
    // The error must name the file that could not be written.
    QVERIFY(error.contains(u"oasis.ini"_s));
    QCOMPARE(read(file), "[LOG]\r\nU=alt\r\n"_ba);
}

void tst_DurableFile::copiesInOneStep()
{
    QTemporaryDir dir;
    const QString from = dir.filePath(u"data/10001c.ini"_s);
    const QString to = dir.filePath(u"10001.ini"_s);
    QVERIFY(QDir().mkpath(dir.filePath(u"data"_s)));
    write(from, "[settings]\r\nDE=3\r\n"_ba);
    write(to, "old"_ba);
    QVERIFY(platform::copyFileAtomically(from, to));
    QCOMPARE(read(to), "[settings]\r\nDE=3\r\n"_ba);
    // A missing source leaves the target alone.
    QString error;
    // The source does not exist, so the copy fails and names the source in the error. The
    // previously copied target must still hold its bytes.
    QVERIFY(!platform::copyFileAtomically(dir.filePath(u"gone.ini"_s), to, &error));
    QVERIFY(error.contains(u"gone.ini"_s));
    QCOMPARE(read(to), "[settings]\r\nDE=3\r\n"_ba);
}

// Each row gives the content before appending "B" and the content expected after. A finished last
// line, whether ended by CRLF or by a bare LF, is followed directly by the new line. An unfinished
// one such as "A_1" first gets a CRLF. A lone CR does not count as a line end: "A\r" becomes
// "A\r\r\nB\r\n".
void tst_DurableFile::appendsWholeLines_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("new file") << QByteArray() << "B\r\n"_ba;
    QTest::newRow("whole line before") << "A\r\n"_ba
                                       << "A\r\nB\r\n"_ba;
    QTest::newRow("unix line end before") << "A\n"_ba
                                          << "A\nB\r\n"_ba;
    QTest::newRow("cut line before") << "A_1"_ba
                                     << "A_1\r\nB\r\n"_ba;
    QTest::newRow("cut after CR") << "A\r"_ba
                                  << "A\r\r\nB\r\n"_ba;
}

void tst_DurableFile::appendsWholeLines()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"log/2027_3_1.ini"_s);
    // For the "new file" row, neither the log folder nor the file is made, so that row also checks
    // that appendWholeLine creates the folder.
    if (!before.isEmpty()) {
        QVERIFY(QDir().mkpath(dir.filePath(u"log"_s)));
        write(file, before);
    }
    QString error;
    QVERIFY2(platform::appendWholeLine(file, "B"_ba, &error), qPrintable(error));
    QCOMPARE(read(file), after);
}

void tst_DurableFile::shortAppendIsCutBack()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"2026_12_10001.ini"_s);
    const QByteArray before = "MUJU12.03.1970_01.12.2026_10:00:00_1_10001\r\n"_ba;
    write(file, before);
    QString error;
    bool appended = false;
    {
        // Room for four bytes of the next line: a fragment such as "NOPI" would stay.
        const testsupport::FileSizeLimit limit(rlim_t(before.size() + 4));
        QVERIFY(limit.ok());
        appended = platform::appendWholeLine(file, "NOPI12.03.1970_01.12.2026_10:05:00_1_10001"_ba,
                                             &error);
    }
    QVERIFY(!appended);
    // The file must be cut back to exactly its earlier size and content, with nothing of the
    // partial line kept.
    QCOMPARE(read(file), before);
    QVERIFY2(error.contains(u"2026_12_10001.ini: "_s + platform::systemErrorText(EFBIG)),
             qPrintable(error));
}

// Maps error numbers to the expected reason text. An error number without its own text must at
// least show its number, as the EXDEV row does.
void tst_DurableFile::failureCarriesTheSystemsReason_data()
{
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full disk") << ENOSPC << u"Kein Speicherplatz mehr"_s;
    QTest::newRow("read-only drive") << EROFS << u"Schreibgeschützt"_s;
    QTest::newRow("denied") << EACCES << u"Zugriff verweigert"_s;
    QTest::newRow("file size limit") << EFBIG << u"Datei zu groß"_s;
    QTest::newRow("disk failing") << EIO << u"Ein-/Ausgabefehler"_s;
    // EXDEV needs its own row because it has no text of its own.
    QTest::newRow("anything else names the number") << EXDEV << QString::number(EXDEV);
}

void tst_DurableFile::failureCarriesTheSystemsReason()
{
    QFETCH(int, errorNumber);
    QFETCH(QString, reason);
    QVERIFY2(platform::systemErrorText(errorNumber).contains(reason),
             qPrintable(platform::systemErrorText(errorNumber)));
}

void tst_DurableFile::readOnlyFileIsNotReplaced()
{
    // The folder is writable, so a rename alone would replace the file; Windows keeps it.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"cl.ini"_s);
    write(file, "[start]\r\nlog=1\r\n"_ba);
    // The file is made read-only while its folder stays writable.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
    QString error;
    bool written = false;
    {
        const testsupport::PermissionsHold hold;
        if (!hold.ok())
            QSKIP("the superuser's rights cannot be set aside here");
        written = platform::writeFileAtomically(file, "[start]\r\nlog=0\r\n"_ba, &error);
    }
    QVERIFY(!written);
    QCOMPARE(read(file), "[start]\r\nlog=1\r\n"_ba);
    QVERIFY2(error.contains(platform::systemErrorText(EACCES)), qPrintable(error));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"cl.ini"_s});
}

// -1 in folderMode means the write makes no folder, so that check is skipped. Files new in the
// data folder get 0600 and folders 0700. A file that already exists keeps its mode. New files
// outside the data folder follow the umask.
void tst_DurableFile::permissions_data()
{
    QTest::addColumn<QString>("place"); // "data": under the data folder; "shared": outside it
    QTest::addColumn<int>("oldMode");   // -1: a new file
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode"); // of the folder the write made
    QTest::newRow("new in the data folder") << u"data"_s << -1 << 0600 << 0700;
    QTest::newRow("placed by the installer keeps its mode") << u"data"_s << 0644 << 0644 << -1;
    QTest::newRow("placed read-write for all keeps it") << u"data"_s << 0666 << 0666 << -1;
    QTest::newRow("new in a shared folder gets the defaults") << u"shared"_s << -1 << 0644 << 0755;
    QTest::newRow("in a shared folder keeps its mode") << u"shared"_s << 0664 << 0664 << -1;
}

void tst_DurableFile::permissions()
{
    QFETCH(QString, place);
    QFETCH(int, oldMode);
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    testsupport::TempRoot root;
    // A fixed umask of 022 makes the defaults for the shared folder predictable: 0666 & ~022 is
    // 0644 for files, and 0777 & ~022 is 0755 for folders.
    const mode_t oldMask = ::umask(022);
    // In both places two missing folder levels are created, "sub/deeper" or "netz/fp". That is why
    // both the folder and its parent are checked against folderMode.
    const QString folder =
        place == u"data"_s ? root.file(u"sub/deeper"_s) : root.root() + u"/netz/fp"_s;
    const QString file = folder + u"/FP10001.mdb"_s;
    if (oldMode >= 0) {
        QVERIFY(QDir().mkpath(folder));
        write(file, "alt"_ba);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(oldMode)) == 0);
    }
    QString error;
    const bool written = platform::writeFileAtomically(file, "neu"_ba, &error);
    // Returns only the permission bits of the path, or -1 if stat fails, for example because the
    // path is missing.
    const auto modeOf = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    const int mode = modeOf(file);
    const int made = modeOf(folder);
    const int madeParent = modeOf(QFileInfo(folder).absolutePath());
    ::umask(oldMask);
    QVERIFY2(written, qPrintable(error));
    QCOMPARE(read(file), "neu"_ba);
    QCOMPARE(mode, fileMode);
    if (folderMode >= 0) {
        QCOMPARE(made, folderMode);
        QCOMPARE(madeParent, folderMode);
    }
    // An appended line makes its file the same way.
    const QString log = folder + u"/2026_12_10001.ini"_s;
    QVERIFY(platform::appendWholeLine(log, "X"_ba));
    // In the data folder the log file gets 0600. Outside it, the log gets 0644 under the umask of
    // 022, because the lambda has already run while that umask was in force.
    QCOMPARE(modeOf(log), place == u"data"_s ? 0600 : 0666 & ~0022);
}

void tst_DurableFile::observerHearsEveryWrite()
{
    QTemporaryDir dir;
    QStringList heard;
    // The observer gets the file and an error text. An empty text means success.
    platform::setWriteObserver([&heard](const QString &file, const QString &error) {
        heard.append(QFileInfo(file).fileName() + u'|' + (error.isEmpty() ? u"ok"_s : u"failed"_s));
    });
    QVERIFY(platform::writeFileAtomically(dir.filePath(u"a.ini"_s), "a"_ba));
    QVERIFY(platform::appendWholeLine(dir.filePath(u"b.txt"_s), "b"_ba));
    QString error;
    QVERIFY2(platform::roomFor(dir.filePath(u"d.mdb"_s), 20000, &error), qPrintable(error));
    {
        // A one-byte limit makes both the six-byte write and the 20000-byte room check fail with
        // EFBIG.
        const testsupport::FileSizeLimit limit(1);
        QVERIFY(!platform::writeFileAtomically(dir.filePath(u"a.ini"_s), "longer"_ba));
        // A writer that cannot say why learns it here, with the file named.
        QVERIFY(!platform::roomFor(dir.filePath(u"d.mdb"_s), 20000, &error));
    }
    // The error that roomFor writes uses native separators, then ": ", then the system's reason.
    QCOMPARE(error, QDir::toNativeSeparators(dir.filePath(u"d.mdb"_s)) + u": "_s +
                        platform::systemErrorText(EFBIG));
    // An empty observer turns notification off, so the write of c.ini must not appear in the list.
    platform::setWriteObserver({});
    QVERIFY(platform::writeFileAtomically(dir.filePath(u"c.ini"_s), "c"_ba));
    QCOMPARE(heard,
             (QStringList{u"a.ini|ok"_s, u"b.txt|ok"_s, u"a.ini|failed"_s, u"d.mdb|failed"_s}));
    // The room is only tried: nothing is left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             (QStringList{u"a.ini"_s, u"b.txt"_s, u"c.ini"_s}));
}

namespace {
// Global because a QtMessageHandler is a plain function pointer and cannot capture a list.
QStringList g_warnings;
void keepWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Only warnings are kept, so debug or info output cannot change the count.
    if (type == QtWarningMsg)
        g_warnings.append(text);
}
} // namespace

// A failed write is said on the program's error output with its file and reason, where no
// window shows it; the same failure again (a retry) is not said twice, a new one after a save is.
void tst_DurableFile::failureIsSaidOnceOnTheErrorOutput()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"logausgang.txt"_s);
    g_warnings.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepWarning);
    {
        const testsupport::FileSizeLimit limit(1);
        // The same failure twice in a row must produce one warning.
        QVERIFY(!platform::appendWholeLine(file, "first"_ba));
        QVERIFY(!platform::appendWholeLine(file, "first"_ba));
    }
    QVERIFY(platform::appendWholeLine(file, "first"_ba));
    {
        const testsupport::FileSizeLimit limit(1);
        QVERIFY(!platform::appendWholeLine(file, "second"_ba));
    }
    qInstallMessageHandler(before);
    const QString said =
        QDir::toNativeSeparators(file) + u": "_s + platform::systemErrorText(EFBIG);
    QCOMPARE(g_warnings.size(), 2);
    // Each warning must end with the native path, ": " and the reason for EFBIG.
    for (const QString &warning : std::as_const(g_warnings))
        QVERIFY2(warning.endsWith(said), qPrintable(warning));
}

QTEST_GUILESS_MAIN(tst_DurableFile)
#include "tst_durablefile.moc"
