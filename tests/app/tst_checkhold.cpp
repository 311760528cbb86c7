// While an admission check waits for the exclusion register, the guest on screen stays the one
// it checks: a bell with a scanner, typing, the idle clear and the entry windows all wait.
#include "admission/GastNeu.h"
#include "app/cMain.h"
#include "exclusion/ExclusionQuery.h"
#include "exclusion/OASISWeb.h"
#include "fingerprint/UFLibrary.h"
#include "tests/app/StationFixture.h"
#include "tests/support/BrowserTestMain.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RegisterSite.h"
#include "tests/support/SearchWatch.h"
#include "tests/support/SyntheticFinger.h"
#include "tests/support/VirtualScanner.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using testsupport::RegisterSite;

namespace {
constexpr int CaseBoundMs = 30000;
const QString Waiting = u"Es läuft gerade eine Abfrage. Bitte warten Sie einen Moment."_s;

// The branch settings that sign the station in to the exclusion register of `site`.
QByteArray registerClients(const RegisterSite &site)
{
    const RegisterSite::Account account = RegisterSite::account();
    return "OASIS=1\r\nOASISSite=" + site.startAddress().toLatin1() +
           "\r\nOASISUser=" + testsupport::credential(account.user) +
           "\r\nOASISUserNr=" + account.userNr.toLatin1() +
           "\r\nOASISpwd=" + testsupport::credential(account.password) + "\r\n";
}

// While it lives, a printed form goes to the file `pdf` instead of a printer.
struct PrintedForm {
    PrintedForm() { qputenv("TARVELO_PRINT_PDF", pdf.toLocal8Bit()); }
    ~PrintedForm() { qunsetenv("TARVELO_PRINT_PDF"); }
    Q_DISABLE_COPY_MOVE(PrintedForm)

    const QTemporaryDir folder;
    const QString pdf = folder.filePath(u"form.pdf"_s);
};
} // namespace

class TestCheckHold : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void bellDuringAQueryWaitsForTheVerdict();
    void enterDuringTheRegisterWaitDoesNothing();
    void enterInTheNewGuestWindowDuringItsCheckDoesNothing();

private:
    QLineEdit *field(int i)
    {
        return cMain::instance()->findChild<QLineEdit *>(u"datarecord"_s + QString::number(i));
    }
    QString meldung() { return cMain::instance()->findChild<QLabel *>(u"meldung"_s)->text(); }
    // The station online, signed in to the register of `site`, with `stored` the one guest of
    // its own group's file and `groups` its groups; the register answers the search for Beta
    // "nicht gesperrt" after `answerMs`. Null, with a warning, when it did not come up.
    cMain *startWithRegister(RegisterSite &site, const QByteArray &stored, const QByteArray &groups,
                             int answerMs);

    std::unique_ptr<QTemporaryDir> m_sockets;
    std::unique_ptr<testsupport::VirtualScanner> m_scanner;
};

void TestCheckHold::initTestCase()
{
    m_sockets = std::make_unique<QTemporaryDir>();
    m_scanner = std::make_unique<testsupport::VirtualScanner>(m_sockets->path());
    m_scanner->use();
}

void TestCheckHold::cleanupTestCase()
{
    m_scanner.reset();
    m_sockets.reset();
}

void TestCheckHold::init()
{
    setUpStation();
}

void TestCheckHold::cleanup()
{
    tearDownStation();
    UFS_Uninit();
}

cMain *TestCheckHold::startWithRegister(RegisterSite &site, const QByteArray &stored,
                                        const QByteArray &groups, int answerMs)
{
    m_server->setReply("/tarvelo/oasis.ini"_ba, RegisterSite::pageMap());
    m_server->setReply("/tarvelo/DATA/kunde1/data/10001.ini"_ba, stored + "\r\n"_ba);
    cMain *main = startOnline(branchFile("abj=0\r\n"_ba, registerClients(site)), groups);
    if (!main)
        return nullptr;
    activate(main);
    if (!QTest::qWaitFor([&site] { return !site.startPageRequests().isEmpty(); }, CaseBoundMs) ||
        !QTest::qWaitFor([] { return !OASISWeb::instance()->isVisible(); }, CaseBoundMs)) {
        qWarning("the station did not sign in to the register");
        return nullptr;
    }
    site.serve({{u"Beta"_s, RegisterSite::Answer{RegisterSite::page("OASIS", "nicht gesperrt"), 200,
                                                 answerMs}}});
    return main;
}

void TestCheckHold::bellDuringAQueryWaitsForTheVerdict()
{
    // The register answers the search late; entrance 1 rings and has the virtual reader.
    testsupport::LoopbackServer registerServer;
    RegisterSite site(registerServer);
    m_server->setReply("/tarvelo/oasis.ini"_ba, RegisterSite::pageMap());
    testsupport::LoopbackServer box("127.0.0.5"_ba);
    QVERIFY(box.isListening());
    box.setReply("/allout"_ba, "0;1;0;0"_ba);
    box.setReply("/outputaccess0"_ba, "OK"_ba);
    QString error;
    QVERIFY2(fingerprint::createTemplateDatabase(m_root->file(u"FP10001.mdb"_s), &error),
             qPrintable(error));
    cMain *main =
        startOnline(branchFile("abj=0\r\nG0=0--0-0-0-\r\nRIP0=127\r\nRIP1=0\r\nRIP=0\r\nRP="_ba +
                                   QByteArray::number(box.port()) + "\r\nG1=1-5-0-1-1-0\r\n"_ba,
                               registerClients(site)));
    QVERIFY(main);
    activate(main);
    main->findChild<QTimer *>(u"TimerInputs"_s)->stop(); // the bell is polled by hand
    QTRY_VERIFY_WITH_TIMEOUT(!site.startPageRequests().isEmpty(), CaseBoundMs);
    QTRY_VERIFY_WITH_TIMEOUT(!OASISWeb::instance()->isVisible(), CaseBoundMs);
    site.serve({{u"Beta"_s,
                 RegisterSite::Answer{RegisterSite::page("OASIS", "ist gesperrt"), 200, 3000}}});

    // A guest typed into the new-guest window, checked without being stored.
    QTest::mouseClick(main->findChild<QPushButton *>(u"GastNew"_s), Qt::LeftButton);
    auto *window = main->findChild<admission::GastNeu *>();
    QVERIFY(window);
    QTRY_COMPARE(QApplication::activeWindow(), window);
    QTest::mouseClick(window->datarecord[1], Qt::LeftButton);
    for (const QString &text : {u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"Fulda"_s}) {
        apptest::typeText(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QVERIFY(window->CheckIt->isVisible());

    bool actedDuringWait = false;
    testsupport::onceSearchArrived(site, main, [&] {
        actedDuringWait = true;
        QVERIFY(m_scanner->put(testsupport::SyntheticFinger(3).impression(
            testsupport::SyntheticFinger::randomImpression(301))));
        // The bell rings at entrance 1 while the register has not answered.
        main->TimerInputs_Timer();
        QTRY_COMPARE(main->findChild<QLabel *>(u"InputMtxt"_s)->text(), u"Klingel an Einlass 1"_s);
        QCOMPARE(field(1)->text(), u"Beta"_s);
        QCOMPARE(main->Inputhelper, u"I"_s);
        QVERIFY(!main->findChild<QWidget *>(u"FPpic"_s)->isVisible());
        // A click into a record field and typing are refused, and say why.
        QTest::mouseClick(field(2), Qt::LeftButton);
        QCOMPARE(meldung(), Waiting);
        QTest::keyClicks(field(2), u"X"_s);
        QCOMPARE(field(2)->text(), u"Bernd"_s);
        // The idle clear does not empty the screen.
        for (int tick = 0; tick < 20; ++tick)
            main->Timer1_Timer();
        QCOMPARE(field(1)->text(), u"Beta"_s);
    });
    QTest::mouseClick(window->CheckIt, Qt::LeftButton);
    QVERIFY(actedDuringWait);

    // The verdict is the first guest's: his refusal, his log line with his key and the branch,
    // no door (he stood at the counter).
    QCOMPARE(exclusion::ExclusionQueryResult, exclusion::QueryResult::Barred);
    QCOMPARE(site.searches().size(), 1);
    QCOMPARE(site.searchSent().value(u"nachname"_s), u"Beta"_s);
    const QDate today = stationToday();
    const QByteArray log =
        m_root->readFile(u"log/%1_%2_10001.ini"_s.arg(today.year()).arg(today.month()));
    QCOMPARE(log.count("\r\n"), 1);
    QVERIFY2(
        log.startsWith("BBBaBdxy02021982Faxyxyxy_" + today.toString(u"dd.MM.yyyy"_s).toLatin1()),
        log.constData());
    QVERIFY2(log.endsWith("_0_10001\r\n"), log.constData());
    for (const auto &request : box.requests())
        QVERIFY2(!request.target.contains("State=ON"), request.target.constData());

    // Then the bell's identification runs on its entrance's reader.
    QTRY_COMPARE_WITH_TIMEOUT(main->Inputhelper, u"G1"_s, CaseBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(meldung(), u"Finger NICHT gefunden."_s, CaseBoundMs);
}

// The staff start the check by Enter on "Abfrage starten" and press Enter again while the
// register has not answered: no form is printed and no idle clear starts; the verdict comes.
void TestCheckHold::enterDuringTheRegisterWaitDoesNothing()
{
    testsupport::LoopbackServer registerServer;
    RegisterSite site(registerServer);
    const PrintedForm printed;
    cMain *main = startWithRegister(
        site, testsupport::storedGuestLine(u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, stationId()),
        "[flicstoload]\r\n0=x---10001---y\r\n"_ba, 3000);
    QVERIFY(main);

    auto *search = main->findChild<QLineEdit *>(u"suchfeld"_s);
    QTest::mouseClick(search, Qt::LeftButton);
    apptest::typeText(search, u"Beta"_s);
    QTest::keyClick(search, Qt::Key_Return);
    auto *check = main->findChild<QPushButton *>(u"CheckIt"_s);
    QTRY_VERIFY(check->isVisible());
    QCOMPARE(main->focusWidget(), check);

    auto *print = main->findChild<QPushButton *>(u"Print1"_s);
    auto *idle = main->findChild<QTimer *>(u"Timer1"_s);
    bool actedDuringWait = false;
    QString messageDuringWait;
    testsupport::onceSearchArrived(site, main, [&] {
        actedDuringWait = true;
        messageDuringWait = meldung();
        // Wherever the focus went in the main window, and on the print button itself.
        QWidget *focused = main->focusWidget() ? main->focusWidget() : main;
        for (QWidget *target : {focused, static_cast<QWidget *>(print)}) {
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter);
        }
        QTest::keyClick(print, Qt::Key_Space);
        QCOMPARE(meldung(), messageDuringWait);
        QVERIFY(!idle->isActive());
        QVERIFY(!QFile::exists(printed.pdf));
    });
    // The check starts from the keyboard, as the staff start it.
    QTest::keyClick(main->focusWidget(), Qt::Key_Return);
    QVERIFY(actedDuringWait);
    QCOMPARE(messageDuringWait, u"Moment bitte. Sperrdatei wird überprüft."_s);

    QCOMPARE(exclusion::ExclusionQueryResult, exclusion::QueryResult::Admit);
    QCOMPARE(site.searches().size(), 1);
    QVERIFY(!QFile::exists(printed.pdf));
    QVERIFY(!meldung().startsWith(u"Es wird ein Datenerfassungs"_s));
    // After the verdict Enter reaches the controls again: the focus waits in the search field.
    QCOMPARE(main->focusWidget(), search);
    QTest::keyClick(print, Qt::Key_Space);
    QTRY_VERIFY(QFile::exists(printed.pdf));
}

// The new-guest window's check waits first for the look-up of the stored guest (another group's
// file answers late), then for the register: Enter and Return pressed in that window meanwhile,
// on its buttons too, neither print the form nor start a second check; the verdict comes.
void TestCheckHold::enterInTheNewGuestWindowDuringItsCheckDoesNothing()
{
    const PrintedForm printed;
    testsupport::LoopbackServer registerServer;
    RegisterSite site(registerServer);
    testsupport::ScriptedReply late;
    late.delayMs = 2000;
    late.body = "14.11.2025 08:00:00"_ba;
    m_server->setReply("/tarvelo/DATA/kunde1/timestamp/B.ini"_ba, late);
    late.body = testsupport::storedGuestLine(u"Gamma"_s, u"Gina"_s, u"03.03.1983"_s, stationId()) +
                "\r\n"_ba;
    m_server->setReply("/tarvelo/DATA/kunde1/data/B.ini"_ba, late);
    cMain *main = startWithRegister(
        site, testsupport::storedGuestLine(u"Alpha"_s, u"Anna"_s, u"01.01.1981"_s, stationId()),
        "[flicstoload]\r\n0=x---10001---y\r\n[flics]\r\n0=x---B---y\r\n"_ba, 2000);
    QVERIFY(main);

    QTest::mouseClick(main->findChild<QPushButton *>(u"GastNew"_s), Qt::LeftButton);
    QPointer<admission::GastNeu> window = main->findChild<admission::GastNeu *>();
    QVERIFY(window);
    QTRY_COMPARE(QApplication::activeWindow(), window.data());
    QTest::mouseClick(window->datarecord[1], Qt::LeftButton);
    for (const QString &text : {u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"Fulda"_s}) {
        apptest::typeText(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    apptest::chooseFromList(window->Dokument, 1);
    QVERIFY(window->CheckIt->isVisible());

    // Enter wherever it could act in the window: the focused control and every button.
    int pressed = 0;
    QStringList messages;
    const auto pressEnter = [&] {
        if (!window)
            return;
        messages.append(window->meldung->text());
        QWidget *focused = window->focusWidget() ? window->focusWidget() : window.data();
        for (QWidget *target : {focused, static_cast<QWidget *>(window->Print1),
                                static_cast<QWidget *>(window->CheckIt)}) {
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter);
        }
        QTest::keyClick(window->Print1, Qt::Key_Space);
        QVERIFY(window);
        QCOMPARE(window->meldung->text(), messages.constLast());
        QVERIFY(!QFile::exists(printed.pdf));
        ++pressed;
    };
    auto *lookUp = new QTimer(main);
    lookUp->setInterval(20);
    connect(lookUp, &QTimer::timeout, main, [&, lookUp] {
        if (m_server->requestsTo("/tarvelo/DATA/kunde1/timestamp/B.ini"_ba).isEmpty() &&
            m_server->requestsTo("/tarvelo/DATA/kunde1/data/B.ini"_ba).isEmpty())
            return;
        lookUp->stop();
        pressEnter();
    });
    lookUp->start();
    testsupport::onceSearchArrived(site, main, pressEnter);
    QTest::mouseClick(window->CheckIt, Qt::LeftButton);
    delete lookUp;
    QCOMPARE(pressed, 2);

    QTRY_VERIFY(window.isNull());
    QCOMPARE(exclusion::ExclusionQueryResult, exclusion::QueryResult::Admit);
    QCOMPARE(site.searches().size(), 1);
    QVERIFY(!QFile::exists(printed.pdf));
}

TARVELO_BROWSER_TEST_MAIN(TestCheckHold)
#include "tst_checkhold.moc"
