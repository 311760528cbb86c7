/*
 * Checks the guest registration form: the 53 rows BuildRegistrationForm makes from a
 * RegistrationFormData record for either RegistrationSource, how PrintRegistrationLines places and
 * sizes those rows and the logo on a RecordingSurface, and the one-page PDF PrintRegistrationForm
 * writes, read back with pdftext. Most layout tests use a tiny charWidth so no row needs
 * shrinking; longLinesShrinkToThePage ties width to point size to force it. nothingPrinted checks
 * that an unusable target yields the exact German reason plus the fixed closing sentence and
 * leaves no file behind.
 */
#include "PdfText.h"
#include "RecordingSurface.h"

#include "printing/FormPrinter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

using namespace Qt::StringLiterals;
using printing::RegistrationFormData;
using printing::RegistrationSource;

Q_DECLARE_METATYPE(printing::RegistrationFormData)
Q_DECLARE_METATYPE(printing::RegistrationSource)
Q_DECLARE_METATYPE(printing::PrintTarget)

namespace {

// 500 units at 600 per inch in millimetres, about 21.17 mm; the tests expect it both as the left
// edge and as the y of row 0.
constexpr double LeftMm = 500.0 / 600.0 * 25.4;
// 90 such units, 3.81 mm, separate neighbouring rows.
constexpr double PitchMm = 90.0 / 600.0 * 25.4;
constexpr double PdfMarginMm = 5;

// Builds a filled record; each pair in changes replaces the field at that index, so guest({{4,
// {}}}) is the full record with an empty alias.
RegistrationFormData guest(std::initializer_list<std::pair<int, QString>> changes = {})
{
    RegistrationFormData data;
    // Field meanings the row tests rely on: 1 surname, 2 first names, 3 birth name, 4 alias, 5
    // birth date, 6 birth place, 7 post code, 8 town, 9 street, 11 house number.
    data.fields = {u"4711"_s,      u"Mustermann"_s,  u"Max Peter"_s, u"Muster"_s,
                   u"Maxi"_s,      u"01.02.1980"_s,  u"Kassel"_s,    u"34117"_s,
                   u"Kassel"_s,    u"Hauptstraße"_s, u"Tee"_s,       u"5a"_s,
                   u"Reisepass"_s, QString(),        QString(),      u"01.01.2020;17;0"_s};
    data.documentType = u"Reisepass"_s;
    data.stationName = u"Spielhallen Nord GmbH"_s;
    data.hallName = u"Halle Mitte"_s;
    data.printDate = QDate(2024, 4, 3);
    for (const auto &[field, text] : changes)
        data.fields[std::size_t(field)] = text;
    return data;
}

RegistrationFormData withDocument(RegistrationFormData data, const QString &document)
{
    data.documentType = document;
    return data;
}

// Clears fields 1 to 12 and the document type, so the check screen prints every handwriting blank.
RegistrationFormData emptyGuest()
{
    RegistrationFormData data = guest();
    for (int i = 1; i <= 12; ++i)
        data.fields[std::size_t(i)].clear();
    data.documentType.clear();
    return data;
}

// The row 12 text expected when no document type is chosen: every document kind is listed.
const QString AllDocuments = u"Daten Spielgast - erfasst von - Personalausweis - Reisepass - "
                             u"Führerschein - Einreisedokument"_s;

} // namespace

class TestRegistrationForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lines_data();
    void lines();
    void shape();
    void printDateAsGiven();
    void positionsAndSizes();
    void logoStaysAboveTheText();
    void longLinesShrinkToThePage();
    void pdf_data();
    void pdf();
    void nothingPrinted_data();
    void nothingPrinted();
};

void TestRegistrationForm::lines_data()
{
    QTest::addColumn<RegistrationFormData>("data");
    QTest::addColumn<RegistrationSource>("source");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");

    const auto check = RegistrationSource::CheckScreen;
    const auto fresh = RegistrationSource::NewGuestWindow;
    auto row = [](const char *name, RegistrationFormData data, RegistrationSource source, int index,
                  const QString &expected) {
        QTest::newRow(name) << data << source << index << expected;
    };

    row("title", guest(), check, 0, u"TARVELO - Spielerschutz - Gasterfassung -    "_s);
    row("header names station and hall", guest(), check, 2,
        u"erfasst von :  Spielhallen Nord GmbH  -  in Filiale :  Halle Mitte"_s);
    row("chosen document", guest(), check, 12, u"Daten Spielgast - erfasst von - Reisepass"_s);
    // An empty document type gives the full list rather than an empty name.
    row("empty document type lists all four", withDocument(guest(), {}), check, 12, AllDocuments);
    row("filled nickname line", guest(), check, 14, u"Spitzname ALIAS : __ Maxi __ "_s);
    row("filled name line", guest(), check, 16,
        u"Name* : __ Mustermann __  Vorname* : __ Max Peter __ "_s);
    row("filled birth line", guest(), check, 18,
        u"Geburtsdatum* :  01.02.1980  Geburtsort* : __ Kassel __ "_s);
    row("filled town line", guest(), check, 20, u"Wohnort : __ Kassel __ "_s);
    row("filled address line", guest(), check, 22,
        u"Adresse : __ Hauptstraße 5a __ (Strasse und Hausnummer)"_s);
    row("filled post code line", guest(), check, 24, u"PLZ  : __ 34117 __ "_s);
    row("filled birth name line", guest(), check, 26, u"Geburtsname : __ Muster __ "_s);

    // On the check screen an empty field prints the handwriting blank in place of the '__ value
    // __' markers.
    row("empty alias gives the blank", guest({{4, {}}}), check, 14,
        u"Spitzname ALIAS : ___________________________ "_s);
    row("empty surname gives both name blanks", guest({{1, {}}}), check, 16,
        u"Name* : _________________________  Vorname* : _________________________ "_s);
    // Only an empty surname switches the name row to blanks; an empty first name keeps the markers
    // with nothing between them.
    row("empty first names still fill the name line", guest({{2, {}}}), check, 16,
        u"Name* : __ Mustermann __  Vorname* : __  __ "_s);
    row("empty birth date gives the birth blank", guest({{5, {}}}), check, 18,
        u"Geburtsdatum* : ____ . ____  .  __________  Geburtsort* : ______________________"_s);
    row("empty birth place still fills the birth line", guest({{6, {}}}), check, 18,
        u"Geburtsdatum* :  01.02.1980  Geburtsort* : __  __ "_s);
    row("empty town gives the blank", guest({{8, {}}}), check, 20,
        u"Wohnort : ____________________________________"_s);
    // The street decides the address row: with it empty the house number is dropped; with only the
    // house number empty, two spaces stand before the closing marker.
    row("empty street drops the house number", guest({{9, {}}}), check, 22,
        u"Adresse : ____________________________________  (Strasse und Hausnummer)"_s);
    row("empty house number keeps the street", guest({{11, {}}}), check, 22,
        u"Adresse : __ Hauptstraße  __ (Strasse und Hausnummer)"_s);
    row("empty post code gives the blank", guest({{7, {}}}), check, 24,
        u"PLZ  : _______________"_s);
    row("empty birth name gives the blank", guest({{3, {}}}), check, 26,
        u"Geburtsname : ______________________  "_s);

    // The new guest window never prints blanks: empty fields keep the markers with nothing between
    // them, as rows 14, 16 and 22 show.
    row("new guest window fills an empty alias", guest({{4, {}}}), fresh, 14,
        u"Spitzname ALIAS : __  __ "_s);
    row("new guest window fills an empty surname", guest({{1, {}}}), fresh, 16,
        u"Name* : __  __  Vorname* : __ Max Peter __ "_s);
    row("new guest window fills an empty street", guest({{9, {}}}), fresh, 22,
        u"Adresse : __  5a __ (Strasse und Hausnummer)"_s);
    row("new guest window names the chosen document", withDocument(guest(), u"Führerschein"_s),
        fresh, 12, u"Daten Spielgast - erfasst von - Führerschein"_s);
    row("new guest window without a document lists all four", withDocument(guest(), {}), fresh, 12,
        AllDocuments);

    row("consent names the station", guest(), check, 33,
        u"ausschließlich zum Zweck der Einlasskontrolle in Filialen bei Spielhallen Nord GmbH, in "
        u"die Weitergabe an Dritte"_s);
    row("signature line carries the printing date", guest(), check, 45,
        u"____ 03.04.2024 ____          Unterschrift Spielgast ________________________"_s);
    // Characters outside a single-byte code page pass through unchanged.
    row("letters beyond the code page stay unchanged",
        guest({{1, u"Łukasiewicz"_s}, {2, u"Çağrı"_s}}), check, 16,
        u"Name* : __ Łukasiewicz __  Vorname* : __ Çağrı __ "_s);
    row("staff signature", guest(), check, 50,
        u" ____________________________________                                          "
        u"*Pflichtfelder"_s);
}

void TestRegistrationForm::lines()
{
    QFETCH(RegistrationFormData, data);
    QFETCH(RegistrationSource, source);
    QFETCH(int, index);

    const QStringList lines = printing::BuildRegistrationForm(data, source);
    QCOMPARE(lines.size(), printing::RegistrationLineCount);
    QTEST(lines.at(index), "expected");
}

void TestRegistrationForm::shape()
{
    // Three records cover a filled record, an empty one on the check screen and an empty one from
    // the new guest window.
    const QStringList full =
        printing::BuildRegistrationForm(guest(), RegistrationSource::CheckScreen);
    const QStringList blank =
        printing::BuildRegistrationForm(emptyGuest(), RegistrationSource::CheckScreen);
    const QStringList fresh =
        printing::BuildRegistrationForm(emptyGuest(), RegistrationSource::NewGuestWindow);
    // All three share one skeleton, rules of 150 hyphens and the same empty rows at fixed indexes,
    // so filling or leaving out data never shifts a row.
    const QString rule(150, u'-');
    for (const QStringList &lines : {full, blank, fresh}) {
        QCOMPARE(lines.size(), 53);
        for (int i : {1, 3, 11, 28, 46})
            QCOMPARE(lines.at(i), rule);
        for (int i : {13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 35, 42, 43, 44, 47, 48, 49, 52})
            QVERIFY2(lines.at(i).isEmpty(), qPrintable(QString::number(i)));
    }
    // Filled lines carry the "__" markers but no blank to fill in by hand.
    for (int i = 14; i <= 26; i += 2) {
        QVERIFY2(!full.at(i).contains(u"___"_s), qPrintable(full.at(i)));
        QVERIFY2(full.at(i).contains(u"__ "_s), qPrintable(full.at(i)));
        QVERIFY2(!fresh.at(i).contains(u"___"_s), qPrintable(fresh.at(i)));
        QVERIFY2(blank.at(i).contains(u"___"_s), qPrintable(blank.at(i)));
    }
}

void TestRegistrationForm::printDateAsGiven()
{
    // The caller reads the station's clock; the form prints that day, a year's last one too.
    RegistrationFormData data = guest();
    data.printDate = QDate(2025, 12, 31);
    const QString line =
        printing::BuildRegistrationForm(data, RegistrationSource::CheckScreen).at(45);
    // Row 45 opens with the date as dd.MM.yyyy between underscores.
    QVERIFY2(line.startsWith(u"____ 31.12.2025"_s), qPrintable(line));
}

void TestRegistrationForm::positionsAndSizes()
{
    const QStringList lines =
        printing::BuildRegistrationForm(guest(), RegistrationSource::CheckScreen);
    // 0.1 mm per character keeps even the 150-hyphen rule 15 mm wide, so no row needs shrinking
    // and each keeps its normal point size.
    RecordingSurface surface(200, 287);
    surface.charWidth = 0.1;
    printing::PrintRegistrationLines(surface, lines, QImage());

    QCOMPARE(surface.drawn.size(), lines.size());
    QVERIFY(surface.images.isEmpty());
    QCOMPARE(surface.fontFamily, u"Arial"_s);
    for (int i = 0; i < lines.size(); ++i) {
        const RecordingSurface::Drawn &d = surface.drawn.at(i);
        // Rows 0, 13 to 27, 44 and 45 print at 12 pt, all others at 9 pt.
        const bool large = i == 0 || (i >= 13 && i <= 27) || i == 44 || i == 45;
        QCOMPARE(d.text, lines.at(i));
        QCOMPARE(d.page, 1);
        QCOMPARE(d.pointSize, large ? 12.0 : 9.0);
        QVERIFY(qAbs(d.x - LeftMm) < 1e-9);
        // Row i stands at LeftMm + i * PitchMm, so row 0 at about 21.17 mm and row 2 at about
        // 28.79 mm, and all 53 rows stay on page 1.
        QVERIFY2(qAbs(d.y - (LeftMm + PitchMm * i)) < 1e-9, qPrintable(QString::number(i)));
    }
}

void TestRegistrationForm::logoStaysAboveTheText()
{
    QImage natural(300, 150, QImage::Format_RGB32);
    natural.setDotsPerMeterX(11811); // 300 dpi: 25.4 mm by 12.7 mm
    natural.setDotsPerMeterY(11811);
    // A square image far too large for the space above the text.
    const QImage huge(3000, 3000, QImage::Format_RGB32);

    RecordingSurface surface(200, 287);
    surface.charWidth = 0.1;
    const QStringList lines =
        printing::BuildRegistrationForm(guest(), RegistrationSource::CheckScreen);
    // Both prints go to the same surface, so images holds the natural logo first and the huge one
    // second.
    printing::PrintRegistrationLines(surface, lines, natural);
    printing::PrintRegistrationLines(surface, lines, huge);

    QCOMPARE(surface.images.size(), 2);
    const QRectF first = surface.images.at(0);
    QVERIFY(first.x() < 1 && first.y() < 1);
    // An image that carries a resolution is drawn at its natural size: 300 px at 300 dpi is 25.4
    // mm, 150 px is 12.7 mm.
    QVERIFY(qAbs(first.width() - 25.4) < 0.01 && qAbs(first.height() - 12.7) < 0.01);
    const QRectF second = surface.images.at(1);
    // The oversized logo is scaled so its bottom stays at least 1 mm above row 0 at LeftMm,
    // keeping its square shape.
    QVERIFY2(second.bottom() <= LeftMm - 1 + 1e-9, qPrintable(QString::number(second.bottom())));
    QVERIFY(qAbs(second.width() - second.height()) < 1e-9);
}

void TestRegistrationForm::longLinesShrinkToThePage()
{
    // A 60-character surname and a 50-character street make rows 16 and 22 much longer than the
    // page allows.
    const RegistrationFormData data =
        guest({{1, QString(60, u'W')}, {2, u"Anna"_s}, {9, QString(50, u'S')}});
    const QStringList lines =
        printing::BuildRegistrationForm(data, RegistrationSource::CheckScreen);
    // On a 100 mm page the room is 100 - LeftMm, about 78.83 mm; at 0.05 mm per character per
    // point a 12 pt character takes 0.6 mm, so about 131 fit, while a 150-hyphen rule at 9 pt
    // takes only 67.5 mm.
    RecordingSurface surface(100, 287);
    surface.widthFollowsFont = true;
    surface.charWidth = 0.05;
    printing::PrintRegistrationLines(surface, lines, QImage());

    const double room = 100 - LeftMm;
    for (int i = 0; i < surface.drawn.size(); ++i) {
        const RecordingSurface::Drawn &d = surface.drawn.at(i);
        const double width = 0.05 * d.pointSize * double(d.text.size());
        QVERIFY2(width <= room + 1e-9, qPrintable(d.text));
        // A row that fits at its row's normal size keeps it exactly; only an overflowing row gets
        // a smaller size, and the check above ensures that size fits.
        const double size = printing::registrationLineFontSize(i);
        if (0.05 * size * double(d.text.size()) <= room)
            QCOMPARE(d.pointSize, size);
        else
            QVERIFY(d.pointSize < size);
    }
}

void TestRegistrationForm::pdf_data()
{
    QTest::addColumn<RegistrationFormData>("data");
    QTest::addColumn<RegistrationSource>("source");

    RegistrationFormData withLogo = guest();
    withLogo.logo = QImage(400, 200, QImage::Format_RGB32);
    withLogo.logo.fill(Qt::darkBlue);
    QTest::newRow("check screen, full record with logo")
        << withLogo << RegistrationSource::CheckScreen;
    QTest::newRow("check screen, empty record") << emptyGuest() << RegistrationSource::CheckScreen;
    // The new guest window with a chosen document and an empty alias, whose markers must still
    // read back.
    QTest::newRow("new guest window") << withDocument(guest({{4, {}}}), u"Personalausweis"_s)
                                      << RegistrationSource::NewGuestWindow;
    // Real long words check that the shrinking also keeps text inside the margins of the PDF.
    QTest::newRow("long names shrink onto the page")
        << guest({{1, u"Wolkenkuckucksheim-Schwarzwaldhausen-Überlingen-Großmann"_s},
                  {2, u"Maximilian Alexander Konstantin Friedrich"_s},
                  {9, u"Oberschwarzwaldhochstraßenverlängerungsweg"_s}})
        << RegistrationSource::CheckScreen;
}

void TestRegistrationForm::pdf()
{
    QFETCH(RegistrationFormData, data);
    QFETCH(RegistrationSource, source);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(u"form.pdf"_s);
    // PrintRegistrationForm gets no target, so the output file comes through this variable; it is
    // unset right after the call.
    qputenv("TARVELO_PRINT_PDF", file.toUtf8());
    const printing::PrintResult result = printing::PrintRegistrationForm(data, source);
    qunsetenv("TARVELO_PRINT_PDF");
    QVERIFY2(result.ok, qPrintable(result.error));
    // Success also means an empty error text.
    QVERIFY(result.error.isEmpty());

    pdftext::Document pdf;
    QString error;
    QVERIFY2(pdftext::read(file, &pdf, &error), qPrintable(error));
    QCOMPARE(pdf.pages.size(), 1);
    // About 210 by 297 mm, the A4 paper size, within 0.5 mm.
    QVERIFY(qAbs(pdf.pages.at(0).width() - 210) < 0.5 &&
            qAbs(pdf.pages.at(0).height() - 297) < 0.5);

    // Every line of the form, in order, one row each.
    const QStringList lines = printing::BuildRegistrationForm(data, source);
    // simplifiedLines drops empty rows and collapses runs of spaces on both sides, so this checks
    // the order and wording of every non-empty row but not the exact spacing.
    QCOMPARE(pdftext::simplifiedLines(pdf.layoutPages.at(0).split(u'\n')),
             pdftext::simplifiedLines(lines));
    // The guest signs this text: its grammar is read back from the paper.
    const QString printed = pdftext::simplifiedLines(pdf.layoutPages.at(0).split(u'\n')).join(u' ');
    for (const QString &phrase :
         {u"Die Speicherung der Daten erfolgt mit"_s, u"gespeicherten personenbezogenen Daten"_s,
          u"Telekommunikations- oder Portokosten"_s})
        QVERIFY2(printed.contains(phrase), qPrintable(phrase));
    // None of these near variants of the phrases above may appear.
    for (const QString &slip :
         {u"erfolgen mit"_s, u"personenbezogen Daten"_s, u"Telekommunikation- "_s})
        QVERIFY2(!printed.contains(slip), qPrintable(slip));

    const QSizeF page = pdf.pages.at(0);
    for (const pdftext::Word &word : std::as_const(pdf.words)) {
        // Each word lies inside the printable area, which starts PdfMarginMm from the paper edge,
        // and no further left than LeftMm into it.
        QVERIFY2(word.box.left() >= PdfMarginMm + LeftMm - 0.5, qPrintable(word.text));
        QVERIFY2(word.box.right() <= page.width() - PdfMarginMm, qPrintable(word.text));
        QVERIFY2(word.box.top() >= PdfMarginMm, qPrintable(word.text));
        QVERIFY2(word.box.bottom() <= page.height() - PdfMarginMm, qPrintable(word.text));
    }

    // The rows stand at fixed millimetres: the header (row 2) and the consent title (row 30).
    auto firstWord = [&](const QString &text) {
        for (const pdftext::Word &word : std::as_const(pdf.words)) {
            if (word.text == text)
                return word.box;
        }
        return QRectF();
    };
    const QRectF header = firstWord(u"erfasst"_s);
    const QRectF consent = firstWord(u"Einwilligungserklärung"_s);
    QVERIFY(header.isValid() && consent.isValid());
    QVERIFY2(qAbs(header.left() - (PdfMarginMm + LeftMm)) < 0.5,
             qPrintable(QString::number(header.left())));
    // Row 30 is 28 pitches below row 2, about 106.68 mm, within 0.3 mm.
    QVERIFY2(qAbs(consent.top() - header.top() - 28 * PitchMm) < 0.3,
             qPrintable(QString::number(consent.top() - header.top())));
    // The header word's top lies between the positions of rows 2 and 3, about 33.29 to 37.60 mm on
    // the paper.
    QVERIFY2(header.top() > PdfMarginMm + LeftMm + 2 * PitchMm - 0.5 &&
                 header.top() < PdfMarginMm + LeftMm + 3 * PitchMm,
             qPrintable(QString::number(header.top())));
}

void TestRegistrationForm::nothingPrinted_data()
{
    QTest::addColumn<printing::PrintTarget>("target");
    QTest::addColumn<QString>("reason");

    QTest::newRow("PDF file in a missing folder")
        << printing::PrintTarget{u"/nonexistent-tarvelo-folder/form.pdf"_s, {}}
        << u"Die Druckdatei \"/nonexistent-tarvelo-folder/form.pdf\" kann nicht geschrieben "
           u"werden."_s;
    // The reason quotes the printer name, as the file case quotes the path.
    QTest::newRow("printer that is not set up")
        << printing::PrintTarget{{}, u"tarvelo-kein-drucker"_s}
        << u"Der Drucker \"tarvelo-kein-drucker\" ist nicht eingerichtet."_s;
}

void TestRegistrationForm::nothingPrinted()
{
    QFETCH(printing::PrintTarget, target);
    QFETCH(QString, reason);

    const printing::PrintResult result =
        printing::PrintRegistrationForm(guest(), RegistrationSource::CheckScreen, target);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, reason + u" Es wurde nichts ausgedruckt."_s);
    // In the file case nothing may be left on disk; the printer case has an empty pdfFile and
    // passes this check directly.
    QVERIFY(target.pdfFile.isEmpty() || !QFile::exists(target.pdfFile));
}

QTEST_MAIN(TestRegistrationForm)
#include "tst_registrationform.moc"
