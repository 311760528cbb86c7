/*
 * Read_log reads a branch's log files for this month and last month into lines; findLastVisit
 * later scans those lines for one guest. It takes each candidate line apart with parseVisitLogLine
 * and compares the times that parseWhen builds. A missing file counts as empty, and an unreadable
 * file or an unusable branch is added to the result's errors without stopping the read.
 */
#include "register/VisitLog.h"

#include "platform/Cp1252.h"
#include "platform/WinPath.h"
#include "register/SafeFileName.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace guestregister {

namespace {

// Shorter lines are dropped as they are read.
constexpr qsizetype MinimumLineLength = 11;

// Appends the lines of one file; false with `error` when it exists but cannot be read.
bool readLogFile(const QString &hostFile, QStringList *lines, QString *error)
{
    QFile file(hostFile);
    // A missing file returns true and adds no error; Read_log then does not list it as read.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"Besuchsprotokoll %1 kann nicht gelesen werden: %2"_s.arg(hostFile,
                                                                            file.errorString());
        return false;
    }
    const QByteArray content = file.readAll();
    qsizetype start = 0;
    // A last line without a newline is still read, and a final newline adds no empty line, since
    // `start` then equals the size.
    while (start < content.size()) {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        QByteArrayView line = QByteArrayView(content).sliced(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        // One byte is one character in the log's code page.
        if (line.size() >= MinimumLineLength)
            lines->append(platform::fromCp1252(line.toByteArray()));
    }
    return true;
}

std::optional<QDateTime> parseWhen(const QString &date, const QString &time)
{
    // "5.3.2024" and "9:07" give 5 March 2024, 09:07:00. Missing seconds capture empty, and an
    // empty capture converts to 0.
    static const QRegularExpression dateForm(uR"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})\s*$)"_s);
    static const QRegularExpression timeForm(uR"(^\s*(\d{1,2}):(\d{2})(?::(\d{2}))?\s*$)"_s);
    const QRegularExpressionMatch d = dateForm.match(date);
    const QRegularExpressionMatch t = timeForm.match(time);
    if (!d.hasMatch() || !t.hasMatch())
        return std::nullopt;
    const QDate day(d.captured(3).toInt(), d.captured(2).toInt(), d.captured(1).toInt());
    const QTime clock(t.captured(1).toInt(), t.captured(2).toInt(), t.captured(3).toInt());
    // "31.02.2024" matches the pattern but makes an invalid date, so no time is given.
    if (!day.isValid() || !clock.isValid())
        return std::nullopt;
    return QDateTime(day, clock);
}

} // namespace

QString visitLogName(const QDate &month, const QString &branch)
{
    // March 2024 and branch "B7" give "2024_3_B7".
    return u"%1_%2_%3"_s.arg(month.year()).arg(month.month()).arg(branch);
}

QString visitLogFile(const QDate &month, const QString &branch)
{
    return QString::fromUtf16(platform::DataFolder) + u"log\\"_s + visitLogName(month, branch) +
           u".ini"_s;
}

VisitLogResult Read_log(const QString &branch, const QDate &today)
{
    VisitLogResult result;
    QString reason;
    // The branch becomes part of a file name, so it is tested before any path is built.
    if (!isSafeFileName(branch, &reason)) {
        result.errors.append(
            u"Filialkennung \"%1\" nennt keine Protokolldatei: %2"_s.arg(branch, reason));
        return result;
    }
    // This month comes first, which sets the order of `loglist`; for January, addMonths(-1) gives
    // the previous December.
    const QDate thisMonth(today.year(), today.month(), 1);
    for (const QDate &month : {thisMonth, thisMonth.addMonths(-1)}) {
        const QString hostFile = platform::hostPath(visitLogFile(month, branch));
        QString error;
        if (!readLogFile(hostFile, &result.loglist, &error))
            result.errors.append(error);
        else if (QFileInfo::exists(hostFile))
            result.filesRead.append(hostFile);
    }
    return result;
}

VisitLogEntry parseVisitLogLine(QStringView line)
{
    VisitLogEntry entry;
    // The fixed middle of a line, "_date_time_flag_", separates the key from the owner branch;
    // either of them may hold "_" itself.
    static const QRegularExpression fixedFields(
        uR"(_(\d{1,2}\.\d{1,2}\.\d{4})_(\d{1,2}:\d{2}(?::\d{2})?)_([01])(?:_|$))"_s);
    const QRegularExpressionMatch m = fixedFields.match(line);
    if (m.hasMatch()) {
        entry.idCode = line.first(m.capturedStart(0)).toString();
        entry.date = m.captured(1);
        entry.time = m.captured(2);
    } else {
        // Parts a short line lacks come out empty, and `when` then stays invalid.
        const QList<QStringView> parts = line.split(u'_');
        entry.idCode = parts.value(0).toString();
        entry.date = parts.value(1).toString();
        entry.time = parts.value(2).toString();
    }
    if (const std::optional<QDateTime> when = parseWhen(entry.date, entry.time))
        entry.when = *when;
    return entry;
}

std::optional<VisitLogEntry> findLastVisit(const QStringList &loglist, QStringView idCode)
{
    std::optional<VisitLogEntry> best;
    // An empty key finds nothing, even though every line starts with it.
    if (idCode.isEmpty())
        return best;
    for (const QString &line : loglist) {
        // Cheap test first: most lines belong to other guests.
        if (!line.startsWith(idCode) || line.size() <= idCode.size() ||
            line.at(idCode.size()) != u'_')
            continue;
        VisitLogEntry entry = parseVisitLogLine(line);
        if (entry.idCode != idCode)
            continue;
        if (!best) {
            best = std::move(entry);
        } else if (entry.when.isValid()) {
            // `>=` makes the later line in list order win when two times are equal.
            if (!best->when.isValid() || entry.when >= best->when)
                best = std::move(entry);
        } else if (!best->when.isValid()) {
            best = std::move(entry);
        }
    }
    return best;
}

QString LastVisitLine(const VisitLogEntry &visit)
{
    // `left(5)` cuts "09:07:00" to "09:07".
    return LastVisitPrefix.toString() + visit.date + u"  "_s + visit.time.left(5) + u" Uhr"_s;
}

} // namespace guestregister
