/*
 * Tests for the main window's start through sign-in: offline start from local copies, online
 * download of guest files and the branch settings file from a loopback server, refusal of unusable
 * downloads, decoding of settings values, the exclusion register's page map and site, the start
 * delay countdown, entrance lines, display ports, pager, fingerprint files, a settings round trip,
 * defaults, and the restored last five guests. The station fixture supplies the temporary root,
 * the scripted server and the sign-in helpers. init installs fake scanner and port devices before
 * each test, and cleanup removes them again. Each test writes files and server replies, then signs
 * in and checks named child widgets of the main window.
 */
#include "app/ProgramEnd.h"
#include "app/SettingsPage.h"
#include "app/StationNotices.h"
#include "app/cMain.h"
#include "app/start.h"
#include "coding/RecordCoding.h"
#include "coding/Scrambling.h"
#include "coding/StoredRecord.h"
#include "platform/Cp1252.h"
#include "devices/EntranceDevices.h"
#include "exclusion/OASISWeb.h"
#include "platform/Registry.h"
#include "register/GuestRegister.h"
#include "tests/app/StationFixture.h"
#include "tests/support/BrowserTestMain.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RegisterSite.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Fingerprint scanner device for the tests: init hands back whatever serials the test put in
// `serials` and leaves the error text untouched, so a test decides which scanners the station
// sees.
class FakeScanners : public devices::FingerprintScanners {
public:
    QStringList init(QString *) override { return serials; }
    void uninit() override {}
    QStringList serials;
};

// A pager that is plugged in and records the calls.
class RecordingPager : public devices::PagerDevice {
public:
    // `found` defaults to true, so the pager counts as plugged in unless a test clears it.
    bool open() override { return found; }
    // Each call only appends the slot number and reports success, so a test can check which call
    // button reached the device.
    bool call(int slot, QString *) override
    {
        calls.append(slot);
        return true;
    }
    bool found = true;
    QList<int> calls;
};

// Display port device for the tests: a COM port opens only if it is listed in `free` and not yet
// in `taken`, so each port is handed to at most one display; every attempt is logged in `tried`.
class FreePorts : public devices::DisplayPorts {
public:
    bool open(int display, int comPort) override
    {
        tried.append({display, comPort});
        // Example: with free {3, 5}, the first open of port 3 succeeds and adds 3 to taken; any
        // later open of port 3 fails, as does any open of port 4.
        if (!free.contains(comPort) || taken.contains(comPort))
            return false;
        taken.append(comPort);
        return true;
    }
    bool send(int, const QByteArray &) override { return true; }
    QList<int> free;
    QList<int> taken;
    QList<QPair<int, int>> tried;
};

// Builds a stored guest line for the fixture's station id, so the line belongs to the station that
// signs in.
QByteArray storedLine(const QString &surname, const QString &first, const QString &birth)
{
    return testsupport::storedGuestLine(surname, first, birth,
                                        apptest::StationFixture::stationId());
}

using testsupport::credential;
} // namespace

// The fixture is inherited protected, so its root, server, start window and sign-in helpers are
// reachable here without being part of the test class's public face.
class TestMainLoad : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void offlineStartUsesLocalCopiesAndMakesNoRequest();
    void unreadableGuestsAreNamedOnTheMessageLine();
    void onlineStartLoadsFilesAndBranchFile();
    void onlineServerDownKeepsLocalFallback();
    void branchFileErrorPageLeavesFilesUnchanged();
    void unusableBranchFileLeavesFilesUnchanged_data();
    void unusableBranchFileLeavesFilesUnchanged();
    void settingsValuesComeBackDecoded();
    void exclusionPageMap_data();
    void exclusionPageMap();
    void registerSiteMustBeAWebAddress();
    void startDelayCountdown_data();
    void startDelayCountdown();
    void entranceLinesAndScanners();
    void displayPortsTakeFreePortsInOrder();
    void fingerprintFilesListedAndCopied();
    void pagerFoundOffersTheCallButtons();
    void settingsRoundTripEveryKey();
    void defaultsWithoutClientsSection();
    void lastFiveAndSnapshotsRestored();
    void demoFolderStartsWithItsGuests();
    void missingCustomerFolderIsNamed();

private:
    // An offline station with two guests in data/10001.ini.
    void writeStationWithGuests(const QByteArray &branch);

    // Both fakes live as long as the test object and are registered by address in init, so the
    // same members serve every test function.
    FakeScanners m_scanners;
    FreePorts m_ports;
};

void TestMainLoad::init()
{
    // The station is set up before the fakes are registered, so every sign-in in a test already
    // finds them.
    setUpStation();
    // Clears serials so that scanners one test set are not seen by the next.
    m_scanners.serials.clear();
    devices::setFingerprintScanners(&m_scanners);
    // A fresh FreePorts empties free, taken and tried; the same address is then registered again.
    m_ports = FreePorts();
    devices::setDisplayPorts(&m_ports);
}

void TestMainLoad::cleanup()
{
    // After the teardown both device pointers are set to null, so the device layer no longer
    // refers to the fixture's members between tests.
    tearDownStation();
    devices::setFingerprintScanners(nullptr);
    devices::setDisplayPorts(nullptr);
}

void TestMainLoad::writeStationWithGuests(const QByteArray &branch)
{
    // The two guest lines are written with CRLF endings, one per line; the second guest has
    // non-ASCII letters in both names.
    writeOfflineStation(branch);
    m_root->writeFile(u"data/10001.ini"_s,
                      storedLine(u"Müller"_s, u"Jürgen"_s, u"12.03.1970"_s) + "\r\n"_ba +
                          storedLine(u"Şahin"_s, u"Ayşe"_s, u"01.01.1990"_s) + "\r\n"_ba);
}

void TestMainLoad::offlineStartUsesLocalCopiesAndMakesNoRequest()
{
    // The register settings name a site on loopback port 1; the empty request list checked below
    // shows that an offline start queries neither it nor the update server.
    writeStationWithGuests(branchFile("DE=2\r\nabj=3\r\nG1=0-17----\r\n"_ba,
                                      "OASIS=1\r\nOASISSite=http://127.0.0.1:1/\r\n"
                                      "OASISUser=1-2-3\r\nOASISpwd=1-2-3\r\nfset=1\r\n"_ba));
    cMain *main = signIn();
    QVERIFY(main);
    QVERIFY(main->isVisible());
    QVERIFY(m_server->requests().isEmpty());

    QCOMPARE(apptest::control<QLabel>(main, u"flic"_s)->text(), u"10001"_s);
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 2);
    // The loaded row starts with the initials and the birth date, followed by the surname and
    // first name between "---" separators.
    QVERIFY(main->guestRegister().spielerdata(0).at(0).startsWith(
        u"MJ12.03.1970---Müller---Jürgen---"_s));
    // The settings of the backup are in force.
    QCOMPARE(m_root->readFile(u"10001.ini"_s), m_root->readFile(u"data/10001c.ini"_s));
    // DE=2 selects index 2; abj=3 selects the entry whose text is "21", so index and shown text
    // differ for abj.
    QCOMPARE(apptest::setting<QComboBox>(main, u"DE"_s)->currentIndex(), 2);
    QCOMPARE(apptest::setting<QComboBox>(main, u"abj"_s)->currentText(), u"21"_s);
    // The G1 line makes entrance 1's button visible, while entrance 2, which has no line, keeps
    // its button hidden.
    QVERIFY(
        apptest::control<QPushButton>(main, u"PicZu"_s + QString::number(1))->isVisibleTo(main));
    QVERIFY(
        !apptest::control<QPushButton>(main, u"PicZu"_s + QString::number(2))->isVisibleTo(main));
    QVERIFY(
        !apptest::setting<QCheckBox>(main, u"OASISaktiv"_s)->isChecked()); // offline: never queried
    QVERIFY(!OASISWeb::instance()->isVisible());
    QVERIFY(apptest::setting<QPushButton>(main, u"overwsave"_s)->isEnabled());
    // The check screen is ready.
    QCOMPARE(apptest::control<QLineEdit>(main, u"suchfeld"_s)->text(),
             u"Bitte Suchtext eingeben."_s);
    QVERIFY(apptest::control<QLineEdit>(main, u"suchfeld"_s)->isEnabled());
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(), QString());
    // This test registers no pager device, so the label reports the pager as not found.
    QCOMPARE(apptest::control<QLabel>(main, u"Pager"_s)->text(), u"TARVELO-Pager nicht gefunden"_s);
    QCOMPARE(apptest::control<QLabel>(main, u"HalleName"_s)->text(), u"OFFLINE"_s);
}

void TestMainLoad::unreadableGuestsAreNamedOnTheMessageLine()
{
    writeOfflineStation(branchFile("DE=2\r\n"_ba, "fset=1\r\n"_ba));
    const QByteArray good = storedLine(u"Müller"_s, u"Jürgen"_s, u"12.03.1970"_s);
    // The cut line ends just before its last "---" separator, so it lacks its final field; the
    // file alternates cut and whole lines, four in all.
    const QByteArray cut = good.left(good.lastIndexOf("---"));
    m_root->writeFile(u"data/10001.ini"_s,
                      cut + "\r\n"_ba + good + "\r\n"_ba + cut + "\r\n"_ba + good + "\r\n"_ba);
    cMain *main = signIn();
    QVERIFY(main);
    // The cut lines are read on as far as they go, and named.
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 4);
    const QString notice = apptest::control<QLabel>(main, u"meldung2"_s)->text();
    QVERIFY2(notice.contains(u"2 Gästedatensätze beschädigt (Datei 10001)"_s), qPrintable(notice));
}

void TestMainLoad::onlineStartLoadsFilesAndBranchFile()
{
    // cl.ini names two files, A and B, under [flicstoload] and three under [flics]; only the first
    // two are downloaded, while the count label shows all three.
    m_root->writeFile(u"cl.ini"_s,
                      "[start]\r\nFL=10001\r\n[station]\r\nverz=kunde1\r\nhalle=Halle Mitte\r\n"
                      "[flicstoload]\r\n0=x---A---y\r\n1=x---B---y\r\n"
                      "[flics]\r\n0=x---A---y\r\n1=x---B---y\r\n2=x---C---y\r\n"_ba);
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    m_server->setReply("/tarvelo/DATA/kunde1/data/A.ini"_ba,
                       storedLine(u"Alpha"_s, u"Anna"_s, u"01.01.1980"_s) + "\r\n"_ba);
    m_server->setReply("/tarvelo/DATA/kunde1/data/B.ini"_ba,
                       storedLine(u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s) + "\r\n"_ba);
    m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba,
                       "[settings],wait=0,DE=1,[clients],fset=1"_ba);
    cMain *main = signIn();
    QVERIFY(main);

    QStringList paths;
    for (const auto &r : m_server->requests())
        paths.append(QString::fromLatin1(r.path));
    // The expected order: the version file first, then for each guest file its timestamp followed
    // by its data, and the branch file last.
    QCOMPARE(paths,
             QStringList(
                 {u"/tarvelo/update/filial_n.ini"_s, u"/tarvelo/DATA/kunde1/timestamp/A.ini"_s,
                  u"/tarvelo/DATA/kunde1/data/A.ini"_s, u"/tarvelo/DATA/kunde1/timestamp/B.ini"_s,
                  u"/tarvelo/DATA/kunde1/data/B.ini"_s, u"/tarvelo/DATA/kunde1/x10001.ini"_s}));
    const QStringList table = main->guestRegister().spielerdata(0);
    QCOMPARE(table.size(), 2);
    QVERIFY(table.at(0).contains(u"---Alpha---"_s));
    QVERIFY(table.at(1).contains(u"---Beta---"_s));
    // Loading the guest files must leave no clientdata.ini behind in the root.
    QVERIFY(!QFile::exists(m_root->file(u"clientdata.ini"_s)));
    // The saved file has each comma turned into "\r\r", with a single CRLF only at the end, and
    // the backup copy is identical to it.
    QCOMPARE(m_root->readFile(u"10001.ini"_s),
             "[settings]\r\rwait=0\r\rDE=1\r\r[clients]\r\rfset=1\r\n"_ba);
    QCOMPARE(m_root->readFile(u"data/10001c.ini"_s), m_root->readFile(u"10001.ini"_s));
    QCOMPARE(apptest::setting<QComboBox>(main, u"DE"_s)->currentIndex(), 1);
    QCOMPARE(apptest::control<QLabel>(main, u"HalleName"_s)->text(), u"Halle Mitte"_s);
    QCOMPARE(apptest::control<QLabel>(main, u"flicsanz"_s)->text(), u"3"_s);
}

void TestMainLoad::onlineServerDownKeepsLocalFallback()
{
    // A station with a local guest file and a backup branch file, but with the server pointed at a
    // port that refuses connections.
    m_root->writeFile(u"cl.ini"_s, "[start]\r\nFL=10001\r\n[station]\r\nverz=kunde1\r\n"
                                   "[flicstoload]\r\n0=x---10001---y\r\n"_ba);
    m_root->writeFile(u"data/10001.ini"_s,
                      storedLine(u"Müller"_s, u"Jürgen"_s, u"12.03.1970"_s) + "\r\n"_ba);
    const QByteArray backup = branchFile("DE=3\r\n"_ba, "OASIS=1\r\nfset=1\r\n"_ba);
    m_root->writeFile(u"data/10001c.ini"_s, backup);
    qputenv("TARVELO_SERVER",
            "http://127.0.0.1:" + QByteArray::number(testsupport::LoopbackServer::refusedPort()));
    cMain *main = signIn();
    QVERIFY(main);
    // The guests and the settings of the last good download are still there.
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 1);
    QCOMPARE(m_root->readFile(u"data/10001c.ini"_s), backup);
    // 10001.ini was never written before the sign-in; after it, it equals the backup, so the
    // failed download falls back to the copy.
    QCOMPARE(m_root->readFile(u"10001.ini"_s), backup);
    QCOMPARE(apptest::setting<QComboBox>(main, u"DE"_s)->currentIndex(), 3);
}

void TestMainLoad::branchFileErrorPageLeavesFilesUnchanged()
{
    m_root->writeFile(u"cl.ini"_s, "[start]\r\nFL=10001\r\n[station]\r\nverz=kunde1\r\n"_ba);
    const QByteArray good = branchFile("DE=0\r\n"_ba, QByteArray());
    m_root->writeFile(u"10001.ini"_s, good);
    m_root->writeFile(u"data/10001c.ini"_s, good);
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    // The error page arrives with status 200, so the body alone has to show that it is no branch
    // file.
    m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba,
                       "<HTML><BODY>404 File Not Found</BODY></HTML>"_ba, 200);
    cMain *main = signIn();
    QCOMPARE(m_root->readFile(u"10001.ini"_s), good);
    QCOMPARE(m_root->readFile(u"data/10001c.ini"_s), good);
    QCOMPARE(apptest::setting<QComboBox>(main, u"DE"_s)->currentIndex(), 0);
}

void TestMainLoad::unusableBranchFileLeavesFilesUnchanged_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("raw");
    // The `raw` column, when set, replaces the whole scripted response; the body-only rows leave
    // it empty.
    QTest::newRow("doctype page") << 200 << "<!DOCTYPE html>\r\n<html><body>x</body></html>"_ba
                                  << QByteArray();
    QTest::newRow("html with attributes")
        << 200 << "<HTML LANG=de><BODY>Fehler</BODY></HTML>"_ba << QByteArray();
    QTest::newRow("File Not Found") << 200 << "File Not Found"_ba << QByteArray();
    QTest::newRow("lone line end") << 200 << "\r\n"_ba << QByteArray();
    QTest::newRow("empty") << 200 << QByteArray() << QByteArray();
    QTest::newRow("plain error text")
        << 200 << "Service temporarily unavailable, retry later"_ba << QByteArray();
    // No "[section]" header at all, although the key values are well formed.
    QTest::newRow("no section") << 200 << "wait=0,DE=4"_ba << QByteArray();
    // A well-formed body with status 404 is refused as well, so the status decides too.
    QTest::newRow("404") << 404 << "[settings],DE=4"_ba << QByteArray();
    // The header promises 400 bytes of body, but far fewer follow, so the reply ends short.
    QTest::newRow("cut body") << 200 << QByteArray()
                              << "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n"
                                 "[settings],DE=4,abj=0"_ba;
}

void TestMainLoad::unusableBranchFileLeavesFilesUnchanged()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, raw);
    m_root->writeFile(u"cl.ini"_s, "[start]\r\nFL=10001\r\n[station]\r\nverz=kunde1\r\n"_ba);
    const QByteArray good = branchFile("DE=0\r\nabj=3\r\n"_ba, "OASIS=1\r\nfset=1\r\n"_ba);
    m_root->writeFile(u"10001.ini"_s, good);
    m_root->writeFile(u"data/10001c.ini"_s, good);
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    testsupport::ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    reply.raw = raw;
    m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba, reply);
    cMain *main = signIn();
    QVERIFY(main);
    // In every row both the branch file and its backup stay as they were before the sign-in.
    QCOMPARE(m_root->readFile(u"10001.ini"_s), good);
    QCOMPARE(m_root->readFile(u"data/10001c.ini"_s), good);
    // The settings in force are those of the last good download.
    QCOMPARE(main->findChild<QComboBox *>(u"DE"_s)->currentIndex(), 0);
    QCOMPARE(main->findChild<QComboBox *>(u"abj"_s)->currentIndex(), 3);
    const QString notice = main->findChild<QLabel *>(u"meldung2"_s)->text();
    // Each refused download is named on the message line together with the file name x10001.ini.
    QVERIFY2(notice.contains(u"Daten des Servers (x10001.ini) nicht verwendbar"_s),
             qPrintable(notice));
}

void TestMainLoad::settingsValuesComeBackDecoded()
{
    // The upload sent "," ";" "+" "%" and blanks percent-encoded; the server hands them back so.
    m_root->writeFile(u"cl.ini"_s, "[start]\r\nFL=10001\r\n[station]\r\nverz=kunde1\r\n"_ba);
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    // Worked example: "a%2Cabj=0%3Bb%2Bc%25d%20e" decodes to "a,abj=0;b+c%d e". The encoded comma
    // is not taken as a separator, so the embedded "abj=0" never overrides the later abj=3.
    m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba,
                       "[settings],CGUser=a%2Cabj=0%3Bb%2Bc%25d%20e,abj=3,[clients],fset=1"_ba);
    cMain *main = signIn();
    QVERIFY(main);
    QCOMPARE(main->findChild<QLineEdit *>(u"CGUser"_s)->text(), u"a,abj=0;b+c%d e"_s);
    QCOMPARE(main->findChild<QComboBox *>(u"abj"_s)->currentIndex(), 3);
}

void TestMainLoad::exclusionPageMap_data()
{
    QTest::addColumn<QByteArray>("clients"); // "@site" stands for the register's start address
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QByteArray>("oasisAfter");

    // The account lines use credential() for user and password, as the station stores them.
    const QByteArray account = "OASISUser=" + credential(u"halle7"_s) +
                               "\r\nOASISpwd=" + credential(u"geheim"_s) + "\r\n"_ba;
    const QByteArray full = "OASIS=1\r\nOASISSite=@site\r\n" + account;
    const QByteArray old = "[LOG]\r\nU=alt\r\n"_ba;
    // A good map is stored with its commas kept, unlike the branch file, and with a CRLF added at
    // the end.
    QTest::newRow("good map replaces the stored one")
        << full << 200 << "[LOG],U=user"_ba << true << 1 << "[LOG],U=user\r\n"_ba;
    QTest::newRow("error page keeps it")
        << full << 200 << "<HTML>Fehler</HTML>"_ba << true << 1 << old;
    QTest::newRow("empty reply keeps it") << full << 200 << QByteArray() << true << 1 << old;
    QTest::newRow("404 keeps it") << full << 404 << "nope"_ba << true << 1 << old;
    QTest::newRow("doctype page keeps it")
        << full << 200 << "<!DOCTYPE html>\r\n<p>weg</p>"_ba << true << 1 << old;
    QTest::newRow("html with attributes keeps it")
        << full << 200 << "<HTML LANG=de>Fehler</HTML>"_ba << true << 1 << old;
    QTest::newRow("File Not Found keeps it")
        << full << 200 << "File Not Found"_ba << true << 1 << old;
    QTest::newRow("lone line end keeps it") << full << 200 << "\r\n"_ba << true << 1 << old;
    // A well-formed reply that starts with another section ([settings]) is refused as well.
    QTest::newRow("another kind of file keeps it")
        << full << 200 << "[settings]\r\nDE=1"_ba << true << 1 << old;
    // Without OASISSite, or with OASIS=0, the query stays off and oasis.ini is never requested.
    QTest::newRow("no site: query off, no request")
        << "OASIS=1\r\n"_ba + account << 200 << "x"_ba << false << 0 << old;
    QTest::newRow("switched off") << "OASIS=0\r\nOASISSite=@site\r\n"_ba + account << 200 << "x"_ba
                                  << false << 0 << old;
}

void TestMainLoad::exclusionPageMap()
{
    QFETCH(QByteArray, clients);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, active);
    QFETCH(int, requests);
    QFETCH(QByteArray, oasisAfter);

    // Serves the register's pages on the scripted server, so start page requests and logins can be
    // counted.
    const testsupport::RegisterSite site(*m_server);
    // The "@site" placeholder is replaced in the fetched column value before the clients section
    // is served.
    serveOnlineStation("[clients]\r\n" + clients.replace("@site", site.startAddress().toLatin1()));
    // The stored map before the sign-in, which the refusing rows expect to find unchanged.
    m_root->writeFile(u"oasis.ini"_s, "[LOG]\r\nU=alt\r\n"_ba);
    m_server->setReply("/tarvelo/oasis.ini"_ba, reply, status);
    cMain *main = signIn();

    QCOMPARE(apptest::setting<QCheckBox>(main, u"OASISaktiv"_s)->isChecked(), active);
    QCOMPARE(m_server->requestsTo("/tarvelo/oasis.ini"_ba).size(), requests);
    QCOMPARE(m_root->readFile(u"oasis.ini"_s), oasisAfter);
    // In every row the checkbox is disabled, so its state comes only from the settings.
    QVERIFY(!apptest::setting<QCheckBox>(main, u"OASISaktiv"_s)->isEnabled());
    if (active) {
        // The window was shown once: it preloads the register's start page, logs in nowhere
        // and hides again.
        QTRY_COMPARE_WITH_TIMEOUT(site.startPageRequests().size(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!OASISWeb::instance()->isVisible(), 30000);
        QVERIFY(site.logins().isEmpty());
    } else {
        // The browser was never sent anywhere, so no request can be on its way.
        QVERIFY(!OASISWeb::instance()->isVisible());
        QVERIFY(OASISWeb::instance()->browser()->url().isEmpty());
        QVERIFY(site.startPageRequests().isEmpty());
    }
}

// A branch file naming a local file as the register's site: the browser never loads it, every
// query is not possible, and the line names the setting.
void TestMainLoad::registerSiteMustBeAWebAddress()
{
    // A file: URL as the register's site, with the otherwise valid account and a good map reply.
    serveOnlineStation("[clients]\r\nOASIS=1\r\nOASISSite=file:///etc/passwd\r\nOASISUser=" +
                       credential(u"halle7"_s) + "\r\nOASISpwd=" + credential(u"geheim"_s) +
                       "\r\n"_ba);
    m_server->setReply("/tarvelo/oasis.ini"_ba, "[LOG],U=user"_ba);
    cMain *main = signIn();
    QVERIFY(main);
    // The notice under the key "exclusion.site" has to name both the setting and its rejected
    // value.
    const QString notice = main->notices().text(u"exclusion.site"_s);
    QVERIFY2(notice.contains(u"OASISSite"_s) && notice.contains(u"file:///etc/passwd"_s),
             qPrintable(notice));
    QVERIFY(main->findChild<QLabel *>(u"meldung2"_s)->text().contains(u"Sperrregisters nicht"_s));
    // The browser was never given an address, so the rejected site was never loaded.
    QVERIFY(OASISWeb::instance()->browser()->url().isEmpty());
}

void TestMainLoad::startDelayCountdown_data()
{
    QTest::addColumn<QByteArray>("wait");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("lines");

    // wait=2 means a 10 s delay, counted down from 10 to 0 in 11 lines; wait=1 gives 5 s and 6
    // lines; the "/auto" argument skips the delay.
    QTest::newRow("10 s without command line: 11 lines") << "2"_ba << QStringList() << 11;
    QTest::newRow("5 s: 6 lines") << "1"_ba << QStringList() << 6;
    QTest::newRow("command line: no delay") << "2"_ba << QStringList{u"/auto"_s} << 0;
    QTest::newRow("no delay set") << "0"_ba << QStringList() << 0;
}

void TestMainLoad::startDelayCountdown()
{
    QFETCH(QByteArray, wait);
    QFETCH(QStringList, arguments);
    QFETCH(int, lines);

    writeStationWithGuests(branchFile("wait=" + wait + "\r\n", QByteArray()));
    // Each second of the delay shows its line, then waits.
    QStringList shown;
    // Replaces the real pause: every pause has to ask for exactly 1000 ms and records the message
    // line at that moment, or an empty string while no main window exists yet.
    app::setPauseHandler([&shown](int ms) {
        QCOMPARE(ms, 1000);
        const cMain *main = cMain::instance();
        const QLabel *meldung = main ? main->findChild<QLabel *>(u"meldung"_s) : nullptr;
        shown.append(meldung ? meldung->text() : QString());
    });
    // The command line is known before the sign-in shows the main window.
    QVERIFY(signIn(arguments));
    QCOMPARE(shown.size(), lines);
    for (int i = 0; i < lines; ++i)
        QCOMPARE(shown.at(i), u"Start in %1 Sekunden"_s.arg(lines - 1 - i));
}

void TestMainLoad::entranceLinesAndScanners()
{
    // Two connected scanners; the entrance line below names one of them with an encoded blank.
    m_scanners.serials = {u"SN77"_s, u"SN123"_s};
    writeStationWithGuests(branchFile(
        // Monitored inputs are polled at once: their boxes must be on this machine.
        "RIP0=127\r\nRIP1=0\r\nRIP=0\r\nRP=1\r\n"
        "G2=1-12-SN%20123-0-1-3\r\nG0=1-12-SN%20123-0-1-3\r\nG3=0-255----\r\nGS1=1\r\n"_ba,
        QByteArray()));
    cMain *main = signIn();
    SettingsPage *page = apptest::control<SettingsPage>(main, u"setuppic"_s);
    QVERIFY(page->GI[2]->isChecked());
    QCOMPARE(page->GIP[2]->text(), u"12"_s);
    QCOMPARE(page->FPSN[2]->currentText(), u"SN123"_s); // "%20" is dropped, not a blank
    QVERIFY(!page->Sa[2]->isChecked());
    QVERIFY(page->R1a[2]->isChecked());
    QCOMPARE(page->Cam[2]->text(), u"3"_s);
    // The input poll timer runs every 200 ms once monitored inputs are configured.
    QCOMPARE(apptest::control<QTimer>(main, u"TimerInputs"_s)->interval(), 200);
    QVERIFY(
        apptest::control<QPushButton>(main, u"PicZu"_s + QString::number(2))->isVisibleTo(main));
    QVERIFY(apptest::control<QLabel>(main, u"Gnr"_s + QString::number(2))->isVisibleTo(main));
    QVERIFY(apptest::control<QLabel>(main, u"StatusEinlass"_s)->isVisibleTo(main));
    QVERIFY(apptest::control<QLabel>(main, u"Label37"_s)->isVisibleTo(main));
    QVERIFY(page->FPaktiv->isChecked());
    // G0 asks for its relay in the same way as G2, yet the counter entrance's relay box stays
    // unchecked.
    QVERIFY(!page->R1a[0]->isChecked()); // the counter never opens a relay after a check
    QVERIFY(!apptest::control<QPushButton>(main, u"PicZu"_s + QString::number(3))
                 ->isVisibleTo(main)); // 255 is no usable octet
    // Entrance 1 has no G line, so its scanner choice shows the no-scanner entry while GS1 still
    // checks its box.
    QCOMPARE(page->FPSN[1]->currentText(), u"kein Scanner"_s);
    QVERIFY(page->GIS[1]->isChecked());
}

void TestMainLoad::displayPortsTakeFreePortsInOrder()
{
    // Only ports 3 and 5 open, so the first two displays take them in that order and the other
    // three are left without an LCD.
    m_ports.free = {3, 5};
    writeStationWithGuests(branchFile(QByteArray(), QByteArray()));
    cMain *main = signIn();
    QCOMPARE(apptest::setting<QComboBox>(main, u"LCD"_s + QString::number(0))->currentText(),
             u"Com3"_s);
    QCOMPARE(apptest::setting<QComboBox>(main, u"LCD"_s + QString::number(1))->currentText(),
             u"Com5"_s);
    for (int k = 2; k < 5; ++k)
        QCOMPARE(apptest::setting<QComboBox>(main, u"LCD"_s + QString::number(k))->currentText(),
                 u"No LCD"_s);
    // The communication timer runs every second, and the first display's counter starts at "0".
    QCOMPARE(m_start->TimerComm->interval(), 1000);
    QCOMPARE(m_start->TComm[0]->text(), u"0"_s);
}

void TestMainLoad::pagerFoundOffersTheCallButtons()
{
    RecordingPager pager;
    // Registered before the sign-in so the start finds the pager; it is cleared at the end of the
    // test.
    devices::setPagerDevice(&pager);
    writeStationWithGuests(branchFile(QByteArray(), QByteArray()));
    cMain *main = signIn();
    QCOMPARE(apptest::control<QLabel>(main, u"Pager"_s)->text(), u"TARVELO-Pager AKTIV"_s);
    QVERIFY(apptest::control<QPushButton>(main, u"Ruf"_s + QString::number(0))->isVisibleTo(main));
    QCOMPARE(apptest::control<QPushButton>(main, u"Ruf"_s + QString::number(0))->text(),
             u"Tresen"_s);
    QTest::mouseClick(apptest::control<QPushButton>(main, u"Ruf"_s + QString::number(3)),
                      Qt::LeftButton);
    // Clicking button 3 reaches the pager exactly once, with slot 3.
    QCOMPARE(pager.calls, QList<int>{3});
    devices::setPagerDevice(nullptr);
}

void TestMainLoad::fingerprintFilesListedAndCopied()
{
    const QString folder = m_root->root() + u"/FP Share"_s;
    QDir().mkpath(folder);
    // Four files in the share: a five-digit name, a six-digit name, a lowercase name and FPData.
    for (const char *name : {"FP00001.mdb", "FP000001.mdb", "fp00002.mdb", "FPData.mdb"}) {
        QFile f(folder + u"/"_s + QLatin1StringView(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    // FP00000.mdb in the root serves as a template: the station's own FP10001.mdb is created from
    // it.
    m_root->writeFile(u"FP00000.mdb"_s, "template"_ba);
    writeStationWithGuests(branchFile("FPpath=c:\\FP%20Share\r\n"_ba, QByteArray()));
    cMain *main = signIn();
    // Only the five-digit FP name and FPData are listed and copied, with the station's file
    // between them; the six-digit and lowercase names are left out.
    QCOMPARE(main->FPFileList, QStringList({u"FP00001.mdb"_s, u"FP10001.mdb"_s, u"FPData.mdb"_s}));
    QCOMPARE(m_root->readFile(u"data/FP00001.mdb"_s), "FP00001.mdb"_ba);
    QCOMPARE(m_root->readFile(u"data/FP10001.mdb"_s), "template"_ba);
    QVERIFY(!QFile::exists(m_root->file(u"data/FP000001.mdb"_s)));
    QVERIFY(!QFile::exists(m_root->file(u"data/fp00002.mdb"_s)));
    // Here "%20" in FPpath becomes a blank, unlike in the scanner serial of an entrance line.
    QCOMPARE(apptest::setting<QLineEdit>(main, u"Dir1"_s)->text(), u"c:\\FP Share"_s);
}

void TestMainLoad::settingsRoundTripEveryKey()
{
    // Non-default values for every key the station saves itself.
    QMap<QString, QString> values;
    // n counts only the entries that are written, so Index values alternate: odd n gives 2, even n
    // gives 1, and Text values T1, T2, … are each unique.
    int n = 0;
    for (const SettingEntry &entry : settingsCatalogue()) {
        if (!entry.savedByStation || entry.file != SettingFile::Branch)
            continue;
        ++n;
        QString value;
        switch (entry.kind) {
        case SettingKind::Flag:
        case SettingKind::LeadingOne:
            value = u"1"_s;
            break;
        case SettingKind::Index:
            value = QString::number(1 + n % 2);
            break;
        case SettingKind::Number:
            value = u"1"_s;
            break;
        case SettingKind::Text:
            value = u"T"_s + QString::number(n);
            break;
        case SettingKind::Folder:
            value = u"c:\\ProgramData\\Vantro\\tarvelo"_s;
            break;
        case SettingKind::Entrance:
            // Example with n=3 for G2: "1-13-kein Scanner-1-1-7"; G0 gets 0 in the relay field,
            // matching the counter that never opens its relay.
            value = u"1-"_s + QString::number(10 + n) + u"-kein Scanner-1-"_s +
                    (entry.key == u"G0" ? u"0"_s : u"1"_s) + u"-7"_s;
            break;
        // Other kinds get an empty value, which the round trip then has to return as empty.
        default:
            break;
        }
        values.insert(entry.key.toString(), value);
    }
    // QMap iterates in key order, so the branch file lists the keys sorted.
    QByteArray settings;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings += it.key().toLatin1() + "=" + it.value().toLatin1() + "\r\n";
    writeStationWithGuests(branchFile(settings, "fset=1\r\n"_ba));
    cMain *main = signIn();
    for (const SettingEntry &entry : settingsCatalogue()) {
        if (!entry.savedByStation || entry.file != SettingFile::Branch)
            continue;
        // For every written key, the text the settings page would save has to equal the value that
        // was written.
        QCOMPARE(apptest::control<SettingsPage>(main, u"setuppic"_s)->savedText(entry),
                 values.value(entry.key.toString()));
    }
}

void TestMainLoad::defaultsWithoutClientsSection()
{
    // Removing the section header leaves the client lines without [clients], so the page falls
    // back to its defaults.
    writeStationWithGuests(branchFile("DE=1\r\n"_ba, QByteArray()).replace("[clients]\r\n", ""));
    cMain *main = signIn();
    SettingsPage *page = apptest::control<SettingsPage>(main, u"setuppic"_s);
    QVERIFY(!page->OASISaktiv->isChecked());
    QCOMPARE(page->OASISUserNr->text(), u"001"_s);
    QVERIFY(page->lfive->isChecked());
    QVERIFY(page->lB->isChecked());
    QVERIFY(!page->overwsave->isEnabled());
    QCOMPARE(page->RIP0->text(), u"192"_s);
    QCOMPARE(page->RP->text(), u"85"_s);
    QCOMPARE(page->NP->text(), u"Vantro"_s);
    // Signing in also writes the autostart entry under the current user's Run key, naming the
    // program path.
    QCOMPARE(platform::registryRead(platform::RegistryRoot::CurrentUser,
                                    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"_s,
                                    u"tarvelo"_s)
                 .toString(),
             u"c:\\ProgramData\\Vantro\\tarvelo\\no_tarvelo_cl.exe"_s);
}

void TestMainLoad::lastFiveAndSnapshotsRestored()
{
    writeStationWithGuests(branchFile(QByteArray(), "L5=1\r\n"_ba));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QDir().mkpath(m_root->root() + u"/snapshot"_s);
    QVERIFY(image.save(m_root->root() + u"/snapshot/1snap.jpg"_s));
    // ltemp.ini is written in Cp1252; the "-" entries mark empty slots, so four entries give two
    // list lines.
    m_root->writeFile(u"ltemp.ini"_s,
                      platform::toCp1252(u"[L5]\r\n0=-\r\n1=10:01 Müller Jürgen\r\n2=-\r\n"
                                         u"3=10:05 Beta Bernd\r\n[LP]\r\n"
                                         u"0=c:\\snapshot\\1snap.jpg\r\n"_s));
    cMain *main = signIn();
    QCOMPARE(apptest::control<QListWidget>(main, u"lastfive"_s)->count(), 2);
    QCOMPARE(apptest::control<QListWidget>(main, u"lastfive"_s)->item(0)->text(),
             u"10:01 Müller Jürgen"_s);
    QCOMPARE(apptest::control<QListWidget>(main, u"lastfive"_s)->item(1)->text(),
             u"10:05 Beta Bernd"_s);
    QVERIFY(apptest::control<QListWidget>(main, u"lastfive"_s)->isVisibleTo(main));
    QCOMPARE(apptest::control<QLabel>(main, u"lp"_s + QString::number(0))->text(),
             u"c:\\snapshot\\1snap.jpg"_s);
    // A non-null pixmap shows that the snapshot named in [LP] 0 was loaded; slot 1 has no entry
    // and stays empty.
    QVERIFY(!apptest::control<QLabel>(main, u"Pic"_s + QString::number(0))->pixmap().isNull());
    QCOMPARE(apptest::control<QLabel>(main, u"lp"_s + QString::number(1))->text(), QString());
}

void TestMainLoad::demoFolderStartsWithItsGuests()
{
    // The demo starts offline with a remembered sign-in, so no request may reach the server.
    cMain *main = startDemo(); // remembered sign-in, offline
    QVERIFY(main && main->isVisible());
    QVERIFY(m_server->requests().isEmpty());
    const QStringList guests = main->guestRegister().spielerdata(0);
    QCOMPARE(guests.size(), 6);
    QVERIFY(guests.at(0).contains(u"---Müller---Jürgen Karl---"_s));
    QVERIFY(guests.at(2).contains(u"---Weiß---Günther---"_s));
    QCOMPARE(apptest::setting<QComboBox>(main, u"abj"_s)->currentText(), u"21"_s);
    QCOMPARE(apptest::setting<QComboBox>(main, u"DE"_s)->currentText(), u"1 Min Sperre"_s);
    QVERIFY(
        apptest::control<QPushButton>(main, u"PicZu"_s + QString::number(1))->isVisibleTo(main));
    QVERIFY(!apptest::setting<QCheckBox>(main, u"OASISaktiv"_s)->isChecked());
    QCOMPARE(apptest::control<QLabel>(main, u"tarveloName"_s)->text(), u"Spielhalle Demo"_s);
}

void TestMainLoad::missingCustomerFolderIsNamed()
{
    // An online station whose cl.ini lost its [station] verz.
    serveOnlineStation("DE=1\r\n"_ba);
    // Overwrites the cl.ini that serveOnlineStation wrote with one whose [station] lacks verz.
    m_root->writeFile(u"cl.ini"_s, "[start]\r\nFL=10001\r\n[station]\r\nname=Muster\r\n"_ba);
    cMain *main = signIn();
    QVERIFY(main);
    const QString notice =
        u"cl.ini: der Schlüssel [station] verz fehlt (Ordner des Kunden auf dem Server). Ohne "
        u"ihn kann die Station keine Daten vom Server laden; bitte die Station neu installieren."_s;
    QCOMPARE(main->notices().text(u"station.verz"_s), notice);

    // With the key the notice does not come.
    delete cMain::instance();
    deleteStartWindows();
    // Serving again writes a cl.ini that has the key, so the notice stays away.
    serveOnlineStation("DE=1\r\n"_ba);
    main = signIn();
    QVERIFY(main);
    QVERIFY(!main->notices().has(u"station.verz"_s));
}

// The test main from the browser test support, since these tests drive the exclusion register's
// web view.
TARVELO_BROWSER_TEST_MAIN(TestMainLoad)
#include "tst_mainload.moc"
