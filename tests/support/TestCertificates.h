#pragma once

#include "tests/support/LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace testsupport {

// An authority of the operator's own, made with openssl for one test run, and a server
// certificate it signed for the loopback address.
class LoopbackCertificates {
public:
    // False (with a warning) when openssl is missing or fails.
    bool make(const QString &folder)
    {
        m_dir = QDir(folder);
        QFile ext(path(QStringLiteral("server.ext")));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        // x509 -extfile copies these subject alternative names into the signed certificate, so
        // both the IP and the name localhost match it.
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        ext.close();
        // The && chain stops at the first failing step, because each step needs the files the one
        // before it wrote.
        return run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=Testzentrale CA"), QStringLiteral("-keyout"),
                    path(QStringLiteral("ca.key")), QStringLiteral("-out"), caFile()}) &&
               run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                    QStringLiteral("-nodes"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"),
                    path(QStringLiteral("server.key")), QStringLiteral("-out"),
                    path(QStringLiteral("server.csr"))}) &&
               run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    path(QStringLiteral("server.csr")), QStringLiteral("-CA"), caFile(),
                    QStringLiteral("-CAkey"), path(QStringLiteral("ca.key")),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-extfile"), path(QStringLiteral("server.ext")),
                    QStringLiteral("-out"), path(QStringLiteral("server.pem"))});
    }
    QString caFile() const { return path(QStringLiteral("ca.pem")); }
    TlsIdentity serverIdentity() const
    {
        // The files are read again on every call. A missing certificate or key comes back as an
        // empty array rather than an error.
        return {read(path(QStringLiteral("server.pem"))), read(path(QStringLiteral("server.key")))};
    }

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool run(const QStringList &args)
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), args);
        // If openssl cannot be started, waitForFinished returns false. That case, a run longer
        // than 60 s and a non-zero exit all give false.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            qWarning("openssl %s: %s", qPrintable(args.join(QLatin1Char(' '))),
                     openssl.readAllStandardError().constData());
            return false;
        }
        return true;
    }

    QDir m_dir;
};

} // namespace testsupport
