#pragma once

// Pieces shared by the printed forms; not part of the library's interface.

#include "printing/PrintSurface.h"

#include <QDate>
#include <QImage>
#include <QString>

namespace printing::detail {

// Both forms are set in this family; fontconfig maps it to a metric-compatible face.
inline constexpr QStringView FormFontFamily = u"Arial";
inline constexpr double BodyPointSize = 9;

QString rule(int length);
QString headerLine(const QString &stationName, const QString &hallName);
// The date of printing in the station's short date form.
QString printDateText(const QDate &date);

// Draws the logo at its natural size, shrunk to fit the box whose top left corner is (x, y).
void drawLogo(PrintSurface &printer, const QImage &logo, double x, double y, double maxWidth,
              double maxHeight);

double twipsToMm(double twips);

} // namespace printing::detail
