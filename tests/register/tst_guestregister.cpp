#include "register/GuestRegister.h"
#include "coding/FieldSeparators.h"
#include "coding/RecordCoding.h"
#include "coding/StoredRecord.h"
#include "register/GuestSearch.h"
#include "register/ReleaseAside.h"

#include "platform/Clock.h"
#include "coding/StoredRecord.h"
#include "platform/DurableFile.h"
#include "platform/IniFile.h"
#include "tests/support/FileFaults.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempRoot.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTimer>
#include <QTest>

#include <csignal>
#include <memory>

#include <sys/resource.h>

using namespace Qt::StringLiterals;
using guestregister::GuestRegister;

namespace {

const QByteArray Prefix = "/tarvelo/DATA/customer1/";

// The fixture customer: g1 (3 guests) and g2 (2) feed table 0, g3 (2) table 1; the lines were
// stored by a station whose identifier has the key digit 3.
const QString FirstGuestG1 =
    u"HMMrHnxy12031975Kn57KnHe---Müller---Hans-Jürgen---xy---xy---12.03.1975---Köln---50667---"
    u"Köln---Hohe Straße---Roulette---12---Personalausweis---xy---xy---01.02.2024;g1;0---"_s;
const QString SecondGuestG1 =
    u"AssnAeYz01021990ir47DdKe---ss2ahin---Ayss2e---Yii5ldii5z---xy---01.02.1990---ii5zmir---"
    u"44137---Dortmund---Kampstraße---Black Jack, Poker---5xy---Reisepass---xy---xy---"
    u"03.02.2024;g1;0---"_s;

QByteArray fixtureFile(const QString &relative)
{
    QFile f(qEnvironmentVariable("TARVELO_SOURCE_DIR") + u"/tests/fixtures/customer1/"_s +
            relative);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(relative));
    return f.readAll();
}

QDateTime fixedNow()
{
    return QDateTime(QDate(2024, 3, 2), QTime(12, 0, 0));
}

} // namespace

Q_DECLARE_METATYPE(guestregister::StaleCopies)

class tst_GuestRegister : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void loadOnline();
    void loadOffline();
    void offlineWithoutLocalCopy();
    void badReplyKeepsLocalCopy_data();
    void badReplyKeepsLocalCopy();
    void serverDownWithoutLocalCopy();
    void cutTransferKeepsLocalCopy_data();
    void cutTransferKeepsLocalCopy();
    void staleWordNamesEachCause_data();
    void staleWordNamesEachCause();
    void unusableReplyOnCheckKeepsTableAndStamp_data();
    void unusableReplyOnCheckKeepsTableAndStamp();
    void slowMovingDownloadLoads();
    void stalledDownloadKeepsOldCopy();
    void fullDiskKeepsOldCopy();
    void emptyReplyKeepsTheGuestFile_data();
    void emptyReplyKeepsTheGuestFile();
    void emptyReplyWithoutLocalGuestsIsAnEmptyTable();
    void emptyReplyOnCheckKeepsTableAndStamp();
    void otherGroupsFilesAreKeptAndFetchedWhenNewer();
    void seenStampKeptWhenItCannotBeWritten_data();
    void seenStampKeptWhenItCannotBeWritten();
    void ownSeenStampThatCannotBeWrittenCostsNoSecondDownload();
    void incompleteSearchSaysWhichFilesItMissed_data();
    void incompleteSearchSaysWhichFilesItMissed();
    void unsafeListNamesAreNeverUsed_data();
    void unsafeListNamesAreNeverUsed();
    void storedLinesThroughTheLoad_data();
    void storedLinesThroughTheLoad();
    void unreadableGuestsAreCountedPerFile();
    void storedRecordShape_data();
    void storedRecordShape();
    void timeStamp_data();
    void timeStamp();
    void stampMovedSinceTheLoad_data();
    void stampMovedSinceTheLoad();
    void otherGroupsStampMovedBehindTheCopy();
    void storedStamp_data();
    void storedStamp();
    void twoNewerFilesReloadOnce();
    void reloadWithFailingFileTakesWhatArrived();
    void copyOfUnknownAgeWhoseFetchFailsIsNamed_data();
    void copyOfUnknownAgeWhoseFetchFailsIsNamed();
    void reloadSharesLinesAndReleasesTheOldTableAside();
    void reloadInPlaceKeepsTheTextOfLinesThatStayed_data();
    void reloadInPlaceKeepsTheTextOfLinesThatStayed();
    void offlineAsksNothing();
    void malformedLinesAreCounted();
    void readFilesRules();
    void loaderReadsAsReadFilesInAnyPieces_data();
    void loaderReadsAsReadFilesInAnyPieces();
    void loadedTableComesFoldedWithoutRawLines_data();
    void loadedTableComesFoldedWithoutRawLines();
    void onDemandTableLeavesStampAlone();
    void dataFileName_data();
    void dataFileName();
    void parseStamp_data();
    void parseStamp();

private:
    GuestRegister makeRegister(bool offline = false);
    QString stamp() const;
    int dataRequests() const;

    std::unique_ptr<testsupport::TempRoot> m_root;
    std::unique_ptr<testsupport::LoopbackServer> m_server;
    QStringList m_messages;
    std::unique_ptr<platform::ScopedTestClock> m_clock;
};

void tst_GuestRegister::init()
{
    m_clock = std::make_unique<platform::ScopedTestClock>(fixedNow());
    m_root = std::make_unique<testsupport::TempRoot>();
    m_server = std::make_unique<testsupport::LoopbackServer>();
    m_server->serveFolder(Prefix, qEnvironmentVariable("TARVELO_SOURCE_DIR") +
                                      u"/tests/fixtures/customer1"_s);
    qputenv("TARVELO_SERVER", m_server->baseUrl());
    m_messages.clear();
}

void tst_GuestRegister::cleanup()
{
    qunsetenv("TARVELO_SERVER");
    m_server.reset();
    m_root.reset();
    m_clock.reset();
}

GuestRegister tst_GuestRegister::makeRegister(bool offline)
{
    guestregister::StationState station;
    station.tarveloID = u"TV3-1001"_s;
    station.tarveloverz = u"customer1"_s;
    station.flicstoload = {u"1---g1---Gruppe 1"_s, u"2---g2---Gruppe 2"_s};
    station.flics = {u"3---g3---Andere"_s};
    station.OfflineMode = offline;
    GuestRegister reg(station);
    reg.setMessageSink([this](const QString &text) { m_messages.append(text); });
    return reg;
}

QString tst_GuestRegister::stamp() const
{
    return platform::readIni(m_root->file(u"cl.ini"_s), u"temp"_s, u"timestamp"_s, u"-"_s);
}

int tst_GuestRegister::dataRequests() const
{
    int n = 0;
    for (const auto &r : m_server->requests())
        n += r.path.startsWith(Prefix + "data/") ? 1 : 0;
    return n;
}

void tst_GuestRegister::loadOnline()
{
    GuestRegister reg = makeRegister();
    const guestregister::LoadResult r = reg.LoadGuestTable0(u"g1"_s);
    QVERIFY(r.complete);
    QCOMPARE(r.guests, 5);
    QCOMPARE(r.skippedLines, 0);
    QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join(u'\n')));
    const QStringList &table = reg.spielerdata(0);
    QCOMPARE(table.size(), 5);
    QCOMPARE(table[0], FirstGuestG1);
    QCOMPARE(table[1], SecondGuestG1);
    QVERIFY(table[3].startsWith(u"TNNnTnxy07071985Hi15BnIe---Nguyeex9n---Thii9 Lan---"_s));
    QVERIFY(table[4].contains(u"---Dvorr3ák---ll5ukasz---"_s));
    QVERIFY(reg.spielerdata(1).isEmpty());
    QVERIFY(!reg.RecordFillActive());
    // Local copies and the scratch file hold the server's bytes; the load is stamped.
    QCOMPARE(m_root->readFile(u"data/g1.ini"_s), fixtureFile(u"data/g1.ini"_s));
    QCOMPARE(m_root->readFile(u"data/g2.ini"_s), fixtureFile(u"data/g2.ini"_s));
    QCOMPARE(m_root->readFile(u"clientdata.ini"_s), fixtureFile(u"data/g2.ini"_s));
    QCOMPARE(stamp(), u"02.03.2024 12:00:00"_s);
    // Each file's server stamp is asked right before the file.
    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 4);
    QCOMPARE(requests[0].path, Prefix + "timestamp/g1.ini");
    QCOMPARE(requests[1].path, Prefix + "data/g1.ini");
    QCOMPARE(requests[2].path, Prefix + "timestamp/g2.ini");
    QCOMPARE(requests[3].path, Prefix + "data/g2.ini");
}

void tst_GuestRegister::loadOffline()
{
    m_root->writeFile(u"data/g1.ini"_s, fixtureFile(u"data/g1.ini"_s));
    GuestRegister reg = makeRegister(true);
    const guestregister::LoadResult r = reg.LoadGuestTable0(u"g1"_s);
    QVERIFY(r.complete);
    QCOMPARE(reg.spielerdata(0).size(), 3);
    QCOMPARE(reg.spielerdata(0)[0], FirstGuestG1);
    QCOMPARE(m_root->readFile(u"clientdata.ini"_s), fixtureFile(u"data/g1.ini"_s));
    QVERIFY(m_server->requests().isEmpty());
    // The scratch copy and the local copy part as soon as either is written anew.
    QString error;
    QVERIFY(platform::writeFileAtomically(m_root->file(u"data/g1.ini"_s),
                                          fixtureFile(u"data/g2.ini"_s), &error));
    QCOMPARE(m_root->readFile(u"clientdata.ini"_s), fixtureFile(u"data/g1.ini"_s));
    QVERIFY(platform::writeFileAtomically(m_root->file(u"clientdata.ini"_s), "x\r\n", &error));
    QCOMPARE(m_root->readFile(u"data/g1.ini"_s), fixtureFile(u"data/g2.ini"_s));
}

void tst_GuestRegister::offlineWithoutLocalCopy()
{
    // A stale scratch file must not be taken for the branch's guests.
    m_root->writeFile(u"clientdata.ini"_s, fixtureFile(u"data/g3.ini"_s));
    GuestRegister reg = makeRegister(true);
    const guestregister::LoadResult r = reg.LoadGuestTable0(u"g1"_s);
    QVERIFY(!r.complete);
    QCOMPARE(r.missing, QStringList{u"g1"_s});
    QVERIFY(reg.spielerdata(0).isEmpty());
    QVERIFY(r.errors.value(0).contains(u"Keine lokalen Gästedaten"_s));
}

void tst_GuestRegister::badReplyKeepsLocalCopy_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    QTest::newRow("connection dropped") << 200 << QByteArray() << true;
    QTest::newRow("404 error page")
        << 404 << "<HTML><BODY>File Not Found</BODY></HTML>"_ba << false;
    QTest::newRow("500") << 500 << "Internal error"_ba << false;
    QTest::newRow("error page with status 200") << 200 << "<html>gesperrt</html>"_ba << false;
    QTest::newRow("File Not Found text") << 200 << "File Not Found: g1.ini"_ba << false;
    QTest::newRow("doctype page") << 200
                                  << "<!DOCTYPE html>\r\n<p>Die Seite wurde nicht gefunden.</p>"_ba
                                  << false;
    QTest::newRow("html with attributes")
        << 200 << "<HTML LANG=de><P>Fehler</P></HTML>"_ba << false;
    QTest::newRow("plain error text")
        << 200 << "Service temporarily unavailable, retry later"_ba << false;
    const QList<QByteArray> lines = fixtureFile(u"data/g1.ini"_s).split('\n');
    QTest::newRow("cut inside the second record")
        << 200 << lines[0] + '\n' + lines[1].left(lines[1].size() / 2) << false;
    QTest::newRow("cut inside the last group")
        << 200 << lines[0] + '\n' + lines[1].left(lines[1].lastIndexOf("---") + 2) << false;
}

void tst_GuestRegister::badReplyKeepsLocalCopy()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    // The station has copies from an earlier run: g1 with one guest only.
    const QByteArray oldG1 = fixtureFile(u"data/g1.ini"_s).split('\n').first() + '\n';
    m_root->writeFile(u"data/g1.ini"_s, oldG1);
    testsupport::ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    reply.drop = drop;
    m_server->setReply(Prefix + "data/g1.ini", reply);

    GuestRegister reg = makeRegister();
    const guestregister::LoadResult r = reg.LoadGuestTable0(u"g1"_s);
    QVERIFY(!r.complete);
    QCOMPARE(r.fromLocalCopy, QStringList{u"g1"_s});
    QCOMPARE(r.guests, 3); // one from the copy of g1, two from the server's g2
    QCOMPARE(reg.spielerdata(0)[0], FirstGuestG1);
    QCOMPARE(m_root->readFile(u"data/g1.ini"_s), oldG1);
    QCOMPARE(r.errors.size(), 1);
    QVERIFY(r.errors[0].startsWith(u"Gästedaten g1: "_s));
    // The next check must fetch what the station missed.
    QCOMPARE(stamp(), guestregister::ForceReloadStamp.toString());
    QVERIFY2(m_messages.size() == 1 && m_messages[0].startsWith(u"Daten des Servers (g1)"_s),
             qPrintable(m_messages.join(u'|')));
}

void tst_GuestRegister::cutTransferKeepsLocalCopy_data()
{
    QTest::addColumn<QByteArray>("raw");
    const QByteArray g1 = fixtureFile(u"data/g1.ini"_s);
    QTest::newRow("length not reached") << "HTTP/1.1 200 OK\r\nContent-Length: "_ba +
                                               QByteArray::number(g1.size()) + "\r\n\r\n"_ba +
                                               g1.left(g1.size() / 2);
    QTest::newRow("chunked end missing")
        << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"_ba +
               QByteArray::number(g1.size() / 2, 16) + "\r\n"_ba + g1.left(g1.size() / 2) +
               "\r\n"_ba;
    // Two whole records and the start of the third.
    const qsizetype third = g1.indexOf('\n', g1.indexOf('\n') + 1) + 1;
    QTest::newRow("no length, cut inside a record")
        << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"_ba + g1.left(third + 40);
}

void tst_GuestRegister::cutTransferKeepsLocalCopy()
{
    QFETCH(QByteArray, raw);
    const QByteArray old = fixtureFile(u"data/g1.ini"_s);
    m_root->writeFile(u"data/g1.ini"_s, old);
    testsupport::ScriptedReply reply;
    reply.raw = raw;
    m_server->setReply(Prefix + "data/g1.ini", reply);
    GuestRegister reg = makeRegister();
    const guestregister::LoadResult r = reg.LoadGuestTable0(u"g1"_s);
    QVERIFY(!r.complete);
    QCOMPARE(r.fromLocalCopy, QStringList{u"g1"_s});
    QCOMPARE(r.guests, 5);
    QCOMPARE(m_root->readFile(u"data/g1.ini"_s), old);
}

void tst_GuestRegister::staleWordNamesEachCause_data()
{
    using Cause = guestregister::StaleCopy::Cause;
    QTest::addColumn<guestregister::StaleCopies>("copies");
    QTest::addColumn<QString>("word");
    const auto at = [](int hour, int minute, QDate day = fixedNow().date()) {
        return QDateTime(day, QTime(hour, minute));
    };
    QTest::newRow("none") << guestregister::StaleCopies{} << QString();
    QTest::newRow("one newer copy of today")
        << guestregister::StaleCopies{{u"g1"_s, at(11, 5), Cause::Newer}}
        << u"Gästedaten g1 Stand 11:05 – neuere Daten nicht lesbar"_s;
    QTest::newRow("two copies whose stamps did not come")
        << guestregister::StaleCopies{{u"g1"_s, at(10, 0), Cause::NoAnswer},
                                      {u"g2"_s, at(11, 0), Cause::NoAnswer}}
        << u"Gästedaten g1 Stand 10:00, g2 Stand 11:00 – Server nicht erreichbar"_s;
    QTest::newRow("three copies named by the oldest")
        << guestregister::StaleCopies{{u"g1"_s, at(10, 0), Cause::BadAnswer},
                                      {u"g2"_s, at(9, 0), Cause::BadAnswer},
                                      {u"g3"_s, at(11, 0), Cause::BadAnswer}}
        << u"Gästedaten Stand 09:00 – Server antwortet fehlerhaft"_s;
    QTest::newRow("offline copies by the oldest, of another day")
        << guestregister::StaleCopies{{u"g1"_s, at(8, 0), Cause::Offline},
                                      {u"g2"_s, at(17, 45, QDate(2024, 3, 1)), Cause::Offline}}
        << u"Gästedaten Stand 01.03.2024 17:45 – Station offline"_s;
    QTest::newRow("causes side by side")
        << guestregister::StaleCopies{{u"g2"_s, at(11, 0), Cause::NoAnswer},
                                      {u"g1"_s, at(10, 0), Cause::Newer}}
        << u"Gästedaten g1 Stand 10:00 – neuere Daten nicht lesbar; Gästedaten g2 Stand 11:00 – "
           u"Server nicht erreichbar"_s;
    QTest::newRow("a copy of unknown time counts as the oldest")
        << guestregister::StaleCopies{{u"g1"_s, at(10, 0), Cause::Offline},
                                      {u"g2"_s, QDateTime(), Cause::Offline},
                                      {u"g3"_s, at(9, 0), Cause::Offline}}
        << u"Gästedaten Stand unbekannt – Station offline"_s;
}

// The result line's word on the copies a verdict or a search stood on: each cause once, the
// files with their Stand, more than two (and an offline station's) by the oldest alone.
void tst_GuestRegister::staleWordNamesEachCause()
{
    QFETCH(guestregister::StaleCopies, copies);
    QFETCH(QString, word);
    QCOMPARE(guestregister::staleResultWarning(copies, fixedNow()), word);
}

void tst_GuestRegister::unusableReplyOnCheckKeepsTableAndStamp_data()
{
    badReplyKeepsLocalCopy_data();
}

void tst_GuestRegister::unusableReplyOnCheckKeepsTableAndStamp()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    GuestRegister reg = makeRegister();
    QCOMPARE(reg.LoadGuestTable0(u"g1"_s).guests, 5);
    const QStringList before = reg.spielerdata(0);
    const QString lastLoad = u"01.03.2024 09:00:00"_s;
    platform::writeIni(m_root->file(u"cl.ini"_s), u"temp"_s, u"timestamp"_s, lastLoad);
    // The head office changed g1: its stamp moved.
    m_server->setReply(Prefix + "timestamp/g1.ini", "02.03.2024 11:00:00"_ba);
    testsupport::ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    reply.drop = drop;
    m_server->setReply(Prefix + "data/g1.ini", reply);
    m_messages.clear();

    const guestregister::CheckResult r = reg.CheckServerForNewData();
    QVERIFY(r.reloadFailed);
    QVERIFY(!r.reloaded);
    QCOMPARE(reg.spielerdata(0), before);
    QCOMPARE(stamp(), lastLoad);
    QCOMPARE(m_root->readFile(u"data/g1.ini"_s), fixtureFile(u"data/g1.ini"_s));
    QVERIFY2(m_messages.last().startsWith(u"Daten des Servers (g1) nicht verwendbar: "_s),
             qPrintable(m_messages.join(u'|')));
    // The copy answers on, named with its time as older than the server's data.
    const guestregister::StaleCopies stale{
        {u"g1"_s, QFileInfo(m_root->file(u"data/g1.ini"_s)).lastModified()}};
    QCOMPARE(reg.table0Stale(), stale);
    QCOMPARE(guestregister::staleResultWarning(stale, fixedNow()),
             u"Gästedaten g1 Stand 12:00 – neuere Daten nicht lesbar"_s);
}

// A chain's register arrives over a slow line: as long as bytes keep coming the transfer may
// take longer than the server's 5-s bound, and the staff see how far it is.
void tst_GuestRegister::slowMovingDownloadLoads()
{
    const QByteArray g1 = fixtureFile(u"data/g1.ini"_s);
    QByteArray large;
    for (int i = 0; i < 2000; ++i)
        large += g1;
    testsupport::ScriptedReply slow;
    slow.body = large;
    slow.paceMs = 650; // ten slices: about 6 s in all, never 5 s without a byte
    m_server->setReply(Prefix + "data/g1.ini", slow);
    QStringList progress;
    GuestRegister reg = makeRegister();
    reg.setProgressSink([&progress](const QString &text) { progress.append(text); });

    const guestregister::LoadResult r = reg.LoadGuestTable0(u"g1"_s);
    QVERIFY2(r.complete, qPrintable(r.errors.join(u'\n')));
    QCOMPARE(r.guests, 3 * 2000 + 2);
    QCOMPARE(m_root->readFile(u"data/g1.ini"_s), large);
    const QString total = QString::number((large.size() + 500'000) / 1'000'000);
    QVERIFY2(progress.contains(u"Gästedaten werden geladen: g1 %1 von %1 MB"_s.arg(total)),
             qPrintable(progress.join(u'|')));
    QVERIFY2(progress.size() >= 5, qPrintable(progress.join(u'|')));
    QVERIFY(progress.last().isEmpty()); // the progress goes when the file is in
}

// A server that stops sending for 6 s mid-file has gone away: the station keeps its copy.
void tst_GuestRegister::stalledDownloadKeepsOldCopy()
{
    const QByteArray oldG1 = fixtureFile(u"data/g1.ini"_s).split('\n').first() + '\n';
    m_root->writeFile(u"data/g1.ini"_s, oldG1);
    const QByteArray g1 = fixtureFile(u"data/g1.ini"_s);
    QByteArray large;
    for (int i = 0; i < 200; ++i)
        large += g1;
    testsupport::ScriptedReply stalling;
    stalling.body = large;
    stalling.paceMs = 6000; // the first slice, then 6 s of silence before the next
    m_server->setReply(Prefix + "data/g1.ini", stalling);
    GuestRegister reg = makeRegister();

    const guestregister::LoadResult r = reg.LoadGuestTable0(u"g1"_s);
    QVERIFY(!r.complete);
    QCOMPARE(r.fromLocalCopy, QStringList{u"g1"_s});
    QCOMPARE(r.guests, 1 + 2);
    QCOMPARE(m_root->readFile(u"data/g1.ini"_s), oldG1);
    QCOMPARE(stamp(), guestregister::ForceReloadStamp.toString());
    QVERIFY2(m_messages.size() == 1 &&
                 m_messages[0].startsWith(u"Daten des Servers (g1) nicht verwendbar: "
                                          u"Zeitüberschreitung"_s),
             qPrintable(m_messages.join(u'|')));
}

// The disk fills during a download: the old copy stays whole and the load says why.
void tst_GuestRegister::fullDiskKeepsOldCopy()
{
    const QByteArray oldG1 = fixtureFile(u"data/g1.ini"_s).split('\n').first() + '\n';
    m_root->writeFile(u"data/g1.ini"_s, oldG1);
    QByteArray large;
    for (int i = 0; i < 100; ++i)
        large += fixtureFile(u"data/g1.ini"_s);
    m_server->setReply(Prefix + "data/g1.ini", large);
    GuestRegister reg = makeRegister();
    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = before;
    full.rlim_cur = 16 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &full), 0);
    const guestregister::LoadResult r = reg.LoadGuestTable0(u"g1"_s);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!r.complete);
    QCOMPARE(r.fromLocalCopy, QStringList{u"g1"_s});
    QCOMPARE(m_root->readFile(u"data/g1.ini"_s), oldG1);
    QVERIFY2(r.errors.value(0).startsWith(u"Gästedaten g1: "_s) &&
                 r.errors.value(0).contains(u"Datei zu groß"_s),
             qPrintable(r.errors.join(u'\n')));
}

void tst_GuestRegister::emptyReplyKeepsTheGuestFile_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no byte") << QByteArray();
    QTest::newRow("one line end") << "\r\n"_ba;
    QTest::newRow("blank lines") << "\r\n  \r\n\t\r\n\r\n"_ba;
}

// An empty answer is no register without guests: the station keeps its copy, its table and
// says what the server sent.
void tst_GuestRegister::emptyReplyKeepsTheGuestFile()
{
    QFETCH(QByteArray, body);
    const QByteArray g1 = fixtureFile(u"data/g1.ini"_s);
    m_root->writeFile(u"data/g1.ini"_s, g1);
    m_server->setReply(Prefix + "data/g1.ini", body);
    GuestRegister reg = makeRegister();
    const guestregister::LoadResult r = reg.LoadGuestTable0(u"g1"_s);
    QVERIFY(!r.complete);
    QCOMPARE(r.guests, 5);
    QCOMPARE(r.fromLocalCopy, QStringList{u"g1"_s});
    QCOMPARE(m_root->readFile(u"data/g1.ini"_s), g1);
    QCOMPARE(stamp(), guestregister::ForceReloadStamp.toString());
    QCOMPARE(m_messages, QStringList{guestregister::UnusableDataMessage.arg(
                             u"g1"_s, u"die Datei des Servers ist leer"_s)});
}

void tst_GuestRegister::emptyReplyWithoutLocalGuestsIsAnEmptyTable()
{
    m_server->setReply(Prefix + "data/g1.ini", "\r\n"_ba);
    GuestRegister reg = makeRegister();
    const guestregister::LoadResult r = reg.LoadGuestTable0(u"g1"_s);
    QVERIFY2(r.complete, qPrintable(r.errors.join(u'\n')));
    QCOMPARE(r.guests, 2); // g2's only: the station had nobody of g1 either
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(stamp(), u"02.03.2024 12:00:00"_s);
}

void tst_GuestRegister::emptyReplyOnCheckKeepsTableAndStamp()
{
    GuestRegister reg = makeRegister();
    QCOMPARE(reg.LoadGuestTable0(u"g1"_s).guests, 5);
    const QStringList before = reg.spielerdata(0);
    const QString lastLoad = u"01.03.2024 09:00:00"_s;
    platform::writeIni(m_root->file(u"cl.ini"_s), u"temp"_s, u"timestamp"_s, lastLoad);
    m_server->setReply(Prefix + "timestamp/g1.ini", "02.03.2024 11:00:00"_ba);
    m_server->setReply(Prefix + "data/g1.ini", QByteArray());
    m_messages.clear();

    const guestregister::CheckResult r = reg.CheckServerForNewData();
    QVERIFY(!r.reloaded);
    QVERIFY(r.reloadFailed);
    QCOMPARE(reg.spielerdata(0), before);
    QCOMPARE(stamp(), lastLoad);
    QCOMPARE(m_root->readFile(u"data/g1.ini"_s), fixtureFile(u"data/g1.ini"_s));
    QVERIFY2(m_messages.contains(guestregister::UnusableDataMessage.arg(
                 u"g1"_s, u"die Datei des Servers ist leer"_s)),
             qPrintable(m_messages.join(u'|')));
}

// The other groups' file is fetched once and then searched from its copy: again only when the
// server's stamp for it is later than the copy, and still when the server is away.
void tst_GuestRegister::otherGroupsFilesAreKeptAndFetchedWhenNewer()
{
    const QByteArray g3Path = Prefix + "data/g3.ini";
    const QByteArray stampPath = Prefix + "timestamp/g3.ini";
    // The server's clock runs a minute ahead of the station's (12:00): its stamp is later than
    // any copy the station takes.
    m_server->setReply(stampPath, "02.03.2024 12:01:00"_ba);
    GuestRegister reg = makeRegister();
    auto g3Requests = [&] { return m_server->requestsTo(g3Path).size(); };

    guestregister::LoadResult r = reg.LoadGuestTable1(u"g3"_s);
    QVERIFY(r.complete);
    QCOMPARE(r.guests, 2);
    QCOMPARE(g3Requests(), 1);
    QCOMPARE(m_root->readFile(u"data/g3.ini"_s), fixtureFile(u"data/g3.ini"_s));
    QCOMPARE(m_root->readFile(u"data/g3.stamp"_s), "02.03.2024 12:01:00\r\n"_ba);

    // Three searches later: stamps only, the copy answers.
    guestregister::GuestSearch search(&reg);
    for (int i = 0; i < 3; ++i) {
        reg.clearTable(1);
        QCOMPARE(search.suchen(u"Zander"_s, {}).outcome, guestregister::SearchOutcome::NoHit);
    }
    QCOMPARE(g3Requests(), 1);
    QCOMPARE(m_server->requestsTo(stampPath).size(), 1 + 3);
    QCOMPARE(reg.spielerdata(1).size(), 2);

    // After a restart the stamp seen with the copy is still known.
    GuestRegister again = makeRegister();
    QCOMPARE(again.LoadGuestTable1(u"g3"_s).guests, 2);
    QCOMPARE(g3Requests(), 1);

    // A stamp that moved brings the server's new file, also when it moved back in time.
    const QByteArray g1 = fixtureFile(u"data/g1.ini"_s);
    m_server->setReply(g3Path, g1);
    m_server->setReply(stampPath, "02.03.2024 11:30:00"_ba);
    QCOMPARE(again.LoadGuestTable1(u"g3"_s).guests, 3);
    QCOMPARE(g3Requests(), 2);
    QCOMPARE(m_root->readFile(u"data/g3.ini"_s), g1);
    QCOMPARE(m_root->readFile(u"data/g3.stamp"_s), "02.03.2024 11:30:00\r\n"_ba);
    QCOMPARE(again.spielerdata(1)[0], FirstGuestG1);
    QCOMPARE(again.LoadGuestTable1(u"g3"_s).guests, 3);
    QCOMPARE(g3Requests(), 2);

    // A copy without the stamp it came with is of unknown age: fetched once, then kept.
    QVERIFY(QFile::remove(m_root->file(u"data/g3.stamp"_s)));
    QCOMPARE(again.LoadGuestTable1(u"g3"_s).guests, 3);
    QCOMPARE(g3Requests(), 3);
    QCOMPARE(again.LoadGuestTable1(u"g3"_s).guests, 3);
    QCOMPARE(g3Requests(), 3);

    // The server is away: its guests are still found, from the copy.
    again.clearTable(1);
    const QByteArray address =
        "http://127.0.0.1:" + QByteArray::number(testsupport::LoopbackServer::refusedPort());
    qputenv("TARVELO_SERVER", address);
    r = again.LoadGuestTable1(u"g3"_s);
    QCOMPARE(r.guests, 3);
    QVERIFY(r.missing.isEmpty());
    QVERIFY(r.unavailable.isEmpty());
    QCOMPARE(search.SearchGuests(1, u"Müller"_s).size(), 0); // `reg` kept its own table
    guestregister::GuestSearch searchAgain(&again);
    QCOMPARE(searchAgain.SearchGuests(1, u"Müller"_s).size(), 1);
}

void tst_GuestRegister::seenStampKeptWhenItCannotBeWritten_data()
{
    QTest::addColumn<bool>("fullDisk"); // else the stamp file is read-only
    QTest::newRow("full disk") << true;
    QTest::newRow("read-only stamp file") << false;
}

void tst_GuestRegister::seenStampKeptWhenItCannotBeWritten()
{
    QFETCH(bool, fullDisk);
    const QByteArray g3Path = Prefix + "data/g3.ini";
    const QByteArray stampPath = Prefix + "timestamp/g3.ini";
    m_server->setReply(stampPath, "02.03.2024 12:01:00"_ba);
    GuestRegister reg = makeRegister();
    QCOMPARE(reg.LoadGuestTable1(u"g3"_s).guests, 2);
    const QString stampFile = m_root->file(u"data/g3.stamp"_s);
    const QByteArray oldStamp = m_root->readFile(u"data/g3.stamp"_s);
    const QByteArray oldCopy = m_root->readFile(u"data/g3.ini"_s);
    QCOMPARE(oldStamp, "02.03.2024 12:01:00\r\n"_ba);

    m_server->setReply(stampPath, "02.03.2024 12:30:00"_ba);
    m_server->setReply(g3Path, fixtureFile(u"data/g1.ini"_s));
    guestregister::LoadResult r;
    if (fullDisk) {
        const testsupport::FileSizeLimit limit(8);
        QVERIFY(limit.ok());
        r = reg.LoadGuestTable1(u"g3"_s);
    } else {
        QVERIFY(QFile::setPermissions(stampFile, QFile::ReadOwner | QFile::ReadGroup));
        const testsupport::PermissionsHold hold;
        if (!hold.ok())
            QSKIP("the superuser's rights cannot be set aside here");
        r = reg.LoadGuestTable1(u"g3"_s);
    }
    QFile::setPermissions(stampFile, QFile::ReadOwner | QFile::WriteOwner);
    // The stamp file keeps its bytes and the error says so; a stamp that names another copy
    // than the one kept only costs one more download.
    QCOMPARE(m_root->readFile(u"data/g3.stamp"_s), oldStamp);
    QVERIFY2(r.errors.join(u'\n').contains(fullDisk ? u"Gästedaten g3"_s
                                                    : u"Zeitstempel g3 nicht gespeichert"_s),
             qPrintable(r.errors.join(u'\n')));
    QCOMPARE(m_root->readFile(u"data/g3.ini"_s),
             fullDisk ? oldCopy : fixtureFile(u"data/g1.ini"_s));
    QCOMPARE(r.guests, fullDisk ? 2 : 3);
    QCOMPARE(reg.LoadGuestTable1(u"g3"_s).guests, 3);
    QCOMPARE(m_root->readFile(u"data/g3.stamp"_s), "02.03.2024 12:30:00\r\n"_ba);
}

// The stamp of an own file just fetched cannot be kept: the stamp file keeps its bytes, the error
// says so, and while the station runs the stamp it saw stands all the same, so that the file is
// not fetched again at every question.
void tst_GuestRegister::ownSeenStampThatCannotBeWrittenCostsNoSecondDownload()
{
    GuestRegister reg = makeRegister();
    QCOMPARE(reg.LoadGuestTable0(u"g1"_s).guests, 5);
    const QString stampFile = m_root->file(u"data/g1.stamp"_s);
    const QByteArray oldStamp = m_root->readFile(u"data/g1.stamp"_s);
    QCOMPARE(oldStamp, "01.03.2024 10:00:00\r\n"_ba);
    m_server->setReply(Prefix + "timestamp/g1.ini", "02.03.2024 12:30:00"_ba);
    m_server->setReply(Prefix + "data/g1.ini", fixtureFile(u"data/g3.ini"_s));

    QVERIFY(QFile::setPermissions(stampFile, QFile::ReadOwner | QFile::ReadGroup));
    guestregister::CheckResult r;
    {
        const testsupport::PermissionsHold hold;
        if (!hold.ok()) {
            QFile::setPermissions(stampFile, QFile::ReadOwner | QFile::WriteOwner);
            QSKIP("the superuser's rights cannot be set aside here");
        }
        r = reg.CheckServerForNewData();
        QVERIFY(r.reloaded);
        m_server->clearRequests();
        QVERIFY(!reg.CheckServerForNewData().reloaded);
        QCOMPARE(dataRequests(), 0);
    }
    QFile::setPermissions(stampFile, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(m_root->readFile(u"data/g1.stamp"_s), oldStamp);
    QVERIFY2(r.errors.join(u'\n').contains(u"Zeitstempel g1 nicht gespeichert"_s),
             qPrintable(r.errors.join(u'\n')));
    QCOMPARE(reg.spielerdata(0).size(), 2 + 2);
}

void tst_GuestRegister::incompleteSearchSaysWhichFilesItMissed_data()
{
    QTest::addColumn<QByteArray>("ownCopy"); // data\\g2.ini before an online start, server away
    QTest::addColumn<bool>("otherHangs");    // g3's stamp and file answer after the bound
    QTest::addColumn<QString>("missed");

    const QByteArray good = fixtureFile(u"data/g2.ini"_s);
    QTest::newRow("own file damaged, server away")
        << "<html>\r\n<body>Fehler</body>\r\n</html>\r\n"_ba << false << u"g2"_s;
    QTest::newRow("own file empty, server away") << QByteArray() << false << u"g2"_s;
    // Bytes with digits in them are no guest unless the groups of a record stand.
    QRandomGenerator random(4711);
    QByteArray bytes(4000, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random.bounded(256));
    QTest::newRow("own file random bytes, server away") << bytes << false << u"g2"_s;
    QTest::newRow("own file an error text with digits, server away")
        << "Fehler 503: Datei g2.ini gesperrt, Ruf 0800-123-45\r\n"_ba << false << u"g2"_s;
    QTest::newRow("other groups' file times out") << good << true << u"g3"_s;
    QTest::newRow("whole") << good << false << QString();
}

void tst_GuestRegister::incompleteSearchSaysWhichFilesItMissed()
{
    QFETCH(QByteArray, ownCopy);
    QFETCH(bool, otherHangs);
    QFETCH(QString, missed);
    const QString warning =
        missed.isEmpty() ? QString()
                         : u"Gästedaten %1 nicht erreichbar: Ergebnis unvollständig"_s.arg(missed);

    GuestRegister reg = makeRegister();
    m_root->writeFile(u"data/g1.ini"_s, fixtureFile(u"data/g1.ini"_s));
    m_root->writeFile(u"data/g2.ini"_s, ownCopy);
    const QByteArray serverAddress = m_server->baseUrl();
    if (ownCopy != fixtureFile(u"data/g2.ini"_s)) {
        qputenv("TARVELO_SERVER",
                "http://127.0.0.1:" +
                    QByteArray::number(testsupport::LoopbackServer::refusedPort()));
    }
    const guestregister::LoadResult loaded = reg.LoadGuestTable0(u"g1"_s);
    QCOMPARE(loaded.unavailable, missed == u"g2"_s ? QStringList{missed} : QStringList());
    qputenv("TARVELO_SERVER", serverAddress);
    if (otherHangs) {
        testsupport::ScriptedReply late;
        late.body = "02.03.2024 12:00:00"_ba;
        late.delayMs = 8000;
        m_server->setReply(Prefix + "timestamp/g3.ini", late);
        m_server->setReply(Prefix + "data/g3.ini", late);
    }

    // Nobody found: the result line says that the search could not look everywhere.
    guestregister::GuestSearch search(&reg);
    const guestregister::SearchResult none = search.suchen(u"Zander"_s, {});
    QCOMPARE(none.outcome, guestregister::SearchOutcome::NoHit);
    QCOMPARE(none.unavailable, missed.isEmpty() ? QStringList() : QStringList{missed});
    // With the server away since the start, the own copy that answered is named with its Stand.
    const QString unchecked = missed == u"g2"_s
                                  ? u"; Gästedaten g1 Stand %1 – Server nicht erreichbar"_s.arg(
                                        QFileInfo(m_root->file(u"data/g1.ini"_s))
                                            .lastModified()
                                            .toString(u"dd.MM.yyyy HH:mm"_s))
                                  : QString();
    QCOMPARE(none.meldung, missed.isEmpty()
                               ? u"Kein Datensatz gefunden !"_s
                               : u"Kein Datensatz gefunden – "_s + warning + unchecked);
    // A server that did not answer the stamp is not asked for the file as well.
    if (otherHangs)
        QCOMPARE(m_server->requestsTo(Prefix + "data/g3.ini").size(), 0);

    // A hit in the own table says so too when an own file is missing.
    const guestregister::SearchResult hit = search.suchen(u"Müller"_s, {});
    QCOMPARE(hit.outcome, guestregister::SearchOutcome::SingleHit);
    if (missed == u"g2"_s) {
        QVERIFY2(hit.meldung.endsWith(u" – "_s + warning + unchecked), qPrintable(hit.meldung));
        QCOMPARE(hit.hit->meldung, hit.meldung);
    } else {
        QVERIFY(!hit.meldung.contains(u"unvollständig"_s));
    }
}

void tst_GuestRegister::unsafeListNamesAreNeverUsed_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("backslash up") << u"..\\cl"_s;
    QTest::newRow("slash up") << u"../cl"_s;
    QTest::newRow("into a folder") << u"a/b"_s;
    QTest::newRow("parent alone") << u".."_s;
    QTest::newRow("drive") << u"c:cl"_s;
}

void tst_GuestRegister::unsafeListNamesAreNeverUsed()
{
    QFETCH(QString, name);
    const QByteArray clIni = "[start]\r\nFL=g1\r\n[server]\r\nServerDataAddress=x\r\n"_ba;
    m_root->writeFile(u"cl.ini"_s, clIni);
    // Whatever the server would answer for such a name, it must never reach a file.
    m_server->setHandler(Prefix + "data/cl.ini", [](const testsupport::RecordedRequest &) {
        testsupport::ScriptedReply reply;
        reply.body = "[start]\r\nFL=boese\r\n"_ba;
        return reply;
    });
    guestregister::StationState station;
    station.tarveloID = u"TV3-1001"_s;
    station.tarveloverz = u"customer1"_s;
    station.flicstoload = {u"x---"_s + name + u"---y"_s, u"2---g2---Gruppe 2"_s};
    station.flics = {u"x---"_s + name + u"---y"_s};
    GuestRegister reg(station);

    guestregister::LoadResult r = reg.LoadGuestTable0(u"g1"_s);
    QVERIFY(!r.complete);
    QCOMPARE(r.missing, QStringList{name});
    QCOMPARE(r.guests, 2);
    r = reg.LoadGuestTable1(name);
    QCOMPARE(r.missing, QStringList{name});
    QVERIFY(!reg.DownloadDataFile(name).ok);
    for (const auto &request : m_server->requests())
        QVERIFY2(request.path == Prefix + "data/g2.ini" ||
                     request.path == Prefix + "timestamp/g2.ini",
                 request.target.constData());
    QCOMPARE(m_root->readFile(u"cl.ini"_s).left(clIni.size()), clIni);
    station.OfflineMode = true;
    GuestRegister offline(station);
    QCOMPARE(offline.LoadGuestTable0(name).missing, QStringList{name});
    QCOMPARE(offline.LoadGuestTable1(name).missing, QStringList{name});
}

namespace {

// A guest of g2 stored by the station's own record build, with `street` and the flags given.
QByteArray storedGuest(const QString &surname, const QString &street, const QString &flags)
{
    coding::RecordFields fields;
    fields.fill(u"xy"_s);
    fields[0] = u"K"_s + surname + u"01011970"_s;
    fields[1] = surname;
    fields[5] = u"01.01.1970"_s;
    fields[9] = street;
    fields[15] = flags;
    for (QString &field : fields)
        field = coding::encodeFieldText(field);
    const coding::StoredRecordResult stored =
        coding::buildStoredRecordLine(fields, u"TV3-1001"_s, [] { return 7; });
    if (!stored.ok())
        qFatal("cannot store %s", qPrintable(stored.error));
    return stored.line;
}

} // namespace

void tst_GuestRegister::storedLinesThroughTheLoad_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("street"); // as the check screen shows it; empty: not comparable
    QTest::addColumn<QString>("flags");  // field 15 as read
    QTest::addColumn<bool>("damaged");   // counted and named as a damaged line

    const QString flags = u"01.02.2020;10001;2"_s;
    QTest::newRow("good") << storedGuest(u"Muster"_s, u"Ring"_s, flags) << u"Ring"_s << flags
                          << false;
    QTest::newRow("field begins with -")
        << storedGuest(u"Muster"_s, u"-WEG"_s, flags) << u"-WEG"_s << flags << false;
    QTest::newRow("field ends with -")
        << storedGuest(u"Muster"_s, u"Haupt-"_s, flags) << u"Haupt-"_s << flags << false;
    QTest::newRow("field holds ---")
        << storedGuest(u"Muster"_s, u"A---B"_s, flags) << u"A---B"_s << flags << false;
    QTest::newRow("field of dashes only")
        << storedGuest(u"Muster"_s, u"----"_s, flags) << u"----"_s << flags << false;
    QTest::newRow("dashes at both ends and inside")
        << storedGuest(u"Muster"_s, u"-A--B-"_s, flags) << u"-A--B-"_s << flags << false;
    // Damaged lines are read on: the guest, house ban included, stays findable.
    const QByteArray good = storedGuest(u"Muster"_s, u"Ring"_s, flags);
    QTest::newRow("damaged: trailing ---") << good + "---" << u"Ring"_s << flags << true;
    QTest::newRow("damaged: seventeen groups") << good + "---65" << u"Ring"_s << flags << true;
    QTest::newRow("damaged: code above 255")
        << QByteArray(good).replace("---", "---256-") << u"Ring"_s << flags << true;
    QTest::newRow("damaged: blank before each group")
        << QByteArray(good).replace("---", "--- ") << u"Ring"_s << flags << true;
    QTest::newRow("damaged: .0 after each group")
        << QByteArray(good).replace("---", ".0---") << u"Ring"_s << flags << true;
    QTest::newRow("damaged: letter after each group")
        << QByteArray(good).replace("---", "x---") << u"Ring"_s << flags << true;
    // The flags are the group that is missing: the guest is still found, without its ban.
    QTest::newRow("damaged: fifteen groups")
        << good.left(good.lastIndexOf("---")) << u"Ring"_s << QString() << true;
}

void tst_GuestRegister::storedLinesThroughTheLoad()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, street);
    QFETCH(QString, flags);
    QFETCH(bool, damaged);
    // The guest between two good ones of the fixture, in the local copy an offline load reads.
    const QList<QByteArray> fixture = fixtureFile(u"data/g2.ini"_s).split('\n');
    m_root->writeFile(u"data\\g2.ini"_s, fixture[0].trimmed() + "\r\n" + line + "\r\n" +
                                             fixture[1].trimmed() + "\r\n");
    GuestRegister reg = makeRegister(true);
    const guestregister::LoadResult r = reg.LoadGuestTable0(u"g2"_s);
    QVERIFY(r.complete);
    QCOMPARE(r.guests, 3);
    QCOMPARE(r.malformedLines, 0);
    QCOMPARE(r.damagedLines, damaged ? 1 : 0);
    QVERIFY(r.unavailable.isEmpty());
    QCOMPARE(guestregister::unreadableNotice(r),
             damaged ? u"1 Gästedatensatz beschädigt (Datei g2)"_s : QString());

    // Found by its name and by the field as written; the check screen gets it as stored, the
    // house ban in its place.
    guestregister::GuestSearch search(&reg);
    for (const QString &typed : {u"Muster"_s, street}) {
        const guestregister::SearchResult found = search.suchen(typed, {});
        QCOMPARE(found.outcome, guestregister::SearchOutcome::SingleHit);
        QCOMPARE(found.hit->fields[coding::RecordField::Street], street);
        QCOMPARE(found.hit->fields[coding::RecordField::RecordFlags], flags);
        QCOMPARE(found.hit->missingFields, 0);
    }
    const guestregister::SearchResult found = search.suchen(u"Muster"_s, {});
    QCOMPARE(guestregister::HitListLine(found.suchenergebnis.first()), u"Muster xy 01.01.1970 "_s);
    QCOMPARE(coding::splitGuestLineExactly(found.suchenergebnis.first())->at(9), street);
}

void tst_GuestRegister::unreadableGuestsAreCountedPerFile()
{
    const QByteArray good = storedGuest(u"Muster"_s, u"Ring"_s, u"01.02.2020;g1;0"_s);
    const QByteArray broken = good.left(good.lastIndexOf("---"));
    // A last line that is no whole record would be a cut transfer: the good guest comes last.
    m_server->setReply(Prefix + "data/g1.ini", broken + "\r\n" + broken + "\r\n" + good + "\r\n");
    m_server->setReply(Prefix + "data/g2.ini", broken + "\r\n" + good + "\r\n");
    GuestRegister reg = makeRegister();
    const guestregister::LoadResult r = reg.LoadGuestTable0(u"g1"_s);
    QCOMPARE(r.guests, 2 + 3);
    QCOMPARE(guestregister::unreadableNotice(r),
             u"3 Gästedatensätze beschädigt (Datei g1: 2, g2: 1)"_s);
}

void tst_GuestRegister::storedRecordShape_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("shape");
    const QByteArray good = fixtureFile(u"data/g1.ini"_s).split('\n').first().trimmed();
    QTest::newRow("fixture line") << good << true;
    QTest::newRow("sixteen single codes")
        << QByteArray("1---2---3---4---5---6---7---8---9---10---11---12---13---14---15---255")
        << true;
    QTest::newRow("fifteen groups")
        << QByteArray("1---2---3---4---5---6---7---8---9---10---11---12---13---14---15") << false;
    QTest::newRow("seventeen groups")
        << QByteArray("1---2---3---4---5---6---7---8---9---10---11---12---13---14---15---16---17")
        << false;
    QTest::newRow("code above 255")
        << QByteArray("1---2---3---4---5---6---7---8---9---10---11---12---13---14---15---256")
        << false;
    QTest::newRow("four dashes")
        << QByteArray("1---2---3---4---5---6---7---8---9---10---11---12---13---14---15----16")
        << false;
    QTest::newRow("two dashes")
        << QByteArray("1---2---3---4---5---6---7---8---9---10---11---12---13---14---15--16")
        << false;
    QTest::newRow("trailing dash") << good + '-' << false;
    QTest::newRow("letter") << QByteArray(good).replace('1', 'l') << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void tst_GuestRegister::storedRecordShape()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, shape);
    QCOMPARE(guestregister::isStoredRecordShape(line), shape);
}

void tst_GuestRegister::serverDownWithoutLocalCopy()
{
    qputenv("TARVELO_SERVER",
            "http://127.0.0.1:" + QByteArray::number(testsupport::LoopbackServer::refusedPort()));
    m_root->writeFile(u"data/g2.ini"_s, fixtureFile(u"data/g2.ini"_s));
    GuestRegister reg = makeRegister();
    const guestregister::LoadResult r = reg.LoadGuestTable0(u"g1"_s);
    QVERIFY(!r.complete);
    QCOMPARE(r.missing, QStringList{u"g1"_s});
    QCOMPARE(r.fromLocalCopy, QStringList{u"g2"_s});
    QCOMPARE(reg.spielerdata(0).size(), 2);
    QCOMPARE(m_root->readFile(u"data/g2.ini"_s), fixtureFile(u"data/g2.ini"_s));
    QVERIFY(!QFile::exists(m_root->file(u"data/g1.ini"_s)));
}

void tst_GuestRegister::stampMovedSinceTheLoad_data()
{
    QTest::addColumn<QByteArray>("atLoad"); // g1's stamp when the station loaded it
    QTest::addColumn<int>("statusAtLoad");
    QTest::addColumn<QByteArray>("atCheck");
    QTest::addColumn<bool>("reload");
    // The station last loaded at 01.03.2024 10:00:00 by its own clock.
    QTest::newRow("moved, yet behind the load time: a slower clock set it")
        << "01.01.2020 00:00:00"_ba << 200 << "01.03.2024 09:00:00"_ba << true;
    QTest::newRow("moved back") << "01.03.2024 09:00:00"_ba << 200 << "01.01.2020 00:00:00"_ba
                                << true;
    QTest::newRow("unchanged") << "01.03.2024 09:00:00"_ba << 200 << "01.03.2024 09:00:00"_ba
                               << false;
    QTest::newRow("no stamp at the load: the clocks decide")
        << "01.01.2020 00:00:00"_ba << 404 << "01.03.2024 09:00:00"_ba << false;
}

void tst_GuestRegister::stampMovedSinceTheLoad()
{
    QFETCH(QByteArray, atLoad);
    QFETCH(int, statusAtLoad);
    QFETCH(QByteArray, atCheck);
    QFETCH(bool, reload);
    m_server->setReply(Prefix + "timestamp/g1.ini", atLoad, statusAtLoad);
    m_server->setReply(Prefix + "timestamp/g2.ini", "01.01.2020 00:00:00"_ba);
    GuestRegister reg = makeRegister();
    QCOMPARE(reg.LoadGuestTable0(u"g1"_s).guests, 5);
    platform::writeIni(m_root->file(u"cl.ini"_s), u"temp"_s, u"timestamp"_s,
                       u"01.03.2024 10:00:00"_s);
    m_server->setReply(Prefix + "timestamp/g1.ini", atCheck);
    m_server->setReply(Prefix + "data/g1.ini", fixtureFile(u"data/g3.ini"_s));
    m_server->clearRequests();

    const guestregister::CheckResult r = reg.CheckServerForNewData();
    QCOMPARE(r.reloaded, reload);
    QCOMPARE(reg.spielerdata(0).size(), reload ? 4 : 5);
    if (!reload)
        return;
    // After the reload the stamp counts as seen: the next check fetches nothing.
    m_server->clearRequests();
    QVERIFY(!reg.CheckServerForNewData().reloaded);
    QCOMPARE(dataRequests(), 0);
}

// Another group's file changed after this station last saw its stamp, stamped by a clock behind
// this station's: the moved stamp brings the file all the same, once.
void tst_GuestRegister::otherGroupsStampMovedBehindTheCopy()
{
    const QByteArray g3Path = Prefix + "data/g3.ini";
    const QByteArray stampPath = Prefix + "timestamp/g3.ini";
    GuestRegister reg = makeRegister();
    QCOMPARE(reg.LoadGuestTable1(u"g3"_s).guests, 2); // the copy is taken at 12:00
    // The stamp moved back, far behind the copy's time: it moved all the same.
    m_server->setReply(stampPath, "01.01.2020 00:00:00"_ba);
    reg.clearTable(1);
    QCOMPARE(reg.LoadGuestTable1(u"g3"_s).guests, 2);
    QCOMPARE(m_server->requestsTo(g3Path).size(), 2);
    m_server->setReply(g3Path, fixtureFile(u"data/g2.ini"_s));
    QCOMPARE(reg.LoadGuestTable1(u"g3"_s).guests, 2); // the copy answers: the stamp stands
    QCOMPARE(m_server->requestsTo(g3Path).size(), 2);

    m_server->setReply(g3Path, fixtureFile(u"data/g1.ini"_s));
    m_server->setReply(stampPath, "02.03.2024 11:00:00"_ba);
    QCOMPARE(reg.LoadGuestTable1(u"g3"_s).guests, 3);
    QCOMPARE(m_server->requestsTo(g3Path).size(), 3);
    QCOMPARE(reg.LoadGuestTable1(u"g3"_s).guests, 3);
    QCOMPARE(m_server->requestsTo(g3Path).size(), 3);
}

void tst_GuestRegister::timeStamp_data()
{
    QTest::addColumn<QByteArray>("serverStamp");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("reload");
    // The station last loaded at 01.03.2024 10:00:00.
    QTest::newRow("one second later") << "01.03.2024 10:00:01"_ba << 200 << true;
    QTest::newRow("blanks as %20") << "01.03.2024%2010:00:01\r\n"_ba << 200 << true;
    QTest::newRow("a day later, no time") << "02.03.2024"_ba << 200 << true;
    QTest::newRow("equal") << "01.03.2024 10:00:00"_ba << 200 << false;
    QTest::newRow("older") << "28.02.2024 23:59:59"_ba << 200 << false;
    QTest::newRow("error page") << "<html>01.03.2025 10:00:00</html>"_ba << 200 << false;
    QTest::newRow("not a date") << "morgen"_ba << 200 << false;
    QTest::newRow("404") << "01.03.2025 10:00:00"_ba << 404 << false;
}

void tst_GuestRegister::timeStamp()
{
    QFETCH(QByteArray, serverStamp);
    QFETCH(int, status);
    QFETCH(bool, reload);
    // The server named no stamp for g1 when its copy was fetched: the station's load time
    // decides.
    m_server->setReply(Prefix + "timestamp/g1.ini", "Not Found"_ba, 404);
    m_server->setReply(Prefix + "timestamp/g2.ini", "01.01.2020 00:00:00"_ba);
    GuestRegister reg = makeRegister();
    QCOMPARE(reg.LoadGuestTable0(u"g1"_s).guests, 5);
    platform::writeIni(m_root->file(u"cl.ini"_s), u"temp"_s, u"timestamp"_s,
                       u"01.03.2024 10:00:00"_s);
    m_server->setReply(Prefix + "timestamp/g1.ini", serverStamp, status);
    // The server now holds g3's guests under g1: a reload shows them.
    m_server->setReply(Prefix + "data/g1.ini", fixtureFile(u"data/g3.ini"_s));
    m_server->clearRequests();

    const guestregister::CheckResult r = reg.CheckServerForNewData();
    QVERIFY(r.asked);
    QCOMPARE(r.reloaded, reload);
    QVERIFY(!r.reloadFailed);
    // Each stamp is asked once; only the newer file is fetched, g2 whose stamp stayed is not.
    QCOMPARE(m_server->requestsTo(Prefix + "timestamp/g1.ini").size(), 1);
    QCOMPARE(m_server->requestsTo(Prefix + "timestamp/g2.ini").size(), 1);
    QCOMPARE(dataRequests(), reload ? 1 : 0);
    QCOMPARE(reg.spielerdata(0).size(), reload ? 4 : 5);
    QCOMPARE(stamp(), reload ? u"02.03.2024 12:00:00"_s : u"01.03.2024 10:00:00"_s);
    QStringList expected{guestregister::WaitMessage.toString()};
    if (reload)
        expected << guestregister::ReloadMessage.toString();
    QCOMPARE(m_messages, expected);
    if (!reload)
        return;
    // The copy now has the stamp it was fetched at: however far the stamp is ahead of this
    // station's clock, it brings no second download while it stands.
    m_server->clearRequests();
    QVERIFY(!reg.CheckServerForNewData().reloaded);
    QCOMPARE(dataRequests(), 0);
}

void tst_GuestRegister::storedStamp_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("reload");
    // The server's files are stamped 01.03.2024 10:00:00; the clock reads 02.03.2024 12:00:00.
    QTest::newRow("missing key reads as now") << QString() << false;
    QTest::newRow("unreadable says nothing about the last load") << u"kaputt"_s << true;
    QTest::newRow("after a save") << guestregister::ForceReloadStamp.toString() << true;
}

void tst_GuestRegister::storedStamp()
{
    QFETCH(QString, stored);
    QFETCH(bool, reload);
    if (!stored.isNull())
        platform::writeIni(m_root->file(u"cl.ini"_s), u"temp"_s, u"timestamp"_s, stored);
    GuestRegister reg = makeRegister();
    const guestregister::CheckResult r = reg.CheckServerForNewData();
    QCOMPARE(r.reloaded, reload);
    QCOMPARE(reg.spielerdata(0).size(), reload ? 5 : 0);
}

void tst_GuestRegister::twoNewerFilesReloadOnce()
{
    // Both files are newer than the last load; after the reload (stamped 02.03.2024 12:00) the
    // second compares against the reload's time and starts no second reload.
    GuestRegister reg = makeRegister();
    platform::writeIni(m_root->file(u"cl.ini"_s), u"temp"_s, u"timestamp"_s,
                       u"01.03.2024 09:00:00"_s);
    m_server->clearRequests();
    const guestregister::CheckResult r = reg.CheckServerForNewData();
    QVERIFY(r.reloaded);
    QCOMPARE(dataRequests(), 2);
    QCOMPARE(reg.spielerdata(0).size(), 5);
}

// Both files moved on the server; g2 cannot be had. The new table takes g1 as it came and g2 from
// its copy, which is named as older than the server's; every later check fetches g2 alone, until
// it comes.
void tst_GuestRegister::reloadWithFailingFileTakesWhatArrived()
{
    GuestRegister reg = makeRegister();
    QCOMPARE(reg.LoadGuestTable0(u"g1"_s).guests, 5);
    const QString g2Guest = reg.spielerdata(0).at(3);
    m_server->setReply(Prefix + "timestamp/g1.ini", "02.03.2024 11:00:00"_ba);
    m_server->setReply(Prefix + "timestamp/g2.ini", "02.03.2024 11:00:00"_ba);
    m_server->setReply(Prefix + "data/g1.ini", fixtureFile(u"data/g3.ini"_s));
    m_server->setReply(Prefix + "data/g2.ini", "<html>Wartung</html>"_ba, 503);
    const QDateTime g2Copy = QFileInfo(m_root->file(u"data/g2.ini"_s)).lastModified();
    (*m_clock)->advanceSeconds(300);

    guestregister::CheckResult r = reg.CheckServerForNewData();
    QVERIFY(r.reloaded);
    QVERIFY(r.reloadFailed);
    QCOMPARE(reg.spielerdata(0).size(), 2 + 2);
    QVERIFY(reg.spielerdata(0).contains(g2Guest));
    QCOMPARE(guestregister::GuestSearch(&reg).SearchGuests(0, u"Müller"_s).size(), 0);
    const guestregister::StaleCopies stale{{u"g2"_s, g2Copy}};
    QCOMPARE(reg.table0Stale(), stale);
    QVERIFY(reg.table0Unavailable().isEmpty());
    QCOMPARE(stamp(), u"02.03.2024 12:00:00"_s); // the load before: g2 is still due
    QCOMPARE(m_root->readFile(u"data/g2.ini"_s), fixtureFile(u"data/g2.ini"_s));

    for (int check = 0; check < 3; ++check) {
        m_server->clearRequests();
        r = reg.CheckServerForNewData();
        QVERIFY(r.reloadFailed && !r.reloaded);
        QCOMPARE(m_server->requestsTo(Prefix + "data/g1.ini").size(), 0);
        QCOMPARE(m_server->requestsTo(Prefix + "data/g2.ini").size(), 1);
        QCOMPARE(reg.spielerdata(0).size(), 2 + 2);
    }

    m_server->setReply(Prefix + "data/g2.ini", fixtureFile(u"data/g1.ini"_s));
    r = reg.CheckServerForNewData();
    QVERIFY(r.reloaded && !r.reloadFailed);
    QCOMPARE(reg.spielerdata(0).size(), 2 + 3);
    QVERIFY(reg.table0Stale().isEmpty());
    QCOMPARE(stamp(), u"02.03.2024 12:05:00"_s);
    m_server->clearRequests();
    QVERIFY(!reg.CheckServerForNewData().reloaded);
    QCOMPARE(dataRequests(), 0);
}

void tst_GuestRegister::copyOfUnknownAgeWhoseFetchFailsIsNamed_data()
{
    QTest::addColumn<bool>("atCheck"); // else at the start's load
    QTest::newRow("at the load") << false;
    QTest::newRow("at a check") << true;
}

// A copy of an own file without the stamp it was fetched at is of unknown age: the clocks call
// for the server's file, and where that cannot be had the copy answers named as older than the
// server's data; once the file comes the word goes.
void tst_GuestRegister::copyOfUnknownAgeWhoseFetchFailsIsNamed()
{
    QFETCH(bool, atCheck);
    GuestRegister reg = makeRegister();
    if (atCheck) {
        // The server named no stamp for g1 when its copy was fetched.
        m_server->setReply(Prefix + "timestamp/g1.ini", "Not Found"_ba, 404);
        QCOMPARE(reg.LoadGuestTable0(u"g1"_s).guests, 5);
        platform::writeIni(m_root->file(u"cl.ini"_s), u"temp"_s, u"timestamp"_s,
                           u"01.03.2024 09:00:00"_s);
        m_server->setReply(Prefix + "timestamp/g1.ini", "01.03.2024 10:00:00"_ba);
    } else {
        m_root->writeFile(u"data/g1.ini"_s, fixtureFile(u"data/g1.ini"_s));
    }
    QVERIFY(!QFile::exists(m_root->file(u"data/g1.stamp"_s)));
    m_server->setReply(Prefix + "data/g1.ini", "<html>Wartung</html>"_ba, 503);
    const guestregister::StaleCopies stale{
        {u"g1"_s, QFileInfo(m_root->file(u"data/g1.ini"_s)).lastModified(),
         guestregister::StaleCopy::Cause::Newer}};
    (*m_clock)->advanceSeconds(300);

    if (atCheck) {
        const guestregister::CheckResult r = reg.CheckServerForNewData();
        QVERIFY(r.reloadFailed && !r.reloaded);
    } else {
        const guestregister::LoadResult r = reg.LoadGuestTable0(u"g1"_s);
        QVERIFY(!r.complete);
        QCOMPARE(r.fromLocalCopy, QStringList{u"g1"_s});
        QCOMPARE(r.stale, stale);
    }
    QCOMPARE(reg.spielerdata(0).size(), 5);
    QCOMPARE(reg.table0Stale(), stale);
    QCOMPARE(m_root->readFile(u"data/g1.ini"_s), fixtureFile(u"data/g1.ini"_s));

    m_server->setReply(Prefix + "data/g1.ini", fixtureFile(u"data/g3.ini"_s));
    const guestregister::CheckResult r = reg.CheckServerForNewData();
    QVERIFY(r.reloaded && !r.reloadFailed);
    QCOMPARE(reg.spielerdata(0).size(), 2 + 2);
    QVERIFY(reg.table0Stale().isEmpty());
    QCOMPARE(m_root->readFile(u"data/g1.stamp"_s), "01.03.2024 10:00:00\r\n"_ba);
}

// The reload's new table shares the text of the lines that stayed; the old table goes back to
// the system on a thread of its own, while the caller's events go on.
void tst_GuestRegister::reloadSharesLinesAndReleasesTheOldTableAside()
{
    GuestRegister reg = makeRegister();
    QCOMPARE(reg.LoadGuestTable0(u"g1"_s).guests, 5);
    const QString stays = reg.spielerdata(0).at(0);
    const QString goes = reg.spielerdata(0).at(3); // of g2, which the server replaces
    QVERIFY(!goes.isDetached());
    m_server->setReply(Prefix + "data/g2.ini", fixtureFile(u"data/g3.ini"_s));

    // The release thread is busy with another release until the gate opens.
    const auto gate = std::make_shared<QSemaphore>();
    const auto open = qScopeGuard([gate] { gate->release(); });
    guestregister::releaseAside([gate] { gate->acquire(); });
    int beats = 0;
    QTimer heartbeat;
    connect(&heartbeat, &QTimer::timeout, &heartbeat, [&beats] { ++beats; });
    heartbeat.start(5);

    GuestRegister::FreshTable fresh = reg.loadTable0Aside(reg.spielerdata(0));
    QVERIFY(fresh.load.complete);
    reg.adoptTable0(std::move(fresh));
    fresh = {};
    QCOMPARE(reg.spielerdata(0).size(), 5);
    QCOMPARE(reg.spielerdata(0).at(0), FirstGuestG1);
    QVERIFY(reg.spielerdata(0).at(0).isSharedWith(stays));
    QVERIFY(!reg.spielerdata(0).contains(goes));
    // The new table answers and the events go on while the old one waits for its release.
    QCOMPARE(guestregister::GuestSearch(&reg).SearchGuests(0, u"Müller"_s).size(), 1);
    QTRY_VERIFY(beats >= 5);
    QVERIFY(!goes.isDetached());
    gate->release();
    QTRY_VERIFY(goes.isDetached());
}

void tst_GuestRegister::reloadInPlaceKeepsTheTextOfLinesThatStayed_data()
{
    QTest::addColumn<bool>("byCheck"); // else fetched and taken as the background reload does
    QTest::newRow("background reload") << false;
    QTest::newRow("check after a save") << true;
}

// The reload that builds the new table in the old one's place keeps the text of the lines that
// stayed, so that a hit list still showing the old table's lines holds no second copy of them.
void tst_GuestRegister::reloadInPlaceKeepsTheTextOfLinesThatStayed()
{
    QFETCH(bool, byCheck);
    GuestRegister reg = makeRegister();
    QCOMPARE(reg.LoadGuestTable0(u"g1"_s).guests, 5);
    // Every guest listed, as the window keeps a hit list.
    const guestregister::HitLines shown(reg.spielerdata(0), {0, 1, 2, 3, 4});
    const QString goes = reg.spielerdata(0).at(3); // of g2, which the server replaces
    m_server->setReply(Prefix + "data/g2.ini", fixtureFile(u"data/g3.ini"_s));

    if (byCheck) {
        QVERIFY(reg.forceReload());
        const guestregister::CheckResult r = reg.CheckServerForNewData();
        QVERIFY(r.reloaded && !r.reloadFailed);
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join(u'\n')));
        QVERIFY(reg.table0Stale().isEmpty());
    } else {
        GuestRegister::FetchedFiles fetched = reg.fetchTable0Aside();
        QVERIFY(fetched.load.complete);
        QVERIFY(reg.takeFetchedTable0(std::move(fetched)).complete);
    }
    QCOMPARE(reg.spielerdata(0).size(), 5);
    QCOMPARE(reg.spielerdata(0).at(0), FirstGuestG1);
    for (int row = 0; row < 3; ++row) // g1's guests, as they were
        QVERIFY(reg.spielerdata(0).at(row).isSharedWith(shown.at(row)));
    QVERIFY(!reg.spielerdata(0).contains(goes));
    QCOMPARE(guestregister::GuestSearch(&reg).SearchGuests(0, u"Müller"_s).size(), 1);
}

void tst_GuestRegister::offlineAsksNothing()
{
    m_root->writeFile(u"data/g1.ini"_s, fixtureFile(u"data/g1.ini"_s));
    GuestRegister reg = makeRegister(true);
    reg.LoadGuestTable0(u"g1"_s);
    platform::writeIni(m_root->file(u"cl.ini"_s), u"temp"_s, u"timestamp"_s,
                       u"01.01.2013 01:00:00"_s);
    const guestregister::CheckResult r = reg.CheckServerForNewData();
    QVERIFY(!r.asked && !r.reloaded);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(!reg.DownloadDataFile(u"g1"_s).ok);
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(reg.spielerdata(0).size(), 3);
}

void tst_GuestRegister::malformedLinesAreCounted()
{
    const QList<QByteArray> good = fixtureFile(u"data/g2.ini"_s).split('\n');
    const QByteArray first = good[0].trimmed();
    const QByteArray second = good[1].trimmed();
    QByteArray groups15 = first.left(first.lastIndexOf("---"));
    QByteArray file;
    file += first + "\r\n";
    file += "\r\n";                                                              // empty line
    file += groups15 + "\r\n";                                                   // 15 groups
    file += first + "---" + "49-50" + "\r\n";                                    // 17 groups
    file += QByteArray(first).replace("-5", "-x") + "\r\n";                      // not a number
    file += QByteArray(first).replace("-5", "-5000000000000000000000") + "\r\n"; // huge
    file += "12-34-56\r\n";                      // 10 characters: dropped
    file += "<br>" + first + "\r\n";             // error page markup
    file += "File Not Found - bitte melden\r\n"; // "File Not"
    file += "Keine Daten fuer diese Gruppe\r\n"; // no digit: no guest record at all
    file += second + "\r\n";
    m_server->setReply(Prefix + "data/g2.ini", file);

    GuestRegister reg = makeRegister();
    const guestregister::LoadResult r = reg.LoadGuestTable0(u"g1"_s);
    // The four damaged records are read on as far as they go.
    QCOMPARE(r.guests, 3 + 2 + 4);
    QCOMPARE(r.damagedLines, 4);
    QCOMPARE(r.malformedLines, 1);
    QCOMPARE(r.skippedLines, 5);
    QCOMPARE(r.errors.size(), 5);
    QVERIFY(r.errors[0].startsWith(u"g2: 15 statt 16 Felder"_s));
    QVERIFY(r.complete);
    QCOMPARE(
        guestregister::unreadableNotice(r),
        u"1 Gästedatensatz nicht lesbar (Datei g2); 4 Gästedatensätze beschädigt (Datei g2)"_s);
}

void tst_GuestRegister::readFilesRules()
{
    m_root->writeFile(u"clientdata.ini"_s,
                      "1234567890\r\n12345678901\nA%20B%20C-1234\r\n<p>123456789012</p>\r\n\r\n"
                      "last line without end"_ba);
    GuestRegister reg = makeRegister();
    const guestregister::ReadResult r = reg.Read_Files();
    QVERIFY(r.opened);
    QCOMPARE(reg.List1(),
             (QList<QByteArray>{"12345678901", "A B C-1234", "last line without end"}));
    QCOMPARE(r.kept, 3);
    QCOMPARE(r.dropped, 3);
    QCOMPARE(r.emptyLines, 1);
    QCOMPARE(stamp(), u"02.03.2024 12:00:00"_s);

    QFile::remove(m_root->file(u"clientdata.ini"_s));
    platform::writeIni(m_root->file(u"cl.ini"_s), u"temp"_s, u"timestamp"_s, u"x"_s);
    QVERIFY(!reg.Read_Files().opened);
    QVERIFY(reg.List1().isEmpty());
    QCOMPARE(stamp(), u"x"_s);
}

void tst_GuestRegister::loaderReadsAsReadFilesInAnyPieces_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("piece"); // bytes per piece, 0: all at once

    const QByteArray g1 = fixtureFile(u"data/g1.ini"_s);
    const QByteArray first = g1.left(g1.indexOf('\r'));
    QByteArray mixed = "\r\n" + g1 + "\n\n";
    mixed += "1234567890\r\n12345678901\nA%20B%20C-1234\r\n<p>123456789012</p>\r\n";
    mixed += "File%20Not%20Found%20hier\r\n";               // "File Not" once "%20" is a blank
    mixed += "%20" + first + "%20\r\n";                     // blanks around: still a guest
    mixed += QByteArray(first).replace("---", "--") + '\n'; // malformed
    mixed += "  " + first + "\t\r\r\n";                     // blanks and a stray CR
    // Fields that would merge with a separator of the guest line.
    for (const QString &field :
         {u"-Anna"_s, u"Anna-"_s, u"An---na"_s, u"--"_s, u"-"_s, u"An--na"_s, u"A-n-n-a"_s}) {
        coding::RecordFields fields;
        fields[1] = u"Berg"_s;
        fields[2] = field;
        coding::EncodeRecordFields(fields);
        mixed += coding::buildStoredRecordLine(fields, u"TV3-1001"_s).line + "\r\n";
    }
    mixed += first; // no line end
    for (const int piece : {0, 1, 2, 7, 64, 1000}) {
        QTest::addRow("fixture, pieces of %d", piece) << g1 << piece;
        QTest::addRow("mixed, pieces of %d", piece) << mixed << piece;
    }
    // Many guests whose fields are made of dashes, blanks and letters: which of them merge
    // with a separator is decided alike both ways.
    QRandomGenerator random(1717);
    QByteArray dashes;
    for (int n = 0; n < 3000; ++n) {
        coding::RecordFields fields;
        fields[1] = u"Berg"_s;
        for (int f = 2; f <= 3; ++f) {
            const int length = random.bounded(6);
            for (int i = 0; i < length; ++i)
                fields[f] += u"--a 1"_s.at(random.bounded(5));
        }
        coding::EncodeRecordFields(fields);
        dashes += coding::buildStoredRecordLine(fields, u"TV3-1001"_s).line + "\r\n";
    }
    QTest::newRow("dash fields") << dashes << 4096;
    QTest::newRow("empty file") << QByteArray() << 0;
    QTest::newRow("only line ends") << "\n\r\n\n"_ba << 1;
}

void tst_GuestRegister::loaderReadsAsReadFilesInAnyPieces()
{
    QFETCH(QByteArray, content);
    QFETCH(int, piece);
    // The old way: the file into List1, then the guest lines from List1.
    m_root->writeFile(u"clientdata.ini"_s, content);
    GuestRegister reg = makeRegister();
    const guestregister::ReadResult read = reg.Read_Files(false);
    const guestregister::BuildResult built = reg.BuildGuestList(1);

    guestregister::GuestSearchIndex index;
    guestregister::GuestFileLoader loader(u"TV3-1001"_s, &index);
    loader.expect(content.size());
    for (qsizetype at = 0; at<content.size(); at += piece> 0 ? piece : content.size())
        loader.feed(QByteArrayView(content).sliced(at).first(
            std::min<qsizetype>(piece > 0 ? piece : content.size(), content.size() - at)));
    loader.finish();

    QCOMPARE(index.lines(), reg.spielerdata(1));
    QCOMPARE(loader.read().kept, read.kept);
    QCOMPARE(loader.read().dropped, read.dropped);
    QCOMPARE(loader.read().emptyLines, read.emptyLines);
    QCOMPARE(loader.built().added, built.added);
    QCOMPARE(loader.built().fileNotLines, built.fileNotLines);
    QCOMPARE(loader.built().malformed, built.malformed);
    QCOMPARE(loader.built().malformedReasons, built.malformedReasons);
    // Fields that merge with a separator are taken as written all the same.
    if (qstrcmp(QTest::currentDataTag(), "dash fields") == 0)
        QCOMPARE(built.added, 3000);
    // What the loader built is searchable as it stands.
    QCOMPARE(index.find(u"müller"_s), guestregister::searchGuestTable(index.lines(), u"müller"_s));
}

void tst_GuestRegister::loadedTableComesFoldedWithoutRawLines_data()
{
    QTest::addColumn<bool>("offline");
    QTest::newRow("online") << false;
    QTest::newRow("offline") << true;
}

void tst_GuestRegister::loadedTableComesFoldedWithoutRawLines()
{
    QFETCH(bool, offline);
    m_root->writeFile(u"data/g1.ini"_s, fixtureFile(u"data/g1.ini"_s));
    m_root->writeFile(u"data/g3.ini"_s, fixtureFile(u"data/g3.ini"_s));
    m_root->writeFile(u"clientdata.ini"_s, fixtureFile(u"data/g3.ini"_s));
    GuestRegister reg = makeRegister(offline);
    QCOMPARE(reg.Read_Files(false).kept, 2);
    QVERIFY(!reg.List1().isEmpty());

    reg.LoadGuestTable0(u"g1"_s);
    QCOMPARE(reg.spielerdata(0).size(), offline ? 3 : 5);
    // The table is the search index's own list, folded as it was loaded: the first search has
    // nothing to fold. The file's raw lines are gone.
    QCOMPARE(&reg.spielerdata(0), &reg.searchIndex(0).lines());
    QCOMPARE(reg.searchIndex(0).find(u"hans müller"_s), QList<int>{0});
    QVERIFY(reg.List1().isEmpty());
    reg.LoadGuestTable1(u"g3"_s);
    QCOMPARE(&reg.spielerdata(1), &reg.searchIndex(1).lines());
    QCOMPARE(reg.searchIndex(1).find(u"berg anna"_s), QList<int>{1});
    // A guest saved at the station is folded as it is added.
    reg.appendGuestLine(0, reg.spielerdata(1).at(1));
    QCOMPARE(reg.searchIndex(0).find(u"berg anna"_s), QList<int>{offline ? 3 : 5});
    // Emptied, the table finds nothing.
    reg.clearTable(1);
    QVERIFY(reg.spielerdata(1).isEmpty());
    QVERIFY(reg.searchIndex(1).find(u"berg anna"_s).isEmpty());
}

void tst_GuestRegister::onDemandTableLeavesStampAlone()
{
    GuestRegister reg = makeRegister();
    reg.LoadGuestTable0(u"g1"_s);
    platform::writeIni(m_root->file(u"cl.ini"_s), u"temp"_s, u"timestamp"_s,
                       u"01.03.2024 09:00:00"_s);
    const guestregister::LoadResult r = reg.LoadGuestTable1(u"g3"_s);
    QVERIFY(r.complete);
    QCOMPARE(reg.spielerdata(1).size(), 2);
    QVERIFY(reg.spielerdata(1)[1].startsWith(u"ABBGAAxy01021990KL23KLWG---BERG---ANNA---"_s));
    QCOMPARE(reg.spielerdata(0).size(), 5);
    QCOMPARE(stamp(), u"01.03.2024 09:00:00"_s);
    // A second file replaces the first in table 1.
    QCOMPARE(reg.LoadGuestTable1(u"g2"_s).guests, 2);
    QVERIFY(reg.spielerdata(1)[0].startsWith(u"TNNnTnxy"_s));
}

void tst_GuestRegister::dataFileName_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::newRow("three fields") << u"1---g1---Gruppe 1"_s << u"g1"_s;
    QTest::newRow("two fields") << u"x---kunde_7"_s << u"kunde_7"_s;
    QTest::newRow("one field") << u"g1"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_GuestRegister::dataFileName()
{
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QCOMPARE(guestregister::dataFileName(entry), name);
}

void tst_GuestRegister::parseStamp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("time");
    const QDate d(2024, 3, 1);
    QTest::newRow("station format") << u"01.03.2024 10:00:05"_s << QDateTime(d, QTime(10, 0, 5));
    QTest::newRow("short numbers") << u"1.3.2024 9:07"_s << QDateTime(d, QTime(9, 7));
    QTest::newRow("date only") << u"01.03.2024"_s << QDateTime(d, QTime(0, 0));
    QTest::newRow("ISO") << u"2024-03-01T10:00:05"_s << QDateTime(d, QTime(10, 0, 5));
    QTest::newRow("blanks around")
        << u"  01.03.2024 10:00:05\r\n"_s << QDateTime(d, QTime(10, 0, 5));
    QTest::newRow("no such day") << u"31.02.2024 10:00:00"_s << QDateTime();
    QTest::newRow("text") << u"gestern"_s << QDateTime();
    QTest::newRow("empty") << QString() << QDateTime();
}

void tst_GuestRegister::parseStamp()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, time);
    const std::optional<QDateTime> parsed = guestregister::parseStamp(text);
    QCOMPARE(parsed.has_value(), time.isValid());
    if (parsed)
        QCOMPARE(*parsed, time);
}

QTEST_GUILESS_MAIN(tst_GuestRegister)
#include "tst_guestregister.moc"
