#pragma once

#include "register/GuestSearchIndex.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

namespace guestregister {

struct ReadResult {
    bool opened = false;
    int kept = 0;       // lines now in List1
    int dropped = 0;    // lines of 10 characters or fewer, or with "<" or ">"
    int emptyLines = 0; // empty lines (also dropped)
};

struct BuildResult {
    int added = 0;
    int fileNotLines = 0;         // lines with "File Not"
    int malformed = 0;            // lines that are no StoredRecordLine
    int damaged = 0;              // of those, the lines read on as far as they go
    QStringList malformedReasons; // the first few reasons, for the log
};

// Decodes stored record lines into guest lines appended to `table`; lines with "File Not" and
// malformed lines are skipped and counted. Linear in the number of lines.
BuildResult appendGuestLines(const QList<QByteArray> &lines, QStringView tarveloID,
                             QStringList *table);

// A data file's bytes, as they arrive, straight into a guest table and its search index: what
// Read_Files and BuildGuestList do for a whole file, without keeping its lines. Each line is
// read once; only a line that is no clean stored record takes the slow path of the old rules.
class GuestFileLoader {
public:
    // The lines of the table a load replaces: a guest line it holds already is taken from it,
    // shared, rather than kept twice while both tables live. The table's own order is followed,
    // so that each line is compared with a few lines at most.
    class Reuse {
    public:
        explicit Reuse(QStringList previous = {}) : m_previous(std::move(previous)) {}
        // The previous table's line equal to `line`, or `line` itself.
        const QString &same(const QString &line);

    private:
        QStringList m_previous;
        qsizetype m_next = 0;
    };

    // With `reuse`, lines equal to lines of the previous table share their text.
    GuestFileLoader(QStringView tarveloID, GuestSearchIndex *index, Reuse *reuse = nullptr);
    ~GuestFileLoader();

    // Room for the guests of about `bytes` bytes of data file.
    void expect(qsizetype bytes);
    // The next bytes of the file; a line cut at the end waits for the rest.
    void feed(QByteArrayView bytes);
    // The end of the file: a last line without a line end counts too.
    void finish();

    const ReadResult &read() const { return m_read; }
    const BuildResult &built() const { return m_built; }

private:
    struct Part;
    // Decodes and folds the lines gathered so far on the processor's cores, then adds them to
    // the table in file order.
    void takeLines();

    std::vector<std::unique_ptr<Part>> m_parts;
    GuestSearchIndex *m_index;
    Reuse *m_reuse;
    QByteArray m_pending;                // the start of a line cut by the end of the last piece
    std::vector<QByteArrayView> m_lines; // whole lines of the current piece, not yet taken
    qsizetype m_lineBytes = 0;
    ReadResult m_read;
    BuildResult m_built;
};

} // namespace guestregister
