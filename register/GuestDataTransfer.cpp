// The download of a guest data file: what the server sent is checked as it arrives and replaces
// the local copy only when it is whole.
#include "register/GuestRegister.h"

#include "coding/StoredRecord.h"
#include "platform/Clock.h"
#include "platform/DurableFile.h"
#include "platform/HttpClient.h"
#include "register/GuestRegisterFiles.h"
#include "register/SafeFileName.h"

#include <QFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace guestregister {

using namespace detail;

namespace {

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

QString megabytes(qint64 bytes)
{
    return QString::number((bytes + 500'000) / 1'000'000);
}

} // namespace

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

} // namespace guestregister
