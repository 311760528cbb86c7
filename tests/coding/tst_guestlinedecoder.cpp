// The one-pass guest line decoder against the decoder it replaced, which is kept here as the
// reference: the record split at "---" first, each group parsed, then each field restored in
// floating point. Both must give the same guest line, or the same reason, for every line.
#include "coding/FieldSeparators.h"
#include "coding/LeadingNumber.h"
#include "coding/RecordCoding.h"
#include "coding/Scrambling.h"
#include "coding/StoredRecord.h"
#include "platform/Cp1252.h"

#include <QRandomGenerator>
#include <QTest>
#include <QVarLengthArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace reference {

using coding::leadingNumber;
using coding::RecordFieldCount;
using coding::roundHalfEven;

// The only four bytes the reference trims; any other control byte at an end stays in the line and
// fails later as "kein Zeichencode".
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Strips blanks from both ends only, so a blank inside the line still reaches parseGroup and is
// refused there; the rows "blanks around" and "blank inside" rest on this.
QByteArrayView trimmed(QByteArrayView line)
{
    while (!line.isEmpty() && isBlank(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isBlank(line.back()))
        line.chop(1);
    return line;
}

// Turns one group such as "65-66-120" into the bytes 65, 66 and 120, clearing *out first so the
// same buffer serves every group. The loop runs one step past the end so that the last code is
// closed like one before a dash. An empty code, from a leading, doubled or trailing dash, gives
// "leerer Zeichencode". Any byte that is not a digit gives "kein Zeichencode". A fourth digit or a
// value above 255 gives the third reason, so "0065" fails although its value is 65.
bool parseGroup(QByteArrayView group, QVarLengthArray<char, 256> *out, QString *error)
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
        // Checked after every digit, so "256" fails at its 6 and "0065" at its fourth digit,
        // before the value could grow further.
        if (++digits > 3 || value > 255) {
            *error = u"Zeichencode größer als 255"_s;
            return false;
        }
    }
    return true;
}

// Trims the line, cuts it at each "---" and parses the pieces in order, handing onGroup the field
// index and bytes that stay valid only until the next piece is parsed. The count is checked before
// a piece is parsed, so an empty piece past the last field gives "mehr als ... Felder" rather than
// an empty code. Too few pieces are caught after the loop. An empty result means success; any
// other string is the reason.
template <typename OnGroup> QString walkGroups(QByteArrayView line, OnGroup &&onGroup)
{
    line = trimmed(line);
    if (line.isEmpty())
        return u"leere Zeile"_s;
    QVarLengthArray<char, 256> bytes;
    qsizetype start = 0;
    int group = 0;
    while (true) {
        // For "----" the first three dashes match, so the next piece starts with "-" and fails as
        // an empty code.
        const qsizetype end = line.indexOf(QByteArrayView("---"), start);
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
        start = end + 3;
    }
    if (group != RecordFieldCount)
        return u"%1 statt %2 Felder"_s.arg(group).arg(RecordFieldCount);
    return {};
}

// True when the tail value has a fractional part of exactly one half; this holds for negative
// values too, since -2.5 - floor(-2.5) = -2.5 + 3 = 0.5.
bool isHalfTail(double r)
{
    return r - std::floor(r) == 0.5;
}

// Truncates toward zero, then makes the remainder non-negative so every value lands in 0..255: -1
// gives 255, -105 gives 151 and 257 gives 1.
int wrapByte(double value)
{
    const long long v = static_cast<long long>(value);
    return int(((v % 256) + 256) % 256);
}

// Undoes the scrambling of one body code: stored code minus tail value plus position minus key. A
// half tail rounds up here because wrappedStoredLine rounds it down; every other value rounds half
// to even. Example, tail ".5", key 1, stored 49 at position 1: 49 - 0.5 + 1 - 1 = 48.5, ceil 49,
// the digit "1".
double clearValue(int body, double r, int position, int key)
{
    const double value = body - r + position - key;
    return isHalfTail(r) ? std::ceil(value) : roundHalfEven(value);
}

// stored is the body followed by the tail, which holds the last one or two clear characters as
// plain codes; a text of length L of at least 2 takes L + 2 bytes and its body alone rebuilds it.
// Fewer than two bytes yield nothing, as for an empty field that leaves no byte after its key.
// Exactly two bytes are a one-character field whose tail byte is the character itself, so 70, 65
// gives "A". Otherwise the tail's leading number is the r of every body byte.
void restore(QString *out, QByteArrayView stored, int key)
{
    const qsizetype n = stored.size();
    if (n < 2)
        return;
    if (n == 2) {
        out->append(platform::cp1252Char(static_cast<unsigned char>(stored[1])));
        return;
    }
    // The tail as text: "99" gives 99, "-3" gives -3, "a5" gives 0.
    const double r = leadingNumber(stored.last(2));
    for (qsizetype i = 0; i < n - 2; ++i) {
        const double v = clearValue(static_cast<unsigned char>(stored[i]), r, int(i + 1), key);
        out->append(platform::cp1252Char(static_cast<unsigned char>(wrapByte(v))));
    }
}

// Field 0 carries no key character; its key comes from the identifier through idKeyDigit. Every
// other field starts with its key character, and a first byte that is not a digit, as in the raw
// rows, is read as key 0.
void appendUnscrambled(QString *out, QByteArrayView scrambled, int code, QStringView tarveloID)
{
    if (code == 0) {
        restore(out, scrambled, coding::idKeyDigit(tarveloID));
        return;
    }
    if (scrambled.isEmpty())
        return;
    const char first = scrambled[0];
    restore(out, scrambled.sliced(1), first >= '0' && first <= '9' ? first - '0' : 0);
}

// Builds the guest line as each field's restored text followed by "---", so a decoded line ends
// with the separator, then hands it to restoreGermanLetters. On failure *guestLine is left as it
// was and *error gets the reason from walkGroups.
bool decodeToGuestLine(QByteArrayView line, QStringView tarveloID, QString *guestLine,
                       QString *error)
{
    QString out;
    const QString why = walkGroups(line, [&](int group, QByteArrayView bytes) {
        appendUnscrambled(&out, bytes, group, tarveloID);
        out += u"---"_s;
    });
    if (!why.isEmpty()) {
        *error = why;
        return false;
    }
    *guestLine = coding::restoreGermanLetters(std::move(out));
    return true;
}

} // namespace reference

namespace {

// The third character is the digit 7, which idKeyDigit makes the key of field 0 in every line
// built with this identifier.
const QString Id = u"KD7-0815"_s;

// Writes the codes as decimal numbers joined by single dashes, the form parseGroup reads: {65, 66}
// gives "65-66". Values are written as given, so the raw rows can hold codes the encoder never
// writes.
QByteArray codeList(const QList<int> &codes)
{
    QByteArray out;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (i > 0)
            out += '-';
        out += QByteArray::number(codes[i]);
    }
    return out;
}

// A stored line from raw scrambled groups: each group the codes of one field as stored.
QByteArray rawLine(const QList<QList<int>> &groups)
{
    QByteArray line;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (i > 0)
            line += "---";
        line += codeList(groups[i]);
    }
    return line;
}

// Fifteen one-code fields ("key digit only") after the given field 0 and 1.
QList<QList<int>> withFiller(QList<int> field0, QList<int> field1)
{
    // '5' is a key character with nothing after it, so every filler field decodes to empty text
    // and only the first two fields vary.
    QList<QList<int>> groups{std::move(field0), std::move(field1)};
    while (groups.size() < coding::RecordFieldCount)
        groups.append(QList<int>{'5'});
    return groups;
}

// Token-codes the fields, which turns empty ones into "xy", then builds the line with the given
// key in place of a drawn one. A record the encoder refuses gives an empty line, which
// damagedLines skips.
QByteArray storedLine(coding::RecordFields fields, int key)
{
    coding::EncodeRecordFields(fields);
    const coding::StoredRecordResult built =
        coding::buildStoredRecordLine(fields, Id, [key] { return key; });
    return built.line;
}

// The stored form earlier stations wrote for fields no key keeps within range: the codes wrapped
// around 256 with the drawn key. Such lines stay in the server's files and must still decode.
QByteArray wrappedStoredLine(coding::RecordFields fields, int key)
{
    coding::EncodeRecordFields(fields);
    QList<QList<int>> groups;
    for (int f = 0; f < coding::RecordFieldCount; ++f) {
        const QString &text = fields[f];
        // Field 0 takes the identifier's key and gets no key character, as appendUnscrambled
        // expects.
        const int k = f == 0 ? coding::idKeyDigit(Id) : key;
        QList<int> codes;
        if (f != 0)
            codes.append('0' + k);
        const double r = reference::leadingNumber(text.last(std::min<qsizetype>(2, text.size())));
        for (qsizetype i = 0; i < text.size(); ++i) {
            // The inverse of clearValue: code plus tail value minus position plus key. "BERG" with
            // key 3 and tail "RG" (r = 0) gives 66 + 0 - 1 + 3 = 68 for the B.
            const double v = platform::cp1252Code(text[i]) + r - double(i + 1) + k;
            // Half tails round down here and come back through the ceil in clearValue; wrapByte
            // keeps a result outside 0..255 as a byte where the encoder would refuse the field.
            codes.append(reference::wrapByte(
                reference::isHalfTail(r) ? std::floor(v) : reference::roundHalfEven(v)));
        }
        // The tail: the last two characters as plain codes, or the only one for a one-character
        // text.
        for (qsizetype i = std::max<qsizetype>(0, text.size() - 2); i < text.size(); ++i)
            codes.append(platform::cp1252Code(text[i]));
        groups.append(codes);
    }
    return rawLine(groups);
}

// Both members are compared, so agreeing on a reason counts as much as agreeing on a guest line.
struct Outcome {
    bool ok = false;
    QString text; // the guest line or the reason
};

// On failure the reason replaces the text, so two outcomes compare with a single check each.
Outcome oldOutcome(QByteArrayView line, QStringView id = Id)
{
    Outcome o;
    QString error;
    o.ok = reference::decodeToGuestLine(line, id, &o.text, &error);
    if (!o.ok)
        o.text = error;
    return o;
}

// On success the line is split into fields and joined again before comparing; a line that does not
// split into exactly the record's fields fails with a text the reference never gives, so every
// comparison against it fails.
Outcome newOutcome(QByteArrayView line, QStringView id = Id)
{
    Outcome o;
    QString error;
    o.ok = coding::decodeToGuestLine(line, id, &o.text, &error);
    if (!o.ok) {
        o.text = error;
        return o;
    }
    // A field that would merge with a separator holds its dashes as FieldDash: the line splits
    // into sixteen fields, which are the reference's fields as written.
    const std::optional<coding::RecordFields> fields = coding::splitGuestLineExactly(o.text);
    if (!fields)
        return {false, u"splits into other fields: "_s + o.text};
    o.text = coding::joinGuestLine(*fields);
    return o;
}

// One draw in eight is any byte 0..255, control bytes included, through cp1252Char; the rest come
// from the common letters.
QChar randomCp1252Char(QRandomGenerator &random)
{
    // Mostly what names, dates and towns hold, now and then any byte of the code page.
    static const QString common =
        u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-,;/äöüßÄÖÜşğıİçéèáÅØñ"_s;
    if (random.bounded(8) == 0)
        return platform::cp1252Char(static_cast<unsigned char>(random.bounded(256)));
    return common[random.bounded(int(common.size()))];
}

QString randomText(QRandomGenerator &random)
{
    // One text in six is 0 to 2 characters long, which reaches the empty, one-character and
    // two-character cases of restore; the others are 0 to 39.
    const int length = random.bounded(6) == 0 ? random.bounded(3) : random.bounded(40);
    QString text;
    for (int i = 0; i < length; ++i)
        text += randomCp1252Char(random);
    // Tails that round on a half or carry a sign or a point.
    static const QStringList tails = {u".5"_s, u"-3"_s,  u" 7"_s,  u".7"_s, u"+4"_s, u"a5"_s,
                                      u"5."_s, u"\t2"_s, u"\n9"_s, u"-."_s, u"99"_s};
    // One text in five ends with one of the tails above.
    if (random.bounded(5) == 0)
        text += tails[random.bounded(int(tails.size()))];
    return text;
}

} // namespace

class tst_GuestLineDecoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tailInTenthsIsTheLeadingNumber();
    void sameAsBefore_data();
    void sameAsBefore();
    void generatedRecords();
    void generatedRawLines();
    void damagedLines();
    void decoderKeepsNothingBetweenLines();
};

// Runs all 65536 two-byte tails: tailTenths must equal ten times leadingNumber, rounded, so ".5"
// gives 5, "-3" gives -30 and "a5" gives 0.
void tst_GuestLineDecoder::tailInTenthsIsTheLeadingNumber()
{
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const char tail[2] = {char(a), char(b)};
            const double expected = coding::leadingNumber(QByteArrayView(tail, 2)) * 10;
            const int got =
                coding::tailTenths(static_cast<unsigned char>(a), static_cast<unsigned char>(b));
            if (double(got) != std::round(expected))
                QFAIL(qPrintable(
                    u"tail %1 %2: %3 instead of %4"_s.arg(a).arg(b).arg(got).arg(expected)));
        }
    }
}

// Rows built by the encoder, rows of raw codes, identifiers other than the one the line was built
// with, and malformed lines for each reason the reference gives.
void tst_GuestLineDecoder::sameAsBefore_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("id");

    // Sets only the listed fields; the others stay empty and become "xy" when storedLine encodes
    // them.
    auto fields = [](std::initializer_list<std::pair<int, QString>> set) {
        coding::RecordFields f;
        for (const auto &[i, text] : set)
            f[i] = text;
        return f;
    };
    // Tokens: special letters become their tokens, German letters "ue1" and the like.
    QTest::newRow("tokens") << storedLine(fields({{0, u"ŞaGöxy01021990İz47DdKe"_s},
                                                  {1, u"Şahin"_s},
                                                  {2, u"Gökçe Müller-Weiß"_s},
                                                  {5, u"01.02.1990"_s},
                                                  {8, u"İzmir"_s}}),
                                          4)
                            << Id;
    QTest::newRow("empty fields") << storedLine({}, 2) << Id;
    QTest::newRow("one-character fields")
        << storedLine(fields({{0, u"A"_s}, {1, u"B"_s}, {2, u"ß"_s}, {3, u"7"_s}, {4, u"-"_s}}), 5)
        << Id;
    QTest::newRow("two-character fields")
        << storedLine(fields({{1, u"Li"_s}, {2, u".5"_s}, {3, u"-3"_s}}), 9) << Id;
    QTest::newRow(".5 tails")
        << storedLine(fields({{1, u"Berg.5"_s}, {2, u"x.5"_s}, {5, u"01.02.1990.5"_s}}), 1) << Id;
    QTest::newRow("signed and blank tails") << storedLine(fields({{1, u"Kaya-3"_s},
                                                                  {2, u"Anna 7"_s},
                                                                  {6, u"Bonn+4"_s},
                                                                  {7, u"Ort\t2"_s},
                                                                  {8, u"Stadt.7"_s},
                                                                  {9, u"Weg5."_s}}),
                                                          6)
                                            << Id;
    // High codes with a low tail and low codes with a high tail leave 0..255 for every key:
    // the codes wrap around and must come back.
    QTest::newRow("wrapped codes high")
        << wrappedStoredLine(fields({{1, u"ÿÿÿÿÿÿ-9"_s}, {2, u"þÿý-9"_s}}), 9) << Id;
    QTest::newRow("wrapped codes low")
        << wrappedStoredLine(fields({{1, QString(6, QChar(1)) + u"99"_s},
                                     {2, u"\x02\x03"
                                         "99"_s}}),
                             1)
        << Id;
    // Field 0 uses key 7 from Id: the body code 0 with tail "99" at position 1 gives 0 - 99 + 1 -
    // 7 = -105, wrapped to 151. Field 1 with key 9 gives 0 - 99 + 1 - 9 = -107, wrapped to 149.
    QTest::newRow("raw wrap below zero")
        << rawLine(withFiller({0, 1, 2, '9', '9'}, {'9', 0, 1, '9', '9'})) << Id;
    // 'x' is no digit, so field 1 is read with key 0; field 0's tail "ab" gives r = 0, so its
    // first code comes back as 65 + 1 - 7 = 59.
    QTest::newRow("raw key that is no digit")
        << rawLine(withFiller({65, 66, 'a', 'b'}, {'x', 200, 201, '0', '7'})) << Id;
    // The line is built with Id but decoded with an identifier whose key is 0 ("x" is no digit,
    // "K" is too short), so field 0 comes back garbled, and both decoders must garble it alike.
    QTest::newRow("id key from a letter") << storedLine(fields({{0, u"ABC"_s}}), 3) << u"KDx-1"_s;
    QTest::newRow("short id") << storedLine(fields({{0, u"ABC"_s}}), 3) << u"K"_s;
    QTest::newRow("blanks around") << " \t" + storedLine(fields({{1, u"Berg"_s}}), 3) + " \r\n"
                                   << Id;

    // Malformed lines: the same reason as before.
    const QByteArray good = storedLine(fields({{1, u"Berg"_s}}), 3);
    QTest::newRow("empty") << QByteArray() << Id;
    QTest::newRow("blanks only") << " \r\n\t"_ba << Id;
    // Cuts off the last separator and the field after it: one field too few.
    QTest::newRow("fifteen fields") << good.left(good.lastIndexOf("---")) << Id;
    QTest::newRow("seventeen fields") << good + "---65" << Id;
    // The empty piece after the added separator counts as one field too many, since the count is
    // checked before parsing.
    QTest::newRow("trailing separator") << good + "---" << Id;
    // Field 0 becomes the empty piece before the separator, an empty code.
    QTest::newRow("leading separator") << "---" + good << Id;
    QTest::newRow("four dashes") << QByteArray(good).replace("---", "----") << Id;
    // Field 0 of these lines is the coded "xy" with several codes, so the first dash lies inside
    // it and the doubled dash leaves an empty code in field 0.
    QTest::newRow("double dash") << QByteArray(good).replace(good.indexOf('-'), 1, "--") << Id;
    QTest::newRow("trailing dash") << good + '-' << Id;
    // mid from the first dash keeps the rest of the line, so the new code replaces field 0's first
    // code.
    QTest::newRow("code above 255") << "256" + good.mid(good.indexOf('-')) << Id;
    QTest::newRow("four digits") << "0065" + good.mid(good.indexOf('-')) << Id;
    QTest::newRow("letter") << "6a" + good.mid(good.indexOf('-')) << Id;
    QTest::newRow("blank inside") << QByteArray(good).insert(good.size() / 2, ' ') << Id;
    // An error page holds no separator, so the whole text is field 0 and fails at its first byte.
    QTest::newRow("html") << "<html><body>File Not Found</body></html>"_ba << Id;
}

// Beyond matching the reference, a decoded line must end with the separator and a refusal must
// carry a reason.
void tst_GuestLineDecoder::sameAsBefore()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, id);
    const Outcome before = oldOutcome(line, id);
    const Outcome now = newOutcome(line, id);
    QCOMPARE(now.ok, before.ok);
    QCOMPARE(now.text, before.text);
    if (now.ok)
        QVERIFY(now.text.endsWith(u"---"_s));
    else
        QVERIFY(!now.text.isEmpty());
}

// The fixed seed makes every run check the same records. A quarter of the fields are empty; the
// loop stops at 19000 storable records or 200000 tries, and the last check fails if too few were
// storable. The reference must accept every line the encoder builds.
void tst_GuestLineDecoder::generatedRecords()
{
    // Records too long for the coding are refused by the encoder; 19000 that it stores are
    // compared.
    QRandomGenerator random(17);
    int decoded = 0;
    for (int n = 0; n < 200000 && decoded < 19000; ++n) {
        coding::RecordFields fields;
        for (QString &field : fields)
            field = random.bounded(4) == 0 ? QString() : randomText(random);
        coding::EncodeRecordFields(fields);
        const int key = random.bounded(1, 10);
        const coding::StoredRecordResult built =
            coding::buildStoredRecordLine(fields, Id, [key] { return key; });
        if (!built.ok())
            continue;
        const Outcome before = oldOutcome(built.line);
        const Outcome now = newOutcome(built.line);
        QVERIFY(before.ok);
        if (now.ok != before.ok || now.text != before.text)
            QFAIL(qPrintable(u"record %1 (%2): %3 instead of %4"_s.arg(n).arg(
                QString::fromLatin1(built.line), now.text, before.text)));
        ++decoded;
    }
    QCOMPARE(decoded, 19000);
}

// Each group holds 1 to 30 random codes, or 1 to 3 in a quarter of the groups, so no code is empty
// and the reference accepts every line; a random first byte is seldom a digit and then means key
// 0. Half the lines use "AB" plus one printable ASCII character as identifier, whose last
// character decides field 0's key.
void tst_GuestLineDecoder::generatedRawLines()
{
    // Any bytes as scrambled fields, not only what the encoder writes: every key character,
    // every tail and every wrap.
    QRandomGenerator random(1717);
    for (int n = 0; n < 20000; ++n) {
        QList<QList<int>> groups;
        for (int g = 0; g < coding::RecordFieldCount; ++g) {
            QList<int> codes;
            const int size = 1 + (random.bounded(4) == 0 ? random.bounded(3) : random.bounded(30));
            for (int i = 0; i < size; ++i)
                codes.append(random.bounded(256));
            groups.append(codes);
        }
        const QByteArray line = rawLine(groups);
        const QString id = random.bounded(2) ? Id : u"AB%1"_s.arg(QChar(random.bounded(32, 127)));
        const Outcome before = oldOutcome(line, id);
        const Outcome now = newOutcome(line, id);
        QVERIFY(before.ok);
        if (now.ok != before.ok || now.text != before.text)
            QFAIL(qPrintable(u"line %1: %2 instead of %3"_s.arg(n).arg(now.text, before.text)));
    }
}

void tst_GuestLineDecoder::damagedLines()
{
    // Sound lines with one byte changed, dropped or put in: both decoders agree on every one.
    QRandomGenerator random(4711);
    // Four dashes make damaged separators frequent; blanks, CR and LF test trimming when they land
    // at an end. sizeof minus one leaves out the closing NUL byte.
    static const char replacements[] = "0123456789---- <>x\r\n%";
    int refused = 0;
    for (int n = 0; n < 5000; ++n) {
        coding::RecordFields fields;
        for (QString &field : fields)
            field = randomText(random);
        QByteArray line = storedLine(fields, random.bounded(1, 10));
        if (line.isEmpty())
            continue; // not storable: nothing to damage
        const qsizetype at = random.bounded(int(line.size()));
        const char c = replacements[random.bounded(int(sizeof replacements) - 1)];
        switch (random.bounded(3)) {
        case 0:
            line[at] = c;
            break;
        case 1:
            line.remove(at, 1);
            break;
        default:
            line.insert(at, c);
            break;
        }
        const Outcome before = oldOutcome(line);
        const Outcome now = newOutcome(line);
        // The final check wants more than 500 of the 5000 lines refused, so the reasons are
        // compared and not only decoded lines.
        refused += before.ok ? 0 : 1;
        if (now.ok != before.ok || now.text != before.text)
            QFAIL(qPrintable(
                u"%1: %2 instead of %3"_s.arg(QString::fromLatin1(line), now.text, before.text)));
    }
    QVERIFY(refused > 500);
}

// One decoder object decodes the three lines in turn, and each result must equal what the
// reference gives for that line alone.
void tst_GuestLineDecoder::decoderKeepsNothingBetweenLines()
{
    // A long line, a refused one, then a short one: the buffers carry nothing over.
    coding::RecordFields longFields;
    for (QString &field : longFields)
        field = QString(120, u'W');
    coding::RecordFields shortFields;
    shortFields[1] = u"Li"_s;
    // Too long for today's coding; earlier stations stored such fields wrapped.
    const QByteArray longLine = wrappedStoredLine(longFields, 3);
    const QByteArray shortLine = storedLine(shortFields, 3);
    coding::GuestLineDecoder decoder(Id);
    QString line;
    QVERIFY(decoder.decode(longLine, &line));
    QCOMPARE(line, oldOutcome(longLine).text);
    // The first half of the long line ends in "x", which is no code, so it is refused; the short
    // line after it must show nothing of either earlier line.
    QVERIFY(!decoder.decode(longLine.left(longLine.size() / 2) + "x", &line));
    QVERIFY(decoder.decode(shortLine, &line));
    QCOMPARE(line, oldOutcome(shortLine).text);
}

QTEST_APPLESS_MAIN(tst_GuestLineDecoder)
#include "tst_guestlinedecoder.moc"
