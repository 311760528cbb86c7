// The load of the own group's table: from the server with each file's local copy standing in,
// from the copies alone, or offline from the branch's copy; and what each load found.
#include "register/GuestRegister.h"

#include "platform/Clock.h"
#include "platform/DurableFile.h"
#include "platform/HttpClient.h"
#include "platform/ServerConfig.h"
#include "register/GuestRegisterFiles.h"
#include "register/SafeFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#endif

using namespace Qt::StringLiterals;

namespace guestregister {

using namespace detail;

bool GuestRegister::readLines(const QString &hostFile, ReadResult *result)
{
    m_list1.clear();
    QFile file(hostFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    result->opened = true;
    const QByteArray content = file.readAll();
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = content.indexOf('\n', start);
        const qsizetype next = end < 0 ? content.size() : end + 1;
        if (end < 0)
            end = content.size();
        QByteArray line = content.sliced(start, end - start);
        start = next;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty()) {
            ++result->emptyLines;
            ++result->dropped;
            continue;
        }
        // Lines of an error page never reach the tables.
        if (line.size() <= 10 || line.contains('<') || line.contains('>')) {
            ++result->dropped;
            continue;
        }
        line.replace("%20", " ");
        m_list1.append(line);
    }
    result->kept = int(m_list1.size());
    return true;
}

ReadResult GuestRegister::Read_Files(bool stamp)
{
    ReadResult result;
    if (readLines(clientDataFile(), &result) && stamp)
        stampLoad(formatStamp(platform::clock().now()));
    return result;
}

BuildResult GuestRegister::BuildGuestList(int table)
{
    m_recordFillActive = true;
    QStringList built;
    BuildResult result = appendGuestLines(m_list1, m_station.tarveloID, &built);
    for (const QString &guestLine : std::as_const(built))
        appendGuestLine(table, guestLine);
    m_recordFillActive = false;
    return result;
}

namespace {

// The scratch copy of a data file as a second name of the same file: complete on disk at once,
// where copying a chain's register byte for byte takes many times as long as reading it. Every
// writer of these files renames a new file over the old one, so the two names part as soon as
// either is written. False where the file system has no second names: the caller copies.
bool linkScratchCopy(const QString &from, const QString &to)
{
#ifdef Q_OS_UNIX
    const QByteArray target = QFile::encodeName(to);
    const QByteArray temporary = target + ".link";
    ::unlink(temporary.constData());
    if (::link(QFile::encodeName(from).constData(), temporary.constData()) != 0)
        return false;
    if (::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    const int folder = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
#else
    Q_UNUSED(from);
    Q_UNUSED(to);
    return false;
#endif
}

} // namespace

namespace detail {

void collectUnavailable(LoadResult *result)
{
    for (const QStringList *files : {&result->missing, &result->withoutGuests}) {
        for (const QString &name : *files) {
            if (!result->unavailable.contains(name))
                result->unavailable.append(name);
        }
    }
}

void addCounts(const QString &name, const GuestFileLoader &loader, LoadResult *result)
{
    const int unreadable = loader.built().malformed - loader.built().damaged;
    result->skippedLines += loader.read().dropped + loader.built().fileNotLines + unreadable;
    result->malformedLines += unreadable;
    result->damagedLines += loader.built().damaged;
    if (unreadable > 0)
        result->unreadable.append({name, unreadable});
    if (loader.built().damaged > 0)
        result->damaged.append({name, loader.built().damaged});
}

void noteNoGuests(const QString &name, const GuestFileLoader &loader, LoadResult *result)
{
    const int unusable = loader.read().dropped - loader.read().emptyLines +
                         loader.built().malformed - loader.built().damaged;
    if (loader.built().added == 0 && unusable > 0)
        result->withoutGuests.append(name);
}

} // namespace detail

bool GuestRegister::loadFiles(const QStringList &names, const ServerStamps &known, bool askStamps,
                              GuestSearchIndex *table, LoadResult *result, ServerStamps *arrived)
{
    bool all = true;
    for (const QString &name : names) {
        if (name.isEmpty()) {
            result->errors.append(u"Eintrag ohne Dateinamen in der Dateiliste"_s);
            continue;
        }
        // A name from the list becomes a path and a request only when it names one file.
        if (QString reason; !isSafeFileName(name, &reason)) {
            all = false;
            result->missing.append(name);
            result->errors.append(
                u"Datei \"%1\" der Dateiliste übergangen: %2"_s.arg(name, reason));
            continue;
        }
        std::optional<StaleCopy::Cause> unread;
        const QDateTime askedAt = platform::clock().now();
        const QString stamp = serverStamp(name, known, askStamps, &unread);
        const DownloadResult download = DownloadDataFile(name);
        if (download.ok) {
            result->fetched.append(name);
            if (arrived)
                arrived->append({name, stamp});
        } else {
            all = false;
            result->errors.append(download.error);
        }
        // A good download is the local copy now; either way the guests come from that file.
        GuestFileLoader loader(m_station.tarveloID, table);
        if (!streamFile(localCopy(name), &loader, nullptr)) {
            if (download.ok) {
                all = false;
                result->errors.append(u"Gästedaten %1: %2 nicht lesbar"_s.arg(
                    name, QDir::toNativeSeparators(localCopy(name))));
            }
            result->missing.append(name);
            continue;
        }
        if (!download.ok)
            result->fromLocalCopy.append(name);
        addCounts(name, loader, result);
        noteNoGuests(name, loader, result);
        // An empty copy while the server is away says nothing about the group's guests.
        if (!download.ok && loader.built().added == 0 && !result->withoutGuests.contains(name))
            result->unavailable.append(name);
        // A copy the server has newer data for (its stamp moved since the copy was fetched, or
        // the copy has no stamp and is of unknown age), or one whose stamp did not come either.
        if (const QString seen = readSeenStamp(name); !download.ok &&
                                                      !result->unavailable.contains(name) &&
                                                      !result->withoutGuests.contains(name)) {
            if (!stamp.isEmpty() && seen != stamp)
                result->stale.append({name, copyStand(name), StaleCopy::Cause::Newer});
            else if (unread)
                result->stale.append({name, copyStand(name), *unread});
            else if (!stamp.isEmpty() && seen == stamp)
                noteCopyCurrent(name, askedAt);
        }
        for (const QString &reason : loader.built().malformedReasons)
            result->errors.append(u"%1: %2"_s.arg(name, reason));
    }
    return all;
}

LoadResult GuestRegister::LoadGuestTable0(const QString &FL)
{
    LoadResult result;
    const QDateTime started = platform::clock().now();
    m_list1.clear();
    GuestSearchIndex fresh;
    m_table0Retry.clear();
    m_table0Stale.clear();
    if (m_station.OfflineMode) {
        // The local copy of the branch's own file stands in for the server. It is read once:
        // each piece goes into the table (and, where the scratch copy cannot be a second name
        // of the file, to the scratch copy) on its way.
        const QString copy = localCopy(FL);
        GuestFileLoader loader(m_station.tarveloID, &fresh);
        platform::AtomicFile scratch(clientDataFile());
        QString why;
        if (QString reason; !isSafeFileName(FL, &reason)) {
            result.missing.append(FL);
            result.errors.append(u"Filialkennung \"%1\" nennt keine Datei: %2"_s.arg(FL, reason));
        } else if (!QFile::exists(copy)) {
            result.missing.append(FL);
            result.errors.append(
                u"Keine lokalen Gästedaten (%1) vorhanden."_s.arg(QDir::toNativeSeparators(copy)));
        } else if (linkScratchCopy(copy, clientDataFile())) {
            m_recordFillActive = true;
            const bool read = streamFile(copy, &loader, nullptr);
            m_recordFillActive = false;
            if (!read) {
                result.missing.append(FL);
                result.errors.append(u"Keine lokalen Gästedaten (%1) vorhanden."_s.arg(
                    QDir::toNativeSeparators(copy)));
            } else {
                addCounts(FL, loader, &result);
                noteNoGuests(FL, loader, &result);
                result.complete = true;
                stampLoad(formatStamp(started));
            }
        } else if (!scratch.open(&why)) {
            result.missing.append(FL);
            result.errors.append(u"Gästedaten können nicht gespeichert werden: "_s + why);
        } else {
            const bool read = streamFile(copy, &loader, &scratch);
            if (!read) {
                scratch.cancel();
                result.missing.append(FL);
                result.errors.append(u"Keine lokalen Gästedaten (%1) vorhanden."_s.arg(
                    QDir::toNativeSeparators(copy)));
            } else if (!scratch.commit(&why)) {
                result.missing.append(FL);
                result.errors.append(u"Gästedaten können nicht gespeichert werden: "_s + why);
            } else {
                addCounts(FL, loader, &result);
                noteNoGuests(FL, loader, &result);
                result.complete = true;
                stampLoad(formatStamp(started));
            }
        }
        if (!result.complete)
            fresh = GuestSearchIndex();
    } else {
        ServerStamps arrived;
        result.complete = loadFiles(everyFile().files, {}, true, &fresh, &result, &arrived);
        stampLoad(result.complete ? formatStamp(started) : ForceReloadStamp.toString());
        for (const auto &[name, stamp] : std::as_const(arrived)) {
            noteSeenHere(name, stamp);
            if (const QString why = rememberSeenStamp(name, stamp); !why.isEmpty())
                result.errors.append(u"Zeitstempel %1 nicht gespeichert: %2"_s.arg(name, why));
        }
        for (const QString &entry : std::as_const(m_station.flicstoload)) {
            if (const QString name = dataFileName(entry);
                !result.fetched.contains(name) && isSafeFileName(name, nullptr))
                m_table0Retry.append(name);
        }
        m_table0Stale = result.stale;
    }
    takeTable(0, std::move(fresh));
    collectUnavailable(&result);
    m_table0Unavailable = result.unavailable;
    // Offline the branch's copy is all there is: every verdict names its Stand.
    if (m_station.OfflineMode && result.complete && !result.unavailable.contains(FL)) {
        noteStale(FL, StaleCopy::Cause::Offline);
        result.stale = m_table0Stale;
    }
    result.guests = int(m_index[0].lines().size());
    return result;
}

bool GuestRegister::hasLocalCopies() const
{
    if (m_station.OfflineMode || m_station.flicstoload.isEmpty())
        return false;
    for (const QString &entry : std::as_const(m_station.flicstoload)) {
        const QString name = dataFileName(entry);
        if (!isSafeFileName(name, nullptr) || !QFileInfo(localCopy(name)).isFile())
            return false;
    }
    return true;
}

void GuestRegister::loadCopies(GuestSearchIndex *table, LoadResult *result,
                               const QStringList &emptyUnknown, GuestFileLoader::Reuse *reuse) const
{
    for (const QString &entry : std::as_const(m_station.flicstoload)) {
        const QString name = dataFileName(entry);
        GuestFileLoader loader(m_station.tarveloID, table, reuse);
        if (!isSafeFileName(name, nullptr) || !streamFile(localCopy(name), &loader, nullptr)) {
            result->missing.append(name);
            continue;
        }
        result->fromLocalCopy.append(name);
        addCounts(name, loader, result);
        noteNoGuests(name, loader, result);
        if (emptyUnknown.contains(name) && loader.built().added == 0 &&
            !result->withoutGuests.contains(name))
            result->unavailable.append(name);
    }
}

LoadResult GuestRegister::LoadGuestTable0FromCopies()
{
    LoadResult result;
    m_list1.clear();
    GuestSearchIndex fresh;
    // Without the server an empty copy may be one a failed fetch left: its guests are unknown.
    const QStringList files = everyFile().files;
    loadCopies(&fresh, &result, files);
    m_table0Stale.clear();
    m_table0SeenHere.clear();
    // A copy without the stamp it was fetched at is of unknown age: the server's file follows.
    m_table0Retry.clear();
    for (const QString &name : files) {
        if (readSeenStamp(name).isEmpty())
            m_table0Retry.append(name);
    }
    collectUnavailable(&result);
    m_table0Unavailable = result.unavailable;
    takeTable(0, std::move(fresh));
    result.guests = int(m_index[0].lines().size());
    return result;
}

QDateTime GuestRegister::oldestLocalCopyTime() const
{
    QDateTime oldest;
    for (const QString &entry : std::as_const(m_station.flicstoload)) {
        const QFileInfo copy(localCopy(dataFileName(entry)));
        if (!copy.isFile())
            return {};
        if (!oldest.isValid() || copy.lastModified() < oldest)
            oldest = copy.lastModified();
    }
    return oldest;
}

} // namespace guestregister
