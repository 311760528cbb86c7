/*
 * Lays out multi-row text on a PrintSurface. Each CR LF line wider than the line width is cut into
 * rows, preferably just after a break character, and each row goes to Layout. Layout fixes the
 * left edge, line width and vertical room once in begin. For each row, place checks the room,
 * starts a new page when allowed, sets x for the alignment and prints. m_room is shared state that
 * shrinks by each placed row's height, so begin must run before any place.
 */
#include "printing/PrintMultilineText.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace printing {

namespace {

bool isBreakCharacter(QChar c)
{
    return BreakCharacters.contains(c);
}

bool onlySpaces(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u' '; });
}

// A surrogate pair is moved as one character.
qsizetype lastCharacterLength(const QString &text)
{
    const qsizetype n = text.size();
    // A low surrogate preceded by a high one forms a pair, so both code units move together and no
    // half character ends up on a row.
    if (n >= 2 && text.at(n - 1).isLowSurrogate() && text.at(n - 2).isHighSurrogate())
        return 2;
    return n > 0 ? 1 : 0;
}

qsizetype firstCharacterLength(const QString &text)
{
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return 2;
    return text.isEmpty() ? 0 : 1;
}

void moveLastCharacter(QString &line, QString &carry)
{
    const qsizetype n = lastCharacterLength(line);
    carry.prepend(line.right(n));
    line.chop(n);
}

class Layout {
public:
    Layout(PrintSurface &printer, qint32 height, bool pageBreak, qint16 alignment)
        : m_printer(printer), m_height(height), m_pageBreak(pageBreak), m_alignment(alignment)
    {
    }

    void begin(qint32 x, qint32 y, qint32 width)
    {
        // Zero means "use the current position", so an explicit coordinate of 0 cannot be
        // requested; the surface's current value is used instead.
        m_left = x == 0 ? m_printer.currentX() : double(x);
        double top = y;
        if (y != 0)
            m_printer.setCurrentY(y);
        else
            top = m_printer.currentY();

        // E.g. a page 210 wide, x 20 and width -10 give a line width of 210 - 20 - 10 = 180.
        const double toRightEdge = m_printer.scaleWidth() - m_left;
        if (width == 0)
            m_lineWidth = toRightEdge;
        else if (width < 0)
            m_lineWidth = toRightEdge - std::abs(double(width));
        else
            m_lineWidth = std::min(double(width), toRightEdge);

        // Room is measured from the starting y: a height of 50 at y 260 on a page 297 high is cut
        // to the 37 that remain.
        const double toBottom = m_printer.scaleHeight() - top;
        if (m_height == 0)
            m_room = toBottom;
        else if (m_height < 0)
            m_room = toBottom - std::abs(double(m_height));
        else
            m_room = std::min(double(m_height), toBottom);
    }

    double lineWidth() const { return m_lineWidth; }

    // False when the line does not fit and no new page may be started.
    bool place(const QString &line)
    {
        if (!FitLineOnPage(line))
            return false;
        const double w = m_printer.textWidth(line);
        if (m_alignment == AlignmentRight)
            m_printer.setCurrentX(m_left + m_lineWidth - w);
        else if (m_alignment == AlignmentCentred)
            m_printer.setCurrentX(m_left + (m_lineWidth - w) / 2);
        else
            m_printer.setCurrentX(m_left);
        m_printer.printLine(line);
        return true;
    }

private:
    double roomOnNewPage(double top) const
    {
        const double room = m_printer.scaleHeight() - top;
        // On a fresh page a negative height keeps its bottom margin, and any other height gets the
        // full depth below top.
        return m_height < 0 ? room - std::abs(double(m_height)) : room;
    }

    bool FitLineOnPage(const QString &line)
    {
        const double h = m_printer.textHeight(line);
        bool fits = true;
        // A positive height is a fixed box: the row either fits the remaining room or the text
        // stops, and no new page is started.
        if (m_height > 0) {
            fits = h <= m_room;
        } else if (h > m_room) {
            // A line taller than a whole page would start page after page.
            if (m_pageBreak && h <= roomOnNewPage(0)) {
                // A refused page stays with the surface as the job's error.
                m_printer.newPage();
                // The new room is counted from wherever the surface puts its current y after
                // newPage.
                m_room = roomOnNewPage(m_printer.currentY());
            } else {
                fits = false;
            }
        }
        // Room shrinks only for rows that are actually placed.
        if (fits)
            m_room -= h;
        return fits;
    }

    PrintSurface &m_printer;
    const qint32 m_height;
    const bool m_pageBreak;
    const qint16 m_alignment;
    double m_left = 0;
    double m_lineWidth = 0;
    double m_room = 0;
};

} // namespace

void KeepWordsTogether(QString &carry, QString &line)
{
    // A carry that starts with a break character means the cut fell just before one, so the line
    // already ends at a word's end. E.g. "see you" cut into "see" and " you" stays as it is.
    if (carry.isEmpty() || isBreakCharacter(carry.front()))
        return;
    // Characters move back until the line ends in a break character: "go ho" with carry "me"
    // becomes "go " and "home". With no break character, the line ends up empty.
    while (!line.isEmpty() && !isBreakCharacter(line.back()))
        moveLastCharacter(line, carry);
}

bool PrintMultilineText(PrintSurface &printer, const QString &text, qint32 x, qint32 y,
                        qint32 width, qint32 height, bool pageBreak, qint16 alignment)
{
    Layout layout(printer, height, pageBreak, alignment);
    layout.begin(x, y, width);
    if (text.isEmpty())
        return true;

    const double lineWidth = layout.lineWidth();
    const QStringList lines = text.split(u"\r\n"_s);
    for (QString line : lines) {
        // A line that fits is placed whole, without looking for break characters.
        if (printer.textWidth(line) <= lineWidth) {
            if (!layout.place(line))
                return false;
            continue;
        }
        for (;;) {
            QString carry;
            // Characters move one at a time from the end until the rest fits. An empty line here
            // means not even the first character fits.
            while (!line.isEmpty() && printer.textWidth(line) > lineWidth)
                moveLastCharacter(line, carry);
            // The raw cut is kept so it can be restored when keeping the word whole would leave
            // the row empty.
            const QString cutLine = line;
            const QString cutCarry = carry;
            KeepWordsTogether(carry, line);
            if (line.isEmpty()) {
                // No break character before the cut: the word is cut at the line width, and
                // at least one character goes onto the row so that the text always moves on.
                line = cutLine;
                carry = cutCarry;
                if (line.isEmpty()) {
                    // A single character wider than the line still gets a row of its own;
                    // otherwise carry would never shrink and the loop would not end.
                    const qsizetype n = firstCharacterLength(carry);
                    line = carry.left(n);
                    carry.remove(0, n);
                }
            }
            if (!layout.place(line))
                return false;
            line = carry;
            // An empty carry, or one of spaces only, ends this line. A carry that still holds
            // words keeps its leading spaces on the next row.
            if (onlySpaces(line))
                break;
        }
    }
    return true;
}

} // namespace printing
