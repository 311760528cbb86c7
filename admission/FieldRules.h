#pragma once

#include "coding/RecordCoding.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <Qt>

#include <initializer_list>
#include <optional>

// The guest record's field entry rules, shared by the three windows that carry `datarecord`
// boxes: the main window, the new-guest window and the guest edit window. Each event of a
// field maps to one function here; the window only carries out what comes back.
//
//   field entered:  if (focus.entered(i, reason)) { r = fieldEntered(w, i, meldung); ... }
//   key typed:      switch (fieldKey(w, i, key, modifiers, text)) { ... }
//   text changed:   if (auto m = messageOnTextChanged(w, BulkDecodeMode)) meldung = *m;
//   field left:     if (focus.shouldHandleLeave(i, reason)) { r = fieldLeft(in); ... }
namespace admission {

enum class EntryWindow {
    Main,     // `cMain`
    NewGuest, // `GastNeu`
    Edit,     // `GastControl`
};

namespace FieldText {
inline constexpr QStringView PostCodeWrong = u"Bitte PLZ überprüfen.";
inline constexpr QStringView BirthDateWrong =
    u"Bitte Geburtsdatum überprüfen. Format DD.MM.YYYY - Beispiel - 01.06.1980";
// The entry windows also take a year alone.
inline constexpr QStringView BirthDateOrYearWrong =
    u"Bitte Geburtsdatum überprüfen. Format DD.MM.YYYY  oder nur Jahreszahl wenn so im Ausweis"
    u" - Beispiel - 01.06.1980";
inline constexpr QStringView FutureBirthDate = u"Das Geburtsdatum liegt in der Zukunft !?!";
inline constexpr QStringView UseNewGuestWindow =
    u"Manuelle Prüfungen bitte mit - Gast erfassen - durchführen.";
} // namespace FieldText

// The hint a window shows when field `field` is entered; a null string where the window has
// none (fields 0, 4, 11 to 15, and every field of the edit window): `meldung` keeps its text.
QString fieldHint(EntryWindow window, int field);

// True when `message` is exactly one of the six minimum-age texts (18 to 23 years).
bool isMinimumAgeMessage(QStringView message);

// Field entered. Besides what comes back, the main window always sets `poshelper`, hides
// `cUni2` and the pad and puts the search prompt into `suchfeld`; the new-guest window sets
// its `poshelper`.
struct FieldEnteredResult {
    std::optional<QString> message; // new `meldung`; nothing: unchanged
    bool resetIdle = false;         // `T1helper` := "0" (main window)
};
FieldEnteredResult fieldEntered(EntryWindow window, int field, QStringView currentMessage);

// Key typed (the main window also sets `T1helper` to "0" on every key).
enum class KeyAction {
    Accept,    // let the key through
    Drop,      // swallow it
    NextField, // swallow it and move the focus to the next box in tab order
};
// The keys that edit within a field without typing: Backspace, Delete, Left, Right, Home, End.
bool editsWithinField(int key);
// `key` is a Qt::Key, `text` what the key would type. Only the main window filters: Tab and
// Enter move on; the birth date (5) and the postcode (7) take digits, "." and the editing
// keys (Backspace, Delete, cursor movement, select all, copy); anything else that types,
// pasting included, is dropped.
KeyAction fieldKey(EntryWindow window, int field, int key, Qt::KeyboardModifiers modifiers,
                   QStringView text);

// Text changed: the new `meldung`, or nothing when it stays (main window while the register
// decodes stored records, `BulkDecodeMode` not 0).
std::optional<QString> messageOnTextChanged(EntryWindow window, bool bulkDecodeMode);

// Field left.
struct FieldLeftInput {
    EntryWindow window = EntryWindow::Main;
    int field = 0;
    coding::RecordFields record; // the window's boxes as they stand, `field` included
    int minimumAgeIndex = -1;    // the main window's `abj`: 0 to 5 for 18 to 23, -1 no test
    QDate today;                 // the day the field is left, from the station's clock
    int labelRestart = 0;        // the main window's `LabelRestart`
    bool nolost = false;         // the main window's `nolost` is "1" (ignored by the other windows)
};

enum class FieldProblem {
    None,
    PostCode,        // "Bitte PLZ überprüfen."
    BirthDate,       // not a date in the accepted form
    FutureBirthDate, // "Das Geburtsdatum liegt in der Zukunft !?!"
    MinimumAge,      // younger than the `abj` choice
    Separator,       // "-" at either end or "---" inside: the guest line would split wrongly
};

struct FieldLeftResult {
    int labelRestart = 0; // write back (pushed back by 20, 10 or 100 when above 6000)
    FieldProblem problem = FieldProblem::None;
    std::optional<QString> message; // new `meldung`; nothing: unchanged
    bool beep = false;
    bool refocus = false; // put the focus back into this field (see RefocusGuard)
    bool repaint = false; // repaint the message line at once
    // The buttons after a field left without a problem. Main window: true shows `CheckIt` and
    // hides `FPIdent`, false hides `CheckIt`. New-guest window: true shows `SaveDatensatz` and
    // `CheckIt`. Edit window: true shows `SaveDatensatz`. Those two never hide them.
    std::optional<bool> offerButtons;
    bool resetNolost = false;    // `nolost` := "0" (main window, when it holds anything else)
    std::optional<QString> text; // the tidied text for the box, only when it differs
};

FieldLeftResult fieldLeft(const FieldLeftInput &in);

// The steps of the field-left handling, for the windows' other paths and for tests.

// A non-empty postcode is right with 4 or 5 digits and a value from 1000 to 99999.
bool postCodeValid(QStringView text);

// Each of `fields` holds at least 2 characters, the least a filled field holds.
bool fieldsFilled(const coding::RecordFields &record, std::initializer_list<int> fields);

// Fields 1, 2 and 5 hold at least 2 characters each: the check (and save) buttons are offered.
bool checkButtonOffered(const coding::RecordFields &record);
// In addition fields 6, 7, 8 and 9 hold at least 2 characters each.
bool addressComplete(const coding::RecordFields &record);

// The tidying of a field's text on leaving: up to eleven trailing and ten leading blanks off,
// "_" to blank, runs of blanks shortened by one pass of each replacement, and a capital letter
// at the start of the text, after every blank and after every line break.
QString tidyFieldText(const QString &text);

// Keeps a refocus from bouncing. When a wrong field is left by a click into another field
// that is wrong too, each focus loss would send the focus back to its own field for ever.
// The guard remembers the one field the focus must return to; until it has arrived, no other
// field's loss is handled and no field's entry shows its hint (which would hide the message).
// Focus changes of the whole window (another window or a popup comes to the front, or the
// window comes back) are no leaving or entering of a field.
//
//   focus out of box i:  if (!focus.shouldHandleLeave(i, reason)) return;
//                        r = fieldLeft(...);
//                        if (r.refocus) { focus.refocusRequested(i);
//                                         QTimer::singleShot(0, box, [box] { box->setFocus(); }); }
//   focus in to box i:   poshelper := i;  if (!focus.entered(i, reason)) return;  hint ...
//   clearfields, close:  focus.clear();
class RefocusGuard {
public:
    // False when this loss must not run the field-left handling.
    bool shouldHandleLeave(int field, Qt::FocusReason reason) const;
    void refocusRequested(int field);
    // False when the entry must not run the field-entered handling (beyond `poshelper`):
    // a refocus is on its way (its arrival ends the wait), or the whole window got the focus.
    bool entered(int field, Qt::FocusReason reason);
    // The refocus could not be done (box hidden or disabled), or the screen was reset.
    void clear();
    std::optional<int> pending() const { return m_pending; }

private:
    std::optional<int> m_pending;
};

} // namespace admission
