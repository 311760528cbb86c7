#include "coding/Scrambling.h"

#include "coding/LeadingNumber.h"
#include "coding/RecordCoding.h"
#include "platform/Cp1252.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace coding {

namespace {

bool isHalfTail(double r)
{
    return r - std::floor(r) == 0.5;
}

// The body code before it is made a byte. A tail value of x.5 would make the rounding lose
// every odd code, so such a tail rounds down here and up on the way back.
double bodyValue(int clear, double r, int position, int key)
{
    const double value = clear + r - position + key;
    return isHalfTail(r) ? std::floor(value) : roundHalfEven(value);
}

// Where the body codes of a key leave 1..255: below, above, or not at all. A code 0 would end
// the text for a reader that takes the codes as characters.
enum class Fit { Fits, Below, Above };

Fit fitWithKey(const QVarLengthArray<int, 64> &codes, double r, int key)
{
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const double v = bodyValue(codes[i], r, int(i + 1), key);
        if (v < 1)
            return Fit::Below;
        if (v > 255)
            return Fit::Above;
    }
    return Fit::Fits;
}

bool anyBelow(const QVarLengthArray<int, 64> &codes, double r, int key)
{
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (bodyValue(codes[i], r, int(i + 1), key) < 1)
            return true;
    }
    return false;
}

// The text's ANSI codes; false with the place of the first character the code page lacks.
bool ansiCodes(QStringView text, QVarLengthArray<int, 64> *codes, qsizetype *unholdable = nullptr)
{
    codes->reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int code = platform::cp1252Code(text[i]);
        if (code < 0) {
            if (unholdable)
                *unholdable = i;
            return false;
        }
        codes->append(code);
    }
    return true;
}

// The number the field's last two characters make, which every code of the field depends on.
double trailingNumber(QStringView text)
{
    return leadingNumber(text.last(std::min<qsizetype>(2, text.size())));
}

bool fitsSomeKey(QStringView coded)
{
    QVarLengthArray<int, 64> codes;
    if (!ansiCodes(coded, &codes))
        return false;
    if (codes.isEmpty())
        return true;
    const double r = trailingNumber(coded);
    for (int key = 1; key <= 9; ++key) {
        if (fitWithKey(codes, r, key) == Fit::Fits)
            return true;
    }
    return false;
}

// The field as written in ordinary case ("Grüner Weg 40"): the coding keeps small umlauts and ß
// as plain letters, while a capital Ü stays one high character before the number.
QString ordinaryCase(QStringView clear)
{
    QString text = clear.toString().toLower();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i == 0 || text[i - 1] == u' ' || text[i - 1] == u'-')
            text[i] = text[i].toUpper();
    }
    return text;
}

// A field whose codes leave 1..255 for every key cannot be stored: peers that decode the codes
// as they stand would lose characters, and a code 0 would end the text line. Above 255, the
// staff learn the ways that store it: the number in its own field always does; ordinary case is
// offered only where it does too.
QString outOfRangeMessage(int fieldIndex, Fit fit, QStringView coded)
{
    const QString name = fieldCaption(fieldIndex);
    if (fit == Fit::Below)
        return u"%1 zu lang: das Feld lässt sich so nicht speichern. Bitte kürzen."_s.arg(name);
    QString number;
    switch (fieldIndex) {
    case RecordField::Street:
        number = u"die Hausnummer in \u201EHausnr.\u201C eintragen"_s;
        break;
    case RecordField::Town:
        number = u"den Ort ohne die Zahl eintragen (die Postleitzahl gehört in \u201EPLZ\u201C)"_s;
        break;
    default:
        number = u"die Zahl am Ende weglassen"_s;
        break;
    }
    QString mend = u"Bitte "_s + number;
    const QString clear = decodeFieldText(coded);
    const QString ordinary = ordinaryCase(clear);
    if (ordinary != clear && fitsSomeKey(encodeFieldText(ordinary)))
        mend += u" oder in normaler Schreibweise statt in Großbuchstaben schreiben: "
                u"\u201E%1\u201C"_s.arg(ordinary);
    return u"%1 lässt sich so nicht speichern: die Zeichen passen nicht zur Zahl am Ende. %2."_s
        .arg(name, mend);
}

QString unholdableMessage(QStringView text, qsizetype at)
{
    const char32_t codePoint =
        text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()
            ? QChar::surrogateToUcs4(text[at], text[at + 1])
            : char32_t(text[at].unicode());
    return u"Das Zeichen \u201E%1\u201C (U+%2) kann nicht gespeichert werden. "
           u"Bitte ersetzen Sie es durch ein anderes Zeichen."_s.arg(
               QString::fromUcs4(&codePoint, 1),
               QString::number(quint32(codePoint), 16).toUpper().rightJustified(4, u'0'));
}

void restore(QString *out, QByteArrayView stored, int key)
{
    const qsizetype at = out->size();
    out->resize(at + std::max<qsizetype>(0, stored.size() - 2) + 1);
    const qsizetype written =
        restoreFieldCodes(reinterpret_cast<const unsigned char *>(stored.data()), stored.size(),
                          key, reinterpret_cast<char16_t *>(out->data() + at));
    out->resize(at + written);
}

} // namespace

const std::array<char16_t, 256> &cp1252Characters()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int code = 0; code < 256; ++code)
            t[std::size_t(code)] = platform::cp1252Char(static_cast<unsigned char>(code)).unicode();
        return t;
    }();
    return table;
}

int tailTenths(unsigned char first, unsigned char second)
{
    // The leading-number rule over two characters, kept whole by counting in tenths: blanks
    // are skipped, then a sign or a point may stand before the one digit left.
    const auto digit = [](unsigned char c) { return c >= '0' && c <= '9' ? int(c - '0') : -1; };
    const int a = digit(first);
    const int b = digit(second);
    if (a >= 0)
        return b >= 0 ? (a * 10 + b) * 10 : a * 10;
    if (b < 0)
        return 0;
    switch (first) {
    case ' ':
    case '\t':
    case '\n':
    case '+':
        return b * 10;
    case '-':
        return -b * 10;
    case '.':
        return b;
    default:
        return 0;
    }
}

qsizetype restoreFieldCodes(const unsigned char *stored, qsizetype size, int key, char16_t *out)
{
    static const std::array<char16_t, 256> &chars = cp1252Characters();
    if (size < 2)
        return 0;
    if (size == 2) {
        // A field of one character: its tail is the character itself.
        out[0] = chars[stored[1]];
        return 1;
    }
    // clear = body - tail + position - key, rounded to the nearest whole number; a tail that
    // ends in .5 rounds up, which in tenths is the same floor((t + 5) / 10). No other tail can
    // fall on a half, so no tie is ever left to break. Only the byte of the result counts, so
    // 256 whole numbers more keep the division on positive numbers without changing it.
    const int tail = tailTenths(stored[size - 2], stored[size - 1]);
    const int base = (1 - key) * 10 - tail + 5 + 2560 * 10;
    const qsizetype bodySize = size - 2;
    for (qsizetype i = 0; i < bodySize; ++i) {
        const unsigned tenths = unsigned((int(stored[i]) + int(i)) * 10 + base);
        out[i] = chars[(tenths / 10u) & 0xFFu];
    }
    return bodySize;
}

QString fieldCaption(int fieldIndex)
{
    static constexpr std::array<QStringView, 16> names = {u"IdCode",
                                                          u"Familienname",
                                                          u"Vorname/n",
                                                          u"Geburtsname",
                                                          u"Spitzname / Aliasname",
                                                          u"Geburtsdatum",
                                                          u"Geburtsort",
                                                          u"PLZ",
                                                          u"Wohnort",
                                                          u"Strasse",
                                                          u"Lieblingsgetränk / Vorlieben",
                                                          u"Hausnr.",
                                                          u"Dokument",
                                                          u"Feld 13",
                                                          u"Feld 14",
                                                          u"Datensatzkennung"};
    if (fieldIndex < 0 || fieldIndex >= int(names.size()))
        return u"Feld %1"_s.arg(fieldIndex);
    return names[std::size_t(fieldIndex)].toString();
}

int idKeyDigit(QStringView tarveloID)
{
    if (tarveloID.size() < 3)
        return 0;
    return int(leadingNumber(tarveloID.mid(2, 1)));
}

int drawKeyDigit()
{
    return int(QRandomGenerator::global()->bounded(1, 10));
}

ScrambleResult ScrambleField(QStringView clearText, int fieldIndex, QStringView tarveloID,
                             int drawnKey)
{
    ScrambleResult result;
    QVarLengthArray<int, 64> codes;
    if (qsizetype unholdable = 0; !ansiCodes(clearText, &codes, &unholdable)) {
        result.error = unholdableMessage(clearText, unholdable);
        return result;
    }
    const double r = trailingNumber(clearText);

    const bool idField = fieldIndex == 0;
    int key = 0;
    Fit fit = Fit::Fits;
    if (idField) {
        key = idKeyDigit(tarveloID);
        fit = fitWithKey(codes, r, key);
    } else {
        const int first = ((drawnKey - 1) % 9 + 9) % 9 + 1;
        for (int step = 0; step < 9; ++step) {
            key = (first - 1 + step) % 9 + 1;
            fit = fitWithKey(codes, r, key);
            if (fit == Fit::Fits)
                break;
        }
        // A code below 1 with the smallest key comes of the field's length; otherwise only
        // high characters before a large number at the end push the codes beyond 255.
        if (fit != Fit::Fits)
            fit = anyBelow(codes, r, 1) ? Fit::Below : Fit::Above;
    }
    if (fit != Fit::Fits) {
        result.error = outOfRangeMessage(fieldIndex, fit, clearText);
        result.outOfRange = true;
        return result;
    }

    QByteArray &out = result.codes;
    out.reserve(codes.size() + 3);
    if (!idField)
        out += char('0' + key);
    for (qsizetype i = 0; i < codes.size(); ++i)
        out += char(int(bodyValue(codes[i], r, int(i + 1), key)));
    for (qsizetype i = std::max<qsizetype>(0, codes.size() - 2); i < codes.size(); ++i)
        out += char(codes[i]);
    return result;
}

ScrambleResult ScrambleField(QStringView clearText, int fieldIndex, QStringView tarveloID)
{
    return ScrambleField(clearText, fieldIndex, tarveloID, drawKeyDigit());
}

QString UnscrambleField(QByteArrayView scrambled, int code, QStringView tarveloID)
{
    QString out;
    appendUnscrambled(&out, scrambled, code, tarveloID);
    return out;
}

void appendUnscrambled(QString *out, QByteArrayView scrambled, int code, QStringView tarveloID)
{
    if (code == 0) {
        restore(out, scrambled, idKeyDigit(tarveloID));
        return;
    }
    const bool known = (code > 0 && code < 25) || code == OasisPasswordCode ||
                       code == OasisUserCode || code == SettingsPasswordCode;
    if (!known || scrambled.isEmpty())
        return;
    const char first = scrambled[0];
    const int key = first >= '0' && first <= '9' ? first - '0' : 0;
    restore(out, scrambled.sliced(1), key);
}

QByteArray codeList(QByteArrayView scrambled)
{
    QByteArray out;
    out.reserve(scrambled.size() * 4);
    for (qsizetype i = 0; i < scrambled.size(); ++i) {
        if (i > 0)
            out += '-';
        out += QByteArray::number(static_cast<unsigned char>(scrambled[i]));
    }
    return out;
}

CredentialResult DecodeStoredCredential(QStringView stored, int code)
{
    CredentialResult result;
    if (stored.isEmpty())
        return result;
    QByteArray scrambled;
    for (const QStringView element : stored.split(u'-')) {
        const double value = roundHalfEven(leadingNumber(element));
        if (!(value >= 0 && value <= 255)) {
            result.error = u"Die gespeicherten Zugangsdaten sind beschädigt "
                           u"(\u201E%1\u201C ist kein Zeichencode)."_s.arg(element);
            return result;
        }
        scrambled += char(int(value));
    }
    result.text = UnscrambleField(scrambled, code, {});
    return result;
}

} // namespace coding
