/*
 * Fetches a URL over HTTP or HTTPS with libcurl and turns every outcome into an HttpResult with a
 * German message. parseUrl checks and splits the address first. perform then sets up one curl
 * handle per request and runs it, while the header, body and progress callbacks record into a
 * Transfer what curlFailure and perform read afterwards to pick the failure. httpGet keeps the
 * body in memory, httpGetStreamed hands it piece by piece to a sink and is bounded by stalls
 * rather than total time, and httpDownloadToFile writes a good body atomically.
 */
#include "platform/HttpClient.h"

#include "platform/DurableFile.h"

#include "platform/Cp1252.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr char SystemCaFolder[] = "/etc/ssl/certs";

// Example: 0x0A becomes "%0A", the high nibble first, then the low one, in upper-case hex.
void appendPercent(QByteArray &out, unsigned char b)
{
    out += '%';
    out += HexDigits[b >> 4];
    out += HexDigits[b & 0x0F];
}

QString failureText(HttpFailure failure)
{
    switch (failure) {
    case HttpFailure::None:
        return {};
    case HttpFailure::InvalidUrl:
        return u"Ungültige Adresse"_s;
    case HttpFailure::HostNotFound:
        return u"Server nicht gefunden"_s;
    case HttpFailure::Refused:
        return u"Verbindung abgelehnt"_s;
    case HttpFailure::Timeout:
        return u"Zeitüberschreitung"_s;
    case HttpFailure::Closed:
        return u"Verbindung unterbrochen"_s;
    case HttpFailure::BadReply:
        return u"Ungültige Antwort"_s;
    case HttpFailure::Network:
        return u"Netzwerkfehler"_s;
    case HttpFailure::File:
        return u"Datei kann nicht geschrieben werden"_s;
    case HttpFailure::TooLarge:
        return u"Antwort zu groß"_s;
    case HttpFailure::Certificate:
        return u"Zertifikat des Servers abgelehnt"_s;
    }
    return {};
}

// The detail follows the fixed text after a colon: Timeout with "keine Daten seit 30 s" gives
// "Zeitüberschreitung: keine Daten seit 30 s".
HttpResult failed(HttpFailure failure, const QString &detail = {})
{
    HttpResult r;
    r.failure = failure;
    r.error = failureText(failure);
    if (!detail.isEmpty())
        r.error += u": "_s + detail;
    return r;
}

struct ParsedUrl {
    QByteArray scheme; // "http" or "https"
    QString host;      // without brackets
    quint16 port = 80;
    QByteArray hostField; // the Host header's value
    QByteArray target;    // path and query for the request line
};

// Returns an empty error on success.
QString parseUrl(const QByteArray &url, ParsedUrl *out, HttpFailure *failure)
{
    *failure = HttpFailure::InvalidUrl;
    const QByteArray lower = url.left(8).toLower();
    qsizetype schemeEnd = 0;
    if (lower.startsWith("https://")) {
        out->scheme = "https";
        out->port = 443;
        schemeEnd = 8;
    } else if (lower.startsWith("http://")) {
        out->scheme = "http";
        schemeEnd = 7;
    } else {
        return failureText(HttpFailure::InvalidUrl);
    }

    const QByteArray rest = url.mid(schemeEnd);
    qsizetype end = rest.size();
    // The authority ends at the first /, ? or #; "host:8080?x" gives "host:8080", and the path
    // part starts at "?x".
    for (char stop : {'/', '?', '#'}) {
        const qsizetype i = rest.indexOf(stop);
        if (i >= 0)
            end = std::min(end, i);
    }
    const QByteArray authority = rest.left(end);
    QByteArray host;
    QByteArray portText;
    bool hasPort = false;
    // A bracketed IPv6 literal contains colons, so its port is looked for only after the closing
    // bracket: "[::1]:8080" gives host "::1" and port 8080.
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        if (close < 0)
            return failureText(HttpFailure::InvalidUrl);
        host = authority.mid(1, close - 1);
        const QByteArray after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(':'))
                return failureText(HttpFailure::InvalidUrl);
            portText = after.mid(1);
            hasPort = true;
        }
    } else {
        // Without brackets the first colon starts the port, so an unbracketed IPv6 address is
        // rejected, either by an empty host or by the port check.
        const qsizetype colon = authority.indexOf(':');
        host = colon < 0 ? authority : authority.left(colon);
        if (colon >= 0) {
            portText = authority.mid(colon + 1);
            hasPort = true;
        }
    }
    // Rejecting @ keeps user information out of the address, and the byte check keeps control,
    // space and non-ASCII bytes out of the Host header.
    if (host.isEmpty() || host.contains('@'))
        return failureText(HttpFailure::InvalidUrl);
    for (char c : host) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F)
            return failureText(HttpFailure::InvalidUrl);
    }
    if (hasPort) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        // toUInt alone is not trusted with the text: the port must be plain digits and lie between
        // 1 and 65535.
        const bool digitsOnly =
            !portText.isEmpty() && std::all_of(portText.begin(), portText.end(),
                                               [](char c) { return c >= '0' && c <= '9'; });
        if (!ok || !digitsOnly || port == 0 || port > 65535)
            return failureText(HttpFailure::InvalidUrl);
        out->port = static_cast<quint16>(port);
    }
    out->host = QString::fromLatin1(host);
    // The Host value keeps the brackets of an IPv6 literal and repeats the port only when the URL
    // named one.
    out->hostField = authority.startsWith('[') ? '[' + host + ']' : host;
    if (hasPort)
        out->hostField += ':' + QByteArray::number(out->port);

    // Sent as written, except what would break the request line or smuggle in a header.
    QByteArray path = rest.mid(end);
    if (!path.startsWith('/'))
        path.prepend('/');
    out->target.reserve(path.size());
    for (char c : std::as_const(path)) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F)
            appendPercent(out->target, b);
        else
            out->target += c;
    }
    *failure = HttpFailure::None;
    return {};
}

bool loopbackOnly()
{
    // Read once per process, so later changes to the environment have no effect.
    static const bool only = qEnvironmentVariableIsSet("TARVELO_LOOPBACK_ONLY");
    return only;
}

std::mutex &caMutex()
{
    static std::mutex m;
    return m;
}

QString &caFile()
{
    // Guarded by caMutex and reached only through setExtraCaFile and extraCaFile.
    static QString file;
    return file;
}

void initCurlOnce()
{
    static std::once_flag once;
    // call_once makes curl_global_init run exactly once, whichever thread makes the first request.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isLoopback(const sockaddr *address)
{
    if (address->sa_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr))
            return true;
        // An IPv4-mapped address (::ffff:a.b.c.d) keeps the IPv4 part in bytes 12 to 15, so byte
        // 12 holds the 127.
        return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

// The test runner confines every request to this machine, whatever an address or proxy says.
curl_socket_t openSocket(void *, curlsocktype, curl_sockaddr *address)
{
    // CURL_SOCKET_BAD makes curl fail to connect to that address, so no socket to another machine
    // is ever opened.
    if (loopbackOnly() && !isLoopback(&address->addr))
        return CURL_SOCKET_BAD;
    return ::socket(address->family, address->socktype, address->protocol);
}

// What the callbacks learn while curl reads the reply.
struct Transfer {
    QByteArray body;
    // Negative means unbounded; onBody checks the bound before anything is stored.
    qint64 maxBytes = 0;
    bool tooLarge = false;
    bool badHead = false;
    bool statusSeen = false; // a status line arrived
    bool headDone = false;   // the final reply's head is complete
    // -1 until a Content-Length of the current head is seen; each status line resets it.
    qint64 contentLength = -1;
    // A streamed reply: its pieces go to the stream's sink, its pauses are bounded.
    const HttpStream *stream = nullptr;
    // Counted only for a streamed reply, whose body field stays empty.
    qint64 received = 0;
    bool sinkFailed = false;
    bool stalled = false;
    QElapsedTimer clock;
    qint64 lastSeen = 0; // body bytes at the last progress call
    // Time on clock when dlnow last changed; a pause is measured from here.
    qint64 lastMovedMs = 0;
    qint64 lastReportMs = -1;
};

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    const qint64 had = t->stream ? t->received : t->body.size();
    // The bound covers the total including this piece, so a reply of exactly maxBytes passes: with
    // maxBytes 100 and 60 held, a piece of 40 continues, while one of 41 stops the transfer.
    if (t->maxBytes >= 0 && had + qint64(n) > t->maxBytes) {
        t->tooLarge = true;
        return 0; // curl stops with a write error
    }
    if (t->stream) {
        // A stream without a sink only counts the bytes; a sink that returns false ends the
        // transfer as a file failure.
        if (t->stream->sink && !t->stream->sink(QByteArrayView(data, qsizetype(n)))) {
            t->sinkFailed = true;
            return 0;
        }
        t->received += qint64(n);
        return n;
    }
    t->body.append(data, static_cast<qsizetype>(n));
    return n;
}

// A streamed reply may take as long as it keeps moving; a pause of the bound ends it.
int onProgress(void *user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    const qint64 now = t->clock.elapsed();
    // Any change in dlnow counts as movement; only a count unchanged for stallMs ends the
    // transfer.
    if (qint64(dlnow) != t->lastSeen) {
        t->lastSeen = qint64(dlnow);
        t->lastMovedMs = now;
    } else if (now - t->lastMovedMs >= t->stream->stallMs) {
        t->stalled = true;
        return 1; // curl ends with CURLE_ABORTED_BY_CALLBACK
    }
    // Reports at most every 250 ms; the first call reports at once, because lastReportMs starts at
    // -1.
    if (t->stream->progress && (t->lastReportMs < 0 || now - t->lastReportMs >= 250)) {
        t->lastReportMs = now;
        t->stream->progress(qint64(dlnow), t->contentLength);
    }
    return 0;
}

// Checks what curl lets pass: a length that is no plain number, or two that differ, make the
// reply unreadable rather than being guessed around.
size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(n)).trimmed();
    // Each status line begins a new head, as after an interim reply, so the length and
    // completeness recorded for an earlier head are forgotten.
    if (line.startsWith("HTTP/")) {
        t->statusSeen = true;
        t->headDone = false;
        t->contentLength = -1;
        return n;
    }
    // The blank line after the headers, empty once trimmed, marks the head as complete.
    if (line.isEmpty()) {
        t->headDone = true;
        return n;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 &&
        line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0) {
        const QByteArray value = line.mid(colon + 1).trimmed();
        const bool digits =
            !value.isEmpty() && value.size() <= 18 &&
            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || (t->contentLength >= 0 && t->contentLength != value.toLongLong())) {
            t->badHead = true;
            // Returning less than n makes curl abort with a write error; badHead later decides
            // which failure is reported.
            return 0;
        }
        t->contentLength = value.toLongLong();
    }
    return n;
}

// The verification results of OpenSSL that staff can act on (the PC's clock, a renewal).
constexpr long CertNotYetValid = 9; // X509_V_ERR_CERT_NOT_YET_VALID
constexpr long CertExpired = 10;    // X509_V_ERR_CERT_HAS_EXPIRED

HttpResult curlFailure(CURLcode code, const Transfer &t, const char *detail, const QString &host,
                       long verifyResult)
{
    // The callback flags are checked first, because curl reports each of them only as a generic
    // write or callback error.
    if (t.tooLarge)
        return failed(HttpFailure::TooLarge);
    if (t.sinkFailed)
        return failed(HttpFailure::File);
    if (t.stalled)
        return failed(HttpFailure::Timeout,
                      u"keine Daten seit %1 s"_s.arg(t.stream->stallMs / 1000.0));
    if (t.badHead)
        return failed(HttpFailure::BadReply);
    const QByteArray why(detail);
    switch (code) {
    case CURLE_FILESIZE_EXCEEDED:
        return failed(HttpFailure::TooLarge);
    case CURLE_URL_MALFORMAT:
        return failed(HttpFailure::InvalidUrl);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return failed(HttpFailure::HostNotFound);
    case CURLE_COULDNT_CONNECT:
        return failed(HttpFailure::Refused);
    case CURLE_OPERATION_TIMEDOUT:
        return failed(HttpFailure::Timeout);
    case CURLE_UNSUPPORTED_PROTOCOL: // an answer without status line
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_TOO_MANY_REDIRECTS:
        return failed(HttpFailure::BadReply);
    case CURLE_PEER_FAILED_VERIFICATION:
        // A name mismatch is told by the error text; expiry and not-yet-valid by OpenSSL's result
        // or the text; any other rejection counts as untrusted.
        if (why.contains("host name") || why.contains("subject name") || why.contains("hostname"))
            return failed(HttpFailure::Certificate,
                          u"ausgestellt für einen anderen Server als "_s + host);
        if (verifyResult == CertExpired || why.contains("expired"))
            return failed(HttpFailure::Certificate, u"abgelaufen"_s);
        if (verifyResult == CertNotYetValid || why.contains("not yet valid"))
            return failed(HttpFailure::Certificate, u"noch nicht gültig"_s);
        return failed(HttpFailure::Certificate, u"nicht vertrauenswürdig"_s);
    case CURLE_SSL_CACERT_BADFILE:
        return failed(HttpFailure::Certificate, u"CA-Datei nicht lesbar: "_s + extraCaFile());
    case CURLE_SSL_CONNECT_ERROR:
        return failed(HttpFailure::Network,
                      u"TLS-Verbindung gescheitert ("_s + QString::fromUtf8(why) + u')');
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        // A broken chunked body, or a connection closed after the status line but before the head
        // ended, counts as a bad reply; otherwise the server simply closed.
        if (why.contains("chunk"))
            return failed(HttpFailure::BadReply);
        if (t.statusSeen && !t.headDone)
            return failed(HttpFailure::BadReply);
        return failed(HttpFailure::Closed);
    default:
        return failed(HttpFailure::Network, QString::fromUtf8(why));
    }
}

} // namespace

bool mustEncodeInQuery(unsigned char b)
{
    // Besides control and non-ASCII bytes, the characters that separate or decode query values are
    // encoded.
    return b < 0x20 || b >= 0x7F || b == ' ' || b == '#' || b == '%' || b == '&' || b == ',' ||
           b == ';' || b == '+';
}

bool isErrorPage(const QByteArray &body)
{
    // A page shows itself in its head; the rest of a long reply need not be searched.
    const QByteArray lower = body.left(4096).toLower();
    for (const char *marker : {"<html", "<body", "<!doctype", "<head", "<title", "<?xml"}) {
        if (lower.contains(marker))
            return true;
    }
    return false;
}

QByteArray encodeQueryValue(const QString &value)
{
    // The value goes out in CP1252 and is then percent-encoded byte by byte: "ä" becomes %E4 and a
    // space %20.
    const QByteArray bytes = toCp1252(value);
    QByteArray out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (mustEncodeInQuery(b))
            appendPercent(out, b);
        else
            out += c;
    }
    return out;
}

void setExtraCaFile(const QString &path)
{
    const std::lock_guard lock(caMutex());
    caFile() = path;
}

QString extraCaFile()
{
    const std::lock_guard lock(caMutex());
    return caFile();
}

namespace {

// One request; a streamed one (t.stream set) is bounded by its stalls, any other by timeoutMs.
HttpResult perform(const QByteArray &url, int timeoutMs, qint64 maxBytes, Transfer &t)
{
    ParsedUrl parsed;
    HttpFailure failure = HttpFailure::None;
    const QString urlError = parseUrl(url, &parsed, &failure);
    if (failure != HttpFailure::None) {
        HttpResult r = failed(failure);
        // On a bad address, the parser's text replaces the one from failed(), keeping the same
        // failure kind.
        r.error = urlError;
        return r;
    }

    initCurlOnce();
    // The handle and the header list are freed by their unique_ptrs on every return.
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                   &curl_easy_cleanup);
    if (!curl)
        return failed(HttpFailure::Network);
    CURL *h = curl.get();

    // Built from the checked parts, so curl gets the escaped target and the validated host.
    const QByteArray target = parsed.scheme + "://" + parsed.hostField + parsed.target;
    t.maxBytes = maxBytes;
    char errorText[CURL_ERROR_SIZE] = {};
    // Together with FORBID_REUSE, this gives each request a fresh connection that ends with its
    // reply.
    curl_slist *headers = curl_slist_append(nullptr, "Connection: close");
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(
        headers, &curl_slist_free_all);
    // Read once under the mutex, so a change made during the request does not affect it.
    const QByteArray ca = toCp1252(extraCaFile());

    curl_easy_setopt(h, CURLOPT_URL, target.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L); // the path goes out as written
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);   // requests run on several threads
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    // Redirects are not followed; a 3xx comes back to the caller as a status.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "tarvelo");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty()) {
        // The operator's own authority beside the system's trust store.
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
        // Setting CAINFO replaces curl's default bundle, so the system folder is added back as
        // CAPATH when it exists.
        if (QFileInfo(QString::fromLatin1(SystemCaFolder)).isDir())
            curl_easy_setopt(h, CURLOPT_CAPATH, SystemCaFolder);
    }
    if (maxBytes >= 0)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    if (t.stream) {
        // A streamed request has no total timeout: connecting is bounded by stallMs (at least 1
        // ms), and the rest by onProgress.
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         std::max(1L, static_cast<long>(t.stream->stallMs)));
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
        t.clock.start();
    } else if (timeoutMs >= 0) {
        // A timeoutMs of 0 becomes 1 ms, because 0 would mean no timeout to curl; a negative
        // timeoutMs sets none.
        const long bound = std::max(1L, static_cast<long>(timeoutMs));
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, bound);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, bound);
    }

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        long verifyResult = 0;
        // Read for every failure, but curlFailure uses it only for a rejected certificate.
        curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        return curlFailure(code, t, errorText, parsed.host, verifyResult);
    }
    // curl takes a close inside the head for its end; the reply was cut all the same.
    if (t.badHead || !t.headDone)
        return failed(HttpFailure::BadReply);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // Only a status of three digits counts as a reply.
    if (status < 100 || status > 999)
        return failed(HttpFailure::BadReply);

    HttpResult result;
    result.ok = true;
    result.status = static_cast<int>(status);
    // The body is moved out; a streamed transfer returns an empty one, since its bytes went to the
    // sink.
    result.body = std::move(t.body);
    return result;
}

} // namespace

HttpResult httpGet(const QByteArray &url, int timeoutMs, qint64 maxBytes)
{
    // A fresh Transfer for each call, so concurrent calls share nothing but the CA file.
    Transfer t;
    return perform(url, timeoutMs, maxBytes, t);
}

HttpResult httpGetStreamed(const QByteArray &url, const HttpStream &stream)
{
    Transfer t;
    t.stream = &stream;
    HttpResult result = perform(url, -1, stream.maxBytes, t);
    // A final report with the full count, so the last progress shows the end even when the 250 ms
    // throttle skipped it.
    if (result.ok && stream.progress)
        stream.progress(t.received, t.contentLength);
    return result;
}

HttpResult httpDownloadToFile(const QByteArray &url, const QString &hostFile, int timeoutMs,
                              qint64 maxBytes)
{
    HttpResult result = httpGet(url, timeoutMs, maxBytes);
    // Only a result that good() accepts reaches the file; any other comes back unchanged.
    if (!result.good())
        return result;

    auto fileFailed = [&](const QString &why) {
        result.ok = false;
        result.failure = HttpFailure::File;
        result.error = failureText(HttpFailure::File) + u": "_s +
                       QDir::toNativeSeparators(hostFile) + u" ("_s + why + u")"_s;
        return result;
    };
    // Beside the target, checked and synced, renamed over it only when complete.
    if (QString why; !writeFileAtomically(hostFile, result.body, &why))
        return fileFailed(why.mid(why.lastIndexOf(u": "_s) + 2));
    return result;
}

} // namespace platform
