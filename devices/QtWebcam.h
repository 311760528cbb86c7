#pragma once

#include "devices/Webcam.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QObject>

#include <memory>

namespace devices {

// The first video input of the system through QtMultimedia.
class QtWebcam : public QObject, public Webcam {
    Q_OBJECT
public:
    explicit QtWebcam(QObject *parent = nullptr);
    ~QtWebcam() override;

    bool available() override;
    // Waits at most `WaitMs` for the camera to be ready and as long again for the frame.
    QImage capture(QString *error) override;
    void setPreview(QObject *videoOutput) override;
    void stop();

    static constexpr int WaitMs = 5000;

private:
    bool ensureCamera();
    bool start(QString *error);

    std::unique_ptr<QCamera> m_camera;
    QImageCapture m_imageCapture;
    QMediaCaptureSession m_session;
};

} // namespace devices
