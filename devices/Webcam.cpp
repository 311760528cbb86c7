/*
 * Takes one webcam photo, fits it to the capture size kept in the ini file, keeps it as a
 * temporary JPEG and later files it under a guest's key. takeWebcamPhoto reads the size through
 * readWebcamSize, crops the camera frame with fitted, writes the temporary file and then stores
 * the size back with writeWebcamSize. fileWebcamPhoto needs a successful take before it, as it
 * copies that temporary file and then removes it. WebcamDouble gives scripted frames or failures
 * and counts each capture.
 */
#include "devices/Webcam.h"

#include "platform/DurableFile.h"

#include "platform/IniFile.h"
#include "platform/WinPath.h"
#include "register/SearchHit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace devices {

namespace {

// Upper bound of a side read from the ini file; a larger value falls back to the default.
constexpr int MaxSide = 4096;

// A null `error` is allowed, and the text is then dropped.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Only the leading number counts, so "320px" still reads as 320.
int sideFrom(const QString &text, int fallback)
{
    const QString t = text.trimmed();
    qsizetype end = 0;
    // Takes the run of digits and dots from the start: "320px" gives "320", while "abc" gives an
    // empty text and "1.2.3" a text that fails to convert, both ending in the fallback.
    while (end < t.size() && (t.at(end).isDigit() || t.at(end) == u'.'))
        ++end;
    bool ok = false;
    const double value = t.left(end).toDouble(&ok);
    if (!ok)
        return fallback;
    // Rounds to the nearest whole side: "12.6" gives 13, while "0.4" rounds to 0 and "4096.6" to
    // 4097, both outside 1 to 4096 and so the fallback.
    const long rounded = std::lround(value);
    return (rounded < 1 || rounded > MaxSide) ? fallback : int(rounded);
}

QImage fitted(const QImage &frame, QSize size)
{
    // Scales so the target is covered, then cuts the centre: an 800x400 frame for 320x240 becomes
    // 480x240 and is cut from x 80, y 0. RGB32 drops any alpha before the JPEG.
    const QImage scaled =
        frame.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int x = (scaled.width() - size.width()) / 2;
    const int y = (scaled.height() - size.height()) / 2;
    return scaled.copy(x, y, size.width(), size.height()).convertToFormat(QImage::Format_RGB32);
}

} // namespace

QImage WebcamDouble::capture(QString *error)
{
    // Counts every call, failing ones included. A missing camera is tested before the failure
    // text.
    ++captures;
    if (!present) {
        setError(error, QString::fromUtf16(NoCameraText));
        return {};
    }
    if (!failure.isEmpty()) {
        setError(error, failure);
        return {};
    }
    return frame;
}

QSize readWebcamSize()
{
    const QString file = QString::fromUtf16(WebcamIniFile);
    const int w =
        sideFrom(platform::readIni(file, u"Format"_s, u"w"_s, u"320"_s), DefaultWebcamSize.width());
    const int h = sideFrom(platform::readIni(file, u"Format"_s, u"h"_s, u"240"_s),
                           DefaultWebcamSize.height());
    return {w, h};
}

bool writeWebcamSize(QSize size, QString *error)
{
    const QString file = QString::fromUtf16(WebcamIniFile);
    if (!platform::writeIni(file, u"Format"_s, u"w"_s, QString::number(size.width())) ||
        !platform::writeIni(file, u"Format"_s, u"h"_s, QString::number(size.height()))) {
        setError(error, u"Die Bildgröße konnte nicht in \"wc.ini\" gespeichert werden."_s);
        return false;
    }
    return true;
}

QImage takeWebcamPhoto(Webcam &camera, QString *error)
{
    if (!camera.available()) {
        setError(error, QString::fromUtf16(NoCameraText));
        return {};
    }
    QString reason;
    const QImage frame = camera.capture(&reason);
    if (frame.isNull()) {
        setError(error, reason.isEmpty() ? QString::fromUtf16(NoCameraText) : reason);
        return {};
    }
    const QSize size = readWebcamSize();
    const QImage photo = fitted(frame, size);

    // The JPEG is built in memory first, so the file on disk is only ever replaced by a complete
    // image.
    const QString tempPath = platform::hostPath(QString::fromUtf16(WebcamTempPhoto));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QString why;
    if (!buffer.open(QIODevice::WriteOnly) || !photo.save(&buffer, "JPG", WebcamJpegQuality) ||
        !platform::writeFileAtomically(tempPath, jpeg, &why)) {
        setError(error, u"Speicherung des Bildes fehlgeschlagen: %1"_s.arg(why));
        return {};
    }
    // The size the photo was taken at is the size the next capture window opens with.
    if (!writeWebcamSize(photo.size(), error))
        return {};
    return photo;
}

bool fileWebcamPhoto(const QString &photoFolder, const QString &key, QString *error)
{
    const QString target = guestregister::photoFilePath(photoFolder, key, error);
    if (target.isEmpty())
        return false;
    const QString tempPath = platform::hostPath(QString::fromUtf16(WebcamTempPhoto));
    QFile temp(tempPath);
    if (!temp.open(QIODevice::ReadOnly)) {
        setError(error, u"Es liegt kein Bild zum Speichern vor."_s);
        return false;
    }
    const QByteArray jpeg = temp.readAll();
    temp.close();

    // The photo folder is the staff's choice: a missing one is not made up here.
    platform::AtomicFile out(target, platform::AtomicFile::MissingFolder::Fail);
    if (QString why; !out.open(&why) || !out.write(jpeg, &why) || !out.commit(&why)) {
        setError(error, u"Das Foto konnte nicht gespeichert werden: %1"_s.arg(why));
        return false;
    }
    // Clears a read-only state of the temporary file so that its removal does not fail on it.
    temp.setPermissions(temp.permissions() | QFileDevice::WriteOwner);
    if (!temp.remove()) {
        setError(error,
                 u"Das Foto ist gespeichert, aber \"pictemp.jpg\" ließ sich nicht löschen."_s);
        return false;
    }
    return true;
}

} // namespace devices
