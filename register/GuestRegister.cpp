#include "register/GuestRegister.h"

#include "coding/FieldSeparators.h"
#include "coding/StoredRecord.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/DurableFile.h"
#include "platform/HttpClient.h"
#include "platform/IniFile.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"
#include "register/ParallelWork.h"
#include "register/ReleaseAside.h"
#include "register/SafeFileName.h"
#include "register/SpellingFold.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#endif

using namespace Qt::StringLiterals;

namespace guestregister {

namespace {

constexpr int MaxReasonsKept = 20;
// A data file is read in pieces of this size: the load never holds the whole file.
constexpr qint64 ReadPieceSize = 8 << 20;
// Stored bytes per guest-line character, about: one to three digits and a "-" per code.
constexpr qsizetype StoredBytesPerCharacter = 3;
// Lines are decoded in batches of about this many bytes, on several cores from a size on where
// that pays.
constexpr qsizetype TakeBatchBytes = 8 << 20;
constexpr qsizetype ParallelTakeBytes = 64 << 10;
// Stored bytes per guest, about.
constexpr qsizetype StoredBytesPerGuest = 600;
constexpr char StampFormat[] = "dd.MM.yyyy HH:mm:ss";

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

// The server's time stamp text seen right before the local copy of another group's file was
// fetched: the copy is fetched again only when the server's stamp differs from it.
QString seenStampFile(const QString &name)
{
    return platform::dataPath(u"data\\"_s + name + u".stamp"_s);
}

bool isUsableLine(QByteArrayView line)
{
    return line.size() > 10 && !line.contains('<') && !line.contains('>') &&
           !line.contains("File Not");
}

QByteArrayView withoutLineEnd(QByteArrayView line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

} // namespace

bool isStoredRecordShape(QByteArrayView line)
{
    // Sixteen groups joined by "---"; a group is codes 0 to 255 joined by single "-".
    int groups = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = line.indexOf("---", start);
        const QByteArrayView group = end < 0 ? line.sliced(start) : line.sliced(start, end - start);
        ++groups;
        if (group.isEmpty() || groups > coding::RecordFieldCount)
            return false;
        int digits = 0;
        int value = 0;
        for (const char c : group) {
            if (c == '-') {
                if (digits == 0)
                    return false;
                digits = value = 0;
            } else if (c >= '0' && c <= '9') {
                value = value * 10 + (c - '0');
                if (++digits > 3 || value > 255)
                    return false;
            } else {
                return false;
            }
        }
        if (digits == 0)
            return false;
        if (end < 0)
            break;
        start = end + 3;
    }
    return groups == coding::RecordFieldCount;
}

namespace {

// A damaged record whose line still reached its end: all sixteen groups and a separator after
// them (a trailing "---", a seventeenth group). A transfer cut short never leaves that.
bool isWholeDamagedRecord(QByteArrayView line)
{
    return line.count("---") >= coding::RecordFieldCount;
}

// A line the load reads as a guest: a stored record, or one with small damage in its codes.
bool isGuestRecordLine(QByteArrayView line)
{
    if (isStoredRecordShape(line))
        return true;
    if (line.count("---") < coding::RecordFieldCount - 1)
        return false;
    return std::all_of(line.begin(), line.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == ' ' || c == '.' || c == '+';
    });
}

} // namespace

QString guestDataProblem(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return {}; // the server's file holds no guest: an empty table
    if (platform::isErrorPage(body))
        return u"Fehlerseite statt Daten"_s;
    int records = 0;
    QByteArrayView last;
    qsizetype start = 0;
    while (start < body.size()) {
        qsizetype end = body.indexOf('\n', start);
        if (end < 0)
            end = body.size();
        const QByteArrayView line =
            withoutLineEnd(QByteArrayView(body).sliced(start, end - start)).trimmed();
        start = end + 1;
        if (line.isEmpty())
            continue;
        last = line;
        if (isUsableLine(line) && isGuestRecordLine(line))
            ++records;
    }
    if (records == 0)
        return body.contains("File Not") ? u"Datei fehlt auf dem Server"_s
                                         : u"keine Gästedaten in der Antwort"_s;
    // A transfer cut short leaves a last line that is no whole record.
    if (!isStoredRecordShape(last) && !isWholeDamagedRecord(last))
        return u"unvollständige Gästedaten (letzte Zeile abgeschnitten)"_s;
    return {};
}

namespace {

// guestDataProblem for a body that arrives in pieces and is never held whole.
class GuestDataCheck {
public:
    void feed(QByteArrayView piece)
    {
        if (!piece.isEmpty())
            m_endsWithLineEnd = piece.back() == '\n';
        if (m_head.size() < HeadSize)
            m_head += piece.first(std::min(piece.size(), HeadSize - m_head.size()));
        qsizetype start = 0;
        while (start < piece.size()) {
            const qsizetype end = piece.indexOf('\n', start);
            if (end < 0) {
                m_pending += piece.sliced(start);
                return;
            }
            if (m_pending.isEmpty()) {
                line(piece.sliced(start, end - start));
            } else {
                m_pending += piece.sliced(start, end - start);
                line(m_pending);
                m_pending.clear();
            }
            start = end + 1;
        }
    }
    void finish()
    {
        if (!m_pending.isEmpty())
            line(m_pending);
        m_pending.clear();
    }
    // Nothing but blanks and line ends arrived.
    bool blank() const { return m_last.isEmpty(); }
    bool endsWithLineEnd() const { return m_endsWithLineEnd; }
    QString problem() const
    {
        if (blank())
            return {};
        if (platform::isErrorPage(m_head))
            return u"Fehlerseite statt Daten"_s;
        if (m_records == 0)
            return m_fileNot ? u"Datei fehlt auf dem Server"_s
                             : u"keine Gästedaten in der Antwort"_s;
        // A transfer cut short leaves a last line that is no whole record.
        if (!isStoredRecordShape(m_last) && !isWholeDamagedRecord(m_last))
            return u"unvollständige Gästedaten (letzte Zeile abgeschnitten)"_s;
        return {};
    }

private:
    static constexpr qsizetype HeadSize = 4096;

    void line(QByteArrayView raw)
    {
        const QByteArrayView line = withoutLineEnd(raw).trimmed();
        if (line.isEmpty())
            return;
        m_last.resize(0); // keeps its room: one allocation for the whole file
        m_last.append(line);
        m_fileNot = m_fileNot || line.contains("File Not");
        if (isUsableLine(line) && isGuestRecordLine(line))
            ++m_records;
    }

    QByteArray m_head;
    QByteArray m_pending;
    QByteArray m_last;
    qint64 m_records = 0;
    bool m_fileNot = false;
    bool m_endsWithLineEnd = false;
};

// True when the file holds anything but blanks: a guest file the server's empty reply must not
// replace.
bool holdsData(const QString &hostFile)
{
    QFile file(hostFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(ReadPieceSize);
    return !head.trimmed().isEmpty() || file.size() > head.size();
}

// The time a server's time-stamp reply names; none for a failed request, a page or no date.
std::optional<QDateTime> stampOfReply(const platform::HttpResult &reply, const QString &name,
                                      QStringList *errors)
{
    if (!reply.good()) {
        errors->append(u"Zeitstempel %1: %2"_s.arg(name, reply.ok ? u"Status %1"_s.arg(reply.status)
                                                                  : reply.error));
        return std::nullopt;
    }
    QString text = platform::fromCp1252(reply.body);
    text.replace(u"%20"_s, u" "_s);
    if (text.contains(u'<'))
        return std::nullopt;
    std::optional<QDateTime> server = parseStamp(text);
    if (!server)
        errors->append(u"Zeitstempel %1 unlesbar: %2"_s.arg(name, text.trimmed()));
    return server;
}

// The stamp as the server wrote it, each "%20" a blank, blanks around cut off.
QString stampText(const platform::HttpResult &reply)
{
    QString text = platform::fromCp1252(reply.body);
    text.replace(u"%20"_s, u" "_s);
    return text.trimmed();
}

QString readSeenStamp(const QString &name)
{
    QByteArray bytes;
    if (!platform::readWholeFile(seenStampFile(name), &bytes))
        return {};
    return platform::fromCp1252(bytes).trimmed();
}

// Keeps `text` as the stamp of the copy just fetched; an empty text forgets it. The reason when
// that failed.
QString rememberSeenStamp(const QString &name, const QString &text)
{
    const QString file = seenStampFile(name);
    QString why;
    if (text.isEmpty()) {
        if (QFile::exists(file) && !QFile::remove(file))
            return QDir::toNativeSeparators(file);
        return {};
    }
    if (!platform::writeFileAtomically(file, platform::toCp1252(text) + "\r\n", &why))
        return why.isEmpty() ? QDir::toNativeSeparators(file) : why;
    return {};
}

QString megabytes(qint64 bytes)
{
    return QString::number((bytes + 500'000) / 1'000'000);
}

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
    QString text = meldung.trimmed();
    if (text.endsWith(u'!'))
        text = text.chopped(1).trimmed();
    return text.isEmpty() ? warning : text + u" – "_s + warning;
}

QString dataFileName(const QString &listEntry)
{
    const QStringList fields = listEntry.split(u"---"_s);
    return fields.size() > 1 ? fields.at(1) : QString();
}

QString formatStamp(const QDateTime &time)
{
    return time.toString(QLatin1StringView(StampFormat));
}

std::optional<QDateTime> parseStamp(QString text)
{
    text = text.trimmed();
    static const QRegularExpression german(
        uR"(^(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"_s);
    static const QRegularExpression iso(
        uR"(^(\d{4})-(\d{2})-(\d{2})(?:[T\s](\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"_s);
    int year = 0, month = 0, day = 0;
    QRegularExpressionMatch m = german.match(text);
    if (m.hasMatch()) {
        day = m.captured(1).toInt();
        month = m.captured(2).toInt();
        year = m.captured(3).toInt();
    } else {
        m = iso.match(text);
        if (!m.hasMatch())
            return std::nullopt;
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    }
    const QDate date(year, month, day);
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

BuildResult appendGuestLines(const QList<QByteArray> &lines, QStringView tarveloID,
                             QStringList *table)
{
    BuildResult result;
    table->reserve(table->size() + lines.size());
    coding::GuestLineDecoder decoder(tarveloID);
    QString guestLine;
    for (const QByteArray &line : lines) {
        if (line.contains("File Not")) {
            ++result.fileNotLines;
            continue;
        }
        if (!decoder.decode(line, &guestLine)) {
            ++result.malformed;
            if (result.malformedReasons.size() < MaxReasonsKept)
                result.malformedReasons.append(coding::GuestLineDecoder::reason(line));
            // A guest with small damage stays findable, house ban included.
            if (!decoder.decodeDamaged(line, &guestLine))
                continue;
            ++result.damaged;
        }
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
    if (line.contains("File Not")) {
        ++built.fileNotLines;
        return;
    }
    if (!decoder.decode(line, &guestLine)) {
        ++built.malformed;
        if (built.malformedReasons.size() < MaxReasonsKept)
            built.malformedReasons.append(coding::GuestLineDecoder::reason(line));
        // A guest with small damage stays findable, house ban included.
        if (!decoder.decodeDamaged(line, &guestLine))
            return;
        ++built.damaged;
    }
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

GuestRegister::GuestRegister(StationState station) : m_station(std::move(station)) {}

const QStringList &GuestRegister::spielerdata(int table) const
{
    Q_ASSERT(table == 0 || table == 1);
    return m_index[table == 0 ? 0 : 1].lines();
}

void GuestRegister::appendGuestLine(int table, const QString &guestLine)
{
    // A saved guest is folded as it is added: the next search has nothing to catch up on.
    m_index[table == 0 ? 0 : 1].append(guestLine);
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

DownloadResult GuestRegister::DownloadDataFile(const QString &name)
{
    DownloadResult result;
    if (m_station.OfflineMode) {
        result.error = u"offline: keine Anfrage an den Server"_s;
        return result;
    }
    QString reason;
    if (!isSafeFileName(name, &reason)) {
        result.error = u"Gästedaten \"%1\" übergangen: %2"_s.arg(name, reason);
        return result;
    }
    const QDateTime started = platform::clock().now();
    // The reply goes to files beside the old ones, which stay in use until it is whole.
    platform::AtomicFile scratch(clientDataFile());
    platform::AtomicFile copy(localCopy(name));
    QString error;
    if (!scratch.open(&error) || !copy.open(&error)) {
        result.error = u"Gästedaten %1: %2"_s.arg(name, error);
        return result;
    }
    GuestDataCheck check;
    qint64 received = 0;
    platform::HttpStream stream;
    stream.sink = [&](QByteArrayView piece) {
        if (m_cancel->load())
            return false;
        check.feed(piece);
        received += piece.size();
        return scratch.write(piece.data(), piece.size(), &error) &&
               copy.write(piece.data(), piece.size(), &error);
    };
    stream.progress = [&](qint64 bytes, qint64 total) {
        if (!m_progress)
            return;
        m_progress(total > 0 ? LoadingMessage.arg(name, megabytes(bytes), megabytes(total))
                             : LoadingMessageNoTotal.arg(name, megabytes(bytes)));
    };
    const platform::HttpResult reply = platform::httpGetStreamed(dataUrl(u"data"_s, name), stream);
    if (m_progress)
        m_progress(QString());
    check.finish();
    if (reply.failure == platform::HttpFailure::File && !error.isEmpty()) {
        result.error = u"Gästedaten %1: %2"_s.arg(name, error);
        return result;
    }
    if (!reply.ok)
        reason = reply.error.isEmpty() ? u"keine Antwort vom Server"_s : reply.error;
    else if (!reply.good())
        reason = u"Server antwortet mit Status %1"_s.arg(reply.status);
    else if (reason = check.problem();
             reason.isEmpty() && check.blank() && holdsData(localCopy(name)))
        reason = u"die Datei des Servers ist leer"_s;
    if (!reason.isEmpty()) {
        result.error = u"Gästedaten %1: %2"_s.arg(name, reason);
        show(UnusableDataMessage.arg(name, reason));
        return result;
    }
    // The scratch copy ends with a line end, as the old station wrote it.
    if (received > 0 && !check.blank() && !check.endsWithLineEnd() &&
        (!scratch.write("\r\n"_ba, &error) || !copy.write("\r\n"_ba, &error))) {
        result.error = u"Gästedaten %1: %2"_s.arg(name, error);
        return result;
    }
    if (!copy.commit(&error) || !scratch.commit(&error)) {
        result.error = u"Gästedaten %1: %2"_s.arg(name, error);
        return result;
    }
    // The copy's time is the time it was asked for, on the station's clock: a server stamp
    // later than that names a newer file.
    QFile stamped(localCopy(name));
    if (stamped.open(QIODevice::ReadWrite | QIODevice::Append))
        stamped.setFileTime(started, QFileDevice::FileModificationTime);
    result.ok = true;
    result.bytes = received;
    return result;
}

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

void GuestRegister::stampLoad(const QString &stamp)
{
    platform::writeIni(clIni(), u"temp"_s, u"timestamp"_s, stamp);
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

// Reads a file piece by piece into `loader` and, when `copy` is given, into that file too.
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

// Every file whose guests the table lacks, once.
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

// A file with lines but not one guest among them is damaged (emptied lines, random bytes, an
// error page), not the file of no guests: the staff must know that nobody will be found.
void noteNoGuests(const QString &name, const GuestFileLoader &loader, LoadResult *result)
{
    const int unusable = loader.read().dropped - loader.read().emptyLines +
                         loader.built().malformed - loader.built().damaged;
    if (loader.built().added == 0 && unusable > 0)
        result->withoutGuests.append(name);
}

} // namespace

bool GuestRegister::loadFiles(const QStringList &names, bool useLocalCopies,
                              GuestSearchIndex *table, LoadResult *result, ServerStamps *stamps,
                              GuestFileLoader::Reuse *reuse)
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
            if (!useLocalCopies)
                return false;
            continue;
        }
        std::optional<QDateTime> stamp;
        if (stamps) {
            QStringList ignored; // a file without a readable stamp keeps the clock rule
            stamp = stampOfReply(platform::httpGet(dataUrl(u"timestamp"_s, name),
                                                   platform::ServerTimeoutMs,
                                                   platform::SettingsMaxBytes),
                                 name, &ignored);
        }
        const DownloadResult download = DownloadDataFile(name);
        if (stamps && stamp && download.ok)
            stamps->append({name, *stamp});
        if (!download.ok) {
            all = false;
            result->errors.append(download.error);
            if (!useLocalCopies)
                return false;
        }
        // Only fetched: the table is built from the copies later.
        if (!table)
            continue;
        // A good download is the local copy now; either way the guests come from that file.
        GuestFileLoader loader(m_station.tarveloID, table, reuse);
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
    m_table0Stamps.clear();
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
        QStringList names;
        for (const QString &entry : std::as_const(m_station.flicstoload))
            names.append(dataFileName(entry));
        ServerStamps stamps;
        result.complete = loadFiles(names, true, &fresh, &result, &stamps);
        stampLoad(result.complete ? formatStamp(started) : ForceReloadStamp.toString());
        m_table0Stamps = stamps;
    }
    takeTable(0, std::move(fresh));
    collectUnavailable(&result);
    m_table0Unavailable = result.unavailable;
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
                               bool emptyIsUnavailable) const
{
    for (const QString &entry : std::as_const(m_station.flicstoload)) {
        const QString name = dataFileName(entry);
        GuestFileLoader loader(m_station.tarveloID, table);
        if (!isSafeFileName(name, nullptr) || !streamFile(localCopy(name), &loader, nullptr)) {
            result->missing.append(name);
            continue;
        }
        result->fromLocalCopy.append(name);
        addCounts(name, loader, result);
        noteNoGuests(name, loader, result);
        if (emptyIsUnavailable && loader.built().added == 0 &&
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
    loadCopies(&fresh, &result, true);
    stampLoad(ForceReloadStamp.toString());
    m_table0Stamps.clear();
    collectUnavailable(&result);
    m_table0Unavailable = result.unavailable;
    takeTable(0, std::move(fresh));
    result.guests = int(m_index[0].lines().size());
    return result;
}

LoadResult GuestRegister::LoadGuestTable1(const QString &name)
{
    LoadResult result;
    m_list1.clear();
    if (QString reason; !isSafeFileName(name, &reason)) {
        result.missing.append(name);
        result.errors.append(u"Datei \"%1\" der Dateiliste übergangen: %2"_s.arg(name, reason));
        takeTable(1, GuestSearchIndex());
        return result;
    }
    const QString copy = localCopy(name);
    // The other groups' files are kept like the own ones: fetched only when the server's stamp
    // differs from the one seen when the copy was fetched, whichever clock set it, and searched
    // from the copy while the server is away.
    bool fetch = !m_station.OfflineMode;
    QString server;
    bool serverAway = false;
    if (fetch) {
        const platform::HttpResult reply = platform::httpGet(
            dataUrl(u"timestamp"_s, name), platform::ServerTimeoutMs, platform::SettingsMaxBytes);
        QStringList errors;
        if (stampOfReply(reply, name, &errors))
            server = stampText(reply);
        serverAway = !reply.ok;
        if (QFileInfo::exists(copy)) {
            result.errors.append(errors);
            // A copy without the stamp it was fetched at is of unknown age.
            const QString seen = readSeenStamp(name);
            fetch = !server.isEmpty() && (seen.isEmpty() || seen != server);
        } else if (serverAway) {
            // A server that did not answer for the stamp is not waited for a second time.
            result.errors.append(u"Gästedaten %1: %2"_s.arg(
                name, reply.error.isEmpty() ? u"keine Antwort vom Server"_s : reply.error));
            result.missing.append(name);
            takeTable(1, GuestSearchIndex());
            collectUnavailable(&result);
            m_table1File.clear();
            return result;
        }
    }
    if (!fetch && m_table1File == name && m_table1Generation == m_generation[1] &&
        m_table1Time == QFileInfo(copy).lastModified()) {
        // The table holds this very copy already.
        result.complete = true;
        result.guests = int(m_index[1].lines().size());
        return result;
    }
    GuestSearchIndex fresh;
    if (fetch) {
        result.complete = loadFiles({name}, true, &fresh, &result);
        // A copy that stayed as it was keeps its stamp; without one the next search fetches the
        // file once more.
        if (result.complete) {
            if (const QString why = rememberSeenStamp(name, server); !why.isEmpty())
                result.errors.append(u"Zeitstempel %1 nicht gespeichert: %2"_s.arg(name, why));
        }
    } else {
        GuestFileLoader loader(m_station.tarveloID, &fresh);
        if (!streamFile(copy, &loader, nullptr)) {
            result.missing.append(name);
        } else {
            addCounts(name, loader, &result);
            noteNoGuests(name, loader, &result);
            result.complete = true;
            // An empty copy while the server is away says nothing about the group's guests.
            if (serverAway && loader.built().added == 0)
                result.unavailable.append(name);
        }
    }
    takeTable(1, std::move(fresh));
    collectUnavailable(&result);
    m_table1File = result.missing.isEmpty() ? name : QString();
    m_table1Time = QFileInfo(copy).lastModified();
    m_table1Generation = m_generation[1];
    result.guests = int(m_index[1].lines().size());
    return result;
}

CheckResult GuestRegister::CheckServerForNewData()
{
    if (m_station.OfflineMode)
        return {};
    show(WaitMessage);
    CheckResult result;
    // Each stamp is asked after the reload the one before may have caused.
    for (const StampQuery &query : stampQueries()) {
        const platform::HttpResult reply =
            platform::httpGet(query.url, platform::ServerTimeoutMs, platform::SettingsMaxBytes);
        if (!applyStampReply(query.name, reply, &result))
            break;
    }
    return result;
}

QList<GuestRegister::StampQuery> GuestRegister::stampQueries() const
{
    QList<StampQuery> queries;
    if (m_station.OfflineMode)
        return queries;
    for (const QString &entry : std::as_const(m_station.flicstoload)) {
        const QString name = dataFileName(entry);
        queries.append({name, dataUrl(u"timestamp"_s, name)});
    }
    return queries;
}

CheckResult GuestRegister::applyStampReplies(const QList<StampQuery> &queries,
                                             const QList<platform::HttpResult> &replies)
{
    CheckResult result;
    if (m_station.OfflineMode)
        return result;
    for (qsizetype i = 0; i < queries.size() && i < replies.size(); ++i) {
        if (!applyStampReply(queries.at(i).name, replies.at(i), &result))
            break;
    }
    return result;
}

bool GuestRegister::stampIsNewer(const QString &name, const platform::HttpResult &reply,
                                 CheckResult *result) const
{
    result->asked = true;
    const std::optional<QDateTime> server = stampOfReply(reply, name, &result->errors);
    if (!server)
        return false;
    ++result->stampsRead;
    for (const auto &[file, atLoad] : m_table0Stamps) {
        if (file == name && atLoad != *server)
            return true;
    }
    // A stored time that cannot be read says nothing about the last load: reload.
    const std::optional<QDateTime> stored = parseStamp(platform::readIni(
        clIni(), u"temp"_s, u"timestamp"_s, formatStamp(platform::clock().now())));
    return !stored || server->secsTo(*stored) < 0;
}

bool GuestRegister::newerOnServer(const QList<StampQuery> &queries,
                                  const QList<platform::HttpResult> &replies,
                                  CheckResult *result) const
{
    if (m_station.OfflineMode)
        return false;
    bool newer = false;
    for (qsizetype i = 0; i < queries.size() && i < replies.size(); ++i)
        newer = stampIsNewer(queries.at(i).name, replies.at(i), result) || newer;
    return newer;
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

GuestRegister::FreshTable GuestRegister::loadTable0Aside(const QStringList &previous)
{
    FreshTable fresh;
    GuestFileLoader::Reuse reuse(previous);
    fresh.started = platform::clock().now();
    QStringList names;
    for (const QString &e : std::as_const(m_station.flicstoload))
        names.append(dataFileName(e));
    fresh.load.complete = loadFiles(names, false, &fresh.table, &fresh.load, &fresh.stamps, &reuse);
    collectUnavailable(&fresh.load);
    fresh.load.guests = int(fresh.table.lines().size());
    return fresh;
}

GuestRegister::FetchedFiles GuestRegister::fetchTable0Aside()
{
    FetchedFiles fetched;
    fetched.started = platform::clock().now();
    QStringList names;
    for (const QString &e : std::as_const(m_station.flicstoload))
        names.append(dataFileName(e));
    fetched.load.complete = loadFiles(names, false, nullptr, &fetched.load, &fetched.stamps);
    return fetched;
}

LoadResult GuestRegister::takeFetchedTable0(FetchedFiles &&fetched)
{
    // The new table is built in the old one's place, not beside it: a chain's register is held
    // once. The old one is given back first, on the release thread.
    auto old = std::make_unique<GuestSearchIndex>(std::move(m_index[0]));
    m_index[0] = GuestSearchIndex();
    ++m_generation[0];
    releaseAside(std::move(old));
    waitForReleases();
    LoadResult result;
    m_list1.clear();
    GuestSearchIndex fresh;
    // Every copy was just fetched whole: an empty one is a file without guests.
    loadCopies(&fresh, &result, false);
    result.fromLocalCopy.clear();
    result.complete = result.missing.isEmpty();
    result.errors = fetched.load.errors + result.errors;
    collectUnavailable(&result);
    m_table0Unavailable = result.unavailable;
    takeTable(0, std::move(fresh));
    if (result.complete) {
        stampLoad(formatStamp(fetched.started));
        m_table0Stamps = std::move(fetched.stamps);
    } else {
        // A copy that cannot be read: the next check fetches every file again.
        stampLoad(ForceReloadStamp.toString());
        m_table0Stamps.clear();
    }
    result.guests = int(m_index[0].lines().size());
    return result;
}

void GuestRegister::adoptTable0(FreshTable &&fresh)
{
    takeTable(0, std::move(fresh.table));
    stampLoad(formatStamp(fresh.started));
    m_table0Stamps = std::move(fresh.stamps);
    m_table0Unavailable = fresh.load.unavailable;
}

bool GuestRegister::applyStampReply(const QString &name, const platform::HttpResult &reply,
                                    CheckResult *result)
{
    if (!stampIsNewer(name, reply, result))
        return true;
    show(ReloadMessage);
    FreshTable fresh = loadTable0Aside(spielerdata(0));
    result->errors.append(fresh.load.errors);
    if (!fresh.load.complete) {
        // Keep the guests the station has and the old stamp: the next check tries again.
        result->reloadFailed = true;
        return false;
    }
    adoptTable0(std::move(fresh));
    result->reloaded = true;
    return true;
}

} // namespace guestregister
