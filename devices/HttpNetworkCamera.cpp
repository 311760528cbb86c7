/*
 * Fetches camera snapshots over HTTP, checks that they are whole JPEG files and stores admission
 * pictures in a snapshot folder. readCameraPicture is the shared check: a walk over the JPEG
 * segments, then a decode when Qt can read JPEG. HttpNetworkCamera holds the settings, channel and
 * last error, and builds snapshot URLs from them for the static fetchJpeg. LivePictureFeed runs
 * that same fetch on a worker thread at each timer tick, one fetch at a time. It reports each
 * picture or failure, and a stall after StallFailures failures in a row.
 */
#include "devices/HttpNetworkCamera.h"

#include "platform/DurableFile.h"

#include "platform/WinPath.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;

namespace devices {
namespace {

constexpr QLatin1StringView SnapSuffix("snap.jpg");

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Only ASCII letters, digits, dots and hyphens pass, so a colon, slash or other character never
// reaches the host part of the URL.
bool validHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                             (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

const QString NoJpeg = u"kein JPEG-Bild"_s;
const QString CutJpeg = u"ein unvollständiges JPEG-Bild"_s;
const QString BrokenJpeg = u"ein beschädigtes JPEG-Bild"_s;

// Walks the segments of a JPEG file up to its end marker; the fault, or empty when whole. A cut
// transfer ends before the end marker; garbage after a JPEG start breaks the segment chain at
// once, since a segment must be followed by the next marker.
QString jpegStructureFault(const QByteArray &bytes)
{
    // The lambda reads without bounds checks, and each use below is preceded by a check against
    // size.
    const auto at = [&bytes](qsizetype i) { return uchar(bytes[i]); };
    const qsizetype size = bytes.size();
    if (size < 2 || at(0) != 0xFF || at(1) != 0xD8)
        return NoJpeg;
    bool frame = false;
    bool scan = false;
    qsizetype pos = 2;
    for (;;) {
        // Running out of bytes before the end marker means a cut transfer.
        if (pos >= size)
            return CutJpeg;
        if (at(pos) != 0xFF)
            return BrokenJpeg;
        while (pos < size && at(pos) == 0xFF) // fill bytes
            ++pos;
        if (pos >= size)
            return CutJpeg;
        const uchar marker = at(pos++);
        // The end marker counts only after both a frame header and a scan were seen.
        if (marker == 0xD9)
            return frame && scan ? QString() : BrokenJpeg;
        // Only the segments a picture has (frames, tables, scans, application data, comments).
        if (marker < 0xC0 && marker != 0x01)
            return BrokenJpeg;
        // A second start marker breaks the file, and so does a frame marker after a scan began.
        // 0xC4 and 0xCC are still allowed after a scan.
        if (marker == 0xD8 ||
            (scan && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC))
            return BrokenJpeg;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a segment
        if (marker >= 0xF0 && marker <= 0xFD)
            return BrokenJpeg;
        // The two-byte big-endian length includes itself, so 2 is the smallest valid value. Bytes
        // 0x00 0x10 move pos 16 bytes on from the length field.
        if (pos + 2 > size)
            return CutJpeg;
        const qsizetype length = (qsizetype(at(pos)) << 8) | at(pos + 1);
        if (length < 2)
            return BrokenJpeg;
        if (pos + length > size)
            return CutJpeg;
        pos += length;
        // Frame markers are 0xC0 to 0xCF except 0xC4, 0xC8 and 0xCC, and one of them must appear
        // before the end marker.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            frame = true;
        if (marker != 0xDA)
            continue;
        // 0xDA begins a scan, whose coded data follows the segment without a length.
        scan = true;
        // The coded data: 0xFF only as a stuffed byte, a restart marker or fill before a marker.
        for (;;) {
            // Two bytes must remain for a possible marker pair. Fewer means the file was cut.
            if (pos + 1 >= size)
                return CutJpeg;
            if (at(pos) != 0xFF) {
                ++pos;
                continue;
            }
            const uchar next = at(pos + 1);
            // 0xFF 0x00 is a stuffed data byte and 0xFF 0xD0 to 0xD7 is a restart marker; both
            // belong to the coded data. Any other marker ends the scan, with pos left on its 0xFF
            // for the outer loop to read.
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                pos += 2;
            else if (next == 0xFF)
                ++pos;
            else
                break;
        }
    }
}

bool canDecodeJpeg()
{
    // Queried once per process, then cached in the static.
    static const bool supported = QImageReader::supportedImageFormats().contains("jpeg");
    return supported;
}

} // namespace

CameraPicture readCameraPicture(const QByteArray &bytes)
{
    CameraPicture picture;
    picture.fault = jpegStructureFault(bytes);
    // A structural fault returns at once, without decoding and without keeping the bytes.
    if (!picture.ok())
        return picture;
    // Without the JPEG reader (a reduced Qt) the whole file is all that can be known.
    if (canDecodeJpeg() && (!picture.image.loadFromData(bytes, "JPG") || picture.image.isNull())) {
        picture.fault = BrokenJpeg;
        return picture;
    }
    picture.jpeg = bytes;
    return picture;
}

int cameraChannelIndex(const QString &cameraNumber)
{
    bool ok = false;
    const int number = cameraNumber.trimmed().toInt(&ok);
    // Camera numbers 1 to 32 map to channels 0 to 31: "7" gives 6, while "0", "33" or "x" give -1.
    return ok && number >= 1 && number <= 32 ? number - 1 : -1;
}

QByteArray cameraSnapshotUrl(const CameraSettings &settings, int index, QString *error)
{
    const QString host = settings.address.trimmed();
    if (!validHost(host)) {
        setError(error, u"Kamera-Adresse ungültig: \"%1\""_s.arg(settings.address));
        return {};
    }
    bool ok = false;
    const int port = settings.picturePort.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        setError(error, u"Kamera-Port ungültig: \"%1\""_s.arg(settings.picturePort));
        return {};
    }
    if (index < 0) {
        setError(error, u"Kamera-Kanal ungültig"_s);
        return {};
    }
    // The channel is the zero-based index, so camera 3 requests channel=2. The user and password
    // go through platform::encodeQueryValue.
    return "http://"_ba + host.toLatin1() + ':' + QByteArray::number(port) +
           "/snapshot.jpg?channel="_ba + QByteArray::number(index) + "&user="_ba +
           platform::encodeQueryValue(settings.user) + "&pwd="_ba +
           platform::encodeQueryValue(settings.password);
}

// Static, and it touches no member, so LivePictureFeed calls it from its worker thread. Bodies are
// capped at platform::CameraImageMaxBytes.
QByteArray HttpNetworkCamera::fetchJpeg(const QByteArray &url, int timeoutMs, QString *error,
                                        platform::HttpFailure *failure, QImage *image)
{
    const platform::HttpResult reply =
        platform::httpGet(url, timeoutMs, platform::CameraImageMaxBytes);
    // The failure kind is copied from the reply whatever the outcome of the checks below.
    if (failure)
        *failure = reply.failure;
    if (!reply.ok) {
        setError(error, u"Kamera antwortet nicht: %1"_s.arg(reply.error));
        return {};
    }
    // reply.ok covers the transport itself, and good() then covers the HTTP status.
    if (!reply.good()) {
        setError(error, u"Kamera antwortet mit Status %1"_s.arg(reply.status));
        return {};
    }
    const CameraPicture picture = readCameraPicture(reply.body);
    if (!picture.ok()) {
        setError(error, u"Kamera liefert "_s + picture.fault);
        return {};
    }
    if (image)
        *image = picture.image;
    return reply.body;
}

bool HttpNetworkCamera::connect(const CameraSettings &settings, QString *error)
{
    // State is reset and the new settings stored before any check, so a failed connect leaves the
    // camera disconnected with those settings kept.
    m_connected = false;
    m_lastFailure = platform::HttpFailure::None;
    m_settings = settings;
    m_channel = cameraChannelIndex(settings.camera);
    QString why;
    if (m_channel < 0) {
        // m_channel is never left negative, even when the number is rejected.
        m_channel = 0;
        why = u"Kamera-Nummer ungültig: \"%1\""_s.arg(settings.camera);
    } else {
        const QByteArray url = cameraSnapshotUrl(m_settings, m_channel, &why);
        if (!url.isEmpty())
            m_connected = !fetchJpeg(url, m_timeoutMs, &why, &m_lastFailure).isEmpty();
    }
    m_lastError = m_connected ? QString() : why;
    setError(error, m_lastError);
    return m_connected;
}

QByteArray HttpNetworkCamera::probeUrl() const
{
    // Uses the stored camera number rather than m_channel, and works while disconnected, so the
    // test fetch can run outside this object.
    const int channel = cameraChannelIndex(m_settings.camera);
    return channel < 0 ? QByteArray() : cameraSnapshotUrl(m_settings, channel, nullptr);
}

void HttpNetworkCamera::probeAnswered(const QByteArray &jpeg)
{
    const int channel = cameraChannelIndex(m_settings.camera);
    // An invalid stored number or a broken picture leaves every member unchanged.
    if (channel < 0 || !readCameraPicture(jpeg).ok())
        return;
    m_channel = channel;
    m_connected = true;
    m_lastError.clear();
    m_lastFailure = platform::HttpFailure::None;
}

void HttpNetworkCamera::disconnect()
{
    // Only the flag drops. The settings and channel stay for a later probeAnswered.
    m_connected = false;
}

QByteArray HttpNetworkCamera::snapshotUrl() const
{
    // Uses m_channel, so after switchToCamera the requests go to the new channel.
    return m_connected ? cameraSnapshotUrl(m_settings, m_channel, nullptr) : QByteArray();
}

QByteArray HttpNetworkCamera::currentJpeg()
{
    m_lastError.clear();
    m_lastFailure = platform::HttpFailure::None;
    if (!m_connected) {
        m_lastError = u"Kamera nicht verbunden"_s;
        return {};
    }
    // m_lastError was cleared above, so afterwards it describes only this call.
    return fetchJpeg(snapshotUrl(), m_timeoutMs, &m_lastError, &m_lastFailure);
}

bool HttpNetworkCamera::switchToCamera(const QString &cameraNumber, QString *error)
{
    if (!m_connected) {
        setError(error, u"Kamera nicht verbunden"_s);
        return false;
    }
    const int index = cameraChannelIndex(cameraNumber);
    if (index < 0) {
        setError(error, u"Kamera-Nummer ungültig: \"%1\""_s.arg(cameraNumber));
        return false;
    }
    // Only the index changes. No request checks that the camera answers on the new channel.
    m_channel = index;
    return true;
}

QString snapshotFileName(const QDateTime &moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    // The date and time fields are joined without zero padding or separators. The path stays in
    // the Windows form and is mapped with hostPath wherever it is used.
    return u"c:\\snapshot\\"_s + QString::number(d.year()) + QString::number(d.month()) +
           QString::number(d.day()) + QString::number(t.hour()) + QString::number(t.minute()) +
           QString::number(t.second()) + SnapSuffix;
}

SnapshotResult takeAdmissionSnapshot(NetworkCamera &camera, const QDateTime &moment)
{
    SnapshotResult result;
    // The fallback camera never reports connected, so without hardware this returns the error.
    if (!camera.connected()) {
        result.error = u"Kamera nicht verbunden"_s;
        return result;
    }
    return storeAdmissionSnapshot(camera.currentJpeg(), moment);
}

SnapshotResult storeAdmissionSnapshot(const QByteArray &jpeg, const QDateTime &moment)
{
    // Checks the bytes first. The overload below does the storing, so both entry points apply the
    // same check.
    return storeAdmissionSnapshot(readCameraPicture(jpeg), moment);
}

SnapshotResult storeAdmissionSnapshot(const CameraPicture &picture, const QDateTime &moment)
{
    SnapshotResult result;
    if (!picture.ok()) {
        result.error = u"Kamera liefert "_s + picture.fault;
        return result;
    }
    result.jpeg = picture.jpeg;
    result.picture = picture.image;
    const QString folder = platform::hostPath(u"c:\\snapshot"_s);
    if (QString why; !platform::makeFolder(folder, &why)) {
        result.error = u"Ordner nicht angelegt: %1"_s.arg(why);
        return result;
    }
    const QString base = snapshotFileName(moment);
    const QString stem = base.chopped(SnapSuffix.size());
    QString path = base;
    // An existing file gets _2, _3 and so on inserted before the suffix, as in …_2snap.jpg. The
    // counting goes on until a free name is found.
    for (int n = 2; QFileInfo::exists(platform::hostPath(path)); ++n)
        path = stem + u'_' + QString::number(n) + SnapSuffix;

    // The path is set even when the write then fails, so the result names the file that was
    // attempted.
    result.path = path;
    if (QString why; !platform::writeFileAtomically(platform::hostPath(path), result.jpeg, &why)) {
        result.error = why;
        return result;
    }
    result.ok = true;
    return result;
}

void shiftSnapshotStrip(std::array<QString, 5> &lp, const QString &newest)
{
    // Each entry moves one place back, and the one previously in lp[4] is dropped.
    for (std::size_t k = lp.size() - 1; k > 0; --k)
        lp[k] = lp[k - 1];
    lp[0] = newest;
}

LivePictureFeed::LivePictureFeed(HttpNetworkCamera &camera, QObject *parent)
    : QObject(parent), m_camera(camera)
{
    QObject::connect(&m_timer, &QTimer::timeout, this, &LivePictureFeed::refreshNow);
}

LivePictureFeed::~LivePictureFeed()
{
    m_timer.stop();
    // A running fetch is waited for, which can take up to its timeout. The thread is deleted here
    // because the finished handler will not run for a destroyed feed.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

void LivePictureFeed::start(int intervalMs)
{
    m_timer.start(intervalMs);
}

void LivePictureFeed::stop()
{
    m_timer.stop();
}

bool LivePictureFeed::refreshNow()
{
    // Only one fetch runs at a time. A tick that comes while a fetch runs is skipped, and
    // refreshNow returns false.
    if (m_worker || !m_camera.connected())
        return false;
    // The request is built here, so the worker never reads the camera while a switch runs.
    const QByteArray url = m_camera.snapshotUrl();
    const int timeoutMs = m_camera.timeoutMs();
    struct Outcome {
        QByteArray jpeg;
        QImage image;
        QString error;
    };
    // Shared, so the result lives until both the thread and the handler are done with it.
    auto outcome = std::make_shared<Outcome>();
    m_worker = QThread::create([url, timeoutMs, outcome] {
        outcome->jpeg =
            HttpNetworkCamera::fetchJpeg(url, timeoutMs, &outcome->error, nullptr, &outcome->image);
    });
    // The handler runs in this object's thread, so m_worker and m_failures are only changed there.
    QObject::connect(m_worker, &QThread::finished, this, [this, outcome] {
        m_worker->deleteLater();
        m_worker = nullptr;
        if (outcome->jpeg.isEmpty()) {
            ++m_failures;
            Q_EMIT failed(outcome->error);
            // stalled fires once, on exactly the StallFailures-th failure in a row. Later failures
            // only emit failed until a picture resets the count.
            if (m_failures == StallFailures)
                Q_EMIT stalled(outcome->error);
        } else {
            m_failures = 0;
            Q_EMIT picture(outcome->jpeg, outcome->image);
        }
    });
    m_worker->start();
    return true;
}

} // namespace devices
