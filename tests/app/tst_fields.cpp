/*
 * Drives the check screen of cMain through its record fields, the line edits named datarecord plus
 * a number, the way staff type into them, and calls the idle and restart timer slots directly
 * instead of waiting for them. Each test gets a fresh station from StationFixture in init and
 * tears it down in cleanup. startStation passes optional settings and clients bytes to branchFile,
 * starts the result offline and activates it. Results are read back from the meldung label, field
 * texts and focus, the CheckIt button, the notices, the fixture's end and start counters and the
 * files under its root.
 */
#include "app/SettingsPage.h"
#include "app/StationNotices.h"
#include "app/cMain.h"
#include "coding/FieldSeparators.h"
#include "tests/app/StationFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

// The check screen's record fields driven as the staff type, and the kiosk timers.
class TestFields : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void hintOnEntering_data();
    void hintOnEntering();
    void dateAndPostcodeTakeDigitsOnly();
    void leavingAField_data();
    void leavingAField();
    void twoBadFieldsDoNotBounce();
    void separatorInFieldIsRefused_data();
    void separatorInFieldIsRefused();
    void checkButtonOfferedWhenMandatoryFieldsFilled();
    void idleClearOnSixteenthTick();
    void timedRestartWritesStateAndEnds();
    void restartThatCannotStartKeepsRunning();
    void exitWithQuittingForbiddenRestarts();

private:
    cMain *startStation(const QByteArray &settings = {}, const QByteArray &clients = {});
    void type(int field, const QString &text);
    void leave(int field);
};

void TestFields::init()
{
    setUpStation();
}

void TestFields::cleanup()
{
    tearDownStation();
}

cMain *TestFields::startStation(const QByteArray &settings, const QByteArray &clients)
{
    // Each test calls this once, after init has set the fixture up.
    cMain *main = startOffline(branchFile(settings, clients));
    activate(main);
    return main;
}

void TestFields::type(int field, const QString &text)
{
    QLineEdit *box =
        apptest::control<QLineEdit>(cMain::instance(), u"datarecord"_s + QString::number(field));
    // MouseFocusReason makes the focus change look like a click, so the field's on-entry handling
    // runs before any text arrives.
    box->setFocus(Qt::MouseFocusReason);
    apptest::typeText(box, text);
}

void TestFields::leave(int field)
{
    // The staff click into another field, one that shows no hint of its own (the alias).
    apptest::control<QLineEdit>(cMain::instance(),
                                u"datarecord"_s + QString::number(field == 4 ? 10 : 4))
        ->setFocus(Qt::MouseFocusReason);
}

void TestFields::hintOnEntering_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("hint");
    // Each row checks the hint shown on focus alone, with nothing typed; fields 4 and 6 have no
    // row.
    QTest::newRow("surname") << 1 << u"Nachname - OASIS Hinweise beachten."_s;
    QTest::newRow("first names") << 2 << u"Alle Vornamen - OASIS Hinweise beachten."_s;
    QTest::newRow("birth name") << 3
                                << u"Geburtsname - leer lassen wenn im Ausweis nicht angegeben."_s;
    QTest::newRow("birth date") << 5 << u"Geburtsdatum im Format DD.MM.JJJJ"_s;
    QTest::newRow("postcode") << 7 << u"Postleitzahl - 5-stellig"_s;
}

void TestFields::hintOnEntering()
{
    QFETCH(int, field);
    QFETCH(QString, hint);
    cMain *main = startStation();
    apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(field))
        ->setFocus(Qt::MouseFocusReason);
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(), hint);
    // poshelper records which field was entered, as its number in text.
    QCOMPARE(main->poshelper, QString::number(field));
    // Entering a field also resets the search box to its prompt.
    QCOMPARE(apptest::control<QLineEdit>(main, u"suchfeld"_s)->text(),
             u"Bitte Suchtext eingeben."_s);
}

void TestFields::dateAndPostcodeTakeDigitsOnly()
{
    cMain *main = startStation();
    // The date drops letters and keeps dots, the postcode drops the dash, and field 1 keeps every
    // character.
    type(5, u"12.x03.19a70"_s);
    QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(5))->text(),
             u"12.03.1970"_s);
    type(7, u"3411-7"_s);
    QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(7))->text(),
             u"34117"_s);
    type(1, u"Mü-ller"_s); // other fields take anything
    QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(1))->text(),
             u"Mü-ller"_s);
}

void TestFields::leavingAField_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<bool>("focusBack");

    // Dates are built from the station's own today, so the future and minimum-age rows keep their
    // meaning on any day the suite runs.
    const QDate today = stationToday();
    // 999 and 100000 are refused while 1000 passes, pinning both ends of the accepted postcodes; a
    // refused value stays in its field and the focus returns to it.
    QTest::newRow("postcode 999") << QByteArray() << 7 << u"999"_s << u"Bitte PLZ überprüfen."_s
                                  << u"999"_s << true;
    QTest::newRow("postcode 100000")
        << QByteArray() << 7 << u"100000"_s << u"Bitte PLZ überprüfen."_s << u"100000"_s << true;
    // Expected after leaving a field whose value passed.
    const QString typedHint = u"Manuelle Prüfungen bitte mit - Gast erfassen - durchführen."_s;
    QTest::newRow("postcode 1000 is fine")
        << QByteArray() << 7 << u"1000"_s << typedHint << u"1000"_s << false;
    QTest::newRow("birth date in the future")
        << QByteArray() << 5 << today.addDays(1).toString(u"dd.MM.yyyy"_s)
        << u"Das Geburtsdatum liegt in der Zukunft !?!"_s
        << today.addDays(1).toString(u"dd.MM.yyyy"_s) << true;
    QTest::newRow("no date")
        << QByteArray() << 5 << u"31.02.1980"_s
        << u"Bitte Geburtsdatum überprüfen. Format DD.MM.YYYY - Beispiel - 01.06.1980"_s
        << u"31.02.1980"_s << true;
    // With abj=3 in the settings, a birth date one day short of 21 years gets the age message but,
    // unlike the other refusals, does not take the focus back.
    QTest::newRow("younger than the minimum of 21")
        << "abj=3\r\n"_ba << 5 << today.addYears(-21).addDays(1).toString(u"dd.MM.yyyy"_s)
        << u"Der Einlass wird erst gestattet wenn Gast mind. 21 Jahre alt ist!"_s
        << today.addYears(-21).addDays(1).toString(u"dd.MM.yyyy"_s) << false;
    // Leaving a name trims it, folds inner runs of spaces to one and capitalises each word.
    QTest::newRow("names are tidied") << QByteArray() << 1 << u"  müller  lüdenscheidt "_s
                                      << typedHint << u"Müller Lüdenscheidt"_s << false;
}

void TestFields::leavingAField()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, textAfter);
    QFETCH(bool, focusBack);

    cMain *main = startStation(settings);
    type(field, typed);
    leave(field);
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(), message);
    QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(field))->text(),
             textAfter);
    // Focus comes back only after events are processed, hence the polling wait; the opposite case
    // is checked at once.
    if (focusBack)
        QTRY_VERIFY(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(field))
                        ->hasFocus());
    else
        QVERIFY(!apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(field))
                     ->hasFocus());
}

void TestFields::separatorInFieldIsRefused_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    // The dash sits at the end, in a run, or at the start.
    QTest::newRow("street ending in a dash") << u"datarecord9"_s << u"Haupt-"_s;
    QTest::newRow("town holding three dashes") << u"datarecord8"_s << u"A---B"_s;
    QTest::newRow("surname starting with a dash") << u"datarecord1"_s << u"-Meier"_s;
}

void TestFields::separatorInFieldIsRefused()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    cMain *main = startStation();
    // Real clicks and key strokes go through the widget event path, unlike the setFocus and
    // typeText helpers used elsewhere.
    auto *field = main->findChild<QLineEdit *>(box);
    auto *alias = main->findChild<QLineEdit *>(u"datarecord4"_s);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, typed);
    QTest::mouseClick(alias, Qt::LeftButton);
    // Leaving for the alias is refused: focus returns to the field, the separator message is shown
    // and the typed text is left as it was.
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(main->findChild<QLabel *>(u"meldung"_s)->text(),
             coding::SeparatorInFieldMessage.toString());
    QCOMPARE(field->text(), typed);
}

void TestFields::twoBadFieldsDoNotBounce()
{
    cMain *main = startStation();
    // setText fills the postcode without focusing it, so its bad value is never checked on
    // leaving.
    apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(7))
        ->setText(u"12"_s); // a bad postcode waits in its field
    type(5, u"99.99.1999"_s);
    // A click into the bad postcode: the focus goes back to the date and stays there.
    apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(7))
        ->setFocus(Qt::MouseFocusReason);
    // Both fields now hold bad values, so each one's check could pull the focus to itself in turn;
    // the date, left first, must keep it.
    QTRY_VERIFY(
        apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(5))->hasFocus());
    // Twenty rounds of events give any queued focus change time to run before focus and message
    // are checked again.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QVERIFY(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(5))->hasFocus());
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(),
             u"Bitte Geburtsdatum überprüfen. Format DD.MM.YYYY - Beispiel - 01.06.1980"_s);
}

void TestFields::checkButtonOfferedWhenMandatoryFieldsFilled()
{
    cMain *main = startStation();
    // isVisibleTo tests visibility relative to main, so it holds whether or not the window itself
    // is shown.
    QVERIFY(!apptest::control<QPushButton>(main, u"CheckIt"_s)->isVisibleTo(main));
    type(1, u"Müller"_s);
    type(2, u"Jürgen"_s);
    type(5, u"12.03.1970"_s);
    // Leaving the date, after surname and first names are filled, brings the button up.
    leave(5);
    QVERIFY(apptest::control<QPushButton>(main, u"CheckIt"_s)->isVisibleTo(main));
    // Staff typing into the check screen are sent to the new-guest window for manual checks.
    type(4, u"J"_s);
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(),
             u"Manuelle Prüfungen bitte mit - Gast erfassen - durchführen."_s);
}

void TestFields::idleClearOnSixteenthTick()
{
    cMain *main = startStation();
    apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(1))->setText(u"Müller"_s);
    // Starting the count at zero makes the tick number exact: the fields survive 15 calls and
    // clear on the 16th.
    main->T1helper = 0;
    for (int tick = 1; tick <= 15; ++tick)
        main->Timer1_Timer();
    QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(1))->text(),
             u"Müller"_s);
    main->Timer1_Timer();
    QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(1))->text(),
             QString());
    QCOMPARE(apptest::control<QLineEdit>(main, u"suchfeld"_s)->text(),
             u"Bitte Suchtext eingeben."_s);
    // The counter starts over after the clear.
    QCOMPARE(main->T1helper, 0);
}

void TestFields::timedRestartWritesStateAndEnds()
{
    cMain *main = startStation();
    apptest::control<QListWidget>(main, u"lastfive"_s)
        ->addItems({u"10:01 - Jürgen  Müller - Jogi"_s, u"10:02 - Ayşe  Şahin - "_s});
    apptest::control<QLabel>(main, u"lp"_s + QString::number(0))
        ->setText(u"c:\\snapshot\\1snap.jpg"_s);
    apptest::control<QLabel>(main, u"lp"_s + QString::number(1))->setText(u"abc"_s);
    // Setting LabelRestart to 10800 before the slot call makes this tick perform the restart.
    main->LabelRestart = 10800;
    main->TimerRestart_Timer();
    QCOMPARE(m_endCalls, 1);
    QCOMPARE(m_starter.started.size(), 1);
    QCOMPARE(m_starter.started.at(0).program, u"c:\\ProgramData\\Vantro\\tarvelo\\restart.exe"_s);
    const QByteArray ltemp = m_root->readFile(u"ltemp.ini"_s);
    // The list goes under [L5] with keys from 0, CRLF line ends and ü as the single byte 0xFC;
    // only the start of entry 1 is checked.
    QVERIFY(ltemp.startsWith("[L5]\r\n0=10:01 - J\xFCrgen  M\xFCller - Jogi\r\n1=10:02 - "_ba));
    // Entry 2, absent from the list, is written as a dash.
    QVERIFY(ltemp.contains("\r\n2=-\r\n"));
    // The label holding a path is written as it stands, the one holding abc as an empty value.
    QVERIFY(ltemp.contains("[LP]\r\n0=c:\\snapshot\\1snap.jpg\r\n1=\r\n"));
}

void TestFields::restartThatCannotStartKeepsRunning()
{
    cMain *main = startStation();
    // The fixture's starter now reports failure, so the restart program cannot be launched.
    m_starter.succeed = false;
    main->LabelRestart = 10800;
    main->TimerRestart_Timer();
    QCOMPARE(m_endCalls, 0);
    // The countdown is moved back below the trigger value, so a later tick tries again.
    QVERIFY(main->LabelRestart < 10800);
    const QString notice = u"Neustart nicht möglich: restart.exe konnte nicht gestartet werden."_s;
    QCOMPARE(main->notices().text(u"restart"_s), notice);
    // The notice list prefixes the text with the station's time as HH:mm and two spaces, and
    // meldung2 shows that line first.
    const QString line = stationNow().toString(u"HH:mm"_s) + u"  "_s + notice;
    QCOMPARE(main->notices().lines().first(), line);
    QVERIFY(apptest::control<QLabel>(main, u"meldung2"_s)->text().startsWith(line + u'\n'));

    // The retry a minute later fails alike: still one notice, said once.
    main->LabelRestart = 10800;
    main->TimerRestart_Timer();
    QCOMPARE(m_endCalls, 0);
    // The notice under the same key is replaced, not added, so its text appears once.
    QCOMPARE(main->notices().texts().count(notice), 1);
    QCOMPARE(main->notices().texts().first(), notice);

    // A restart that can start ends the program; the notice has gone with it.
    m_starter.succeed = true;
    main->LabelRestart = 10800;
    main->TimerRestart_Timer();
    QCOMPARE(m_endCalls, 1);
    QVERIFY(!main->notices().has(u"restart"_s));
}

void TestFields::exitWithQuittingForbiddenRestarts()
{
    // noclose=1 goes in the clients bytes, the second argument.
    cMain *main = startStation(QByteArray(), "noclose=1\r\n"_ba);
    QTest::mouseClick(apptest::control<QPushButton>(main, u"RX"_s), Qt::LeftButton);
    // The exit button does not end the program.
    QCOMPARE(m_endCalls, 0);
    // The next restart tick then ends it and starts one program, here without the test setting
    // LabelRestart first, unlike the timed restart tests.
    main->TimerRestart_Timer();
    QCOMPARE(m_endCalls, 1);
    QCOMPARE(m_starter.started.size(), 1);
}

QTEST_MAIN(TestFields)
#include "tst_fields.moc"
