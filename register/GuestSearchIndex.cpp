#include "register/GuestSearchIndex.h"

#include "register/GuestSearch.h"
#include "register/ParallelWork.h"
#include "register/SpellingFold.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace guestregister {

namespace {

// Asks the memory for the line holding `address` ahead of its use; a hint, nothing where the
// compiler has no way to give it.
inline void prefetch(const void *address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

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

// A line holds about a hundred and thirty groups: 1024 bits leave nearly nine in ten clear, so
// that each group of a search passes over most lines that lack it, and a name that no guest has
// leaves few lines to compare.
constexpr unsigned GroupBits = 1024;
constexpr std::size_t BlockLines = 512;
constexpr std::size_t WordsPerSlice = BlockLines / 64;
constexpr std::size_t PrefetchAhead = 24;
constexpr std::size_t SlicesAhead = 16;
// Fewer lines to compare than this are compared on one thread: waking the others would cost
// more than they save.
constexpr std::size_t ParallelCandidates = 4096;

// Calls `take` with the bit of every three-letter group of `folded`. Groups with two dashes
// side by side are left out: the field separators put them into every line, where they would
// only crowd the bits, and a word holding them is found all the same.
template <typename Take> void forEachGroup(std::string_view folded, Take &&take)
{
    const auto *p = reinterpret_cast<const unsigned char *>(folded.data());
    for (std::size_t i = 2; i < folded.size(); ++i) {
        if (p[i - 1] == '-' && (p[i - 2] == '-' || p[i] == '-'))
            continue;
        const std::uint32_t group =
            std::uint32_t(p[i - 2]) | std::uint32_t(p[i - 1]) << 8 | std::uint32_t(p[i]) << 16;
        take(unsigned((group * 0x9E3779B1u) >> (32 - std::bit_width(GroupBits - 1))));
    }
}

// The group bits a line must hold to be a hit: those of every word, for a word starting with
// "e" those of its part after the "e", which each of its forms shares.
std::vector<unsigned> wantedGroups(const std::vector<SearchWord> &words)
{
    std::vector<unsigned> groups;
    for (const SearchWord &word : words) {
        const std::string_view folded = word.afterVowel.empty()
                                            ? std::string_view(word.folded)
                                            : std::string_view(word.folded).substr(1);
        forEachGroup(folded, [&](unsigned bit) { groups.push_back(bit); });
    }
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

} // namespace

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
    m_slices.clear();
    m_signed = 0;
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
    signPending();
}

void GuestSearchIndex::append(const QString &line)
{
    m_lines.append(line);
    appendSpelledAlike(m_folded, line);
    m_folded += LineEnd;
    m_starts.push_back(m_folded.size());
    signPending();
}

void GuestSearchIndex::append(const QString &line, std::string_view folded)
{
    m_lines.append(line);
    m_folded.append(folded);
    m_folded += LineEnd;
    m_starts.push_back(m_folded.size());
}

void GuestSearchIndex::signPending()
{
    const std::size_t lineCount = m_starts.size() - 1;
    if (m_signed >= lineCount)
        return;
    const std::size_t blocks = (lineCount + BlockLines - 1) / BlockLines;
    growSlices(blocks * WordsPerSlice);
    // Each part takes whole blocks, so that no two parts write the same words.
    const std::size_t firstBlock = m_signed / BlockLines;
    const std::size_t newBytes = m_folded.size() - m_starts[m_signed];
    const int parts = newBytes < ParallelScanBytes
                          ? 1
                          : int(std::min<std::size_t>(parallelParts(), blocks - firstBlock));
    const std::size_t from = m_signed;
    runParallel(parts, [&](int p) {
        const std::size_t b0 =
            firstBlock + (blocks - firstBlock) * std::size_t(p) / std::size_t(parts);
        const std::size_t b1 =
            firstBlock + (blocks - firstBlock) * std::size_t(p + 1) / std::size_t(parts);
        signLines(std::max(from, b0 * BlockLines), std::min(lineCount, b1 * BlockLines));
    });
    m_signed = lineCount;
}

void GuestSearchIndex::growSlices(std::size_t words, std::size_t room)
{
    if (m_slices.empty())
        m_slices.resize(GroupBits);
    for (std::vector<std::uint64_t> &slice : m_slices) {
        // A table that grows after its load grows by an eighth at a time, not twice its size.
        const std::size_t wanted = std::max(words, room);
        if (slice.capacity() < wanted)
            slice.reserve(std::max(wanted, slice.capacity() + slice.capacity() / 8));
        if (slice.size() < words)
            slice.resize(words, 0);
    }
}

void GuestSearchIndex::signLines(std::size_t from, std::size_t to)
{
    for (std::size_t line = from; line < to; ++line) {
        const std::size_t word = line / 64;
        const std::uint64_t bit = std::uint64_t(1) << (line % 64);
        const std::string_view folded(m_folded.data() + m_starts[line],
                                      m_starts[line + 1] - 1 - m_starts[line]);
        forEachGroup(folded, [&](unsigned group) { m_slices[group][word] |= bit; });
    }
}

namespace {

// The folded text and the line starts are read at random places by a search: in pages of 2 MiB
// (where the system has them) a search after a long while finds them without a walk through
// the page tables for every line it compares.
void adviseLargePages(const void *data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t Large = std::uintptr_t(2) << 20;
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + Large - 1) & ~(Large - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(Large - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace

void GuestSearchIndex::reserve(qsizetype lines, qsizetype characters)
{
    m_lines.reserve(m_lines.size() + lines);
    m_starts.reserve(m_starts.size() + std::size_t(lines));
    growSlices(0, (std::size_t(m_lines.size() + lines) / BlockLines + 1) * WordsPerSlice);
    m_folded.reserve(m_folded.size() + std::size_t(characters + lines));
    adviseLargePages(m_folded.data(), m_folded.capacity());
    adviseLargePages(m_starts.data(), m_starts.capacity() * sizeof(std::size_t));
}

void GuestSearchIndex::appendFolded(qsizetype from)
{
    qsizetype units = 0;
    for (qsizetype i = from; i < m_lines.size(); ++i)
        units += m_lines.at(i).size() + 1;
    m_folded.reserve(m_folded.size() + std::size_t(units) + std::size_t(units) / 8);
    m_starts.reserve(std::size_t(m_lines.size()) + 1);
    for (qsizetype i = from; i < m_lines.size(); ++i) {
        appendSpelledAlike(m_folded, m_lines.at(i));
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
    const std::vector<unsigned> groups = wantedGroups(words);
    const std::size_t lineCount = m_starts.size() - 1;
    const std::size_t blocks = (lineCount + BlockLines - 1) / BlockLines;
    int parts = m_folded.size() < ParallelScanBytes ? 1 : parallelParts();
    std::vector<QList<int>> found;
    if (!groups.empty()) {
        // The bits are read on this thread; the comparisons are split over the cores only when
        // there are many, each part taking about as many as the others.
        std::vector<Candidates> candidates(blocks);
        std::vector<std::size_t> before(blocks + 1, 0);
        for (std::size_t block = 0; block < blocks; ++block) {
            // The bits of a search come from memory the load has left long ago: asked for well
            // ahead, they arrive at the memory's pace, not one wait per line of bits.
            if ((block + SlicesAhead) * BlockLines < m_signed) {
                for (const unsigned group : groups)
                    prefetch(m_slices[group].data() + (block + SlicesAhead) * WordsPerSlice);
            }
            candidates[block] = candidatesOf(block, groups);
            std::size_t count = 0;
            for (const std::uint64_t bits : candidates[block])
                count += std::size_t(std::popcount(bits));
            before[block + 1] = before[block] + count;
        }
        const std::size_t total = before[blocks];
        parts =
            total < ParallelCandidates ? 1 : int(std::min<std::size_t>(std::size_t(parts), blocks));
        std::vector<std::size_t> bounds(std::size_t(parts) + 1, blocks);
        for (int p = 0; p < parts; ++p) {
            bounds[std::size_t(p)] =
                std::size_t(std::lower_bound(before.begin(), before.end() - 1,
                                             total * std::size_t(p) / std::size_t(parts)) -
                            before.begin());
        }
        found.resize(std::size_t(parts));
        runParallel(parts, [&](int p) {
            compareCandidates(bounds[std::size_t(p)], bounds[std::size_t(p) + 1], candidates, words,
                              &found[std::size_t(p)]);
        });
    } else {
        const std::vector<std::size_t> bounds = partBounds(parts);
        found.resize(std::size_t(parts));
        runParallel(parts, [&](int p) {
            scan(bounds[std::size_t(p)], bounds[std::size_t(p) + 1], words, &found[std::size_t(p)]);
        });
    }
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

bool GuestSearchIndex::matchesAll(std::size_t line, const std::vector<SearchWord> &words,
                                  const SearchWord *skip) const
{
    const std::string_view folded(m_folded.data() + m_starts[line],
                                  m_starts[line + 1] - 1 - m_starts[line]);
    for (const SearchWord &word : words) {
        if (&word != skip && !wordMatches(word, folded, m_lines.at(qsizetype(line))))
            return false;
    }
    return true;
}

GuestSearchIndex::Candidates
GuestSearchIndex::candidatesOf(std::size_t block, const std::vector<unsigned> &groups) const
{
    static_assert(std::tuple_size_v<Candidates> == WordsPerSlice);
    const std::size_t lineCount = m_starts.size() - 1;
    const std::size_t first = block * BlockLines;
    Candidates candidates{};
    if (first < m_signed) {
        candidates.fill(~std::uint64_t(0));
        for (const unsigned group : groups) {
            const std::uint64_t *bits = m_slices[group].data() + block * WordsPerSlice;
            std::uint64_t any = 0;
            for (std::size_t w = 0; w < WordsPerSlice; ++w)
                any |= candidates[w] &= bits[w];
            if (!any)
                break;
        }
    }
    for (std::size_t w = 0; w < WordsPerSlice; ++w) {
        const std::size_t base = first + w * 64;
        // Lines not yet signed are compared whatever their bits say.
        for (std::size_t line = std::max(base, m_signed); line < base + 64; ++line)
            candidates[w] |= std::uint64_t(1) << (line - base);
        if (base + 64 > lineCount)
            candidates[w] &= base >= lineCount ? 0 : (std::uint64_t(1) << (lineCount - base)) - 1;
    }
    return candidates;
}

void GuestSearchIndex::compareCandidates(std::size_t firstBlock, std::size_t endBlock,
                                         const std::vector<Candidates> &candidates,
                                         const std::vector<SearchWord> &words,
                                         QList<int> *hits) const
{
    std::vector<std::uint32_t> lines;
    for (std::size_t block = firstBlock; block < endBlock; ++block) {
        for (std::size_t w = 0; w < WordsPerSlice; ++w) {
            const std::size_t base = block * BlockLines + w * 64;
            for (std::uint64_t mask = candidates[block][w]; mask; mask &= mask - 1)
                lines.push_back(std::uint32_t(base + std::size_t(std::countr_zero(mask))));
        }
    }
    // The lines to compare lie apart in memory, where the load left them long ago: where each
    // starts, then its text, are asked for a few lines ahead of the comparison, so that the
    // waits for them overlap instead of following one another.
    const char *text = m_folded.data();
    const std::size_t count = lines.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + 2 * PrefetchAhead < count)
            prefetch(m_starts.data() + lines[i + 2 * PrefetchAhead]);
        if (i + PrefetchAhead < count) {
            const char *ahead = text + m_starts[lines[i + PrefetchAhead]];
            prefetch(ahead);
            prefetch(ahead + 64);
            prefetch(ahead + 128);
        }
        const std::size_t line = lines[i];
        if (m_starts[line + 1] - m_starts[line] > 1 && matchesAll(line, words, nullptr))
            hits->append(int(line));
    }
}

void GuestSearchIndex::scan(std::size_t firstLine, std::size_t endLine,
                            const std::vector<SearchWord> &words, QList<int> *hits) const
{
    const char *text = m_folded.data();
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
            if (m_starts[line + 1] - m_starts[line] > 1 && matchesAll(line, words, nullptr))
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
        if (matchesAll(line, words, first))
            hits->append(int(line));
        pos = m_starts[line + 1];
        ++line;
    }
}

} // namespace guestregister
