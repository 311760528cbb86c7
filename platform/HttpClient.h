#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace platform {

// Why a request failed, for callers that react differently to a time-out than to a refusal.
enum class HttpFailure {
    None,
    InvalidUrl,   // not "http(s)://host[:port]/..."
    HostNotFound, // the name did not resolve
    Refused,      // nothing listens on the port
    Timeout,      // the bound ran out (connect, send and receive together)
    Closed,       // the peer closed or reset before the reply was complete
    BadReply,     // the bytes that came back are not an HTTP reply
    Network,      // any other socket error
    File,         // the reply was good but the target file could not be written
    TooLarge,     // the body is larger than its use allows
    Certificate,  // the server's certificate is not trusted or names another host
};

struct HttpResult {
    bool ok = false; // a complete HTTP reply arrived (any status)
    int status = 0;  // the HTTP status, 0 when none arrived
    QByteArray body; // the reply's body
    QString error;   // why the request failed (connection refused, time-out, ...)
    HttpFailure failure = HttpFailure::None;

    bool good() const { return ok && status >= 200 && status < 300; }
};

// A web server's own page (an error or a login page) where the station expected a file: its
// head holds an HTML, BODY, HEAD, TITLE, DOCTYPE or XML tag in any case.
bool isErrorPage(const QByteArray &body);

// The bounds the station uses for its requests, in milliseconds.
inline constexpr int ServerTimeoutMs = 5000;
inline constexpr int RelayTimeoutMs = 3000;
inline constexpr int InputPollTimeoutMs = 2000;

// The largest body each use accepts. 100,000 guests make about 64 MB, a chain's 1,000,000 about
// 650 MB.
inline constexpr qint64 GuestFileMaxBytes = qint64(2) * 1024 * 1024 * 1024;
inline constexpr qint64 SettingsMaxBytes = qint64(1) * 1024 * 1024; // settings files and pages
inline constexpr qint64 RelayReplyMaxBytes = 4 * 1024; // relay boxes and entrance inputs
inline constexpr qint64 CameraImageMaxBytes = qint64(16) * 1024 * 1024;
inline constexpr qint64 InstallerMaxBytes = qint64(256) * 1024 * 1024;
inline constexpr qint64 DefaultMaxBytes = SettingsMaxBytes;
// A download into a file (an installer, a guest file) unless its caller names a cap.
inline constexpr qint64 DownloadDefaultMaxBytes = InstallerMaxBytes;

// The one encoder of every value a request carries (writelog.cgi, the settings upload, the
// camera's password, the guest-file requests ...). It percent-encodes only what would break the
// request or the server's framing of its values: blank, '#', '%', '&', ',', ';', '+', control
// characters and bytes of 0x80 and above (the text is taken as Windows-1252); everything else
// goes as typed.
QByteArray encodeQueryValue(const QString &value);
bool mustEncodeInQuery(unsigned char byte);

// An extra CA certificate file (PEM) trusted beside the system's trust store, for a central
// server with a certificate of the operator's own authority. Empty: the system's store only.
void setExtraCaFile(const QString &path);
QString extraCaFile();

// A GET that blocks its caller until the reply or the bound, without running the event loop,
// so no timer handler re-enters during a request. `url` is "http(s)://host[:port]/path?query",
// sent as written; only blanks, control characters and bytes of 0x80 and above, which would
// break the request line, are percent-encoded. Redirects are not followed (the status tells).
// HTTPS checks the certificate and the host name. A body counts only when it is complete and
// not larger than `maxBytes`. A negative bound waits without limit.
HttpResult httpGet(const QByteArray &url, int timeoutMs = ServerTimeoutMs,
                   qint64 maxBytes = DefaultMaxBytes);

// GET into a file: the body is written to a temporary file beside `hostFile` and renamed over
// it only on a good and complete reply, so a failed or cut download never damages what was
// there. The folder is created when missing. When the file cannot be written, ok is false
// (failure File) while status still tells what the server answered.
HttpResult httpDownloadToFile(const QByteArray &url, const QString &hostFile,
                              int timeoutMs = ServerTimeoutMs,
                              qint64 maxBytes = DownloadDefaultMaxBytes);

// A GET whose body goes to `sink` piece by piece as it arrives, never into memory whole (a guest
// file of hundreds of megabytes). `stallMs` bounds connecting and every pause of the reply (no
// byte of the body for that long), not the whole transfer, which may take as long as it keeps
// moving. The result's body stays empty; ok means the body arrived complete.
struct HttpStream {
    std::function<bool(QByteArrayView piece)> sink; // false stops the transfer (failure File)
    // The body bytes so far and the announced length (-1 when unknown), a few times a second.
    std::function<void(qint64 received, qint64 total)> progress;
    int stallMs = ServerTimeoutMs;
    qint64 maxBytes = GuestFileMaxBytes;
};
HttpResult httpGetStreamed(const QByteArray &url, const HttpStream &stream);

} // namespace platform
