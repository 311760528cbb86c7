#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Reading the station's admission log back to show when a found guest last came.
namespace guestregister {

inline constexpr QStringView LastVisitPrefix = u"Letzter Besuch:   ";

// "<year>_<month>_<branch>", month without leading zero.
QString visitLogName(const QDate &month, const QString &branch);
// The monthly log file as the station names it: c:\ProgramData\Vantro\tarvelo\log\<name>.ini.
QString visitLogFile(const QDate &month, const QString &branch);

struct VisitLogResult {
    QStringList loglist;   // this month's lines, then last month's, each file in file order
    QStringList filesRead; // host paths of the files that existed and were read
    QStringList errors;    // a file that exists but cannot be read, a branch that names no file
    bool ok() const { return errors.isEmpty(); }
};

// Reads this month's and last month's log file of `branch` (the label flic): every line of at
// least 11 characters. A file that does not exist adds nothing and is no error.
VisitLogResult Read_log(const QString &branch, const QDate &today);

// One admission log line taken apart: IdCode, date, time, admitted flag, owner branch.
struct VisitLogEntry {
    QString idCode;
    QString date;   // as written, DD.MM.YYYY
    QString time;   // as written, HH:MM:SS
    QDateTime when; // invalid when date or time cannot be read
};

// Takes a line apart at its fixed fields: the first "_date_time_flag_" in it ends the key and
// starts the owner branch, so a key or a branch that itself holds "_" still comes out whole. A
// line without them gives its first three "_"-separated parts as key, date and time.
VisitLogEntry parseVisitLogLine(QStringView line);

// The newest line of the guest: the latest date and time among the lines whose key is `idCode`,
// whatever their order in the list; a line whose time cannot be read counts only when no line
// of the guest can be read, and then the last of them in list order. Admitted and refused
// checks count alike.
std::optional<VisitLogEntry> findLastVisit(const QStringList &loglist, QStringView idCode);

// "Letzter Besuch:   " date "  " HH:MM " Uhr".
QString LastVisitLine(const VisitLogEntry &visit);

} // namespace guestregister
