/*
 * Compares, merges and marks the branch settings file as raw Windows-1252 INI bytes. Two readers
 * parse the bytes. readIni keeps only the section names and the first [clients] OASIS value, for
 * the query and missing-section checks. readKeyed, built on splitLines and sectionOf, merges
 * repeated sections and keeps each key's first value, for the key-by-key checks. uploadFile passes
 * the server's reply through branchFileFromReply, iniFileProblem and incompleteParts before
 * withServerClients splices the server's [clients] into the local bytes. The upload and warning
 * marks are separate files beside the branch file: writeFileAtomically writes them and removeMark
 * deletes them, and a file that is not there already counts as removed.
 */
#include "app/BranchSettingsSync.h"

#include "app/BranchFileTransfer.h"
#include "coding/LeadingNumber.h"
#include "platform/Cp1252.h"
#include "platform/DurableFile.h"

#include <QFile>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace branchsettings {

namespace {

struct IniText {
    QStringList sections; // in file order, as written
    QString oasis;        // [clients] OASIS, the first one
    // Kept apart from oasis so that an OASIS line with an empty value still counts as present.
    bool hasOasis = false;
};

// Lines end at CR or LF: the download's doubled CRs are line ends as the INI reader takes them.
IniText readIni(const QByteArray &bytes)
{
    IniText ini;
    QString section;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const QString line = platform::fromCp1252(bytes.sliced(start, end - start)).trimmed();
        // This steps over one terminator only, so the LF of a CR LF reads as an empty line; that
        // line has no "=" and is passed over.
        start = end + 1;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // A header needs at least one character between its brackets. A "[]", or a "[" without
            // "]", leaves the current section as it was, and the line is skipped all the same.
            if (close > 1) {
                section = line.sliced(1, close - 1).trimmed();
                ini.sections.append(section);
            }
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Only the first OASIS in a [clients] section counts; later ones, even in a second
        // [clients] section, are passed over. A line that starts with "=" has no key.
        if (equals <= 0 || ini.hasOasis || section.compare(u"clients"_s, Qt::CaseInsensitive) != 0)
            continue;
        if (line.left(equals).trimmed().compare(u"OASIS"_s, Qt::CaseInsensitive) == 0) {
            ini.hasOasis = true;
            ini.oasis = line.mid(equals + 1).trimmed();
        }
    }
    return ini;
}

struct Line {
    QByteArray text; // without its line end
    QByteArray end;  // CR LF, CR, LF, or nothing at the end of the file
};

// Unlike readIni, this keeps each line's own end so that withServerClients can write untouched
// lines back byte for byte, and CR LF counts as one end. For example, "a\r\nb" gives ("a", CR LF)
// and ("b", nothing), while empty input gives no lines.
QList<Line> splitLines(const QByteArray &bytes)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        qsizetype next = end;
        if (next < bytes.size())
            next +=
                bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n' ? 2 : 1;
        lines.append({bytes.sliced(start, end - start), bytes.sliced(end, next - end)});
        start = next;
    }
    return lines;
}

// The section a header line opens, or nothing for any other line.
std::optional<QString> sectionOf(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.startsWith('['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(']');
    // An empty "[]" is no header: readKeyed then sees a line without "=" and skips it.
    if (close <= 1)
        return std::nullopt;
    return platform::fromCp1252(trimmed.sliced(1, close - 1)).trimmed();
}

bool isClients(const std::optional<QString> &section)
{
    return section && section->compare(u"clients"_s, Qt::CaseInsensitive) == 0;
}

// Each section's keys with the value of their first line; a section written twice is one.
struct KeyedSection {
    QString name;
    QList<std::pair<QString, QString>> entries;
};

struct KeyedIni {
    QList<KeyedSection> sections;
    QString last; // the section the file ends in
};

// The comparison ignores case, so [Clients] and [clients] are one section; the result is -1 when
// the section is absent.
qsizetype indexOfSection(const QList<KeyedSection> &sections, const QString &name)
{
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (sections.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const QString *valueOf(const KeyedSection &section, const QString &key)
{
    for (const auto &[name, value] : section.entries) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return &value;
    }
    return nullptr;
}

KeyedIni readKeyed(const QByteArray &bytes)
{
    KeyedIni ini;
    // The index stays -1 until the first header, so keys above it belong to no section and are
    // dropped.
    qsizetype current = -1;
    for (const Line &line : splitLines(bytes)) {
        if (const std::optional<QString> section = sectionOf(line.text)) {
            // This holds the header as last written, even when it reopens a section seen earlier.
            ini.last = *section;
            current = indexOfSection(ini.sections, *section);
            if (current < 0) {
                ini.sections.append({*section, {}});
                current = ini.sections.size() - 1;
            }
            continue;
        }
        const QByteArray text = line.text.trimmed();
        const qsizetype equals = text.indexOf('=');
        // Comment lines starting with ";" and lines without a key before "=" are skipped.
        if (current < 0 || equals <= 0 || text.startsWith(';'))
            continue;
        KeyedSection &section = ini.sections[current];
        const QString key = platform::fromCp1252(text.left(equals)).trimmed();
        // The first value of a key wins; repeating the key, here or in a reopened section, changes
        // nothing.
        if (!key.isEmpty() && !valueOf(section, key))
            section.entries.append({key, platform::fromCp1252(text.mid(equals + 1)).trimmed()});
    }
    return ini;
}

// Up to three names, then how many more.
QString someOf(const QStringList &names)
{
    // For example, the names a, b, c and d give "a, b, c und 1 weitere".
    QString text = names.mid(0, 3).join(u", "_s);
    if (names.size() > 3)
        text += u" und %1 weitere"_s.arg(names.size() - 3);
    return text;
}

bool queryOn(const IniText &ini)
{
    // The query counts as on only when [clients] has an OASIS line and its leading number is
    // exactly 1.
    return ini.hasOasis && coding::leadingNumber(ini.oasis) == 1.0;
}

bool removeMark(const QString &file, QString *error)
{
    // A mark that is not there counts as cleared. The error is written only on failure, so the
    // pointer must then be non-null.
    if (!QFile::exists(file) || QFile::remove(file))
        return true;
    *error = u"Datei %1 kann nicht gelöscht werden"_s.arg(file);
    return false;
}

} // namespace

QString uploadMarkFile(const QString &branchHostFile)
{
    return branchHostFile + u".upload"_s;
}

bool uploadPending(const QString &branchHostFile)
{
    return QFile::exists(uploadMarkFile(branchHostFile));
}

bool markUploadPending(const QString &branchHostFile, const QDateTime &when, QString *error)
{
    // The date format yields only digits, dots, a blank and colons, so toLatin1 loses nothing.
    const QByteArray text =
        "Upload ausstehend seit " + when.toString(u"dd.MM.yyyy HH:mm:ss"_s).toLatin1() + "\r\n";
    return platform::writeFileAtomically(uploadMarkFile(branchHostFile), text, error);
}

bool clearUploadPending(const QString &branchHostFile, QString *error)
{
    return removeMark(uploadMarkFile(branchHostFile), error);
}

QString uploadPendingNotice(const QString &why, const QString &markError)
{
    QString text = u"Einstellungen warten auf den Server (Upload gescheitert"_s;
    if (!why.isEmpty())
        text += u": "_s + why;
    text += u"), sie werden erneut gesendet"_s;
    if (!markError.isEmpty())
        text += u". Achtung: die Markierung ist nicht gespeichert ("_s + markError +
                u"), nach einem Neustart gelten die Einstellungen des Servers"_s;
    return text;
}

bool uploadAccepted(int status, bool complete, const QByteArray &body)
{
    // The body must be exactly "OK": a trailing line end or any other text does not count as
    // acceptance, even with status 200.
    return complete && status >= 200 && status < 300 && body == "OK";
}

QString incompleteNotice(const QStringList &parts)
{
    return IncompleteMessage + u" ("_s + parts.join(u"; "_s) + u')';
}

QStringList missingSections(const QByteArray &localFile, const QByteArray &downloaded)
{
    // A blank local file leaves nothing to miss.
    if (localFile.trimmed().isEmpty())
        return {};
    const IniText before = readIni(localFile);
    const IniText after = readIni(downloaded);
    QStringList missing;
    for (const QString &section : before.sections) {
        const bool kept = std::any_of(after.sections.begin(), after.sections.end(),
                                      [&section](const QString &other) {
                                          return other.compare(section, Qt::CaseInsensitive) == 0;
                                      });
        // A section the local file repeats is named once, in its first spelling.
        if (!kept && !missing.contains(section, Qt::CaseInsensitive))
            missing.append(section);
    }
    return missing;
}

QStringList incompleteParts(const QByteArray &localFile, const QByteArray &downloaded, KeysOf keys)
{
    QStringList parts;
    if (const QStringList missing = missingSections(localFile, downloaded); !missing.isEmpty())
        parts.append(u"ohne Abschnitt ["_s + missing.join(u"], ["_s) + u']');
    // An empty local file yields no parts at all, since missingSections gave none either.
    if (localFile.trimmed().isEmpty())
        return parts;
    const KeyedIni before = readKeyed(localFile);
    const KeyedIni after = readKeyed(downloaded);
    for (const KeyedSection &own : before.sections) {
        // A section followed by another header came whole; a reply cut on its way ends inside
        // its last one. [clients] is the head office's and is held to its keys wherever it is.
        const bool last = keys == KeysOf::ClientsAndLastSection &&
                          own.name.compare(after.last, Qt::CaseInsensitive) == 0;
        const qsizetype theirs = indexOfSection(after.sections, own.name);
        // A section absent from the download was already named through missingSections. Other
        // sections are compared key by key only when they are [clients] or the download's last
        // one. For example, a download whose headers run [clients], [settings] ends in settings,
        // so with the default KeysOf both sections are compared.
        if (theirs < 0 || (!last && !isClients(own.name)))
            continue;
        QStringList lacking;
        QStringList emptied;
        for (const auto &[key, value] : own.entries) {
            const QString *served = valueOf(after.sections.at(theirs), key);
            if (!served)
                lacking.append(key);
            else if (served->isEmpty() && !value.isEmpty())
                emptied.append(key);
        }
        if (!lacking.isEmpty())
            parts.append(u"[%1] ohne %2"_s.arg(own.name, someOf(lacking)));
        if (!emptied.isEmpty())
            parts.append(u"[%1] leer: %2"_s.arg(own.name, someOf(emptied)));
    }
    return parts;
}

QStringList incompletePartsFor(const QString &branchHostFile, const QString &backupHostFile,
                               const QByteArray &downloaded)
{
    // This reads the branch file when it exists, else the backup. A file that cannot be opened
    // yields no parts, as a complete download would, and the default KeysOf applies.
    QFile local(QFile::exists(branchHostFile) ? branchHostFile : backupHostFile);
    if (!local.open(QIODevice::ReadOnly))
        return {};
    return incompleteParts(local.readAll(), downloaded);
}

bool switchesQueryOff(const QByteArray &localFile, const QByteArray &downloaded)
{
    return queryOn(readIni(localFile)) && !queryOn(readIni(downloaded));
}

QString downloadWarning(const QByteArray &localFile, const QByteArray &downloaded)
{
    // Without a local file there is nothing to warn about, whatever the download holds.
    if (localFile.trimmed().isEmpty())
        return {};
    const IniText before = readIni(localFile);
    const IniText after = readIni(downloaded);
    const QStringList missing = missingSections(localFile, downloaded);
    QStringList parts;
    if (queryOn(before) && !queryOn(after))
        parts.append(u"Abfrage des Sperrregisters ist laut Server ausgeschaltet"_s);
    if (!missing.isEmpty())
        parts.append(u"Einstellungen des Servers ohne Abschnitt "_s + u'[' +
                     missing.join(u"], ["_s) + u']');
    if (parts.isEmpty())
        return {};
    return u"Achtung: "_s + parts.join(u"; "_s);
}

QString downloadWarningFor(const QString &branchHostFile, const QString &backupHostFile,
                           const QByteArray &downloaded)
{
    QFile local(QFile::exists(branchHostFile) ? branchHostFile : backupHostFile);
    if (!local.open(QIODevice::ReadOnly))
        return {};
    return downloadWarning(local.readAll(), downloaded);
}

QByteArray withServerClients(const QByteArray &localFile, const QByteArray &serverFile)
{
    QByteArray clients;
    bool inClients = false;
    // The first pass gathers every [clients] line of the server's file, trimmed and with blank
    // lines dropped, under one lowercase header. Several [clients] sections on the server
    // therefore become one.
    for (const Line &line : splitLines(serverFile)) {
        if (const std::optional<QString> section = sectionOf(line.text)) {
            inClients = isClients(section);
            if (inClients && clients.isEmpty())
                clients = "[clients]\r\n";
            continue;
        }
        if (inClients && !line.text.trimmed().isEmpty())
            clients += line.text.trimmed() + "\r\n";
    }
    if (clients.isEmpty())
        return localFile;

    QByteArray merged;
    bool placed = false;
    inClients = false;
    // The second pass copies the local file without any of its [clients] sections (header, keys
    // and comments alike) and puts the gathered block where the first of them stood.
    for (const Line &line : splitLines(localFile)) {
        if (const std::optional<QString> section = sectionOf(line.text)) {
            inClients = isClients(section);
            if (inClients && !placed) {
                merged += clients;
                placed = true;
            }
        }
        if (!inClients)
            merged += line.text + (line.end.isEmpty() ? "\r\n"_ba : line.end);
    }
    // When the local file has no [clients], the server's block goes at the end.
    if (!placed)
        merged += clients;
    return merged;
}

UploadFile uploadFile(const QByteArray &localFile, bool complete, int status,
                      const QByteArray &body, const QString &transferError)
{
    UploadFile up;
    // The checks run in this order: the transfer itself, then 404, then the status, then the
    // file's form, then its [clients] keys.
    if (!complete) {
        up.why = transferError.isEmpty() ? u"keine Antwort vom Server"_s : transferError;
        return up;
    }
    if (status == 404) {
        // Without a server file there is no [clients] to keep, so the local bytes go up unmerged.
        up.ok = true;
        up.file = localFile;
        return up;
    }
    if (status < 200 || status >= 300) {
        up.why = u"Server antwortet mit Status %1"_s.arg(status);
        return up;
    }
    // The reply is decoded into file bytes and must be an INI file with [settings] or [clients]
    // before any of its contents count.
    const QByteArray server = branchfile::branchFileFromReply(body);
    if (const QString problem = branchfile::iniFileProblem(server, {u"settings"_s, u"clients"_s});
        !problem.isEmpty()) {
        up.why = u"Einstellungen des Servers nicht verwendbar: "_s + problem;
        return up;
    }
    // The server's [settings] are older than the ones going up: only its [clients] count.
    if (const QStringList parts = incompleteParts(localFile, server, KeysOf::Clients);
        !parts.isEmpty()) {
        up.why = u"Einstellungen des Servers unvollständig ("_s + parts.join(u"; "_s) + u')';
        return up;
    }
    up.ok = true;
    up.file = withServerClients(localFile, server);
    return up;
}

QString warningFile(const QString &branchHostFile)
{
    return branchHostFile + u".hinweis"_s;
}

bool storeWarning(const QString &branchHostFile, const QString &text, QString *error)
{
    // The warning is stored in Windows-1252 with a CR LF end, which storedWarning trims off again.
    return platform::writeFileAtomically(warningFile(branchHostFile),
                                         platform::toCp1252(text) + "\r\n", error);
}

QString storedWarning(const QString &branchHostFile)
{
    QFile file(warningFile(branchHostFile));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing or unreadable file gives an empty string, meaning no warning is pending.
    return platform::fromCp1252(file.readAll()).trimmed();
}

bool clearWarning(const QString &branchHostFile, QString *error)
{
    return removeMark(warningFile(branchHostFile), error);
}

} // namespace branchsettings
