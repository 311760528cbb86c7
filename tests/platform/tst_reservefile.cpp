#include "platform/DurableFile.h"
#include "platform/ReserveFile.h"
#include "tests/support/FileFaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

#include <sys/mount.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using platform::ReserveFile;

namespace {

constexpr qint64 Size = 4096;

const QList<QByteArray> Fields = {"/daten/log/2026_12_10001.ini"_ba, "1234"_ba,
                                  "M\xfcLLER_12.12.2026_10:00:00_1_10001"_ba,
                                  "/writelog.cgi?a%20b\tc\r\nd\0e"_ba};

struct Stamp {
    ino_t inode = 0;
    off_t size = -1;
    blkcnt_t blocks = -1;
    bool operator==(const Stamp &) const = default;
};

Stamp stampOf(const QString &file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return {};
    return {st.st_ino, st.st_size, st.st_blocks};
}

QByteArray bytesOf(const QString &file)
{
    QByteArray bytes;
    platform::readWholeFile(file, &bytes);
    return bytes;
}

// A reserve read back as the next start of the program reads it.
std::unique_ptr<ReserveFile> reopened(const QString &file)
{
    auto reserve = std::make_unique<ReserveFile>(file, Size);
    reserve->load();
    return reserve;
}

} // namespace

class tst_ReserveFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void recordsGoInPlaceAndAreReadBack();
    void fullReserveTakesNoMoreAndKeepsItsBytes();
    void reserveFilledToItsLastByteIsReadBack();
    void reserveCutShortUnderItIsNotWrittenOver_data();
    void reserveCutShortUnderItIsNotWrittenOver();
    void cutRecordCountsAsNeverWritten();
    void roomIsGivenBackInPlaceOnceNothingWaits();
    void readOnlyReserveSaysSo();
    void fileSizeLimitLeavesTheRecordsBelowIt();
    void realFullDiskStillTakesRecords();

private:
    QString file() const { return m_dir->filePath(u"logreserve.dat"_s); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ReserveFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Records are written into the room kept: the file keeps its size and its blocks, and the next
// start reads them back with their fields whole and the parts still to be done.
void tst_ReserveFile::recordsGoInPlaceAndAreReadBack()
{
    ReserveFile reserve(file(), Size);
    QVERIFY(reserve.load());
    QVERIFY(!reserve.ready());
    QString error;
    QVERIFY2(reserve.restore(&error), qPrintable(error));
    QVERIFY(reserve.ready());
    QCOMPARE(bytesOf(file()), QByteArray(Size, '\0'));
    const Stamp made = stampOf(file());

    qint64 first = -1, second = -1;
    QVERIFY2(reserve.put("LS"_ba, Fields, &first, &error), qPrintable(error));
    QVERIFY(reserve.put("-S"_ba, {"x"_ba, "0"_ba, "y"_ba, "z"_ba}, &second, &error));
    QVERIFY(!reserve.ready());
    QCOMPARE(stampOf(file()), made);

    auto next = reopened(file());
    QList<ReserveFile::Record> waiting = next->pending();
    QCOMPARE(waiting.size(), 2);
    QCOMPARE(waiting.at(0).offset, first);
    QCOMPARE(waiting.at(0).marks, "LS"_ba);
    QCOMPARE(waiting.at(0).fields, Fields);
    QCOMPARE(waiting.at(1).marks, "-S"_ba);

    // Parts done are marked where they stand; a record with every part done no longer waits.
    QVERIFY(next->markDone(first, 0, &error));
    QVERIFY(next->markDone(second, 1, &error));
    waiting = reopened(file())->pending();
    QCOMPARE(waiting.size(), 1);
    QCOMPARE(waiting.at(0).marks, "-S"_ba);
    QCOMPARE(waiting.at(0).fields, Fields);
    QCOMPARE(stampOf(file()), made);
}

void tst_ReserveFile::fullReserveTakesNoMoreAndKeepsItsBytes()
{
    ReserveFile reserve(file(), 600);
    QVERIFY(reserve.load());
    QVERIFY(reserve.restore());
    QString error;
    qint64 offset = -1;
    int taken = 0;
    QByteArray before;
    for (;;) {
        before = bytesOf(file());
        if (!reserve.put("LS"_ba, Fields, &offset, &error))
            break;
        ++taken;
    }
    QVERIFY(taken >= 2);
    QVERIFY2(error.contains(u"logreserve.dat"_s) && error.contains(u"voll"_s), qPrintable(error));
    QCOMPARE(bytesOf(file()), before);
    QCOMPARE(reopened(file())->pending().size(), taken);
    // Not even a missing reserve is made by a record: it needs the room made beforehand.
    QVERIFY(QFile::remove(file()));
    ReserveFile missing(file(), 600);
    QVERIFY(missing.load());
    QVERIFY(!missing.put("LS"_ba, Fields, &offset, &error));
    QVERIFY2(error.contains(u"nicht angelegt"_s), qPrintable(error));
    QVERIFY(!QFile::exists(file()));
}

// Records that take the room to its very last byte (no NUL behind the last) are all read back at
// the next start: none of them is taken for cut, and the room is not given back over them.
void tst_ReserveFile::reserveFilledToItsLastByteIsReadBack()
{
    // The length of one record, as it lands in a roomy reserve.
    qint64 recordLength = 0;
    {
        ReserveFile probe(file(), Size);
        QVERIFY(probe.load());
        QVERIFY(probe.restore());
        qint64 offset = -1;
        QVERIFY(probe.put("LS"_ba, Fields, &offset));
        recordLength = bytesOf(file()).indexOf('\0');
        QVERIFY(recordLength > 0);
        QVERIFY(QFile::remove(file()));
    }
    constexpr int Records = 3;
    const qint64 size = Records * recordLength;
    ReserveFile reserve(file(), size);
    QVERIFY(reserve.load());
    QVERIFY(reserve.restore());
    QString error;
    qint64 offset = -1;
    for (int n = 0; n < Records; ++n)
        QVERIFY2(reserve.put("LS"_ba, Fields, &offset, &error), qPrintable(error));
    QVERIFY(!reserve.put("LS"_ba, Fields, &offset, &error));
    const QByteArray full = bytesOf(file());
    QCOMPARE(full.size(), size);
    QVERIFY(!full.contains('\0'));

    ReserveFile next(file(), size);
    QVERIFY(next.load());
    const QList<ReserveFile::Record> waiting = next.pending();
    QCOMPARE(waiting.size(), Records);
    for (int n = 0; n < Records; ++n) {
        QCOMPARE(waiting.at(n).offset, n * recordLength);
        QCOMPARE(waiting.at(n).fields, Fields);
    }
    QVERIFY(!next.restore(&error));
    QCOMPARE(bytesOf(file()), full);
}

void tst_ReserveFile::reserveCutShortUnderItIsNotWrittenOver_data()
{
    QTest::addColumn<bool>("mark");
    // Where the file is cut, counted from the end of its records; a mark goes into the last.
    QTest::addColumn<int>("cutBehindRecords");
    QTest::addRow("a mark of the record cut away") << true << -1;
    QTest::addRow("a record put where the file ends") << false << 0;
    QTest::addRow("a record put across the file's end") << false << 5;
}

// A reserve cut short after it was read is not written past its end: old bytes that could not be
// read whole are never put back as NUL bytes, and the write says so.
void tst_ReserveFile::reserveCutShortUnderItIsNotWrittenOver()
{
    QFETCH(bool, mark);
    QFETCH(int, cutBehindRecords);
    ReserveFile reserve(file(), Size);
    QVERIFY(reserve.load());
    QVERIFY(reserve.restore());
    qint64 first = -1, second = -1;
    QVERIFY(reserve.put("LS"_ba, Fields, &first));
    QVERIFY(reserve.put("LS"_ba, Fields, &second));
    const qint64 end = bytesOf(file()).indexOf('\0');
    QVERIFY(QFile::resize(file(), cutBehindRecords < 0 ? second : end + cutBehindRecords));
    const QByteArray cut = bytesOf(file());
    QString error;
    qint64 offset = -1;
    const bool done =
        mark ? reserve.markDone(second, 1, &error) : reserve.put("LS"_ba, Fields, &offset, &error);
    QVERIFY(!done);
    QVERIFY2(error.contains(u"logreserve.dat"_s) && error.contains(platform::systemErrorText(EIO)),
             qPrintable(error));
    QCOMPARE(bytesOf(file()), cut);
}

// A record cut by a power failure, or damaged, is not read; the next record takes the place of a
// cut one, and what the cut one left behind is never read as a record.
void tst_ReserveFile::cutRecordCountsAsNeverWritten()
{
    ReserveFile reserve(file(), Size);
    QVERIFY(reserve.load());
    QVERIFY(reserve.restore());
    qint64 first = -1, second = -1;
    QVERIFY(reserve.put("LS"_ba, Fields, &first));
    QVERIFY(reserve.put("LS"_ba, {"zwei"_ba, "0"_ba, "ZWEI"_ba, "t"_ba}, &second));
    const qint64 end = bytesOf(file()).indexOf('\0');
    {
        QFile raw(file());
        QVERIFY(raw.open(QIODevice::ReadWrite));
        // The third record, cut after a long first field.
        QVERIFY(raw.seek(end));
        raw.write("LS\t" + QByteArray(300, 'c'));
        // The first one's fields changed under its check.
        QVERIFY(raw.seek(first + 5));
        raw.write("#");
    }
    auto next = reopened(file());
    QList<ReserveFile::Record> waiting = next->pending();
    QCOMPARE(waiting.size(), 1);
    QCOMPARE(waiting.at(0).offset, second);

    qint64 third = -1;
    QVERIFY(next->put("L-"_ba, {"drei"_ba, "0"_ba, "DREI"_ba, {}}, &third));
    QCOMPARE(third, end);
    waiting = reopened(file())->pending();
    QCOMPARE(waiting.size(), 2);
    QCOMPARE(waiting.at(1).fields.at(2), "DREI"_ba);
}

void tst_ReserveFile::roomIsGivenBackInPlaceOnceNothingWaits()
{
    ReserveFile reserve(file(), Size);
    QVERIFY(reserve.load());
    QVERIFY(reserve.restore());
    const Stamp made = stampOf(file());
    qint64 offset = -1;
    QVERIFY(reserve.put("LS"_ba, Fields, &offset));
    const QByteArray holding = bytesOf(file());
    QString error;
    QVERIFY(!reserve.restore(&error));
    QCOMPARE(bytesOf(file()), holding);
    QVERIFY(reserve.markDone(offset, 0));
    QVERIFY(reserve.markDone(offset, 1));
    QVERIFY2(reserve.restore(&error), qPrintable(error));
    QVERIFY(reserve.ready());
    QCOMPARE(bytesOf(file()), QByteArray(Size, '\0'));
    QCOMPARE(stampOf(file()), made);
    // A reserve left short (a start on a full disk) is made whole once there is room.
    QVERIFY(QFile::resize(file(), 100));
    auto next = reopened(file());
    QVERIFY(!next->ready());
    QVERIFY(next->restore());
    QCOMPARE(bytesOf(file()), QByteArray(Size, '\0'));
}

void tst_ReserveFile::readOnlyReserveSaysSo()
{
    ReserveFile reserve(file(), Size);
    QVERIFY(reserve.load());
    QVERIFY(reserve.restore());
    QVERIFY(::chmod(QFile::encodeName(file()).constData(), 0444) == 0);
    const QByteArray before = bytesOf(file());
    QString error;
    qint64 offset = -1;
    bool put = false;
    {
        const testsupport::PermissionsHold hold;
        if (!hold.ok())
            QSKIP("the superuser's rights cannot be set aside here");
        put = reserve.put("LS"_ba, Fields, &offset, &error);
    }
    QVERIFY(!put);
    QCOMPARE(bytesOf(file()), before);
    QVERIFY2(error.contains(u"logreserve.dat"_s) &&
                 error.contains(platform::systemErrorText(EACCES)),
             qPrintable(error));
}

// A file-size limit lets no file grow, a missing reserve included; records that fit below it go
// in place, one that would cross it is refused with the old bytes kept.
void tst_ReserveFile::fileSizeLimitLeavesTheRecordsBelowIt()
{
    ReserveFile reserve(file(), Size);
    QVERIFY(reserve.load());
    QString error;
    qint64 offset = -1;
    {
        const testsupport::FileSizeLimit limit(1024);
        QVERIFY(limit.ok());
        QVERIFY(!reserve.restore(&error));
        QVERIFY2(error.contains(u"logreserve.dat"_s) &&
                     error.contains(platform::systemErrorText(EFBIG)),
                 qPrintable(error));
        QVERIFY(!QFile::exists(file()));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
    }
    QVERIFY(reserve.restore());
    const testsupport::FileSizeLimit limit(1024);
    int taken = 0;
    while (reserve.put("LS"_ba, Fields, &offset, &error))
        ++taken;
    QVERIFY(taken >= 2);
    QVERIFY2(error.contains(platform::systemErrorText(EFBIG)), qPrintable(error));
    const QByteArray bytes = bytesOf(file());
    QCOMPARE(bytes.size(), Size);
    QCOMPARE(bytes.mid(bytes.indexOf('\0')), QByteArray(Size - bytes.indexOf('\0'), '\0'));
    QCOMPARE(reopened(file())->pending().size(), taken);
}

// On a disk with no room left at all, the room kept still takes records; only a reserve to be
// made anew needs room. Needs a small file system of its own (the superuser may mount one).
void tst_ReserveFile::realFullDiskStillTakesRecords()
{
    const QString disk = m_dir->filePath(u"disk"_s);
    QVERIFY(QDir().mkpath(disk));
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP("no small file system can be mounted here");
    const auto unmount =
        qScopeGuard([&disk] { ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
    const QString file = disk + u"/logreserve.dat"_s;
    ReserveFile reserve(file, Size);
    QVERIFY(reserve.load());
    QVERIFY(reserve.restore());
    // The rest of the disk filled up.
    QFile filler(disk + u"/filler"_s);
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    QString error;
    QVERIFY(!platform::appendWholeLine(disk + u"/monat.ini"_s, "MUELLER"_ba, &error));
    QVERIFY2(error.contains(platform::systemErrorText(ENOSPC)), qPrintable(error));

    qint64 offset = -1;
    for (int n = 0; n < 8; ++n)
        QVERIFY2(reserve.put("LS"_ba, Fields, &offset, &error), qPrintable(error));
    QCOMPARE(reopened(file)->pending().size(), 8);
    // Given back in place, on the full disk too.
    for (const ReserveFile::Record &record : reserve.pending()) {
        QVERIFY(reserve.markDone(record.offset, 0));
        QVERIFY(reserve.markDone(record.offset, 1));
    }
    QVERIFY2(reserve.restore(&error), qPrintable(error));
    QCOMPARE(bytesOf(file), QByteArray(Size, '\0'));
}

QTEST_GUILESS_MAIN(tst_ReserveFile)
#include "tst_reservefile.moc"
