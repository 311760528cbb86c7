#pragma once

#include "platform/RequestOutbox.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace admission {

// The admission log lines on their way to the central server, through the data folder's outbox
// file (see platform::RequestOutbox): a verdict's line is never dropped for want of disk space or
// server.
//
// On top, the lines for the station's monthly log: a line that file cannot take waits in memory
// too and is written at the next try that finds room.
class LogOutbox : public platform::RequestOutbox {
    Q_OBJECT

public:
    // "logausgang.txt" in the data folder.
    static QString defaultFile();

    explicit LogOutbox(const QString &file, QObject *parent = nullptr);
    ~LogOutbox() override;

    // add(target, error, kept) queues a request ("/tarvelo/DATA/.../writelog.cgi?..."); an
    // offline station calls setSending(false) and sends nothing.

    // Appends a verdict's line to the station's monthly log file (a host path) behind the lines
    // that wait for it. False with `error` when the file cannot take it now: the line then waits
    // in memory and is written at the next try.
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
    bool holdsMore() const override { return !m_local.isEmpty(); }

private:
    struct LocalLine {
        QString file;
        QString line;
    };

    QString m_localError;     // why the monthly log could not take a line
    QList<LocalLine> m_local; // lines for the monthly log, oldest first
};

// What meldung2 says while lines wait for the server.
QString logOutboxMessage(int count, const QString &lastError);
// What meldung2 says while lines wait for the monthly log file.
QString localLogMessage(int count, const QString &lastError);

} // namespace admission
