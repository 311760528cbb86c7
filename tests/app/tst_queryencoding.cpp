// Every request that carries a typed value (the admission log, the camera's password, the
// settings upload, the guest-data change mark) encodes it with the one encoder: what the server
// decodes is exactly what was typed, and no typed character can act as a separator.
#include "admission/AdmissionLog.h"
#include "admission/LogOutbox.h"
#include "app/BranchFileTransfer.h"
#include "devices/HttpNetworkCamera.h"
#include "platform/Cp1252.h"
#include "platform/HttpClient.h"
#include "register/GuestRecordBuild.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempRoot.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The server's side: every %XX back to its byte (Qt's decoder, not the station's own).
QByteArray percentDecoded(const QByteArray &text)
{
    return QByteArray::fromPercentEncoding(text);
}

// What the encoded value may hold as it travels: nothing the server splits on, nothing that
// ends the request line, no byte outside printable ASCII; '%' only as the start of a code.
QString leakIn(const QByteArray &encoded)
{
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const auto b = static_cast<unsigned char>(encoded[i]);
        if (b == '%') {
            if (i + 2 >= encoded.size() || !isHexDigit(encoded[i + 1]) ||
                !isHexDigit(encoded[i + 2]))
                return u"lone %"_s;
            continue;
        }
        if (b <= 0x20 || b >= 0x7F || QByteArrayView(" #&,;+").contains(char(b)))
            return u"raw byte 0x%1"_s.arg(uint(b), 2, 16, QChar(u'0'));
    }
    return {};
}

} // namespace

class TestQueryEncoding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void writelog();
    void writelog_data() { characters_data(); }
    void cameraPassword();
    void cameraPassword_data() { characters_data(); }
    void settingsUpload();
    void settingsUpload_data() { characters_data(); }
    void changeMark();
    void changeMark_data() { characters_data(); }

private:
    static void characters_data();

    std::unique_ptr<testsupport::TempRoot> m_root;
    std::unique_ptr<LoopbackServer> m_server;
};

void TestQueryEncoding::init()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    m_server = std::make_unique<LoopbackServer>();
    qputenv("TARVELO_SERVER", m_server->baseUrl());
}

void TestQueryEncoding::cleanup()
{
    qunsetenv("TARVELO_SERVER");
    m_server.reset();
    m_root.reset();
}

void TestQueryEncoding::characters_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("blank") << u"Anna Maria"_s;
    QTest::newRow("hash") << u"Nr#5"_s;
    QTest::newRow("percent") << u"100%"_s;
    QTest::newRow("percent code as typed") << u"a%20b%2C"_s;
    QTest::newRow("ampersand") << u"A&user=x"_s;
    QTest::newRow("comma") << u"Kasse 1,2"_s;
    QTest::newRow("semicolon") << u"a;b"_s;
    QTest::newRow("plus") << u"Jean+Luc"_s;
    QTest::newRow("control characters") << u"a\tb\rc\nd\x01\x7F"_s;
    QTest::newRow("umlauts and sharp s") << u"Müßiggang ÄÖÜ"_s;
    QTest::newRow("0x80 to 0x9F of Windows-1252") << u"€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"_s;
    QTest::newRow("0xA0 and above") << u"\u00A0¡§©«°±µ¶·»¿éñÿ"_s;
    QTest::newRow("all at once") << u"A,b;c+d=e f&g#h%i"_s;
}

// The admission log's request, through the outbox to the server.
void TestQueryEncoding::writelog()
{
    QFETCH(QString, value);
    const QByteArray path = "/tarvelo/DATA/kunde1/writelog.cgi"_ba;
    m_server->setReply(path, "OK"_ba);
    admission::LogOutbox outbox(m_root->file(u"logausgang.txt"_s));
    QString error;
    QVERIFY(outbox.add(admission::writelogTarget(u"kunde1"_s, u"2026_12_10001"_s, value), &error));
    QTRY_COMPARE(outbox.waiting(), 0);
    const QList<RecordedRequest> seen = m_server->requestsTo(path);
    QCOMPARE(seen.size(), 1);
    QVERIFY2(leakIn(seen.first().query).isEmpty(), qPrintable(leakIn(seen.first().query)));
    QCOMPARE(percentDecoded(seen.first().query),
             "2026_12_10001.ini---" + platform::toCp1252(value));
}

void TestQueryEncoding::cameraPassword()
{
    QFETCH(QString, value);
    devices::CameraSettings settings;
    settings.address = u"127.0.0.1"_s;
    settings.picturePort = QString::number(m_server->port());
    settings.user = u"kasse"_s;
    settings.password = value;
    QString error;
    const QByteArray url = devices::cameraSnapshotUrl(settings, 0, &error);
    QVERIFY2(!url.isEmpty(), qPrintable(error));
    m_server->setReply("/snapshot.jpg"_ba, "\xFF\xD8\xFF"_ba);
    QVERIFY(platform::httpGet(url).good());
    const QList<RecordedRequest> seen = m_server->requestsTo("/snapshot.jpg"_ba);
    QCOMPARE(seen.size(), 1);
    const QByteArray query = seen.first().query;
    QVERIFY(query.startsWith("channel=0&user=kasse&pwd="));
    const QByteArray password = query.mid(query.indexOf("&pwd=") + 5);
    QVERIFY2(leakIn(password).isEmpty(), qPrintable(leakIn(password)));
    QCOMPARE(percentDecoded(password), platform::toCp1252(value));
}

// A settings line: the upload frames lines with "," and the first with ";".
void TestQueryEncoding::settingsUpload()
{
    QFETCH(QString, value);
    // A line of the file cannot hold a line end; everything else can.
    value.remove(u'\r');
    value.remove(u'\n');
    const QByteArray file = "[settings]\r\nCGpwd=" + platform::toCp1252(value) + "\r\nDE=1\r\n";
    const QByteArray url = m_server->baseUrl() + "/tarvelo/DATA/addfilialini.cgi?kunde1;10001" +
                           branchfile::uploadLines(file);
    m_server->setReply("/tarvelo/DATA/addfilialini.cgi"_ba, "OK"_ba);
    QVERIFY(platform::httpGet(url).good());
    const QList<RecordedRequest> seen = m_server->requestsTo("/tarvelo/DATA/addfilialini.cgi"_ba);
    QCOMPARE(seen.size(), 1);
    const QList<QByteArray> lines =
        seen.first().query.mid(QByteArray("kunde1;10001;").size()).split(',');
    QCOMPARE(lines.size(), 3);
    QVERIFY2(leakIn(lines.at(1)).isEmpty(), qPrintable(leakIn(lines.at(1))));
    QCOMPARE(percentDecoded(lines.at(1)), "CGpwd=" + platform::toCp1252(value));
    QCOMPARE(lines.at(2), "DE=1"_ba);
}

// The guest data's change mark: station, branch and moment joined by "---".
void TestQueryEncoding::changeMark()
{
    QFETCH(QString, value);
    const guestregister::RequestUrl request = guestregister::changeMarkRequest(
        value, u"10001"_s, QDateTime(QDate(2026, 12, 13), QTime(2, 0)));
    QVERIFY2(request.ok(), qPrintable(request.error));
    m_server->setReply("/tarvelo/DATA/timestampF.cgi"_ba, "OK"_ba);
    QVERIFY(platform::httpGet(request.url).good());
    const QList<RecordedRequest> seen = m_server->requestsTo("/tarvelo/DATA/timestampF.cgi"_ba);
    QCOMPARE(seen.size(), 1);
    const QByteArray station = seen.first().query.left(seen.first().query.indexOf("---"));
    QVERIFY2(leakIn(station).isEmpty(), qPrintable(leakIn(station)));
    QCOMPARE(percentDecoded(station), platform::toCp1252(value));
    QVERIFY(seen.first().query.mid(station.size()).startsWith("---10001---"));
}

QTEST_GUILESS_MAIN(TestQueryEncoding)
#include "tst_queryencoding.moc"
