/*
 * Holds the station's two guest tables as GuestSearchIndex slots, each with a generation count
 * that every change of the slot raises. It also builds data paths and server URLs, and turns load
 * results and stale copies into one-line warning texts joined with "; ". Any table number other
 * than 0 selects slot 1. takeTable swaps a loaded index into its slot and hands the old one to
 * releaseAside.
 */
#include "register/GuestRegister.h"

#include "platform/HttpClient.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"
#include "register/GuestRegisterFiles.h"
#include "register/ReleaseAside.h"

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace guestregister {

namespace detail {

QString clIni()
{
    return platform::dataPath(u"cl.ini"_s);
}

QString clientDataFile()
{
    return platform::dataPath(u"clientdata.ini"_s);
}

QString localCopy(const QString &name)
{
    return platform::dataPath(u"data\\"_s + name + u".ini"_s);
}

} // namespace detail

namespace {

// Example: ("a",2) and ("b",1) give "3 Gästedatensätze <what> (Datei a: 2, b: 1)". A single file
// is named without its count. An empty list gives an empty string, which unreadableNotice leaves
// out.
QString linesPerFile(const QList<std::pair<QString, int>> &perFile, QStringView what)
{
    if (perFile.isEmpty())
        return {};
    int lines = 0;
    QStringList files;
    for (const auto &[name, count] : perFile) {
        lines += count;
        files.append(perFile.size() == 1 ? name : u"%1: %2"_s.arg(name).arg(count));
    }
    return (lines == 1 ? u"1 Gästedatensatz %1 (Datei %2)"_s.arg(what)
                       : u"%1 Gästedatensätze %2 (Datei %3)"_s.arg(lines).arg(what))
        .arg(files.join(u", "_s));
}

} // namespace

QString unreadableNotice(const LoadResult &result)
{
    QStringList parts;
    for (const QString &part : {linesPerFile(result.unreadable, u"nicht lesbar"),
                                linesPerFile(result.damaged, u"beschädigt")}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(u"; "_s);
}

QString incompleteResultWarning(const QStringList &files)
{
    if (files.isEmpty())
        return {};
    return u"Gästedaten %1 nicht erreichbar: Ergebnis unvollständig"_s.arg(files.join(u", "_s));
}

QString withIncompleteWarning(const QString &meldung, const QString &warning)
{
    if (warning.isEmpty())
        return meldung;
    // A trailing "!" is dropped before the dash join, so "X !" with warning W reads "X – W". An
    // empty message yields the warning alone.
    QString text = meldung.trimmed();
    if (text.endsWith(u'!'))
        text = text.chopped(1).trimmed();
    return text.isEmpty() ? warning : text + u" – "_s + warning;
}

namespace {

QString causeText(StaleCopy::Cause cause)
{
    switch (cause) {
    case StaleCopy::Cause::Newer:
        return u"neuere Daten nicht lesbar"_s;
    case StaleCopy::Cause::NoAnswer:
        return u"Server nicht erreichbar"_s;
    case StaleCopy::Cause::BadAnswer:
        return u"Server antwortet fehlerhaft"_s;
    case StaleCopy::Cause::Offline:
        break;
    }
    // Offline leaves the switch and falls through to this return, as does any value the switch
    // does not handle.
    return u"Station offline"_s;
}

} // namespace

QString staleResultWarning(const StaleCopies &copies, const QDateTime &now)
{
    // Beyond two files a list would push the verdict off its line: the oldest copy says enough.
    constexpr qsizetype MostNamed = 2;
    const auto timeOf = [&now](const QDateTime &time) {
        // A copy from today shows only its time; older ones add the date; an invalid time shows as
        // unknown.
        return !time.isValid()             ? u"unbekannt"_s
               : time.date() == now.date() ? time.toString(u"HH:mm"_s)
                                           : time.toString(u"dd.MM.yyyy HH:mm"_s);
    };
    QStringList parts;
    for (const StaleCopy::Cause cause : {StaleCopy::Cause::Newer, StaleCopy::Cause::NoAnswer,
                                         StaleCopy::Cause::BadAnswer, StaleCopy::Cause::Offline}) {
        QStringList files;
        std::optional<QDateTime> oldest;
        for (const StaleCopy &copy : copies) {
            if (copy.cause != cause)
                continue;
            files.append(u"%1 Stand %2"_s.arg(copy.file, timeOf(copy.copyTime)));
            // A copy of unknown time counts as the oldest.
            if (!oldest ||
                (oldest->isValid() && (!copy.copyTime.isValid() || copy.copyTime < *oldest)))
                oldest = copy.copyTime;
        }
        if (files.isEmpty())
            continue;
        // For offline copies, and for more than two files, only the oldest time is named;
        // otherwise each file with its time.
        const QString named = cause == StaleCopy::Cause::Offline || files.size() > MostNamed
                                  ? u"Stand "_s + timeOf(*oldest)
                                  : files.join(u", "_s);
        parts.append(u"Gästedaten %1 – %2"_s.arg(named, causeText(cause)));
    }
    return parts.join(u"; "_s);
}

QString lookUpWarning(const QStringList &unavailable, const StaleCopies &stale,
                      const QDateTime &now)
{
    QStringList parts;
    for (const QString &part :
         {incompleteResultWarning(unavailable), staleResultWarning(stale, now)}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(u"; "_s);
}

// On a file named in both lists, the entry from `first` wins; new files from `second` follow in
// their order.
StaleCopies joinedStale(const StaleCopies &first, const StaleCopies &second)
{
    StaleCopies joined = first;
    for (const StaleCopy &copy : second) {
        if (std::none_of(joined.begin(), joined.end(),
                         [&copy](const StaleCopy &c) { return c.file == copy.file; }))
            joined.append(copy);
    }
    return joined;
}

QString dataFileName(const QString &listEntry)
{
    // Example: "x---name---y" gives "name". An entry without "---" gives an empty name, which
    // DataCheck reports.
    const QStringList fields = listEntry.split(u"---"_s);
    return fields.size() > 1 ? fields.at(1) : QString();
}

GuestRegister::GuestRegister(StationState station) : m_station(std::move(station)) {}

const QStringList &GuestRegister::spielerdata(int table) const
{
    Q_ASSERT(table == 0 || table == 1);
    // The assert holds only in debug builds; elsewhere any number other than 0 reads slot 1.
    return m_index[table == 0 ? 0 : 1].lines();
}

void GuestRegister::appendGuestLine(int table, const QString &guestLine)
{
    // A saved guest is folded as it is added: the next search has nothing to catch up on.
    m_index[table == 0 ? 0 : 1].append(guestLine);
    // Each change of a table's lines raises its generation count, as do clearTable and takeTable.
    ++m_generation[table == 0 ? 0 : 1];
}

void GuestRegister::clearTable(int table)
{
    m_index[table == 0 ? 0 : 1].clear();
    ++m_generation[table == 0 ? 0 : 1];
}

const GuestSearchIndex &GuestRegister::searchIndex(int table) const
{
    return m_index[table == 0 ? 0 : 1];
}

void GuestRegister::takeTable(int table, GuestSearchIndex &&loaded)
{
    GuestSearchIndex &slot = m_index[table == 0 ? 0 : 1];
    // The old table goes back to the system beside the work: a million lines take a while.
    auto old = std::make_unique<GuestSearchIndex>(std::move(slot));
    slot = std::move(loaded);
    releaseAside(std::move(old));
    ++m_generation[table == 0 ? 0 : 1];
}

void GuestRegister::show(QStringView text) const
{
    // Without a message callback the text is dropped.
    if (m_message)
        m_message(text.toString());
}

QByteArray GuestRegister::dataUrl(const QString &folder, const QString &name) const
{
    // Names come from the server's lists: only characters that keep the request intact travel
    // as they are.
    return platform::serverDataAddress() + "/tarvelo/DATA/" +
           platform::encodeQueryValue(m_station.tarveloverz) + '/' +
           platform::encodeQueryValue(folder) + '/' + platform::encodeQueryValue(name) + ".ini";
}

} // namespace guestregister
