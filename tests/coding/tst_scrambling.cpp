#include "coding/LeadingNumber.h"
#include "coding/RecordCoding.h"
#include "coding/Scrambling.h"
#include "coding/StoredRecord.h"
#include "platform/Cp1252.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QByteArray bytes(std::initializer_list<int> codes)
{
    QByteArray out;
    for (const int c : codes)
        out += char(c);
    return out;
}

// The sign-in identifiers of the examples: the third character is the key of field 0.
const QString IdKey7 = u"KD7-0815"_s;
const QString IdKey0 = u"KDX-0815"_s;

} // namespace

class tst_Scrambling : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void leadingNumber_data();
    void leadingNumber();
    void roundHalfEven_data();
    void roundHalfEven();
    void idKeyDigit_data();
    void idKeyDigit();
    void idCodeByHand_data();
    void idCodeByHand();
    void otherFieldsByHand_data();
    void otherFieldsByHand();
    void roundTrip_data();
    void roundTrip();
    void everyKeyRoundTrips();
    void randomKeysDifferButComeBack();
    void outOfRangeTakesAnotherKey();
    void outOfRangeWithoutFittingKeyIsRefused_data();
    void outOfRangeWithoutFittingKeyIsRefused();
    void refusalSaysHowToMend_data();
    void refusalSaysHowToMend();
    void storedCodesStayWithinOneTo255();
    void halfTailComesBack();
    void oneCharacterField();
    void emptyField();
    void unholdableCharacterIsRefused_data();
    void unholdableCharacterIsRefused();
    void undefinedCodePageBytesSurvive();
    void unscrambleCodes_data();
    void unscrambleCodes();
    void credentials_data();
    void credentials();
    void damagedCredential();
};

void tst_Scrambling::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("07") << u"07"_s << 7.0;
    QTest::newRow("5a") << u"5a"_s << 5.0;
    QTest::newRow("5.") << u"5."_s << 5.0;
    QTest::newRow("a5") << u"a5"_s << 0.0;
    QTest::newRow("xy") << u"xy"_s << 0.0;
    QTest::newRow("-3") << u"-3"_s << -3.0;
    QTest::newRow(".5") << u".5"_s << 0.5;
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("blanks tabs line feeds first") << u" \t\n 42x"_s << 42.0;
    QTest::newRow("plus sign") << u"+9"_s << 9.0;
    QTest::newRow("second point ends") << u"1.2.3"_s << 1.2;
    QTest::newRow("sign alone") << u"-"_s << 0.0;
    QTest::newRow("blank after sign") << u"- 3"_s << 0.0;
    QTest::newRow("carriage return is no blank") << u"\r5"_s << 0.0;
    QTest::newRow("big") << u"12345678901234567890"_s << 12345678901234567890.0;
}

void tst_Scrambling::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(coding::leadingNumber(text), value);
    QCOMPARE(coding::leadingNumber(QByteArrayView(text.toLatin1())), value);
}

void tst_Scrambling::roundHalfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    QTest::newRow("0.5") << 0.5 << 0.0;
    QTest::newRow("1.5") << 1.5 << 2.0;
    QTest::newRow("2.5") << 2.5 << 2.0;
    QTest::newRow("-1.5") << -1.5 << -2.0;
    QTest::newRow("-2.5") << -2.5 << -2.0;
    QTest::newRow("2.4") << 2.4 << 2.0;
    QTest::newRow("2.6") << 2.6 << 3.0;
    QTest::newRow("whole") << 65.0 << 65.0;
}

void tst_Scrambling::roundHalfEven()
{
    QFETCH(double, value);
    QFETCH(double, rounded);
    QCOMPARE(coding::roundHalfEven(value), rounded);
}

void tst_Scrambling::idKeyDigit_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("key");
    QTest::newRow("digit") << IdKey7 << 7;
    QTest::newRow("letter") << IdKey0 << 0;
    QTest::newRow("zero") << u"AB0"_s << 0;
    QTest::newRow("too short") << u"A9"_s << 0;
    QTest::newRow("empty") << QString() << 0;
}

void tst_Scrambling::idKeyDigit()
{
    QFETCH(QString, id);
    QFETCH(int, key);
    QCOMPARE(coding::idKeyDigit(id), key);
}

void tst_Scrambling::idCodeByHand_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("list");
    // IdCode ABBGAAxy01021990KL23KLWG (24 characters); tail "WG" gives r = 0, so body code i is
    // code(char i) - i + k, followed by the unchanged tail W (87) G (71); no key character.
    //  i  char code | k = 7            | k = 0
    //  1  A    65   | 65- 1+7 = 71     | 64
    //  2  B    66   | 66- 2+7 = 71     | 64
    //  3  B    66   | 66- 3+7 = 70     | 63
    //  4  G    71   | 71- 4+7 = 74     | 67
    //  5  A    65   | 65- 5+7 = 67     | 60
    //  6  A    65   | 65- 6+7 = 66     | 59
    //  7  x   120   | 120-7+7 = 120    | 113
    //  8  y   121   | 121-8+7 = 120    | 113
    //  9  0    48   | 48- 9+7 = 46     | 39
    // 10  1    49   | 49-10+7 = 46     | 39
    // 11  0    48   | 48-11+7 = 44     | 37
    // 12  2    50   | 50-12+7 = 45     | 38
    // 13  1    49   | 49-13+7 = 43     | 36
    // 14  9    57   | 57-14+7 = 50     | 43
    // 15  9    57   | 57-15+7 = 49     | 42
    // 16  0    48   | 48-16+7 = 39     | 32
    // 17  K    75   | 75-17+7 = 65     | 58
    // 18  L    76   | 76-18+7 = 65     | 58
    // 19  2    50   | 50-19+7 = 38     | 31
    // 20  3    51   | 51-20+7 = 38     | 31
    // 21  K    75   | 75-21+7 = 61     | 54
    // 22  L    76   | 76-22+7 = 61     | 54
    // 23  W    87   | 87-23+7 = 71     | 64
    // 24  G    71   | 71-24+7 = 54     | 47
    QTest::newRow("key 7") << IdKey7
                           << "71-71-70-74-67-66-120-120-46-46-44-45-43-50-49-39-65-65-38-38-61-"
                              "61-71-54-87-71"_ba;
    QTest::newRow("key 0 (letter in the identifier)")
        << IdKey0
        << "64-64-63-67-60-59-113-113-39-39-37-38-36-43-42-32-58-58-31-31-54-54-64-47-87-71"_ba;
}

void tst_Scrambling::idCodeByHand()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, list);
    const QString idCode = u"ABBGAAxy01021990KL23KLWG"_s;
    // Field 0 ignores the drawn key: the same text every time.
    for (const int drawn : {1, 5, 9}) {
        const coding::ScrambleResult r = coding::ScrambleField(idCode, 0, id, drawn);
        QVERIFY(r.ok());
        QCOMPARE(coding::codeList(r.codes), list);
    }
    QCOMPARE(coding::UnscrambleField(coding::ScrambleField(idCode, 0, id).codes, 0, id), idCode);
}

void tst_Scrambling::otherFieldsByHand_data()
{
    QTest::addColumn<QString>("clear");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("list");
    // BERG, key 3, tail "RG" r = 0: "3" (51), B 66-1+3 = 68, E 69-2+3 = 70, R 82-3+3 = 82,
    // G 71-4+3 = 70, then R (82) G (71).
    QTest::newRow("surname") << u"BERG"_s << 1 << 3 << "51-68-70-82-70-82-71"_ba;
    // 01.02.1990, key 2, tail "90" r = 90: body = code + 92 - i:
    // 0 48+91=139, 1 49+90=139, . 46+89=135, 0 48+88=136, 2 50+87=137, . 46+86=132,
    // 1 49+85=134, 9 57+84=141, 9 57+83=140, 0 48+82=130; then 9 (57) 0 (48).
    QTest::newRow("birth date") << u"01.02.1990"_s << 5 << 2
                                << "50-139-139-135-136-137-132-134-141-140-130-57-48"_ba;
    // The empty-field text: key 4, r = 0: x 120-1+4 = 123, y 121-2+4 = 123; five characters.
    QTest::newRow("empty field marker") << u"xy"_s << 3 << 4 << "52-123-123-120-121"_ba;
    // Tail "-5" r = -5, key 9: A 65-5-1+9 = 68, - 45-5-2+9 = 47, 5 53-5-3+9 = 54.
    QTest::newRow("negative tail") << u"A-5"_s << 8 << 9 << "57-68-47-54-45-53"_ba;
    // Tail ".3" r = 0.3, key 1: 1 49+0.3-1+1 = 49.3 -> 49, . 46.3-1 = 45.3 -> 45,
    // 3 51.3-2 = 49.3 -> 49.
    QTest::newRow("fractional tail") << u"1.3"_s << 11 << 1 << "49-49-45-49-46-51"_ba;
}

void tst_Scrambling::otherFieldsByHand()
{
    QFETCH(QString, clear);
    QFETCH(int, field);
    QFETCH(int, key);
    QFETCH(QByteArray, list);
    const coding::ScrambleResult r = coding::ScrambleField(clear, field, IdKey7, key);
    QVERIFY(r.ok());
    QCOMPARE(coding::codeList(r.codes), list);
    QCOMPARE(coding::UnscrambleField(r.codes, field, IdKey7), clear);
}

void tst_Scrambling::roundTrip_data()
{
    QTest::addColumn<QString>("clear");
    const QString names[] = {
        u"Müller"_s,
        u"Şahin"_s,
        u"Gökçe"_s,
        u"Çelik"_s,
        u"İbrahim"_s,
        u"Yılmaz"_s,
        u"Straße"_s,
        u"Œuvre"_s,
        u"Ärger Ölmühle Übersee"_s,
        u"Königsallee 114a"_s,
        u"Atatürk Cad. 7"_s,
        u"Spielt gern Roulette, mag keine Automaten"_s,
        u"€ 500,– Limit"_s,
        u"O'Brien-Smith"_s,
        u"12345"_s,
    };
    for (const QString &name : names)
        QTest::newRow(name.toUtf8().constData()) << name;
}

void tst_Scrambling::roundTrip()
{
    // What the save path does: token coding first, then scrambling; and back.
    QFETCH(QString, clear);
    const QString coded = coding::encodeFieldText(clear);
    for (int field = 0; field < coding::RecordFieldCount; ++field) {
        const coding::ScrambleResult r = coding::ScrambleField(coded, field, IdKey7);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QString back = coding::UnscrambleField(r.codes, field, IdKey7);
        QCOMPARE(back, coded);
        QCOMPARE(coding::decodeFieldText(back), coding::decodeFieldText(coded));
    }
}

void tst_Scrambling::everyKeyRoundTrips()
{
    const QString text = u"Hauptstraße 12"_s;
    for (int key = 1; key <= 9; ++key) {
        const coding::ScrambleResult r = coding::ScrambleField(text, 9, IdKey7, key);
        QCOMPARE(r.codes.front(), char('0' + key));
        QCOMPARE(r.codes.size(), text.size() + 3);
        QCOMPARE(coding::UnscrambleField(r.codes, 9, IdKey7), text);
    }
}

void tst_Scrambling::randomKeysDifferButComeBack()
{
    QSet<QByteArray> seen;
    for (int i = 0; i < 200; ++i) {
        const coding::ScrambleResult r = coding::ScrambleField(u"Berg"_s, 1, IdKey7);
        QVERIFY(r.codes.front() >= '1' && r.codes.front() <= '9');
        QCOMPARE(coding::UnscrambleField(r.codes, 1, IdKey7), u"Berg"_s);
        seen.insert(r.codes);
    }
    QVERIFY(seen.size() > 1);
}

void tst_Scrambling::outOfRangeTakesAnotherKey()
{
    // 33 letters, a blank at position 34 and "b": tail " b" gives r = 0; with key 1 the blank
    // becomes 32 - 34 + 1 = -1, with key 2 it becomes 0, which would end the text for a peer
    // reading the codes as characters; so key 3 is taken (32 - 34 + 3 = 1).
    const QString text = QString(33, u'a') + u" b"_s;
    const coding::ScrambleResult r = coding::ScrambleField(text, 10, IdKey7, 1);
    QVERIFY(r.ok());
    QCOMPARE(r.codes.front(), '3');
    QCOMPARE(int(static_cast<unsigned char>(r.codes.at(34))), 1);
    QCOMPARE(coding::UnscrambleField(r.codes, 10, IdKey7), text);
    // A drawn key that fits is kept: the field keeps the stored form it always had.
    const coding::ScrambleResult kept = coding::ScrambleField(text, 10, IdKey7, 5);
    QCOMPARE(kept.codes.front(), '5');
    QCOMPARE(int(static_cast<unsigned char>(kept.codes.at(34))), 3);
}

void tst_Scrambling::outOfRangeWithoutFittingKeyIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("drawnKey");
    QTest::addColumn<QString>("message");

    const QString tooLong = u"Strasse zu lang: das Feld lässt sich so nicht speichern. "
                            u"Bitte kürzen."_s;
    // A street of 87 characters: blanks and the hyphen late in the field fall below 1 for every
    // key (a blank at position 40 needs k >= 9, at 86 no key reaches).
    const QString street = u"Am Oberen Mühlenweg hinter dem alten Bahnhof bei der Kirche "
                           u"gegenüber vom Rathaus-Ost 1"_s;
    QTest::newRow("long street") << street << 9 << 5 << tooLong;
    // ÿ (255) first needs k <= 1, the blank at position 40 needs k = 9: no key fits.
    QTest::newRow("high first, blank late")
        << u"ÿ"_s + QString(38, u'a') + u" b"_s << 9 << 5 << tooLong;
    // A high tail value with letters beyond ASCII: above 255 for every key.
    QTest::newRow("letters beyond ASCII before 99")
        << u"Café Ölmühle 99"_s << 10 << 3
        << u"Lieblingsgetränk / Vorlieben lässt sich so nicht speichern: die Zeichen passen "
           u"nicht zur Zahl am Ende. Bitte die Zahl am Ende weglassen."_s;
    // Field 0 has one key only, from the sign-in identifier.
    QTest::newRow("IdCode with its fixed key")
        << QString(40, u'a') + u" b"_s << 0 << 1
        << u"IdCode zu lang: das Feld lässt sich so nicht speichern. Bitte kürzen."_s;
}

// Where no key keeps every code within 1..255 the field is refused, named, and nothing wraps.
void tst_Scrambling::outOfRangeWithoutFittingKeyIsRefused()
{
    QFETCH(QString, text);
    QFETCH(int, field);
    QFETCH(int, drawnKey);
    QFETCH(QString, message);
    QVERIFY(text.size() < 90);
    const coding::ScrambleResult r = coding::ScrambleField(text, field, IdKey7, drawnKey);
    QVERIFY(!r.ok());
    QCOMPARE(r.error, message);
    QVERIFY(r.codes.isEmpty());
    // The whole record is refused with the same message, and no line is built.
    coding::RecordFields fields;
    fields.fill(u"xy"_s);
    fields[0] = u"MUJU12031970"_s;
    if (field != 0)
        fields[field] = text;
    else
        fields[0] = text;
    const coding::StoredRecordResult stored =
        coding::buildStoredRecordLine(fields, IdKey7, [drawnKey] { return drawnKey; });
    QCOMPARE(stored.error, message);
    QCOMPARE(stored.failedField, field);
    QVERIFY(stored.line.isEmpty());
}

void tst_Scrambling::refusalSaysHowToMend_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("mend");     // what the message asks for after its first sentence
    QTest::addColumn<QString>("ordinary"); // the ordinary case it offers, empty when none

    const QString houseNumber = u"Bitte die Hausnummer in \u201EHausnr.\u201C eintragen"_s;
    const QString ordinaryCase =
        u" oder in normaler Schreibweise statt in Großbuchstaben schreiben: "_s;
    QTest::newRow("street in capitals")
        << u"GRÜNER WEG 40"_s << 9 << houseNumber + ordinaryCase + u"\u201EGrüner Weg 40\u201C."_s
        << u"Grüner Weg 40"_s;
    QTest::newRow("town in capitals")
        << u"KÖLN 50"_s << 8
        << u"Bitte den Ort ohne die Zahl eintragen (die Postleitzahl gehört in \u201EPLZ\u201C)"_s +
               ordinaryCase + u"\u201EKöln 50\u201C."_s
        << u"Köln 50"_s;
    QTest::newRow("hyphenated street in capitals")
        << u"AM MÜHLEN-WEG 40"_s << 9
        << houseNumber + ordinaryCase + u"\u201EAm Mühlen-Weg 40\u201C."_s << u"Am Mühlen-Weg 40"_s;
    // A capital umlaut in front stays high in ordinary case too: only the number helps.
    QTest::newRow("capital umlaut in front")
        << u"ÄUSSERE STRASSE 99"_s << 9 << houseNumber + u"."_s << QString();
    QTest::newRow("accent before a large number")
        << u"CAFÉ 99"_s << 10 << u"Bitte die Zahl am Ende weglassen."_s << QString();
}

// The refusal of a field the coding cannot hold names a mend that stores it, whichever key is
// drawn: the number in its own field, and ordinary case where that is enough.
void tst_Scrambling::refusalSaysHowToMend()
{
    QFETCH(QString, typed);
    QFETCH(int, field);
    QFETCH(QString, mend);
    QFETCH(QString, ordinary);
    const QString coded = coding::encodeFieldText(typed);
    const QString first = coding::fieldCaption(field) +
                          u" lässt sich so nicht speichern: die Zeichen passen nicht zur Zahl am "
                          u"Ende. "_s;
    for (int key = 1; key <= 9; ++key) {
        const coding::ScrambleResult r = coding::ScrambleField(coded, field, IdKey7, key);
        QVERIFY(r.outOfRange);
        QCOMPARE(r.error, first + mend);
    }
    const QString withoutNumber = typed.left(typed.lastIndexOf(u' '));
    QVERIFY(coding::ScrambleField(coding::encodeFieldText(withoutNumber), field, IdKey7).ok());
    if (!ordinary.isEmpty()) {
        const coding::ScrambleResult mended =
            coding::ScrambleField(coding::encodeFieldText(ordinary), field, IdKey7);
        QVERIFY2(mended.ok(), qPrintable(mended.error));
    }
}

// Every field the encoder accepts is stored with codes 1 to 255 only, whatever the key drawn.
void tst_Scrambling::storedCodesStayWithinOneTo255()
{
    QRandomGenerator random(4242);
    int refused = 0;
    for (int n = 0; n < 5000; ++n) {
        QString text;
        const int size = 2 + random.bounded(100);
        for (int i = 0; i < size; ++i)
            text += platform::cp1252Char(static_cast<unsigned char>(random.bounded(32, 256)));
        const int field = random.bounded(16);
        const coding::ScrambleResult r =
            coding::ScrambleField(text, field, IdKey7, random.bounded(1, 10));
        if (!r.ok()) {
            ++refused;
            continue;
        }
        for (const char c : std::as_const(r.codes))
            QVERIFY2(c != 0, qPrintable(text));
        QCOMPARE(coding::UnscrambleField(r.codes, field, IdKey7), text);
    }
    QVERIFY(refused > 0);
}

void tst_Scrambling::halfTailComesBack()
{
    // Tail ".5" gives r = 0.5; rounding ties to even would lose every odd code (the digit 1
    // would come back as 2), so such a field rounds down and comes back: key 1,
    // 1 49+0.5-1+1 = 49.5 -> 49, . 46.5-1 = 45.5 -> 45, 5 53.5-2 = 51.5 -> 51.
    const coding::ScrambleResult r = coding::ScrambleField(u"1.5"_s, 11, IdKey7, 1);
    QCOMPARE(coding::codeList(r.codes), "49-49-45-51-46-53"_ba);
    QCOMPARE(coding::UnscrambleField(r.codes, 11, IdKey7), u"1.5"_s);
    for (int key = 1; key <= 9; ++key) {
        const QString text = u"Tisch 13.5"_s;
        const coding::ScrambleResult k = coding::ScrambleField(text, 10, IdKey7, key);
        QCOMPARE(coding::UnscrambleField(k.codes, 10, IdKey7), text);
    }
}

void tst_Scrambling::oneCharacterField()
{
    // "A", key 6: r = 0, body 65-1+6 = 70, then the one character itself as the tail. The
    // stored form is what older stations write; the character comes back from its tail.
    const coding::ScrambleResult r = coding::ScrambleField(u"A"_s, 4, IdKey7, 6);
    QCOMPARE(coding::codeList(r.codes), "54-70-65"_ba);
    QCOMPARE(coding::UnscrambleField(r.codes, 4, IdKey7), u"A"_s);
    const coding::ScrambleResult digit = coding::ScrambleField(u"7"_s, 11, IdKey7, 2);
    QCOMPARE(coding::UnscrambleField(digit.codes, 11, IdKey7), u"7"_s);
    const coding::ScrambleResult id = coding::ScrambleField(u"Z"_s, 0, IdKey7, 2);
    QCOMPARE(id.codes.size(), 2);
    QCOMPARE(coding::UnscrambleField(id.codes, 0, IdKey7), u"Z"_s);
}

void tst_Scrambling::emptyField()
{
    const coding::ScrambleResult r = coding::ScrambleField(QString(), 7, IdKey7, 4);
    QCOMPARE(r.codes, "4"_ba);
    QCOMPARE(coding::UnscrambleField(r.codes, 7, IdKey7), QString());
    QCOMPARE(coding::UnscrambleField(QByteArray(), 7, IdKey7), QString());
    QCOMPARE(coding::UnscrambleField(QByteArray(), 0, IdKey7), QString());
}

void tst_Scrambling::unholdableCharacterIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("U tilde (not in the table)") << u"Ũlo"_s << u"Ũ"_s;
    QTest::newRow("Cyrillic") << u"Иван"_s << u"И"_s;
    QTest::newRow("emoji") << u"Hi 🙂"_s << u"🙂"_s;
}

void tst_Scrambling::unholdableCharacterIsRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const coding::ScrambleResult r = coding::ScrambleField(text, 2, IdKey7, 1);
    QVERIFY(!r.ok());
    QVERIFY(r.codes.isEmpty());
    QVERIFY2(r.error.contains(shown), qPrintable(r.error));
    QVERIFY2(r.error.contains(u"kann nicht gespeichert werden"_s), qPrintable(r.error));
}

void tst_Scrambling::undefinedCodePageBytesSurvive()
{
    // 0x81 and 0x8D have no character in Windows-1252; they stay numbers both ways. Clear text
    // U+0081 U+008D, tail r = 0, key 1: 0x81-1+1 = 0x81, 0x8D-2+1 = 0x8C, then the tail.
    const QByteArray stored = bytes({'1', 0x81, 0x8C, 0x81, 0x8D});
    const QString clear = QString(QChar(0x81)) + QChar(0x8D);
    QCOMPARE(coding::UnscrambleField(stored, 2, IdKey7), clear);
    QCOMPARE(coding::ScrambleField(clear, 2, IdKey7, 1).codes, stored);
}

void tst_Scrambling::unscrambleCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("restores");
    QTest::newRow("field 1") << 1 << true;
    QTest::newRow("field 15") << 15 << true;
    QTest::newRow("code 24 (no field)") << 24 << true;
    QTest::newRow("code 25") << 25 << false;
    QTest::newRow("code 96") << 96 << false;
    QTest::newRow("credential 97") << 97 << true;
    QTest::newRow("credential 98") << 98 << true;
    QTest::newRow("credential 99") << 99 << true;
    QTest::newRow("code 100") << 100 << false;
    QTest::newRow("negative") << -1 << false;
}

void tst_Scrambling::unscrambleCodes()
{
    QFETCH(int, code);
    QFETCH(bool, restores);
    const coding::ScrambleResult r = coding::ScrambleField(u"geheim"_s, 1, IdKey7, 3);
    QCOMPARE(coding::UnscrambleField(r.codes, code, IdKey7), restores ? u"geheim"_s : QString());
}

void tst_Scrambling::credentials_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("clear");
    // geheim, key 3, tail "im" r = 0: g 103-1+3 = 105, e 101-2+3 = 102, h 104-3+3 = 104,
    // e 101-4+3 = 100, i 105-5+3 = 103, m 109-6+3 = 106; then "3" in front, "im" behind.
    const QString geheim = u"51-105-102-104-100-103-106-105-109"_s;
    QTest::newRow("settings password") << geheim << coding::SettingsPasswordCode << u"geheim"_s;
    QTest::newRow("exclusion user") << geheim << coding::OasisUserCode << u"geheim"_s;
    QTest::newRow("exclusion password") << geheim << coding::OasisPasswordCode << u"geheim"_s;
    QTest::newRow("empty stays empty") << QString() << coding::SettingsPasswordCode << QString();
    QTest::newRow("leading zeros and blanks read as numbers")
        << u"051- 105-102-104-100-103-106-105-109"_s << coding::SettingsPasswordCode << u"geheim"_s;
}

void tst_Scrambling::credentials()
{
    QFETCH(QString, stored);
    QFETCH(int, code);
    QFETCH(QString, clear);
    const coding::CredentialResult r = coding::DecodeStoredCredential(stored, code);
    QVERIFY(r.ok());
    QCOMPARE(r.text, clear);
}

void tst_Scrambling::damagedCredential()
{
    const coding::CredentialResult big = coding::DecodeStoredCredential(u"51-300-102"_s, 99);
    QVERIFY(!big.ok());
    QVERIFY(big.text.isEmpty());
    QVERIFY2(big.error.contains(u"300"_s), qPrintable(big.error));
    QVERIFY(!coding::DecodeStoredCredential(u"51-256"_s, 99).ok());
    QVERIFY(!coding::DecodeStoredCredential(u"51-99999999999999999999999"_s, 99).ok());
    // An empty element is the code 0: "1", 0, "a", "b" restores one character 0 + 1 - 1 = 0.
    const coding::CredentialResult nul = coding::DecodeStoredCredential(u"49--97-98"_s, 99);
    QVERIFY(nul.ok());
    QCOMPARE(nul.text, QString(QChar(0)));
}

QTEST_GUILESS_MAIN(tst_Scrambling)
#include "tst_scrambling.moc"
