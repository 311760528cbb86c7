#include "platform/HttpClient.h"

#include "platform/Cp1252.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QSaveFile>
#include <QTcpSocket>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

constexpr qsizetype MaxHeadBytes = 64 * 1024;
constexpr qint64 MaxChunkBytes = qint64(1) << 40;
constexpr char HexDigits[] = "0123456789ABCDEF";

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
    }
    return {};
}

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
    QString host; // without brackets
    quint16 port = 80;
    QByteArray hostField; // the Host header's value
    QByteArray target;    // path and query for the request line
};

// Returns an empty error on success.
QString parseUrl(const QByteArray &url, ParsedUrl *out, HttpFailure *failure)
{
    *failure = HttpFailure::InvalidUrl;
    const QByteArray lower = url.left(8).toLower();
    if (lower.startsWith("https://"))
        return u"HTTPS wird nicht unterstützt"_s;
    if (!lower.startsWith("http://"))
        return failureText(HttpFailure::InvalidUrl);

    const QByteArray rest = url.mid(7);
    qsizetype end = rest.size();
    for (char stop : {'/', '?', '#'}) {
        const qsizetype i = rest.indexOf(stop);
        if (i >= 0)
            end = std::min(end, i);
    }
    const QByteArray authority = rest.left(end);
    QByteArray host;
    QByteArray portText;
    bool hasPort = false;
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
        const qsizetype colon = authority.indexOf(':');
        host = colon < 0 ? authority : authority.left(colon);
        if (colon >= 0) {
            portText = authority.mid(colon + 1);
            hasPort = true;
        }
    }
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
        const bool digitsOnly =
            !portText.isEmpty() && std::all_of(portText.begin(), portText.end(),
                                               [](char c) { return c >= '0' && c <= '9'; });
        if (!ok || !digitsOnly || port == 0 || port > 65535)
            return failureText(HttpFailure::InvalidUrl);
        out->port = static_cast<quint16>(port);
    }
    out->host = QString::fromLatin1(host);
    out->hostField = authority.startsWith('[') ? '[' + host + ']' : host;
    if (out->port != 80)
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

int waitMs(const QDeadlineTimer &deadline)
{
    const qint64 left = deadline.remainingTime();
    if (left < 0)
        return -1;
    return static_cast<int>(std::min<qint64>(left, INT_MAX));
}

// QHostInfo::fromName has no bound of its own, so the lookup runs on a helper thread that
// may outlive a request that gave up on it.
bool loopbackOnly()
{
    static const bool only = qEnvironmentVariableIsSet("TARVELO_LOOPBACK_ONLY");
    return only;
}

QList<QHostAddress> resolve(const QString &host, const QDeadlineTimer &deadline,
                            HttpFailure *failure)
{
    QHostAddress literal;
    if (literal.setAddress(host))
        return {literal};

    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        QList<QHostAddress> addresses;
    };
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host] {
        const QHostInfo info = QHostInfo::fromName(host);
        const std::lock_guard lock(lookup->mutex);
        lookup->addresses = info.addresses();
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();

    std::unique_lock lock(lookup->mutex);
    if (deadline.isForever()) {
        lookup->done.wait(lock, [&] { return lookup->finished; });
    } else if (!lookup->done.wait_for(lock, std::chrono::milliseconds(deadline.remainingTime()),
                                      [&] { return lookup->finished; })) {
        *failure = HttpFailure::Timeout;
        return {};
    }
    if (lookup->addresses.isEmpty())
        *failure = HttpFailure::HostNotFound;
    return lookup->addresses;
}

HttpFailure socketFailure(const QTcpSocket &socket, const QDeadlineTimer &deadline)
{
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return HttpFailure::Refused;
    case QAbstractSocket::HostNotFoundError:
        return HttpFailure::HostNotFound;
    case QAbstractSocket::RemoteHostClosedError:
        return HttpFailure::Closed;
    case QAbstractSocket::SocketTimeoutError:
        return HttpFailure::Timeout;
    default:
        return deadline.hasExpired() ? HttpFailure::Timeout : HttpFailure::Network;
    }
}

// Reads one reply from a connected socket against the request's deadline.
class ReplyReader {
public:
    ReplyReader(QTcpSocket &socket, const QDeadlineTimer &deadline)
        : m_socket(socket), m_deadline(deadline)
    {
    }

    HttpResult read();

private:
    bool more();
    HttpResult failure() const;
    bool readChunked(QByteArray *body, HttpResult *error);
    bool takeLine(QByteArray *line, HttpResult *error);

    QTcpSocket &m_socket;
    const QDeadlineTimer &m_deadline;
    QByteArray m_buf;
    qsizetype m_pos = 0; // start of what is not yet consumed
    bool m_closed = false;
    HttpFailure m_failure = HttpFailure::None;
    QString m_detail;
};

// Appends at least one byte; false when the peer has closed or the request failed.
bool ReplyReader::more()
{
    for (;;) {
        if (m_socket.bytesAvailable() > 0) {
            m_buf += m_socket.readAll();
            return true;
        }
        if (m_closed || m_failure != HttpFailure::None)
            return false;
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            m_closed = true;
            continue; // what arrived before the close is still readable
        }
        if (m_deadline.hasExpired()) {
            m_failure = HttpFailure::Timeout;
            return false;
        }
        if (m_socket.waitForReadyRead(waitMs(m_deadline)))
            continue;
        if (m_socket.bytesAvailable() > 0)
            continue;
        const HttpFailure why = socketFailure(m_socket, m_deadline);
        if (why == HttpFailure::Closed) {
            m_closed = true;
        } else {
            m_failure = why;
            if (why == HttpFailure::Network)
                m_detail = m_socket.errorString();
        }
    }
}

HttpResult ReplyReader::failure() const
{
    if (m_failure != HttpFailure::None)
        return failed(m_failure, m_detail);
    return failed(HttpFailure::Closed);
}

bool ReplyReader::takeLine(QByteArray *line, HttpResult *error)
{
    for (;;) {
        const qsizetype nl = m_buf.indexOf('\n', m_pos);
        if (nl >= 0) {
            *line = m_buf.mid(m_pos, nl - m_pos);
            if (line->endsWith('\r'))
                line->chop(1);
            m_pos = nl + 1;
            return true;
        }
        if (m_buf.size() - m_pos > MaxHeadBytes) {
            *error = failed(HttpFailure::BadReply);
            return false;
        }
        if (!more()) {
            *error = failure();
            return false;
        }
    }
}

bool ReplyReader::readChunked(QByteArray *body, HttpResult *error)
{
    for (;;) {
        QByteArray line;
        if (!takeLine(&line, error))
            return false;
        const qsizetype semicolon = line.indexOf(';');
        if (semicolon >= 0)
            line.truncate(semicolon);
        line = line.trimmed();
        bool ok = false;
        const qint64 size = line.toLongLong(&ok, 16);
        if (!ok || size < 0 || size > MaxChunkBytes || line.startsWith('-') ||
            line.startsWith('+')) {
            *error = failed(HttpFailure::BadReply);
            return false;
        }
        if (size == 0) {
            // Trailers up to the empty line; a peer that closes right after the last chunk
            // has still sent the whole body.
            for (;;) {
                QByteArray trailer;
                HttpResult ignored;
                if (!takeLine(&trailer, &ignored)) {
                    if (m_failure != HttpFailure::None) {
                        *error = ignored;
                        return false;
                    }
                    return true;
                }
                if (trailer.isEmpty())
                    return true;
            }
        }
        while (m_buf.size() - m_pos < size + 2) {
            if (!more()) {
                *error = failure();
                return false;
            }
        }
        body->append(m_buf.constData() + m_pos, static_cast<qsizetype>(size));
        m_pos += static_cast<qsizetype>(size);
        if (m_buf.at(m_pos) == '\r')
            ++m_pos;
        if (m_buf.at(m_pos) != '\n') {
            *error = failed(HttpFailure::BadReply);
            return false;
        }
        ++m_pos;
        m_buf.remove(0, m_pos);
        m_pos = 0;
    }
}

HttpResult ReplyReader::read()
{
    HttpResult error;
    QByteArray statusLine;
    int status = 0;
    QList<QByteArray> headers;
    for (;;) {
        if (!takeLine(&statusLine, &error)) {
            if (error.failure == HttpFailure::Closed && !m_buf.isEmpty())
                return failed(HttpFailure::BadReply);
            return error;
        }
        // HTTP/1.x NNN reason
        if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine.at(8) != ' ')
            return failed(HttpFailure::BadReply);
        const QByteArray code = statusLine.mid(9, 3);
        bool ok = false;
        status = code.toInt(&ok);
        if (!ok || status < 100 || status > 999 ||
            (statusLine.size() > 12 && statusLine.at(12) != ' ')) {
            return failed(HttpFailure::BadReply);
        }
        headers.clear();
        for (;;) {
            QByteArray line;
            if (!takeLine(&line, &error))
                return error.failure == HttpFailure::Closed ? failed(HttpFailure::BadReply) : error;
            if (line.isEmpty())
                break;
            if (m_pos > MaxHeadBytes)
                return failed(HttpFailure::BadReply);
            headers.append(line);
        }
        if (status >= 200 || status == 101)
            break;
        // An interim reply (100 Continue) precedes the real one.
    }

    bool chunked = false;
    qint64 contentLength = -1;
    for (const QByteArray &line : std::as_const(headers)) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return failed(HttpFailure::BadReply);
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding") {
            const QList<QByteArray> codings = value.toLower().split(',');
            chunked = codings.last().trimmed() == "chunked";
        } else if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            if (!ok || length < 0 || value.startsWith('+') ||
                (contentLength >= 0 && contentLength != length)) {
                return failed(HttpFailure::BadReply);
            }
            contentLength = length;
        }
    }

    HttpResult result;
    result.status = status;
    if (status == 204 || status == 304) {
        // No body by definition.
    } else if (chunked) {
        if (!readChunked(&result.body, &error))
            return error;
    } else if (contentLength >= 0) {
        while (m_buf.size() - m_pos < contentLength) {
            if (!more())
                return failure();
        }
        result.body = m_buf.mid(m_pos, static_cast<qsizetype>(contentLength));
    } else {
        while (more()) {
        }
        if (m_failure != HttpFailure::None)
            return failure();
        result.body = m_buf.mid(m_pos);
    }
    result.ok = true;
    return result;
}

} // namespace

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
    const QByteArray bytes = toCp1252(value);
    QByteArray out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F || b == ' ' || b == '#' || b == '%' || b == '&')
            appendPercent(out, b);
        else
            out += c;
    }
    return out;
}

HttpResult httpGet(const QByteArray &url, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                : QDeadlineTimer(timeoutMs));
    ParsedUrl parsed;
    HttpFailure failure = HttpFailure::None;
    const QString urlError = parseUrl(url, &parsed, &failure);
    if (failure != HttpFailure::None) {
        HttpResult r = failed(failure);
        r.error = urlError;
        return r;
    }

    const QList<QHostAddress> addresses = resolve(parsed.host, deadline, &failure);
    if (failure != HttpFailure::None)
        return failed(failure);

    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy); // the station talks to its own LAN directly
    bool connected = false;
    for (const QHostAddress &address : addresses) {
        if (deadline.hasExpired()) {
            failure = HttpFailure::Timeout;
            break;
        }
        // The test runner confines every request to this machine, whatever an address says.
        if (loopbackOnly() && !address.isLoopback()) {
            failure = HttpFailure::Refused;
            continue;
        }
        socket.connectToHost(address, parsed.port);
        if (socket.waitForConnected(waitMs(deadline))) {
            connected = true;
            break;
        }
        failure = socketFailure(socket, deadline);
        socket.abort();
        if (failure == HttpFailure::Timeout)
            break;
    }
    if (!connected)
        return failed(failure == HttpFailure::None ? HttpFailure::Network : failure);

    const QByteArray request =
        "GET " + parsed.target + " HTTP/1.1\r\nHost: " + parsed.hostField +
        "\r\nUser-Agent: tarvelo\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    if (socket.write(request) != request.size())
        return failed(HttpFailure::Network, socket.errorString());
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired())
            return failed(HttpFailure::Timeout);
        if (!socket.waitForBytesWritten(waitMs(deadline))) {
            // The peer may answer and close before everything was flushed.
            if (socket.bytesAvailable() > 0)
                break;
            const HttpFailure why = socketFailure(socket, deadline);
            return failed(why, why == HttpFailure::Network ? socket.errorString() : QString());
        }
    }

    ReplyReader reader(socket, deadline);
    HttpResult result = reader.read();
    socket.abort();
    return result;
}

HttpResult httpDownloadToFile(const QByteArray &url, const QString &hostFile, int timeoutMs)
{
    HttpResult result = httpGet(url, timeoutMs);
    if (!result.good())
        return result;

    auto fileFailed = [&](const QString &why) {
        result.ok = false;
        result.failure = HttpFailure::File;
        result.error = failureText(HttpFailure::File) + u": "_s +
                       QDir::toNativeSeparators(hostFile) + u" ("_s + why + u")"_s;
        return result;
    };
    const QFileInfo info(hostFile);
    if (!QDir().mkpath(info.absolutePath()))
        return fileFailed(u"Ordner kann nicht angelegt werden"_s);
    // QSaveFile writes beside the target and renames over it only on commit.
    QSaveFile file(hostFile);
    if (!file.open(QIODevice::WriteOnly))
        return fileFailed(file.errorString());
    if (file.write(result.body) != result.body.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fileFailed(why);
    }
    if (!file.commit())
        return fileFailed(file.errorString());
    return result;
}

} // namespace platform
