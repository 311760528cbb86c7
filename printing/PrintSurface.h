#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

namespace printing {

// What the printed forms need of a printer: one page at a time, measured in the surface's own
// scale units (millimetres on the real printer), with a current print position that moves the
// way a line printer's does.
class PrintSurface {
public:
    virtual ~PrintSurface();

    // The printable area of a page; (0, 0) is its top left corner.
    virtual double scaleWidth() const = 0;
    virtual double scaleHeight() const = 0;

    // Measures in the current font.
    virtual double textWidth(const QString &text) const = 0;
    virtual double textHeight(const QString &text) const = 0;

    virtual void setFont(const QString &family, double pointSize) = 0;
    // Draws the text with the top left corner of its line at (x, y).
    virtual void drawText(double x, double y, const QString &text) = 0;
    virtual void drawImage(const QRectF &target, const QImage &image) = 0;

    double currentX() const { return m_currentX; }
    double currentY() const { return m_currentY; }
    void setCurrentX(double x) { m_currentX = x; }
    void setCurrentY(double y) { m_currentY = y; }

    // Prints the text at the current position; the position moves to the start of the next line.
    void printLine(const QString &text);
    // Ends the page; the position moves to the top left of the next one. False when the printer
    // refused the new page.
    bool newPage();

protected:
    virtual bool startNextPage() = 0;

private:
    double m_currentX = 0;
    double m_currentY = 0;
};

} // namespace printing
