#include "VirtualScanner.h"

#include <QDir>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace testsupport {

namespace {
std::atomic<int> g_counter = 0;
}

VirtualScanner::VirtualScanner(const QString &folder)
{
    // Unix socket paths are short; the folder of a temp dir is well within the limit.
    m_path = QDir(folder).filePath(QStringLiteral("fp%1.sock").arg(++g_counter));
}

VirtualScanner::~VirtualScanner()
{
    finishSending();
    if (m_socket >= 0)
        ::close(m_socket);
}

void VirtualScanner::finishSending()
{
    if (m_sender.joinable()) {
        // A reader that never takes the image must not hold the test up.
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_RDWR);
        m_sender.join();
    }
}

void VirtualScanner::use() const
{
    qputenv("FP_VIRTUAL_IMAGE", m_path.toLocal8Bit());
}

bool VirtualScanner::connectSocket()
{
    finishSending();
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    const QByteArray path = m_path.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // The reader may still be opening; give it a moment.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (s < 0)
            return false;
        if (::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            m_socket = s;
            return true;
        }
        ::close(s);
        QThread::msleep(20);
    }
    return false;
}

bool VirtualScanner::sendAll(const void *data, size_t size)
{
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t sent = ::send(m_socket, at, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        at += sent;
        size -= size_t(sent);
    }
    return true;
}

bool VirtualScanner::put(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    if (!connectSocket())
        return false;
    // The reader reads only while a capture waits, so the bytes go out from a thread of their
    // own and the caller can start the capture meanwhile.
    QByteArray bytes;
    const qint32 header[2] = {grey.width(), grey.height()};
    bytes.append(reinterpret_cast<const char *>(header), sizeof header);
    for (int y = 0; y < grey.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
    m_sender = std::thread([this, bytes] { sendAll(bytes.constData(), size_t(bytes.size())); });
    return true;
}

bool VirtualScanner::sendError(qint32 code)
{
    if (!connectSocket())
        return false;
    // A negative width -2 passes the error code in the height field to the waiting capture.
    const qint32 header[2] = {-2, code};
    return sendAll(header, sizeof header);
}

bool VirtualScanner::unplug()
{
    return sendError(0x100); // the reader's "device removed"
}

bool VirtualScanner::tooHot()
{
    return sendError(0x101); // the reader's "too hot"
}

} // namespace testsupport
