#include "admission/LogOutbox.h"

#include "admission/AdmissionLog.h"
#include "platform/BackgroundHttp.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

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

bool writeLines(const QString &file, const QList<QByteArray> &lines)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray &line : lines) {
        const QByteArray bytes = line + "\r\n";
        if (out.write(bytes) != bytes.size()) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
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
        removeFirst(m_pendingLine);
}

bool LogOutbox::add(const QByteArray &target, QString *error)
{
    if (target.isEmpty() || target.contains('\r') || target.contains('\n')) {
        *error = u"Ungültige Protokollanfrage"_s;
        return false;
    }
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    bool fragment = false;
    const QList<QByteArray> before = readLines(m_file, &fragment);
    // A line cut by a power failure goes; it lies complete in the station's own log file.
    if (fragment && !writeLines(m_file, before)) {
        *error = u"Protokoll-Ausgang kann nicht geschrieben werden: "_s + m_file;
        return false;
    }
    QFile out(m_file);
    const QByteArray bytes = target + "\r\n";
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append) || out.write(bytes) != bytes.size() ||
        !out.flush() || ::fsync(out.handle()) != 0) {
        *error = u"Protokoll-Ausgang kann nicht geschrieben werden: "_s + out.errorString();
        return false;
    }
    out.close();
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
                if (!removeFirst(sent)) {
                    m_lastError = u"Protokoll-Ausgang kann nicht geschrieben werden"_s;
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

bool LogOutbox::removeFirst(const QByteArray &sent)
{
    QList<QByteArray> now = readLines(m_file);
    if (now.isEmpty() || now.first() != sent)
        return true; // gone already
    now.removeFirst();
    return writeLines(m_file, now);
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
