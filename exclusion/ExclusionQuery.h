#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What the admission check and the exclusion query window share, and the rules by which a page
// of the register is read. No widgets here.
namespace exclusion {

// Values of the shared result word.
namespace QueryResult {
inline constexpr qint16 Running = -1;     // query running; only the admission check writes it
inline constexpr qint16 Admit = 0;        // no entry in the register
inline constexpr qint16 Barred = 1;       // entry found: refuse
inline constexpr qint16 NotPossible = 2;  // login failure, error page, time-out, window closed
inline constexpr qint16 InvalidInput = 3; // the register refused the guest data as invalid
} // namespace QueryResult

// The one word through which the admission check and the query window talk. The check sets
// Running before it activates the window; the window writes one end value per query.
inline qint16 ExclusionQueryResult = QueryResult::Running;

// The query's own bound: a query still running after this many watchdog seconds ends with
// NotPossible, whatever the page does.
inline constexpr int QueryBoundSeconds = 45;
inline constexpr int QueryBoundMs = QueryBoundSeconds * 1000;

// The guest as the check screen shows it (record fields 1, 2 and 5).
struct Guest {
    QString surname;
    QString firstNames;
    QString birthDate;

    // Without a surname there is nobody to ask about: the activation only loads the start page.
    bool isEmpty() const { return surname.isEmpty(); }
};

// The station's query settings, the credentials in plain text.
struct QuerySettings {
    QString site;          // OASISSite: start address of the register's web site
    QString user;          // OASISUser
    QString userNr;        // OASISUserNr
    QString password;      // OASISpwd
    bool testMode = false; // OASISTests: the site shown at full size, each verdict held 2500 ms
};

// Whether `site` may be the register's start address: an "https://" or "http://" address
// (without regard to case) naming a host. Anything else (a file, a script, a bare name) is
// never loaded, and a query with it is not possible.
bool isRegisterAddress(const QString &site);
// The notice when the setting holds an address the station does not use; empty when it is one.
QString registerAddressNotice(const QString &site);
// Why no query can be made with these settings (no site or none the station loads, no user, no
// password), in words for the staff; empty when one can.
QString querySettingsProblem(const QuerySettings &settings);

// The birth date as the search form gets it: a year alone (exactly four characters) becomes
// "--.--." followed by the year; anything else is sent unchanged.
QString searchBirthDate(const QString &birthDate);

// The verdict an answer page states, matched without regard to case: "nicht gesperrt" gives
// Admit, "ist gesperrt" Barred, "Ungültige Eingabe" InvalidInput, tested in this order with a
// later match winning. Nothing when the page states none of them.
std::optional<qint16> verdictOf(const QString &pageText);

// True when the page holds one of the texts by which the register or the browser says that
// the query cannot be made (a refused login, an error page, a blocked access).
bool isFailurePage(const QString &pageText);

} // namespace exclusion
