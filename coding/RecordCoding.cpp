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

// A capital and its small letter share one token; the token alone cannot tell them apart.
struct CasedPair {
    char16_t upper = 0;
    char16_t lower = 0;
};

struct TokenLookup {
    QHash<quint32, char16_t> german;
    QHash<quint32, char16_t> special;
    QHash<quint32, CasedPair> cased; // tokens shared by a capital and a small letter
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
        // Every character the table lists for a token, the decoding's choice among them aside.
        for (const TokenEntry &e : TokenTable) {
            const QString token = e.tokenView().toString();
            if (token.size() < 3 || e.character == 0x00DF || e.character == 0x00FC ||
                e.character == 0x00F6 || e.character == 0x00E4)
                continue;
            CasedPair &pair = l.cased[tokenKey(token)];
            const QChar c(e.character);
            if (c.isUpper() && pair.upper == 0)
                pair.upper = e.character;
            else if (c.isLower() && pair.lower == 0)
                pair.lower = e.character;
        }
        l.cased.removeIf([](const auto &it) { return !it.value().upper || !it.value().lower; });
        return l;
    }();
    return lookup;
}

bool wordBoundary(QChar c)
{
    return c == u' ' || c == u'-' || c == u'\r' || c == u'\n';
}

// Whether a shared token stands for the capital: at the start of a word (the tidying writes
// names and places so), or inside a word written in capitals only. `before` is what is decoded
// so far, `after` the coded text behind the token.
bool capitalInContext(QStringView before, QStringView after)
{
    if (before.isEmpty() || wordBoundary(before.back()))
        return true;
    int cased = 0;
    for (qsizetype i = before.size() - 1; i >= 0 && !wordBoundary(before[i]); --i) {
        if (before[i].isLower())
            return false;
        cased += before[i].isUpper() ? 1 : 0;
    }
    // Behind the token: tokens are small ASCII letters with a digit and say nothing of case.
    for (qsizetype i = 0; i < after.size() && !wordBoundary(after[i]); ++i) {
        if (i + 2 < after.size() && after[i].isLower() && after[i + 1].isLower() &&
            (after[i + 2].isDigit() || after[i + 2] == u'x' || after[i + 2] == u'y'))
            break;
        if (after[i].isLower())
            return false;
        cased += after[i].isUpper() ? 1 : 0;
    }
    return cased >= 2;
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
                    char16_t c = found.value();
                    if (const auto pair = lookup.cased.constFind(key);
                        pair != lookup.cased.constEnd())
                        c = capitalInContext(out, text.mid(i + length)) ? pair->upper : pair->lower;
                    out += QChar(c);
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
