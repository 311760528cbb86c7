#include "register/GuestFileLoader.h"

#include "coding/StoredRecord.h"
#include "platform/DurableFile.h"
#include "register/GuestRegisterFiles.h"
#include "register/ParallelWork.h"
#include "register/SpellingFold.h"

#include <QFile>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

namespace guestregister {

using namespace detail;

namespace {

// Stored bytes per guest-line character, about: one to three digits and a "-" per code.
constexpr qsizetype StoredBytesPerCharacter = 3;
// Lines are decoded in batches of about this many bytes, on several cores from a size on where
// that pays.
constexpr qsizetype TakeBatchBytes = 8 << 20;
constexpr qsizetype ParallelTakeBytes = 64 << 10;
// Stored bytes per guest, about.
constexpr qsizetype StoredBytesPerGuest = 600;

// A damaged line is read on only where the groups of a record stand, at most the flags' group
// missing: random bytes or a line of text are no guest, whatever digits they hold.
bool holdsRecordGroups(QByteArrayView line)
{
    return line.count("---") >= coding::RecordFieldCount - 2;
}

// The guest line of a stored line, counted in `built`; false for a line that is no guest.
bool decodeGuestLine(coding::GuestLineDecoder &decoder, QByteArrayView line, QString *guestLine,
                     BuildResult *built)
{
    if (line.contains("File Not")) {
        ++built->fileNotLines;
        return false;
    }
    if (decoder.decode(line, guestLine))
        return true;
    ++built->malformed;
    if (built->malformedReasons.size() < MaxReasonsKept)
        built->malformedReasons.append(coding::GuestLineDecoder::reason(line));
    // A guest with small damage stays findable, house ban included.
    if (!holdsRecordGroups(line) || !decoder.decodeDamaged(line, guestLine))
        return false;
    ++built->damaged;
    return true;
}

} // namespace

BuildResult appendGuestLines(const QList<QByteArray> &lines, QStringView tarveloID,
                             QStringList *table)
{
    BuildResult result;
    table->reserve(table->size() + lines.size());
    coding::GuestLineDecoder decoder(tarveloID);
    QString guestLine;
    for (const QByteArray &line : lines) {
        if (!decodeGuestLine(decoder, line, &guestLine, &result))
            continue;
        table->append(guestLine);
        ++result.added;
    }
    return result;
}

// One core's share of the lines of a piece: its decoder and what it made of its lines.
struct GuestFileLoader::Part {
    explicit Part(QStringView tarveloID) : decoder(tarveloID) {}

    void line(QByteArrayView line);
    void take();

    coding::GuestLineDecoder decoder;
    QString guestLine;
    ReadResult read;
    BuildResult built;
    QList<QString> guests;
    std::string folded;            // the guests' spelled-alike forms, one after the other
    std::vector<std::size_t> ends; // where each guest's form ends in `folded`
};

void GuestFileLoader::Part::line(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    // A clean stored record holds digits and "-" only: none of the rules below can touch it.
    if (line.size() > 10 && decoder.decode(line, &guestLine)) {
        ++read.kept;
        take();
        return;
    }
    if (line.isEmpty()) {
        ++read.emptyLines;
        ++read.dropped;
        return;
    }
    // Lines of an error page never reach the tables.
    if (line.size() <= 10 || line.contains('<') || line.contains('>')) {
        ++read.dropped;
        return;
    }
    ++read.kept;
    QByteArray replaced;
    if (line.contains('%')) {
        replaced = line.toByteArray().replace("%20", " ");
        line = replaced;
    }
    if (decodeGuestLine(decoder, line, &guestLine, &built))
        take();
}

void GuestFileLoader::Part::take()
{
    appendSpelledAlike(folded, guestLine);
    ends.push_back(folded.size());
    guests.append(std::move(guestLine));
    guestLine = QString();
    ++built.added;
}

const QString &GuestFileLoader::Reuse::same(const QString &line)
{
    // A guest saved, changed or removed since moves the rest by a line or two.
    constexpr qsizetype Ahead = 3;
    for (qsizetype i = m_next; i < m_previous.size() && i < m_next + Ahead; ++i) {
        if (m_previous.at(i) == line) {
            m_next = i + 1;
            return m_previous.at(i);
        }
    }
    return line;
}

GuestFileLoader::GuestFileLoader(QStringView tarveloID, GuestSearchIndex *index, Reuse *reuse)
    : m_index(index), m_reuse(reuse)
{
    Q_ASSERT(m_index);
    for (int i = 0; i < parallelParts(); ++i)
        m_parts.push_back(std::make_unique<Part>(tarveloID));
}

GuestFileLoader::~GuestFileLoader() = default;

void GuestFileLoader::expect(qsizetype bytes)
{
    m_index->reserve(bytes / StoredBytesPerGuest + 1, bytes / StoredBytesPerCharacter);
}

void GuestFileLoader::feed(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    if (!m_pending.isEmpty()) {
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!lf) {
            m_pending.append(p, end - p);
            return;
        }
        m_pending.append(p, lf - p);
        m_lines.emplace_back(m_pending);
        m_lineBytes += m_pending.size();
        p = lf + 1;
    }
    while (p < end) {
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!lf)
            break;
        m_lines.emplace_back(p, lf);
        m_lineBytes += lf - p;
        p = lf + 1;
        if (m_lineBytes >= TakeBatchBytes)
            takeLines();
    }
    takeLines();
    // Only now: the first line taken may have been the pending one.
    m_pending = QByteArray(p, end - p);
}

void GuestFileLoader::finish()
{
    if (!m_pending.isEmpty()) {
        m_lines.emplace_back(m_pending);
        takeLines();
    }
    m_pending.clear();
}

void GuestFileLoader::takeLines()
{
    if (m_lines.empty())
        return;
    const std::size_t count = m_lines.size();
    const int parts = m_lineBytes < ParallelTakeBytes ? 1 : int(m_parts.size());
    const auto work = [&](int part) {
        Part &into = *m_parts[std::size_t(part)];
        const std::size_t from = count * std::size_t(part) / std::size_t(parts);
        const std::size_t to = count * std::size_t(part + 1) / std::size_t(parts);
        for (std::size_t i = from; i < to; ++i)
            into.line(m_lines[i]);
    };
    if (parts == 1)
        work(0);
    else
        runParallel(parts, work);
    for (int part = 0; part < parts; ++part) {
        Part &from = *m_parts[std::size_t(part)];
        m_read.kept += from.read.kept;
        m_read.dropped += from.read.dropped;
        m_read.emptyLines += from.read.emptyLines;
        m_built.added += from.built.added;
        m_built.fileNotLines += from.built.fileNotLines;
        m_built.malformed += from.built.malformed;
        m_built.damaged += from.built.damaged;
        for (const QString &reason : std::as_const(from.built.malformedReasons)) {
            if (m_built.malformedReasons.size() < MaxReasonsKept)
                m_built.malformedReasons.append(reason);
        }
        std::size_t start = 0;
        for (qsizetype i = 0; i < from.guests.size(); ++i) {
            const std::size_t stop = from.ends[std::size_t(i)];
            const QString &guest = from.guests.at(i);
            m_index->append(m_reuse ? m_reuse->same(guest) : guest,
                            std::string_view(from.folded).substr(start, stop - start));
            start = stop;
        }
        from.read = {};
        from.built = {};
        from.guests.clear();
        from.folded.clear();
        from.ends.clear();
    }
    m_index->signPending();
    m_lines.clear();
    m_lineBytes = 0;
}

namespace {

// Writes the pieces of a file on a thread of its own, so that the disk works while the main
// thread decodes the same pieces. At most a few pieces wait; the writer has the file to itself
// until finish().
class BackgroundWriter {
public:
    explicit BackgroundWriter(platform::AtomicFile *file)
        : m_file(file), m_thread([this] { run(); })
    {
    }
    ~BackgroundWriter() { finish(); }

    void write(const QByteArray &piece)
    {
        std::unique_lock lock(m_mutex);
        m_roomLeft.wait(lock, [this] { return m_waiting.size() < MaxWaitingPieces; });
        m_waiting.push_back(piece);
        m_work.notify_one();
    }

    // Waits until every piece is written.
    void finish()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_work.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    static constexpr std::size_t MaxWaitingPieces = 8;

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_work.wait(lock, [this] { return !m_waiting.empty() || m_closing; });
            if (m_waiting.empty())
                return;
            const QByteArray piece = m_waiting.front();
            m_waiting.pop_front();
            m_roomLeft.notify_one();
            lock.unlock();
            // A failed write makes the commit fail: the file keeps the error.
            m_file->write(piece);
            lock.lock();
        }
    }

    platform::AtomicFile *m_file;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_roomLeft;
    std::deque<QByteArray> m_waiting;
    bool m_closing = false;
    std::thread m_thread;
};

} // namespace

namespace detail {

bool streamFile(const QString &hostFile, GuestFileLoader *loader, platform::AtomicFile *copy)
{
    QFile file(hostFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    loader->expect(qsizetype(file.size()));
    std::optional<BackgroundWriter> writer;
    if (copy)
        writer.emplace(copy);
    while (true) {
        const QByteArray piece = file.read(ReadPieceSize);
        if (piece.isEmpty())
            break;
        if (writer)
            writer->write(piece);
        loader->feed(piece);
    }
    if (writer)
        writer->finish();
    loader->finish();
    return true;
}

} // namespace detail

} // namespace guestregister
