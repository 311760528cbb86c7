/*
 * Stands between a sender and libfprint's virtual image reader, on the socket that
 * FP_VIRTUAL_IMAGE names. installFrameGuard binds that socket, points libfprint at a ".reader"
 * socket beside it and starts a detached thread that serves one sender at a time. serve reads each
 * header of width and height, passes the reader's own signals and frames whose size fits, and
 * replaces any other frame with a retry signal. Each refusal is recorded under a lock until
 * takeRefusedFrame reports it and forgets it.
 */
#include "fingerprint/FrameGuard.h"

#include <QByteArray>
#include <QThread>
#include <QtGlobal>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fingerprint::fprint {

namespace {

// libfprint's retry code for "try again" (FP_DEVICE_RETRY_GENERAL) sent as the reader's error.
constexpr qint32 RetryHeader[2] = {-1, 0};
// What the virtual reader itself accepts at most; a bigger header ends the connection.
constexpr qint64 ReaderLimit = 5000;

// Guards g_refused and g_refusedSize, which the guard's thread writes and a capturing thread reads
// and clears.
std::mutex g_lock;
bool g_refused = false;
QSize g_refusedSize;

bool readAll(int fd, void *data, size_t size)
{
    auto *at = static_cast<char *>(data);
    // recv may return fewer bytes than asked, so it loops; a closed peer (0) or an error gives
    // false.
    while (size > 0) {
        const ssize_t got = ::recv(fd, at, size, 0);
        if (got <= 0)
            return false;
        at += got;
        size -= size_t(got);
    }
    return true;
}

bool sendAll(int fd, const void *data, size_t size)
{
    const auto *at = static_cast<const char *>(data);
    while (size > 0) {
        // MSG_NOSIGNAL makes a reader that has closed its end give an error return instead of a
        // SIGPIPE that would end the program.
        const ssize_t sent = ::send(fd, at, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        at += sent;
        size -= size_t(sent);
    }
    return true;
}

bool addressOf(const std::string &path, sockaddr_un *address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // memset left sun_path zeroed, and it must keep a terminating zero, so a path that fills it is
    // refused.
    if (path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

// The reader listens once libfprint has opened it; until then the frame waits a little.
int connectReader(const std::string &path)
{
    sockaddr_un address;
    if (!addressOf(path, &address))
        return -1;
    // Up to 100 attempts 20 ms apart, so about two seconds, before the frame is given up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);
        QThread::msleep(20);
    }
    return -1;
}

void refuse(qint32 width, qint32 height)
{
    std::lock_guard guard(g_lock);
    g_refused = true;
    g_refusedSize = QSize(width, height);
}

// One sender after the other, as the reader itself takes them.
void serve(int client, const std::string &readerPath)
{
    int reader = -1;
    // Connects only when the first bytes are to pass; a failed connect leaves reader at -1, so the
    // next forward tries again.
    auto forward = [&](const void *data, size_t size) {
        if (reader < 0)
            reader = connectReader(readerPath);
        return reader >= 0 && sendAll(reader, data, size);
    };
    std::vector<char> frame;
    for (;;) {
        qint32 header[2] = {0, 0};
        if (!readAll(client, header, sizeof header))
            break;
        const qint32 width = header[0], height = header[1];
        if (width < 0) {
            // The reader's own signals (errors, finger on or off) pass unchanged.
            if (!forward(header, sizeof header))
                break;
            continue;
        }
        // Checked before any buffer is sized: 5000 by 5000 would need 25,000,000 bytes plus the
        // header. A negative height or a larger side leaves the remaining bytes unframeable, so
        // the connection ends.
        const bool readable = height >= 0 && width <= ReaderLimit && height <= ReaderLimit;
        if (!readable) {
            refuse(width, height);
            forward(RetryHeader, sizeof RetryHeader);
            break;
        }
        frame.resize(sizeof header + size_t(width) * size_t(height));
        std::memcpy(frame.data(), header, sizeof header);
        if (!readAll(client, frame.data() + sizeof header, frame.size() - sizeof header))
            break;
        // A readable frame of the wrong size has been read in full, so the stream stays in step
        // and the connection carries on.
        if (frameSizeFits(width, height)) {
            if (!forward(frame.data(), frame.size()))
                break;
        } else {
            refuse(width, height);
            if (!forward(RetryHeader, sizeof RetryHeader))
                break;
        }
    }
    if (reader >= 0)
        ::close(reader);
    ::close(client);
}

} // namespace

void installFrameGuard()
{
    const QByteArray named = qgetenv("FP_VIRTUAL_IMAGE");
    if (named.isEmpty())
        return;
    const std::string outer = named.toStdString();
    const std::string inner = outer + ".reader";
    sockaddr_un address;
    if (!addressOf(outer, &address) || inner.size() >= sizeof address.sun_path)
        return;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return;
    ::unlink(outer.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0) {
        ::close(listener);
        return; // libfprint then listens on the socket itself, unguarded
    }
    qputenv("FP_VIRTUAL_IMAGE", QByteArray::fromStdString(inner));
    // The guard lives as long as the program, like libfprint's reader behind it.
    std::thread([listener, inner] {
        for (;;) {
            // serve returns only when its sender's connection ends; a failed accept waits 50 ms
            // before the next.
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                QThread::msleep(50);
                continue;
            }
            serve(client, inner);
        }
    }).detach();
}

bool takeRefusedFrame(QSize *size)
{
    std::lock_guard guard(g_lock);
    // Reading and clearing under one lock means each refusal is reported to one caller only.
    const bool refused = g_refused;
    if (size)
        *size = g_refusedSize;
    g_refused = false;
    return refused;
}

} // namespace fingerprint::fprint
