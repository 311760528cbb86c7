#pragma once

#include <QByteArray>
#include <QString>

// Writes whose loss or half-done state would cost the station its data.
namespace platform {

// Replaces `hostFile` with `bytes` in one step: the bytes go to a file beside it, reach the disk,
// and only then take the old file's place, so a reader sees either the old or the new file and
// never none. The folder is created when missing. False with `error` when nothing was replaced.
bool writeFileAtomically(const QString &hostFile, const QByteArray &bytes,
                         QString *error = nullptr);

// Copies `fromHostFile` over `toHostFile` in the same one step; false when the source cannot be
// read or the target not replaced (the old target then stays).
bool copyFileAtomically(const QString &fromHostFile, const QString &toHostFile,
                        QString *error = nullptr);

// Appends one whole line (`line` without its end; CR LF is added) with a single write and waits
// until it is on the disk. When the file's last line was left without its end (a full disk or a
// power cut during an earlier append), that line is ended first, in the same write, so that
// two entries are never glued together. The folder is created when missing.
bool appendWholeLine(const QString &hostFile, const QByteArray &line, QString *error = nullptr);

} // namespace platform
