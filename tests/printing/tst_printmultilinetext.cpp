/*
 * Table-driven tests for PrintMultilineText on a RecordingSurface whose characters are one unit
 * wide and lines one unit tall, so expected rows read as page:x,y:text from the surface log. Each
 * Call row gives the page size, a starting current position, the requested box, page breaking and
 * alignment; layout() then compares the drawn rows, the final page, whether all text was printed
 * and the current y afterwards. KeepWordsTogether, which moves a word cut at a row end onto the
 * next row, is tested on its own.
 */
#include "RecordingSurface.h"

#include "printing/PrintMultilineText.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestPrintMultilineText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void layout_data();
    void layout();
    void keepWordsTogether_data();
    void keepWordsTogether();
};

// Defaults give a 10 by 5 page, the current position at the origin, zero box values and left
// alignment; each row's designated initialisers change only what that case needs.
struct Call {
    QString text{};
    QSizeF page{10, 5};
    QPointF start{};
    int x = 0;
    int y = 0;
    // 0 reaches the right page edge; a width under one character, even negative, still prints one
    // character per row.
    int width = 0;
    // Negative keeps that much margin above the page bottom, positive limits the box to that
    // height and never starts a page, 0 runs to the page bottom.
    int height = 0;
    bool pageBreak = false;
    // 1 aligns right, 2 centres, any other value aligns left.
    int alignment = 0;
    double lineHeight = 1;
};

Q_DECLARE_METATYPE(Call)

void TestPrintMultilineText::layout_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<double>("endY");

    auto row = [](const char *name, Call call, QStringList expected, bool complete, double endY) {
        QTest::newRow(name) << call << expected << complete << endY;
    };

    // A positive y moves the current position even when nothing is drawn.
    row("empty text prints nothing but sets y", {.text = {}, .y = 2}, {}, true, 2);
    row("empty text with y 0 keeps the current y", {.text = {}, .start = {0, 3}}, {}, true, 3);
    row("line as wide as the line is unbroken", {.text = u"abcdefghij"_s}, {u"1:0,0:abcdefghij"_s},
        true, 1);
    // 'abc ' is 4 units and adding 'def' would make 7, more than 6, so each row ends after its
    // space.
    row("wrap keeps the space on the line", {.text = u"abc def ghi"_s, .width = 6},
        {u"1:0,0:abc "_s, u"1:0,1:def "_s, u"1:0,2:ghi"_s}, true, 3);

    // One row per break character: 'abc' plus c plus 'defg' is 8 units in a box of 6, so the row
    // breaks right after c.
    const QString breaks = printing::BreakCharacters.toString();
    for (const QChar c : breaks) {
        const QByteArray name = "break after '" + QString(c).toUtf8() + "'";
        QTest::newRow(name.constData())
            << Call{.text = u"abc"_s + c + u"defg"_s, .width = 6}
            << QStringList{u"1:0,0:abc"_s + c, u"1:0,1:defg"_s} << true << 2.0;
    }
    row("letters are no break", {.text = u"abc deXfg"_s, .width = 7},
        {u"1:0,0:abc "_s, u"1:0,1:deXfg"_s}, true, 2);
    // 'abc' fills the 3 units exactly, so the cut falls before the space and the next row starts
    // with it.
    row("cut before a space leaves it on the next row", {.text = u"abc de"_s, .width = 3},
        {u"1:0,0:abc"_s, u"1:0,1: de"_s}, true, 2);
    row("hyphenated word breaks after the hyphen", {.text = u"Spieler-sperre"_s, .width = 10},
        {u"1:0,0:Spieler-"_s, u"1:0,1:sperre"_s}, true, 2);
    row("word longer than the line is cut", {.text = u"abcdefghij"_s, .width = 4},
        {u"1:0,0:abcd"_s, u"1:0,1:efgh"_s, u"1:0,2:ij"_s}, true, 3);
    row("long word after a short one", {.text = u"ab cdefghij"_s, .width = 4},
        {u"1:0,0:ab "_s, u"1:0,1:cdef"_s, u"1:0,2:ghij"_s}, true, 3);
    // Width counts UTF-16 units: 'ab' plus half of the pair would fill 3 units, so the whole pair
    // moves down and its row holds it plus 'c'.
    row("cut keeps surrogate pairs whole", {.text = u"ab\U0001F600cd"_s, .width = 3},
        {u"1:0,0:ab"_s, u"1:0,1:\U0001F600c"_s, u"1:0,2:d"_s}, true, 3);
    row("zero line width cuts every character", {.text = u"ab"_s, .x = 10},
        {u"1:10,0:a"_s, u"1:10,1:b"_s}, true, 2);
    row("negative line width cuts every character", {.text = u"ab"_s, .x = 2, .width = -20},
        {u"1:2,0:a"_s, u"1:2,1:b"_s}, true, 2);
    row("remainder of spaces is dropped", {.text = u"abcd    "_s, .width = 4}, {u"1:0,0:abcd"_s},
        true, 1);
    // Only CR LF ends a line, and the empty line between two of them still takes a row.
    row("empty line between line ends", {.text = u"a\r\n\r\nb"_s},
        {u"1:0,0:a"_s, u"1:0,1:"_s, u"1:0,2:b"_s}, true, 3);
    row("text ending with a line end ends with an empty row", {.text = u"a\r\n"_s},
        {u"1:0,0:a"_s, u"1:0,1:"_s}, true, 2);
    row("a lone line feed is no line end", {.text = u"a\nb"_s}, {u"1:0,0:a\nb"_s}, true, 1);

    const QString five = u"a\r\nb\r\nc\r\nd\r\ne"_s;
    // A 3-unit page from y 1 holds rows 1 and 2; 'c' opens page 2 at y 0, and endY 3 is the
    // position below 'e'.
    row("page break on continues at the top",
        {.text = five, .page = {10, 3}, .y = 1, .pageBreak = true},
        {u"1:0,1:a"_s, u"1:0,2:b"_s, u"2:0,0:c"_s, u"2:0,1:d"_s, u"2:0,2:e"_s}, true, 3);
    // Without page breaking the call returns false once the page is full, leaving current y at the
    // page height.
    row("page break off stops quietly", {.text = five, .page = {10, 3}, .y = 1},
        {u"1:0,1:a"_s, u"1:0,2:b"_s}, false, 3);
    row("bottom margin holds on every page",
        {.text = five + u"\r\nf"_s, .page = {10, 4}, .y = 1, .height = -1, .pageBreak = true},
        {u"1:0,1:a"_s, u"1:0,2:b"_s, u"2:0,0:c"_s, u"2:0,1:d"_s, u"2:0,2:e"_s, u"3:0,0:f"_s}, true,
        1);
    // A one-unit page holds one row, so 'def' lands on page 2 with the same x 2 and width 4.
    row("continuation pages keep the left edge and width",
        {.text = u"abc def"_s, .page = {10, 1}, .x = 2, .y = 0, .width = 4, .pageBreak = true},
        {u"1:2,0:abc "_s, u"2:2,0:def"_s}, true, 1);
    // A 4-unit line never fits a 3-unit page, so nothing is drawn, no page starts and current y
    // stays 0.
    row("line taller than a page starts no page",
        {.text = u"a"_s, .page = {10, 3}, .pageBreak = true, .lineHeight = 4}, {}, false, 0);
    row("positive height never starts a page",
        {.text = five, .y = 1, .height = 2, .pageBreak = true}, {u"1:0,1:a"_s, u"1:0,2:b"_s}, false,
        3);
    row("positive height ends at the page bottom",
        {.text = five, .page = {10, 3}, .y = 1, .height = 10}, {u"1:0,1:a"_s, u"1:0,2:b"_s}, false,
        3);
    // Right alignment ends the row at x plus width: 2 + 5 - 2 = 5; centring in the row below gives
    // 2 + (5 - 2) / 2 = 3.5.
    row("right alignment", {.text = u"ab"_s, .x = 2, .width = 5, .alignment = 1}, {u"1:5,0:ab"_s},
        true, 1);
    // The trailing space counts: 'abc ' is 4 wide, so x = 6 - 4 = 2, while 'ghi' gets 3.
    row("right alignment of each wrapped row",
        {.text = u"abc def ghi"_s, .width = 6, .alignment = 1},
        {u"1:2,0:abc "_s, u"1:2,1:def "_s, u"1:3,2:ghi"_s}, true, 3);
    row("centred", {.text = u"ab"_s, .x = 2, .width = 5, .alignment = 2}, {u"1:3.5,0:ab"_s}, true,
        1);
    row("centred line as wide as the line stays at x",
        {.text = u"abcde"_s, .x = 2, .width = 5, .alignment = 2}, {u"1:2,0:abcde"_s}, true, 1);
    row("other alignment values align left", {.text = u"ab"_s, .x = 2, .width = 5, .alignment = 7},
        {u"1:2,0:ab"_s}, true, 1);
    // Current x 3 on a 10-wide page leaves 7 units, enough for 'abcdefg'.
    row("x 0 starts at the current x and width reaches the edge",
        {.text = u"abcdefgh"_s, .start = {3, 0}}, {u"1:3,0:abcdefg"_s, u"1:3,1:h"_s}, true, 2);
    row("y 0 starts at the current y", {.text = u"a\r\nb"_s, .start = {0, 2}},
        {u"1:0,2:a"_s, u"1:0,3:b"_s}, true, 4);
    // x 6 with width 10 is clipped to the 4 units left on the page.
    row("positive width stays inside the page", {.text = u"abcdef"_s, .x = 6, .width = 10},
        {u"1:6,0:abcd"_s, u"1:6,1:ef"_s}, true, 2);
}

void TestPrintMultilineText::layout()
{
    QFETCH(Call, call);
    QFETCH(QStringList, expected);
    QFETCH(bool, complete);
    QFETCH(double, endY);

    // The page size becomes the surface's scale width and height; the current position set here is
    // what zero x and y fall back to.
    RecordingSurface surface(call.page.width(), call.page.height());
    surface.lineHeight = call.lineHeight;
    surface.setCurrentX(call.start.x());
    surface.setCurrentY(call.start.y());
    const bool printed =
        printing::PrintMultilineText(surface, call.text, call.x, call.y, call.width, call.height,
                                     call.pageBreak, qint16(call.alignment));
    QCOMPARE(surface.log(), expected);
    // With nothing drawn the surface stays on page 1; otherwise it may not have started a page
    // beyond the last row's.
    QCOMPARE(surface.page, expected.isEmpty() ? 1 : surface.drawn.last().page);
    QCOMPARE(printed, complete);
    QCOMPARE(surface.currentY(), endY);
}

void TestPrintMultilineText::keepWordsTogether_data()
{
    QTest::addColumn<QString>("carry");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expectedCarry");
    QTest::addColumn<QString>("expectedLine");

    QTest::newRow("empty carry") << QString() << u"abc de"_s << QString() << u"abc de"_s;
    QTest::newRow("carry starting with a break character")
        << u" fg"_s << u"abc de"_s << u" fg"_s << u"abc de"_s;
    // The part of the line after its last break character moves to the front of the carry, unless
    // the carry is empty or starts with a break character, as the two rows above show.
    QTest::newRow("cut inside a word") << u"fg"_s << u"abc de"_s << u"defg"_s << u"abc "_s;
    QTest::newRow("slash stays on the line") << u"b"_s << u"und/ode"_s << u"odeb"_s << u"und/"_s;
    // With no break character the whole line moves into the carry and the line is left empty.
    QTest::newRow("no break character empties the line")
        << u"fg"_s << u"abcde"_s << u"abcdefg"_s << QString();
}

void TestPrintMultilineText::keepWordsTogether()
{
    QFETCH(QString, carry);
    QFETCH(QString, line);
    printing::KeepWordsTogether(carry, line);
    QTEST(carry, "expectedCarry");
    QTEST(line, "expectedLine");
}

QTEST_GUILESS_MAIN(TestPrintMultilineText)
#include "tst_printmultilinetext.moc"
