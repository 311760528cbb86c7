#pragma once

#include <QString>
#include <QStringView>

#include <array>

namespace coding {

inline constexpr int RecordFieldCount = 16;

// The sixteen texts of a guest record, field 0 the IdCode and field 15 the record flags.
using RecordFields = std::array<QString, RecordFieldCount>;

// The text of an empty field in the coded record and in the guest lines.
inline constexpr QStringView EmptyFieldMarker = u"xy";

// One field of the record: every listed character becomes its token, an empty field "xy".
QString encodeFieldText(QStringView text);
// The way back: tokens become characters, a field that is exactly "xy" becomes empty.
QString decodeFieldText(QStringView text);

// Codes or decodes the sixteen fields in place.
void EncodeRecordFields(RecordFields &fields);
void DecodeRecordFields(RecordFields &fields);

// A search text (typed, or a chosen hit line) in the form of the guest lines in memory: the
// special letters become their tokens, the German letters stay letters. No empty-field rule.
QString EncodeSearchText(QStringView text);

// A guest line for the hit list: the tokens of the special letters back to letters (the German
// letters already stand as letters there).
QString decodeSearchTokens(QStringView line);

// A decoded stored record becomes a guest line: "ue1", "oe1", "ae1" and "ss1" back to their
// letters, in this order, every occurrence, exact case.
QString restoreGermanLetters(QString line);

} // namespace coding
