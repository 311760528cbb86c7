/*
 * Tests platform::readIni, writeIni and findIniValue against INI files kept in a temporary root. A
 * new root is made before each test row and dropped after it. Read rows put raw bytes on disk and
 * compare the returned string. Write rows compare the exact bytes left in the file. The rows pin
 * down case-insensitive and first-match lookup, all three line-end styles, trimming, quote
 * stripping, the 1023-character read limit, cutting at NUL, Windows-1252 text, in-place edits that
 * keep every other byte, refusal of names or values that would change the file's structure, and
 * mapping of Windows paths.
 */
#include "platform/IniFile.h"
#include "tests/support/TempRoot.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// QTest runs each slot that has a _data partner once per row added there, and calls init and
// cleanup around every row, so no row sees a file left by another.
class tst_IniFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A fresh root means t.ini is absent until a row writes it, which the missing-file rows depend
    // on.
    void init() { m_root = std::make_unique<testsupport::TempRoot>(); }
    void cleanup() { m_root.reset(); }

    void read_data();
    void read();
    void write_data();
    void write();
    void refusedWrite_data();
    void refusedWrite();
    void writtenValuesReadBack_data();
    void writtenValuesReadBack();
    void windowsPathMapped();
    void unwritableLocation();
    void findDistinguishesMissingFromEmpty();

private:
    // Full path of t.ini in the current root, whether or not the file exists yet.
    QString iniFile() const { return m_root->file(u"t.ini"_s); }
    std::unique_ptr<testsupport::TempRoot> m_root;
};

// The file as bytes (null: no file), the section, key and default asked for, the value expected.
void tst_IniFile::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("expected");

    // 1100 characters exceed the read limit, so the row expects only the first 1023 back.
    const QByteArray longValue(1100, 'x');
    // The value bytes are a, b, NUL, c, d; the row expects reading to stop at the NUL and return
    // ab.
    QByteArray withNul = "[a]\r\nk=ab"_ba;
    withNul += '\0';
    withNul += "cd\r\n"_ba;

    QTest::newRow("missing file gives default")
        << QByteArray() << u"a"_s << u"k"_s << u"d"_s << u"d"_s;
    // A number default passed as its decimal text comes back unchanged when no file exists.
    QTest::newRow("numeric default as its text")
        << QByteArray() << u"a"_s << u"k"_s << QString::number(10800) << u"10800"_s;
    QTest::newRow("missing section gives default")
        << "[b]\r\nk=1\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"d"_s;
    QTest::newRow("missing key gives default")
        << "[a]\r\nj=1\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"d"_s;
    // Only trailing blanks of the default are dropped: "  d  " yields "  d".
    QTest::newRow("default loses trailing blanks")
        << QByteArray() << u"a"_s << u"k"_s << u"  d  "_s << u"  d"_s;
    QTest::newRow("simple value") << "[start]\r\nlog=1\r\n"_ba << u"start"_s << u"log"_s << u"0"_s
                                  << u"1"_s;
    QTest::newRow("section name without case")
        << "[Start]\r\nlog=1\r\n"_ba << u"START"_s << u"log"_s << u"0"_s << u"1"_s;
    QTest::newRow("key name without case")
        << "[start]\r\nLog=1\r\n"_ba << u"start"_s << u"lOG"_s << u"0"_s << u"1"_s;
    QTest::newRow("first key wins")
        << "[a]\r\nk=1\r\nK=2\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"1"_s;
    QTest::newRow("first section wins")
        << "[a]\r\nk=1\r\n[A]\r\nk=2\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"1"_s;
    // Only the first section named a, in any case, is searched, so j in the later [A] is not found
    // and the default returns.
    QTest::newRow("later section of same name not searched")
        << "[a]\r\nk=1\r\n[A]\r\nj=2\r\n"_ba << u"a"_s << u"j"_s << u"d"_s << u"d"_s;
    QTest::newRow("key of next section not taken")
        << "[a]\r\n[b]\r\nk=1\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"d"_s;
    QTest::newRow("key before any section not taken")
        << "k=1\r\n[a]\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"d"_s;
    QTest::newRow("LF line ends") << "[x]\nk=0\n[a]\nk=1\n"_ba << u"a"_s << u"k"_s << u"d"_s
                                  << u"1"_s;
    QTest::newRow("CR line ends") << "[x]\rk=0\r[a]\rk=1\r"_ba << u"a"_s << u"k"_s << u"d"_s
                                  << u"1"_s;
    // CRLF, lone LF and lone CR all end lines here, and the final k=1 has no line end yet is still
    // read.
    QTest::newRow("mixed line ends")
        << "[x]\r\nk=0\n[a]\rj=2\r\nk=1"_ba << u"a"_s << u"k"_s << u"d"_s << u"1"_s;
    // Spaces and tabs are trimmed from both sides of section, key and value, and from the
    // requested names, so " a " matches "[ a ]" and "k " matches " \t k \t".
    QTest::newRow("blanks around names and value")
        << "  [ a ]  \r\n \t k \t= \t v w \t \r\n"_ba << u" a "_s << u"k "_s << u"d"_s << u"v w"_s;
    QTest::newRow("equals sign inside value")
        << "[a]\r\nk=x=y\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"x=y"_s;
    // An existing empty value is returned in place of the default.
    QTest::newRow("empty value is not the default")
        << "[a]\r\nk=\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << QString();
    QTest::newRow("blank value is empty")
        << "[a]\r\nk =   \r\n"_ba << u"a"_s << u"k"_s << u"d"_s << QString();
    QTest::newRow("line without equals ignored")
        << "[a]\r\nk\r\nk=2\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"2"_s;
    QTest::newRow("comment line ignored")
        << "[a]\r\n;k=1\r\nk=2\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"2"_s;
    QTest::newRow("last line without line end")
        << "[a]\r\nk=v"_ba << u"a"_s << u"k"_s << u"d"_s << u"v"_s;
    QTest::newRow("1100 characters give 1023") << "[a]\r\nk="_ba + longValue + "\r\n"_ba << u"a"_s
                                               << u"k"_s << u"d"_s << QString(1023, u'x');
    QTest::newRow("value cut at NUL") << withNul << u"a"_s << u"k"_s << u"d"_s << u"ab"_s;
    QTest::newRow("double quotes stripped")
        << "[a]\r\nk= \"a b \" \r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"a b "_s;
    QTest::newRow("single quotes stripped")
        << "[a]\r\nk='v'\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"v"_s;
    // Only the outer pair is removed: ""v"" becomes "v".
    QTest::newRow("only one pair of quotes stripped")
        << "[a]\r\nk=\"\"v\"\"\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"\"v\""_s;
    // Stripping needs the same quote at both ends of at least two characters, so a mixed pair and
    // a lone quote both stay.
    QTest::newRow("unmatched quote kept")
        << "[a]\r\nk=\"v'\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"\"v'"_s;
    QTest::newRow("lone quote kept")
        << "[a]\r\nk=\"\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"\""_s;
    QTest::newRow("inner quotes kept")
        << "[a]\r\nk=a \"b\" c\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"a \"b\" c"_s;
    // Bytes are decoded as Windows-1252, so 0xFC reads as ü and 0x80 as the euro sign.
    QTest::newRow("German umlauts from Windows-1252")
        << "[a]\r\nname=M\xfcller \xc4\xd6\xdc\xdf\r\n"_ba << u"a"_s << u"name"_s << u"d"_s
        << u"M\u00fcller \u00c4\u00d6\u00dc\u00df"_s;
    // Case folding covers non-ASCII letters too: the stored GRÖßE matches the requested größe.
    QTest::newRow("umlaut key name without case")
        << "[a]\r\nGR\xd6\xdf"
           "E=1\r\n"_ba
        << u"a"_s << u"gr\u00f6\u00dfe"_s << u"d"_s << u"1"_s;
    QTest::newRow("euro sign byte 0x80")
        << "[a]\r\nk=5 \x80\r\n"_ba << u"a"_s << u"k"_s << u"d"_s << u"5 \u20ac"_s;
}

void tst_IniFile::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, defaultValue);
    QFETCH(QString, expected);
    // A null array means no file is created, while an empty non-null array creates an empty file,
    // as in the "empty file" write row.
    if (!bytes.isNull())
        m_root->writeFile(u"t.ini"_s, bytes);
    QCOMPARE(platform::readIni(iniFile(), section, key, defaultValue), expected);
}

// The file before (null: no file), the write, the file's bytes after.
void tst_IniFile::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new file, section names the section and key the key")
        << QByteArray() << u"start"_s << u"log"_s << u"1"_s << "[start]\r\nlog=1\r\n"_ba;
    QTest::newRow("empty file") << ""_ba << u"start"_s << u"log"_s << u"1"_s
                                << "[start]\r\nlog=1\r\n"_ba;
    // Only the old value's characters are replaced: the spaces around '=', the blanks and lone CR
    // after the value, the LF-ended comment and the blank line all stay byte for byte.
    QTest::newRow("replace in place keeps every other byte")
        << "; head\n[a]\r\nx = old  \rk=2\n\n[b]\r\n"_ba << u"a"_s << u"x"_s << u"new"_s
        << "; head\n[a]\r\nx = new  \rk=2\n\n[b]\r\n"_ba;
    // The stored spelling of section and key is kept; only the value changes.
    QTest::newRow("replace without case keeps the stored spelling")
        << "[Start]\r\nLOG=0\r\n"_ba << u"start"_s << u"log"_s << u"1"_s
        << "[Start]\r\nLOG=1\r\n"_ba;
    QTest::newRow("replace first of two keys")
        << "[a]\r\nk=1\r\nk=2\r\n"_ba << u"a"_s << u"k"_s << u"9"_s << "[a]\r\nk=9\r\nk=2\r\n"_ba;
    // Section A matches [a], so the first section is edited, not the [A] that matches exactly.
    QTest::newRow("replace in first of two sections")
        << "[a]\r\nk=1\r\n[A]\r\nk=2\r\n"_ba << u"A"_s << u"k"_s << u"9"_s
        << "[a]\r\nk=9\r\n[A]\r\nk=2\r\n"_ba;
    QTest::newRow("replace empty value")
        << "[a]\r\nk=\r\nj=1\r\n"_ba << u"a"_s << u"k"_s << u"v"_s << "[a]\r\nk=v\r\nj=1\r\n"_ba;
    // The quotes of the old value are not kept: "old" becomes v.
    QTest::newRow("replace quoted value")
        << "[a]\r\nk=\"old\"\r\n"_ba << u"a"_s << u"k"_s << u"v"_s << "[a]\r\nk=v\r\n"_ba;
    QTest::newRow("empty value keeps the key")
        << "[a]\r\nk=v\r\n"_ba << u"a"_s << u"k"_s << QString() << "[a]\r\nk=\r\n"_ba;
    // A new key goes right after the section's last key line, ahead of the blank line before [b].
    QTest::newRow("new key after the last key line")
        << "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n"_ba << u"a"_s << u"k"_s << u"3"_s
        << "[a]\r\nx=1\r\nk=3\r\n\r\n[b]\r\ny=2\r\n"_ba;
    // Lines this code adds end in CRLF even in an LF file, while the existing lines keep their LF.
    QTest::newRow("new key in LF file")
        << "[a]\nx=1\n\n[b]\n"_ba << u"a"_s << u"k"_s << u"3"_s << "[a]\nx=1\nk=3\r\n\n[b]\n"_ba;
    QTest::newRow("new key in empty section")
        << "[a]\r\n[b]\r\n"_ba << u"A"_s << u"k"_s << u"3"_s << "[a]\r\nk=3\r\n[b]\r\n"_ba;
    // A last line without a line end first gets CRLF, then the new key line follows.
    QTest::newRow("new key after a line without line end")
        << "[a]\r\nx=1"_ba << u"a"_s << u"k"_s << u"3"_s << "[a]\r\nx=1\r\nk=3\r\n"_ba;
    QTest::newRow("new key after a header without line end")
        << "[a]"_ba << u"a"_s << u"k"_s << u"3"_s << "[a]\r\nk=3\r\n"_ba;
    // Only the first [a] is used; y is missing there, so it is added after x=1 although the second
    // [a] already has y.
    QTest::newRow("new key in first of two sections")
        << "[a]\r\nx=1\r\n[a]\r\ny=2\r\n"_ba << u"a"_s << u"y"_s << u"3"_s
        << "[a]\r\nx=1\r\ny=3\r\n[a]\r\ny=2\r\n"_ba;
    QTest::newRow("new section at the end")
        << "[a]\r\nx=1\r\n"_ba << u"b"_s << u"k"_s << u"v"_s << "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"_ba;
    QTest::newRow("new section after a last line without line end")
        << "[a]\r\nx=1"_ba << u"b"_s << u"k"_s << u"v"_s << "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"_ba;
    QTest::newRow("new section in CR file")
        << "[a]\rx=1\r"_ba << u"b"_s << u"k"_s << u"v"_s << "[a]\rx=1\r[b]\r\nk=v\r\n"_ba;
    QTest::newRow("names written trimmed")
        << QByteArray() << u" s "_s << u"\tk "_s << u"v"_s << "[s]\r\nk=v\r\n"_ba;
    QTest::newRow("German umlauts stored as Windows-1252")
        << QByteArray() << u"Gr\u00fc\u00dfe"_s << u"Stra\u00dfe"_s << u"M\u00fcller \u20ac"_s
        << "[Gr\xfc\xdf"
           "e]\r\nStra\xdf"
           "e=M\xfcller \x80\r\n"_ba;
    // Characters with no Windows-1252 byte become '?': Ł and ź do, while ó maps to 0xF3.
    QTest::newRow("character outside the code page becomes ?")
        << QByteArray() << u"a"_s << u"k"_s << u"\u0141\u00f3d\u017a"_s
        << "[a]\r\nk=?\xf3"
           "d?\r\n"_ba;
    QTest::newRow("value cut at NUL")
        << QByteArray() << u"a"_s << u"k"_s << u"ab\0cd"_s << "[a]\r\nk=ab\r\n"_ba;
    // Written values are neither trimmed nor quoted, so the leading blank and the quotes reach the
    // file.
    QTest::newRow("value written as given")
        << QByteArray() << u"a"_s << u"k"_s << u" \"q\" "_s << "[a]\r\nk= \"q\" \r\n"_ba;
}

void tst_IniFile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    if (!before.isNull())
        m_root->writeFile(u"t.ini"_s, before);
    QVERIFY(platform::writeIni(iniFile(), section, key, value));
    QCOMPARE(m_root->readFile(u"t.ini"_s), after);
}

// Each row could add or hide a line, section or key, or names nothing, so writeIni must return
// false.
void tst_IniFile::refusedWrite_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("line feed in value") << u"a"_s << u"k"_s << u"1\n[evil]"_s;
    QTest::newRow("carriage return in value") << u"a"_s << u"k"_s << u"1\rj=2"_s;
    QTest::newRow("line break in section") << u"a]\r\n[b"_s << u"k"_s << u"1"_s;
    QTest::newRow("line break in key") << u"a"_s << u"k\r\nj"_s << u"1"_s;
    QTest::newRow("equals sign in key") << u"a"_s << u"k=j"_s << u"1"_s;
    QTest::newRow("key that reads as a section") << u"a"_s << u"[b]"_s << u"1"_s;
    QTest::newRow("key that reads as a comment") << u"a"_s << u";k"_s << u"1"_s;
    QTest::newRow("empty key") << u"a"_s << u"  "_s << u"1"_s;
    QTest::newRow("empty section") << QString() << u"k"_s << u"1"_s;
}

void tst_IniFile::refusedWrite()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    // The file must be byte-identical after a refused write, proving nothing was written in part.
    const QByteArray before = "[a]\r\nk=0\r\n"_ba;
    m_root->writeFile(u"t.ini"_s, before);
    QVERIFY(!platform::writeIni(iniFile(), section, key, value));
    QCOMPARE(m_root->readFile(u"t.ini"_s), before);
}

void tst_IniFile::writtenValuesReadBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("number") << u"10800"_s << u"10800"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("German text") << u"\u00dcbergr\u00f6\u00dfe \u00e4"_s
                                 << u"\u00dcbergr\u00f6\u00dfe \u00e4"_s;
    // Writing keeps the blanks but reading trims them, so this round trip loses them.
    QTest::newRow("surrounding blanks trimmed") << u"  v  "_s << u"v"_s;
    QTest::newRow("1100 characters give 1023") << QString(1100, u'y') << QString(1023, u'y');
}

void tst_IniFile::writtenValuesReadBack()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // Writing "first" beforehand makes the second call replace an existing value rather than
    // create one.
    QVERIFY(platform::writeIni(iniFile(), u"s"_s, u"k"_s, u"first"_s));
    QVERIFY(platform::writeIni(iniFile(), u"s"_s, u"k"_s, value));
    // Upper-case S and K check the lookup is case-insensitive. The file size is the 9 characters
    // of "[s]\r\nk=\r\n" plus one byte per value character, since each character here has a
    // Windows-1252 byte; 1100 y's give 1109 bytes although the read returns 1023.
    QCOMPARE(platform::readIni(iniFile(), u"S"_s, u"K"_s, u"default"_s), expected);
    // The whole value is in the file; only the read is bounded.
    QCOMPARE(m_root->readFile(u"t.ini"_s).size(),
             qsizetype(u"[s]\r\nk=\r\n"_s.size() + value.size()));
}

// A Windows path is expected to map onto cl.ini inside the temporary root, and the read using
// different letter case reaches the same file.
void tst_IniFile::windowsPathMapped()
{
    QVERIFY(platform::writeIni(u"c:\\ProgramData\\Vantro\\tarvelo\\cl.ini"_s, u"start"_s, u"ID"_s,
                               u"4711"_s));
    QCOMPARE(m_root->readFile(u"cl.ini"_s), "[start]\r\nID=4711\r\n"_ba);
    QCOMPARE(platform::readIni(u"C:\\PROGRAMDATA\\vantro\\Tarvelo\\CL.INI"_s, u"start"_s, u"id"_s,
                               QString()),
             u"4711"_s);
}

void tst_IniFile::unwritableLocation()
{
    // The folder does not exist and writeIni must not create it, so the file stays absent.
    const QString inMissingFolder = m_root->file(u"nofolder/t.ini"_s);
    QVERIFY(!platform::writeIni(inMissingFolder, u"a"_s, u"k"_s, u"1"_s));
    QVERIFY(!QFile::exists(inMissingFolder));
    // A folder where the file should be.
    QVERIFY(!platform::writeIni(m_root->file(u"data"_s), u"a"_s, u"k"_s, u"1"_s));
    // Reading a folder path acts like a missing file and returns the default.
    QCOMPARE(platform::readIni(m_root->file(u"data"_s), u"a"_s, u"k"_s, u"d"_s), u"d"_s);
}

void tst_IniFile::findDistinguishesMissingFromEmpty()
{
    m_root->writeFile(u"t.ini"_s, "[a]\r\nk=\r\n"_ba);
    // findIniValue tells apart what readIni merges into its default: an existing empty value gives
    // an empty string, while a missing key or file gives nullopt.
    const std::optional<QString> empty = platform::findIniValue(iniFile(), u"a"_s, u"k"_s);
    QVERIFY(empty.has_value());
    QCOMPARE(*empty, QString());
    QVERIFY(!platform::findIniValue(iniFile(), u"a"_s, u"j"_s).has_value());
    QVERIFY(!platform::findIniValue(m_root->file(u"none.ini"_s), u"a"_s, u"k"_s).has_value());
}

// Runs the tests with a core application only, so no GUI is needed.
QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_inifile.moc"
