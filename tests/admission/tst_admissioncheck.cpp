/*
 * Tests the admission check's decisions: decideBeforeQuery, which settles door, age, repeat block
 * and register preparation before any exclusion register query, and decideAfterQuery, which
 * combines the register's result with the record's flags into a verdict, plus the helpers
 * birthDate, appendLastFive, recordFlagsProblem, backgroundStyleSheet and the CheckGate that keeps
 * a second check out while one waits. Most tests build a CheckInput from the guest and input
 * helpers, change the one setting under test and compare fields of the returned CheckStart or
 * Verdict. Each _data function adds one row per case, which the test of the same name fetches with
 * QFETCH and checks.
 */
#include "admission/AdmissionCheck.h"
#include "admission/CheckGate.h"

#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace admission;

// QTest::addColumn and QFETCH need these types known to the meta-type system, so the verdict and
// door tables can hold them.
Q_DECLARE_METATYPE(admission::Step)
Q_DECLARE_METATYPE(admission::Outcome)
Q_DECLARE_METATYPE(admission::DisplayImage)

namespace {

// A fixed check time for most tests; its hour and minute appear in the expected last and last-five
// lines, and the age tests replace it with their own day.
const QDateTime Now(QDate(2026, 12, 9), QTime(14, 5, 33));

// Fixed id, names and alias; only birth date, birth place and flags vary. The flags' third
// ';'-separated element is the house ban the verdict rows read, and the default ends in 0, which
// those rows treat as no ban.
coding::RecordFields guest(const QString &birthDate = u"01.06.1980"_s,
                           const QString &birthPlace = u"Kassel"_s,
                           const QString &flags = u"01.02.2020;12345;0"_s)
{
    coding::RecordFields r;
    r[coding::RecordField::IdCode] = u"4711"_s;
    r[coding::RecordField::Surname] = u"Müller"_s;
    r[coding::RecordField::FirstNames] = u"Hans"_s;
    r[coding::RecordField::Alias] = u"Hansi"_s;
    r[coding::RecordField::BirthDate] = birthDate;
    r[coding::RecordField::BirthPlace] = birthPlace;
    r[coding::RecordField::RecordFlags] = flags;
    return r;
}

CheckInput input(const coding::RecordFields &record)
{
    CheckInput in;
    in.record = record;
    in.settings.display = {true, false, true, false, false}; // displays 1 and 3
    in.inputStation = u"I"_s;
    // A counter of 500 stays below the 6000 above which decideBeforeQuery winds it back, and lastp
    // 100 puts the previous check 400 seconds earlier.
    in.labelRestart = 500;
    in.lastp = 100;
    in.now = Now;
    return in;
}

// Expected images for one picture on each switched-on display, display 1 first; order matters
// because the lists are compared whole.
QList<DisplayImage> onDisplays13(int picture)
{
    return {{picture, 1}, {picture, 3}};
}

} // namespace

class TestAdmissionCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void age_data();
    void age();
    void birthDateForms_data();
    void birthDateForms();
    void blockTime_data();
    void blockTime();
    void restartDelay_data();
    void restartDelay();
    void doorOpenStopsAtOnce();
    void queryPreparation_data();
    void queryPreparation();
    void verdict_data();
    void verdict();
    void door_data();
    void door();
    void preferenceMessage();
    void lastFive_data();
    void lastFive();
    void lastFiveKeepsFive();
    void recordFlagsProblem_data();
    void recordFlagsProblem();
    void backgroundStyleSheet_data();
    void backgroundStyleSheet();
    void secondCheckIsRefusedDuringTheWait();
};

void TestAdmissionCheck::age_data()
{
    QTest::addColumn<QString>("birthDate");
    QTest::addColumn<QString>("birthPlace");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("abj");
    QTest::addColumn<QString>("message"); // meldung before the check
    QTest::addColumn<QString>("refusal"); // empty: the age passes

    const QDate today(2026, 12, 9);
    const QString noMark;
    // The legal minimum holds whatever the hall chose.
    for (int abj : {-1, 0, 7}) {
        const QByteArray tag = QByteArray::number(abj);
        QTest::addRow("choice %s, 17 the day before the 18th birthday", tag.constData())
            << u"10.12.2008"_s << u"Kassel"_s << today << abj << noMark << Text::Under18.toString();
        QTest::addRow("choice %s, 18th birthday today", tag.constData())
            << u"09.12.2008"_s << u"Kassel"_s << today << abj << noMark << QString();
    }
    // Each hall choice: one day short refuses with its text, the birthday itself passes.
    for (int abj = 1; abj <= 5; ++abj) {
        // Choices 1 to 5 raise the minimum to 18 + abj years: choice 3 gives 21, so day and month
        // equal to today's, 21 years back, passes, and one day later refuses with 21 in the text.
        const int years = 18 + abj;
        const QString shortBy = u"10.12."_s + QString::number(2026 - years);
        const QString exact = u"09.12."_s + QString::number(2026 - years);
        QTest::addRow("choice %d (%d years), one day short", abj, years)
            << shortBy << u"Kassel"_s << today << abj << noMark
            << u"Der Einlass wird erst gestattet wenn Gast mind. %1 Jahre alt ist!"_s.arg(years);
        QTest::addRow("choice %d (%d years), birthday today", abj, years)
            << exact << u"Kassel"_s << today << abj << noMark << QString();
    }
    // One guest on two days: a day before the 22nd birthday choice 5 needs 23 and refuses; on the
    // birthday choice 4 needs 22 and passes.
    QTest::newRow("21 on 8 December, minimum 23")
        << u"09.12.2004"_s << u"Kassel"_s << QDate(2026, 12, 8) << 5 << noMark
        << u"Der Einlass wird erst gestattet wenn Gast mind. 23 Jahre alt ist!"_s;
    QTest::newRow("22 on 9 December, minimum 22")
        << u"09.12.2004"_s << u"Kassel"_s << QDate(2026, 12, 9) << 4 << noMark << QString();

    // A 29 February birthday is reached on 1 March in common years, so 28 February is still one
    // year short, for the legal 18 and a hall minimum alike; in a leap year the day itself counts.
    QTest::newRow("29 February born, 28 February of a common year: 17")
        << u"29.02.2004"_s << u"Kassel"_s << QDate(2022, 2, 28) << 0 << noMark
        << Text::Under18.toString();
    QTest::newRow("29 February born, 1 March of a common year: 18")
        << u"29.02.2004"_s << u"Kassel"_s << QDate(2022, 3, 1) << 0 << noMark << QString();
    QTest::newRow("29 February born, 28 February, minimum 19")
        << u"29.02.2004"_s << u"Kassel"_s << QDate(2023, 2, 28) << 1 << noMark
        << u"Der Einlass wird erst gestattet wenn Gast mind. 19 Jahre alt ist!"_s;
    QTest::newRow("29 February born, 1 March, minimum 19")
        << u"29.02.2004"_s << u"Kassel"_s << QDate(2023, 3, 1) << 1 << noMark << QString();
    QTest::newRow("29 February born, leap day itself, minimum 20")
        << u"29.02.2004"_s << u"Kassel"_s << QDate(2024, 2, 29) << 2 << noMark << QString();
    QTest::newRow("29 February born, day before the leap day, minimum 20")
        << u"29.02.2004"_s << u"Kassel"_s << QDate(2024, 2, 28) << 2 << noMark
        << u"Der Einlass wird erst gestattet wenn Gast mind. 20 Jahre alt ist!"_s;
    // Ages step on the calendar birthday, not by counting days: born 28 February is 18 on the
    // following leap day, born 1 March is not.
    QTest::newRow("born 1 March, leap day 18 years on: not yet")
        << u"01.03.2006"_s << u"Kassel"_s << QDate(2024, 2, 29) << -1 << noMark
        << Text::Under18.toString();
    QTest::newRow("born 28 February, leap day 18 years on: reached")
        << u"28.02.2006"_s << u"Kassel"_s << QDate(2024, 2, 29) << -1 << noMark << QString();

    // A birth date given as a year alone is taken as 31 December of that year, the latest possible
    // day, so the age is reached only on that day.
    QTest::newRow("year alone counts as 31 December: 17 on 30 December")
        << u"2008"_s << u"Kassel"_s << QDate(2026, 12, 30) << -1 << noMark
        << Text::Under18.toString();
    QTest::newRow("year alone counts as 31 December: 18 on 31 December")
        << u"2008"_s << u"Kassel"_s << QDate(2026, 12, 31) << -1 << noMark << QString();
    QTest::newRow("year alone, minimum 21 not reached before 31 December")
        << u"2005"_s << u"Kassel"_s << QDate(2026, 12, 30) << 3 << noMark
        << u"Der Einlass wird erst gestattet wenn Gast mind. 21 Jahre alt ist!"_s;

    // Unreadable and impossible dates refuse with the bad-date text, a date after today with its
    // own text.
    QTest::newRow("no date") << u"xy"_s << u"Kassel"_s << today << -1 << noMark
                             << Text::BadBirthDate.toString();
    QTest::newRow("impossible date")
        << u"31.02.1980"_s << u"Kassel"_s << today << 0 << noMark << Text::BadBirthDate.toString();
    QTest::newRow("born tomorrow") << u"10.12.2026"_s << u"Kassel"_s << today << 0 << noMark
                                   << Text::FutureBirthDate.toString();

    // The data entry's own age refusal in meldung refuses again with the same text, even for a
    // guest old enough; any other meldung does not stop the check.
    const QString mark = u"Der Einlass wird erst gestattet wenn Gast mind. 21 Jahre alt ist!"_s;
    QTest::newRow("age mark of the data entry refuses")
        << u"01.06.1980"_s << u"Kassel"_s << today << 0 << mark << mark;
    QTest::newRow("other message does not refuse")
        << u"01.06.1980"_s << u"Kassel"_s << today << 0
        << u"Manuelle Prüfungen bitte mit - Gast erfassen - durchführen."_s << QString();

    // Birth place INTERN skips the hall's choice and the age mark but still needs 18; the match is
    // case-sensitive, so lower case is checked as an ordinary guest.
    QTest::newRow("INTERN skips the hall's choice")
        << u"09.12.2006"_s << u"INTERN"_s << today << 5 << noMark << QString();
    QTest::newRow("INTERN ignores the age mark")
        << u"01.06.1980"_s << u"INTERN"_s << today << 0 << mark << QString();
    QTest::newRow("INTERN under 18 is refused")
        << u"10.12.2008"_s << u"INTERN"_s << today << -1 << noMark << Text::Under18.toString();
    QTest::newRow("intern in lower case is an ordinary guest")
        << u"09.12.2006"_s << u"intern"_s << today << 5 << noMark
        << u"Der Einlass wird erst gestattet wenn Gast mind. 23 Jahre alt ist!"_s;
}

void TestAdmissionCheck::age()
{
    QFETCH(QString, birthDate);
    QFETCH(QString, birthPlace);
    QFETCH(QDate, today);
    QFETCH(int, abj);
    QFETCH(QString, message);
    QFETCH(QString, refusal);

    CheckInput in = input(guest(birthDate, birthPlace));
    in.settings.minimumAgeIndex = abj;
    // With the register query on, every passing row must reach Step::Query with the querying text
    // and no background.
    in.settings.exclusionQueryOn = true;
    in.message = message;
    in.now = QDateTime(today, QTime(12, 0));
    const CheckStart s = decideBeforeQuery(in);
    if (refusal.isEmpty()) {
        QCOMPARE(s.stop, Step::Query);
        QCOMPARE(s.outcome, Outcome::None);
        QCOMPARE(s.message, Text::Querying.toString());
        QVERIFY(!s.background);
        return;
    }
    // A refusal stops at MinimumAge, shows the refused picture, sets the refused colour, asks no
    // register and leaves last unset.
    QCOMPARE(s.stop, Step::MinimumAge);
    QCOMPARE(s.outcome, Outcome::Refused);
    QCOMPARE(s.message, refusal);
    QCOMPARE(s.background, std::optional<int>(ColourRefused));
    QCOMPARE(s.displayImages, onDisplays13(DisplayPicture::Refused));
    QVERIFY(!s.queryExclusionRegister);
    QVERIFY(!s.last);
}

void TestAdmissionCheck::birthDateForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected"); // invalid: no date

    // Accepted forms: day and month with one or two digits, blanks around, or a four-digit year
    // alone, read as 31 December. Anything else, an impossible day included, has no value.
    QTest::newRow("DD.MM.YYYY") << u"01.06.1980"_s << QDate(1980, 6, 1);
    QTest::newRow("single digits") << u"1.6.1980"_s << QDate(1980, 6, 1);
    QTest::newRow("blanks around") << u" 01.06.1980 "_s << QDate(1980, 6, 1);
    QTest::newRow("year alone") << u"1980"_s << QDate(1980, 12, 31);
    QTest::newRow("29 February of a leap year") << u"29.02.2000"_s << QDate(2000, 2, 29);
    QTest::newRow("29 February of a common year") << u"29.02.1999"_s << QDate();
    QTest::newRow("two-digit year") << u"01.06.80"_s << QDate();
    QTest::newRow("time") << u"01.06.1980 10:00"_s << QDate();
    QTest::newRow("letters") << u"ab.cd.efgh"_s << QDate();
    QTest::newRow("empty") << QString() << QDate();
    QTest::newRow("empty-field marker") << u"xy"_s << QDate();
    QTest::newRow("three-digit year") << u"980"_s << QDate();
}

void TestAdmissionCheck::birthDateForms()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    // has_value is compared first, so a row expecting no date fails on any returned date before
    // the values are compared.
    const std::optional<QDate> date = birthDate(text);
    QCOMPARE(date.has_value(), expected.isValid());
    if (date)
        QCOMPARE(*date, expected);
}

void TestAdmissionCheck::blockTime_data()
{
    QTest::addColumn<int>("de");
    QTest::addColumn<int>("elapsed"); // seconds counter minus lastp
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("birthPlace");
    QTest::addColumn<bool>("repeated");

    const QString same = u"10:15 - MüllerHans01.06.1980"_s;
    // Index 0 to 4 blocks for these many seconds; the repeat is blocked while elapsed is at most
    // that and free one second later, e.g. index 2 blocks at 60 and frees at 61.
    const int seconds[] = {15, 30, 60, 120, 180};
    for (int de = 0; de < 5; ++de) {
        QTest::addRow("DE %d, %d s: blocked", de, seconds[de])
            << de << seconds[de] << same << u"Kassel"_s << true;
        QTest::addRow("DE %d, %d s: free again", de, seconds[de] + 1)
            << de << seconds[de] + 1 << same << u"Kassel"_s << false;
    }
    // Without a choice the block is 180 seconds, the same as index 4.
    QTest::newRow("DE not chosen blocks 3 minutes") << -1 << 180 << same << u"Kassel"_s << true;
    QTest::newRow("DE not chosen, after 3 minutes") << -1 << 181 << same << u"Kassel"_s << false;
    // Only the exact text after "HH:MM - " matches: another surname, a longer name ending alike,
    // another birth date or different case are all new guests, and INTERN gets no exemption.
    QTest::newRow("another guest")
        << 4 << 1 << u"10:15 - MeierHans01.06.1980"_s << u"Kassel"_s << false;
    QTest::newRow("a longer name that ends like this guest")
        << 4 << 1 << u"10:15 - GroßMüllerHans01.06.1980"_s << u"Kassel"_s << false;
    QTest::newRow("other birth date")
        << 4 << 1 << u"10:15 - MüllerHans01.06.1981"_s << u"Kassel"_s << false;
    QTest::newRow("case differs") << 4 << 1 << u"10:15 - müllerHans01.06.1980"_s << u"Kassel"_s
                                  << false;
    QTest::newRow("no last guest") << 4 << 1 << QString() << u"Kassel"_s << false;
    QTest::newRow("INTERN is blocked too") << 4 << 1 << same << u"INTERN"_s << true;
}

void TestAdmissionCheck::blockTime()
{
    QFETCH(int, de);
    QFETCH(int, elapsed);
    QFETCH(QString, last);
    QFETCH(QString, birthPlace);
    QFETCH(bool, repeated);

    CheckInput in = input(guest(u"01.06.1980"_s, birthPlace));
    in.settings.blockTimeIndex = de;
    in.last = last;
    // lastp 1000 and counter 1000 + elapsed stay below 6000, so no wind-back changes the
    // difference the block compares.
    in.lastp = 1000;
    in.labelRestart = 1000 + elapsed;
    const CheckStart s = decideBeforeQuery(in);
    if (repeated) {
        QCOMPARE(s.stop, Step::RepeatedAdmission);
        QCOMPARE(s.outcome, Outcome::Repeated);
        // The message names the time part of last, here 10:15.
        QCOMPARE(s.message, u"Doppelter Einlass ! Letzte Prüfung war um 10:15 Uhr."_s);
        QCOMPARE(s.displayImages, onDisplays13(DisplayPicture::RepeatedAdmission));
        QVERIFY(!s.background);
        QVERIFY(!s.last);
    } else {
        QCOMPARE(s.stop, Step::Query);
        // Once the block time has passed, a non-empty last is cleared to an empty string, e.g.
        // index 1 with elapsed 31; within the block time, or with no last guest, last stays unset.
        const bool expired = !last.isEmpty() && elapsed > blockTimeSeconds(de);
        QCOMPARE(s.last.has_value(), expired);
        if (expired)
            QVERIFY(s.last->isEmpty());
    }
    QCOMPARE(s.lastp, 1000 + elapsed); // the next block counts from this check
}

void TestAdmissionCheck::restartDelay_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("after");
    // Above 6000 the counter goes back by 120, e.g. 6001 gives 5881; at 6000 and below it stays.
    QTest::newRow("at 6000 stays") << 6000 << 6000;
    QTest::newRow("above 6000 goes back 120") << 6001 << 5881;
    QTest::newRow("early in the run") << 35 << 35;
}

void TestAdmissionCheck::restartDelay()
{
    QFETCH(int, counter);
    QFETCH(int, after);
    CheckInput in = input(guest());
    in.labelRestart = counter;
    const CheckStart s = decideBeforeQuery(in);
    QCOMPARE(s.labelRestart, after);
    // lastp follows the adjusted counter, so the next block time counts from the wound-back value.
    QCOMPARE(s.lastp, after);
}

void TestAdmissionCheck::doorOpenStopsAtOnce()
{
    CheckInput in = input(guest(u"10.12.2010"_s)); // would be refused for the age
    in.doorOpen = true;
    // 7000 - 120 = 6880: the wind-back runs before the door stop, while the age step after it does
    // not.
    in.labelRestart = 7000;
    in.message = u"alt"_s;
    const CheckStart s = decideBeforeQuery(in);
    QCOMPARE(s.stop, Step::DoorOpen);
    QCOMPARE(s.outcome, Outcome::None);
    // The stop leaves the previous meldung, images and background untouched.
    QCOMPARE(s.message, u"alt"_s);
    QVERIFY(s.displayImages.isEmpty());
    QVERIFY(!s.background);
    QCOMPARE(s.labelRestart, 6880); // the entry steps still ran
    QCOMPARE(s.lastp, 6880);
}

void TestAdmissionCheck::queryPreparation_data()
{
    QTest::addColumn<bool>("queryOn");
    QTest::addColumn<QString>("unusable"); // why the station cannot ask the register
    QTest::addColumn<QString>("birthPlace");
    QTest::addColumn<bool>("query");
    QTest::addColumn<bool>("notPossible");
    const QString noPassword = u"kein Passwort für das Register eingestellt"_s;
    // A query runs only when switched on, usable and not INTERN; an unusable register reports its
    // reason in queryNotPossible whether or not the switch is on, except for INTERN.
    QTest::newRow("query on") << true << QString() << u"Kassel"_s << true << false;
    QTest::newRow("query off") << false << QString() << u"Kassel"_s << false << false;
    QTest::newRow("INTERN never asks the register")
        << true << QString() << u"INTERN"_s << false << false;
    QTest::newRow("switched on without a password: not possible")
        << false << noPassword << u"Kassel"_s << false << true;
    QTest::newRow("ticked but unusable: not possible")
        << true << noPassword << u"Kassel"_s << false << true;
    QTest::newRow("INTERN needs no register, usable or not")
        << false << noPassword << u"INTERN"_s << false << false;
}

void TestAdmissionCheck::queryPreparation()
{
    QFETCH(bool, queryOn);
    QFETCH(QString, unusable);
    QFETCH(QString, birthPlace);
    QFETCH(bool, query);
    QFETCH(bool, notPossible);
    CheckInput in = input(guest(u"01.06.1980"_s, birthPlace));
    in.settings.exclusionQueryOn = queryOn;
    in.settings.exclusionQueryUnusable = unusable;
    const CheckStart s = decideBeforeQuery(in);
    QCOMPARE(s.stop, Step::Query);
    // Every row, INTERN and unusable included, stops at Query with the waiting text.
    QCOMPARE(s.message, u"Moment bitte. Sperrdatei wird überprüft."_s);
    QCOMPARE(s.queryExclusionRegister, query);
    QCOMPARE(s.queryNotPossible, notPossible ? unusable : QString());
    if (notPossible) {
        // The verdict of such a check: no verdict, nothing logged.
        const Verdict v = decideAfterQuery(in, exclusion::QueryResult::NotPossible, in.now);
        QCOMPARE(v.outcome, Outcome::QueryNotPossible);
        QCOMPARE(v.message, Text::QueryLoginFailed.toString());
        QVERIFY(!v.log);
    }
    // inHouse is set exactly for INTERN, and the running-query picture appears only when the
    // register is actually asked.
    QCOMPARE(s.inHouse, birthPlace == u"INTERN"_s);
    QCOMPARE(s.displayImages,
             query ? onDisplays13(DisplayPicture::QueryRunning) : QList<DisplayImage>());
}

void TestAdmissionCheck::verdict_data()
{
    QTest::addColumn<QString>("birthPlace");
    QTest::addColumn<int>("result"); // ExclusionQueryResult after the wait
    QTest::addColumn<QString>("flags");
    QTest::addColumn<Step>("decidedBy");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("finalResult");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("textNo"); // "-" unchanged
    QTest::addColumn<int>("log");        // -1 none, 0 refused, 1 admitted
    QTest::addColumn<bool>("lastSet");
    QTest::addColumn<int>("background");      // -1 unchanged
    QTest::addColumn<QList<int>>("pictures"); // in order, each on displays 1 and 3

    const QString place = u"Kassel"_s;
    const QString noBan = u"01.02.2020;12345;0"_s;
    const QString ban1 = u"01.02.2020;12345;1"_s;
    const QString ban2 = u"01.02.2020;12345;2"_s;
    const QString unchanged = u"-"_s;
    const QString none;
    const QString refused = Text::NoAdmission.toString();
    const QString listed = Text::Listed.toString();
    const QString banText = Text::HouseBan.toString();
    const QString generalBan = Text::GeneralHouseBan.toString();

    // Result codes follow the row names: -1 no query, 0 not listed, 1 listed, 2 not possible, 3
    // invalid character; any other value, like 7, is treated as 2.
    QTest::newRow("no query, no ban: admitted")
        << place << -1 << noBan << Step::Admitted << Outcome::Admitted << 0 << none << unchanged
        << 1 << true << ColourAdmitted << QList<int>{9};
    QTest::newRow("register: not listed")
        << place << 0 << noBan << Step::Admitted << Outcome::Admitted << 0 << none << unchanged << 1
        << true << ColourAdmitted << QList<int>{9};
    QTest::newRow("register: listed")
        << place << 1 << noBan << Step::ExclusionQuery << Outcome::Refused << 1 << refused << listed
        << 0 << true << ColourRefused << QList<int>{8};
    // A failed query is no verdict: no log, no last guest, the background unchanged and its own
    // picture.
    QTest::newRow("register: query not possible")
        << place << 2 << noBan << Step::ExclusionQuery << Outcome::QueryNotPossible << 2
        << Text::QueryLoginFailed.toString() << unchanged << -1 << false << -1 << QList<int>{11};
    QTest::newRow("register: invalid character")
        << place << 3 << noBan << Step::ExclusionQuery << Outcome::QueryNotPossible << 3
        << Text::QueryInvalidInput.toString() << unchanged << -1 << false << -1 << QList<int>{11};
    QTest::newRow("register: query window closed by the staff")
        << place << 2 << noBan << Step::ExclusionQuery << Outcome::QueryNotPossible << 2
        << Text::QueryWindowClosed.toString() << unchanged << -1 << false << -1 << QList<int>{11};
    QTest::newRow("a value the window never writes counts as not possible")
        << place << 7 << noBan << Step::ExclusionQuery << Outcome::QueryNotPossible << 2
        << Text::QueryLoginFailed.toString() << unchanged << -1 << false << -1 << QList<int>{11};

    // A house ban outranks the register: ban 1 and 2 refuse with their own caption whatever the
    // register said, and a listed guest with ban 1 gets two picture entries, one per refusal.
    QTest::newRow("no query, house ban 1")
        << place << -1 << ban1 << Step::HouseBan << Outcome::Refused << 1 << refused << banText << 0
        << true << ColourRefused << QList<int>{8};
    QTest::newRow("not listed, house ban 2")
        << place << 0 << ban2 << Step::HouseBan << Outcome::Refused << 1 << refused << generalBan
        << 0 << true << ColourRefused << QList<int>{8};
    QTest::newRow("listed and house ban 1: the ban's text")
        << place << 1 << ban1 << Step::HouseBan << Outcome::Refused << 1 << refused << banText << 0
        << true << ColourRefused << QList<int>{8, 8};
    // When the register failed, a ban still refuses and logs, but last stays unset.
    QTest::newRow("invalid character and house ban 1")
        << place << 3 << ban1 << Step::HouseBan << Outcome::Refused << 1 << refused << banText << 0
        << false << ColourRefused << QList<int>{8};
    QTest::newRow("not possible and house ban 2")
        << place << 2 << ban2 << Step::HouseBan << Outcome::Refused << 1 << refused << generalBan
        << 0 << false << ColourRefused << QList<int>{8};
    // Ban 3 refuses but sets no caption; the ban is read by its leading number, so " 2x" is 2 and
    // "ja" is 0, and flags with fewer than three elements or xy carry no ban.
    QTest::newRow("house ban 3 keeps the caption")
        << place << 0 << u"01.02.2020;12345;3"_s << Step::HouseBan << Outcome::Refused << 1
        << refused << unchanged << 0 << true << ColourRefused << QList<int>{8};
    QTest::newRow("house ban read by its leading number")
        << place << -1 << u"01.02.2020;12345; 2x"_s << Step::HouseBan << Outcome::Refused << 1
        << refused << generalBan << 0 << true << ColourRefused << QList<int>{8};
    QTest::newRow("house ban that is no number counts 0")
        << place << -1 << u"01.02.2020;12345;ja"_s << Step::Admitted << Outcome::Admitted << 0
        << none << unchanged << 1 << true << ColourAdmitted << QList<int>{9};
    QTest::newRow("flags with two elements: no ban")
        << place << 0 << u"01.02.2020;12345"_s << Step::Admitted << Outcome::Admitted << 0 << none
        << unchanged << 1 << true << ColourAdmitted << QList<int>{9};
    QTest::newRow("flags xy: no ban")
        << place << 0 << u"xy"_s << Step::Admitted << Outcome::Admitted << 0 << none << unchanged
        << 1 << true << ColourAdmitted << QList<int>{9};

    QTest::newRow("INTERN without ban: admitted")
        << u"INTERN"_s << -1 << noBan << Step::Admitted << Outcome::Admitted << 0 << none
        << unchanged << 1 << true << ColourAdmitted << QList<int>{9};
    // INTERN is refused by a ban like anyone, without last being set.
    QTest::newRow("INTERN with house ban: refused, last kept")
        << u"INTERN"_s << -1 << ban1 << Step::HouseBan << Outcome::Refused << 1 << refused
        << banText << 0 << false << ColourRefused << QList<int>{8};
}

void TestAdmissionCheck::verdict()
{
    QFETCH(QString, birthPlace);
    QFETCH(int, result);
    QFETCH(QString, flags);
    QFETCH(Step, decidedBy);
    QFETCH(Outcome, outcome);
    QFETCH(int, finalResult);
    QFETCH(QString, message);
    QFETCH(QString, textNo);
    QFETCH(int, log);
    QFETCH(bool, lastSet);
    QFETCH(int, background);
    QFETCH(QList<int>, pictures);

    CheckInput in = input(guest(u"01.06.1980"_s, birthPlace, flags));
    // Seven seconds after Now is still the same minute, so the expected last line carries Now's
    // hour and minute.
    const QDateTime after = Now.addSecs(7);
    // The row that expects the closed window's line is the one whose window the staff closed.
    const bool closed = message == Text::QueryWindowClosed;
    const Verdict v = decideAfterQuery(in, qint16(result), after, closed);
    QCOMPARE(v.decidedBy, decidedBy);
    QCOMPARE(v.outcome, outcome);
    // exclusionQueryResult is the normalised code, so 7 comes back as 2.
    QCOMPARE(int(v.exclusionQueryResult), finalResult);
    QCOMPARE(v.message, message);
    if (textNo == u"-"_s)
        QVERIFY(!v.textNo);
    else
        QCOMPARE(v.textNo, std::optional<QString>(textNo));
    QCOMPARE(v.log.has_value(), log >= 0);
    if (log >= 0)
        QCOMPARE(*v.log, log == 1);
    QCOMPARE(v.last.has_value(), lastSet);
    if (lastSet)
        QCOMPARE(*v.last, u"14:05 - MüllerHans01.06.1980"_s);
    QCOMPARE(v.background.has_value(), background >= 0);
    if (background >= 0)
        QCOMPARE(*v.background, background);

    QList<DisplayImage> images;
    for (int picture : pictures)
        images += onDisplays13(picture);
    QCOMPARE(v.displayImages, images);

    const bool admitted = outcome == Outcome::Admitted;
    const bool refusedVerdict = outcome == Outcome::Refused;
    // Visibility follows the outcome: the ok picture hides only on refusal, the no picture only on
    // admission, so QueryNotPossible shows both pictures and neither text.
    QCOMPARE(v.showPicOk, !refusedVerdict);
    QCOMPARE(v.showPicNo, !admitted);
    QCOMPARE(v.showTextOk, admitted);
    QCOMPARE(v.showTextNo, refusedVerdict);
    QCOMPARE(v.takeSnapshot, admitted);
    QCOMPARE(v.doorToOpen, 0); // asked at the counter
}

void TestAdmissionCheck::door_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<int>("relayTicked"); // R1a index ticked, -1 none
    QTest::addColumn<bool>("admitted");
    QTest::addColumn<int>("door");
    QTest::addColumn<QList<DisplayImage>>("images");

    // The pictures each admitted check here shows on displays 1 and 3, matching input's display
    // setting.
    const QList<DisplayImage> every{{9, 1}, {9, 3}};
    // A door opens only for an admitted guest at a station such as G2 or G3, not G0, lower-case g
    // or the counter, whose relay index is ticked in openDoor; the entrance's own display, when
    // switched on in input, gets the picture first.
    QTest::newRow("entrance 3 with its relay and display")
        << u"G3"_s << 3 << true << 3 << (QList<DisplayImage>{{9, 3}} + every);
    QTest::newRow("entrance 2 with its relay, no display") << u"G2"_s << 2 << true << 2 << every;
    QTest::newRow("entrance 3, relay of another entrance") << u"G3"_s << 4 << true << 0 << every;
    QTest::newRow("entrance 3, no relay ticked") << u"G3"_s << -1 << true << 0 << every;
    QTest::newRow("counter opens no door") << u"I"_s << 0 << true << 0 << every;
    QTest::newRow("G0 is no entrance") << u"G0"_s << 0 << true << 0 << every;
    QTest::newRow("lower-case mark") << u"g3"_s << 3 << true << 0 << every;
    QTest::newRow("refused opens no door")
        << u"G3"_s << 3 << false << 0 << QList<DisplayImage>{{8, 1}, {8, 3}};
}

void TestAdmissionCheck::door()
{
    QFETCH(QString, station);
    QFETCH(int, relayTicked);
    QFETCH(bool, admitted);
    QFETCH(int, door);
    QFETCH(QList<DisplayImage>, images);

    // Flags with empty date and owner 1: ban 0 admits, ban 1 refuses.
    CheckInput in = input(guest(u"01.06.1980"_s, u"Kassel"_s, admitted ? u";1;0"_s : u";1;1"_s));
    in.inputStation = station;
    if (relayTicked >= 0)
        in.settings.openDoor[relayTicked] = true;
    const Verdict v = decideAfterQuery(in, exclusion::QueryResult::Admit, Now);
    QCOMPARE(v.doorToOpen, door);
    QCOMPARE(v.displayImages, images);
}

void TestAdmissionCheck::preferenceMessage()
{
    // A preference text is appended to the admission message; a ban replaces the whole message
    // with a no-admission line.
    coding::RecordFields record = guest();
    record[coding::RecordField::Preference] = u"Cola"_s;
    const Verdict admitted = decideAfterQuery(input(record), exclusion::QueryResult::Admit, Now);
    QCOMPARE(admitted.message, u"Der Gast hat als Wunsch / Vorliebe angegeben : Cola"_s);
    record[coding::RecordField::RecordFlags] = u";;1"_s;
    const Verdict refused = decideAfterQuery(input(record), exclusion::QueryResult::Admit, Now);
    QCOMPARE(refused.message, u" !!! Kein Einlass !!!"_s);
}

void TestAdmissionCheck::lastFive_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<bool>("clearAlias");
    QTest::addColumn<QString>("entry"); // empty: none

    // The entry is "HH:MM - ", first names, two blanks, surname, " - " and the alias; an alias of
    // xy is left out of the entry and clearAlias asks to empty it.
    QTest::newRow("with alias") << true << u"Hansi"_s << false << u"14:05 - Hans  Müller - Hansi"_s;
    QTest::newRow("alias xy is emptied") << true << u"xy"_s << true << u"14:05 - Hans  Müller - "_s;
    QTest::newRow("empty alias") << true << QString() << false << u"14:05 - Hans  Müller - "_s;
    QTest::newRow("list off") << false << u"xy"_s << false << QString();
}

void TestAdmissionCheck::lastFive()
{
    QFETCH(bool, keep);
    QFETCH(QString, alias);
    QFETCH(bool, clearAlias);
    QFETCH(QString, entry);
    coding::RecordFields record = guest();
    record[coding::RecordField::Alias] = alias;
    CheckInput in = input(record);
    in.settings.keepLastFive = keep;
    const Verdict v = decideAfterQuery(in, exclusion::QueryResult::Admit, Now);
    QCOMPARE(v.clearAlias, clearAlias);
    QCOMPARE(v.lastFiveEntry.has_value(), !entry.isEmpty());
    if (!entry.isEmpty())
        QCOMPARE(*v.lastFiveEntry, entry);

    // A refusal never enters the list.
    record[coding::RecordField::RecordFlags] = u";;1"_s;
    in.record = record;
    QVERIFY(!decideAfterQuery(in, exclusion::QueryResult::Admit, Now).lastFiveEntry);
}

void TestAdmissionCheck::lastFiveKeepsFive()
{
    QStringList list;
    for (int i = 1; i <= 5; ++i)
        appendLastFive(list, QString::number(i));
    QCOMPARE(list, (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));
    // A sixth entry drops the oldest, so the list stays at five.
    appendLastFive(list, u"6"_s);
    QCOMPARE(list, (QStringList{u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s}));
    // A restored list longer than five is cut on the next append: seven plus one is eight, and the
    // oldest three go.
    QStringList restored{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s};
    appendLastFive(restored, u"h"_s);
    QCOMPARE(restored, (QStringList{u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s}));
}

// The flags of a stored guest as a check can read them: creation date, owner branch, house ban.
void TestAdmissionCheck::recordFlagsProblem_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("problem");
    // An empty problem means the flags are readable. Only the ban and owner elements are checked:
    // an unreadable date and a fourth element pass.
    const QString ban = u"Gästedatensatz beschädigt (Hausverbot nicht lesbar)"_s;
    const QString owner = u"Gästedatensatz beschädigt (Filiale nicht lesbar)"_s;
    QTest::newRow("no ban") << u"01.02.2024;10001;0"_s << QString();
    QTest::newRow("house ban") << u"01.02.2024;10001;1"_s << QString();
    QTest::newRow("general house ban") << u"01.02.2024;0815;2"_s << QString();
    QTest::newRow("date unread, the rest sound") << u"x;10001;0"_s << QString();
    QTest::newRow("a fourth element") << u"01.02.2024;10001;1;x"_s << QString();
    // The ban element must be there and read as a plain number: missing, empty, a letter, a
    // leading blank or a point all give the ban problem, unlike the verdict's lenient
    // leading-number read.
    QTest::newRow("group missing") << QString() << ban;
    QTest::newRow("saved empty") << u"xy"_s << ban;
    QTest::newRow("two elements") << u"01.02.2024;10001"_s << ban;
    QTest::newRow("shifted: separators read as colons") << u"/0-01-1/13:0/0/:0"_s << ban;
    QTest::newRow("ban empty") << u"01.02.2024;10001;"_s << ban;
    QTest::newRow("ban a letter") << u"01.02.2024;10001;x"_s << ban;
    QTest::newRow("ban after a blank") << u"01.02.2024;10001; 1"_s << ban;
    QTest::newRow("ban with a point") << u"01.02.2024;10001;1.0"_s << ban;
    // The owner must be non-empty and free of control bytes, the log line's separator and path
    // separators; a leading zero, as in 0815, is fine.
    QTest::newRow("owner empty") << u"01.02.2024;;1"_s << owner;
    QTest::newRow("owner with a control byte") << u"01.02.2024;\u000621113<2;0"_s << owner;
    QTest::newRow("owner with the log line's separator") << u"01.02.2024;100_01;0"_s << owner;
    QTest::newRow("owner with a path separator") << u"01.02.2024;..\\x;0"_s << owner;
}

void TestAdmissionCheck::recordFlagsProblem()
{
    QFETCH(QString, flags);
    QFETCH(QString, problem);
    // Compares the whole text, so a wording change in either problem fails here.
    QCOMPARE(admission::recordFlagsProblem(flags), problem);
}

void TestAdmissionCheck::backgroundStyleSheet_data()
{
    QTest::addColumn<int>("colour");
    QTest::addColumn<QString>("sheet");
    // Each colour constant gives one fixed background rule, compared character for character.
    QTest::newRow("refused red") << ColourRefused << u"background: rgb(255,0,0);"_s;
    QTest::newRow("admitted green") << ColourAdmitted << u"background: rgb(0,192,0);"_s;
    QTest::newRow("reset white") << ColourReset << u"background: rgb(255,255,255);"_s;
}

void TestAdmissionCheck::backgroundStyleSheet()
{
    QFETCH(int, colour);
    QFETCH(QString, sheet);
    QCOMPARE(admission::backgroundStyleSheet(colour), sheet);
}

void TestAdmissionCheck::secondCheckIsRefusedDuringTheWait()
{
    // The gate lets one Pass in at a time; a second Pass made while the first lives is refused
    // instead of waiting.
    CheckGate gate;
    qint16 result = exclusion::QueryResult::Running;
    bool secondEntered = true;
    bool secondAsked = false;
    // context must outlive the single-shot timer's lambda, which runs only while context exists.
    QObject context;
    {
        const CheckGate::Pass first(gate);
        QVERIFY(first.entered());
        // An entrance bell leads to a second check while the first one waits.
        QTimer::singleShot(10, &context, [&] {
            // Runs inside the nested event loop below, so it is a re-entrant call while the first
            // check still holds the gate; it also supplies the answer that ends the wait.
            const CheckGate::Pass second(gate);
            secondEntered = second.entered();
            secondAsked = true;
            result = exclusion::QueryResult::Admit;
        });
        // The check's wait: the event queue runs until the answer is there.
        QEventLoop wait;
        QTimer poll;
        // Every 5 ms the poll ends the loop once result is zero or above.
        QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
            if (result >= 0)
                wait.quit();
        });
        poll.start(5);
        // The 30 s quit bounds the wait if the answer never comes.
        QTimer::singleShot(30000, &wait, &QEventLoop::quit);
        wait.exec();
        // The first Pass still holds the gate until its scope closes.
        QVERIFY(gate.busy());
    }
    QVERIFY(secondAsked);
    QVERIFY(!secondEntered);
    // Leaving the scope destroyed the first Pass, which frees the gate for the next check.
    QVERIFY(!gate.busy());
    const CheckGate::Pass next(gate);
    QVERIFY(next.entered());
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, enough for the timers and event
// loop; the moc include is needed because the Q_OBJECT test class lives in this .cpp.
QTEST_GUILESS_MAIN(TestAdmissionCheck)
#include "tst_admissioncheck.moc"
