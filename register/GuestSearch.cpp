#include "register/GuestSearch.h"

#include "coding/RecordCoding.h"
#include "register/GuestRegister.h"
#include "register/SafeFileName.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace guestregister {

namespace {

constexpr qsizetype MinimumSearchLength = 2;
constexpr qsizetype MinimumHitListLength = 11;
// Ends every folded line; it never occurs in UTF-8, so no word can match across two lines.
constexpr char LineEnd = '\xFF';

bool isGermanLetter(QChar c)
{
    return c == u'\u00FC' || c == u'\u00F6' || c == u'\u00E4' || c == u'\u00DF';
}

void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The text case-folded as Qt's case-insensitive comparison folds it, written as UTF-8 (a lone
// surrogate as its own three bytes), so that folded substrings match byte for byte.
void appendFoldedText(std::string &out, QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (u < 0x80) {
            out += char(u >= u'A' && u <= u'Z' ? u + 0x20 : u);
            continue;
        }
        char32_t cp = u;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
            cp = QChar::surrogateToUcs4(u, p[++i]);
        appendUtf8(out, QChar::isSurrogate(cp) ? cp : QChar::toCaseFolded(cp));
    }
}

// The first occurrence of `needle` (not empty) in text[0, size), or nullptr. Sixteen positions
// at a time are tested for the needle's first and last byte together, and only positions with
// both are compared in full: a scan over a whole table stays fast whatever the word.
const char *findBytes(const char *text, std::size_t size, const std::string &needle)
{
    const std::size_t k = needle.size();
    if (k > size)
        return nullptr;
    if (k == 1)
        return static_cast<const char *>(std::memchr(text, needle[0], size));
    std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[k - 1]);
    for (; i + k - 1 + 16 <= size; i += 16) {
        const __m128i blockFirst = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const __m128i blockLast =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + k - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(first, blockFirst), _mm_cmpeq_epi8(last, blockLast))));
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

QString multiHitMessage(qsizetype hits)
{
    return u"Es wurden %1 gespeicherte Spieler gefunden. Geben Sie weitere Kriterien ein."_s.arg(
        hits);
}

bool isEmptySearchText(QStringView text)
{
    return text.isEmpty() || text == SearchPrompt;
}

QString encodeSearchText(QStringView text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        // ASCII is never coded; the German letters stand as letters in the guest lines.
        if (c.unicode() < 0x80 || isGermanLetter(c))
            out += c;
        else
            out += coding::encodeFieldText(QStringView(&c, 1));
    }
    return out;
}

QString trimTrailingBlanks(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.first(end).toString();
}

QStringList searchWords(QStringView codedText)
{
    const QString trimmed = trimTrailingBlanks(codedText);
    if (trimmed.isEmpty())
        return {};
    return trimmed.split(u' ');
}

QList<int> searchGuestTable(const QStringList &table, QStringView codedText)
{
    const QStringList words = searchWords(codedText);
    QList<int> hits;
    for (qsizetype i = 0; i < table.size(); ++i) {
        const QString &line = table.at(i);
        if (line.isEmpty())
            continue;
        const bool all = std::all_of(words.cbegin(), words.cend(), [&line](const QString &word) {
            return line.contains(word, Qt::CaseInsensitive);
        });
        if (all)
            hits.append(int(i));
    }
    return hits;
}

QString HitListLine(QStringView guestLine)
{
    const coding::RecordFields f = splitGuestLine(guestLine);
    const QString town = f[8] == coding::EmptyFieldMarker ? QString() : f[8];
    return coding::decodeSearchTokens(f[1] + u' ' + f[2] + u' ' + f[5] + u' ' + town);
}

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

GuestSearch::GuestSearch(GuestRegister *guestRegister) : m_register(guestRegister)
{
    Q_ASSERT(m_register);
}

QStringList GuestSearch::SearchGuests(int table, QStringView codedText)
{
    GuestSearchIndex &index = m_index[table == 0 ? 0 : 1];
    index.sync(m_register->spielerdata(table == 0 ? 0 : 1));
    QStringList lines;
    for (const int i : index.find(codedText))
        lines.append(index.lines().at(i));
    return lines;
}

SearchResult GuestSearch::suchen(const QString &suchfeld, const HitSettings &settings)
{
    SearchResult result;
    result.suchfeld = suchfeld;
    if (isEmptySearchText(suchfeld))
        return result;
    if (suchfeld.size() < MinimumSearchLength) {
        result.outcome = SearchOutcome::TooShort;
        result.meldung = TooShortMessage.toString();
        return result;
    }

    const QString coded = trimTrailingBlanks(encodeSearchText(suchfeld));
    result.suchfeld = coded;
    result.table = 0;
    result.suchenergebnis = SearchGuests(0, coded);
    ++result.searchRuns;

    if (result.suchenergebnis.isEmpty()) {
        const QStringList flics = m_register->station().flics;
        for (const QString &entry : flics) {
            const QString name = dataFileName(entry);
            QString reason;
            if (!isSafeFileName(name, &reason)) {
                result.errors.append(
                    u"Datei \"%1\" der Dateiliste übergangen: %2"_s.arg(name, reason));
                continue;
            }
            const LoadResult load = m_register->LoadGuestTable1(name);
            result.filesLoaded.append(name);
            result.errors.append(load.errors);
            for (const QString &missing : load.missing)
                result.errors.append(u"Gästedaten %1 nicht verfügbar"_s.arg(missing));
            result.suchenergebnis = SearchGuests(1, coded);
            ++result.searchRuns;
            if (!result.suchenergebnis.isEmpty()) {
                result.table = 1;
                break;
            }
        }
    }

    const qsizetype hits = result.suchenergebnis.size();
    if (hits == 0) {
        result.outcome = SearchOutcome::NoHit;
        result.table = -1;
        result.suchfeld = SearchPrompt.toString();
        result.meldung = NoHitMessage.toString();
    } else if (hits == 1) {
        result.outcome = SearchOutcome::SingleHit;
        result.suchfeld = SearchPrompt.toString();
        result.hit = loadSearchHit(result.suchenergebnis.first(), settings);
        result.meldung = result.hit->meldung;
    } else {
        result.outcome = SearchOutcome::SeveralHits;
        result.suchfeld = coded + u' ';
        result.meldung = multiHitMessage(hits);
        for (const QString &line : std::as_const(result.suchenergebnis)) {
            const QString hitLine = HitListLine(line);
            if (hitLine.size() >= MinimumHitListLength)
                result.Ergebnisse.append(hitLine);
            result.mobileErgebnisse.append(hitLine);
        }
    }
    return result;
}

} // namespace guestregister
