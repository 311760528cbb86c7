#pragma once

#include "exclusion/ExclusionQuery.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

namespace exclusion {

// One form to fill and submit on the current page.
struct FormSubmission {
    QList<std::pair<QString, QString>> fields; // name in the document's first form, value
    QString button;    // clicked, found by name among all elements of the document
    QStringList probe; // names looked for among all elements, to tell which page is shown
};

// What became of a FormSubmission in the page.
struct FormReport {
    bool clicked = false;      // the button was there and was clicked
    QStringList missingFields; // named fields the first form did not hold
    QStringList present;       // the probed names the page holds
};

// The script that carries out a submission. Names and values travel as one JSON literal, so
// nothing the guest or the page map holds can become script text.
QString formScript(const FormSubmission &form);
// Reads the value that formScript leaves.
FormReport formReportFrom(const QVariant &scriptResult);
// The script whose value is the page text (the document element's outer HTML).
QString pageTextScript();

enum class PageLoad {
    Succeeded,
    ErrorStatus, // the site answered with an HTTP error status; its page is shown
    Failed,      // the browser could not load the page
    Stopped,     // replaced by a newer navigation
};

// What the query needs of the window and its browser. Every request that has an answer is
// answered later through the machine's input of the same token.
class QueryHost {
public:
    virtual ~QueryHost() = default;

    virtual void navigate(const QString &address) = 0;
    // Answer: ExclusionQueryMachine::formSubmitted(token, ...).
    virtual void submitForm(int token, const FormSubmission &form) = 0;
    // Answer: ExclusionQueryMachine::pageTextRead(token, ...).
    virtual void readPageText(int token) = 0;
    // The watchdog and the verdict poll each call their tick once a second while running.
    virtual void setWatchdogRunning(bool running) = 0;
    virtual void setPollRunning(bool running) = 0;
    // Answer after `ms`: ExclusionQueryMachine::verdictHoldElapsed().
    virtual void holdVerdict(int ms) = 0;

    virtual void hideWindow() {}
    virtual void showMainWindow() {}
    virtual void showPollCount(int /*count*/) {}
    virtual void beep() {}
    // Called once per query, after the result word holds its end value.
    virtual void queryFinished(qint16 /*result*/) {}
};

// The steps of one exclusion query, free of any browser: log in on the register's start page
// with the station's credentials, fill the search form with the guest, read the answer page
// and write the end value into the result word; afterwards return to the start page.
//
// Rules beyond the plain steps: a verdict is read only from a page whose load began after the
// search was sent; "Ungültige Eingabe" on that page gives InvalidInput whichever tick reads it;
// every query ends with exactly one end value, at the latest after QueryBoundSeconds watchdog
// ticks; closing the window, or an activation without a guest, ends a running query with
// NotPossible. A login answered by the login page again (the site's one-time login token ran out
// while the start page stood idle) loads the start page once more and logs in afresh, once per
// query. A failure names the first thing the site lacked: the login button before the search
// button, a login field before a refused login.
class ExclusionQueryMachine {
public:
    enum class Phase {
        Idle,       // no query, nothing requested
        StartPage,  // no query; the start page is loading and hides the window when complete
        AwaitLogin, // query: waiting for a loaded start page to log in on
        LoginSent,  // query: login clicked; the next page loaded after it gets the search
        SearchSent, // query: search clicked; pages loaded after it are read for the verdict
        Holding,    // query: verdict found in test mode and shown for a while before it counts
    };

    static constexpr int WatchdogLimit = 15; // ticks since the last login or search click
    static constexpr int PollLimit = 20;     // verdict poll ticks since the search click
    static constexpr int VerdictHoldMs = 2500;

    ExclusionQueryMachine(QueryHost &host, qint16 &resultWord);

    void setPageMapFile(const QString &file) { m_pageMapFile = file; }

    // The window became active: with a guest a query starts (unless one runs), without one
    // the start page is loaded (a running query ends with NotPossible first).
    void activate(const Guest &guest, const QuerySettings &settings);
    // The one waiting gave up: a running query ends with NotPossible, `cause` saying why.
    void close(const QString &cause = {});
    // The staff closed the window: a running query ends with NotPossible, no check was made.
    void windowClosed();

    void pageLoadStarted();
    void pageLoadFinished(PageLoad outcome);
    // The browser stopped the load of `address`. When that was the start page itself, no
    // newer navigation will report an end: a waiting query asks for it once more, else the
    // next activation loads it.
    void pageLoadStopped(const QString &address);
    void formSubmitted(int token, const FormReport &report);
    void pageTextRead(int token, const QString &text);
    void watchdogTick();
    void pollTick();
    void verdictHoldElapsed();

    bool queryRunning() const;
    Phase phase() const { return m_phase; }
    int pollCount() const { return m_pollCount; }
    int watchdogCount() const { return m_watchdog; }
    const Guest &guest() const { return m_guest; } // the guest of the running query
    // Why the last query ended with NotPossible, in words for the staff (the register was slow,
    // answered an error page, refused the login, changed its form ...); empty after a verdict.
    const QString &notPossibleCause() const { return m_cause; }
    // The last query ended because the staff closed the window.
    bool closedByStaff() const { return m_closedByStaff; }

private:
    enum class Action { Login, Search };
    struct Pending {
        int token = 0;
        Action action = Action::Login;
        int serial = 0;
    };
    struct ReadRequest {
        int generation = 0;
        bool answerPage = false;
    };

    void goToStartPage();
    void navigateToStart();
    // No query: the window goes, no start page is awaited.
    void endStartPage();
    void login();
    void search();
    void submit(Action action, const FormSubmission &form);
    void retryForm();
    void loginPageReturned();
    // The fields the login form lacked, as the cause's words; empty when it had them all.
    QString missingLoginFields() const;
    void requestRead();
    void verdictFound(qint16 verdict);
    void finish(qint16 result);
    void notPossible(const QString &cause);
    QString timeoutCause() const;
    bool pageSettled() const { return m_pageOk && !m_loading; }
    // The page on display answers the latest step that asked for a page.
    bool freshPage() const { return pageSettled() && m_pageSerial >= m_freshSerial; }

    QueryHost &m_host;
    qint16 &m_result;
    QString m_pageMapFile;

    Phase m_phase = Phase::Idle;
    Guest m_guest;
    QuerySettings m_settings;
    int m_pollCount = 0;
    int m_watchdog = 0;
    int m_boundTicks = 0;
    qint16 m_heldVerdict = QueryResult::NotPossible;
    bool m_waitingForForm = false;       // the last attempt found no button: retry on the next tick
    QString m_missingButton;             // the button the last attempt did not find
    QStringList m_missingFields;         // fields of the search form the page did not hold
    QString m_loginButton;               // the login button of the page map, at the last login
    bool m_loginButtonMissing = false;   // the last login found no button to click
    QStringList m_loginMissingFields;    // fields of the login form the page did not hold
    bool m_loginRenewed = false;         // this query loaded the start page again for a login
    bool m_startRetried = false;         // this query asked again for a start page stopped
    bool m_answerWithoutVerdict = false; // an answer page was read and stated no verdict
    QString m_cause;
    bool m_closedByStaff = false;

    // Every navigation and every submission is an action with a rising serial; a page load
    // carries the serial that was current when it began, so "loaded after the search was
    // sent" is a comparison of serials. Page texts are read only from such fresh pages.
    int m_actionSerial = 0;
    int m_startNavSerial = -1;
    int m_loginSerial = 0;
    int m_searchSerial = 0;
    int m_freshSerial = -1;   // of the latest navigation or click
    int m_startedSerial = -1; // of the load that began last
    int m_pageSerial = -1;    // of the page on display
    bool m_pageOk = false;
    bool m_errorStatus = false; // the page on display came with an HTTP error status
    bool m_loading = false;
    QString m_startAddress; // where the latest start navigation went
    bool m_startNavPending = false;
    bool m_startPageReady = false;
    int m_generation = 0; // changes with every load event; a read across one is dropped

    int m_nextToken = 0;
    std::optional<Pending> m_pending;
    QHash<int, ReadRequest> m_reads;
};

} // namespace exclusion
