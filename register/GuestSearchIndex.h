#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <string>
#include <vector>

namespace guestregister {

// The same search over a case-folded copy of a table, kept beside it, for repeated searches of
// large tables. A table loaded line by line through append() is folded as it grows, so that the
// first search costs what every later one does; a table changed elsewhere is folded by sync()
// (only the lines appended, when that is all that changed). Each search then scans the folded
// text once for its longest word.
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
    // Room for about `lines` more lines of about `characters` characters in all.
    void reserve(qsizetype lines, qsizetype characters);

private:
    void appendFolded(qsizetype from);

    QStringList m_lines;                  // shares the strings of the table it mirrors
    std::string m_folded;                 // folded lines as UTF-8, each ended by 0xFF
    std::vector<std::size_t> m_starts{0}; // where each line starts, and the end
};

} // namespace guestregister
