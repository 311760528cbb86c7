/*
 * Builds the registration form as exactly 53 text lines and draws them on one page at fixed rows.
 * BuildRegistrationForm assembles the header, the privacy notice, the guest data rows, the consent
 * text and the signature lines, choosing per data row between filled text and blank underscores by
 * the source window. registrationLineFontSize picks a line's point size by its index alone, so the
 * order built here and those indices must change together. PrintRegistrationLines draws the logo,
 * then each line at LeftMm on its own row, shrinking any line that is wider than the page.
 */
#include "printing/RegistrationForm.h"

#include "printing/FormParts.h"

using namespace Qt::StringLiterals;

namespace printing {

namespace {

using namespace coding::RecordField;

constexpr int RuleLength = 150;

// The rows were laid out in pixels of a 600 dpi printer: 500 from the left and the top, 90 apart.
constexpr double LeftMm = 500.0 / 600.0 * 25.4;
// 500 / 600 inch ≈ 21.17 mm, used for both the left edge and the top of the first row.
constexpr double TopMm = 500.0 / 600.0 * 25.4;
// 90 / 600 inch ≈ 3.81 mm between rows, so the last line, index 52, starts at 21.17 + 52 × 3.81 ≈
// 219.3 mm.
constexpr double RowPitchMm = 90.0 / 600.0 * 25.4;
// Used for the title, the guest data block and the signature row; all other lines take
// detail::BodyPointSize.
constexpr double LargePointSize = 12;

// Without a chosen document the line offers every document type to pick by hand; otherwise it
// names only the chosen one.
QString documentLine(const QString &documentType)
{
    if (documentType.isEmpty())
        return u"Daten Spielgast - erfasst von - Personalausweis - Reisepass - Führerschein - "
               u"Einreisedokument"_s;
    return u"Daten Spielgast - erfasst von - "_s + documentType;
}

// Each tested field heads one row, and some rows carry a companion field too: Surname with
// FirstNames, BirthDate with BirthPlace, Street with HouseNumber. Any other field gives an empty
// string.
QString filled(const coding::RecordFields &f, int field)
{
    switch (field) {
    case Alias:
        return u"Spitzname ALIAS : __ "_s + f[Alias] + u" __ "_s;
    case Surname:
        return u"Name* : __ "_s + f[Surname] + u" __ "_s + u" Vorname* : __ "_s + f[FirstNames] +
               u" __ "_s;
    case BirthDate:
        return u"Geburtsdatum* :  "_s + f[BirthDate] + u"  Geburtsort* : __ "_s + f[BirthPlace] +
               u" __ "_s;
    case Town:
        return u"Wohnort : __ "_s + f[Town] + u" __ "_s;
    case Street:
        return u"Adresse : __ "_s + f[Street] + u" "_s + f[HouseNumber] +
               u" __ (Strasse und Hausnummer)"_s;
    case PostCode:
        return u"PLZ  : __ "_s + f[PostCode] + u" __ "_s;
    case BirthName:
        return u"Geburtsname : __ "_s + f[BirthName] + u" __ "_s;
    default:
        return {};
    }
}

// The same rows as underscores to write on by hand; a field not listed gives an empty string.
QString blank(int field)
{
    switch (field) {
    case Alias:
        return u"Spitzname ALIAS : ___________________________ "_s;
    case Surname:
        return u"Name* : _________________________ "_s +
               u" Vorname* : _________________________ "_s;
    case BirthDate:
        return u"Geburtsdatum* : ____ . ____  .  __________  Geburtsort* : ______________________"_s;
    case Town:
        return u"Wohnort : ____________________________________"_s;
    case Street:
        return u"Adresse : ____________________________________ "_s +
               u" (Strasse und Hausnummer)"_s;
    case PostCode:
        return u"PLZ  : _______________"_s;
    case BirthName:
        return u"Geburtsname : ______________________  "_s;
    default:
        return {};
    }
}

} // namespace

QStringList BuildRegistrationForm(const RegistrationFormData &data, RegistrationSource source)
{
    const coding::RecordFields &f = data.fields;
    // Only the tested field decides between the blank and the filled line.
    const auto dataLine = [&](int field) {
        // Only the check screen prints blanks; e.g. a filled Surname with empty FirstNames still
        // prints the filled row, with nothing between the first-name underscores.
        if (source == RegistrationSource::CheckScreen && f[field].isEmpty())
            return blank(field);
        return filled(f, field);
    };

    QStringList lines;
    lines.reserve(RegistrationLineCount);
    // Indices 0 to 12: title, rule, header, rule, seven notice lines, rule and the document line;
    // registrationLineFontSize depends on these positions.
    lines << u"TARVELO - Spielerschutz - Gasterfassung -    "_s << detail::rule(RuleLength)
          << detail::headerLine(data.stationName, data.hallName) << detail::rule(RuleLength)
          << u"Der Kunde wird darauf hingewiesen, dass bei Teilnahme am TARVELO-Spielerschutz "
             u"System nachfolgende"_s
          << u"persönliche Daten des Kunden gespeichert und verarbeitet werden. Die Speicherung "
             u"der Daten erfolgt mit"_s
          << u"Ausnahme der Fingerabdruck-Daten zentral und gesichert in einem TARVELO-Server. Die "
             u"Fingerabdruck-Daten"_s
          << u"werden in gesicherter Form in den jeweiligen Filialen gespeichert. Die Speicherung "
             u"erfolgt ausschließlich"_s
          << u"zur Verwendung innerhalb des TARVELO-Systems. Die Weitergabe der Daten an Dritte "
             u"erfolgt nur soweit, als"_s
          << u"dies zur Abwicklung und Nutzung des TARVELO-Systems erforderlich ist. Insbesondere "
             u"werden die Daten nicht"_s
          << u"an Dritte zu Zwecken von Werbung und Marktforschung verkauft und in sonstiger Weise "
             u"weitergegeben."_s
          << detail::rule(RuleLength) << documentLine(data.documentType);
    // Seven fields, each an empty line followed by its row, fill indices 13 to 26.
    for (int field : {Alias, Surname, BirthDate, Town, Street, PostCode, BirthName})
        lines << QString() << dataLine(field);
    // From 27 on: spacing, the consent text, the date and signature row at index 45, and the staff
    // lines, ending at 52.
    lines << QString() << detail::rule(RuleLength) << QString()
          << u"Einwilligungserklärung des Kunden"_s << QString()
          << u"Hiermit willige ich in die Erhebung, Speicherung und Verarbeitung meiner o.g. "
             u"personenbezogenen Daten"_s
          << u"ausschließlich zum Zweck der Einlasskontrolle in Filialen bei "_s +
                 data.stationName + u", in die Weitergabe an Dritte"_s
          << u"zum Zwecke der Datenspeicherung (externer Server) und zum Datenabgleich zum Zwecke "
             u"der Einlasskontrolle ein."_s
          << QString()
          << u"Die Verweigerung der Einwilligung in die Datennutzung hat für Sie lediglich zur "
             u"Folge, dass Ihre Personalien bei"_s
          << u"jedem Besuch gesondert aufgenommen werden müssen. Im Übrigen treten durch die "
             u"Verweigerung keine Nachteile für"_s
          << u"Sie ein, insbesondere können Sie auch weiterhin unsere Angebote nutzen. Sie können "
             u"jederzeit Auskunft über die"_s
          << u"gespeicherten personenbezogenen Daten erhalten und jederzeit deren Berichtigung, "
             u"Löschung oder Sperrung verlangen."_s
          << u"Des Weiteren können Sie jederzeit Ihre Einwilligungserklärung ohne Angabe von "
             u"Gründen ändern oder widerrufen."_s
          << u"Hierfür entstehen Ihnen lediglich etwaig anfallende, übliche Telekommunikations- "
             u"oder Portokosten."_s
          << QString() << QString() << QString()
          << u"____ "_s + detail::printDateText(data.printDate) +
                 u" ____          Unterschrift Spielgast ________________________"_s
          << detail::rule(RuleLength) << QString() << QString() << QString()
          << u" ____________________________________                                          "
             u"*Pflichtfelder"_s
          << u" Name Servicepersonal"_s << QString();
    // Guards the fixed count the font-size indices rely on; Q_ASSERT checks it only in debug
    // builds.
    Q_ASSERT(lines.size() == RegistrationLineCount);
    return lines;
}

double registrationLineFontSize(int index)
{
    // Large: the title at 0, the data block 13 to 27 including its empty lines, and 44 and 45, the
    // empty line before the signature row and the row itself.
    const bool large = index == 0 || (index >= 13 && index <= 27) || index == 44 || index == 45;
    return large ? LargePointSize : detail::BodyPointSize;
}

void PrintRegistrationLines(PrintSurface &printer, const QStringList &lines, const QImage &logo)
{
    const QString family = detail::FormFontFamily.toString();
    detail::drawLogo(printer, logo, detail::twipsToMm(20), detail::twipsToMm(5), LeftMm * 3,
                     TopMm - 1 - detail::twipsToMm(5));
    // Room from the left margin to the right edge of the printable area; at 0 or less the fit loop
    // is skipped and the line is drawn at its own size.
    const double room = printer.scaleWidth() - LeftMm;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double size = registrationLineFontSize(int(i));
        // Each line starts again from its own size, so a shrink never carries over to the next
        // line.
        printer.setFont(family, size);
        // Font widths do not scale exactly with the size, so the fit is measured again.
        double fitted = size;
        // At most four tries, each scaling by room / width with 0.5 % slack. Example: size 10
        // measuring 200 mm in 180 mm of room becomes 10 × 0.9 × 0.995 ≈ 8.96 pt; if that still
        // measures too wide, the next try shrinks it again.
        for (int attempt = 0; attempt < 4 && room > 0; ++attempt) {
            const double width = printer.textWidth(lines.at(i));
            if (width <= room)
                break;
            fitted *= room / width * 0.995;
            printer.setFont(family, fitted);
        }
        // Rows are placed by index, not by the font's line height, so a shrunken line keeps its
        // row; the current print position is left untouched.
        printer.drawText(LeftMm, TopMm + RowPitchMm * double(i), lines.at(i));
    }
}

} // namespace printing
