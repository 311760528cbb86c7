#include "admission/LogOutbox.h"

#include "admission/AdmissionLog.h"
#include "platform/BackgroundHttp.h"
#include "platform/DurableFile.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace admission {

namespace {

// The complete lines of the file; a fragment after the last CR LF was never fully written.
QList<QByteArray> readLines(const QString &file, bool *fragment = nullptr)
{
    QFile in(file);
    QByteArray bytes;
    if (in.open(QIODevice::ReadOnly))
        bytes = in.readAll();
    if (fragment)
        *fragment = !bytes.isEmpty() && !bytes.endsWith("\r\n");
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast(); // the fragment, or the empty rest after the last line break
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    lines.removeAll(QByteArray());
    return lines;
}

// The whole file replaced in one step: a failure leaves every waiting line in place.
bool writeLines(const QString &file, const QList<QByteArray> &lines, QString *error)
{
    platform::AtomicFile out(file);
    if (!out.open(error))
        return false;
    for (const QByteArray &line : lines) {
        if (!out.write(line + "\r\n", error))
            return false;
    }
    return out.commit(error);
}

} // namespace

QString LogOutbox::defaultFile()
{
    return platform::dataPath(u"logausgang.txt"_s);
}

LogOutbox::LogOutbox(const QString &file, QObject *parent) : QObject(parent), m_file(file)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(10000);
    connect(&m_retry, &QTimer::timeout, this, &LogOutbox::flush);
}

LogOutbox::~LogOutbox()
{
    if (m_inFlight) {
        m_pending.waitForFinished();
        if (m_pending.resultCount() > 0 && writelogRefusal(m_pending.result()).isEmpty())
            taken(m_pendingLine);
    }
    // The last chance for lines that wait in memory.
    settle();
}

bool LogOutbox::add(const QByteArray &target, QString *error, bool *kept)
{
    if (kept)
        *kept = false;
    if (target.isEmpty() || target.contains('\r') || target.contains('\n')) {
        *error = u"Ungültige Protokollanfrage"_s;
        return false;
    }
    if (kept)
        *kept = true;
    settle();
    QString why;
    // Behind lines that wait in memory, a new line waits there too, so that the order holds.
    const bool inFile = m_memory.isEmpty() && appendToFile(target, &why);
    if (!inFile) {
        m_memory.append(target);
        if (!why.isEmpty())
            m_diskError = u"Protokoll-Ausgang kann nicht geschrieben werden: "_s + why;
        *error = m_diskError;
    }
    report();
    flush();
    return inFile;
}

bool LogOutbox::addLocal(const QString &hostFile, const QString &line, QString *error)
{
    settle();
    if (m_local.isEmpty() && appendAdmissionLogLine(hostFile, line, &m_localError))
        return true;
    m_local.append({hostFile, line});
    *error = m_localError;
    report();
    return false;
}

bool LogOutbox::appendToFile(const QByteArray &target, QString *error)
{
    bool fragment = false;
    const QList<QByteArray> before = readLines(m_file, &fragment);
    // A line cut by a power failure goes; it lies complete in the station's own log file.
    return (!fragment || writeLines(m_file, before, error)) &&
           platform::appendWholeLine(m_file, target, error);
}

void LogOutbox::settle()
{
    while (!m_local.isEmpty()) {
        const LocalLine &next = m_local.first();
        if (!appendAdmissionLogLine(next.file, next.line, &m_localError))
            break;
        m_local.removeFirst();
    }
    if (m_local.isEmpty())
        m_localError.clear();
    // Lines in memory may follow taken lines the file still holds: the order stays.
    QString why;
    bool ok = dropTaken(&why);
    while (!m_memory.isEmpty()) {
        QString appendWhy;
        if (!appendToFile(m_memory.first(), &appendWhy)) {
            ok = false;
            why = appendWhy;
            break;
        }
        m_memory.removeFirst();
    }
    if (!ok)
        m_diskError = u"Protokoll-Ausgang kann nicht geschrieben werden: "_s + why;
    else
        m_diskError.clear();
}

QList<QByteArray> LogOutbox::fileQueue() const
{
    QList<QByteArray> queue = readLines(m_file);
    qsizetype skip = 0;
    while (skip < m_taken.size() && skip < queue.size() && queue.at(skip) == m_taken.at(skip))
        ++skip;
    return queue.mid(skip);
}

bool LogOutbox::dropTaken(QString *error)
{
    if (m_taken.isEmpty())
        return true;
    const QList<QByteArray> left = fileQueue();
    if (!writeLines(m_file, left, error))
        return false;
    m_taken.clear();
    return true;
}

void LogOutbox::taken(const QByteArray &sent)
{
    // The line may have moved from memory into the file while it was on its way.
    const QList<QByteArray> queue = fileQueue();
    if (!queue.isEmpty() && queue.first() == sent)
        m_taken.append(sent);
    else if (!m_memory.isEmpty() && m_memory.first() == sent)
        m_memory.removeFirst();
    QString why;
    if (!dropTaken(&why))
        m_diskError = u"Protokoll-Ausgang kann nicht geschrieben werden: "_s + why;
}

void LogOutbox::flush()
{
    settle();
    if (m_inFlight)
        return;
    const QList<QByteArray> queue = m_sending ? lines() : QList<QByteArray>();
    if (queue.isEmpty()) {
        report();
        return;
    }
    m_retry.stop();
    m_inFlight = true;
    const QByteArray sent = queue.first();
    m_pendingLine = sent;
    m_pending = platform::httpGetInBackground(
        platform::serverDataAddress() + sent, platform::ServerTimeoutMs, platform::SettingsMaxBytes,
        this, [this, sent](const platform::HttpResult &reply) {
            m_inFlight = false;
            const QString refusal = writelogRefusal(reply);
            if (refusal.isEmpty()) {
                m_lastError.clear();
                taken(sent);
                // The next line goes at once, also when the file could not let this one go.
                flush();
                return;
            }
            m_lastError = refusal;
            report();
        });
}

void LogOutbox::report()
{
    const bool failed = !m_lastError.isEmpty() && waiting() > 0;
    const bool disk = !m_memory.isEmpty() || !m_taken.isEmpty() || !m_local.isEmpty();
    if (!m_inFlight && (failed || disk)) {
        if (!m_retry.isActive())
            m_retry.start();
    } else if (!m_inFlight) {
        m_retry.stop();
    }
    // A file that cannot take or let go of lines is named first: the server's answer changes
    // nothing about it.
    Q_EMIT waitingChanged(waiting(), m_diskError.isEmpty() ? m_lastError : m_diskError);
}

int LogOutbox::waiting() const
{
    return int(lines().size());
}

QList<QByteArray> LogOutbox::lines() const
{
    return fileQueue() + m_memory;
}

QString LogOutbox::notice(bool countAlways) const
{
    QStringList parts;
    const int count = waiting();
    const QString why = !m_lastError.isEmpty() ? m_lastError
                        : !m_memory.isEmpty()  ? m_diskError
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
