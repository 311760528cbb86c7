/*
 * Checks and splits guest lines in which every field is followed by "---". fitsBetweenSeparators
 * refuses any field that could merge with a separator. splitGuestLineExactly walks the line from
 * separator to separator and accepts it only when exactly RecordFieldCount fields reach its very
 * end, turning each FieldDash back into "-".
 */
#include "coding/FieldSeparators.h"

namespace coding {

namespace {
constexpr QStringView Separator = u"---";
}

bool fitsBetweenSeparators(QStringView field)
{
    // An empty field passes all three tests, so "------" splits into two empty fields.
    return !field.startsWith(u'-') && !field.endsWith(u'-') && !field.contains(Separator);
}

QString restoreFieldDashes(QString field)
{
    if (field.contains(QChar(FieldDash)))
        field.replace(QChar(FieldDash), u'-');
    return field;
}

int firstFieldWithSeparator(const RecordFields &fields)
{
    for (int i = 0; i < RecordFieldCount; ++i) {
        if (!fitsBetweenSeparators(fields[i]))
            return i;
    }
    return -1;
}

std::optional<RecordFields> splitGuestLineExactly(QStringView guestLine)
{
    RecordFields fields;
    qsizetype start = 0;
    for (int i = 0; i < RecordFieldCount; ++i) {
        const qsizetype end = guestLine.indexOf(Separator, start);
        if (end < 0)
            return std::nullopt;
        const QStringView field = guestLine.sliced(start, end - start);
        if (!fitsBetweenSeparators(field))
            return std::nullopt;
        fields[i] = restoreFieldDashes(field.toString());
        start = end + Separator.size();
    }
    // Text after the sixteenth separator, as in a line ending "---x", refuses the whole line.
    if (start != guestLine.size())
        return std::nullopt;
    return fields;
}

} // namespace coding
