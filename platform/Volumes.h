#pragma once

#include <QList>
#include <QString>

namespace platform {

// A drive the settings page offers: the station's drive c: first, then the mounted volumes of
// this machine. `folder` is what a folder setting holds for the drive's top ("c:\" or the
// volume's mount point).
struct Volume {
    QString caption;
    QString folder;
};

QList<Volume> mountedVolumes();

// The `folder` of the drive that holds `path` (a "c:\" path or a host path); empty when none does.
QString volumeOf(const QString &path);

// Whether the top folder of a drive can be listed now (a medium in it, connected, readable).
bool volumeReadable(const QString &folder);

} // namespace platform
