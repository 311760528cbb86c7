/*
 * Converts a branch file between its file form and the one-line form used with the server.
 * uploadLines turns CP1252 lines into query-encoded values, each behind ';' for the first or ','
 * for the rest. branchFileFromReply splits a reply at commas, undoes percent escapes and ends each
 * line with CR CR, the last with CR LF. iniFileProblem checks text as an INI file and names the
 * first problem.
 */
#include "app/BranchFileTransfer.h"

#include "platform/Cp1252.h"
#include "platform/HttpClient.h"

using namespace Qt::StringLiterals;

namespace branchfile {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray decodeLine(QByteArrayView line)
{
    QByteArray out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // An escape needs two hex digits after the '%'. A '%' too near the end, one with bad
        // digits, or one that decodes to a control character or DEL is copied as is, and its
        // digits follow in later turns; "%41" gives "A", "%0A" stays "%0A".
        if (c == '%' && i + 2 < line.size()) {
            const int high = hexValue(line[i + 1]);
            const int low = hexValue(line[i + 2]);
            const int value = high < 0 || low < 0 ? -1 : high * 16 + low;
            // A control character would end the line inside a value.
            if (value >= 0x20 && value != 0x7F) {
                out += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

QByteArray encodeLine(const QString &line)
{
    return platform::encodeQueryValue(line);
}

// Each CR and each LF ends a line, so CR LF leaves an empty line between them; the length test
// drops that line along with any line of three bytes or fewer. A file with no longer line gives an
// empty result, without the semicolon.
QByteArray uploadLines(const QByteArray &fileBytes)
{
    QByteArray lines;
    bool first = true;
    qsizetype start = 0;
    while (start < fileBytes.size()) {
        qsizetype end = start;
        while (end < fileBytes.size() && fileBytes[end] != '\r' && fileBytes[end] != '\n')
            ++end;
        const QByteArray line = fileBytes.sliced(start, end - start);
        start = end + 1;
        if (line.size() <= 3)
            continue;
        lines += first ? ';' : ',';
        lines += encodeLine(platform::fromCp1252(line));
        first = false;
    }
    return lines;
}

// A reply without a comma gives its decoded text plus CR LF; an empty reply gives only CR LF, and
// a trailing comma adds an empty last line.
QByteArray branchFileFromReply(const QByteArray &reply)
{
    QByteArray text;
    text.reserve(reply.size() + 16);
    qsizetype start = 0;
    for (;;) {
        const qsizetype comma = reply.indexOf(',', start);
        const qsizetype end = comma < 0 ? reply.size() : comma;
        text += decodeLine(QByteArrayView(reply).sliced(start, end - start));
        if (comma < 0)
            break;
        text += "\r\r";
        start = comma + 1;
    }
    text += "\r\n";
    return text;
}

// Reports the first problem line by its number counted from 1, where each CR and each LF ends a
// line, so CR LF counts as two. Blank lines and ';' comments pass. A section head needs at least
// one byte before ']', and a setting needs a key before '=' without '<' or '>'. At least one
// section must match one of `sections`, ignoring case; an empty result means no problem.
QString iniFileProblem(const QByteArray &text, const QStringList &sections)
{
    bool sectionFound = false;
    qsizetype start = 0;
    int number = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const QByteArray line = text.sliced(start, end - start).trimmed();
        start = end + 1;
        ++number;
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            if (close < 2)
                return u"Zeile %1 ist kein Abschnittskopf"_s.arg(number);
            const QString name = platform::fromCp1252(line.sliced(1, close - 1)).trimmed();
            for (const QString &wanted : sections)
                sectionFound = sectionFound || name.compare(wanted, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = equals > 0 ? line.left(equals).trimmed() : QByteArray();
        if (key.isEmpty() || key.contains('<') || key.contains('>'))
            return u"Zeile %1 ist keine Einstellung"_s.arg(number);
    }
    if (!sectionFound)
        return u"kein Abschnitt %1"_s.arg(sections.join(u"/"_s));
    return {};
}

} // namespace branchfile
