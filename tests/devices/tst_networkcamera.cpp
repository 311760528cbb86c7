/*
 * Checks HttpNetworkCamera and the admission-snapshot helpers against a loopback HTTP server. For
 * /snapshot.jpg the server returns a small JPEG whose colour depends on the channel query value,
 * so comparing bytes shows which channel was fetched. The tests cover validation in connect,
 * encoding of credentials, switching from camera number n to channel n-1, rejection of bodies that
 * are not pictures or are broken or cut short (through readCameraPicture), the timeout, file names
 * and storage of snapshots, the snapshot strip, and the asynchronous LivePictureFeed. init builds
 * a fresh server and TempRoot before each test, and stored files are read back through
 * platform::hostPath.
 */
#include "devices/HttpNetworkCamera.h"
#include "platform/WinPath.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempRoot.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace Qt::StringLiterals;
using devices::CameraSettings;
using devices::HttpNetworkCamera;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

// This lets ScriptedReply serve as a QTest data column and travel inside QVariant.
Q_DECLARE_METATYPE(testsupport::ScriptedReply)

namespace {

const QByteArray SnapshotPath = "/snapshot.jpg"_ba;

// Encodes into an in-memory buffer. The result of write is not checked, so an encoder failure
// would show up as empty bytes. progressive selects a progressive scan instead of a baseline one.
QByteArray jpegFile(const QImage &image, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// A small real JPEG per channel, in a colour of the channel's own.
QByteArray jpegOf(int channel)
{
    // The hue is channel * 11 mod 360. For example, channel 31 gets hue 341. Channels 0 to 32 stay
    // below 360, so each of them gets its own colour and its own bytes.
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((channel * 11) % 360, 220, 200));
    return jpegFile(image);
}

// A camera picture with detail enough that its coded data runs over many kilobytes.
QByteArray detailedJpeg(bool progressive = false)
{
    // The noise generator has a fixed seed, so the bytes are the same in every run, and cuts such
    // as the half-size prefix always land at the same spot. The random blue channel keeps the
    // encoder from compressing the picture down to a few bytes.
    QImage image(320, 240, QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, int(noise.bounded(256))));
    return jpegFile(image, progressive);
}

// A fixed seed that differs from the picture's seed, so the garbage is reproducible and unrelated
// to the picture's coded data.
QByteArray garbage(int size)
{
    QByteArray bytes;
    QRandomGenerator noise(43);
    for (int i = 0; i < size; ++i)
        bytes.append(char(noise.bounded(256)));
    return bytes;
}

// What a camera hands out when its encoder fails: a JPEG start before random bytes.
QByteArray jpegStartThenGarbage()
{
    // After the start marker come 80000 random bytes, with no header segments and no end marker.
    return "\xFF\xD8\xFF\xE0"_ba + garbage(80000);
}

// A picture's whole header up to its coded data, then random bytes in place of that data.
QByteArray jpegHeaderThenGarbage()
{
    // Finds the JPEG start-of-scan marker. The next two bytes give the big-endian length of the
    // scan header, a length that counts those two bytes as well. For example, with the marker at
    // 600 and a length of 12, the coded data starts at 614.
    const QByteArray whole = detailedJpeg();
    const qsizetype scan = whole.indexOf("\xFF\xDA"_ba);
    const qsizetype data = scan + 2 + ((uchar(whole[scan + 2]) << 8) | uchar(whole[scan + 3]));
    // The replacement has the same size, so only the content of the coded data differs from a good
    // picture, not its length.
    return whole.left(data) + garbage(int(whole.size() - data));
}

// Only the body and the content type are set; the status and the delay keep the ScriptedReply
// defaults.
ScriptedReply jpegReply(const QByteArray &body)
{
    ScriptedReply r;
    r.body = body;
    r.contentType = "image/jpeg";
    return r;
}

// Returns the raw, undecoded value of the first matching key. For a missing key it returns
// "<absent>", which toInt turns into 0, so a request without a channel gets the picture for
// channel 0.
QByteArray queryValue(const QByteArray &query, const QByteArray &key)
{
    for (const QByteArray &pair : query.split('&')) {
        if (pair.startsWith(key + '='))
            return pair.mid(key.size() + 1);
    }
    return "<absent>"_ba;
}

// Camera "1" maps to channel 0, so the default handler answers with jpegOf(0).
CameraSettings settingsFor(const LoopbackServer &server)
{
    CameraSettings s;
    s.address = QString::fromLatin1(server.host());
    s.picturePort = QString::number(server.port());
    s.camera = u"1"_s;
    s.user = u"kasse"_s;
    s.password = u"geheim"_s;
    return s;
}

// An empty result means the file could not be opened; tests compare with an empty QByteArray to
// show that no file was written.
QByteArray readHost(const QString &windowsPath)
{
    QFile f(platform::hostPath(windowsPath));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestNetworkCamera : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void connectsWhenCameraAnswers();
    void connectFails_data();
    void connectFails();
    void requestCarriesEncodedCredentials();
    void snapshotFollowsSwitchedChannel();
    void switchRefused_data();
    void switchRefused();
    void currentJpegNotAPicture_data();
    void currentJpegNotAPicture();
    void onlyWholePicturesCount_data();
    void onlyWholePicturesCount();
    void timeoutBound();

    void fileName_data();
    void fileName();
    void snapshotWrittenToFolder();
    void sameSecondDoesNotOverwrite();
    void noSnapshotWithoutCamera();
    void stripShift();

    void liveFeedDeliversPictures();

private:
    std::unique_ptr<LoopbackServer> m_server;
    std::unique_ptr<testsupport::TempRoot> m_root;
};

// The default handler answers each request with the picture of the channel it asked for. Single
// tests replace it when they need a failure.
void TestNetworkCamera::init()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    m_server = std::make_unique<LoopbackServer>("127.0.0.1"_ba);
    m_server->setHandler(SnapshotPath, [](const RecordedRequest &request) {
        return jpegReply(jpegOf(queryValue(request.query, "channel"_ba).toInt()));
    });
}

// The server is reset before the temp root.
void TestNetworkCamera::cleanup()
{
    m_server.reset();
    m_root.reset();
}

// Camera "3" maps to channel 2. connect sends one request, and currentJpeg sends a second one
// instead of reusing the picture from connect. After disconnect, currentJpeg returns empty without
// a request, so the count stays at 2.
void TestNetworkCamera::connectsWhenCameraAnswers()
{
    HttpNetworkCamera camera;
    QVERIFY(!camera.connected());
    CameraSettings s = settingsFor(*m_server);
    s.camera = u"3"_s;
    QString error;
    QVERIFY2(camera.connect(s, &error), qPrintable(error));
    QVERIFY(camera.connected());
    QCOMPARE(camera.channel(), 2);
    QCOMPARE(m_server->requestsTo(SnapshotPath).size(), 1);
    QCOMPARE(camera.currentJpeg(), jpegOf(2));

    camera.disconnect();
    QVERIFY(camera.currentJpeg().isEmpty());
    QCOMPARE(m_server->requestsTo(SnapshotPath).size(), 2);
}

// The first seven rows must fail before any request reaches the server: refused port, empty
// address, address with a path, bad or zero port, bad or zero camera. The last two reach the
// server and fail on a 401 reply or on an HTML body sent as a 200. A null port keeps the server's
// real port.
void TestNetworkCamera::connectFails_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("cam");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("requestSent");

    const QString ip = u"127.0.0.1"_s;
    const QString refused = QString::number(LoopbackServer::refusedPort());
    QTest::newRow("refused") << ip << refused << u"1"_s << 200 << jpegOf(0) << false;
    QTest::newRow("empty-address") << QString() << u"80"_s << u"1"_s << 200 << jpegOf(0) << false;
    QTest::newRow("address-with-path")
        << u"127.0.0.1/x"_s << u"80"_s << u"1"_s << 200 << jpegOf(0) << false;
    QTest::newRow("port-not-a-number") << ip << u"abc"_s << u"1"_s << 200 << jpegOf(0) << false;
    QTest::newRow("port-zero") << ip << u"0"_s << u"1"_s << 200 << jpegOf(0) << false;
    QTest::newRow("camera-not-a-number") << ip << QString() << u"x"_s << 200 << jpegOf(0) << false;
    QTest::newRow("camera-zero") << ip << QString() << u"0"_s << 200 << jpegOf(0) << false;
    QTest::newRow("login-refused") << ip << QString() << u"1"_s << 401 << "denied"_ba << true;
    QTest::newRow("html-page") << ip << QString() << u"1"_s << 200 << "<html></html>"_ba << true;
}

// The fixed reply replaces the channel handler. The error passed out must equal lastError, and a
// failed connect leaves no picture behind.
void TestNetworkCamera::connectFails()
{
    QFETCH(QString, ip);
    QFETCH(QString, port);
    QFETCH(QString, cam);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, requestSent);

    ScriptedReply reply = jpegReply(body);
    reply.status = status;
    m_server->setHandler(SnapshotPath, [reply](const RecordedRequest &) { return reply; });

    CameraSettings s = settingsFor(*m_server);
    s.address = ip;
    if (!port.isNull())
        s.picturePort = port;
    s.camera = cam;
    HttpNetworkCamera camera;
    QString error;
    QVERIFY(!camera.connect(s, &error));
    QVERIFY(!camera.connected());
    QVERIFY(!error.isEmpty());
    QCOMPARE(camera.lastError(), error);
    QCOMPARE(m_server->requestsTo(SnapshotPath).size(), requestSent ? 1 : 0);
    QVERIFY(camera.currentJpeg().isEmpty());
}

// The expected query shows the encoding: space as %20, & as %26, % as %25, # as %23, and ä as the
// single Latin-1 byte %E4 rather than UTF-8. The parameters come in the order channel, user, pwd.
void TestNetworkCamera::requestCarriesEncodedCredentials()
{
    CameraSettings s = settingsFor(*m_server);
    s.user = u"Kasse 1&2"_s;
    s.password = u"p%w#ä"_s;
    HttpNetworkCamera camera;
    QVERIFY(camera.connect(s, nullptr));
    const QList<RecordedRequest> requests = m_server->requestsTo(SnapshotPath);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, "GET"_ba);
    QCOMPARE(requests[0].query, "channel=0&user=Kasse%201%262&pwd=p%25w%23%E4"_ba);
    QCOMPARE(camera.snapshotUrl(), m_server->baseUrl() + requests[0].target);
}

// " 32 " is trimmed and accepted as the top number, which gives channel 31. Every switch is
// checked by fetching that channel's picture.
void TestNetworkCamera::snapshotFollowsSwitchedChannel()
{
    HttpNetworkCamera camera;
    QVERIFY(camera.connect(settingsFor(*m_server), nullptr));
    QCOMPARE(camera.currentJpeg(), jpegOf(0));
    QVERIFY(camera.switchToCamera(u" 32 "_s, nullptr));
    QCOMPARE(camera.channel(), 31);
    QCOMPARE(camera.currentJpeg(), jpegOf(31));
    QVERIFY(camera.switchToCamera(u"5"_s, nullptr));
    QCOMPARE(camera.currentJpeg(), jpegOf(4));
}

// A switch is refused when the camera is not connected, when the text is not a number or is empty,
// and for 0 or 33. The rows around them show that 1 to 32 are accepted.
void TestNetworkCamera::switchRefused_data()
{
    QTest::addColumn<bool>("connect");
    QTest::addColumn<QString>("number");
    QTest::newRow("not-connected") << false << u"2"_s;
    QTest::newRow("not-a-number") << true << u"zwei"_s;
    QTest::newRow("empty") << true << QString();
    QTest::newRow("zero") << true << u"0"_s;
    QTest::newRow("above-32") << true << u"33"_s;
}

// Whatever the reason for the refusal, the channel stays as it was: 3 after connecting with "4",
// or the camera's starting channel when it was never connected.
void TestNetworkCamera::switchRefused()
{
    QFETCH(bool, connect);
    QFETCH(QString, number);
    HttpNetworkCamera camera;
    if (connect) {
        CameraSettings s = settingsFor(*m_server);
        s.camera = u"4"_s;
        QVERIFY(camera.connect(s, nullptr));
    }
    const int before = camera.channel();
    QString error;
    QVERIFY(!camera.switchToCamera(number, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(camera.channel(), before);
}

// Besides bodies that are not pictures, a 404 reply and a dropped connection, three rows send
// bodies that start as a JPEG but are damaged or cut in half.
void TestNetworkCamera::currentJpegNotAPicture_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    ScriptedReply text = jpegReply("kein Bild"_ba);
    QTest::newRow("text-body") << text;
    ScriptedReply empty = jpegReply(QByteArray());
    QTest::newRow("empty-body") << empty;
    ScriptedReply missing = jpegReply(jpegOf(0));
    missing.status = 404;
    QTest::newRow("status-404") << missing;
    ScriptedReply dropped;
    dropped.drop = true;
    QTest::newRow("connection-dropped") << dropped;
    ScriptedReply emptyMissing = jpegReply(QByteArray());
    emptyMissing.status = 404;
    QTest::newRow("status-404-empty") << emptyMissing;
    QTest::newRow("jpeg-start-then-garbage") << jpegReply(jpegStartThenGarbage());
    QTest::newRow("jpeg-header-then-garbage") << jpegReply(jpegHeaderThenGarbage());
    const QByteArray whole = detailedJpeg();
    QTest::newRow("cut-in-half") << jpegReply(whole.left(whole.size() / 2));
}

// The handler is swapped only after connect has succeeded, so only currentJpeg meets the bad
// reply. A snapshot taken at that moment fails and must leave no file under the snapshot name.
void TestNetworkCamera::currentJpegNotAPicture()
{
    QFETCH(ScriptedReply, reply);
    HttpNetworkCamera camera;
    QVERIFY(camera.connect(settingsFor(*m_server), nullptr));
    m_server->setHandler(SnapshotPath, [reply](const RecordedRequest &) { return reply; });
    QVERIFY(camera.currentJpeg().isEmpty());
    QVERIFY(!camera.lastError().isEmpty());
    // One bad answer does not end the connection; the next picture comes again.
    QVERIFY(camera.connected());

    QVERIFY(
        !devices::takeAdmissionSnapshot(camera, QDateTime(QDate(2014, 7, 7), QTime(9, 5, 3))).ok);
    QVERIFY(!QDir(platform::hostPath(u"c:\\snapshot"_s)).exists(u"201477953snap.jpg"_s));
}

// An empty fault means the bytes are accepted as a picture. The three fault texts set apart bytes
// that are not a JPEG, a damaged JPEG and an incomplete one. Padding after the end marker is
// accepted. chopped(2) removes just the end marker, which counts as incomplete.
void TestNetworkCamera::onlyWholePicturesCount_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fault"); // empty: a picture
    const QByteArray whole = detailedJpeg();
    QTest::newRow("baseline") << whole << QString();
    QTest::newRow("progressive") << detailedJpeg(true) << QString();
    QTest::newRow("tiny") << jpegOf(3) << QString();
    QTest::newRow("padding after the end") << whole + QByteArray(64, '\0') << QString();
    QTest::newRow("empty") << QByteArray() << u"kein JPEG-Bild"_s;
    QTest::newRow("error text") << "Fehler: Kanal belegt"_ba << u"kein JPEG-Bild"_s;
    QTest::newRow("jpeg start then garbage")
        << jpegStartThenGarbage() << u"ein beschädigtes JPEG-Bild"_s;
    QTest::newRow("cut in the coded data")
        << whole.left(whole.size() / 2) << u"ein unvollständiges JPEG-Bild"_s;
    QTest::newRow("cut before the end marker")
        << whole.chopped(2) << u"ein unvollständiges JPEG-Bild"_s;
    QTest::newRow("cut in the header") << whole.left(40) << u"ein unvollständiges JPEG-Bild"_s;
    QTest::newRow("start and end only") << "\xFF\xD8\xFF\xD9"_ba << u"ein beschädigtes JPEG-Bild"_s;
    QTest::newRow("whole header then garbage")
        << jpegHeaderThenGarbage() << u"ein beschädigtes JPEG-Bild"_s;
}

// ok() matches an empty fault, and an accepted picture keeps its bytes unchanged next to a decoded
// image. storeAdmissionSnapshot writes the file only for accepted bytes, and its error contains
// the fault text. A second file in the same second would get a _2 suffix, so every row expects the
// plain name.
void TestNetworkCamera::onlyWholePicturesCount()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fault);
    const devices::CameraPicture picture = devices::readCameraPicture(bytes);
    QCOMPARE(picture.fault, fault);
    QCOMPARE(picture.ok(), fault.isEmpty());
    QCOMPARE(picture.image.isNull(), !fault.isEmpty());
    QCOMPARE(picture.jpeg, fault.isEmpty() ? bytes : QByteArray());

    // The snapshot of an admission keeps exactly the pictures that count.
    const devices::SnapshotResult stored =
        devices::storeAdmissionSnapshot(bytes, QDateTime(QDate(2014, 7, 7), QTime(9, 5, 3)));
    QCOMPARE(stored.ok, fault.isEmpty());
    QCOMPARE(readHost(u"c:\\snapshot\\201477953snap.jpg"_s),
             fault.isEmpty() ? bytes : QByteArray());
    if (!fault.isEmpty())
        QVERIFY2(stored.error.contains(fault), qPrintable(stored.error));
}

// A 300 ms bound against a 5000 ms delay. The failure must be reported as a timeout, not as a
// generic error. connect itself fetches a picture, so a fresh camera cannot connect while the
// server is this slow.
void TestNetworkCamera::timeoutBound()
{
    HttpNetworkCamera camera;
    camera.setTimeoutMs(300);
    QVERIFY(camera.connect(settingsFor(*m_server), nullptr));
    ScriptedReply slow = jpegReply(jpegOf(0));
    slow.delayMs = 5000;
    m_server->setHandler(SnapshotPath, [slow](const RecordedRequest &) { return slow; });
    QVERIFY(camera.currentJpeg().isEmpty());
    QCOMPARE(camera.lastFailure(), platform::HttpFailure::Timeout);
    QVERIFY(!camera.lastError().isEmpty());

    HttpNetworkCamera fresh;
    fresh.setTimeoutMs(300);
    QVERIFY(!fresh.connect(settingsFor(*m_server), nullptr));
}

// The date and time parts are joined without leading zeros. For example, 2014-07-07 09:05:03 gives
// 201477953. As a result, 2015-01-11 08:00:00 and 2015-11-01 08:00:00 both give 2015111800.
void TestNetworkCamera::fileName_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("name");
    QTest::newRow("no-leading-zeros")
        << QDateTime(QDate(2014, 7, 7), QTime(9, 5, 3)) << u"c:\\snapshot\\201477953snap.jpg"_s;
    QTest::newRow("two-digit-parts") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58))
                                     << u"c:\\snapshot\\20261231235958snap.jpg"_s;
    QTest::newRow("midnight") << QDateTime(QDate(2020, 1, 1), QTime(0, 0, 0))
                              << u"c:\\snapshot\\202011000snap.jpg"_s;
    QTest::newRow("11-january") << QDateTime(QDate(2015, 1, 11), QTime(8, 0, 0))
                                << u"c:\\snapshot\\2015111800snap.jpg"_s;
    QTest::newRow("1-november") << QDateTime(QDate(2015, 11, 1), QTime(8, 0, 0))
                                << u"c:\\snapshot\\2015111800snap.jpg"_s;
}

void TestNetworkCamera::fileName()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, name);
    QCOMPARE(devices::snapshotFileName(moment), name);
}

// Camera "2" maps to channel 1, so both the result and the stored file must hold jpegOf(1).
void TestNetworkCamera::snapshotWrittenToFolder()
{
    HttpNetworkCamera camera;
    CameraSettings s = settingsFor(*m_server);
    s.camera = u"2"_s;
    QVERIFY(camera.connect(s, nullptr));
    const auto result =
        devices::takeAdmissionSnapshot(camera, QDateTime(QDate(2014, 7, 7), QTime(9, 5, 3)));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.path, u"c:\\snapshot\\201477953snap.jpg"_s);
    QCOMPARE(result.jpeg, jpegOf(1));
    QCOMPARE(readHost(result.path), jpegOf(1));
}

// January 11 and November 1 produce the same name, so the second and third snapshots get _2 and _3
// instead of overwriting. Channels 0, 2 and 3 make each stored file tell which snapshot it came
// from.
void TestNetworkCamera::sameSecondDoesNotOverwrite()
{
    HttpNetworkCamera camera;
    QVERIFY(camera.connect(settingsFor(*m_server), nullptr));
    const QDateTime jan(QDate(2015, 1, 11), QTime(8, 0, 0));
    const QDateTime nov(QDate(2015, 11, 1), QTime(8, 0, 0));

    const auto first = devices::takeAdmissionSnapshot(camera, jan);
    QVERIFY(camera.switchToCamera(u"3"_s, nullptr));
    const auto second = devices::takeAdmissionSnapshot(camera, jan);
    QVERIFY(camera.switchToCamera(u"4"_s, nullptr));
    const auto third = devices::takeAdmissionSnapshot(camera, nov);
    QVERIFY(first.ok && second.ok && third.ok);
    QCOMPARE(first.path, u"c:\\snapshot\\2015111800snap.jpg"_s);
    QCOMPARE(second.path, u"c:\\snapshot\\2015111800_2snap.jpg"_s);
    QCOMPARE(third.path, u"c:\\snapshot\\2015111800_3snap.jpg"_s);
    QCOMPARE(readHost(first.path), jpegOf(0));
    QCOMPARE(readHost(second.path), jpegOf(2));
    QCOMPARE(readHost(third.path), jpegOf(3));
}

// Without a connection, takeAdmissionSnapshot returns no path, creates no snapshot folder and
// sends no request.
void TestNetworkCamera::noSnapshotWithoutCamera()
{
    HttpNetworkCamera camera; // never connected
    const auto result =
        devices::takeAdmissionSnapshot(camera, QDateTime(QDate(2014, 7, 7), QTime(9, 5, 3)));
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(result.path.isEmpty());
    QVERIFY(!QDir(platform::hostPath(u"c:\\snapshot"_s)).exists());
    QCOMPARE(m_server->requestsTo(SnapshotPath).size(), 0);

    // The station without a camera: the fallback is never connected either.
    QVERIFY(
        !devices::takeAdmissionSnapshot(devices::networkCamera(), QDateTime::currentDateTime()).ok);
}

// The newest name goes to the front and the rest move back by one. When the strip is full, the
// oldest name falls off the end.
void TestNetworkCamera::stripShift()
{
    std::array<QString, 5> lp;
    devices::shiftSnapshotStrip(lp, u"a"_s);
    QCOMPARE(lp, (std::array<QString, 5>{u"a"_s, {}, {}, {}, {}}));
    for (const QString &name : {u"b"_s, u"c"_s, u"d"_s, u"e"_s})
        devices::shiftSnapshotStrip(lp, name);
    QCOMPARE(lp, (std::array<QString, 5>{u"e"_s, u"d"_s, u"c"_s, u"b"_s, u"a"_s}));
    devices::shiftSnapshotStrip(lp, u"f"_s); // the sixth pushes the oldest out
    QCOMPARE(lp, (std::array<QString, 5>{u"f"_s, u"e"_s, u"d"_s, u"c"_s, u"b"_s}));
}

// refreshNow returns false when the camera is not connected and while a fetch is still pending.
// The picture signal carries the bytes and then the decoded QImage. failed carries a text, and
// failuresInRow counts failures since the last picture.
void TestNetworkCamera::liveFeedDeliversPictures()
{
    HttpNetworkCamera camera;
    devices::LivePictureFeed feed(camera);
    QVERIFY(!feed.refreshNow()); // nothing to show before the camera is connected

    QVERIFY(camera.connect(settingsFor(*m_server), nullptr));
    QSignalSpy pictures(&feed, &devices::LivePictureFeed::picture);
    QSignalSpy failures(&feed, &devices::LivePictureFeed::failed);
    QVERIFY(feed.refreshNow());
    QVERIFY(!feed.refreshNow()); // one fetch at a time
    QVERIFY(pictures.wait());
    QCOMPARE(pictures.takeFirst().at(0).toByteArray(), jpegOf(0));

    QVERIFY(camera.switchToCamera(u"7"_s, nullptr));
    // Periodic refresh every 50 ms; after the switch to camera "7", the first picture must come
    // from channel 6.
    feed.start(50);
    QVERIFY(feed.running());
    QVERIFY(pictures.wait());
    feed.stop();
    QCOMPARE(pictures.takeFirst().at(0).toByteArray(), jpegOf(6));

    m_server->setHandler(SnapshotPath,
                         [](const RecordedRequest &) { return jpegReply("nope"_ba); });
    QVERIFY(feed.refreshNow());
    QVERIFY(failures.wait());
    QVERIFY(!failures.takeFirst().at(0).toString().isEmpty());

    // Bytes that only start like a picture are a fetch without one, as is a picture cut short.
    const QByteArray whole = detailedJpeg();
    // Together with the "nope" body, these two bodies make three failures in a row. Each earlier
    // picture was removed with takeFirst, so the spy must now be empty.
    for (const QByteArray &body : {jpegStartThenGarbage(), whole.left(whole.size() / 2)}) {
        m_server->setHandler(SnapshotPath,
                             [body](const RecordedRequest &) { return jpegReply(body); });
        QVERIFY(feed.refreshNow());
        QVERIFY(failures.wait());
        QVERIFY2(failures.takeFirst().at(0).toString().contains(u"JPEG-Bild"_s), "");
    }
    QCOMPARE(feed.failuresInRow(), 3);
    QVERIFY(pictures.isEmpty());
    // The decoded picture comes with its bytes.
    m_server->setHandler(SnapshotPath,
                         [whole](const RecordedRequest &) { return jpegReply(whole); });
    // A good picture resets failuresInRow to 0. The QImage size matches the 320 by 240 picture
    // from detailedJpeg.
    QVERIFY(feed.refreshNow());
    QVERIFY(pictures.wait());
    QCOMPARE(pictures.first().at(0).toByteArray(), whole);
    QCOMPARE(pictures.first().at(1).value<QImage>().size(), QSize(320, 240));
    QCOMPARE(feed.failuresInRow(), 0);
}

QTEST_GUILESS_MAIN(TestNetworkCamera)
#include "tst_networkcamera.moc"
