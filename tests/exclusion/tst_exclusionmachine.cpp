/*
 * Checks ExclusionQueryMachine, the component that runs one exclusion-register query, by driving
 * it against a scripted site from the start page through login, search and verdict. Harness wires
 * a scripted Site and the machine together around a shared qint16 result that the machine writes.
 * preload loads only the start page, activate starts a query for a guest, and tick simulates one
 * second: it fires whichever timers the site reports running, delivers their reads and completes
 * due page loads. Each slot shapes the site's pages or its click handler, runs the harness and
 * then checks the result, phase, navigations, clicks, timer state and not-possible cause. init
 * gives every row a fresh temporary root holding the fixture's oasis.ini page map.
 */
#include "exclusion/ExclusionPageMap.h"
#include "exclusion/ExclusionQuery.h"
#include "exclusion/ExclusionQueryMachine.h"
#include "tests/exclusion/ScriptedSite.h"
#include "tests/support/TempRoot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using exclusion::ExclusionQueryMachine;
using exclusion::PageLoad;
namespace Result = exclusion::QueryResult;
using Phase = ExclusionQueryMachine::Phase;

namespace {

// Serves both as the configured site address and as the key of the start page in byAddress, so
// tests compare the recorded navigations against it.
const QString StartAddress = u"https://register.example/oasis/"_s;
// The default click handler compares the submitted kennwort value with this one, and any other
// password gets the no-permission page that the login-refused scenario relies on.
const QString Password = u"geheim"_s;

// The field names and button match the login elements that the fixture page map names. loginFaults
// renames entries by index, so the order of user, user number and password matters.
scripted::Page loginPage()
{
    return {u"<html><body><form>Anmeldung <input name=benutzer>...</form></body></html>"_s,
            {u"benutzer"_s, u"benutzernr"_s, u"kennwort"_s},
            {u"anmelden"_s}};
}

// The default text has no verdict words, so a verdict can only come from a later page. The field
// order of surname, first names and birth date matters, because the surname-renamed scenario
// replaces index 0.
scripted::Page searchPage(const QString &html = u"<html><form>Personensuche</form></html>"_s)
{
    return {html, {u"nachname"_s, u"vorname"_s, u"geburtsdatum"_s}, {u"suchen"_s}};
}

// With no fields and no buttons, the machine finds nothing to submit on such a page. It serves as
// an answer page, an error page or a page without any form.
scripted::Page plainPage(const QString &html)
{
    return {html, {}, {}};
}

// One query against a scripted register, tick by tick.
struct Harness {
    // Declared before site and machine because members are built in declaration order, and the
    // machine is built from site and result. The machine writes its verdict here, and tests read
    // or preset it directly.
    qint16 result = Result::Running;
    scripted::Site site;
    // Built last, after the site and the result it is constructed from already exist.
    ExclusionQueryMachine machine{site, result};

    // Station values that the login test expects in the submitted form: user filiale7, user number
    // 0042, the password and test mode off.
    exclusion::QuerySettings settings{StartAddress, u"filiale7"_s, u"0042"_s, Password, false};
    // The first-names field holds two names, and the birth date is given in full, so it reaches
    // the search form unchanged.
    exclusion::Guest guest{u"Mustermann"_s, u"Max Erika"_s, u"01.06.1980"_s};

    // The answer to a search.
    scripted::Load answer{plainPage(u"<html>Der Spieler ist nicht gesperrt.</html>"_s)};

    // site keeps a pointer to machine and the click handler captures this, so a Harness is used
    // where it was built. The start address serves the login page, and later tests replace
    // byAddress or onClick before preload.
    Harness()
    {
        site.machine = &machine;
        site.byAddress.insert(StartAddress, scripted::Load{loginPage()});
        // Models the register: a login with the right password leads to the search page and any
        // other password to a refusal page. A search returns whatever answer holds at the moment
        // of the click, so tests may change answer after construction.
        site.onClick = [this](const scripted::Click &click) -> std::optional<scripted::Load> {
            if (click.button == u"anmelden"_s) {
                if (click.values.value(u"kennwort"_s) == Password)
                    return scripted::Load{searchPage()};
                return scripted::Load{plainPage(u"<html>Sie haben keine Berechtigung.</html>"_s)};
            }
            if (click.button == u"suchen"_s)
                return answer;
            // Any other button loads nothing, which is how a click without a following page is
            // simulated.
            return std::nullopt;
        };
    }

    // Activation with an empty guest only loads the start page, and settle completes that load so
    // the machine is back to Idle.
    void preload()
    {
        machine.activate({}, settings);
        site.settle();
    }
    // settle lets instant loads and reads run, so with a preloaded start page and immediate pages
    // the query has already sent its search before the first tick.
    void activate()
    {
        result = Result::Running; // as the admission check does before it shows the window
        machine.activate(guest, settings);
        site.settle();
    }
    // One second: the running timers tick, their reads come back, due loads complete.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            if (site.watchdogRunning)
                machine.watchdogTick();
            if (site.pollRunning)
                machine.pollTick();
            site.settle();
            site.advanceLoads();
            site.settle();
        }
    }
    // Stops as soon as the machine reports no running query. The bound of 60 lies above the 46
    // ticks the longest limit in tickLimits needs.
    void runToEnd(int maxTicks = 60)
    {
        for (int i = 0; i < maxTicks && machine.queryRunning(); ++i)
            tick();
    }
    // Returns the values of the first search click only, or an empty hash when no search was sent.
    QHash<QString, QString> searchValues() const
    {
        for (const scripted::Click &click : site.clicks) {
            if (click.button == u"suchen"_s)
                return click.values;
        }
        return {};
    }
    // Adds the bool comparison as 0 or 1 per recorded click.
    int clicksOf(const QString &button) const
    {
        int n = 0;
        for (const scripted::Click &click : site.clicks)
            n += click.button == button;
        return n;
    }
};

} // namespace

// Each slot with a _data twin runs once per row, and QFETCH reads that row's columns.
class TestExclusionMachine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void pageMapIsReadFromDataFolder();
    void formScriptCarriesValuesAsData_data();
    void formScriptCarriesValuesAsData();

    void queryLogsInSearchesAndReturnsToStart();
    void birthDateSentToSearch_data();
    void birthDateSentToSearch();
    void answerPageVerdict_data();
    void answerPageVerdict();
    void verdictOnlyFromPageLoadedAfterSearch_data();
    void verdictOnlyFromPageLoadedAfterSearch();
    void errorStatusPages_data();
    void errorStatusPages();
    void reportAndLoadInEitherOrder_data();
    void reportAndLoadInEitherOrder();

    void tickLimits_data();
    void tickLimits();
    void failuresEndWithNotPossible_data();
    void failuresEndWithNotPossible();
    void loginFaults_data();
    void loginFaults();
    void onlyWebAddressesAreLoaded_data();
    void onlyWebAddressesAreLoaded();
    void closeOrEmptyActivationEndsRunningQuery_data();
    void closeOrEmptyActivationEndsRunningQuery();
    void lateEventsAfterEndChangeNothing();

    void preloadOnlyLoadsStartPage();
    void startPageStillLoadingIsAwaited();
    void stoppedStartPageIsAskedForAgain_data();
    void stoppedStartPageIsAskedForAgain();
    void stopOfAnotherPageKeepsWaitingForTheStart();
    void preloadStoppedElsewhereIsLoadedAgain();
    void activationWithoutStartPageLoadsIt();
    void changedSiteAddressLoadsNewStartPage();
    void sessionStillOpenSearchesAtOnce();
    void searchFormAfterPageInBetween();
    void testModeHoldsVerdictBeforeWritingIt();
    void secondActivationDuringQueryKeepsIt();

private:
    std::unique_ptr<testsupport::TempRoot> m_root;
};

// Runs before every test function and every data row, so a page map changed or removed by one row
// never reaches the next; a failed copy fails the row at once.
void TestExclusionMachine::init()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    QVERIFY(m_root->copySourceFolder(u"tests/exclusion/fixture"_s));
}

void TestExclusionMachine::cleanup()
{
    // Dropping the root discards the temporary folder together with any oasis.ini written or
    // removed during the row.
    m_root.reset();
}

void TestExclusionMachine::pageMapIsReadFromDataFolder()
{
    // The expected names come from the fixture's oasis.ini.
    const exclusion::LoginElements login = exclusion::readLoginElements();
    QCOMPARE(login.user, u"benutzer"_s);
    QCOMPARE(login.userNr, u"benutzernr"_s);
    QCOMPARE(login.password, u"kennwort"_s);
    QCOMPARE(login.button, u"anmelden"_s);
    const exclusion::SearchElements search = exclusion::readSearchElements();
    QCOMPARE(search.surname, u"nachname"_s);
    QCOMPARE(search.firstNames, u"vorname"_s);
    QCOMPARE(search.birthDate, u"geburtsdatum"_s);
    QCOMPARE(search.button, u"suchen"_s);

    // Read at the moment of use: a new file counts at once.
    m_root->writeFile(u"oasis.ini"_s, "[LOOK]\r\nB=los\r\n"_ba);
    // With only B under LOOK, the search button becomes los while the login button reads as empty.
    // The file is read again on each call, and a missing key yields an empty string.
    QCOMPARE(exclusion::readSearchElements().button, u"los"_s);
    QCOMPARE(exclusion::readLoginElements().button, QString());
}

void TestExclusionMachine::formScriptCarriesValuesAsData_data()
{
    // Rows feed quotes, a closing parenthesis, a backslash, a script end tag, the Unicode line and
    // paragraph separators and non-ASCII letters.
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << u"Mustermann"_s;
    QTest::newRow("quotes and parenthesis") << u"O'Brien\"); document.title=('x"_s;
    QTest::newRow("backslash and script end") << u"a\\\"</script><script>alert(1)//"_s;
    QTest::newRow("line separators") << u"Zeile\u2028zwei\ndrei\u2029"_s;
    QTest::newRow("umlauts") << u"Müller-Lüdenscheidt ß"_s;
}

void TestExclusionMachine::formScriptCarriesValuesAsData()
{
    QFETCH(QString, value);
    exclusion::FormSubmission form;
    // The value appears as a field value, as a field name and as the button, so all three places
    // where caller text enters the script are checked.
    form.fields = {{u"nachname"_s, value}, {value, u"x"_s}};
    form.button = value;
    const QString script = exclusion::formScript(form);

    // Everything the caller gave is inside the one JSON literal the script ends with; the
    // text before it does not depend on the values.
    const QString tail = u");"_s;
    QVERIFY(script.endsWith(tail));
    // The script ends with a call on a JSON array. open points at the brace of "})(", so open + 3
    // is the literal's first '['. Its length drops those three characters and the closing ");",
    // e.g. for "...})([[…]],\"x\");" the literal runs from '[' up to the final ']'.
    const qsizetype open = script.lastIndexOf(u"})([["_s);
    QVERIFY(open > 0);
    const QString literal = script.mid(open + 3, script.size() - open - 3 - tail.size());
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(literal.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // Element 0 holds the [name, value] pairs in field order, and element 1 holds the button.
    const QJsonArray data = parsed.array();
    QCOMPARE(data.at(0).toArray().at(0).toArray().at(1).toString(), value);
    QCOMPARE(data.at(0).toArray().at(1).toArray().at(0).toString(), value);
    QCOMPARE(data.at(1).toString(), value);
    exclusion::FormSubmission plain;
    plain.fields = {{u"nachname"_s, u"x"_s}, {u"x"_s, u"x"_s}};
    plain.button = u"x"_s;
    // The text before the literal equals the one built from harmless values, so no value changes
    // the code around the data.
    QCOMPARE(script.left(open), exclusion::formScript(plain).left(open));
}

void TestExclusionMachine::queryLogsInSearchesAndReturnsToStart()
{
    Harness h;
    // Preloading navigates once and leaves the machine Idle with no query running.
    h.preload();
    QCOMPARE(h.site.navigations, QStringList{StartAddress});
    QCOMPARE(h.machine.phase(), Phase::Idle);

    h.activate();
    // The login went out on the preloaded start page with the station's values.
    QCOMPARE(h.site.navigations.size(), 1);
    // The login and the search both happen within activate, without any tick, because every
    // scripted page loads at once.
    QCOMPARE(h.site.clicks.size(), 2);
    const scripted::Click &login = h.site.clicks.at(0);
    QCOMPARE(login.button, u"anmelden"_s);
    QCOMPARE(login.values.value(u"benutzer"_s), u"filiale7"_s);
    QCOMPARE(login.values.value(u"benutzernr"_s), u"0042"_s);
    QCOMPARE(login.values.value(u"kennwort"_s), Password);
    const QHash<QString, QString> search = h.searchValues();
    QCOMPARE(search.value(u"nachname"_s), u"Mustermann"_s);
    QCOMPARE(search.value(u"vorname"_s), u"Max Erika"_s);
    QCOMPARE(search.value(u"geburtsdatum"_s), u"01.06.1980"_s);
    QCOMPARE(h.machine.phase(), Phase::SearchSent);
    QVERIFY(h.site.watchdogRunning);
    QVERIFY(h.site.pollRunning);
    QCOMPARE(h.result, Result::Running);
    // One beep has been recorded by the time the search has gone out.
    QCOMPARE(h.site.beeps, 1);

    // The first tick's poll read finds the answer page. The machine ends with Admit, stops both
    // timers, shows the main window once and navigates back to the start page.
    h.tick();
    QCOMPARE(h.result, Result::Admit);
    QCOMPARE(h.site.ended, QList<qint16>{Result::Admit});
    QCOMPARE(h.site.lastPollCount, 1);
    QVERIFY(!h.site.watchdogRunning);
    QVERIFY(!h.site.pollRunning);
    QCOMPARE(h.site.mainShown, 1);
    // Back to the start page, which hides the window once loaded.
    QCOMPARE(h.site.navigations, (QStringList{StartAddress, StartAddress}));
    QCOMPARE(h.machine.phase(), Phase::Idle);
    // At least two hides: one after the preload and one after the return to the start page.
    QVERIFY(h.site.hides >= 2);

    // The next query logs in afresh on that page.
    h.guest.surname = u"Beispiel"_s;
    // Changing guest and answer between queries takes effect, because the click handler reads
    // answer when the search is clicked.
    h.answer = scripted::Load{plainPage(u"<p>Die Person ist gesperrt</p>"_s)};
    h.activate();
    h.tick();
    QCOMPARE(h.result, Result::Barred);
    // A second login click shows that returning to the start page makes the next query log in
    // again instead of reusing the session.
    QCOMPARE(h.clicksOf(u"anmelden"_s), 2);
    QCOMPARE(h.site.clicks.last().values.value(u"nachname"_s), u"Beispiel"_s);
}

void TestExclusionMachine::birthDateSentToSearch_data()
{
    QTest::addColumn<QString>("birthDate");
    QTest::addColumn<QString>("sent");
    QTest::newRow("full date unchanged") << u"01.06.1980"_s << u"01.06.1980"_s;
    // Only a value of exactly four characters is treated as a year and padded. The three- and
    // five-character rows pass through unchanged, and empty stays empty.
    QTest::newRow("year alone") << u"1980"_s << u"--.--.1980"_s;
    QTest::newRow("three characters unchanged") << u"980"_s << u"980"_s;
    QTest::newRow("five characters unchanged") << u"19800"_s << u"19800"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestExclusionMachine::birthDateSentToSearch()
{
    QFETCH(QString, birthDate);
    QFETCH(QString, sent);
    // Checked both through the helper and through the value the search form actually received.
    QCOMPARE(exclusion::searchBirthDate(birthDate), sent);
    Harness h;
    h.guest.birthDate = birthDate;
    h.preload();
    h.activate();
    QCOMPARE(h.searchValues().value(u"geburtsdatum"_s), sent);
}

void TestExclusionMachine::answerPageVerdict_data()
{
    QTest::addColumn<QString>("answer");
    // Chooses which timer's read meets the answer page first; the verdict must not depend on it.
    QTest::addColumn<bool>("watchdogReadsFirst");
    QTest::addColumn<qint16>("expected");

    const QString invalid = u"<p>Ungültige Eingabe im Feld Vorname</p>"_s;
    // Matching ignores case, and these rows fix the precedence. Invalid input beats any verdict,
    // and "ist gesperrt" beats "nicht gesperrt". Any verdict beats error words. Without a verdict,
    // a blocked access, a server error or a page that cannot be shown gives NotPossible.
    QTest::newRow("not barred") << u"Person nicht gesperrt"_s << false << Result::Admit;
    QTest::newRow("not barred in capitals") << u"PERSON NICHT GESPERRT"_s << false << Result::Admit;
    QTest::newRow("barred") << u"Die Person ist gesperrt."_s << false << Result::Barred;
    QTest::newRow("barred in mixed case")
        << u"Die Person IST Gesperrt."_s << true << Result::Barred;
    QTest::newRow("both verdicts give barred")
        << u"nicht gesperrt? Nein: ist gesperrt"_s << false << Result::Barred;
    QTest::newRow("invalid input, poll reads first") << invalid << false << Result::InvalidInput;
    QTest::newRow("invalid input, watchdog reads first") << invalid << true << Result::InvalidInput;
    QTest::newRow("invalid input in capitals")
        << u"UNGÜLTIGE EINGABE"_s << true << Result::InvalidInput;
    QTest::newRow("invalid input beats a verdict")
        << u"Ungültige Eingabe - nicht gesperrt"_s << false << Result::InvalidInput;
    QTest::newRow("verdict beats an error word on the answer page")
        << u"nicht gesperrt (Zugriff: Forbidden-Liste leer)"_s << true << Result::Admit;
    // Contains "gesperrt" but neither verdict phrase, so it counts as an error and not as barred.
    QTest::newRow("blocked access")
        << u"Ihr Zugang wurde gesperrt"_s << true << Result::NotPossible;
    QTest::newRow("server error") << u"500 Internal Server Error"_s << false << Result::NotPossible;
    QTest::newRow("page cannot be shown")
        << u"Die Seite kann nicht angezeigt werden"_s << true << Result::NotPossible;
}

void TestExclusionMachine::answerPageVerdict()
{
    QFETCH(QString, answer);
    QFETCH(bool, watchdogReadsFirst);
    QFETCH(qint16, expected);
    Harness h;
    h.answer = scripted::Load{plainPage(answer)};
    h.preload();
    h.activate();
    QCOMPARE(h.machine.phase(), Phase::SearchSent);
    // A single read, without a full tick, must decide the query.
    if (watchdogReadsFirst)
        h.machine.watchdogTick();
    else
        h.machine.pollTick();
    // Delivers the pending read, after which the machine has ended with the expected result.
    h.site.settle();
    QCOMPARE(h.result, expected);
    QCOMPARE(h.site.ended, QList<qint16>{expected});
    QVERIFY(!h.machine.queryRunning());
}

void TestExclusionMachine::verdictOnlyFromPageLoadedAfterSearch_data()
{
    QTest::addColumn<int>("answerDelayTicks"); // -1: no answer page ever
    QTest::addColumn<bool>("answerHangs");
    QTest::addColumn<qint16>("expected");

    // The search page itself names both verdicts in its help text.
    QTest::newRow("slow answer page gives its own verdict") << 3 << false << Result::Admit;
    // Delay 0 together with hangs means the answer page is started but never completes.
    QTest::newRow("answer page that never loads gives not possible")
        << 0 << true << Result::NotPossible;
    QTest::newRow("search click that loads nothing gives not possible")
        << -1 << false << Result::NotPossible;
}

void TestExclusionMachine::verdictOnlyFromPageLoadedAfterSearch()
{
    QFETCH(int, answerDelayTicks);
    QFETCH(bool, answerHangs);
    QFETCH(qint16, expected);
    Harness h;
    // The search page itself names both verdicts and the invalid-input wording. The machine must
    // ignore it, because only a page loaded after the search may decide.
    const scripted::Page helpful = searchPage(
        u"<form>Ergebnis: 'ist gesperrt' oder 'nicht gesperrt'. Ungültige Eingabe?</form>"_s);
    // Captures the fetched locals by reference; the handler is only called while this function
    // runs.
    h.site.onClick = [&](const scripted::Click &click) -> std::optional<scripted::Load> {
        if (click.button == u"anmelden"_s)
            return scripted::Load{helpful};
        if (answerDelayTicks < 0)
            return std::nullopt;
        scripted::Load answer{plainPage(u"Person nicht gesperrt"_s)};
        answer.delayTicks = answerDelayTicks;
        answer.hangs = answerHangs;
        return answer;
    };
    h.preload();
    h.activate();
    QCOMPARE(h.machine.phase(), Phase::SearchSent);
    // After two ticks the delayed answer has not arrived, and the hanging or missing answer never
    // will. Running shows the search page's own text gave no verdict.
    h.tick(2);
    QCOMPARE(h.result, Result::Running);
    h.runToEnd();
    QCOMPARE(h.result, expected);
    // Every row reports exactly one end, including the slow answer that finally arrives.
    QCOMPARE(h.site.ended.size(), 1);
}

void TestExclusionMachine::errorStatusPages_data()
{
    QTest::addColumn<bool>("onLogin");
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("atOnce");
    QTest::addColumn<qint16>("expected");
    // An answer page with an error status is still read: invalid input or a verdict on it decides,
    // and otherwise the query ends NotPossible. An error status right after the login ends the
    // query at once.
    QTest::newRow("answer with error status states invalid input")
        << false << u"Ungültige Eingabe"_s << false << Result::InvalidInput;
    QTest::newRow("answer with error status and a verdict")
        << false << u"Person ist gesperrt"_s << false << Result::Barred;
    QTest::newRow("answer with error status and no known text")
        << false << u"Fehler 502"_s << false << Result::NotPossible;
    QTest::newRow("login with error status")
        << true << u"Ungültige Eingabe"_s << true << Result::NotPossible;
}

void TestExclusionMachine::errorStatusPages()
{
    QFETCH(bool, onLogin);
    QFETCH(QString, html);
    QFETCH(bool, atOnce);
    QFETCH(qint16, expected);
    Harness h;
    scripted::Load error{plainPage(html)};
    error.outcome = PageLoad::ErrorStatus;
    if (onLogin) {
        // Every click gets the error page, so the login's follow-up page is the one carrying the
        // error status.
        h.site.onClick = [&](const scripted::Click &) -> std::optional<scripted::Load> {
            return error;
        };
    } else {
        h.answer = error;
    }
    h.preload();
    h.activate();
    // The login row ends within activate, before any tick.
    if (atOnce) {
        QCOMPARE(h.result, expected);
        return;
    }
    QCOMPARE(h.result, Result::Running);
    h.tick();
    QCOMPARE(h.result, expected);
}

void TestExclusionMachine::reportAndLoadInEitherOrder_data()
{
    // reportBeforeLoad makes the site report the form submission before the resulting page starts.
    // The machine must handle both orders and slow pages alike.
    QTest::addColumn<bool>("reportBeforeLoad");
    QTest::addColumn<int>("delayTicks");
    QTest::newRow("page complete before the report") << false << 0;
    QTest::newRow("report before the page starts") << true << 0;
    QTest::newRow("report, then a slow page") << true << 2;
}

void TestExclusionMachine::reportAndLoadInEitherOrder()
{
    QFETCH(bool, reportBeforeLoad);
    QFETCH(int, delayTicks);
    Harness h;
    h.site.reportBeforeLoad = reportBeforeLoad;
    h.site.onClick = [&](const scripted::Click &click) -> std::optional<scripted::Load> {
        scripted::Load next{click.button == u"anmelden"_s ? searchPage()
                                                          : plainPage(u"Person ist gesperrt"_s)};
        next.delayTicks = delayTicks;
        return next;
    };
    h.preload();
    h.activate();
    h.runToEnd();
    QCOMPARE(h.result, Result::Barred);
    // One click each shows that neither order makes the machine submit a form twice.
    QCOMPARE(h.clicksOf(u"anmelden"_s), 1);
    QCOMPARE(h.clicksOf(u"suchen"_s), 1);
}

void TestExclusionMachine::tickLimits_data()
{
    // Driving only one timer lets a row reach that timer's own limit without the other ending the
    // query first.
    QTest::addColumn<bool>("driveWatchdog");
    QTest::addColumn<bool>("drivePoll");
    QTest::addColumn<bool>("testMode");
    QTest::addColumn<int>("answerDelayTicks"); // -1: never
    QTest::addColumn<int>("ticksStillRunning");
    QTest::addColumn<qint16>("expected");

    // With no answer ever, 15 ticks leave the query running and the watchdog's 16th tick ends it.
    QTest::newRow("watchdog ends an unanswered search on its 16th tick")
        << true << true << false << -1 << 15 << Result::NotPossible;
    QTest::newRow("verdict poll ends on its 21st tick")
        << false << true << false << -1 << 20 << Result::NotPossible;
    // Delay 20 puts the page there at the end of tick 20. The 21st poll tick is past the poll's
    // limit, while delay 19 is read on tick 20 and counts.
    QTest::newRow("verdict first found on the 21st poll tick still gives not possible")
        << false << true << false << 20 << 20 << Result::NotPossible;
    QTest::newRow("verdict found on the 20th poll tick counts")
        << false << true << false << 19 << 19 << Result::Barred;
    // In test mode the verdict is found at once and held. verdictHoldElapsed is never called, so
    // the machine's own bound ends the query on the 46th tick.
    QTest::newRow("own bound ends a held verdict that is never released")
        << true << true << true << 0 << 45 << Result::NotPossible;
}

void TestExclusionMachine::tickLimits()
{
    QFETCH(bool, driveWatchdog);
    QFETCH(bool, drivePoll);
    QFETCH(bool, testMode);
    QFETCH(int, answerDelayTicks);
    QFETCH(int, ticksStillRunning);
    QFETCH(qint16, expected);
    Harness h;
    h.settings.testMode = testMode;
    h.answer = scripted::Load{plainPage(u"Person ist gesperrt"_s)};
    // A negative delay means the answer never completes; otherwise the delay is clamped to zero or
    // more.
    h.answer.hangs = answerDelayTicks < 0;
    h.answer.delayTicks = std::max(0, answerDelayTicks);
    h.preload();
    h.activate();
    // Like Harness::tick, but it skips the timers that this row leaves undriven.
    const auto oneTick = [&] {
        if (driveWatchdog && h.site.watchdogRunning)
            h.machine.watchdogTick();
        if (drivePoll && h.site.pollRunning)
            h.machine.pollTick();
        h.site.settle();
        h.site.advanceLoads();
        h.site.settle();
    };
    for (int i = 0; i < ticksStillRunning; ++i)
        oneTick();
    if (expected == Result::Barred) {
        // The page is there at the end of the last tick; the next one reads it.
        oneTick();
        QCOMPARE(h.result, Result::Barred);
        return;
    }
    // Up to the limit the query must still be running; the very next tick ends it.
    QCOMPARE(h.result, Result::Running);
    QVERIFY(h.machine.queryRunning());
    oneTick();
    QCOMPARE(h.result, expected);
    QCOMPARE(h.site.ended, QList<qint16>{expected});
    QVERIFY(!h.site.watchdogRunning);
    QVERIFY(!h.site.pollRunning);
}

void TestExclusionMachine::failuresEndWithNotPossible_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("atOnce"); // ends without a tick
    QTest::addColumn<int>("searchClicks");
    QTest::addColumn<QString>("cause"); // what the staff are told beside "Login Fehler"

    // The causes are compared exactly, so their wording is fixed by these rows.
    const QString unreachable = u"Seite des Registers nicht erreichbar"_s;
    const QString errorPage = u"Register antwortet mit Fehlerseite"_s;
    QTest::newRow("start page fails to load") << u"start fails"_s << true << 0 << unreachable;
    QTest::newRow("login refused")
        << u"login refused"_s << false << 0 << u"Anmeldung vom Register abgelehnt"_s;
    QTest::newRow("page after the login fails")
        << u"after login fails"_s << true << 0 << unreachable;
    QTest::newRow("answer page fails") << u"answer fails"_s << true << 1 << unreachable;
    QTest::newRow("start page with an error status") << u"start error"_s << true << 0 << errorPage;
    QTest::newRow("answer with an error status") << u"answer error"_s << false << 1 << errorPage;
    QTest::newRow("no page map") << u"no page map"_s << true << 0
                                 << u"oasis.ini nennt keinen Anmeldeknopf"_s;
    QTest::newRow("no site address")
        << u"no site"_s << true << 0 << u"keine Adresse des Registers eingestellt"_s;
    QTest::newRow("no user") << u"no user"_s << true << 0
                             << u"kein Benutzer für das Register eingestellt"_s;
    QTest::newRow("no password") << u"no password"_s << true << 0
                                 << u"kein Passwort für das Register eingestellt"_s;
    // With no form on the start page at all, the first thing reported missing is the login button.
    QTest::newRow("start page without any form: the login form is missing first")
        << u"no forms"_s << false << 0
        << u"Formular des Registers geändert: Knopf „anmelden“ fehlt"_s;
    QTest::newRow("search button renamed")
        << u"search button renamed"_s << false << 0
        << u"Formular des Registers geändert: Knopf „suchen“ fehlt"_s;
    QTest::newRow("answer page states no verdict")
        << u"no verdict"_s << false << 1 << u"Antwortseite des Registers ohne Ergebnis"_s;
    // When the answer has no verdict and a search field was renamed, the cause adds the changed
    // form in parentheses.
    QTest::newRow("surname field renamed, answer without verdict")
        << u"surname renamed"_s << false << 1
        << u"Antwortseite des Registers ohne Ergebnis (Formular geändert: Feld "
           u"„nachname“ fehlt)"_s;
    QTest::newRow("answer never comes")
        << u"answer hangs"_s << false << 1
        << u"Register antwortet zu langsam (keine Antwort auf die Suche)"_s;
    QTest::newRow("page after the login never comes")
        << u"login hangs"_s << false << 0 << u"Register antwortet zu langsam (Seite lädt noch)"_s;
}

void TestExclusionMachine::failuresEndWithNotPossible()
{
    QFETCH(QString, scenario);
    QFETCH(bool, atOnce);
    QFETCH(int, searchClicks);
    QFETCH(QString, cause);
    Harness h;
    // A load with only its outcome set to Failed, which any scenario can use as its page.
    scripted::Load failed;
    failed.outcome = PageLoad::Failed;
    scripted::Load errorStatus{plainPage(u"<html>Interner Fehler</html>"_s)};
    errorStatus.outcome = PageLoad::ErrorStatus;
    if (scenario == u"start error"_s)
        h.site.byAddress.insert(StartAddress, errorStatus);
    if (scenario == u"answer error"_s)
        h.answer = errorStatus;
    if (scenario == u"search button renamed"_s || scenario == u"surname renamed"_s) {
        scripted::Page changed = searchPage();
        if (scenario == u"search button renamed"_s)
            changed.buttons = QStringList{u"suche_starten"_s};
        else
            changed.formFields[0] = u"familienname"_s;
        // changed is copied into the handler, because it is a local of the surrounding if-block
        // that ends before the handler runs; h is captured by reference.
        h.site.onClick = [&h,
                          changed](const scripted::Click &click) -> std::optional<scripted::Load> {
            if (click.button == u"anmelden"_s)
                return scripted::Load{changed};
            if (click.button == u"suchen"_s)
                return h.answer;
            return std::nullopt;
        };
    }
    if (scenario == u"no verdict"_s || scenario == u"surname renamed"_s)
        h.answer = scripted::Load{plainPage(u"<html>Bitte alle Felder ausfüllen.</html>"_s)};
    if (scenario == u"answer hangs"_s)
        h.answer.hangs = true;
    if (scenario == u"login hangs"_s) {
        // Every click leads to a search page that never finishes loading, so the query waits after
        // its login.
        h.site.onClick = [](const scripted::Click &) -> std::optional<scripted::Load> {
            scripted::Load hanging{searchPage()};
            hanging.hangs = true;
            return hanging;
        };
    }
    if (scenario == u"start fails"_s)
        h.site.byAddress.insert(StartAddress, failed);
    if (scenario == u"no forms"_s)
        h.site.byAddress.insert(StartAddress, scripted::Load{plainPage(u"Wartung"_s)});
    if (scenario == u"login refused"_s)
        h.settings.password = u"falsch"_s;
    if (scenario == u"answer fails"_s)
        h.answer = failed;
    if (scenario == u"after login fails"_s) {
        // failed lives until the end of the function, so capturing it by reference holds for every
        // click.
        h.site.onClick = [&](const scripted::Click &) -> std::optional<scripted::Load> {
            return failed;
        };
    }
    // Removing oasis.ini leaves the machine without a page map, which must be detected before
    // anything loads.
    if (scenario == u"no page map"_s)
        QVERIFY(QFile::remove(m_root->file(u"oasis.ini"_s)));
    if (scenario == u"no site"_s)
        h.settings.site.clear();
    if (scenario == u"no user"_s)
        h.settings.user.clear();
    if (scenario == u"no password"_s)
        h.settings.password.clear();

    h.preload();
    h.activate();
    // Rows that end later must still be running right after activation.
    if (!atOnce) {
        QCOMPARE(h.result, Result::Running);
        h.runToEnd();
    }
    QCOMPARE(h.result, Result::NotPossible);
    QCOMPARE(h.site.ended, QList<qint16>{Result::NotPossible});
    QCOMPARE(h.clicksOf(u"suchen"_s), searchClicks);
    QVERIFY(!h.site.watchdogRunning);
    QVERIFY(!h.site.pollRunning);
    // The cause is compared exactly against the row's text.
    QCOMPARE(h.machine.notPossibleCause(), cause);

    // The next query that gets its verdict leaves no cause behind.
    h.site.byAddress.insert(StartAddress, scripted::Load{loginPage()});
    h.settings.site = StartAddress;
    h.settings.user = u"filiale7"_s;
    h.settings.password = Password;
    // Any button other than the login gets an answer page without a barring.
    h.site.onClick = [&h](const scripted::Click &click) -> std::optional<scripted::Load> {
        if (click.button == u"anmelden"_s)
            return scripted::Load{searchPage()};
        return scripted::Load{plainPage(u"<html>Der Spieler ist nicht gesperrt.</html>"_s)};
    };
    // The page map was removed and is not restored, so no second query can succeed in this row.
    if (scenario == u"no page map"_s)
        return;
    h.preload();
    h.activate();
    h.runToEnd();
    QCOMPARE(h.result, Result::Admit);
    QVERIFY(h.machine.notPossibleCause().isEmpty());
}

void TestExclusionMachine::loginFaults_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<qint16>("result");
    QTest::addColumn<QString>("cause"); // empty after a verdict
    QTest::addColumn<int>("loginClicks");
    QTest::addColumn<int>("startLoads"); // loads of the start page up to the end of the query

    QTest::newRow("login button renamed")
        << u"login button renamed"_s << Result::NotPossible
        << u"Formular des Registers geändert: Knopf „anmelden“ fehlt"_s << 0 << 1;
    // The first login returns the login page. The machine loads the start page again and logs in
    // once more, and the second login reaches the search page.
    QTest::newRow("login token expired while idle: start page again, one new login")
        << u"token expired"_s << Result::Admit << QString() << 2 << 2;
    // A login page that keeps coming back is retried once within the check, then the query ends
    // after two logins and two start loads.
    QTest::newRow("login page comes back every time")
        << u"login page again"_s << Result::NotPossible
        << u"Anmeldung vom Register nicht angenommen (Anmeldeseite erneut angezeigt)"_s << 2 << 2;
    QTest::newRow("password field renamed, login page comes back")
        << u"password renamed, login page again"_s << Result::NotPossible
        << u"Formular des Registers geändert: Feld „kennwort“ fehlt"_s << 2 << 2;
    // The cause names the refusal first and the renamed field in parentheses.
    QTest::newRow("password field renamed, login refused")
        << u"password renamed, refused"_s << Result::NotPossible
        << u"Anmeldung vom Register abgelehnt (Formular geändert: Feld „kennwort“ fehlt)"_s << 1
        << 1;
    // A missing user-number field is tolerated, and the query still reaches a verdict.
    QTest::newRow("user number field renamed, the site does without it")
        << u"user number renamed"_s << Result::Admit << QString() << 1 << 1;
}

// The site's login does not go as planned: the notice names the first thing the site lacked,
// and a login page that comes back is loaded afresh once within the same check.
void TestExclusionMachine::loginFaults()
{
    QFETCH(QString, scenario);
    QFETCH(qint16, result);
    QFETCH(QString, cause);
    QFETCH(int, loginClicks);
    QFETCH(int, startLoads);
    Harness h;
    scripted::Page login = loginPage();
    if (scenario == u"login button renamed"_s)
        login.buttons = QStringList{u"einloggen"_s};
    if (scenario.startsWith(u"password renamed"_s))
        login.formFields[2] = u"passwort"_s;
    if (scenario == u"user number renamed"_s)
        login.formFields[1] = u"nummer"_s;
    h.site.byAddress.insert(StartAddress, scripted::Load{login});
    // Counts every click that is not a search, which here means every login.
    int logins = 0;
    h.site.onClick = [&](const scripted::Click &click) -> std::optional<scripted::Load> {
        if (click.button == u"suchen"_s)
            return h.answer;
        ++logins;
        if (scenario == u"token expired"_s)
            return scripted::Load{logins == 1 ? login : searchPage()};
        if (scenario.endsWith(u"login page again"_s))
            return scripted::Load{login};
        if (scenario == u"password renamed, refused"_s)
            return scripted::Load{plainPage(u"<html>Sie haben keine Berechtigung.</html>"_s)};
        return scripted::Load{searchPage()};
    };
    h.preload();
    // Clearing after the preload makes startLoads count only navigations from activation on,
    // including the return after the end.
    h.site.navigations.clear();
    h.activate();
    h.runToEnd();
    QCOMPARE(h.result, result);
    QCOMPARE(h.site.ended, QList<qint16>{result});
    QCOMPARE(h.machine.notPossibleCause(), cause);
    QCOMPARE(h.clicksOf(u"anmelden"_s), loginClicks);
    // A search only happens in the rows ending with Admit.
    QCOMPARE(h.clicksOf(u"suchen"_s), result == Result::Admit ? 1 : 0);
    // The start page loaded within the check, and once more after its end.
    QCOMPARE(h.site.navigations.size(), startLoads);
    QVERIFY(!h.site.watchdogRunning);
    QVERIFY(!h.site.pollRunning);
}

// The branch file names the register's site; only a web address is ever loaded. Any other ends
// the query as not possible before the browser sees it, and the notice names the setting.
void TestExclusionMachine::onlyWebAddressesAreLoaded_data()
{
    QTest::addColumn<QString>("address");
    // Whether the address is ever navigated to.
    QTest::addColumn<bool>("used");
    QTest::newRow("https") << StartAddress << true;
    // The scheme is matched without regard to case, and an IP address with a port is accepted.
    QTest::newRow("http, capitals") << u"HTTP://127.0.0.1:8080/oasis"_s << true;
    QTest::newRow("local file") << u"file:///etc/passwd"_s << false;
    QTest::newRow("script") << u"javascript:alert(1)"_s << false;
    QTest::newRow("bare host name") << u"register.example/oasis"_s << false;
    QTest::newRow("other scheme") << u"ftp://register.example/"_s << false;
    QTest::newRow("data") << u"data:text/html,<b>nicht gesperrt</b>"_s << false;
    // An https address with an empty host is refused.
    QTest::newRow("scheme without host") << u"https:///etc/passwd"_s << false;
}

void TestExclusionMachine::onlyWebAddressesAreLoaded()
{
    QFETCH(QString, address);
    QFETCH(bool, used);
    Harness h;
    h.settings.site = address;
    // Serves the login page at the tested address, so accepted addresses complete a full query.
    h.site.byAddress.insert(address, scripted::Load{loginPage()});

    h.preload();
    // The check already applies to the preload: a refused address gets no navigation at all.
    QCOMPARE(h.site.navigations.isEmpty(), !used);
    h.activate();
    if (used) {
        h.runToEnd();
        QCOMPARE(h.result, Result::Admit);
        // Accepted addresses give an empty notice.
        QCOMPARE(exclusion::registerAddressNotice(address), QString());
        return;
    }
    QCOMPARE(h.result, Result::NotPossible);
    QVERIFY(h.site.navigations.isEmpty());
    QVERIFY(h.site.clicks.isEmpty());
    const QString notice = exclusion::registerAddressNotice(address);
    // The notice names the OASISSite setting and says the check is not possible.
    QVERIFY(notice.contains(u"OASISSite"_s));
    QVERIFY(notice.contains(u"nicht möglich"_s));
}

void TestExclusionMachine::closeOrEmptyActivationEndsRunningQuery_data()
{
    QTest::addColumn<bool>("byClose");
    QTest::addColumn<bool>("afterSearch");
    QTest::newRow("closed while logging in") << true << false;
    QTest::newRow("closed while waiting for the answer") << true << true;
    QTest::newRow("activated without guest while logging in") << false << false;
    QTest::newRow("activated without guest while waiting for the answer") << false << true;
}

void TestExclusionMachine::closeOrEmptyActivationEndsRunningQuery()
{
    QFETCH(bool, byClose);
    QFETCH(bool, afterSearch);
    Harness h;
    // A hanging answer keeps the query in SearchSent. Rows without a search replace the login's
    // follow page with one that hangs, so the query waits in LoginSent.
    h.answer.hangs = true;
    if (!afterSearch) {
        h.site.onClick = [](const scripted::Click &) -> std::optional<scripted::Load> {
            scripted::Load never{searchPage()};
            never.hangs = true;
            return never;
        };
    }
    h.preload();
    h.activate();
    h.tick();
    QCOMPARE(h.machine.phase(), afterSearch ? Phase::SearchSent : Phase::LoginSent);
    QCOMPARE(h.result, Result::Running);

    // Both ways end the running query at once, without waiting for any timer.
    if (byClose)
        h.machine.close();
    else
        h.machine.activate({}, h.settings);
    h.site.settle();
    QCOMPARE(h.result, Result::NotPossible);
    QCOMPARE(h.site.ended, QList<qint16>{Result::NotPossible});
    QVERIFY(!h.site.watchdogRunning);
    QVERIFY(!h.site.pollRunning);
    // Ending goes back to the start address and leaves the machine Idle.
    QCOMPARE(h.site.navigations.last(), StartAddress);
    QCOMPARE(h.machine.phase(), Phase::Idle);
}

void TestExclusionMachine::lateEventsAfterEndChangeNothing()
{
    Harness h;
    // An answer without a verdict keeps the query running, so a read can still be underway when it
    // ends.
    h.answer = scripted::Load{plainPage(u"Suche läuft"_s)};
    h.preload();
    h.activate();
    h.machine.watchdogTick(); // a read on its way ...
    h.machine.close();        // ... when the query ends
    QCOMPARE(h.result, Result::NotPossible);
    // The page now shows a verdict, but the query has already ended; settle delivers the read
    // still on its way.
    h.site.current = plainPage(u"nicht gesperrt"_s);
    h.site.settle();
    h.tick(3);
    // A hold release, a form report and a page read arriving after the end must change neither the
    // result nor the count of end reports.
    h.machine.verdictHoldElapsed();
    h.machine.formSubmitted(1, exclusion::FormReport{true, {}, {}});
    h.machine.pageTextRead(99, u"nicht gesperrt"_s);
    QCOMPARE(h.result, Result::NotPossible);
    QCOMPARE(h.site.ended.size(), 1);

    // Closing an idle window touches nothing.
    h.result = Result::Admit;
    // Presetting Admit makes any write to the result visible.
    h.machine.close();
    QCOMPARE(h.result, Result::Admit);
}

void TestExclusionMachine::preloadOnlyLoadsStartPage()
{
    Harness h;
    // The phase stays StartPage until the load completes. Only then does the machine return to
    // Idle and hide the window.
    h.machine.activate({}, h.settings);
    QCOMPARE(h.machine.phase(), Phase::StartPage);
    QCOMPARE(h.site.hides, 0);
    h.site.settle();
    QCOMPARE(h.machine.phase(), Phase::Idle);
    QCOMPARE(h.site.hides, 1);
    QCOMPARE(h.site.navigations, QStringList{StartAddress});
    QVERIFY(h.site.submissions.isEmpty());
    QVERIFY(!h.site.watchdogRunning);
    QCOMPARE(h.result, Result::Running); // untouched
    QVERIFY(h.site.ended.isEmpty());
}

void TestExclusionMachine::startPageStillLoadingIsAwaited()
{
    Harness h;
    // The start page takes two ticks to load, so the preload is still in StartPage when activation
    // comes. The query waits in AwaitLogin instead of navigating again.
    scripted::Load slow{loginPage()};
    slow.delayTicks = 2;
    h.site.byAddress.insert(StartAddress, slow);
    h.preload();
    QCOMPARE(h.machine.phase(), Phase::StartPage);
    h.activate();
    QCOMPARE(h.machine.phase(), Phase::AwaitLogin);
    QVERIFY(h.site.submissions.isEmpty());
    h.runToEnd();
    QCOMPARE(h.result, Result::Admit);
    QCOMPARE(h.site.navigations.count(), 2); // the preload and the return after the query
    QCOMPARE(h.clicksOf(u"anmelden"_s), 1);
}

void TestExclusionMachine::stoppedStartPageIsAskedForAgain_data()
{
    QTest::addColumn<bool>("preload"); // the browser stops the preload's start page
    QTest::addColumn<int>("stops");    // start navigations it stops before one loads
    // Declared as int and cast to qint16 when compared.
    QTest::addColumn<int>("result");
    QTest::newRow("preload stopped: the query loads it again") << true << 1 << int(Result::Admit);
    QTest::newRow("query's start page stopped once") << false << 1 << int(Result::Admit);
    QTest::newRow("query's start page stopped twice") << false << 2 << int(Result::NotPossible);
}

// A start page the browser stops itself reports no end, and no newer navigation replaced it:
// nothing may wait for it.
void TestExclusionMachine::stoppedStartPageIsAskedForAgain()
{
    QFETCH(bool, preload);
    QFETCH(int, stops);
    QFETCH(int, result);
    Harness h;
    scripted::Load stopped{loginPage()};
    stopped.outcome = PageLoad::Stopped;
    // Judging by the rows, the first stops navigations to the start address end as Stopped, and
    // later ones get the login page from byAddress.
    h.site.onceByAddress.insert(StartAddress, QList<scripted::Load>(stops, stopped));
    if (preload) {
        h.preload();
        QCOMPARE(h.machine.phase(), Phase::Idle);
        QCOMPARE(h.site.hides, 1);
    }
    h.activate();
    // With two stops the machine asks for the start page once more and then gives up during
    // activation, with no click, and the cause says the load was aborted.
    if (result == Result::NotPossible) {
        // At once, not at the watchdog's limit.
        QVERIFY(!h.machine.queryRunning());
        QCOMPARE(h.result, Result::NotPossible);
        QVERIFY2(h.machine.notPossibleCause().contains(u"Laden abgebrochen"_s),
                 qPrintable(h.machine.notPossibleCause()));
        QVERIFY(h.site.clicks.isEmpty());
        return;
    }
    h.runToEnd();
    QCOMPARE(h.result, qint16(result));
    QCOMPARE(h.clicksOf(u"anmelden"_s), 1);
    QCOMPARE(h.machine.phase(), Phase::Idle);
}

void TestExclusionMachine::stopOfAnotherPageKeepsWaitingForTheStart()
{
    Harness h;
    scripted::Load slow{loginPage()};
    slow.delayTicks = 2;
    h.site.byAddress.insert(StartAddress, slow);
    // Without a preload, activation itself navigates to the slow start page and waits for it.
    h.activate();
    QCOMPARE(h.machine.phase(), Phase::AwaitLogin);
    // The answer page of an earlier query, replaced by the start page.
    h.machine.pageLoadStopped(u"https://register.example/oasis/suche"_s);
    // A stop reported for another address neither changes the phase nor starts a new navigation.
    QCOMPARE(h.machine.phase(), Phase::AwaitLogin);
    QCOMPARE(h.site.navigations.size(), 1);
    h.runToEnd();
    QCOMPARE(h.result, Result::Admit);
    QCOMPARE(h.clicksOf(u"anmelden"_s), 1);
}

// The preload's start page went on to another address and was stopped there: nothing loads,
// and the next activation asks for the start page again instead of waiting for it.
void TestExclusionMachine::preloadStoppedElsewhereIsLoadedAgain()
{
    Harness h;
    scripted::Load hanging{loginPage()};
    hanging.hangs = true;
    // This start page never completes, so only the stop can end the preload.
    h.site.onceByAddress.insert(StartAddress, {hanging});
    h.preload();
    QCOMPARE(h.machine.phase(), Phase::StartPage);
    // A stop at a different address while the preload is waiting returns the machine to Idle and
    // hides the window.
    h.machine.pageLoadStopped(u"https://register.example/anmeldung/"_s);
    QCOMPARE(h.machine.phase(), Phase::Idle);
    QCOMPARE(h.site.hides, 1);
    h.activate();
    // Activation navigates to the start page a second time instead of waiting for the stopped one.
    QCOMPARE(h.site.navigations, (QStringList{StartAddress, StartAddress}));
    h.runToEnd();
    QCOMPARE(h.result, Result::Admit);
    QCOMPARE(h.clicksOf(u"anmelden"_s), 1);
}

void TestExclusionMachine::activationWithoutStartPageLoadsIt()
{
    Harness h; // no preload, as after the window was closed and opened again
    h.activate();
    QCOMPARE(h.site.navigations, QStringList{StartAddress});
    h.runToEnd();
    QCOMPARE(h.result, Result::Admit);
    QCOMPARE(h.clicksOf(u"anmelden"_s), 1);
}

void TestExclusionMachine::changedSiteAddressLoadsNewStartPage()
{
    Harness h;
    h.preload();
    const QString moved = u"https://neu.register.example/"_s;
    h.site.byAddress.insert(moved, scripted::Load{loginPage()});
    h.settings.site = moved;
    h.activate();
    // Activation compares the configured address with the loaded start page and navigates to the
    // new one.
    QCOMPARE(h.site.navigations, (QStringList{StartAddress, moved}));
    h.runToEnd();
    QCOMPARE(h.result, Result::Admit);
    QCOMPARE(h.clicksOf(u"anmelden"_s), 1);
    // The return after the query also uses the new address.
    QCOMPARE(h.site.navigations.last(), moved);
}

void TestExclusionMachine::sessionStillOpenSearchesAtOnce()
{
    Harness h;
    // The start page already shows the search form, as with a session still open, so the machine
    // searches without logging in.
    h.site.byAddress.insert(StartAddress, scripted::Load{searchPage()});
    h.preload();
    h.activate();
    QCOMPARE(h.clicksOf(u"anmelden"_s), 0);
    QCOMPARE(h.clicksOf(u"suchen"_s), 1);
    h.runToEnd();
    QCOMPARE(h.result, Result::Admit);
}

void TestExclusionMachine::searchFormAfterPageInBetween()
{
    Harness h;
    // The login leads to a greeting page that is replaced by the search page two ticks later.
    h.site.onClick = [&](const scripted::Click &click) -> std::optional<scripted::Load> {
        if (click.button == u"anmelden"_s)
            return scripted::Load{plainPage(u"Willkommen"_s)};
        return h.answer;
    };
    h.preload();
    h.activate();
    // The greeting page has no search form, so the query stays after its login.
    QCOMPARE(h.machine.phase(), Phase::LoginSent);
    h.tick();
    QCOMPARE(h.clicksOf(u"suchen"_s), 0);
    // Replacing the current page directly, without a load, models a page the site swaps in by
    // itself; the next tick's read finds the form.
    h.site.current = searchPage();
    h.tick();
    QCOMPARE(h.clicksOf(u"suchen"_s), 1);
    h.runToEnd();
    QCOMPARE(h.result, Result::Admit);
}

void TestExclusionMachine::testModeHoldsVerdictBeforeWritingIt()
{
    Harness h;
    h.settings.testMode = true;
    h.preload();
    h.activate();
    h.tick();
    QCOMPARE(h.machine.phase(), Phase::Holding);
    // The site is asked for a hold of 2500, and the poll stops while the verdict is held.
    QCOMPARE(h.site.holdRequested, std::optional<int>(2500));
    QCOMPARE(h.result, Result::Running);
    QVERIFY(!h.site.pollRunning);
    // More ticks do not release the verdict; only verdictHoldElapsed writes the result.
    h.tick(2);
    QCOMPARE(h.result, Result::Running);
    h.machine.verdictHoldElapsed();
    QCOMPARE(h.result, Result::Admit);
    QCOMPARE(h.site.ended, QList<qint16>{Result::Admit});
}

void TestExclusionMachine::secondActivationDuringQueryKeepsIt()
{
    Harness h;
    // Delaying the answer by two ticks keeps the query running when the second activation arrives.
    h.answer.delayTicks = 2;
    h.preload();
    h.activate();
    // A different guest whose search values would show if the running query were replaced.
    const exclusion::Guest other{u"Anders"_s, u"Otto"_s, u"1970"_s};
    h.machine.activate(other, h.settings);
    h.site.settle();
    h.runToEnd();
    QCOMPARE(h.result, Result::Admit);
    QCOMPARE(h.clicksOf(u"suchen"_s), 1);
    // The search went out for the first guest only, and the second activation started nothing.
    QCOMPARE(h.searchValues().value(u"nachname"_s), u"Mustermann"_s);
    QCOMPARE(h.site.ended.size(), 1);
}

// Runs the tests with a core application, without a GUI application object.
QTEST_GUILESS_MAIN(TestExclusionMachine)
#include "tst_exclusionmachine.moc"
