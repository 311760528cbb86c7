/*
 * Reads and writes Windows-style INI files by working on the raw bytes. splitLines cuts the file
 * into lines, and locate walks them to find the section header, the key line and the byte span of
 * its value. The readers decode that span. writeIni splices new bytes into a copy of the file and
 * replaces the file as a whole. Section and key names are cut at NUL, trimmed and passed through
 * the code page on both paths, so a read finds what a write stored.
 */
#include "platform/IniFile.h"

#include "platform/Cp1252.h"
#include "platform/DurableFile.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QDir>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Only blank, tab, vertical tab and form feed count; CR and LF never reach here inside a line
// because splitLines already cut at them.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Only ASCII characters can be blanks, so a no-break space or other Unicode spacing is kept.
bool isBlank(QChar c)
{
    return c.unicode() < 0x80 && isBlank(static_cast<char>(c.unicode()));
}

// A half-open range [begin, end) of byte offsets into the file's bytes.
struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
    bool isEmpty() const { return begin == end; }
};

// For example, bytes " ab " with begin 0 and end 4 give {1, 3}; all-blank input gives an empty
// span where begin equals end.
Span trimmedSpan(const QByteArray &bytes, qsizetype begin, qsizetype end)
{
    while (begin < end && isBlank(bytes.at(begin)))
        ++begin;
    while (end > begin && isBlank(bytes.at(end - 1)))
        --end;
    return {begin, end};
}

QString trimmedName(const QString &name)
{
    return trimIniBlanks(name);
}

} // namespace

QString trimIniBlanks(const QString &name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && isBlank(name.at(begin)))
        ++begin;
    while (end > begin && isBlank(name.at(end - 1)))
        --end;
    return name.mid(begin, end - begin);
}

namespace {

// Everything from the first NUL on is dropped; text without a NUL comes back whole.
QString cutAtNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

// Names and values reach the file through the code page, as the ANSI calls pass them.
QString throughCodePage(const QString &text)
{
    return fromCp1252(toCp1252(text));
}

struct Line {
    qsizetype begin;
    qsizetype end;  // end of the text, before the line break
    qsizetype next; // after the line break
};

// A CR LF pair is one break, and a lone CR or LF is one break each; "a\r\nb\rc" gives {0,1,3},
// {3,4,5}, {5,6,6}. A last line without a break has next equal to end. An empty file gives no
// lines, and a final break adds no empty line.
QList<Line> splitLines(const QByteArray &bytes)
{
    QList<Line> lines;
    const qsizetype size = bytes.size();
    qsizetype begin = 0;
    while (begin < size) {
        qsizetype end = begin;
        while (end < size && bytes.at(end) != '\r' && bytes.at(end) != '\n')
            ++end;
        qsizetype next = end;
        if (next < size) {
            if (bytes.at(next) == '\r' && next + 1 < size && bytes.at(next + 1) == '\n')
                next += 2;
            else
                next += 1;
        }
        lines.append({begin, end, next});
        begin = next;
    }
    return lines;
}

// The bytes are decoded before the case-insensitive comparison, so non-ASCII letters of
// Windows-1252 match too.
bool sameName(const QByteArray &bytes, Span span, const QString &name)
{
    return fromCp1252(bytes.mid(span.begin, span.end - span.begin))
               .compare(name, Qt::CaseInsensitive) == 0;
}

struct Location {
    bool sectionFound = false;
    qsizetype insertAt = -1;       // after the last key line of the section, or its header
    bool insertNeedsBreak = false; // that line ends the file without a line break
    bool keyFound = false;
    Span value; // blanks trimmed; an empty value sits right after the '='
};

// `section` and `key` are trimmed and have passed the code page.
Location locate(const QByteArray &bytes, const QString &section, const QString &key)
{
    Location location;
    bool inSection = false;
    for (const Line &line : splitLines(bytes)) {
        const Span text = trimmedSpan(bytes, line.begin, line.end);
        // A header is a trimmed line that starts with '[' and has a ']' after it; the name lies
        // between the '[' and the last ']'. A "[abc" without ']' falls through and is treated like
        // any other line.
        if (!text.isEmpty() && bytes.at(text.begin) == '[') {
            const qsizetype close = bytes.lastIndexOf(']', text.end - 1);
            if (close > text.begin) {
                if (inSection)
                    break; // later sections of the same name are never looked at
                if (sameName(bytes, trimmedSpan(bytes, text.begin + 1, close), section)) {
                    inSection = true;
                    location.sectionFound = true;
                    // An empty section takes new keys right after its header.
                    location.insertAt = line.next;
                    location.insertNeedsBreak = line.next == line.end;
                }
                continue;
            }
        }
        // Lines outside the wanted section, empty lines and ';' comments are skipped.
        if (!inSection || text.isEmpty() || bytes.at(text.begin) == ';')
            continue;
        qsizetype equals = text.begin;
        while (equals < text.end && bytes.at(equals) != '=')
            ++equals;
        if (equals == text.end)
            continue;
        // Only key lines move the insertion point, so a new key lands after the section's last
        // key, before any trailing comments or blank lines.
        location.insertAt = line.next;
        location.insertNeedsBreak = line.next == line.end;
        if (sameName(bytes, trimmedSpan(bytes, text.begin, equals), key)) {
            location.keyFound = true;
            location.value = trimmedSpan(bytes, equals + 1, text.end);
            // With "key =   " the trimmed value is empty. The span is set right after '=', so
            // writeIni inserts there and the trailing blanks stay after the new value.
            if (location.value.isEmpty())
                location.value = {equals + 1, equals + 1};
            return location;
        }
    }
    return location;
}

// The span was trimmed before the NUL cut, so blanks that stood before a NUL are trimmed again.
// Only a matching pair of quotes is removed: "\"a \"" gives "a ", while "'x\"" stays as it is.
QString storedValue(const QByteArray &bytes, Span span)
{
    QByteArray raw = bytes.mid(span.begin, span.end - span.begin);
    const qsizetype nul = raw.indexOf('\0');
    if (nul >= 0) {
        raw.truncate(nul);
        while (!raw.isEmpty() && isBlank(raw.back()))
            raw.chop(1);
    }
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.mid(1, raw.size() - 2);
    return fromCp1252(raw);
}

} // namespace

std::optional<QString> findIniValue(const QString &file, const QString &section, const QString &key)
{
    QFile in(hostPath(file));
    // A file that cannot be opened reads like a missing key.
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = in.readAll();
    const Location location = locate(bytes, throughCodePage(trimmedName(cutAtNul(section))),
                                     throughCodePage(trimmedName(cutAtNul(key))));
    if (!location.keyFound)
        return std::nullopt;
    return storedValue(bytes, location.value);
}

QString readIni(const QString &file, const QString &section, const QString &key,
                const QString &defaultValue)
{
    // Only the value handed to callers is cut to IniValueLimit; findIniValue keeps it whole.
    if (const std::optional<QString> value = findIniValue(file, section, key))
        return value->left(IniValueLimit);
    // The system strips trailing blanks from the default as it copies it into the buffer.
    QString fallback = throughCodePage(cutAtNul(defaultValue));
    while (!fallback.isEmpty() && isBlank(fallback.back()))
        fallback.chop(1);
    return fallback.left(IniValueLimit);
}

bool writeIni(const QString &file, const QString &section, const QString &key, const QString &value,
              QString *error)
{
    const QString sectionName = throughCodePage(trimmedName(cutAtNul(section)));
    const QString keyName = throughCodePage(trimmedName(cutAtNul(key)));
    const QString text = cutAtNul(value);
    const auto breaksLine = [](const QString &s) { return s.contains(u'\r') || s.contains(u'\n'); };
    // Such names or values would be read back as other keys or sections, or not at all.
    if (sectionName.isEmpty() || keyName.isEmpty() || breaksLine(sectionName) ||
        breaksLine(keyName) || breaksLine(text) || keyName.contains(u'=') ||
        keyName.startsWith(u'[') || keyName.startsWith(u';')) {
        if (error)
            *error = QDir::toNativeSeparators(hostPath(file)) +
                     u": Ungültiger Eintrag [%1] %2"_s.arg(sectionName, keyName);
        return false;
    }

    const QString path = hostPath(file);
    QByteArray bytes;
    // For a missing file the bytes stay empty, locate finds nothing, and the last branch creates
    // the file with the header and the key.
    const bool exists = QFileInfo::exists(path);
    if (exists) {
        if (!readWholeFile(path, &bytes, error))
            return false;
    }

    const QByteArray keyBytes = toCp1252(keyName);
    const QByteArray valueBytes = toCp1252(text);
    const Location location = locate(bytes, sectionName, keyName);
    QByteArray out = bytes;
    // Only the value bytes are replaced; the key's spelling and the blanks around '=' stay as they
    // were.
    if (location.keyFound) {
        out.replace(location.value.begin, location.value.end - location.value.begin, valueBytes);
    } else if (location.sectionFound) {
        QByteArray line = keyBytes + '=' + valueBytes + "\r\n";
        // When the line before the insertion point ends the file without a break, one is added
        // first so the new key gets its own line.
        if (location.insertNeedsBreak)
            line.prepend("\r\n");
        out.insert(location.insertAt, line);
    } else {
        // An appended section always starts on a fresh line.
        if (!out.isEmpty() && !out.endsWith('\n') && !out.endsWith('\r'))
            out += "\r\n";
        out += '[' + toCp1252(sectionName) + "]\r\n" + keyBytes + '=' + valueBytes + "\r\n";
    }
    // No write happens when the key already held this exact value.
    if (exists && out == bytes)
        return true;

    // Written beside the file and renamed over it, so a failed write leaves the old content. As
    // the system's writer, it makes no folder.
    AtomicFile save(path, AtomicFile::MissingFolder::Fail);
    // Each step runs only if the one before it succeeded.
    return save.open(error) && save.write(out, error) && save.commit(error);
}

} // namespace platform
