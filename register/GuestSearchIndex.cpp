#include "register/GuestSearchIndex.h"

#include "register/GuestSearch.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace guestregister {

namespace {

// Ends every folded line; it never occurs in UTF-8, so no word can match across two lines.
constexpr char LineEnd = '\xFF';

char *putUtf8(char *out, char32_t cp)
{
    if (cp < 0x80) {
        *out++ = char(cp);
    } else if (cp < 0x800) {
        *out++ = char(0xC0 | (cp >> 6));
        *out++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = char(0xE0 | (cp >> 12));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    } else {
        *out++ = char(0xF0 | (cp >> 18));
        *out++ = char(0x80 | ((cp >> 12) & 0x3F));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    }
    return out;
}

// The text case-folded as Qt's case-insensitive comparison folds it, written as UTF-8 (a lone
// surrogate as its own three bytes), so that folded substrings match byte for byte.
void appendFoldedText(std::string &out, QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    // A unit takes three bytes at most (a pair of surrogates four for two units).
    const std::size_t at = out.size();
    out.resize(at + 3 * std::size_t(n));
    char *o = out.data() + at;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (u < 0x80) {
            *o++ = char(u >= u'A' && u <= u'Z' ? u + 0x20 : u);
            continue;
        }
        char32_t cp = u;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
            cp = QChar::surrogateToUcs4(u, p[++i]);
        o = putUtf8(o, QChar::isSurrogate(cp) ? cp : QChar::toCaseFolded(cp));
    }
    out.resize(std::size_t(o - out.data()));
}

// The first occurrence of `needle` (not empty) in text[0, size), or nullptr. Sixteen positions
// at a time are tested for the needle's first and last byte together, and only positions with
// both are compared in full: a scan over a whole table stays fast whatever the word.
// How often a byte stands in a guest line, roughly: the separators' "-" and the digits of the
// codes, dates and numbers are everywhere, a letter or a point much less.
int commonness(char c)
{
    if (c == '-')
        return 3;
    if ((c >= '0' && c <= '9') || c == ' ')
        return 2;
    return 1;
}

const char *findBytes(const char *text, std::size_t size, const std::string &needle)
{
    const std::size_t k = needle.size();
    if (k > size)
        return nullptr;
    if (k == 1)
        return static_cast<const char *>(std::memchr(text, needle[0], size));
    std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // A third byte inside the needle, the rarest one, weeds out most positions of words made of
    // common bytes, such as a birth date.
    std::size_t middle = k - 1;
    for (std::size_t m = 1; m + 1 < k; ++m) {
        if (middle == k - 1 || commonness(needle[m]) < commonness(needle[middle]))
            middle = m;
    }
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i inner = _mm_set1_epi8(needle[middle]);
    const __m128i last = _mm_set1_epi8(needle[k - 1]);
    for (; i + k - 1 + 16 <= size; i += 16) {
        const __m128i blockFirst = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const __m128i blockInner =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + middle));
        const __m128i blockLast =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + k - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(first, blockFirst), _mm_cmpeq_epi8(inner, blockInner)),
            _mm_cmpeq_epi8(last, blockLast))));
        while (mask) {
            const std::size_t at = i + std::size_t(std::countr_zero(mask));
            if (std::memcmp(text + at + 1, needle.data() + 1, k - 2) == 0)
                return text + at;
            mask &= mask - 1;
        }
    }
#endif
    const std::size_t rest = std::string_view(text + i, size - i).find(needle);
    return rest == std::string_view::npos ? nullptr : text + i + rest;
}

bool contains(const char *text, std::size_t size, const std::string &needle)
{
    return findBytes(text, size, needle) != nullptr;
}

} // namespace

void GuestSearchIndex::clear()
{
    m_lines.clear();
    m_folded.clear();
    m_starts.assign(1, 0);
}

void GuestSearchIndex::sync(const QStringList &table)
{
    if (m_lines.isSharedWith(table))
        return;
    // Lines only appended (a saved guest): fold just the new ones.
    bool prefix = table.size() >= m_lines.size();
    for (qsizetype i = 0; prefix && i < m_lines.size(); ++i)
        prefix = table.at(i).isSharedWith(m_lines.at(i));
    const qsizetype from = prefix ? m_lines.size() : 0;
    if (!prefix)
        clear();
    m_lines = table;
    appendFolded(from);
}

void GuestSearchIndex::append(const QString &line)
{
    m_lines.append(line);
    appendFoldedText(m_folded, line);
    m_folded += LineEnd;
    m_starts.push_back(m_folded.size());
}

void GuestSearchIndex::reserve(qsizetype lines, qsizetype characters)
{
    m_lines.reserve(m_lines.size() + lines);
    m_starts.reserve(m_starts.size() + std::size_t(lines));
    m_folded.reserve(m_folded.size() + std::size_t(characters + lines));
}

void GuestSearchIndex::appendFolded(qsizetype from)
{
    qsizetype units = 0;
    for (qsizetype i = from; i < m_lines.size(); ++i)
        units += m_lines.at(i).size() + 1;
    m_folded.reserve(m_folded.size() + std::size_t(units) + std::size_t(units) / 8);
    m_starts.reserve(std::size_t(m_lines.size()) + 1);
    for (qsizetype i = from; i < m_lines.size(); ++i) {
        appendFoldedText(m_folded, m_lines.at(i));
        m_folded += LineEnd;
        m_starts.push_back(m_folded.size());
    }
}

QList<int> GuestSearchIndex::find(QStringView codedText) const
{
    std::vector<std::string> needles;
    for (const QString &word : searchWords(codedText)) {
        if (word.isEmpty())
            continue;
        std::string folded;
        appendFoldedText(folded, word);
        if (std::find(needles.begin(), needles.end(), folded) == needles.end())
            needles.push_back(std::move(folded));
    }

    QList<int> hits;
    const std::size_t lineCount = m_starts.size() - 1;
    if (needles.empty()) {
        for (std::size_t i = 0; i < lineCount; ++i) {
            if (m_starts[i + 1] - m_starts[i] > 1)
                hits.append(int(i));
        }
        return hits;
    }

    // The longest word is the rarest as a rule: scan for it, test the others per line found.
    std::stable_sort(
        needles.begin(), needles.end(),
        [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    const std::string &first = needles.front();
    const char *text = m_folded.data();
    const std::size_t size = m_folded.size();
    std::size_t pos = 0;
    auto lineStart = m_starts.begin();
    while (pos < size) {
        const char *found = findBytes(text + pos, size - pos, first);
        if (!found)
            break;
        const std::size_t at = std::size_t(found - text);
        lineStart = std::upper_bound(lineStart, m_starts.end(), at) - 1;
        const std::size_t line = std::size_t(lineStart - m_starts.begin());
        const std::size_t begin = m_starts[line];
        const std::size_t end = m_starts[line + 1] - 1;
        bool all = true;
        for (std::size_t k = 1; all && k < needles.size(); ++k)
            all = contains(text + begin, end - begin, needles[k]);
        if (all)
            hits.append(int(line));
        pos = end + 1;
    }
    return hits;
}

} // namespace guestregister
