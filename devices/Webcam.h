#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

namespace devices {

// The webcam as the photo capture sees it: one frame on request.
class Webcam {
public:
    virtual ~Webcam() = default;
    virtual bool available() = 0;
    // The current frame; a null image with `error` set when none could be taken.
    virtual QImage capture(QString *error) = 0;
    // Shows the live picture in a video output (a QVideoWidget); cameras without one ignore it.
    virtual void setPreview(QObject *videoOutput) { Q_UNUSED(videoOutput) }
};

// Stands in for the camera in tests and on stations without one.
class WebcamDouble : public Webcam {
public:
    explicit WebcamDouble(QImage frame = {}) : frame(std::move(frame)) {}
    bool available() override { return present; }
    QImage capture(QString *error) override;

    QImage frame;        // what the next capture returns
    bool present = true; // false: behaves as a station without a camera
    QString failure;     // set: every capture fails with this text
    int captures = 0;
};

inline constexpr char16_t WebcamIniFile[] = u"c:\\ProgramData\\Vantro\\tarvelo\\wc.ini";
inline constexpr char16_t WebcamTempPhoto[] =
    u"c:\\ProgramData\\Vantro\\tarvelo\\pics\\pictemp.jpg";
inline constexpr int WebcamJpegQuality = 70;
inline constexpr char16_t NoCameraText[] = u"Sorry - keine Kamera gefunden.";
inline constexpr QSize DefaultWebcamSize{320, 240};

// The capture size from wc.ini [Format] w and h ("320" and "240" when missing). A value that
// gives no usable size (not a number, below 1, above 4096) falls back to its default.
QSize readWebcamSize();
bool writeWebcamSize(QSize size, QString *error);

// One photo: the frame of `camera`, cut to the size of wc.ini (scaled to cover it, centred),
// kept as pics\pictemp.jpg (JPEG, quality 70) and its size written back to wc.ini.
// Returns the photo, or a null image with `error` set; nothing is written then.
QImage takeWebcamPhoto(Webcam &camera, QString *error);

// Files the kept photo as <photoFolder>\<key>.jpg (replacing an older photo only once the new
// one is complete) and removes pics\pictemp.jpg. Refuses keys that are no plain file name,
// the empty key included.
bool fileWebcamPhoto(const QString &photoFolder, const QString &key, QString *error);

} // namespace devices
