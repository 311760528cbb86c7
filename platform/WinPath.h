#pragma once

#include <QString>

namespace platform {

// The station's data folder as the rest of the program names it.
inline constexpr char16_t DataFolder[] = u"c:\\ProgramData\\Vantro\\tarvelo\\";

// The folder that stands in for drive c: ($TARVELO_ROOT, else ~/.local/share/tarvelo/c).
QString tarveloRoot();

// Maps a Windows path ("c:\ProgramData\...") to the host: the drive becomes tarveloRoot(),
// backslashes become slashes and each component is matched case-insensitively against what
// exists, as Windows does; components that do not exist keep the case written.
// A path that is not a c: path is returned unchanged.
QString hostPath(const QString &windowsPath);

// hostPath(DataFolder + name).
QString dataPath(const QString &name = {});

} // namespace platform
