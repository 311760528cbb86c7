/*
 * Drives an exclusion query through the host's browser: the start page is loaded, the login form
 * and then the search form are filled and clicked by an injected script, and the answer page's
 * text is read on poll and watchdog ticks until a verdict or a failure. A query ends in finish,
 * which writes the shared result word and returns to the start page. The browser's reports arrive
 * out of step, so each navigation and submission gets an action serial, each load a generation,
 * and each script call a token. Reports matching none of the current ones are dropped.
 */
#include "exclusion/ExclusionQueryMachine.h"

#include "exclusion/ExclusionPageMap.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace exclusion {

QString formScript(const FormSubmission &form)
{
    QJsonArray fields;
    for (const auto &[name, value] : form.fields)
        fields.append(QJsonArray{name, value});
    const QJsonArray data{fields, form.button, QJsonArray::fromStringList(form.probe)};
    // Names and values travel as one JSON array passed as the function's argument and are never
    // spliced into the script text. The script fills fields of the first form only, looks up the
    // button and probe names across the whole document, and returns the missing fields, the probes
    // present and whether it clicked.
    const QString literal = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
    // Fields by name among the elements of the first form, the button by name among all
    // elements, as the register's pages were first driven.
    return uR"((function (data) {
    var fields = data[0], buttonName = data[1], probe = data[2];
    var form = document.forms.length > 0 ? document.forms[0] : null;
    var missing = [], present = [];
    function single(found) {
        if (found && !found.tagName && found.length !== undefined)
            return found.length > 0 ? found[0] : null;
        return found || null;
    }
    for (var p = 0; p < probe.length; ++p) {
        if (single(document.all.namedItem(probe[p])))
            present.push(probe[p]);
    }
    for (var i = 0; i < fields.length; ++i) {
        var field = form ? single(form.elements.namedItem(fields[i][0])) : null;
        if (!field) {
            missing.push(fields[i][0]);
            continue;
        }
        field.value = fields[i][1];
        field.dispatchEvent(new Event('input', {bubbles: true}));
        field.dispatchEvent(new Event('change', {bubbles: true}));
    }
    var button = buttonName ? single(document.all.namedItem(buttonName)) : null;
    if (!button || typeof button.click !== 'function')
        return {clicked: false, missing: missing, present: present};
    button.click();
    return {clicked: true, missing: missing, present: present};
})()"_s + literal +
           u");"_s;
}

FormReport formReportFrom(const QVariant &scriptResult)
{
    // A result that is no map, or lacks a key, reads as not clicked with empty lists.
    const QVariantMap map = scriptResult.toMap();
    FormReport report;
    report.clicked = map.value(u"clicked"_s).toBool();
    report.missingFields = map.value(u"missing"_s).toStringList();
    report.present = map.value(u"present"_s).toStringList();
    return report;
}

QString pageTextScript()
{
    // The whole markup, not only the visible text, is what the verdict and failure tests search; a
    // page without a root element gives an empty text.
    return u"document.documentElement ? document.documentElement.outerHTML : ''"_s;
}

ExclusionQueryMachine::ExclusionQueryMachine(QueryHost &host, qint16 &resultWord)
    : m_host(host), m_result(resultWord), m_pageMapFile(QString::fromUtf16(PageMapFile))
{
}

bool ExclusionQueryMachine::queryRunning() const
{
    // Idle and StartPage do not count as running, so loading the start page on its own never
    // writes a result.
    return m_phase == Phase::AwaitLogin || m_phase == Phase::LoginSent ||
           m_phase == Phase::SearchSent || m_phase == Phase::Holding;
}

void ExclusionQueryMachine::activate(const Guest &guest, const QuerySettings &settings)
{
    // An empty guest cancels a running query, whose finish then goes back to the start page; with
    // no query running, it only loads the start page.
    if (guest.isEmpty()) {
        if (queryRunning()) {
            notPossible(u"Abfrage abgebrochen"_s); // goes back to the start page itself
            return;
        }
        m_settings = settings;
        m_pollCount = 0;
        m_host.showPollCount(0);
        goToStartPage();
        return;
    }
    if (queryRunning())
        return; // one query at a time; the running one keeps its guest

    // Resets all per-query state, so nothing left from an earlier query decides this one.
    m_settings = settings;
    m_guest = guest;
    m_pollCount = 0;
    m_host.showPollCount(0);
    m_watchdog = 0;
    m_boundTicks = 0;
    m_waitingForForm = false;
    m_missingButton.clear();
    m_missingFields.clear();
    m_loginButton.clear();
    m_loginButtonMissing = false;
    m_loginMissingFields.clear();
    m_loginRenewed = false;
    m_startRetried = false;
    m_answerWithoutVerdict = false;
    m_cause.clear();
    m_closedByStaff = false;
    m_reads.clear();
    m_phase = Phase::AwaitLogin;
    // The watchdog starts before the settings check; a refused setting ends the query at once
    // through finish, which stops it again.
    m_host.setWatchdogRunning(true);
    if (const QString problem = querySettingsProblem(m_settings); !problem.isEmpty()) {
        notPossible(problem);
        return;
    }
    // Three cases: the same site's start page is ready and settled, so log in now; no start
    // navigation is on its way, the browser is idle or the site changed, so load it again;
    // otherwise the completion in pageLoadFinished logs in.
    const bool sameSite = m_startAddress == m_settings.site;
    if (m_startPageReady && pageSettled() && sameSite)
        login();
    else if (!m_startNavPending || !m_loading || !sameSite)
        navigateToStart();
    // else the start page is on its way; its completion logs in
}

void ExclusionQueryMachine::close(const QString &cause)
{
    if (queryRunning())
        notPossible(cause.isEmpty() ? u"Abfrage abgebrochen"_s : cause);
}

void ExclusionQueryMachine::windowClosed()
{
    // Only a running query is ended; staff closing is recorded before the result is written.
    if (!queryRunning())
        return;
    m_closedByStaff = true;
    notPossible(u"Fenster der Abfrage geschlossen"_s);
}

void ExclusionQueryMachine::goToStartPage()
{
    // An address the station does not load leaves the machine Idle, with the window hidden and
    // nothing loaded.
    if (!isRegisterAddress(m_settings.site)) {
        endStartPage();
        return;
    }
    m_phase = Phase::StartPage;
    navigateToStart();
}

void ExclusionQueryMachine::endStartPage()
{
    m_phase = Phase::Idle;
    m_host.hideWindow();
}

void ExclusionQueryMachine::navigateToStart()
{
    // A new action serial, so a load stamped with an older one no longer counts as the start page.
    m_startNavSerial = ++m_actionSerial;
    m_freshSerial = m_startNavSerial;
    m_startAddress = m_settings.site;
    m_startNavPending = true;
    // The load begins here: a browser still busy with an earlier page reports no new start,
    // only the end of this one.
    ++m_generation;
    m_startedSerial = m_startNavSerial;
    m_loading = true;
    m_startPageReady = false;
    m_host.navigate(m_settings.site);
}

void ExclusionQueryMachine::pageLoadStarted()
{
    // Stamps the load with the newest action: after a login submitted as serial 5, this load gets
    // 5 and passes the test against the login serial.
    ++m_generation;
    m_startedSerial = m_actionSerial;
    m_loading = true;
    m_startPageReady = false;
}

void ExclusionQueryMachine::pageLoadFinished(PageLoad outcome)
{
    // A new generation drops every page read requested before this load ended.
    ++m_generation;
    m_loading = false;
    // A stop leaves the start navigation pending, for pageLoadStopped to judge.
    if (outcome == PageLoad::Stopped)
        return;
    // The browser reports the end of the newest navigation only, and the start navigation is
    // always the newest while it is on its way.
    m_startNavPending = false;
    m_errorStatus = false;

    // An answer page with an error status is still read: the register may state an invalid
    // input that way. Before the search, an error status ends the query like a failed load.
    const QString failedCause = outcome == PageLoad::ErrorStatus
                                    ? u"Register antwortet mit Fehlerseite"_s
                                    : u"Seite des Registers nicht erreichbar"_s;
    if (outcome == PageLoad::ErrorStatus) {
        // The error page counts as the answer when its load began with or after the search,
        // whether the search is sent or still awaits its report.
        const bool afterSearch =
            (m_phase == Phase::SearchSent && m_startedSerial >= m_searchSerial) ||
            (m_pending && m_pending->action == Action::Search &&
             m_startedSerial >= m_pending->serial);
        if (afterSearch)
            m_errorStatus = true;
        else
            outcome = PageLoad::Failed;
    }

    if (outcome == PageLoad::Failed) {
        m_pageOk = false;
        m_startPageReady = false;
        switch (m_phase) {
        case Phase::StartPage:
            endStartPage(); // the next activation tries again
            break;
        case Phase::AwaitLogin:
            notPossible(failedCause);
            break;
        case Phase::LoginSent:
        case Phase::SearchSent:
            // Only a load begun by or after the submission ends the query; a failed earlier page
            // is ignored.
            if (m_startedSerial >= (m_phase == Phase::LoginSent ? m_loginSerial : m_searchSerial))
                notPossible(failedCause);
            break;
        case Phase::Idle:
        case Phase::Holding:
            break;
        }
        return;
    }

    m_pageOk = true;
    m_pageSerial = m_startedSerial;
    // Ready only when this load is the start navigation and no action followed it: a load started
    // as serial 3, with a login submitted as 4 since, is not ready.
    m_startPageReady = m_startedSerial == m_startNavSerial && m_startNavSerial == m_actionSerial;
    switch (m_phase) {
    case Phase::StartPage:
        endStartPage();
        break;
    case Phase::AwaitLogin:
        // Logs in only while no submission awaits its report.
        if (m_startPageReady && !m_pending)
            login();
        break;
    case Phase::LoginSent:
        if (!m_pending && m_pageSerial >= m_loginSerial)
            search();
        break;
    case Phase::Idle:
    case Phase::SearchSent: // answer pages are read by the ticks
    case Phase::Holding:
        break;
    }
}

void ExclusionQueryMachine::pageLoadStopped(const QString &address)
{
    const auto normal = [](const QString &a) {
        return QUrl::fromUserInput(a).adjusted(QUrl::StripTrailingSlash |
                                               QUrl::NormalizePathSegments);
    };
    const bool startItself = m_startNavPending && normal(address) == normal(m_startAddress);
    pageLoadFinished(PageLoad::Stopped);
    // Without a query nothing waits for the start page: a stop of whichever page (the start
    // page may have gone on to another address first) leaves it to the next activation, which
    // loads it again as nothing is loading.
    if (m_phase == Phase::StartPage && m_startNavPending) {
        endStartPage();
        return;
    }
    // A stop of any other page leaves the query to its ticks and their bounds.
    if (!startItself)
        return;
    m_startNavPending = false;
    m_startPageReady = false;
    switch (m_phase) {
    case Phase::StartPage:
        break;
    case Phase::AwaitLogin:
        // The start page is loaded once more; a second stop of it ends the query.
        if (m_startRetried) {
            notPossible(u"Seite des Registers nicht erreichbar (Laden abgebrochen)"_s);
            break;
        }
        m_startRetried = true;
        navigateToStart();
        break;
    case Phase::Idle:
    case Phase::LoginSent:
    case Phase::SearchSent:
    case Phase::Holding:
        break;
    }
}

void ExclusionQueryMachine::login()
{
    const LoginElements names = readLoginElements(m_pageMapFile);
    if (names.button.isEmpty()) {
        // No page map: the site cannot be driven.
        notPossible(u"oasis.ini nennt keinen Anmeldeknopf"_s);
        return;
    }
    FormSubmission form;
    const std::pair<QString, QString> fields[] = {{names.user, m_settings.user},
                                                  {names.userNr, m_settings.userNr},
                                                  {names.password, m_settings.password}};
    // Fields whose element name is empty in the page map are left out, so a site without a user
    // number needs no UN key.
    for (const auto &field : fields) {
        if (!field.first.isEmpty())
            form.fields.append(field);
    }
    form.button = names.button;
    // Kept so that the search can probe whether the login page came back.
    m_loginButton = names.button;
    submit(Action::Login, form);
}

void ExclusionQueryMachine::search()
{
    const SearchElements names = readSearchElements(m_pageMapFile);
    if (names.button.isEmpty()) {
        notPossible(u"oasis.ini nennt keinen Suchknopf"_s);
        return;
    }
    FormSubmission form;
    const std::pair<QString, QString> fields[] = {
        {names.surname, m_guest.surname},
        {names.firstNames, m_guest.firstNames},
        {names.birthDate, searchBirthDate(m_guest.birthDate)}};
    for (const auto &field : fields) {
        if (!field.first.isEmpty())
            form.fields.append(field);
    }
    form.button = names.button;
    // Whether the page is the login page again tells a login the site did not take from a page
    // in between.
    if (!m_loginButton.isEmpty())
        form.probe.append(m_loginButton);
    submit(Action::Search, form);
}

void ExclusionQueryMachine::submit(Action action, const FormSubmission &form)
{
    m_waitingForForm = false;
    m_startPageReady = false;
    // Tokens share one counter with the page reads, so a form report and a read never carry the
    // same token.
    const int token = ++m_nextToken;
    // The new action serial marks every later load as coming after this submission.
    m_pending = Pending{token, action, ++m_actionSerial};
    // Counts as missing until the script reports a click.
    m_missingButton = form.button;
    m_host.submitForm(token, form);
}

void ExclusionQueryMachine::formSubmitted(int token, const FormReport &report)
{
    // A report for an older or cancelled submission is ignored; the pending one is cleared even
    // when the query ended meanwhile.
    if (!m_pending || m_pending->token != token)
        return;
    const Pending done = *m_pending;
    m_pending.reset();
    if (!queryRunning())
        return;

    if (report.clicked)
        m_missingButton.clear();
    if (done.action == Action::Search)
        m_missingFields = report.missingFields;

    if (done.action == Action::Login) {
        m_loginMissingFields = report.missingFields;
        m_loginButtonMissing = !report.clicked;
        if (!report.clicked) {
            // No login form: the site may still hold the session, so try the search here.
            search();
            return;
        }
        m_phase = Phase::LoginSent;
        // From now on, loads with a serial of at least this one are pages after the login.
        m_loginSerial = done.serial;
        m_freshSerial = done.serial;
        m_watchdog = 0;
        if (pageSettled() && m_pageSerial >= m_loginSerial)
            search(); // the page after the login came before this report
        return;
    }

    if (!report.clicked) {
        // The probe found the login button, so the site showed the login page again instead of the
        // search.
        if (m_phase == Phase::LoginSent && report.present.contains(m_loginButton)) {
            loginPageReturned();
            return;
        }
        m_waitingForForm = true; // perhaps a page in between; the watchdog bounds the wait
        // Neither form on the page: the login form is the first thing it lacks.
        if (m_phase == Phase::AwaitLogin && m_loginButtonMissing)
            m_missingButton = m_loginButton;
        return;
    }
    // The search is out: the guest data is dropped and polling for the answer begins.
    m_phase = Phase::SearchSent;
    m_searchSerial = done.serial;
    m_freshSerial = done.serial;
    m_guest = {};
    m_watchdog = 0;
    m_pollCount = 0;
    m_host.showPollCount(0);
    m_host.setPollRunning(true);
    m_host.beep();
}

void ExclusionQueryMachine::loginPageReturned()
{
    if (!m_loginRenewed) {
        // The start page stood idle too long for the site's one-time login: a fresh one, and
        // the login once more.
        m_loginRenewed = true;
        m_waitingForForm = false;
        m_phase = Phase::AwaitLogin;
        m_watchdog = 0;
        navigateToStart();
        return;
    }
    // A second return of the login page ends the query, naming the missing login fields when there
    // were any.
    const QString fields = missingLoginFields();
    notPossible(fields.isEmpty()
                    ? u"Anmeldung vom Register nicht angenommen (Anmeldeseite erneut angezeigt)"_s
                    : u"Formular des Registers geändert: "_s + fields);
}

QString ExclusionQueryMachine::missingLoginFields() const
{
    if (m_loginMissingFields.isEmpty())
        return {};
    // One name gives "Feld „PW“ fehlt"; several are joined with a closing quote, a comma and an
    // opening quote, as in "Felder „U“, „PW“ fehlen".
    return (m_loginMissingFields.size() == 1 ? u"Feld \u201E%1\u201C fehlt"_s
                                             : u"Felder \u201E%1\u201C fehlen"_s)
        .arg(m_loginMissingFields.join(u"\u201C, \u201E"_s));
}

void ExclusionQueryMachine::retryForm()
{
    // Retries only a form that was not found, with nothing pending and the page settled: the login
    // while awaiting it, the search after it.
    if (!m_waitingForForm || m_pending || !pageSettled())
        return;
    if (m_phase == Phase::AwaitLogin)
        login();
    else if (m_phase == Phase::LoginSent)
        search();
}

void ExclusionQueryMachine::watchdogTick()
{
    if (!queryRunning())
        return;
    // m_boundTicks is reset only by activate, so progress never extends the 45-second bound, and
    // the 46th tick ends the query; m_watchdog is reset on each step forward.
    ++m_boundTicks;
    ++m_watchdog;
    // The bound is tested before the Holding exit, so it also ends a held verdict.
    if (m_boundTicks > QueryBoundSeconds) {
        notPossible(timeoutCause());
        return;
    }
    if (m_phase == Phase::Holding)
        return;
    if (m_watchdog > WatchdogLimit) {
        notPossible(timeoutCause());
        return;
    }
    if (freshPage())
        requestRead();
    retryForm();
}

void ExclusionQueryMachine::pollTick()
{
    if (m_phase != Phase::SearchSent)
        return;
    ++m_pollCount;
    m_host.showPollCount(m_pollCount);
    // The tick after PollLimit ends the query before any read, whatever the page holds.
    if (m_pollCount > PollLimit) {
        notPossible(timeoutCause()); // also when this tick would have found a verdict
        return;
    }
    if (freshPage())
        requestRead();
}

void ExclusionQueryMachine::requestRead()
{
    const int token = ++m_nextToken;
    // Only a page loaded with or after the search serial is read as an answer page.
    const bool answerPage = m_phase == Phase::SearchSent && m_pageSerial >= m_searchSerial;
    // The generation recorded here lets pageTextRead drop the text of a page that changed before
    // the text arrived.
    m_reads.insert(token, ReadRequest{m_generation, answerPage});
    m_host.readPageText(token);
}

void ExclusionQueryMachine::pageTextRead(int token, const QString &text)
{
    const auto found = m_reads.constFind(token);
    if (found == m_reads.constEnd())
        return;
    const ReadRequest request = *found;
    m_reads.erase(found);
    // The token is used up even when its text is ignored.
    if (!queryRunning() || m_phase == Phase::Holding || request.generation != m_generation)
        return;
    if (request.answerPage) {
        if (const std::optional<qint16> verdict = verdictOf(text)) {
            verdictFound(*verdict);
            return;
        }
        // Remembered so that a time-out names an answer page without a verdict.
        m_answerWithoutVerdict = true;
    }
    // A verdict on an error page was taken above; without one, the error status ends the query.
    if (m_errorStatus) {
        notPossible(u"Register antwortet mit Fehlerseite"_s);
    } else if (isFailurePage(text)) {
        const QString fields = missingLoginFields();
        // After the search this is an error the register reports; before it, a refused login,
        // naming the changed fields when the login lacked some.
        notPossible(m_phase == Phase::SearchSent ? u"Register meldet einen Fehler"_s
                    : fields.isEmpty()
                        ? u"Anmeldung vom Register abgelehnt"_s
                        : u"Anmeldung vom Register abgelehnt (Formular geändert: "_s + fields +
                              u")"_s);
    }
}

void ExclusionQueryMachine::verdictFound(qint16 verdict)
{
    m_watchdog = 0;
    // Outside test mode the verdict is final at once.
    if (!m_settings.testMode) {
        finish(verdict);
        return;
    }
    m_phase = Phase::Holding;
    m_heldVerdict = verdict;
    // In test mode the verdict waits VerdictHoldMs: pending reads are dropped and polling stops,
    // while the watchdog keeps counting toward the bound.
    m_reads.clear();
    m_host.setPollRunning(false);
    m_host.holdVerdict(VerdictHoldMs);
}

void ExclusionQueryMachine::verdictHoldElapsed()
{
    // A hold that elapses after the query has ended in another way is ignored.
    if (m_phase == Phase::Holding)
        finish(m_heldVerdict);
}

QString ExclusionQueryMachine::timeoutCause() const
{
    // A form whose button never turned up has changed, and so has an answer page without a
    // verdict; otherwise the site kept the station waiting.
    if (m_waitingForForm && !m_missingButton.isEmpty())
        return u"Formular des Registers geändert: Knopf \u201E%1\u201C fehlt"_s.arg(
            m_missingButton);
    if (m_answerWithoutVerdict) {
        QString cause = u"Antwortseite des Registers ohne Ergebnis"_s;
        if (!m_missingFields.isEmpty())
            cause += u" (Formular geändert: Feld \u201E%1\u201C fehlt)"_s.arg(
                m_missingFields.join(u"\u201C, \u201E"_s));
        return cause;
    }
    // Otherwise the cause tells how far the query got: a search without an answer, a page still
    // loading, or a login not completed.
    const bool searched = m_phase == Phase::SearchSent || m_phase == Phase::Holding;
    return u"Register antwortet zu langsam (%1)"_s.arg(
        searched ? u"keine Antwort auf die Suche"_s
                 : (m_loading ? u"Seite lädt noch"_s : u"Anmeldung nicht abgeschlossen"_s));
}

void ExclusionQueryMachine::notPossible(const QString &cause)
{
    // Only a running query records a cause, so a late failure cannot overwrite the result.
    if (!queryRunning())
        return;
    m_cause = cause;
    finish(QueryResult::NotPossible);
}

void ExclusionQueryMachine::finish(qint16 result)
{
    // The guard keeps finish to one run per query, because goToStartPage below leaves the running
    // phases.
    if (!queryRunning())
        return;
    if (result != QueryResult::NotPossible)
        m_cause.clear();
    // The result word is written before the host is told through queryFinished.
    m_result = result;
    m_pending.reset();
    m_reads.clear();
    m_waitingForForm = false;
    m_guest = {};
    m_host.setPollRunning(false);
    m_host.setWatchdogRunning(false);
    m_host.hideWindow();
    m_host.showMainWindow();
    goToStartPage(); // the next query logs in afresh
    // Called last, when the phase is already StartPage or Idle and no query is running.
    m_host.queryFinished(result);
}

} // namespace exclusion
