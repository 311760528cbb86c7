/*
 * Tests the token coding of field text: encodeFieldText replaces special letters by tokens such as
 * "ue1" for ü or "ss2" for ş, decodeFieldText turns them back and picks capital or small from the
 * word around the token, and an empty field is stored as "xy". Further slots check the coding of a
 * whole record array in place, the coding of search text, which leaves some capitals and the
 * German letters as typed, and restoreGermanLetters, which brings back German letters in a guest
 * line. Data-driven slots take their rows from the matching _data function.
 */
#include "coding/RecordCoding.h"
#include "coding/TokenTable.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_RecordCoding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void emptyFieldMarker_data();
    void emptyFieldMarker();
    void encodingIsIdempotent();
    void tokenLikePlainTextIsDecoded_data();
    void tokenLikePlainTextIsDecoded();
    void everyCharacterOfTheTable();
    void recordFieldsInPlace();
    void searchText_data();
    void searchText();
    void hitLineCodesBackToItsGuestLine();
    void germanLettersInGuestLines_data();
    void germanLettersInGuestLines();
};

// Each row gives the clear text, its coded form and what decoding gives back; in these rows the
// text coming back differs from the clear text only in the wynn row.
void tst_RecordCoding::roundTrip_data()
{
    QTest::addColumn<QString>("clear");
    QTest::addColumn<QString>("coded");
    QTest::addColumn<QString>("back");
    // German letters have their own tokens; capitals Ä, Ö, Ü and Latin-1 letters outside the
    // table pass unchanged; letters that share a token with their capital lose the case.
    QTest::newRow("Müller") << u"Müller"_s << u"Mue1ller"_s << u"Müller"_s;
    QTest::newRow("Straße") << u"Straße"_s << u"Strass1e"_s << u"Straße"_s;
    QTest::newRow("Übermaß capital Ü") << u"Übermaß"_s << u"Übermass1"_s << u"Übermaß"_s;
    QTest::newRow("Gökçe") << u"Gökçe"_s << u"Goe1kçe"_s << u"Gökçe"_s;
    QTest::newRow("Çelik") << u"Çelik"_s << u"Çelik"_s << u"Çelik"_s;
    QTest::newRow("Şahin") << u"Şahin"_s << u"ss2ahin"_s << u"Şahin"_s;
    QTest::newRow("Gülşen Öztürk")
        << u"Gülşen Öztürk"_s << u"Gue1lss2en Öztue1rk"_s << u"Gülşen Öztürk"_s;
    QTest::newRow("İbrahim") << u"İbrahim"_s << u"ii5brahim"_s << u"İbrahim"_s;
    QTest::newRow("Yılmaz") << u"Yılmaz"_s << u"Yii5lmaz"_s << u"Yılmaz"_s;
    QTest::newRow("Doğan") << u"Doğan"_s << u"Dogg2an"_s << u"Doğan"_s;
    QTest::newRow("Œuvre") << u"Œuvre"_s << u"oo4uvre"_s << u"Œuvre"_s;
    QTest::newRow("Łódź") << u"Łódź"_s << u"ll5ódzz1"_s << u"Łódź"_s;
    QTest::newRow("Dvořák") << u"Dvořák"_s << u"Dvorr3ák"_s << u"Dvořák"_s;
    QTest::newRow("Nguyễn Thị") << u"Nguyễn Thị"_s << u"Nguyeex9n Thii9"_s << u"Nguyễn Thị"_s;
    QTest::newRow("Ştefănescu") << u"Ştefănescu"_s << u"ss2tefaa2nescu"_s << u"Ştefănescu"_s;
    QTest::newRow("José Peña") << u"José Peña"_s << u"José Peña"_s << u"José Peña"_s;
    QTest::newRow("address Königstraße 12")
        << u"Königstraße 12"_s << u"Koe1nigstrass1e 12"_s << u"Königstraße 12"_s;
    QTest::newRow("address Gazi Bulvarı")
        << u"Gazi Bulvarı No. 5"_s << u"Gazi Bulvarii5 No. 5"_s << u"Gazi Bulvarı No. 5"_s;
    QTest::newRow("preference text") << u"Roulette; spielt gern Würfel, „Black Jack“ & Poker"_s
                                     << u"Roulette; spielt gern Wue1rfel, „Black Jack“ & Poker"_s
                                     << u"Roulette; spielt gern Würfel, „Black Jack“ & Poker"_s;
    // A capital and its small letter share a token: the word around it tells which it was.
    QTest::newRow("capitals only") << u"ŞAHİN"_s << u"ss2AHii5N"_s << u"ŞAHİN"_s;
    QTest::newRow("capitals only, letter last") << u"KUŞ"_s << u"KUss2"_s << u"KUŞ"_s;
    // Inside a word after small letters a token comes back small: "Kuss2" gives ş, and "Yii5lmaz"
    // gives ı although the word starts with a capital.
    QTest::newRow("small inside a word")
        << u"Kuş Yılmaz"_s << u"Kuss2 Yii5lmaz"_s << u"Kuş Yılmaz"_s;
    QTest::newRow("after a hyphen") << u"Kaya-Şahin"_s << u"Kaya-ss2ahin"_s << u"Kaya-Şahin"_s;
    // "ww2" alone at the start comes back as the capital Ƿ, so a small wynn does not survive the
    // round trip.
    QTest::newRow("wynn comes back as its capital") << u"ƿ"_s << u"ww2"_s << u"Ƿ"_s;
    QTest::newRow("plain ASCII keeps its case")
        << u"ANNA berg"_s << u"ANNA berg"_s << u"ANNA berg"_s;
    // Letters without a table entry pass unchanged both ways; ẞ stays although the small ß has the
    // token "ss1".
    QTest::newRow("outside the table") << u"é ñ Ũ ẞ Ж"_s << u"é ñ Ũ ẞ Ж"_s << u"é ñ Ũ ẞ Ж"_s;
}

void tst_RecordCoding::roundTrip()
{
    QFETCH(QString, clear);
    QFETCH(QString, coded);
    QFETCH(QString, back);
    QCOMPARE(coding::encodeFieldText(clear), coded);
    QCOMPARE(coding::decodeFieldText(coded), back);
}

void tst_RecordCoding::emptyFieldMarker_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("decoded");
    // Only the exact text "xy" is the empty-field marker; capitals, an added character or "xy"
    // inside a word stay plain text.
    QTest::newRow("marker") << u"xy"_s << QString();
    QTest::newRow("capital marker") << u"XY"_s << u"XY"_s;
    QTest::newRow("marker with blank") << u"xy "_s << u"xy "_s;
    QTest::newRow("marker with letter before") << u"axy"_s << u"axy"_s;
    QTest::newRow("marker inside a word") << u"Oxyd"_s << u"Oxyd"_s;
}

void tst_RecordCoding::emptyFieldMarker()
{
    QFETCH(QString, stored);
    QFETCH(QString, decoded);
    QCOMPARE(coding::decodeFieldText(stored), decoded);
    QCOMPARE(coding::encodeFieldText(QString()), u"xy"_s);
    QCOMPARE(coding::encodeFieldText(u"xy"_s), u"xy"_s); // typed "xy" comes back empty
}

// A second encoding leaves coded text as it is, so tokens are not coded again; the loop checks
// that none of the special small letters of the text is left.
void tst_RecordCoding::encodingIsIdempotent()
{
    const QString text = u"Şükrü Ağaoğlu, Ærøskøbing, Łęczyca, Nguyễn"_s;
    const QString once = coding::encodeFieldText(text);
    QCOMPARE(coding::encodeFieldText(once), once);
    for (const QChar c : once)
        QVERIFY2(!(c == u'ş' || c == u'ü' || c == u'ğ' || c == u'ł' || c == u'ę' || c == u'ễ'),
                 qPrintable(once));
}

void tst_RecordCoding::tokenLikePlainTextIsDecoded_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("decoded");
    // Decoding finds tokens in plain words too: "Allee3" holds "ee3" and becomes "Allē". Capital
    // tokens, tokens split by a blank and a digit 0 stay text; in "aaa1" the token is the last
    // three characters, so the first "a" stays.
    QTest::newRow("street with house number") << u"Allee3"_s << u"Allē"_s;
    QTest::newRow("token in capitals") << u"AA1"_s << u"AA1"_s;
    QTest::newRow("token with a blank") << u"a a1"_s << u"a a1"_s;
    QTest::newRow("letter before a token") << u"aaa1"_s << u"aā"_s;
    QTest::newRow("series token") << u"xoox5"_s << u"xộ"_s;
    QTest::newRow("series token starting a word") << u"oox5"_s << u"Ộ"_s;
    QTest::newRow("digit 0 is no token") << u"aa0"_s << u"aa0"_s;
}

void tst_RecordCoding::tokenLikePlainTextIsDecoded()
{
    QFETCH(QString, stored);
    QFETCH(QString, decoded);
    QCOMPARE(coding::decodeFieldText(stored), decoded);
}

// Each table character is followed by " a", so tokens never touch one another. Encoding in one
// pass must equal replacing the characters one at a time in table order. The expected decoding
// replaces each token of decodingTable by the small letter that shares it, if there is one, else
// by the entry's character.
void tst_RecordCoding::everyCharacterOfTheTable()
{
    // The single-pass coding gives what applying the entries one by one in table order gives.
    QString all;
    for (const coding::TokenEntry &e : coding::TokenTable)
        all += QChar(e.character) + u" a"_s;
    QString stepwise = all;
    for (const coding::TokenEntry &e : coding::TokenTable)
        stepwise.replace(QChar(e.character), e.tokenView());
    QCOMPARE(coding::encodeFieldText(all), stepwise);
    // Every token but the first follows a small "a": a token that a capital and a small letter
    // share is the small one there.
    QString back = stepwise;
    for (const coding::TokenEntry &e : coding::decodingTable()) {
        QChar c(e.character);
        const auto small = std::find_if(
            coding::TokenTable.begin(), coding::TokenTable.end(), [&](const coding::TokenEntry &o) {
                return o.tokenView() == e.tokenView() && QChar(o.character).isLower();
            });
        if (small != coding::TokenTable.end())
            c = QChar(small->character);
        back.replace(e.tokenView(), QString(c));
    }
    QCOMPARE(coding::decodeFieldText(stepwise), back);
}

// Encoding works on the array in place: empty fields become "xy" and field 15, holding only
// digits, dots and semicolons, stays the same; decoding turns each "xy" back into an empty string.
void tst_RecordCoding::recordFieldsInPlace()
{
    coding::RecordFields fields;
    fields[1] = u"Öztürk"_s;
    fields[2] = u"Ayşe"_s;
    fields[15] = u"01.02.2024;0815;0"_s;
    coding::EncodeRecordFields(fields);
    QCOMPARE(fields[0], u"xy"_s);
    QCOMPARE(fields[1], u"Öztue1rk"_s);
    QCOMPARE(fields[2], u"Ayss2e"_s);
    QCOMPARE(fields[3], u"xy"_s);
    QCOMPARE(fields[15], u"01.02.2024;0815;0"_s);
    coding::DecodeRecordFields(fields);
    QCOMPARE(fields[0], QString());
    QCOMPARE(fields[1], u"Öztürk"_s);
    QCOMPARE(fields[2], u"Ayşe"_s);
    QCOMPARE(fields[3], QString());
    QCOMPARE(fields[15], u"01.02.2024;0815;0"_s);
}

// Search coding codes small special letters and some capitals such as Ý and Ơ, yet leaves Ş, Ł and
// the German letters as typed; in "Łukasz łukasz" only the small ł becomes "ll5".
void tst_RecordCoding::searchText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("coded");
    QTest::newRow("small ş") << u"ayşe"_s << u"ayss2e"_s;
    QTest::newRow("capital Ş stays") << u"Şahin"_s << u"Şahin"_s;
    QTest::newRow("German letters stay") << u"Müller Straße"_s << u"Müller Straße"_s;
    QTest::newRow("capital sharing its token stays") << u"Łukasz łukasz"_s << u"Łukasz ll5ukasz"_s;
    QTest::newRow("dotless i") << u"yılmaz"_s << u"yii5lmaz"_s;
    QTest::newRow("capital coded by the search") << u"Ý Ơ"_s << u"yy1 oo5"_s;
    QTest::newRow("empty stays empty") << QString() << QString();
    QTest::newRow("outside the table") << u"José"_s << u"José"_s;
}

void tst_RecordCoding::searchText()
{
    QFETCH(QString, typed);
    QFETCH(QString, coded);
    QCOMPARE(coding::EncodeSearchText(typed), coded);
    QCOMPARE(coding::EncodeSearchText(coded), coded); // a second coding changes nothing
}

void tst_RecordCoding::hitLineCodesBackToItsGuestLine()
{
    // A guest line holds German letters as letters and the other special letters as tokens; the
    // hit list shows the tokens as letters, and coding the chosen line restores the tokens.
    const QString guestLine = u"ABB---Öztürk---Ayss2e---xy---xy---01.01.1980---Iss4tip---"_s;
    // decodeSearchTokens turns "ss2" into ş and "ss4" into š but leaves the "xy" markers, the
    // German letters and the separators as they are.
    const QString hitLine = coding::decodeSearchTokens(guestLine);
    QCOMPARE(hitLine, u"ABB---Öztürk---Ayşe---xy---xy---01.01.1980---Ištip---"_s);
    QCOMPARE(coding::EncodeSearchText(hitLine), guestLine);
}

// restoreGermanLetters works on whole guest lines with their separators: ue1, oe1 and ss1 become
// ü, ö and ß, while "Baer" without a digit, capital tokens and the other special tokens stay as
// written.
void tst_RecordCoding::germanLettersInGuestLines_data()
{
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<QString>("guestLine");
    QTest::newRow("all four") << u"Mue1ller---Koe1ln---Baer---Strass1e---"_s
                              << u"Müller---Köln---Baer---Straße---"_s;
    QTest::newRow("capital tokens stay") << u"UE1 SS1"_s << u"UE1 SS1"_s;
    QTest::newRow("special tokens stay tokens") << u"ss2ahin---"_s << u"ss2ahin---"_s;
}

void tst_RecordCoding::germanLettersInGuestLines()
{
    QFETCH(QString, decoded);
    QFETCH(QString, guestLine);
    QCOMPARE(coding::restoreGermanLetters(decoded), guestLine);
}

QTEST_GUILESS_MAIN(tst_RecordCoding)
#include "tst_recordcoding.moc"
