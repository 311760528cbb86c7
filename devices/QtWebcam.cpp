/*
 * Gives the system's first video input as a preview and as single still pictures. ensureCamera
 * creates the camera once and joins it to a capture session that already holds the image capture,
 * so the preview and capture share one camera. capture() first has start() make the camera ready,
 * then asks for one frame. Each wait runs a local event loop bounded by WaitMs, so events keep
 * being handled, but the call returns only with the answer or at the bound.
 */
#include "devices/QtWebcam.h"

#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace devices {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

QtWebcam::QtWebcam(QObject *parent) : QObject(parent)
{
    // The image capture joins the session once here; the camera joins later, in ensureCamera.
    m_session.setImageCapture(&m_imageCapture);
}

QtWebcam::~QtWebcam()
{
    stop();
}

bool QtWebcam::available()
{
    // The device list is read on every call, so a camera plugged in later counts.
    return !QMediaDevices::videoInputs().isEmpty();
}

void QtWebcam::setPreview(QObject *videoOutput)
{
    // The output is set before the camera starts, so the first frames already reach it.
    m_session.setVideoOutput(videoOutput);
    // No output means the window closes: the camera is released with it.
    if (!videoOutput)
        stop();
    else if (ensureCamera())
        m_camera->start(); // the preview starts without waiting for it
}

void QtWebcam::stop()
{
    if (m_camera)
        m_camera->stop();
}

bool QtWebcam::ensureCamera()
{
    // The camera is created once and kept; later calls reuse it even when the device list has
    // changed since.
    if (m_camera)
        return true;
    const auto inputs = QMediaDevices::videoInputs();
    if (inputs.isEmpty())
        return false;
    // Always the first device: the station offers no choice of camera.
    m_camera = std::make_unique<QCamera>(inputs.first());
    m_session.setCamera(m_camera.get());
    return true;
}

bool QtWebcam::start(QString *error)
{
    if (!ensureCamera()) {
        setError(error, QString::fromUtf16(NoCameraText));
        return false;
    }
    // A camera that is already ready needs no start and no wait.
    if (m_imageCapture.isReadyForCapture())
        return true;

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QString failure;
    // Three things end the wait: the bound, the capture becoming ready, or a camera error whose
    // text is kept. Using the loop as context drops these connections when the loop goes.
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&m_imageCapture, &QImageCapture::readyForCaptureChanged, &loop, [&loop](bool ready) {
        if (ready)
            loop.quit();
    });
    connect(m_camera.get(), &QCamera::errorOccurred, &loop,
            [&loop, &failure](QCamera::Error, const QString &text) {
                failure = text;
                loop.quit();
            });
    m_camera->start();
    // Starting may already make the capture ready or fail before the loop runs. A quit() before
    // exec() has no effect, so without this check the call would wait the whole bound.
    if (!m_imageCapture.isReadyForCapture() && failure.isEmpty()) {
        timeout.start(WaitMs);
        loop.exec();
    }
    if (m_imageCapture.isReadyForCapture())
        return true;
    setError(error, failure.isEmpty() ? u"Die Kamera meldet sich nicht."_s
                                      : u"Kamerafehler: %1"_s.arg(failure));
    return false;
}

QImage QtWebcam::capture(QString *error)
{
    if (!start(error))
        return {};

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QImage frame;
    QString failure;
    // The handlers accept only this request's id, and an error with id -1 that is tied to no
    // request also ends the wait.
    int id = -1;
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&m_imageCapture, &QImageCapture::imageCaptured, &loop,
            [&](int capturedId, const QImage &image) {
                if (capturedId == id) {
                    frame = image;
                    loop.quit();
                }
            });
    connect(&m_imageCapture, &QImageCapture::errorOccurred, &loop,
            [&](int failedId, QImageCapture::Error, const QString &text) {
                if (failedId == id || failedId == -1) {
                    failure = text.isEmpty() ? u"unbekannter Fehler"_s : text;
                    loop.quit();
                }
            });
    id = m_imageCapture.capture();
    // An id of -1 means the request was not taken, so there is nothing to wait for.
    if (id == -1) {
        setError(error, u"Kamerafehler: %1"_s.arg(m_imageCapture.errorString()));
        return {};
    }
    timeout.start(WaitMs);
    loop.exec();
    if (!frame.isNull())
        return frame;
    // With no frame and no error text, the bound ran out.
    setError(error, failure.isEmpty() ? u"Die Kamera hat kein Bild geliefert."_s
                                      : u"Kamerafehler: %1"_s.arg(failure));
    return {};
}

} // namespace devices
