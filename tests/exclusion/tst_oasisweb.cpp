// The exclusion query window with its real browser against a small register site on loopback.
#include "exclusion/ExclusionQuery.h"
#include "exclusion/OASISWeb.h"
#include "tests/support/BrowserTestMain.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RegisterSite.h"
#include "tests/support/SearchWatch.h"
#include "tests/support/TempRoot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using testsupport::RecordedRequest;
namespace Result = exclusion::QueryResult;

namespace {

using Answer = testsupport::RegisterSite::Answer;
using testsupport::RegisterSite;

// Bound of every single query in these tests, far above what a working one takes.
constexpr int CaseBoundMs = 30000;
// An answer that comes after the query has ended, yet before the next case: a page held back for
// ever would keep the browser's navigation hanging into the cases after it.
constexpr int LateAnswerMs = 8000;

// Forwards to RegisterSite::page to build an answer page from a title and body, used for the data
// rows and the held-back answers below.
QByteArray page(const QByteArray &title, const QByteArray &body)
{
    return RegisterSite::page(title, body);
}

// Forwards to RegisterSite::formValues to turn a recorded request body into field name and value,
// so the cases can read back what the login and search posted.
QHash<QString, QString> formValues(const QByteArray &body)
{
    return RegisterSite::formValues(body);
}

} // namespace

// One window object is made in initTestCase and kept for every case, so each case starts from
// whatever the one before left; init() waits for the idle phase and restores settings, answers and
// tick interval before each case.
class TestOASISWeb : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void preloadShowsStartPageAndHides();
    void query_data();
    void query();
    void loginRefusedEndsWithNotPossible();
    void expiredLoginIsRenewedOnce();
    void unreachableSiteEndsWithNotPossible();
    void closingTheWindowEndsTheQuery();
    void windowNeverTakesTheKeyboard_data();
    void windowNeverTakesTheKeyboard();
    void activationWithoutGuestEndsTheQuery();
    void waitBoundEndsTheQuery();
    void secondWaitInsideTheWaitIsRefused();
    void testModeShowsSiteAndHoldsVerdict();
    void placedOnLabel27OrOnTouchVerdictPicture();
    void sharedInstance();

private:
    exclusion::QuerySettings settings() const;
    // Answers are keyed by the surname searched for; an empty hash leaves every search with the
    // site's default answer.
    void serveSite(const QHash<QString, Answer> &answers) { m_site->serve(answers); }
    // Calls `action` once, as soon as the search has reached the site.
    void onceSearchArrived(const std::function<void()> &action)
    {
        testsupport::onceSearchArrived(*m_site, m_window, action);
    }
    QHash<QString, QString> searchSent() const { return m_site->searchSent(); }
    bool startPageLoadedAfterSearch() const { return m_site->startPageLoadedAfterSearch(); }

    // Declared in the order they are built: the site needs the server, and the window is created
    // last with settings taken from the site.
    std::unique_ptr<testsupport::TempRoot> m_root;
    std::unique_ptr<testsupport::LoopbackServer> m_server;
    std::unique_ptr<RegisterSite> m_site;
    // Owned through this raw pointer and deleted in cleanupTestCase.
    OASISWeb *m_window = nullptr;
};

// Combines the site's start address with the fixed test account; the last field is false, so test
// mode is off unless a case sets it.
exclusion::QuerySettings TestOASISWeb::settings() const
{
    const RegisterSite::Account account = RegisterSite::account();
    return {m_site->startAddress(), account.user, account.userNr, account.password, false};
}

void TestOASISWeb::initTestCase()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    // The page map file is written into the temporary root before the window is created.
    m_root->writeFile(u"oasis.ini"_s, RegisterSite::pageMap());
    m_server = std::make_unique<testsupport::LoopbackServer>();
    m_site = std::make_unique<RegisterSite>(*m_server);
    m_window = new OASISWeb;
    m_window->setSettings(settings());
}

void TestOASISWeb::cleanupTestCase()
{
    // The window goes first, while the site and server it talks to still exist; the rest are reset
    // in reverse order of creation.
    delete m_window;
    m_window = nullptr;
    m_site.reset();
    m_server.reset();
    m_root.reset();
}

void TestOASISWeb::init()
{
    // Whatever the case before left behind has settled: no query, start page loaded.
    QTRY_VERIFY2_WITH_TIMEOUT(
        m_window->machine().phase() == exclusion::ExclusionQueryMachine::Phase::Idle,
        qPrintable(u"phase %1"_s.arg(int(m_window->machine().phase()))), CaseBoundMs);
    // Clears answers a case installed, restores settings that some cases change (password, site,
    // test mode) and the tick interval that query and waitBoundEndsTheQuery change; clearing
    // requests lets each case count only its own logins and searches.
    serveSite({});
    m_window->setSettings(settings());
    m_window->setTickInterval(1000);
    m_server->clearRequests();
}

void TestOASISWeb::cleanup()
{
    // A query left running by a failed case is abandoned here, so the next init() need not wait
    // out its bound for the idle phase.
    if (m_window->queryRunning())
        m_window->abandonQuery();
}

void TestOASISWeb::preloadShowsStartPageAndHides()
{
    // Set beforehand so the final compare proves the preload leaves the shared result alone.
    exclusion::ExclusionQueryResult = Result::Barred;
    m_window->hide();
    m_window->show(); // as the settings load does, with an empty check screen
    QVERIFY(m_window->isVisible());
    // The window hides itself once the start page is loaded; the loop waits up to CaseBoundMs for
    // that.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), CaseBoundMs);
    QCOMPARE(m_window->machine().phase(), exclusion::ExclusionQueryMachine::Phase::Idle);
    const QList<RecordedRequest> requests = m_site->startPageRequests();
    // The preload only fetches the start page: exactly one GET and no login.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, "GET"_ba);
    QVERIFY(m_site->logins().isEmpty());
    QCOMPARE(exclusion::ExclusionQueryResult, Result::Barred); // untouched
    QCOMPARE(m_window->windowTitle(), u"TARVELO - OASIS Web Abfrage"_s);
}

// The expected column is the qint16 result code; birthDateSent is what the search form must carry,
// which differs from birthDate only for a bare year, where 1975 goes out as --.--.1975.
void TestOASISWeb::query_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("firstNames");
    QTest::addColumn<QString>("birthDate");
    QTest::addColumn<QByteArray>("answer"); // empty: the default "nicht gesperrt"
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("tickMs");
    QTest::addColumn<qint16>("expected");
    QTest::addColumn<QString>("birthDateSent");

    const QByteArray barred = page("OASIS", "<p>Die Person ist gesperrt.</p>");
    QTest::newRow("not barred") << u"Mustermann"_s << u"Max"_s << u"01.06.1980"_s << QByteArray()
                                << 200 << 0 << 1000 << Result::Admit << u"01.06.1980"_s;
    QTest::newRow("barred") << u"Sperr"_s << u"Sabine"_s << u"24.12.1969"_s << barred << 200 << 0
                            << 1000 << Result::Barred << u"24.12.1969"_s;
    QTest::newRow("invalid input")
        << u"Ungueltig"_s << u"Ida"_s << u"31.02.1970"_s
        << page("OASIS", "<p>Ung\xc3\xbcltige Eingabe im Feld Geburtsdatum.</p>") << 200 << 0
        << 1000 << Result::InvalidInput << u"31.02.1970"_s;
    QTest::newRow("year alone") << u"Jahr"_s << u"Jan"_s << u"1975"_s << QByteArray() << 200 << 0
                                << 1000 << Result::Admit << u"--.--.1975"_s;
    // A 2500 ms delay, well inside the bound, must still give the site's verdict.
    QTest::newRow("slow answer") << u"Langsam"_s << u"Lea"_s << u"01.01.1990"_s << barred << 200
                                 << 2500 << 1000 << Result::Barred << u"01.01.1990"_s;
    // Quotes, a backslash and a closing script tag must arrive in the form unchanged and still
    // give Admit.
    QTest::newRow("quotes, umlauts and script text reach the site as data")
        << u"Müller-Lüdenscheidt\"); document.title=('x"_s << u"Jürgen \\ O'Neill </script>"_s
        << u"02.03.1961"_s << QByteArray() << 200 << 0 << 1000 << Result::Admit << u"02.03.1961"_s;
    // A 500 status with an error page gives NotPossible, while the row after it shows a 400 status
    // whose page says invalid input still gives InvalidInput: the page text decides that case, not
    // the status.
    QTest::newRow("error page of the site")
        << u"Fehler"_s << u"Fritz"_s << u"01.01.1980"_s
        << page("Fehler", "<h1>Internal Server Error</h1>") << 500 << 0 << 1000
        << Result::NotPossible << u"01.01.1980"_s;
    QTest::newRow("invalid input with an error status")
        << u"Status"_s << u"Stefan"_s << u"99.99.1980"_s
        << page("OASIS", "<p>Ung\xc3\xbcltige Eingabe</p>") << 400 << 0 << 1000
        << Result::InvalidInput << u"99.99.1980"_s;
    // The answer would come after 20000 ms with the default page, which reads as Admit; expecting
    // NotPossible with 200 ms ticks proves the query ends before then and well inside the 30000 ms
    // bound.
    QTest::newRow("answer never comes")
        << u"Nie"_s << u"Nora"_s << u"01.01.1980"_s << QByteArray() << 200 << 20000 << 200
        << Result::NotPossible << u"01.01.1980"_s;
}

void TestOASISWeb::query()
{
    QFETCH(QString, surname);
    QFETCH(QString, firstNames);
    QFETCH(QString, birthDate);
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(int, delayMs);
    QFETCH(int, tickMs);
    QFETCH(qint16, expected);
    QFETCH(QString, birthDateSent);

    QHash<QString, Answer> answers;
    // Only rows with their own page or a delay get an entry; a delayed row without a page gets the
    // default page, so only its timing differs.
    if (!answer.isEmpty() || delayMs > 0) {
        answers.insert(surname,
                       Answer{answer.isEmpty() ? page("OASIS", "<p>nicht gesperrt</p>") : answer,
                              status, delayMs});
    }
    serveSite(answers);
    m_window->setTickInterval(tickMs);
    // Blocks until a verdict or CaseBoundMs; the same value must also land in the shared
    // ExclusionQueryResult.
    const qint16 result =
        exclusion::queryExclusionRegister({surname, firstNames, birthDate}, m_window, CaseBoundMs);
    QCOMPARE(result, expected);
    QCOMPARE(exclusion::ExclusionQueryResult, expected);
    QVERIFY(!m_window->queryRunning());
    QVERIFY(!m_window->isVisible());

    const QList<RecordedRequest> logins = m_site->logins();
    // Each query logs in exactly once and searches exactly once, with the account's three fields.
    QCOMPARE(logins.size(), 1);
    const QHash<QString, QString> login = formValues(logins.first().body);
    QCOMPARE(login.value(u"benutzer"_s), RegisterSite::account().user);
    QCOMPARE(login.value(u"benutzernr"_s), RegisterSite::account().userNr);
    QCOMPARE(login.value(u"kennwort"_s), RegisterSite::account().password);
    QCOMPARE(m_site->searches().size(), 1);
    const QHash<QString, QString> search = searchSent();
    QCOMPARE(search.value(u"nachname"_s), surname);
    QCOMPARE(search.value(u"vorname"_s), firstNames);
    QCOMPARE(search.value(u"geburtsdatum"_s), birthDateSent);

    // Back on the start page, ready for the next check.
    QTRY_VERIFY_WITH_TIMEOUT(startPageLoadedAfterSearch(), CaseBoundMs);
}

// A refused login is not tried again: one login with the wrong password, no search, NotPossible.
void TestOASISWeb::loginRefusedEndsWithNotPossible()
{
    exclusion::QuerySettings wrong = settings();
    wrong.password = u"falsch"_s;
    m_window->setSettings(wrong);
    m_window->setGuest(u"Mustermann"_s, u"Max"_s, u"01.06.1980"_s);
    // This overload uses the guest set with setGuest.
    QCOMPARE(exclusion::queryExclusionRegister(m_window, CaseBoundMs), Result::NotPossible);
    const QList<RecordedRequest> logins = m_site->logins();
    QCOMPARE(logins.size(), 1);
    QCOMPARE(formValues(logins.first().body).value(u"kennwort"_s), u"falsch"_s);
    QVERIFY(m_site->searches().isEmpty());
}

// The start page stood idle until the site's one-time login token ran out: the login comes back
// as the login page, the start page is loaded afresh and the second login gets the verdict.
void TestOASISWeb::expiredLoginIsRenewedOnce()
{
    // The preload loads the start page and its token before the tokens are expired; clearing
    // requests afterwards starts the counts after the preload.
    m_window->show(); // the preload, as the settings load does it
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), CaseBoundMs);
    m_server->clearRequests();
    m_site->expireLoginTokens();
    m_window->setGuest(u"Mustermann"_s, u"Max"_s, u"01.06.1980"_s);
    QCOMPARE(exclusion::queryExclusionRegister(m_window, CaseBoundMs), Result::Admit);
    QVERIFY(m_window->machine().notPossibleCause().isEmpty());
    const QList<RecordedRequest> logins = m_site->logins();
    QCOMPARE(logins.size(), 2);
    // The second login carries a fresh token from the start page loaded again.
    QVERIFY(formValues(logins.at(0).body).value(u"token"_s) !=
            formValues(logins.at(1).body).value(u"token"_s));
    QCOMPARE(m_site->searches().size(), 1);
    QCOMPARE(searchSent().value(u"nachname"_s), u"Mustermann"_s);
    // One start page for the second login before the search, one after it.
    QTRY_VERIFY_WITH_TIMEOUT(startPageLoadedAfterSearch(), CaseBoundMs);
    // Counted after the wait: one start page before the second login and one after the search.
    QCOMPARE(m_site->startPageRequests().size(), 2);
}

void TestOASISWeb::unreachableSiteEndsWithNotPossible()
{
    exclusion::QuerySettings gone = settings();
    // A loopback port that refuses connections, so no request reaches the test server at all.
    gone.site = u"http://127.0.0.1:%1/oasis/"_s.arg(testsupport::LoopbackServer::refusedPort());
    m_window->setSettings(gone);
    m_window->setGuest(u"Mustermann"_s, u"Max"_s, u"01.06.1980"_s);
    QCOMPARE(exclusion::queryExclusionRegister(m_window, CaseBoundMs), Result::NotPossible);
    QVERIFY(m_server->requests().isEmpty());
    // The station's own site again, for the cases after this one.
    m_window->setSettings(settings());
    // A preload against the restored site, so the next case finds its start page loaded.
    m_window->show();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), CaseBoundMs);
}

void TestOASISWeb::closingTheWindowEndsTheQuery()
{
    // The answer is held back LateAnswerMs, so the search is still pending when the close button
    // is clicked.
    serveSite({{u"Nie"_s, Answer{page("OASIS", "nicht gesperrt"), 200, LateAnswerMs}}});
    m_window->setGuest(u"Nie"_s, u"Nora"_s, u"01.01.1980"_s);
    onceSearchArrived([this] { m_window->Command1_Click(); });
    QCOMPARE(exclusion::queryExclusionRegister(m_window, CaseBoundMs), Result::NotPossible);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_site->searches().size(), 1);
    QVERIFY(m_window->machine().closedByStaff());
    QCOMPARE(m_window->machine().notPossibleCause(), u"Fenster der Abfrage geschlossen"_s);
}

// Keys that commonly press buttons, close windows or type, each sent with the modifier in its row.
void TestOASISWeb::windowNeverTakesTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::NoModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Alt+F4") << int(Qt::Key_F4) << int(Qt::AltModifier);
    QTest::newRow("a letter") << int(Qt::Key_X) << int(Qt::NoModifier);
}

// The staff type in their own window while the register is asked: the query window shows but
// never takes the keyboard, and a key that reaches it all the same (on its "x", its browser, the
// window itself) neither closes it nor acts; the register's answer counts.
void TestOASISWeb::windowNeverTakesTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QWidget staff;
    // A separate window that is active and has its field focused before the query starts, standing
    // for the staff's own screen.
    staff.setGeometry(100, 50, 600, 400);
    auto *field = new QLineEdit(&staff);
    staff.show();
    staff.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&staff));
    QTest::mouseClick(field, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), field);
    m_window->setPlacement(&staff, nullptr);
    // Clears the placement on every way out of the case, so later cases are not placed on a widget
    // destroyed at its end.
    const auto unplace = qScopeGuard([this] { m_window->setPlacement(nullptr, nullptr); });
    // The 1500 ms delay keeps the query running while the lambda sends its keys.
    serveSite({{u"Taste"_s, Answer{page("OASIS", "nicht gesperrt"), 200, 1500}}});
    m_window->setGuest(u"Taste"_s, u"Tina"_s, u"01.01.1980"_s);

    QWidget *activeMeanwhile = nullptr;
    QWidget *focusMeanwhile = nullptr;
    bool shownAfterKeys = false;
    bool runningAfterKeys = false;
    onceSearchArrived([&] {
        activeMeanwhile = QApplication::activeWindow();
        focusMeanwhile = QApplication::focusWidget();
        auto *close = m_window->findChild<QPushButton *>(u"Command1"_s);
        // Each key goes straight to the window, its close button, its browser and the browser's
        // focus proxy; a target not found or null is skipped.
        for (QWidget *target :
             {static_cast<QWidget *>(m_window), static_cast<QWidget *>(close),
              static_cast<QWidget *>(m_window->browser()), m_window->browser()->focusProxy()}) {
            if (target)
                QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        }
        shownAfterKeys = m_window->isVisible();
        runningAfterKeys = m_window->queryRunning();
        // What the staff type goes on reaching their own field.
        QTest::keyClicks(QApplication::focusWidget(), u"Tina"_s);
    });
    QCOMPARE(exclusion::queryExclusionRegister(m_window, CaseBoundMs), Result::Admit);
    QCOMPARE(activeMeanwhile, &staff);
    QCOMPARE(focusMeanwhile, field);
    QVERIFY(shownAfterKeys);
    QVERIFY(runningAfterKeys);
    QCOMPARE(field->text(), u"Tina"_s);
    QCOMPARE(QApplication::activeWindow(), &staff);
    QCOMPARE(QApplication::focusWidget(), field);
    QVERIFY(!m_window->machine().closedByStaff());
}

void TestOASISWeb::activationWithoutGuestEndsTheQuery()
{
    serveSite({{u"Nie"_s, Answer{page("OASIS", "nicht gesperrt"), 200, LateAnswerMs}}});
    m_window->setGuest(u"Nie"_s, u"Nora"_s, u"01.01.1980"_s);
    // Activation with no guest on the check screen ends the running query as NotPossible, and the
    // window hides.
    onceSearchArrived([this] { m_window->Form_Activate(); }); // the check screen is empty
    QCOMPARE(exclusion::queryExclusionRegister(m_window, CaseBoundMs), Result::NotPossible);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), CaseBoundMs);
}

void TestOASISWeb::waitBoundEndsTheQuery()
{
    serveSite({{u"Nie"_s, Answer{page("OASIS", "nicht gesperrt"), 200, LateAnswerMs}}});
    // With ticks every 600000 ms only the 3000 ms wait bound can end the query, long before the
    // answer at LateAnswerMs.
    m_window->setTickInterval(600000); // neither the watchdog nor the poll comes
    m_window->setGuest(u"Nie"_s, u"Nora"_s, u"01.01.1980"_s);
    QCOMPARE(exclusion::queryExclusionRegister(m_window, 3000), Result::NotPossible);
    QVERIFY(!m_window->queryRunning());
    // Once the bound has ended the wait, no wait is left marked as running.
    QVERIFY(!exclusion::exclusionQueryWaiting());
}

void TestOASISWeb::secondWaitInsideTheWaitIsRefused()
{
    serveSite({{u"Zweimal"_s, Answer{page("OASIS", "<p>ist gesperrt</p>"), 200, 1500}}});
    m_window->setGuest(u"Zweimal"_s, u"Zora"_s, u"01.01.1980"_s);
    std::optional<qint16> inner;
    std::optional<qint16> wordDuringInner;
    onceSearchArrived([&] {
        // A second wait started from inside the first returns NotPossible without a search of its
        // own, while the shared result still reads Running; the outer query goes on to Barred.
        inner = exclusion::queryExclusionRegister({u"Andere"_s, u"Anna"_s, u"01.01.1990"_s},
                                                  m_window, CaseBoundMs);
        wordDuringInner = exclusion::ExclusionQueryResult;
    });
    QCOMPARE(exclusion::queryExclusionRegister(m_window, CaseBoundMs), Result::Barred);
    QCOMPARE(inner, std::optional<qint16>(Result::NotPossible));
    QCOMPARE(wordDuringInner, std::optional<qint16>(Result::Running));
    QCOMPARE(m_site->searches().size(), 1);
    QCOMPARE(searchSent().value(u"nachname"_s), u"Zweimal"_s);
}

void TestOASISWeb::testModeShowsSiteAndHoldsVerdict()
{
    exclusion::QuerySettings test = settings();
    test.testMode = true;
    m_window->setSettings(test);
    m_window->setGuest(u"Mustermann"_s, u"Max"_s, u"01.06.1980"_s);
    QSize shownSize;
    onceSearchArrived([&] { shownSize = m_window->size(); });
    QCOMPARE(exclusion::queryExclusionRegister(m_window, CaseBoundMs), Result::Admit);
    // While the search runs in test mode the window is 952 by 668 and its browser 945 by 617.
    QCOMPARE(shownSize, QSize(14280 / 15, 10020 / 15));
    QCOMPARE(m_window->browser()->size(), QSize(14175 / 15, 9255 / 15));
}

void TestOASISWeb::placedOnLabel27OrOnTouchVerdictPicture()
{
    QWidget main;
    main.setGeometry(100, 50, 800, 600);
    auto *label27 = new QLabel(&main);
    // The label sits at (200, 300) in the main window and is 400 wide.
    label27->setGeometry(200, 300, 400, 30);
    QWidget mobile;
    mobile.setGeometry(40, 60, 300, 300);
    auto *picOk = new QLabel(&mobile);
    picOk->setGeometry(10, 20, 100, 100);
    main.show();
    m_window->setPlacement(&main, label27, &mobile, picOk);

    m_window->show(); // preload in the small view
    const QPoint label = label27->mapToGlobal(QPoint(0, 0));
    // 1945 / 15 and 1955 / 15 give 129 by 130 in integer division.
    QCOMPARE(m_window->size(), QSize(1945 / 15, 1955 / 15));
    // Centred on the label: x is the label's left plus 200, half its width, minus half the window
    // width; y is the label's top.
    QCOMPARE(m_window->pos(), QPoint(label.x() + 200 - m_window->width() / 2, label.y()));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), CaseBoundMs);

    mobile.show();
    m_window->show();
    // Once the touch window is shown, the window goes to the picture's top left, moved 30 pixels
    // right.
    QCOMPARE(m_window->pos(), picOk->mapToGlobal(QPoint(0, 0)) + QPoint(450 / 15, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), CaseBoundMs);
    m_window->setPlacement(nullptr, nullptr);
}

void TestOASISWeb::sharedInstance()
{
    // instance() gives the same object until destroyInstance() deletes it, as the guarded pointer
    // going null shows; the next call makes a new one, which the last line deletes again.
    OASISWeb *shared = OASISWeb::instance();
    QCOMPARE(OASISWeb::instance(), shared);
    QCOMPARE(shared->objectName(), u"OASISWeb"_s);
    QCOMPARE(shared->windowTitle(), u"TARVELO - OASIS Web Abfrage"_s);
    QPointer<OASISWeb> guarded(shared);
    OASISWeb::destroyInstance();
    QVERIFY(guarded.isNull());
    QVERIFY(OASISWeb::instance() != nullptr);
    OASISWeb::destroyInstance();
}

TARVELO_BROWSER_TEST_MAIN(TestOASISWeb)

#include "tst_oasisweb.moc"
