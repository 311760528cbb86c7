#pragma once

#include "coding/RecordCoding.h"
#include "printing/PrintSurface.h"

#include <QDate>
#include <QImage>
#include <QStringList>
#include <QStringView>

namespace printing {

inline constexpr QStringView RegistrationPrintMessage =
    u"Es wird ein Datenerfassungs - Formular ausgedruckt...";
// The new-guest window prints nothing while its document choice shows its first entry.
inline constexpr QStringView ChooseDocumentMessage = u"Bitte Dokument auswählen.";

inline constexpr int RegistrationLineCount = 53;

// The two windows that print the form: the check screen prints blanks for empty fields, the
// new-guest window always prints the filled lines.
enum class RegistrationSource { CheckScreen, NewGuestWindow };

struct RegistrationFormData {
    coding::RecordFields fields; // the guest's record as plain text
    // Check screen: record field 12. New-guest window: the chosen document entry, or empty while
    // the choice shows its first entry.
    QString documentType;
    QString stationName; // NP
    QString hallName;    // HalleName
    QDate printDate;     // the day of printing, from the station's clock
    QImage logo;         // Piclogo; may be null
};

// The 53 lines of the form.
QStringList BuildRegistrationForm(const RegistrationFormData &data, RegistrationSource source);

// The point size the form draws buffer line `index` at.
double registrationLineFontSize(int index);

// Draws the built lines on one page at fixed positions in millimetres. A line wider than the
// page is drawn in a smaller size so that it stays on the paper.
void PrintRegistrationLines(PrintSurface &printer, const QStringList &lines, const QImage &logo);

} // namespace printing
