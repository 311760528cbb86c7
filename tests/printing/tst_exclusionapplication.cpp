/*
 * Checks the exclusion application form in three ways: the fixed list of rows
 * BuildExclusionApplication returns, how PrintExclusionLines places those rows on a
 * RecordingSurface, and the PDF PrintExclusionApplication writes when an environment variable
 * names the output file, read back through pdftext. The row tests pin single rows and the whole
 * pattern of rules and empty rows. onlyHeaderAndDateChange proves the input record reaches just
 * two rows. nothingPrinted checks that an unusable target fails with the fixed German closing
 * sentence.
 */
#include "PdfText.h"
#include "RecordingSurface.h"

#include "printing/FormPrinter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using printing::ExclusionApplicationData;

Q_DECLARE_METATYPE(printing::PrintTarget)

namespace {

// The pdf test takes the printable area to start this many millimetres from the paper edge, so
// each layout position it expects adds this offset.
constexpr double PdfMarginMm = 5;

// Shared input for most tests; the expected strings below contain its station, its hall and its
// date written as 03.04.2024.
ExclusionApplicationData application()
{
    ExclusionApplicationData data;
    data.stationName = u"Spielhallen Nord GmbH"_s;
    data.hallName = u"Halle Mitte"_s;
    data.printDate = QDate(2024, 4, 3);
    return data;
}

// Joins with no separator, so after withoutSpaces a comparison ignores where rows were split or
// wrapped.
QString joined(const QStringList &lines)
{
    return lines.join(QString());
}

} // namespace

class TestExclusionApplication : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lines_data();
    void lines();
    void shape();
    void onlyHeaderAndDateChange();
    void layout();
    void pdf();
    void nothingPrinted_data();
    void nothingPrinted();
};

void TestExclusionApplication::lines_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");

    // Indexes count from 0 into the returned list and must agree with the rule and empty rows
    // listed in shape().
    QTest::newRow("title") << 1 << u"Antrag auf Spielersperre nach dem HSpielhG !!!"_s;
    QTest::newRow("header names station and hall")
        << 3 << u"erfasst von :  Spielhallen Nord GmbH  -  in Filiale :  Halle Mitte"_s;
    QTest::newRow("name blanks")
        << 11 << u"Nachname* : _________________________  Vorname* : _________________________ "_s;
    // Trailing spaces are part of the expected text because QTEST compares strings exactly.
    QTest::newRow("birth name follows the birth date without a space")
        << 14 << u"Geburtsdatum* : ___ . ___ . ________Geburtsname* : ___________________  "_s;
    QTest::newRow("post code and town")
        << 18 << u"PLZ* : _______________ Wohnort* : ____________________________________"_s;
    QTest::newRow("address")
        << 21 << u"Adresse* : ____________________________________  (Strasse und Hausnummer)"_s;
    QTest::newRow("paragraph on the register")
        << 45
        << u"- dass die Spielersperre in dem Spielersperrsystem OASIS HSpielhG geführt wird und in "
           u"allen hessischen Spielhallen Wirksamkeit entfaltet;"_s;
    QTest::newRow("signature with the printing date")
        << 67 << u"____ 03.04.2024 ____          Unterschrift ____________________"_s;
    QTest::newRow("staff section")
        << 72 << u"Durch den Antragsempfänger (Spielhalle) auszufüllen:"_s;
    QTest::newRow("other papers")
        << 90
        << u"O Andere Papiere Sonstige Angaben: "
           u"__________________________________________________________"_s;
    QTest::newRow("staff signature")
        << 100
        << u" ____________________________________                                          "_s;
    QTest::newRow("staff signature caption") << 101 << u" Unterschrift Mitarbeiter"_s;
}

void TestExclusionApplication::lines()
{
    QFETCH(int, index);
    const QStringList lines = printing::BuildExclusionApplication(application());
    // Checks the library's constant here, while shape() pins the same count as the literal 104.
    QCOMPARE(lines.size(), printing::ExclusionLineCount);
    QTEST(lines.at(index), "expected");
}

void TestExclusionApplication::shape()
{
    const QStringList lines = printing::BuildExclusionApplication(application());
    QCOMPARE(lines.size(), 104);
    // Each of the 104 rows must be a rule of exactly 132 hyphens, an empty row, or text, so
    // inserting or removing a row anywhere shifts the indexes and fails this test; the failing
    // index is printed.
    const QString rule(132, u'-');
    const QList<int> rules{2, 6, 8, 27, 36, 70, 71, 73, 102, 103};
    const QList<int> empties{0,  4,  10, 12, 13, 15, 17, 19, 20, 22, 23, 25, 29, 31, 33, 35, 37, 38,
                             40, 42, 44, 46, 48, 50, 52, 53, 55, 59, 61, 62, 64, 65, 66, 68, 69, 74,
                             76, 78, 79, 81, 83, 84, 86, 88, 89, 91, 92, 94, 95, 97, 98, 99};
    for (int i = 0; i < lines.size(); ++i) {
        if (rules.contains(i))
            QCOMPARE(lines.at(i), rule);
        else if (empties.contains(i))
            QVERIFY2(lines.at(i).isEmpty(), qPrintable(QString::number(i)));
        else
            QVERIFY2(!lines.at(i).isEmpty() && lines.at(i) != rule, qPrintable(QString::number(i)));
    }
}

void TestExclusionApplication::onlyHeaderAndDateChange()
{
    // Every field differs from application(), so any row that depended on one of them would show
    // up in the list of differing rows.
    ExclusionApplicationData other;
    other.stationName = u"Casino Süd"_s;
    other.hallName = u"Filiale 7"_s;
    other.printDate = QDate(2025, 12, 31);
    const QStringList a = printing::BuildExclusionApplication(application());
    const QStringList b = printing::BuildExclusionApplication(other);
    QList<int> differing;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            differing << i;
    }
    // Only header row 3 and signature row 67 may differ, so the station, hall and date feed no
    // other row.
    QCOMPARE(differing, (QList<int>{3, 67}));
    QCOMPARE(b.at(67), u"____ 31.12.2025 ____          Unterschrift ____________________"_s);
}

void TestExclusionApplication::layout()
{
    const QStringList lines = printing::BuildExclusionApplication(application());
    // A 200 by 287 mm page with 1.2 mm per character and 3.5 mm rows; starting at x 20 and keeping
    // 10 mm on the right, a row has 170 mm, about 141 characters, so the 132-hyphen rules fit
    // (158.4 mm) but long paragraphs must wrap.
    RecordingSurface surface(200, 287);
    surface.charWidth = 1.2;
    surface.lineHeight = 3.5;
    QVERIFY(printing::PrintExclusionLines(surface, lines, QImage()));

    QCOMPARE(surface.fontFamily, u"Arial"_s);
    QCOMPARE(surface.pointSize, 9.0);
    QVERIFY(surface.drawn.size() > lines.size()); // the paragraphs wrapped
    // The first row stands 30 mm down; rows on later pages start at y 0, which the loop checks.
    QCOMPARE(surface.drawn.first().y, 30.0);
    QVERIFY(surface.page >= 2);
    int page = 1;
    QStringList rows;
    // Page numbers may only rise by one, a new page must restart at y 0, every row keeps the left
    // edge 20, and no row may reach past the page bottom.
    for (const RecordingSurface::Drawn &d : std::as_const(surface.drawn)) {
        QCOMPARE(d.x, 20.0);
        QVERIFY2(surface.textWidth(d.text) <= 170, qPrintable(d.text));
        QVERIFY(d.y + 3.5 <= 287);
        if (d.page != page) {
            QCOMPARE(d.page, page + 1);
            QCOMPARE(d.y, 0.0);
            page = d.page;
        }
        rows << d.text;
    }
    // Nothing lost or doubled, and one empty row after the two final rules.
    QCOMPARE(pdftext::withoutSpaces(joined(rows)), pdftext::withoutSpaces(joined(lines)));
    QCOMPARE(rows.last(), QString());
    QCOMPARE(rows.at(rows.size() - 2), QString(132, u'-'));
}

void TestExclusionApplication::pdf()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(u"antrag.pdf"_s);
    ExclusionApplicationData data = application();
    // A solid logo makes the PDF path print an image as well as text.
    data.logo = QImage(300, 300, QImage::Format_RGB32);
    data.logo.fill(Qt::darkRed);
    // No target is passed, so the output file comes through this variable; it is unset right after
    // the call so it cannot reach the tests that follow.
    qputenv("TARVELO_PRINT_PDF", file.toUtf8());
    const printing::PrintResult result = printing::PrintExclusionApplication(data);
    qunsetenv("TARVELO_PRINT_PDF");
    QVERIFY2(result.ok, qPrintable(result.error));

    pdftext::Document pdf;
    QString error;
    QVERIFY2(pdftext::read(file, &pdf, &error), qPrintable(error));
    QVERIFY(pdf.pages.size() >= 2);

    const QStringList lines = printing::BuildExclusionApplication(data);
    // Joining all pages and stripping white space compares the full text whatever pdftotext does
    // with wrapping, line breaks and page breaks.
    QCOMPARE(pdftext::withoutSpaces(pdf.layoutPages.join(QString())),
             pdftext::withoutSpaces(joined(lines)));

    // 20 mm from the left and 10 mm from the right of the printable area, on every page.
    const double left = PdfMarginMm + 20;
    int page = 0;
    for (const pdftext::Word &word : std::as_const(pdf.words)) {
        // word.page counts from 1, hence the minus one.
        const QSizeF size = pdf.pages.at(word.page - 1);
        // The small tolerances absorb the difference between the drawn position and the word box
        // pdftotext reports.
        QVERIFY2(word.box.left() >= left - 0.5, qPrintable(word.text));
        QVERIFY2(word.box.right() <= size.width() - PdfMarginMm - 10 + 0.2, qPrintable(word.text));
        QVERIFY2(word.box.bottom() <= size.height() - PdfMarginMm, qPrintable(word.text));
        // The first word met on each page is checked against that page's top edge; the words are
        // expected page by page in order.
        if (word.page != page) {
            // The first row of the first page stands below y 30 mm; later pages start at the top.
            const double top = word.page == 1 ? PdfMarginMm + 30 : PdfMarginMm;
            QVERIFY2(word.box.top() >= top - 0.5 && word.box.top() < top + 10,
                     qPrintable(word.text + u' ' + QString::number(word.box.top())));
            page = word.page;
        }
    }
    // The last word must stand on the last page, so the PDF ends without a page lacking text.
    QCOMPARE(page, int(pdf.pages.size()));
}

void TestExclusionApplication::nothingPrinted_data()
{
    QTest::addColumn<printing::PrintTarget>("target");

    // A file in a folder that does not exist cannot be written.
    QTest::newRow("PDF file in a missing folder")
        << printing::PrintTarget{u"/nonexistent-tarvelo-folder/antrag.pdf"_s, {}};
    QTest::newRow("printer that is not set up")
        << printing::PrintTarget{{}, u"tarvelo-kein-drucker"_s};
}

void TestExclusionApplication::nothingPrinted()
{
    QFETCH(printing::PrintTarget, target);
    const printing::PrintResult result = printing::PrintExclusionApplication(application(), target);
    QVERIFY(!result.ok);
    // Only the closing sentence is fixed here; the exact reason before it is checked in the
    // registration form tests.
    QVERIFY2(result.error.endsWith(u"Es wurde nichts ausgedruckt."_s), qPrintable(result.error));
}

QTEST_MAIN(TestExclusionApplication)
#include "tst_exclusionapplication.moc"
