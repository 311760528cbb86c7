#include "coding/RecordCoding.h"

#include "coding/TokenTable.h"

#include <QHash>

#include <vector>

namespace coding {

namespace {

// Every listed character lies below this code point.
constexpr char16_t CharacterLimit = 0x1F00;

struct CharacterMap {
    std::vector<const TokenEntry *> byCharacter = std::vector<const TokenEntry *>(CharacterLimit);

    const TokenEntry *find(QChar c) const
    {
        return c.unicode() < CharacterLimit ? byCharacter[c.unicode()] : nullptr;
    }
};

// The first entry of a character holds.
template <typename Entries> CharacterMap buildCharacterMap(const Entries &entries)
{
    CharacterMap map;
    for (const TokenEntry &entry : entries) {
        Q_ASSERT(entry.character < CharacterLimit);
        if (!map.byCharacter[entry.character])
            map.byCharacter[entry.character] = &entry;
    }
    return map;
}

const CharacterMap &encodingMap()
{
    static const CharacterMap map = buildCharacterMap(TokenTable);
    return map;
}

const CharacterMap &searchMap()
{
    static const CharacterMap map = buildCharacterMap(searchTable());
    return map;
}

quint32 tokenKey(QStringView text)
{
    quint32 key = 0;
    for (const QChar c : text)
        key = (key << 8) | quint32(c.unicode() & 0xFF);
    return key;
}

struct TokenLookup {
    QHash<quint32, char16_t> german;
    QHash<quint32, char16_t> special;
};

const TokenLookup &tokenLookup()
{
    static const TokenLookup lookup = [] {
        TokenLookup l;
        const std::span<const TokenEntry> decoding = decodingTable();
        for (std::size_t i = 0; i < decoding.size(); ++i) {
            const QString token = decoding[i].tokenView().toString();
            (i < GermanEntryCount ? l.german : l.special)
                .insert(tokenKey(token), decoding[i].character);
        }
        return l;
    }();
    return lookup;
}

bool isLowerAscii(QChar c)
{
    return c >= u'a' && c <= u'z';
}

bool isTokenDigit(QChar c)
{
    return c >= u'1' && c <= u'9';
}

// One left-to-right pass. Tokens never overlap one another and no replacement forms a new
// token, so this gives what replacing the tokens one after another in table order gives.
QString decodeTokens(QStringView text, bool german)
{
    const TokenLookup &lookup = tokenLookup();
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (i + 2 < n && isLowerAscii(text[i]) && isLowerAscii(text[i + 1])) {
            qsizetype length = 0;
            if (isTokenDigit(text[i + 2]))
                length = 3;
            else if (i + 3 < n && (text[i + 2] == u'x' || text[i + 2] == u'y') &&
                     isTokenDigit(text[i + 3]))
                length = 4;
            if (length > 0) {
                const quint32 key = tokenKey(text.mid(i, length));
                auto found = lookup.special.constFind(key);
                bool hit = found != lookup.special.constEnd();
                if (!hit && german) {
                    found = lookup.german.constFind(key);
                    hit = found != lookup.german.constEnd();
                }
                if (hit) {
                    out += QChar(found.value());
                    i += length;
                    continue;
                }
            }
        }
        out += text[i];
        ++i;
    }
    return out;
}

QString encodeWith(const CharacterMap &map, QStringView text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (const TokenEntry *entry = map.find(c))
            out += entry->tokenView();
        else
            out += c;
    }
    return out;
}

} // namespace

QString encodeFieldText(QStringView text)
{
    QString out = encodeWith(encodingMap(), text);
    if (out.isEmpty())
        out = EmptyFieldMarker.toString();
    return out;
}

QString decodeFieldText(QStringView text)
{
    QString out = decodeTokens(text, true);
    if (out == EmptyFieldMarker)
        out.clear();
    return out;
}

void EncodeRecordFields(RecordFields &fields)
{
    for (QString &field : fields)
        field = encodeFieldText(field);
}

void DecodeRecordFields(RecordFields &fields)
{
    for (QString &field : fields)
        field = decodeFieldText(field);
}

QString EncodeSearchText(QStringView text)
{
    return encodeWith(searchMap(), text);
}

QString decodeSearchTokens(QStringView line)
{
    return decodeTokens(line, false);
}

qsizetype restoreGermanLettersInPlace(char16_t *d, qsizetype n)
{
    // One pass: the four tokens never overlap and a letter put in never forms a token.
    qsizetype out = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (i + 2 < n && d[i + 2] == u'1') {
            const char16_t a = d[i];
            const char16_t b = d[i + 1];
            char16_t letter = 0;
            if (b == u'e')
                letter = a == u'u' ? u'\u00FC' : a == u'o' ? u'\u00F6' : a == u'a' ? u'\u00E4' : 0;
            else if (a == u's' && b == u's')
                letter = u'\u00DF';
            if (letter) {
                d[out++] = letter;
                i += 2;
                continue;
            }
        }
        d[out++] = d[i];
    }
    return out;
}

QString restoreGermanLetters(QString line)
{
    line.truncate(
        restoreGermanLettersInPlace(reinterpret_cast<char16_t *>(line.data()), line.size()));
    return line;
}

} // namespace coding
