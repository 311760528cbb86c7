// The network camera that was away at the settings load.
#include "app/cMain.h"

#include "devices/HttpNetworkCamera.h"
#include "platform/BackgroundHttp.h"

#include <QLabel>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// One minute, which matches the "jede Minute" in the notice.
constexpr int CameraRetryMs = 60 * 1000;
const QString CameraNotice = u"camera"_s;
} // namespace

// Creates the retry timer on the first call. Later calls restart it.
void cMain::cameraAway(const QString &error)
{
    setNotice(CameraNotice, u"Kamera nicht erreichbar: "_s + error +
                                u" – Live-Bild und Snapshots fehlen, neuer Versuch jede Minute."_s);
    showNoLivePicture(true);
    if (!m_cameraRetry) {
        m_cameraRetry = new QTimer(this);
        m_cameraRetry->setObjectName(u"cameraRetry"_s);
        m_cameraRetry->setInterval(CameraRetryMs);
        connect(m_cameraRetry, &QTimer::timeout, this, &cMain::retryCamera);
    }
    m_cameraRetry->start();
}

// Ends both the away state and the stalled state, and hides the overlay.
void cMain::cameraFound()
{
    if (m_cameraRetry)
        m_cameraRetry->stop();
    m_cameraStalled = false;
    clearNotice(CameraNotice);
    showNoLivePicture(false);
}

// Only a connected camera that stops answering counts as stalled. cameraAway and retryCamera
// handle one that never connected.
void cMain::cameraStalled(const QString &error)
{
    // A camera away since the start has its own notice and retry.
    if (!m_camera->connected())
        return;
    m_cameraStalled = true;
    setNotice(CameraNotice, error + u" – kein Live-Bild, Einlässe ohne Snapshot."_s);
    showNoLivePicture(true);
}

void cMain::cameraAnswers()
{
    // Does nothing unless the camera is stalled, so an away-camera notice is left alone.
    if (!m_cameraStalled)
        return;
    m_cameraStalled = false;
    clearNotice(CameraNotice);
    showNoLivePicture(false);
}

void cMain::showNoLivePicture(bool shown)
{
    m_noLivePicture->setVisible(shown);
    // Raised so the overlay sits above its sibling widgets.
    if (shown)
        m_noLivePicture->raise();
}

void cMain::retryCamera()
{
    // Already connected, for example by another path, so the retry ends here.
    if (m_camera->connected()) {
        cameraFound();
        return;
    }
    const QByteArray url = m_camera->probeUrl();
    if (url.isEmpty())
        return; // the settings make no request: the notice names why
    platform::httpGetInBackground(url, m_camera->timeoutMs(), platform::CameraImageMaxBytes, this,
                                  [this](const platform::HttpResult &reply) {
                                      // Bad replies are ignored, and the timer keeps probing.
                                      if (!reply.good())
                                          return;
                                      // Only a whole picture connects.
                                      m_camera->probeAnswered(reply.body);
                                      if (m_camera->connected())
                                          cameraFound();
                                  });
}

void cMain::webcamProblem(const QString &error)
{
    // An empty error gives empty text rather than a bare "Webcam: " prefix.
    setNotice(u"webcam"_s, error.isEmpty() ? QString() : u"Webcam: "_s + error);
}
