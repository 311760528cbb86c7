#include "register/GuestSearchIndex.h"

#include "register/GuestSearch.h"
#include "register/ParallelWork.h"
#include "register/SpellingFold.h"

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
    return needle.empty() || findBytes(text, size, needle) != nullptr;
}

// Below this many bytes of folded text a search runs on one thread: the others would cost more
// to wake than they save.
constexpr std::size_t ParallelScanBytes = std::size_t(1) << 20;

unsigned pairBit(unsigned char a, unsigned char b)
{
    return ((a * 37u) ^ (b * 151u) ^ (a >> 3)) & 0xFFu;
}

bool holds(const LetterPairs &line, const LetterPairs &wanted)
{
    return ((line[0] & wanted[0]) == wanted[0]) & ((line[1] & wanted[1]) == wanted[1]) &
           ((line[2] & wanted[2]) == wanted[2]) & ((line[3] & wanted[3]) == wanted[3]);
}

} // namespace

LetterPairs letterPairs(std::string_view folded)
{
    LetterPairs pairs{};
    const auto *p = reinterpret_cast<const unsigned char *>(folded.data());
    for (std::size_t i = 1; i < folded.size(); ++i) {
        const unsigned bit = pairBit(p[i - 1], p[i]);
        pairs[bit >> 6] |= std::uint64_t(1) << (bit & 63);
    }
    return pairs;
}

std::vector<SearchWord> prepareSearchWords(QStringView codedText)
{
    std::vector<SearchWord> words;
    for (const QString &text : searchWords(codedText)) {
        if (text.isEmpty())
            continue;
        SearchWord word;
        word.coded = text;
        word.folded = spelledAlike(text);
        if (word.folded.starts_with('e')) {
            for (const char vowel : {'a', 'o', 'u'})
                word.afterVowel.push_back(vowel + word.folded.substr(1));
        }
        const bool twice = std::any_of(words.begin(), words.end(), [&](const SearchWord &w) {
            return w.coded.compare(word.coded, Qt::CaseInsensitive) == 0;
        });
        if (!twice)
            words.push_back(std::move(word));
    }
    return words;
}

bool wordMatches(const SearchWord &word, std::string_view folded, const QString &line)
{
    if (contains(folded.data(), folded.size(), word.folded))
        return true;
    for (const std::string &form : word.afterVowel) {
        if (contains(folded.data(), folded.size(), form))
            return line.contains(word.coded, Qt::CaseInsensitive);
    }
    return false;
}

void GuestSearchIndex::clear()
{
    m_lines.clear();
    m_folded.clear();
    m_starts.assign(1, 0);
    m_pairs.clear();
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
    const std::size_t from = m_folded.size();
    appendSpelledAlike(m_folded, line);
    m_pairs.push_back(letterPairs(std::string_view(m_folded).substr(from)));
    m_folded += LineEnd;
    m_starts.push_back(m_folded.size());
}

void GuestSearchIndex::append(const QString &line, std::string_view folded,
                              const LetterPairs &pairs)
{
    m_lines.append(line);
    m_pairs.push_back(pairs);
    m_folded.append(folded);
    m_folded += LineEnd;
    m_starts.push_back(m_folded.size());
}

void GuestSearchIndex::reserve(qsizetype lines, qsizetype characters)
{
    m_lines.reserve(m_lines.size() + lines);
    m_starts.reserve(m_starts.size() + std::size_t(lines));
    m_pairs.reserve(m_pairs.size() + std::size_t(lines));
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
        const std::size_t at = m_folded.size();
        appendSpelledAlike(m_folded, m_lines.at(i));
        m_pairs.push_back(letterPairs(std::string_view(m_folded).substr(at)));
        m_folded += LineEnd;
        m_starts.push_back(m_folded.size());
    }
}

std::vector<std::size_t> GuestSearchIndex::partBounds(int parts) const
{
    // Each part takes the lines that start in its share of the folded text.
    const std::size_t lineCount = m_starts.size() - 1;
    const std::size_t size = m_folded.size();
    std::vector<std::size_t> bounds(std::size_t(parts) + 1, lineCount);
    bounds[0] = 0;
    for (int p = 1; p < parts; ++p) {
        const std::size_t byte = size / std::size_t(parts) * std::size_t(p);
        bounds[std::size_t(p)] = std::size_t(
            std::lower_bound(m_starts.begin(), m_starts.end() - 1, byte) - m_starts.begin());
    }
    return bounds;
}

QList<int> GuestSearchIndex::find(QStringView codedText) const
{
    const std::vector<SearchWord> words = prepareSearchWords(codedText);
    const int parts = m_folded.size() < ParallelScanBytes ? 1 : parallelParts();
    const std::vector<std::size_t> bounds = partBounds(parts);
    std::vector<QList<int>> found(static_cast<std::size_t>(parts));
    runParallel(parts, [&](int p) {
        scan(bounds[std::size_t(p)], bounds[std::size_t(p) + 1], words, &found[std::size_t(p)]);
    });
    if (parts == 1)
        return found.front();
    qsizetype total = 0;
    for (const QList<int> &part : found)
        total += part.size();
    QList<int> hits;
    hits.reserve(total);
    for (const QList<int> &part : found)
        hits.append(part);
    return hits;
}

void GuestSearchIndex::scan(std::size_t firstLine, std::size_t endLine,
                            const std::vector<SearchWord> &words, QList<int> *hits) const
{
    const char *text = m_folded.data();
    const auto lineText = [&](std::size_t line) {
        return std::string_view(text + m_starts[line], m_starts[line + 1] - 1 - m_starts[line]);
    };
    const auto others = [&](std::size_t line, const SearchWord *skip) {
        const std::string_view folded = lineText(line);
        for (const SearchWord &word : words) {
            if (&word != skip && !wordMatches(word, folded, m_lines.at(qsizetype(line))))
                return false;
        }
        return true;
    };

    // The letter pairs every hit must hold: those of the words that need no plain comparison.
    LetterPairs wanted{};
    for (const SearchWord &word : words) {
        if (word.afterVowel.empty()) {
            const LetterPairs pairs = letterPairs(word.folded);
            for (std::size_t k = 0; k < wanted.size(); ++k)
                wanted[k] |= pairs[k];
        }
    }
    if (wanted != LetterPairs{}) {
        for (std::size_t line = firstLine; line < endLine; ++line) {
            if (holds(m_pairs[line], wanted) && others(line, nullptr))
                hits->append(int(line));
        }
        return;
    }
    // The longest word is the rarest as a rule: scan for it, test the others per line found.
    const SearchWord *first = nullptr;
    for (const SearchWord &word : words) {
        if (word.afterVowel.empty() && !word.folded.empty() &&
            (!first || word.folded.size() > first->folded.size()))
            first = &word;
    }
    if (!first) {
        // Every word may need the plain comparison: line by line.
        for (std::size_t line = firstLine; line < endLine; ++line) {
            if (m_starts[line + 1] - m_starts[line] > 1 && others(line, nullptr))
                hits->append(int(line));
        }
        return;
    }
    const std::size_t end = m_starts[endLine];
    std::size_t pos = m_starts[firstLine];
    std::size_t line = firstLine;
    while (pos < end) {
        const char *found = findBytes(text + pos, end - pos, first->folded);
        if (!found)
            break;
        const std::size_t at = std::size_t(found - text);
        // Hits come in line order: step on to the line that holds this one.
        while (m_starts[line + 1] <= at)
            ++line;
        if (others(line, first))
            hits->append(int(line));
        pos = m_starts[line + 1];
        ++line;
    }
}

} // namespace guestregister
