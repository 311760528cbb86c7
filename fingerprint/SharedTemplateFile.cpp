#include "fingerprint/SharedTemplateFile.h"

#include "platform/Clock.h"
#include "platform/DurableFile.h"
#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QRandomGenerator>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace fingerprint {

namespace {

// The lock file beside a shared file: whoever created it may change the file. It names the
// station that holds it, for whoever finds it left behind, and carries a token of this taking, so
// that a station gives back only its own lock.
class LockFile {
public:
    enum class Outcome { Taken, Held, Failed };

    explicit LockFile(const QString &path) : m_path(path), m_native(QFile::encodeName(path)) {}
    ~LockFile() { release(); }
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;

    // Waits up to `waitMs` for another station's lock and breaks one older than `staleMs` (by the
    // station's clock). Any failure other than an existing lock ends the wait at once, with the
    // system's reason in `error`.
    Outcome acquire(int waitMs, int staleMs, QString *error)
    {
        const QDeadlineTimer deadline(waitMs);
        for (;;) {
            const int created = create();
            if (created == 0)
                return Outcome::Taken;
            if (created != EEXIST)
                return failed(created, error);
            struct stat present {};
            if (::stat(m_native.constData(), &present) != 0) {
                if (errno != ENOENT)
                    return failed(errno, error);
                // Given back just now: take it at once.
                if (deadline.hasExpired())
                    return Outcome::Held;
                continue;
            }
            const qint64 modifiedMs =
                qint64(present.st_mtim.tv_sec) * 1000 + present.st_mtim.tv_nsec / 1000000;
            if (platform::clock().now().toMSecsSinceEpoch() - modifiedMs > staleMs) {
                const int broken = breakStale(present);
                if (broken == 0)
                    continue; // gone: take it
                if (broken != ENOENT)
                    return failed(broken, error);
                // Another station was quicker; its lock counts like any other.
            }
            if (deadline.hasExpired())
                return Outcome::Held;
            QThread::msleep(50);
        }
    }

private:
    Outcome failed(int errorNumber, QString *error) const
    {
        *error = platform::systemErrorText(errorNumber);
        return Outcome::Failed;
    }

    // 0 when this station made the lock file, else the system's error number.
    int create()
    {
        const int fd = ::open(m_native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return errno;
        m_content = QSysInfo::machineHostName().toUtf8() + ' ' +
                    QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "\r\n";
        const ssize_t written = ::write(fd, m_content.constData(), size_t(m_content.size()));
        const int writeError = written < 0 ? errno : ENOSPC;
        ::close(fd);
        if (written != ssize_t(m_content.size())) {
            ::unlink(m_native.constData());
            return writeError;
        }
        m_owned = true;
        return 0;
    }

    // Takes a stale lock away so that of two stations breaking it at once only one succeeds:
    // the lock is renamed aside, and only when what was renamed is the very file judged stale is
    // it removed. A fresh lock that another station made in between goes back in its place.
    // 0 when the stale lock is gone, ENOENT when another station moved it first, else the
    // system's error.
    int breakStale(const struct stat &judged)
    {
        const QByteArray aside =
            m_native + ".alt." + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        if (::rename(m_native.constData(), aside.constData()) != 0)
            return errno;
        struct stat moved {};
        const bool same = ::stat(aside.constData(), &moved) == 0 && moved.st_dev == judged.st_dev &&
                          moved.st_ino == judged.st_ino &&
                          moved.st_mtim.tv_sec == judged.st_mtim.tv_sec &&
                          moved.st_mtim.tv_nsec == judged.st_mtim.tv_nsec;
        if (!same)
            (void)::link(aside.constData(), m_native.constData());
        ::unlink(aside.constData());
        return same ? 0 : ENOENT;
    }

    void release()
    {
        if (!m_owned)
            return;
        m_owned = false;
        // Only this station's own lock goes: one that took its place stays.
        QFile file(m_path);
        if (file.open(QIODevice::ReadOnly) && file.readAll() == m_content) {
            file.close();
            ::unlink(m_native.constData());
        }
    }

    QString m_path;
    QByteArray m_native;
    QByteArray m_content;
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
    connect(&m_retry, &QTimer::timeout, this, &SharedTemplateFiles::retryPendingInBackground);
}

SharedTemplateFiles::~SharedTemplateFiles()
{
    if (m_retryWorker.joinable())
        m_retryWorker.join();
}

void SharedTemplateFiles::retryPendingInBackground()
{
    if (m_retrying.exchange(true))
        return;
    if (m_retryWorker.joinable())
        m_retryWorker.join(); // the last one, ended already
    m_retryWorker = std::thread([this] {
        retryPending();
        m_retrying = false;
    });
}

QString SharedTemplateFiles::shared() const
{
    const std::lock_guard lock(m_foldersMutex);
    return m_shared;
}

QString SharedTemplateFiles::sharedFolder() const
{
    return shared();
}

QString SharedTemplateFiles::localFolder() const
{
    const std::lock_guard lock(m_foldersMutex);
    return m_local;
}

bool SharedTemplateFiles::appliesTo(const Pending &p, const QString &shared)
{
    return p.folder.isEmpty() || p.folder == shared;
}

bool SharedTemplateFiles::samePending(const Pending &a, const Pending &b)
{
    return a.name == b.name && a.serial == b.serial && a.folder == b.folder;
}

void SharedTemplateFiles::setFolders(const QString &sharedFolder, const QString &localFolder)
{
    const std::lock_guard lock(m_mutex);
    if (sharedFolder != m_shared || localFolder != m_local)
        m_copied.clear();
    const std::lock_guard folders(m_foldersMutex);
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

bool SharedTemplateFiles::folderIsThere(const QString &folder)
{
    return QFileInfo(folder).isDir();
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
    return changeIn(m_shared, name, wait, apply);
}

template <typename Apply>
ShareResult SharedTemplateFiles::changeIn(const QString &folder, const QString &name, int wait,
                                          Apply apply)
{
    ShareResult result;
    const QString shared = folder + u'/' + name;
    // A file of another folder than the present one has no local copy here to follow it.
    const bool present = folder == m_shared;
    const QString lockPath = shared + u".lock"_s;
    LockFile lock(lockPath);
    QString reason;
    switch (lock.acquire(wait, StaleLockMs, &reason)) {
    case LockFile::Outcome::Taken:
        break;
    case LockFile::Outcome::Held:
        result.outcome = ShareOutcome::LockHeld;
        result.error = u"%1 wird gerade an einer anderen Station geändert"_s.arg(name);
        return result;
    case LockFile::Outcome::Failed:
        result.error = u"Sperrdatei %1 kann nicht angelegt werden: %2"_s.arg(lockPath, reason);
        return result;
    }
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
    if (present && !followShared(name, after, &reason))
        result.error = u"Lokale Kopie von %1 nicht aktualisiert: %2"_s.arg(name, reason);
    return result;
}

bool SharedTemplateFiles::followShared(const QString &name, const QByteArray &bytes, QString *error)
{
    if (!sameFile(name) && !platform::writeFileAtomically(localPath(name), bytes, error))
        return false;
    for (const Pending &p : readPending()) {
        if (p.name == name && appliesTo(p, m_shared)) {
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
    const std::lock_guard lock(m_mutex);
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
    const std::lock_guard lock(m_mutex);
    // Noted first, so that neither a failure nor a power cut brings the fingerprint back.
    QList<Pending> list = readPending();
    QString reason;
    list.append({name, serial, userId, m_shared});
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
        const Pending done{name, serial, userId, m_shared};
        now.removeIf([&](const Pending &p) { return samePending(p, done); });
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
    const std::lock_guard lock(m_mutex);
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
    // The list is replaced whole on every change, so it is read without waiting for one.
    return int(readPending().size());
}

bool SharedTemplateFiles::isPending(const QString &name, qint32 serial) const
{
    const QString folder = shared();
    for (const Pending &p : readPending())
        if (p.name == name && p.serial == serial && appliesTo(p, folder))
            return true;
    return false;
}

void SharedTemplateFiles::retryPending()
{
    const std::lock_guard lock(m_mutex);
    QList<Pending> list = readPending();
    if (list.isEmpty())
        return;
    QList<Pending> left;
    for (const Pending &p : std::as_const(list)) {
        const bool present = appliesTo(p, m_shared);
        // Noted for another folder (a start without its shared folder): its serial names a
        // record of that folder's file only, which takes it as soon as the folder is back; the
        // present folder's file of the same name is another one.
        if (!present && !folderIsThere(p.folder)) {
            left.append(p);
            m_lastError = u"der gemeinsame Ordner %1 ist nicht erreichbar"_s.arg(p.folder);
            continue;
        }
        if (present) {
            UF_STATUS ignored = UF_OK;
            removeLocally(p.name, p.serial, &ignored);
        }
        const QString folder = present ? m_shared : p.folder;
        const ShareResult result = changeIn(folder, p.name, 0, [&](qint32 db, bool *changed) {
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
            if (samePending(done, p))
                return !std::any_of(left.begin(), left.end(),
                                    [&](const Pending &l) { return samePending(l, p); });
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
                     fields.size() > 2 ? QString::fromUtf8(fields[2]) : QString(),
                     fields.size() > 3 ? QString::fromUtf8(fields[3]) : QString()});
    }
    return list;
}

bool SharedTemplateFiles::writePending(const QList<Pending> &list, QString *error)
{
    QByteArray bytes;
    for (const Pending &p : list) {
        QString user = p.userId;
        user.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
        bytes += p.name.toUtf8() + '\t' + QByteArray::number(p.serial) + '\t' + user.toUtf8() +
                 '\t' + p.folder.toUtf8() + "\r\n";
    }
    if (bytes.isEmpty() && !QFile::exists(m_pendingFile))
        return true;
    return platform::writeFileAtomically(m_pendingFile, bytes, error);
}

void SharedTemplateFiles::reportPending()
{
    // The removal may run off the window's thread; the timer and the listeners live on it.
    const int count = pending();
    QMetaObject::invokeMethod(this, [this, count, lastError = m_lastError] {
        if (count > 0)
            m_retry.start();
        else
            m_retry.stop();
        Q_EMIT pendingChanged(count, lastError);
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
