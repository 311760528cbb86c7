#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace admission {

// The admission log lines on their way to the central server. Every request goes into a file in
// the data folder first (one line each, CR LF, exactly the bytes of the request after the
// server's address), then out in the background, oldest first; a line leaves the file only once
// the server accepted it. What the server did not take waits for the next try, across restarts.
class LogOutbox : public QObject {
    Q_OBJECT

public:
    // "logausgang.txt" in the data folder.
    static QString defaultFile();

    explicit LogOutbox(const QString &file, QObject *parent = nullptr);
    // A line on its way is waited for (up to the request's bound), so that a line the server
    // took is not sent again at the next start.
    ~LogOutbox() override;

    // Queues a request ("/tarvelo/DATA/.../writelog.cgi?...") and sends what waits.
    bool add(const QByteArray &target, QString *error);
    // Sends the oldest waiting line unless one is on its way already.
    void flush();
    int waiting() const;
    QList<QByteArray> lines() const;
    QString file() const { return m_file; }
    // Between failed tries (10 s unless told).
    void setRetryInterval(int ms) { m_retry.setInterval(ms); }

Q_SIGNALS:
    // After every change: how many lines wait, and why the last try failed (empty after success).
    void waitingChanged(int count, const QString &lastError);

private:
    bool removeFirst(const QByteArray &sent, QString *error);

    QString m_file;
    bool m_inFlight = false;
    QFuture<platform::HttpResult> m_pending;
    QByteArray m_pendingLine;
    QTimer m_retry;
    QString m_lastError;
};

// What meldung2 says while lines wait.
QString logOutboxMessage(int count, const QString &lastError);

} // namespace admission
