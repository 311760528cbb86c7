/*
 * Tests the WebcamCapture window, built on a WebcamDouble and a guest record that carries the id
 * code, two name fields and the photo folder. Buttons are driven by mouse or key clicks, while
 * timer slots such as Timer1_Timer and Timer3_Timer are called by hand after their timers are
 * stopped. A click on cmdsave captures and opens a picture window at the wc.ini size, and that
 * window's own cmdsave files <IdCode>.jpg and closes it. Camera problems show in Label8 above the
 * hidden preview and are signalled through cameraProblem. WebcamCapture::open keeps one window per
 * owner.
 */
#include "devices/QtWebcam.h"
#include "devices/WebcamWindows.h"
#include "platform/WinPath.h"
#include "tests/support/StationPhotos.h"
#include "tests/support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using devices::WebcamCapture;
using devices::WebcamDouble;
using testsupport::StationPhotos;

namespace {

// The window takes ownership of the double, so the raw pointer handed out lets the test still
// switch present or failure, or read captures, after the move.
std::unique_ptr<WebcamDouble> cameraWith(int width, int height, WebcamDouble **raw)
{
    QImage frame(width, height, QImage::Format_RGB32);
    frame.fill(Qt::green);
    auto camera = std::make_unique<WebcamDouble>(frame);
    *raw = camera.get();
    return camera;
}

// Builds a guest with id code AB12CD, two name fields and the given photo folder.
devices::WebcamGuest guestIn(const QString &folder)
{
    return {u"AB12CD"_s, u"Muster"_s, u"Max"_s, folder};
}

} // namespace

class TestWebcamWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A 640 x 480 frame with no wc.ini is shown at the 320 x 240 default. Saving in the picture
    // window files AB12CD.jpg and closes that window, while the capture window stays open. The
    // auto-logoff counter starts at 300.
    void photoShownAndSaved()
    {
        testsupport::TempRoot root;
        const StationPhotos photos(root);
        WebcamDouble *camera = nullptr;
        WebcamCapture window(cameraWith(640, 480, &camera), guestIn(photos.station()));
        window.show();
        QCOMPARE(window.windowTitle(), u"TARVELO Picture Capture"_s);
        QCOMPARE(window.Data[0]->text(), u"AB12CD"_s);
        QCOMPARE(window.logoffTimer->text(), u"300"_s);

        QTest::mouseClick(window.cmdsave, Qt::LeftButton);
        auto *picture = window.pictureWindow();
        QVERIFY(picture);
        QVERIFY(picture->isVisible());
        QCOMPARE(picture->Picture1->pixmap().size(), QSize(320, 240));

        QTest::mouseClick(picture->cmdsave, Qt::LeftButton);
        QVERIFY(QFile::exists(QDir(photos.path()).filePath(u"AB12CD.jpg"_s)));
        // The picture window is gone only once the event loop has run, hence QTRY.
        QTRY_VERIFY(!window.pictureWindow());
        QVERIFY(window.isVisible());
    }

    // The camera disappears after construction, so the click itself finds it missing: the button
    // hides and Label8 shows the message.
    void noCameraHidesButton()
    {
        testsupport::TempRoot root;
        const StationPhotos photos(root);
        WebcamDouble *camera = nullptr;
        WebcamCapture window(cameraWith(320, 240, &camera), guestIn(photos.station()));
        camera->present = false;
        window.show();
        QTest::mouseClick(window.cmdsave, Qt::LeftButton);
        QVERIFY(!window.cmdsave->isVisible());
        QVERIFY(window.Label8->isVisible());
        QCOMPARE(window.Label8->text(), u"Sorry - keine Kamera gefunden."_s);
        // It stands above the black preview, where it can be read.
        QCOMPARE(window.childAt(window.Label8->geometry().center()), window.Label8);
        QVERIFY(!window.pictureWindow());
        QVERIFY(QDir(photos.path()).isEmpty());
    }

    // The camera is missing from the start, so the message already replaces the preview when the
    // window is shown. The label covers the preview's centre.
    void noCameraDeviceIsSaidAtOnce()
    {
        testsupport::TempRoot root;
        const StationPhotos photos(root);
        WebcamDouble *camera = nullptr;
        auto absent = cameraWith(320, 240, &camera);
        camera->present = false;
        WebcamCapture window(std::move(absent), guestIn(photos.station()));
        QSignalSpy problems(&window, &WebcamCapture::cameraProblem);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // In place of the black preview, before any click.
        QVERIFY(window.Label8->isVisible());
        QCOMPARE(window.Label8->text(), u"Sorry - keine Kamera gefunden."_s);
        QVERIFY(!window.preview()->isVisible());
        QCOMPARE(window.lastError(), u"Sorry - keine Kamera gefunden."_s);
        QVERIFY(window.Label8->geometry().contains(window.preview()->geometry().center()));
        // "Bild machen" fails where the staff look, and the window stays.
        QTest::mouseClick(window.cmdsave, Qt::LeftButton);
        QVERIFY(window.isVisible());
        QVERIFY(!window.cmdsave->isVisible());
        QVERIFY(window.Label8->isVisible());
        // From before show until after the click there is exactly one cameraProblem, and it
        // carries the message.
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.first().first().toString(), u"Sorry - keine Kamera gefunden."_s);
        QVERIFY(!window.pictureWindow());
    }

    // Missing at show but present at the click: the capture works, the label hides, the preview
    // returns and lastError is cleared. The single cameraProblem carries an empty text.
    void cameraBackAfterAFailureShowsItsPicture()
    {
        testsupport::TempRoot root;
        const StationPhotos photos(root);
        WebcamDouble *camera = nullptr;
        auto absent = cameraWith(320, 240, &camera);
        camera->present = false;
        WebcamCapture window(std::move(absent), guestIn(photos.station()));
        QSignalSpy problems(&window, &WebcamCapture::cameraProblem);
        window.show();
        // The camera is plugged in before the first click.
        camera->present = true;
        QTest::mouseClick(window.cmdsave, Qt::LeftButton);
        QVERIFY(window.pictureWindow());
        QVERIFY(!window.Label8->isVisible());
        QVERIFY(window.preview()->isVisible());
        QVERIFY(window.lastError().isEmpty());
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems.first().first().toString().isEmpty());
    }

    // The capture's own reason follows the no-camera sentence on a new line. A Space key press
    // works the button just as a click does.
    void captureFailureNamesItsReason()
    {
        testsupport::TempRoot root;
        const StationPhotos photos(root);
        WebcamDouble *camera = nullptr;
        WebcamCapture window(cameraWith(320, 240, &camera), guestIn(photos.station()));
        window.show();
        QVERIFY(!window.Label8->isVisible());
        camera->failure = u"Die Kamera meldet sich nicht."_s;
        QTest::keyClick(window.cmdsave, Qt::Key_Space);
        QVERIFY(window.Label8->isVisible());
        QVERIFY(!window.preview()->isVisible());
        QCOMPARE(window.Label8->text(),
                 u"Sorry - keine Kamera gefunden.\nDie Kamera meldet sich nicht."_s);
    }

    // The rows cover no wc.ini (320 x 240), a 160 x 120 frame and a 640 x 480 frame.
    void headerControlsDoNotOverlap_data()
    {
        QTest::addColumn<QByteArray>("size"); // wc.ini [Format] w and h; empty: none
        QTest::newRow("first use: 320 x 240") << QByteArray();
        QTest::newRow("small frame") << "w=160\r\nh=120\r\n"_ba;
        QTest::newRow("wide frame") << "w=640\r\nh=480\r\n"_ba;
    }

    // For each frame size, every header control stays inside the window. Starting the self-timer
    // makes zaehler visible, and stopping Timer1 freezes its countdown.
    void headerControlsDoNotOverlap()
    {
        QFETCH(QByteArray, size);
        testsupport::TempRoot root;
        if (!size.isEmpty())
            root.writeFile(u"wc.ini"_s, "[Format]\r\n"_ba + size);
        const StationPhotos photos(root);
        WebcamDouble *camera = nullptr;
        WebcamCapture window(cameraWith(320, 240, &camera), guestIn(photos.station()));
        window.show();
        window.selbst_Click(); // the self-timer's countdown shows too
        window.Timer1.stop();
        const QList<QWidget *> header{window.cmdsave, window.selbst, window.zaehler,
                                      window.logoffTimer, window.setend};
        // Only pairs where both controls are visible are checked for overlap.
        for (QWidget *a : header) {
            QVERIFY2(window.rect().contains(a->geometry()), qPrintable(a->objectName()));
            for (QWidget *b : header) {
                if (a != b && a->isVisible() && b->isVisible())
                    QVERIFY2(!a->geometry().intersects(b->geometry()),
                             a->metaObject()->className());
            }
        }
        // Its whole text is readable.
        QVERIFY(window.logoffTimer->width() >=
                window.logoffTimer->fontMetrics().horizontalAdvance(window.logoffTimer->text()));
    }

    // The self-timer disables cmdsave and shows zaehler. Ticks one to four capture nothing, and
    // the fifth captures once, enables the button again, hides the counter and opens the picture
    // window.
    void selfTimerTakesPhotoOnFifthTick()
    {
        testsupport::TempRoot root;
        const StationPhotos photos(root);
        WebcamDouble *camera = nullptr;
        WebcamCapture window(cameraWith(320, 240, &camera), guestIn(photos.station()));
        window.show();
        QTest::mouseClick(window.selbst, Qt::LeftButton);
        QVERIFY(!window.cmdsave->isEnabled());
        QVERIFY(window.zaehler->isVisible());
        window.Timer1.stop(); // the ticks are driven by hand
        for (int tick = 1; tick < 5; ++tick) {
            window.Timer1_Timer();
            QCOMPARE(camera->captures, 0);
        }
        window.Timer1_Timer();
        QCOMPARE(camera->captures, 1);
        QVERIFY(window.cmdsave->isEnabled());
        QVERIFY(!window.zaehler->isVisible());
        // The counter reads 5 again, ready for the next run.
        QCOMPARE(window.zaehler->text(), u"5"_s);
        QVERIFY(window.pictureWindow());
    }

    // This runs only where no video input exists. The real QtWebcam reports itself unavailable,
    // with NoCameraText. A window from open without an owner shows Label8 after a save, and after
    // setend it deletes itself, which the QPointer sees.
    void systemCameraAbsentGivesError()
    {
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        testsupport::TempRoot root;
        devices::QtWebcam camera;
        QVERIFY(!camera.available());
        QString error;
        QVERIFY(camera.capture(&error).isNull());
        QCOMPARE(error, QString::fromUtf16(devices::NoCameraText));

        const StationPhotos photos(root);
        WebcamCapture *window = WebcamCapture::open(nullptr, guestIn(photos.station()));
        QPointer<WebcamCapture> guard(window);
        window->cmdsave_Click();
        QVERIFY(window->Label8->isVisible());
        window->setend_Click();
        QTRY_VERIFY(!guard);
    }

    // For the same guest, open returns the window that is already open. A guest with another
    // IdCode gets the old window deleted first, so the camera is free, and then gets a new one.
    void oneCaptureWindowAtATime()
    {
        testsupport::TempRoot root;
        QTemporaryDir photos;
        QWidget owner;
        owner.show();
        WebcamCapture *first = WebcamCapture::open(&owner, guestIn(photos.path()));
        // A second click for the same guest brings the open window forward.
        QCOMPARE(WebcamCapture::open(&owner, guestIn(photos.path())), first);
        QCOMPARE(owner.findChildren<WebcamCapture *>().size(), 1);
        // Another guest's click closes it: its camera is free for the new window.
        QPointer<WebcamCapture> old(first);
        devices::WebcamGuest other = guestIn(photos.path());
        other.IdCode = u"ZZ99"_s;
        WebcamCapture *second = WebcamCapture::open(&owner, other);
        QVERIFY(!old);
        QCOMPARE(owner.findChildren<WebcamCapture *>(), QList<WebcamCapture *>{second});
        QCOMPARE(second->Data[0]->text(), u"ZZ99"_s);
        // Escape closes it as its button does.
        second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(second));
        QTest::keyClick(second, Qt::Key_Escape);
        // The window is deleted later, so the check waits for the event loop.
        QTRY_VERIFY(owner.findChildren<WebcamCapture *>().isEmpty());
    }

    // logoffTimer holds the seconds left. Set to 2, the first Timer3 tick leaves 1 and the window
    // stays, and the second reaches 0 and closes it along with the picture window.
    void autoCloseTakesPictureWindowAlong()
    {
        testsupport::TempRoot root;
        const StationPhotos photos(root);
        WebcamDouble *camera = nullptr;
        WebcamCapture window(cameraWith(320, 240, &camera), guestIn(photos.station()));
        window.show();
        window.cmdsave_Click();
        QVERIFY(window.pictureWindow() && window.pictureWindow()->isVisible());
        window.logoffTimer->setText(u"2"_s);
        window.Timer3_Timer();
        QVERIFY(window.isVisible());
        window.Timer3_Timer();
        QVERIFY(!window.isVisible());
        QTRY_VERIFY(!window.pictureWindow());
    }
};

// A QApplication is needed because the tests show widgets.
QTEST_MAIN(TestWebcamWindow)
#include "tst_webcamwindow.moc"
