/*
 * Checks how a stored guest line is loaded into a SearchHit for the search window. Each test
 * builds record fields, runs them through store() the way a save would (encode, build the stored
 * line, decode it back to a guest line), then calls loadSearchHit with HitSettings and compares
 * the shown fields, the stored fields, the key labels, the message and the optional parts:
 * document control, automatic check, last visit and photo. init and cleanup give every test
 * function and every data row a fresh TempRoot, so photo files written by one row never reach the
 * next.
 */
#include "register/SearchHit.h"

#include "coding/RecordCoding.h"
#include "coding/StoredRecord.h"
#include "coding/TokenTable.h"
#include "register/GuestSearch.h"
#include "tests/support/TempRoot.h"

#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using guestregister::HitSettings;
using guestregister::SearchHit;

namespace {

// The same station id is used to build the stored line, to decode it and, through baseSettings, in
// the settings, so each hit is read as belonging to the station that stored it.
const QString StationId = u"TV3-1001"_s;

// Holds both views of one saved guest: the guest line the search tables hold and the key list the
// server received.
struct StoredGuest {
    QString guestLine;
    QByteArray idCodeList; // the key as the save sent it to the server
};

// Stores a guest as the save does and loads it back as the search tables hold it.
StoredGuest store(coding::RecordFields fields)
{
    // The fields arrive by value, so encoding them in place leaves the caller's copy as typed. The
    // callback always yields 7, so whatever it supplies does not change from run to run.
    coding::EncodeRecordFields(fields);
    const coding::StoredRecordResult r =
        coding::buildStoredRecordLine(fields, StationId, [] { return 7; });
    // qFatal ends the whole test run rather than failing one row, because a guest that cannot be
    // stored makes every later comparison meaningless.
    if (!r.ok())
        qFatal("cannot store: %s", qPrintable(r.error));
    StoredGuest guest;
    guest.idCodeList = r.idCodeList;
    // The line is decoded with the same station id it was built with.
    if (!coding::decodeToGuestLine(r.line, StationId, &guest.guestLine))
        qFatal("cannot decode");
    return guest;
}

// Fields 3, 4, 10, 13 and 14 are left empty on purpose. fieldsAreDecoded expects them to come back
// empty, and preferenceReplacesTheFoundMessage fills field 10 itself.
coding::RecordFields sampleFields()
{
    coding::RecordFields f;
    f[0] = u"AssnAeYz01021990ir47DdKe"_s;
    f[1] = u"Şahin"_s;
    f[2] = u"Ayşe"_s;
    f[5] = u"01.02.1990"_s;
    f[6] = u"İzmir"_s;
    f[7] = u"44137"_s;
    f[8] = u"Dortmund"_s;
    f[9] = u"Kampstraße"_s;
    f[11] = u"5xy"_s;
    f[12] = u"Personalausweis"_s;
    f[15] = u"03.02.2024;g1;0"_s;
    return f;
}

// Only the station id is set. fieldsAreDecoded expects the other defaults to leave document
// control, automatic check, last visit and the photo button off.
HitSettings baseSettings()
{
    HitSettings s;
    s.tarveloID = StationId;
    return s;
}

} // namespace

class tst_SearchHit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The root is recreated per call so each data row starts with an empty folder.
    void init() { m_root = std::make_unique<testsupport::TempRoot>(); }
    void cleanup() { m_root.reset(); }

    void fieldsAreDecoded();
    void lettersComeBackAsTyped_data();
    void lettersComeBackAsTyped();
    void houseNumber_data();
    void houseNumber();
    void shortLineLeavesNoOldData();
    void keyLabel_data();
    void keyLabel();
    void documentControl_data();
    void documentControl();
    void automaticCheck_data();
    void automaticCheck();
    void preferenceReplacesTheFoundMessage();
    void lastVisit_data();
    void lastVisit();
    void photo_data();
    void photo();
    void photoOffWithoutGpic();

private:
    std::unique_ptr<testsupport::TempRoot> m_root;
};

// storedFields keep the encoded text and fields the shown text. A complete line reports no missing
// fields.
void tst_SearchHit::fieldsAreDecoded()
{
    const StoredGuest guest = store(sampleFields());
    const SearchHit hit = guestregister::loadSearchHit(guest.guestLine, baseSettings());
    QCOMPARE(hit.guestLine, guest.guestLine);
    QCOMPARE(hit.missingFields, 0);
    QCOMPARE(hit.storedFields[1], u"ss2ahin"_s);
    QCOMPARE(hit.storedFields[3], u"xy"_s);
    QCOMPARE(hit.storedFields[9], u"Kampstraße"_s);
    QCOMPARE(hit.fields[0], u"AssnAeYz01021990ir47DdKe"_s);
    QCOMPARE(hit.fields[1], u"Şahin"_s);
    QCOMPARE(hit.fields[2], u"Ayşe"_s);
    QCOMPARE(hit.fields[6], u"İzmir"_s); // İ and ı share a token; a word starts with the capital
    QCOMPARE(hit.fields[9], u"Kampstraße"_s);
    // Empty fields travel as "xy" and are shown empty.
    for (int i : {3, 4, 10, 13, 14})
        QVERIFY2(hit.fields[i].isEmpty(), qPrintable(QString::number(i)));
    QCOMPARE(hit.fields[15], u"03.02.2024;g1;0"_s);
    QCOMPARE(hit.meldung, guestregister::FoundMessage.toString());
    QVERIFY(!hit.documentControl);
    QVERIFY(!hit.autoCheck);
    QVERIFY(!hit.lastVisit);
    QVERIFY(!hit.showMakepic);
}

void tst_SearchHit::lettersComeBackAsTyped_data()
{
    // Every letter of the table that shares its token with its capital or small letter, in the
    // forms the entry windows' tidying leaves: a word's first letter, inside a word, capitals.
    QTest::addColumn<QString>("typed");
    // For each capital in the table, the loop looks for a small letter with the same token and
    // skips the capital if there is none. For a capital X with small x, the row's text is "Xabxer
    // XABX".
    for (const coding::TokenEntry &e : coding::TokenTable) {
        const QChar c(e.character);
        if (!c.isUpper())
            continue;
        const auto small = std::find_if(
            coding::TokenTable.begin(), coding::TokenTable.end(), [&](const coding::TokenEntry &o) {
                return o.tokenView() == e.tokenView() && QChar(o.character).isLower();
            });
        if (small == coding::TokenTable.end())
            continue;
        // Rows are named by the shared token, so a failing letter can be found in the output.
        QTest::addRow("%s", e.token)
            << QString(c) + u"ab"_s + QChar(small->character) + u"er "_s + c + u"AB"_s + c;
    }
}

// The text goes into two fields. The check then covers the hit's fields and also the list line,
// which must begin with the surname followed by a space.
void tst_SearchHit::lettersComeBackAsTyped()
{
    QFETCH(QString, typed);
    coding::RecordFields fields = sampleFields();
    fields[1] = typed;
    fields[6] = typed;
    const StoredGuest guest = store(fields);
    const SearchHit hit = guestregister::loadSearchHit(guest.guestLine, baseSettings());
    QCOMPARE(hit.fields[1], typed);
    QCOMPARE(hit.fields[6], typed);
    QVERIFY2(guestregister::HitListLine(guest.guestLine).startsWith(typed + u' '),
             qPrintable(guestregister::HitListLine(guest.guestLine)));
}

void tst_SearchHit::houseNumber_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    // Stored text keeps its "xy", while shown text loses it at either end: "5xy" gives "5", "xy7"
    // gives "7", "xy" alone gives empty. "12a" passes through unchanged.
    QTest::newRow("short number stored with xy") << u"5xy"_s << u"5"_s;
    QTest::newRow("empty") << u"xy"_s << QString();
    QTest::newRow("long number") << u"12a"_s << u"12a"_s;
    QTest::newRow("xy in front, as older stations stored it") << u"xy7"_s << u"7"_s;
}

void tst_SearchHit::houseNumber()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    coding::RecordFields f = sampleFields();
    f[11] = stored;
    const SearchHit hit = guestregister::loadSearchHit(store(f).guestLine, baseSettings());
    QCOMPARE(hit.fields[11], shown);
    QCOMPARE(hit.storedFields[11], stored);
}

// The line is cut after four fields, one of which is "xy". The test expects 12 missing fields, and
// every field from 3 on must be empty, so nothing from an earlier hit stays behind.
void tst_SearchHit::shortLineLeavesNoOldData()
{
    const SearchHit hit =
        guestregister::loadSearchHit(u"K1---Meier---Anna---xy---"_s, baseSettings());
    QCOMPARE(hit.missingFields, 12);
    QCOMPARE(hit.fields[1], u"Meier"_s);
    QCOMPARE(hit.fields[2], u"Anna"_s);
    for (int i = 3; i < coding::RecordFieldCount; ++i)
        QVERIFY2(hit.fields[i].isEmpty(), qPrintable(QString::number(i)));
    // splitGuestLine splits on "---", so "a---b" gives "b" as its second part.
    QCOMPARE(guestregister::splitGuestLine(u"a---b"_s)[1], u"b"_s);
}

void tst_SearchHit::keyLabel_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("plain key") << u"HMMrHnxy12031975Kn57KnHe"_s;
    QTest::newRow("key holding a special token") << u"SSss21051980Ie34BnRg"_s;
    // Letters around the birth date can form a German token by chance; the guest line then
    // holds the letter, the server the token.
    QTest::newRow("key forming German tokens") << u"ASss1203ae1975Kue1oe1"_s;
}

// IDCode must equal what the server received, storedIdCode must equal the first "---" section of
// the guest line, and the fingerprint user id must equal both shown field 0 and the decoded key.
void tst_SearchHit::keyLabel()
{
    QFETCH(QString, key);
    coding::RecordFields f = sampleFields();
    f[0] = key;
    const StoredGuest guest = store(f);
    const SearchHit hit = guestregister::loadSearchHit(guest.guestLine, baseSettings());
    QVERIFY2(hit.IDCodeError.isEmpty(), qPrintable(hit.IDCodeError));
    QCOMPARE(hit.IDCode, QString::fromLatin1(guest.idCodeList));
    QCOMPARE(hit.storedIdCode, guest.guestLine.section(u"---"_s, 0, 0));
    QCOMPARE(hit.fingerprintUserId, hit.fields[0]);
    QCOMPARE(hit.fingerprintUserId, coding::decodeFieldText(key));
}

// In these rows document control shows only when DC is on, the edit window is closed, and the
// document is neither an identity card nor a passport. An empty document counts as showing.
void tst_SearchHit::documentControl_data()
{
    QTest::addColumn<bool>("DC");
    QTest::addColumn<bool>("gastControlOpen");
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("expected");
    QTest::newRow("driving licence") << true << false << u"Führerschein"_s << true;
    QTest::newRow("no document") << true << false << QString() << true;
    QTest::newRow("identity card") << true << false << u"Personalausweis"_s << false;
    QTest::newRow("passport") << true << false << u"Reisepass"_s << false;
    QTest::newRow("control off") << false << false << u"Führerschein"_s << false;
    QTest::newRow("edit window open") << true << true << u"Führerschein"_s << false;
}

void tst_SearchHit::documentControl()
{
    QFETCH(bool, DC);
    QFETCH(bool, gastControlOpen);
    QFETCH(QString, document);
    QFETCH(bool, expected);
    coding::RecordFields f = sampleFields();
    f[12] = document;
    HitSettings settings = baseSettings();
    settings.documentControl = DC;
    settings.gastControlVisible = gastControlOpen;
    const SearchHit hit = guestregister::loadSearchHit(store(f).guestLine, settings);
    QCOMPARE(hit.documentControl, expected);
    QCOMPARE(hit.fields[12], document);
}

// In these rows "I" depends on autoCheck[0] and "Gn" on autoCheck[n]. "G6" stays off even with
// every box 0 to 5 ticked.
void tst_SearchHit::automaticCheck_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<bool>("expected");
    QTest::newRow("counter with Sa(0)") << u"I"_s << QList<int>{0} << true;
    QTest::newRow("counter without Sa(0)") << u"I"_s << QList<int>{1, 2, 3, 4, 5} << false;
    QTest::newRow("entrance 3 with Sa(3)") << u"G3"_s << QList<int>{3} << true;
    QTest::newRow("entrance 3, only Sa(1)") << u"G3"_s << QList<int>{1} << false;
    QTest::newRow("entrance 5 with Sa(5)") << u"G5"_s << QList<int>{5} << true;
    QTest::newRow("entrance 1, only Sa(0)") << u"G1"_s << QList<int>{0} << false;
    QTest::newRow("unknown station") << u"G6"_s << QList<int>{0, 1, 2, 3, 4, 5} << false;
}

void tst_SearchHit::automaticCheck()
{
    QFETCH(QString, input);
    QFETCH(QList<int>, ticked);
    QFETCH(bool, expected);
    HitSettings settings = baseSettings();
    settings.inputStation = input;
    for (int n : ticked)
        settings.autoCheck[n] = true;
    // The result is checked both through automaticCheck directly and through the loaded hit, so
    // the two paths cannot drift apart.
    QCOMPARE(guestregister::automaticCheck(input, settings.autoCheck), expected);
    QCOMPARE(guestregister::loadSearchHit(store(sampleFields()).guestLine, settings).autoCheck,
             expected);
}

// A non-empty field 10 replaces FoundMessage with the preference sentence, which quotes the field
// text as given.
void tst_SearchHit::preferenceReplacesTheFoundMessage()
{
    coding::RecordFields f = sampleFields();
    f[10] = u"Roulette, Spielautomaten"_s;
    const SearchHit hit = guestregister::loadSearchHit(store(f).guestLine, baseSettings());
    QCOMPARE(hit.meldung,
             u"Der Gast hat als Wunsch / Vorliebe angegeben : Roulette, Spielautomaten"_s);
}

// Log entries read key_date_time_flag_station. In the first row the newest entry carries flag 0
// and is still the one shown, with its seconds dropped (09:07:03 gives 09:07). In the second row
// 01.04 wins over 30.03 even though it comes first in the list.
void tst_SearchHit::lastVisit_data()
{
    const QString key = sampleFields()[0];
    QTest::addColumn<bool>("lB");
    QTest::addColumn<QStringList>("loglist");
    QTest::addColumn<QString>("expected");
    QTest::newRow("three visits, refused one last")
        << true
        << QStringList{key + u"_02.03.2024_10:15:00_1_g1"_s, u"OTHER_03.03.2024_11:00:00_1_g1"_s,
                       key + u"_04.03.2024_18:05:59_1_g1"_s, key + u"_05.03.2024_09:07:03_0_g1"_s}
        << u"Letzter Besuch:   05.03.2024  09:07 Uhr"_s;
    // This month's file comes first in the list, last month's after it.
    QTest::newRow("newest, not last read")
        << true
        << QStringList{key + u"_01.04.2024_20:00:00_1_g1"_s, key + u"_30.03.2024_22:00:00_1_g1"_s}
        << u"Letzter Besuch:   01.04.2024  20:00 Uhr"_s;
    QTest::newRow("no visit") << true << QStringList{u"OTHER_03.03.2024_11:00:00_1_g1"_s}
                              << QString();
    // The key must match the whole part before the first underscore, so the key followed by X
    // belongs to another guest.
    QTest::newRow("a longer key is another guest")
        << true << QStringList{key + u"X_03.03.2024_11:00:00_1_g1"_s} << QString();
    QTest::newRow("setting off") << false << QStringList{key + u"_02.03.2024_10:15:00_1_g1"_s}
                                 << QString();
}

void tst_SearchHit::lastVisit()
{
    QFETCH(bool, lB);
    QFETCH(QStringList, loglist);
    QFETCH(QString, expected);
    HitSettings settings = baseSettings();
    settings.showLastVisit = lB;
    settings.loglist = loglist;
    const SearchHit hit = guestregister::loadSearchHit(store(sampleFields()).guestLine, settings);
    // An absent last visit is compared as an empty string.
    QCOMPARE(hit.lastVisit.value_or(QString()), expected);
}

// The rows that expect a photo use the fixed station folder path, in any letter case and with or
// without a trailing backslash, and still expect the file written under the temp root. The temp
// root's own pics path is refused. A key that contains dots, a slash or a drive, or a missing
// folder, sets photoError.
void tst_SearchHit::photo_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("refused");
    const QString pics = u"c:\\ProgramData\\Vantro\\tarvelo\\pics"_s;
    QTest::newRow("photo of the key") << u"K0815"_s << pics << true << false;
    QTest::newRow("folder with trailing backslash") << u"K0815"_s << pics + u'\\' << true << false;
    QTest::newRow("folder in other case")
        << u"K0815"_s << u"C:\\PROGRAMDATA\\vantro\\Tarvelo\\Pics"_s << true << false;
    QTest::newRow("host folder is no station folder") << u"K0815"_s << u"<host>"_s << false << true;
    QTest::newRow("no photo yet") << u"K4711"_s << pics << false << false;
    QTest::newRow("key climbing out") << u"..\\..\\cl"_s << pics << false << true;
    QTest::newRow("key with a slash") << u"../K0815"_s << pics << false << true;
    QTest::newRow("key with a drive") << u"c:K0815"_s << pics << false << true;
    QTest::newRow("no folder set") << u"K0815"_s << QString() << false << true;
}

void tst_SearchHit::photo()
{
    QFETCH(QString, key);
    QFETCH(QString, folder);
    QFETCH(bool, found);
    QFETCH(bool, refused);
    // The same bytes are written as the guest's photo and as a file one level above pics.
    m_root->writeFile(u"pics/K0815.jpg"_s, "\xFF\xD8\xFF\xE0 jpeg"_ba);
    // A file the climbing key would reach.
    m_root->writeFile(u"cl.jpg"_s, "\xFF\xD8\xFF\xE0 jpeg"_ba);
    if (folder == u"<host>"_s)
        folder = m_root->file(u"pics"_s);
    coding::RecordFields f = sampleFields();
    f[0] = key;
    HitSettings settings = baseSettings();
    settings.guestPhotos = true;
    settings.photoFolder = folder;
    const SearchHit hit = guestregister::loadSearchHit(store(f).guestLine, settings);
    // The photo button shows whenever guestPhotos is on, even in rows where no photo is found or
    // the lookup is refused.
    QVERIFY(hit.showMakepic);
    QCOMPARE(hit.photoFile.isEmpty(), !found);
    if (found)
        QCOMPARE(hit.photoFile, m_root->file(u"pics/K0815.jpg"_s));
    QCOMPARE(!hit.photoError.isEmpty(), refused);
}

// guestPhotos stays at its default here. Even with a folder set and the file present, no button is
// shown and no photo file is reported.
void tst_SearchHit::photoOffWithoutGpic()
{
    m_root->writeFile(u"pics/K0815.jpg"_s, "jpeg"_ba);
    coding::RecordFields f = sampleFields();
    f[0] = u"K0815"_s;
    HitSettings settings = baseSettings();
    settings.photoFolder = u"c:\\ProgramData\\Vantro\\tarvelo\\pics"_s;
    const SearchHit hit = guestregister::loadSearchHit(store(f).guestLine, settings);
    QVERIFY(!hit.showMakepic);
    QVERIFY(hit.photoFile.isEmpty());
}

QTEST_GUILESS_MAIN(tst_SearchHit)
#include "tst_searchhit.moc"
