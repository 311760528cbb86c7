#pragma once

#include <QLatin1StringView>

#include <array>
#include <span>

namespace coding {

// One character and the ASCII token that stands for it in stored guest records.
struct TokenEntry {
    char16_t character;
    char token[5];

    QLatin1StringView tokenView() const { return QLatin1StringView(token); }
};

inline constexpr int GermanEntryCount = 4;
inline constexpr int TokenTableSize = 300;

// The one assignment the record coding, its decoding and the search coding share, in encoding
// order: the German section (ü, ö, ä, ß), then the special Latin letters. A character listed
// twice takes the token of its first entry; the later entry never acts.
extern const std::array<TokenEntry, TokenTableSize> TokenTable;

// Derived from TokenTable. Decoding direction: one entry per token in table order (157), each
// giving back the character with the higher code point among the token's characters.
std::span<const TokenEntry> decodingTable();

// The search coding: the decoding direction of the special letters without the German section
// (153 entries), the small letter ş first, then grouped by base letter d, b, c, a, e, g, ...
std::span<const TokenEntry> searchTable();

} // namespace coding
