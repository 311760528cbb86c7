#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace testsupport {

// A recorded request as the server saw it.
struct RecordedRequest {
    QByteArray method;
    QByteArray path;   // without the query
    QByteArray query;  // raw, as sent (still percent-encoded), without '?'
    QByteArray target; // path + '?' + query as sent
    QList<std::pair<QByteArray, QByteArray>> headers; // as sent, in order
    QByteArray body;                                  // by Content-Length (forms)

    // The first header of that name (without regard to case), empty when absent.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// A certificate and its private key (PEM) for a server that speaks HTTPS.
struct TlsIdentity {
    QByteArray certificatePem; // the server's certificate, then its chain
    QByteArray privateKeyPem;
};

// A reply scripted for one path.
struct ScriptedReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain";
    int delayMs = 0;      // wait before answering
    bool drop = false;    // close the connection without an answer
    bool chunked = false; // send the body with chunked transfer encoding, in several chunks
    QList<std::pair<QByteArray, QByteArray>> headers; // extra headers (e.g. Location)
    QByteArray raw;     // when not empty: these bytes instead of a formed reply, then close
    bool reset = false; // end with a reset (RST) after the bytes instead of an orderly close
    int paceMs = 0;     // a slow line: the reply goes out in ten slices, paceMs apart
};

// An HTTP server on 127.0.0.1 (or another loopback address) running on its own thread (requests
// block the UI thread, so a server on that thread would never answer). Scriptable per path; unknown
// paths get a 404 with an HTML body, as the central server answers for a missing file. Records
// every request. Each connection gets one reply and is closed after it; delayed replies do not hold
// up other connections. Handlers run on the server's thread.
class LoopbackServer {
public:
    LoopbackServer();
    // Binds `host`, which must lie in 127.0.0.0/8 (Linux routes the whole block to the loopback
    // device, so several servers can share one port on 127.0.0.2, 127.0.0.3, ...). With port 0
    // any free port is taken and a failure is fatal; with a given port a failure leaves the
    // server not listening (see isListening) so the test can skip.
    explicit LoopbackServer(const QByteArray &host, quint16 port = 0);
    // The same on 127.0.0.1, speaking HTTPS with this identity.
    explicit LoopbackServer(const TlsIdentity &tls);
    ~LoopbackServer();

    bool isListening() const;
    QByteArray host() const;
    int port() const;
    QByteArray baseUrl() const; // "http://<host>:<port>" ("https://" with TLS)

    void setReply(const QByteArray &path, const ScriptedReply &reply);
    void setReply(const QByteArray &path, const QByteArray &body, int status = 200);
    // Serves the files below `folder` under `urlPrefix` (e.g. "/tarvelo/DATA/kunde1/"),
    // byte for byte; names are percent-decoded and matched without regard to case, as the
    // central server on Windows does. Exact paths from setReply/setHandler come first.
    void serveFolder(const QByteArray &urlPrefix, const QString &folder);
    // A handler computes the reply from the request (takes precedence over setReply).
    void setHandler(const QByteArray &path,
                    std::function<ScriptedReply(const RecordedRequest &)> handler);
    void clearReplies();

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QByteArray &path) const;
    void clearRequests();

    // A port on 127.0.0.1 where nothing listens (connections are refused).
    static int refusedPort();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
