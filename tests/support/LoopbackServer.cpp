/*
 * Runs a small HTTP or HTTPS server on a 127.x loopback address, on a thread of its own, and
 * records every request it parses. The constructors start that thread and block until Impl::start
 * has bound a listener. accept gathers each connection's bytes until parseRequest yields a full
 * head and body. answer then gets a reply from replyFor, which looks at handlers, scripted replies
 * and served folders, and sends it at once, paced, delayed, dropped or reset. The scripting tables
 * and the request list are shared by the test thread and the server thread under one mutex.
 */
#include "tests/support/LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QThread>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtGlobal>

#include <sys/socket.h>

#include <algorithm>
#include <map>
#include <optional>
#include <mutex>

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {

// Body of the 404 sent when no handler, scripted reply or served file matches a path.
const QByteArray NotFoundBody = "<html><body><h1>Not Found</h1></body></html>"_ba;
// A request still lacking its blank line after this many bytes is refused with 400, so the buffer
// stops growing.
constexpr qsizetype MaxRequestHead = 64 * 1024;

// Reason text for the status line; codes not listed here get the word Status.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK"_ba;
    case 201:
        return "Created"_ba;
    case 204:
        return "No Content"_ba;
    case 301:
        return "Moved Permanently"_ba;
    case 302:
        return "Found"_ba;
    case 304:
        return "Not Modified"_ba;
    case 400:
        return "Bad Request"_ba;
    case 403:
        return "Forbidden"_ba;
    case 404:
        return "Not Found"_ba;
    case 500:
        return "Internal Server Error"_ba;
    case 503:
        return "Service Unavailable"_ba;
    default:
        return "Status"_ba;
    }
}

// Builds the whole response: status line, content type, Connection: close, the scripted headers,
// then chunked framing or a Content-Length. With headOnly, used for HEAD, the headers describe the
// body but no body bytes follow.
QByteArray formReply(const ScriptedReply &reply, bool headOnly)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                     reasonPhrase(reply.status) + "\r\nContent-Type: " + reply.contentType +
                     "\r\nConnection: close\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    if (reply.chunked) {
        out += "Transfer-Encoding: chunked\r\n\r\n";
        if (headOnly)
            return out;
        // Several chunks, so that a reader that stops after the first one is caught.
        const qsizetype chunkSize = std::max<qsizetype>(1, reply.body.size() / 3 + 1);
        // For a 10-byte body chunkSize is 10/3+1 = 4, giving chunks of 4, 4 and 2 bytes. An empty
        // body gives no chunk, only the closing one.
        for (qsizetype at = 0; at < reply.body.size(); at += chunkSize) {
            const QByteArray chunk = reply.body.mid(at, chunkSize);
            // Chunk sizes are written in hexadecimal, as chunked encoding requires.
            out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        // A zero-size chunk and an empty trailer end the body.
        out += "0\r\n\r\n";
        return out;
    }
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    if (!headOnly)
        out += reply.body;
    return out;
}

// One component after the other, matched without regard to case; never leaves `root`.
QString findBelow(const QString &root, const QString &relative)
{
    QString current = root;
    const QStringList parts = relative.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        // Empty, . and .. parts, and parts with a backslash, make the lookup fail. A doubled or
        // trailing slash gives an empty part and fails too.
        if (part.isEmpty() || part == u"."_s || part == u".."_s || part.contains(u'\\'))
            return {};
        const QDir dir(current);
        // The exact name is tried first. Only when it is absent is the folder listed, and the
        // first case-insensitive match in listing order is taken.
        if (QFileInfo::exists(dir.filePath(part))) {
            current = dir.filePath(part);
            continue;
        }
        QString match;
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                match = entry;
                break;
            }
        }
        if (match.isEmpty())
            return {};
        current = dir.filePath(match);
    }
    // A path that ends on a folder gives an empty string, as any failed step does.
    return QFileInfo(current).isFile() ? current : QString();
}

} // namespace

// State of one server: its thread and home object, the address, and, guarded by `mutex`, the
// scripting tables and recorded requests that both threads touch.
struct LoopbackServer::Impl {
    QThread thread;
    QObject *home = nullptr; // lives on `thread`; owns the QTcpServer and its sockets
    QByteArray host = "127.0.0.1"_ba;
    // 0 lets the system choose a port. `port` is the bound port after start, and stays 0 if a
    // fixed port could not be bound.
    quint16 requestedPort = 0;
    int port = 0;
    // When set, the listener is a QSslServer presenting this certificate and key.
    std::optional<TlsIdentity> tls;

    mutable std::mutex mutex;
    std::map<QByteArray, ScriptedReply> replies;
    std::map<QByteArray, std::function<ScriptedReply(const RecordedRequest &)>> handlers;
    // Prefix and folder pairs, searched in the order they were added.
    QList<std::pair<QByteArray, QString>> folders;
    QList<RecordedRequest> requests;

    void start();
    void accept(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const RecordedRequest &request);
    ScriptedReply replyFor(const RecordedRequest &request);
};

namespace {

// Parses a complete request head; false while more bytes are needed.
// *bad is set when the bytes cannot be a request.
bool parseRequest(const QByteArray &buf, RecordedRequest *request, bool *bad)
{
    *bad = false;
    // The head ends at the first blank line. Until it arrives, a buffer longer than MaxRequestHead
    // is bad and a shorter one waits for more bytes.
    const qsizetype headEnd = buf.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        *bad = buf.size() > MaxRequestHead;
        return false;
    }
    // Lines are split on LF; trimming each line removes its CR.
    const QList<QByteArray> lines = buf.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // The request line must be exactly method, target and a version starting with HTTP/. A target
    // with a space in it gives four parts and is refused.
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/")) {
        *bad = true;
        return false;
    }
    RecordedRequest r;
    r.method = requestLine.at(0);
    r.target = requestLine.at(1);
    // The query is everything after the first ?, so /a?b=1 gives path /a and query b=1.
    const qsizetype question = r.target.indexOf('?');
    r.path = question < 0 ? r.target : r.target.left(question);
    r.query = question < 0 ? QByteArray() : r.target.mid(question + 1);
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // A header line with no name before its colon makes the whole request bad.
        if (colon <= 0) {
            *bad = true;
            return false;
        }
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        r.headers.append({name, value});
        // Only Content-Length sizes the body. With no such header, or an unreadable value, the
        // length is 0.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    const qsizetype bodyStart = headEnd + 4;
    // Waits until the whole body is in. Bytes past that length are left out of the body.
    if (buf.size() - bodyStart < length)
        return false;
    r.body = buf.mid(bodyStart, static_cast<qsizetype>(length));
    *request = std::move(r);
    return true;
}

} // namespace

void LoopbackServer::Impl::start()
{
    // Stops the test run for any host that is not an IPv4 loopback address.
    const QHostAddress address(QString::fromLatin1(host));
    if (address.protocol() != QAbstractSocket::IPv4Protocol || !address.isLoopback())
        qFatal("LoopbackServer: %s is no address in 127.0.0.0/8", host.constData());
    QTcpServer *server = nullptr;
    if (tls) {
        auto *sslServer = new QSslServer(home);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        const QList<QSslCertificate> chain = QSslCertificate::fromData(tls->certificatePem);
        if (chain.isEmpty())
            qFatal("LoopbackServer: no certificate in the TLS identity");
        config.setLocalCertificateChain(chain);
        config.setPrivateKey(QSslKey(tls->privateKeyPem, QSsl::Rsa));
        // With VerifyNone the server asks the client for no certificate.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        sslServer->setSslConfiguration(config);
        // A client that refuses the certificate ends the handshake; nothing to answer then.
        server = sslServer;
    } else {
        server = new QTcpServer(home);
    }
    // Failing to listen is fatal only when any port would do. With a fixed port the server is
    // deleted and port stays 0, which is how LoopbackBoxes learns that a port cannot be shared.
    if (!server->listen(address, requestedPort)) {
        if (requestedPort == 0)
            qFatal("LoopbackServer: cannot listen on %s: %s", host.constData(),
                   qPrintable(server->errorString()));
        delete server;
        return;
    }
    port = server->serverPort();
    // The lambda drains every waiting connection. For a QSslServer this signal comes only after
    // the handshake has finished.
    QObject::connect(server, &QTcpServer::pendingConnectionAvailable, server, [this, server] {
        while (QTcpSocket *socket = server->nextPendingConnection())
            accept(socket);
    });
}

// Gives each connection its own buffer, shared with the readyRead lambda, and answers only its
// first complete request.
void LoopbackServer::Impl::accept(QTcpSocket *socket)
{
    struct Incoming {
        QByteArray buf;
        bool taken = false; // one request per connection: later bytes are ignored
    };
    auto incoming = std::make_shared<Incoming>();
    // The socket deletes itself on its own thread once disconnected, whichever side closes.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, incoming] {
        // Bytes are read even after the request is taken, so they do not pile up unread.
        const QByteArray bytes = socket->readAll();
        if (incoming->taken)
            return;
        incoming->buf += bytes;
        RecordedRequest request;
        bool bad = false;
        if (!parseRequest(incoming->buf, &request, &bad)) {
            // A malformed request gets a bare 400 and the connection is closed; it is not
            // recorded.
            if (bad) {
                incoming->taken = true;
                socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n");
                socket->disconnectFromHost();
            }
            return;
        }
        incoming->taken = true;
        {
            // The request is recorded before the answer is sent, so a test that has received the
            // reply also finds the request.
            const std::lock_guard lock(mutex);
            requests.append(request);
        }
        answer(socket, request);
    });
}

// Picks the reply for the path, without its query, in this order: a handler, then a scripted
// reply, then the first matching served folder that holds the file, else 404.
ScriptedReply LoopbackServer::Impl::replyFor(const RecordedRequest &request)
{
    std::function<ScriptedReply(const RecordedRequest &)> handler;
    QString file;
    {
        const std::lock_guard lock(mutex);
        const auto scripted = replies.find(request.path);
        if (const auto h = handlers.find(request.path); h != handlers.end()) {
            handler = h->second;
        } else if (scripted != replies.end()) {
            return scripted->second;
        } else {
            for (const auto &[prefix, folder] : std::as_const(folders)) {
                if (request.path.startsWith(prefix)) {
                    // The rest of the path is percent-decoded and read as UTF-8, so %20 finds a
                    // name with a space.
                    const QByteArray rest =
                        QByteArray::fromPercentEncoding(request.path.mid(prefix.size()));
                    file = findBelow(folder, QString::fromUtf8(rest));
                    if (!file.isEmpty())
                        break;
                }
            }
        }
    }
    if (handler)
        return handler(request); // outside the lock: a handler may script the server
    ScriptedReply reply;
    if (!file.isEmpty()) {
        QFile f(file);
        // A file that cannot be opened falls through to the 404.
        if (f.open(QIODevice::ReadOnly)) {
            reply.body = f.readAll();
            // The content type comes from the file's extension alone; the contents are not
            // examined.
            reply.contentType = QMimeDatabase()
                                    .mimeTypeForFile(file, QMimeDatabase::MatchExtension)
                                    .name()
                                    .toLatin1();
            return reply;
        }
    }
    reply.status = 404;
    reply.body = NotFoundBody;
    reply.contentType = "text/html";
    return reply;
}

// Sends the reply according to its flags. drop aborts without a byte, reset writes the bytes and
// then closes with a TCP reset, paceMs spreads the bytes over ten timed slices, and otherwise all
// bytes go at once. delayMs postpones any of these.
void LoopbackServer::Impl::answer(QTcpSocket *socket, const RecordedRequest &request)
{
    const ScriptedReply reply = replyFor(request);
    const bool headOnly = request.method == "HEAD";
    auto send = [socket, reply, headOnly] {
        if (reply.drop) {
            socket->abort(); // emits disconnected, which deletes the socket
            return;
        }
        // A non-empty raw reply is sent exactly as given, in place of the formed response.
        const QByteArray bytes = reply.raw.isEmpty() ? formReply(reply, headOnly) : reply.raw;
        if (reply.reset) {
            socket->write(bytes);
            // A zero linger turns the close into a reset, once the bytes are on their way.
            socket->flush();
            // Waits up to a second per round while bytes remain, and stops as soon as a wait
            // fails.
            while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(1000)) {
            }
            // Linger on with a zero timeout.
            const linger hard{1, 0};
            ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                         sizeof hard);
            socket->abort();
            return;
        }
        if (reply.paceMs <= 0) {
            socket->write(bytes);
            socket->disconnectFromHost(); // after the bytes are out
            return;
        }
        constexpr int Slices = 10;
        // Ten slices of n/10+1 bytes always cover the bytes. With 25 bytes that is eight slices of
        // 3, one of 1, and an empty tenth.
        const qsizetype size = bytes.size() / Slices + 1;
        for (int k = 0; k < Slices; ++k) {
            const QByteArray slice = bytes.mid(k * size, size);
            // Each slice dies with the socket if the client gives up and closes.
            QTimer::singleShot(k * reply.paceMs, socket, [socket, slice, last = k == Slices - 1] {
                socket->write(slice);
                if (last)
                    socket->disconnectFromHost();
            });
        }
    };
    // Otherwise the reply goes out at once, still on the server thread, inside the readyRead
    // handler.
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, socket, send); // dies with the socket if it closes
    else
        send();
}

LoopbackServer::LoopbackServer() : LoopbackServer("127.0.0.1"_ba) {}

// Starts the thread and blocks until start has run on it, so port is set, or left at 0, by the
// time the constructor returns. home has no parent, as moveToThread refuses objects that have one.
LoopbackServer::LoopbackServer(const QByteArray &host, quint16 port) : d(std::make_unique<Impl>())
{
    d->host = host;
    d->requestedPort = port;
    d->thread.setObjectName(u"LoopbackServer"_s);
    d->home = new QObject;
    d->home->moveToThread(&d->thread);
    d->thread.start();
    QMetaObject::invokeMethod(
        d->home, [this] { d->start(); }, Qt::BlockingQueuedConnection);
}

LoopbackServer::LoopbackServer(const TlsIdentity &tls) : d(std::make_unique<Impl>())
{
    d->tls = tls;
    d->thread.setObjectName(u"LoopbackServer"_s);
    d->home = new QObject;
    d->home->moveToThread(&d->thread);
    d->thread.start();
    QMetaObject::invokeMethod(
        d->home, [this] { d->start(); }, Qt::BlockingQueuedConnection);
}

LoopbackServer::~LoopbackServer()
{
    // The server and its connections go on their own thread; `home` itself only once that
    // thread has ended (an object must not delete itself inside its own event).
    QObject *home = d->home;
    // Blocks until home's children, the listener and its connected sockets, are deleted on the
    // server thread.
    QMetaObject::invokeMethod(
        home, [home] { qDeleteAll(home->children()); }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
    delete home;
}

// True once start has bound a port.
bool LoopbackServer::isListening() const
{
    return d->port != 0;
}

QByteArray LoopbackServer::host() const
{
    return d->host;
}

int LoopbackServer::port() const
{
    return d->port;
}

QByteArray LoopbackServer::baseUrl() const
{
    return (d->tls ? "https://"_ba : "http://"_ba) + d->host + ':' + QByteArray::number(d->port);
}

void LoopbackServer::setReply(const QByteArray &path, const ScriptedReply &reply)
{
    const std::lock_guard lock(d->mutex);
    // A later call for the same path replaces the earlier reply. A handler for that path still
    // takes precedence in replyFor.
    d->replies[path] = reply;
}

void LoopbackServer::setReply(const QByteArray &path, const QByteArray &body, int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    setReply(path, reply);
}

void LoopbackServer::serveFolder(const QByteArray &urlPrefix, const QString &folder)
{
    const std::lock_guard lock(d->mutex);
    // Appended, so folders added earlier are searched first.
    d->folders.append({urlPrefix, folder});
}

void LoopbackServer::setHandler(const QByteArray &path,
                                std::function<ScriptedReply(const RecordedRequest &)> handler)
{
    const std::lock_guard lock(d->mutex);
    d->handlers[path] = std::move(handler);
}

// Recorded requests are kept; clearRequests empties them.
void LoopbackServer::clearReplies()
{
    const std::lock_guard lock(d->mutex);
    d->replies.clear();
    d->handlers.clear();
    d->folders.clear();
}

// Returns a copy taken under the lock, so the list stays fixed while the server goes on recording.
QList<RecordedRequest> LoopbackServer::requests() const
{
    const std::lock_guard lock(d->mutex);
    return d->requests;
}

// Compared with the path alone, without the query.
QList<RecordedRequest> LoopbackServer::requestsTo(const QByteArray &path) const
{
    const std::lock_guard lock(d->mutex);
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : d->requests) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

void LoopbackServer::clearRequests()
{
    const std::lock_guard lock(d->mutex);
    d->requests.clear();
}

int LoopbackServer::refusedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("LoopbackServer: cannot bind a probe port: %s", qPrintable(probe.errorString()));
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace testsupport
