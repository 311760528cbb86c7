/*
 * Tests the webcam photo functions against a WebcamDouble that hands back a fixed frame, each test
 * inside a TempRoot so that wc.ini and the kept photo land in a scratch folder. The flow under
 * test has two steps. takeWebcamPhoto captures a frame, brings it to the wc.ini size, writes
 * wc.ini and keeps the photo at the temporary path. fileWebcamPhoto then stores that photo in a
 * photo folder as <key>.jpg. readWebcamSize is checked on its own against a table of ini texts,
 * and the failure cases check that nothing is written and that the kept photo survives.
 */
#include "devices/Webcam.h"
#include "platform/WinPath.h"
#include "tests/support/StationPhotos.h"
#include "tests/support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::StationPhotos;
using devices::WebcamDouble;

namespace {

// Builds a solid-colour RGB32 frame, so a test can check the photo's size and a pixel's colour
// after scaling and JPEG coding.
QImage frameOf(int width, int height, Qt::GlobalColor colour = Qt::red)
{
    QImage frame(width, height, QImage::Format_RGB32);
    frame.fill(colour);
    return frame;
}

// Turns the program-side path of the kept photo into a host path, so QFile and QImage can look at
// it.
QString tempPhoto()
{
    return platform::hostPath(QString::fromUtf16(devices::WebcamTempPhoto));
}

} // namespace

class TestWebcam : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With no wc.ini, a wrong section, a non-number, or an out-of-range 0 or 99999, the result is
    // 320 x 240. Each key falls back on its own, so "only w" gives 160 x 240. 319.6 rounds to 320,
    // and "400px" is read by its leading number as 400.
    void sizeFromIni_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("no wc.ini") << QByteArray() << QSize(320, 240);
        QTest::newRow("both keys") << "[Format]\r\nw=640\r\nh=480\r\n"_ba << QSize(640, 480);
        QTest::newRow("only w") << "[Format]\r\nw=160\r\n"_ba << QSize(160, 240);
        QTest::newRow("other section") << "[Other]\r\nw=640\r\nh=480\r\n"_ba << QSize(320, 240);
        QTest::newRow("fraction rounded")
            << "[Format]\r\nw=319.6\r\nh=240\r\n"_ba << QSize(320, 240);
        QTest::newRow("leading number") << "[Format]\r\nw=400px\r\nh=300\r\n"_ba << QSize(400, 300);
        QTest::newRow("not a number") << "[Format]\r\nw=abc\r\nh=\r\n"_ba << QSize(320, 240);
        QTest::newRow("zero and huge") << "[Format]\r\nw=0\r\nh=99999\r\n"_ba << QSize(320, 240);
    }
    void sizeFromIni()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QSize, expected);
        testsupport::TempRoot root;
        // A null row means no wc.ini at all, which differs from an empty file.
        if (!ini.isNull())
            root.writeFile(u"wc.ini"_s, ini);
        QCOMPARE(devices::readWebcamSize(), expected);
    }

    // A 640 x 360 frame with 160 x 120 configured: both the returned image and the kept file come
    // out 160 x 120.
    void photoTakenAtConfiguredSizeAndFiled()
    {
        testsupport::TempRoot root;
        root.writeFile(u"wc.ini"_s, "[Format]\r\nw=160\r\nh=120\r\n"_ba);
        const StationPhotos photos(root);
        WebcamDouble camera(frameOf(640, 360));

        QString error;
        const QImage photo = devices::takeWebcamPhoto(camera, &error);
        QVERIFY2(!photo.isNull(), qPrintable(error));
        QCOMPARE(photo.size(), QSize(160, 120));
        QCOMPARE(QImage(tempPhoto()).size(), QSize(160, 120));
        // wc.ini is written back byte for byte the same, CRLF line ends included.
        QCOMPARE(root.readFile(u"wc.ini"_s), "[Format]\r\nw=160\r\nh=120\r\n"_ba);

        QVERIFY2(devices::fileWebcamPhoto(photos.station(), u"AB12CD"_s, &error),
                 qPrintable(error));
        const QImage filed(QDir(photos.path()).filePath(u"AB12CD.jpg"_s));
        QCOMPARE(filed.size(), QSize(160, 120));
        // The centre of the red frame stays red through the JPEG coding.
        QVERIFY(qRed(filed.pixel(80, 60)) > 200 && qGreen(filed.pixel(80, 60)) < 60);
        // A successful filing removes the kept photo.
        QVERIFY(!QFile::exists(tempPhoto()));
    }

    // Without wc.ini, a 1280 x 720 frame comes out at the 320 x 240 default, and wc.ini is created
    // holding that size.
    void firstPhotoWritesDefaults()
    {
        testsupport::TempRoot root;
        WebcamDouble camera(frameOf(1280, 720));
        QString error;
        const QImage photo = devices::takeWebcamPhoto(camera, &error);
        QVERIFY2(!photo.isNull(), qPrintable(error));
        QCOMPARE(photo.size(), QSize(320, 240));
        QCOMPARE(root.readFile(u"wc.ini"_s), "[Format]\r\nw=320\r\nh=240\r\n"_ba);
        // Writing back the size it read keeps the next window the same: no creeping growth.
        QVERIFY(!devices::takeWebcamPhoto(camera, &error).isNull());
        QCOMPARE(devices::readWebcamSize(), QSize(320, 240));
    }

    // A file already at K1.jpg, here not even an image, is replaced by the new 320 x 240 photo.
    void photoReplacesOlderPhotoOfTheKey()
    {
        testsupport::TempRoot root;
        const StationPhotos photos(root);
        const QString target = QDir(photos.path()).filePath(u"K1.jpg"_s);
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old photo");
        old.close();

        WebcamDouble camera(frameOf(320, 240, Qt::blue));
        QString error;
        QVERIFY(!devices::takeWebcamPhoto(camera, &error).isNull());
        QVERIFY2(devices::fileWebcamPhoto(photos.station(), u"K1"_s, &error), qPrintable(error));
        QCOMPARE(QImage(target).size(), QSize(320, 240));
    }

    // The drive path "c:\fotos" maps onto the TempRoot's root, so the photo appears at
    // root/fotos/X9.jpg.
    void photoInDriveCFolder()
    {
        testsupport::TempRoot root;
        QVERIFY(QDir().mkpath(root.root() + u"/fotos"_s));
        WebcamDouble camera(frameOf(320, 240));
        QString error;
        QVERIFY(!devices::takeWebcamPhoto(camera, &error).isNull());
        QVERIFY2(devices::fileWebcamPhoto(u"c:\\fotos"_s, u"X9"_s, &error), qPrintable(error));
        QVERIFY(QFile::exists(root.root() + u"/fotos/X9.jpg"_s));
    }

    // These keys are empty, or would leave the photo folder through "..", a backslash or slash
    // separator, or a drive prefix.
    void unsafeKeyRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty key") << QString();
        QTest::newRow("parent folder") << u".."_s;
        QTest::newRow("backslash path") << u"..\\..\\evil"_s;
        QTest::newRow("slash path") << u"sub/evil"_s;
        QTest::newRow("drive") << u"c:evil"_s;
    }
    void unsafeKeyRefused()
    {
        QFETCH(QString, key);
        testsupport::TempRoot root;
        const StationPhotos photos(root);
        WebcamDouble camera(frameOf(320, 240));
        QString error;
        QVERIFY(!devices::takeWebcamPhoto(camera, &error).isNull());

        QVERIFY(!devices::fileWebcamPhoto(photos.station(), key, &error));
        QVERIFY(!error.isEmpty());
        // Nothing may be written, neither in the photo folder nor as a .jpg in its parent.
        QVERIFY(QDir(photos.path()).isEmpty());
        QVERIFY(QDir(photos.path() + u"/.."_s).entryList({u"*.jpg"_s}).isEmpty());
        // The kept photo stays for a second try.
        QVERIFY(QFile::exists(tempPhoto()));
    }

    // An absent camera gives NoCameraText, and a failed capture passes its own message through
    // unchanged. A present camera that returns a null frame is also reported as NoCameraText.
    void noPhotoWhenCameraFails_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QImage>("frame");
        QTest::addColumn<QString>("expectedError");
        const QString noCamera = QString::fromUtf16(devices::NoCameraText);
        QTest::newRow("no camera") << false << QString() << frameOf(320, 240) << noCamera;
        QTest::newRow("capture fails")
            << true << u"Kamera belegt"_s << frameOf(320, 240) << u"Kamera belegt"_s;
        QTest::newRow("empty frame") << true << QString() << QImage() << noCamera;
    }
    void noPhotoWhenCameraFails()
    {
        QFETCH(bool, present);
        QFETCH(QString, failure);
        QFETCH(QImage, frame);
        QFETCH(QString, expectedError);
        testsupport::TempRoot root;
        WebcamDouble camera(frame);
        camera.present = present;
        camera.failure = failure;

        QString error;
        QVERIFY(devices::takeWebcamPhoto(camera, &error).isNull());
        QCOMPARE(error, expectedError);
        // A failed capture leaves neither a kept photo nor a wc.ini behind.
        QVERIFY(!QFile::exists(tempPhoto()));
        QVERIFY(!QFile::exists(root.file(u"wc.ini"_s)));
    }

    // Filing before any photo was taken fails with a message and writes nothing.
    void filingWithoutPhotoFails()
    {
        testsupport::TempRoot root;
        const StationPhotos photos(root);
        QString error;
        QVERIFY(!devices::fileWebcamPhoto(photos.station(), u"K1"_s, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QDir(photos.path()).isEmpty());
    }

    // A host-absolute folder is not taken as a photo folder: the error starts with "Fotoordner
    // nicht gefunden" and nothing is written there.
    void hostFolderIsNoPhotoFolder()
    {
        testsupport::TempRoot root;
        QTemporaryDir host;
        WebcamDouble camera(frameOf(320, 240));
        QString error;
        QVERIFY(!devices::takeWebcamPhoto(camera, &error).isNull());
        QVERIFY(!devices::fileWebcamPhoto(host.path(), u"K1"_s, &error));
        QVERIFY2(error.startsWith(u"Fotoordner nicht gefunden"_s), qPrintable(error));
        QVERIFY(QDir(host.path()).isEmpty());
        QVERIFY(QFile::exists(tempPhoto())); // kept for a second try
    }

    // A subfolder of the station folder that does not exist makes the save fail with "nicht
    // gespeichert", and the photo is kept.
    void missingPhotoFolderKeepsPhoto()
    {
        testsupport::TempRoot root;
        const StationPhotos photos(root);
        WebcamDouble camera(frameOf(320, 240));
        QString error;
        QVERIFY(!devices::takeWebcamPhoto(camera, &error).isNull());
        QVERIFY(!devices::fileWebcamPhoto(photos.station() + u"\\missing"_s, u"K1"_s, &error));
        QVERIFY(error.contains(u"nicht gespeichert"_s));
        QVERIFY(QFile::exists(tempPhoto()));
    }
};

// A QCoreApplication is enough here because the tests use only QImage and files, with no widgets.
QTEST_GUILESS_MAIN(TestWebcam)
#include "tst_webcam.moc"
