/*
 * Pins the layout of coding::TokenTable: 300 entries, each pairing a character with a lowercase
 * ASCII token. The table starts with a four-entry German section, followed by a code-point section
 * that begins with ş/Ş. Helpers derive the views the tests compare: encoderMap keeps the first
 * token per character (the encoding direction), decodedCharacter looks a token up in decodingTable
 * (one entry per token, in first-appearance order), and charactersByToken groups the characters
 * that share a token. The tests cover counts, token shape and numbering, neighbour order of shared
 * tokens, Unicode block coverage, round trips and the absence of tokens inside others. They also
 * check searchTable, which holds the 153 code-point tokens.
 */
#include "coding/TokenTable.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTest>

using namespace Qt::StringLiterals;
using coding::TokenEntry;

namespace {

QString tokenOf(const TokenEntry &e)
{
    // QStringView::toString copies the characters, so the result can be kept as a QMap or QHash
    // key.
    return e.tokenView().toString();
}

// The characters of each token in table order, without repeats.
QMap<QString, QList<char16_t>> charactersByToken()
{
    QMap<QString, QList<char16_t>> map;
    for (const TokenEntry &e : coding::TokenTable) {
        // operator[] creates the list the first time a token appears. QMap sorts the tokens
        // alphabetically, while each list keeps table order.
        QList<char16_t> &chars = map[tokenOf(e)];
        if (!chars.contains(e.character))
            chars.append(e.character);
    }
    return map;
}

// Tokens in order of first appearance. A token that repeats keeps the position of its first entry.
QStringList tokensInOrder(std::span<const TokenEntry> entries)
{
    QStringList tokens;
    for (const TokenEntry &e : entries) {
        if (!tokens.contains(tokenOf(e)))
            tokens.append(tokenOf(e));
    }
    return tokens;
}

// The token each character gets: its first entry holds.
QHash<char16_t, QString> encoderMap()
{
    // Later entries for a repeated character are ignored, so their tokens never show up in this
    // map (see repeatedCharacters).
    QHash<char16_t, QString> map;
    for (const TokenEntry &e : coding::TokenTable) {
        if (!map.contains(e.character))
            map.insert(e.character, tokenOf(e));
    }
    return map;
}

// The ranges are the Unicode blocks Latin-1 Supplement, Latin Extended-A, Latin Extended-B, IPA
// Extensions and Latin Extended Additional. Everything else, ASCII included, is "other".
QString blockOf(char16_t c)
{
    if (c >= 0x80 && c <= 0xFF)
        return u"Latin-1"_s;
    if (c >= 0x100 && c <= 0x17F)
        return u"Ext-A"_s;
    if (c >= 0x180 && c <= 0x24F)
        return u"Ext-B"_s;
    if (c >= 0x250 && c <= 0x2AF)
        return u"IPA"_s;
    if (c >= 0x1E00 && c <= 0x1EFF)
        return u"Ext-Additional"_s;
    return u"other"_s;
}

// Uses the Unicode general category, so a character that is no cased letter counts as neither
// small nor capital.
bool isSmall(char16_t c)
{
    return QChar(c).category() == QChar::Letter_Lowercase;
}

bool isCapital(char16_t c)
{
    return QChar(c).category() == QChar::Letter_Uppercase;
}

// Linear search in decoding order. Returns 0 when the token is not in decodingTable.
char16_t decodedCharacter(const QString &token)
{
    for (const TokenEntry &e : coding::decodingTable()) {
        if (tokenOf(e) == token)
            return e.character;
    }
    return 0;
}

} // namespace

class tst_TokenTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sizes();
    void germanSection();
    void codePointSectionStartsWithSCedilla();
    void tokenShape();
    void tokensPerBaseLetter_data();
    void tokensPerBaseLetter();
    void numberingWithinBaseLetter();
    void groupOrder();
    void sharedTokensAreNeighbours();
    void charactersByBlock_data();
    void charactersByBlock();
    void latinExtendedACoverage();
    void latin1Coverage();
    void sharing();
    void oneCharacterTokens();
    void repeatedCharacters();
    void decodingDirection();
    void roundTripOfEveryCharacter();
    void noTokenInsideAnother();
    void searchTable();
    void searchTableBlocks_data();
    void searchTableBlocks();
};

// 300 entries over 295 distinct characters means 5 entries repeat a character. Each of the 157
// distinct tokens has one decoding entry, and searchTable lacks only the four German tokens (157 -
// 4 = 153).
void tst_TokenTable::sizes()
{
    QCOMPARE(int(coding::TokenTable.size()), 300);
    QSet<char16_t> characters;
    for (const TokenEntry &e : coding::TokenTable)
        characters.insert(e.character);
    QCOMPARE(characters.size(), 295);
    const QStringList tokens = tokensInOrder(coding::TokenTable);
    QCOMPARE(tokens.size(), 157);
    QCOMPARE(int(coding::decodingTable().size()), 157);
    QCOMPARE(int(coding::searchTable().size()), 153);
}

// decodingTable starts with the same four characters, because it follows the tokens'
// first-appearance order.
void tst_TokenTable::germanSection()
{
    const struct {
        char16_t c;
        const char *token;
    } german[] = {{u'ü', "ue1"}, {u'ö', "oe1"}, {u'ä', "ae1"}, {u'ß', "ss1"}};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(coding::TokenTable[i].character, german[i].c);
        QCOMPARE(tokenOf(coding::TokenTable[i]), QLatin1StringView(german[i].token));
        QCOMPARE(coding::decodingTable()[i].character, german[i].c);
    }
    // The German tokens appear nowhere else: the section has 4 entries and 4 tokens.
    for (std::size_t i = 4; i < coding::TokenTable.size(); ++i) {
        const QString token = tokenOf(coding::TokenTable[i]);
        QVERIFY2(token != u"ue1"_s && token != u"oe1"_s && token != u"ae1"_s && token != u"ss1"_s,
                 qPrintable(token));
    }
}

// ş and Ş share ss2, as entries 4 and 5.
void tst_TokenTable::codePointSectionStartsWithSCedilla()
{
    QCOMPARE(coding::TokenTable[4].character, u'ş');
    QCOMPARE(coding::TokenTable[5].character, u'Ş');
    QCOMPARE(tokenOf(coding::TokenTable[4]), u"ss2"_s);
    QCOMPARE(tokenOf(coding::TokenTable[5]), u"ss2"_s);
}

// Each token is lowercase ASCII and ends in a digit from 1 to 9, with no 0 anywhere. Code-point
// tokens are a doubled base letter, an optional series letter x or y, and the digit.
void tst_TokenTable::tokenShape()
{
    int seriesX = 0;
    int seriesY = 0;
    const QStringList tokens = tokensInOrder(coding::TokenTable);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString &t = tokens[i];
        QVERIFY2(!t.contains(u'0'), qPrintable(t));
        QVERIFY2(t.back() >= u'1' && t.back() <= u'9', qPrintable(t));
        for (const QChar c : t)
            QVERIFY2(c.unicode() < 0x80 && !c.isUpper(), qPrintable(t));
        if (i < 4) {
            QCOMPARE(t.size(), 3);
            continue;
        }
        QVERIFY2(t.size() == 3 || t.size() == 4, qPrintable(t));
        QVERIFY2(t[0] == t[1] && t[0].isLower(), qPrintable(t));
        if (t.size() == 4) {
            QVERIFY2(t[2] == u'x' || t[2] == u'y', qPrintable(t));
            (t[2] == u'x' ? seriesX : seriesY)++;
        }
    }
    // The counts follow from numberingWithinBaseLetter. Only a, e and o (9 each) and u (4) reach
    // the x series, giving 31. Only e and o reach the y series.
    QCOMPARE(seriesX, 31);
    QCOMPARE(seriesY, 2);
    // The token of ß also has the shape of the code-point section.
    QCOMPARE(tokens[3], u"ss1"_s);
}

// The counts add up to 153, every code-point token. Rows with 0 check that f, q and v have no
// tokens at all.
void tst_TokenTable::tokensPerBaseLetter_data()
{
    QTest::addColumn<char>("base");
    QTest::addColumn<int>("count");
    const struct {
        char base;
        int count;
    } rows[] = {{'a', 18}, {'b', 3}, {'c', 4}, {'d', 4}, {'e', 16}, {'f', 0}, {'g', 8},
                {'h', 5},  {'i', 9}, {'j', 2}, {'k', 4}, {'l', 6},  {'m', 1}, {'n', 6},
                {'o', 19}, {'p', 1}, {'q', 0}, {'r', 3}, {'s', 7},  {'t', 5}, {'u', 13},
                {'v', 0},  {'w', 4}, {'x', 1}, {'y', 9}, {'z', 5}};
    for (const auto &row : rows)
        QTest::newRow(QByteArray(1, row.base).constData()) << row.base << row.count;
}

void tst_TokenTable::tokensPerBaseLetter()
{
    QFETCH(char, base);
    QFETCH(int, count);
    // mid(4) drops the German tokens.
    const QStringList tokens = tokensInOrder(coding::TokenTable).mid(4);
    QCOMPARE(tokens.size(), 153);
    const int found = int(std::count_if(
        tokens.begin(), tokens.end(), [&](const QString &t) { return t[0] == QLatin1Char(base); }));
    QCOMPARE(found, count);
}

void tst_TokenTable::numberingWithinBaseLetter()
{
    // 1 to 9, then "x" 1 to 9, then "y" 1 to 9, without gaps; e starts at 3 and its first series
    // ends at 8; s goes on after the German ss1.
    QMap<QChar, QStringList> byBase;
    // t.mid(2) strips the doubled letter and leaves "1" or "x1". Each base keeps its tokens in
    // table order.
    for (const QString &t : tokensInOrder(coding::TokenTable).mid(4))
        byBase[t[0]].append(t.mid(2));
    for (auto it = byBase.cbegin(); it != byBase.cend(); ++it) {
        QStringList expected;
        const QChar base = it.key();
        const int first = base == u'e' ? 3 : base == u's' ? 2 : 1;
        const int last = base == u'e' ? 8 : 9;
        for (int n = first; n <= last; ++n)
            expected << QString::number(n);
        for (int n = 1; n <= 9; ++n)
            expected << u"x"_s + QString::number(n);
        for (int n = 1; n <= 9; ++n)
            expected << u"y"_s + QString::number(n);
        // Compared as a prefix, so a base may stop anywhere but never skip a number. For example,
        // u has 13 tokens, uu1 to uu9 and uux1 to uux4. e has 16: 3 to 8, x1 to x9, then y1.
        QCOMPARE(it.value(), expected.mid(0, it.value().size()));
    }
}

void tst_TokenTable::groupOrder()
{
    // mid(5) also skips ss2, so s only appears with the tokens that follow.
    const QStringList tokens = tokensInOrder(coding::TokenTable).mid(5); // after ş/Ş
    QString bases;
    for (const QString &t : tokens) {
        // A base is added only when it differs from the last one, so a base that came back later
        // in the table would appear twice and fail the compare.
        if (!bases.endsWith(t[0]))
            bases += t[0];
    }
    QCOMPARE(bases, u"bcdaeghijklmnoprstuwxyz"_s);
}

// A token that repeats must sit right after its previous entry, so all characters of one token are
// neighbours in the table.
void tst_TokenTable::sharedTokensAreNeighbours()
{
    QHash<QString, int> lastIndex;
    for (int i = 0; i < int(coding::TokenTable.size()); ++i) {
        const QString token = tokenOf(coding::TokenTable[i]);
        if (lastIndex.contains(token))
            QVERIFY2(lastIndex.value(token) == i - 1, qPrintable(token));
        lastIndex.insert(token, i);
    }
}

// -1 skips the case counts for Latin Extended-A. The totals 8 + 119 + 50 + 2 + 116 make the 295
// distinct characters.
void tst_TokenTable::charactersByBlock_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<int>("all");
    QTest::addColumn<int>("small");
    QTest::addColumn<int>("capital");
    QTest::newRow("Latin-1") << u"Latin-1"_s << 8 << 6 << 2;
    QTest::newRow("Latin Extended-A") << u"Ext-A"_s << 119 << -1 << -1;
    QTest::newRow("Latin Extended-B") << u"Ext-B"_s << 50 << 24 << 26;
    QTest::newRow("IPA Extensions") << u"IPA"_s << 2 << 2 << 0;
    QTest::newRow("Latin Extended Additional") << u"Ext-Additional"_s << 116 << 58 << 58;
    QTest::newRow("nothing else") << u"other"_s << 0 << 0 << 0;
}

void tst_TokenTable::charactersByBlock()
{
    QFETCH(QString, block);
    QFETCH(int, all);
    QFETCH(int, small);
    QFETCH(int, capital);
    QSet<char16_t> inBlock;
    for (const TokenEntry &e : coding::TokenTable) {
        if (blockOf(e.character) == block)
            inBlock.insert(e.character);
    }
    QCOMPARE(inBlock.size(), all);
    if (small >= 0) {
        QCOMPARE(int(std::count_if(inBlock.begin(), inBlock.end(), isSmall)), small);
        QCOMPARE(int(std::count_if(inBlock.begin(), inBlock.end(), isCapital)), capital);
    }
    if (block == u"IPA"_s)
        QCOMPARE(inBlock, (QSet<char16_t>{u'ə', u'ʒ'}));
    if (block == u"Ext-Additional"_s) {
        QCOMPARE(*std::min_element(inBlock.begin(), inBlock.end()), char16_t(0x1E02));
        QCOMPARE(*std::max_element(inBlock.begin(), inBlock.end()), char16_t(0x1EF9));
    }
}

// Every code point from U+0100 to U+017F is encoded except the nine listed. 128 - 9 = 119, the
// count in charactersByBlock.
void tst_TokenTable::latinExtendedACoverage()
{
    const QSet<char16_t> missing{u'Ĳ', u'ĳ', u'ľ', u'ŀ', u'Ŝ', u'ŝ', u'Ũ', u'ũ', u'ſ'};
    const QHash<char16_t, QString> encoder = encoderMap();
    for (char16_t c = 0x100; c <= 0x17F; ++c)
        QVERIFY2(encoder.contains(c) != missing.contains(c), qPrintable(QString(QChar(c))));
}

// Exactly the eight listed Latin-1 characters are encoded, and no other one.
void tst_TokenTable::latin1Coverage()
{
    const QSet<char16_t> listed{u'ä', u'ö', u'ü', u'ß', u'Þ', u'þ', u'Ý', u'ý'};
    const QHash<char16_t, QString> encoder = encoderMap();
    for (char16_t c = 0x80; c <= 0xFF; ++c)
        QVERIFY2(encoder.contains(c) == listed.contains(c), qPrintable(QString(QChar(c))));
    QVERIFY(!encoder.contains(u'ẞ')); // the capital sharp s is never coded either
}

// A token names at most two characters. When it names two, decoding yields the one with the higher
// code point. 143 shared and 14 single tokens make the 157.
void tst_TokenTable::sharing()
{
    const auto byToken = charactersByToken();
    int two = 0;
    int one = 0;
    int decodesToSmall = 0;
    int decodesToCapital = 0;
    for (auto it = byToken.cbegin(); it != byToken.cend(); ++it) {
        QVERIFY(it.value().size() <= 2);
        if (it.value().size() == 1) {
            ++one;
            continue;
        }
        ++two;
        const char16_t back = decodedCharacter(it.key());
        QCOMPARE(back, std::max(it.value()[0], it.value()[1]));
        (isSmall(back) ? decodesToSmall : decodesToCapital)++;
    }
    QCOMPARE(two, 143);
    QCOMPARE(one, 14);
    QCOMPARE(decodesToSmall, 141);
    QCOMPARE(decodesToCapital, 2);
}

void tst_TokenTable::oneCharacterTokens()
{
    // Besides the German four: two case pairs whose letters have a token each, three capitals
    // whose small letter has no entry, three small letters without a one-character capital.
    const auto byToken = charactersByToken();
    const QHash<char16_t, QString> encoder = encoderMap();
    // True only when the other case is a single character that is encoded and whose token names
    // nothing else.
    auto hasOwnOneCharacterToken = [&](const QString &c) {
        return c.size() == 1 && encoder.contains(c[0].unicode()) &&
               byToken.value(encoder.value(c[0].unicode())).size() == 1;
    };
    int german = 0, pairCapitals = 0, pairSmalls = 0, lonelyCapitals = 0, lonelySmalls = 0;
    for (auto it = byToken.cbegin(); it != byToken.cend(); ++it) {
        if (it.value().size() != 1)
            continue;
        const char16_t c = it.value().front();
        const QString lower = QString(QChar(c)).toLower();
        const QString upper = QString(QChar(c)).toUpper();
        // A token's position among the first four marks it as German.
        if (tokensInOrder(coding::TokenTable).indexOf(it.key()) < 4) {
            QVERIFY(isSmall(c));
            ++german;
        } else if (isCapital(c) && lower != QString(QChar(c)) && hasOwnOneCharacterToken(lower)) {
            ++pairCapitals;
        } else if (isSmall(c) && upper != QString(QChar(c)) && hasOwnOneCharacterToken(upper)) {
            ++pairSmalls;
        } else if (isCapital(c)) {
            QVERIFY2(lower.size() != 1 || !encoder.contains(lower[0].unicode()),
                     qPrintable(QString(QChar(c))));
            ++lonelyCapitals;
        } else {
            QVERIFY(isSmall(c));
            QVERIFY2(upper.size() != 1 || upper == QString(QChar(c)),
                     qPrintable(QString(QChar(c))));
            ++lonelySmalls;
        }
    }
    QCOMPARE(german, 4);
    QCOMPARE(pairCapitals, 2);
    QCOMPARE(pairSmalls, 2);
    QCOMPARE(lonelyCapitals, 3);
    QCOMPARE(lonelySmalls, 3);
}

void tst_TokenTable::repeatedCharacters()
{
    // Five entries repeat a character: two tokens are never produced, one two-character token
    // codes only one of its characters; the encoder produces 155 distinct tokens.
    QSet<char16_t> seen;
    int repeats = 0;
    for (const TokenEntry &e : coding::TokenTable) {
        if (seen.contains(e.character))
            ++repeats;
        seen.insert(e.character);
    }
    QCOMPARE(repeats, 5);
    const QHash<char16_t, QString> encoder = encoderMap();
    // Iterating a QHash yields its values, so this set holds the distinct tokens the encoder
    // produces. 157 - 2 never-produced tokens = 155.
    const QSet<QString> produced(encoder.cbegin(), encoder.cend());
    QCOMPARE(produced.size(), 155);
    const auto byToken = charactersByToken();
    int neverProduced = 0;
    int halfProduced = 0;
    for (auto it = byToken.cbegin(); it != byToken.cend(); ++it) {
        int own = 0;
        // own counts the characters of this token whose encoder token is this one. 0 means no
        // character encodes to it; fewer than its size means only some do.
        for (const char16_t c : it.value())
            own += encoder.value(c) == it.key() ? 1 : 0;
        if (own == 0)
            ++neverProduced;
        else if (own < it.value().size())
            ++halfProduced;
    }
    QCOMPARE(neverProduced, 2);
    QCOMPARE(halfProduced, 1);
}

// The decoding table is in the tokens' first-appearance order, without repeats.
void tst_TokenTable::decodingDirection()
{
    const QStringList order = tokensInOrder(coding::TokenTable);
    const auto decoding = coding::decodingTable();
    QCOMPARE(int(decoding.size()), order.size());
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(tokenOf(decoding[i]), order[i]);
}

void tst_TokenTable::roundTripOfEveryCharacter()
{
    // 155 come back unchanged, 136 capitals as their small letter, one small letter as its
    // capital, three as a different letter that shares their token.
    const QHash<char16_t, QString> encoder = encoderMap();
    int same = 0, capitalToSmall = 0, smallToCapital = 0, other = 0;
    for (auto it = encoder.cbegin(); it != encoder.cend(); ++it) {
        const char16_t c = it.key();
        const char16_t back = decodedCharacter(it.value());
        const QString lower = QString(QChar(c)).toLower();
        const QString upper = QString(QChar(c)).toUpper();
        if (back == c)
            ++same;
        else if (isCapital(c) && lower == QString(QChar(back)))
            ++capitalToSmall;
        else if (isSmall(c) && upper == QString(QChar(back)))
            ++smallToCapital;
        else
            ++other;
    }
    // The four counts add up to the 295 characters of encoderMap.
    QCOMPARE(same, 155);
    QCOMPARE(capitalToSmall, 136);
    QCOMPARE(smallToCapital, 1);
    QCOMPARE(other, 3);
}

void tst_TokenTable::noTokenInsideAnother()
{
    // No token contains another, none forms across the border of two tokens, and no letter
    // before or after a token forms another token with it.
    const QStringList tokens = tokensInOrder(coding::TokenTable);
    for (const QString &a : tokens) {
        for (const QString &b : tokens) {
            const QString joined = a + b;
            for (const QString &t : tokens) {
                for (qsizetype at = joined.indexOf(t); at >= 0; at = joined.indexOf(t, at + 1)) {
                    // The only allowed hits are a at position 0 and b right after it. When a
                    // equals b, both hits are of the same token.
                    const bool expected = (at == 0 && t == a) || (at == a.size() && t == b);
                    QVERIFY2(expected, qPrintable(t + u" in "_s + joined));
                }
            }
        }
        // One ASCII letter before or after a token must not form another token with it.
        for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
            const QString before = QChar(letter) + a;
            const QString after = a + QChar(letter);
            for (const QString &t : tokens) {
                if (t != a)
                    QVERIFY2(!before.contains(t) && !after.contains(t),
                             qPrintable(a + u" / "_s + t));
            }
        }
    }
}

void tst_TokenTable::searchTable()
{
    const auto search = coding::searchTable();
    // The search table starts with ş, even though the German section comes first in TokenTable.
    QCOMPARE(search.front().character, u'ş');
    QCOMPARE(tokenOf(search.front()), u"ss2"_s);
    QString bases;
    for (std::size_t i = 1; i < search.size(); ++i) {
        if (!bases.endsWith(QLatin1Char(search[i].token[0])))
            bases += QLatin1Char(search[i].token[0]);
    }
    // Here d comes before b, unlike the run order in groupOrder.
    QCOMPARE(bases, u"dbcaeghijklmnoprstuwxyz"_s);
    // One entry per token of the code-point section, its character the decoded one; where a
    // character repeats, the earlier entry holds and carries the encoder's token.
    const QHash<char16_t, QString> encoder = encoderMap();
    QHash<char16_t, QString> first;
    QSet<QString> tokens;
    for (const TokenEntry &e : search) {
        tokens.insert(tokenOf(e));
        QCOMPARE(e.character, decodedCharacter(tokenOf(e)));
        if (!first.contains(e.character))
            first.insert(e.character, tokenOf(e));
    }
    // 153 tokens over 151 characters: two characters have two entries, and the earlier one carries
    // the encoder's token.
    QCOMPARE(tokens.size(), 153);
    QCOMPARE(first.size(), 151);
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        QCOMPARE(it.value(), encoder.value(it.key()));
    for (const char16_t german : {u'ä', u'ö', u'ü', u'ß'})
        QVERIFY(!first.contains(german));
    int small = 0, capital = 0;
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        (isSmall(it.key()) ? small : capital)++;
    // 144 small and 7 capital characters make the 151 distinct characters.
    QCOMPARE(small, 144);
    QCOMPARE(capital, 7);
}

// The counts add up to the 151 distinct characters of searchTable.
void tst_TokenTable::searchTableBlocks_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<int>("count");
    QTest::newRow("Latin-1") << u"Latin-1"_s << 3;
    QTest::newRow("Latin Extended-A") << u"Ext-A"_s << 62;
    QTest::newRow("Latin Extended-B") << u"Ext-B"_s << 25;
    QTest::newRow("IPA Extensions") << u"IPA"_s << 2;
    QTest::newRow("Latin Extended Additional") << u"Ext-Additional"_s << 59;
}

void tst_TokenTable::searchTableBlocks()
{
    QFETCH(QString, block);
    QFETCH(int, count);
    QSet<char16_t> characters;
    for (const TokenEntry &e : coding::searchTable()) {
        if (blockOf(e.character) == block)
            characters.insert(e.character);
    }
    QCOMPARE(characters.size(), count);
}

QTEST_GUILESS_MAIN(tst_TokenTable)
#include "tst_tokentable.moc"
