#include "coding/TokenTable.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace coding {

// Tokens are a doubled base letter, an optional series letter and one digit. The character
// with the higher code point of a shared token is the one decoding gives back.
const std::array<TokenEntry, TokenTableSize> TokenTable = {{
    {0x00FC, "ue1"},                    // ü
    {0x00F6, "oe1"},                    // ö
    {0x00E4, "ae1"},                    // ä
    {0x00DF, "ss1"},                    // ß
    {0x015F, "ss2"},  {0x015E, "ss2"},  // ş Ş
    {0x1E02, "bb1"},  {0x1E03, "bb1"},  // Ḃ ḃ
    {0x1E04, "bb2"},  {0x1E05, "bb2"},  // Ḅ ḅ
    {0x1E06, "bb3"},  {0x1E07, "bb3"},  // Ḇ ḇ
    {0x0106, "cc1"},  {0x0107, "cc1"},  // Ć ć
    {0x0108, "cc2"},  {0x0109, "cc2"},  // Ĉ ĉ
    {0x010A, "cc3"},  {0x010B, "cc3"},  // Ċ ċ
    {0x010C, "cc4"},  {0x010D, "cc4"},  // Č č
    {0x010E, "dd1"},  {0x010F, "dd1"},  // Ď ď
    {0x0110, "dd2"},  {0x0111, "dd2"},  // Đ đ
    {0x018B, "dd3"},  {0x018C, "dd3"},  // Ƌ ƌ
    {0x1E0C, "dd4"},  {0x1E0D, "dd4"},  // Ḍ ḍ
    {0x0100, "aa1"},  {0x0101, "aa1"},  // Ā ā
    {0x0102, "aa2"},  {0x0103, "aa2"},  // Ă ă
    {0x0104, "aa3"},  {0x0105, "aa3"},  // Ą ą
    {0x01CD, "aa4"},  {0x01CE, "aa4"},  // Ǎ ǎ
    {0x01FA, "aa5"},  {0x01FB, "aa5"},  // Ǻ ǻ
    {0x01FC, "aa6"},  {0x01FD, "aa6"},  // Ǽ ǽ
    {0x1EA0, "aa7"},  {0x1EA1, "aa7"},  // Ạ ạ
    {0x1EA2, "aa8"},  {0x1EA3, "aa8"},  // Ả ả
    {0x1EA4, "aa9"},  {0x1EA5, "aa9"},  // Ấ ấ
    {0x1EA6, "aax1"}, {0x1EA7, "aax1"}, // Ầ ầ
    {0x1EA8, "aax2"}, {0x1EA9, "aax2"}, // Ẩ ẩ
    {0x1EAA, "aax3"}, {0x1EAB, "aax3"}, // Ẫ ẫ
    {0x1EAC, "aax4"}, {0x1EAD, "aax4"}, // Ậ ậ
    {0x1EAE, "aax5"}, {0x1EAF, "aax5"}, // Ắ ắ
    {0x1EB0, "aax6"}, {0x1EB1, "aax6"}, // Ằ ằ
    {0x1EB2, "aax7"}, {0x1EB3, "aax7"}, // Ẳ ẳ
    {0x1EB4, "aax8"}, {0x1EB5, "aax8"}, // Ẵ ẵ
    {0x1EB6, "aax9"}, {0x1EB7, "aax9"}, // Ặ ặ
    {0x0112, "ee3"},  {0x0113, "ee3"},  // Ē ē
    {0x0114, "ee4"},  {0x0115, "ee4"},  // Ĕ ĕ
    {0x0116, "ee5"},  {0x0117, "ee5"},  // Ė ė
    {0x0118, "ee6"},  {0x0119, "ee6"},  // Ę ę
    {0x011A, "ee7"},  {0x011B, "ee7"},  // Ě ě
    {0x018F, "ee8"},  {0x01DD, "ee8"},  // Ə ǝ
    {0x018E, "eex1"}, {0x0259, "eex1"}, // Ǝ ə
    {0x0113, "eex2"}, {0x1E16, "eex2"}, // ē Ḗ
    {0x1EB8, "eex3"}, {0x1EB9, "eex3"}, // Ẹ ẹ
    {0x1EBA, "eex4"}, {0x1EBB, "eex4"}, // Ẻ ẻ
    {0x1EBC, "eex5"}, {0x1EBD, "eex5"}, // Ẽ ẽ
    {0x1EBE, "eex6"}, {0x1EBF, "eex6"}, // Ế ế
    {0x1EC0, "eex7"}, {0x1EC1, "eex7"}, // Ề ề
    {0x1EC2, "eex8"}, {0x1EC3, "eex8"}, // Ể ể
    {0x1EC4, "eex9"}, {0x1EC5, "eex9"}, // Ễ ễ
    {0x1EC6, "eey1"}, {0x1EC7, "eey1"}, // Ệ ệ
    {0x011C, "gg1"},  {0x011D, "gg1"},  // Ĝ ĝ
    {0x011E, "gg2"},  {0x011F, "gg2"},  // Ğ ğ
    {0x0120, "gg3"},  {0x0121, "gg3"},  // Ġ ġ
    {0x0122, "gg4"},  {0x0123, "gg4"},  // Ģ ģ
    {0x01E4, "gg5"},  {0x01E5, "gg5"},  // Ǥ ǥ
    {0x01E6, "gg6"},  {0x01E7, "gg6"},  // Ǧ ǧ
    {0x01F4, "gg7"},  {0x01F5, "gg7"},  // Ǵ ǵ
    {0x011E, "gg8"},  {0x011F, "gg8"},  // Ğ ğ
    {0x0124, "hh1"},  {0x0125, "hh1"},  // Ĥ ĥ
    {0x0126, "hh2"},  {0x0127, "hh2"},  // Ħ ħ
    {0x021E, "hh3"},  {0x021F, "hh3"},  // Ȟ ȟ
    {0x1E24, "hh4"},  {0x1E25, "hh4"},  // Ḥ ḥ
    {0x1E96, "hh5"},                    // ẖ
    {0x0128, "ii1"},  {0x0129, "ii1"},  // Ĩ ĩ
    {0x012A, "ii2"},  {0x012B, "ii2"},  // Ī ī
    {0x012C, "ii3"},  {0x012D, "ii3"},  // Ĭ ĭ
    {0x012E, "ii4"},  {0x012F, "ii4"},  // Į į
    {0x0130, "ii5"},  {0x0131, "ii5"},  // İ ı
    {0x01CF, "ii6"},  {0x01D0, "ii6"},  // Ǐ ǐ
    {0x0208, "ii7"},  {0x0209, "ii7"},  // Ȉ ȉ
    {0x1EC8, "ii8"},  {0x1EC9, "ii8"},  // Ỉ ỉ
    {0x1ECA, "ii9"},  {0x1ECB, "ii9"},  // Ị ị
    {0x0134, "jj1"},  {0x0135, "jj1"},  // Ĵ ĵ
    {0x0248, "jj2"},  {0x0249, "jj2"},  // Ɉ ɉ
    {0x0136, "kk1"},  {0x0137, "kk1"},  // Ķ ķ
    {0x0138, "kk2"},                    // ĸ
    {0x0198, "kk3"},  {0x0199, "kk3"},  // Ƙ ƙ
    {0x01E8, "kk4"},  {0x01E9, "kk4"},  // Ǩ ǩ
    {0x0139, "ll1"},  {0x013A, "ll1"},  // Ĺ ĺ
    {0x013B, "ll2"},  {0x013C, "ll2"},  // Ļ ļ
    {0x013D, "ll3"},                    // Ľ
    {0x013F, "ll4"},                    // Ŀ
    {0x0141, "ll5"},  {0x0142, "ll5"},  // Ł ł
    {0x1E36, "ll6"},  {0x1E37, "ll6"},  // Ḷ ḷ
    {0x1E40, "mm1"},  {0x1E41, "mm1"},  // Ṁ ṁ
    {0x0143, "nn1"},  {0x0144, "nn1"},  // Ń ń
    {0x0145, "nn2"},  {0x0146, "nn2"},  // Ņ ņ
    {0x0147, "nn3"},  {0x0148, "nn3"},  // Ň ň
    {0x0149, "nn4"},                    // ŉ
    {0x014A, "nn5"},  {0x014B, "nn5"},  // Ŋ ŋ
    {0x01F8, "nn6"},  {0x01F9, "nn6"},  // Ǹ ǹ
    {0x014C, "oo1"},  {0x014D, "oo1"},  // Ō ō
    {0x014E, "oo2"},  {0x014F, "oo2"},  // Ŏ ŏ
    {0x0150, "oo3"},  {0x0151, "oo3"},  // Ő ő
    {0x0152, "oo4"},  {0x0153, "oo4"},  // Œ œ
    {0x01A0, "oo5"},                    // Ơ
    {0x01A1, "oo6"},                    // ơ
    {0x01D1, "oo7"},  {0x01D2, "oo7"},  // Ǒ ǒ
    {0x1ECC, "oo8"},  {0x1ECD, "oo8"},  // Ọ ọ
    {0x1ECE, "oo9"},  {0x1ECF, "oo9"},  // Ỏ ỏ
    {0x1ED0, "oox1"}, {0x1ED1, "oox1"}, // Ố ố
    {0x1ED2, "oox2"}, {0x1ED3, "oox2"}, // Ồ ồ
    {0x1ED4, "oox3"}, {0x1ED5, "oox3"}, // Ổ ổ
    {0x1ED6, "oox4"}, {0x1ED7, "oox4"}, // Ỗ ỗ
    {0x1ED8, "oox5"}, {0x1ED9, "oox5"}, // Ộ ộ
    {0x1EDA, "oox6"}, {0x1EDB, "oox6"}, // Ớ ớ
    {0x1EDC, "oox7"}, {0x1EDD, "oox7"}, // Ờ ờ
    {0x1EDE, "oox8"}, {0x1EDF, "oox8"}, // Ở ở
    {0x1EE0, "oox9"}, {0x1EE1, "oox9"}, // Ỡ ỡ
    {0x1EE2, "ooy1"}, {0x1EE3, "ooy1"}, // Ợ ợ
    {0x00DE, "pp1"},  {0x00FE, "pp1"},  // Þ þ
    {0x0154, "rr1"},  {0x0155, "rr1"},  // Ŕ ŕ
    {0x0156, "rr2"},  {0x0157, "rr2"},  // Ŗ ŗ
    {0x0158, "rr3"},  {0x0159, "rr3"},  // Ř ř
    {0x015A, "ss3"},  {0x015B, "ss3"},  // Ś ś
    {0x0160, "ss4"},  {0x0161, "ss4"},  // Š š
    {0x0218, "ss5"},  {0x0219, "ss5"},  // Ș ș
    {0x1E60, "ss6"},  {0x1E61, "ss6"},  // Ṡ ṡ
    {0x1E62, "ss7"},  {0x1E63, "ss7"},  // Ṣ ṣ
    {0x015E, "ss8"},  {0x015F, "ss8"},  // Ş ş
    {0x0162, "tt1"},  {0x0163, "tt1"},  // Ţ ţ
    {0x0164, "tt2"},  {0x0165, "tt2"},  // Ť ť
    {0x0166, "tt3"},  {0x0167, "tt3"},  // Ŧ ŧ
    {0x021A, "tt4"},  {0x021B, "tt4"},  // Ț ț
    {0x01AC, "tt5"},  {0x01AD, "tt5"},  // Ƭ ƭ
    {0x016A, "uu1"},  {0x016B, "uu1"},  // Ū ū
    {0x016C, "uu2"},  {0x016D, "uu2"},  // Ŭ ŭ
    {0x016E, "uu3"},  {0x016F, "uu3"},  // Ů ů
    {0x0170, "uu4"},  {0x0171, "uu4"},  // Ű ű
    {0x0172, "uu5"},  {0x0173, "uu5"},  // Ų ų
    {0x01AF, "uu6"},  {0x01B0, "uu6"},  // Ư ư
    {0x1EE4, "uu7"},  {0x1EE5, "uu7"},  // Ụ ụ
    {0x1EE6, "uu8"},  {0x1EE7, "uu8"},  // Ủ ủ
    {0x1EE8, "uu9"},  {0x1EE9, "uu9"},  // Ứ ứ
    {0x1EEA, "uux1"}, {0x1EEB, "uux1"}, // Ừ ừ
    {0x1EEC, "uux2"}, {0x1EED, "uux2"}, // Ử ử
    {0x1EEE, "uux3"}, {0x1EEF, "uux3"}, // Ữ ữ
    {0x1EF0, "uux4"}, {0x1EF1, "uux4"}, // Ự ự
    {0x0174, "ww1"},  {0x0175, "ww1"},  // Ŵ ŵ
    {0x01F7, "ww2"},  {0x01BF, "ww2"},  // Ƿ ƿ
    {0x1E80, "ww3"},  {0x1E81, "ww3"},  // Ẁ ẁ
    {0x1E82, "ww4"},  {0x1E83, "ww4"},  // Ẃ ẃ
    {0x1E8A, "xx1"},  {0x1E8B, "xx1"},  // Ẋ ẋ
    {0x00DD, "yy1"},                    // Ý
    {0x00FD, "yy2"},                    // ý
    {0x0176, "yy3"},  {0x0177, "yy3"},  // Ŷ ŷ
    {0x0178, "yy4"},                    // Ÿ
    {0x0232, "yy5"},  {0x0233, "yy5"},  // Ȳ ȳ
    {0x1EF2, "yy6"},  {0x1EF3, "yy6"},  // Ỳ ỳ
    {0x1EF4, "yy7"},  {0x1EF5, "yy7"},  // Ỵ ỵ
    {0x1EF6, "yy8"},  {0x1EF7, "yy8"},  // Ỷ ỷ
    {0x1EF8, "yy9"},  {0x1EF9, "yy9"},  // Ỹ ỹ
    {0x0179, "zz1"},  {0x017A, "zz1"},  // Ź ź
    {0x017B, "zz2"},  {0x017C, "zz2"},  // Ż ż
    {0x017D, "zz3"},  {0x017E, "zz3"},  // Ž ž
    {0x01B7, "zz4"},  {0x0292, "zz4"},  // Ʒ ʒ
    {0x01EE, "zz5"},  {0x01EF, "zz5"},  // Ǯ ǯ
}};

namespace {

std::vector<TokenEntry> buildDecoding()
{
    std::vector<TokenEntry> out;
    out.reserve(160);
    for (const TokenEntry &entry : TokenTable) {
        auto same = std::find_if(out.begin(), out.end(), [&](const TokenEntry &e) {
            return e.tokenView() == entry.tokenView();
        });
        if (same == out.end())
            out.push_back(entry);
        else if (entry.character > same->character)
            same->character = entry.character;
    }
    return out;
}

std::vector<TokenEntry> buildSearch()
{
    const std::span<const TokenEntry> decoding = decodingTable();
    std::vector<TokenEntry> out(decoding.begin() + GermanEntryCount, decoding.end());
    constexpr QLatin1StringView groupOrder("dbcaeghijklmnoprstuwxyz");
    std::stable_sort(out.begin() + 1, out.end(), [&](const TokenEntry &a, const TokenEntry &b) {
        return groupOrder.indexOf(QLatin1Char(a.token[0])) <
               groupOrder.indexOf(QLatin1Char(b.token[0]));
    });
    return out;
}

} // namespace

std::span<const TokenEntry> decodingTable()
{
    static const std::vector<TokenEntry> table = buildDecoding();
    return table;
}

std::span<const TokenEntry> searchTable()
{
    static const std::vector<TokenEntry> table = buildSearch();
    return table;
}

} // namespace coding
