/*
 * Reads a PDF's text for tests by running the external pdftotext tool twice: once with -layout for
 * the text of each page, once with -bbox for page sizes and word boxes. read fills a Document with
 * the layout pages, the page sizes and the words, each word tagged with its page number and its
 * box in millimetres. withoutSpaces and simplifiedLines normalise text so that comparisons do not
 * depend on spacing.
 */
#include "PdfText.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocumentFragment>

using namespace Qt::StringLiterals;

namespace pdftext {

namespace {

// pdftotext reports points, 1/72 inch; 595.28 pt times 25.4/72 gives 210 mm, the width of A4.
constexpr double MmPerPoint = 25.4 / 72.0;

bool runTool(const QStringList &arguments, QString *output, QString *error)
{
    const QString tool = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (tool.isEmpty()) {
        *error = u"pdftotext is not installed (poppler-utils)"_s;
        return false;
    }
    QProcess process;
    process.start(tool, arguments);
    // Waits with no time limit; a tool that fails to start, crashes or exits nonzero is an error
    // carrying its stderr.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = u"pdftotext failed: "_s + QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    *output = QString::fromUtf8(process.readAllStandardOutput());
    return true;
}

double number(const QRegularExpressionMatch &match, const QString &name)
{
    return match.captured(name).toDouble() * MmPerPoint;
}

} // namespace

bool read(const QString &pdfFile, Document *document, QString *error)
{
    QString layout;
    if (!runTool({u"-layout"_s, u"-enc"_s, u"UTF-8"_s, pdfFile, u"-"_s}, &layout, error))
        return false;
    // Pages are split at form feeds; a blank piece after the last form feed is dropped.
    document->layoutPages = layout.split(u'\f');
    if (!document->layoutPages.isEmpty() && document->layoutPages.last().trimmed().isEmpty())
        document->layoutPages.removeLast();

    QString boxes;
    if (!runTool({u"-bbox"_s, u"-enc"_s, u"UTF-8"_s, pdfFile, u"-"_s}, &boxes, error))
        return false;
    static const QRegularExpression pagePattern(
        uR"re(<page width="(?<w>[\d.]+)" height="(?<h>[\d.]+)">)re"_s);
    static const QRegularExpression wordPattern(
        uR"re(<word xMin="(?<x0>[\d.-]+)" yMin="(?<y0>[\d.-]+)" )re"
        uR"re(xMax="(?<x1>[\d.-]+)" yMax="(?<y1>[\d.-]+)">(?<t>[^<]*)</word>)re"_s);
    // A single alternation keeps page and word matches in document order, so each word is counted
    // on the page matched just before it.
    static const QRegularExpression anyPattern(pagePattern.pattern() + u'|' +
                                               wordPattern.pattern());
    document->pages.clear();
    document->words.clear();
    for (const QRegularExpressionMatch &m : anyPattern.globalMatch(boxes)) {
        // Only a page match fills group w.
        if (!m.captured(u"w"_s).isEmpty()) {
            document->pages.append(QSizeF(number(m, u"w"_s), number(m, u"h"_s)));
            continue;
        }
        const QRectF box(QPointF(number(m, u"x0"_s), number(m, u"y0"_s)),
                         QPointF(number(m, u"x1"_s), number(m, u"y1"_s)));
        // Decodes HTML entities in the word, for example &amp; to &.
        const QString text = QTextDocumentFragment::fromHtml(m.captured(u"t"_s)).toPlainText();
        // The page number is the count of pages seen so far, so words on the first page get 1.
        document->words.append(Word{int(document->pages.size()), box, text});
    }
    if (document->pages.isEmpty()) {
        *error = u"no page in "_s + pdfFile;
        return false;
    }
    return true;
}

QString withoutSpaces(const QString &text)
{
    QString result;
    // Drops every whitespace character: "a b\tc" gives "abc".
    for (const QChar c : text) {
        if (!c.isSpace())
            result += c;
    }
    return result;
}

QStringList simplifiedLines(const QStringList &lines)
{
    QStringList result;
    for (const QString &line : lines) {
        // Trims and collapses inner runs of whitespace, so "  a   b " gives "a b"; lines left
        // empty are dropped.
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            result << simple;
    }
    return result;
}

} // namespace pdftext
