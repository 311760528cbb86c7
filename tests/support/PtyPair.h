#pragma once

// A socat pseudo-terminal pair for tests of serial devices. Header only.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace testsupport {

// One socat pseudo-terminal pair: the program side under TARVELO_COM<n>, the display side read
// here, byte for byte.
class PtyPair {
public:
    PtyPair(const QString &folder, int comPort)
        : m_comLink(folder + QStringLiteral("/com") + QString::number(comPort)),
          m_peerLink(folder + QStringLiteral("/peer") + QString::number(comPort))
    {
        m_socat.start(QStringLiteral("socat"),
                      {QStringLiteral("-d"), QStringLiteral("-d"),
                       QStringLiteral("pty,raw,echo=0,link=") + m_comLink,
                       QStringLiteral("pty,raw,echo=0,link=") + m_peerLink});
    }
    ~PtyPair()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_socat.kill();
        m_socat.waitForFinished();
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // Waits until socat relays, then opens the display side.
    bool ready()
    {
        QByteArray log;
        const bool relaying = QTest::qWaitFor(
            [&] {
                log += m_socat.readAllStandardError();
                return log.contains("starting data transfer loop");
            },
            10000);
        if (!relaying)
            return false;
        m_fd = ::open(QFile::encodeName(m_peerLink).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
        return m_fd >= 0;
    }
    QString comLink() const { return m_comLink; }

    // The bytes that reached the display side, once at least `count` have arrived.
    QByteArray received(qsizetype count)
    {
        (void)QTest::qWaitFor(
            [&] {
                char chunk[256];
                for (ssize_t n; (n = ::read(m_fd, chunk, sizeof chunk)) > 0;)
                    m_bytes.append(chunk, n);
                return m_bytes.size() >= count;
            },
            10000);
        return std::exchange(m_bytes, {});
    }

private:
    QString m_comLink;
    QString m_peerLink;
    QProcess m_socat;
    int m_fd = -1;
    QByteArray m_bytes;
};

} // namespace testsupport
