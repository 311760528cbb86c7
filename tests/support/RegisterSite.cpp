/*
 * Builds a fake exclusion register site by installing three handlers on a LoopbackServer. The
 * start page hands out numbered login tokens. The login handler checks the token and then the
 * account, and on success sets a session cookie and returns the search form. The search handler
 * answers by surname, but only when that cookie is sent. Token state lives in a mutex-guarded
 * Tokens object that the handlers share on the server's thread, and the query helpers read back
 * the server's recorded requests.
 */
#include "tests/support/RegisterSite.h"

#include <mutex>

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {

// The session cookie the login sets; the search handler only looks for it as a substring of the
// Cookie header.
const QByteArray Session = "sid=7f3a"_ba;

// Each page of the site goes out as UTF-8 HTML with the given status; the delay and the other
// reply fields keep their defaults.
ScriptedReply htmlReply(const QByteArray &body, int status = 200)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

// The note is placed before the form. The token travels in a hidden field, so the login post
// carries it back. The field names match the [LOG] section of pageMap.
QByteArray loginPage(int token, const QByteArray &note = {})
{
    return RegisterSite::page("OASIS Anmeldung",
                              note +
                                  "<form method=\"post\" action=\"/oasis/login\">"
                                  "<input type=\"hidden\" name=\"token\" value=\"" +
                                  QByteArray::number(token) +
                                  "\">"
                                  "Benutzer <input name=\"benutzer\"> "
                                  "Nummer <input name=\"benutzernr\"> "
                                  "Kennwort <input type=\"password\" name=\"kennwort\"> "
                                  "<input type=\"submit\" name=\"anmelden\" value=\"Anmelden\">"
                                  "</form>");
}

// The search page names the verdicts in its help text: only the answer page may count.
QByteArray searchPage()
{
    return RegisterSite::page("OASIS Abfrage",
                              "<form method=\"post\" action=\"/oasis/suche\">"
                              "Nachname <input name=\"nachname\"> "
                              "Vornamen <input name=\"vorname\"> "
                              "Geburtsdatum <input name=\"geburtsdatum\"> "
                              "<input type=\"submit\" name=\"suchen\" value=\"Suchen\">"
                              "</form><p>Die Antwort lautet \"ist gesperrt\" oder \"nicht "
                              "gesperrt\".</p>");
}

QByteArray refusalPage()
{
    return RegisterSite::page("OASIS",
                              "<p>Sie haben keine Berechtigung f\xc3\xbcr diesen Dienst.</p>");
}

} // namespace

// Valid tokens are those in the range [validFrom, next). For example, after three start pages next
// is 4, so tokens 1 to 3 are valid; expireLoginTokens then sets validFrom to 4, and no token is
// valid until the next start page issues 4.
struct RegisterSite::Tokens {
    std::mutex mutex;
    int next = 1;      // the token of the next login page
    int validFrom = 1; // tokens below have run out

    int issue()
    {
        const std::lock_guard lock(mutex);
        return next++;
    }
    bool valid(const QString &token)
    {
        const std::lock_guard lock(mutex);
        bool ok = false;
        // A missing or non-numeric token fails toInt and leaves ok false, so it counts as run out.
        const int value = token.toInt(&ok);
        return ok && value >= validFrom && value < next;
    }
};

const QByteArray RegisterSite::StartPath = "/oasis/"_ba;
const QByteArray RegisterSite::LoginPath = "/oasis/login"_ba;
const QByteArray RegisterSite::SearchPath = "/oasis/suche"_ba;

RegisterSite::RegisterSite(LoopbackServer &server)
    : m_server(server), m_tokens(std::make_shared<Tokens>())
{
    // The handlers are installed at once with no scripted answers, so every search gets the
    // default answer.
    serve();
}

void RegisterSite::expireLoginTokens()
{
    const std::lock_guard lock(m_tokens->mutex);
    // Takes the same mutex as issue and valid, because the handlers call those on the server's
    // thread.
    m_tokens->validFrom = m_tokens->next;
}

RegisterSite::Account RegisterSite::account()
{
    return {u"filiale7"_s, u"0042"_s, u"geheim"_s};
}

QString RegisterSite::startAddress() const
{
    return QString::fromLatin1(m_server.baseUrl() + StartPath);
}

void RegisterSite::serve(const QHash<QString, Answer> &answers)
{
    // The handlers capture this shared_ptr rather than `this`, so they hold their own reference to
    // the token state.
    const std::shared_ptr<Tokens> tokens = m_tokens;
    m_server.setHandler(StartPath, [tokens](const RecordedRequest &) {
        return htmlReply(loginPage(tokens->issue()));
    });
    m_server.setHandler(LoginPath, [tokens](const RecordedRequest &request) {
        const QHash<QString, QString> sent = formValues(request.body);
        const Account expected = account();
        // For a POST the token is checked before the account, so a stale token gets a fresh login
        // page even with the right credentials. A GET skips this check and is refused below.
        if (request.method == "POST" && !tokens->valid(sent.value(u"token"_s)))
            return htmlReply(loginPage(tokens->issue(), "<p>Sitzung abgelaufen. Bitte erneut "
                                                        "anmelden.</p>"));
        if (request.method != "POST" || sent.value(u"benutzer"_s) != expected.user ||
            sent.value(u"benutzernr"_s) != expected.userNr ||
            sent.value(u"kennwort"_s) != expected.password)
            return htmlReply(refusalPage());
        ScriptedReply reply = htmlReply(searchPage());
        // Scoping the cookie to /oasis lets the browser send it with the search post.
        reply.headers.append({"Set-Cookie", Session + "; Path=/oasis"});
        return reply;
    });
    // The answers are captured by value, so calling serve again installs a handler with its own
    // copy.
    m_server.setHandler(SearchPath, [answers](const RecordedRequest &request) {
        if (!request.header("Cookie").contains(Session))
            return htmlReply(refusalPage());
        const QString surname = formValues(request.body).value(u"nachname"_s);
        // The surname must match a key exactly, including case. Any other surname gets the default
        // page, with status 200 and no delay.
        const Answer answer =
            answers.value(surname, Answer{page("OASIS", "<p>Die Person ist nicht gesperrt.</p>")});
        ScriptedReply reply = htmlReply(answer.body, answer.status);
        reply.delayMs = answer.delayMs;
        return reply;
    });
}

QList<RecordedRequest> RegisterSite::startPageRequests() const
{
    return m_server.requestsTo(StartPath);
}

QList<RecordedRequest> RegisterSite::logins() const
{
    return m_server.requestsTo(LoginPath);
}

QList<RecordedRequest> RegisterSite::searches() const
{
    return m_server.requestsTo(SearchPath);
}

QHash<QString, QString> RegisterSite::searchSent() const
{
    const QList<RecordedRequest> sent = searches();
    // Only the most recent search counts; earlier ones are ignored.
    return sent.isEmpty() ? QHash<QString, QString>() : formValues(sent.last().body);
}

bool RegisterSite::startPageLoadedAfterSearch() const
{
    bool searched = false;
    // The requests are walked in the order they were recorded. Only a GET of the start page that
    // comes after the first search returns true; start pages fetched before any search do not
    // count.
    for (const RecordedRequest &request : m_server.requests()) {
        if (request.path == SearchPath)
            searched = true;
        else if (searched && request.path == StartPath && request.method == "GET")
            return true;
    }
    return false;
}

QByteArray RegisterSite::page(const QByteArray &title, const QByteArray &body)
{
    // Title and body are inserted without escaping, so callers must pass ready HTML.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body>" + body + "</body></html>";
}

QHash<QString, QString> RegisterSite::formValues(const QByteArray &body)
{
    QHash<QString, QString> values;
    // Pairs without '=' are skipped, and for a repeated name the later value wins. For example,
    // "vorname=Anna+Maria&x" gives {vorname: "Anna Maria"}. '+' becomes a space before
    // percent-decoding, so an encoded %2B still comes out as a plus.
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

QByteArray RegisterSite::pageMap()
{
    // The [LOG] keys name the login form's fields and the [LOOK] keys the search form's, matching
    // loginPage and searchPage. Lines end in CR LF, with a blank line between the two sections.
    return "[LOG]\r\nU=benutzer\r\nUN=benutzernr\r\nPW=kennwort\r\nB=anmelden\r\n\r\n"
           "[LOOK]\r\nNN=nachname\r\nVN=vorname\r\nG=geburtsdatum\r\nB=suchen\r\n"_ba;
}

} // namespace testsupport
