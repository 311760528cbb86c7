/*
 * Tests the register's guest search, from coding the typed text up to a whole search that also
 * fetches other groups' files. Helper functions code each test guest the way a save stores it,
 * then decode it into the guest line a station holds, so the test tables match real ones. Each
 * test gets a fresh temporary root and a loopback server, whose address init puts into
 * TARVELO_SERVER and cleanup removes. The server's scripted replies and recorded requests drive
 * and check the fetches of data and stamp files. Tests that compare "Stand" times as text fix the
 * clock first.
 */
#include "register/GuestSearch.h"
#include "platform/Clock.h"

#include "coding/RecordCoding.h"
#include "coding/StoredRecord.h"
#include "coding/TokenTable.h"
#include "platform/Clock.h"
#include "register/GuestRegister.h"
#include "register/SpellingFold.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempRoot.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using guestregister::GuestRegister;
using guestregister::GuestSearch;
using guestregister::SearchOutcome;

namespace {

// The station ID used to store and decode every test record and to build every register. A line is
// decoded with the same ID it was stored under.
const QString StationId = u"TV3-1001"_s;
// Server paths at which the loopback server answers for a group's data file and for its stamp.
// Requests are checked against these prefixes followed by the group name and ".ini", e.g.
// "gb.ini".
const QByteArray DataPrefix = "/tarvelo/DATA/kunde1/data/";
const QByteArray StampPrefix = "/tarvelo/DATA/kunde1/timestamp/";

// The plain text of one guest. clearFields puts each member into a fixed field number of a record,
// so the order of the initialisers in the tables below decides which field each string lands in.
struct Guest {
    QString surname, firstNames, birthDate, birthPlace, town, street, houseNumber, document, flags;
    // Taken as given and written to field 0, so the key words in the search tests match the line
    // only through this field.
    QString key; // field 0
};

// Fills fields 1, 2, 5, 6, 7, 8, 9, 11, 12 and 15 and leaves the rest as RecordFields leaves them.
// The hit-list tests later read fields 1, 2, 5 and 8 back out of a guest line.
coding::RecordFields clearFields(const Guest &g)
{
    coding::RecordFields f;
    f[0] = g.key;
    f[1] = g.surname;
    f[2] = g.firstNames;
    f[5] = g.birthDate;
    f[6] = g.birthPlace;
    // Every guest gets the same value here. That lets a search across the separator, such as
    // "köln---50667" in the tricky searches, find a line by its birthplace (field 6) and this
    // field 7 together.
    f[7] = u"50667"_s;
    f[8] = g.town;
    f[9] = g.street;
    f[11] = g.houseNumber;
    f[12] = g.document;
    f[15] = g.flags;
    return f;
}

// The stored line of a guest as the save builds it.
QByteArray storedLine(const Guest &g)
{
    // The fields are coded in place first; the stored line is then built from the coded fields.
    // The callback's constant result is passed as given.
    coding::RecordFields f = clearFields(g);
    coding::EncodeRecordFields(f);
    const coding::StoredRecordResult r =
        coding::buildStoredRecordLine(f, StationId, [] { return 4; });
    // A guest the build refuses stops the whole run through qFatal, so the fixed tables may hold
    // only guests that can be stored. The large tricky table filters its rows instead.
    if (!r.ok())
        qFatal("cannot store test guest: %s", qPrintable(r.error));
    return r.line;
}

// The guest line the station holds for it after loading.
QString guestLine(const Guest &g)
{
    QString line;
    QString error;
    // Decodes with the same station ID that storedLine used. This takes the test guest through the
    // same store-and-load round trip a real guest line goes through.
    if (!coding::decodeToGuestLine(storedLine(g), StationId, &line, &error))
        qFatal("cannot decode test guest: %s", qPrintable(error));
    return line;
}

// Each stored line ends with CRLF, including the last one, which gives the bytes of a group's data
// file as the server or a local copy would hold them. An empty list gives an empty file.
QByteArray dataFile(const QList<Guest> &guests)
{
    QByteArray bytes;
    for (const Guest &g : guests)
        bytes += storedLine(g) + "\r\n";
    return bytes;
}

// The own table of the search cases.
const QList<Guest> &ownGuests()
{
    // Built once. A guest's position here is the row index the search tests expect, because
    // ownTable keeps this order. For example, "müller hans" hits rows 0 and 2: row 0 has MÜLLER
    // and HANS-JÜRGEN, and row 2 has the street Müllerweg and the first names Peter Hans.
    static const QList<Guest> guests = {
        // 0: stored in capitals
        {u"MÜLLER"_s, u"HANS-JÜRGEN"_s, u"12.03.1975"_s, u"Köln"_s, u"Köln"_s, u"Hohe Straße"_s,
         u"12"_s, u"Personalausweis"_s, u"01.02.2024;g1;0"_s, u"HMMRHNxy12031975KN57KNHE"_s},
        // 1: special letters that travel as tokens
        {u"Şahin"_s, u"Ayşe"_s, u"01.02.1990"_s, u"İzmir"_s, u"Dortmund"_s, u"Kampstraße"_s, u"5"_s,
         u"Reisepass"_s, u"03.02.2024;g1;0"_s, u"Ass2Ass2eAexy01021990ir47DdKe"_s},
        // 2: the surname in the street, the first name among the first names
        {u"Berg"_s, u"Peter Hans"_s, u"07.07.1961"_s, u"Kiel"_s, u"Kiel"_s, u"Müllerweg"_s, u"3"_s,
         u"Personalausweis"_s, u"05.02.2024;g1;0"_s, u"PBBgPsxy07071961KL24KLMg"_s},
        // 3: no town; dotless i
        {u"Yıldız"_s, u"Mehmet"_s, u"12.03.1975"_s, u"Essen"_s, u"xy"_s, u"Ring"_s, u"8"_s,
         u"Führerschein"_s, u"06.02.2024;g1;0"_s, u"MYYzMtxy12031975En50xyRg"_s},
        // 4: created on the day guest 1 was born
        {u"Dvořák"_s, u"Łukasz"_s, u"23.11.1988"_s, u"Brno"_s, u"Essen"_s, u"Weg"_s, u"1"_s,
         u"Personalausweis"_s, u"01.02.1990;g1;0"_s, u"ll5Ddr3kll5zxy23111988Bo45EnWg"_s},
    };
    return guests;
}

// Table 0 of every register that makeRegister builds: the own guests in list order, each sent
// through store and decode.
QStringList ownTable()
{
    QStringList table;
    for (const Guest &g : ownGuests())
        table.append(guestLine(g));
    return table;
}

// The only guest that other groups' files hold in these tests. Its flags carry g7 where the own
// guests carry g1. No own guest has "zacharias", "ömer" or "bonn" anywhere in its line, so a hit
// on these words must come from a loaded file.
Guest otherGroupGuest()
{
    return {u"Zacharias"_s,
            u"Ömer"_s,
            u"30.04.1970"_s,
            u"Bonn"_s,
            u"Bonn"_s,
            u"Allee"_s,
            u"9"_s,
            u"Reisepass"_s,
            u"01.01.2024;g7;0"_s,
            u"OZZsOrxy30041970Bn53BnAe"_s};
}

// Lists every file under the root, hidden ones included and subfolders searched, then sorts the
// list. Sorting lets two snapshots taken before and after a search be compared as lists, or diffed
// to see exactly what the search wrote.
QStringList hostFiles(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

} // namespace

// QTest runs the private slots in declaration order and calls init before each one and cleanup
// after it. Every test therefore starts with an empty root, a new server and no replies set.
class tst_GuestSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // the search over one table
    void searchTable_data();
    void searchTable();
    void emptyLinesAreNoHits();
    void indexAgreesWithPlainSearch();
    void spellingsFindTheGuest_data();
    void spellingsFindTheGuest();
    void spellingsOverALargeTable();
    void groupIndexAgreesWithPlainComparison();
    void indexFollowsTheTable();
    void searchWords_data();
    void searchWords();

    // the search text coding
    void encodeMatchesTheSearchCoding();
    void encodeCodesEveryLetterOfTheStoredLines();
    void encode_data();
    void encode();

    // hit lines
    void hitListLine_data();
    void hitListLine();
    void chosenHitLineFindsItsGuest();
    void hitListLineSplitsAsTheCheckScreen_data();
    void hitListLineSplitsAsTheCheckScreen();

    // the whole search
    void emptyFieldOrPromptStartsNothing_data();
    void emptyFieldOrPromptStartsNothing();
    void tooShort();
    void singleHitInOwnTable();
    void severalHits();
    void blanksOnlyListEveryGuest();
    void hitOnlyInAnotherGroupsFile();
    void noHitAnywhere();
    void noHitWithoutFurtherFiles();
    void failingFileIsReportedAndPassed();
    void staleCopyOfAnotherGroupsFileIsNamed_data();
    void staleCopyOfAnotherGroupsFileIsNamed();
    void uncheckedCopyOfAnotherGroupsFileIsNamed_data();
    void uncheckedCopyOfAnotherGroupsFileIsNamed();
    void emptyCopyWhileTheServerIsAwayIsMissedAtEverySearch();
    void emptyUncheckedCopyIsNamedAtEverySearch_data();
    void emptyUncheckedCopyIsNamedAtEverySearch();
    void copyOfUnknownAgeWhoseFetchFailsIsNamed();
    void unsafeFileNameIsRefused();
    void offlineFallbackMakesNoRequestAndWritesNothing();
    void offlineFallbackUsesLocalCopies();

private:
    GuestRegister makeRegister(const QStringList &flics, bool offline = false);
    // gb, another group's file, holds the other group's guest under a stamp of 08:00.
    void serveOtherGroupFile();
    // Counts every request the server has seen since init, stamp requests included. A search that
    // fetches one file after checking its stamp therefore adds two.
    int dataRequests() const { return int(m_server->requests().size()); }
    QList<QByteArray> requestedPaths() const;

    // Both objects are owned by the test object and live for exactly one test function. cleanup
    // resets the server before the root.
    std::unique_ptr<testsupport::TempRoot> m_root;
    std::unique_ptr<testsupport::LoopbackServer> m_server;
};

void tst_GuestSearch::init()
{
    // The server must exist before its base URL can be put into the environment. The code under
    // test reads its server address from TARVELO_SERVER.
    m_root = std::make_unique<testsupport::TempRoot>();
    m_server = std::make_unique<testsupport::LoopbackServer>();
    qputenv("TARVELO_SERVER", m_server->baseUrl());
}

void tst_GuestSearch::cleanup()
{
    // The variable is removed first, so a test that pointed it at a refused port, or the next
    // test, finds no address left over from the server about to be destroyed.
    qunsetenv("TARVELO_SERVER");
    m_server.reset();
    m_root.reset();
}

// The own group g1 goes into flicstoload. The flics list names the other groups' files the search
// may fetch; the middle part of each entry is the name the file is requested under, so
// "1---ga---A" leads to requests for "ga.ini". Table 0 gets the five own guest lines, so rows 0 to
// 4 are ownGuests in order. The offline flag only sets OfflineMode.
GuestRegister tst_GuestSearch::makeRegister(const QStringList &flics, bool offline)
{
    guestregister::StationState station;
    station.tarveloID = StationId;
    station.tarveloverz = u"kunde1"_s;
    station.flicstoload = {u"1---g1---Eigene"_s};
    station.flics = flics;
    station.OfflineMode = offline;
    GuestRegister reg(station);
    for (const QString &line : ownTable())
        reg.appendGuestLine(0, line);
    return reg;
}

// Serves group gb's file holding only the other group's guest, with a stamp of 08:00. A test that
// later moves the stamp to 09:00 makes the copy fetched earlier count as behind the server.
void tst_GuestSearch::serveOtherGroupFile()
{
    m_server->setReply(DataPrefix + "gb.ini", dataFile({otherGroupGuest()}));
    m_server->setReply(StampPrefix + "gb.ini", "14.11.2025 08:00:00"_ba);
}

// Lists the paths in the order the server received them, so tests can check both which files were
// asked for and that each stamp came before its data file.
QList<QByteArray> tst_GuestSearch::requestedPaths() const
{
    QList<QByteArray> paths;
    for (const auto &request : m_server->requests())
        paths.append(request.path);
    return paths;
}

void tst_GuestSearch::searchTable_data()
{
    // Each row gives the raw typed text and the ascending row indices of the own table expected to
    // match it.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("hits");

    const QString key0 = ownGuests()[0].key;
    // Typed in lower case, yet it matches guest 0, whose surname is stored in capitals, so the
    // comparison ignores case, umlauts included.
    QTest::newRow("two words in lower case: capitals and the street")
        << u"müller hans"_s << QList<int>{0, 2};
    // A double blank gives an empty word, and leading or trailing blanks are cut or give empty
    // words, as searchWords_data shows. None of these rows changes the hits of "müller hans".
    QTest::newRow("two blanks between the words") << u"müller  hans"_s << QList<int>{0, 2};
    QTest::newRow("trailing blanks") << u"müller hans    "_s << QList<int>{0, 2};
    QTest::newRow("leading blank") << u" müller hans"_s << QList<int>{0, 2};
    QTest::newRow("umlaut in capitals") << u"MÜLLER"_s << QList<int>{0, 2};
    // Each word must occur somewhere in the same line. Only row 2 has Müllerweg, Hans and Kiel
    // together, so rows 0 drops out.
    QTest::newRow("every word must occur") << u"müller hans kiel"_s << QList<int>{2};
    QTest::newRow("one word missing") << u"müller zebra"_s << QList<int>{};
    // Rows 0 and 1 hold "Hohe Straße" and "Kampstraße". Typing "ss" finds the stored ß, and the
    // next row shows that a typed ß finds the same two rows.
    QTest::newRow("sharp s written as ss") << u"STRASSE"_s << QList<int>{0, 1};
    QTest::newRow("sharp s") << u"straße"_s << QList<int>{0, 1};
    QTest::newRow("special letter") << u"şahin"_s << QList<int>{1};
    QTest::newRow("special capital") << u"ŞAHIN ayşe"_s << QList<int>{1};
    // The token that encode_data shows for ş, typed by hand, finds the same row as the letter
    // itself.
    QTest::newRow("special letter typed as its token") << u"ss2ahin"_s << QList<int>{1};
    // The token of İ typed as a whole word is expected to match all five own guests.
    QTest::newRow("a word that is only a token: its base letter")
        << u"ii5"_s << QList<int>{0, 1, 2, 3, 4};
    // Typed İ is coded to its token, which only guest 1's birthplace İzmir holds.
    QTest::newRow("dotted capital I is its token") << u"İzmir"_s << QList<int>{1};
    // German letters stay letters in the coding (see encode_data), so a text written like a token
    // for one of them matches no stored line.
    QTest::newRow("German token is no letter") << u"mue1ller"_s << QList<int>{};
    QTest::newRow("letters of the code-point section") << u"DVOŘÁK łukasz"_s << QList<int>{4};
    // The key in field 0 is searched like any other field, and the next row shows that its case
    // does not matter either.
    QTest::newRow("full key") << key0 << QList<int>{0};
    QTest::newRow("key in lower case") << key0.toLower() << QList<int>{0};
    // Guest 1 was born on this date, and guest 4's flags in field 15 carry it as a creation date,
    // so field 15 is searched too.
    QTest::newRow("birth date and creation date") << u"01.02.1990"_s << QList<int>{1, 4};
    QTest::newRow("date shared by two guests") << u"12.03.1975"_s << QList<int>{0, 3};
    // Matches across the separator between field 2 and the field that follows it. Only guest 0 has
    // JÜRGEN before that separator.
    QTest::newRow("across the field separator") << u"jürgen---xy"_s << QList<int>{0};
    QTest::newRow("document type") << u"führerschein"_s << QList<int>{3};
    QTest::newRow("blanks only: every guest") << u"   "_s << QList<int>{0, 1, 2, 3, 4};
    // A repeated word gives the same hits as typing it once.
    QTest::newRow("the same word twice") << u"kiel kiel"_s << QList<int>{2};
    QTest::newRow("miss") << u"zzyzx"_s << QList<int>{};
}

// Compares the plain line-by-line scan and the index against the same expected list. The two must
// agree both on which rows match and on their ascending order.
void tst_GuestSearch::searchTable()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, hits);
    const QStringList table = ownTable();
    const QString coded = guestregister::encodeSearchText(typed);
    QCOMPARE(guestregister::searchGuestTable(table, coded), hits);
    guestregister::GuestSearchIndex index;
    index.sync(table);
    QCOMPARE(index.find(coded), hits);
}

// The lines are not coded, so any text is searched as it stands. The empty row 1 is not a hit,
// even for a blanks-only text, which otherwise matches every line as in the blanks rows above.
void tst_GuestSearch::emptyLinesAreNoHits()
{
    const QStringList table = {u"a---b---"_s, QString(), u"c---b---"_s};
    guestregister::GuestSearchIndex index;
    index.sync(table);
    for (const QString &text : {u"b"_s, u"  "_s, u" b"_s}) {
        QCOMPARE(guestregister::searchGuestTable(table, text), (QList<int>{0, 2}));
        QCOMPARE(index.find(text), (QList<int>{0, 2}));
    }
}

void tst_GuestSearch::indexAgreesWithPlainSearch()
{
    // Random lines and words over an alphabet with case pairs, special letters and folding
    // oddities; the folded scan must give exactly what the line-by-line comparison gives.
    const QString alphabet = u"aAbBsSß ẞüÜöÖıIiİşŞłŁğĞ-x1Σσς"_s;
    // A fixed seed keeps the random lines the same on every run, so a failing comparison can be
    // reproduced.
    QRandomGenerator random(4711);
    auto text = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += alphabet.at(random.bounded(int(alphabet.size())));
        return s;
    };
    QStringList table;
    // Line lengths run from 0 to 79, so empty lines are among the 400 as well.
    for (int i = 0; i < 400; ++i)
        table.append(text(random.bounded(0, 80)));
    guestregister::GuestSearchIndex index;
    index.sync(table);
    for (int i = 0; i < 400; ++i) {
        // Search texts are 1 to 5 characters long, so many of them are shorter than the index's
        // three-letter groups.
        const QString search = text(random.bounded(1, 6));
        QCOMPARE(index.find(search), guestregister::searchGuestTable(table, search));
    }
}

// Guests stored by the station's own record build, each a spelling staff may hear differently.
const QList<Guest> &spellingGuests()
{
    // Müller and Mueller, and Weiß and Strasser, are stored side by side so that each spelling row
    // can show whether both variants are found or only one.
    static const QList<Guest> guests = {
        {u"Weiß"_s, u"Anna"_s, u"01.01.1970"_s, u"Kiel"_s, u"Kiel"_s, u"Weg"_s, u"1"_s,
         u"Reisepass"_s, u"01.02.2024;g1;0"_s, u"AWWAxy01011970KL24KLWg"_s},
        {u"Müller"_s, u"Jörg"_s, u"02.02.1971"_s, u"Bonn"_s, u"Bonn"_s, u"Weg"_s, u"2"_s,
         u"Reisepass"_s, u"01.02.2024;g1;0"_s, u"JMMrJgxy02021971Bn53BnWg"_s},
        {u"Mueller"_s, u"Käthe"_s, u"03.03.1972"_s, u"Bonn"_s, u"Bonn"_s, u"Weg"_s, u"3"_s,
         u"Reisepass"_s, u"01.02.2024;g1;0"_s, u"KMMrKexy03031972Bn53BnWg"_s},
        {u"Şahin"_s, u"Çağrı"_s, u"04.04.1973"_s, u"İzmir"_s, u"Essen"_s, u"Weg"_s, u"4"_s,
         u"Reisepass"_s, u"01.02.2024;g1;0"_s, u"CSSnCixy04041973Ir45EnWg"_s},
        {u"Güneş"_s, u"Ömer"_s, u"05.05.1974"_s, u"Ankara"_s, u"Essen"_s, u"Weg"_s, u"5"_s,
         u"Reisepass"_s, u"01.02.2024;g1;0"_s, u"OGGsOrxy05051974Aa45EnWg"_s},
        {u"Bauer"_s, u"Manuel"_s, u"06.06.1975"_s, u"Graz"_s, u"Wien"_s, u"Weg"_s, u"6"_s,
         u"Reisepass"_s, u"01.02.2024;g1;0"_s, u"MBBrMlxy06061975Gz10WnWg"_s},
        {u"Dvořák"_s, u"Łukasz"_s, u"07.07.1976"_s, u"Brno"_s, u"Essen"_s, u"Weg"_s, u"7"_s,
         u"Reisepass"_s, u"01.02.2024;g1;0"_s, u"LDDkLzxy07071976Bo45EnWg"_s},
        {u"Strasser"_s, u"Uwe"_s, u"08.08.1977"_s, u"Linz"_s, u"Linz"_s, u"Weg"_s, u"8"_s,
         u"Reisepass"_s, u"01.02.2024;g1;0"_s, u"USSrUexy08081977Lz40LzWg"_s},
    };
    return guests;
}

void tst_GuestSearch::spellingsFindTheGuest_data()
{
    QTest::addColumn<QString>("typed");
    // Surnames of the expected hits in table order. The test compares them as one comma-joined
    // string.
    QTest::addColumn<QStringList>("surnames"); // of the guests found, in table order

    QTest::newRow("ss for ß") << u"Weiss"_s << QStringList{u"Weiß"_s};
    QTest::newRow("ß as typed") << u"weiß"_s << QStringList{u"Weiß"_s};
    QTest::newRow("capital sharp s") << u"WEIẞ"_s << QStringList{u"Weiß"_s};
    QTest::newRow("ue for ü") << u"Mueller"_s << QStringList{u"Müller"_s, u"Mueller"_s};
    // The plain u also finds both Müller and Mueller, so typed "Muller" lists both guests in table
    // order.
    QTest::newRow("u for ü") << u"Muller"_s << QStringList{u"Müller"_s, u"Mueller"_s};
    QTest::newRow("ü finds ue") << u"MÜLLER"_s << QStringList{u"Müller"_s, u"Mueller"_s};
    // Both words must match the same line, and Jörg is found through both the oe and the o
    // spelling. Only the Müller guest has Jörg.
    QTest::newRow("o and oe for ö") << u"Joerg Jorg"_s << QStringList{u"Müller"_s};
    QTest::newRow("a and ae for ä") << u"Kathe"_s << QStringList{u"Mueller"_s};
    QTest::newRow("ae for ä") << u"kaethe"_s << QStringList{u"Mueller"_s};
    QTest::newRow("cedilla") << u"sahin"_s << QStringList{u"Şahin"_s};
    QTest::newRow("cedilla in capitals") << u"SAHIN"_s << QStringList{u"Şahin"_s};
    QTest::newRow("cedilla and umlaut") << u"Gunes"_s << QStringList{u"Güneş"_s};
    // Çağrı is the first name of the guest stored under Şahin, so the Şahin row is the one found.
    QTest::newRow("breve and dotless i") << u"Cagri"_s << QStringList{u"Şahin"_s};
    QTest::newRow("dotted capital I") << u"izmir"_s << QStringList{u"Şahin"_s};
    QTest::newRow("caron and acute") << u"dvorak"_s << QStringList{u"Dvořák"_s};
    QTest::newRow("stroke") << u"Lukasz"_s << QStringList{u"Dvořák"_s};
    QTest::newRow("special letter as typed") << u"Şahin"_s << QStringList{u"Şahin"_s};
    QTest::newRow("special letter as its token") << u"ss2ahin"_s << QStringList{u"Şahin"_s};
    QTest::newRow("ss stays ss") << u"strasser"_s << QStringList{u"Strasser"_s};
    QTest::newRow("ß finds ss") << u"straßer"_s << QStringList{u"Strasser"_s};
    // What the plain comparison found stays found: an "e" after a vowel that reads alike.
    QTest::newRow("word starting with the e of ue")
        << u"el"_s << QStringList{u"Weiß"_s, u"Mueller"_s, u"Bauer"_s};
    // Expected hits are Müller and Strasser by their surnames, Mueller by both, Güneş through Ömer
    // and Bauer through Bauer.
    QTest::newRow("word starting with the e of ue, in capitals")
        << u"ER"_s << QStringList{u"Müller"_s, u"Mueller"_s, u"Güneş"_s, u"Bauer"_s, u"Strasser"_s};
    // Every guest lives on "Weg", but only Bauer was born on 06.06, so the two words together
    // leave one guest.
    QTest::newRow("word starting with e, beside a date")
        << u"eg 06.06"_s << QStringList{u"Bauer"_s};
    // Differs from Müller by more than a spelling variant, so no guest is found.
    QTest::newRow("different letter") << u"Mallor"_s << QStringList{};
    // Mueller alone finds both the Müller and the Mueller guest, but Jörg belongs only to the
    // Müller guest.
    QTest::newRow("two words, one spelled alike") << u"Mueller Jörg"_s << QStringList{u"Müller"_s};
}

void tst_GuestSearch::spellingsFindTheGuest()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, surnames);
    const QList<Guest> &guests = spellingGuests();
    // Writes the guests as a local data file, and the register, built offline, loads table 0 from
    // it. The table is therefore built by the station's own load rather than by the helpers.
    m_root->writeFile(u"data\\g1.ini"_s, dataFile(guests));
    guestregister::StationState station;
    station.tarveloID = StationId;
    station.OfflineMode = true;
    GuestRegister reg(station);
    QVERIFY(reg.LoadGuestTable0(u"g1"_s).complete);
    // Checks that every guest was loaded, so a row index in the hits maps straight to
    // spellingGuests.
    QCOMPARE(reg.spielerdata(0).size(), guests.size());

    const QString coded = guestregister::encodeSearchText(typed);
    const QList<int> hits = reg.searchIndex(0).find(coded);
    QStringList found;
    for (const int i : hits)
        found.append(guests.at(i).surname);
    QCOMPARE(found.join(u','), surnames.join(u','));
    // The index kept by the register must agree with a plain scan over the same loaded lines.
    QCOMPARE(guestregister::searchGuestTable(reg.spielerdata(0), coded), hits);

    // The hit list shows the names as stored, whatever the spelling typed.
    GuestSearch search(&reg);
    // Runs the whole search on the same typed text. The register holds only table 0 and no flics,
    // so no file is fetched.
    const guestregister::SearchResult result = search.suchen(typed, {});
    if (surnames.size() > 1) {
        QCOMPARE(result.outcome, SearchOutcome::SeveralHits);
        const QStringList lines = result.Ergebnisse();
        // Each hit line starts with the surname as stored, followed by a blank. The case of the
        // comparison is loose because of how tokens decode.
        for (qsizetype i = 0; i < surnames.size(); ++i)
            QVERIFY2(lines.at(i).startsWith(surnames.at(i) + u' ', Qt::CaseInsensitive),
                     qPrintable(lines.at(i)));
    } else if (surnames.size() == 1) {
        QCOMPARE(result.outcome, SearchOutcome::SingleHit);
        // (The capital of a letter outside the code page is a matter of the token decode.)
        QCOMPARE(result.hit->fields[1].toLower(), surnames.first().toLower());
    } else {
        QCOMPARE(result.outcome, SearchOutcome::NoHit);
    }
}

void tst_GuestSearch::spellingsOverALargeTable()
{
    // Enough guests that the search is split over the cores: the hits stay in table order.
    QStringList table;
    // With 30000 rows, the eight spelling guests repeat about 3750 times each. Appending the row
    // number to the first names makes every line different, and it lets "2999" match rows such as
    // 2999, 12999 and 29990.
    for (int i = 0; i < 30000; ++i) {
        Guest g = spellingGuests().at(i % spellingGuests().size());
        g.firstNames += u" %1"_s.arg(i);
        coding::RecordFields f = clearFields(g);
        coding::EncodeRecordFields(f);
        // The line is built from the coded fields without the stored-line round trip, which keeps
        // building 30000 rows cheap.
        table.append(coding::restoreGermanLetters(coding::joinGuestLine(f)));
    }
    guestregister::GuestSearchIndex index;
    index.sync(table);
    for (const QString &typed : {u"mueller"_s, u"sahin 1"_s, u"el"_s, u"weg"_s, u"2999"_s}) {
        const QString coded = guestregister::encodeSearchText(typed);
        const QList<int> hits = index.find(coded);
        QVERIFY(!hits.isEmpty());
        QCOMPARE(hits, guestregister::searchGuestTable(table, coded));
        // Maps the hit indices to lines of the index. The first and last entries must be the table
        // rows of the first and last hit, which checks that the hits keep their order across the
        // split.
        const guestregister::HitLines lines(index.lines(), hits);
        QCOMPARE(lines.size(), hits.size());
        QCOMPARE(lines.first(), table.at(hits.first()));
        QCOMPARE(lines.at(hits.size() - 1), table.at(hits.last()));
    }
}

namespace {

// Guest lines that test the edges of the index of three-letter groups: words of one or two
// letters, fields with dashes at their edges, tokens, the "e" after a vowel, empty lines.
Guest trickyGuest(int i)
{
    // A pool of 16 guests: the 5 own ones, the 8 spelling ones and 3 edge cases, such as fields
    // made only of dashes, one-letter fields, the letter Ĳ and Greek text. It is built once.
    static const QList<Guest> guests = [] {
        QList<Guest> all = ownGuests() + spellingGuests();
        all.append({u"-Berg-"_s, u"-"_s, u"01.01.2000"_s, u"A"_s, u"xy"_s, u"--"_s, u"-1"_s,
                    u"Ab"_s, u"01.02.2024;g1;0"_s, u"Bxy01012000"_s});
        all.append({u"Noel"_s, u"Raoul Emanuel"_s, u"02.01.2000"_s, u"Ö"_s, u"Ee"_s, u"Ueberweg"_s,
                    u"e"_s, u"Ausweis"_s, u"01.02.2024;g1;0"_s, u"NRxy02012000"_s});
        all.append({u"Ĳsselmeer"_s, u"Zoë Σίσυφος"_s, u"03.01.2000"_s, u"ß"_s, u"ẞ"_s, u"ss"_s,
                    u"2"_s, u"x-y"_s, u"01.02.2024;g1;0"_s, u"ZIxy03012000"_s});
        return all;
    }();
    Guest g = guests.at(i % guests.size());
    // Neighbouring rows differ, so that a block of lines holds every kind.
    if (i % 5 == 1)
        g.firstNames += u" %1"_s.arg(i);
    if (i % 7 == 2)
        g.surname += u"-"_s;
    return g;
}

// Rows 13, 110, 207 and so on are left empty, so empty lines fall inside blocks and not only at
// the ends.
bool emptyRow(int i)
{
    return i % 97 == 13;
}

QStringList trickyTable(int lines)
{
    // A row made empty by emptyRow is an empty QString; every other row is coded and joined like
    // the lines in spellingsOverALargeTable.
    QStringList table;
    for (int i = 0; i < lines; ++i) {
        if (emptyRow(i)) {
            table.append(QString());
            continue;
        }
        coding::RecordFields f = clearFields(trickyGuest(i));
        coding::EncodeRecordFields(f);
        table.append(coding::restoreGermanLetters(coding::joinGuestLine(f)));
    }
    return table;
}

const QStringList &trickySearches()
{
    // One search per entry; blanks belong to the search.
    static const QStringList searches =
        u"a|ab|ö|e|ee|xy|1|19|mü|müller|mueller|MULLER|weiß|weiss|şahin|ŞAHIN gökçe|sahin|ss2|"
        u"manuel|el|emanuel|ele|essen|eberweg|ueberweg|jürgen---xy|---|-|--|----|ln---5|"
        u"köln---50667|berg----peter|-berg-|berg-|g----|---xy---|12.03.1975|1975|03.19|straße|"
        u"strasse|łukasz|lukasz|dvořák|ijssel|σίσυφος|ΣΊΣΥΦΟΣ|a b|  | el|kiel kiel|zzyzx|"
        u"hans 1|weg 7 essen|x-y|01.02.2024;g1"_s.split(u'|');
    return searches;
}

} // namespace

void tst_GuestSearch::groupIndexAgreesWithPlainComparison()
{
    // Large enough for several blocks of lines, a last block cut short and a search split over
    // the cores.
    const QStringList table = trickyTable(12000);
    const QStringList head = table.mid(0, 8001);

    // Loaded whole, then lines appended one by one after the load.
    guestregister::GuestSearchIndex appended;
    // The first index is synced with the head, after which the remaining 3999 rows are appended
    // one at a time.
    appended.sync(head);
    for (qsizetype i = head.size(); i < table.size(); ++i)
        appended.append(table.at(i));

    // Lines folded elsewhere and not yet signed, as the file load adds them, then signed.
    guestregister::GuestSearchIndex pending;
    pending.sync(head);
    for (qsizetype i = head.size(); i < table.size(); ++i)
        pending.append(table.at(i), guestregister::spelledAlike(table.at(i)));

    // Synced after lines were appended to the table, then after a change in place.
    guestregister::GuestSearchIndex synced;
    synced.sync(head);
    QStringList changed = head;
    changed.append(table.mid(head.size()));
    // The second sync sees the table grown past the head, which the index has to take as appended
    // lines.
    synced.sync(changed);
    for (const QString &typed : trickySearches()) {
        const QString coded = guestregister::encodeSearchText(typed);
        QVERIFY2(synced.find(coded) == guestregister::searchGuestTable(table, coded),
                 qPrintable(typed));
    }
    // Rows 17 and 10000 are replaced with copies of other rows, so this sync has to notice a
    // change in place. The last of the three indexes is then compared against the changed table,
    // and the first two against the original.
    changed[17] = table.at(4);
    changed[10000] = table.at(2);
    synced.sync(changed);

    for (const QString &typed : trickySearches()) {
        const QString coded = guestregister::encodeSearchText(typed);
        const QList<int> expected = guestregister::searchGuestTable(table, coded);
        QVERIFY2(appended.find(coded) == expected, qPrintable(typed));
        QVERIFY2(pending.find(coded) == expected, qPrintable(typed));
        QVERIFY2(synced.find(coded) == guestregister::searchGuestTable(changed, coded),
                 qPrintable(typed));
    }
    pending.signPending();

    // The same guests stored and loaded from a data file in pieces, as at start-up.
    // Rows the coding cannot store (a letter outside the code page, a high letter before a
    // large number at the end) are left out, as a save refuses them.
    QByteArray file;
    // Counts only the rows the build accepts. The loaded index is later compared with this count
    // and searched against its own lines, since refused and empty rows are not in the file.
    qsizetype stored = 0;
    for (int i = 0; i < table.size(); ++i) {
        if (emptyRow(i))
            continue;
        coding::RecordFields f = clearFields(trickyGuest(i));
        coding::EncodeRecordFields(f);
        const coding::StoredRecordResult r =
            coding::buildStoredRecordLine(f, StationId, [] { return 4; });
        if (r.ok()) {
            file += r.line + "\r\n";
            ++stored;
        }
    }
    guestregister::GuestSearchIndex loaded;
    {
        // The loader lives only in this block, and the index is read after it has gone out of
        // scope. finish is called after the last piece.
        guestregister::GuestFileLoader loader(StationId, &loaded);
        // A large first piece is taken on several cores, the later ones on one.
        for (qsizetype at = 0, piece = 1500000; at < file.size(); at += piece, piece = 100000)
            loader.feed(QByteArrayView(file).sliced(at, std::min(piece, file.size() - at)));
        loader.finish();
    }
    // Makes sure most of the 12000 rows survived the build, so the loaded comparison still covers
    // several blocks.
    QVERIFY(stored > 10000);
    QCOMPARE(loaded.lines().size(), stored);

    for (const QString &typed : trickySearches()) {
        const QString coded = guestregister::encodeSearchText(typed);
        QVERIFY2(pending.find(coded) == guestregister::searchGuestTable(table, coded),
                 qPrintable(typed));
        // Loaded lines are checked against their own plain scan, because their row numbers differ
        // from the tricky table once refused and empty rows are left out.
        QVERIFY2(loaded.find(coded) == guestregister::searchGuestTable(loaded.lines(), coded),
                 qPrintable(typed));
    }
    // The cases are no empty comparisons.
    for (const QString &typed :
         {u"müller"_s, u"manuel"_s, u"el"_s, u"berg-"_s, u"ln---5"_s, u"köln---50667"_s,
          u"berg----peter"_s, u"σίσυφος"_s, u"şahin"_s, u"1975"_s}) {
        // Without this check, a broken index that finds nothing would still agree with a plain
        // scan that also finds nothing.
        QVERIFY2(!appended.find(guestregister::encodeSearchText(typed)).isEmpty(),
                 qPrintable(typed));
    }
}

void tst_GuestSearch::indexFollowsTheTable()
{
    // Built with no other groups, so table 0 holds only the five own guests and "zacharias"
    // matches nothing yet.
    GuestRegister reg = makeRegister({});
    guestregister::GuestSearchIndex index;
    index.sync(reg.spielerdata(0));
    QCOMPARE(index.find(u"zacharias"_s), QList<int>{});

    // A saved guest is appended.
    reg.appendGuestLine(0, guestLine(otherGroupGuest()));
    index.sync(reg.spielerdata(0));
    QCOMPARE(index.find(u"zacharias"_s), QList<int>{5});
    QCOMPARE(index.find(u"müller"_s), (QList<int>{0, 2}));

    // A reload replaces the table.
    reg.clearTable(0);
    reg.appendGuestLine(0, guestLine(ownGuests()[3]));
    index.sync(reg.spielerdata(0));
    QCOMPARE(index.find(u"müller"_s), QList<int>{});
    QCOMPARE(index.find(u"mehmet"_s), QList<int>{0});

    // A line changed in place.
    QStringList table = reg.spielerdata(0);
    index.sync(table);
    // The line at row 0 is replaced with guest 2's line while the table length stays at one.
    table[0] = guestLine(ownGuests()[2]);
    index.sync(table);
    QCOMPARE(index.find(u"mehmet"_s), QList<int>{});
    QCOMPARE(index.find(u"peter"_s), QList<int>{0});
}

void tst_GuestSearch::searchWords_data()
{
    // The text to split and the words expected from it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("two words") << u"a b"_s << QStringList{u"a"_s, u"b"_s};
    // Splitting is on single blanks after trailing blanks are cut. Two blanks leave an empty word
    // between them, and a leading blank an empty word in front.
    QTest::newRow("double blank gives an empty word")
        << u"a  b"_s << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("leading blank") << u" a"_s << QStringList{QString(), u"a"_s};
    QTest::newRow("trailing blanks cut") << u"a b             "_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("blanks only: no word") << u"    "_s << QStringList{};
}

void tst_GuestSearch::searchWords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QCOMPARE(guestregister::searchWords(text), words);
}

void tst_GuestSearch::encodeMatchesTheSearchCoding()
{
    // Every letter the search coding codes gets the same token here.
    for (const coding::TokenEntry &entry : coding::searchTable()) {
        const QString letter(QChar(entry.character));
        QCOMPARE(guestregister::encodeSearchText(letter), coding::EncodeSearchText(letter));
    }
}

void tst_GuestSearch::encodeCodesEveryLetterOfTheStoredLines()
{
    // Whatever the case typed, a letter gets the token the stored lines hold for it.
    for (int i = coding::GermanEntryCount; i < coding::TokenTableSize; ++i) {
        const QString letter(QChar(coding::TokenTable[i].character));
        QCOMPARE(guestregister::encodeSearchText(letter), coding::encodeFieldText(letter));
    }
}

void tst_GuestSearch::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("coded");
    // German letters stay letters in the coding, with case and ß kept.
    QTest::newRow("German letters stay") << u"Müller Öße Ä"_s << u"Müller Öße Ä"_s;
    QTest::newRow("small special letter") << u"şahin"_s << u"ss2ahin"_s;
    // ŞAHİN becomes ss2AHii5N. Ş and İ are replaced by tokens, while the plain capitals stay as
    // they are.
    QTest::newRow("capital special letter") << u"ŞAHİN"_s << u"ss2AHii5N"_s;
    QTest::newRow("ASCII unchanged") << u"ABC 12.03.1975 ---"_s << u"ABC 12.03.1975 ---"_s;
    // Letters that are not in the table pass through unchanged.
    QTest::newRow("outside the table") << u"Ωmega €"_s << u"Ωmega €"_s;
    QTest::newRow("empty stays empty") << QString() << QString();
    QTest::newRow("prompt unchanged")
        << guestregister::SearchPrompt.toString() << guestregister::SearchPrompt.toString();
}

void tst_GuestSearch::encode()
{
    QFETCH(QString, text);
    QFETCH(QString, coded);
    QCOMPARE(guestregister::encodeSearchText(text), coded);
    // Coding is expected to leave already coded text as it is, so a token typed by hand, as in the
    // ss2ahin rows, codes to itself.
    QCOMPARE(guestregister::encodeSearchText(coded), coded);
}

void tst_GuestSearch::hitListLine_data()
{
    QTest::addColumn<int>("guest");
    QTest::addColumn<QString>("line");
    // The hit line is surname, first names, birth date and town joined by single blanks.
    QTest::newRow("with town") << 0 << u"MÜLLER HANS-JÜRGEN 12.03.1975 Köln"_s;
    // A token comes back as the letter the record decoding gives it (here the small one).
    QTest::newRow("tokens back to letters") << 1 << u"Şahin Ayşe 01.02.1990 Dortmund"_s;
    // Guest 3's town field holds the marker for no town. The town is then left empty, and the line
    // keeps the blank before it.
    QTest::newRow("without town: one trailing blank") << 3 << u"Yıldız Mehmet 12.03.1975 "_s;
    QTest::newRow("code-point section") << 4 << u"Dvořák Łukasz 23.11.1988 Essen"_s;
}

void tst_GuestSearch::hitListLine()
{
    QFETCH(int, guest);
    QFETCH(QString, line);
    QCOMPARE(guestregister::HitListLine(guestLine(ownGuests()[guest])), line);
}

void tst_GuestSearch::hitListLineSplitsAsTheCheckScreen_data()
{
    QTest::addColumn<QString>("guestLine");
    QTest::newRow("empty") << QString();
    QTest::newRow("two fields, no end") << u"a---b"_s;
    QTest::newRow("nine fields, no end") << u"0---Li---B---3---4---1980---6---7---Kiel"_s;
    QTest::newRow("town xy") << u"0---Li---B---3---4---1980---6---7---xy---9---"_s;
    QTest::newRow("ends in a separator") << u"0---Berg---Anna---"_s;
    QTest::newRow("empty fields") << u"------------------------------"_s;
    QTest::newRow("tokens") << u"0---ss2ahin---Ayss2e---3---4---01.02.1990---6---7---ii5zmir---"_s;
}

void tst_GuestSearch::hitListLineSplitsAsTheCheckScreen()
{
    // The hit line takes its fields as the check screen splits a guest line.
    QFETCH(QString, guestLine);
    // The expected line is built here from splitGuestLine's fields 1, 2, 5 and 8. An empty-field
    // marker in the town gives an empty town, and the tokens are decoded at the end, as
    // HitListLine must do.
    const coding::RecordFields f = guestregister::splitGuestLine(guestLine);
    const QString town = f[8] == coding::EmptyFieldMarker ? QString() : f[8];
    QCOMPARE(guestregister::HitListLine(guestLine),
             coding::decodeSearchTokens(f[1] + u' ' + f[2] + u' ' + f[5] + u' ' + town));
}

void tst_GuestSearch::chosenHitLineFindsItsGuest()
{
    const QStringList table = ownTable();
    for (int guest = 0; guest < table.size(); ++guest) {
        // The hit line picked from a list is coded and searched again, and the guest it came from
        // must be among the hits. The hit line's words all come from that guest's own line.
        const QString chosen = guestregister::HitListLine(table[guest]);
        const QList<int> hits =
            guestregister::searchGuestTable(table, guestregister::encodeSearchText(chosen));
        QVERIFY2(hits.contains(guest), qPrintable(chosen));
    }
}

void tst_GuestSearch::emptyFieldOrPromptStartsNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty field") << QString();
    QTest::newRow("prompt") << guestregister::SearchPrompt.toString();
}

void tst_GuestSearch::emptyFieldOrPromptStartsNothing()
{
    QFETCH(QString, text);
    // Nothing in table 0 would match the prompt; still no file may be fetched.
    GuestRegister reg = makeRegister({u"1---ga---A"_s});
    GuestSearch search(&reg);
    const guestregister::SearchResult r = search.suchen(text, {});
    QCOMPARE(r.outcome, SearchOutcome::Nothing);
    QCOMPARE(r.suchfeld, text);
    QVERIFY(r.meldung.isEmpty());
    QCOMPARE(r.searchRuns, 0);
    QVERIFY(r.suchenergebnis.isEmpty());
    QCOMPARE(dataRequests(), 0);
}

void tst_GuestSearch::tooShort()
{
    GuestRegister reg = makeRegister({u"1---ga---A"_s});
    GuestSearch search(&reg);
    // One character is refused before any search runs, and the field keeps what was typed.
    const guestregister::SearchResult r = search.suchen(u"M"_s, {});
    QCOMPARE(r.outcome, SearchOutcome::TooShort);
    QCOMPARE(r.meldung, u"Bitte mind. 2 Zeichen eingeben."_s);
    QCOMPARE(r.suchfeld, u"M"_s);
    QCOMPARE(r.searchRuns, 0);
    QCOMPARE(dataRequests(), 0);
}

void tst_GuestSearch::singleHitInOwnTable()
{
    GuestRegister reg = makeRegister({u"1---ga---A"_s});
    GuestSearch search(&reg);
    guestregister::HitSettings settings;
    settings.tarveloID = StationId;
    // ŞAHIN, with a dotless capital I, matches only guest 1 in table 0, so no file is fetched.
    const guestregister::SearchResult r = search.suchen(u"ŞAHIN"_s, settings);
    QCOMPARE(r.outcome, SearchOutcome::SingleHit);
    QCOMPARE(r.table, 0);
    QCOMPARE(r.suchenergebnis.toList(), QStringList{reg.spielerdata(0)[1]});
    // After a single hit the field shows the prompt again.
    QCOMPARE(r.suchfeld, guestregister::SearchPrompt.toString());
    QVERIFY(r.hit.has_value());
    QCOMPARE(r.hit->fields[1], u"Şahin"_s); // a word's first letter is its capital
    QCOMPARE(r.hit->fields[2], u"Ayşe"_s);
    QCOMPARE(r.meldung, guestregister::FoundMessage.toString());
    // One run, over table 0 only. The flics entry is not fetched because the own table already
    // gave a hit.
    QCOMPARE(r.searchRuns, 1);
    QCOMPARE(dataRequests(), 0);
}

void tst_GuestSearch::severalHits()
{
    GuestRegister reg = makeRegister({u"1---ga---A"_s});
    // A guest whose hit line is too short for the main window's list.
    reg.appendGuestLine(
        0, guestLine({u"Li"_s, u"B"_s, u"1980"_s, u"Essen"_s, u"xy"_s, u"Weg"_s, u"1"_s,
                      u"Personalausweis"_s, u"01.01.2024;g1;0"_s, u"BLLiBBxy1980EnxyWg"_s}));
    GuestSearch search(&reg);
    guestregister::SearchResult r = search.suchen(u"müller   hans  "_s, {});
    QCOMPARE(r.outcome, SearchOutcome::SeveralHits);
    QCOMPARE(r.table, 0);
    QCOMPARE(r.meldung,
             u"Es wurden 2 gespeicherte Spieler gefunden. Geben Sie weitere Kriterien ein."_s);
    // After several hits the field keeps the typed text with its trailing blanks cut to one. Two
    // trailing blanks become one, and "essen" below gains one.
    QCOMPARE(r.suchfeld, u"müller   hans "_s);
    QCOMPARE(r.suchenergebnis.toList(),
             (QStringList{reg.spielerdata(0)[0], reg.spielerdata(0)[2]}));
    QCOMPARE(r.Ergebnisse(), (QStringList{u"MÜLLER HANS-JÜRGEN 12.03.1975 Köln"_s,
                                          u"Berg Peter Hans 07.07.1961 Kiel"_s}));
    QCOMPARE(r.mobileErgebnisse(), r.Ergebnisse());
    QVERIFY(!r.hit);
    QCOMPARE(dataRequests(), 0);

    // Essen is guest 3's birthplace, guest 4's town and the birthplace of the guest added at row
    // 5, which gives three hits.
    r = search.suchen(u"essen"_s, {});
    QCOMPARE(r.outcome, SearchOutcome::SeveralHits);
    QCOMPARE(r.suchenergebnis.size(), 3);
    QCOMPARE(r.mobileErgebnisse().size(), 3);
    // The mobile list keeps every hit line. The main list leaves out the 10-character line of row
    // 5, so it holds two.
    QCOMPARE(r.mobileErgebnisse().last(), u"Li B 1980 "_s);
    QCOMPARE(r.Ergebnisse().size(), 2); // "Li B 1980 " has 10 characters
    QVERIFY(!r.Ergebnisse().contains(u"Li B 1980 "_s));
    QCOMPARE(r.suchfeld, u"essen "_s);
    // Asked for a piece at a time, the lines come out the same; a piece past the end is empty.
    QCOMPARE(r.mobileErgebnisse(0, 2) + r.mobileErgebnisse(2, 5), r.mobileErgebnisse());
    QCOMPARE(r.Ergebnisse(0, 1) + r.Ergebnisse(1, 1) + r.Ergebnisse(2, 1), r.Ergebnisse());
    QVERIFY(r.Ergebnisse(3, 10).isEmpty());
}

void tst_GuestSearch::blanksOnlyListEveryGuest()
{
    GuestRegister reg = makeRegister({u"1---ga---A"_s});
    GuestSearch search(&reg);
    const guestregister::SearchResult r = search.suchen(u"   "_s, {});
    QCOMPARE(r.outcome, SearchOutcome::SeveralHits);
    QCOMPARE(r.suchenergebnis.toList(), reg.spielerdata(0));
    // A blanks-only text lists all of table 0, and the field is left holding a single blank.
    QCOMPARE(r.suchfeld, u" "_s);
    QCOMPARE(dataRequests(), 0);
}

void tst_GuestSearch::hitOnlyInAnotherGroupsFile()
{
    // ga holds two own guests and no hit, gb holds guest 2 and Zacharias, and gc holds Zacharias
    // again. The hit in gb ends the search, so gc is not requested.
    m_server->setReply(DataPrefix + "ga.ini", dataFile({ownGuests()[0], ownGuests()[1]}));
    m_server->setReply(DataPrefix + "gb.ini", dataFile({ownGuests()[2], otherGroupGuest()}));
    m_server->setReply(DataPrefix + "gc.ini", dataFile({otherGroupGuest()}));
    GuestRegister reg = makeRegister({u"1---ga---A"_s, u"2---gb---B"_s, u"3---gc---C"_s});
    GuestSearch search(&reg);
    guestregister::HitSettings settings;
    settings.tarveloID = StationId;

    const guestregister::SearchResult r = search.suchen(u"zacharias ömer"_s, settings);
    QCOMPARE(r.outcome, SearchOutcome::SingleHit);
    // The file with the hit was loaded into table 1, so r.table is 1 and spielerdata(1) holds gb's
    // two guests.
    QCOMPARE(r.table, 1);
    QCOMPARE(r.filesLoaded, (QStringList{u"ga"_s, u"gb"_s}));
    // Each file after its stamp, which is kept with the copy.
    QCOMPARE(requestedPaths(), (QList<QByteArray>{StampPrefix + "ga.ini", DataPrefix + "ga.ini",
                                                  StampPrefix + "gb.ini", DataPrefix + "gb.ini"}));
    // Three runs: table 0, then ga, then gb.
    QCOMPARE(r.searchRuns, 3);
    QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join(u'\n')));
    QCOMPARE(reg.spielerdata(1).size(), 2); // table 1 holds the file with the hit
    QCOMPARE(r.suchenergebnis.toList(), QStringList{reg.spielerdata(1)[1]});
    QVERIFY(r.hit.has_value());
    QCOMPARE(r.hit->fields[1], u"Zacharias"_s);
    QCOMPARE(r.hit->fields[2], u"Ömer"_s);
    // Field 15 is taken from the loaded line as stored, so the g7 in the flags comes through.
    QCOMPARE(r.hit->fields[15], u"01.01.2024;g7;0"_s);

    // Several hits in the other file are listed like those of the own table.
    const guestregister::SearchResult several = search.suchen(u"bonn"_s, settings);
    QCOMPARE(several.outcome, SearchOutcome::SingleHit); // gb: only Zacharias lives in Bonn
    // The server's ga changed: its later stamp brings the new file.
    m_server->setReply(DataPrefix + "ga.ini", dataFile({otherGroupGuest(), otherGroupGuest()}));
    // With a stamp later than the one kept with the copy, ga must be fetched again. Its new
    // content holds Zacharias twice, so this time the search stops at ga.
    m_server->setReply("/tarvelo/DATA/kunde1/timestamp/ga.ini"_ba, "31.12.2099 23:59:59"_ba);
    const guestregister::SearchResult twice = search.suchen(u"zacharias"_s, settings);
    QCOMPARE(twice.outcome, SearchOutcome::SeveralHits);
    QCOMPARE(twice.table, 1);
    QCOMPARE(twice.filesLoaded, QStringList{u"ga"_s});
    // The two identical guests give two identical hit lines.
    QCOMPARE(twice.Ergebnisse(), (QStringList(2, u"Zacharias Ömer 30.04.1970 Bonn"_s)));
}

void tst_GuestSearch::noHitAnywhere()
{
    m_server->setReply(DataPrefix + "ga.ini", dataFile({ownGuests()[0]}));
    m_server->setReply(DataPrefix + "gb.ini", dataFile({otherGroupGuest()}));
    GuestRegister reg = makeRegister({u"1---ga---A"_s, u"2---gb---B"_s});
    GuestSearch search(&reg);
    const guestregister::SearchResult r = search.suchen(u"niemand"_s, {});
    QCOMPARE(r.outcome, SearchOutcome::NoHit);
    QCOMPARE(r.meldung, u"Kein Datensatz gefunden !"_s);
    QCOMPARE(r.suchfeld, guestregister::SearchPrompt.toString());
    // No table holds a hit, so table is -1. Both files were fetched and searched, which together
    // with table 0 makes three runs.
    QCOMPARE(r.table, -1);
    QCOMPARE(r.filesLoaded, (QStringList{u"ga"_s, u"gb"_s}));
    QCOMPARE(r.searchRuns, 3);
    QCOMPARE(dataRequests(), 2 * 2); // each file after its stamp
    QVERIFY(r.unavailable.isEmpty());
    QVERIFY(r.suchenergebnis.isEmpty());
    QVERIFY(r.Ergebnisse().isEmpty());
}

void tst_GuestSearch::noHitWithoutFurtherFiles()
{
    GuestRegister reg = makeRegister({});
    GuestSearch search(&reg);
    const guestregister::SearchResult r = search.suchen(u"niemand"_s, {});
    QCOMPARE(r.outcome, SearchOutcome::NoHit);
    QCOMPARE(r.meldung, u"Kein Datensatz gefunden !"_s);
    // With no flics the own table is the only run.
    QCOMPARE(r.searchRuns, 1);
    QVERIFY(r.filesLoaded.isEmpty());
}

void tst_GuestSearch::staleCopyOfAnotherGroupsFileIsNamed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    // Each row makes the fetch of gb's data file fail in a different way. "dropped" sets drop on
    // the scripted reply.
    QTest::newRow("404, empty") << 404 << QByteArray() << false;
    QTest::newRow("an error page") << 200 << "<html><body>Wartung</body></html>"_ba << false;
    QTest::newRow("a plain error text") << 200 << "Service unavailable, retry later"_ba << false;
    QTest::newRow("dropped") << 200 << QByteArray() << true;
}

// The other group's file moved on the server but cannot be had: the search counts its copy and
// says so in its result line with the copy's time, after a hit and after none; once the file is
// whole again the word goes.
void tst_GuestSearch::staleCopyOfAnotherGroupsFileIsNamed()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    // The first search runs at 10:30 and fetches gb. That fetch time is the Stand named later.
    platform::ScopedTestClock clock(QDateTime(QDate(2025, 11, 14), QTime(10, 30)));
    serveOtherGroupFile();
    GuestRegister reg = makeRegister({u"2---gb---B"_s});
    GuestSearch search(&reg);
    QCOMPARE(search.suchen(u"zacharias"_s, {}).outcome, SearchOutcome::SingleHit);

    // The stamp now says 09:00, later than the 08:00 kept with the copy, so the search tries to
    // fetch the data file again, which fails in the row's way.
    m_server->setReply(StampPrefix + "gb.ini", "14.11.2025 09:00:00"_ba);
    testsupport::ScriptedReply failing;
    failing.status = status;
    failing.body = body;
    failing.drop = drop;
    m_server->setReply(DataPrefix + "gb.ini", failing);
    // An hour later, at 11:30, the warning still names 10:30, the time of the copy, not the time
    // of the failed fetch.
    clock->advanceSeconds(3600);
    const QString warning = u"Gästedaten gb Stand 10:30 – neuere Daten nicht lesbar"_s;
    const guestregister::SearchResult hit = search.suchen(u"zacharias"_s, {});
    QCOMPARE(hit.outcome, SearchOutcome::SingleHit);
    QCOMPARE(hit.stale.size(), 1);
    QVERIFY2(hit.meldung.endsWith(u" – "_s + warning), qPrintable(hit.meldung));
    // The hit carries the same result line, with the warning.
    QCOMPARE(hit.hit->meldung, hit.meldung);
    const guestregister::SearchResult none = search.suchen(u"niemand"_s, {});
    // After no hit, the "!" of the plain message gives way to the dash and the warning. The copy
    // counts as stale, not as unavailable.
    QCOMPARE(none.meldung, u"Kein Datensatz gefunden – "_s + warning);
    QVERIFY(none.unavailable.isEmpty());

    // Once the data file comes whole again, the plain message returns and no stale copy is listed.
    m_server->setReply(DataPrefix + "gb.ini", dataFile({otherGroupGuest()}));
    const guestregister::SearchResult whole = search.suchen(u"niemand"_s, {});
    QCOMPARE(whole.meldung, u"Kein Datensatz gefunden !"_s);
    QVERIFY(whole.stale.isEmpty());
}

void tst_GuestSearch::uncheckedCopyOfAnotherGroupsFileIsNamed_data()
{
    QTest::addColumn<int>("status"); // 0: nothing answers at the server's address
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("cause");
    const QString away = u"Server nicht erreichbar"_s;
    const QString faulty = u"Server antwortet fehlerhaft"_s;
    QTest::newRow("refused") << 0 << QByteArray() << 0 << away;
    // A stamp reply is counted as the server answering wrongly when its status is an error or its
    // body is not a stamp.
    QTest::newRow("404, empty") << 404 << QByteArray() << 0 << faulty;
    QTest::newRow("200, an error text") << 200 << "Zeitstempel nicht verfuegbar"_ba << 0 << faulty;
    QTest::newRow("200, an error page")
        << 200 << "<html><body>Wartung</body></html>"_ba << 0 << faulty;
    // The body is a valid stamp, but it is delayed by 8000 ms; the row expects this to count as
    // the server not being reachable, like the refused connection.
    QTest::newRow("hangs") << 200 << "14.11.2025 08:00:00"_ba << 8000 << away;
}

// The server does not give the stamp of another group's file: the search counts the copy, whose
// age it cannot tell, and names it with its Stand, the last time its stamp was read unchanged,
// after a hit and after none; once the stamp answers again the word goes.
void tst_GuestSearch::uncheckedCopyOfAnotherGroupsFileIsNamed()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, delayMs);
    QFETCH(QString, cause);
    platform::ScopedTestClock clock(QDateTime(QDate(2025, 11, 14), QTime(10, 30)));
    serveOtherGroupFile();
    GuestRegister reg = makeRegister({u"2---gb---B"_s});
    GuestSearch search(&reg);
    // At 10:30 the first search fetches gb. At 11:30 the second reads the unchanged stamp and
    // names no Stand.
    QCOMPARE(search.suchen(u"zacharias"_s, {}).outcome, SearchOutcome::SingleHit);
    clock->advanceSeconds(3600);
    QCOMPARE(search.suchen(u"zacharias"_s, {}).meldung.contains(u"Stand"_s), false);

    clock->advanceSeconds(3600);
    const QByteArray server = m_server->baseUrl();
    // Status 0 points the search at a port where nothing answers. Every other row scripts a
    // failing reply for the stamp.
    if (status == 0) {
        qputenv("TARVELO_SERVER",
                "http://127.0.0.1:" +
                    QByteArray::number(testsupport::LoopbackServer::refusedPort()));
    } else {
        testsupport::ScriptedReply failing;
        failing.status = status;
        failing.body = body;
        failing.delayMs = delayMs;
        m_server->setReply(StampPrefix + "gb.ini", failing);
    }
    // 11:30 is the last time the stamp was read unchanged, and the search now runs at 12:30.
    const QString warning = u"Gästedaten gb Stand 11:30 – "_s + cause;
    const guestregister::SearchResult hit = search.suchen(u"zacharias"_s, {});
    QCOMPARE(hit.outcome, SearchOutcome::SingleHit);
    QVERIFY2(hit.meldung.endsWith(u" – "_s + warning), qPrintable(hit.meldung));
    QCOMPARE(hit.hit->meldung, hit.meldung);
    QVERIFY(hit.unavailable.isEmpty());
    const guestregister::SearchResult none = search.suchen(u"niemand"_s, {});
    QCOMPARE(none.meldung, u"Kein Datensatz gefunden – "_s + warning);
    // Over all four searches the data file was requested only once, at 10:30. A stamp that cannot
    // be had does not lead to fetching the file.
    QCOMPARE(m_server->requestsTo(DataPrefix + "gb.ini").size(), 1);

    // Restores the address and the 08:00 stamp. The next search reads the stamp unchanged again,
    // and the warning goes.
    qputenv("TARVELO_SERVER", server);
    m_server->setReply(StampPrefix + "gb.ini", "14.11.2025 08:00:00"_ba);
    const guestregister::SearchResult current = search.suchen(u"niemand"_s, {});
    QCOMPARE(current.meldung, u"Kein Datensatz gefunden !"_s);
    QVERIFY(current.stale.isEmpty());
}

// An empty copy of another group's file says nothing of its guests while the server is away:
// every search says it could not look there, the second over the copy already in the table too.
void tst_GuestSearch::emptyCopyWhileTheServerIsAwayIsMissedAtEverySearch()
{
    // An empty local copy, with the server unreachable. The empty copy is treated as no data at
    // all, so gb is listed as unavailable, not stale.
    m_root->writeFile(u"data/gb.ini"_s, QByteArray());
    qputenv("TARVELO_SERVER",
            "http://127.0.0.1:" + QByteArray::number(testsupport::LoopbackServer::refusedPort()));
    GuestRegister reg = makeRegister({u"2---gb---B"_s});
    GuestSearch search(&reg);
    // Two searches, so the second runs with the empty copy already loaded into the register and
    // must give the same message.
    for (int n = 0; n < 2; ++n) {
        const guestregister::SearchResult none = search.suchen(u"niemand"_s, {});
        QCOMPARE(none.unavailable, QStringList{u"gb"_s});
        QCOMPARE(
            none.meldung,
            u"Kein Datensatz gefunden – Gästedaten gb nicht erreichbar: Ergebnis unvollständig"_s);
    }
}

void tst_GuestSearch::emptyUncheckedCopyIsNamedAtEverySearch_data()
{
    QTest::addColumn<bool>("offline");
    QTest::addColumn<int>("status"); // of the server's answer for the stamp
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("word");
    // 09:10 is the modification time given to the copy below. It becomes the Stand, because there
    // is no stamp read to give one.
    const QString faulty = u"Gästedaten gb Stand 09:10 – Server antwortet fehlerhaft"_s;
    QTest::newRow("offline") << true << 0 << QByteArray()
                             << u"Gästedaten Stand 09:10 – Station offline"_s;
    QTest::newRow("404, empty") << false << 404 << QByteArray() << faulty;
    QTest::newRow("500, an error text") << false << 500 << "Internal error"_ba << faulty;
    QTest::newRow("200, an error text")
        << false << 200 << "Zeitstempel nicht verfuegbar"_ba << faulty;
}

// An empty copy of another group's file, searched where its stamp could not be had (offline, or
// the server answered with an error): no guest of that group is found only as of the copy's
// Stand, and the result line says so, the second search over the copy already in the table too.
void tst_GuestSearch::emptyUncheckedCopyIsNamedAtEverySearch()
{
    QFETCH(bool, offline);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, word);
    platform::ScopedTestClock clock(QDateTime(QDate(2025, 11, 14), QTime(10, 30)));
    m_root->writeFile(u"data/gb.ini"_s, QByteArray());
    {
        // The file is opened read-write only to set its modification time, and it is closed when
        // the block ends.
        QFile copy(m_root->file(u"data/gb.ini"_s));
        QVERIFY(copy.open(QIODevice::ReadWrite));
        QVERIFY(copy.setFileTime(QDateTime(QDate(2025, 11, 14), QTime(9, 10)),
                                 QFileDevice::FileModificationTime));
    }
    if (!offline)
        m_server->setReply(StampPrefix + "gb.ini", body, status);
    GuestRegister reg = makeRegister({u"2---gb---B"_s}, offline);
    GuestSearch search(&reg);
    for (int n = 0; n < 2; ++n) {
        const guestregister::SearchResult none = search.suchen(u"niemand"_s, {});
        QCOMPARE(none.outcome, SearchOutcome::NoHit);
        QVERIFY(none.unavailable.isEmpty());
        QCOMPARE(none.stale.size(), 1);
        QCOMPARE(none.meldung, u"Kein Datensatz gefunden – "_s + word);
    }
    // With no usable stamp, the data file is not requested in any row.
    QCOMPARE(m_server->requestsTo(DataPrefix + "gb.ini").size(), 0);
}

// A copy of another group's file without the stamp it was fetched at is of unknown age: the
// search fetches the server's file, and where that cannot be had it counts the copy and names it
// with its Stand; once the file comes the word goes.
void tst_GuestSearch::copyOfUnknownAgeWhoseFetchFailsIsNamed()
{
    platform::ScopedTestClock clock(QDateTime(QDate(2025, 11, 14), QTime(10, 30)));
    m_root->writeFile(u"data/gb.ini"_s, dataFile({otherGroupGuest()}));
    {
        QFile copy(m_root->file(u"data/gb.ini"_s));
        QVERIFY(copy.open(QIODevice::ReadWrite));
        QVERIFY(copy.setFileTime(QDateTime(QDate(2025, 11, 14), QTime(9, 10)),
                                 QFileDevice::FileModificationTime));
    }
    // No stamp file lies beside the copy, so the copy's age is unknown and the search fetches gb
    // even though the server's stamp is only 08:00.
    QVERIFY(!QFile::exists(m_root->file(u"data/gb.stamp"_s)));
    m_server->setReply(StampPrefix + "gb.ini", "14.11.2025 08:00:00"_ba);
    // The data file answers 503 with an error page, so the copy is used and named with its
    // modification time of 09:10.
    m_server->setReply(DataPrefix + "gb.ini", "<html><body>Wartung</body></html>"_ba, 503);
    GuestRegister reg = makeRegister({u"2---gb---B"_s});
    GuestSearch search(&reg);
    const QString warning = u"Gästedaten gb Stand 09:10 – neuere Daten nicht lesbar"_s;
    const guestregister::SearchResult hit = search.suchen(u"zacharias"_s, {});
    QCOMPARE(hit.outcome, SearchOutcome::SingleHit);
    QVERIFY2(hit.meldung.endsWith(u" – "_s + warning), qPrintable(hit.meldung));
    const guestregister::SearchResult none = search.suchen(u"niemand"_s, {});
    QCOMPARE(none.meldung, u"Kein Datensatz gefunden – "_s + warning);
    // Each of the two searches tried the fetch once.
    QCOMPARE(m_server->requestsTo(DataPrefix + "gb.ini").size(), 2);

    m_server->setReply(DataPrefix + "gb.ini", dataFile({otherGroupGuest()}));
    const guestregister::SearchResult whole = search.suchen(u"niemand"_s, {});
    QCOMPARE(whole.meldung, u"Kein Datensatz gefunden !"_s);
    QVERIFY(whole.stale.isEmpty());
}

void tst_GuestSearch::failingFileIsReportedAndPassed()
{
    // ga: an error page; gb has the guest.
    m_server->setReply(DataPrefix + "gb.ini", dataFile({otherGroupGuest()}));
    GuestRegister reg = makeRegister({u"1---ga---A"_s, u"2---gb---B"_s});
    GuestSearch search(&reg);
    const guestregister::SearchResult r = search.suchen(u"zacharias"_s, {});
    QCOMPARE(r.outcome, SearchOutcome::SingleHit);
    // ga counts as loaded in the list, although its fetch failed, and the search goes on to gb.
    QCOMPARE(r.filesLoaded, (QStringList{u"ga"_s, u"gb"_s}));
    QVERIFY(!r.errors.isEmpty());
    QVERIFY2(r.errors.join(u'\n').contains(u"ga"_s), qPrintable(r.errors.join(u'\n')));
    // The hit stands, and the result line says which file the search could not look at.
    QCOMPARE(r.unavailable, QStringList{u"ga"_s});
    QVERIFY2(r.meldung.endsWith(u" – Gästedaten ga nicht erreichbar: Ergebnis unvollständig"_s),
             qPrintable(r.meldung));
}

void tst_GuestSearch::unsafeFileNameIsRefused()
{
    m_server->setReply(DataPrefix + "gb.ini", dataFile({otherGroupGuest()}));
    // The first three names contain path parts or a drive. Each is refused with one error and
    // requested nowhere, and only gb, the fourth, is fetched.
    GuestRegister reg = makeRegister(
        {u"1---..\\..\\..\\evil---A"_s, u"2---../x---A"_s, u"3---c:x---A"_s, u"4---gb---B"_s});
    GuestSearch search(&reg);
    const QStringList before = hostFiles(m_root->root());
    const guestregister::SearchResult r = search.suchen(u"zacharias"_s, {});
    QCOMPARE(r.outcome, SearchOutcome::SingleHit);
    QCOMPARE(r.filesLoaded, QStringList{u"gb"_s});
    QCOMPARE(r.errors.size(), 3);
    QCOMPARE(requestedPaths(), (QList<QByteArray>{StampPrefix + "gb.ini", DataPrefix + "gb.ini"}));
    // Only the scratch file and the copy of gb were written, both inside the data folder.
    QStringList written = hostFiles(m_root->root());
    for (const QString &file : before)
        written.removeAll(file);
    QCOMPARE(written,
             (QStringList{m_root->file(u"clientdata.ini"_s), m_root->file(u"data/gb.ini"_s)}));
}

void tst_GuestSearch::offlineFallbackMakesNoRequestAndWritesNothing()
{
    // The server would hold the guest in ga, but offline the search must not ask for it.
    m_server->setReply(DataPrefix + "ga.ini", dataFile({otherGroupGuest()}));
    GuestRegister reg = makeRegister({u"1---ga---A"_s, u"2---gb---B"_s}, true);
    GuestSearch search(&reg);
    const QStringList before = hostFiles(m_root->root());
    const guestregister::SearchResult r = search.suchen(u"zacharias"_s, {});
    QCOMPARE(r.outcome, SearchOutcome::NoHit);
    // Without copies the other groups' guests were not looked at.
    QCOMPARE(r.meldung, u"Kein Datensatz gefunden – Gästedaten ga, gb nicht erreichbar: "
                        u"Ergebnis unvollständig"_s);
    QCOMPARE(dataRequests(), 0);
    QCOMPARE(hostFiles(m_root->root()), before);
}

void tst_GuestSearch::offlineFallbackUsesLocalCopies()
{
    // Copies of an earlier online run: gb holds the guest.
    platform::ScopedTestClock clock(QDateTime(QDate(2025, 11, 14), QTime(12, 0)));
    m_root->writeFile(u"data/ga.ini"_s, dataFile({ownGuests()[0]}));
    m_root->writeFile(u"data/gb.ini"_s, dataFile({otherGroupGuest()}));
    // Gives ga a modification time of 09:10 and gb one of 11:45, both before the clock's 12:00.
    for (const auto &[name, time] :
         {std::pair{u"data/ga.ini"_s, QTime(9, 10)}, std::pair{u"data/gb.ini"_s, QTime(11, 45)}}) {
        QFile copy(m_root->file(name));
        QVERIFY(copy.open(QIODevice::ReadWrite));
        QVERIFY(copy.setFileTime(QDateTime(QDate(2025, 11, 14), time),
                                 QFileDevice::FileModificationTime));
    }
    GuestRegister reg = makeRegister({u"1---ga---A"_s, u"2---gb---B"_s}, true);
    GuestSearch search(&reg);
    const QStringList before = hostFiles(m_root->root());
    const QByteArray gaBefore = m_root->readFile(u"data/ga.ini"_s);
    const guestregister::SearchResult r = search.suchen(u"zacharias"_s, {});
    QCOMPARE(r.outcome, SearchOutcome::SingleHit);
    QCOMPARE(r.table, 1);
    QCOMPARE(r.filesLoaded, (QStringList{u"ga"_s, u"gb"_s}));
    // The result stands on copies, named by the oldest one it looked at.
    QVERIFY2(r.meldung.endsWith(u" – Gästedaten Stand 09:10 – Station offline"_s),
             qPrintable(r.meldung));
    QCOMPARE(dataRequests(), 0);
    QCOMPARE(hostFiles(m_root->root()), before);
    // The copy is compared byte for byte, so reading it while offline does not rewrite it.
    QCOMPARE(m_root->readFile(u"data/ga.ini"_s), gaBefore);
}

// Runs the tests without a GUI application. The moc output has to be included here because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_GuestSearch)
#include "tst_guestsearch.moc"
