/*
 * Turns a guest's sixteen token-coded fields into the stored line of decimal code groups and reads
 * such lines back. buildStoredRecordLine scrambles each field and joins the code lists with "---";
 * parseStoredRecordLine and decodeStoredRecordLine validate the line with walkGroups, which hands
 * each group's bytes to a callback. GuestLineDecoder reads a whole line in one pass, restoring
 * each field into a reusable UTF-16 buffer through finishField, and then puts the German letters
 * back once over the finished buffer. decodeDamaged reads whatever a broken line still holds, and
 * decodeToGuestLine asks reason() for a message only after the fast decode refuses.
 */
#include "coding/StoredRecord.h"

#include "coding/FieldSeparators.h"
#include "coding/LeadingNumber.h"
#include "coding/RecordCoding.h"
#include "coding/Scrambling.h"

#include <QVarLengthArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace coding {

namespace {

// Separates the groups of a stored line and also closes each field of a guest line.
constexpr QByteArrayView GroupSeparator = "---";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Strips only these four blanks and only at the ends; a blank inside the line stays and parseGroup
// later refuses it as "kein Zeichencode".
QByteArrayView trimmed(QByteArrayView line)
{
    while (!line.isEmpty() && isBlank(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isBlank(line.back()))
        line.chop(1);
    return line;
}

// One group "65-66-67" into its bytes; false for anything but codes 0 to 255.
template <typename Bytes> bool parseGroup(QByteArrayView group, Bytes *out, QString *error)
{
    out->clear();
    int value = 0;
    int digits = 0;
    // The loop runs one step past the end so the last code is closed like those before a "-": for
    // "65-66", i = 2 appends 65 and i = 5 appends 66. An empty group or "65--66" reaches a close
    // with digits == 0 and fails.
    for (qsizetype i = 0; i <= group.size(); ++i) {
        if (i == group.size() || group[i] == '-') {
            if (digits == 0) {
                *error = u"leerer Zeichencode"_s;
                return false;
            }
            out->append(char(value));
            value = 0;
            digits = 0;
            continue;
        }
        const char c = group[i];
        if (c < '0' || c > '9') {
            *error = u"kein Zeichencode"_s;
            return false;
        }
        value = value * 10 + (c - '0');
        // A fourth digit fails even when the value is small ("0065"), and "256" fails on its
        // value.
        if (++digits > 3 || value > 255) {
            *error = u"Zeichencode größer als 255"_s;
            return false;
        }
    }
    return true;
}

// Calls onGroup(index, bytes) for each of the sixteen groups; returns the reason of a
// malformed line, empty when the line is sound.
template <typename OnGroup> QString walkGroups(QByteArrayView line, OnGroup &&onGroup)
{
    line = trimmed(line);
    if (line.isEmpty())
        return u"leere Zeile"_s;
    QVarLengthArray<char, 256> bytes;
    qsizetype start = 0;
    int group = 0;
    while (true) {
        const qsizetype end = line.indexOf(GroupSeparator, start);
        const QByteArrayView part = line.sliced(start, (end < 0 ? line.size() : end) - start);
        // Checked before parsing, so a seventeenth group is reported as too many fields even when
        // it is also malformed.
        if (group >= RecordFieldCount)
            return u"mehr als %1 Felder"_s.arg(RecordFieldCount);
        QString why;
        if (!parseGroup(part, &bytes, &why))
            return u"Feld %1: %2"_s.arg(group).arg(why);
        // The bytes buffer is reused for every group, so the view is valid only inside the
        // callback and callbacks must copy it.
        onGroup(group, QByteArrayView(bytes.constData(), bytes.size()));
        ++group;
        if (end < 0)
            break;
        start = end + GroupSeparator.size();
    }
    if (group != RecordFieldCount)
        return u"%1 statt %2 Felder"_s.arg(group).arg(RecordFieldCount);
    return {};
}

} // namespace

StoredRecordResult buildStoredRecordLine(const RecordFields &codedFields, QStringView tarveloID,
                                         const std::function<int()> &drawKey)
{
    StoredRecordResult result;
    for (int i = 0; i < RecordFieldCount; ++i) {
        // drawKey is called for every field, field 0 included, so a supplied sequence advances
        // once per field.
        const ScrambleResult field =
            ScrambleField(codedFields[i], i, tarveloID, drawKey ? drawKey() : drawKeyDigit());
        if (!field.ok()) {
            result.error = field.error;
            result.failedField = i;
            result.outOfRange = field.outOfRange;
            // The partial line is dropped, so a failure never leaves a truncated record for the
            // caller to store.
            result.line.clear();
            result.idCodeList.clear();
            return result;
        }
        const QByteArray list = codeList(field.codes);
        // The separator goes in front of every field but 0, so none trails field 15.
        if (i == 0)
            result.idCodeList = list;
        else
            result.line += GroupSeparator;
        result.line += list;
    }
    return result;
}

ParsedRecordLine parseStoredRecordLine(QByteArrayView line)
{
    ParsedRecordLine parsed;
    parsed.error = walkGroups(line, [&](int group, QByteArrayView bytes) {
        parsed.scrambled[group] = bytes.toByteArray();
    });
    // A malformed line leaves no partly filled fields behind.
    if (!parsed.ok())
        parsed.scrambled = {};
    return parsed;
}

DecodedRecordLine decodeStoredRecordLine(QByteArrayView line, QStringView tarveloID)
{
    DecodedRecordLine decoded;
    decoded.error = walkGroups(line, [&](int group, QByteArrayView bytes) {
        decoded.fields[group] = UnscrambleField(bytes, group, tarveloID);
    });
    if (!decoded.ok())
        decoded.fields = {};
    return decoded;
}

GuestLineDecoder::GuestLineDecoder(QStringView tarveloID) : m_idKey(idKeyDigit(tarveloID))
{
    m_out.resize(1024);
}

QString GuestLineDecoder::reason(QByteArrayView line)
{
    return walkGroups(line, [](int, QByteArrayView) {});
}

void GuestLineDecoder::finishField(int field, const unsigned char *codes, qsizetype size)
{
    // Field 0 uses the key from tarveloID. Other fields take theirs from the first byte, where
    // '0'..'9' gives 0..9 and any other byte gives 0; an empty later field keeps m_idKey.
    int key = m_idKey;
    if (field > 0 && size > 0) {
        // Every field but the IdCode carries its key digit in front.
        key = codes[0] >= '0' && codes[0] <= '9' ? codes[0] - '0' : 0;
        ++codes;
        --size;
    }
    // The field, at most max(1, size - 2) characters, and the separator.
    const std::size_t needed = std::size_t(m_used + size + 4);
    if (needed > m_out.size())
        m_out.resize(std::max(needed, m_out.size() * 2));
    char16_t *out = m_out.data() + m_used;
    const qsizetype length = restoreFieldCodes(codes, size, key, out);
    // The German letters put back later never touch a "-".
    bool fits = length == 0 || (out[0] != u'-' && out[length - 1] != u'-');
    for (qsizetype i = 2; fits && i < length; ++i)
        fits = !(out[i] == u'-' && out[i - 1] == u'-' && out[i - 2] == u'-');
    if (!fits) {
        m_fieldsFit = false;
        std::replace(out, out + length, u'-', FieldDash);
    }
    out += length;
    *out++ = u'-';
    *out++ = u'-';
    *out++ = u'-';
    m_used = out - m_out.data();
}

bool GuestLineDecoder::decode(QByteArrayView line, QString *guestLine)
{
    const QByteArrayView text = trimmed(line);
    if (text.isEmpty())
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *const end = p + text.size();
    // Every code but the last takes a digit and a "-" at least.
    if (m_codes.size() < std::size_t(text.size() / 2 + 1))
        m_codes.resize(std::size_t(text.size() / 2 + 1));
    unsigned char *const codes = m_codes.data();
    qsizetype count = 0;
    m_used = 0;
    m_fieldsFit = true;
    int field = 0;
    while (true) {
        // One code: one to three digits, at most 255.
        unsigned digit = unsigned(*p) - '0';
        if (digit > 9)
            return false;
        unsigned value = digit;
        if (++p != end && (digit = unsigned(*p) - '0') <= 9) {
            value = value * 10 + digit;
            if (++p != end && (digit = unsigned(*p) - '0') <= 9) {
                value = value * 10 + digit;
                // Refuses a value over 255 and a fourth digit.
                if (value > 255 || (++p != end && unsigned(*p) - '0' <= 9))
                    return false;
            }
        }
        codes[count++] = static_cast<unsigned char>(value);
        if (p == end)
            break;
        if (*p != '-')
            return false;
        ++p;
        // Two more dashes right after a code's "-" make "---" and close the field; count restarts,
        // so m_codes holds one field at a time.
        if (end - p >= 2 && p[0] == '-' && p[1] == '-') {
            // "---" closes the field.
            if (field + 1 >= RecordFieldCount)
                return false;
            finishField(field++, codes, count);
            count = 0;
            p += 2;
        }
        // A line ending in "-" or "---" is refused.
        if (p == end)
            return false; // a line ends with a code
    }
    // Exactly sixteen fields are required; the last is finished here because no separator closes
    // it.
    if (field != RecordFieldCount - 1)
        return false;
    finishField(field, codes, count);

    // "ue1", "oe1", "ae1" and "ss1" back to their letters; no token spans a separator.
    char16_t *d = m_out.data();
    // Runs once over the whole buffer after all fields have been framed by their separators.
    const qsizetype out = restoreGermanLettersInPlace(d, m_used);
    *guestLine = QString(reinterpret_cast<const QChar *>(d), out);
    return true;
}

bool GuestLineDecoder::decodeDamaged(QByteArrayView line, QString *guestLine)
{
    const QByteArrayView text = trimmed(line);
    if (!std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Every stored code comes from at least one byte, so size + 1 slots always suffice.
    if (m_codes.size() < std::size_t(text.size() + 1))
        m_codes.resize(std::size_t(text.size() + 1));
    unsigned char *const codes = m_codes.data();
    m_used = 0;
    m_fieldsFit = true;
    qsizetype start = 0;
    for (int field = 0; field < RecordFieldCount; ++field) {
        qsizetype count = 0;
        // Once the groups run out, start is past the end, and each remaining field is finished
        // with no codes and still gets its separator.
        if (start <= text.size()) {
            const qsizetype end = text.indexOf(GroupSeparator, start);
            const QByteArrayView group = text.sliced(start, (end < 0 ? text.size() : end) - start);
            start = end < 0 ? text.size() + 1 : end + GroupSeparator.size();
            qsizetype from = 0;
            // An empty group gives an empty field rather than a single code.
            while (!group.isEmpty() && from <= group.size()) {
                qsizetype dash = group.indexOf('-', from);
                if (dash < 0)
                    dash = group.size();
                const QByteArrayView code = group.sliced(from, dash - from);
                from = dash + 1;
                // An empty code is a stray "-", no character: read as 0 it would shift every
                // character after it.
                if (trimmed(code).isEmpty())
                    continue;
                // A fractional code is rounded half to even; a value outside 0..255, a negative
                // one included, is dropped.
                const double value = roundHalfEven(leadingNumber(code));
                if (value >= 0 && value <= 255)
                    codes[count++] = static_cast<unsigned char>(value);
            }
        }
        finishField(field, codes, count);
    }
    char16_t *d = m_out.data();
    const qsizetype out = restoreGermanLettersInPlace(d, m_used);
    *guestLine = QString(reinterpret_cast<const QChar *>(d), out);
    return true;
}

bool decodeToGuestLine(QByteArrayView line, QStringView tarveloID, QString *guestLine,
                       QString *error)
{
    // Each call builds a fresh decoder; for many lines, one GuestLineDecoder reused keeps its
    // buffers.
    GuestLineDecoder decoder(tarveloID);
    if (decoder.decode(line, guestLine))
        return true;
    // The fast decode gives no reason, so the line is walked a second time only to word the
    // refusal.
    if (error)
        *error = GuestLineDecoder::reason(line);
    return false;
}

QString joinGuestLine(const RecordFields &fields)
{
    // Each field is followed by three dashes, so this reserves the exact length.
    qsizetype size = 0;
    for (const QString &field : fields)
        size += field.size() + 3;
    QString line;
    line.reserve(size);
    for (const QString &field : fields) {
        line += field;
        line += u"---"_s;
    }
    return line;
}

} // namespace coding
