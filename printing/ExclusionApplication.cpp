/*
 * Builds the self-exclusion application as a fixed list of text lines and prints it.
 * BuildExclusionApplication produces the list; only the header row and the signature row vary with
 * the data. PrintExclusionLines joins the list into one CR LF text, draws the logo above the text
 * area, sets the body font and hands the text to PrintMultilineText. PrintMultilineText wraps the
 * long paragraphs and continues them on further pages. The two steps meet only through the line
 * list, so the same lines can be built once and printed again.
 */
#include "printing/ExclusionApplication.h"

#include "printing/FormParts.h"
#include "printing/PrintMultilineText.h"

using namespace Qt::StringLiterals;

namespace printing {

namespace {
// Every separator row is this many '-' characters. Since '-' is a break character, a rule wider
// than the line width is wrapped like any other long row.
constexpr int RuleLength = 132;
// Where the text column starts, in millimetres from the page's left and top edges.
constexpr qint32 LeftMm = 20;
constexpr qint32 TopMm = 30;
// Passed to PrintMultilineText as a negative width, which it reads as room kept clear of the right
// edge.
constexpr qint32 RightMarginMm = 10;
} // namespace

QStringList BuildExclusionApplication(const ExclusionApplicationData &data)
{
    // Built once and reused for every separator, so all rules have the same length.
    const QString rule = detail::rule(RuleLength);
    // An empty entry prints as a blank row; the form gets its vertical spacing this way.
    const QString empty;
    QStringList lines;
    // The row count is fixed, so the list is reserved to its final size up front.
    lines.reserve(ExclusionLineCount);
    // Each << adds exactly one row, blank rows included. Literals joined with + form a single row,
    // e.g. the surname and first-name fields share one row, and the date sits between the
    // signature blanks.
    lines << empty << u"Antrag auf Spielersperre nach dem HSpielhG !!!"_s << rule
          << detail::headerLine(data.stationName, data.hallName) << empty
          << u"Anschrift _______________________________________________________________"_s << rule
          << u"Bitte mit Druckbuchstaben ausfüllen. Nur vollständige Anträge können bearbeitet "
             u"werden."_s
          << rule
          << u"Hiermit beantrage ich eine Selbstsperre, die ab sofort gelten soll (spätestens ab "
             u"Bestätigung) :"_s
          << empty
          << u"Nachname* : _________________________ "_s +
                 u" Vorname* : _________________________ "_s
          << empty << empty
          << u"Geburtsdatum* : ___ . ___ . ________"_s + u"Geburtsname* : ___________________  "_s
          << empty << u"Geburtsort* :   ___________________"_s << empty
          << u"PLZ* : _______________"_s + u" Wohnort* : ____________________________________"_s
          << empty << empty
          << u"Adresse* : ____________________________________ "_s + u" (Strasse und Hausnummer)"_s
          << empty << empty
          << u"Land* : _______________________________    Adresszusatz : ________________________"_s
          << empty << u"*Pflichtfelder"_s << rule
          << u"Falls Sie die Mitteilung über die Eintragung der Sperre nicht an o.g. Adresse "
             u"erhalten möchten:"_s
          << empty
          << u"O - per Post an folgende Anschrift "
             u"______________________________________________________"_s
          << empty << u"O - per FAX an ________________________"_s << empty
          << u"O - persönliche Abholung bei der Spielhalle"_s << empty << rule << empty << empty
          << u"Mir ist bekannt,"_s << empty
          << u"- dass meine vorstehenden Daten genauso in die Sperrdatei eingetragen werden, wie "
             u"ich sie angegeben habe und dass Fehler bei meinen Angaben dazu führen können, dass "
             u"die beantragte Spielersperre nicht ordnungsgemäß umgesetzt werden kann;"_s
          << empty
          << u"- dass die Spielersperre erst nach Prüfung und Bearbeitung des Antrages durch die "
             u"Spielhalle in das Spielersperrsystem OASIS (Onlineabfrage Spielerstatus) HSpielhG "
             u"eingetragen wird. Die Spielersperre wird mit Eintragung wirksam. Die Spielhalle "
             u"teilt mir die Eintragung der Sperre unverzüglich schriftlich mit;"_s
          << empty
          << u"- dass die Spielersperre in dem Spielersperrsystem OASIS HSpielhG geführt wird und "
             u"in allen hessischen Spielhallen Wirksamkeit entfaltet;"_s
          << empty
          << u"- dass während der Dauer der Spielersperre gesperrte Personen weder eine hessische "
             u"Spielhalle betreten noch am Spielangebot hessischer Spielhallen teilnehmen dürfen. "
             u"Das Glücksspielangebot hessischer Spielhallen richtet sich ausschließlich an nicht "
             u"gesperrte Spieler;"_s
          << empty
          << u"- dass die Mindestsperrdauer 1 Jahr beträgt und die Aufhebung der Spielersperre nur "
             u"auf meinen schriftlichen Antrag bei der Spielhalle erfolgen kann, bei der ich die "
             u"Spielersperre beantragt habe (§ 6 Abs. 5 HSpielhG);"_s
          << empty
          << u"- dass die Aufhebung der Sperre nur erfolgen kann, wenn zu diesem Zeitpunkt keine "
             u"Gründe für eine Spielersperre mehr vorliegen. Das Nichtvorliegen der Gründe für "
             u"eine Spielersperre, insbesondere das Nichtvorliegen einer Spielsuchtgefährdung ist "
             u"durch geeignete und prüffähige (ggf. medizinische) Unterlagen nachzuweisen, die ich "
             u"als gesperrte Person auf eigene Kosten zu beschaffen habe."_s
          << empty << empty
          << u"Ich verpflichte mich, alle Änderungen, die für meine Identifizierung als gesperrter "
             u"Spieler und die Durchsetzung der Spielersperre von Bedeutung sein können (z.B. "
             u"Änderung des Namens oder der Adresse), unverzüglich gegenüber der Spielhalle "
             u"anzuzeigen, bei der ich die Spielersperre beantragt habe."_s
          << empty
          << u"Mit diesem Antrag willige ich in die Erhebung, Speicherung und Verarbeitung meiner"_s
          << u"o.g. personenbezogenen Daten und Weiterleitung an die für die Sperre beteiligten"_s
          << u"Beauftragten zur Durchsetzung der Spielersperre ein."_s << empty
          << u"Ich versichere, dass meine vorstehenden Angaben vollständig und wahrheitsgemäß "
             u"sind."_s
          << empty << empty << u"Ich beantrage hiermit eine Selbstsperre."_s << empty << empty
          << empty
          << u"____ "_s + detail::printDateText(data.printDate) +
                 u" ____          Unterschrift ____________________"_s
          << empty << empty << rule << rule
          << u"Durch den Antragsempfänger (Spielhalle) auszufüllen:"_s << rule << empty
          << u"Prüfung der persönlichen Angaben (Identität)"_s << empty
          << u"Der Antragsteller hat sich ausgewiesen mittels:"_s << empty << empty
          << u"O Personalausweis / Reisepass Ausweisnummer: ___________________  "_s << empty
          << u"   Ausstellende Behörde: _____________________"_s << empty << empty
          << u"O ausländischer Ausweis Ausweisnummer: ___________________  "_s << empty
          << u"   Ausstellende Behörde: _____________________"_s << empty << empty
          << u"O Andere Papiere Sonstige Angaben: "
             u"__________________________________________________________"_s
          << empty << empty << u"Die Spielersperre wurde eingetragen:"_s << empty << empty
          << u"am _________________ von (Name) _______________________________________ "_s << empty
          << empty << empty
          << u" ____________________________________                                          "_s
          << u" Unterschrift Mitarbeiter"_s << rule << rule;
    // Adding or removing any entry, blank ones included, changes the count and trips this check in
    // debug builds; ExclusionLineCount has to change with the list.
    Q_ASSERT(lines.size() == ExclusionLineCount);
    return lines;
}

// The logo is drawn and the font set before the text, because PrintMultilineText measures every
// row with whatever font the surface currently has.
bool PrintExclusionLines(PrintSurface &printer, const QStringList &lines, const QImage &logo)
{
    QString text;
    // CR LF is the separator PrintMultilineText splits on. The pair after the last line leaves one
    // empty string at the end, which is placed as one more empty row.
    for (const QString &line : lines)
        text += line + u"\r\n"_s;
    // The logo box starts 20 twips from the left and 10 twips down, about 0.35 mm and 0.18 mm. It
    // is at most 60 mm wide, and its height is 30 - 1 - 0.18, about 28.8 mm. Its bottom therefore
    // lies at 29 mm, one millimetre above the text.
    detail::drawLogo(printer, logo, detail::twipsToMm(20), detail::twipsToMm(10), 60,
                     TopMm - 1 - detail::twipsToMm(10));
    printer.setFont(detail::FormFontFamily.toString(), detail::BodyPointSize);
    // Height 0 gives the room down to the page bottom, and pageBreak true lets rows continue on
    // new pages. With these arguments, false comes back only when a single row is taller than a
    // whole page.
    return PrintMultilineText(printer, text, LeftMm, TopMm, -RightMarginMm, 0, true, AlignmentLeft);
}

} // namespace printing
