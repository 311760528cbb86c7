#pragma once

#include "printing/PrintSurface.h"

#include <QDate>
#include <QImage>
#include <QStringList>
#include <QStringView>

namespace printing {

inline constexpr QStringView ExclusionPrintMessage =
    u"Es wird ein Antrag auf Spielersperre ausgedruckt...";

inline constexpr int ExclusionLineCount = 104;

// The application is a blank form: only the header and the date change.
struct ExclusionApplicationData {
    QString stationName; // NP
    QString hallName;    // HalleName
    QDate printDate;     // the day of printing, from the station's clock
    QImage logo;         // Piclogo; may be null
};

// The 104 lines of the form.
QStringList BuildExclusionApplication(const ExclusionApplicationData &data);

// Prints the lines as one text from 20 mm left and 30 mm down, 10 mm clear of the right edge,
// wrapped and continued on further pages. False when the text did not fit.
bool PrintExclusionLines(PrintSurface &printer, const QStringList &lines, const QImage &logo);

} // namespace printing
