#pragma once

#include <QImage>
#include <QString>

#include <thread>

// The test side of libfprint's virtual image reader: the library listens on a Unix socket
// (environment FP_VIRTUAL_IMAGE) once the reader is open, and each image sent there is the
// finger of the next capture.
namespace testsupport {

class VirtualScanner {
public:
    // A fresh socket path under `folder`; call use() before the library starts.
    explicit VirtualScanner(const QString &folder);
    ~VirtualScanner();
    VirtualScanner(const VirtualScanner &) = delete;
    VirtualScanner &operator=(const VirtualScanner &) = delete;

    QString socketPath() const { return m_path; }
    void setSocketPath(const QString &path) { m_path = path; }
    // Points FP_VIRTUAL_IMAGE at this socket.
    void use() const;
    // Sends one grey image in the background; false when the reader is not listening.
    bool put(const QImage &image);
    // Sends the reader's own "unplugged" error for the waiting capture.
    bool unplug();
    // Sends libfprint's "too hot" error, as a reader that has been waiting too long reports it.
    bool tooHot();

private:
    bool connectSocket();
    void finishSending();
    bool sendAll(const void *data, size_t size);
    bool sendError(qint32 code);

    QString m_path;
    int m_socket = -1;
    std::thread m_sender;
};

} // namespace testsupport
