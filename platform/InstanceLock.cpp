#include "platform/InstanceLock.h"

#include "platform/WinPath.h"

#include <QDir>
#include <QCryptographicHash>
#include <QLockFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

QString lockFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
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
