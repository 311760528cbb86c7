#pragma once

#include "coding/RecordCoding.h"

#include <QString>
#include <QStringView>

#include <optional>

// A guest line holds its sixteen fields each followed by "---". A field that holds "---", or
// that begins or ends with "-", would merge with a separator, and the line would fall apart
// at other places than where it was joined: such a field is refused wherever one is entered
// or read.
namespace coding {

// A stored guest may hold such a field all the same (older stations and other tools wrote
// them): the stored record's groups are unambiguous, so the guest is taken as written, and each
// "-" of that field stands in the guest line as FieldDash. Every split of a guest line gives it
// back as "-".
inline constexpr char16_t FieldDash = u'\uE02D';

// The field as stored: every FieldDash back to "-".
QString restoreFieldDashes(QString field);

// The message line's text when a typed field cannot stand in a guest line.
inline constexpr QStringView SeparatorInFieldMessage =
    u"Bitte Eingaben überprüfen: Ein Feld darf nicht mit \"-\" beginnen oder enden und kein "
    u"\"---\" enthalten.";

// True when `field` can stand between two separators of a guest line.
bool fitsBetweenSeparators(QStringView field);

// The index of the first field that cannot stand in a guest line, or -1.
int firstFieldWithSeparator(const RecordFields &fields);

// The sixteen fields of a guest line (each followed by "---"), or nothing when the line does
// not split into exactly sixteen fields that join back into it.
std::optional<RecordFields> splitGuestLineExactly(QStringView guestLine);

} // namespace coding
