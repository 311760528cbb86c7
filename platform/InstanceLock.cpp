#include "platform/InstanceLock.h"

#include "platform/WinPath.h"

#include <QDir>
#include <QCryptographicHash>
#include <QLockFile>
#include <QFileInfo>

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
    QDir().mkpath(folder);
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
    return m_lock->tryLock(0);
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
