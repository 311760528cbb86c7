/*
 * Turns form data into a print job. Each function builds the form's lines outside the job, then
 * has runPrintJob open the target and draw the lines through the form's print routine. The job's
 * outcome is returned to the caller. stationLogo paints the picture that the forms print above
 * their text.
 */
#include "printing/FormPrinter.h"

#include <QFont>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace printing {

QImage stationLogo()
{
    // The name on the hall's dark blue, as the touch terminal's header shows it.
    QImage logo(480, 120, QImage::Format_RGB32);
    logo.fill(Qt::white);
    logo.setDotsPerMeterX(11811); // 300 dpi: about 40 mm wide on the paper
    logo.setDotsPerMeterY(11811);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1d, 0x35, 0x57));
    painter.setPen(Qt::NoPen);
    // The 4-pixel inset on each side leaves a white border around the rounded rectangle inside the
    // 480 by 120 image.
    painter.drawRoundedRect(QRectF(4, 4, 472, 112), 18, 18);
    QFont font;
    font.setBold(true);
    font.setPixelSize(64);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(logo.rect(), Qt::AlignCenter, u"TARVELO"_s);
    return logo;
}

PrintResult PrintRegistrationForm(const RegistrationFormData &data, RegistrationSource source,
                                  const PrintTarget &target)
{
    const QStringList lines = BuildRegistrationForm(data, source);
    return runPrintJob(target, u"Datenerfassungs - Formular"_s, [&](PrintSurface &printer) {
        PrintRegistrationLines(printer, lines, data.logo);
    });
}

PrintResult PrintExclusionApplication(const ExclusionApplicationData &data,
                                      const PrintTarget &target)
{
    const QStringList lines = BuildExclusionApplication(data);
    // The draw callback writes this through the by-reference capture; it is read only after
    // runPrintJob has returned.
    bool complete = true;
    PrintResult result =
        runPrintJob(target, u"Antrag auf Spielersperre"_s, [&](PrintSurface &printer) {
            complete = PrintExclusionLines(printer, lines, data.logo);
        });
    // A job the printer accepted is still reported as failed, with a staff message, when the text
    // ran out of room. A job that failed on its own keeps its own error.
    if (result.ok && !complete)
        result = PrintResult{false, u"Der Antrag passt nicht auf die Seiten des Druckers. Der "
                                    u"Ausdruck ist unvollständig."_s};
    return result;
}

} // namespace printing
