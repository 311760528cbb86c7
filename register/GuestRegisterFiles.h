#pragma once

// What the stages of the guest register share: where its files are, the server's stamps as
// read, a file read into a table, and what a load found. For the register's own files only.
#include "platform/HttpClient.h"
#include "register/GuestRegister.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {
class AtomicFile;
}

namespace guestregister::detail {

inline constexpr int MaxReasonsKept = 20;
// A data file is read in pieces of this size: the load never holds the whole file.
inline constexpr qint64 ReadPieceSize = 8 << 20;

QString clIni();
QString clientDataFile();
// The local copy data\<name>.ini of a guest file.
QString localCopy(const QString &name);

// The time a server's time-stamp reply names; none for a failed request, a page or no date.
std::optional<QDateTime> stampOfReply(const platform::HttpResult &reply, const QString &name,
                                      QStringList *errors);
// Why a stamp reply named no time: no answer at all, or an answer without a readable stamp.
StaleCopy::Cause unreadCause(const platform::HttpResult &reply);
// The stamp as the server wrote it, each "%20" a blank, blanks around cut off.
QString stampText(const platform::HttpResult &reply);
QString readSeenStamp(const QString &name);
// Keeps `text` as the stamp of the copy just fetched; an empty text forgets it. The reason when
// that failed.
QString rememberSeenStamp(const QString &name, const QString &text);

// Reads a file piece by piece into `loader` and, when `copy` is given, into that file too.
bool streamFile(const QString &hostFile, GuestFileLoader *loader, platform::AtomicFile *copy);

// Every file whose guests the table lacks, once.
void collectUnavailable(LoadResult *result);
void addCounts(const QString &name, const GuestFileLoader &loader, LoadResult *result);
// A file with lines but not one guest among them is damaged (emptied lines, random bytes, an
// error page), not the file of no guests: the staff must know that nobody will be found.
void noteNoGuests(const QString &name, const GuestFileLoader &loader, LoadResult *result);

} // namespace guestregister::detail
