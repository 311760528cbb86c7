#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The branch settings file on its way to the central server and back. The upload sends the
// file's lines after the branch identifier, the first after ";", the others after ","; the
// server serves them back joined by ",". Inside a line every character that would change that
// framing or the request (",", ";", "+", "%", "&", "#", blanks, control characters, bytes of
// 0x80 and above) travels percent-encoded, and the download decodes the same way, so that every
// value comes back as it was saved.
namespace branchfile {

// The message line when a settings download was refused: %1 the file, %2 why.
inline const QString UnusableMessage = QStringLiteral(
    "Daten des Servers (%1) nicht verwendbar: %2. Die gespeicherten Einstellungen bleiben.");

// One line of the file (Windows-1252) as the upload carries it.
QByteArray encodeLine(const QString &line);

// The lines part of the upload query for the file's bytes: every line longer than 3
// characters, the first after ";", each further one after ",". Empty when no line qualifies.
QByteArray uploadLines(const QByteArray &fileBytes);

// The server's reply turned back into the file: each ","-separated line decoded and followed
// by two carriage returns (which the INI reader takes as line ends), one CR LF at the end.
// Percent-codes of control characters stay as they are: they would break a line in two.
QByteArray branchFileFromReply(const QByteArray &reply);

// Why `text` is not an INI file holding at least one of `sections` (without regard to case):
// a line that is neither a section header, a "key=value" line nor a comment, or no such
// section at all. Empty when it is one.
QString iniFileProblem(const QByteArray &text, const QStringList &sections);

} // namespace branchfile
