#pragma once

#include <QString>

#include <optional>

namespace platform {

// Private-profile INI access with the Windows semantics the station's peers rely on:
// section and key names without regard to case, the first match wins, CR, LF or CR LF line
// ends, blanks around names and values trimmed, values of at most 1023 characters cut at the
// first NUL. Files are Windows-1252. `file` is a Windows path (mapped through hostPath) or
// a host path.
inline constexpr int IniValueLimit = 1023;

QString readIni(const QString &file, const QString &section, const QString &key,
                const QString &defaultValue);

// The value as stored (blanks trimmed, one pair of surrounding quotes removed, cut at the first
// NUL) without the length limit; nothing when the file, the section or the key is missing.
std::optional<QString> findIniValue(const QString &file, const QString &section,
                                    const QString &key);

// Replaces the value in place and keeps every other byte of the file; creates the section at
// the end, or the file, when missing. New lines end in CR LF. Returns false when the file
// could not be written (the old content stays) or when a name or the value would break the
// file's structure (empty or line-breaking names, '=' in a key, a line break in the value);
// `error` then says why ("<file>: <reason>").
bool writeIni(const QString &file, const QString &section, const QString &key, const QString &value,
              QString *error = nullptr);

// The blanks the reader trims around names and values (blank, tab, vertical tab, form feed; not
// the no-break space or other spacing a value may hold) taken off both ends.
QString trimIniBlanks(const QString &text);

} // namespace platform
