#include "admission/LogOutbox.h"

#include "admission/AdmissionLog.h"
#include "platform/BackgroundHttp.h"
#include "platform/DurableFile.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    if (!m_inFlight)
        return;
    m_pending.waitForFinished();
    if (m_pending.resultCount() > 0 && writelogRefusal(m_pending.result()).isEmpty())
        removeFirst(m_pendingLine, nullptr);
}

bool LogOutbox::add(const QByteArray &target, QString *error)
{
    if (target.isEmpty() || target.contains('\r') || target.contains('\n')) {
        *error = u"Ungültige Protokollanfrage"_s;
        return false;
    }
    bool fragment = false;
    const QList<QByteArray> before = readLines(m_file, &fragment);
    QString why;
    // A line cut by a power failure goes; it lies complete in the station's own log file.
    if ((fragment && !writeLines(m_file, before, &why)) ||
        !platform::appendWholeLine(m_file, target, &why)) {
        *error = u"Protokoll-Ausgang kann nicht geschrieben werden: "_s + why;
        return false;
    }
    Q_EMIT waitingChanged(waiting(), m_lastError);
    flush();
    return true;
}

void LogOutbox::flush()
{
    if (m_inFlight)
        return;
    const QList<QByteArray> waitingLines = readLines(m_file);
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
            const QString refusal = writelogRefusal(reply);
            if (refusal.isEmpty()) {
                m_lastError.clear();
                QString why;
                if (!removeFirst(sent, &why)) {
                    m_lastError = u"Protokoll-Ausgang kann nicht geschrieben werden: "_s + why;
                    Q_EMIT waitingChanged(waiting(), m_lastError);
                    m_retry.start();
                    return;
                }
                Q_EMIT waitingChanged(waiting(), m_lastError);
                flush();
                return;
            }
            m_lastError = refusal;
            Q_EMIT waitingChanged(waiting(), m_lastError);
            m_retry.start();
        });
}

bool LogOutbox::removeFirst(const QByteArray &sent, QString *error)
{
    QList<QByteArray> now = readLines(m_file);
    if (now.isEmpty() || now.first() != sent)
        return true; // gone already
    now.removeFirst();
    return writeLines(m_file, now, error);
}

int LogOutbox::waiting() const
{
    return int(readLines(m_file).size());
}

QList<QByteArray> LogOutbox::lines() const
{
    return readLines(m_file);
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

} // namespace admission
