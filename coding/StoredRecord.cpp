#include "coding/StoredRecord.h"

#include "coding/Scrambling.h"

#include <QVarLengthArray>

using namespace Qt::StringLiterals;

namespace coding {

namespace {

constexpr QByteArrayView GroupSeparator = "---";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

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
        if (group >= RecordFieldCount)
            return u"mehr als %1 Felder"_s.arg(RecordFieldCount);
        QString why;
        if (!parseGroup(part, &bytes, &why))
            return u"Feld %1: %2"_s.arg(group).arg(why);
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
        const ScrambleResult field =
            ScrambleField(codedFields[i], i, tarveloID, drawKey ? drawKey() : drawKeyDigit());
        if (!field.ok()) {
            result.error = field.error;
            result.failedField = i;
            result.line.clear();
            result.idCodeList.clear();
            return result;
        }
        const QByteArray list = codeList(field.codes);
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

bool decodeToGuestLine(QByteArrayView line, QStringView tarveloID, QString *guestLine,
                       QString *error)
{
    QString out;
    out.reserve(line.size() / 3 + 64);
    const QString why = walkGroups(line, [&](int group, QByteArrayView bytes) {
        appendUnscrambled(&out, bytes, group, tarveloID);
        out += u"---"_s;
    });
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    *guestLine = restoreGermanLetters(std::move(out));
    return true;
}

QString joinGuestLine(const RecordFields &fields)
{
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
