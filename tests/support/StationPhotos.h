#pragma once

#include "tests/support/TempRoot.h"

#include <QDir>
#include <QString>

namespace testsupport {

// The station's photo folder c:\fotos under `root`: the station names it, the test looks at its
// files on the host.
class StationPhotos {
public:
    explicit StationPhotos(const TempRoot &root) : m_host(root.root() + QStringLiteral("/fotos"))
    {
        QDir().mkpath(m_host);
    }
    QString path() const { return m_host; }
    static QString station() { return QStringLiteral("c:\\fotos"); }

private:
    QString m_host;
};

} // namespace testsupport
