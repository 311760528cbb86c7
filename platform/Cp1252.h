#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Windows-1252, the ANSI code page of the station's shared files. Bytes 0x81, 0x8D, 0x8F,
// 0x90 and 0x9D are undefined there; they decode to the control character of the same code
// and encode back, so every byte round-trips.
QString fromCp1252(const QByteArray &bytes);

// Characters the code page cannot hold become '?' (as the system's conversion does);
// *ok is set to false when that happened.
QByteArray toCp1252(const QString &text, bool *ok = nullptr);

// The byte code of one character, or -1 when the code page cannot hold it.
int cp1252Code(QChar c);
QChar cp1252Char(unsigned char code);

} // namespace platform
