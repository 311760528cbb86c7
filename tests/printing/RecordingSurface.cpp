/*
 * Implements a fake print surface that measures text by character count, gives every line the same
 * height, and records each drawn line with its page and point size and each image target, so
 * layout tests can check positions without a printer.
 */
#include "RecordingSurface.h"

using namespace Qt::StringLiterals;

RecordingSurface::RecordingSurface(double pageWidth, double pageHeight)
    : m_pageWidth(pageWidth), m_pageHeight(pageHeight)
{
}

double RecordingSurface::textWidth(const QString &text) const
{
    // With widthFollowsFont, charWidth 0.05 at 9 pt gives 0.45 per character.
    const double perCharacter = widthFollowsFont ? charWidth * pointSize : charWidth;
    return perCharacter * double(text.size());
}

void RecordingSurface::setFont(const QString &family, double size)
{
    fontFamily = family;
    pointSize = size;
}

void RecordingSurface::drawText(double x, double y, const QString &text)
{
    drawn.append(Drawn{page, x, y, text, pointSize});
}

void RecordingSurface::drawImage(const QRectF &target, const QImage &)
{
    images.append(target);
}

bool RecordingSurface::startNextPage()
{
    ++page;
    return true;
}

QStringList RecordingSurface::log() const
{
    QStringList lines;
    for (const Drawn &d : drawn)
        lines << u"%1:%2,%3:%4"_s.arg(d.page).arg(d.x).arg(d.y).arg(d.text);
    return lines;
}
