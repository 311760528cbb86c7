#include "platform/RequestOutbox.h"

#include "platform/BackgroundHttp.h"
#include "platform/DurableFile.h"
#include "platform/ServerConfig.h"

#include <QFile>
#include <QMetaObject>
#include <QThread>

#include <utility>

using namespace Qt::StringLiterals;

namespace platform {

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
    AtomicFile out(file);
    if (!out.open(error))
        return false;
    for (const QByteArray &line : lines) {
        if (!out.write(line + "\r\n", error))
            return false;
    }
    return out.commit(error);
}

} // namespace

RequestOutbox::RequestOutbox(const QString &file, Rules rules, QObject *parent)
    : QObject(parent), m_file(file), m_rules(std::move(rules))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(10000);
    connect(&m_retry, &QTimer::timeout, this, &RequestOutbox::flush);
}

RequestOutbox::~RequestOutbox()
{
    finish();
}

void RequestOutbox::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_inFlight) {
        m_pending.waitForFinished();
        m_inFlight = false;
        if (m_pending.resultCount() > 0 && m_rules.refusal(m_pending.result()).isEmpty())
            taken(m_pendingLine);
    }
    // The last chance for what waits in memory.
    settle();
}

bool RequestOutbox::add(const QByteArray &target, QString *error, bool *kept)
{
    bool waits = false;
    const bool inFile = enqueue(target, error, &waits);
    if (kept)
        *kept = waits;
    if (!waits)
        return false;
    if (m_rules.addFromAnyThread) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                report();
                flush();
            },
            Qt::QueuedConnection);
    } else {
        report();
        flush();
    }
    return inFile;
}

bool RequestOutbox::enqueue(const QByteArray &target, QString *error, bool *kept)
{
    if (kept)
        *kept = false;
    if (target.isEmpty() || target.contains('\r') || target.contains('\n')) {
        *error = m_rules.invalid;
        return false;
    }
    if (kept)
        *kept = true;
    Q_ASSERT(m_rules.addFromAnyThread || QThread::currentThread() == thread());
    // What a subclass keeps besides belongs to the outbox's thread.
    if (!m_rules.addFromAnyThread)
        settleMore();
    const std::lock_guard lock(m_mutex);
    settleLocked();
    QString why;
    // Behind lines that wait in memory, a new line waits there too, so that the order holds.
    const bool inFile = m_memory.isEmpty() && appendLocked(target, &why);
    if (!inFile) {
        m_memory.append(target);
        if (!why.isEmpty())
            m_diskError = m_rules.cannotAdd + why;
        *error = m_diskError;
    }
    return inFile;
}

bool RequestOutbox::appendLocked(const QByteArray &target, QString *error)
{
    bool fragment = false;
    const QList<QByteArray> before = readLines(m_file, &fragment);
    // A line cut by a power failure goes: it never was a whole request.
    return (!fragment || writeLines(m_file, before, error)) &&
           appendWholeLine(m_file, target, error);
}

void RequestOutbox::settle()
{
    settleMore();
    const std::lock_guard lock(m_mutex);
    settleLocked();
}

void RequestOutbox::settleLocked()
{
    // Lines in memory may follow taken lines the file still holds: the order stays.
    QString why;
    const bool dropped = dropTakenLocked(&why);
    while (!m_memory.isEmpty()) {
        QString appendWhy;
        if (!appendLocked(m_memory.first(), &appendWhy)) {
            m_diskError = m_rules.cannotAdd + appendWhy;
            return;
        }
        leftMemory(m_memory.takeFirst());
    }
    if (!dropped)
        m_diskError = m_rules.cannotRewrite + why;
    else
        m_diskError.clear();
}

QList<QByteArray> RequestOutbox::fileQueueLocked() const
{
    QList<QByteArray> queue = readLines(m_file);
    qsizetype skip = 0;
    while (skip < m_taken.size() && skip < queue.size() && queue.at(skip) == m_taken.at(skip))
        ++skip;
    return queue.mid(skip);
}

QList<QByteArray> RequestOutbox::linesLocked() const
{
    return fileQueueLocked() + m_memory;
}

bool RequestOutbox::dropTakenLocked(QString *error)
{
    if (m_taken.isEmpty())
        return true;
    const QList<QByteArray> left = fileQueueLocked();
    // Removing a file needs no room on the disk.
    const bool removed = left.isEmpty() && m_rules.removeWhenEmpty &&
                         (!QFile::exists(m_file) || QFile::remove(m_file));
    if (!removed && !writeLines(m_file, left, error))
        return false;
    m_taken.clear();
    return true;
}

void RequestOutbox::taken(const QByteArray &sent)
{
    const std::lock_guard lock(m_mutex);
    // The line may have moved from memory into the file while it was on its way.
    const QList<QByteArray> queue = fileQueueLocked();
    if (!queue.isEmpty() && queue.first() == sent)
        m_taken.append(sent);
    else if (!m_memory.isEmpty() && m_memory.first() == sent)
        leftMemory(m_memory.takeFirst());
    QString why;
    if (!dropTakenLocked(&why))
        m_diskError = m_rules.cannotRewrite + why;
}

void RequestOutbox::flush()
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
    m_pending = httpGetInBackground(serverDataAddress() + sent, ServerTimeoutMs, SettingsMaxBytes,
                                    this, [this, sent](const HttpResult &reply) {
                                        m_inFlight = false;
                                        const QString refusal = m_rules.refusal(reply);
                                        if (refusal.isEmpty()) {
                                            m_lastError.clear();
                                            taken(sent);
                                            report();
                                            // The next line goes at once, also when the file could
                                            // not let this one go.
                                            flush();
                                            return;
                                        }
                                        m_lastError = refusal;
                                        report();
                                    });
}

void RequestOutbox::report()
{
    const int count = waiting();
    QString disk;
    bool holdsDisk = holdsMore();
    {
        const std::lock_guard lock(m_mutex);
        disk = m_diskError;
        holdsDisk = holdsDisk || !m_memory.isEmpty() || !m_taken.isEmpty();
    }
    const bool failed = !m_lastError.isEmpty() && count > 0;
    if (!m_inFlight && (failed || holdsDisk)) {
        if (!m_retry.isActive())
            m_retry.start();
    } else if (!m_inFlight) {
        m_retry.stop();
    }
    // A file that cannot take or let go of lines is named first: the server's answer changes
    // nothing about it.
    Q_EMIT waitingChanged(count, disk.isEmpty() ? m_lastError : disk);
}

int RequestOutbox::waiting() const
{
    return int(lines().size());
}

QList<QByteArray> RequestOutbox::lines() const
{
    const std::lock_guard lock(m_mutex);
    return linesLocked();
}

QString RequestOutbox::diskError() const
{
    const std::lock_guard lock(m_mutex);
    return m_diskError;
}

bool RequestOutbox::fileUpToDate() const
{
    const std::lock_guard lock(m_mutex);
    return m_memory.isEmpty() && m_taken.isEmpty();
}

bool RequestOutbox::holdsRequestsInMemory() const
{
    const std::lock_guard lock(m_mutex);
    return !m_memory.isEmpty();
}

} // namespace platform
