/*
 * Drives the station's admission check through its widgets. A guest is typed into the datarecord
 * fields and CheckIt is pressed. The verdict is then read back from the message labels, the
 * background's pixels, the monthly log file and the requests the loopback servers recorded.
 * StationFixture supplies the station folder, the central server, the clock and the start helpers.
 * startQueryingStation adds a second loopback server carrying a RegisterSite that plays the
 * exclusion register, and testsupport::onceSearchArrived runs code while a check still waits on
 * that register. Other cases use loopback servers as relay box and camera, a pseudo-terminal as
 * entrance display and a recording sound player.
 */
#include "admission/LogOutbox.h"
#include "app/SettingsPage.h"
#include "app/Mobile.h"
#include "app/StationNotices.h"
#include "app/cMain.h"
#include "app/start.h"
#include "exclusion/ExclusionQuery.h"
#include "exclusion/OASISWeb.h"
#include "devices/AlertSound.h"
#include "devices/EntranceDevices.h"
#include "devices/HttpNetworkCamera.h"
#include "devices/SerialDisplayPorts.h"
#include "platform/Cp1252.h"
#include "platform/WinPath.h"
#include "register/GuestRegister.h"
#include "tests/app/StationFixture.h"
#include "tests/support/BrowserTestMain.h"
#include "tests/support/Fixtures.h"
#include "tests/support/PtyPair.h"
#include "tests/support/RegisterSite.h"
#include "tests/support/SearchWatch.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using testsupport::RegisterSite;
namespace Result = exclusion::QueryResult;

namespace {
// Fields that enter() copies into the datarecord line edits; empty fields are set to empty text.
struct Guest {
    QString surname, first, birth, place, flags, alias, preference;
};

// Bound of every wait on the query window, far above what a working query takes.
constexpr int CaseBoundMs = 30000;

// The [clients] lines that switch the exclusion query on against `site`, with the site's account
// except for the password, stored as the central server stores credentials.
QByteArray queryOn(const RegisterSite &site, const QString &password)
{
    // Builds the lines from the site's account but with the given password, so a wrong password
    // can be tried. User and password go through testsupport::credential, while the site address
    // and user number go as plain Latin-1. Each line ends with CRLF.
    const RegisterSite::Account account = RegisterSite::account();
    return "OASIS=1\r\nOASISSite=" + site.startAddress().toLatin1() +
           "\r\nOASISUser=" + testsupport::credential(account.user) +
           "\r\nOASISUserNr=" + account.userNr.toLatin1() +
           "\r\nOASISpwd=" + testsupport::credential(password) + "\r\n";
}

// The colour the check screen's background shows, read from the pixels it draws.
QColor shownBackground(cMain *main)
{
    // Reads pixel (2,2) of the grabbed "backg" label. With no label, or one smaller than 4×4, it
    // returns an invalid colour, which matches no verdict colour.
    auto *backdrop = main->findChild<QLabel *>(u"backg"_s);
    if (!backdrop || backdrop->width() < 4 || backdrop->height() < 4)
        return {};
    return backdrop->grab().toImage().pixelColor(2, 2);
}

QString logName(const QDate &d)
{
    // Log of the station's month; the month has no leading zero, so month 3 of year Y gives
    // "log/Y_3_10001.ini".
    return u"log/%1_%2_10001.ini"_s.arg(d.year()).arg(d.month());
}
} // namespace

// Each test starts its own station through the fixture. Tests that need the exclusion register
// also own a register server and site, which cleanup releases after the station is gone.
class TestCheck : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void verdict_data();
    void verdict();
    void repeatedCheckIsBlockedAndNotLogged();
    void exclusionQuery_data();
    void exclusionQuery();
    void failedQueryNamesItsCause_data();
    void failedQueryNamesItsCause();
    void expiredLoginIsRenewedWithinTheCheck();
    void failedQueryNoticeGoesWhenTheQueryIsSwitchedOff_data();
    void failedQueryNoticeGoesWhenTheQueryIsSwitchedOff();
    void queryOnWithoutUsableSettingsIsNotPossible_data();
    void queryOnWithoutUsableSettingsIsNotPossible();
    void closingTheQueryWindowSaysNoCheckWasMade();
    void queryWindowNeverTakesTheKeyboard_data();
    void queryWindowNeverTakesTheKeyboard();
    void secondCheckDuringQueryIsRefused();
    void unreadableFlagsAskNoRegister();
    void queryWindowLeavesTheMessageLineReadable();
    void queryPictureStaysOnTheDisplaysUntilTheVerdict();
    void admittedAtEntranceOpensItsDoor();
    void onlineLogIsSent();
    void unusableNewDataKeepsGuestsAndSaysSo();
    void lastFiveKeepsFive();
    void admissionTakesACameraSnapshot();
    void bellAtAnEntranceRingsAndShowsIt();
    void queryNotPossibleShowsItsPicturesOnTheTerminal();
    void cameraAwayAtStartIsAskedAgain();
    void cameraThatStopsAnsweringSaysSo_data();
    void cameraThatStopsAnsweringSaysSo();
    void missingSoundPlaysTheBuiltInTone_data();
    void missingSoundPlaysTheBuiltInTone();

private:
    cMain *startStation(const QByteArray &settings, const QByteArray &clients = {},
                        bool offline = true);
    // Online, with the exclusion query on against a register site of its own; the page map
    // comes from the central server. Returns once the query window has preloaded the site;
    // the test has failed when cMain::instance() is not ready for a check.
    void startQueryingStation(const QString &password, const QByteArray &moreClients = {});
    void enter(const Guest &g);

    // Register server and site exist only in tests that set them up. The site is built on the
    // server, so it must be released first.
    std::unique_ptr<testsupport::LoopbackServer> m_registerServer;
    std::unique_ptr<RegisterSite> m_site;
};

void TestCheck::init()
{
    setUpStation();
}

void TestCheck::cleanup()
{
    // The station is torn down before the register goes, so nothing is still talking to the site.
    // The site is reset before the server it was built on.
    tearDownStation();
    m_site.reset();
    m_registerServer.reset();
}

// Offline by default, so no request reaches the central server and tests can assert an empty
// request list.
cMain *TestCheck::startStation(const QByteArray &settings, const QByteArray &clients, bool offline)
{
    const QByteArray branch = branchFile(settings, clients);
    cMain *main = offline ? startOffline(branch) : startOnline(branch);
    // Every check here runs with Inputhelper "I". admittedAtEntranceOpensItsDoor overrides it with
    // "G2" before its check, and the door of entrance 2 is the one that opens.
    if (main)
        main->Inputhelper = u"I"_s;
    return main;
}

void TestCheck::startQueryingStation(const QString &password, const QByteArray &moreClients)
{
    // A fresh register per call. The central server hands out the site's page map, which the
    // station saves as oasis.ini.
    m_registerServer = std::make_unique<testsupport::LoopbackServer>();
    m_site = std::make_unique<RegisterSite>(*m_registerServer);
    m_server->setReply("/tarvelo/oasis.ini"_ba, RegisterSite::pageMap());
    cMain *main = startStation("abj=0\r\n"_ba, queryOn(*m_site, password) + moreClients, false);
    QVERIFY(main);
    // The [clients] lines switch the query on, which the settings page must show.
    QVERIFY(apptest::setting<QCheckBox>(main, u"OASISaktiv"_s)->isChecked());
    // The saved map gains a trailing CRLF.
    QCOMPARE(m_root->readFile(u"oasis.ini"_s), RegisterSite::pageMap() + "\r\n");
    // The settings load showed the window once: it fetched the start page and hid again.
    QTRY_VERIFY_WITH_TIMEOUT(!m_site->startPageRequests().isEmpty(), CaseBoundMs);
    QTRY_VERIFY_WITH_TIMEOUT(!OASISWeb::instance()->isVisible(), CaseBoundMs);
    // Preloading only fetched the start page: no login has been sent yet.
    QVERIFY(m_site->logins().isEmpty());
    // Clears the preload's requests, so the counts in each test cover only its check.
    m_registerServer->clearRequests();
}

void TestCheck::enter(const Guest &g)
{
    // Index 0 is the search key: the first two letters of surname and first name, then the birth
    // date. For "Müller", "Jürgen", "12.03.1970" it is "MüJü12.03.1970", which the log line's
    // first field repeats. setText sends no key events, so no input handler runs while the fields
    // are filled.
    cMain *main = cMain::instance();
    const std::pair<int, QString> fields[] = {{0, g.surname.left(2) + g.first.left(2) + g.birth},
                                              {1, g.surname},
                                              {2, g.first},
                                              {4, g.alias},
                                              {5, g.birth},
                                              {6, g.place},
                                              {10, g.preference},
                                              {15, g.flags}};
    for (const auto &[index, text] : fields)
        apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(index))->setText(text);
}

// The log flag column is empty for checks that must write no line.
void TestCheck::verdict_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("birth");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("expectedMessage");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("picOk");
    QTest::addColumn<QString>("textNo");
    QTest::addColumn<QString>("logFlag"); // "" = no log line

    // Dates come from the station clock, so the birthday rows test the edge on whatever day the
    // test runs.
    const QDate today = stationToday();
    const QString adult = u"12.03.1970"_s;
    // Exactly 21 years ago today, and one day later, the two sides of the 21-year minimum.
    const QString turned21Today = today.addYears(-21).toString(u"dd.MM.yyyy"_s);
    const QString turns21Tomorrow = today.addYears(-21).addDays(1).toString(u"dd.MM.yyyy"_s);
    const QColor green(0, 192, 0);
    const QColor red(255, 0, 0);
    const QColor white(255, 255, 255);

    // Flags are creation date, branch and house-ban digit separated by ';'. Ban 0 is admitted and
    // logged with flag 1; bans 1 and 2 are refused and logged with flag 0. A refusal for age
    // writes no line.
    QTest::newRow("adult admitted")
        << "abj=3\r\n"_ba << adult << u"Kassel"_s << u"01.02.2024;10001;0"_s << QString() << green
        << true << QString() << u"1"_s;
    QTest::newRow("21st birthday today, minimum 21: admitted")
        << "abj=3\r\n"_ba << turned21Today << u"Kassel"_s << u"01.02.2024;10001;0"_s << QString()
        << green << true << QString() << u"1"_s;
    QTest::newRow("21 tomorrow, minimum 21: refused, not logged")
        << "abj=3\r\n"_ba << turns21Tomorrow << u"Kassel"_s << u"01.02.2024;10001;0"_s
        << u"Der Einlass wird erst gestattet wenn Gast mind. 21 Jahre alt ist!"_s << red << false
        << QString() << QString();
    QTest::newRow("house ban 1") << "abj=0\r\n"_ba << adult << u"Kassel"_s
                                 << u"01.02.2024;10001;1"_s << u" !!! Kein Einlass !!!"_s << red
                                 << false
                                 << u"Der Gast hat Hausverbot ! Einlass nicht gestatten !"_s
                                 << u"0"_s;
    QTest::newRow("general house ban")
        << "abj=0\r\n"_ba << adult << u"Kassel"_s << u"01.02.2024;10001;2"_s
        << u" !!! Kein Einlass !!!"_s << red << false
        << u"Der Gast hat ein generelles Hausverbot ! Einlass nicht gestatten !"_s << u"0"_s;
    // The place "INTERN" lets a 19-year-old through under abj=5 without the age message.
    QTest::newRow("in-house person skips the age test")
        << "abj=5\r\n"_ba << today.addYears(-19).toString(u"dd.MM.yyyy"_s) << u"INTERN"_s
        << u"01.02.2024;10001;0"_s << QString() << green << true << QString() << u"1"_s;
    // Flags that are not creation date, branch and ban may have lost the ban: no verdict.
    QTest::newRow("flags without branch and ban: no verdict, not logged")
        << "abj=0\r\n"_ba << adult << u"Kassel"_s << u"xy"_s
        << u"Prüfung nicht möglich – Gästedatensatz beschädigt (Hausverbot nicht lesbar)"_s << white
        << true << QString() << QString();
}

// Runs offline, so only the screen and the local log file show the verdict.
void TestCheck::verdict()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, birth);
    QFETCH(QString, place);
    QFETCH(QString, flags);
    QFETCH(QString, expectedMessage);
    QFETCH(QColor, background);
    QFETCH(bool, picOk);
    QFETCH(QString, textNo);
    QFETCH(QString, logFlag);

    cMain *main = startStation(settings);
    enter({u"Müller"_s, u"Jürgen"_s, birth, place, flags, u"Jogi"_s, QString()});
    // CheckIt is shown before the click so the mouse event reaches a visible button.
    apptest::control<QPushButton>(main, u"CheckIt"_s)->show();
    QTest::mouseClick(apptest::control<QPushButton>(main, u"CheckIt"_s), Qt::LeftButton);

    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(), expectedMessage);
    QCOMPARE(shownBackground(main), background);
    QCOMPARE(apptest::control<QLabel>(main, u"PicOK"_s)->isVisibleTo(main), picOk);
    // Whatever the verdict, one of its pictures is seen.
    QVERIFY(apptest::control<QLabel>(main, u"PicOK"_s)->isVisibleTo(main) ||
            apptest::control<QLabel>(main, u"PicNo"_s)->isVisibleTo(main));
    if (!textNo.isEmpty()) {
        QVERIFY(apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main));
        QCOMPARE(apptest::control<QLabel>(main, u"TextNO"_s)->text(), textNo);
    }
    // After a verdict the check button hides, the search field comes back and Timer1 runs.
    QVERIFY(!apptest::control<QPushButton>(main, u"CheckIt"_s)->isVisibleTo(main));
    QVERIFY(apptest::control<QLineEdit>(main, u"suchfeld"_s)->isVisibleTo(main));
    QVERIFY(apptest::control<QTimer>(main, u"Timer1"_s)->isActive());
    QVERIFY(m_server->requests().isEmpty()); // offline: nothing sent

    // Rows without a log flag must leave no log file at all.
    const QString log = m_root->file(logName(stationToday()));
    if (logFlag.isEmpty()) {
        QVERIFY(!QFile::exists(log));
        return;
    }
    const QByteArray bytes = m_root->readFile(logName(stationToday()));
    // chopped(2) removes the CRLF. The line has five '_' fields: search key in CP1252, date, a
    // field not checked here, flag and station number.
    const QList<QByteArray> parts = bytes.chopped(2).split('_');
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(parts.size(), 5);
    QCOMPARE(platform::fromCp1252(parts.at(0)), u"MüJü"_s + birth);
    QCOMPARE(parts.at(1), stationToday().toString(u"dd.MM.yyyy"_s).toLatin1());
    QCOMPARE(parts.at(3), logFlag.toLatin1());
    QCOMPARE(parts.at(4), "10001"_ba);
}

// The same guest checked twice: the second check shows the time of the first and writes no second
// log line.
void TestCheck::repeatedCheckIsBlockedAndNotLogged()
{
    cMain *main = startStation("DE=4\r\n"_ba);
    enter({u"Weiß"_s, u"Günther"_s, u"29.02.1964"_s, u"Gießen"_s, u"x;10001;0"_s, {}, {}});
    main->CheckIt_Click();
    QCOMPARE(shownBackground(main), QColor(0, 192, 0));
    // last starts with the time of the check as HH:mm, the text the refusal message quotes.
    const QString time = main->last.left(5);
    QCOMPARE(time, stationNow().toString(u"HH:mm"_s));
    // Clears the fields so the second check starts from typed input again.
    main->clearfields();
    enter({u"Weiß"_s, u"Günther"_s, u"29.02.1964"_s, u"Gießen"_s, u"x;10001;0"_s, {}, {}});
    main->CheckIt_Click();
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(),
             u"Doppelter Einlass ! Letzte Prüfung war um "_s + time + u" Uhr."_s);
    QCOMPARE(m_root->readFile(logName(stationToday())).count("\r\n"), 1);
    // Once the block time has passed, the guest may be checked again.
    main->LabelRestart = main->lastp + 181;
    main->TimerRestart_Timer();
    QCOMPARE(main->last, QString());
}

// The birth date sent column is empty for rows where no search reaches the site.
void TestCheck::exclusionQuery_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("firstNames");
    QTest::addColumn<QString>("birthDate");
    QTest::addColumn<QByteArray>("answer"); // empty: the site's "nicht gesperrt"
    QTest::addColumn<QString>("password");  // the station's; the site wants "geheim"
    QTest::addColumn<qint16>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("textNo");        // empty: hidden
    QTest::addColumn<QColor>("background");     // invalid: no verdict colour
    QTest::addColumn<QByteArray>("logFlag");    // empty: nothing logged
    QTest::addColumn<QString>("birthDateSent"); // empty: no search reached the site

    const QColor green(0, 192, 0);
    const QColor red(255, 0, 0);
    const QString password = RegisterSite::account().password;

    // No scripted answer, so the site gives its default not-barred page; the guest is admitted and
    // logged with flag 1.
    QTest::newRow("not barred: admitted")
        << u"Müller"_s << u"Jürgen Karl"_s << u"12.03.1970"_s << QByteArray() << password
        << Result::Admit << QString() << QString() << green << "1"_ba << u"12.03.1970"_s;
    QTest::newRow("barred: refused")
        << u"Sperr"_s << u"Sabine"_s << u"24.12.1969"_s
        << RegisterSite::page("OASIS", "<p>Die Person ist gesperrt.</p>") << password
        << Result::Barred << u" !!! Kein Einlass !!!"_s
        << u"Es wurde ein Sperreintrag gefunden ! Einlass nicht gestatten !"_s << red << "0"_ba
        << u"24.12.1969"_s;
    // The site rejects the surname. No colour and no log, yet the search was sent.
    QTest::newRow("invalid input: not possible, nothing logged")
        << u"Ölçer"_s << u"Ida"_s << u"01.06.1980"_s
        << RegisterSite::page("OASIS", "<p>Ung\xc3\xbcltige Eingabe im Feld Nachname.</p>")
        << password << Result::InvalidInput
        << u"Ungültiges Zeichen - HESSEN Abfrage nicht möglich !"_s << QString() << QColor()
        << QByteArray() << u"01.06.1980"_s;
    // A birth date given as the year alone is sent with dashes for day and month.
    QTest::newRow("year alone: sent as --.--.YYYY")
        << u"Jahr"_s << u"Jan"_s << u"1975"_s << QByteArray() << password << Result::Admit
        << QString() << QString() << green << "1"_ba << u"--.--.1975"_s;
    // A wrong password: the login fails and no search follows.
    QTest::newRow("login refused: not possible, nothing logged")
        << u"Mustermann"_s << u"Max"_s << u"01.06.1980"_s << QByteArray() << u"falsch"_s
        << Result::NotPossible << u"HESSEN Abfrage nicht möglich - Login Fehler"_s << QString()
        << QColor() << QByteArray() << QString();
}

// Each row runs one check against the register, then compares what the site received, what the
// screen shows and what was logged and sent.
void TestCheck::exclusionQuery()
{
    QFETCH(QString, surname);
    QFETCH(QString, firstNames);
    QFETCH(QString, birthDate);
    QFETCH(QByteArray, answer);
    QFETCH(QString, password);
    QFETCH(qint16, result);
    QFETCH(QString, message);
    QFETCH(QString, textNo);
    QFETCH(QColor, background);
    QFETCH(QByteArray, logFlag);
    QFETCH(QString, birthDateSent);

    startQueryingStation(password);
    if (QTest::currentTestFailed())
        return;
    cMain *main = cMain::instance();
    // Only rows with their own page script the site for that surname; the others get its default
    // answer.
    if (!answer.isEmpty())
        m_site->serve({{surname, RegisterSite::Answer{answer}}});
    enter({surname, firstNames, birthDate, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    // Kept for rows without a verdict colour, whose background must stay as it was.
    const QColor backgroundBefore = shownBackground(main);
    // While the check waits: the window asks the site and the screen says so.
    std::optional<qint16> wordDuringWait;
    QString messageDuringWait;
    bool windowShownDuringWait = false;
    // The hook runs while the check still waits on the search. It records the global result word,
    // the message line and whether the window is visible at that moment.
    if (!birthDateSent.isEmpty()) {
        testsupport::onceSearchArrived(*m_site, main, [&] {
            wordDuringWait = exclusion::ExclusionQueryResult;
            messageDuringWait = apptest::control<QLabel>(main, u"meldung"_s)->text();
            windowShownDuringWait = OASISWeb::instance()->isVisible();
        });
    }
    apptest::control<QPushButton>(main, u"CheckIt"_s)->show();
    QTest::mouseClick(apptest::control<QPushButton>(main, u"CheckIt"_s), Qt::LeftButton);

    // The check returns only after the verdict, so the result is final and nothing waits.
    QCOMPARE(exclusion::ExclusionQueryResult, result);
    QVERIFY(!exclusion::exclusionQueryWaiting());
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(), message);
    QCOMPARE(shownBackground(main), background.isValid() ? background : backgroundBefore);
    QCOMPARE(apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main), !textNo.isEmpty());
    if (!textNo.isEmpty())
        QCOMPARE(apptest::control<QLabel>(main, u"TextNO"_s)->text(), textNo);
    QVERIFY(apptest::control<QLineEdit>(main, u"suchfeld"_s)->isVisibleTo(main));
    QVERIFY(!OASISWeb::instance()->isVisible());

    // What the site received: the station's login, then the guest of the check.
    const QList<testsupport::RecordedRequest> logins = m_site->logins();
    QCOMPARE(logins.size(), 1);
    const QHash<QString, QString> login = RegisterSite::formValues(logins.first().body);
    QCOMPARE(login.value(u"benutzer"_s), RegisterSite::account().user);
    QCOMPARE(login.value(u"benutzernr"_s), RegisterSite::account().userNr);
    QCOMPARE(login.value(u"kennwort"_s), password);
    if (birthDateSent.isEmpty()) {
        QVERIFY(m_site->searches().isEmpty());
    } else {
        // searchSent gives the form fields of the last search.
        QCOMPARE(m_site->searches().size(), 1);
        const QHash<QString, QString> search = m_site->searchSent();
        QCOMPARE(search.value(u"nachname"_s), surname);
        QCOMPARE(search.value(u"vorname"_s), firstNames);
        QCOMPARE(search.value(u"geburtsdatum"_s), birthDateSent);
        QCOMPARE(wordDuringWait, std::optional<qint16>(Result::Running));
        QCOMPARE(messageDuringWait, u"Moment bitte. Sperrdatei wird überprüft."_s);
        QVERIFY(windowShownDuringWait);
    }

    // The log: a line with the verdict's flag, sent to the central server as well (in the
    // background, so it may arrive a little after the verdict).
    if (!logFlag.isEmpty())
        QTRY_COMPARE(m_server->requestsTo("/tarvelo/DATA/kunde1/writelog.cgi"_ba).size(), 1);
    const QList<testsupport::RecordedRequest> sent =
        m_server->requestsTo("/tarvelo/DATA/kunde1/writelog.cgi"_ba);
    const QString log = m_root->file(logName(stationToday()));
    if (logFlag.isEmpty()) {
        QVERIFY(!QFile::exists(log));
        QVERIFY(sent.isEmpty());
    } else {
        const QByteArray bytes = m_root->readFile(logName(stationToday()));
        QCOMPARE(bytes.count("\r\n"), 1);
        const QList<QByteArray> parts = bytes.chopped(2).split('_');
        QCOMPARE(parts.size(), 5);
        QCOMPARE(platform::fromCp1252(parts.at(0)),
                 surname.left(2) + firstNames.left(2) + birthDate);
        QCOMPARE(parts.at(3), logFlag);
        QCOMPARE(sent.size(), 1);
        // The sent query ends with the verdict's flag and the station number.
        QVERIFY(sent.first().query.endsWith("_" + logFlag + "_10001"));
    }
    // Back on the register's start page, ready for the next check.
    QTRY_VERIFY_WITH_TIMEOUT(birthDateSent.isEmpty() || m_site->startPageLoadedAfterSearch(),
                             CaseBoundMs);
}

void TestCheck::failedQueryNamesItsCause_data()
{
    // how picks the failure; cause is the start of the notice's reason.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("cause"); // the start of the notice's cause
    QTest::newRow("slow site") << u"slow"_s << u"Register antwortet zu langsam"_s;
    QTest::newRow("error page") << u"error page"_s << u"Register antwortet mit Fehlerseite"_s;
    QTest::newRow("changed form") << u"changed form"_s
                                  << u"Formular des Registers geändert: Knopf „los“ fehlt"_s;
    QTest::newRow("login button renamed")
        << u"login button"_s << u"Formular des Registers geändert: Knopf „einloggen“ fehlt"_s;
    QTest::newRow("login refused") << u"login refused"_s << u"Anmeldung vom Register abgelehnt"_s;
}

// Each row makes the first check fail in its own way. The message line must say the query was not
// possible and the notice must name the cause. The register then works again, and the next check
// is admitted and the notice cleared.
void TestCheck::failedQueryNamesItsCause()
{
    QFETCH(QString, how);
    QFETCH(QString, cause);
    // Only the login-refused row starts with a wrong password.
    startQueryingStation(how == u"login refused"_s ? u"falsch"_s
                                                   : RegisterSite::account().password);
    if (QTest::currentTestFailed())
        return;
    cMain *main = cMain::instance();
    // The query's watchdog and verdict poll tick ten times a second here.
    OASISWeb::instance()->setTickInterval(100);
    if (how == u"slow"_s)
        m_site->serve({{u"Langsam"_s, RegisterSite::Answer{{}, 200, 120000}}});
    if (how == u"error page"_s)
        m_site->serve({{u"Langsam"_s,
                        RegisterSite::Answer{RegisterSite::page("Fehler", "Fehler 502"), 502}}});
    // Rewrites oasis.ini with a button name the site lacks, so the station looks for a button it
    // cannot find.
    if (how == u"changed form"_s || how == u"login button"_s) {
        // A button of the site no longer bears the name the page map gives.
        QByteArray map = RegisterSite::pageMap();
        if (how == u"changed form"_s)
            map.replace("B=suchen", "B=los");
        else
            map.replace("B=anmelden", "B=einloggen");
        m_root->writeFile(u"oasis.ini"_s, map);
    }
    // The station's notice stored under the key "exclusion.query".
    const auto notice = [main] { return main->notices().text(u"exclusion.query"_s); };
    enter({u"Langsam"_s, u"Lea"_s, u"01.06.1980"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    apptest::control<QPushButton>(main, u"CheckIt"_s)->show();
    QTest::mouseClick(apptest::control<QPushButton>(main, u"CheckIt"_s), Qt::LeftButton);

    QCOMPARE(exclusion::ExclusionQueryResult, Result::NotPossible);
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(),
             u"HESSEN Abfrage nicht möglich - Login Fehler"_s);
    // The notice begins "Sperrregister: " and then the cause; the second message line repeats it.
    const QString prefix = u"Sperrregister: "_s;
    QVERIFY2(notice().startsWith(prefix + cause), qPrintable(notice()));
    QVERIFY2(apptest::control<QLabel>(main, u"meldung2"_s)->text().contains(cause),
             qPrintable(apptest::control<QLabel>(main, u"meldung2"_s)->text()));

    // The register answers again: the next check gets its verdict and the notice goes.
    m_root->writeFile(u"oasis.ini"_s, RegisterSite::pageMap());
    m_site->serve();
    QTRY_VERIFY_WITH_TIMEOUT(!OASISWeb::instance()->queryRunning(), CaseBoundMs);
    main->clearfields();
    enter({u"Berg"_s, u"Anna"_s, u"01.02.1990"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    // The password stays wrong, so a second check would fail again; the test ends here.
    if (how == u"login refused"_s)
        return; // the station's password stays wrong
    apptest::control<QPushButton>(main, u"CheckIt"_s)->show();
    QTest::mouseClick(apptest::control<QPushButton>(main, u"CheckIt"_s), Qt::LeftButton);
    QCOMPARE(exclusion::ExclusionQueryResult, Result::Admit);
    QVERIFY2(notice().isEmpty(), qPrintable(notice()));
}

// The first check after a long idle: the site's one-time login token of the preloaded start
// page ran out. The station logs in again within the same check and the guest gets the verdict.
void TestCheck::expiredLoginIsRenewedWithinTheCheck()
{
    startQueryingStation(RegisterSite::account().password);
    if (QTest::currentTestFailed())
        return;
    cMain *main = cMain::instance();
    m_site->expireLoginTokens();
    enter({u"Berg"_s, u"Anna"_s, u"01.02.1990"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
    check->show();
    QTest::mouseClick(check, Qt::LeftButton);

    QCOMPARE(exclusion::ExclusionQueryResult, Result::Admit);
    QCOMPARE(shownBackground(main), QColor(0, 192, 0));
    // Two logins within one check: the first, with the expired token, fails; the second succeeds.
    // One search follows and one line is logged.
    QCOMPARE(m_site->logins().size(), 2);
    QCOMPARE(m_site->searches().size(), 1);
    QCOMPARE(m_root->readFile(logName(stationToday())).count("\r\n"), 1);
    // A renewed login counts as success and leaves no notice.
    QVERIFY2(main->notices().text(u"exclusion.query"_s).isEmpty(),
             qPrintable(main->notices().text(u"exclusion.query"_s)));
}

void TestCheck::failedQueryNoticeGoesWhenTheQueryIsSwitchedOff_data()
{
    QTest::addColumn<bool>("switchedOff");
    QTest::newRow("the head office switched the query off") << true;
    QTest::newRow("the query stays on") << false;
}

void TestCheck::failedQueryNoticeGoesWhenTheQueryIsSwitchedOff()
{
    // The row decides whether the server switches the query off before the settings page saves.
    QFETCH(bool, switchedOff);
    // The register refuses the station's login; the settings page may save.
    startQueryingStation(u"falsch"_s, "fset=1\r\n"_ba);
    if (QTest::currentTestFailed())
        return;
    cMain *main = cMain::instance();
    activate(main);
    // Shortens the query's ticks so the refused login ends quickly.
    OASISWeb::instance()->setTickInterval(100);
    const auto notice = [main] { return main->notices().text(u"exclusion.query"_s); };
    enter({u"Berg"_s, u"Anna"_s, u"01.02.1990"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
    check->show();
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(exclusion::ExclusionQueryResult, Result::NotPossible);
    QVERIFY2(notice().startsWith(u"Sperrregister: "_s), qPrintable(notice()));
    // The failed query must have ended before the settings page is opened.
    QTRY_VERIFY_WITH_TIMEOUT(!OASISWeb::instance()->queryRunning(), CaseBoundMs);

    // The technician saves a change on the settings page; the save first takes the server's
    // [clients], where the head office may have switched the query off meanwhile.
    QByteArray clients = queryOn(*m_site, RegisterSite::account().password) + "fset=1\r\n"_ba;
    if (switchedOff)
        clients.replace("OASIS=1", "OASIS=0");
    // The branch file comes comma-joined, as the server sends it. addfilialini.cgi accepts the
    // save.
    m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba,
                       branchFile("abj=0\r\n"_ba, clients).replace("\r\n", ","));
    m_server->setReply("/tarvelo/DATA/addfilialini.cgi"_ba, "OK"_ba);
    // A double click on versinfo opens the settings page.
    QTest::mouseDClick(apptest::control<QLabel>(main, u"versinfo"_s), Qt::LeftButton);
    auto *page = main->findChild<SettingsPage *>(u"setuppic"_s);
    QVERIFY(page && page->isVisible());
    // Only the server switches the query; the page's box is never enabled.
    QVERIFY(!page->OASISaktiv->isEnabled()); // the server's to switch, never the page's
    // Changes DE so the page has something to save.
    apptest::chooseFromList(page->DE, 2);
    QTest::mouseClick(page->overwsave, Qt::LeftButton);
    QVERIFY(!m_boxes.shown.isEmpty());
    QCOMPARE(m_boxes.shown.last().text,
             u"Einstellungen gespeichert. Die Daten wurden erfolgreich an den Server gesendet."_s);
    const QStringList shown = apptest::notices(main);
    const QString warning = u"Abfrage des Sperrregisters ist laut Server ausgeschaltet"_s;
    // Switched off: the failed-query notice goes and the first notice warns that the server turned
    // the query off. Still on: the notice stays and no warning shows.
    if (switchedOff) {
        QVERIFY2(notice().isEmpty(), qPrintable(notice()));
        QVERIFY2(!shown.isEmpty() && shown.first().contains(warning), qPrintable(shown.join(u'|')));
        QVERIFY(
            !apptest::control<QLabel>(main, u"meldung2"_s)->text().contains(u"Sperrregister:"_s));
    } else {
        QVERIFY2(notice().startsWith(u"Sperrregister: "_s), qPrintable(notice()));
        QVERIFY(!shown.join(u'|').contains(warning));
    }
}

void TestCheck::queryOnWithoutUsableSettingsIsNotPossible_data()
{
    // "@site" is replaced by the register's start address once the site is running.
    QTest::addColumn<QByteArray>("clients"); // "@site" stands for the register's start address
    QTest::addColumn<QString>("cause");      // what the notices name; empty: the query runs
    QTest::addColumn<qint16>("result");
    QTest::addColumn<bool>("offline"); // an offline station leaves the query off

    const RegisterSite::Account account = RegisterSite::account();
    const QByteArray user = "OASISUser=" + testsupport::credential(account.user) + "\r\n";
    const QByteArray userNr = "OASISUserNr=" + account.userNr.toLatin1() + "\r\n";
    const QByteArray password = "OASISpwd=" + testsupport::credential(account.password) + "\r\n";
    const QByteArray site = "OASISSite=@site\r\n"_ba;
    // Each row lacks one part of the query's settings. The site notice must name the missing part,
    // and the check must give NotPossible.
    QTest::newRow("no site") << "OASIS=1\r\n"_ba + user + userNr + password
                             << u"keine Adresse des Registers eingestellt"_s << Result::NotPossible
                             << false;
    QTest::newRow("empty site") << "OASIS=1\r\nOASISSite=\r\n"_ba + user + userNr + password
                                << u"keine Adresse des Registers eingestellt"_s
                                << Result::NotPossible << false;
    QTest::newRow("a file as site")
        << "OASIS=1\r\nOASISSite=file:///etc/passwd\r\n"_ba + user + userNr + password
        << u"OASISSite"_s << Result::NotPossible << false;
    QTest::newRow("no user") << "OASIS=1\r\n"_ba + site + userNr + password
                             << u"kein Benutzer für das Register eingestellt"_s
                             << Result::NotPossible << false;
    QTest::newRow("empty password")
        << "OASIS=1\r\nOASISpwd=\r\n"_ba + site + user + userNr
        << u"kein Passwort für das Register eingestellt"_s << Result::NotPossible << false;
    // A stored password the station cannot read, as opposed to an empty one.
    QTest::newRow("password not readable")
        << "OASIS=1\r\nOASISpwd=999-1\r\n"_ba + site + user + userNr
        << u"Passwort für das Register nicht lesbar"_s << Result::NotPossible << false;
    QTest::newRow("user not readable")
        << "OASIS=1\r\nOASISUser=300\r\n"_ba + site + userNr + password
        << u"Benutzer für das Register nicht lesbar"_s << Result::NotPossible << false;
    // The control row: with every setting present the register is asked and admits.
    QTest::newRow("everything there: the register answers")
        << "OASIS=1\r\n"_ba + site + user + userNr + password << QString() << Result::Admit
        << false;
    QTest::newRow("switched off: nothing to ask")
        << "OASIS=0\r\n"_ba + user + password << QString() << Result::Admit << false;
    // Offline the query is off whatever the settings say: nothing to ask, nothing to refuse.
    QTest::newRow("offline, password not readable")
        << "OASIS=1\r\nOASISpwd=999-1\r\n"_ba + site + user + userNr << QString() << Result::Admit
        << true;
    QTest::newRow("offline, no site")
        << "OASIS=1\r\n"_ba + user + userNr + password << QString() << Result::Admit << true;
}

// The head office switched the query on, but the station has no usable site or account: every
// check says that the query is not possible and why, never the register's green verdict.
void TestCheck::queryOnWithoutUsableSettingsIsNotPossible()
{
    QFETCH(QByteArray, clients);
    QFETCH(QString, cause);
    QFETCH(qint16, result);
    QFETCH(bool, offline);
    m_registerServer = std::make_unique<testsupport::LoopbackServer>();
    m_site = std::make_unique<RegisterSite>(*m_registerServer);
    m_server->setReply("/tarvelo/oasis.ini"_ba, RegisterSite::pageMap());
    // Puts the live site's address where "@site" stands.
    clients.replace("@site", m_site->startAddress().toLatin1());
    cMain *main = startStation("abj=0\r\n"_ba, clients, offline);
    QVERIFY(main);
    // The window may not exist, as for an offline station. Where it exists, its settings-load
    // showing must be over first.
    if (OASISWeb *window = OASISWeb::instance())
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), CaseBoundMs);
    // The site notice, stored under the key "exclusion.site", is present only for rows with a
    // cause.
    const QString siteNotice = main->notices().text(u"exclusion.site"_s);
    if (cause.isEmpty())
        QVERIFY2(siteNotice.isEmpty(), qPrintable(siteNotice));
    else
        QVERIFY2(siteNotice.startsWith(u"Abfrage des Sperrregisters nicht möglich: "_s) &&
                     siteNotice.contains(cause),
                 qPrintable(siteNotice));

    enter({u"Sperr"_s, u"Sabine"_s, u"24.12.1969"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
    check->show();
    QTest::mouseClick(check, Qt::LeftButton);

    QCOMPARE(exclusion::ExclusionQueryResult, result);
    QVERIFY(!exclusion::exclusionQueryWaiting());
    // The register is asked only when the query is on, the settings are usable and the station is
    // online. Then one login and one search reach the site; otherwise none.
    const bool asked = clients.startsWith("OASIS=1") && cause.isEmpty() && !offline;
    QCOMPARE(m_site->logins().size(), asked ? 1 : 0);
    QCOMPARE(m_site->searches().size(), asked ? 1 : 0);
    const QString log = m_root->file(logName(stationToday()));
    // NotPossible shows the login-error message. There is no green, no OK text and no log file,
    // and the notices name the cause.
    if (result == Result::NotPossible) {
        QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(),
                 u"HESSEN Abfrage nicht möglich - Login Fehler"_s);
        QVERIFY(!apptest::control<QLabel>(main, u"TextOK"_s)->isVisibleTo(main));
        QVERIFY(shownBackground(main) != QColor(0, 192, 0));
        QVERIFY(!QFile::exists(log));
        const QString shown = apptest::notices(main).join(u'|');
        QVERIFY2(shown.contains(cause), qPrintable(shown));
    } else {
        // The log is written after the verdict, so the test waits for the file.
        QCOMPARE(shownBackground(main), QColor(0, 192, 0));
        QTRY_VERIFY(QFile::exists(log));
    }
}

// The staff close the query window by its "x" while the register has not answered: no check
// was made and the result line says so; the keyboard stays in the main window.
void TestCheck::closingTheQueryWindowSaysNoCheckWasMade()
{
    startQueryingStation(RegisterSite::account().password);
    if (QTest::currentTestFailed())
        return;
    cMain *main = cMain::instance();
    activate(main);
    // The answer is held back 3 s, so the window is still asking when the hook clicks Command1.
    m_site->serve({{u"Beta"_s, RegisterSite::Answer{RegisterSite::page("OASIS", "nicht gesperrt"),
                                                    200, 3000}}});
    const QColor before = shownBackground(main);
    enter({u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
    check->show();
    // The hook clicks the window's Command1 button while the search waits.
    testsupport::onceSearchArrived(*m_site, main, [] {
        QTest::mouseClick(OASISWeb::instance()->findChild<QPushButton *>(u"Command1"_s),
                          Qt::LeftButton);
    });
    QTest::mouseClick(check, Qt::LeftButton);

    QCOMPARE(exclusion::ExclusionQueryResult, Result::NotPossible);
    QVERIFY(!OASISWeb::instance()->isVisible());
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(),
             u"Keine Prüfung erfolgt – Fenster der Sperrregister-Abfrage geschlossen"_s);
    // No verdict, so the background stays as before the check.
    QCOMPARE(shownBackground(main), before);
    QVERIFY(!apptest::control<QLabel>(main, u"TextOK"_s)->isVisibleTo(main));
    QVERIFY(!apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main));
    QVERIFY(!QFile::exists(m_root->file(logName(stationToday()))));
    QCOMPARE(main->notices().text(u"exclusion.query"_s),
             u"Sperrregister: Fenster der Abfrage geschlossen"_s);
    // The keyboard returns to the main window's search field.
    QCOMPARE(QApplication::activeWindow(), main);
    QCOMPARE(QApplication::focusWidget(), apptest::control<QLineEdit>(main, u"suchfeld"_s));

    // The window asks again at the next check, and that one gets its verdict.
    QTRY_VERIFY_WITH_TIMEOUT(!OASISWeb::instance()->queryRunning(), CaseBoundMs);
    m_site->serve();
    check->show();
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(exclusion::ExclusionQueryResult, Result::Admit);
    QCOMPARE(shownBackground(main), QColor(0, 192, 0));
    QCOMPARE(m_root->readFile(logName(stationToday())).count("\r\n"), 1);
}

void TestCheck::queryWindowNeverTakesTheKeyboard_data()
{
    // Runs at the counter and on the touch terminal, each with its own staff window.
    QTest::addColumn<bool>("terminal");
    QTest::newRow("at the counter") << false;
    QTest::newRow("on the touch terminal") << true;
}

// Staff start the check and go on pressing keys where they type while the register is asked:
// the query window never has the keyboard, so no key ends the query; the register's "frei"
// admits the guest, with the log line, and the keyboard is where it was.
void TestCheck::queryWindowNeverTakesTheKeyboard()
{
    QFETCH(bool, terminal);
    startQueryingStation(RegisterSite::account().password);
    if (QTest::currentTestFailed())
        return;
    cMain *main = cMain::instance();
    QWidget *staff = main;
    Mobile *mobile = nullptr;
    // The touch terminal is the Mobile top-level window that showTouchFrontEnd opens; it becomes
    // the staff window.
    if (terminal) {
        main->showTouchFrontEnd();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<Mobile *>(w))
                mobile = m;
        QVERIFY(mobile);
        staff = mobile;
    }
    // Waits until the staff window is really active, so the later comparison is with a known
    // window.
    staff->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(staff));
    // The answer is held back 2 s, long enough for the keys below.
    m_site->serve({{u"Beta"_s, RegisterSite::Answer{RegisterSite::page("OASIS", "nicht gesperrt"),
                                                    200, 2000}}});
    enter({u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    // On the terminal, the check button is the one on the Mobile window.
    QPushButton *check =
        terminal ? mobile->CheckIt : apptest::control<QPushButton>(main, u"CheckIt"_s);
    check->show();

    QWidget *activeMeanwhile = nullptr;
    QWidget *focusMeanwhile = nullptr;
    bool stillAsking = false;
    // While the search waits, the hook records the active window and the focus. It sends the keys
    // to the focus widget, or to the active window when no widget has focus. It then notes whether
    // the query still runs.
    testsupport::onceSearchArrived(*m_site, main, [&] {
        activeMeanwhile = QApplication::activeWindow();
        focusMeanwhile = QApplication::focusWidget();
        // The keys go where the keyboard is, as a real keyboard sends them.
        for (const Qt::Key key :
             {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Return}) {
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget()
                                                          : QApplication::activeWindow();
            if (target)
                QTest::keyClick(target, key);
        }
        stillAsking = OASISWeb::instance()->isVisible() && OASISWeb::instance()->queryRunning();
    });
    QTest::mouseClick(check, Qt::LeftButton);

    // The staff window kept activation. The focus, if any, is outside the query window, and the
    // keys left the query running.
    QCOMPARE(activeMeanwhile, staff);
    QVERIFY(!focusMeanwhile || focusMeanwhile->window() != OASISWeb::instance());
    QVERIFY(stillAsking);
    QCOMPARE(exclusion::ExclusionQueryResult, Result::Admit);
    QCOMPARE(shownBackground(main), QColor(0, 192, 0));
    QCOMPARE(m_root->readFile(logName(stationToday())).count("\r\n"), 1);
    // The query window ended the query itself, not because staff closed it.
    QVERIFY(!OASISWeb::instance()->machine().closedByStaff());
    QCOMPARE(QApplication::activeWindow(), staff);
}

void TestCheck::secondCheckDuringQueryIsRefused()
{
    startQueryingStation(RegisterSite::account().password);
    if (QTest::currentTestFailed())
        return;
    cMain *main = cMain::instance();
    // The answer takes a while, long enough for staff to try another check in between.
    m_site->serve({{u"Beta"_s,
                    RegisterSite::Answer{RegisterSite::page("OASIS", "ist gesperrt"), 200, 1500}}});
    enter({u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    bool innerReturned = false;
    std::optional<qint16> wordAfterInner;
    QString messageBeforeInner, messageAfterInner;
    // The hook types a second guest and calls CheckIt_Click again while the first check waits.
    // That call returns at once, leaving the result Running and the message line unchanged.
    testsupport::onceSearchArrived(*m_site, main, [&] {
        // Another guest typed in, checked while the first check still waits.
        enter({u"Gamma"_s, u"Gerda"_s, u"03.03.1983"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
        messageBeforeInner = apptest::control<QLabel>(main, u"meldung"_s)->text();
        main->CheckIt_Click();
        innerReturned = true;
        wordAfterInner = exclusion::ExclusionQueryResult;
        messageAfterInner = apptest::control<QLabel>(main, u"meldung"_s)->text();
    });
    // The outer check returns only after the first guest's verdict.
    main->CheckIt_Click();

    QVERIFY(innerReturned);
    QCOMPARE(wordAfterInner, std::optional<qint16>(Result::Running));
    QCOMPARE(messageAfterInner, messageBeforeInner); // the refused check touched nothing
    // The first check ends with its own guest's verdict; the second one asked and logged nothing.
    QCOMPARE(exclusion::ExclusionQueryResult, Result::Barred);
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(), u" !!! Kein Einlass !!!"_s);
    QCOMPARE(apptest::control<QLabel>(main, u"TextNO"_s)->text(),
             u"Es wurde ein Sperreintrag gefunden ! Einlass nicht gestatten !"_s);
    // One search reached the site, for the first guest only.
    QCOMPARE(m_site->searches().size(), 1);
    QCOMPARE(m_site->searchSent().value(u"nachname"_s), u"Beta"_s);
    const QByteArray log = m_root->readFile(logName(stationToday()));
    QCOMPARE(log.count("\r\n"), 1);
    // The log key is the first guest's: "Be" + "Be" + "02.02.1982".
    QVERIFY(log.startsWith("BeBe02.02.1982_"));
    QTRY_COMPARE(m_server->requestsTo("/tarvelo/DATA/kunde1/writelog.cgi"_ba).size(), 1);
    // The gate is free again: the next check runs.
    QTRY_VERIFY_WITH_TIMEOUT(m_site->startPageLoadedAfterSearch(), CaseBoundMs);
    main->CheckIt_Click();
    QCOMPARE(m_site->searches().size(), 2);
    QCOMPARE(m_site->searchSent().value(u"nachname"_s), u"Gamma"_s);
    QCOMPARE(exclusion::ExclusionQueryResult, Result::Admit);
}

// A stored guest the register bars, whose flags cannot be read: the search finds him, the check
// gives no verdict without asking the register, and nothing is logged.
void TestCheck::unreadableFlagsAskNoRegister()
{
    // The site would bar this surname, so asking it would show up in its logins and searches.
    m_registerServer = std::make_unique<testsupport::LoopbackServer>();
    m_site = std::make_unique<RegisterSite>(*m_registerServer);
    m_site->serve({{u"Sperr"_s, RegisterSite::Answer{RegisterSite::page(
                                    "OASIS", "<p>Die Person ist gesperrt.</p>")}}});
    m_server->setReply("/tarvelo/oasis.ini"_ba, RegisterSite::pageMap());
    // Cutting at the last "---" drops the line's flags group.
    QByteArray line =
        testsupport::storedGuestLine(u"Sperr"_s, u"Sabine"_s, u"24.12.1969"_s, stationId());
    line.truncate(line.lastIndexOf("---")); // the flags group lost
    // The guest file holds the damaged line and an intact second guest.
    m_server->setReply(
        "/tarvelo/DATA/kunde1/data/A.ini"_ba,
        line + "\r\n" +
            testsupport::storedGuestLine(u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, stationId()) +
            "\r\n");
    m_server->setReply("/tarvelo/DATA/kunde1/timestamp/A.ini"_ba, "12.11.2025 10:00:00"_ba);
    const QByteArray clients = queryOn(*m_site, RegisterSite::account().password) + "fset=1\r\n"_ba;
    // Online, loading list A, the guest file served above.
    cMain *main =
        startOnline(branchFile("abj=0\r\n"_ba, clients), "[flicstoload]\r\n0=x---A---y\r\n"_ba);
    QVERIFY(main);
    activate(main);
    // Waits for the window's preload to finish, so later request counts belong to the check.
    QTRY_VERIFY_WITH_TIMEOUT(!m_site->startPageRequests().isEmpty(), CaseBoundMs);
    QTRY_VERIFY_WITH_TIMEOUT(!OASISWeb::instance()->isVisible(), CaseBoundMs);
    const QColor before = shownBackground(main);

    // The guest is found through the search field with real keys, as staff would.
    auto *suchfeld = apptest::control<QLineEdit>(main, u"suchfeld"_s);
    QTest::mouseClick(suchfeld, Qt::LeftButton);
    apptest::typeText(suchfeld, u"Sperr"_s);
    QTest::keyClick(suchfeld, Qt::Key_Return);
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
    // The check button shows once the search finds the guest. On failure the message line and
    // notices are printed.
    QTRY_VERIFY2(check->isVisible(),
                 qPrintable(apptest::control<QLabel>(main, u"meldung"_s)->text() + u" | "_s +
                            apptest::notices(main).join(u'|')));
    QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord1"_s)->text(), u"Sperr"_s);
    QTest::keyClick(check, Qt::Key_Return); // the button has the focus after a hit

    // No verdict. The OK and NO texts stay hidden and the background is unchanged.
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(),
             u"Prüfung nicht möglich – Gästedatensatz beschädigt (Hausverbot nicht lesbar)"_s);
    QVERIFY(!apptest::control<QLabel>(main, u"TextOK"_s)->isVisibleTo(main));
    QVERIFY(!apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main));
    QCOMPARE(shownBackground(main), before);
    QVERIFY(!OASISWeb::instance()->isVisible());
    // A query or a log send would have started within this wait; none did.
    QTest::qWait(200); // a query, or a log line, would be on its way by now
    QVERIFY(m_site->logins().isEmpty());
    QVERIFY(m_site->searches().isEmpty());
    QVERIFY(m_server->requestsTo("/tarvelo/DATA/kunde1/writelog.cgi"_ba).isEmpty());
    QVERIFY(!QFile::exists(m_root->file(logName(stationToday()))));
}

void TestCheck::queryWindowLeavesTheMessageLineReadable()
{
    startQueryingStation(RegisterSite::account().password);
    if (QTest::currentTestFailed())
        return;
    cMain *main = cMain::instance();
    // The answer takes 1 s, long enough to measure the window while it is shown.
    m_site->serve(
        {{u"Beta"_s, RegisterSite::Answer{RegisterSite::page("OASIS", "ist nicht"), 200, 1000}}});
    enter({u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    QRect window, message, label27;
    // The hook records the window's frame and the global rectangles of meldung and Label27 while
    // the window is shown.
    testsupport::onceSearchArrived(*m_site, main, [&] {
        window = OASISWeb::instance()->frameGeometry();
        auto *line = apptest::control<QLabel>(main, u"meldung"_s);
        message = QRect(line->mapToGlobal(QPoint(0, 0)), line->size());
        auto *place = apptest::control<QLabel>(main, u"Label27"_s);
        label27 = QRect(place->mapToGlobal(QPoint(0, 0)), place->size());
    });
    main->CheckIt_Click();
    QVERIFY(window.isValid());
    // On Label27, centred, away from the message line that says what the check does.
    QCOMPARE(OASISWeb::instance()->geometry().top(), label27.top());
    QVERIFY(qAbs(window.center().x() - label27.center().x()) <= 1);
    // The failure message prints the window's frame.
    QVERIFY2(!window.intersects(message), qPrintable(u"%1,%2 %3x%4"_s.arg(window.x())
                                                         .arg(window.y())
                                                         .arg(window.width())
                                                         .arg(window.height())));
}

void TestCheck::queryPictureStaysOnTheDisplaysUntilTheVerdict()
{
    // Skipped when socat cannot be found on the path.
    if (QStandardPaths::findExecutable(u"socat"_s).isEmpty())
        QSKIP("socat is not installed");
    // The display of entrance 1 on COM1, a pseudo-terminal; every other port leads nowhere.
    QTemporaryDir ports;
    // A pseudo-terminal pair in a temporary folder, standing for the display of entrance 1.
    testsupport::PtyPair display(ports.path(), 1);
    QVERIFY(display.ready());
    // TARVELO_COM1 to TARVELO_COM9 name the ports. COM1 leads to the pair's link; the rest lead to
    // a path that does not exist.
    for (int n = 1; n <= 9; ++n)
        qputenv(("TARVELO_COM" + QByteArray::number(n)).constData(),
                n == 1 ? QFile::encodeName(display.comLink())
                       : QFile::encodeName(ports.path() + u"/none"_s));
    // The guard is declared after serialPorts, so on leaving the test it uninstalls the ports and
    // clears the variables before serialPorts is destroyed.
    devices::SerialDisplayPorts serialPorts; // the station's own, as the program sets it up
    devices::setDisplayPorts(&serialPorts);
    const auto restore = qScopeGuard([] {
        devices::setDisplayPorts(nullptr);
        for (int n = 1; n <= 9; ++n)
            qunsetenv(("TARVELO_COM" + QByteArray::number(n)).constData());
    });
    startQueryingStation(RegisterSite::account().password);
    if (QTest::currentTestFailed())
        return;
    cMain *main = cMain::instance();
    // Display setting 0 must point at port index 1.
    QCOMPARE(apptest::setting<QComboBox>(main, u"LCD"_s + QString::number(0))->currentIndex(), 1);
    const QByteArray draw = QByteArray::fromHex("FFB300000000");
    // Each picture command is 12 bytes: a fixed 4-byte head, the 2 sector bytes given, then the 6
    // draw bytes.
    auto picture = [&draw](const char *sector) {
        return QByteArray::fromHex("FFB80000") + QByteArray::fromHex(sector) + draw;
    };
    // Of the first 16 bytes received, the last 12 are the greeting picture.
    QCOMPARE(display.received(16).right(12), picture("01C7")); // the greeting: picture 7

    // The register takes its time; meanwhile the idle cycle ticks on, seven seconds.
    m_site->serve({{u"Beta"_s,
                    RegisterSite::Answer{RegisterSite::page("OASIS", "ist gesperrt"), 200, 1500}}});
    QString counterDuringWait;
    QByteArray shownDuringWait;
    // Seven ticks of the idle cycle while the search waits. The counter must stay at -1 and the
    // last picture sent must be the query picture.
    testsupport::onceSearchArrived(*m_site, main, [&] {
        for (int tick = 0; tick < 7; ++tick)
            m_start->TimerComm_Timer();
        counterDuringWait = m_start->TComm[0]->text();
        shownDuringWait = display.received(12);
    });
    enter({u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    apptest::control<QPushButton>(main, u"CheckIt"_s)->show();
    QTest::mouseClick(apptest::control<QPushButton>(main, u"CheckIt"_s), Qt::LeftButton);

    // "Query running" (picture 10) held, no idle picture in between; then the verdict.
    QCOMPARE(counterDuringWait, u"-1"_s);
    QCOMPARE(shownDuringWait, picture("028A"));
    QCOMPARE(apptest::control<QLabel>(main, u"TextNO"_s)->text(),
             u"Es wurde ein Sperreintrag gefunden ! Einlass nicht gestatten !"_s);
    // After the verdict, the refused picture is sent and the idle counter is back at 0.
    QCOMPARE(display.received(12), picture("0208")); // refused: picture 8
    QCOMPARE(m_start->TComm[0]->text(), u"0"_s);     // the idle pictures come back later
    // The site returns to its start page before the test ends.
    QTRY_VERIFY_WITH_TIMEOUT(m_site->startPageLoadedAfterSearch(), CaseBoundMs);
}

void TestCheck::admittedAtEntranceOpensItsDoor()
{
    // The relay box of entrance 2 is a loopback server: 127.0.0.2 with the box port.
    testsupport::LoopbackServer box("127.0.0.2"_ba);
    QVERIFY(box.isListening());
    box.setReply("/outputaccess0"_ba, "OK"_ba);
    const QByteArray settings =
        "RIP0=127\r\nRIP1=0\r\nRIP=0\r\nRP=" + QByteArray::number(box.port()) +
        "\r\nR1S=1\r\nG2=0-2--0-1-0\r\nG1=0-1--0-1-0\r\n"_ba;
    cMain *main = startStation(settings);
    // The start switched the door off before anything else.
    QTRY_COMPARE(box.requests().size(), 1);
    QCOMPARE(box.requests().at(0).target, "/outputaccess0?PW=&State=OFF&"_ba);
    box.clearRequests();
    QVERIFY(
        apptest::control<QPushButton>(main, u"PicZu"_s + QString::number(2))->isVisibleTo(main));
    // Makes this check count for entrance 2.
    main->Inputhelper = u"G2"_s;
    enter({u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    main->CheckIt_Click();

    // The admission switches the relay on once; the door shows open and the status reads OFFEN.
    QCOMPARE(box.requests().size(), 1);
    QCOMPARE(box.requests().at(0).target, "/outputaccess0?PW=&State=ON&"_ba);
    QVERIFY(
        apptest::control<QPushButton>(main, u"PicAuf"_s + QString::number(2))->isVisibleTo(main));
    QCOMPARE(apptest::control<QLabel>(main, u"StatusEinlass"_s)->text(), u"OFFEN"_s);
    // A second opening while the pulse runs is dropped.
    main->PicZu_Click(1);
    QCOMPARE(box.requests().size(), 1);
    // The pulse ends with an OFF within 5 s, and the door and status label return to closed.
    QTRY_COMPARE_WITH_TIMEOUT(box.requests().size(), 2, 5000);
    QCOMPARE(box.requests().at(1).target, "/outputaccess0?PW=&State=OFF&"_ba);
    QTRY_VERIFY(
        apptest::control<QPushButton>(main, u"PicZu"_s + QString::number(2))->isVisibleTo(main));
    QCOMPARE(apptest::control<QLabel>(main, u"StatusEinlass"_s)->text(), u"Status Einlass"_s);
}

void TestCheck::onlineLogIsSent()
{
    // The central server accepts log lines.
    m_server->setReply("/tarvelo/DATA/kunde1/writelog.cgi"_ba, "OK"_ba);
    cMain *main = startStation("abj=0\r\n"_ba, {}, false);
    // The flags name branch 10002, unlike the station's own 10001.
    enter({u"Şahin"_s, u"Ayşe"_s, u"01.07.1988"_s, u"İzmir"_s, u"x;10002;0"_s, {}, {}});
    main->CheckIt_Click();
    QTRY_COMPARE(m_server->requestsTo("/tarvelo/DATA/kunde1/writelog.cgi"_ba).size(), 1);
    // Taken by the server: the line leaves the outbox and nothing waits.
    QTRY_COMPARE(main->findChild<admission::LogOutbox *>()->waiting(), 0);
    const auto sent = m_server->requestsTo("/tarvelo/DATA/kunde1/writelog.cgi"_ba);
    const QDate d = stationToday();
    // The query starts with the log file's name and "---". It ends with flag 1 and the branch from
    // the guest's flags, not the station's.
    QVERIFY(sent.at(0).query.startsWith(QByteArray::number(d.year()) + "_" +
                                        QByteArray::number(d.month()) + "_10001.ini---"));
    QVERIFY(sent.at(0).query.endsWith("_1_10002"));
    // Accepted: nothing waits, nothing to say.
    const auto *outbox = main->findChild<admission::LogOutbox *>();
    QVERIFY(outbox);
    QTRY_COMPARE(outbox->waiting(), 0);
    QCOMPARE(apptest::control<QLabel>(main, u"meldung2"_s)->text(), QString());
}

void TestCheck::unusableNewDataKeepsGuestsAndSaysSo()
{
    const QByteArray guests =
        testsupport::storedGuestLine(u"Berg"_s, u"Anna"_s, u"01.02.1990"_s, stationId()) +
        "\r\n"_ba;
    // The station's list 10001 holds one stored guest at the start.
    m_server->setReply("/tarvelo/DATA/kunde1/data/10001.ini"_ba, guests);
    cMain *main =
        startOnline(branchFile("abj=0\r\n"_ba, {}), "[flicstoload]\r\n0=x---10001---y\r\n"_ba);
    QVERIFY(main);
    activate(main);
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 1);
    // The server now says its data changed, but answers with an error text.
    m_server->setReply("/tarvelo/DATA/kunde1/timestamp/10001.ini"_ba, "01.01.2099 00:00:00"_ba);
    m_server->setReply("/tarvelo/DATA/kunde1/data/10001.ini"_ba,
                       "Service temporarily unavailable, retry later"_ba);

    // Ctrl+A replaces whatever the search field held before the name is typed.
    auto *search = main->findChild<QLineEdit *>(u"suchfeld"_s);
    QTest::mouseClick(search, Qt::LeftButton);
    QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(search, u"Berg"_s);
    QTest::keyClick(search, Qt::Key_Return);
    auto *check = main->findChild<QPushButton *>(u"CheckIt"_s);
    QTRY_VERIFY(check->isVisible());
    QTest::mouseClick(check, Qt::LeftButton);

    // The check leads the station to ask for the stamp; the test waits for that request first.
    QTRY_VERIFY(!m_server->requestsTo("/tarvelo/DATA/kunde1/timestamp/10001.ini"_ba).isEmpty());
    // The stamps are asked in the background: the notice comes when their answer is in.
    auto *meldung2 = main->findChild<QLabel *>(u"meldung2"_s);
    QTRY_VERIFY2(meldung2->text().contains(u"Daten des Servers (10001) nicht verwendbar"_s),
                 qPrintable(meldung2->text()));
    // The old guest stays in memory, and the file on disk is byte for byte unchanged.
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 1);
    QCOMPARE(m_root->readFile(u"data/10001.ini"_s), guests);
}

void TestCheck::admissionTakesACameraSnapshot()
{
    // The hall's network camera is a loopback server handing out one small JPEG.
    testsupport::LoopbackServer camera("127.0.0.3"_ba);
    QVERIFY(camera.isListening());
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(image.save(&buffer, "JPG"));
    camera.setReply("/snapshot.jpg"_ba, jpeg);
    cMain *main = startStation("abj=0\r\nCG=1\r\nCGIP=127.0.0.3\r\nCGCam=1\r\nCGP2="_ba +
                               QByteArray::number(camera.port()) + "\r\n"_ba);
    QVERIFY(apptest::control<QLabel>(main, u"LiveX1"_s)->isVisibleTo(main));
    QVERIFY(apptest::control<QLabel>(main, u"Pic"_s + QString::number(0))->isVisibleTo(main));
    enter({u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    main->CheckIt_Click();
    // The picture is fetched in the background and filed when it arrives.
    QTRY_VERIFY(apptest::control<QLabel>(main, u"lp"_s + QString::number(0))
                    ->text()
                    .startsWith(u"c:\\snapshot\\"_s));
    QVERIFY(apptest::control<QLabel>(main, u"lp"_s + QString::number(0))
                ->text()
                .endsWith(u"snap.jpg"_s));
    QFile snapshot(
        platform::hostPath(apptest::control<QLabel>(main, u"lp"_s + QString::number(0))->text()));
    QVERIFY(snapshot.open(QIODevice::ReadOnly));
    QCOMPARE(snapshot.readAll(), jpeg);
    QVERIFY(!apptest::control<QLabel>(main, u"Pic"_s + QString::number(0))->pixmap().isNull());
    // A refused guest gets no snapshot.
    const QString first = apptest::control<QLabel>(main, u"lp"_s + QString::number(0))->text();
    // A guest with ban 1 is refused. After a second's wait the strip still holds the first
    // snapshot's path.
    main->clearfields();
    enter({u"Gamma"_s, u"Gerd"_s, u"03.03.1983"_s, u"Fulda"_s, u"x;10001;1"_s, {}, {}});
    main->CheckIt_Click();
    QTest::qWait(1000); // time enough for a picture that should not come
    QCOMPARE(apptest::control<QLabel>(main, u"lp"_s + QString::number(0))->text(), first);
}

namespace {
// Records each requested file instead of playing it, so tests can check which sound was chosen.
class RecordingSounds : public devices::SoundPlayer {
public:
    void play(const QString &hostFile) override { played.append(hostFile); }
    QStringList played;
};
} // namespace

void TestCheck::bellAtAnEntranceRingsAndShowsIt()
{
    // The relay box of entrance 1 reports its bell and a door left open.
    testsupport::LoopbackServer box("127.0.0.5"_ba);
    QVERIFY(box.isListening());
    box.setReply("/allout"_ba, "0;1;0;1"_ba);
    box.setReply("/outputaccess0"_ba, "OK"_ba); // the start's switch-off
    RecordingSounds sounds;
    devices::setSoundPlayer(&sounds);
    cMain *main = startStation("RIP0=127\r\nRIP1=0\r\nRIP=0\r\nKS=2\r\nRP="_ba +
                               QByteArray::number(box.port()) + "\r\nG1=1-5--0-0-0\r\n"_ba);
    // Inputs are polled every 200 ms. The timer is stopped and one poll is run by hand, so exactly
    // one answer is handled.
    QCOMPARE(apptest::control<QTimer>(main, u"TimerInputs"_s)->interval(), 200);
    apptest::control<QTimer>(main, u"TimerInputs"_s)->stop(); // one poll only, started by hand
    main->TimerInputs_Timer();
    // The box is asked in the background; its answer shows when it arrives.
    QTRY_COMPARE(apptest::control<QLabel>(main, u"InputMtxt"_s)->text(), u"Klingel an Einlass 1"_s);
    // The player is reset once the answer has shown, before the recording object goes out of
    // scope.
    devices::setSoundPlayer(nullptr);
    QVERIFY(box.requestsTo("/allout"_ba).size() >= 1);
    // Inputs are read through /allout with an empty PW.
    QCOMPARE(box.requestsTo("/allout"_ba).first().target, "/allout?PW=&"_ba);
    QVERIFY(apptest::control<QPushButton>(main, u"PicAuf"_s + QString::number(1))
                ->isVisibleTo(main)); // the door stands open
    QCOMPARE(apptest::control<QLabel>(main, u"InputMtxt"_s)->text(), u"Klingel an Einlass 1"_s);
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(),
             u"Es hat geklingelt ! Einlass 1"_s);
    QVERIFY(apptest::control<QTimer>(main, u"Timer1"_s)
                ->isActive()); // the idle clear puts the alert away later
    // One ring played the siren file selected by the settings.
    QCOMPARE(sounds.played.size(), 1);
    QVERIFY(sounds.played.first().endsWith(u"S_Sirene.wav"_s, Qt::CaseInsensitive));
}

void TestCheck::cameraAwayAtStartIsAskedAgain()
{
    // The camera answers with an error at the settings load, later with its picture.
    testsupport::LoopbackServer camera("127.0.0.3"_ba);
    QVERIFY(camera.isListening());
    // The camera answers 503 at the settings load.
    camera.setReply("/snapshot.jpg"_ba, "Service Unavailable"_ba, 503);
    cMain *main = startStation("abj=0\r\nCG=1\r\nCGIP=127.0.0.3\r\nCGCam=1\r\nCGP2="_ba +
                               QByteArray::number(camera.port()) + "\r\n"_ba);
    // The second message line's notice, under the camera's own key.
    const auto cameraNotice = [main] { return main->notices().text(u"camera"_s); };
    QVERIFY2(cameraNotice().startsWith(u"Kamera nicht erreichbar"_s), qPrintable(cameraNotice()));
    auto *retry = apptest::control<QTimer>(main, u"cameraRetry"_s);
    QVERIFY(retry && retry->isActive());
    // The station retries a missing camera once a minute.
    QCOMPARE(retry->interval(), 60 * 1000);
    // Still away at the next try: the notice stays.
    camera.clearRequests();
    // A retry shortened to 10 ms while the camera still fails: the notice stays.
    retry->start(10); // the minute, shortened
    QTRY_VERIFY(!camera.requests().isEmpty());
    QVERIFY(cameraNotice().startsWith(u"Kamera nicht erreichbar"_s));
    retry->stop();

    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(image.save(&buffer, "JPG"));
    // Once the camera serves a JPEG, the next retry clears the notice and stops the timer.
    camera.setReply("/snapshot.jpg"_ba, jpeg);
    retry->start(10);
    QTRY_VERIFY(cameraNotice().isEmpty());
    QVERIFY(!retry->isActive());
    // From now on an admission takes its snapshot; the full picture waits in Picture1.
    enter({u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    main->CheckIt_Click();
    QTRY_VERIFY(apptest::control<QLabel>(main, u"lp"_s + QString::number(0))
                    ->text()
                    .startsWith(u"c:\\snapshot\\"_s));
    // Picture1 holds the full 320×240 picture, not a scaled one.
    QCOMPARE(apptest::control<QLabel>(main, u"Picture1"_s)->pixmap().size(), QSize(320, 240));
}

void TestCheck::cameraThatStopsAnsweringSaysSo_data()
{
    QTest::addColumn<QString>("fault");
    // Rows with snapshot set stop the live feed, so only the admission's snapshot meets the fault.
    QTest::addColumn<bool>("snapshot"); // only the admission's snapshot asks, the live view rests
    QTest::addColumn<QString>("cause"); // the notice starts with it
    const QString status404 = u"Kamera antwortet mit Status 404"_s;
    const QString silent = u"Kamera antwortet nicht"_s;
    const QString noJpeg = u"Kamera liefert kein JPEG-Bild"_s;
    const QString broken = u"Kamera liefert ein beschädigtes JPEG-Bild"_s;
    const QString cut = u"Kamera liefert ein unvollständiges JPEG-Bild"_s;
    const QString atSnapshot = u" beim Snapshot des Einlasses"_s;
    QTest::newRow("404") << u"404"_s << false << status404;
    QTest::newRow("time-out") << u"hang"_s << false << silent;
    QTest::newRow("connection dropped") << u"drop"_s << false << silent;
    QTest::newRow("snapshot of an admission refused") << u"404"_s << true << status404 + atSnapshot;
    QTest::newRow("refused") << u"refused"_s << false << silent;
    QTest::newRow("404 empty") << u"404 empty"_s << false << status404;
    QTest::newRow("error text") << u"text"_s << false << noJpeg;
    QTest::newRow("jpeg header then random bytes") << u"garbage"_s << false << broken;
    QTest::newRow("jpeg cut short") << u"cut"_s << false << cut;
    QTest::newRow("snapshot: connection refused") << u"refused"_s << true << silent + u": "_s;
    QTest::newRow("snapshot: time-out") << u"hang"_s << true << silent + u": "_s;
    QTest::newRow("snapshot: 404 empty") << u"404 empty"_s << true << status404 + atSnapshot;
    QTest::newRow("snapshot: error text") << u"text"_s << true << noJpeg + atSnapshot;
    QTest::newRow("snapshot: jpeg header then random bytes")
        << u"garbage"_s << true << broken + atSnapshot;
    QTest::newRow("snapshot: jpeg cut short") << u"cut"_s << true << cut + atSnapshot;
}

void TestCheck::cameraThatStopsAnsweringSaysSo()
{
    QFETCH(QString, fault);
    QFETCH(bool, snapshot);
    QFETCH(QString, cause);
    // Held in a unique_ptr so the refused row can destroy the server outright.
    auto camera = std::make_unique<testsupport::LoopbackServer>("127.0.0.3"_ba);
    QVERIFY(camera->isListening());
    // Kept so the server can be recreated on the same port later.
    const int port = camera->port();
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(image.save(&buffer, "JPG"));
    camera->setReply("/snapshot.jpg"_ba, jpeg);
    cMain *main = startStation("abj=0\r\nCG=1\r\nCGIP=127.0.0.3\r\nCGCam=1\r\nCGP2="_ba +
                               QByteArray::number(port) + "\r\n"_ba);
    QVERIFY(main);
    auto *live = apptest::control<QLabel>(main, u"LiveX1"_s);
    auto *plate = apptest::control<QLabel>(main, u"keinLiveBild"_s);
    const auto cameraNotice = [main] { return main->notices().text(u"camera"_s); };
    // The feed has shown a picture, with no notice and no plate, before the fault starts.
    QTRY_VERIFY_WITH_TIMEOUT(!live->pixmap().isNull(), 10000);
    QVERIFY(cameraNotice().isEmpty());
    QVERIFY(!plate->isVisibleTo(main));

    // The camera stops answering after the start.
    auto *feed = main->findChild<devices::LivePictureFeed *>();
    QVERIFY(feed);
    if (snapshot)
        feed->stop(); // only the admission's snapshot asks
    testsupport::ScriptedReply broken;
    broken.contentType = "image/jpeg";
    // Each fault is a scripted reply. A hang waits 3 s longer than the camera timeout; the dropped
    // reply closes the connection.
    if (fault == u"hang"_s) {
        broken.delayMs = devices::CameraTimeoutMs + 3000;
    } else if (fault == u"drop"_s) {
        broken.drop = true;
    } else if (fault == u"404"_s) {
        broken.status = 404;
        broken.body = "<html>Not Found</html>"_ba;
        broken.contentType = "text/html";
    } else if (fault == u"404 empty"_s) {
        broken.status = 404;
    } else if (fault == u"text"_s) {
        broken.body = "Fehler: Kanal 1 belegt"_ba;
        broken.contentType = "text/plain";
    } else if (fault == u"garbage"_s) {
        // A JPEG start, then what a failing encoder leaves: no picture, whatever it is called.
        broken.body = jpeg.left(20);
        // A fixed seed gives the same noise on every run.
        QRandomGenerator noise(8);
        while (broken.body.size() < jpeg.size())
            broken.body.append(char(noise.bounded(256)));
    } else if (fault == u"cut"_s) {
        // Two thirds of a valid JPEG, cut short.
        broken.body = jpeg.left(jpeg.size() * 2 / 3);
    }
    // With no server on the port, connections are refused.
    if (fault == u"refused"_s)
        camera.reset();
    else
        camera->setReply("/snapshot.jpg"_ba, broken);
    if (snapshot) {
        enter({u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
        // The guest is admitted even though the snapshot fails.
        main->CheckIt_Click();
        QVERIFY(apptest::control<QLabel>(main, u"TextOK"_s)->isVisibleTo(main));
    }
    // A few failed refreshes (or the failed snapshot): the notice and the plate over the frozen
    // picture, which stays as it was.
    QTRY_VERIFY2_WITH_TIMEOUT(cameraNotice().startsWith(cause), qPrintable(cameraNotice()), 30000);
    if (snapshot)
        QVERIFY2(cameraNotice().contains(u" beim Snapshot des Einlasses"_s),
                 qPrintable(cameraNotice()));
    QVERIFY(cameraNotice().contains(u"kein Live-Bild"_s));
    QVERIFY(apptest::control<QLabel>(main, u"meldung2"_s)->text().contains(cause));
    QVERIFY(plate->isVisibleTo(main));
    QCOMPARE(plate->text(), u"kein Live-Bild"_s);
    // The last good picture stays, with the plate inside its rectangle.
    QVERIFY(!live->pixmap().isNull());
    QVERIFY(live->rect().contains(plate->geometry()));
    // No picture is filed for the admission, neither in the strip nor on disk.
    QCOMPARE(apptest::control<QLabel>(main, u"lp"_s + QString::number(0))->text(), QString());
    QCOMPARE(QDir(platform::hostPath(u"c:\\snapshot"_s)).entryList(QDir::Files), QStringList());
    // The live-feed rows failed at least StallFailures times in a row.
    if (!snapshot)
        QVERIFY(feed->failuresInRow() >= devices::LivePictureFeed::StallFailures);

    // It answers again: both go.
    if (!camera) {
        camera = std::make_unique<testsupport::LoopbackServer>("127.0.0.3"_ba, quint16(port));
        QVERIFY(camera->isListening());
    }
    camera->setReply("/snapshot.jpg"_ba, jpeg);
    // Restarts the feed stopped for the snapshot rows, at 200 ms.
    if (snapshot)
        feed->start(200);
    QTRY_VERIFY_WITH_TIMEOUT(cameraNotice().isEmpty(), 30000);
    QVERIFY(!plate->isVisibleTo(main));
}

void TestCheck::missingSoundPlaysTheBuiltInTone_data()
{
    // A null array means no file is written. The third row writes the built-in tone itself, so the
    // file is a valid WAV.
    QTest::addColumn<QByteArray>("fileBytes"); // null: no file at all
    QTest::addColumn<QString>("why");
    QTest::newRow("no file") << QByteArray() << u"fehlt"_s;
    QTest::newRow("not a sound") << "this is text"_ba << u"keine WAV-Datei"_s;
    QTest::newRow("a sound file") << devices::builtInTone(u"ALERT"_s) << QString();
}

void TestCheck::missingSoundPlaysTheBuiltInTone()
{
    QFETCH(QByteArray, fileBytes);
    QFETCH(QString, why);
    RecordingSounds sounds;
    devices::setSoundPlayer(&sounds);
    const auto restore = qScopeGuard([] { devices::setSoundPlayer(nullptr); });
    // Written only for non-null bytes, so the "no file" row leaves ALERT.wav absent.
    if (!fileBytes.isNull())
        m_root->writeFile(u"ALERT.wav"_s, fileBytes);
    const QString oneNotice = u"Tondatei"_s;
    // The relay box of entrance 1 reports its bell, whose sound is the alarm's file.
    testsupport::LoopbackServer box("127.0.0.5"_ba);
    QVERIFY(box.isListening());
    box.setReply("/allout"_ba, "0;1;0;0"_ba);
    box.setReply("/outputaccess0"_ba, "OK"_ba); // the start's switch-off
    // The bell's sound setting selects the alarm's file, ALERT.wav in the station folder.
    cMain *main = startStation("RIP0=127\r\nRIP1=0\r\nRIP=0\r\nKS=6\r\nRP="_ba +
                               QByteArray::number(box.port()) + "\r\nG1=1-5--0-0-0\r\n"_ba);
    apptest::control<QTimer>(main, u"TimerInputs"_s)->stop(); // one poll only, started by hand
    main->TimerInputs_Timer();
    QTRY_VERIFY(!sounds.played.isEmpty());
    const QString played = sounds.played.first();
    const auto soundNotice = [main] { return main->notices().text(u"sound.alert"_s); };
    if (why.isEmpty()) {
        // A valid file plays from the station folder and raises no notice.
        QCOMPARE(QFileInfo(played).canonicalFilePath(),
                 QFileInfo(m_root->file(u"ALERT.wav"_s)).canonicalFilePath());
        QVERIFY(soundNotice().isEmpty());
        return;
    }
    // The built-in tone plays from a WAV file of its own, and the line names the missing file.
    QVERIFY(played.endsWith(u"ALERT.wav"_s));
    QVERIFY(!played.startsWith(m_root->root()));
    QFile tone(played);
    QVERIFY(tone.open(QIODevice::ReadOnly));
    QCOMPARE(tone.readAll(), devices::builtInTone(u"ALERT"_s));
    QVERIFY2(soundNotice().startsWith(u"Tondatei ALERT.wav "_s + why), qPrintable(soundNotice()));
    // A second ring names it no second time.
    box.setReply("/allout"_ba, "0;0;0;0"_ba);
    box.clearRequests();
    // One poll is in flight at a time: a second request means the quiet answer has arrived.
    QTRY_VERIFY((main->TimerInputs_Timer(), box.requestsTo("/allout"_ba).size() >= 2));
    box.setReply("/allout"_ba, "0;1;0;0"_ba);
    QTRY_VERIFY((main->TimerInputs_Timer(), sounds.played.size() >= 2));
    // After the second ring the notice text still appears only once.
    QCOMPARE(main->notices().texts().join(u'\n').count(oneNotice), 1);
}

void TestCheck::lastFiveKeepsFive()
{
    // L5=1 switches the last-five list on.
    cMain *main = startStation("abj=0\r\n"_ba, "L5=1\r\n"_ba);
    for (int n = 0; n < 6; ++n) {
        // Six checks with aliases "A" for the first five and "xy" for the last.
        enter({u"Gast"_s + QString::number(n),
               u"Anna"_s,
               u"01.01.1980"_s,
               u"Kassel"_s,
               u"x;10001;0"_s,
               n == 5 ? u"xy"_s : u"A"_s,
               {}});
        main->CheckIt_Click();
    }
    // The list keeps five, so Gast0 drops out: Gast1 comes first and Gast5 last. Gast5 ends with
    // an empty alias, as "xy" shows as nothing.
    QCOMPARE(apptest::control<QListWidget>(main, u"lastfive"_s)->count(), 5);
    QVERIFY(apptest::control<QListWidget>(main, u"lastfive"_s)
                ->item(0)
                ->text()
                .contains(u"Anna  Gast1 - A"_s));
    QVERIFY(apptest::control<QListWidget>(main, u"lastfive"_s)
                ->item(4)
                ->text()
                .endsWith(u"Anna  Gast5 - "_s));
    // The alias field itself was emptied.
    QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(4))->text(),
             QString()); // "xy" emptied
}

void TestCheck::queryNotPossibleShowsItsPicturesOnTheTerminal()
{
    // The site refuses the login, so the check ends in NotPossible.
    startQueryingStation(u"falsch"_s); // the site refuses the login
    if (QTest::currentTestFailed())
        return;
    cMain *main = cMain::instance();
    // Opens the touch front end, found below among the top-level windows.
    main->showTouchFrontEnd();
    Mobile *mobile = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<Mobile *>(w))
            mobile = m;
    QVERIFY(mobile && mobile->isVisible());
    enter({u"Mustermann"_s, u"Max"_s, u"01.06.1980"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    apptest::control<QPushButton>(main, u"CheckIt"_s)->show();
    QTest::mouseClick(apptest::control<QPushButton>(main, u"CheckIt"_s), Qt::LeftButton);

    QCOMPARE(exclusion::ExclusionQueryResult, Result::NotPossible);
    // As at the counter: both pictures, no verdict text, the message beside them.
    QVERIFY(apptest::control<QLabel>(main, u"PicOK"_s)->isVisibleTo(main));
    QVERIFY(apptest::control<QLabel>(main, u"PicNo"_s)->isVisibleTo(main));
    QVERIFY(mobile->PicOK->isVisible());
    QVERIFY(mobile->PicNo->isVisible());
    QVERIFY(!mobile->PicOK->geometry().intersects(mobile->PicNo->geometry()));
    QVERIFY(!mobile->TextOK->isVisible() && !mobile->TextNO->isVisible());
    QCOMPARE(mobile->meldung->text(), u"HESSEN Abfrage nicht möglich - Login Fehler"_s);
}

// Entry point for a test that uses the query's browser window.
TARVELO_BROWSER_TEST_MAIN(TestCheck)
#include "tst_check.moc"
