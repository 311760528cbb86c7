/*
 * Drives GuestRecordStore's save, change, duplicate check and table edits against a loopback
 * server that plays the central server. init copies the customer1 fixture's data and timestamp
 * folders into a temporary folder, serves it under the customer prefix, and sends save, delete and
 * change-mark requests to Central, which rewrites the branch files and their stamps on disk. A
 * ScopedTestClock fixes the time, so dates and change marks are exact. Each test loads table 0 of
 * branch g1 through loadedRegister, which clears the recorded requests, then compares request
 * counts, the server's files, the register's tables and a freshly loaded second register with the
 * store's result.
 */
#include "register/GuestRecordStore.h"

#include "coding/StoredRecord.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "register/GuestRegister.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;
using coding::RecordFields;
using namespace guestregister;

namespace {

// Path under which the copied fixture folder is served; the station's timestamp and data downloads
// arrive under it.
const QByteArray Prefix = "/tarvelo/DATA/customer1/";
const QByteArray AddPath = "/tarvelo/DATA/addclientF.cgi";
const QByteArray DeletePath = "/tarvelo/DATA/delclientF.cgi";
const QByteArray MarkPath = "/tarvelo/DATA/timestampF.cgi";
const QString Station = u"TV3-1001"_s;

// Key of a guest in the g1 fixture; MuellerLine below is that guest's line as table 0 holds it.
const QString MuellerKey = u"HMMrHnxy12031975Kn57KnHe"_s;
const QString MuellerLine =
    u"HMMrHnxy12031975Kn57KnHe---Müller---Hans-Jürgen---xy---xy---12.03.1975---Köln---50667---"
    u"Köln---Hohe Straße---Roulette---12---Personalausweis---xy---xy---01.02.2024;g1;0---"_s;
// Given in decoded form; findGuestLine must still find that guest's line.
const QString SahinKey = u"AssnAeYz01021990ir47DdKe"_s;

// Builds a reply with only the body set; the station reads the body to tell success from refusal.
testsupport::ScriptedReply reply(const QByteArray &body)
{
    testsupport::ScriptedReply r;
    r.body = body;
    return r;
}

QDateTime fixedNow()
{
    return QDateTime(QDate(2024, 3, 2), QTime(12, 0, 0));
}

// Clear fields as the staff type them: 1 surname, 2 first names, 3 birth name, 5 birth date,
// 6 birth place, 7 postcode, 8 town, 9 street, 10 preference, 11 house number, 12 document.
RecordFields typed(const QStringList &values)
{
    // Past the end of the list QStringList::value gives empty strings, so fields 13 to 15 stay
    // empty here.
    RecordFields fields;
    for (int i = 0; i < coding::RecordFieldCount; ++i)
        fields[i] = values.value(i);
    return fields;
}

QStringList newGuest()
{
    // Fields 0, 3 and 4 are left empty; the typed letters ß, ë, ü and č are the ones
    // savedRecordBytes traces into their coded forms.
    return {{},
            u"Weiß"_s,
            u"Zoë"_s,
            {},
            {},
            u"05.05.1985"_s,
            u"Zürich"_s,
            u"80331"_s,
            u"München"_s,
            u"Leopoldstraße"_s,
            u"čaj"_s,
            u"5"_s,
            u"Reisepass"_s};
}

// The key fields match the stored guest while birth name, preference, house number and document
// differ, so the duplicate check must find him in table 0.
QStringList muellerAgain()
{
    // The same key fields as the stored guest; other fields differ.
    return {
        {},         u"Müller"_s, u"Hans-Jürgen"_s, {},       u"Hansi"_s, u"12.03.1975"_s, u"Köln"_s,
        u"50667"_s, u"Köln"_s,   u"Hohe Straße"_s, u"Tee"_s, u"7"_s,     u"Reisepass"_s};
}

// Matches a guest held only in g3's file, so the duplicate is found in table 1 after that file has
// been downloaded.
QStringList annaOfAnotherGroup()
{
    return {{},         u"BERG"_s, u"ANNA"_s, {}, {},     u"01.02.1990"_s,     u"KIEL"_s,
            u"24103"_s, u"KIEL"_s, u"WEG"_s,  {}, u"1"_s, u"Personalausweis"_s};
}

// The central server as far as the station sees it: it serves the customer's folder and keeps
// what it is sent. Handlers run on the server's thread; the test waits for each reply.
struct Central {
    QString folder;
    // Counted down by each refused save; a change row that sets 1 lets the second save, the
    // restore, succeed.
    std::atomic<int> refuseAdds{0};       // refuse this many saves, then store again
    std::atomic<bool> lowerCaseOk{false}; // answer a save with "ok" and keep nothing
    std::atomic<int> deleteMode{0};       // 0 delete, 1 refuse, 2 answer "OK" and keep it
    // Serializes add and remove, which each read, change and rewrite a branch file.
    QMutex mutex;

    QString dataFile(const QByteArray &branch) const
    {
        // The branch arrives percent-encoded in the query; it is decoded before it becomes the
        // file name.
        return folder + u"/data/"_s + QString::fromUtf8(QByteArray::fromPercentEncoding(branch)) +
               u".ini"_s;
    }

    QList<QByteArray> lines(const QByteArray &branch) const
    {
        QFile f(dataFile(branch));
        QList<QByteArray> out;
        // A missing file gives an empty list, so the first save to a branch creates its file with
        // one line.
        if (!f.open(QIODevice::ReadOnly))
            return out;
        // Lines are trimmed, which also strips the "\r" that write appends, and blank lines are
        // skipped.
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                out.append(line.trimmed());
        }
        return out;
    }

    void write(const QByteArray &branch, const QList<QByteArray> &lines)
    {
        QFile f(dataFile(branch));
        // If the file cannot be opened nothing is written and the stamp stays as it was.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        for (const QByteArray &line : lines)
            f.write(line + "\r\n");
        f.close();
        // Each write also replaces the branch's timestamp file, so a station that compares stamps
        // reloads that branch.
        QFile stamp(folder + u"/timestamp/"_s +
                    QString::fromUtf8(QByteArray::fromPercentEncoding(branch)) + u".ini"_s);
        if (stamp.open(QIODevice::WriteOnly | QIODevice::Truncate))
            stamp.write("03.03.2024%2009:00:00\r\n");
    }

    testsupport::ScriptedReply add(const testsupport::RecordedRequest &request)
    {
        const QMutexLocker lock(&mutex);
        // A save query is station;branch;stored line; station and branch come percent-encoded, so
        // any other part count is an error.
        const QList<QByteArray> parts = request.query.split(';');
        if (parts.size() != 3)
            return reply("FEHLER");
        // Refusals are checked before lowerCaseOk and before storing, so a refused save never
        // touches the file.
        if (refuseAdds > 0) {
            --refuseAdds;
            return reply("FEHLER");
        }
        // Answers lower-case "ok" and keeps nothing; the station must count that as a failed save.
        if (lowerCaseOk)
            return reply("ok");
        QList<QByteArray> all = lines(parts[1]);
        all.append(parts[2]);
        write(parts[1], all);
        return reply("OK");
    }

    testsupport::ScriptedReply remove(const testsupport::RecordedRequest &request)
    {
        const QMutexLocker lock(&mutex);
        // A delete query is station---branch---key; the builders refuse a station or branch that
        // holds "---" or starts or ends with a dash, so the first two separators bound the branch.
        const int first = int(request.query.indexOf("---"));
        const int second = int(request.query.indexOf("---", first + 3));
        if (first < 0 || second < 0 || deleteMode == 1)
            return reply("FEHLER");
        // Answers upper-case "OK" but keeps the record; the station must count that as a failed
        // delete, the opposite of save.
        if (deleteMode == 2)
            return reply("OK");
        const QByteArray branch = request.query.mid(first + 3, second - first - 3);
        const QByteArray key = request.query.mid(second + 3);
        QList<QByteArray> kept;
        bool removed = false;
        for (const QByteArray &line : lines(branch)) {
            // The key is the scrambled id code, compared with the first group of each stored line;
            // every matching line is dropped.
            if (line.left(line.indexOf("---")) == key)
                removed = true;
            else
                kept.append(line);
        }
        // No matching line gives "nicht gefunden"; a successful delete answers lower-case "ok".
        if (!removed)
            return reply("nicht gefunden");
        write(branch, kept);
        return reply("ok");
    }

    // The guests the server holds for a branch, as guest lines.
    QStringList guests(const QByteArray &branch) const
    {
        QStringList table;
        // appendGuestLines decodes the stored lines with the station id into guest lines, the form
        // the tests compare with.
        appendGuestLines(lines(branch), Station, &table);
        return table;
    }
};

enum class ServerMode { Normal, RefuseSave, LowerCaseOk, Down };

bool containsKey(const QStringList &table, const QString &key)
{
    for (const QString &line : table) {
        if (firstField(line) == key)
            return true;
    }
    return false;
}

// Used to require exactly one line per key after a save or change, so a double store is caught.
int countKey(const QStringList &table, const QString &key)
{
    int n = 0;
    for (const QString &line : table)
        n += firstField(line) == key ? 1 : 0;
    return n;
}

} // namespace

class tst_GuestRecordStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void save_data();
    void save();
    void savedRecordBytes();
    void saveKeepsFlagsOfRecord();
    void saveOfUnstorableText();
    void streetTooLongForAnyKeyIsRefused();
    void requestValuesReachServerWhole();
    void change_data();
    void change();
    void changeOfGuestWithoutKey();
    void dataCheck();
    void dataCheckNamesTheFilesItCouldNotLookAt();
    void removeGuestLines();
    void findGuestLine();

private:
    StationState station() const;
    std::unique_ptr<GuestRegister> loadedRegister();
    int requestsTo(const QByteArray &path) const { return int(m_server->requestsTo(path).size()); }

    std::unique_ptr<testsupport::TempRoot> m_root;
    std::unique_ptr<QTemporaryDir> m_serverDir;
    std::unique_ptr<Central> m_central;
    std::unique_ptr<testsupport::LoopbackServer> m_server;
    std::unique_ptr<platform::ScopedTestClock> m_clock;
};

void tst_GuestRecordStore::init()
{
    m_clock = std::make_unique<platform::ScopedTestClock>(fixedNow());
    m_root = std::make_unique<testsupport::TempRoot>();
    m_serverDir = std::make_unique<QTemporaryDir>();
    const QString fixture =
        qEnvironmentVariable("TARVELO_SOURCE_DIR") + u"/tests/fixtures/customer1"_s;
    // Only the data and timestamp folders are copied; a fresh copy per test keeps Central's writes
    // from reaching the next test.
    for (const QString &sub : {u"data"_s, u"timestamp"_s}) {
        QDir().mkpath(m_serverDir->path() + u'/' + sub);
        for (const QString &name : QDir(fixture + u'/' + sub).entryList(QDir::Files))
            QVERIFY(QFile::copy(fixture + u'/' + sub + u'/' + name,
                                m_serverDir->path() + u'/' + sub + u'/' + name));
    }
    m_central = std::make_unique<Central>();
    m_central->folder = m_serverDir->path();
    m_server = std::make_unique<testsupport::LoopbackServer>();
    m_server->serveFolder(Prefix, m_serverDir->path());
    Central *central = m_central.get();
    // The handlers hold a raw pointer to Central, so cleanup must stop the server before Central
    // is destroyed.
    m_server->setHandler(AddPath, [central](const auto &r) { return central->add(r); });
    m_server->setHandler(DeletePath, [central](const auto &r) { return central->remove(r); });
    // Change marks are always accepted; the tests only count and compare them.
    m_server->setHandler(MarkPath, [](const auto &) { return reply("OK"); });
    // The station takes the server base from this variable, so every request goes to the loopback
    // server.
    qputenv("TARVELO_SERVER", m_server->baseUrl());
}

void tst_GuestRecordStore::cleanup()
{
    qunsetenv("TARVELO_SERVER");
    // The server goes first, as its handlers still point at Central.
    m_server.reset();
    m_central.reset();
    m_serverDir.reset();
    m_root.reset();
    m_clock.reset();
}

StationState tst_GuestRecordStore::station() const
{
    StationState s;
    s.tarveloID = Station;
    s.tarveloverz = u"customer1"_s;
    // g1 and g2 are loaded into table 0; g3 is only read by the duplicate check into table 1, as
    // dataCheck shows.
    s.flicstoload = {u"1---g1---Gruppe 1"_s, u"2---g2---Gruppe 2"_s};
    s.flics = {u"3---g3---Andere"_s};
    return s;
}

std::unique_ptr<GuestRegister> tst_GuestRecordStore::loadedRegister()
{
    auto reg = std::make_unique<GuestRegister>(station());
    const LoadResult load = reg->LoadGuestTable0(u"g1"_s);
    // A broken fixture fails the test that asked for it; the others still run.
    if (!load.complete || load.guests != 5) {
        qWarning("fixture load failed: complete %d, %d guests: %s", int(load.complete),
                 int(load.guests), qPrintable(load.errors.join(u"; "_s)));
        return nullptr;
    }
    // Clearing here makes every request count in a test start after the load.
    m_server->clearRequests();
    return reg;
}

void tst_GuestRecordStore::save_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<ServerMode>("mode");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<SaveStatus>("status");
    QTest::addColumn<QString>("meldung");
    QTest::addColumn<int>("saveRequests");
    QTest::addColumn<int>("duplicateTable");
    QTest::addColumn<int>("otherGroupDownloads");

    // saveRequests counts add requests, duplicateTable is -1 for none, 0 for the own table and 1
    // for another group's file, and otherGroupDownloads counts downloads of g3's data file.
    QTest::newRow("new guest saved and found")
        << newGuest() << ServerMode::Normal << false << SaveStatus::Saved << SavedMessage.toString()
        << 1 << -1 << 1;
    QTest::newRow("duplicate in the own table")
        << muellerAgain() << ServerMode::Normal << false << SaveStatus::Duplicate
        << DuplicateMessage.toString() << 0 << 0 << 0;
    QTest::newRow("duplicate only in another group's file")
        << annaOfAnotherGroup() << ServerMode::Normal << false << SaveStatus::Duplicate
        << DuplicateMessage.toString() << 0 << 1 << 1;
    QTest::newRow("server refuses")
        << newGuest() << ServerMode::RefuseSave << false << SaveStatus::Failed
        << SaveFailedMessage.toString() << 1 << -1 << 1;
    QTest::newRow("lower-case ok is no save")
        << newGuest() << ServerMode::LowerCaseOk << false << SaveStatus::Failed
        << SaveFailedMessage.toString() << 1 << -1 << 1;
    // With the server unreachable no request is recorded at all, so every count stays 0.
    QTest::newRow("server down") << newGuest() << ServerMode::Down << false << SaveStatus::Failed
                                 << SaveFailedMessage.toString() << 0 << -1 << 0;
    // A one-letter birth place fails the required-field check before anything is built or sent.
    QStringList noBirthPlace = newGuest();
    noBirthPlace[6] = u"Z"_s;
    QTest::newRow("birth place too short")
        << noBirthPlace << ServerMode::Normal << false << SaveStatus::MissingInput
        << MissingInputMessage.toString() << 0 << -1 << 0;
    QTest::newRow("offline") << newGuest() << ServerMode::Normal << true << SaveStatus::Offline
                             << OfflineSaveMessage.toString() << 0 << -1 << 0;
}

void tst_GuestRecordStore::save()
{
    QFETCH(QStringList, fields);
    QFETCH(ServerMode, mode);
    QFETCH(bool, offline);
    QFETCH(SaveStatus, status);
    QFETCH(QString, meldung);
    QFETCH(int, saveRequests);
    QFETCH(int, duplicateTable);
    QFETCH(int, otherGroupDownloads);

    std::unique_ptr<GuestRegister> reg = loadedRegister();
    QVERIFY(reg);
    reg->station().OfflineMode = offline;
    const QStringList tableBefore = reg->spielerdata(0);
    const QList<QByteArray> serverBefore = m_central->lines("g1");
    if (mode == ServerMode::RefuseSave)
        m_central->refuseAdds = 1;
    if (mode == ServerMode::LowerCaseOk)
        m_central->lowerCaseOk = true;
    // Points the station at a port that refuses connections, so no request reaches the recording
    // server.
    if (mode == ServerMode::Down)
        qputenv("TARVELO_SERVER",
                "http://127.0.0.1:" +
                    QByteArray::number(testsupport::LoopbackServer::refusedPort()));

    GuestRecordStore store(*reg, u"g1"_s);
    const SaveResult r = store.SaveDatensatz(typed(fields));

    QCOMPARE(r.status, status);
    QCOMPARE(r.meldung, meldung);
    QCOMPARE(requestsTo(AddPath), saveRequests);
    QCOMPARE(m_server->requestsTo(Prefix + "data/g3.ini").size(), otherGroupDownloads);
    QCOMPARE(r.duplicate.found, duplicateTable >= 0);
    QCOMPARE(r.duplicate.table, duplicateTable);
    if (duplicateTable == 1)
        QCOMPARE(r.duplicate.file, u"g3"_s);

    // Missing input and offline mode stop before building, so the fields come back exactly as
    // typed and there is no key.
    if (status == SaveStatus::MissingInput || status == SaveStatus::Offline) {
        QCOMPARE(r.fields, typed(fields)); // nothing coded, nothing changed
        QVERIFY(!r.built);
        QVERIFY(r.idCode.isEmpty());
    } else {
        // The fields are shown in the clear in every outcome, the key in field 0.
        QVERIFY(r.built);
        QCOMPARE(r.fields[1], fields[1]);
        QCOMPARE(r.fields[2], fields[2]);
        QCOMPARE(r.fields[0], coding::decodeFieldText(r.idCode));
        QCOMPARE(r.fields[11], fields[11]);
    }

    // Only a saved guest locks the fields, offers enrolment and sends one change mark; the forced
    // reload adds exactly one line to table 0.
    if (status == SaveStatus::Saved) {
        QVERIFY(r.lockFields);
        QVERIFY(r.showEnroll);
        QCOMPARE(requestsTo(MarkPath), 1);
        // The forced reload brought table 0 into step with the server.
        QCOMPARE(reg->spielerdata(0).size(), tableBefore.size() + 1);
        QCOMPARE(countKey(reg->spielerdata(0), r.idCode), 1);
        QCOMPARE(m_central->lines("g1").size(), serverBefore.size() + 1);
        // A second station started now finds the guest.
        GuestRegister other(station());
        QVERIFY(other.LoadGuestTable0(u"g1"_s).complete);
        QVERIFY(containsKey(other.spielerdata(0), r.idCode));
    } else {
        QVERIFY(!r.lockFields);
        QCOMPARE(requestsTo(MarkPath), 0);
        QCOMPARE(reg->spielerdata(0), tableBefore);
        QCOMPARE(m_central->lines("g1"), serverBefore);
        // A built record that fails for any reason but a duplicate must report errors, and a
        // freshly loaded station must not find its key.
        if (r.built && status != SaveStatus::Duplicate) {
            QVERIFY(!r.errors.isEmpty());
            GuestRegister other(station());
            other.LoadGuestTable0(u"g1"_s);
            QVERIFY(!containsKey(other.spielerdata(0), r.idCode));
        }
    }
}

void tst_GuestRecordStore::savedRecordBytes()
{
    std::unique_ptr<GuestRegister> reg = loadedRegister();
    QVERIFY(reg);
    GuestRecordStore store(*reg, u"g1"_s);
    // The same draw of 2 is given to buildStoredRecordLine below, so the expected stored line
    // matches byte for byte.
    store.setKeyDraw([] { return 2; });
    QStringList fields = newGuest();
    fields[8] = u"M"_s; // a one-letter town is stored as empty
    const SaveResult r = store.SaveDatensatz(typed(fields));
    QVERIFY2(r.saved(), qPrintable(r.errors.join(u'\n')));

    // The record as coded: tokens, placeholders, "5xy", new flags.
    RecordFields coded = typed({{},
                                u"Weiss1"_s,
                                u"Zoë"_s,
                                u"xy"_s,
                                u"xy"_s,
                                u"05.05.1985"_s,
                                u"Zue1rich"_s,
                                u"80331"_s,
                                u"xy"_s,
                                u"Leopoldstrass1e"_s,
                                u"cc4aj"_s,
                                u"5xy"_s,
                                u"Reisepass"_s,
                                u"xy"_s,
                                u"xy"_s,
                                u"02.03.2024;g1;0"_s});
    // The id code is rebuilt from the coded fields, so the stored key must equal it.
    coded[0] = BuildIdCode(coded);
    QCOMPARE(r.idCode, coded[0]);
    const coding::StoredRecordResult line =
        coding::buildStoredRecordLine(coded, Station, [] { return 2; });
    QVERIFY(line.ok());
    const QList<testsupport::RecordedRequest> adds = m_server->requestsTo(AddPath);
    QCOMPARE(adds.size(), 1);
    // The add target is the path, '?', the station, the branch and the stored line, joined by ';'.
    QCOMPARE(adds[0].target, AddPath + "?TV3-1001;g1;" + line.line);
    QCOMPARE(r.idCodeList, line.idCodeList);

    const QList<testsupport::RecordedRequest> marks = m_server->requestsTo(MarkPath);
    QCOMPARE(marks.size(), 1);
    // The change mark carries the time from the fixed test clock.
    QCOMPARE(marks[0].target, MarkPath + "?TV3-1001---g1---02.03.2024%2012:00:00");

    // Shown after the save: letters back, the house number bare, the town empty.
    QCOMPARE(r.fields[1], u"Weiß"_s);
    QCOMPARE(r.fields[2], u"Zoë"_s);
    QCOMPARE(r.fields[10], u"Čaj"_s);
    QCOMPARE(r.fields[8], QString());
    QCOMPARE(r.fields[11], u"5"_s);
    QCOMPARE(r.fields[15], u"02.03.2024;g1;0"_s);

    // Order: time stamps (another station may have stored the guest meanwhile), duplicate
    // check (the other group's file after its stamp), save, change mark, time stamps, forced reload
    // (each file on the stamp just asked, never asked twice).
    QStringList order;
    // mid(14) strips "/tarvelo/DATA/" so the order below reads as paths under that folder.
    for (const auto &request : m_server->requests())
        order.append(QString::fromLatin1(request.path.mid(14)));
    QCOMPARE(order, (QStringList{u"customer1/timestamp/g1.ini"_s, u"customer1/timestamp/g2.ini"_s,
                                 u"customer1/timestamp/g3.ini"_s, u"customer1/data/g3.ini"_s,
                                 u"addclientF.cgi"_s, u"timestampF.cgi"_s,
                                 u"customer1/timestamp/g1.ini"_s, u"customer1/timestamp/g2.ini"_s,
                                 u"customer1/data/g1.ini"_s, u"customer1/data/g2.ini"_s}));
    // After the save the station's cl.ini records the fixed clock's time under temp/timestamp.
    QCOMPARE(platform::readIni(m_root->file(u"cl.ini"_s), u"temp"_s, u"timestamp"_s, {}),
             u"02.03.2024 12:00:00"_s);
}

void tst_GuestRecordStore::saveKeepsFlagsOfRecord()
{
    std::unique_ptr<GuestRegister> reg = loadedRegister();
    QVERIFY(reg);
    GuestRecordStore store(*reg, u"g1"_s);
    RecordFields fields = typed(newGuest());
    // Flags that name g2 make g2 the owner, so the save goes into g2's file although the store
    // belongs to g1.
    fields[15] = u"01.01.2020;g2;1"_s;
    const SaveResult r = store.SaveDatensatz(fields);
    QVERIFY(r.saved());
    QCOMPARE(r.fields[15], u"01.01.2020;g2;1"_s);
    QVERIFY(m_server->requestsTo(AddPath).value(0).query.startsWith("TV3-1001;g2;"));
    QVERIFY(containsKey(m_central->guests("g2"), r.idCode));
    QVERIFY(!containsKey(m_central->guests("g1"), r.idCode));
}

void tst_GuestRecordStore::saveOfUnstorableText()
{
    std::unique_ptr<GuestRegister> reg = loadedRegister();
    QVERIFY(reg);
    GuestRecordStore store(*reg, u"g1"_s);
    RecordFields fields = typed(newGuest());
    fields[10] = u"Чай"_s;
    const SaveResult r = store.SaveDatensatz(fields);
    QCOMPARE(r.status, SaveStatus::Unstorable);
    QCOMPARE(r.meldung, UnstorableMessage.toString());
    QCOMPARE(r.fields[10], u"Чай"_s);
    // No request at all: the storability check comes before the timestamp and duplicate look-ups.
    QVERIFY(m_server->requests().isEmpty());
}

// An 86-character street: its blanks and hyphen late in the field fall below code 1 for every
// key. The save is refused with a message naming the field; nothing goes to the server.
void tst_GuestRecordStore::streetTooLongForAnyKeyIsRefused()
{
    std::unique_ptr<GuestRegister> reg = loadedRegister();
    QVERIFY(reg);
    GuestRecordStore store(*reg, u"g1"_s);
    RecordFields fields = typed(newGuest());
    const QString street = u"Am Oberen Muehlenweg hinter dem alten Bahnhof bei der Kirche "
                           u"gegenueber Rathaus-Ostsee"_s;
    // The length is asserted so the test keeps its meaning if the literal is edited.
    QCOMPARE(street.size(), 86);
    fields[9] = street;
    const SaveResult r = store.SaveDatensatz(fields);
    QCOMPARE(r.status, SaveStatus::Unstorable);
    QVERIFY2(r.meldung.startsWith(u"Strasse zu lang"_s), qPrintable(r.meldung));
    QCOMPARE(r.fields[9], street);
    QVERIFY(m_server->requests().isEmpty());
    // A street that fits keeps its stored form.
    fields[9] = street.left(30);
    // The first 30 characters fit a key, so the same store then saves the guest.
    QVERIFY(store.SaveDatensatz(fields).saved());
}

void tst_GuestRecordStore::requestValuesReachServerWhole()
{
    StationState s = station();
    s.tarveloID = u"TV3 ä#&x"_s; // same key digit as the fixture's station
    GuestRegister reg(s);
    QVERIFY(reg.LoadGuestTable0(u"g1"_s).complete);
    GuestRecordStore store(reg, u"g1"_s);
    const SaveResult r = store.SaveDatensatz(typed(newGuest()));
    QVERIFY2(r.saved(), qPrintable(r.errors.join(u'\n')));
    const testsupport::RecordedRequest add = m_server->requestsTo(AddPath).value(0);
    const QList<QByteArray> parts = add.query.split(';');
    QCOMPARE(parts.size(), 3);
    // Percent-encoding keeps the station id's blank, 'ä', '#' and '&' from cutting the query, so
    // the split still gives three parts.
    QCOMPARE(parts[0], "TV3%20%E4%23%26x"_ba);
    QCOMPARE(parts[1], "g1"_ba);
    const testsupport::RecordedRequest mark = m_server->requestsTo(MarkPath).value(0);
    QCOMPARE(mark.query, "TV3%20%E4%23%26x---g1---02.03.2024%2012:00:00"_ba);
}

void tst_GuestRecordStore::change_data()
{
    QTest::addColumn<int>("field"); // the field the edit window changed
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("deleteMode");
    QTest::addColumn<int>("refuseAdds");
    QTest::addColumn<ChangeStatus>("status");
    QTest::addColumn<QString>("meldung");
    QTest::addColumn<int>("deletes");
    QTest::addColumn<int>("saves");
    QTest::addColumn<bool>("oldStored"); // the old record is on the server afterwards
    QTest::addColumn<bool>("newStored"); // the changed record is

    // Worked rows: refuseAdds 1 refuses the new record after the delete, then accepts the
    // restoring save, so 1 delete and 2 saves leave the old record; refuseAdds 2 refuses both, so
    // the record is lost.
    QTest::newRow("preference changed, same key")
        << 10 << u"Poker"_s << 0 << 0 << ChangeStatus::Changed << ChangedMessage.toString() << 1
        << 1 << false << true;
    QTest::newRow("surname changed, new key")
        << 1 << u"Müllenbach"_s << 0 << 0 << ChangeStatus::Changed << ChangedMessage.toString() << 1
        << 1 << false << true;
    QTest::newRow("change into another stored guest")
        << 2 << u"Ayşe"_s << 0 << 0 << ChangeStatus::Duplicate << DuplicateMessage.toString() << 0
        << 0 << true << false;
    QTest::newRow("delete refused") << 10 << u"Poker"_s << 1 << 0 << ChangeStatus::DeleteFailed
                                    << DeleteFailedMessage.toString() << 1 << 0 << true << false;
    QTest::newRow("upper-case OK is no delete")
        << 10 << u"Poker"_s << 2 << 0 << ChangeStatus::DeleteFailed
        << DeleteFailedMessage.toString() << 1 << 0 << true << false;
    QTest::newRow("save fails after the delete: old record back")
        << 1 << u"Müllenbach"_s << 0 << 1 << ChangeStatus::SaveFailedRestored
        << SaveFailedMessage.toString() << 1 << 2 << true << false;
    QTest::newRow("save and restore fail")
        << 1 << u"Müllenbach"_s << 0 << 2 << ChangeStatus::SaveFailedLost
        << RecordLostMessage.toString() << 1 << 2 << false << false;
    QTest::newRow("birth date removed")
        << 5 << QString() << 0 << 0 << ChangeStatus::MissingInput << MissingInputMessage.toString()
        << 0 << 0 << true << false;
}

void tst_GuestRecordStore::change()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(int, deleteMode);
    QFETCH(int, refuseAdds);
    QFETCH(ChangeStatus, status);
    QFETCH(QString, meldung);
    QFETCH(int, deletes);
    QFETCH(int, saves);
    QFETCH(bool, oldStored);
    QFETCH(bool, newStored);

    std::unique_ptr<GuestRegister> reg = loadedRegister();
    QVERIFY(reg);
    m_central->deleteMode = deleteMode;
    m_central->refuseAdds = refuseAdds;
    GuestRecordStore store(*reg, u"g2"_s); // a station of another branch changes the guest

    // The edit window's fields: the guest as opened (decoded), one field changed.
    RecordFields fields = storedFieldsOfGuestLine(MuellerLine);
    // The edit window shows decoded fields, so the token forms of the stored line are decoded
    // first.
    coding::DecodeRecordFields(fields);
    if (field == 2) {
        // Into the second stored guest of g1: all key fields of that guest.
        fields = storedFieldsOfGuestLine(reg->spielerdata(0).at(1));
        coding::DecodeRecordFields(fields);
        // Field 0 keeps Müller's key, so the change still refers to the guest as opened while
        // every other key field now matches another stored guest.
        fields[0] = coding::decodeFieldText(MuellerKey);
        fields[10] = u"anders"_s;
    } else {
        fields[field] = text;
    }
    // changedata receives the edited fields and the guest line as opened; the line supplies the
    // key and owner branch for the delete.
    const ChangeResult r = store.changedata(fields, MuellerLine);

    QCOMPARE(r.status, status);
    QCOMPARE(r.meldung, meldung);
    const QList<testsupport::RecordedRequest> dels = m_server->requestsTo(DeletePath);
    QCOMPARE(dels.size(), deletes);
    QCOMPARE(requestsTo(AddPath), saves);
    if (deletes > 0) {
        // The key of the guest as opened, built afresh; the owner branch of its record.
        QCOMPARE(dels[0].query, "TV3-1001---g1---" + scrambledIdCode(MuellerKey, Station));
    }

    const QStringList server = m_central->guests("g1");
    // Only the preference row leaves the key fields untouched, so only there must the new key
    // equal the old one.
    const bool sameKey = field == 10;
    const QString newKey = r.changed() ? r.idCode : QString();
    QCOMPARE(server.contains(MuellerLine), oldStored);
    if (r.changed()) {
        QVERIFY(r.lockFields);
        QCOMPARE(sameKey, newKey == MuellerKey);
        QCOMPARE(countKey(server, newKey), 1);
        QCOMPARE(countKey(reg->spielerdata(0), newKey), 1);
        QCOMPARE(r.fields[field], text);
        // The record keeps its flags: owner branch g1, not the changing station's.
        QCOMPARE(r.fields[15], u"01.02.2024;g1;0"_s);
        QVERIFY(!reg->spielerdata(0).contains(MuellerLine));
        QCOMPARE(requestsTo(MarkPath), 1);
    } else {
        QVERIFY(!r.lockFields);
        QCOMPARE(r.fields, fields); // the screen keeps what was typed
        QCOMPARE(r.idCode, MuellerKey);
        QCOMPARE(newStored, false);
        QCOMPARE(reg->spielerdata(0).contains(MuellerLine), oldStored);
        // g1 holds three guests on the server with Müller's record and two after it is lost.
        QCOMPARE(server.size(), oldStored ? 3 : 2);
        if (status == ChangeStatus::SaveFailedLost)
            QVERIFY(!r.errors.isEmpty());
    }
    // A second station sees what the server holds.
    GuestRegister other(station());
    QVERIFY(other.LoadGuestTable0(u"g1"_s).complete);
    QCOMPARE(other.spielerdata(0).contains(MuellerLine), oldStored);
}

void tst_GuestRecordStore::changeOfGuestWithoutKey()
{
    std::unique_ptr<GuestRegister> reg = loadedRegister();
    QVERIFY(reg);
    GuestRecordStore store(*reg, u"g1"_s);
    RecordFields fields = typed(newGuest());
    // A line whose first field is empty gives no key: nothing is sent and the delete-failed
    // message is shown.
    const ChangeResult r = store.changedata(fields, u"---Weiß---Zoë---"_s);
    QCOMPARE(r.status, ChangeStatus::NoKey);
    QCOMPARE(r.meldung, DeleteFailedMessage.toString());
    QVERIFY(m_server->requests().isEmpty());
    const ChangeResult none = store.changedata(fields, QString());
    QCOMPARE(none.status, ChangeStatus::NoKey);
    QVERIFY(m_server->requests().isEmpty());
}

void tst_GuestRecordStore::dataCheck()
{
    std::unique_ptr<GuestRegister> reg = loadedRegister();
    QVERIFY(reg);
    GuestRecordStore store(*reg, u"g1"_s);

    // A key found in table 0 loads nothing.
    DuplicateResult d = store.DataCheck(MuellerKey);
    QVERIFY(d.found);
    QCOMPARE(d.table, 0);
    QCOMPARE(d.line, MuellerLine);
    QVERIFY(m_server->requests().isEmpty());

    // Any part of a line counts.
    d = store.DataCheck(u"12031975Kn57"_s);
    QVERIFY(d.found);
    QCOMPARE(d.table, 0);

    // The guest's own line is passed over; the other group's file is then looked at.
    d = store.DataCheck(MuellerKey, MuellerKey);
    // Passing the guest's own key as the second argument skips his own line, so the search goes on
    // into g3's file.
    QVERIFY(!d.found);
    QCOMPARE(m_server->requestsTo(Prefix + "data/g3.ini").size(), 1);
    QCOMPARE(reg->spielerdata(1).size(), 2); // table 1 ends with the last file

    // Not found anywhere; a missing file is reported.
    StationState &s = reg->station();
    // g4 has no file; appended after g3 it is looked at last, and its failure is reported by name.
    s.flics.append(u"4---g4---Fehlt"_s);
    d = store.DataCheck(u"XXnotthereXX"_s);
    QVERIFY(!d.found);
    QVERIFY(!d.errors.isEmpty());
    QVERIFY(d.errors.join(u'\n').contains(u"g4"_s));

    // Found in the other group's file: table 1 holds that file.
    s.flics.prepend(u"4---g4---Fehlt"_s);
    d = store.DataCheck(u"ABBGAAxy01021990KL23KLWG"_s);
    QVERIFY(d.found);
    QCOMPARE(d.table, 1);
    QCOMPARE(d.file, u"g3"_s);
    QVERIFY(d.line.startsWith(u"ABBGAAxy01021990KL23KLWG---BERG"_s));

    // An empty key is never found, though any part of a line counts.
    QVERIFY(!store.DataCheck(QString()).found);
}

// A guest found may have a second record, with a house ban, in a file the look-up could not
// read: the result names every file of its way it could not look at, found or not.
void tst_GuestRecordStore::dataCheckNamesTheFilesItCouldNotLookAt()
{
    {
        std::unique_ptr<GuestRegister> whole = loadedRegister();
        QVERIFY(whole);
        GuestRecordStore store(*whole, u"g1"_s);
        QVERIFY(store.DataCheck(MuellerKey).unavailable.isEmpty());
        QVERIFY(store.DataCheck(u"XXnotthereXX"_s).unavailable.isEmpty());
    }

    // Group 2's file is gone from the server, and the station keeps no copy of it.
    QVERIFY(QFile::remove(m_serverDir->path() + u"/data/g2.ini"_s));
    // Both the server's file and the station's copy are removed, so g2 cannot be read from
    // anywhere.
    QVERIFY(QFile::remove(m_root->file(u"data/g2.ini"_s)));
    GuestRegister reg(station());
    QVERIFY(!reg.LoadGuestTable0(u"g1"_s).complete);
    GuestRecordStore store(reg, u"g1"_s);

    DuplicateResult d = store.DataCheck(MuellerKey);
    QVERIFY(d.found);
    QCOMPARE(d.table, 0);
    // A guest found in table 0 still lists g2 as unavailable, since a second record of his could
    // be there.
    QCOMPARE(d.unavailable, QStringList{u"g2"_s});

    reg.station().flics.prepend(u"4---g4---Fehlt"_s);
    d = store.DataCheck(u"ABBGAAxy01021990KL23KLWG"_s);
    QVERIFY(d.found);
    QCOMPARE(d.file, u"g3"_s);
    QCOMPARE(d.unavailable, (QStringList{u"g2"_s, u"g4"_s}));

    d = store.DataCheck(u"XXnotthereXX"_s);
    QVERIFY(!d.found);
    QCOMPARE(d.unavailable, (QStringList{u"g2"_s, u"g4"_s}));
}

void tst_GuestRecordStore::removeGuestLines()
{
    GuestRegister reg(station());
    GuestRecordStore store(reg, u"g1"_s);
    // Table 0 gets two copies of Müller's line, a blank line and a line whose first field only
    // begins with his key; table 1 gets another copy.
    reg.appendGuestLine(0, u"A1---x---"_s);
    reg.appendGuestLine(0, MuellerLine);
    reg.appendGuestLine(0, MuellerLine);
    reg.appendGuestLine(0, QString());
    reg.appendGuestLine(0, MuellerKey + u"X---longer key---"_s);
    reg.appendGuestLine(1, MuellerLine);
    reg.appendGuestLine(1, u"B2---y---"_s);
    // Matches are by whole first field across both tables: three lines go, while the longer key
    // and the blank line stay.
    QCOMPARE(store.RemoveGuestLines(MuellerKey), 3);
    QCOMPARE(reg.spielerdata(0),
             (QStringList{u"A1---x---"_s, QString(), MuellerKey + u"X---longer key---"_s}));
    QCOMPARE(reg.spielerdata(1), QStringList{u"B2---y---"_s});
    // A second call finds nothing left and returns 0.
    QCOMPARE(store.RemoveGuestLines(MuellerKey), 0);
}

void tst_GuestRecordStore::findGuestLine()
{
    std::unique_ptr<GuestRegister> reg = loadedRegister();
    QVERIFY(reg);
    GuestRecordStore store(*reg, u"g1"_s);
    QCOMPARE(store.findGuestLine(MuellerKey).value_or(QString()), MuellerLine);
    // The key as the check screen shows it (decoded) finds the line too.
    QVERIFY(store.findGuestLine(SahinKey).has_value());
    QVERIFY(!store.findGuestLine(u"nope"_s).has_value());
    QVERIFY(!store.findGuestLine(QString()).has_value());
}

QTEST_GUILESS_MAIN(tst_GuestRecordStore)
#include "tst_guestrecordstore.moc"
