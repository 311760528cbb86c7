#pragma once

#include "printing/PrintJob.h"
#include "printing/PrintSurface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QString>

#include <memory>
#include <optional>

class QPrinter;

namespace printing {

// The system's printer (or a PDF file) as a surface in millimetres on A4, so that the forms come
// out the same on every printer resolution.
class PrinterSurface final : public PrintSurface {
public:
    PrinterSurface(const PrintTarget &target, const QString &documentName);
    ~PrinterSurface() override;
    PrinterSurface(const PrinterSurface &) = delete;
    PrinterSurface &operator=(const PrinterSurface &) = delete;

    // Opens the printer and its first page; false with error() when nothing can be printed.
    bool open();
    // Ends the document and hands it to the printer.
    PrintResult finish();
    QString error() const { return m_error; }

    double scaleWidth() const override;
    double scaleHeight() const override;
    double textWidth(const QString &text) const override;
    double textHeight(const QString &text) const override;
    void setFont(const QString &family, double pointSize) override;
    void drawText(double x, double y, const QString &text) override;
    void drawImage(const QRectF &target, const QImage &image) override;

protected:
    bool startNextPage() override;

private:
    void fail(const QString &error);

    PrintTarget m_target;
    QString m_documentName;
    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
    std::optional<QFontMetricsF> m_metrics;
    double m_dotsPerMm = 1;
    QString m_error;
};

} // namespace printing
