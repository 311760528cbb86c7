#pragma once

#include "coding/RecordCoding.h"
#include "coding/RecordFlags.h"
#include "exclusion/ExclusionQuery.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QtGlobal>

#include <array>
#include <optional>

// The decision of the admission check, without a window. The main window runs it in two halves
// around the exclusion query:
//
//   CheckInput in = ...;                        // record, settings, last guest, clock
//   CheckStart s = decideBeforeQuery(in);       // entry, in-house mark, age, repeated admission
//   if (s.stop == ...) { show it; return; }
//   if (s.queryExclusionRegister) { show OASISWeb; wait for ExclusionQueryResult >= 0; }
//   Verdict v = decideAfterQuery(in, result, now); // house ban and the verdict
namespace admission {

// Background colours of `backg` as colour values with red in the low byte.
inline constexpr int ColourRefused = 255;    // red 255, green 0, blue 0
inline constexpr int ColourAdmitted = 49152; // red 0, green 192, blue 0
inline constexpr int ColourReset = 16777215; // white

// The colour value as the style sheet the check screen uses ("background: rgb(r,g,b);").
QString backgroundStyleSheet(int colour);

// Stored pictures of the entrance status displays.
namespace DisplayPicture {
inline constexpr int Refused = 8;
inline constexpr int Admitted = 9;
inline constexpr int QueryRunning = 10;
inline constexpr int QueryNotPossible = 11;
inline constexpr int RepeatedAdmission = 12;
} // namespace DisplayPicture

// The settings of the main window the check reads.
struct CheckSettings {
    int minimumAgeIndex = -1;       // `abj`: 0 to 5 stand for 18 to 23 years, -1 nothing chosen
    int blockTimeIndex = 4;         // `DE`: 15 s, 30 s, 1, 2, 3 minutes
    bool exclusionQueryOn = false;  // `OASISaktiv`
    bool keepLastFive = false;      // `lfive`
    bool fingerprintOn = false;     // `FPaktiv`: `FPIdent` is shown again after the check
    std::array<bool, 6> openDoor{}; // `R1a(0)` to `R1a(5)`; entrances 1 to 5 are read
    std::array<bool, 5> display{};  // `LCD(0)` to `LCD(4)` have a port (list index above 0)
    // The server switched the query on, but the station cannot ask the register (no usable site
    // or account): why. Such a check asks nobody and reaches no verdict.
    QString exclusionQueryUnusable;
};

struct CheckInput {
    coding::RecordFields record; // `datarecord`, fields decoded, as the check starts
    CheckSettings settings;
    QString last;          // `last`: "HH:MM - " and the last admitted guest, or empty
    int lastp = 0;         // `lastp`: the seconds counter at the start of the previous check
    int labelRestart = 0;  // `LabelRestart`: the seconds counter now
    QString inputStation;  // `Inputhelper`: "I", or "G1" to "G5"
    QString message;       // `meldung` as the check starts (the data entry may have marked the age)
    bool doorOpen = false; // one of `PicAuf(0)` to `PicAuf(5)` is shown
    QDateTime now;         // the clock as the check starts
};

// Which step ended the check.
enum class Step {
    DoorOpen,          // a door is open: nothing happens
    MinimumAge,        // refused for the age (or an unreadable birth date)
    RepeatedAdmission, // the same guest again within the block time
    ExclusionQuery,    // the register's answer decided (found, or query not possible)
    HouseBan,          // the ban in the record refused
    Admitted,          // every test passed
    Query,             // not an end: the check goes on to the exclusion query
};

enum class Outcome {
    None,             // no verdict yet or none at all (door open, going on to the query)
    Refused,          // red: the age, the register or a house ban
    Repeated,         // "Doppelter Einlass !", no colour
    Admitted,         // green
    QueryNotPossible, // the register could not be asked: no verdict, the check may run again
};

// One picture on one status display, in the order to send.
struct DisplayImage {
    int picture = 0;
    int display = 0; // 1 to 5
    bool operator==(const DisplayImage &) const = default;
};

// The first half: entry, in-house mark, minimum age, repeated admission, query preparation.
struct CheckStart {
    int labelRestart = 0; // the counter to write back (120 earlier when it was above 6000)
    int lastp = 0;        // the new `lastp`, also when the check stops here
    Step stop = Step::Query;
    Outcome outcome = Outcome::None;
    QString message;                     // new `meldung` (unchanged input text for DoorOpen)
    std::optional<int> background;       // new colour of `backg`
    QList<DisplayImage> displayImages;   // then `TComm(0)` := "0" when not empty
    std::optional<QString> last;         // new `last` (the block time ran out: "")
    bool queryExclusionRegister = false; // show `OASISWeb` and wait for the result
    QString queryNotPossible;            // the query is due but cannot be made: why
    bool inHouse = false;                // birth place "INTERN"
};

// The second half: house ban and verdict, with the closing of the check.
struct Verdict {
    Step decidedBy = Step::Admitted;
    Outcome outcome = Outcome::Admitted;
    qint16 exclusionQueryResult = exclusion::QueryResult::Admit; // the final word
    QString message;                                             // new `meldung`, "" when none
    std::optional<QString> textNo; // new caption of `TextNO`; unchanged when empty
    std::optional<int> background; // new colour of `backg`, unchanged when empty
    bool showPicOk = true;         // `PicOK` and `PicNo` (both stay shown when no verdict)
    bool showPicNo = true;
    bool showTextOk = false;
    bool showTextNo = false;
    int doorToOpen = 0;                   // `PicZu_Click` with this entrance (1 to 5) first, 0 none
    QList<DisplayImage> displayImages;    // after the door; then `TComm(0)` := "0" when not empty
    std::optional<QString> last;          // new `last`
    bool clearAlias = false;              // empty `datarecord(4)`: it held "xy"
    std::optional<QString> lastFiveEntry; // append to `lastfive` (see appendLastFive)
    std::optional<bool> log;              // WriteAdmissionLog with this admitted flag
    bool takeSnapshot = false;
    // The closing of every verdict: `CheckIt` hidden, idle clear started, `suchfeld` and
    // `suchen` shown, `FPIdent` when the fingerprint reader is on, `CheckServerForNewData`,
    // `meldung2` emptied.
};

// Texts of the check, as the staff see them.
namespace Text {
inline constexpr QStringView AgeMarker = u"Der Einlass wird erst";
inline constexpr QStringView Under18 = u"Der Gast ist noch keine 18 Jahre alt !";
inline constexpr QStringView BadBirthDate =
    u"Bitte Geburtsdatum überprüfen. Format DD.MM.YYYY - Beispiel - 01.06.1980";
inline constexpr QStringView FutureBirthDate = u"Das Geburtsdatum liegt in der Zukunft !?!";
inline constexpr QStringView Querying = u"Moment bitte. Sperrdatei wird überprüft.";
inline constexpr QStringView Listed =
    u"Es wurde ein Sperreintrag gefunden ! Einlass nicht gestatten !";
inline constexpr QStringView HouseBan = u"Der Gast hat Hausverbot ! Einlass nicht gestatten !";
inline constexpr QStringView GeneralHouseBan =
    u"Der Gast hat ein generelles Hausverbot ! Einlass nicht gestatten !";
inline constexpr QStringView QueryLoginFailed = u"HESSEN Abfrage nicht möglich - Login Fehler";
inline constexpr QStringView QueryInvalidInput =
    u"Ungültiges Zeichen - HESSEN Abfrage nicht möglich !";
inline constexpr QStringView QueryWindowClosed =
    u"Keine Prüfung erfolgt – Fenster der Sperrregister-Abfrage geschlossen";
inline constexpr QStringView NoAdmission = u" !!! Kein Einlass !!!";
} // namespace Text

// "Der Einlass wird erst gestattet wenn Gast mind. <years> Jahre alt ist!" (19 to 23), or the
// under-18 text for 18.
QString minimumAgeText(int years);

// The minimum age of an `abj` index; never below 18, whatever is chosen.
int minimumAge(int minimumAgeIndex);

// The birth date of a record field: DD.MM.YYYY (day and month may have one digit), or a year
// alone, which counts as 31 December of that year. Nothing when it is no date.
std::optional<QDate> birthDate(QStringView text);

// Whole years from `born` to `today`; a birthday today counts as reached, one on 29 February
// is reached on 1 March in other years.
int ageOn(const QDate &born, const QDate &today);

// The block time of a `DE` index in seconds: 15, 30, 60, 120, 180; an index outside the list
// blocks for the longest time (the setting's default).
int blockTimeSeconds(int blockTimeIndex);
// True once `last` no longer blocks: the counter is past `lastp` plus the block time.
bool blockTimePassed(int labelRestart, int lastp, int blockTimeIndex);

// Element `index` of the record flags split at ";", empty when missing.
QString recordFlagsElement(const QString &recordFlags, int index);
// The house ban of the record flags (element 2 read as a number; missing or no number: 0).
double houseBan(const QString &recordFlags);
// Why the flags of a stored guest cannot be read as creation date, owner branch and house ban.
using coding::recordFlagsProblem;

// `last` for a guest: the first five characters of the time, " - ", then surname, first names
// and birth date written together.
QString lastGuestText(const QTime &time, const coding::RecordFields &record);
// Whether `last` names this guest.
bool isLastGuest(const QString &last, const coding::RecordFields &record);

// One line of `lastfive`: time (hours and minutes), " - ", first names, two blanks, surname,
// " - ", alias.
QString LastFiveEntry(const QTime &time, const coding::RecordFields &record);
// Appends an entry and drops the oldest ones beyond five.
void appendLastFive(QStringList &list, const QString &entry);

CheckStart decideBeforeQuery(const CheckInput &in);
// `exclusionQueryResult` is the shared word after the wait (-1 when no query was made).
// `now` is the clock after the query; `last` and the last-five entry take their time from it.
// `queryWindowClosed`: the staff closed the query window, so no check was made.
Verdict decideAfterQuery(const CheckInput &in, qint16 exclusionQueryResult, const QDateTime &now,
                         bool queryWindowClosed = false);

} // namespace admission
