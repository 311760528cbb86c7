#include "register/ChangeMarkOutbox.h"

#include "platform/BackgroundHttp.h"
#include "platform/Cp1252.h"
#include "platform/DurableFile.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace guestregister {

namespace {

// The complete lines of the file; a fragment after the last CR LF was never fully written.
QList<QByteArray> readFileLines(const QString &file, bool *fragment = nullptr)
{
    QFile in(file);
    QByteArray bytes;
    if (in.open(QIODevice::ReadOnly))
        bytes = in.readAll();
    if (fragment)
        *fragment = !bytes.isEmpty() && !bytes.endsWith("\r\n");
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    lines.removeAll(QByteArray());
    return lines;
}

bool writeFileLines(const QString &file, const QList<QByteArray> &lines, QString *error)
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

QString ChangeMarkOutbox::defaultFile()
{
    return platform::dataPath(u"aenderungsmarken.txt"_s);
}

ChangeMarkOutbox::ChangeMarkOutbox(const QString &file, QObject *parent)
    : QObject(parent), m_file(file)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(10000);
    connect(&m_retry, &QTimer::timeout, this, &ChangeMarkOutbox::flush);
}

ChangeMarkOutbox::~ChangeMarkOutbox()
{
    if (m_inFlight) {
        m_pending.waitForFinished();
        if (m_pending.resultCount() > 0 && changeMarkAccepted(m_pending.result()))
            confirm(m_pendingLine, nullptr);
    }
    // A last try to keep what waits in memory, and to drop what the server took.
    const std::lock_guard lock(m_fileMutex);
    if (!m_inMemory.isEmpty() || !m_confirmed.isEmpty())
        rewriteLocked(nullptr);
}

bool ChangeMarkOutbox::add(const QByteArray &target, QString *error)
{
    if (target.isEmpty() || target.contains('\r') || target.contains('\n')) {
        *error = u"Ungültige Änderungsmarke"_s;
        return false;
    }
    QString why;
    {
        const std::lock_guard lock(m_fileMutex);
        bool fragment = false;
        const QList<QByteArray> before = readFileLines(m_file, &fragment);
        // A line cut by a power failure is dropped: a later mark moves the same stamps.
        const bool kept = (!fragment || writeFileLines(m_file, before, &why)) &&
                          platform::appendWholeLine(m_file, target, &why);
        if (!kept) {
            m_inMemory.append(target);
            why = u"Änderungsmarke kann nicht gespeichert werden: "_s + why;
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this, why] {
            if (!why.isEmpty())
                m_lastError = why;
            Q_EMIT waitingChanged(waiting(), m_lastError);
            flush();
        },
        Qt::QueuedConnection);
    if (why.isEmpty())
        return true;
    *error = why;
    return false;
}

void ChangeMarkOutbox::flush()
{
    if (m_inFlight)
        return;
    QList<QByteArray> waitingLines;
    {
        const std::lock_guard lock(m_fileMutex);
        // Space may have come back: what waits in memory goes into the file.
        if (!m_inMemory.isEmpty() || !m_confirmed.isEmpty())
            rewriteLocked(nullptr);
        waitingLines = pendingLocked();
    }
    if (waitingLines.isEmpty())
        return;
    m_retry.stop();
    m_inFlight = true;
    const QByteArray sent = waitingLines.first();
    m_pendingLine = sent;
    m_pending = platform::httpGetInBackground(
        platform::serverDataAddress() + sent, platform::ServerTimeoutMs, platform::SettingsMaxBytes,
        this, [this, sent](const platform::HttpResult &reply) {
            m_inFlight = false;
            if (!changeMarkAccepted(reply)) {
                m_lastError = changeMarkProblem(reply);
                Q_EMIT waitingChanged(waiting(), m_lastError);
                m_retry.start();
                return;
            }
            QString why;
            m_lastError.clear();
            if (!confirm(sent, &why))
                m_lastError = u"Änderungsmarken-Datei kann nicht geschrieben werden: "_s + why;
            Q_EMIT waitingChanged(waiting(), m_lastError);
            flush();
        });
}

QList<QByteArray> ChangeMarkOutbox::pendingLocked() const
{
    QList<QByteArray> lines = readFileLines(m_file);
    for (const QByteArray &taken : m_confirmed)
        lines.removeOne(taken);
    return lines + m_inMemory;
}

bool ChangeMarkOutbox::rewriteLocked(QString *error)
{
    const QList<QByteArray> lines = pendingLocked();
    QString why;
    const bool written = lines.isEmpty() ? !QFile::exists(m_file) || QFile::remove(m_file) ||
                                               writeFileLines(m_file, lines, &why)
                                         : writeFileLines(m_file, lines, &why);
    if (!written) {
        if (error)
            *error = why;
        return false;
    }
    m_inMemory.clear();
    m_confirmed.clear();
    return true;
}

QList<QByteArray> ChangeMarkOutbox::readLines() const
{
    const std::lock_guard lock(m_fileMutex);
    return pendingLocked();
}

bool ChangeMarkOutbox::confirm(const QByteArray &sent, QString *error)
{
    const std::lock_guard lock(m_fileMutex);
    if (m_inMemory.removeOne(sent))
        return true;
    if (!readFileLines(m_file).contains(sent))
        return true; // gone already
    m_confirmed.append(sent);
    return rewriteLocked(error);
}

int ChangeMarkOutbox::waiting() const
{
    return int(readLines().size());
}

QList<QByteArray> ChangeMarkOutbox::lines() const
{
    return readLines();
}

bool changeMarkAccepted(const platform::HttpResult &reply)
{
    return reply.good() && reply.body.trimmed().compare("OK", Qt::CaseInsensitive) == 0;
}

QString changeMarkProblem(const platform::HttpResult &reply)
{
    if (!reply.ok)
        return reply.error.isEmpty() ? u"keine Antwort vom Server"_s : reply.error;
    if (!reply.good())
        return u"Server antwortet mit Status %1"_s.arg(reply.status);
    const QString body = platform::fromCp1252(reply.body.left(60)).simplified();
    return body.isEmpty() ? u"leere Antwort vom Server"_s : u"Server antwortet: "_s + body;
}

QString changeMarkMessage(int count, const QString &lastError)
{
    if (count <= 0)
        return {};
    QString text = count == 1 ? u"1 Änderungsmarke wartet auf den Server"_s
                              : u"%1 Änderungsmarken warten auf den Server"_s.arg(count);
    if (!lastError.isEmpty())
        text += u" ("_s + lastError + u')';
    return text;
}

} // namespace guestregister
