/*
 * Checks the helpers that turn a guest's fields into an id code, a coded record, a scrambled key
 * and the URLs of the save, change-mark and delete requests. Each test feeds fixed field lists
 * through one helper and compares exact strings. The helpers are stateless, so tests do not depend
 * on each other; the only shared setting is TARVELO_SERVER, which init sets to a fixed loopback
 * base and cleanup removes. Two tests read data files under TARVELO_SOURCE_DIR and check that the
 * keys stored there equal the ones built afresh from the same fields.
 */
#include "register/GuestRecordBuild.h"

#include "coding/Scrambling.h"
#include "coding/StoredRecord.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using coding::RecordFields;
using namespace guestregister;

namespace {

// Station id that scrambles keys and opens every request; the fixture's stored keys were made with
// it, so another value breaks keyOfStoredGuest and the expected URLs.
const QString Station = u"TV3-1001"_s;

// QStringList::value returns an empty string past the end, so a short list gives a full record
// whose trailing fields are empty rather than out of range.
RecordFields fieldsOf(const QStringList &values)
{
    RecordFields fields;
    for (int i = 0; i < coding::RecordFieldCount; ++i)
        fields[i] = values.value(i);
    return fields;
}

// Token-coded fields in field order 0 to 15.
RecordFields anna()
{
    // Field 0 is left empty for CreateData to fill with the id code it builds; "1xy" is the padded
    // form fillPlaceholders gives a one-digit house number, as placeholders shows for "5".
    return fieldsOf({{},
                     u"BERG"_s,
                     u"ANNA"_s,
                     u"xy"_s,
                     u"xy"_s,
                     u"01.02.1990"_s,
                     u"KIEL"_s,
                     u"24103"_s,
                     u"KIEL"_s,
                     u"WEG"_s,
                     u"xy"_s,
                     u"1xy"_s,
                     u"Personalausweis"_s,
                     u"xy"_s,
                     u"xy"_s,
                     u"xy"_s});
}

} // namespace

class tst_GuestRecordBuild : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void demoGuestsCarryTheKeysTheStationMakes();
    void idCode_data();
    void idCode();
    void requiredFields_data();
    void requiredFields();
    void placeholders();
    void createDataNewRecord();
    void createDataKeepsFlags();
    void createDataUnstorable();
    void createDataRefusesSeparators_data();
    void createDataRefusesSeparators();
    void keyOfStoredGuest();
    void emptyKey_data();
    void emptyKey();
    void guestLineForms();
    void requestBytes();
    void requestValuesEncoded();
    void requestSeparatorsRefused_data();
    void requestSeparatorsRefused();
};

// The request builders prefix the server base, so a fixed value makes the URLs in requestBytes
// exact; cleanup unsets it so later tests start without it.
void tst_GuestRecordBuild::init()
{
    qputenv("TARVELO_SERVER", "http://127.0.0.1:8089");
}

void tst_GuestRecordBuild::cleanup()
{
    qunsetenv("TARVELO_SERVER");
}

void tst_GuestRecordBuild::idCode_data()
{
    // Worked example for the first row: first-name initial A, surname initial B, surname first and
    // last BG, first names first and last AA, birth name xy, birth date digits 01021990, birth
    // place KL, postcode 23, town KL, street WG gives ABBGAAxy01021990KL23KLWG.
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("expected");
    // First names, surname, birth name, birth date, birth place, postcode, town, street.
    QTest::newRow("example guest with empty birth name")
        << QStringList{{},        u"BERG"_s,  u"ANNA"_s, u"xy"_s, {}, u"01.02.1990"_s,
                       u"KIEL"_s, u"24103"_s, u"KIEL"_s, u"WEG"_s}
        << u"ABBGAAxy01021990KL23KLWG"_s;
    // Characters come from the token-coded text, not the typed letters: Mue1ller gives M and r,
    // Koe1ln gives K and n, Hohe Strass1e gives H and e.
    QTest::newRow("tokens give their first and last characters")
        << QStringList{{},          u"Mue1ller"_s,     u"Hans-Jue1rgen"_s, u"xy"_s,
                       {},          u"12.03.1975"_s,   u"Koe1ln"_s,        u"50667"_s,
                       u"Koe1ln"_s, u"Hohe Strass1e"_s}
        << u"HMMrHnxy12031975Kn57KnHe"_s;
    // The trailing dot adds no character, so the street gives only H and the code is one character
    // shorter than in the first row.
    QTest::newRow("street ending in a dot gives no last character")
        << QStringList{{},        u"BERG"_s,  u"ANNA"_s, u"xy"_s,       {}, u"01.02.1990"_s,
                       u"KIEL"_s, u"24103"_s, u"KIEL"_s, u"Hauptstr."_s}
        << u"ABBGAAxy01021990KL23KLH"_s;
    // An empty birth name contributes the surname's BG where the first row has xy, so two guests
    // differing only in this field get different codes.
    QTest::newRow("empty birth name counts as the surname")
        << QStringList{{},        u"BERG"_s,  u"ANNA"_s, {},      {}, u"01.02.1990"_s,
                       u"KIEL"_s, u"24103"_s, u"KIEL"_s, u"WEG"_s}
        << u"ABBGAABG01021990KL23KLWG"_s;
    // Each one-character field gives its character twice (O gives OO); the four-digit birth date
    // "1990" adds just its digits.
    QTest::newRow("one-character field gives its character twice")
        << QStringList{{},        u"O"_s,   u"Al"_s, u"xy"_s, {},
                       u"1990"_s, u"Ulm"_s, u"xy"_s, u"xy"_s, u"xy"_s}
        << u"AOOOAlxy1990Umxyxyxy"_s;
    // With birth date, birth place, postcode, town and street empty the code stops after Ld from
    // Lind, giving eight characters.
    QTest::newRow("empty fields contribute nothing")
        << QStringList{{}, u"Berg"_s, u"Anna"_s, u"Lind"_s, {}, {}, {}, {}, {}, {}}
        << u"ABBgAaLd"_s;
}

void tst_GuestRecordBuild::idCode()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, expected);
    // Only fields 1 to 9 are set; fields 10 to 15 stay empty through fieldsOf.
    QCOMPARE(BuildIdCode(fieldsOf(fields)), expected);
}

void tst_GuestRecordBuild::requiredFields_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    // Each row changes one field of an otherwise complete record: a one-letter surname, empty
    // first names, a one-digit birth date or a missing birth place fail, while two letters of
    // birth place pass and birth name and postcode may stay empty.
    QTest::newRow("all filled") << 1 << u"Berg"_s << true;
    QTest::newRow("surname of one letter") << 1 << u"B"_s << false;
    QTest::newRow("first names empty") << 2 << QString() << false;
    QTest::newRow("birth date of one digit") << 5 << u"1"_s << false;
    QTest::newRow("birth place missing") << 6 << QString() << false;
    QTest::newRow("birth place of two letters") << 6 << u"Ul"_s << true;
    QTest::newRow("birth name is optional") << 3 << QString() << true;
    QTest::newRow("postcode is optional") << 7 << QString() << true;
}

void tst_GuestRecordBuild::requiredFields()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    RecordFields fields =
        fieldsOf({{}, u"Berg"_s, u"Anna"_s, u"Lind"_s, {}, u"01.02.1990"_s, u"Kiel"_s, u"24103"_s});
    // Only the named field is overwritten, so a false result can only come from that field.
    fields[field] = text;
    QCOMPARE(hasRequiredFields(fields), ok);
}

void tst_GuestRecordBuild::placeholders()
{
    // Postcode "1" and town "K" are too short, street and field 10 are empty, and the house number
    // is the single digit "5".
    RecordFields fields = fieldsOf({{},
                                    u"Berg"_s,
                                    u"Anna"_s,
                                    {},
                                    {},
                                    u"01.02.1990"_s,
                                    u"Kiel"_s,
                                    u"1"_s,
                                    u"K"_s,
                                    {},
                                    {},
                                    u"5"_s});
    fillPlaceholders(fields);
    // Too-short or empty postcode, town and street all become "xy"; a one-digit house number keeps
    // its digit and gets "xy" appended.
    QCOMPARE(fields[7], u"xy"_s);
    QCOMPARE(fields[8], u"xy"_s);
    QCOMPARE(fields[9], u"xy"_s);
    QCOMPARE(fields[11], u"5xy"_s);
    QCOMPARE(fields[3], QString()); // the coding, not the placeholders, marks it

    // A second pass over valid values leaves them as they are, so fillPlaceholders can run more
    // than once without growing a field.
    fields[11] = u"12"_s;
    fields[7] = u"24103"_s;
    fillPlaceholders(fields);
    QCOMPARE(fields[11], u"12"_s);
    QCOMPARE(fields[7], u"24103"_s);
    // An empty house number becomes plain "xy", not a digit plus "xy".
    fields[11].clear();
    fillPlaceholders(fields);
    QCOMPARE(fields[11], u"xy"_s);
}

void tst_GuestRecordBuild::createDataNewRecord()
{
    // The lambda supplies the key draw; returning a constant keeps the stored line the same on
    // every run.
    const BuiltRecord built =
        CreateData(anna(), Station, u"g1"_s, QDate(2024, 3, 2), [] { return 4; });
    QVERIFY2(built.ok(), qPrintable(built.error));
    QCOMPARE(built.idCode, u"ABBGAAxy01021990KL23KLWG"_s);
    QCOMPARE(built.fields[0], built.idCode);
    // A new record's field 15 is the given date, the building branch and a 0 flag, joined by ';'.
    QCOMPARE(built.fields[15], u"02.03.2024;g1;0"_s);
    QCOMPARE(built.guestLine, u"ABBGAAxy01021990KL23KLWG---BERG---ANNA---xy---xy---01.02.1990---"
                              u"KIEL---24103---KIEL---WEG---xy---1xy---Personalausweis---xy---xy---"
                              u"02.03.2024;g1;0---"_s);
    // The server gets back exactly the record that was built.
    QString guestLine;
    // Decoding the stored line with the same station must give back the exact guest line, so
    // nothing is lost between what is built and what the server stores.
    QVERIFY(coding::decodeToGuestLine(built.storedLine, Station, &guestLine));
    QCOMPARE(guestLine, built.guestLine);
    // The line is split on single dashes, so this checks only that it holds many groups, not an
    // exact field count.
    QCOMPARE(built.storedLine.split('-').size() > 16, true);
    for (char c : built.storedLine)
        QVERIFY2((c >= '0' && c <= '9') || c == '-', "only digits and dashes");
    // The stored line opens with the scrambled id code and a "---", the group the server's delete
    // matches against.
    QVERIFY(built.storedLine.startsWith(built.idCodeList + "---"));
    QCOMPARE(built.idCodeList, scrambledIdCode(built.idCode, Station));
}

void tst_GuestRecordBuild::createDataKeepsFlags()
{
    RecordFields fields = anna();
    // A record that already has flags keeps them, so its owner branch stays g3 although it is
    // built at branch g1.
    fields[15] = u"13.02.2024;g3;1"_s;
    const BuiltRecord built = CreateData(fields, Station, u"g1"_s, QDate(2024, 3, 2));
    QVERIFY(built.ok());
    QCOMPARE(built.fields[15], u"13.02.2024;g3;1"_s);
    QCOMPARE(ownerBranch(built.fields[15]), u"g3"_s);
}

void tst_GuestRecordBuild::createDataUnstorable()
{
    RecordFields fields = anna();
    fields[10] = u"Чай"_s; // Cyrillic: neither a token nor a code-page letter
    const BuiltRecord built = CreateData(fields, Station, u"g1"_s, QDate(2024, 3, 2));
    QVERIFY(!built.ok());
    // The error names the field number, here 10, so the staff know which entry to change.
    QVERIFY(built.error.contains(u"10"_s));
    QVERIFY(built.storedLine.isEmpty());
}

void tst_GuestRecordBuild::createDataRefusesSeparators_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    // Each text would run into the "---" field separator once fields are joined: a trailing dash,
    // three dashes inside, or a leading dash.
    QTest::newRow("street ending in a dash") << 9 << u"Haupt-"_s;
    QTest::newRow("three dashes") << 9 << u"A---B"_s;
    QTest::newRow("town starting with a dash") << 8 << u"-Kiel"_s;
    QTest::newRow("preference") << 10 << u"Poker---Roulette"_s;
}

void tst_GuestRecordBuild::createDataRefusesSeparators()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    RecordFields fields = anna();
    fields[field] = text;
    const BuiltRecord built = CreateData(fields, Station, u"g1"_s, QDate(2024, 3, 2));
    QVERIFY(!built.ok());
    // separatorField reports which field held the separator, and neither a stored nor a guest line
    // is produced.
    QCOMPARE(built.separatorField, field);
    QVERIFY(built.storedLine.isEmpty());
    QVERIFY(built.guestLine.isEmpty());
}

void tst_GuestRecordBuild::keyOfStoredGuest()
{
    // The key built afresh equals the first group of the guest's line in the data file.
    QFile file(qEnvironmentVariable("TARVELO_SOURCE_DIR") +
               u"/tests/fixtures/customer1/data/g1.ini"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray firstLine = file.readLine().trimmed();
    // left(indexOf) keeps the first group up to "---"; a line without that separator would give
    // indexOf -1 and left would return the whole line.
    QCOMPARE(scrambledIdCode(u"HMMrHnxy12031975Kn57KnHe"_s, Station),
             firstLine.left(firstLine.indexOf("---")));
}

void tst_GuestRecordBuild::emptyKey_data()
{
    QTest::addColumn<QString>("idCode");
    // Each of these must give an empty scrambled key: nothing, the empty-field marker alone, or
    // text that cannot be stored.
    QTest::newRow("empty") << QString();
    QTest::newRow("empty-field marker") << u"xy"_s;
    QTest::newRow("not storable") << u"Ж"_s;
}

void tst_GuestRecordBuild::emptyKey()
{
    QFETCH(QString, idCode);
    QVERIFY(scrambledIdCode(idCode, Station).isEmpty());
}

void tst_GuestRecordBuild::guestLineForms()
{
    const QString line = u"HMMrHnxy12031975Kn57KnHe---Müller---Hans-Jürgen---xy---xy---12.03.1975"
                         u"---Köln---50667---Köln---Hohe Straße---Roulette---12---Personalausweis"
                         u"---xy---xy---01.02.2024;g1;0---"_s;
    // firstField returns the text unchanged when it holds no separator.
    QCOMPARE(firstField(line), u"HMMrHnxy12031975Kn57KnHe"_s);
    QCOMPARE(firstField(u"ohne Trenner"), u"ohne Trenner"_s);
    // Reading a guest line gives token forms (ü as ue1, ß as ss1) and leaves the flags field
    // alone; tableLineOf must turn them back into the identical line.
    const RecordFields stored = storedFieldsOfGuestLine(line);
    QCOMPARE(stored[1], u"Mue1ller"_s);
    QCOMPARE(stored[2], u"Hans-Jue1rgen"_s);
    QCOMPARE(stored[9], u"Hohe Strass1e"_s);
    QCOMPARE(stored[15], u"01.02.2024;g1;0"_s);
    QCOMPARE(tableLineOf(stored), line);
    // A short line: the missing fields are empty ones.
    const RecordFields shortLine = storedFieldsOfGuestLine(u"ABC---Berg---"_s);
    QCOMPARE(shortLine[1], u"Berg"_s);
    QCOMPARE(shortLine[2], u"xy"_s);
    QCOMPARE(shortLine[15], u"xy"_s);
}

void tst_GuestRecordBuild::requestBytes()
{
    // A save joins station, branch and stored key with ';' after addclientF.cgi; the key's own
    // dashes pass through untouched.
    RequestUrl save = saveRequest(Station, u"g1"_s, "49-50---51");
    QVERIFY(save.ok());
    QCOMPARE(save.url,
             "http://127.0.0.1:8089/tarvelo/DATA/addclientF.cgi?TV3-1001;g1;49-50---51"_ba);

    // A change mark joins station, branch and the time as dd.MM.yyyy, an encoded blank and
    // HH:mm:ss with "---".
    RequestUrl mark =
        changeMarkRequest(Station, u"g1"_s, QDateTime(QDate(2024, 3, 2), QTime(9, 5, 7)));
    QVERIFY(mark.ok());
    QCOMPARE(
        mark.url,
        "http://127.0.0.1:8089/tarvelo/DATA/timestampF.cgi?TV3-1001---g1---02.03.2024%2009:05:07"_ba);

    // A delete uses "---" between station, branch and the scrambled key.
    RequestUrl del = deleteRequest(Station, u"g2"_s, "73-90-89");
    QVERIFY(del.ok());
    QCOMPARE(del.url,
             "http://127.0.0.1:8089/tarvelo/DATA/delclientF.cgi?TV3-1001---g2---73-90-89"_ba);
}

void tst_GuestRecordBuild::requestValuesEncoded()
{
    // A blank, '#', '&', '%' or a letter outside ASCII can neither cut nor change a request.
    const RequestUrl save = saveRequest(u"TV3 #&é%"_s, u"Halle ß"_s, "1-2");
    QVERIFY(save.ok());
    // Each value is percent-encoded byte by byte in Latin-1: blank %20, '#' %23, '&' %26, 'é' %E9,
    // '%' %25, 'ß' %DF, so a ';' split on the server still gives three parts.
    QCOMPARE(save.url, "http://127.0.0.1:8089/tarvelo/DATA/addclientF.cgi?"
                       "TV3%20%23%26%E9%25;Halle%20%DF;1-2"_ba);
    const RequestUrl del = deleteRequest(u"TV3#1"_s, u"g 1"_s, "1-2");
    QCOMPARE(del.url, "http://127.0.0.1:8089/tarvelo/DATA/delclientF.cgi?TV3%231---g%201---1-2"_ba);
    const RequestUrl mark =
        changeMarkRequest(u"TV3&x"_s, u"Bar&Café"_s, QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    QCOMPARE(mark.url, "http://127.0.0.1:8089/tarvelo/DATA/timestampF.cgi?"
                       "TV3%26x---Bar%26Caf%E9---01.01.2024%2000:00:00"_ba);
}

void tst_GuestRecordBuild::requestSeparatorsRefused_data()
{
    QTest::addColumn<int>("kind"); // 0 save, 1 change mark, 2 delete
    QTest::addColumn<QString>("tarveloID");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QByteArray>("key");
    // Each row either puts a separator where it would cut the request, leaves out a value the
    // request needs, or holds a control byte or '<'; every one must be refused with an empty URL.
    QTest::newRow("save: station id with ';'") << 0 << u"TV3;1"_s << u"g1"_s << "1"_ba;
    QTest::newRow("save: branch with ';'") << 0 << Station << u"g;1"_s << "1"_ba;
    QTest::newRow("save: no station id") << 0 << QString() << u"g1"_s << "1"_ba;
    QTest::newRow("mark: branch with '---'") << 1 << Station << u"g---1"_s << "1"_ba;
    QTest::newRow("mark: station id ending in '-'") << 1 << u"TV3-"_s << u"g1"_s << "1"_ba;
    QTest::newRow("delete: empty key") << 2 << Station << u"g1"_s << QByteArray();
    QTest::newRow("delete: branch starting with '-'") << 2 << Station << u"-g1"_s << "1"_ba;
    QTest::newRow("delete: no station id") << 2 << QString() << u"g1"_s << "1"_ba;
    QTest::newRow("save: no branch") << 0 << Station << QString() << "1"_ba;
    QTest::newRow("save: branch with a control byte") << 0 << Station
                                                      << u"\x06"
                                                         "21113"_s
                                                      << "1"_ba;
    QTest::newRow("delete: no branch") << 2 << Station << QString() << "1"_ba;
    QTest::newRow("delete: branch with '<'") << 2 << Station << u"21113<2"_s << "1"_ba;
}

void tst_GuestRecordBuild::requestSeparatorsRefused()
{
    QFETCH(int, kind);
    QFETCH(QString, tarveloID);
    QFETCH(QString, branch);
    QFETCH(QByteArray, key);
    // The change-mark rows take the current time and ignore the key column, since that request
    // carries no key.
    const RequestUrl request =
        kind == 0   ? saveRequest(tarveloID, branch, key)
        : kind == 1 ? changeMarkRequest(tarveloID, branch, QDateTime::currentDateTime())
                    : deleteRequest(tarveloID, branch, key);
    QVERIFY(!request.ok());
    QVERIFY(request.url.isEmpty());
}

void tst_GuestRecordBuild::demoGuestsCarryTheKeysTheStationMakes()
{
    // Staff who enter a demo guest again meet the duplicate check, and the demo's log lines
    // carry the keys a station makes: each stored key is the one the record build gives.
    QFile file(qEnvironmentVariable("TARVELO_SOURCE_DIR") + u"/demo/data/10001.ini"_s);
    // Each non-empty line of the demo file is decoded with the station "demo7"; six guests are
    // expected, so a blank or undecodable line fails the count.
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    int guests = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QString guestLine;
        QVERIFY(coding::decodeToGuestLine(line.trimmed(), u"demo7", &guestLine));
        const coding::RecordFields coded = storedFieldsOfGuestLine(guestLine);
        // Field 0 of a stored record is held in coded form, so the rebuilt id code is encoded
        // before it is compared.
        QCOMPARE(coded[0], coding::encodeFieldText(BuildIdCode(coded)));
        ++guests;
    }
    QCOMPARE(guests, 6);
}

QTEST_GUILESS_MAIN(tst_GuestRecordBuild)
#include "tst_guestrecordbuild.moc"
