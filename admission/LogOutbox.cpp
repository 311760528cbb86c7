#include "admission/LogOutbox.h"

#include "admission/AdmissionLog.h"
#include "platform/BackgroundHttp.h"
#include "platform/Cp1252.h"
#include "platform/DurableFile.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPromise>
#include <QStringList>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace admission {

namespace {

platform::RequestOutbox::Rules logRules()
{
    const QString cannotWrite = u"Protokoll-Ausgang kann nicht geschrieben werden: "_s;
    return {.refusal = writelogRefusal,
            .invalid = u"Ungültige Protokollanfrage"_s,
            .cannotAdd = cannotWrite,
            .cannotRewrite = cannotWrite};
}

// Where the whole line `line` (from the file's start or behind a LF, ending in CR LF) first stands
// in `bytes` at or behind byte `from`; -1 when it is not there.
qsizetype findLine(const QByteArray &bytes, const QByteArray &line, qsizetype from)
{
    const QByteArray whole = line + "\r\n";
    for (qsizetype at = bytes.indexOf(whole, from); at >= 0; at = bytes.indexOf(whole, at + 1))
        if (at == 0 || bytes.at(at - 1) == '\n')
            return at;
    return -1;
}

} // namespace

QString LogOutbox::defaultFile()
{
    return platform::dataPath(u"logausgang.txt"_s);
}

QString LogOutbox::defaultReserveFile()
{
    return platform::dataPath(u"logreserve.dat"_s);
}

LogOutbox::LogOutbox(const QString &file, QObject *parent)
    : platform::RequestOutbox(file, logRules(), parent)
{
    connect(&m_reserveWatcher, &QFutureWatcherBase::finished, this, [this] {
        takeOverReserve();
        report();
    });
}

LogOutbox::~LogOutbox()
{
    // The worker's reserve is this run's record: it ends before the outbox does.
    waitForReserve();
    // Here, while the monthly log's lines still get their last chance.
    finish();
}

void LogOutbox::useReserve(const QString &hostFile, qint64 size)
{
    waitForReserve();
    // Waiting lines name their records in the reserve they went to: it is not swapped under them.
    if (m_reserve)
        return;
    m_reserve = std::make_unique<platform::ReserveFile>(hostFile, size);
    m_reserveRecovered = false;
    recoverReserve();
    report();
}

void LogOutbox::useReserveInBackground(const QString &hostFile, qint64 size)
{
    waitForReserve();
    if (m_reserve)
        return;
    m_reserveRecovered = false;
    auto promise = std::make_shared<QPromise<std::shared_ptr<platform::ReserveFile>>>();
    m_reserveComing = promise->future();
    m_reserveWatcher.setFuture(m_reserveComing);
    promise->start();
    platform::backgroundPool().start([promise, hostFile, size] {
        auto reserve = std::make_shared<platform::ReserveFile>(hostFile, size);
        // Records a former run left are taken over on the outbox's thread, where the lines wait;
        // only a reserve without them is given back here.
        if (reserve->load() && reserve->pending().isEmpty())
            reserve->restore();
        promise->addResult(reserve);
        promise->finish();
    });
}

void LogOutbox::waitForReserve()
{
    if (!m_reserveComing.isValid())
        return;
    m_reserveComing.waitForFinished();
    takeOverReserve();
}

void LogOutbox::takeOverReserve()
{
    if (!m_reserveComing.isValid() || !m_reserveComing.isFinished())
        return;
    const std::shared_ptr<platform::ReserveFile> ready =
        m_reserveComing.resultCount() > 0 ? m_reserveComing.result() : nullptr;
    m_reserveComing = {};
    if (!ready)
        return;
    m_reserve = std::make_unique<platform::ReserveFile>(std::move(*ready));
    m_reserveRecovered = false;
    recoverReserve();
}

void LogOutbox::recoverReserve()
{
    // A reserve the worker read is not read twice.
    if (!m_reserve || m_reserveRecovered || (!m_reserve->loaded() && !m_reserve->load()))
        return;
    m_reserveRecovered = true;
    // A line may have reached its file just before the program ended, without its mark in the
    // reserve: what the files hold already is not written twice. Each record looks behind the
    // place where the one before found its line, and behind the log's size when it was kept; each
    // monthly log is read once.
    struct LogSeen {
        QByteArray bytes;
        qsizetype searchedTo = 0;
    };
    QHash<QString, LogSeen> logs;
    const QList<QByteArray> outboxBefore = lines();
    qsizetype outboxSearchedTo = 0;
    for (const platform::ReserveFile::Record &record : m_reserve->pending()) {
        if (record.fields.size() < 4 || record.marks.size() < 2)
            continue;
        const QString file = QFile::decodeName(record.fields.at(0));
        const QString line = platform::fromCp1252(record.fields.at(2));
        const QByteArray &target = record.fields.at(3);
        if (record.marks.at(ForLog) != '-') {
            auto seen = logs.find(file);
            if (seen == logs.end()) {
                seen = logs.insert(file, {});
                platform::readWholeFile(file, &seen->bytes);
            }
            // A file shorter than it was is not the one the line was meant for: all of it counts.
            const qint64 keptAt = record.fields.at(1).toLongLong();
            const qsizetype from =
                qMax(keptAt >= 0 && keptAt <= seen->bytes.size() ? qsizetype(keptAt) : 0,
                     seen->searchedTo);
            const qsizetype found = findLine(seen->bytes, record.fields.at(2), from);
            if (found >= 0) {
                seen->searchedTo = found + record.fields.at(2).size() + 2;
                m_reserve->markDone(record.offset, ForLog);
            } else if (m_local.isEmpty() && appendAdmissionLogLine(file, line, &m_localError)) {
                m_reserve->markDone(record.offset, ForLog);
            } else {
                m_local.append({file, line, record.offset});
            }
        }
        if (record.marks.at(ForServer) != '-') {
            const qsizetype found = outboxBefore.indexOf(target, outboxSearchedTo);
            QString error;
            bool kept = false;
            if (found >= 0) {
                outboxSearchedTo = found + 1;
                m_reserve->markDone(record.offset, ForServer);
            } else if (enqueue(target, &error, &kept) || !kept) {
                m_reserve->markDone(record.offset, ForServer);
            } else {
                m_reservedRequests.append({target, record.offset});
            }
        }
    }
    restoreReserve();
}

bool LogOutbox::reserve(const QString &hostFile, qint64 logSize, const QString &line, bool forLog,
                        const QByteArray &target, qint64 *offset, QString *error)
{
    const QByteArray marks = QByteArray(1, forLog ? 'L' : '-') + (target.isEmpty() ? '-' : 'S');
    if (m_reserve && m_reserve->put(marks,
                                    {QFile::encodeName(hostFile), QByteArray::number(logSize),
                                     platform::toCp1252(line), target},
                                    offset, error))
        return true;
    *error = u"Reserve des Einlassprotokolls nimmt keine Zeile mehr: "_s + *error;
    return false;
}

void LogOutbox::restoreReserve()
{
    if (m_reserve && m_reserveRecovered && !m_reserve->ready() && m_reserve->pending().isEmpty())
        m_reserve->restore();
}

LogOutbox::Recorded LogOutbox::addVerdict(const QString &hostFile, const QString &line,
                                          const QByteArray &target)
{
    Recorded r;
    // What a former run left in the reserve goes first, in its order: a reserve still on its
    // way is waited for (it is long done unless a verdict comes in the start's first moments).
    waitForReserve();
    settle();
    const QFileInfo log(hostFile);
    const qint64 logSize = log.exists() ? log.size() : 0;
    r.written = m_local.isEmpty() && appendAdmissionLogLine(hostFile, line, &m_localError);
    qint64 reserved = -1;
    if (!r.written) {
        r.writeError = m_localError;
        // Kept only where a crash cannot lose it; a line in no file is no record at all.
        if (m_reserve &&
            !reserve(hostFile, logSize, line, true, target, &reserved, &r.reserveError)) {
            report();
            return r;
        }
        r.reserved = reserved >= 0;
        r.waitsForLog = true;
        m_local.append({hostFile, line, reserved});
    }
    if (!target.isEmpty()) {
        bool kept = false;
        const bool inFile = enqueue(target, &r.sendError, &kept);
        r.queued = kept;
        if (kept)
            r.sendError.clear();
        if (inFile || !kept) {
            if (reserved >= 0 && m_reserve)
                m_reserve->markDone(reserved, ForServer);
        } else if (reserved >= 0 || (m_reserve && reserve(hostFile, logSize, line, false, target,
                                                          &reserved, &r.reserveError))) {
            m_reservedRequests.append({target, reserved});
        }
    }
    report();
    flush();
    return r;
}

bool LogOutbox::addLocal(const QString &hostFile, const QString &line, QString *error)
{
    const Recorded r = addVerdict(hostFile, line, {});
    if (!r.written)
        *error = r.reserveError.isEmpty() ? r.writeError : r.writeError + u"; "_s + r.reserveError;
    return r.written;
}

void LogOutbox::settleMore()
{
    takeOverReserve();
    recoverReserve();
    while (!m_local.isEmpty()) {
        const LocalLine &next = m_local.first();
        if (!appendAdmissionLogLine(next.file, next.line, &m_localError))
            break;
        if (next.reserved >= 0 && m_reserve)
            m_reserve->markDone(next.reserved, ForLog);
        m_local.removeFirst();
    }
    if (m_local.isEmpty())
        m_localError.clear();
    restoreReserve();
}

void LogOutbox::leftMemory(const QByteArray &request)
{
    for (qsizetype i = 0; i < m_reservedRequests.size(); ++i) {
        if (m_reservedRequests.at(i).first != request)
            continue;
        if (m_reserve)
            m_reserve->markDone(m_reservedRequests.at(i).second, ForServer);
        m_reservedRequests.removeAt(i);
        restoreReserve();
        return;
    }
}

QString LogOutbox::notice(bool countAlways) const
{
    QStringList parts;
    const int count = waiting();
    const QString why = !serverError().isEmpty()  ? serverError()
                        : holdsRequestsInMemory() ? diskError()
                                                  : QString();
    if (!why.isEmpty() || countAlways)
        parts.append(logOutboxMessage(count, why));
    parts.append(localLogMessage(int(m_local.size()), m_localError));
    parts.removeAll(QString());
    return parts.join(u"; "_s);
}

QString logOutboxMessage(int count, const QString &lastError)
{
    if (count <= 0)
        return {};
    QString text = count == 1 ? u"1 Protokollzeile wartet auf den Server"_s
                              : u"%1 Protokollzeilen warten auf den Server"_s.arg(count);
    if (!lastError.isEmpty())
        text += u" ("_s + lastError + u')';
    return text;
}

QString localLogMessage(int count, const QString &lastError)
{
    if (count <= 0)
        return {};
    QString text = count == 1 ? u"1 Protokollzeile wartet auf das Einlassprotokoll"_s
                              : u"%1 Protokollzeilen warten auf das Einlassprotokoll"_s.arg(count);
    if (!lastError.isEmpty())
        text += u" ("_s + lastError + u')';
    return text;
}

} // namespace admission
