/*
 * Runs the guest search without a window. The typed text is first put into the guest lines' coding
 * and looked up in table 0's search index. On no hit, each flics file in turn is loaded into table
 * 1 through GuestRegister and searched, stopping at the first file with hits. The hit count then
 * chooses the outcome, the message and what the search field shows. The message finally gets the
 * warning for files the look-up missed or counted from stale copies. Hit lists are made later from
 * the kept guest lines, a slice at a time.
 */
#include "register/GuestSearch.h"

#include "coding/FieldSeparators.h"
#include "coding/RecordCoding.h"
#include "platform/Clock.h"
#include "register/GuestRegister.h"
#include "register/SafeFileName.h"
#include "register/SpellingFold.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace guestregister {

namespace {

// Counted on the text as typed, before coding, so one special letter counts as one character even
// though its token is longer.
constexpr qsizetype MinimumSearchLength = 2;

// Only the lower-case forms pass as letters; their capitals go through encodeFieldText like any
// other non-ASCII character.
bool isGermanLetter(QChar c)
{
    return c == u'\u00FC' || c == u'\u00F6' || c == u'\u00E4' || c == u'\u00DF';
}

} // namespace

QString multiHitMessage(qsizetype hits)
{
    return u"Es wurden %1 gespeicherte Spieler gefunden. Geben Sie weitere Kriterien ein."_s.arg(
        hits);
}

bool isEmptySearchText(QStringView text)
{
    return text.isEmpty() || text == SearchPrompt;
}

QString encodeSearchText(QStringView text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        // ASCII is never coded; the German letters stand as letters in the guest lines.
        if (c.unicode() < 0x80 || isGermanLetter(c))
            out += c;
        else
            out += coding::encodeFieldText(QStringView(&c, 1));
    }
    return out;
}

// Only U+0020 counts as a blank; tabs and other space characters stay.
QString trimTrailingBlanks(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.first(end).toString();
}

QStringList searchWords(QStringView codedText)
{
    const QString trimmed = trimTrailingBlanks(codedText);
    if (trimmed.isEmpty())
        return {};
    return trimmed.split(u' ');
}

// Folds every line anew for each search, unlike GuestSearchIndex, whose lines are folded as they
// enter the table; wordMatches gets both the folded and the raw line.
QList<int> searchGuestTable(const QStringList &table, QStringView codedText)
{
    const std::vector<SearchWord> words = prepareSearchWords(codedText);
    QList<int> hits;
    for (qsizetype i = 0; i < table.size(); ++i) {
        const QString &line = table.at(i);
        if (line.isEmpty())
            continue;
        const std::string folded = spelledAlike(line);
        const bool all = std::all_of(words.cbegin(), words.cend(), [&](const SearchWord &word) {
            return wordMatches(word, folded, line);
        });
        if (all)
            hits.append(int(i));
    }
    return hits;
}

// Example: "a---Muster---Max---b---c---01.01.1990---d---e---xy" gives fields 1, 2, 5 and 8 as
// "Muster", "Max", "01.01.1990" and "xy"; the town drops out and the result is "Muster Max
// 01.01.1990 " with the last blank kept.
QString HitListLine(QStringView guestLine)
{
    // Fields 0 to 8 split as splitGuestLine splits them, without copying any: thousands of
    // hit lines are made for one search.
    constexpr int Needed = 9;
    std::array<QStringView, Needed> f{};
    int found = 0;
    qsizetype start = 0;
    // Fields a short line lacks stay empty views, so they come out as blanks instead of failing; a
    // trailing "---" adds no empty field.
    while (found < Needed && start <= guestLine.size()) {
        const qsizetype end = guestLine.indexOf(u"---", start);
        if (end < 0) {
            if (start < guestLine.size())
                f[found++] = guestLine.sliced(start);
            break;
        }
        f[found++] = guestLine.sliced(start, end - start);
        start = end + 3;
    }
    const QStringView town = f[8] == coding::EmptyFieldMarker ? QStringView() : f[8];
    QString joined;
    joined.reserve(f[1].size() + f[2].size() + f[5].size() + town.size() + 3);
    joined.append(f[1]).append(u' ').append(f[2]).append(u' ').append(f[5]).append(u' ').append(
        town);
    return coding::restoreFieldDashes(coding::decodeSearchTokens(joined));
}

namespace {

// `from` is clamped into the list and any negative `count` means to the end: with 5 hits, from 3
// and count 10 give hits 3 and 4. Lines under `minimum` are dropped, so a slice can hold fewer
// than `count` lines.
QStringList hitLines(const HitLines &hits, qsizetype from, qsizetype count, qsizetype minimum)
{
    from = std::clamp<qsizetype>(from, 0, hits.size());
    const qsizetype to =
        count < 0 ? hits.size() : from + std::min<qsizetype>(count, hits.size() - from);
    QStringList lines;
    lines.reserve(to - from);
    for (qsizetype i = from; i < to; ++i) {
        QString line = HitListLine(hits.at(i));
        if (line.size() >= minimum)
            lines.append(std::move(line));
    }
    return lines;
}

} // namespace

// Only several hits give a list; a single hit goes to the check screen instead.
QStringList SearchResult::Ergebnisse(qsizetype from, qsizetype count) const
{
    return outcome == SearchOutcome::SeveralHits
               ? hitLines(suchenergebnis, from, count, MinimumHitListLength)
               : QStringList();
}

QStringList SearchResult::mobileErgebnisse(qsizetype from, qsizetype count) const
{
    return outcome == SearchOutcome::SeveralHits ? hitLines(suchenergebnis, from, count, 0)
                                                 : QStringList();
}

GuestSearch::GuestSearch(GuestRegister *guestRegister) : m_register(guestRegister)
{
    Q_ASSERT(m_register);
}

HitLines GuestSearch::SearchGuests(int table, QStringView codedText)
{
    const GuestSearchIndex &index = m_register->searchIndex(table);
    return HitLines(index.lines(), index.find(codedText));
}

SearchResult GuestSearch::suchen(const QString &suchfeld, const HitSettings &settings,
                                 const std::function<void()> &otherFiles)
{
    SearchResult result;
    result.suchfeld = suchfeld;
    // Outcome stays Nothing and the field keeps what it showed.
    if (isEmptySearchText(suchfeld))
        return result;
    if (suchfeld.size() < MinimumSearchLength) {
        result.outcome = SearchOutcome::TooShort;
        result.meldung = TooShortMessage.toString();
        return result;
    }

    // Only trailing blanks are cut, so a leading blank still yields an empty word, which excludes
    // nothing.
    const QString coded = trimTrailingBlanks(encodeSearchText(suchfeld));
    result.suchfeld = coded;
    result.table = 0;
    result.suchenergebnis = SearchGuests(0, coded);
    ++result.searchRuns;
    // Table 0's gaps and stale copies count even when it gave the hits.
    result.unavailable = m_register->table0Unavailable();
    result.stale = m_register->table0Stale();

    if (result.suchenergebnis.isEmpty()) {
        const QStringList flics = m_register->station().flics;
        // Called once, and only when there is at least one file to look at.
        if (!flics.isEmpty() && otherFiles)
            otherFiles();
        for (const QString &entry : flics) {
            const QString name = dataFileName(entry);
            QString reason;
            // A refused name is never requested; the search moves on to the next file.
            if (!isSafeFileName(name, &reason)) {
                result.errors.append(
                    u"Datei \"%1\" der Dateiliste übergangen: %2"_s.arg(name, reason));
                continue;
            }
            const LoadResult load = m_register->LoadGuestTable1(name);
            result.filesLoaded.append(name);
            result.errors.append(load.errors);
            for (const QString &file : load.unavailable) {
                if (!result.unavailable.contains(file))
                    result.unavailable.append(file);
            }
            result.stale = joinedStale(result.stale, load.stale);
            for (const QString &missing : load.missing)
                result.errors.append(u"Gästedaten %1 nicht verfügbar"_s.arg(missing));
            // Each load replaces table 1, so the table is searched right after its file arrives;
            // table stays 0 unless this file hits.
            result.suchenergebnis = SearchGuests(1, coded);
            ++result.searchRuns;
            if (!result.suchenergebnis.isEmpty()) {
                result.table = 1;
                break;
            }
        }
    }

    const qsizetype hits = result.suchenergebnis.size();
    // Table 1 may still hold the last file loaded, yet the result names no table.
    if (hits == 0) {
        result.outcome = SearchOutcome::NoHit;
        result.table = -1;
        result.suchfeld = SearchPrompt.toString();
        result.meldung = NoHitMessage.toString();
    } else if (hits == 1) {
        result.outcome = SearchOutcome::SingleHit;
        result.suchfeld = SearchPrompt.toString();
        result.hit = loadSearchHit(result.suchenergebnis.first(), settings);
        result.meldung = result.hit->meldung;
    } else {
        result.outcome = SearchOutcome::SeveralHits;
        // The field keeps the coded text with a blank after it, so a word typed next becomes a
        // further search word.
        result.suchfeld = coded + u' ';
        result.meldung = multiHitMessage(hits);
    }
    // Reached only by the three searching outcomes. The single hit's message is replaced by the
    // same text, so the check screen and the result line agree.
    result.meldung = withIncompleteWarning(
        result.meldung, lookUpWarning(result.unavailable, result.stale, platform::clock().now()));
    if (result.hit)
        result.hit->meldung = result.meldung;
    return result;
}

} // namespace guestregister
