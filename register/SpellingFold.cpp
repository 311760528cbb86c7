/*
 * Builds a byte string that compares names by sound rather than by spelling. Each UTF-16 unit of
 * the text is copied as it is (ASCII non-letters), taken as a special letter's token and replaced
 * by that letter's folded form, or folded through a per-character table. The table is built once
 * from foldCharacter for code points below TableLimit, and larger code points are folded when they
 * occur. The `put` helper then drops an "e" that follows a, o or u in the output. Both tables are
 * built on the first call to tables() and shared by every later call.
 */
#include "register/SpellingFold.h"

#include "coding/FieldSeparators.h"
#include "coding/TokenTable.h"

#include <QChar>

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <unordered_map>

namespace guestregister {

namespace {

// Characters below this get their folded form from a table; every token letter lies below.
constexpr char32_t TableLimit = 0x2000;

// Holds the folded bytes of one character: up to four bytes of UTF-8, or a short ASCII spelling
// such as "ss". A size of 0 means the character folds to nothing.
struct Folded {
    std::array<char, 4> bytes{};
    unsigned char size = 0;
};

// Writes at `f.size`; callers pass an empty Folded, so the four bytes of one code point always
// fit.
void putUtf8(Folded &f, char32_t cp)
{
    char *o = f.bytes.data() + f.size;
    if (cp < 0x80) {
        *o++ = char(cp);
    } else if (cp < 0x800) {
        *o++ = char(0xC0 | (cp >> 6));
        *o++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = char(0xE0 | (cp >> 12));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
    } else {
        *o++ = char(0xF0 | (cp >> 18));
        *o++ = char(0x80 | ((cp >> 12) & 0x3F));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
    }
    f.size = static_cast<unsigned char>(o - f.bytes.data());
}

// Copies a NUL-terminated text; the texts passed here are at most two characters long.
Folded ascii(const char *text)
{
    Folded f;
    for (; *text; ++text)
        f.bytes[f.size++] = *text;
    return f;
}

// Letters whose mark is no part of a canonical decomposition.
Folded strokeLetter(char32_t cp)
{
    switch (cp) {
    case 0x00DF: // ß
    case 0x1E9E: // ẞ
        return ascii("ss");
    case 0x00C6: // Æ
    case 0x00E6:
        return ascii("ae");
    case 0x0152: // Œ
    case 0x0153:
        return ascii("oe");
    case 0x00D8: // Ø
    case 0x00F8:
        return ascii("o");
    case 0x0131: // ı
        return ascii("i");
    case 0x0141: // Ł
    case 0x0142:
    case 0x013F: // Ŀ
    case 0x0140:
        return ascii("l");
    case 0x0110: // Đ
    case 0x0111:
        return ascii("d");
    case 0x0126: // Ħ
    case 0x0127:
        return ascii("h");
    case 0x0166: // Ŧ
    case 0x0167:
        return ascii("t");
    case 0x0138: // ĸ
        return ascii("k");
    default:
        // An empty result (size 0) tells foldCharacter that no stroke letter matched.
        return {};
    }
}

Folded foldCharacter(char32_t cp)
{
    // ASCII is lowered here; for example, 'M' gives "m" and '7' gives "7".
    if (cp < 0x80)
        return ascii(std::array<char, 2>{char(cp >= 'A' && cp <= 'Z' ? cp + 0x20 : cp), 0}.data());
    if (cp == coding::FieldDash)
        return ascii("-");
    // These are tested before decomposition, since their marks have none.
    if (Folded f = strokeLetter(cp); f.size > 0)
        return f;
    // Combining marks of a text typed in decomposed form fall away with their letter's mark.
    if (cp >= 0x0300 && cp <= 0x036F)
        return {};
    // Only the first part of the decomposition counts. For example, é (U+00E9) becomes e plus
    // U+0301, which gives "e", and ǖ becomes ü plus a macron, which folds again down to "u". `base
    // != cp` stops a recursion on itself, and an ASCII non-letter base falls through to case
    // folding.
    if (QChar::decompositionTag(cp) == QChar::Canonical) {
        const QString parts = QChar::decomposition(cp);
        const char32_t base = parts.at(0).unicode();
        if (base < 0x80 && QChar::isLetter(base))
            return foldCharacter(base);
        if (base >= 0x80 && !QChar::isSurrogate(base) && base != cp)
            return foldCharacter(base);
    }
    Folded f;
    // A lone surrogate half is written as it stands; any other character is case-folded and
    // written as UTF-8.
    putUtf8(f, QChar::isSurrogate(cp) ? cp : QChar::toCaseFolded(cp));
    return f;
}

struct Tables {
    std::array<Folded, TableLimit> characters;
    // The special letters' tokens ("ss2", "aax1") by their lower-case letters.
    std::unordered_map<std::uint32_t, Folded> tokens;
};

std::uint32_t tokenKey(const char *token, int length)
{
    // Packs the token's bytes, first byte highest, into one number; "ss2" gives 0x737332. Four
    // bytes at most fit.
    std::uint32_t key = 0;
    for (int i = 0; i < length; ++i)
        key = (key << 8) | static_cast<unsigned char>(token[i]);
    return key;
}

const Tables &tables()
{
    static const Tables t = [] {
        Tables built;
        for (char32_t cp = 0; cp < TableLimit; ++cp)
            built.characters[cp] = foldCharacter(cp);
        const std::span<const coding::TokenEntry> decoding = coding::decodingTable();
        // Only entries from GermanEntryCount on are indexed. Each maps its token to the table's
        // folded form of its character, so `entry.character` must lie below TableLimit.
        for (std::size_t i = coding::GermanEntryCount; i < decoding.size(); ++i) {
            const coding::TokenEntry &entry = decoding[i];
            built.tokens.emplace(tokenKey(entry.token, int(std::strlen(entry.token))),
                                 built.characters[entry.character]);
        }
        return built;
    }();
    return t;
}

char lowerAscii(char16_t u)
{
    return char(u >= u'A' && u <= u'Z' ? u + 0x20 : u);
}

bool isTokenDigit(char16_t u)
{
    return u >= u'1' && u <= u'9';
}

// The length of a special letter's token at p[i] (3 or 4), or 0. Tokens start with a doubled
// letter, which ordinary text seldom has before a digit: the table is asked only then.
int tokenAt(const char16_t *p, qsizetype i, qsizetype n, const Folded **folded)
{
    // A token needs three units from `i` on, an ASCII first unit and a second unit equal to it
    // apart from case.
    if (i + 2 >= n || p[i] >= 0x80 || lowerAscii(p[i]) != lowerAscii(p[i + 1]))
        return 0;
    const char letter = lowerAscii(p[i]);
    if (letter < 'a' || letter > 'z')
        return 0;
    int length = 0;
    // "ss2" gives length 3, and "aax1" gives 4; a doubled letter followed by anything else gives
    // 0.
    if (isTokenDigit(p[i + 2]))
        length = 3;
    else if (i + 3 < n && (lowerAscii(p[i + 2]) == 'x' || lowerAscii(p[i + 2]) == 'y') &&
             isTokenDigit(p[i + 3]))
        length = 4;
    if (length == 0)
        return 0;
    // The token is lowered so that "SS2" finds the same entry as "ss2".
    char token[4];
    for (int k = 0; k < length; ++k)
        token[k] = lowerAscii(p[i + k]);
    const auto &map = tables().tokens;
    const auto found = map.find(tokenKey(token, length));
    // A shape not in the table gives 0, and the caller then folds its letters one by one.
    if (found == map.end())
        return 0;
    *folded = &found->second;
    return length;
}

} // namespace

void appendSpelledAlike(std::string &out, QStringView text)
{
    const Tables &t = tables();
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    const std::size_t at = out.size();
    // A unit gives four bytes at most.
    out.resize(at + 4 * std::size_t(n));
    char *const begin = out.data() + at;
    char *o = begin;
    // The test looks at the last byte written. For example, "Mueller" gives "muller", and "ee"
    // after "a" drops both. UTF-8 bytes are never 'e'.
    const auto put = [&](char c) {
        // "ae", "oe", "ue" read as a, o, u.
        if (c == 'e' && o != begin && (o[-1] == 'a' || o[-1] == 'o' || o[-1] == 'u'))
            return;
        *o++ = c;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        // Digits, spaces and other ASCII non-letters bypass `put`, so an "e" after them is kept.
        if (u < 0x80 && !(u >= u'a' && u <= u'z') && !(u >= u'A' && u <= u'Z')) {
            *o++ = char(u);
            continue;
        }
        const Folded *folded = nullptr;
        // Tokens are tested before the plain-letter path, since each begins with an ASCII letter.
        if (const int length = tokenAt(p, i, n, &folded)) {
            for (int k = 0; k < folded->size; ++k)
                put(folded->bytes[std::size_t(k)]);
            // The loop's own increment moves past the token's last unit.
            i += length - 1;
            continue;
        }
        if (u < 0x80) {
            put(lowerAscii(u));
            continue;
        }
        char32_t cp = u;
        // A high surrogate without its low half stays as it is and, lying above TableLimit, goes
        // to foldCharacter.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
            cp = QChar::surrogateToUcs4(u, p[++i]);
        const Folded f = cp < TableLimit ? t.characters[cp] : foldCharacter(cp);
        for (int k = 0; k < f.size; ++k)
            put(f.bytes[std::size_t(k)]);
    }
    out.resize(at + std::size_t(o - begin));
}

} // namespace guestregister
