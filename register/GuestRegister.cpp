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
#include "register/SafeFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace guestregister {

namespace {

constexpr int MaxReasonsKept = 20;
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

bool writeAtomically(const QString &hostFile, const QByteArray &bytes, QString *error)
{
    return platform::writeFileAtomically(hostFile, bytes, error);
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
        if (isUsableLine(line) && isStoredRecordShape(line))
            ++records;
    }
    if (records == 0)
        return body.contains("File Not") ? u"Datei fehlt auf dem Server"_s
                                         : u"keine Gästedaten in der Antwort"_s;
    // A transfer cut short leaves a last line that is no whole record.
    if (!isStoredRecordShape(last))
        return u"unvollständige Gästedaten (letzte Zeile abgeschnitten)"_s;
    return {};
}

namespace {

// A reply that may replace what the station has: a complete good reply that holds guest data
// (or no guest at all); single odd lines inside are filtered when the file is read, as ever.
QString badReplyReason(const platform::HttpResult &reply)
{
    if (!reply.ok)
        return reply.error.isEmpty() ? u"keine Antwort vom Server"_s : reply.error;
    if (!reply.good())
        return u"Server antwortet mit Status %1"_s.arg(reply.status);
    return guestDataProblem(reply.body);
}

} // namespace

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
    QString guestLine;
    QString error;
    for (const QByteArray &line : lines) {
        if (line.contains("File Not")) {
            ++result.fileNotLines;
            continue;
        }
        if (!coding::decodeToGuestLine(line, tarveloID, &guestLine, &error)) {
            ++result.malformed;
            if (result.malformedReasons.size() < MaxReasonsKept)
                result.malformedReasons.append(error);
            continue;
        }
        // A field that merges with a separator would shift every later field, the record
        // flags with the house ban among them: such a guest is not taken in misread.
        if (!coding::splitGuestLineExactly(guestLine)) {
            ++result.malformed;
            if (result.malformedReasons.size() < MaxReasonsKept)
                result.malformedReasons.append(
                    u"ein Feld enthält das Trennzeichen \"---\" oder beginnt oder endet mit \"-\""_s);
            continue;
        }
        table->append(guestLine);
        ++result.added;
    }
    return result;
}

GuestRegister::GuestRegister(StationState station) : m_station(std::move(station)) {}

const QStringList &GuestRegister::spielerdata(int table) const
{
    Q_ASSERT(table == 0 || table == 1);
    return m_tables[table == 0 ? 0 : 1];
}

void GuestRegister::appendGuestLine(int table, const QString &guestLine)
{
    m_tables[table == 0 ? 0 : 1].append(guestLine);
}

void GuestRegister::clearTable(int table)
{
    m_tables[table == 0 ? 0 : 1].clear();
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
    const platform::HttpResult reply = platform::httpGet(
        dataUrl(u"data"_s, name), platform::ServerTimeoutMs, platform::GuestFileMaxBytes);
    if (reason = badReplyReason(reply); !reason.isEmpty()) {
        result.error = u"Gästedaten %1: %2"_s.arg(name, reason);
        show(UnusableDataMessage.arg(name, reason));
        return result;
    }
    QByteArray content = reply.body;
    if (content.trimmed().isEmpty())
        content.clear();
    else if (!content.endsWith('\n'))
        content += "\r\n";
    QString error;
    if (!writeAtomically(clientDataFile(), content, &error) ||
        !writeAtomically(localCopy(name), content, &error)) {
        result.error = u"Gästedaten %1: %2"_s.arg(name, error);
        return result;
    }
    result.ok = true;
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
    BuildResult result =
        appendGuestLines(m_list1, m_station.tarveloID, &m_tables[table == 0 ? 0 : 1]);
    m_recordFillActive = false;
    return result;
}

bool GuestRegister::loadFiles(const QStringList &names, bool useLocalCopies, QStringList *table,
                              LoadResult *result)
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
        ReadResult read;
        const DownloadResult download = DownloadDataFile(name);
        if (download.ok) {
            readLines(clientDataFile(), &read);
        } else {
            all = false;
            result->errors.append(download.error);
            if (!useLocalCopies)
                return false;
            if (!readLines(localCopy(name), &read)) {
                result->missing.append(name);
                continue;
            }
            result->fromLocalCopy.append(name);
        }
        m_recordFillActive = true;
        const BuildResult built = appendGuestLines(m_list1, m_station.tarveloID, table);
        m_recordFillActive = false;
        result->skippedLines += read.dropped + built.fileNotLines + built.malformed;
        result->malformedLines += built.malformed;
        for (const QString &reason : built.malformedReasons)
            result->errors.append(u"%1: %2"_s.arg(name, reason));
    }
    return all;
}

LoadResult GuestRegister::LoadGuestTable0(const QString &FL)
{
    LoadResult result;
    const QDateTime started = platform::clock().now();
    QStringList fresh;
    if (m_station.OfflineMode) {
        // The local copy of the branch's own file stands in for the server.
        const QString copy = localCopy(FL);
        QFile source(copy);
        QString error;
        ReadResult read;
        if (QString reason; !isSafeFileName(FL, &reason)) {
            m_list1.clear();
            result.missing.append(FL);
            result.errors.append(u"Filialkennung \"%1\" nennt keine Datei: %2"_s.arg(FL, reason));
        } else if (!source.open(QIODevice::ReadOnly)) {
            m_list1.clear();
            result.missing.append(FL);
            result.errors.append(
                u"Keine lokalen Gästedaten (%1) vorhanden."_s.arg(QDir::toNativeSeparators(copy)));
        } else if (!writeAtomically(clientDataFile(), source.readAll(), &error) ||
                   !readLines(clientDataFile(), &read)) {
            m_list1.clear();
            result.missing.append(FL);
            result.errors.append(error);
        } else {
            m_recordFillActive = true;
            const BuildResult built = appendGuestLines(m_list1, m_station.tarveloID, &fresh);
            m_recordFillActive = false;
            result.skippedLines = read.dropped + built.fileNotLines + built.malformed;
            result.malformedLines = built.malformed;
            result.complete = true;
            stampLoad(formatStamp(started));
        }
    } else {
        QStringList names;
        for (const QString &entry : std::as_const(m_station.flicstoload))
            names.append(dataFileName(entry));
        result.complete = loadFiles(names, true, &fresh, &result);
        stampLoad(result.complete ? formatStamp(started) : ForceReloadStamp.toString());
    }
    m_tables[0] = std::move(fresh);
    result.guests = int(m_tables[0].size());
    return result;
}

LoadResult GuestRegister::LoadGuestTable1(const QString &name)
{
    LoadResult result;
    m_tables[1].clear();
    if (m_station.OfflineMode) {
        ReadResult read;
        if (QString reason; !isSafeFileName(name, &reason)) {
            result.missing.append(name);
            result.errors.append(u"Datei \"%1\" der Dateiliste übergangen: %2"_s.arg(name, reason));
            return result;
        }
        if (!readLines(localCopy(name), &read)) {
            result.missing.append(name);
            return result;
        }
        m_recordFillActive = true;
        const BuildResult built = appendGuestLines(m_list1, m_station.tarveloID, &m_tables[1]);
        m_recordFillActive = false;
        result.skippedLines = read.dropped + built.fileNotLines + built.malformed;
        result.malformedLines = built.malformed;
        result.complete = true;
    } else {
        result.complete = loadFiles({name}, true, &m_tables[1], &result);
    }
    result.guests = int(m_tables[1].size());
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

bool GuestRegister::applyStampReply(const QString &name, const platform::HttpResult &reply,
                                    CheckResult *result)
{
    result->asked = true;
    if (!reply.good()) {
        result->errors.append(u"Zeitstempel %1: %2"_s.arg(
            name, reply.ok ? u"Status %1"_s.arg(reply.status) : reply.error));
        return true;
    }
    QString text = platform::fromCp1252(reply.body);
    text.replace(u"%20"_s, u" "_s);
    if (text.contains(u'<'))
        return true;
    const std::optional<QDateTime> server = parseStamp(text);
    if (!server) {
        result->errors.append(u"Zeitstempel %1 unlesbar: %2"_s.arg(name, text.trimmed()));
        return true;
    }
    // A stored time that cannot be read says nothing about the last load: reload.
    const std::optional<QDateTime> stored = parseStamp(platform::readIni(
        clIni(), u"temp"_s, u"timestamp"_s, formatStamp(platform::clock().now())));
    if (stored && server->secsTo(*stored) >= 0)
        return true;

    show(ReloadMessage);
    const QDateTime started = platform::clock().now();
    QStringList names;
    for (const QString &e : std::as_const(m_station.flicstoload))
        names.append(dataFileName(e));
    QStringList fresh;
    LoadResult load;
    if (!loadFiles(names, false, &fresh, &load)) {
        // Keep the guests the station has and the old stamp: the next check tries again.
        result->reloadFailed = true;
        result->errors.append(load.errors);
        return false;
    }
    m_tables[0] = std::move(fresh);
    stampLoad(formatStamp(started));
    result->reloaded = true;
    result->errors.append(load.errors);
    return true;
}

} // namespace guestregister
