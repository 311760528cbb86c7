/*
 * Records each verdict of the admission check as one line in the station's monthly log file and,
 * when online, in the server's copy through writelog.cgi. WriteAdmissionLog checks the branch,
 * builds the line, resolves the monthly file through a cached lookup, and then either hands the
 * line and the request target to the outbox or writes the line and sends the request itself.
 * writelogRefusal turns a server reply into a short reason, and AdmissionLogResult gathers what
 * was written, kept, queued or sent.
 */
#include "admission/AdmissionLog.h"

#include "admission/AdmissionCheck.h"
#include "admission/LogOutbox.h"
#include "platform/Cp1252.h"
#include "platform/DurableFile.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

using namespace Qt::StringLiterals;

namespace admission {

namespace {

constexpr QStringView LogFolder = u"c:\\ProgramData\\Vantro\\tarvelo\\log\\";

// A line break inside a field would split the entry in two for every reader.
QString oneLine(QString text)
{
    // Carriage returns and line feeds each become a blank, so the field keeps its length.
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

bool isSafeBranch(const QString &branch, QString *error)
{
    // Rejects separators, a drive colon and "..", which would otherwise put path parts into the
    // log's file name.
    if (branch.contains(u'\\') || branch.contains(u'/') || branch.contains(u':') ||
        branch.contains(u"..")) {
        *error = u"Ungültige Filialkennung für das Einlassprotokoll: "_s + branch;
        return false;
    }
    return true;
}

} // namespace

QString logFileHostPath(const QDate &date, const QString &branch)
{
    // The month's file is looked up on the disk once a day, not on every check; another data
    // folder (another station root) is looked up anew.
    struct Resolved {
        QDate date;
        QString branch;
        QString root;
        QString hostFile;
    };
    // The cache is shared by every caller and guarded by the mutex; the root is read before the
    // lock is taken.
    static std::mutex mutex;
    static Resolved last;
    const QString root = platform::tarveloRoot();
    const std::lock_guard lock(mutex);
    // The cached path is reused only when date, branch and root all match; an empty cached path is
    // always looked up again.
    if (last.hostFile.isEmpty() || last.date != date || last.branch != branch || last.root != root)
        last = {date, branch, root, platform::hostPath(AdmissionLogFile(date, branch))};
    return last.hostFile;
}

QString AdmissionLogLine(const QString &idCode, const QDateTime &now, bool admitted,
                         const QString &recordFlags)
{
    // Fields are joined by "_"; for example ID "A7", admitted, flags "x;B2;0" give
    // "A7_<dd.MM.yyyy>_<hh:mm:ss>_1_B2".
    return oneLine(idCode) + u'_' + now.date().toString(u"dd.MM.yyyy"_s) + u'_' +
           now.time().toString(u"hh:mm:ss"_s) + u'_' + (admitted ? u'1' : u'0') + u'_' +
           oneLine(recordFlagsElement(recordFlags, 1));
}

QString admissionLogName(const QDate &date, const QString &branch)
{
    // The month has no leading zero: March of a year for branch "B2" gives "<year>_3_B2".
    return QString::number(date.year()) + u'_' + QString::number(date.month()) + u'_' + branch;
}

QString AdmissionLogFile(const QDate &date, const QString &branch)
{
    return LogFolder.toString() + admissionLogName(date, branch) + u".ini"_s;
}

bool appendAdmissionLogLine(const QString &file, const QString &line, QString *error)
{
    QString why;
    // The line is converted to Windows-1252 before the append; the reason from the append follows
    // the fixed prefix.
    if (!platform::appendWholeLine(platform::hostPath(file), platform::toCp1252(line), &why)) {
        *error = u"Einlassprotokoll kann nicht geschrieben werden: "_s + why;
        return false;
    }
    return true;
}

QString AdmissionLogResult::unrecordedReason() const
{
    if (recorded())
        return {};
    // Short enough for the result line: the files and the reserve's state go to the notices.
    const qsizetype reason = writeError.lastIndexOf(u": "_s);
    return u"kein Einlass ohne Protokoll ("_s +
           (reason >= 0 ? writeError.mid(reason + 2) : writeError) + u')';
}

QByteArray writelogUrl(const QString &customerFolder, const QString &logName, const QString &line)
{
    return platform::serverDataAddress() + writelogTarget(customerFolder, logName, line);
}

QByteArray writelogTarget(const QString &customerFolder, const QString &logName,
                          const QString &line)
{
    // The log name with ".ini---" and the line travel as one encoded query value after the folder.
    return "/tarvelo/DATA/"_ba + platform::encodeQueryValue(customerFolder) + "/writelog.cgi?"_ba +
           platform::encodeQueryValue(logName + u".ini---"_s + line);
}

QString writelogRefusal(const platform::HttpResult &reply)
{
    // The checks run in order: no reply, then a status outside 2xx, then an error page, then an
    // "ERROR" text.
    if (!reply.ok)
        return reply.error.isEmpty() ? u"keine Antwort vom Server"_s : reply.error;
    if (!reply.good())
        return u"HTTP "_s + QString::number(reply.status);
    if (platform::isErrorPage(reply.body))
        return u"Server antwortet mit einer Webseite"_s;
    const QByteArray text = reply.body.trimmed();
    // Case-insensitive on the first five bytes; only the first line of the body is reported, cut
    // to 80 bytes and read as Windows-1252.
    if (text.left(5).compare("ERROR", Qt::CaseInsensitive) == 0) {
        const qsizetype end = text.indexOf('\n');
        const QByteArray firstLine = (end < 0 ? text : text.left(end)).left(80);
        return u"Server meldet: "_s + platform::fromCp1252(firstLine).trimmed();
    }
    return {};
}

AdmissionLogResult WriteAdmissionLog(const coding::RecordFields &record, bool admitted,
                                     const LogStation &station, const QDateTime &now,
                                     LogOutbox *outbox)
{
    AdmissionLogResult r;
    r.offline = station.offline;
    r.line = AdmissionLogLine(record[coding::RecordField::IdCode], now, admitted,
                              record[coding::RecordField::RecordFlags]);
    QString error;
    // An unusable branch sets both errors, and nothing is written or sent.
    if (!isSafeBranch(station.branch, &error)) {
        r.writeError = error;
        r.sendError = error;
        return r;
    }
    // One moment for file and request, so a check at midnight lands in one month only.
    const QString name = admissionLogName(now.date(), station.branch);
    r.file = logFileHostPath(now.date(), station.branch);
    if (outbox) {
        // A line the file cannot take now waits there for room, offline too.
        const LogOutbox::Recorded kept = outbox->addVerdict(
            r.file, r.line,
            station.offline ? QByteArray() : writelogTarget(station.customerFolder, name, r.line));
        r.written = kept.written;
        r.writeError = kept.writeError;
        r.keptLocally = kept.waitsForLog;
        r.reserved = kept.reserved;
        r.reserveError = kept.reserveError;
        r.queued = kept.queued;
        // Online and not queued: the outbox's send error is reported, or the reserve's error when
        // there is none.
        if (!station.offline && !r.queued)
            r.sendError = u"Einlassprotokoll nicht an den Server gesendet: "_s +
                          (kept.sendError.isEmpty() ? kept.reserveError : kept.sendError);
        return r;
    }
    // Without an outbox the request is still sent when the write failed; both results are
    // reported.
    r.written = appendAdmissionLogLine(r.file, r.line, &r.writeError);
    if (station.offline)
        return r;
    // Set before the request, so a failed request still shows that one went out.
    r.sent = true;
    r.reply = platform::httpGet(writelogUrl(station.customerFolder, name, r.line),
                                platform::ServerTimeoutMs, platform::SettingsMaxBytes);
    if (!r.reply.ok)
        r.sendError = u"Einlassprotokoll nicht an den Server gesendet: "_s + r.reply.error;
    else if (const QString refusal = writelogRefusal(r.reply); !refusal.isEmpty())
        r.sendError = u"Einlassprotokoll vom Server abgelehnt: "_s + refusal;
    return r;
}

} // namespace admission
