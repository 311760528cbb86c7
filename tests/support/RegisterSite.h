#pragma once

#include "tests/support/LoopbackServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace testsupport {

// A small exclusion register web site on a loopback server, for the query window's real
// browser: the start page holds the login form with a one-time login token; a login with the
// site's account and a token still valid gets the search form and a session cookie, one with a
// token that ran out gets the login page again, any other gets a page refusing access; a search
// with the cookie gets the answer scripted for its surname (text, status, delay), by default
// "nicht gesperrt".
class RegisterSite {
public:
    // The account the site accepts, as the station sends it (OASISUser, OASISUserNr, OASISpwd).
    struct Account {
        QString user;
        QString userNr;
        QString password;
    };

    // The answer to one search, chosen by the surname sent.
    struct Answer {
        QByteArray body;
        int status = 200;
        int delayMs = 0; // 0: at once; far above the query's bound: never
    };

    static const QByteArray StartPath;  // GET: the login form
    static const QByteArray LoginPath;  // POST: the login
    static const QByteArray SearchPath; // POST: the search

    // Serves the site with no scripted answers at once.
    explicit RegisterSite(LoopbackServer &server);

    // Serves the site again with these answers in place of the earlier ones.
    void serve(const QHash<QString, Answer> &answers = {});

    static Account account();
    // OASISSite: the address of the start page.
    QString startAddress() const;

    // What the site received.
    QList<RecordedRequest> startPageRequests() const;
    QList<RecordedRequest> logins() const;
    QList<RecordedRequest> searches() const;
    // The fields of the last search, empty when none arrived.
    QHash<QString, QString> searchSent() const;
    // True once the start page was fetched after a search: the window is ready for the next one.
    bool startPageLoadedAfterSearch() const;
    // Every login token handed out so far runs out, as after a long idle; start pages fetched
    // from now on carry fresh ones.
    void expireLoginTokens();

    // A complete HTML page in UTF-8.
    static QByteArray page(const QByteArray &title, const QByteArray &body);
    // The fields of a form post as the browser sent them, decoded.
    static QHash<QString, QString> formValues(const QByteArray &body);
    // The page map file (oasis.ini) naming this site's form elements, CR LF.
    static QByteArray pageMap();

private:
    struct Tokens;
    LoopbackServer &m_server;
    std::shared_ptr<Tokens> m_tokens; // shared with the handlers on the server's thread
};

} // namespace testsupport
