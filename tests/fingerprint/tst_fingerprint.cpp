#include "fingerprint/UFLibrary.h"
#include "fingerprint/UFScanners.h"
#include "platform/WinPath.h"
#include "tests/support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A finger stand-in: 4 x 4 pixel blocks of random brightness from the seed.
QImage fingerImage(quint32 seed, int brightness = 0, int noise = 0)
{
    QRandomGenerator blocks(seed);
    QRandomGenerator jitter(seed + 1000);
    QImage image(64, 64, QImage::Format_Grayscale8);
    for (int by = 0; by < 16; ++by)
        for (int bx = 0; bx < 16; ++bx) {
            const int value = int(blocks.bounded(40, 216));
            for (int y = by * 4; y < by * 4 + 4; ++y)
                for (int x = bx * 4; x < bx * 4 + 4; ++x) {
                    const int wobble = noise ? int(jitter.bounded(2 * noise + 1)) - noise : 0;
                    image.scanLine(y)[x] = uchar(std::clamp(value + brightness + wobble, 0, 255));
                }
        }
    return image;
}

QByteArray extracted(const QImage &image)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(u"SN1"_s);
    image.save(dir.filePath(u"SN1/a.png"_s));
    fingerprint::setScannerFolder(dir.path());
    QByteArray templ(UF_MAX_TEMPLATE_SIZE, '\0');
    qint32 handle = 0, size = 0, quality = 0;
    if (UFS_Init() != UF_OK || UFS_GetScannerHandle(0, &handle) != UF_OK ||
        UFS_CaptureSingleImage(handle) != UF_OK ||
        UFS_Extract(handle, reinterpret_cast<uchar *>(templ.data()), &size, &quality) != UF_OK)
        templ.clear();
    else
        templ.truncate(size);
    UFS_Uninit();
    fingerprint::setScannerFolder({});
    return templ;
}

const uchar *bytes(const QByteArray &a)
{
    return reinterpret_cast<const uchar *>(a.constData());
}

const QString Connection =
    u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\ProgramData\\Vantro\\tarvelo\\data\\"_s;

} // namespace

class TestFingerprint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        UFS_Uninit();
        fingerprint::setScannerFolder({});
    }

    void initAndUninitStatuses()
    {
        QTemporaryDir dir;
        fingerprint::setScannerFolder(dir.filePath(u"none"_s));
        qint32 count = -1;
        QCOMPARE(UFS_Uninit(), UF_ERR_NOT_INITIALIZED);
        QCOMPARE(UFS_GetScannerNumber(&count), UF_ERR_NOT_INITIALIZED);
        QCOMPARE(UFS_Init(), UF_OK);
        QCOMPARE(UFS_GetScannerNumber(&count), UF_OK);
        QCOMPARE(count, 0); // no scanner folder: nothing plugged in
        qint32 handle = 0;
        QCOMPARE(UFS_GetScannerHandle(0, &handle), UF_ERR_INVALID_PARAMETER);
        QCOMPARE(UFS_Uninit(), UF_OK);
        QCOMPARE(UFS_Uninit(), UF_ERR_NOT_INITIALIZED);
    }

    void scannerSerialsFromFolder()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(u"SN0000987654"_s);
        QDir(dir.path()).mkpath(u"SN0000123456"_s);
        QFile(dir.filePath(u"not-a-scanner.txt"_s)).open(QIODevice::WriteOnly);
        fingerprint::setScannerFolder(dir.path());
        QCOMPARE(UFS_Init(), UF_OK);
        qint32 count = 0;
        QCOMPARE(UFS_GetScannerNumber(&count), UF_OK);
        QCOMPARE(count, 2);
        QStringList serials;
        for (qint32 i = 0; i < count; ++i) {
            qint32 handle = 0;
            QCOMPARE(UFS_GetScannerHandle(i, &handle), UF_OK);
            QCOMPARE(UFS_SetParameter(handle, UFS_PARAM_TIMEOUT, 5000), UF_OK);
            QCOMPARE(UFS_SetParameter(handle, UFS_PARAM_DETECT_CORE, 1), UF_OK);
            QCOMPARE(UFS_SetTemplateType(handle, UFS_TEMPLATE_TYPE), UF_OK);
            qint32 timeout = 0;
            QCOMPARE(UFS_GetParameter(handle, UFS_PARAM_TIMEOUT, &timeout), UF_OK);
            QCOMPARE(timeout, 5000);
            QString serial;
            QCOMPARE(UFS_GetParameter_B(handle, UFS_PARAM_SERIAL, &serial), UF_OK);
            serials.append(serial);
        }
        QCOMPARE(serials, QStringList({u"SN0000123456"_s, u"SN0000987654"_s}));
        QString text;
        QCOMPARE(UFS_GetParameter_B(99, UFS_PARAM_SERIAL, &text), UF_ERR_INVALID_HANDLE);
        QCOMPARE(UFS_Uninit(), UF_OK);

        fingerprint::UFScanners scanners;
        QString error;
        QCOMPARE(scanners.init(&error), serials);
        QVERIFY(error.isEmpty());
        scanners.uninit();
        QCOMPARE(UFS_GetScannerNumber(&count), UF_ERR_NOT_INITIALIZED);
    }

    void captureAndExtract()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(u"SN1"_s);
        QDir(dir.path()).mkpath(u"SN2"_s);
        QImage blank(64, 64, QImage::Format_Grayscale8);
        blank.fill(200);
        QVERIFY(fingerImage(7).save(dir.filePath(u"SN1/1.png"_s)));
        QVERIFY(blank.save(dir.filePath(u"SN1/2.png"_s)));
        fingerprint::setScannerFolder(dir.path());
        QCOMPARE(UFS_Init(), UF_OK);
        qint32 first = 0, second = 0;
        QCOMPARE(UFS_GetScannerHandle(0, &first), UF_OK);
        QCOMPARE(UFS_GetScannerHandle(1, &second), UF_OK);
        uchar buffer[UF_MAX_TEMPLATE_SIZE];
        qint32 size = 0, quality = 0;
        QCOMPARE(UFS_Extract(first, buffer, &size, &quality), UF_ERR_NO_IMAGE);
        QCOMPARE(UFS_CaptureSingleImage(first), UF_OK);
        QCOMPARE(UFS_Extract(first, buffer, &size, &quality), UF_OK);
        QVERIFY(size > 0 && size <= UF_MAX_TEMPLATE_SIZE);
        QVERIFY(quality > 0 && quality <= 100);
        QImage shown;
        QCOMPARE(UFS_GetCaptureImage(first, &shown), UF_OK);
        QCOMPARE(shown.size(), QSize(64, 64));
        // The next capture takes the next image: an empty plate has no finger.
        QCOMPARE(UFS_CaptureSingleImage(first), UF_OK);
        QCOMPARE(UFS_Extract(first, buffer, &size, &quality), UF_ERR_NO_FINGER);
        QCOMPARE(UFS_ClearCaptureImageBuffer(first), UF_OK);
        QCOMPARE(UFS_Extract(first, buffer, &size, &quality), UF_ERR_NO_IMAGE);
        QCOMPARE(UFS_CaptureSingleImage(second), UF_ERR_NO_IMAGE);
    }

    void matching_data()
    {
        QTest::addColumn<QByteArray>("probe");
        QTest::addColumn<qint32>("expectedIndex");
        QTest::newRow("same image") << extracted(fingerImage(1)) << 0;
        QTest::newRow("same finger, brighter and noisy") << extracted(fingerImage(1, 15, 6)) << 0;
        QTest::newRow("second enrolled finger") << extracted(fingerImage(2)) << 1;
        QTest::newRow("finger not enrolled") << extracted(fingerImage(3)) << -1;
    }

    void matching()
    {
        QFETCH(QByteArray, probe);
        QFETCH(qint32, expectedIndex);
        QVERIFY(!probe.isEmpty());
        const QByteArray one = extracted(fingerImage(1));
        const QByteArray two = extracted(fingerImage(2));
        const QByteArray broken = QByteArray(260, 'x');
        const uchar *list[] = {bytes(one), bytes(two), bytes(broken)};
        const qint32 sizes[] = {qint32(one.size()), qint32(two.size()), qint32(broken.size())};
        qint32 matcher = 0;
        QCOMPARE(UFM_Create(&matcher), UF_OK);
        QCOMPARE(UFM_SetParameter(matcher, UFM_PARAM_SECURITY_LEVEL, 3), UF_OK);
        qint32 index = 42;
        QCOMPARE(
            UFM_Identify(matcher, bytes(probe), qint32(probe.size()), list, sizes, 3, 5000, &index),
            UF_OK);
        QCOMPARE(index, expectedIndex);
        bool matched = false;
        QCOMPARE(UFM_Verify(matcher, bytes(probe), qint32(probe.size()), bytes(one),
                            qint32(one.size()), &matched),
                 UF_OK);
        QCOMPARE(matched, expectedIndex == 0);
        QCOMPARE(UFM_Delete(matcher), UF_OK);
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
        QVERIFY(!fingerprint::createTemplateDatabase(file, &error));

        qint32 db = -1;
        QCOMPARE(UFD_Open_B(Connection + u"FP00123.mdb;"_s, {}, {}, &db), UF_OK);
        QVERIFY(db != 0);
        const QByteArray a = extracted(fingerImage(11));
        const QByteArray b = extracted(fingerImage(12));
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
        QCOMPARE(
            UFD_GetDataByIndex_B(db, 1, &serial, &user, &finger, t1, &size1, t2, &size2, &memo),
            UF_OK);
        const qint32 secondSerial = serial;
        QCOMPARE(user, u"4712"_s);
        QCOMPARE(finger, 6);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(t1), size1), b);
        QCOMPARE(size2, 0);
        QCOMPARE(memo, QString());
        QCOMPARE(
            UFD_GetDataByIndex_B(db, 2, &serial, &user, &finger, t1, &size1, t2, &size2, &memo),
            UF_ERR_NOT_FOUND);

        std::vector<QByteArray> buffers(3, QByteArray(UF_MAX_TEMPLATE_SIZE, '\0'));
        uchar *addresses[] = {reinterpret_cast<uchar *>(buffers[0].data()),
                              reinterpret_cast<uchar *>(buffers[1].data()),
                              reinterpret_cast<uchar *>(buffers[2].data())};
        qint32 sizes[3] = {}, serials[3] = {};
        QCOMPARE(UFD_GetTemplateListWithSerial(db, addresses, sizes, serials), UF_OK);
        QCOMPARE(serials[0], serials[1]);
        QCOMPARE(serials[2], secondSerial);
        QCOMPARE(buffers[1].left(sizes[1]), b);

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
        QCOMPARE(db, 0);
        QVERIFY(!QFile::exists(platform::dataPath(u"data/FP00999.mdb"_s)));
    }

    void errorTexts()
    {
        QSet<QString> seen;
        for (qint32 status = UF_ERR_INVALID_TEMPLATE; status <= UF_OK; ++status) {
            QString text;
            QCOMPARE(UFS_GetErrorString_B(status, &text), UF_OK);
            QVERIFY(!text.isEmpty());
            QVERIFY2(!seen.contains(text), qPrintable(text));
            seen.insert(text);
        }
        QString text;
        QCOMPARE(UFD_GetErrorString_B(-4711, &text), UF_OK);
        QVERIFY(text.contains(u"-4711"_s));
    }
};

QTEST_GUILESS_MAIN(TestFingerprint)
#include "tst_fingerprint.moc"
