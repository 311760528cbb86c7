#include "platform/InstanceLock.h"

#include "platform/DurableFile.h"
#include "platform/WinPath.h"

#include <QFile>

#include <QDir>
#include <QCryptographicHash>
#include <QLockFile>
#include <QFileInfo>

#include <cerrno>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// The user's own runtime folder when it is one (ours, closed to others); else the data
// folder. Never a fixed name in the shared temporary folder, where another local user could
// create the lock first and keep the station from starting.
QString lockFolder()
{
#ifndef Q_OS_WIN
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QFileInfo info(runtime);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        if (info.isDir() && info.ownerId() == ::getuid() && !(info.permissions() & others))
            return info.absoluteFilePath();
    }
#endif
    const QString folder = dataPath();
    makeFolder(folder);
    return QDir(folder).absolutePath();
}

} // namespace

InstanceLock::InstanceLock(const QString &name)
{
    QString safeName = name;
    safeName.replace(u'/', u'_');
    safeName.replace(u'\\', u'_');
    m_lock = std::make_unique<QLockFile>(lockFolder() + u'/' + safeName + u".lock"_s);
    // The lock lives as long as the program; only a dead owner makes it stale, never its age.
    m_lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock()
{
    if (m_lock->isLocked())
        return true;
    if (!m_lock->tryLock(0))
        return false;
    if (isInDataFolder(m_lock->fileName()))
        QFile::setPermissions(m_lock->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool InstanceLock::tryLock(QString *error)
{
    if (error)
        error->clear();
    if (tryLock())
        return true;
    if (m_lock->error() == QLockFile::LockFailedError)
        return false;
    // The lock file says no more than "permission" or "unknown": a file of our own writer in
    // the same folder brings the system's reason.
    const QString folder = QFileInfo(m_lock->fileName()).absolutePath();
    QString why;
    const QString probe = m_lock->fileName() + u".probe"_s;
    // About what a lock file holds, so that a disk with no room for it fails here too.
    if (roomFor(probe, 1024, &why)) {
        why = m_lock->error() == QLockFile::PermissionError ? systemErrorText(EACCES)
                                                            : u"unbekannter Fehler"_s;
    } else {
        const qsizetype reason = why.lastIndexOf(u": "_s);
        if (reason >= 0)
            why = why.mid(reason + 2);
    }
    if (error)
        *error = u"Sperrdatei im Ordner %1 kann nicht angelegt werden: %2"_s.arg(
            QDir::toNativeSeparators(folder), why);
    return false;
}

QString InstanceLock::fileName() const
{
    return m_lock->fileName();
}

QString stationInstanceName()
{
    const QByteArray hash =
        QCryptographicHash::hash(tarveloRoot().toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("tarvelo_cl-") + QString::fromLatin1(hash.toHex().left(12));
}

} // namespace platform
