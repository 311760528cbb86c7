#pragma once

#include "devices/EntranceDevices.h"
#include "platform/HttpClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>

class QThread;

// The hall's network camera system, reached over plain HTTP. One request gives the current
// picture of one channel as JPEG:
//
//   GET http://<CGIP>:<CGP2>/snapshot.jpg?channel=<index>&user=<CGUser>&pwd=<CGpwd>
//
// `index` counts the cameras from 0 (camera number 1 is channel 0). The values are sent as
// typed, with only what would break the request percent-encoded. The reply is the picture
// (status 2xx, body starting with the JPEG marker FF D8 FF); anything else is no picture.
// CGP1 and CGP3 are kept with the settings but the picture request needs no further port.
namespace devices {

// A snapshot request blocks the user interface, so it gets a short bound of its own.
inline constexpr int CameraTimeoutMs = 2000;

// The camera settings of the settings page, as typed.
struct CameraSettings {
    QString address;                              // `CGIP`: address of the camera system
    QString port1 = QStringLiteral("80");         // `CGP1`: kept, not used
    QString picturePort = QStringLiteral("4550"); // `CGP2`: port of the picture requests
    QString port3 = QStringLiteral("5550");       // `CGP3`: kept, not used
    QString camera = QStringLiteral("1"); // `CGCam`: camera shown after connecting (1 to 32)
    QString user;                         // `CGUser`
    QString password;                     // `CGpwd`
};

// A camera's answer taken as a picture. Bytes count only when they are a whole JPEG file (every
// segment complete, a frame and a scan, the end marker) that decodes: a body that merely starts
// like one (a cut transfer, a camera handing out garbage) is no picture.
struct CameraPicture {
    QByteArray jpeg;
    QImage image;
    QString fault; // what follows "Kamera liefert " when the bytes are no picture

    bool ok() const { return fault.isEmpty(); }
};
CameraPicture readCameraPicture(const QByteArray &bytes);

// The picture request for channel `index` (0 upward); empty, with the reason, when the
// address is empty or holds characters no host name has, or the port is no number 1 to 65535.
QByteArray cameraSnapshotUrl(const CameraSettings &settings, int index, QString *error);

class HttpNetworkCamera : public NetworkCamera {
public:
    HttpNetworkCamera() = default;

    // `ConnectNetworkCamera`: takes the settings, selects the channel of CGCam and asks for
    // one picture. Connected when a JPEG came back; otherwise not connected and the reason.
    bool connect(const CameraSettings &settings, QString *error);
    void disconnect();

    bool connected() const override { return m_connected; }
    // The current picture of the selected channel; empty when not connected, on no answer, a
    // status other than 2xx or a body that is no whole JPEG picture (the reason in lastError()).
    QByteArray currentJpeg() override;

    // `SwitchLiveCamera`: shows camera number `cameraNumber` (the slot's `Cam(i)` text, 1 to
    // 32) from now on. Refused, with the channel unchanged, when not connected or the text is
    // no such number.
    bool switchToCamera(const QString &cameraNumber, QString *error);

    // The picture request of the camera chosen by the settings connect() was given last, also
    // while not connected: a probe in the background tries it. Empty when none can be built.
    QByteArray probeUrl() const;
    // A probe from probeUrl() brought a picture: connected from now on.
    void probeAnswered(const QByteArray &jpeg);

    int channel() const { return m_channel; }
    // The request currentJpeg() sends now; empty when not connected.
    QByteArray snapshotUrl() const;
    QString lastError() const { return m_lastError; }
    // How the last request failed at the transport; None when it got an answer.
    platform::HttpFailure lastFailure() const { return m_lastFailure; }

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }

    // Fetches one picture the way currentJpeg() does, for a request built beforehand (safe on
    // any thread: it touches no camera state); `image` gets the picture decoded.
    static QByteArray fetchJpeg(const QByteArray &url, int timeoutMs, QString *error,
                                platform::HttpFailure *failure = nullptr, QImage *image = nullptr);

private:
    CameraSettings m_settings;
    bool m_connected = false;
    int m_channel = 0;
    int m_timeoutMs = CameraTimeoutMs;
    QString m_lastError;
    platform::HttpFailure m_lastFailure = platform::HttpFailure::None;
};

// The camera number of a text ("1" to "32", blanks around allowed) as channel index 0 to 31;
// -1 for anything else.
int cameraChannelIndex(const QString &cameraNumber);

// "c:\snapshot\" + year, month, day, hour, minute, second without leading zeros + "snap.jpg".
QString snapshotFileName(const QDateTime &moment);

struct SnapshotResult {
    bool ok = false;
    QString path;    // the Windows path written, e.g. "c:\snapshot\201477953snap.jpg" (or tried)
    QByteArray jpeg; // the picture written
    QImage picture;  // the picture decoded
    QString error;   // "<file>: <reason>" when the picture was not stored
};

// `TakeAdmissionSnapshot` without the window: fetches the camera's picture and writes it into
// c:\snapshot under the name of `moment`. Nothing is written when the camera is not connected
// or gives no picture (bytes that do not decode are none). A name already taken (a second admission
// within the same second, or two moments whose digits run together alike) is not overwritten: "_2",
// "_3", ... go before "snap.jpg". The file is complete when the call returns.
SnapshotResult takeAdmissionSnapshot(NetworkCamera &camera, const QDateTime &moment);
// Its second half, for a picture fetched beforehand (in the background).
SnapshotResult storeAdmissionSnapshot(const QByteArray &jpeg, const QDateTime &moment);
SnapshotResult storeAdmissionSnapshot(const CameraPicture &picture, const QDateTime &moment);

// The strip of the last five snapshots, newest first: `newest` goes in front, the others move
// on by one and the path in the last place is dropped (its file stays).
void shiftSnapshotStrip(std::array<QString, 5> &lp, const QString &newest);

// A simple live view: every `intervalMs` the camera's current picture is fetched and decoded on
// a worker thread (the user interface never waits for it) and handed out by `picture`; bytes
// that do not decode count as a fetch without picture. A tick while a fetch still runs is
// skipped. The channel follows the camera's switches. A camera that stops
// answering is reported by `stalled` once `StallFailures` fetches in a row brought no picture;
// the next picture is handed out as ever.
class LivePictureFeed : public QObject {
    Q_OBJECT

public:
    static constexpr int StallFailures = 3;

    explicit LivePictureFeed(HttpNetworkCamera &camera, QObject *parent = nullptr);
    // Waits for a running fetch (at most the camera's bound).
    ~LivePictureFeed() override;

    void start(int intervalMs = 1000);
    void stop();
    bool running() const { return m_timer.isActive(); }
    // Starts one fetch now unless one runs or the camera is not connected; true when started.
    bool refreshNow();
    // Fetches in a row that brought no picture.
    int failuresInRow() const { return m_failures; }

Q_SIGNALS:
    void picture(const QByteArray &jpeg, const QImage &image);
    void failed(const QString &error);
    // The StallFailures-th failure in a row, with its reason; once until a picture comes.
    void stalled(const QString &error);

private:
    HttpNetworkCamera &m_camera;
    QTimer m_timer;
    QThread *m_worker = nullptr;
    int m_failures = 0;
};

} // namespace devices
