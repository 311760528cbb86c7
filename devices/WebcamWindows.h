#pragma once

#include "devices/Webcam.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

namespace devices {

class WebcamPicture;

// The guest whose photo is taken: IdCode, surname and first names of the record at the time
// the window opens, and the photo folder the photo is filed in.
struct WebcamGuest {
    QString IdCode;
    QString surname;
    QString firstNames;
    QString photoFolder;
};

// The capture window: live preview, "Bild machen" directly or through the five-second
// self-timer; closes itself after 300 seconds without a photo.
class WebcamCapture : public QWidget {
    Q_OBJECT
public:
    WebcamCapture(std::unique_ptr<Webcam> camera, const WebcamGuest &guest,
                  QWidget *owner = nullptr);
    ~WebcamCapture() override;

    // Opens the window with the system's camera, not modal, owned by `owner`; it deletes
    // itself when closed.
    static WebcamCapture *open(QWidget *owner, const WebcamGuest &guest);

    static constexpr int LogoffSeconds = 300;
    static constexpr int SelfTimerSeconds = 5;

    void cmdsave_Click();
    void selbst_Click();
    void setend_Click();
    void Timer1_Timer();
    void Timer3_Timer();

    WebcamPicture *pictureWindow() const { return m_picture; }
    // Why the camera gives no picture; empty while it works (or was not tried yet).
    QString lastError() const { return m_lastError; }
    QWidget *preview() const { return m_preview; }

    std::array<QLabel *, 3> Data{};
    QLabel *Label6 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *logoffTimer = nullptr;
    QLabel *zaehler = nullptr;
    QPushButton *cmdsave = nullptr;
    QPushButton *selbst = nullptr;
    QPushButton *setend = nullptr;
    QTimer Timer1;
    QTimer Timer3;

Q_SIGNALS:
    // The camera failed (`error` says why) or, with an empty text, gave a photo again.
    void cameraProblem(const QString &error);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showCameraProblem(const QString &error);

    std::unique_ptr<Webcam> m_camera;
    QWidget *m_preview = nullptr;
    WebcamGuest m_guest;
    QPointer<WebcamPicture> m_picture;
    QString m_lastError;
};

// The picture window: the new photo and "Bild speichern".
class WebcamPicture : public QWidget {
    Q_OBJECT
public:
    WebcamPicture(const QImage &photo, const WebcamGuest &guest, QWidget *owner);

    void showPhoto(const QImage &photo);
    void cmdsave_Click();
    void setend_Click();

    QLabel *Picture1 = nullptr;
    QLabel *meldung = nullptr;
    QPushButton *cmdsave = nullptr;
    QPushButton *setend = nullptr;

private:
    WebcamGuest m_guest;
};

} // namespace devices
