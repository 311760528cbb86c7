/*
 * printLine moves the shared position down one text height to column zero; newPage resets it to
 * the top left.
 */
#include "printing/PrintSurface.h"

namespace printing {

PrintSurface::~PrintSurface() = default;

void PrintSurface::printLine(const QString &text)
{
    drawText(m_currentX, m_currentY, text);
    m_currentX = 0;
    m_currentY += textHeight(text);
}

bool PrintSurface::newPage()
{
    const bool started = startNextPage();
    m_currentX = 0;
    m_currentY = 0;
    return started;
}

} // namespace printing
