#pragma once

#include <QString>
#include <QStringView>

#include <array>

namespace coding {

inline constexpr int RecordFieldCount = 16;

// The sixteen texts of a guest record, field 0 the IdCode and field 15 the record flags.
using RecordFields = std::array<QString, RecordFieldCount>;

// Where each field sits among the sixteen. Fields 13 and 14 are carried unchanged.
namespace RecordField {
inline constexpr int IdCode = 0;
inline constexpr int Surname = 1;
inline constexpr int FirstNames = 2;
inline constexpr int BirthName = 3;
inline constexpr int Alias = 4;
inline constexpr int BirthDate = 5;
inline constexpr int BirthPlace = 6; // "INTERN": an in-house person
inline constexpr int PostCode = 7;
inline constexpr int Town = 8;
inline constexpr int Street = 9;
inline constexpr int Preference = 10;
inline constexpr int HouseNumber = 11;
inline constexpr int DocumentType = 12;
inline constexpr int RecordFlags = 15; // creation date;branch;house ban
} // namespace RecordField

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
// The same on the n characters at d, in place; returns how many remain.
qsizetype restoreGermanLettersInPlace(char16_t *d, qsizetype n);

} // namespace coding
