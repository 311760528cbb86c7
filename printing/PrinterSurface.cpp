/*
 * Drives a QPrinter through one QPainter, either into a PDF file on A4 with 5 mm margins or onto a
 * named or the default system printer. Every position and measure crosses the surface in
 * millimetres and is scaled by m_dotsPerMm, which open() sets once the painter has started. open()
 * must come first: until it succeeds, font and drawing calls do nothing and text measures return
 * 0. Errors gather in m_error, where fail keeps only the first, and finish() reports them;
 * runPrintJob ties open, the caller's drawing and finish together.
 */
#include "printing/PrinterSurface.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

using namespace Qt::StringLiterals;

namespace printing {

namespace {

constexpr double MillimetresPerInch = 25.4;
// What a laser printer cannot reach at the paper's edges; the PDF keeps the same frame.
constexpr double PdfMarginMm = 5;

QString nothingPrinted(const QString &reason)
{
    // Used for the errors of a job that never started, so the user learns that no paper came out.
    return reason + u" Es wurde nichts ausgedruckt."_s;
}

} // namespace

PrintTarget PrintTarget::fromEnvironment()
{
    PrintTarget target;
    // Only the PDF file comes from the environment; printerName stays empty, so without the
    // variable open() uses the system's default printer.
    target.pdfFile = qEnvironmentVariable("TARVELO_PRINT_PDF");
    return target;
}

PrinterSurface::PrinterSurface(const PrintTarget &target, const QString &documentName)
    : m_target(target), m_documentName(documentName)
{
}

PrinterSurface::~PrinterSurface()
{
    if (m_painter.isActive())
        m_painter.end();
}

bool PrinterSurface::open()
{
    // A non-empty PDF file name takes precedence over printerName; the PDF gets A4 portrait with
    // the fixed frame, given in millimetres.
    if (!m_target.pdfFile.isEmpty()) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(m_target.pdfFile);
        m_printer->setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                        QMarginsF(PdfMarginMm, PdfMarginMm, PdfMarginMm, PdfMarginMm),
                        QPageLayout::Millimeter));
    } else {
        // An empty name means the default printer; a name the system does not know yields a null
        // info and the error below.
        const QPrinterInfo info = m_target.printerName.isEmpty()
                                      ? QPrinterInfo::defaultPrinter()
                                      : QPrinterInfo::printerInfo(m_target.printerName);
        if (info.isNull()) {
            m_error = m_target.printerName.isEmpty()
                          ? nothingPrinted(u"Kein Drucker eingerichtet."_s)
                          : nothingPrinted(u"Der Drucker \"%1\" ist nicht eingerichtet."_s.arg(
                                m_target.printerName));
            return false;
        }
        m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        m_printer->setPageSize(QPageSize(QPageSize::A4));
        m_printer->setPageOrientation(QPageLayout::Portrait);
    }
    m_printer->setDocName(m_documentName);

    // begin() opens the first page; a printer left in the Error state counts as failure too, and
    // an active painter is ended so that finish() and the destructor find it closed.
    if (!m_painter.begin(m_printer.get()) || m_printer->printerState() == QPrinter::Error) {
        if (m_painter.isActive())
            m_painter.end();
        m_error =
            m_target.pdfFile.isEmpty()
                ? nothingPrinted(u"Der Drucker \"%1\" kann nicht geöffnet werden."_s.arg(
                      m_printer->printerName()))
                : nothingPrinted(u"Die Druckdatei \"%1\" kann nicht geschrieben werden."_s.arg(
                      m_target.pdfFile));
        return false;
    }
    // Font metrics and painter coordinates are in device dots; e.g. 1200 dpi gives 1200 / 25.4 ≈
    // 47.24 dots per mm, so 10 mm become about 472 dots.
    m_dotsPerMm = m_printer->resolution() / MillimetresPerInch;
    return true;
}

PrintResult PrinterSurface::finish()
{
    // end() hands the document over; a false result or an Error state afterwards marks the
    // printout incomplete, and fail keeps whichever error came first.
    if (m_painter.isActive() && !m_painter.end())
        fail(u"Der Druckauftrag wurde nicht angenommen. Der Ausdruck ist unvollständig."_s);
    if (m_printer && m_printer->printerState() == QPrinter::Error)
        fail(u"Der Drucker meldet einen Fehler. Der Ausdruck ist unvollständig."_s);
    // No printer means open() was never called or failed before creating one; the second case
    // already has its error.
    if (!m_printer && m_error.isEmpty())
        m_error = nothingPrinted(u"Der Drucker wurde nicht geöffnet."_s);
    return PrintResult{m_error.isEmpty(), m_error};
}

void PrinterSurface::fail(const QString &error)
{
    // A later error never replaces the first one.
    if (m_error.isEmpty())
        m_error = error;
}

double PrinterSurface::scaleWidth() const
{
    return m_printer ? m_printer->pageRect(QPrinter::Millimeter).width() : 0;
}

double PrinterSurface::scaleHeight() const
{
    return m_printer ? m_printer->pageRect(QPrinter::Millimeter).height() : 0;
}

double PrinterSurface::textWidth(const QString &text) const
{
    // Metrics exist only after setFont on an active painter; widths come in dots and divide back
    // to millimetres.
    return m_metrics ? m_metrics->horizontalAdvance(text) / m_dotsPerMm : 0;
}

double PrinterSurface::textHeight(const QString &) const
{
    // Each line is one line spacing high whatever its text, so printLine steps the same distance
    // for every line of one font.
    return m_metrics ? m_metrics->lineSpacing() / m_dotsPerMm : 0;
}

void PrinterSurface::setFont(const QString &family, double pointSize)
{
    if (!m_painter.isActive())
        return;
    QFont font(family);
    font.setPointSizeF(pointSize);
    m_painter.setFont(font);
    // Built from the painter's resolved font on the printer device, so measures and ascent are in
    // the same dots that drawText uses.
    m_metrics.emplace(m_painter.font(), m_painter.device());
}

void PrinterSurface::drawText(double x, double y, const QString &text)
{
    if (!m_painter.isActive() || text.isEmpty())
        return;
    // QPainter::drawText puts text on its baseline; adding the ascent, already in dots, turns the
    // surface's top-left y into that baseline.
    const double ascent = m_metrics ? m_metrics->ascent() : 0;
    m_painter.drawText(QPointF(x * m_dotsPerMm, y * m_dotsPerMm + ascent), text);
}

void PrinterSurface::drawImage(const QRectF &target, const QImage &image)
{
    if (!m_painter.isActive() || image.isNull())
        return;
    // Each edge of the millimetre rectangle is scaled; e.g. 40 mm wide at 47.24 dots per mm
    // becomes about 1890 dots.
    const QRectF device(target.x() * m_dotsPerMm, target.y() * m_dotsPerMm,
                        target.width() * m_dotsPerMm, target.height() * m_dotsPerMm);
    m_painter.drawImage(device, image);
}

bool PrinterSurface::startNextPage()
{
    if (!m_painter.isActive())
        return false;
    // The error is kept, and the false return goes on through PrintSurface::newPage to the caller.
    if (!m_printer->newPage()) {
        fail(u"Der Drucker hat keine neue Seite begonnen. Der Ausdruck ist unvollständig."_s);
        return false;
    }
    return true;
}

PrintResult runPrintJob(const PrintTarget &target, const QString &documentName,
                        const std::function<void(PrintSurface &)> &draw)
{
    // When open() fails, draw is never called; otherwise finish() runs after draw returns and
    // reports anything that failed while drawing.
    PrinterSurface surface(target, documentName);
    if (!surface.open())
        return PrintResult{false, surface.error()};
    draw(surface);
    return surface.finish();
}

} // namespace printing
