#pragma once

#include <QString>

namespace platform {

// The registry's Run key starts programs at log-in on the station PC. Here the same values are
// mirrored as desktop autostart entries ($XDG_CONFIG_HOME/autostart, default ~/.config/autostart),
// one file per value name, so that the log-in starts what the value names.

QString autostartFolder();
// The entry of a Run value (its file name is the value name, reduced to safe characters).
QString autostartEntryPath(const QString &valueName);

// Writes the entry for a Run value that names an existing program (a "c:\" path); removes the
// entry when the value names nothing that exists (the station's and the installer's way to
// switch their start off). False with the reason when the folder or entry cannot be written.
bool mirrorAutostartValue(const QString &valueName, const QString &command, QString *error);

// Desktop entry text: a program path quoted for Exec= and then escaped as a string value, and a
// string value escaped (backslash, line breaks).
QString desktopExecArgument(const QString &argument);
QString desktopEntryValue(const QString &value);

// Whether a registry key path is the Run key of the current user.
bool isRunKeyPath(const QString &keyPath);

} // namespace platform
