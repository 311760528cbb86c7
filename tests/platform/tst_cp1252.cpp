/*
 * Checks the Windows-1252 conversions in platform, both one character at a time with cp1252Char
 * and cp1252Code, and for whole texts with fromCp1252 and toCp1252. The rows cover the 27 codes in
 * 0x80–0x9F where the code page differs from Latin-1, and the five codes there that it leaves
 * undefined, which map to the C1 control of the same value. They also cover codes shared with
 * Latin-1, and text that cannot be encoded, where each such character is written as '?' and the ok
 * flag is cleared. Together the 27 and the 5 account for all 32 codes from 0x80 to 0x9F.
 */
#include "platform/Cp1252.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_Cp1252 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyByteRoundTrips();
    void differsFromLatin1_data();
    void differsFromLatin1();
    void undefinedCodesKeepTheirByte_data();
    void undefinedCodesKeepTheirByte();
    void sharedWithLatin1_data();
    void sharedWithLatin1();
    void unrepresentable_data();
    void unrepresentable();
};

// Every byte must survive the trip to a character and back, one at a time and as a whole. This
// holds only because the five undefined codes map to their own control characters and back,
// instead of to a replacement character.
void tst_Cp1252::everyByteRoundTrips()
{
    QByteArray all;
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<unsigned char>(code);
        all.append(static_cast<char>(code));
        QCOMPARE(platform::cp1252Code(platform::cp1252Char(byte)), code);
    }
    // Decoding all 256 bytes must give exactly 256 characters, one per byte, with nothing merged
    // or dropped. NUL and the high bytes count like any other byte.
    const QString text = platform::fromCp1252(all);
    QCOMPARE(text.size(), 256);
    // ok starts false, so the QVERIFY below proves that toCp1252 sets it to true itself.
    bool ok = false;
    QCOMPARE(platform::toCp1252(text, &ok), all);
    QVERIFY(ok);
}

// Each row pairs a code with the character the code page puts there. For example, byte 0x80
// decodes to U+20AC. In Latin-1 the same byte would be the control character U+0080.
void tst_Cp1252::differsFromLatin1_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("unicode");

    QTest::newRow("0x80 euro sign") << 0x80 << 0x20AC;
    QTest::newRow("0x82 single low quote") << 0x82 << 0x201A;
    QTest::newRow("0x83 florin") << 0x83 << 0x0192;
    QTest::newRow("0x84 double low quote") << 0x84 << 0x201E;
    QTest::newRow("0x85 ellipsis") << 0x85 << 0x2026;
    QTest::newRow("0x86 dagger") << 0x86 << 0x2020;
    QTest::newRow("0x87 double dagger") << 0x87 << 0x2021;
    QTest::newRow("0x88 circumflex") << 0x88 << 0x02C6;
    QTest::newRow("0x89 per mille") << 0x89 << 0x2030;
    QTest::newRow("0x8A S caron") << 0x8A << 0x0160;
    QTest::newRow("0x8B single left angle quote") << 0x8B << 0x2039;
    QTest::newRow("0x8C OE ligature") << 0x8C << 0x0152;
    QTest::newRow("0x8E Z caron") << 0x8E << 0x017D;
    QTest::newRow("0x91 left single quote") << 0x91 << 0x2018;
    QTest::newRow("0x92 right single quote") << 0x92 << 0x2019;
    QTest::newRow("0x93 left double quote") << 0x93 << 0x201C;
    QTest::newRow("0x94 right double quote") << 0x94 << 0x201D;
    QTest::newRow("0x95 bullet") << 0x95 << 0x2022;
    QTest::newRow("0x96 en dash") << 0x96 << 0x2013;
    QTest::newRow("0x97 em dash") << 0x97 << 0x2014;
    QTest::newRow("0x98 small tilde") << 0x98 << 0x02DC;
    QTest::newRow("0x99 trade mark") << 0x99 << 0x2122;
    QTest::newRow("0x9A s caron") << 0x9A << 0x0161;
    QTest::newRow("0x9B single right angle quote") << 0x9B << 0x203A;
    QTest::newRow("0x9C oe ligature") << 0x9C << 0x0153;
    QTest::newRow("0x9E z caron") << 0x9E << 0x017E;
    QTest::newRow("0x9F Y diaeresis") << 0x9F << 0x0178;
}

void tst_Cp1252::differsFromLatin1()
{
    QFETCH(int, code);
    QFETCH(int, unicode);
    // All the characters in these rows lie in the basic plane, so each one fits in a single
    // char16_t.
    const QChar c(static_cast<char16_t>(unicode));
    QCOMPARE(platform::cp1252Char(static_cast<unsigned char>(code)), c);
    QCOMPARE(platform::cp1252Code(c), code);
    QCOMPARE(platform::fromCp1252(QByteArray(1, static_cast<char>(code))), QString(c));
    bool ok = false;
    QCOMPARE(platform::toCp1252(QString(c), &ok), QByteArray(1, static_cast<char>(code)));
    QVERIFY(ok);
    // The control character that Latin-1 has at this code is not in the code page.
    QCOMPARE(platform::cp1252Code(QChar(static_cast<char16_t>(code))), -1);
}

void tst_Cp1252::undefinedCodesKeepTheirByte_data()
{
    QTest::addColumn<int>("code");
    for (const int code : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        QTest::addRow("0x%X", code) << code;
}

// An undefined code such as 0x81 decodes to U+0081 and encodes back to 0x81. This keeps these
// codes apart from the Latin-1 controls at the other 27 codes, which have no code of their own.
void tst_Cp1252::undefinedCodesKeepTheirByte()
{
    QFETCH(int, code);
    const QChar control(static_cast<char16_t>(code));
    QCOMPARE(platform::cp1252Char(static_cast<unsigned char>(code)), control);
    QCOMPARE(platform::cp1252Code(control), code);
    // Calls toCp1252 without an ok pointer, so the one-argument form is exercised as well.
    QCOMPARE(platform::toCp1252(QString(control)), QByteArray(1, static_cast<char>(code)));
}

void tst_Cp1252::sharedWithLatin1_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ASCII with CR LF") << u"log=1\r\n"_s << "log=1\r\n"_ba;
    QTest::newRow("German letters") << u"M\u00fcller \u00c4\u00d6\u00dc\u00e4\u00f6\u00df"_s
                                    << "M\xfcller \xc4\xd6\xdc\xe4\xf6\xdf"_ba;
    QTest::newRow("accented letters")
        << u"\u00e9\u00e8\u00e7\u00f1\u00e5"_s << "\xe9\xe8\xe7\xf1\xe5"_ba;
    QTest::newRow("no-break space and y diaeresis") << u"\u00a0\u00ff"_s << "\xa0\xff"_ba;
    // A zero byte must be carried as data in both directions and must not end the text.
    QTest::newRow("NUL stays") << QString(QChar(u'\0')) << QByteArray(1, '\0');
}

void tst_Cp1252::sharedWithLatin1()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(platform::toCp1252(text), bytes);
    QCOMPARE(platform::fromCp1252(bytes), text);
}

void tst_Cp1252::unrepresentable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The expected bytes are split into two literals because a hex escape takes in every hex digit
    // after it. Written as one literal, "\xf3d" would be read as a single escape instead of ó
    // followed by 'd'. The two characters outside the code page each become '?'.
    QTest::newRow("Polish l stroke") << u"\u0141\u00f3d\u017a"_s
                                     << "?\xf3"
                                        "d?"_ba;
    // U+0080 is a Latin-1 control character, but Windows-1252 gives that code to the euro sign. So
    // U+0080 has no code and becomes '?'.
    QTest::newRow("Latin-1 control 0x80") << QString(QChar(u'\u0080')) << "?"_ba;
    QTest::newRow("Cyrillic") << u"\u0416a"_s << "?a"_ba;
    // In a QString this character is a surrogate pair, two QChars, yet the expected output has a
    // single '?' for it.
    QTest::newRow("outside the basic plane is one character") << u"a\U0001F600b"_s << "a?b"_ba;
    // An unpaired high surrogate still produces exactly one '?'.
    QTest::newRow("lone surrogate") << QString(QChar(u'\xD800')) << "?"_ba;
}

void tst_Cp1252::unrepresentable()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // ok starts true, so the QVERIFY below proves that toCp1252 clears it.
    bool ok = true;
    QCOMPARE(platform::toCp1252(text, &ok), bytes);
    QVERIFY(!ok);
    // Cross-checks the two functions: the text must contain at least one character for which
    // cp1252Code returns -1. Otherwise toCp1252's failure would have no per-character cause.
    bool anyWithoutCode = false;
    for (const QChar c : std::as_const(text))
        anyWithoutCode = anyWithoutCode || platform::cp1252Code(c) == -1;
    QVERIFY(anyWithoutCode);
}

QTEST_GUILESS_MAIN(tst_Cp1252)
#include "tst_cp1252.moc"
