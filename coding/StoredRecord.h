#pragma once

#include "coding/RecordCoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <vector>

namespace coding {

// A guest as the server and the data files hold it: the sixteen scrambled fields, each as its
// decimal code list, joined by "---" (none after field 15). Only digits and "-".

struct StoredRecordResult {
    QByteArray line;         // the StoredRecordLine
    QByteArray idCodeList;   // the code list of field 0: the record's key on the server
    QString error;           // why a field cannot be stored
    int failedField = -1;    // the field the error belongs to
    bool outOfRange = false; // the field is too long for the coding; the error names it
    bool ok() const { return error.isEmpty(); }
};

// Scrambles the token-coded fields into a StoredRecordLine. `drawKey` gives the random key
// digit of each field but 0 (default: drawKeyDigit).
StoredRecordResult buildStoredRecordLine(const RecordFields &codedFields, QStringView tarveloID,
                                         const std::function<int()> &drawKey = {});

struct ParsedRecordLine {
    std::array<QByteArray, RecordFieldCount> scrambled; // the bytes of each field
    QString error;                                      // why the line is malformed
    bool ok() const { return error.isEmpty(); }
};

// Splits a StoredRecordLine into its sixteen scrambled fields. Blanks around the line are
// ignored; anything else that is not sixteen groups of codes 0 to 255 is refused with the reason.
ParsedRecordLine parseStoredRecordLine(QByteArrayView line);

struct DecodedRecordLine {
    RecordFields fields; // the clear fields, still token-coded ("xy" for an empty one)
    QString error;
    bool ok() const { return error.isEmpty(); }
};

DecodedRecordLine decodeStoredRecordLine(QByteArrayView line, QStringView tarveloID);

// The GuestLine of a stored line: the clear fields, each followed by "---", with the German
// tokens back as letters. Returns false with the reason for a malformed line.
bool decodeToGuestLine(QByteArrayView line, QStringView tarveloID, QString *guestLine,
                       QString *error = nullptr);

// The same for many lines, one after the other: each byte of a line is read once and turned
// into its character with whole-number arithmetic; the buffers are kept from line to line.
class GuestLineDecoder {
public:
    explicit GuestLineDecoder(QStringView tarveloID);

    // The GuestLine of `line`; false for a malformed line (reason() tells why).
    bool decode(QByteArrayView line, QString *guestLine);

    // The GuestLine of a damaged line, read on as far as it goes: each code by the
    // leading-number rule (" 51" and "51.0" read as 51), an empty code and a code outside 0 to
    // 255 skipped, the first sixteen groups read and further ones ignored, missing groups empty.
    // False only for a line without a single digit, which is no guest record at all.
    bool decodeDamaged(QByteArrayView line, QString *guestLine);

    // Why `line` is malformed, as decodeToGuestLine words it; empty for a sound line.
    static QString reason(QByteArrayView line);

    // After a successful decode(): true when every field stands between two separators of the
    // guest line as written (no "---" inside, no "-" at either end); a field that does not has
    // its dashes as FieldDash, so that the line still splits into the very fields it holds.
    bool fieldsFit() const { return m_fieldsFit; }

private:
    void finishField(int field, const unsigned char *codes, qsizetype size);

    int m_idKey = 0;
    std::vector<unsigned char> m_codes; // the codes of the line being read
    std::vector<char16_t> m_out;        // the guest line being built
    qsizetype m_used = 0;               // characters of m_out in use
    bool m_fieldsFit = true;
};

// The clear fields as a guest line, each followed by "---" (no German restoring).
QString joinGuestLine(const RecordFields &fields);

} // namespace coding
