#include "fingerprint/SharedTemplateFile.h"

#include "platform/DurableFile.h"
#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

using namespace Qt::StringLiterals;

namespace fingerprint {

namespace {

// The lock file beside a shared file: whoever created it may change the file. It names the
// station that holds it, for whoever finds it left behind.
class LockFile {
public:
    explicit LockFile(const QString &path) : m_path(path) {}
    ~LockFile()
    {
        if (m_owned)
            QFile::remove(m_path);
    }
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;

    bool acquire(int waitMs, int staleMs)
    {
        const QDeadlineTimer deadline(waitMs);
        for (;;) {
            QFile file(m_path);
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                file.write(QSysInfo::machineHostName().toUtf8() + ' ' +
                           QByteArray::number(QCoreApplication::applicationPid()) + "\r\n");
                file.close();
                m_owned = true;
                return true;
            }
            const QFileInfo info(m_path);
            if (!info.exists())
                continue; // given back just now
            if (info.lastModified().msecsTo(QDateTime::currentDateTime()) > staleMs) {
                QFile::remove(m_path);
                continue;
            }
            if (deadline.hasExpired())
                return false;
            QThread::msleep(50);
        }
    }

private:
    QString m_path;
    bool m_owned = false;
};

QByteArray readWhole(const QString &file, QString *error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return {};
    }
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        *error = in.errorString();
        return {};
    }
    return bytes;
}

} // namespace

QString SharedTemplateFiles::defaultPendingFile()
{
    return platform::dataPath(u"fploeschungen.txt"_s);
}

SharedTemplateFiles::SharedTemplateFiles(const QString &pendingFile, QObject *parent)
    : QObject(parent), m_pendingFile(pendingFile)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(10000);
    connect(&m_retry, &QTimer::timeout, this, &SharedTemplateFiles::retryPending);
}

void SharedTemplateFiles::setFolders(const QString &sharedFolder, const QString &localFolder)
{
    if (sharedFolder != m_shared || localFolder != m_local)
        m_copied.clear();
    m_shared = sharedFolder;
    m_local = localFolder;
}

SharedTemplateFiles::Stamp SharedTemplateFiles::stampOf(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified()};
}

QString SharedTemplateFiles::sharedPath(const QString &name) const
{
    return m_shared + u'/' + name;
}

QString SharedTemplateFiles::localPath(const QString &name) const
{
    return m_local + u'/' + name;
}

bool SharedTemplateFiles::sameFile(const QString &name) const
{
    const QString local = QFileInfo(localPath(name)).canonicalFilePath();
    return !local.isEmpty() && local == QFileInfo(sharedPath(name)).canonicalFilePath();
}

template <typename Apply>
ShareResult SharedTemplateFiles::change(const QString &name, int wait, Apply apply)
{
    ShareResult result;
    const QString shared = sharedPath(name);
    LockFile lock(shared + u".lock"_s);
    if (!lock.acquire(wait, StaleLockMs)) {
        result.outcome = ShareOutcome::LockHeld;
        result.error = u"%1 wird gerade an einer anderen Station geändert"_s.arg(name);
        return result;
    }
    QString reason;
    const QByteArray before = readWhole(shared, &reason);
    if (!reason.isEmpty()) {
        result.error = u"Fingerprint-Datei %1 nicht lesbar: %2"_s.arg(shared, reason);
        return result;
    }
    // The change is made on a copy of what the shared file holds now.
    const QString work = localPath(name) + u".neu"_s;
    if (!platform::writeFileAtomically(work, before, &reason)) {
        result.error = u"Arbeitskopie %1 nicht geschrieben: %2"_s.arg(work, reason);
        return result;
    }
    qint32 db = 0;
    if (openTemplateDatabase(work, &db) != UF_OK) {
        QFile::remove(work);
        result.error = u"%1 ist keine Fingerprint-Datei"_s.arg(shared);
        return result;
    }
    bool changed = false;
    result.status = apply(db, &changed);
    UFD_Close(db);
    const QByteArray after = changed ? readWhole(work, &reason) : before;
    QFile::remove(work);
    if (result.status != UF_OK && !changed) {
        result.outcome = ShareOutcome::Refused;
        return result;
    }
    if (!reason.isEmpty()) {
        result.error = u"Arbeitskopie %1 nicht lesbar: %2"_s.arg(work, reason);
        return result;
    }
    if (changed && !platform::writeFileAtomically(shared, after, &reason)) {
        result.error = u"Fingerprint-Datei %1 nicht gespeichert: %2"_s.arg(shared, reason);
        return result;
    }
    result.outcome = ShareOutcome::Done;
    // The shared file holds the change; a local copy that cannot follow now follows at the
    // next look (refresh), since its stamp is not recorded.
    if (!followShared(name, after, &reason))
        result.error = u"Lokale Kopie von %1 nicht aktualisiert: %2"_s.arg(name, reason);
    return result;
}

bool SharedTemplateFiles::followShared(const QString &name, const QByteArray &bytes, QString *error)
{
    if (!sameFile(name) && !platform::writeFileAtomically(localPath(name), bytes, error))
        return false;
    for (const Pending &p : readPending()) {
        if (p.name == name) {
            UF_STATUS ignored = UF_OK;
            removeLocally(name, p.serial, &ignored);
        }
    }
    m_copied[name] = {stampOf(sharedPath(name)), stampOf(localPath(name))};
    return true;
}

bool SharedTemplateFiles::removeLocally(const QString &name, qint32 serial, UF_STATUS *status) const
{
    qint32 db = 0;
    *status = openTemplateDatabase(localPath(name), &db);
    if (*status != UF_OK)
        return false;
    *status = UFD_RemoveDataBySerial(db, serial);
    UFD_Close(db);
    return *status == UF_OK || *status == UF_ERR_NOT_FOUND;
}

ShareResult SharedTemplateFiles::add(const QString &name, const TemplateRecord &record)
{
    return change(name, m_lockWaitMs, [&](qint32 db, bool *changed) {
        const UF_STATUS status =
            UFD_AddData_B(db, record.userId, record.fingerIndex,
                          reinterpret_cast<const uchar *>(record.templ.constData()),
                          qint32(record.templ.size()), nullptr, 0, record.memo);
        *changed = status == UF_OK;
        return status;
    });
}

ShareResult SharedTemplateFiles::remove(const QString &name, qint32 serial, const QString &userId)
{
    // Noted first, so that neither a failure nor a power cut brings the fingerprint back.
    QList<Pending> list = readPending();
    QString reason;
    list.append({name, serial, userId});
    const bool noted = writePending(list, &reason);

    ShareResult result;
    UF_STATUS local = UF_OK;
    if (!removeLocally(name, serial, &local) && local != UF_ERR_DB_OPEN) {
        list.removeLast();
        writePending(list, nullptr);
        result.outcome = ShareOutcome::Refused;
        result.status = local;
        return result;
    }
    result = change(name, m_lockWaitMs, [&](qint32 db, bool *changed) {
        const UF_STATUS status = UFD_RemoveDataBySerial(db, serial);
        *changed = status == UF_OK;
        return status == UF_ERR_NOT_FOUND ? UF_OK : status;
    });
    if (result.ok()) {
        QList<Pending> now = readPending();
        now.removeIf([&](const Pending &p) { return p.name == name && p.serial == serial; });
        writePending(now, nullptr);
        m_lastError.clear();
    } else {
        if (!noted)
            result.error += u" (Löschliste nicht gespeichert: %1)"_s.arg(reason);
        m_lastError = result.error;
    }
    result.status = local == UF_ERR_DB_OPEN ? UF_OK : local;
    reportPending();
    return result;
}

bool SharedTemplateFiles::refresh(const QStringList &names, QString *error)
{
    bool all = true;
    for (const QString &name : names) {
        const Stamp shared = stampOf(sharedPath(name));
        if (shared.size < 0 || sameFile(name))
            continue;
        const auto it = m_copied.find(name);
        if (it != m_copied.end() && it->second.first == shared &&
            it->second.second == stampOf(localPath(name)))
            continue;
        QString reason;
        const QByteArray bytes = readWhole(sharedPath(name), &reason);
        if (reason.isEmpty() && followShared(name, bytes, &reason))
            continue;
        all = false;
        if (error)
            *error = u"Fingerprint-Datei %1 nicht übernommen: %2"_s.arg(name, reason);
    }
    return all;
}

int SharedTemplateFiles::pending() const
{
    return int(readPending().size());
}

bool SharedTemplateFiles::isPending(const QString &name, qint32 serial) const
{
    for (const Pending &p : readPending())
        if (p.name == name && p.serial == serial)
            return true;
    return false;
}

void SharedTemplateFiles::retryPending()
{
    QList<Pending> list = readPending();
    if (list.isEmpty())
        return;
    QList<Pending> left;
    for (const Pending &p : std::as_const(list)) {
        UF_STATUS ignored = UF_OK;
        removeLocally(p.name, p.serial, &ignored);
        const ShareResult result = change(p.name, 0, [&](qint32 db, bool *changed) {
            const UF_STATUS status = UFD_RemoveDataBySerial(db, p.serial);
            *changed = status == UF_OK;
            return status == UF_ERR_NOT_FOUND ? UF_OK : status;
        });
        if (result.ok())
            continue;
        left.append(p);
        m_lastError = result.error;
    }
    if (left.isEmpty())
        m_lastError.clear();
    // Removals noted meanwhile stay too.
    QList<Pending> now = readPending();
    now.removeIf([&](const Pending &p) {
        for (const Pending &done : std::as_const(list))
            if (done.name == p.name && done.serial == p.serial)
                return !std::any_of(left.begin(), left.end(), [&](const Pending &l) {
                    return l.name == p.name && l.serial == p.serial;
                });
        return false;
    });
    writePending(now, nullptr);
    reportPending();
}

QList<SharedTemplateFiles::Pending> SharedTemplateFiles::readPending() const
{
    QString ignored;
    const QByteArray bytes = readWhole(m_pendingFile, &ignored);
    QList<Pending> list;
    for (const QByteArray &line : bytes.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        bool ok = false;
        const qint32 serial = fields.size() >= 2 ? fields[1].toInt(&ok) : 0;
        if (!ok)
            continue;
        list.append({QString::fromUtf8(fields[0]), serial,
                     fields.size() > 2 ? QString::fromUtf8(fields[2]) : QString()});
    }
    return list;
}

bool SharedTemplateFiles::writePending(const QList<Pending> &list, QString *error)
{
    QByteArray bytes;
    for (const Pending &p : list) {
        QString user = p.userId;
        user.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
        bytes +=
            p.name.toUtf8() + '\t' + QByteArray::number(p.serial) + '\t' + user.toUtf8() + "\r\n";
    }
    if (bytes.isEmpty() && !QFile::exists(m_pendingFile))
        return true;
    return platform::writeFileAtomically(m_pendingFile, bytes, error);
}

void SharedTemplateFiles::reportPending()
{
    // The removal may run off the window's thread; the timer and the listeners live on it.
    QMetaObject::invokeMethod(this, [this] {
        const int count = pending();
        if (count > 0)
            m_retry.start();
        else
            m_retry.stop();
        Q_EMIT pendingChanged(count, m_lastError);
    });
}

QString pendingRemovalsMessage(int count, const QString &lastError)
{
    if (count <= 0)
        return {};
    const QString waiting = count == 1 ? u"1 Fingerabdruck-Löschung wartet"_s
                                       : u"%1 Fingerabdruck-Löschungen warten"_s.arg(count);
    return lastError.isEmpty() ? waiting + u" auf die gemeinsame Fingerprint-Datei"_s
                               : waiting + u": "_s + lastError;
}

} // namespace fingerprint
