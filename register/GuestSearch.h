#pragma once

#include "register/GuestRecordBuild.h" // SearchPrompt
#include "register/GuestSearchIndex.h"
#include "register/HitLines.h"
#include "register/SearchHit.h"
#include "register/StaleCopy.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The guest search: a guest is a hit when every word of the search text occurs, without regard
// to case or to the spellings SpellingFold.h reads alike, somewhere in its guest line.
namespace guestregister {

class GuestRegister;

inline constexpr QStringView TooShortMessage = u"Bitte mind. 2 Zeichen eingeben.";
inline constexpr QStringView NoHitMessage = u"Kein Datensatz gefunden !";
// The result line while a search waits for the other groups' files.
inline constexpr QStringView OtherFilesWaitMessage = u"Suche in weiteren Gästedaten … bitte warten";

// "Es wurden <n> gespeicherte Spieler gefunden. Geben Sie weitere Kriterien ein."
QString multiHitMessage(qsizetype hits);

// A search field that holds nothing to search: empty, or showing the prompt.
bool isEmptySearchText(QStringView text);

// The search text in the coding of the guest lines: every special letter becomes the token the
// stored lines hold for it, whatever its case; the German letters stay letters. Coding twice
// gives the same text.
QString encodeSearchText(QStringView text);

// Trailing blanks cut off.
QString trimTrailingBlanks(QStringView text);

// The words of a coded search text: trailing blanks cut, then split at every single blank, so a
// double or leading blank gives an empty word, which excludes nothing. Blanks only: no word.
QStringList searchWords(QStringView codedText);

// The plain search over one table: the indices of the lines in which every word of the coded
// text occurs (wordMatches), in table order. An empty line is never a hit.
QList<int> searchGuestTable(const QStringList &table, QStringView codedText);

// The hit list form of a guest line: surname, first names, birth date and town (left out when
// "xy"), joined by blanks, with the tokens turned back into letters.
QString HitListLine(QStringView guestLine);
// Shorter hit lines tell no guest apart and stay out of the staff's list.
inline constexpr qsizetype MinimumHitListLength = 11;

enum class SearchOutcome {
    Nothing,     // empty field or prompt: nothing happens
    TooShort,    // fewer than two characters: TooShortMessage
    NoHit,       // clearfields, then NoHitMessage
    SingleHit,   // the hit is loaded into the check screen
    SeveralHits, // the hit list is shown
};

struct SearchResult {
    SearchOutcome outcome = SearchOutcome::Nothing;
    QString suchfeld;        // what the search field shows afterwards
    QString meldung;         // the message line (with NoHit: after clearfields)
    int table = -1;          // the guest table that gave the hits
    HitLines suchenergebnis; // the hits' guest lines, in table order
    // Their hit lines of more than 10 characters, for the staff's list, and every hit line, for
    // the touch front end. Made when asked for, `count` hits from hit `from` on (-1: to the
    // end): thousands of hits are counted at once and listed a piece at a time.
    QStringList Ergebnisse(qsizetype from = 0, qsizetype count = -1) const;
    QStringList mobileErgebnisse(qsizetype from = 0, qsizetype count = -1) const;
    std::optional<SearchHit> hit; // the single hit, ready for the check screen
    int searchRuns = 0;           // tables searched; each puts the three-hour restart off
    QStringList filesLoaded;      // flics files loaded into table 1, in order
    QStringList errors;           // files that could not be fetched, names refused
    // The files the search should have looked at but could not (not loaded, not readable): the
    // result line then says that the result is incomplete.
    QStringList unavailable;
    // The files it counted from copies the server holds newer data for: the result line names
    // them with their copies' times.
    StaleCopies stale;
};

// The search flow of suchen_Click without a window: the own table first; on no hit the files of
// flics one by one into table 1 (GuestRegister::LoadGuestTable1), stopping at the first file
// with a hit. Offline the files come from their local copies: no request, no file written.
class GuestSearch {
public:
    explicit GuestSearch(GuestRegister *guestRegister);

    // The whole search for the text of the search field as typed (or as a chosen hit line).
    // `otherFiles` is called (on the search's thread) before the first file of flics is looked
    // at: the own table had no hit.
    SearchResult suchen(const QString &suchfeld, const HitSettings &settings,
                        const std::function<void()> &otherFiles = {});

    // One table: the guest lines in which every word of the coded text occurs.
    HitLines SearchGuests(int table, QStringView codedText);

private:
    GuestRegister *m_register;
};

} // namespace guestregister
