/*
 * Decides one admission check in two halves around the exclusion register query, both reading the
 * same CheckInput. decideBeforeQuery pushes back the restart counter, then stops for an open door,
 * a bad or too young birth date, or the same guest again within the block time; otherwise it
 * prepares the query. decideAfterQuery maps the query's answer to a known result, lets a house ban
 * from the record flags override it, and fills the Verdict with door, display pictures, last
 * guest, last-five entry, log flag and snapshot. The `last` text that lastGuestText writes is the
 * text isLastGuest reads on a later check, so both must build the guest part in the same order.
 */
#include "admission/AdmissionCheck.h"

#include "admission/KioskRules.h"
#include "coding/LeadingNumber.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace admission {

namespace {

// The floor of every minimum age, and the highest minimum for which minimumAgeText gives the
// under-18 text.
constexpr int LegalMinimumAge = 18;

// Display n is enabled by `display[n - 1]`; the list is in display order and empty when no display
// is enabled.
QList<DisplayImage> onEveryDisplay(const CheckSettings &settings, int picture)
{
    QList<DisplayImage> images;
    for (int n = 1; n <= 5; ++n) {
        if (settings.display[n - 1])
            images.append({picture, n});
    }
    return images;
}

bool isDigits(QStringView text)
{
    // Empty text counts as not digits, so an empty part of a date fails here.
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

QString timeText(const QTime &time)
{
    // Keeps "hh:mm" of "hh:mm:ss", for example 09:05:42 gives "09:05"; isLastGuest relies on these
    // five characters followed by " - ".
    return time.toString(u"hh:mm:ss"_s).left(5);
}

bool isInHouse(const coding::RecordFields &record)
{
    // An exact, case-sensitive comparison with no trimming.
    return record[coding::RecordField::BirthPlace] == u"INTERN"_s;
}

// The age step: the refusal text, or nothing when the guest is old enough.
std::optional<QString> ageRefusal(const CheckInput &in, bool inHouse)
{
    const std::optional<QDate> born = birthDate(in.record[coding::RecordField::BirthDate]);
    // An unreadable birth date refuses the guest as well, with the format hint.
    if (!born)
        return Text::BadBirthDate.toString();
    const int age = ageOn(*born, in.now.date());
    // A negative age means the birth date lies after today.
    if (age < 0)
        return Text::FutureBirthDate.toString();
    // In-house persons skip the hall's own choice, never the legal minimum.
    const int minimum = inHouse ? LegalMinimumAge : minimumAge(in.settings.minimumAgeIndex);
    // Example: index 2 gives a minimum of 20, so a 19-year-old is refused with the "mind. 20
    // Jahre" text.
    if (age < minimum)
        return minimumAgeText(minimum);
    // Text already in the message that carries the age marker is returned as the refusal, but only
    // for guests who are not in-house.
    if (!inHouse && in.message.contains(Text::AgeMarker))
        return in.message;
    return std::nullopt;
}

} // namespace

QString backgroundStyleSheet(int colour)
{
    // Red is taken from the low byte: ColourAdmitted 49152 (0xC000) gives "rgb(0,192,0)".
    return u"background: rgb(%1,%2,%3);"_s.arg(colour & 0xFF)
        .arg((colour >> 8) & 0xFF)
        .arg((colour >> 16) & 0xFF);
}

QString minimumAgeText(int years)
{
    // A minimum of 18 or less always gives the under-18 text, never the numbered one.
    if (years <= LegalMinimumAge)
        return Text::Under18.toString();
    return u"Der Einlass wird erst gestattet wenn Gast mind. %1 Jahre alt ist!"_s.arg(years);
}

int minimumAge(int minimumAgeIndex)
{
    // -1 (nothing chosen) and any index above 5 fall back to 18; 0 to 5 give 18 to 23.
    if (minimumAgeIndex < 0 || minimumAgeIndex > 5)
        return LegalMinimumAge;
    return LegalMinimumAge + minimumAgeIndex;
}

std::optional<QDate> birthDate(QStringView text)
{
    text = text.trimmed();
    // "1980" becomes 31.12.1980, the latest possible birthday that year, so the age is never
    // overstated; an invalid year gives nothing.
    if (text.size() == 4 && isDigits(text)) {
        const QDate lastDay(text.toInt(), 12, 31);
        return lastDay.isValid() ? std::optional<QDate>(lastDay) : std::nullopt;
    }
    const QList<QStringView> parts = text.split(u'.');
    // Day and month take one or two digits and the year exactly four, so "1.6.1980" passes and
    // "01.06.80" does not.
    if (parts.size() != 3 || parts[0].size() > 2 || parts[1].size() > 2 || parts[2].size() != 4 ||
        !isDigits(parts[0]) || !isDigits(parts[1]) || !isDigits(parts[2]))
        return std::nullopt;
    const QDate date(parts[2].toInt(), parts[1].toInt(), parts[0].toInt());
    // QDate rejects impossible days such as 31.02.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

int ageOn(const QDate &born, const QDate &today)
{
    int age = today.year() - born.year();
    // Compares month and day as one number: born 15.08., today 14.08. gives 815 > 814, one year
    // less; born 29.02. is 229 > 228 on 28.02., but 301 on 01.03. is reached.
    if (born.month() * 100 + born.day() > today.month() * 100 + today.day())
        --age;
    return age;
}

// The check blocks for the longest time when the index is out of range.
int blockTimeSeconds(int blockTimeIndex)
{
    return lastBlockSeconds(blockTimeIndex).value_or(BlockTimeSeconds.back());
}

bool blockTimePassed(int labelRestart, int lastp, int blockTimeIndex)
{
    // Widened to 64 bits so that `lastp` plus the block time cannot overflow; strictly greater, so
    // with lastp 1000 and 30 s the counter 1030 still blocks and 1031 passes.
    return qint64(labelRestart) > qint64(lastp) + blockTimeSeconds(blockTimeIndex);
}

QString recordFlagsElement(const QString &recordFlags, int index)
{
    const QStringList parts = recordFlags.split(u';');
    // A negative index or one past the last element gives an empty string.
    return index >= 0 && index < parts.size() ? parts.at(index) : QString();
}

double houseBan(const QString &recordFlags)
{
    return coding::leadingNumber(recordFlagsElement(recordFlags, 2));
}

QString lastGuestText(const QTime &time, const coding::RecordFields &record)
{
    // Surname, first names and birth date are joined with no separator.
    return timeText(time) + u" - "_s + record[coding::RecordField::Surname] +
           record[coding::RecordField::FirstNames] + record[coding::RecordField::BirthDate];
}

bool isLastGuest(const QString &last, const coding::RecordFields &record)
{
    // Must join the fields in the same order as lastGuestText, or no earlier guest would ever
    // match.
    const QString guest = record[coding::RecordField::Surname] +
                          record[coding::RecordField::FirstNames] +
                          record[coding::RecordField::BirthDate];
    // The whole guest after the time, so that "ller" does not match a "Müller" before it.
    return !guest.isEmpty() && last.size() > 8 && QStringView(last).mid(5, 3) == u" - " &&
           QStringView(last).mid(8) == guest;
}

QString LastFiveEntry(const QTime &time, const coding::RecordFields &record)
{
    // Unlike `last`, first names come before the surname here, and the alias follows.
    return timeText(time) + u" - "_s + record[coding::RecordField::FirstNames] + u"  "_s +
           record[coding::RecordField::Surname] + u" - "_s + record[coding::RecordField::Alias];
}

void appendLastFive(QStringList &list, const QString &entry)
{
    list.append(entry);
    // The newest entries stay at the end; the oldest are dropped from the front.
    while (list.size() > 5)
        list.removeFirst();
}

CheckStart decideBeforeQuery(const CheckInput &in)
{
    CheckStart s;
    // Done before any stop, so every return, the open door included, carries the new counter and
    // `lastp`.
    s.labelRestart = pushBackRestart(in.labelRestart, RestartPushBack::AdmissionCheck);
    s.lastp = s.labelRestart;
    s.message = in.message;
    s.inHouse = isInHouse(in.record);
    // An open door ends the check with no outcome and the message left as it came in.
    if (in.doorOpen) {
        s.stop = Step::DoorOpen;
        return s;
    }

    if (const std::optional<QString> refusal = ageRefusal(in, s.inHouse)) {
        s.stop = Step::MinimumAge;
        s.outcome = Outcome::Refused;
        s.message = *refusal;
        s.background = ColourRefused;
        s.displayImages = onEveryDisplay(in.settings, DisplayPicture::Refused);
        return s;
    }

    QString last = in.last;
    // The block time is measured from the counter as it came in, not the pushed-back one; `s.last`
    // is set only when the text is cleared, so otherwise the caller keeps its `last`.
    if (!last.isEmpty() && blockTimePassed(in.labelRestart, in.lastp, in.settings.blockTimeIndex)) {
        last.clear();
        s.last = last;
    }
    // An empty `last` never matches, so a cleared block lets the same guest through to the query.
    if (isLastGuest(last, in.record)) {
        s.stop = Step::RepeatedAdmission;
        s.outcome = Outcome::Repeated;
        s.message = u"Doppelter Einlass ! Letzte Prüfung war um "_s + last.left(5) + u" Uhr."_s;
        s.displayImages = onEveryDisplay(in.settings, DisplayPicture::RepeatedAdmission);
        return s;
    }

    s.stop = Step::Query;
    s.message = Text::Querying.toString();
    // With the query switched on but unusable, the check stops here without pictures and without a
    // query.
    if (!s.inHouse && !in.settings.exclusionQueryUnusable.isEmpty()) {
        s.queryNotPossible = in.settings.exclusionQueryUnusable;
        return s;
    }
    // In-house guests are never sent to the register.
    s.queryExclusionRegister = !s.inHouse && in.settings.exclusionQueryOn;
    if (s.queryExclusionRegister)
        s.displayImages = onEveryDisplay(in.settings, DisplayPicture::QueryRunning);
    return s;
}

Verdict decideAfterQuery(const CheckInput &in, qint16 exclusionQueryResult, const QDateTime &now,
                         bool queryWindowClosed)
{
    namespace R = exclusion::QueryResult;
    Verdict v;
    const coding::RecordFields &record = in.record;
    const bool inHouse = isInHouse(record);
    qint16 result = exclusionQueryResult;
    // The query window writes only 0 to 3; anything else cannot be read as an answer.
    if (result < R::Running || result > R::InvalidInput)
        result = R::NotPossible;
    v.decidedBy = Step::ExclusionQuery;

    if (!inHouse) {
        // A result ordered below NotPossible records the guest as `last` already here, so a guest
        // the register lists is also caught as a repeated admission within the block time.
        if (result < R::NotPossible)
            v.last = lastGuestText(now.time(), record);
        if (result == R::Barred) {
            v.textNo = Text::Listed.toString();
            v.displayImages += onEveryDisplay(in.settings, DisplayPicture::Refused);
        }
    }

    const double ban = houseBan(record[coding::RecordField::RecordFlags]);
    // No ban: a result still at Running, such as when no query was waited for, counts as Admit.
    if (ban == 0) {
        if (result == R::Running)
            result = R::Admit;
    } else {
        // Any non-zero ban bars the guest whatever the register said; only the values 1 and 2 set
        // their own caption, other values keep any earlier one.
        result = R::Barred;
        v.decidedBy = Step::HouseBan;
        if (ban == 1)
            v.textNo = Text::HouseBan.toString();
        else if (ban == 2)
            v.textNo = Text::GeneralHouseBan.toString();
        v.displayImages += onEveryDisplay(in.settings, DisplayPicture::Refused);
    }
    v.exclusionQueryResult = result;

    switch (result) {
    case R::Admit: {
        v.decidedBy = Step::Admitted;
        v.outcome = Outcome::Admitted;
        v.background = ColourAdmitted;
        v.showPicNo = false;
        v.showTextOk = true;
        for (int n = 1; n <= 5; ++n) {
            // Only entrance n with "G<n>" as input station and `openDoor[n]` set opens;
            // `openDoor[0]` is never read, and that entrance's display gets its picture before the
            // pictures for every display.
            if (in.inputStation == u"G"_s + QString::number(n) && in.settings.openDoor[n]) {
                v.doorToOpen = n;
                if (in.settings.display[n - 1])
                    v.displayImages.append({DisplayPicture::Admitted, n});
            }
        }
        v.displayImages += onEveryDisplay(in.settings, DisplayPicture::Admitted);
        if (!record[coding::RecordField::Preference].isEmpty())
            v.message = u"Der Gast hat als Wunsch / Vorliebe angegeben : "_s +
                        record[coding::RecordField::Preference];
        v.last = lastGuestText(now.time(), record);
        if (in.settings.keepLastFive) {
            coding::RecordFields shown = record;
            // An alias holding the empty-field marker is blanked in the shown copy, and
            // `clearAlias` asks the caller to blank the record too.
            if (shown[coding::RecordField::Alias] == coding::EmptyFieldMarker) {
                v.clearAlias = true;
                shown[coding::RecordField::Alias].clear();
            }
            v.lastFiveEntry = LastFiveEntry(now.time(), shown);
        }
        v.log = true;
        v.takeSnapshot = true;
        break;
    }
    case R::NotPossible:
    case R::InvalidInput:
        v.outcome = Outcome::QueryNotPossible;
        // Invalid input wins over a closed window, and a closed window wins over the login text.
        v.message = result == R::InvalidInput ? Text::QueryInvalidInput.toString()
                    : queryWindowClosed       ? Text::QueryWindowClosed.toString()
                                              : Text::QueryLoginFailed.toString();
        v.displayImages += onEveryDisplay(in.settings, DisplayPicture::QueryNotPossible);
        break;
    // Covers Barred and any other value; `log` false logs the guest as not admitted.
    default: // Listed
        v.outcome = Outcome::Refused;
        v.background = ColourRefused;
        v.showPicOk = false;
        v.showTextNo = true;
        v.message = Text::NoAdmission.toString();
        v.log = false;
        break;
    }
    return v;
}

} // namespace admission
