#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <mutex>

namespace platform {

// Requests to the central server that must arrive, oldest first, across restarts. Every request
// goes into a file in the data folder first (one line each, CR LF, exactly the bytes of the
// request after the server's address), then out in the background, one at a time; a line leaves
// the file only once the server took it. What the server did not take is tried again.
//
// A request the file cannot take (full disk, read-only file) waits in memory behind the file's
// lines, is sent from there and goes into the file at the next try that finds room. A line the
// server took while the file could not be rewritten is remembered as taken and not sent again; it
// leaves the file at the next rewrite that succeeds (after a crash in between it is sent once
// more).
class RequestOutbox : public QObject {
    Q_OBJECT

public:
    // What one kind of request makes different.
    struct Rules {
        // Why the server did not take a request; empty when it did.
        std::function<QString(const HttpResult &)> refusal;
        // add's answer to an empty request or one with a line break.
        QString invalid{};
        // Put before the file's own error when a request cannot go into the file, and when taken
        // lines cannot leave it.
        QString cannotAdd{};
        QString cannotRewrite{};
        // Whether an empty queue removes the file rather than leaving it empty.
        bool removeWhenEmpty = false;
        // Whether add may be called from any thread; the outbox then reports and sends on its own
        // thread afterwards.
        bool addFromAnyThread = false;
    };

    RequestOutbox(const QString &file, Rules rules, QObject *parent = nullptr);
    // A request on its way is waited for (up to the request's bound), so that a line the server
    // took is not sent again at the next start.
    ~RequestOutbox() override;

    // Queues `target` and sends what waits. False with `error` when the file could not take it;
    // `kept` tells whether it waits anyway (in memory), which only a malformed request does not.
    bool add(const QByteArray &target, QString *error, bool *kept = nullptr);
    // Writes what waits in memory where there is room again, then sends the oldest waiting line
    // unless one is on its way already.
    void flush();
    // An outbox that does not send still writes what waits for its own disk.
    void setSending(bool on) { m_sending = on; }
    // Lines the server has not taken yet (in the file or in memory).
    int waiting() const;
    // The lines the server has not taken yet, in the order they go out.
    QList<QByteArray> lines() const;
    QString file() const { return m_file; }
    // True when the file is as it should be: no request waits in memory for it and no line the
    // server took waits to leave it. A failed save of the file no longer matters then, whether
    // the disk has room again or not.
    bool fileUpToDate() const;
    // Between failed tries (10 s unless told).
    void setRetryInterval(int ms) { m_retry.setInterval(ms); }

Q_SIGNALS:
    // After every change: how many lines wait, and why the last try failed (empty after success):
    // the file's failure first, else the server's.
    void waitingChanged(int count, const QString &lastError);

protected:
    // What a subclass keeps for its own disk besides the queue; called on the outbox's thread only.
    virtual void settleMore() {}
    virtual bool holdsMore() const { return false; }
    // A request that waited in memory went into the file or was taken by the server (called with
    // the queue's lock held).
    virtual void leftMemory(const QByteArray &request) { Q_UNUSED(request); }

    // add without the report and the send that follow it: true when the request went into the
    // file, else `kept` tells whether it waits in memory.
    bool enqueue(const QByteArray &target, QString *error, bool *kept);

    // Writes what waits for the disk where it can.
    void settle();
    // Emits waitingChanged and starts or stops the retry timer.
    void report();
    // The destructor's work; a subclass that settles more calls it in its own destructor.
    void finish();

    QString serverError() const { return m_lastError; }
    QString diskError() const;
    bool holdsRequestsInMemory() const;

private:
    // The file's lines without those the server took already.
    QList<QByteArray> fileQueueLocked() const;
    QList<QByteArray> linesLocked() const;
    bool appendLocked(const QByteArray &target, QString *error);
    bool dropTakenLocked(QString *error);
    void settleLocked();
    void taken(const QByteArray &sent);

    const QString m_file;
    const Rules m_rules;
    // Guards the file and the fields below it; only add runs on another thread.
    mutable std::mutex m_mutex;
    QString m_diskError;        // why the file could not take or drop lines
    QList<QByteArray> m_memory; // requests the file could not take: after all of the file's
    QList<QByteArray> m_taken;  // taken by the server, still at the head of the file

    bool m_sending = true;
    bool m_inFlight = false;
    bool m_finished = false;
    QFuture<HttpResult> m_pending;
    QByteArray m_pendingLine;
    QTimer m_retry;
    QString m_lastError; // why the server did not take the last line
};

} // namespace platform
