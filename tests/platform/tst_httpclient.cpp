/*
 * Tests platform's HTTP client against a LoopbackServer running in the same process. It covers
 * httpGet, httpDownloadToFile, httpGetStreamed, encodeQueryValue, isErrorPage and setExtraCaFile.
 * initTestCase makes one server for the whole run. init clears its scripted replies, recorded
 * requests and the extra CA file before each test, so rows do not see each other's setup. A test
 * scripts a reply for a path, either as a status and body, as hand-written raw bytes, or with
 * delays, drops, resets or chunking. It then checks HttpResult's ok, good(), status, body, failure
 * kind and error text, and what the server recorded. The TLS tests make fresh certificates with
 * the openssl command and start their own server with the chosen identity.
 */
#include "platform/HttpClient.h"
#include "tests/support/LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using platform::HttpFailure;
using platform::HttpResult;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;
using testsupport::TlsIdentity;

// These declarations let QTest::addColumn and QFETCH carry these types in data rows.
Q_DECLARE_METATYPE(testsupport::ScriptedReply)
Q_DECLARE_METATYPE(platform::HttpFailure)

namespace {

// The body the server's folder serving is expected to return for any path it does not serve.
const QByteArray NotFoundHtml = "<html><body><h1>Not Found</h1></body></html>"_ba;

// Builds a reply from a status and a body only. The server does the framing according to the other
// fields of ScriptedReply.
ScriptedReply reply(int status, const QByteArray &body)
{
    ScriptedReply r;
    r.status = status;
    r.body = body;
    return r;
}

// Fills only raw. The rows use it for responses written out byte for byte, headers included, to
// reach cases that well-formed framing cannot.
ScriptedReply raw(const QByteArray &bytes)
{
    ScriptedReply r;
    r.raw = bytes;
    return r;
}

// All 256 byte values, including NUL, CR, LF and the high bytes. A body built from them shows that
// nothing is treated as text along the way.
QByteArray allBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// qFatal ends the whole run, because this helper is also called from TestCertificates, outside any
// test function that could report a failed QVERIFY.
QByteArray writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return bytes;
}

// An empty result for a missing file lets the download rows compare a file that does not exist
// with an empty "after".
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Certificates made with openssl for this run: an authority of our own, a server certificate
// it signed for the loopback address, one it signed for another host, and a self-signed one.
class TestCertificates {
public:
    // Makes the authority in ca.pem and ca.key, then the "good", "other", "expired", "future" and
    // "self" identities in the given folder. The && chain stops at the first openssl call that
    // fails. -nodes writes unencrypted keys, so the server can load them without a passphrase.
    bool make(const QString &folder)
    {
        m_dir = QDir(folder);
        return run({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s,
                    u"2"_s, u"-subj"_s, u"/CN=Testzentrale CA"_s, u"-keyout"_s, path(u"ca.key"_s),
                    u"-out"_s, path(u"ca.pem"_s)}) &&
               signedFor(u"good"_s, u"127.0.0.1"_s, u"IP:127.0.0.1,DNS:localhost"_s) &&
               signedFor(u"other"_s, u"anderer.example"_s, u"DNS:anderer.example"_s) &&
               signedBetween(u"expired"_s, u"20200101000000Z"_s, u"20200201000000Z"_s) &&
               signedBetween(u"future"_s, u"20400101000000Z"_s, u"20400201000000Z"_s) &&
               run({u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s,
                    u"2"_s, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s,
                    u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s, path(u"self.key"_s), u"-out"_s,
                    path(u"self.pem"_s)});
    }
    QString caFile() const { return path(u"ca.pem"_s); }
    // Returns the certificate and key of one identity as PEM bytes read from "<name>.pem" and
    // "<name>.key".
    TlsIdentity identity(const QString &name) const
    {
        return {readFile(path(name + u".pem"_s)), readFile(path(name + u".key"_s))};
    }

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A signing request with a fresh key, signed by the authority with the subjectAltName from the
    // .ext file. Only the subject alternative names decide which hosts the certificate is for.
    // -CAcreateserial lets openssl make the serial file if it is missing.
    bool signedFor(const QString &name, const QString &cn, const QString &altNames)
    {
        const QString ext = path(name + u".ext"_s);
        writeFile(ext, "subjectAltName=" + altNames.toLatin1() + '\n');
        return run({u"req"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-subj"_s, u"/CN="_s + cn,
                    u"-keyout"_s, path(name + u".key"_s), u"-out"_s, path(name + u".csr"_s)}) &&
               run({u"x509"_s, u"-req"_s, u"-in"_s, path(name + u".csr"_s), u"-CA"_s,
                    path(u"ca.pem"_s), u"-CAkey"_s, path(u"ca.key"_s), u"-CAcreateserial"_s,
                    u"-days"_s, u"2"_s, u"-extfile"_s, ext, u"-out"_s, path(name + u".pem"_s)});
    }
    // A loopback certificate valid only between the two moments (openssl's "ca" sets both).
    bool signedBetween(const QString &name, const QString &from, const QString &until)
    {
        const QString ext = path(name + u".ext"_s);
        // Both time-bound certificates are for the loopback address, so only their dates can make
        // them fail.
        writeFile(ext, "subjectAltName=IP:127.0.0.1\n");
        writeFile(path(name + u".index"_s), QByteArray());
        writeFile(path(name + u".serial"_s), "01\n");
        // A minimal "ca" setup: an empty index database and a serial that starts at 01, one of
        // each per name. The policy only asks for a commonName. unique_subject=no allows the same
        // subject again, since "expired" and "future" both use CN=127.0.0.1.
        writeFile(path(name + u".cnf"_s),
                  "[ca]\ndefault_ca=own\n[own]\ndatabase=" + path(name + u".index"_s).toUtf8() +
                      "\nnew_certs_dir=" + m_dir.path().toUtf8() +
                      "\nserial=" + path(name + u".serial"_s).toUtf8() +
                      "\ndefault_md=sha256\npolicy=any\nunique_subject=no\n[any]\n"
                      "commonName=supplied\n");
        return run({u"req"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-subj"_s,
                    u"/CN=127.0.0.1"_s, u"-keyout"_s, path(name + u".key"_s), u"-out"_s,
                    path(name + u".csr"_s)}) &&
               run({u"ca"_s, u"-batch"_s, u"-notext"_s, u"-config"_s, path(name + u".cnf"_s),
                    u"-cert"_s, path(u"ca.pem"_s), u"-keyfile"_s, path(u"ca.key"_s), u"-in"_s,
                    path(name + u".csr"_s), u"-startdate"_s, from, u"-enddate"_s, until,
                    u"-extfile"_s, ext, u"-out"_s, path(name + u".pem"_s)});
    }
    // Waits up to 60 seconds. If openssl cannot start, does not finish or exits with a non-zero
    // code, the arguments and its error output are logged and false is returned.
    static bool run(const QStringList &args)
    {
        QProcess openssl;
        openssl.start(u"openssl"_s, args);
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            qWarning("openssl %s: %s", qPrintable(args.join(u' ')),
                     openssl.readAllStandardError().constData());
            return false;
        }
        return true;
    }

    QDir m_dir;
};

} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void replies_data();
    void replies();
    void failures_data();
    void failures();
    void invalidUrls_data();
    void invalidUrls();
    void errorPage_data();
    void errorPage();
    void encodeQueryValue_data();
    void encodeQueryValue();
    void requestLine_data();
    void requestLine();
    void hostNameIsResolved();
    void doesNotRunTheEventLoop();
    void download_data();
    void download();
    void downloadIntoFolderFails();
    void serverServesFolder_data();
    void serverServesFolder();
    void serverHandlerSeesRequest();
    void sizeCap_data();
    void sizeCap();
    void https_data();
    void https();
    void httpsNotTrustedWithoutCaFile();
    void streamed_data();
    void streamed();

private:
    // Appends the target to the shared server's base URL, which includes scheme, host and port.
    QByteArray url(const QByteArray &target) const { return m_server->baseUrl() + target; }

    std::unique_ptr<LoopbackServer> m_server;
};

void TestHttpClient::initTestCase()
{
    m_server = std::make_unique<LoopbackServer>();
}

void TestHttpClient::init()
{
    // A CA file set by the https test would otherwise stay in force for every later test.
    platform::setExtraCaFile({});
    m_server->clearReplies();
    m_server->clearRequests();
}

// Rows cover bodies of any length or byte content, server errors, redirects and the several ways
// HTTP frames a body. In each one the body must come back exactly.
void TestHttpClient::replies_data()
{
    QTest::addColumn<ScriptedReply>("scripted");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("ok with body") << reply(200, "Kunde gefunden"_ba) << 200 << "Kunde gefunden"_ba;
    QTest::newRow("empty 200 is a reply") << reply(200, {}) << 200 << QByteArray();
    QTest::newRow("every byte value") << reply(200, allBytes()) << 200 << allBytes();
    QTest::newRow("server error keeps body") << reply(500, "kaputt"_ba) << 500 << "kaputt"_ba;
    // 5000 'x' bytes plus all 256 byte values, which is large enough that chunking matters.
    ScriptedReply chunked = reply(200, QByteArray(5000, 'x') + allBytes());
    chunked.chunked = true;
    QTest::newRow("chunked") << chunked << 200 << chunked.body;
    ScriptedReply chunkedEmpty = reply(200, {});
    chunkedEmpty.chunked = true;
    QTest::newRow("chunked empty") << chunkedEmpty << 200 << QByteArray();
    ScriptedReply redirect = reply(302, "moved"_ba);
    redirect.headers.append({"Location"_ba, "/elsewhere"_ba});
    QTest::newRow("redirect reported, not followed") << redirect << 302 << "moved"_ba;
    QTest::newRow("no content") << reply(204, {}) << 204 << QByteArray();
    ScriptedReply delayed = reply(200, "spaet"_ba);
    delayed.delayMs = 200;
    QTest::newRow("delay within the bound") << delayed << 200 << "spaet"_ba;
    // HTTP/1.0 without Content-Length: the body ends at the close, and the trailing CRLF belongs
    // to the body.
    QTest::newRow("read until close")
        << raw("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nbis zum Ende\r\n"_ba) << 200
        << "bis zum Ende\r\n"_ba;
    // Content-Length 3 with six bytes sent gives "abc". The bytes after the announced length are
    // dropped.
    QTest::newRow("bytes past content-length ignored")
        << raw("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef"_ba) << 200 << "abc"_ba;
    // The chunk sizes are hex, and extensions after ';' are ignored: "4" is 4 bytes ("Wiki"), "A"
    // is 10 bytes ("0123456789"). The zero chunk and the trailer end the body.
    QTest::newRow("chunk extension and trailer")
        << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
               "4;name=x\r\nWiki\r\nA\r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\n"_ba)
        << 200 << "Wiki0123456789"_ba;
    // The interim 100 response is skipped, and the status of the final reply is reported.
    QTest::newRow("interim 100 before the reply")
        << raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nja"_ba)
        << 200 << "ja"_ba;
    QTest::newRow("bare LF line ends")
        << raw("HTTP/1.1 200 OK\nContent-Length: 4\n\nnein"_ba) << 200 << "nein"_ba;
}

void TestHttpClient::replies()
{
    QFETCH(ScriptedReply, scripted);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_server->setReply("/r"_ba, scripted);

    const HttpResult r = platform::httpGet(url("/r"_ba));

    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.failure, HttpFailure::None);
    QVERIFY(r.error.isEmpty());
    QCOMPARE(r.status, status);
    QCOMPARE(r.body, body);
    // ok means a complete reply of any status. good() additionally requires a 2xx status, so 302
    // and 500 are ok but not good.
    QCOMPARE(r.good(), status >= 200 && status < 300);
    QCOMPARE(m_server->requests().size(), 1); // a redirect is not followed
}

// Each row pairs one way for a request to fail with its failure kind and error text. A connection
// that closes inside the head counts as a bad reply, while one that closes inside the body counts
// as closed. A chunked body without its zero chunk is incomplete even if every chunk that arrived
// was whole.
void TestHttpClient::failures_data()
{
    QTest::addColumn<QByteArray>("target"); // empty: the refused port
    QTest::addColumn<ScriptedReply>("scripted");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<HttpFailure>("failure");
    QTest::addColumn<QString>("error");

    QTest::newRow("refused port") << QByteArray() << ScriptedReply() << 5000 << HttpFailure::Refused
                                  << u"Verbindung abgelehnt"_s;
    // The reply comes after 2000 ms but the bound is 300 ms, so the row fails with Timeout.
    ScriptedReply slow = reply(200, "zu spaet"_ba);
    slow.delayMs = 2000;
    QTest::newRow("delay beyond the bound")
        << "/f"_ba << slow << 300 << HttpFailure::Timeout << u"Zeitüberschreitung"_s;
    ScriptedReply dropped;
    dropped.drop = true;
    QTest::newRow("dropped connection")
        << "/f"_ba << dropped << 5000 << HttpFailure::Closed << u"Verbindung unterbrochen"_s;
    QTest::newRow("body shorter than content-length")
        << "/f"_ba << raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nkurz"_ba) << 5000
        << HttpFailure::Closed << u"Verbindung unterbrochen"_s;
    QTest::newRow("closed inside a chunk")
        << "/f"_ba << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc"_ba)
        << 5000 << HttpFailure::Closed << u"Verbindung unterbrochen"_s;
    QTest::newRow("closed before the last chunk")
        << "/f"_ba << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"_ba)
        << 5000 << HttpFailure::Closed << u"Verbindung unterbrochen"_s;
    QTest::newRow("closed after the head of a chunked reply")
        << "/f"_ba << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"_ba) << 5000
        << HttpFailure::Closed << u"Verbindung unterbrochen"_s;
    // Two different Content-Length values cannot both be right, so the reply is rejected as bad.
    QTest::newRow("two different lengths")
        << "/f"_ba
        << raw("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd"_ba) << 5000
        << HttpFailure::BadReply << u"Ungültige Antwort"_s;
    QTest::newRow("bad chunk size")
        << "/f"_ba << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n"_ba)
        << 5000 << HttpFailure::BadReply << u"Ungültige Antwort"_s;
    QTest::newRow("not http") << "/f"_ba << raw("SSH-2.0-Server\r\n\r\n"_ba) << 5000
                              << HttpFailure::BadReply << u"Ungültige Antwort"_s;
    QTest::newRow("head cut off") << "/f"_ba << raw("HTTP/1.1 200 OK\r\nContent-Le"_ba) << 5000
                                  << HttpFailure::BadReply << u"Ungültige Antwort"_s;
    QTest::newRow("bad content-length")
        << "/f"_ba << raw("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc"_ba) << 5000
        << HttpFailure::BadReply << u"Ungültige Antwort"_s;
}

void TestHttpClient::failures()
{
    QFETCH(QByteArray, target);
    QFETCH(ScriptedReply, scripted);
    QFETCH(int, timeoutMs);
    QFETCH(HttpFailure, failure);
    QFETCH(QString, error);

    QByteArray address;
    if (target.isEmpty()) {
        // No server listens on refusedPort(), so the connection is refused.
        address = "http://127.0.0.1:" + QByteArray::number(LoopbackServer::refusedPort()) + "/f";
    } else {
        m_server->setReply(target, scripted);
        address = url(target);
    }

    const HttpResult r = platform::httpGet(address, timeoutMs);

    QVERIFY(!r.ok);
    QVERIFY(!r.good());
    // A failed request never reports a status. It stays 0 even when a status line was read.
    QCOMPARE(r.status, 0);
    QCOMPARE(r.failure, failure);
    QCOMPARE(r.error, error);
}

// Each address is rejected before any connection is tried. Only http and https with a host are
// accepted. A user part is refused, and the port must be a number from 1 to 65535.
void TestHttpClient::invalidUrls_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QString>("error");

    const QString invalid = u"Ungültige Adresse"_s;
    QTest::newRow("host with blank") << "http://127.0 .0.1/x"_ba << invalid;
    QTest::newRow("user in authority") << "https://a@127.0.0.1/x"_ba << invalid;
    QTest::newRow("other scheme") << "ftp://127.0.0.1/x"_ba << invalid;
    QTest::newRow("no scheme") << "127.0.0.1/x"_ba << invalid;
    QTest::newRow("no host") << "http:///x"_ba << invalid;
    QTest::newRow("port not a number") << "http://127.0.0.1:8o/x"_ba << invalid;
    QTest::newRow("port out of range") << "http://127.0.0.1:65536/x"_ba << invalid;
    QTest::newRow("port zero") << "http://127.0.0.1:0/x"_ba << invalid;
    QTest::newRow("empty") << QByteArray() << invalid;
}

void TestHttpClient::invalidUrls()
{
    QFETCH(QByteArray, address);
    QFETCH(QString, error);

    const HttpResult r = platform::httpGet(address);

    QVERIFY(!r.ok);
    QCOMPARE(r.failure, HttpFailure::InvalidUrl);
    QCOMPARE(r.error, error);
}

// Values are encoded as Windows-1252 bytes in percent form with upper-case hex: 'ü' is 0xFC, so it
// becomes "%FC", and '€' is 0x80, so it becomes "%80". A blank becomes "%20", not '+'. The signs &
// # % + , ; are encoded, while = - / ? : _ are kept as written. A character outside the code page
// becomes a bare '?'.
void TestHttpClient::encodeQueryValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("plain") << u"Meier123"_s << "Meier123"_ba;
    QTest::newRow("umlaut as Windows-1252") << u"Müller"_s << "M%FCller"_ba;
    QTest::newRow("sharp s and capital umlaut") << u"Straße Ö"_s << "Stra%DFe%20%D6"_ba;
    QTest::newRow("euro sign is 0x80") << u"5€"_s << "5%80"_ba;
    QTest::newRow("ampersand in value") << u"A&B"_s << "A%26B"_ba;
    QTest::newRow("hash and percent") << u"#1 100%"_s << "%231%20100%25"_ba;
    QTest::newRow("control characters") << u"a\tb\r\n\x7F"_s << "a%09b%0D%0A%7F"_ba;
    QTest::newRow("plus, comma and semicolon") << u"A+B,C;D"_s << "A%2BB%2CC%3BD"_ba;
    QTest::newRow("other signs as written") << u"a=b-c/d?e:f_g"_s << "a=b-c/d?e:f_g"_ba;
    QTest::newRow("outside the code page") << u"Łódź"_s << "?%F3d?"_ba;
    QTest::newRow("empty") << QString() << QByteArray();
}

// The value goes through encodeQueryValue and arrives at the server byte for byte.
void TestHttpClient::encodeQueryValue()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, encoded);

    QCOMPARE(platform::encodeQueryValue(value), encoded);

    m_server->setReply("/q"_ba, "ok"_ba);
    const QByteArray query = "name=" + platform::encodeQueryValue(value) + "&x=1";
    const HttpResult r = platform::httpGet(url("/q?" + query));
    QVERIFY2(r.good(), qPrintable(r.error));
    const QList<RecordedRequest> seen = m_server->requestsTo("/q"_ba);
    QCOMPARE(seen.size(), 1);
    // The query is compared byte for byte, so neither the client nor the server may decode or
    // re-encode the value.
    QCOMPARE(seen.first().query, "name=" + encoded + "&x=1");
}

// Each row pairs the text written after the authority with the target the server must see. The
// target is sent as written, except that an empty path becomes "/" and that blanks, high bytes and
// CR LF are percent-encoded. Because CR LF is encoded, the text after it cannot become a header of
// its own.
void TestHttpClient::requestLine_data()
{
    QTest::addColumn<QByteArray>("written"); // after the authority
    QTest::addColumn<QByteArray>("target");  // as the server saw it

    QTest::newRow("query as written") << "/cgi/relay.cgi?out=1&state=ON&x=%41"_ba
                                      << "/cgi/relay.cgi?out=1&state=ON&x=%41"_ba;
    QTest::newRow("signs kept") << "/a/b.php?k=a+b,c;d=e/f?g"_ba
                                << "/a/b.php?k=a+b,c;d=e/f?g"_ba;
    QTest::newRow("no path") << QByteArray() << "/"_ba;
    QTest::newRow("query without path") << "?x=1"_ba
                                        << "/?x=1"_ba;
    QTest::newRow("blank and high byte encoded") << "/a b?n=M\xFCller"_ba
                                                 << "/a%20b?n=M%FCller"_ba;
    QTest::newRow("no header smuggled in") << "/x?a=1\r\nX-Evil: 1"_ba
                                           << "/x?a=1%0D%0AX-Evil:%201"_ba;
}

void TestHttpClient::requestLine()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, target);

    // No reply is scripted for these targets, so only ok is checked. Any complete reply will do.
    const HttpResult r = platform::httpGet(url(written));

    QVERIFY2(r.ok, qPrintable(r.error));
    const QList<RecordedRequest> seen = m_server->requests();
    QCOMPARE(seen.size(), 1);
    const RecordedRequest &request = seen.first();
    QCOMPARE(request.method, "GET"_ba);
    QCOMPARE(request.target, target);
    // The Host header carries the port. The client asks the server to close the connection after
    // the reply.
    QCOMPARE(request.header("Host"_ba), "127.0.0.1:" + QByteArray::number(m_server->port()));
    QCOMPARE(request.header("Connection"_ba), "close"_ba);
    // The text after CR LF must not have become a header.
    QVERIFY(request.header("X-Evil"_ba).isEmpty());
}

// "localhost" comes from the hosts file, so the lookup stays on this machine.
void TestHttpClient::hostNameIsResolved()
{
    m_server->setReply("/n"_ba, "da"_ba);
    const QByteArray port = QByteArray::number(m_server->port());

    const HttpResult r = platform::httpGet("http://localhost:" + port + "/n");

    QVERIFY2(r.good(), qPrintable(r.error));
    QCOMPARE(r.body, "da"_ba);
    const QList<RecordedRequest> seen = m_server->requestsTo("/n"_ba);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().header("Host"_ba), "localhost:" + port);
}

// A timer handler must not re-enter while the station waits for a reply.
void TestHttpClient::doesNotRunTheEventLoop()
{
    // A 500 ms delay gives a zero-interval timer and a queued call every chance to run if httpGet
    // spun the event loop while it waited.
    ScriptedReply slow = reply(200, "endlich"_ba);
    slow.delayMs = 500;
    m_server->setReply("/slow"_ba, slow);
    int ticks = 0;
    int queued = 0;
    QTimer timer;
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start();
    QMetaObject::invokeMethod(
        this, [&queued] { ++queued; }, Qt::QueuedConnection);

    const HttpResult r = platform::httpGet(url("/slow"_ba));

    QVERIFY2(r.good(), qPrintable(r.error));
    QCOMPARE(r.body, "endlich"_ba);
    // Both counters must still be zero when httpGet returns.
    QCOMPARE(ticks, 0);
    QCOMPARE(queued, 0);
    // Both fire as soon as the loop runs again, so the check above means something.
    QTRY_VERIFY(ticks > 0 && queued == 1);
}

// Each row gives the target, the file relative to a temporary folder, the content before and
// whether the download is good. An empty "old" or "after" means no file exists. A failed download
// must leave the old file as it was, or leave no file at all.
void TestHttpClient::download_data()
{
    QTest::addColumn<QByteArray>("target"); // empty: the refused port
    QTest::addColumn<ScriptedReply>("scripted");
    QTest::addColumn<QString>("file");   // relative to a temp folder
    QTest::addColumn<QByteArray>("old"); // what is there before; empty: no file
    QTest::addColumn<bool>("good");
    QTest::addColumn<QByteArray>("after"); // empty: no file

    const QByteArray old = "[Alt]\r\nWert=1\r\n"_ba;
    const QByteArray fresh = "[Neu]\r\nWert=\xE4\xF6\xFC\r\n"_ba + allBytes();
    QTest::newRow("good replaces byte-exactly")
        << "/d"_ba << reply(200, fresh) << u"cl.ini"_s << old << true << fresh;
    QTest::newRow("good creates the file")
        << "/d"_ba << reply(200, fresh) << u"cl.ini"_s << QByteArray() << true << fresh;
    QTest::newRow("good creates the folder")
        << "/d"_ba << reply(200, fresh) << u"neu/tiefer/cl.ini"_s << QByteArray() << true << fresh;
    ScriptedReply chunked = reply(200, fresh);
    chunked.chunked = true;
    QTest::newRow("chunked replaces") << "/d"_ba << chunked << u"cl.ini"_s << old << true << fresh;
    QTest::newRow("404 keeps old")
        << "/missing"_ba << ScriptedReply() << u"cl.ini"_s << old << false << old;
    QTest::newRow("404 creates nothing")
        << "/missing"_ba << ScriptedReply() << u"cl.ini"_s << QByteArray() << false << QByteArray();
    QTest::newRow("refused keeps old")
        << QByteArray() << ScriptedReply() << u"cl.ini"_s << old << false << old;
    ScriptedReply dropped;
    dropped.drop = true;
    QTest::newRow("dropped keeps old") << "/d"_ba << dropped << u"cl.ini"_s << old << false << old;
    QTest::newRow("cut off keeps old")
        << "/d"_ba << raw("HTTP/1.1 200 OK\r\nContent-Length: 999\r\n\r\n[Neu]"_ba) << u"cl.ini"_s
        << old << false << old;
    QTest::newRow("chunked cut off keeps old")
        << "/d"_ba << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n[Neu]\r\n"_ba)
        << u"cl.ini"_s << old << false << old;
    // HTTP/1.0 without a length ends its body at the close. Here the close is a reset, so the body
    // cannot count as complete, unlike the clean close in the "read until close" row of
    // replies_data.
    ScriptedReply resetMidway = raw("HTTP/1.0 200 OK\r\n\r\n[Neu]\r\nWert="_ba);
    resetMidway.reset = true;
    QTest::newRow("no length, ended by a reset, keeps old")
        << "/d"_ba << resetMidway << u"cl.ini"_s << old << false << old;
    // One byte more than the settings cap is enough to refuse the reply.
    QTest::newRow("larger than allowed keeps old")
        << "/d"_ba << reply(200, QByteArray(platform::SettingsMaxBytes + 1, 'x')) << u"cl.ini"_s
        << old << false << old;
}

void TestHttpClient::download()
{
    QFETCH(QByteArray, target);
    QFETCH(ScriptedReply, scripted);
    QFETCH(QString, file);
    QFETCH(QByteArray, old);
    QFETCH(bool, good);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(file);
    if (!old.isEmpty())
        writeFile(path, old);
    QByteArray address;
    if (target.isEmpty()) {
        address = "http://127.0.0.1:" + QByteArray::number(LoopbackServer::refusedPort()) + "/d";
    } else {
        // "/missing" is left unscripted, so the server answers it without a scripted reply and the
        // download must not be good.
        if (target != "/missing")
            m_server->setReply(target, scripted);
        address = url(target);
    }

    // The cap of a settings file: the rows' bodies are small, but one.
    const HttpResult r = platform::httpDownloadToFile(address, path, platform::ServerTimeoutMs,
                                                      platform::SettingsMaxBytes);

    QCOMPARE(r.good(), good);
    if (good)
        QCOMPARE(r.status, 200);
    // The file exists exactly when the row expects content, and it holds exactly that content.
    QCOMPARE(QFileInfo::exists(path), !after.isEmpty());
    QCOMPARE(readFile(path), after);
    // No temporary file is left behind.
    const QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
    QCOMPARE(left, after.isEmpty() ? QStringList() : QStringList{QFileInfo(path).fileName()});
}

// A good reply that cannot be stored is not reported as success.
void TestHttpClient::downloadIntoFolderFails()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"cl.ini"_s);
    // A folder in place of the file makes storing fail even though the server answered 200.
    QVERIFY(QDir(dir.path()).mkdir(u"cl.ini"_s));
    m_server->setReply("/d"_ba, "neu"_ba);

    const HttpResult r = platform::httpDownloadToFile(url("/d"_ba), path);

    QVERIFY(!r.ok);
    QVERIFY(!r.good());
    // The status of the good reply is kept, but the failure kind is File and ok is false.
    QCOMPARE(r.status, 200);
    QCOMPARE(r.failure, HttpFailure::File);
    QVERIFY2(r.error.startsWith(u"Datei kann nicht geschrieben werden"_s), qPrintable(r.error));
    QVERIFY(QFileInfo(path).isDir());
}

// The prefix "/tarvelo/DATA/kunde1/" is served from the "served" folder. Names are matched without
// regard to case, the query is ignored and percent escapes are decoded. Folders, paths that climb
// out with "..", and targets outside the prefix all get the 404 page.
void TestHttpClient::serverServesFolder_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("file byte-exactly")
        << "/tarvelo/DATA/kunde1/Sub/Liste.TXT"_ba << 200 << allBytes();
    QTest::newRow("case ignored, query ignored")
        << "/tarvelo/DATA/kunde1/sub/liste.txt?t=1"_ba << 200 << allBytes();
    QTest::newRow("percent-decoded name")
        << "/tarvelo/DATA/kunde1/mit%20Blank.ini"_ba << 200 << "[a]\r\n"_ba;
    QTest::newRow("missing file") << "/tarvelo/DATA/kunde1/fehlt.txt"_ba << 404 << NotFoundHtml;
    QTest::newRow("folder is not a file") << "/tarvelo/DATA/kunde1/Sub"_ba << 404 << NotFoundHtml;
    QTest::newRow("no way out") << "/tarvelo/DATA/kunde1/../geheim.txt"_ba << 404 << NotFoundHtml;
    QTest::newRow("outside the prefix") << "/anderes/Sub/Liste.TXT"_ba << 404 << NotFoundHtml;
}

void TestHttpClient::serverServesFolder()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(u"served/Sub"_s));
    writeFile(dir.filePath(u"served/Sub/Liste.TXT"_s), allBytes());
    writeFile(dir.filePath(u"served/mit Blank.ini"_s), "[a]\r\n"_ba);
    // geheim.txt sits one level above "served", so the "no way out" row would find it if ".." were
    // followed.
    writeFile(dir.filePath(u"geheim.txt"_s), "nein"_ba);
    m_server->serveFolder("/tarvelo/DATA/kunde1/"_ba, dir.filePath(u"served"_s));

    const HttpResult r = platform::httpGet(url(target));

    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.status, status);
    QCOMPARE(r.body, body);
}

void TestHttpClient::serverHandlerSeesRequest()
{
    // Both a scripted reply and a handler are set for "/h". The expected body comes from the
    // handler, so for this path the handler is used.
    m_server->setReply("/h"_ba, "scripted"_ba);
    m_server->setHandler("/h"_ba, [](const RecordedRequest &request) {
        ScriptedReply r;
        // The server hands the handler the path and query separately, and the query is still
        // percent-encoded.
        r.body = request.method + ' ' + request.path + ' ' + request.query;
        return r;
    });

    const HttpResult r = platform::httpGet(url("/h?a=%FC&b=2"_ba));

    QVERIFY2(r.good(), qPrintable(r.error));
    QCOMPARE(r.body, "GET /h a=%FC&b=2"_ba);
    QCOMPARE(m_server->requestsTo("/h"_ba).size(), 1);
    QCOMPARE(m_server->requestsTo("/other"_ba).size(), 0);
}

// A body exactly at the cap is good, and one byte more is refused. This holds whether the server
// gave a Content-Length, sent chunks or ended the body by closing. The 2 MiB row expects refusal
// under SettingsMaxBytes, so that cap is below 2 MiB.
void TestHttpClient::sizeCap_data()
{
    QTest::addColumn<ScriptedReply>("scripted");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<bool>("good");

    QTest::newRow("exactly the cap") << reply(200, QByteArray(4096, 'r')) << qint64(4096) << true;
    QTest::newRow("one byte over, with length")
        << reply(200, QByteArray(4097, 'r')) << qint64(4096) << false;
    ScriptedReply chunked = reply(200, QByteArray(4097, 'r'));
    chunked.chunked = true;
    QTest::newRow("one byte over, chunked") << chunked << qint64(4096) << false;
    QTest::newRow("over, read until close")
        << raw("HTTP/1.0 200 OK\r\n\r\n"_ba + QByteArray(5000, 'r')) << qint64(4096) << false;
    QTest::newRow("settings cap") << reply(200, QByteArray(2 * 1024 * 1024, 'r'))
                                  << platform::SettingsMaxBytes << false;
}

// A body larger than its use allows is refused, whether the server announced its length or not.
void TestHttpClient::sizeCap()
{
    QFETCH(ScriptedReply, scripted);
    QFETCH(qint64, cap);
    QFETCH(bool, good);
    m_server->setReply("/big"_ba, scripted);

    // The third argument of httpGet is the most body bytes the caller accepts.
    const HttpResult r = platform::httpGet(url("/big"_ba), platform::ServerTimeoutMs, cap);

    QCOMPARE(r.good(), good);
    if (good) {
        QCOMPARE(r.body, scripted.body);
    } else {
        QCOMPARE(r.failure, HttpFailure::TooLarge);
        QCOMPARE(r.error, u"Antwort zu groß"_s);
        // A refused body is not returned, not even the part that arrived.
        QVERIFY(r.body.isEmpty());
    }
}

// The host column is how the client names the server. "localhost" works because the good
// certificate also lists DNS:localhost. Each kind of rejection has its own text.
void TestHttpClient::https_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QByteArray>("host"); // how the station names the server
    QTest::addColumn<bool>("good");
    QTest::addColumn<QString>("error");

    QTest::newRow("signed by the named authority")
        << u"good"_s << "127.0.0.1"_ba << true << QString();
    QTest::newRow("by name") << u"good"_s << "localhost"_ba << true << QString();
    QTest::newRow("self-signed") << u"self"_s << "127.0.0.1"_ba << false
                                 << u"Zertifikat des Servers abgelehnt: nicht vertrauenswürdig"_s;
    QTest::newRow("expired") << u"expired"_s << "127.0.0.1"_ba << false
                             << u"Zertifikat des Servers abgelehnt: abgelaufen"_s;
    QTest::newRow("not yet valid") << u"future"_s << "127.0.0.1"_ba << false
                                   << u"Zertifikat des Servers abgelehnt: noch nicht gültig"_s;
    QTest::newRow("for another host")
        << u"other"_s << "127.0.0.1"_ba << false
        << u"Zertifikat des Servers abgelehnt: ausgestellt für einen anderen Server als 127.0.0.1"_s;
}

void TestHttpClient::https()
{
    QFETCH(QString, certificate);
    QFETCH(QByteArray, host);
    QFETCH(bool, good);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TestCertificates certs;
    // Every row makes a new authority and new certificates, because each one runs make() in its
    // own temporary folder.
    QVERIFY(certs.make(dir.path()));
    // A separate server presents the row's certificate, while the shared plain server stays
    // untouched.
    LoopbackServer tlsServer(certs.identity(certificate));
    tlsServer.setReply("/tarvelo/cl.ini"_ba, "[server]\r\nabj=3\r\n"_ba);
    // The extra CA file is what makes the row's own authority trusted. init clears it again before
    // the next test.
    platform::setExtraCaFile(certs.caFile());

    const HttpResult r = platform::httpGet(
        "https://" + host + ':' + QByteArray::number(tlsServer.port()) + "/tarvelo/cl.ini");

    QCOMPARE(r.good(), good);
    if (good) {
        QCOMPARE(r.body, "[server]\r\nabj=3\r\n"_ba);
        QCOMPARE(tlsServer.requestsTo("/tarvelo/cl.ini"_ba).size(), 1);
    } else {
        QCOMPARE(r.failure, HttpFailure::Certificate);
        QCOMPARE(r.error, error);
        // The certificate is refused during the TLS handshake, before any request is sent, so the
        // server records none.
        QCOMPARE(tlsServer.requests().size(), 0); // nothing was sent to it
    }
}

// Our own authority counts only when cl.ini names it; the system's store does not know it.
void TestHttpClient::httpsNotTrustedWithoutCaFile()
{
    // init has cleared the extra CA file, so the request must fail even though the certificate and
    // host name are correct.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TestCertificates certs;
    QVERIFY(certs.make(dir.path()));
    LoopbackServer tlsServer(certs.identity(u"good"_s));
    tlsServer.setReply("/x"_ba, "geheim"_ba);

    const HttpResult r = platform::httpGet(tlsServer.baseUrl() + "/x");

    QVERIFY(!r.ok);
    QCOMPARE(r.failure, HttpFailure::Certificate);
    QVERIFY(r.body.isEmpty());
}

// Bodies that begin as HTML or XML markup, in any case, count as an error page. A settings file, a
// guest line with a '<' in the middle and an empty body do not.
void TestHttpClient::errorPage_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("errorPage");
    QTest::newRow("upper-case page") << "<HTML><BODY>404 File Not Found</BODY></HTML>"_ba << true;
    QTest::newRow("lower-case page") << "<html>nope</html>"_ba << true;
    QTest::newRow("mixed case, body only") << "<Body>Fehler</Body>"_ba << true;
    QTest::newRow("doctype") << "<!DOCTYPE html>\r\n"_ba << true;
    QTest::newRow("xml") << "<?xml version=\"1.0\"?><error/>"_ba << true;
    QTest::newRow("settings file") << "[settings]\r\nabj=3\r\n"_ba << false;
    QTest::newRow("guest line with a bracket") << "a<b_Meier_Hans"_ba << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestHttpClient::errorPage()
{
    QFETCH(QByteArray, body);
    // QTEST compares the result with the row's "errorPage" column.
    QTEST(platform::isErrorPage(body), "errorPage");
}

// A 300000-byte body is large enough to arrive in several pieces. "no answer for 6 s" fails with
// Timeout under the default bound, so httpGetStreamed does not wait 6 s for the head. In "cut
// short" the server announces 400000 bytes but sends only 300000.
void TestHttpClient::streamed_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("sinkRefuses");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<HttpFailure>("failure");
    const QByteArray body = QByteArray(300'000, 'x');
    ScriptedReply whole;
    whole.body = body;
    QTest::newRow("whole") << whole << false << qint64(-1) << HttpFailure::None;
    ScriptedReply lateHead;
    lateHead.body = body;
    lateHead.delayMs = 6000;
    QTest::newRow("no answer for 6 s") << lateHead << false << qint64(-1) << HttpFailure::Timeout;
    QTest::newRow("disk refuses a piece") << whole << true << qint64(-1) << HttpFailure::File;
    QTest::newRow("larger than its use allows")
        << whole << false << qint64(1000) << HttpFailure::TooLarge;
    ScriptedReply cut;
    cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: 400000\r\n\r\n"_ba + body;
    QTest::newRow("cut short") << cut << false << qint64(-1) << HttpFailure::Closed;
}

// A streamed body is handed on as it arrives and counts only when it is complete; the wait for
// the answer is bounded like any other.
void TestHttpClient::streamed()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, sinkRefuses);
    QFETCH(qint64, maxBytes);
    QFETCH(HttpFailure, failure);
    m_server->setReply("/big"_ba, reply);
    QByteArray received;
    qint64 lastProgress = -1;
    platform::HttpStream stream;
    // Returning false from the sink refuses the piece, and the row expects the failure kind File.
    stream.sink = [&](QByteArrayView piece) {
        received += piece;
        return !sinkRefuses;
    };
    // Only the byte count so far is kept. After a good download it must equal the whole body size.
    stream.progress = [&](qint64 bytes, qint64) { lastProgress = bytes; };
    if (maxBytes >= 0)
        stream.maxBytes = maxBytes;
    const HttpResult r = platform::httpGetStreamed(url("/big"_ba), stream);
    QCOMPARE(r.failure, failure);
    // A streamed body goes only to the sink and is never collected in the result, whether the
    // request succeeds or fails.
    QVERIFY(r.body.isEmpty());
    if (failure == HttpFailure::None) {
        QVERIFY(r.good());
        QCOMPARE(received, reply.body);
        QCOMPARE(lastProgress, qint64(reply.body.size()));
    } else {
        QVERIFY(!r.ok);
    }
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
