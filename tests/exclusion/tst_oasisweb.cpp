// The exclusion query window with its real browser against a small register site on loopback.
#include "exclusion/ExclusionQuery.h"
#include "exclusion/OASISWeb.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempRoot.h"

#include <QApplication>
#include <QTimer>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;
namespace Result = exclusion::QueryResult;

namespace {

const QByteArray User = "filiale7"_ba;
const QByteArray UserNr = "0042"_ba;
const QByteArray Password = "geheim"_ba;
const QByteArray Session = "sid=7f3a"_ba;

// Bound of every single query in these tests, far above what a working one takes.
constexpr int CaseBoundMs = 30000;

QByteArray page(const QByteArray &title, const QByteArray &body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body>" + body + "</body></html>";
}

ScriptedReply htmlReply(const QByteArray &body, int status = 200)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

const QByteArray LoginPage =
    page("OASIS Anmeldung", "<form method=\"post\" action=\"/oasis/login\">"
                            "Benutzer <input name=\"benutzer\"> "
                            "Nummer <input name=\"benutzernr\"> "
                            "Kennwort <input type=\"password\" name=\"kennwort\"> "
                            "<input type=\"submit\" name=\"anmelden\" value=\"Anmelden\">"
                            "</form>");

// The search page names the verdicts in its help text: only the answer page may count.
const QByteArray SearchPage =
    page("OASIS Abfrage", "<form method=\"post\" action=\"/oasis/suche\">"
                          "Nachname <input name=\"nachname\"> "
                          "Vornamen <input name=\"vorname\"> "
                          "Geburtsdatum <input name=\"geburtsdatum\"> "
                          "<input type=\"submit\" name=\"suchen\" value=\"Suchen\">"
                          "</form><p>Die Antwort lautet \"ist gesperrt\" oder \"nicht "
                          "gesperrt\".</p>");

const QByteArray RefusalPage =
    page("OASIS", "<p>Sie haben keine Berechtigung f\xc3\xbcr diesen Dienst.</p>");

// The fields of a form post as the browser sent them.
QHash<QString, QString> formValues(const QByteArray &body)
{
    QHash<QString, QString> values;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            continue;
        const auto decode = [](QByteArray part) {
            part.replace('+', ' ');
            return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
        };
        values.insert(decode(pair.left(equals)), decode(pair.mid(equals + 1)));
    }
    return values;
}

// The answer of the register to one search, by surname.
struct Answer {
    QByteArray body;
    int status = 200;
    int delayMs = 0;
};

} // namespace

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
    void unreachableSiteEndsWithNotPossible();
    void closingTheWindowEndsTheQuery();
    void activationWithoutGuestEndsTheQuery();
    void waitBoundEndsTheQuery();
    void secondWaitInsideTheWaitIsRefused();
    void testModeShowsSiteAndHoldsVerdict();

private:
    exclusion::QuerySettings settings() const;
    void serveSite(const QHash<QString, Answer> &answers);
    // Calls `action` once, as soon as the search has reached the site.
    void onceSearchArrived(const std::function<void()> &action);
    QHash<QString, QString> searchSent() const;
    bool startPageLoadedAfterSearch() const;

    std::unique_ptr<testsupport::TempRoot> m_root;
    std::unique_ptr<testsupport::LoopbackServer> m_server;
    OASISWeb *m_window = nullptr;
};

exclusion::QuerySettings TestOASISWeb::settings() const
{
    return {QString::fromLatin1(m_server->baseUrl() + "/oasis/"), QString::fromLatin1(User),
            QString::fromLatin1(UserNr), QString::fromLatin1(Password), false};
}

void TestOASISWeb::serveSite(const QHash<QString, Answer> &answers)
{
    m_server->setReply("/oasis/", htmlReply(LoginPage));
    m_server->setHandler("/oasis/login", [](const RecordedRequest &request) {
        const QHash<QString, QString> sent = formValues(request.body);
        if (request.method != "POST" || sent.value(u"benutzer"_s) != QLatin1StringView(User) ||
            sent.value(u"benutzernr"_s) != QLatin1StringView(UserNr) ||
            sent.value(u"kennwort"_s) != QLatin1StringView(Password))
            return htmlReply(RefusalPage);
        ScriptedReply reply = htmlReply(SearchPage);
        reply.headers.append({"Set-Cookie", Session + "; Path=/oasis"});
        return reply;
    });
    m_server->setHandler("/oasis/suche", [answers](const RecordedRequest &request) {
        if (!request.header("Cookie").contains(Session))
            return htmlReply(RefusalPage);
        const QString surname = formValues(request.body).value(u"nachname"_s);
        const Answer answer =
            answers.value(surname, Answer{page("OASIS", "<p>Die Person ist nicht gesperrt.</p>")});
        ScriptedReply reply = htmlReply(answer.body, answer.status);
        reply.delayMs = answer.delayMs;
        return reply;
    });
}

void TestOASISWeb::onceSearchArrived(const std::function<void()> &action)
{
    auto *watch = new QTimer(m_window);
    watch->setInterval(20);
    connect(watch, &QTimer::timeout, m_window, [this, watch, action] {
        if (m_server->requestsTo("/oasis/suche").isEmpty())
            return;
        watch->stop();
        watch->deleteLater();
        action();
    });
    watch->start();
}

QHash<QString, QString> TestOASISWeb::searchSent() const
{
    const QList<RecordedRequest> searches = m_server->requestsTo("/oasis/suche");
    return searches.isEmpty() ? QHash<QString, QString>() : formValues(searches.last().body);
}

bool TestOASISWeb::startPageLoadedAfterSearch() const
{
    const QList<RecordedRequest> requests = m_server->requests();
    bool searched = false;
    for (const RecordedRequest &request : requests) {
        if (request.path == "/oasis/suche")
            searched = true;
        else if (searched && request.path == "/oasis/" && request.method == "GET")
            return true;
    }
    return false;
}

void TestOASISWeb::initTestCase()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    QVERIFY(m_root->copySourceFolder(u"tests/exclusion/fixture"_s));
    m_server = std::make_unique<testsupport::LoopbackServer>();
    serveSite({});
    m_window = new OASISWeb;
    m_window->setSettings(settings());
}

void TestOASISWeb::cleanupTestCase()
{
    delete m_window;
    m_window = nullptr;
    m_server.reset();
    m_root.reset();
}

void TestOASISWeb::init()
{
    // Whatever the case before left behind has settled: no query, start page loaded.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_window->machine().phase() == exclusion::ExclusionQueryMachine::Phase::Idle, CaseBoundMs);
    serveSite({});
    m_window->setSettings(settings());
    m_window->setTickInterval(1000);
    m_server->clearRequests();
}

void TestOASISWeb::cleanup()
{
    if (m_window->queryRunning())
        m_window->abandonQuery();
}

void TestOASISWeb::preloadShowsStartPageAndHides()
{
    exclusion::ExclusionQueryResult = Result::Barred;
    m_window->hide();
    m_window->show(); // as the settings load does, with an empty check screen
    QVERIFY(m_window->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), CaseBoundMs);
    QCOMPARE(m_window->machine().phase(), exclusion::ExclusionQueryMachine::Phase::Idle);
    const QList<RecordedRequest> requests = m_server->requestsTo("/oasis/");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, "GET"_ba);
    QVERIFY(m_server->requestsTo("/oasis/login").isEmpty());
    QCOMPARE(exclusion::ExclusionQueryResult, Result::Barred); // untouched
    QCOMPARE(m_window->windowTitle(), u"TARVELO - OASIS Web Abfrage"_s);
}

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
    QTest::newRow("slow answer") << u"Langsam"_s << u"Lea"_s << u"01.01.1990"_s << barred << 200
                                 << 2500 << 1000 << Result::Barred << u"01.01.1990"_s;
    QTest::newRow("quotes, umlauts and script text reach the site as data")
        << u"Müller-Lüdenscheidt\"); document.title=('x"_s << u"Jürgen \\ O'Neill </script>"_s
        << u"02.03.1961"_s << QByteArray() << 200 << 0 << 1000 << Result::Admit << u"02.03.1961"_s;
    QTest::newRow("error page of the site")
        << u"Fehler"_s << u"Fritz"_s << u"01.01.1980"_s
        << page("Fehler", "<h1>Internal Server Error</h1>") << 500 << 0 << 1000
        << Result::NotPossible << u"01.01.1980"_s;
    QTest::newRow("invalid input with an error status")
        << u"Status"_s << u"Stefan"_s << u"99.99.1980"_s
        << page("OASIS", "<p>Ung\xc3\xbcltige Eingabe</p>") << 400 << 0 << 1000
        << Result::InvalidInput << u"99.99.1980"_s;
    QTest::newRow("answer never comes")
        << u"Nie"_s << u"Nora"_s << u"01.01.1980"_s << QByteArray() << 200 << 600000 << 200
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
    if (!answer.isEmpty() || delayMs > 0) {
        answers.insert(surname,
                       Answer{answer.isEmpty() ? page("OASIS", "<p>nicht gesperrt</p>") : answer,
                              status, delayMs});
    }
    serveSite(answers);
    m_window->setTickInterval(tickMs);
    const qint16 result =
        exclusion::queryExclusionRegister({surname, firstNames, birthDate}, m_window, CaseBoundMs);
    QCOMPARE(result, expected);
    QCOMPARE(exclusion::ExclusionQueryResult, expected);
    QVERIFY(!m_window->queryRunning());
    QVERIFY(!m_window->isVisible());

    const QList<RecordedRequest> logins = m_server->requestsTo("/oasis/login");
    QCOMPARE(logins.size(), 1);
    const QHash<QString, QString> login = formValues(logins.first().body);
    QCOMPARE(login.value(u"benutzer"_s), QString::fromLatin1(User));
    QCOMPARE(login.value(u"benutzernr"_s), QString::fromLatin1(UserNr));
    QCOMPARE(login.value(u"kennwort"_s), QString::fromLatin1(Password));
    QCOMPARE(m_server->requestsTo("/oasis/suche").size(), 1);
    const QHash<QString, QString> search = searchSent();
    QCOMPARE(search.value(u"nachname"_s), surname);
    QCOMPARE(search.value(u"vorname"_s), firstNames);
    QCOMPARE(search.value(u"geburtsdatum"_s), birthDateSent);

    // Back on the start page, ready for the next check.
    QTRY_VERIFY_WITH_TIMEOUT(startPageLoadedAfterSearch(), CaseBoundMs);
}

void TestOASISWeb::loginRefusedEndsWithNotPossible()
{
    exclusion::QuerySettings wrong = settings();
    wrong.password = u"falsch"_s;
    m_window->setSettings(wrong);
    m_window->setGuest(u"Mustermann"_s, u"Max"_s, u"01.06.1980"_s);
    QCOMPARE(exclusion::queryExclusionRegister(m_window, CaseBoundMs), Result::NotPossible);
    const QList<RecordedRequest> logins = m_server->requestsTo("/oasis/login");
    QCOMPARE(logins.size(), 1);
    QCOMPARE(formValues(logins.first().body).value(u"kennwort"_s), u"falsch"_s);
    QVERIFY(m_server->requestsTo("/oasis/suche").isEmpty());
}

void TestOASISWeb::unreachableSiteEndsWithNotPossible()
{
    exclusion::QuerySettings gone = settings();
    gone.site = u"http://127.0.0.1:%1/oasis/"_s.arg(testsupport::LoopbackServer::refusedPort());
    m_window->setSettings(gone);
    m_window->setGuest(u"Mustermann"_s, u"Max"_s, u"01.06.1980"_s);
    QCOMPARE(exclusion::queryExclusionRegister(m_window, CaseBoundMs), Result::NotPossible);
    QVERIFY(m_server->requests().isEmpty());
    // The station's own site again, for the cases after this one.
    m_window->setSettings(settings());
    m_window->show();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), CaseBoundMs);
}

void TestOASISWeb::closingTheWindowEndsTheQuery()
{
    serveSite({{u"Nie"_s, Answer{page("OASIS", "nicht gesperrt"), 200, 600000}}});
    m_window->setGuest(u"Nie"_s, u"Nora"_s, u"01.01.1980"_s);
    onceSearchArrived([this] { m_window->Command1_Click(); });
    QCOMPARE(exclusion::queryExclusionRegister(m_window, CaseBoundMs), Result::NotPossible);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_server->requestsTo("/oasis/suche").size(), 1);
}

void TestOASISWeb::activationWithoutGuestEndsTheQuery()
{
    serveSite({{u"Nie"_s, Answer{page("OASIS", "nicht gesperrt"), 200, 600000}}});
    m_window->setGuest(u"Nie"_s, u"Nora"_s, u"01.01.1980"_s);
    onceSearchArrived([this] { m_window->Form_Activate(); }); // the check screen is empty
    QCOMPARE(exclusion::queryExclusionRegister(m_window, CaseBoundMs), Result::NotPossible);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), CaseBoundMs);
}

void TestOASISWeb::waitBoundEndsTheQuery()
{
    serveSite({{u"Nie"_s, Answer{page("OASIS", "nicht gesperrt"), 200, 600000}}});
    m_window->setTickInterval(600000); // neither the watchdog nor the poll comes
    m_window->setGuest(u"Nie"_s, u"Nora"_s, u"01.01.1980"_s);
    QCOMPARE(exclusion::queryExclusionRegister(m_window, 3000), Result::NotPossible);
    QVERIFY(!m_window->queryRunning());
    QVERIFY(!exclusion::exclusionQueryWaiting());
}

void TestOASISWeb::secondWaitInsideTheWaitIsRefused()
{
    serveSite({{u"Zweimal"_s, Answer{page("OASIS", "<p>ist gesperrt</p>"), 200, 1500}}});
    m_window->setGuest(u"Zweimal"_s, u"Zora"_s, u"01.01.1980"_s);
    std::optional<qint16> inner;
    std::optional<qint16> wordDuringInner;
    onceSearchArrived([&] {
        inner = exclusion::queryExclusionRegister({u"Andere"_s, u"Anna"_s, u"01.01.1990"_s},
                                                  m_window, CaseBoundMs);
        wordDuringInner = exclusion::ExclusionQueryResult;
    });
    QCOMPARE(exclusion::queryExclusionRegister(m_window, CaseBoundMs), Result::Barred);
    QCOMPARE(inner, std::optional<qint16>(Result::NotPossible));
    QCOMPARE(wordDuringInner, std::optional<qint16>(Result::Running));
    QCOMPARE(m_server->requestsTo("/oasis/suche").size(), 1);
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
    QCOMPARE(shownSize, QSize(14280 / 15, 10020 / 15));
    QCOMPARE(m_window->browser()->size(), QSize(14175 / 15, 9255 / 15));
}

int main(int argc, char **argv)
{
    // The browser runs without GPU and, as the test runs as root in a container, without its
    // sandbox.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestOASISWeb test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_oasisweb.moc"
