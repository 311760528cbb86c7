#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace guestregister {

// The guest lines of a search's hits, in table order. A search of a large table may find
// hundreds of thousands of guests: the hits are kept as rows of the table they came from (a
// shared copy, which costs nothing), so that no line is touched until it is shown.
class HitLines {
public:
    HitLines() = default;
    HitLines(QStringList table, QList<int> rows)
        : m_table(std::move(table)), m_rows(std::move(rows))
    {
    }
    // Lines of their own, every one a hit.
    HitLines(QStringList lines) : m_table(std::move(lines)), m_all(true) {}

    qsizetype size() const { return m_all ? m_table.size() : m_rows.size(); }
    bool isEmpty() const { return size() == 0; }
    const QString &at(qsizetype i) const { return m_table.at(m_all ? i : m_rows.at(i)); }
    const QString &first() const { return at(0); }
    // Hits of a table that another has since replaced: where `table` holds, at the row of every
    // hit, the very text of its line (a reload keeps the text of the lines that stayed), the hits
    // take their lines from it and let go of the old table. False, nothing changed, where it
    // does not.
    bool follow(const QStringList &table)
    {
        if (m_all || m_table.isSharedWith(table))
            return false;
        for (const int row : std::as_const(m_rows)) {
            if (row >= table.size() || !table.at(row).isSharedWith(m_table.at(row)))
                return false;
        }
        m_table = table;
        return true;
    }
    QStringList toList() const
    {
        if (m_all)
            return m_table;
        QStringList lines;
        lines.reserve(m_rows.size());
        for (const int row : m_rows)
            lines.append(m_table.at(row));
        return lines;
    }

private:
    QStringList m_table;
    QList<int> m_rows;
    bool m_all = false;
};

} // namespace guestregister
