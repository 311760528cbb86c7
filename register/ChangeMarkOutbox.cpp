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
    if (!m_inFlight)
        return;
    m_pending.waitForFinished();
    if (m_pending.resultCount() > 0 && changeMarkAccepted(m_pending.result()))
        removeFirst(m_pendingLine, nullptr);
}

bool ChangeMarkOutbox::add(const QByteArray &target, QString *error)
{
    if (target.isEmpty() || target.contains('\r') || target.contains('\n')) {
        *error = u"Ungültige Änderungsmarke"_s;
        return false;
    }
    {
        const std::lock_guard lock(m_fileMutex);
        bool fragment = false;
        const QList<QByteArray> before = readFileLines(m_file, &fragment);
        QString why;
        // A line cut by a power failure is dropped: a later mark moves the same stamps.
        if ((fragment && !writeFileLines(m_file, before, &why)) ||
            !platform::appendWholeLine(m_file, target, &why)) {
            *error = u"Änderungsmarke kann nicht gespeichert werden: "_s + why;
            return false;
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            Q_EMIT waitingChanged(waiting(), m_lastError);
            flush();
        },
        Qt::QueuedConnection);
    return true;
}

void ChangeMarkOutbox::flush()
{
    if (m_inFlight)
        return;
    const QList<QByteArray> waitingLines = readLines();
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
            if (!removeFirst(sent, &why)) {
                m_lastError = u"Änderungsmarken-Datei kann nicht geschrieben werden: "_s + why;
                Q_EMIT waitingChanged(waiting(), m_lastError);
                m_retry.start();
                return;
            }
            m_lastError.clear();
            Q_EMIT waitingChanged(waiting(), m_lastError);
            flush();
        });
}

QList<QByteArray> ChangeMarkOutbox::readLines() const
{
    const std::lock_guard lock(m_fileMutex);
    return readFileLines(m_file);
}

bool ChangeMarkOutbox::removeFirst(const QByteArray &sent, QString *error)
{
    const std::lock_guard lock(m_fileMutex);
    QList<QByteArray> now = readFileLines(m_file);
    if (now.isEmpty() || now.first() != sent)
        return true; // gone already
    now.removeFirst();
    if (now.isEmpty() && QFile::remove(m_file))
        return true;
    return writeFileLines(m_file, now, error);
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
