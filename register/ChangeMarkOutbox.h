#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <mutex>

namespace guestregister {

// Change marks (timestampF.cgi) the server has not confirmed. Until the server answers "OK" the
// other stations of the group neither load the guest saved here nor refuse a second record of
// the same person, so a mark is never dropped: it waits as one line in a file in the data folder
// (the request after the server's address, CR LF), oldest first, and is sent again in the
// background until the server confirms it, across restarts. A mark the file cannot take (full
// disk, read-only file) waits in memory and goes into the file once it can; a confirmed mark the
// file cannot drop yet is not sent again and leaves the file at its next rewrite.
class ChangeMarkOutbox : public QObject {
    Q_OBJECT

public:
    // "aenderungsmarken.txt" in the data folder.
    static QString defaultFile();

    explicit ChangeMarkOutbox(const QString &file, QObject *parent = nullptr);
    // A mark on its way is waited for (up to the request's bound), so that a confirmed one is
    // not sent again at the next start.
    ~ChangeMarkOutbox() override;

    // Keeps `target` ("/tarvelo/DATA/timestampF.cgi?...") waiting and has it sent on the
    // outbox's thread. May be called from any thread (the save runs off the window's thread).
    // False, and why, when the file could not take it: it waits in memory then.
    bool add(const QByteArray &target, QString *error);
    // Sends the oldest waiting mark unless one is on its way already.
    void flush();
    int waiting() const;
    QList<QByteArray> lines() const;
    // Between failed tries (10 s unless told).
    void setRetryInterval(int ms) { m_retry.setInterval(ms); }

Q_SIGNALS:
    // After every change: how many marks wait, and why the last try failed (empty after success).
    void waitingChanged(int count, const QString &lastError);

private:
    // What waits, oldest first: the file's marks but the confirmed ones, then those in memory.
    QList<QByteArray> readLines() const;
    QList<QByteArray> pendingLocked() const;
    // Rewrites the file without the confirmed marks and with those held in memory.
    bool rewriteLocked(QString *error);
    bool confirm(const QByteArray &sent, QString *error);

    QString m_file;
    mutable std::mutex m_fileMutex; // the file is appended to from the save's thread
    QList<QByteArray> m_inMemory;   // marks the file could not take
    QList<QByteArray> m_confirmed;  // marks the server took that are still in the file
    bool m_inFlight = false;
    QFuture<platform::HttpResult> m_pending;
    QByteArray m_pendingLine;
    QTimer m_retry;
    QString m_lastError;
};

// Whether the server confirmed a change mark: a whole 2xx reply reading "OK".
bool changeMarkAccepted(const platform::HttpResult &reply);
// Why a change mark was not confirmed.
QString changeMarkProblem(const platform::HttpResult &reply);
// What meldung2 says while marks wait.
QString changeMarkMessage(int count, const QString &lastError);

} // namespace guestregister
