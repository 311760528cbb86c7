#pragma once

#include "coding/RecordCoding.h"
#include "platform/HttpClient.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

// The admission log: one line per verdict in the station's monthly file and the same line to
// the central server's copy (writelog.cgi).
namespace admission {

// The station's part of the log: the branch names the file, the customer's folder the server's
// copy; offline, nothing is sent.
struct LogStation {
    QString branch;         // `flic`
    QString customerFolder; // `tarveloverz`
    bool offline = false;   // `OfflineMode`
};

struct AdmissionLogResult {
    QString line; // as written (without CR LF)
    QString file; // host path of the monthly file
    bool written = false;
    QString writeError;
    bool keptLocally = false; // not written, but waiting in the outbox for room in the file
    bool reserved = false;    // and kept in the outbox's reserve meanwhile
    QString reserveError;     // why the reserve could not keep it
    bool offline = false;     // nothing sent: the station runs offline
    bool sent = false;        // a request went out
    bool queued = false;      // the request waits in the outbox (in its file or in memory), which
                              // sends it in the background
    platform::HttpResult reply;
    QString sendError; // the request failed or the server did not answer with success

    // Written, and either offline or answered with a good status.
    bool ok() const { return written && (offline || queued || (sent && sendError.isEmpty())); }
    // In a file, as a legal record must be before its verdict is shown: the monthly log, or the
    // reserve until the log can take it.
    bool recorded() const { return written || reserved; }
    // Why no file took the line, in a few words for the result line.
    QString unrecordedReason() const;
};

// IdCode, date (DD.MM.YYYY), time (HH:MM:SS), admitted flag and the record's owner branch
// (element 1 of the record flags, empty when there is none), joined by "_".
QString AdmissionLogLine(const QString &idCode, const QDateTime &now, bool admitted,
                         const QString &recordFlags);

// "<year>_<month>_<branch>", month without leading zero.
QString admissionLogName(const QDate &date, const QString &branch);
// The monthly file as the station names it: "c:\ProgramData\Vantro\tarvelo\log\<name>.ini".
QString AdmissionLogFile(const QDate &date, const QString &branch);

// The host path of AdmissionLogFile, looked up on the disk once a day for a branch.
QString logFileHostPath(const QDate &date, const QString &branch);

// Appends the line with CR LF as Windows-1252 to the file (a Windows path or a host path) in one
// write that reaches the disk; a last line an earlier append left unfinished is ended first.
// The folder is created when missing.
bool appendAdmissionLogLine(const QString &file, const QString &line, QString *error);

// The server request: base address, "/tarvelo/DATA/", the customer's folder,
// "/writelog.cgi?", the file name without extension, ".ini---" and the line.
QByteArray writelogUrl(const QString &customerFolder, const QString &logName, const QString &line);
// The same without the server's address, as the outbox keeps it.
QByteArray writelogTarget(const QString &customerFolder, const QString &logName,
                          const QString &line);

// Why the server did not take a writelog.cgi request, empty when it did: a failed request, a
// status outside 2xx, an error text ("ERROR ...") or a web page for a body. Any other 2xx
// reply, an empty body included, counts as taken; the server's own success text is "OK".
QString writelogRefusal(const platform::HttpResult &reply);

class LogOutbox;

// The whole log step of a verdict: writes the line for the guest in `record` (fields 0 and 15)
// and, online, sends it. Both steps are tried; the result tells what failed. With an outbox the
// request goes there and out in the background, so the caller does not wait for the server, and
// a line the monthly file cannot take waits there until it can (with its reserve, only when the
// reserve keeps it; else nothing of the line is kept or sent).
AdmissionLogResult WriteAdmissionLog(const coding::RecordFields &record, bool admitted,
                                     const LogStation &station, const QDateTime &now,
                                     LogOutbox *outbox = nullptr);

} // namespace admission
