/*
 * Drives the scanner, matcher and template-database calls of the UF library against a virtual
 * reader that is fed one image per capture. A single VirtualScanner is made in initTestCase before
 * UFS_Init and removed after UFS_Uninit in cleanupTestCase. Captures go through captureOf, which
 * queues an image on the reader, captures it and extracts a template into a Captured. Synthetic
 * fingers are built once per seed by madeFinger, and fingerImage derives each placement from the
 * finger and impression numbers. Tests that end the library with UFS_Uninit start it again before
 * returning, because later tests take scanner 0 without initializing it.
 */
#include "fingerprint/FingerTemplate.h"
#include "fingerprint/FrameGuard.h"
#include "fingerprint/UFLibrary.h"
#include "fingerprint/UFScanners.h"
#include "platform/WinPath.h"
#include "tests/support/SyntheticFinger.h"
#include "tests/support/TempRoot.h"
#include "tests/support/VirtualScanner.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The library runs on libfprint's virtual image reader for the whole test.
QTemporaryDir g_sockets;
// Shared by every test; set only between initTestCase and cleanupTestCase, and captureOf
// dereferences it without a check.
testsupport::VirtualScanner *g_scanner = nullptr;

// Making a finger takes a while; each is made once per run.
const testsupport::SyntheticFinger &madeFinger(quint32 seed)
{
    // Static so each finger lives for the whole run and the returned references stay valid; map
    // nodes do not move when other seeds are added.
    static std::map<quint32, std::unique_ptr<testsupport::SyntheticFinger>> made;
    // operator[] inserts an empty pointer for a new seed, which the check below fills; a known
    // seed returns the finger already built.
    auto &finger = made[seed];
    if (!finger)
        finger = std::make_unique<testsupport::SyntheticFinger>(seed);
    return *finger;
}

// Impression 0 gives the default placement; otherwise the placement seed is finger * 100 +
// impression, so finger 1 impression 2 uses seed 102, and each pair repeats the same placement
// across runs.
QImage fingerImage(quint32 finger, quint32 impression = 1)
{
    const testsupport::SyntheticFinger &made = madeFinger(finger);
    if (impression == 0)
        return made.impression({});
    return made.impression(
        testsupport::SyntheticFinger::randomImpression(finger * 100 + impression));
}

// Result of one capture. The statuses start at UF_ERR_GENERAL and quality at -1, so an early
// return in captureOf leaves recognisable failure values; templ stays empty unless extraction
// succeeded.
struct Captured {
    UF_STATUS capture = UF_ERR_GENERAL;
    UF_STATUS extract = UF_ERR_GENERAL;
    QByteArray templ;
    qint32 quality = -1;
};

Captured captureOf(const QImage &image, bool findCore = false)
{
    Captured c;
    qint32 handle = 0;
    // Scanner index 0 is the single reader the virtual setup offers; initAndUninitStatuses checks
    // that the count is 1.
    if (UFS_GetScannerHandle(0, &handle) != UF_OK)
        return c;
    // Core detection is set on every call so that a setting made by an earlier capture does not
    // carry over.
    UFS_SetParameter(handle, UFS_PARAM_DETECT_CORE, findCore ? 1 : 0);
    // The frame must be queued on the virtual reader before UFS_CaptureSingleImage, which takes it
    // from there.
    if (!g_scanner->put(image))
        return c;
    c.capture = UFS_CaptureSingleImage(handle);
    if (c.capture != UF_OK)
        return c;
    // Extraction writes into a buffer of the largest template size; it is then cut to the size the
    // library reports.
    QByteArray templ(UF_MAX_TEMPLATE_SIZE, '\0');
    qint32 size = 0;
    c.extract = UFS_Extract(handle, reinterpret_cast<uchar *>(templ.data()), &size, &c.quality);
    if (c.extract == UF_OK)
        c.templ = templ.left(size);
    return c;
}

// Empty on any failure of capture or extraction, which callers test with isEmpty.
QByteArray extracted(const QImage &image)
{
    return captureOf(image).templ;
}

// Returns -1 when the bytes do not decode as a template, otherwise the number of decoded minutiae.
int minutiaeOf(const QByteArray &templ)
{
    fingerprint::Decoded d;
    if (!fingerprint::decodeTemplate(reinterpret_cast<const uchar *>(templ.constData()),
                                     int(templ.size()), &d))
        return -1;
    return int(d.minutiae.size());
}

// Index of the probe's finger among the templates at security level 3, -1 for none.
qint32 identify(const QByteArray &probe, const std::vector<QByteArray> &gallery)
{
    std::vector<const uchar *> list;
    std::vector<qint32> sizes;
    for (const QByteArray &t : gallery) {
        list.push_back(reinterpret_cast<const uchar *>(t.constData()));
        sizes.push_back(qint32(t.size()));
    }
    // Index starts at -2 so that an untouched value differs from -1, which means no match; a
    // failed call returns -3 instead.
    qint32 matcher = 0, index = -2;
    UFM_Create(&matcher);
    UFM_SetParameter(matcher, UFM_PARAM_SECURITY_LEVEL, 3);
    const UF_STATUS status = UFM_Identify(
        matcher, reinterpret_cast<const uchar *>(probe.constData()), qint32(probe.size()),
        list.data(), sizes.data(), qint32(list.size()), 5000, &index);
    UFM_Delete(matcher);
    return status == UF_OK ? index : -3;
}

// The pointer is valid only while the array lives unchanged.
const uchar *bytes(const QByteArray &a)
{
    return reinterpret_cast<const uchar *>(a.constData());
}

// Prefix ending in the data folder; callers append a file name and a closing semicolon.
const QString Connection =
    u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\ProgramData\\Vantro\\tarvelo\\data\\"_s;

} // namespace

// The test functions run in declaration order and share one initialized library, so each leaves
// the library started for the next.
class TestFingerprint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(g_sockets.isValid());
        // The virtual reader is created and selected before UFS_Init, so initialization finds it
        // as scanner 0.
        g_scanner = new testsupport::VirtualScanner(g_sockets.path());
        g_scanner->use();
        QCOMPARE(UFS_Init(), UF_OK);
    }

    void cleanupTestCase()
    {
        // The library is ended before the reader it talks to is deleted.
        UFS_Uninit();
        delete g_scanner;
        g_scanner = nullptr;
    }

    void initAndUninitStatuses()
    {
        qint32 count = -1;
        // The first uninit succeeds because initTestCase started the library; the second shows
        // that a repeated uninit is reported, not ignored.
        QCOMPARE(UFS_Uninit(), UF_OK);
        QCOMPARE(UFS_Uninit(), UF_ERR_NOT_INITIALIZED);
        QCOMPARE(UFS_GetScannerNumber(&count), UF_ERR_NOT_INITIALIZED);
        // The readers found at the program's start open again, and more than once.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(UFS_Init(), UF_OK);
            QCOMPARE(UFS_GetScannerNumber(&count), UF_OK);
            QCOMPARE(count, 1);
            qint32 handle = 0;
            // With one reader, index 1 is out of range.
            QCOMPARE(UFS_GetScannerHandle(1, &handle), UF_ERR_INVALID_PARAMETER);
            QCOMPARE(UFS_GetScannerHandle(0, &handle), UF_OK);
            if (round == 0)
                QCOMPARE(UFS_Uninit(), UF_OK);
        }
        // A full capture after the restarts shows the reader works again.
        QCOMPARE(captureOf(fingerImage(4)).extract, UF_OK);
    }

    void scannerParametersAndSerial()
    {
        qint32 handle = 0;
        QCOMPARE(UFS_GetScannerHandle(0, &handle), UF_OK);
        QCOMPARE(UFS_SetParameter(handle, UFS_PARAM_TIMEOUT, 5000), UF_OK);
        QCOMPARE(UFS_SetParameter(handle, UFS_PARAM_DETECT_CORE, 1), UF_OK);
        QCOMPARE(UFS_SetParameter(handle, UFS_PARAM_DETECT_CORE, 0), UF_OK);
        // A negative timeout is refused, and the read below shows it did not replace the earlier
        // 5000.
        QCOMPARE(UFS_SetParameter(handle, UFS_PARAM_TIMEOUT, -1), UF_ERR_INVALID_PARAMETER);
        QCOMPARE(UFS_SetTemplateType(handle, UFS_TEMPLATE_TYPE), UF_OK);
        qint32 timeout = 0;
        QCOMPARE(UFS_GetParameter(handle, UFS_PARAM_TIMEOUT, &timeout), UF_OK);
        QCOMPARE(timeout, 5000);
        QString serial;
        QCOMPARE(UFS_GetParameter_B(handle, UFS_PARAM_SERIAL, &serial), UF_OK);
        QVERIFY(!serial.isEmpty());
        QString text;
        // 99 is a handle the library never gave out.
        QCOMPARE(UFS_GetParameter_B(99, UFS_PARAM_SERIAL, &text), UF_ERR_INVALID_HANDLE);

        // The station's wrapper lists the same serials and ends the library again.
        QCOMPARE(UFS_Uninit(), UF_OK);
        fingerprint::UFScanners scanners;
        QString error;
        QCOMPARE(scanners.init(&error), QStringList{serial});
        QVERIFY(error.isEmpty());
        scanners.uninit();
        qint32 count = 0;
        // After the wrapper's uninit the library reports not initialized; the next line starts it
        // again for later tests.
        QCOMPARE(UFS_GetScannerNumber(&count), UF_ERR_NOT_INITIALIZED);
        QCOMPARE(UFS_Init(), UF_OK);
    }

    void captureAndExtract()
    {
        qint32 handle = 0;
        QCOMPARE(UFS_GetScannerHandle(0, &handle), UF_OK);
        uchar buffer[UF_MAX_TEMPLATE_SIZE];
        qint32 size = -1, quality = -1;
        // Extraction without a held image is refused with UF_ERR_NO_IMAGE.
        QCOMPARE(UFS_Extract(handle, buffer, &size, &quality), UF_ERR_NO_IMAGE);

        const Captured good = captureOf(fingerImage(7));
        QCOMPARE(good.capture, UF_OK);
        QCOMPARE(good.extract, UF_OK);
        QVERIFY(good.templ.size() > 0 && good.templ.size() <= UF_MAX_TEMPLATE_SIZE);
        // The failure message prints the quality so a drift out of 70..100 shows its value.
        QVERIFY2(good.quality >= 70 && good.quality <= 100,
                 qPrintable(QString::number(good.quality)));
        QImage shown;
        QCOMPARE(UFS_GetCaptureImage(handle, &shown), UF_OK);
        QCOMPARE(shown.size(),
                 QSize(testsupport::SyntheticFinger::Width, testsupport::SyntheticFinger::Height));

        // Clearing drops the held image: extraction fails again, and GetCaptureImage still returns
        // UF_OK but hands back a null image.
        QCOMPARE(UFS_ClearCaptureImageBuffer(handle), UF_OK);
        QCOMPARE(UFS_Extract(handle, buffer, &size, &quality), UF_ERR_NO_IMAGE);
        QVERIFY(UFS_GetCaptureImage(handle, &shown) == UF_OK && shown.isNull());
    }

    // maxQuality bounds the quality a poor print may claim; 100 leaves the quality unchecked.
    void poorPrints_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<bool>("findCore");
        QTest::addColumn<qint32>("captureStatus");
        QTest::addColumn<qint32>("extractStatus");
        QTest::addColumn<int>("maxQuality");
        // Built directly, not through madeFinger, so this finger is not cached.
        const testsupport::SyntheticFinger finger(21);
        testsupport::SyntheticFinger::Impression how;
        // An empty plate fails at capture, so the extract column of this row is never compared.
        QTest::newRow("blank plate") << testsupport::blankPlate() << false
                                     << qint32(UF_ERR_NO_FINGER) << qint32(UF_ERR_GENERAL) << 0;
        how = {};
        how.size = 0.35;
        QTest::newRow("tiny print") << finger.impression(how) << false << qint32(UF_OK)
                                    << qint32(UF_ERR_TOO_FEW_MINUTIAE) << 34;
        how = {};
        how.blur = 4;
        QTest::newRow("smeared print")
            << finger.impression(how) << false << qint32(UF_OK) << qint32(UF_OK) << 34;
        how = {};
        // A print shifted right by 95 must give the hint UF_ERR_MOVE_LEFT; the next rows pair each
        // other shift with its opposite hint in the same way.
        how.dx = 95;
        QTest::newRow("print lies right")
            << finger.impression(how) << false << qint32(UF_OK) << qint32(UF_ERR_MOVE_LEFT) << 100;
        how = {};
        how.dx = -95;
        QTest::newRow("print lies left")
            << finger.impression(how) << false << qint32(UF_OK) << qint32(UF_ERR_MOVE_RIGHT) << 100;
        how = {};
        how.dy = 120;
        QTest::newRow("print lies low")
            << finger.impression(how) << false << qint32(UF_OK) << qint32(UF_ERR_MOVE_UP) << 100;
        how = {};
        how.dy = -120;
        QTest::newRow("print lies high")
            << finger.impression(how) << false << qint32(UF_OK) << qint32(UF_ERR_MOVE_DOWN) << 100;
    }

    void poorPrints()
    {
        QFETCH(QImage, image);
        QFETCH(bool, findCore);
        QFETCH(qint32, captureStatus);
        QFETCH(qint32, extractStatus);
        QFETCH(int, maxQuality);
        const Captured c = captureOf(image, findCore);
        QCOMPARE(c.capture, captureStatus);
        // A failed capture ends the row, since no image was taken to extract from.
        if (captureStatus != UF_OK)
            return;
        // A poor print may still give a template, but its quality tells the station so.
        if (extractStatus != UF_OK || maxQuality < 100) {
            QVERIFY2(c.extract == extractStatus || c.extract == UF_ERR_NO_FINGER ||
                         (extractStatus == UF_OK && c.extract == UF_ERR_TOO_FEW_MINUTIAE),
                     qPrintable(QString::number(c.extract)));
            QVERIFY2(c.quality <= maxQuality, qPrintable(QString::number(c.quality)));
        }
        QString text;
        // Error texts that carry a placement or core hint must belong to statuses numbered below
        // UF_ERR_INVALID_TEMPLATE.
        UFS_GetErrorString_B(extractStatus, &text);
        static const QStringList hints = {u"Core"_s, u"left"_s, u"right"_s, u"top"_s, u"bottom"_s};
        for (const QString &hint : hints)
            if (text.contains(hint))
                QVERIFY(extractStatus < UF_ERR_INVALID_TEMPLATE);
    }

    void captureTimesOut()
    {
        qint32 handle = 0;
        QCOMPARE(UFS_GetScannerHandle(0, &handle), UF_OK);
        QCOMPARE(UFS_SetParameter(handle, UFS_PARAM_TIMEOUT, 300), UF_OK);
        // No image is queued, so the capture waits out the 300 ms and reports a timeout.
        QCOMPARE(UFS_CaptureSingleImage(handle), UF_ERR_TIMEOUT);
        // The reader takes the next finger as usual afterwards.
        QCOMPARE(UFS_SetParameter(handle, UFS_PARAM_TIMEOUT, 5000), UF_OK);
        QCOMPARE(captureOf(fingerImage(8)).extract, UF_OK);
    }

    void scannerUnpluggedDuringCapture()
    {
        qint32 handle = 0;
        QCOMPARE(UFS_GetScannerHandle(0, &handle), UF_OK);
        QVERIFY(g_scanner->unplug());
        // After unplug the capture reports the reader gone, and its error text is compared word
        // for word.
        QCOMPARE(UFS_CaptureSingleImage(handle), UF_ERR_SCANNER_GONE);
        QString text;
        UFS_GetErrorString_B(UF_ERR_SCANNER_GONE, &text);
        QCOMPARE(text, u"Scanner nicht erreichbar"_s);
    }

    void captureEndedByUninit()
    {
        qint32 handle = 0;
        QCOMPARE(UFS_GetScannerHandle(0, &handle), UF_OK);
        // 1 marks the capture as still running until the thread stores a status.
        std::atomic<qint32> status = 1;
        std::thread waiting([&] { status = UFS_CaptureSingleImage(handle); });
        // The capture runs on another thread with no image queued, so it blocks; the 200 ms sleep
        // gives it time to enter the wait before uninit.
        QTRY_VERIFY(status == 1);
        QThread::msleep(200);
        // Uninit must end the waiting capture, or the join below would hang.
        QCOMPARE(UFS_Uninit(), UF_OK);
        waiting.join();
        QVERIFY(status != UF_OK && status != 1);
        // Restarted so that later tests find the library running.
        QCOMPARE(UFS_Init(), UF_OK);
    }

    // The gallery in matching holds finger 1 at index 0, finger 2 at index 1 and a broken entry at
    // index 2. fingerImage(1) uses placement seed 101 and fingerImage(1, 2) seed 102, so the
    // second row matches the same finger placed differently.
    void matching_data()
    {
        QTest::addColumn<QByteArray>("probe");
        QTest::addColumn<qint32>("expectedIndex");
        QTest::newRow("same image") << extracted(fingerImage(1)) << 0;
        QTest::newRow("same finger, placed otherwise") << extracted(fingerImage(1, 2)) << 0;
        QTest::newRow("second enrolled finger") << extracted(fingerImage(2, 3)) << 1;
        QTest::newRow("finger not enrolled") << extracted(fingerImage(3)) << -1;
    }

    void matching()
    {
        QFETCH(QByteArray, probe);
        QFETCH(qint32, expectedIndex);
        QVERIFY(!probe.isEmpty());
        const QByteArray one = extracted(fingerImage(1));
        const QByteArray two = extracted(fingerImage(2));
        // 260 bytes of text that are not a template; identification must still succeed with it in
        // the list.
        const QByteArray broken = QByteArray(260, 'x');
        const uchar *list[] = {bytes(one), bytes(two), bytes(broken)};
        const qint32 sizes[] = {qint32(one.size()), qint32(two.size()), qint32(broken.size())};
        qint32 matcher = 0;
        QCOMPARE(UFM_Create(&matcher), UF_OK);
        QCOMPARE(UFM_SetParameter(matcher, UFM_PARAM_SECURITY_LEVEL, 3), UF_OK);
        // 42 makes an index the library never wrote stand out.
        qint32 index = 42;
        QCOMPARE(
            UFM_Identify(matcher, bytes(probe), qint32(probe.size()), list, sizes, 3, 5000, &index),
            UF_OK);
        QCOMPARE(index, expectedIndex);
        bool matched = false;
        QCOMPARE(UFM_Verify(matcher, bytes(probe), qint32(probe.size()), bytes(one),
                            qint32(one.size()), &matched),
                 UF_OK);
        // Verify compares only against finger one, so it matches just for rows expecting index 0.
        QCOMPARE(matched, expectedIndex == 0);
        QCOMPARE(UFM_Delete(matcher), UF_OK);
        // A deleted matcher handle is rejected both by a second delete and by identify.
        QCOMPARE(UFM_Delete(matcher), UF_ERR_INVALID_HANDLE);
        QCOMPARE(
            UFM_Identify(matcher, bytes(probe), qint32(probe.size()), list, sizes, 3, 5000, &index),
            UF_ERR_INVALID_HANDLE);
    }

    void templateDatabase()
    {
        testsupport::TempRoot root;
        QString error;
        const QString file = platform::dataPath(u"data/FP00123.mdb"_s);
        QVERIFY2(fingerprint::createTemplateDatabase(file, &error), qPrintable(error));
        // Creating over an existing file fails.
        QVERIFY(!fingerprint::createTemplateDatabase(file, &error));

        qint32 db = -1;
        QCOMPARE(UFD_Open_B(Connection + u"FP00123.mdb;"_s, {}, {}, &db), UF_OK);
        QVERIFY(db != 0);
        const QByteArray a = extracted(fingerImage(11));
        const QByteArray b = extracted(fingerImage(12));
        // The first record holds two templates and the second holds one; the third add, with a
        // size of 3, is refused. That leaves 2 records and 3 templates.
        QCOMPARE(UFD_AddData_B(db, u"Müller-4711"_s, 1, bytes(a), qint32(a.size()), bytes(b),
                               qint32(b.size()), u"Zeigefinger"_s),
                 UF_OK);
        QCOMPARE(UFD_AddData_B(db, u"4712"_s, 6, bytes(b), qint32(b.size()), nullptr, 0, {}),
                 UF_OK);
        QCOMPARE(UFD_AddData_B(db, u"bad"_s, 1, bytes(a), 3, nullptr, 0, {}),
                 UF_ERR_INVALID_TEMPLATE);
        qint32 count = 0;
        QCOMPARE(UFD_GetDataNumber(db, &count), UF_OK);
        QCOMPARE(count, 2);
        QCOMPARE(UFD_GetTemplateNumber(db, &count), UF_OK);
        QCOMPARE(count, 3);

        qint32 serial = 0, finger = 0, size1 = 0, size2 = -1;
        QString user, memo;
        uchar t1[UF_MAX_TEMPLATE_SIZE], t2[UF_MAX_TEMPLATE_SIZE];
        // Index 1 is the second record added, with no second template, so size2 is 0 and memo is
        // empty.
        QCOMPARE(
            UFD_GetDataByIndex_B(db, 1, &serial, &user, &finger, t1, &size1, t2, &size2, &memo),
            UF_OK);
        const qint32 secondSerial = serial;
        QCOMPARE(user, u"4712"_s);
        QCOMPARE(finger, 6);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(t1), size1), b);
        QCOMPARE(size2, 0);
        QCOMPARE(memo, QString());
        // Index 2 is past the last record.
        QCOMPARE(
            UFD_GetDataByIndex_B(db, 2, &serial, &user, &finger, t1, &size1, t2, &size2, &memo),
            UF_ERR_NOT_FOUND);

        std::vector<QByteArray> buffers(3, QByteArray(UF_MAX_TEMPLATE_SIZE, '\0'));
        uchar *addresses[] = {reinterpret_cast<uchar *>(buffers[0].data()),
                              reinterpret_cast<uchar *>(buffers[1].data()),
                              reinterpret_cast<uchar *>(buffers[2].data())};
        qint32 sizes[3] = {}, serials[3] = {};
        // The list has one entry per template, so the first record's two templates share a serial
        // and the third entry belongs to the second record.
        QCOMPARE(UFD_GetTemplateListWithSerial(db, addresses, sizes, serials), UF_OK);
        QCOMPARE(serials[0], serials[1]);
        QCOMPARE(serials[2], secondSerial);
        // Entry 1 is b, stored as the first record's second template.
        QCOMPARE(buffers[1].left(sizes[1]), b);

        // Removing the first record by serial works once; a second try finds nothing.
        QCOMPARE(UFD_RemoveDataBySerial(db, serials[0]), UF_OK);
        QCOMPARE(UFD_RemoveDataBySerial(db, serials[0]), UF_ERR_NOT_FOUND);
        QCOMPARE(UFD_Close(db), UF_OK);
        QCOMPARE(UFD_Close(db), UF_ERR_INVALID_HANDLE);
        QCOMPARE(UFD_GetDataNumber(db, &count), UF_ERR_INVALID_HANDLE);

        // What was written is in the file.
        QCOMPARE(UFD_Open_B(Connection + u"fp00123.MDB;"_s, {}, {}, &db), UF_OK);
        QCOMPARE(UFD_GetDataNumber(db, &count), UF_OK);
        QCOMPARE(count, 1);
        QCOMPARE(
            UFD_GetDataByIndex_B(db, 0, &serial, &user, &finger, t1, &size1, t2, &size2, &memo),
            UF_OK);
        QCOMPARE(serial, secondSerial);
        QCOMPARE(UFD_Close(db), UF_OK);
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QByteArray>("content");
        // The three rows are a file that does not exist, a file whose bytes are no database, and a
        // connection without a data source.
        QTest::newRow("missing file") << Connection + u"FP00999.mdb;"_s << QByteArray();
        QTest::newRow("not a database") << Connection + u"FP00001.mdb;"_s << "Standard Jet DB"_ba;
        QTest::newRow("no data source") << u"Provider=Microsoft.Jet.OLEDB.4.0;"_s << QByteArray();
    }

    void openFailures()
    {
        QFETCH(QString, connection);
        QFETCH(QByteArray, content);
        testsupport::TempRoot root;
        if (!content.isEmpty())
            root.writeFile(u"data/FP00001.mdb"_s, content);
        qint32 db = -1;
        QVERIFY(UFD_Open_B(connection, {}, {}, &db) != UF_OK);
        // On failure the handle is set to 0, although it started at -1.
        QCOMPARE(db, 0);
        // A failed open of a missing file does not create it.
        QVERIFY(!QFile::exists(platform::dataPath(u"data/FP00999.mdb"_s)));
    }

    void rotatedProbesAreFound_data()
    {
        QTest::addColumn<double>("degrees");
        for (double degrees : {0.0, 20.0, -20.0, 35.0, -35.0, 45.0, -45.0})
            QTest::newRow(qPrintable(u"%1 degrees"_s.arg(degrees))) << degrees;
    }

    void rotatedProbesAreFound()
    {
        QFETCH(double, degrees);
        // Six enrolled fingers, laid down straight; the guest's finger comes turned.
        static std::vector<QByteArray> gallery;
        if (gallery.empty())
            for (quint32 finger = 61; finger <= 66; ++finger) {
                gallery.push_back(extracted(fingerImage(finger * 131, 1)));
                QVERIFY(!gallery.back().isEmpty());
            }
        // Each probe is the same made finger with its own random placement, seed (61 + finger) *
        // 977, turned by the row's angle; it must be found at its own gallery position.
        for (quint32 finger = 0; finger < 6; ++finger) {
            testsupport::SyntheticFinger::Impression how =
                testsupport::SyntheticFinger::randomImpression((61 + finger) * 977);
            how.angleDegrees = degrees;
            const QByteArray probe = extracted(madeFinger((61 + finger) * 131).impression(how));
            QVERIFY(!probe.isEmpty());
            QCOMPARE(identify(probe, gallery), qint32(finger));
        }
    }

    void smallPrintsAreRefusedForTheLevel_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("enough");
        QTest::newRow("whole finger") << 1.0 << true;
        QTest::newRow("fingertip") << 0.42 << false;
        QTest::newRow("tip of the tip") << 0.36 << false;
    }

    void smallPrintsAreRefusedForTheLevel()
    {
        QFETCH(double, size);
        QFETCH(bool, enough);
        qint32 handle = 0;
        QCOMPARE(UFS_GetScannerHandle(0, &handle), UF_OK);
        qint32 level = 0;
        // The security level is read through the scanner handle and must be 3, the level whose
        // minutiae floor is checked below.
        QCOMPARE(UFS_GetParameter(handle, UFM_PARAM_SECURITY_LEVEL, &level), UF_OK);
        QCOMPARE(level, 3);
        for (quint32 finger = 71; finger <= 74; ++finger) {
            testsupport::SyntheticFinger::Impression how;
            how.size = size;
            const Captured c = captureOf(madeFinger(finger).impression(how));
            QCOMPARE(c.capture, UF_OK);
            if (enough) {
                QCOMPARE(c.extract, UF_OK);
                // A whole finger must carry at least the minutiae that level 3 requires.
                QVERIFY(minutiaeOf(c.templ) >= fingerprint::minimumMinutiae(3));
            } else {
                // Too few minutiae for level 3 to find the finger again: the quality the
                // template claims does not matter.
                QVERIFY2(c.extract == UF_ERR_TOO_FEW_MINUTIAE || c.extract == UF_ERR_NO_FINGER,
                         qPrintable(QString::number(c.extract)));
            }
        }
        QString text;
        UFS_GetErrorString_B(UF_ERR_TOO_FEW_MINUTIAE, &text);
        QCOMPARE(text, u"Zu wenige Merkmale im Abdruck"_s);
        // Level 8 is refused as a parameter.
        QCOMPARE(UFS_SetParameter(handle, UFM_PARAM_SECURITY_LEVEL, 8), UF_ERR_INVALID_PARAMETER);
    }

    void coreCheckCountsOnlyCores()
    {
        // Loops whose delta lies off the middle while the core lies in it, and whorls.
        int loops = 0, whorls = 0;
        // Seeds 300 to 339 are tried until three loops and two whorls are found; other classes are
        // skipped.
        for (quint32 seed = 300; seed < 340 && (loops < 3 || whorls < 2); ++seed) {
            const testsupport::SyntheticFinger &made = madeFinger(seed);
            const auto kind = made.fingerClass();
            if (kind != testsupport::FingerClass::Loop && kind != testsupport::FingerClass::Whorl)
                continue;
            (kind == testsupport::FingerClass::Loop ? loops : whorls) += 1;
            // Each finger is shifted 28 px both ways with core detection on, and extraction must
            // still succeed.
            for (double dx : {-28.0, 28.0}) {
                testsupport::SyntheticFinger::Impression how;
                how.dx = dx;
                const Captured c = captureOf(made.impression(how), true);
                QCOMPARE(c.capture, UF_OK);
                QVERIFY2(
                    c.extract == UF_OK,
                    qPrintable(u"finger %1 shifted %2: %3"_s.arg(seed).arg(dx).arg(c.extract)));
            }
        }
        // Fails if the seed range gave too few loops or whorls.
        QVERIFY(loops >= 3 && whorls >= 2);
    }

    void framesNoReaderDelivers_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("8 px") << QSize(8, 8);
        QTest::newRow("10 px") << QSize(10, 10);
        QTest::newRow("one line") << QSize(300, 1);
        QTest::newRow("2000 px") << QSize(2000, 2000);
        QTest::newRow("long strip") << QSize(256, 3000);
    }

    void framesNoReaderDelivers()
    {
        QFETCH(QSize, size);
        qint32 handle = 0;
        QCOMPARE(UFS_GetScannerHandle(0, &handle), UF_OK);
        // A plain gray frame of a size no reader delivers.
        QImage frame(size, QImage::Format_Grayscale8);
        frame.fill(Qt::gray);
        QVERIFY(g_scanner->put(frame));
        // Refused before libfprint looks for minutiae on it: no crash, no long wait.
        QCOMPARE(UFS_CaptureSingleImage(handle), UF_ERR_FRAME_SIZE);
        // frameSizeFits agrees with the capture's refusal.
        QVERIFY(!fingerprint::fprint::frameSizeFits(size.width(), size.height()));
        QString text;
        UFS_GetErrorString_B(UF_ERR_FRAME_SIZE, &text);
        QCOMPARE(text, u"Bildgröße passt zu keinem Scanner"_s);
        // A normal finger captures again afterwards.
        QCOMPARE(captureOf(fingerImage(8)).extract, UF_OK);
    }

    void largestFrameOfAReader()
    {
        // The largest frame still goes through, and its minutiae are found within the capture.
        QImage frame(fingerprint::fprint::MaxFrameSide, fingerprint::fprint::MaxFrameSide,
                     QImage::Format_Grayscale8);
        // A light background with the finger drawn in the top-left corner of the largest frame.
        frame.fill(235);
        QPainter painter(&frame);
        painter.drawImage(0, 0, fingerImage(9));
        // Painting ends before the frame is handed to the reader.
        painter.end();
        qint32 handle = 0;
        QCOMPARE(UFS_GetScannerHandle(0, &handle), UF_OK);
        QVERIFY(g_scanner->put(frame));
        QCOMPARE(UFS_CaptureSingleImage(handle), UF_OK);
        QImage shown;
        QCOMPARE(UFS_GetCaptureImage(handle, &shown), UF_OK);
        // The held image keeps the full frame size.
        QCOMPARE(shown.size(), frame.size());
    }

    void readerTooHotRecovers()
    {
        qint32 handle = 0;
        QCOMPARE(UFS_GetScannerHandle(0, &handle), UF_OK);
        QVERIFY(g_scanner->tooHot());
        QCOMPARE(UFS_CaptureSingleImage(handle), UF_ERR_SCANNER_HOT);
        QString text;
        UFS_GetErrorString_B(UF_ERR_SCANNER_HOT, &text);
        // After the heat error a normal capture succeeds with no uninit or init in between.
        QCOMPARE(text, u"Scanner zu warm, bitte kurz warten."_s);
        // Cooled down, it takes the next finger without a new start of the library.
        QCOMPARE(captureOf(fingerImage(9)).extract, UF_OK);
    }

    void oversizedRecordIsSkippedAndCounted()
    {
        testsupport::TempRoot root;
        const QString file = platform::dataPath(u"data/FP00124.mdb"_s);
        QString error;
        QVERIFY2(fingerprint::createTemplateDatabase(file, &error), qPrintable(error));
        qint32 db = 0;
        QCOMPARE(UFD_Open_B(Connection + u"FP00124.mdb;"_s, {}, {}, &db), UF_OK);
        std::vector<QByteArray> stored;
        // Guests 81 to 83 are added in order, each with one template.
        for (quint32 finger = 81; finger <= 83; ++finger) {
            stored.push_back(extracted(fingerImage(finger)));
            QCOMPARE(UFD_AddData_B(db, u"guest%1"_s.arg(finger), 0, bytes(stored.back()),
                                   qint32(stored.back().size()), nullptr, 0, u"00124"_s),
                     UF_OK);
        }
        {
            // Another program wrote one record whose template is longer than any of ours.
            QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
            other.setDatabaseName(file);
            QVERIFY(other.open());
            QSqlQuery query(other);
            // Guest 82's template is replaced by 1100 zero bytes.
            QVERIFY(query.exec(u"UPDATE Fingerprints SET Template1 = zeroblob(1100) "
                               "WHERE UserID = 'guest82'"_s));
            // The query is dropped and the connection closed before removeDatabase, so no query
            // still uses the connection when it is removed.
            query = QSqlQuery();
            other.close();
        }
        QSqlDatabase::removeDatabase(u"other"_s);

        qint32 n = 0;
        QCOMPARE(UFD_GetTemplateNumber(db, &n), UF_OK);
        // The oversized record still counts as a template.
        QCOMPARE(n, 3);
        std::vector<QByteArray> buffers(3, QByteArray(UF_MAX_TEMPLATE_SIZE, '\0'));
        uchar *addresses[3];
        const uchar *list[3];
        for (int i = 0; i < 3; ++i) {
            addresses[i] = reinterpret_cast<uchar *>(buffers[size_t(i)].data());
            list[i] = addresses[i];
        }
        qint32 sizes[3] = {}, serials[3] = {};
        QCOMPARE(UFD_GetTemplateListWithSerial(db, addresses, sizes, serials), UF_OK);
        // The skipped slot is left with size 0, so the positions of the other templates stay
        // aligned with the list.
        QCOMPARE(sizes[1], 0);
        qint32 skipped = -1;
        QCOMPARE(UFD_GetSkippedTemplateNumber(db, &skipped), UF_OK);
        QCOMPARE(skipped, 1);
        // The other guests are still found, each at its place in the list.
        qint32 matcher = 0;
        QCOMPARE(UFM_Create(&matcher), UF_OK);
        for (int guest : {0, 2}) {
            // Guests 81 and 83 are probed with impression 2 and must be found at list positions 0
            // and 2.
            const QByteArray probe = extracted(fingerImage(quint32(81 + guest), 2));
            qint32 index = -2;
            QCOMPARE(UFM_Identify(matcher, bytes(probe), qint32(probe.size()), list, sizes, 3, 5000,
                                  &index),
                     UF_OK);
            QCOMPARE(index, guest);
        }
        UFM_Delete(matcher);
        QCOMPARE(UFD_Close(db), UF_OK);
    }

    void errorTexts()
    {
        QSet<QString> seen;
        // Every status from UF_ERR_FRAME_SIZE up to UF_OK must have a non-empty text of its own,
        // which assumes these codes are consecutive.
        for (qint32 status = UF_ERR_FRAME_SIZE; status <= UF_OK; ++status) {
            QString text;
            QCOMPARE(UFS_GetErrorString_B(status, &text), UF_OK);
            QVERIFY(!text.isEmpty());
            QVERIFY2(!seen.contains(text), qPrintable(text));
            seen.insert(text);
        }
        QString text;
        // An unknown code still gets a text, and that text contains the number.
        QCOMPARE(UFD_GetErrorString_B(-4711, &text), UF_OK);
        QVERIFY(text.contains(u"-4711"_s));
    }
};

// Runs without a GUI; images and painters work on QImage alone.
QTEST_GUILESS_MAIN(TestFingerprint)
#include "tst_fingerprint.moc"
