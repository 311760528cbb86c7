/*
 * Maps each field event of the three entry windows to a plain result struct that the window
 * carries out. Hints come from two per-field tables, with the new-guest window falling back to the
 * main window's entry. Only the main window filters keys. fieldLeft always computes the restart
 * push-back first, then checks the postcode, then the birth date, then tidies the text and checks
 * separators, and only then decides the buttons from the tidied record. RefocusGuard holds at most
 * one pending field; until focus arrives there, other fields' leaves and entries are ignored.
 */
#include "admission/FieldRules.h"

#include "admission/AdmissionCheck.h"
#include "admission/KioskRules.h"
#include "coding/FieldSeparators.h"
#include "coding/LeadingNumber.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace admission {

namespace {

// A field counts as filled from two characters on: "A" does not, "Al" does.
constexpr int MandatoryLength = 2;

// Only fields 0 to 10 have table entries; fieldHint returns a null string for every other index.
constexpr int HintedFields = 11; // fields 0 to 10

// By field; empty: no hint.
constexpr std::array<QStringView, HintedFields> MainHints = {
    u"",
    u"Nachname - OASIS Hinweise beachten.",
    u"Alle Vornamen - OASIS Hinweise beachten.",
    u"Geburtsname - leer lassen wenn im Ausweis nicht angegeben.",
    u"",
    u"Geburtsdatum im Format DD.MM.JJJJ",
    u"In welchem Ort ist der Gast geboren - OASIS Hinweise beachten.",
    u"Postleitzahl - 5-stellig",
    u"Wohnort ohne PLZ",
    u"Wohnanschrift / Strasse",
    u"Beliebig - z.B. Cafe, Cola etc.",
};

// By field; empty: the main window's hint, if any. The new-guest window points to the document.
constexpr std::array<QStringView, HintedFields> NewGuestHints = {
    u"",
    u"Nachname wie im Ausweis angegeben. OASIS Hinweise beachten.",
    u"Alle Vornamen. Wie im Ausweis. OASIS Hinweise beachten.",
    u"",
    u"",
    u"Geburtsdatum im Format DD.MM.JJJJ oder nur Jahreszahl wenn so im Ausweis.",
    u"In welchem Ort ist der Gast geboren ? OASIS Hinweise beachten. Wenn nicht angegeben, dann "
    u"bitte NON eingeben.",
    u"",
    u"",
    u"Wohnanschrift / Strasse - wie im Ausweis.",
    u"",
};

// A null string where there is no hint: the window's message stays.
QString hintText(QStringView hint)
{
    // A null string, not an empty one, because fieldEntered tests isNull: an empty table entry
    // leaves meldung as it is instead of clearing it.
    return hint.isEmpty() ? QString() : hint.toString();
}

int restartPushBack(EntryWindow window)
{
    switch (window) {
    case EntryWindow::Main:
        return RestartPushBack::FieldLeftMain;
    case EntryWindow::NewGuest:
        return RestartPushBack::FieldLeftNewGuest;
    case EntryWindow::Edit:
        return RestartPushBack::FieldLeftEdit;
    }
    // Reached only for a value outside the enum; then the restart counter gets no push-back
    // amount.
    return 0;
}

bool isDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A birth date as the main window takes it: ten characters, no time, a date in the form the
// rest of the system reads (DD.MM.YYYY).
std::optional<QDate> tenCharacterDate(const QString &text)
{
    // "01.06.1980" passes the length test; any text with a time part is refused before birthDate
    // parses it.
    if (text.size() != 10 || text.contains(u':'))
        return std::nullopt;
    return birthDate(text);
}

void refuse(FieldLeftResult &r, FieldProblem problem, const QString &message, bool beep)
{
    r.problem = problem;
    r.message = message;
    r.beep = beep;
    r.refocus = true;
    // Only the future birth date skips the immediate repaint of the message line.
    r.repaint = problem != FieldProblem::FutureBirthDate;
}

// Steps on the birth date; true when the handler goes on.
bool checkBirthDate(const FieldLeftInput &in, const QString &text, FieldLeftResult &r)
{
    // The entry windows take a year alone, as some documents give no more.
    if (in.window != EntryWindow::Main && text.size() == 4 && coding::leadingNumber(text) > 1910)
        return true;
    const std::optional<QDate> born = tenCharacterDate(text);
    if (!born) {
        refuse(r, FieldProblem::BirthDate,
               (in.window == EntryWindow::Main ? FieldText::BirthDateWrong
                                               : FieldText::BirthDateOrYearWrong)
                   .toString(),
               true);
        return false;
    }
    Q_ASSERT(in.today.isValid());
    // No guest is older than a year alone may say: a date further back is a typing error.
    if (*born < in.today.addYears(-120)) {
        refuse(r, FieldProblem::BirthDate,
               (in.window == EntryWindow::Main ? FieldText::BirthDateWrong
                                               : FieldText::BirthDateOrYearWrong)
                   .toString(),
               true);
        return false;
    }
    // A negative age means a birth date after today; this is refused without a beep.
    const int age = ageOn(*born, in.today);
    if (age < 0) {
        refuse(r, FieldProblem::FutureBirthDate, FieldText::FutureBirthDate.toString(), false);
        return false;
    }
    // Index 3 gives a minimum of 21, so a guest aged 20 is refused with minimumAgeText(21); -1 or
    // any index outside 0 to 5 skips the test.
    if (in.minimumAgeIndex >= 0 && in.minimumAgeIndex <= 5) {
        const int minimum = 18 + in.minimumAgeIndex;
        if (age < minimum) {
            refuse(r, FieldProblem::MinimumAge, minimumAgeText(minimum), false);
            return false;
        }
    }
    return true;
}

} // namespace

QString fieldHint(EntryWindow window, int field)
{
    if (field < 0 || field >= HintedFields)
        return {};
    switch (window) {
    case EntryWindow::Main:
        return hintText(MainHints[field]);
    case EntryWindow::NewGuest:
        // The fallback is per field: field 7 has no new-guest hint, so it shows the main hint
        // "Postleitzahl - 5-stellig".
        return hintText(NewGuestHints[field].isEmpty() ? MainHints[field] : NewGuestHints[field]);
    case EntryWindow::Edit:
        return {};
    }
    return {};
}

bool isMinimumAgeMessage(QStringView message)
{
    // An exact match against each of the six texts; a refusal text with extra characters does not
    // count.
    for (int years = 18; years <= 23; ++years) {
        if (message == minimumAgeText(years))
            return true;
    }
    return false;
}

FieldEnteredResult fieldEntered(EntryWindow window, int field, QStringView currentMessage)
{
    FieldEnteredResult r;
    // While a minimum-age refusal is shown, entering a field neither replaces it nor resets the
    // idle counter.
    if (window == EntryWindow::Edit || isMinimumAgeMessage(currentMessage))
        return r;
    r.resetIdle = window == EntryWindow::Main;
    const QString hint = fieldHint(window, field);
    if (!hint.isNull())
        r.message = hint;
    return r;
}

bool editsWithinField(int key)
{
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

KeyAction fieldKey(EntryWindow window, int field, int key, Qt::KeyboardModifiers modifiers,
                   QStringView text)
{
    if (window != EntryWindow::Main)
        return KeyAction::Accept;
    // These keys move on from every main-window field, before the field test below.
    if (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter)
        return KeyAction::NextField;
    if (field != coding::RecordField::BirthDate && field != coding::RecordField::PostCode)
        return KeyAction::Accept;
    if (editsWithinField(key))
        return KeyAction::Accept;
    // Ctrl+A, C and X pass; other Ctrl combinations go on to the text test.
    if (modifiers.testFlag(Qt::ControlModifier) &&
        (key == Qt::Key_A || key == Qt::Key_C || key == Qt::Key_X))
        return KeyAction::Accept;
    if (text.isEmpty())
        return KeyAction::Accept; // types nothing: shift, arrows up and down, function keys
    // Every typed character must be a digit or ".": "1" is accepted, "a" is dropped.
    const bool allowed = std::all_of(text.begin(), text.end(),
                                     [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.'; });
    return allowed ? KeyAction::Accept : KeyAction::Drop;
}

std::optional<QString> messageOnTextChanged(EntryWindow window, bool bulkDecodeMode)
{
    // A present but empty message: the entry windows clear meldung on every change.
    if (window != EntryWindow::Main)
        return QString(u""_s);
    if (bulkDecodeMode)
        return std::nullopt;
    return FieldText::UseNewGuestWindow.toString();
}

bool postCodeValid(QStringView text)
{
    // The digit count alone is not enough: "0815" has four digits but the value 815 is refused,
    // while "01234" gives 1234 and passes.
    if (text.size() < 4 || text.size() > 5 || !isDigits(text))
        return false;
    const int value = text.toInt();
    return value >= 1000 && value <= 99999;
}

bool fieldsFilled(const coding::RecordFields &record, std::initializer_list<int> fields)
{
    return std::all_of(fields.begin(), fields.end(),
                       [&](int i) { return record[i].size() >= MandatoryLength; });
}

bool checkButtonOffered(const coding::RecordFields &record)
{
    return fieldsFilled(record, {1, 2, 5});
}

bool addressComplete(const coding::RecordFields &record)
{
    return checkButtonOffered(record) && fieldsFilled(record, {6, 7, 8, 9});
}

QString tidyFieldText(const QString &text)
{
    QString t = text;
    // The loops are bounded: twelve trailing blanks leave one.
    for (int i = 0; i < 11 && t.endsWith(u' '); ++i)
        t.chop(1);
    for (int i = 0; i < 10 && t.startsWith(u' '); ++i)
        t.remove(0, 1);
    QString result = t;
    result.replace(u'_', u' ');
    // Each replacement runs once: "a   b" (three blanks) becomes "a  b", because the two-blank
    // pass leaves two blanks and the later passes find nothing.
    result.replace(u"  "_s, u" "_s);
    result.replace(u"   "_s, u" "_s);
    result.replace(u"    "_s, u" "_s);
    // This keeps result[0] from being read on an empty string.
    if (result.isEmpty())
        return t;
    result[0] = result[0].toUpper();
    for (qsizetype p = 0; p + 1 < result.size(); ++p) {
        // Capitals follow each blank and each "\r\n": "van der berg" becomes "Van Der Berg".
        if (result[p] == u'\r' && result[p + 1] == u'\n' && p + 2 < result.size())
            result[p + 2] = result[p + 2].toUpper();
        if (result[p] == u' ')
            result[p + 1] = result[p + 1].toUpper();
    }
    return result;
}

FieldLeftResult fieldLeft(const FieldLeftInput &in)
{
    FieldLeftResult r;
    // The counter is pushed back before any early return, so every leave writes it back, refused
    // or not.
    r.labelRestart = pushBackRestart(in.labelRestart, restartPushBack(in.window));
    // When nolost is set, the main window gets only the restart value and no checks.
    if (in.window == EntryWindow::Main && in.nolost)
        return r;
    if (in.field < 0 || in.field >= coding::RecordFieldCount)
        return r;
    const QString &text = in.record[in.field];

    // Empty postcode and birth-date fields are not checked; only the buttons decide on them.
    if (in.field == coding::RecordField::PostCode && !text.isEmpty() && !postCodeValid(text)) {
        refuse(r, FieldProblem::PostCode, FieldText::PostCodeWrong.toString(), true);
        return r;
    }
    if (in.field == coding::RecordField::BirthDate && !text.isEmpty() &&
        !checkBirthDate(in, text, r))
        return r;

    // The buttons look at the tidied text, so that a field of blanks does not count as filled.
    coding::RecordFields record = in.record;
    if (!text.isEmpty()) {
        const QString tidied = tidyFieldText(text);
        // The separator test sees the tidied text, so blanks trimmed off the ends cannot hide a
        // "-" there.
        if (!coding::fitsBetweenSeparators(tidied)) {
            refuse(r, FieldProblem::Separator, coding::SeparatorInFieldMessage.toString(), true);
            return r;
        }
        if (tidied != text)
            r.text = tidied;
        record[in.field] = tidied;
    }
    const bool offered = checkButtonOffered(record);
    // The main window gets an explicit true or false; the other windows get only true, so they
    // never hide their buttons.
    if (in.window == EntryWindow::Main) {
        r.offerButtons = offered;
        // In the main window, a complete address resets nolost.
        r.resetNolost = addressComplete(record);
    } else if (offered) {
        r.offerButtons = true;
    }
    return r;
}

bool RefocusGuard::shouldHandleLeave(int field, Qt::FocusReason reason) const
{
    // Focus lost to another window or a popup is no leaving of a field.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return false;
    // While a refocus is pending, only the pending field's own loss is handled.
    return !m_pending || *m_pending == field;
}

void RefocusGuard::refocusRequested(int field)
{
    m_pending = field;
}

bool RefocusGuard::entered(int field, Qt::FocusReason reason)
{
    // Any entry while a refocus is pending returns false; only the arrival at the pending field
    // ends the wait.
    if (m_pending) {
        if (*m_pending == field)
            m_pending.reset();
        return false;
    }
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

void RefocusGuard::clear()
{
    m_pending.reset();
}

} // namespace admission
