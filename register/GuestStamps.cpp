// The servers' time stamps of the guest files: their reading, the stamp each copy was fetched
// at, and the question whether the server holds newer data than the station's table.
#include "register/GuestRegister.h"

#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/DurableFile.h"
#include "platform/HttpClient.h"
#include "platform/IniFile.h"
#include "platform/WinPath.h"
#include "register/GuestRegisterFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace guestregister {

using namespace detail;

namespace {

constexpr char StampFormat[] = "dd.MM.yyyy HH:mm:ss";

// The server's time stamp text seen right before the local copy of another group's file was
// fetched: the copy is fetched again only when the server's stamp differs from it.
QString seenStampFile(const QString &name)
{
    return platform::dataPath(u"data\\"_s + name + u".stamp"_s);
}

} // namespace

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

namespace detail {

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

StaleCopy::Cause unreadCause(const platform::HttpResult &reply)
{
    return reply.ok ? StaleCopy::Cause::BadAnswer : StaleCopy::Cause::NoAnswer;
}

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

} // namespace detail

void GuestRegister::stampLoad(const QString &stamp)
{
    platform::writeIni(clIni(), u"temp"_s, u"timestamp"_s, stamp);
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

QString GuestRegister::serverStamp(const QString &name, const ServerStamps &known, bool ask,
                                   std::optional<StaleCopy::Cause> *unread) const
{
    for (const auto &[file, text] : known) {
        if (file == name)
            return text;
    }
    if (!ask)
        return {};
    QStringList ignored; // a file without a readable stamp is fetched all the same
    const platform::HttpResult reply = platform::httpGet(
        dataUrl(u"timestamp"_s, name), platform::ServerTimeoutMs, platform::SettingsMaxBytes);
    if (stampOfReply(reply, name, &ignored))
        return stampText(reply);
    if (unread)
        *unread = unreadCause(reply);
    return {};
}

QDateTime GuestRegister::copyStand(const QString &name) const
{
    const QDateTime fetched = QFileInfo(localCopy(name)).lastModified();
    const QDateTime seen = m_copyCurrentAt.value(name);
    return seen.isValid() && (!fetched.isValid() || seen > fetched) ? seen : fetched;
}

void GuestRegister::noteCopyCurrent(const QString &name, const QDateTime &askedAt)
{
    if (const QDateTime known = m_copyCurrentAt.value(name); !known.isValid() || known < askedAt)
        m_copyCurrentAt.insert(name, askedAt);
}

FetchPlan GuestRegister::planFetch(const QList<StampQuery> &queries,
                                   const QList<platform::HttpResult> &replies,
                                   const QDateTime &askedAt, CheckResult *result)
{
    FetchPlan plan;
    plan.asked = true;
    plan.unavailable = m_table0Unavailable;
    if (m_station.OfflineMode)
        return plan;
    // A missing time reads as now; one that cannot be read says nothing about the last load.
    const QString storedText =
        platform::readIni(clIni(), u"temp"_s, u"timestamp"_s, formatStamp(platform::clock().now()));
    const std::optional<QDateTime> stored = parseStamp(storedText);
    const bool forced = !stored || storedText.trimmed() == ForceReloadStamp;
    plan.everyOne = m_fetchEveryFile;
    for (qsizetype i = 0; i < queries.size() && i < replies.size(); ++i) {
        const QString &name = queries.at(i).name;
        result->asked = true;
        bool fetch =
            plan.everyOne || m_table0Retry.contains(name) || m_table0Unavailable.contains(name);
        bool newer =
            std::any_of(m_table0Stale.begin(), m_table0Stale.end(), [&name](const StaleCopy &c) {
                return c.file == name && c.cause == StaleCopy::Cause::Newer;
            });
        if (const std::optional<QDateTime> server =
                stampOfReply(replies.at(i), name, &result->errors)) {
            ++result->stampsRead;
            const QString text = stampText(replies.at(i));
            plan.stamps.append({name, text});
            // A stamp that moved names newer data whatever the clocks of the station that set it
            // and of this one say; one that stayed names none, however far ahead it is.
            const auto here =
                std::find_if(m_table0SeenHere.begin(), m_table0SeenHere.end(),
                             [&name](const auto &seen) { return seen.first == name; });
            const bool fetchedHere = here != m_table0SeenHere.end();
            const QString seen = fetchedHere ? here->second : readSeenStamp(name);
            if (!seen.isEmpty()) {
                newer = newer || seen != text;
                fetch = fetch || newer || (forced && !fetchedHere);
            } else {
                // A copy without the stamp it was fetched at is of unknown age: where the clocks
                // say the server's file is the later, a fetch that fails leaves a copy that may
                // be older than the server's data, and is named so.
                const bool clockNewer = !stored || server->secsTo(*stored) < 0;
                newer = newer || clockNewer;
                fetch = fetch || clockNewer;
            }
            // The server answered for the file: its copy is no longer of unknown age.
            if (!newer) {
                m_table0Stale.removeIf([&name](const StaleCopy &c) { return c.file == name; });
                if (seen == text)
                    noteCopyCurrent(name, askedAt);
            }
        } else {
            plan.unchecked.append({name, unreadCause(replies.at(i))});
            // A file the table lacks is named as missing already, not as an old copy.
            if (!m_table0Unavailable.contains(name))
                noteStale(name, unreadCause(replies.at(i)));
        }
        if (fetch) {
            plan.files.append(name);
            if (newer)
                plan.newer.append(name);
        }
    }
    return plan;
}

void GuestRegister::noteSeenHere(const QString &name, const QString &stamp)
{
    m_table0SeenHere.removeIf([&name](const auto &seen) { return seen.first == name; });
    m_table0SeenHere.append({name, stamp});
}

bool GuestRegister::forceReload()
{
    m_fetchEveryFile = true;
    return platform::writeIni(clIni(), u"temp"_s, u"timestamp"_s, ForceReloadStamp.toString());
}

FetchPlan GuestRegister::everyFile() const
{
    FetchPlan plan;
    plan.unavailable = m_table0Unavailable;
    for (const QString &entry : std::as_const(m_station.flicstoload))
        plan.files.append(dataFileName(entry));
    return plan;
}

FetchPlan GuestRegister::unavailableFiles() const
{
    FetchPlan plan;
    plan.unavailable = m_table0Unavailable;
    plan.files = m_table0Unavailable;
    return plan;
}

} // namespace guestregister
