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
//
// A verdict's line is never dropped for want of disk space: a request the file cannot take waits
// in memory behind the file's lines and is sent from there; a line the station's monthly log
// cannot take waits in memory too. Both go to their files at the next try that finds room. A line
// the server took while the file could not be rewritten is remembered as taken and not sent again;
// it leaves the file at the next rewrite that succeeds (after a crash in between it is sent once
// more).
class LogOutbox : public QObject {
    Q_OBJECT

public:
    // "logausgang.txt" in the data folder.
    static QString defaultFile();

    explicit LogOutbox(const QString &file, QObject *parent = nullptr);
    // A line on its way is waited for (up to the request's bound), so that a line the server
    // took is not sent again at the next start.
    ~LogOutbox() override;

    // Queues a request ("/tarvelo/DATA/.../writelog.cgi?...") and sends what waits. False with
    // `error` when the file could not take it; `kept` tells whether the line waits anyway (in
    // memory), which only a malformed request does not.
    bool add(const QByteArray &target, QString *error, bool *kept = nullptr);
    // Appends a verdict's line to the station's monthly log file (a host path) behind the lines
    // that wait for it. False with `error` when the file cannot take it now: the line then waits
    // in memory and is written at the next try.
    bool addLocal(const QString &hostFile, const QString &line, QString *error);
    // Writes what waits in memory where there is room again, then sends the oldest waiting line
    // unless one is on its way already.
    void flush();
    // An offline station sends nothing; what waits for its own disk is still written.
    void setSending(bool on) { m_sending = on; }
    // Lines the server has not taken yet (in the file or in memory).
    int waiting() const;
    // Lines that wait in memory for the monthly log file.
    int waitingForLocalLog() const { return int(m_local.size()); }
    // The lines the server has not taken yet, in the order they go out.
    QList<QByteArray> lines() const;
    QString file() const { return m_file; }
    // Between failed tries (10 s unless told).
    void setRetryInterval(int ms) { m_retry.setInterval(ms); }
    // What meldung2 says about the waiting lines, empty when there is nothing to tell; the count
    // of lines on their way is said also without a failure when `countAlways`.
    QString notice(bool countAlways = false) const;
    // True while a line waits in memory only (a crash would lose it).
    bool holdsLinesInMemory() const { return !m_memory.isEmpty() || !m_local.isEmpty(); }

Q_SIGNALS:
    // After every change: how many lines wait, and why the last try failed (empty after success):
    // the outbox file's failure first, else the server's.
    void waitingChanged(int count, const QString &lastError);

private:
    struct LocalLine {
        QString file;
        QString line;
    };
    // The file's lines without those the server took already.
    QList<QByteArray> fileQueue() const;
    bool appendToFile(const QByteArray &target, QString *error);
    // Takes the taken lines out of the file.
    bool dropTaken(QString *error);
    void settle();
    void taken(const QByteArray &sent);
    void report();

    QString m_file;
    bool m_sending = true;
    bool m_inFlight = false;
    QFuture<platform::HttpResult> m_pending;
    QByteArray m_pendingLine;
    QTimer m_retry;
    QString m_lastError;        // why the server did not take the last line
    QString m_diskError;        // why the file could not take or drop lines
    QString m_localError;       // why the monthly log could not take a line
    QList<QByteArray> m_memory; // requests the file could not take: after all of the file's
    QList<QByteArray> m_taken;  // taken by the server, still at the head of the file
    QList<LocalLine> m_local;   // lines for the monthly log, oldest first
};

// What meldung2 says while lines wait for the server.
QString logOutboxMessage(int count, const QString &lastError);
// What meldung2 says while lines wait for the monthly log file.
QString localLogMessage(int count, const QString &lastError);

} // namespace admission
