#include "platform/Volumes.h"

#include "platform/WinPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

const QString DriveC = u"c:\\"_s;

// Kernel and runtime file systems hold no folders a station keeps photos or fingerprints in.
bool systemMount(const QString &root)
{
    for (const QString &prefix : {u"/proc"_s, u"/sys"_s, u"/dev"_s, u"/run"_s, u"/snap"_s}) {
        // The added '/' keeps a root such as /devices from matching the /dev prefix, while
        // /dev/pts still does.
        if (root == prefix || root.startsWith(prefix + u'/'))
            return true;
    }
    return false;
}

bool isDriveCPath(const QString &path)
{
    return path.size() >= 2 && path.at(0).toLower() == u'c' && path.at(1) == u':';
}

} // namespace

QList<Volume> mountedVolumes()
{
    // The c: entry leads even when no mount qualifies, so the list is never empty.
    QList<Volume> volumes{{u"c:"_s, DriveC}};
    for (const QStorageInfo &storage : QStorageInfo::mountedVolumes()) {
        if (!storage.isValid() || !storage.isReady())
            continue;
        const QString root = storage.rootPath();
        if (systemMount(root))
            continue;
        const QString name = storage.displayName();
        volumes.append(
            {name.isEmpty() || name == root ? root : root + u" ["_s + name + u']', root});
    }
    return volumes;
}

QString volumeOf(const QString &path)
{
    if (path.isEmpty())
        return {};
    if (isDriveCPath(path))
        return DriveC;
    QString best;
    for (const Volume &volume : mountedVolumes()) {
        const QString &root = volume.folder;
        if (root == DriveC)
            continue;
        // A root ending in '/', such as "/", matches by prefix. Otherwise the path must equal the
        // root or continue with '/', so /media/usb2/x is not inside /media/usb.
        const bool inside = root.endsWith(u'/') ? path.startsWith(root)
                                                : path == root || path.startsWith(root + u'/');
        // The longest match wins: for /media/usb/a both "/" and "/media/usb" match, and
        // "/media/usb" is kept.
        if (inside && root.size() > best.size())
            best = root;
    }
    return best;
}

bool volumeReadable(const QString &folder)
{
    const QFileInfo info(hostPath(folder));
    return info.isDir() && info.isReadable() && QDir(info.absoluteFilePath()).exists();
}

} // namespace platform
