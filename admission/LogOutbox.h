#pragma once

#include "platform/RequestOutbox.h"
#include "platform/ReserveFile.h"

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace admission {

// The admission log lines on their way to the central server, through the data folder's outbox
// file (see platform::RequestOutbox): a verdict's line is never dropped for want of disk space or
// server.
//
// On top, the lines for the station's monthly log: a line that file cannot take waits in memory
// too and is written at the next try that finds room.
//
// With a reserve (useReserve), what waits in memory is on the disk as well: the reserve is room
// the station keeps while the disk has it, and a waiting line is written into it in place, which
// needs no more room. At the next start, and as soon as the files take them, the lines there go to
// the monthly log and the outbox, each once, and the room is given back for the next full disk.
class LogOutbox : public platform::RequestOutbox {
    Q_OBJECT

public:
    // "logausgang.txt" in the data folder.
    static QString defaultFile();
    // "logreserve.dat" in the data folder, room for about a thousand waiting lines.
    static QString defaultReserveFile();
    static constexpr qint64 ReserveBytes = 256 * 1024;

    explicit LogOutbox(const QString &file, QObject *parent = nullptr);
    ~LogOutbox() override;

    // add(target, error, kept) queues a request ("/tarvelo/DATA/.../writelog.cgi?..."); an
    // offline station calls setSending(false) and sends nothing.

    // Keeps the reserve in `hostFile`: the lines a former run left there go to the monthly log
    // and the outbox now or wait as they did, and the room is made whole once nothing waits. The
    // reserve is kept for the outbox's life: a later call (either kind) leaves it as it is.
    void useReserve(const QString &hostFile, qint64 size = ReserveBytes);
    // useReserve with its disk work (reading the reserve, then making it or emptying it, each
    // waiting for the disk) on a worker, so that a start on a busy disk does not hold the window.
    // The reserve is taken over on this thread as soon as the worker is done, and what a former
    // run left in it is taken over then, before any new line goes into it; a verdict's line
    // waits for it.
    void useReserveInBackground(const QString &hostFile, qint64 size = ReserveBytes);
    // True while the reserve of useReserveInBackground is on its way.
    bool reserveComing() const { return m_reserveComing.isValid(); }
    // Waits for the reserve on its way and takes it over.
    void waitForReserve();

    // Where a verdict's line went.
    struct Recorded {
        bool written = false;     // into the monthly log
        bool waitsForLog = false; // waits in memory for the monthly log
        bool reserved = false;    // what waits in memory is in the reserve too
        bool queued = false;      // the request waits for the server (in its file or memory)
        QString writeError;       // why the monthly log could not take it
        QString reserveError;     // why the reserve could not take it
        QString sendError;        // why the request was not queued
        // The line is in a file: the monthly log, or the reserve until the log takes it.
        bool recorded() const { return written || reserved; }
    };
    // A verdict's line for the monthly log file (a host path), behind the lines that wait for it,
    // and, unless `target` is empty, its request to the server. What a file cannot take now waits
    // in memory and goes there at the next try. With a reserve, a line the monthly log cannot take
    // is kept only when the reserve takes it; otherwise nothing of it is kept or sent.
    Recorded addVerdict(const QString &hostFile, const QString &line, const QByteArray &target);
    // addVerdict for the monthly log alone; false with `error` when the file cannot take the line
    // now.
    bool addLocal(const QString &hostFile, const QString &line, QString *error);
    // Lines that wait in memory for the monthly log file.
    int waitingForLocalLog() const { return int(m_local.size()); }
    // What meldung2 says about the waiting lines, empty when there is nothing to tell; the count
    // of lines on their way is said also without a failure when `countAlways`.
    QString notice(bool countAlways = false) const;
    // True while a line waits in memory only (a crash would lose it).
    bool holdsLinesInMemory() const { return holdsRequestsInMemory() || !m_local.isEmpty(); }

protected:
    void settleMore() override;
    // Also a reserve that is not whole yet: the retries make it so once the disk has room.
    bool holdsMore() const override
    {
        return !m_local.isEmpty() || (m_reserve && !m_reserve->ready());
    }
    void leftMemory(const QByteArray &request) override;

private:
    struct LocalLine {
        QString file;
        QString line;
        qint64 reserved = -1; // its record in the reserve
    };
    // The reserve's parts of a record.
    enum Part { ForLog = 0, ForServer = 1 };

    // Takes over what the reserve holds from a former run, then gives the room back if it can.
    void recoverReserve();
    // Writes the record of a line into the reserve; `logSize` is the monthly log's size before.
    bool reserve(const QString &hostFile, qint64 logSize, const QString &line, bool forLog,
                 const QByteArray &target, qint64 *offset, QString *error);
    void restoreReserve();
    // Takes over the reserve the worker made ready, once it is done.
    void takeOverReserve();

    QString m_localError;     // why the monthly log could not take a line
    QList<LocalLine> m_local; // lines for the monthly log, oldest first
    std::unique_ptr<platform::ReserveFile> m_reserve;
    // The reserve the worker reads and makes ready, not this thread's to touch before it is done.
    QFuture<std::shared_ptr<platform::ReserveFile>> m_reserveComing;
    QFutureWatcher<std::shared_ptr<platform::ReserveFile>> m_reserveWatcher;
    bool m_reserveRecovered = false;
    // Requests waiting in memory with their record in the reserve, oldest first.
    QList<std::pair<QByteArray, qint64>> m_reservedRequests;
};

// What meldung2 says while lines wait for the server.
QString logOutboxMessage(int count, const QString &lastError);
// What meldung2 says while lines wait for the monthly log file.
QString localLogMessage(int count, const QString &lastError);

} // namespace admission
