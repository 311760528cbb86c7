/*
 * Small helpers the printed forms share: the separator and header text, the printed date, a
 * twips-to-millimetre conversion, and a logo draw that keeps the picture's physical size but fits
 * it into a box.
 */
#include "printing/FormParts.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace printing::detail {

namespace {
constexpr double MillimetresPerInch = 25.4;
constexpr double TwipsPerInch = 1440;
constexpr double ScreenDotsPerInch = 96;
} // namespace

QString rule(int length)
{
    return QString(length, u'-');
}

QString headerLine(const QString &stationName, const QString &hallName)
{
    return u"erfasst von :  "_s + stationName + u"  -  in Filiale :  "_s + hallName;
}

QString printDateText(const QDate &date)
{
    Q_ASSERT(date.isValid());
    // Day and month are zero-padded, so day 5 of month 3 prints as 05.03. followed by the
    // four-digit year.
    return date.toString(u"dd.MM.yyyy"_s);
}

double twipsToMm(double twips)
{
    // 1440 twips make one inch of 25.4 mm, so 20 twips give about 0.35 mm.
    return twips / TwipsPerInch * MillimetresPerInch;
}

void drawLogo(PrintSurface &printer, const QImage &logo, double x, double y, double maxWidth,
              double maxHeight)
{
    if (logo.isNull() || maxWidth <= 0 || maxHeight <= 0)
        return;
    // A picture without a stored resolution is taken at screen resolution.
    const double dotsPerMmX = logo.dotsPerMeterX() > 0 ? logo.dotsPerMeterX() / 1000.0
                                                       : ScreenDotsPerInch / MillimetresPerInch;
    const double dotsPerMmY = logo.dotsPerMeterY() > 0 ? logo.dotsPerMeterY() / 1000.0
                                                       : ScreenDotsPerInch / MillimetresPerInch;
    // Pixel counts become millimetres through the stored resolution; e.g. 480 pixels at 11811 dots
    // per metre are about 40.6 mm.
    const double width = logo.width() / dotsPerMmX;
    const double height = logo.height() / dotsPerMmY;
    // The scale is capped at 1, so a logo is only ever shrunk. A 40 by 10 mm picture in a box 20
    // mm wide is drawn at half size, 20 by 5 mm.
    const double scale = std::min({1.0, maxWidth / width, maxHeight / height});
    printer.drawImage(QRectF(x, y, width * scale, height * scale), logo);
}

} // namespace printing::detail
