/*
 * Checks the field rules of the three guest entry windows (Main, NewGuest, Edit) as plain
 * functions of their inputs. fieldLeft runs when a field is left: it judges the text, chooses a
 * message, beep, refocus and repaint, shifts the label restart counter, and may return tidied text
 * or a show/hide choice for the buttons. Other tests cover the tidying itself (tidyFieldText), the
 * hint shown when a field is entered, the key filter, and the message on text change. The helper
 * leaving() builds the input with today fixed at 15 June 2026 and minimum age index 0. By the
 * field numbers used below, 5 is the birth date and 7 the postcode.
 */
#include "admission/FieldRules.h"
#include "coding/FieldSeparators.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace admission;

// These enums are used as QTest data columns, so they must be registered as metatypes.
Q_DECLARE_METATYPE(admission::EntryWindow)
Q_DECLARE_METATYPE(admission::FieldProblem)
Q_DECLARE_METATYPE(admission::KeyAction)

class TestFieldRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fieldLeftValidation_data();
    void fieldLeftValidation();
    void switchedOffWhileFingerprintRuns();
    void restartPushedBack_data();
    void restartPushedBack();
    void buttonsOffered_data();
    void buttonsOffered();
    void tidying_data();
    void tidying();
    void tidiedTextOnlyWhenChanged();
    void wrongFieldIsNotTidied();
    void hints_data();
    void hints();
    void ageMessageStaysOnEntering();
    void keyFilter_data();
    void keyFilter();
    void textChanged();
};

namespace {

// Index 0 gives this fixed sentence. Higher indices give atLeast(18 + index) instead, so index 1
// gives 19 and index 5 gives 23.
const QString Under18 = u"Der Gast ist noch keine 18 Jahre alt !"_s;
QString atLeast(int years)
{
    return u"Der Einlass wird erst gestattet wenn Gast mind. %1 Jahre alt ist!"_s.arg(years);
}

// Only the field being left is filled in the record, so a result can depend only on that field
// unless a test adds more.
FieldLeftInput leaving(EntryWindow window, int field, const QString &text)
{
    FieldLeftInput in;
    in.window = window;
    in.field = field;
    in.record[field] = text;
    in.minimumAgeIndex = 0;
    in.today = QDate(2026, 6, 15);
    return in;
}

} // namespace

// Age counts whole years to the day, measured from today. A 29 February birth in a common year is
// still under age on 28 February and comes of age on 1 March. An index of -1 sets no minimum age.
// The birth date must be exactly dd.MM.yyyy, with no blanks, no other separators and no two-digit
// year. Dates more than 120 years back are refused, with 15.06.1906 still accepted on 15.06.2026.
// Only NewGuest accepts a year alone, from 1911 on. Beep is set for date, postcode and separator
// problems, but not for age or future dates.
void TestFieldRules::fieldLeftValidation_data()
{
    QTest::addColumn<EntryWindow>("window");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minimumAgeIndex");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<FieldProblem>("problem");
    QTest::addColumn<QString>("message"); // null: unchanged
    QTest::addColumn<bool>("beep");

    const auto M = EntryWindow::Main;
    const auto N = EntryWindow::NewGuest;
    const auto E = EntryWindow::Edit;
    const QDate june15(2026, 6, 15);
    const QString badDate = FieldText::BirthDateWrong.toString();
    const QString badDateOrYear = FieldText::BirthDateOrYearWrong.toString();
    const QString future = u"Das Geburtsdatum liegt in der Zukunft !?!"_s;
    const QString plz = u"Bitte PLZ überprüfen."_s;
    using P = FieldProblem;

    QTest::newRow("18th birthday today")
        << M << 5 << u"15.06.2008"_s << 0 << june15 << P::None << QString() << false;
    QTest::newRow("18th birthday tomorrow")
        << M << 5 << u"16.06.2008"_s << 0 << june15 << P::MinimumAge << Under18 << false;
    QTest::newRow("29 Feb born, 28 Feb of a common year")
        << M << 5 << u"29.02.2008"_s << 0 << QDate(2026, 2, 28) << P::MinimumAge << Under18
        << false;
    QTest::newRow("29 Feb born, 1 Mar of a common year")
        << M << 5 << u"29.02.2008"_s << 0 << QDate(2026, 3, 1) << P::None << QString() << false;
    QTest::newRow("29 Feb born, 20th birthday on 29 Feb")
        << M << 5 << u"29.02.2008"_s << 2 << QDate(2028, 2, 29) << P::None << QString() << false;
    QTest::newRow("29 Feb born, day before 20th birthday")
        << M << 5 << u"29.02.2008"_s << 2 << QDate(2028, 2, 28) << P::MinimumAge << atLeast(20)
        << false;
    QTest::newRow("later this year is the future")
        << M << 5 << u"20.12.2026"_s << 0 << june15 << P::FutureBirthDate << future << false;
    QTest::newRow("next year is the future")
        << M << 5 << u"01.01.2027"_s << -1 << june15 << P::FutureBirthDate << future << false;
    QTest::newRow("earlier this year: age 0, 23 chosen")
        << M << 5 << u"01.01.2026"_s << 5 << june15 << P::MinimumAge << atLeast(23) << false;
    QTest::newRow("20 years 364 days, 21 chosen")
        << M << 5 << u"16.06.2005"_s << 3 << june15 << P::MinimumAge << atLeast(21) << false;
    QTest::newRow("21st birthday, 21 chosen")
        << M << 5 << u"15.06.2005"_s << 3 << june15 << P::None << QString() << false;
    QTest::newRow("19 chosen, 18 years old")
        << M << 5 << u"15.06.2008"_s << 1 << june15 << P::MinimumAge << atLeast(19) << false;
    QTest::newRow("no age chosen: child passes")
        << M << 5 << u"01.01.2020"_s << -1 << june15 << P::None << QString() << false;
    QTest::newRow("31 February") << M << 5 << u"31.02.1980"_s << 0 << june15 << P::BirthDate
                                 << badDate << true;
    QTest::newRow("eight characters")
        << M << 5 << u"1.6.1980"_s << 0 << june15 << P::BirthDate << badDate << true;
    QTest::newRow("ten characters with a blank after")
        << M << 5 << u"01.06.1980 "_s << 0 << june15 << P::BirthDate << badDate << true;
    QTest::newRow("time instead of date")
        << M << 5 << u"01:06:1980"_s << 0 << june15 << P::BirthDate << badDate << true;
    QTest::newRow("other notation is refused")
        << M << 5 << u"1980-06-01"_s << 0 << june15 << P::BirthDate << badDate << true;
    QTest::newRow("year alone in the main window")
        << M << 5 << u"1980"_s << 0 << june15 << P::BirthDate << badDate << true;
    QTest::newRow("adult") << M << 5 << u"01.06.1980"_s << 0 << june15 << P::None << QString()
                           << false;
    QTest::newRow("empty birth date is not tested")
        << M << 5 << QString() << 0 << june15 << P::None << QString() << false;

    QTest::newRow("new guest: year 1911")
        << N << 5 << u"1911"_s << 0 << june15 << P::None << QString() << false;
    QTest::newRow("new guest: year 1910")
        << N << 5 << u"1910"_s << 0 << june15 << P::BirthDate << badDateOrYear << true;
    // A full date further back than 120 years is as wrong as the year 1910 alone.
    QTest::newRow("main: 01.01.1800")
        << M << 5 << u"01.01.1800"_s << -1 << june15 << P::BirthDate << badDate << true;
    QTest::newRow("main: a day more than 120 years back")
        << M << 5 << u"14.06.1906"_s << -1 << june15 << P::BirthDate << badDate << true;
    QTest::newRow("main: exactly 120 years back")
        << M << 5 << u"15.06.1906"_s << -1 << june15 << P::None << QString() << false;
    QTest::newRow("new guest: 01.01.1800")
        << N << 5 << u"01.01.1800"_s << 0 << june15 << P::BirthDate << badDateOrYear << true;
    QTest::newRow("edit: 01.01.1800")
        << E << 5 << u"01.01.1800"_s << 0 << june15 << P::BirthDate << badDateOrYear << true;
    QTest::newRow("new guest: minor")
        << N << 5 << u"16.06.2008"_s << 0 << june15 << P::MinimumAge << Under18 << false;
    QTest::newRow("edit: 01.06.80")
        << E << 5 << u"01.06.80"_s << 0 << june15 << P::BirthDate << badDateOrYear << true;
    QTest::newRow("edit: future") << E << 5 << u"01.07.2026"_s << 0 << june15 << P::FutureBirthDate
                                  << future << false;

    // A postcode must be all digits with a value from 1000 to 99999. So "01234" (1234) passes,
    // while "0999" (999) and "100000" fail, whatever their length.
    QTest::newRow("postcode 999") << M << 7 << u"999"_s << 0 << june15 << P::PostCode << plz
                                  << true;
    QTest::newRow("postcode 1000")
        << M << 7 << u"1000"_s << 0 << june15 << P::None << QString() << false;
    QTest::newRow("postcode 99999")
        << M << 7 << u"99999"_s << 0 << june15 << P::None << QString() << false;
    QTest::newRow("postcode 100000")
        << M << 7 << u"100000"_s << 0 << june15 << P::PostCode << plz << true;
    QTest::newRow("postcode 12a45")
        << M << 7 << u"12a45"_s << 0 << june15 << P::PostCode << plz << true;
    QTest::newRow("postcode 01234")
        << M << 7 << u"01234"_s << 0 << june15 << P::None << QString() << false;
    QTest::newRow("postcode 0999")
        << M << 7 << u"0999"_s << 0 << june15 << P::PostCode << plz << true;
    QTest::newRow("postcode with a letter at the end")
        << N << 7 << u"1234a"_s << 0 << june15 << P::PostCode << plz << true;
    QTest::newRow("postcode with a dot")
        << M << 7 << u"10.00"_s << 0 << june15 << P::PostCode << plz << true;
    QTest::newRow("edit: postcode 100000")
        << E << 7 << u"100000"_s << 0 << june15 << P::PostCode << plz << true;
    QTest::newRow("empty postcode is not tested")
        << M << 7 << QString() << 0 << june15 << P::None << QString() << false;
    // The date check belongs to field 5 only; the same text in field 6 is never judged.
    QTest::newRow("a date in another field is not tested")
        << M << 6 << u"99.99.9999"_s << 0 << june15 << P::None << QString() << false;
    // A field must never merge with the guest line's "---" separators.
    const QString separator = coding::SeparatorInFieldMessage.toString();
    // A dash at either end of the trimmed text, or three dashes in a row, is refused. One or two
    // dashes inside the text are accepted.
    QTest::newRow("street ending in a dash")
        << M << 9 << u"Haupt-"_s << 0 << june15 << P::Separator << separator << true;
    QTest::newRow("dash before trailing blanks")
        << N << 9 << u"Haupt-  "_s << 0 << june15 << P::Separator << separator << true;
    QTest::newRow("three dashes inside")
        << N << 9 << u"A---B"_s << 0 << june15 << P::Separator << separator << true;
    QTest::newRow("leading dash") << E << 8 << u"-Dorf"_s << 0 << june15 << P::Separator
                                  << separator << true;
    QTest::newRow("edit window, surname")
        << E << 1 << u"Meier--"_s << 0 << june15 << P::Separator << separator << true;
    QTest::newRow("a dash inside is fine")
        << M << 1 << u"Müller-Schmidt"_s << 0 << june15 << P::None << QString() << false;
    QTest::newRow("two dashes inside are fine")
        << N << 9 << u"A--B"_s << 0 << june15 << P::None << QString() << false;
}

// The test overrides the age index and the date after leaving() so that each row controls them.
void TestFieldRules::fieldLeftValidation()
{
    QFETCH(EntryWindow, window);
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(int, minimumAgeIndex);
    QFETCH(QDate, today);
    QFETCH(FieldProblem, problem);
    QFETCH(QString, message);
    QFETCH(bool, beep);

    FieldLeftInput in = leaving(window, field, text);
    in.minimumAgeIndex = minimumAgeIndex;
    in.today = today;
    const FieldLeftResult r = fieldLeft(in);

    QCOMPARE(r.problem, problem);
    QCOMPARE(r.message.has_value(), !message.isNull());
    if (r.message)
        QCOMPARE(*r.message, message);
    QCOMPARE(r.beep, beep);
    // Refocus goes exactly with a problem. Repaint goes with every problem except a future birth
    // date.
    QCOMPARE(r.refocus, problem != FieldProblem::None);
    if (problem != FieldProblem::None) {
        // A refused field keeps its text and leaves the buttons alone.
        QVERIFY(!r.text);
        QVERIFY(!r.offerButtons);
        QCOMPARE(r.repaint, problem != FieldProblem::FutureBirthDate);
    }
}

// In Main, nolost turns the checks off, so an invalid postcode passes with no message or buttons.
// The restart counter is still lowered by 20, from 7000 to 6980.
void TestFieldRules::switchedOffWhileFingerprintRuns()
{
    FieldLeftInput in = leaving(EntryWindow::Main, 7, u"999"_s);
    in.nolost = true;
    in.labelRestart = 7000;
    FieldLeftResult r = fieldLeft(in);
    QCOMPARE(r.problem, FieldProblem::None);
    QVERIFY(!r.message && !r.refocus && !r.offerButtons && !r.text);
    QCOMPARE(r.labelRestart, 6980); // the restart delay still runs

    // The other windows have no such switch.
    in.window = EntryWindow::NewGuest;
    r = fieldLeft(in);
    QCOMPARE(r.problem, FieldProblem::PostCode);
}

// Main lowers counters above 6000 by 20, so 6001 becomes 5981, and leaves 6000 or less alone.
// NewGuest takes off 10 and Edit 100, at least for the 9000 tested.
void TestFieldRules::restartPushedBack_data()
{
    QTest::addColumn<EntryWindow>("window");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("main, above 6000") << EntryWindow::Main << 6001 << 5981;
    QTest::newRow("main, at 6000") << EntryWindow::Main << 6000 << 6000;
    QTest::newRow("main, early") << EntryWindow::Main << 15 << 15;
    QTest::newRow("new guest") << EntryWindow::NewGuest << 9000 << 8990;
    QTest::newRow("edit") << EntryWindow::Edit << 9000 << 8900;
}

void TestFieldRules::restartPushedBack()
{
    QFETCH(EntryWindow, window);
    QFETCH(int, before);
    QFETCH(int, after);
    for (const QString &text : {u"01.06.1980"_s, u"999"_s}) {
        // "999" goes to the postcode field to cause a problem; the valid date goes to field 5 to
        // cause none. The counter must move the same way in both cases.
        FieldLeftInput in = leaving(window, text.size() == 3 ? 7 : 5, text);
        in.labelRestart = before;
        QCOMPARE(fieldLeft(in).labelRestart, after); // with and without a problem
    }
}

// The seven list entries fill record fields 1, 2, 5, 6, 7, 8 and 9 in that order, so
// noBirthDate[2] is field 5 and noTown[5] is field 8. In Main, a one-character birth date or first
// names of blanks hide the buttons. A missing town still shows them but does not reset nolost.
// NewGuest and Edit never hide the buttons.
void TestFieldRules::buttonsOffered_data()
{
    QTest::addColumn<EntryWindow>("window");
    QTest::addColumn<QStringList>("fields"); // 1, 2, 5, 6, 7, 8, 9
    QTest::addColumn<int>("leave");
    QTest::addColumn<int>("offer"); // -1 nothing, 0 hide, 1 show
    QTest::addColumn<bool>("resetNolost");

    const QStringList full{u"Müller"_s, u"Hans"_s, u"01.06.1980"_s, u"Köln"_s,
                           u"50667"_s,  u"Köln"_s, u"Domplatz"_s};
    QStringList noBirthDate = full;
    noBirthDate[2] = u"1"_s;
    QStringList noTown = full;
    noTown[5] = QString();
    QStringList blankFirstNames = full;
    blankFirstNames[1] = u"  "_s;

    QTest::newRow("main: everything") << EntryWindow::Main << full << 1 << 1 << true;
    QTest::newRow("main: no town") << EntryWindow::Main << noTown << 1 << 1 << false;
    QTest::newRow("main: one-character birth date")
        << EntryWindow::Main << noBirthDate << 1 << 0 << false;
    QTest::newRow("main: first names only blanks")
        << EntryWindow::Main << blankFirstNames << 2 << 0 << false;
    QTest::newRow("new guest: offered") << EntryWindow::NewGuest << full << 1 << 1 << false;
    QTest::newRow("new guest: never hidden")
        << EntryWindow::NewGuest << noBirthDate << 1 << -1 << false;
    QTest::newRow("edit: offered") << EntryWindow::Edit << noTown << 8 << 1 << false;
    QTest::newRow("edit: never hidden") << EntryWindow::Edit << noBirthDate << 1 << -1 << false;
}

void TestFieldRules::buttonsOffered()
{
    QFETCH(EntryWindow, window);
    QFETCH(QStringList, fields);
    QFETCH(int, leave);
    QFETCH(int, offer);
    QFETCH(bool, resetNolost);

    // The left field's empty text is overwritten by the loop whenever its number is one of the
    // seven.
    FieldLeftInput in = leaving(window, leave, QString());
    const int index[] = {1, 2, 5, 6, 7, 8, 9};
    for (int i = 0; i < 7; ++i)
        in.record[index[i]] = fields.at(i);
    const FieldLeftResult r = fieldLeft(in);
    QCOMPARE(r.problem, FieldProblem::None);
    QCOMPARE(r.offerButtons.has_value(), offer >= 0);
    if (r.offerButtons)
        QCOMPARE(int(*r.offerButtons), offer);
    QCOMPARE(r.resetNolost, resetNolost);
}

// Underscores become blanks and each word's first letter is raised, with the rest kept as typed. A
// hyphen does not start a new word, but a line break does. ß has no single upper letter and stays
// as it is. Blank runs shrink as pinned here: runs of 3 or 4 become 2, and 5 become 1. At most ten
// leading and eleven trailing blanks go, so 25 blanks leave 2. Text of only blanks gives a null
// string.
void TestFieldRules::tidying_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tidied");
    QTest::newRow("blanks, underscore") << u"  hans_peter  "_s << u"Hans Peter"_s;
    QTest::newRow("three blanks end as two") << u"anna   lena"_s << u"Anna  Lena"_s;
    QTest::newRow("four blanks end as two") << u"a    b"_s << u"A  B"_s;
    QTest::newRow("five blanks end as one") << u"a     b"_s << u"A B"_s;
    QTest::newRow("underscore and two blanks") << u"müller_hans  jr"_s << u"Müller Hans Jr"_s;
    QTest::newRow("hyphen keeps the letter") << u"anna-maria"_s << u"Anna-maria"_s;
    QTest::newRow("rest of the word as typed") << u"mcDONALD"_s << u"McDONALD"_s;
    QTest::newRow("only blanks") << u"     "_s << QString();
    QTest::newRow("eleven trailing blanks at most") << (u"x"_s + QString(12, u' ')) << u"X "_s;
    QTest::newRow("ten leading blanks at most") << (QString(11, u' ') + u"x"_s) << u" X"_s;
    QTest::newRow("twenty-five blanks") << QString(25, u' ') << u"  "_s;
    QTest::newRow("line break") << u"erste\r\nzweite"_s << u"Erste\r\nZweite"_s;
    QTest::newRow("sharp s stays") << u"ßa"_s << u"ßa"_s;
    QTest::newRow("umlaut") << u"östen"_s << u"Östen"_s;
    QTest::newRow("digits") << u"01.06.1980"_s << u"01.06.1980"_s;
    QTest::newRow("trailing underscore") << u"x_"_s << u"X "_s;
}

void TestFieldRules::tidying()
{
    QFETCH(QString, text);
    QFETCH(QString, tidied);
    QCOMPARE(tidyFieldText(text), tidied);
}

// text is set only when tidying changes something. Unchanged or empty input gives no value, so the
// caller leaves the field alone.
void TestFieldRules::tidiedTextOnlyWhenChanged()
{
    QVERIFY(!fieldLeft(leaving(EntryWindow::Main, 1, u"Müller"_s)).text);
    QVERIFY(!fieldLeft(leaving(EntryWindow::Main, 1, QString())).text);
    const FieldLeftResult r = fieldLeft(leaving(EntryWindow::Edit, 2, u"  hans_peter  "_s));
    QCOMPARE(r.text, std::optional<QString>(u"Hans Peter"_s));
}

// The trailing blank would be trimmed by tidying, but a refused field keeps its text as typed.
void TestFieldRules::wrongFieldIsNotTidied()
{
    const FieldLeftResult r = fieldLeft(leaving(EntryWindow::Main, 5, u"01.06.1980 "_s));
    QCOMPARE(r.problem, FieldProblem::BirthDate);
    QVERIFY(!r.text);
}

// Main and NewGuest give hints for some fields; Edit gives none. Fields with no hint return a null
// string.
void TestFieldRules::hints_data()
{
    QTest::addColumn<EntryWindow>("window");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("hint");
    const auto M = EntryWindow::Main;
    const auto N = EntryWindow::NewGuest;
    QTest::newRow("main 1") << M << 1 << u"Nachname - OASIS Hinweise beachten."_s;
    QTest::newRow("main 5") << M << 5 << u"Geburtsdatum im Format DD.MM.JJJJ"_s;
    QTest::newRow("main 7") << M << 7 << u"Postleitzahl - 5-stellig"_s;
    QTest::newRow("main 10") << M << 10 << u"Beliebig - z.B. Cafe, Cola etc."_s;
    QTest::newRow("main 4 none") << M << 4 << QString();
    QTest::newRow("main 11 none") << M << 11 << QString();
    QTest::newRow("new guest 5")
        << N << 5 << u"Geburtsdatum im Format DD.MM.JJJJ oder nur Jahreszahl wenn so im Ausweis."_s;
    QTest::newRow("new guest 6")
        << N << 6
        << u"In welchem Ort ist der Gast geboren ? OASIS Hinweise beachten. Wenn nicht angegeben, "
           u"dann bitte NON eingeben."_s;
    QTest::newRow("new guest 8") << N << 8 << u"Wohnort ohne PLZ"_s;
    QTest::newRow("new guest 9") << N << 9 << u"Wohnanschrift / Strasse - wie im Ausweis."_s;
    QTest::newRow("edit none") << EntryWindow::Edit << 1 << QString();
}

void TestFieldRules::hints()
{
    QFETCH(EntryWindow, window);
    QFETCH(int, field);
    QFETCH(QString, hint);
    QCOMPARE(fieldHint(window, field), hint);
    // The third argument is the message already shown. An ordinary one is replaced by the field's
    // hint, and in Main the idle timer is reset as well.
    const FieldEnteredResult r = fieldEntered(window, field, u"irgendwas");
    QCOMPARE(r.message.has_value(), !hint.isNull());
    if (r.message)
        QCOMPARE(*r.message, hint);
    QCOMPARE(r.resetIdle, window == EntryWindow::Main);
}

// A minimum age message already on screen is kept when a field is entered, and the idle timer is
// not reset. Recognition is exact, covering the sentences for 18 to 23 years only, so 24 or a
// trailing blank does not count.
void TestFieldRules::ageMessageStaysOnEntering()
{
    for (int years = 18; years <= 23; ++years) {
        const QString text = years == 18 ? Under18 : atLeast(years);
        QVERIFY(isMinimumAgeMessage(text));
        const FieldEnteredResult r = fieldEntered(EntryWindow::Main, 1, text);
        QVERIFY(!r.message);
        QVERIFY(!r.resetIdle);
        QVERIFY(!fieldEntered(EntryWindow::NewGuest, 2, text).message);
    }
    QVERIFY(!isMinimumAgeMessage(atLeast(24)));
    QVERIFY(!isMinimumAgeMessage(Under18 + u" "_s));
}

// In Main, fields 5 and 7 take only digits, with a dot also accepted in field 5. Letters, commas
// and blanks are dropped. Backspace, Delete and cursor keys pass. Paste is dropped while Copy
// passes. Return, keypad Enter and Tab move to the next field in Main. NewGuest does no filtering,
// and in Edit Return is simply accepted.
void TestFieldRules::keyFilter_data()
{
    QTest::addColumn<EntryWindow>("window");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<KeyAction>("action");
    const auto M = EntryWindow::Main;
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("digit in postcode")
        << M << 7 << int(Qt::Key_5) << none << u"5"_s << KeyAction::Accept;
    QTest::newRow("dot in birth date")
        << M << 5 << int(Qt::Key_Period) << none << u"."_s << KeyAction::Accept;
    QTest::newRow("letter in postcode")
        << M << 7 << int(Qt::Key_A) << none << u"a"_s << KeyAction::Drop;
    QTest::newRow("comma in birth date")
        << M << 5 << int(Qt::Key_Comma) << none << u","_s << KeyAction::Drop;
    QTest::newRow("blank in birth date")
        << M << 5 << int(Qt::Key_Space) << none << u" "_s << KeyAction::Drop;
    QTest::newRow("backspace") << M << 7 << int(Qt::Key_Backspace) << none << u"\b"_s
                               << KeyAction::Accept;
    QTest::newRow("delete") << M << 5 << int(Qt::Key_Delete) << none << u"\x7f"_s
                            << KeyAction::Accept;
    QTest::newRow("cursor left") << M << 5 << int(Qt::Key_Left) << none << QString()
                                 << KeyAction::Accept;
    QTest::newRow("paste") << M << 7 << int(Qt::Key_V) << ctrl << u"\x16"_s << KeyAction::Drop;
    QTest::newRow("copy") << M << 7 << int(Qt::Key_C) << ctrl << u"\x03"_s << KeyAction::Accept;
    QTest::newRow("letter in surname")
        << M << 1 << int(Qt::Key_A) << none << u"a"_s << KeyAction::Accept;
    QTest::newRow("enter moves on")
        << M << 1 << int(Qt::Key_Return) << none << u"\r"_s << KeyAction::NextField;
    QTest::newRow("keypad enter moves on")
        << M << 5 << int(Qt::Key_Enter) << none << u"\r"_s << KeyAction::NextField;
    QTest::newRow("tab moves on") << M << 7 << int(Qt::Key_Tab) << none << u"\t"_s
                                  << KeyAction::NextField;
    QTest::newRow("new guest: no filter")
        << EntryWindow::NewGuest << 7 << int(Qt::Key_A) << none << u"a"_s << KeyAction::Accept;
    QTest::newRow("edit: enter untouched")
        << EntryWindow::Edit << 1 << int(Qt::Key_Return) << none << u"\r"_s << KeyAction::Accept;
}

void TestFieldRules::keyFilter()
{
    QFETCH(EntryWindow, window);
    QFETCH(int, field);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(KeyAction, action);
    // The modifiers travel as an int column and are turned back into flags here.
    QCOMPARE(fieldKey(window, field, key, Qt::KeyboardModifiers(modifiers), text), action);
}

// In Main the message appears only when the flag is false, and true gives no value. NewGuest and
// Edit return an empty string, which is a value, not the same as no value.
void TestFieldRules::textChanged()
{
    QCOMPARE(
        messageOnTextChanged(EntryWindow::Main, false),
        std::optional<QString>(u"Manuelle Prüfungen bitte mit - Gast erfassen - durchführen."_s));
    QVERIFY(!messageOnTextChanged(EntryWindow::Main, true));
    QCOMPARE(messageOnTextChanged(EntryWindow::NewGuest, false), std::optional<QString>(QString()));
    QCOMPARE(messageOnTextChanged(EntryWindow::Edit, false), std::optional<QString>(QString()));
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application object. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFieldRules)
#include "tst_fieldrules.moc"
