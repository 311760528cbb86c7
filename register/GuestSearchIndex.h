#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace guestregister {

// One word of a search in the form the comparison needs.
struct SearchWord {
    QString coded;      // as the search text holds it (special letters as tokens)
    std::string folded; // spelled alike (SpellingFold.h)
    // A word whose spelled-alike form starts with "e" meets a line whose "e" fell away after
    // a, o or u ("Manuel", "el"): these forms find such lines, which count when the word
    // occurs in them as typed, as the search compared before the spellings were folded.
    std::vector<std::string> afterVowel;
};

// The words of a coded search text, empty ones left out (they exclude nothing).
std::vector<SearchWord> prepareSearchWords(QStringView codedText);

// True when `word` occurs in the line: its spelled-alike form in `folded` (the line's), or,
// for a word starting with "e", in the plain line without regard to case.
bool wordMatches(const SearchWord &word, std::string_view folded, const QString &line);

// The same search over a spelled-alike copy of a table, kept beside it, for repeated searches
// of large tables. A table loaded line by line through append() is folded as it grows, so that
// the first search costs what every later one does; a table changed elsewhere is folded by
// sync() (only the lines appended, when that is all that changed).
//
// Each line's three-letter groups are kept as bits, one of 1024 per group, stored by bit: a
// search reads the bits of its own groups only (a few bits per line) and compares just the
// lines that hold them all, with the same comparison as the plain search. Words shorter than three
// letters have no group and are found by scanning the folded text, split over the processor's
// cores.
class GuestSearchIndex {
public:
    // Brings the folded copy up to `table`; costs nothing while the table is unchanged.
    void sync(const QStringList &table);
    // searchGuestTable over the synced table.
    QList<int> find(QStringView codedText) const;
    // The table as last synced.
    const QStringList &lines() const { return m_lines; }
    // True when `table` is the very table last synced or loaded: sync() has nothing to do.
    bool mirrors(const QStringList &table) const { return m_lines.isSharedWith(table); }
    void clear();

    // Adds one line to the table and folds it.
    void append(const QString &line);
    // Adds one line whose spelled-alike form (appendSpelledAlike) was made elsewhere; its
    // groups follow with signPending(). Until then the line is compared by every search.
    void append(const QString &line, std::string_view folded);
    // Records the three-letter groups of the lines added since the last call, on the
    // processor's cores when they are many.
    void signPending();
    // Room for about `lines` more lines of about `characters` characters in all.
    void reserve(qsizetype lines, qsizetype characters);

private:
    void appendFolded(qsizetype from);
    void growSlices(std::size_t words, std::size_t room = 0);
    void signLines(std::size_t from, std::size_t to);
    std::vector<std::size_t> partBounds(int parts) const;
    void scan(std::size_t firstLine, std::size_t endLine, const std::vector<SearchWord> &words,
              QList<int> *hits) const;
    // Which lines of a block of 512 may hold every group of a search, one bit per line.
    using Candidates = std::array<std::uint64_t, 8>;
    Candidates candidatesOf(std::size_t block, const std::vector<unsigned> &groups) const;
    void compareCandidates(std::size_t firstBlock, std::size_t endBlock,
                           const std::vector<Candidates> &candidates,
                           const std::vector<SearchWord> &words, QList<int> *hits) const;
    bool matchesAll(std::size_t line, const std::vector<SearchWord> &words,
                    const SearchWord *skip) const;

    QStringList m_lines;                  // shares the strings of the table it mirrors
    std::string m_folded;                 // spelled-alike lines, each ended by 0xFF
    std::vector<std::size_t> m_starts{0}; // where each line starts, and the end
    // For each group bit, which lines hold a group with that bit, one bit per line: a search
    // reads the few it needs from start to end.
    std::vector<std::vector<std::uint64_t>> m_slices;
    std::size_t m_signed = 0; // lines whose groups are recorded, from the first on
};

} // namespace guestregister
