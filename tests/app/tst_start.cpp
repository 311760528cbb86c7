/*
 * Drives the station's start window through its load step, its sign-in button and its remember
 * box, against a loopback server, a fake adapter list and a fake program starter from the fixture.
 * Each test writes cl.ini under a temporary root, builds a window with makeStart, calls Form_Load
 * and then checks the window, the settings file, the server's request log, the programs handed to
 * the starter and the count of program-end calls. The update tests serve a version string and then
 * a program body, and expect that only a whole, executable download over https is started, with
 * every failure falling back to sign-in. Heartbeat measures how long the window went without
 * answering during long network waits. init and cleanup rebuild the station for each test, so only
 * the certificates made once in initTestCase carry over.
 */
#include "app/ProgramEnd.h"
#include "app/StationNotices.h"
#include "app/cMain.h"
#include "app/start.h"
#include "platform/HttpClient.h"
#include "platform/Registry.h"
#include "platform/WinPath.h"
#include "tests/app/StationFixture.h"
#include "tests/support/TestCertificates.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

// Registered so that ScriptedReply can serve as a column type in the data-driven download tests.
Q_DECLARE_METATYPE(testsupport::ScriptedReply)

namespace {
// Ticks on the window's thread and keeps the longest time between two ticks: how long the
// window could not answer. `probe` runs at every tick.
class Heartbeat {
public:
    // The clock starts before the timer, so the first tick measures from construction. The lambda
    // captures this, so the object has to stay where it was built while the timer runs.
    explicit Heartbeat(std::function<void()> probe = {}) : m_probe(std::move(probe))
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // restart() returns the time since the last tick and resets the clock, so m_longest
            // keeps the biggest gap. For example, ticks at 20, 40 and then 1600 ms keep 1560.
            m_longest = std::max(m_longest, m_clock.restart());
            if (m_probe)
                m_probe();
        });
        // Ticks fire only while the event loop runs, so any call that blocks the window's thread
        // shows up as one long gap.
        m_timer.start(20);
    }
    // The time since the last tick is counted too, so a block that is still running is reported.
    // If Form_Load blocked throughout and no tick ever ran, elapsed() covers the whole of it.
    qint64 longestGapMs() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    std::function<void()> m_probe;
};

// Generous for a loaded machine, far below the seconds a blocking request would take.
constexpr qint64 LongestAllowedGapMs = 1500;

// A whole program of this system, as an update would bring it.
QByteArray realProgram()
{
    // Real executable bytes from the test machine, so that the content checks on a download see a
    // genuine program; the run aborts if the file cannot be read.
    QFile program(u"/bin/true"_s);
    if (!program.open(QIODevice::ReadOnly))
        qFatal("/bin/true cannot be read");
    return program.readAll();
}

// The Windows-style temp path the starter is expected to receive for version V143, not the path of
// the test root.
const QString OfferedProgram = u"c:\\ProgramData\\Vantro\\tarvelo\\temp\\V143.exe"_s;
} // namespace

class TestStart : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void captionsAreSpelledOut();
    void offlineRememberedSignInShowsMainAtOnce();
    void rememberedEmptyIdEndsProgram();
    void emptySignInEndsProgram();
    void rememberBox_data();
    void rememberBox();
    void loadTickingWritesNothing();
    void secondInstanceEndsAndWritesNothing();
    void onlineSignInShowsMainAfterStep();
    void networkRetryUntilAdapterFound();
    void updateCheck_data();
    void updateCheck();
    void offeredUpdateIsDownloadedStartedAndEnds();
    void errorPageIsNeverStartedAsUpdate_data();
    void errorPageIsNeverStartedAsUpdate();
    void offeredUpdateThatCannotStartKeepsStation();
    void hangingServerEndsTheCheckWithinItsBound();
    void failedDownloadStartsNothing_data();
    void failedDownloadStartsNothing();
    void slowDownloadCompletes();
    void failedUpdateGoesOnWithRememberedSignIn_data();
    void failedUpdateGoesOnWithRememberedSignIn();

private:
    // Replaces cl.ini in the station root with exactly these bytes; the tests pass CRLF INI text
    // and compare the file byte for byte later.
    void writeCl(const QByteArray &bytes) { m_root->writeFile(u"cl.ini"_s, bytes); }
    // The central server speaks https with a certificate of the operator's own authority, which
    // the station trusts: the only way an update program is fetched.
    void useHttpsServer();

    // Lives for the whole run, because the certificates in it are made once and reused by every
    // useHttpsServer call.
    QTemporaryDir m_certificateFolder;
    testsupport::LoopbackCertificates m_certificates;
};

void TestStart::initTestCase()
{
    QVERIFY(m_certificateFolder.isValid());
    QVERIFY(m_certificates.make(m_certificateFolder.path()));
}

void TestStart::useHttpsServer()
{
    // Replaces the fixture's server, so every setReply in the calling test has to come after this
    // call to reach the new one.
    m_server = std::make_unique<testsupport::LoopbackServer>(m_certificates.serverIdentity());
    qputenv("TARVELO_SERVER", m_server->baseUrl());
    // cleanup resets this to empty, so later tests do not trust the loopback authority.
    platform::setExtraCaFile(m_certificates.caFile());
}

void TestStart::init()
{
    setUpStation();
    // Two adapters are present; the tests expect the first one to become state.macadress.
    m_adapters.addresses = {u"00E04C123456"_s, u"00E04C654321"_s};
}

void TestStart::cleanup()
{
    tearDownStation();
    platform::setExtraCaFile({});
}

void TestStart::offlineRememberedSignInShowsMainAtOnce()
{
    // This is an offline station with a remembered sign-in (log=1 plus an ID). The test expects
    // the main window at once, the offline labels, and no server traffic at all.
    writeCl("[OFFLINE]\r\nA=1\r\nName=Spielhalle Nord\r\n[start]\r\nlog=1\r\nID=ab7x\r\n"_ba);
    start *s = makeStart();
    s->Form_Load();

    QCOMPARE(m_endCalls, 0);
    QVERIFY(cMain::instance());
    QVERIFY(cMain::instance()->isVisible());
    QCOMPARE(apptest::control<QLabel>(cMain::instance(), u"HalleName"_s)->text(), u"OFFLINE"_s);
    QVERIFY(!s->isVisible());
    QCOMPARE(s->state.tarveloID, u"ab7x"_s);
    QCOMPARE(s->state.tarveloverz, u"OFFLINE"_s);
    QCOMPARE(s->state.tarveloStatus, u"OFFLINE"_s);
    QCOMPARE(s->state.tarveloName, u"Spielhalle Nord"_s);
    QCOMPARE(s->state.macadress, u"00E04C123456"_s);
    QVERIFY(s->Check1->isChecked());
    QVERIFY(m_server->requests().isEmpty()); // offline: no update check, no traffic
    // Loading is expected to add an empty nr key under a [temp] section.
    QVERIFY(m_root->readFile(u"cl.ini"_s).contains("[temp]\r\nnr=\r\n"));
    // Loading is also expected to turn balloon tips off for the current user, with a DWORD value
    // of 0.
    QCOMPARE(platform::registryRead(
                 platform::RegistryRoot::CurrentUser,
                 u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced"_s,
                 u"EnableBalloonTips"_s),
             QVariant(quint32(0)));
}

void TestStart::rememberedEmptyIdEndsProgram()
{
    // log=1 with no ID key: the test expects one end call and no main window.
    writeCl("[OFFLINE]\r\nA=1\r\n[start]\r\nlog=1\r\n"_ba);
    start *s = makeStart();
    s->Form_Load();
    QCOMPARE(m_endCalls, 1);
    QVERIFY(!cMain::instance());
}

void TestStart::emptySignInEndsProgram()
{
    // There is no [start] section, so the sign-in button is shown. Clicking it with Text1 empty is
    // expected to end the program.
    writeCl("[OFFLINE]\r\nA=1\r\n"_ba);
    start *s = makeStart();
    s->Form_Load();
    QVERIFY(s->Command1->isVisible());
    QCOMPARE(m_endCalls, 0);
    QTest::mouseClick(s->Command1, Qt::LeftButton);
    QCOMPARE(m_endCalls, 1);
    QVERIFY(!cMain::instance());
}

void TestStart::rememberBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("tickedBefore");
    QTest::addColumn<QByteArray>("expectedCl");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<bool>("tickedAfter");

    // Each row starts from this file. The rows expect either an appended [start] section or the
    // file left untouched.
    const QByteArray base = "[OFFLINE]\r\nA=1\r\n"_ba;
    QTest::newRow("tick with text remembers it")
        << u"fil42"_s << false << base + "[start]\r\nlog=1\r\nID=fil42\r\n"_ba << u"fil42"_s
        << true;
    QTest::newRow("untick with text forgets and empties")
        << u"fil42"_s << true << base + "[start]\r\nlog=0\r\nID=\r\n"_ba << QString() << false;
    QTest::newRow("tick without text stays unticked, writes nothing")
        << QString() << false << base << QString() << false;
}

void TestStart::rememberBox()
{
    QFETCH(QString, typed);
    QFETCH(bool, tickedBefore);
    QFETCH(QByteArray, expectedCl);
    QFETCH(QString, textAfter);
    QFETCH(bool, tickedAfter);

    writeCl("[OFFLINE]\r\nA=1\r\n"_ba);
    start *s = makeStart();
    s->Form_Load();
    // For a pre-ticked row, the first click ticks the box and writes the file. The file is then
    // reset to base, so only the write of the click under test is compared.
    if (tickedBefore) {
        // Ticked by an earlier click: start from the state that click leaves.
        QTest::keyClicks(s->Text1, typed);
        QTest::mouseClick(s->Check1, Qt::LeftButton);
        writeCl("[OFFLINE]\r\nA=1\r\n"_ba);
    } else {
        QTest::keyClicks(s->Text1, typed);
    }
    QTest::mouseClick(s->Check1, Qt::LeftButton);

    QCOMPARE(m_root->readFile(u"cl.ini"_s), expectedCl);
    QCOMPARE(s->Text1->text(), textAfter);
    QCOMPARE(s->Check1->isChecked(), tickedAfter);
}

void TestStart::loadTickingWritesNothing()
{
    // Spaces a rewrite would drop: the remembered values must stay byte for byte.
    writeCl("[OFFLINE]\r\nA=1\r\n[start]\r\nlog = 1\r\nID = ab7x\r\n"_ba);
    start *s = makeStart();
    s->Form_Load();
    QVERIFY(s->Check1->isChecked());
    // startsWith rather than equality, because loading may append other sections (such as [temp])
    // after the remembered values.
    QVERIFY(m_root->readFile(u"cl.ini"_s)
                .startsWith("[OFFLINE]\r\nA=1\r\n[start]\r\nlog = 1\r\nID = ab7x\r\n"_ba));
}

void TestStart::secondInstanceEndsAndWritesNothing()
{
    writeCl("[OFFLINE]\r\nA=1\r\n"_ba);
    start *first = makeStart();
    first->Form_Load();
    QCOMPARE(m_endCalls, 0);
    const QByteArray clBefore = m_root->readFile(u"cl.ini"_s);
    // Removed after the first window has loaded, so that a registry file appearing now could only
    // come from the second instance.
    const QString registryFile = platform::tarveloRoot() + u"/registry.ini"_s;
    QFile::remove(registryFile);

    // A second window while the first still exists is expected to end at once, stay hidden, and
    // leave both cl.ini and the registry file as they were.
    start *second = makeStart();
    second->Form_Load();
    QCOMPARE(m_endCalls, 1);
    QVERIFY(!second->isVisible());
    QCOMPARE(m_root->readFile(u"cl.ini"_s), clBefore);
    QVERIFY(!QFile::exists(registryFile));
}

void TestStart::onlineSignInShowsMainAfterStep()
{
    // An online station: there is no [OFFLINE] section. The [flicstoload] entries 0 and 1 are
    // expected in that order in state.flicstoload.
    writeCl("[station]\r\nverz=kunde1\r\nname=Muster GmbH\r\nstatus=aktiv\r\nhalle=Halle "
            "Mitte\r\n[flicstoload]\r\n0=x---10001---y\r\n1=x---10002---y\r\n"_ba);
    // The server reports V142, the running version, so exactly one request and "Kein Update
    // gefunden" are expected.
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    start *s = makeStart();
    s->Form_Load();
    QCOMPARE(m_server->requestsTo("/tarvelo/update/filial_n.ini"_ba).size(), 1);
    QVERIFY(s->Command1->isVisible());
    QVERIFY(!s->lookup->isVisible());
    QCOMPARE(s->lookup->text(), u"Kein Update gefunden "_s);
    QCOMPARE(s->state.flicstoload, QStringList({u"x---10001---y"_s, u"x---10002---y"_s}));

    QTest::keyClicks(s->Text1, u"kd1-07"_s);
    QTest::mouseClick(s->Command1, Qt::LeftButton);
    QCOMPARE(s->state.tarveloID, u"kd1-07"_s);
    // Right after the click the timer interval is 2502 and no main window exists yet. The main
    // window appears only when Timer2 fires, after which the interval is 0 and the timer stopped.
    QCOMPARE(s->Timer2->interval(), 2502);
    QVERIFY(!cMain::instance());

    QTRY_VERIFY_WITH_TIMEOUT(cMain::instance() && cMain::instance()->isVisible(), 10000);
    QCOMPARE(apptest::control<QLabel>(cMain::instance(), u"HalleName"_s)->text(), u"Halle Mitte"_s);
    QCOMPARE(s->Timer2->interval(), 0);
    QVERIFY(!s->Timer2->isActive());
    QVERIFY(!s->isVisible());
}

void TestStart::networkRetryUntilAdapterFound()
{
    // A remembered sign-in with no offline section, so once an adapter is found the main window
    // follows without a click.
    writeCl("[start]\r\nlog=1\r\nID=kd1-07\r\n"_ba);
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    // The fake adapter list answers empty to its first two calls. Calls 1 and 2 keep "No Network
    // found" and interval 2501; call 3 finds an adapter and switches the interval to 2502.
    m_adapters.emptyCalls = 2;
    start *s = makeStart();
    s->Form_Load();

    QCOMPARE(s->state.macadress, u"No Network found"_s);
    QCOMPARE(s->Timer2->interval(), 2501);
    QVERIFY(s->status->isVisible());
    QVERIFY(s->status->text().contains(u"Kein Netzwerkadapter"_s));

    QTRY_COMPARE_WITH_TIMEOUT(m_adapters.calls, 2, 5000);
    QCOMPARE(s->Timer2->interval(), 2501);
    QVERIFY(!cMain::instance());
    QTRY_COMPARE_WITH_TIMEOUT(m_adapters.calls, 3, 5000);
    QCOMPARE(s->state.macadress, u"00E04C123456"_s);
    QCOMPARE(s->Timer2->interval(), 2502);
    QTRY_VERIFY_WITH_TIMEOUT(cMain::instance() && cMain::instance()->isVisible(), 5000);
}

void TestStart::updateCheck_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<int>("expectedRequests");
    QTest::addColumn<QString>("expectedLookup");

    QTest::newRow("same version") << 200 << "V142"_ba << false << 1 << u"Kein Update gefunden "_s;
    // The refused port means no request reaches m_server, so 0 requests are counted even though
    // the check tries 60 times.
    QTest::newRow("server down: 60 attempts, then sign-in as usual")
        << 0 << QByteArray() << true << 0 << u"Fehler bei der Updateprüfung !"_s;
    // An empty 200 body counts as a failed attempt each time: 60 requests with 59 pauses between
    // them.
    QTest::newRow("empty replies: 60 attempts")
        << 200 << QByteArray() << false << 60 << u"Fehler bei der Updateprüfung !"_s;
    QTest::newRow("error page is no version, and the answer")
        << 404 << "<html>Not Found</html>"_ba << false << 1 << u"Fehler bei der Updateprüfung !"_s;
    // A body that looks like a version is still refused under status 500, so the status is checked
    // and not only the text.
    QTest::newRow("short error page is no version either")
        << 500 << "V143"_ba << false << 1 << u"Fehler bei der Updateprüfung !"_s;
    QTest::newRow("16 characters is too long")
        << 200 << "V142345678901234"_ba << false << 1 << u"Fehler bei der Updateprüfung !"_s;
    QTest::newRow("path in version refused")
        << 200 << "../../x"_ba << false << 1 << u"Fehler bei der Updateprüfung !"_s;
    QTest::newRow("line end is no plain version")
        << 200 << "V143\r\n"_ba << false << 1 << u"Fehler bei der Updateprüfung !"_s;
}

void TestStart::updateCheck()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, serverDown);
    QFETCH(int, expectedRequests);
    QFETCH(QString, expectedLookup);

    // Nothing listens on refusedPort, so each connection fails immediately instead of timing out.
    if (serverDown)
        qputenv("TARVELO_SERVER",
                "http://127.0.0.1:" +
                    QByteArray::number(testsupport::LoopbackServer::refusedPort()));
    else
        m_server->setReply("/tarvelo/update/filial_n.ini"_ba, reply, status);
    int pauses = 0;
    // Replaces the real waits, so 60 attempts cost no time. Each pause must ask for 500 ms and is
    // counted: 60 attempts give 59 pauses, a single request gives 0.
    app::setPauseHandler([&pauses](int ms) {
        QCOMPARE(ms, 500);
        ++pauses;
    });
    start *s = makeStart();
    s->Form_Load();

    QCOMPARE(m_server->requestsTo("/tarvelo/update/filial_n.ini"_ba).size(), expectedRequests);
    QCOMPARE(s->lookup->text(), expectedLookup);
    if (expectedLookup != u"Kein Update gefunden "_s) {
        // A failed check is expected to leave the version label empty.
        QCOMPARE(s->vers->text(), QString());
        QCOMPARE(pauses, expectedRequests == 1 ? 0 : 59);
    }
    // Whatever the check found, the station can be signed in.
    QVERIFY(s->Command1->isVisible());
    QVERIFY(!s->updown->isVisible());
    QCOMPARE(m_endCalls, 0);
    QVERIFY(m_starter.started.isEmpty());
}

void TestStart::offeredUpdateIsDownloadedStartedAndEnds()
{
    useHttpsServer();
    // Leftovers in temp that a successful download is expected to remove, whatever their names.
    m_root->writeFile(u"temp/V140.exe"_s, "old"_ba);
    m_root->writeFile(u"temp/notes.txt"_s, "old"_ba);
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V143"_ba);
    m_server->setReply("/tarvelo/update/V143.exe"_ba, realProgram());
    start *s = makeStart();
    s->Form_Load();

    QCOMPARE(s->lookup->text(), u"Download OK"_s);
    QCOMPARE(m_root->readFile(u"temp/V143.exe"_s), realProgram());
    // The stored program must carry the executable bit before it is started.
    QVERIFY(QFileInfo(m_root->file(u"temp/V143.exe"_s)).isExecutable());
    QVERIFY(!QFile::exists(m_root->file(u"temp/V140.exe"_s)));
    QVERIFY(!QFile::exists(m_root->file(u"temp/notes.txt"_s)));
    QCOMPARE(m_starter.started.size(), 1);
    QCOMPARE(m_starter.started.first().program, OfferedProgram);
    // Starting the update is expected to end this program exactly once.
    QCOMPARE(m_endCalls, 1);
    QVERIFY(s->updateFailure().isEmpty());
}

void TestStart::errorPageIsNeverStartedAsUpdate_data()
{
    QTest::addColumn<QByteArray>("body");
    // Rows of bodies that are not programs: HTML pages in any case and with leading spaces, and an
    // empty body.
    QTest::newRow("doctype page") << "<!DOCTYPE html>\r\n<html><body>404</body></html>"_ba;
    QTest::newRow("html with attributes") << "  <HTML LANG=de>Fehler</HTML>"_ba;
    QTest::newRow("empty") << QByteArray();
}

void TestStart::errorPageIsNeverStartedAsUpdate()
{
    QFETCH(QByteArray, body);
    useHttpsServer();
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V143"_ba);
    m_server->setReply("/tarvelo/update/V143.exe"_ba, body);
    start *s = makeStart();
    s->Form_Load();
    QCOMPARE(s->lookup->text(), u"Download ERROR"_s);
    QVERIFY(!QFile::exists(m_root->file(u"temp/V143.exe"_s)));
    // The partial .download file must be gone as well, not only the final name.
    QVERIFY(!QFile::exists(m_root->file(u"temp/V143.exe.download"_s)));
    QVERIFY(m_starter.started.isEmpty());
    QCOMPARE(m_endCalls, 0);
    QVERIFY(s->Command1->isVisible());
}

void TestStart::offeredUpdateThatCannotStartKeepsStation()
{
    useHttpsServer();
    // No reply is set for V143.exe yet, so the first run hits a download error.
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V143"_ba);
    // First a download error, then a start that fails: both leave the sign-in.
    start *s = makeStart();
    s->Form_Load();
    QCOMPARE(s->lookup->text(), u"Download ERROR"_s);
    QVERIFY(s->Command1->isVisible());
    QCOMPARE(m_endCalls, 0);
    QVERIFY(!QFile::exists(m_root->file(u"temp/V143.exe"_s)));
    deleteStartWindows();

    m_server->setReply("/tarvelo/update/V143.exe"_ba, realProgram());
    // The starter reports failure: one start attempt is expected, with no end call and the sign-in
    // kept.
    m_starter.succeed = false;
    start *again = makeStart();
    again->Form_Load();
    QVERIFY(again->Command1->isVisible());
    QCOMPARE(again->lookup->text(), u"Update konnte nicht gestartet werden."_s);
    QCOMPARE(m_starter.started.size(), 1);
    QCOMPARE(m_endCalls, 0);
}

void TestStart::hangingServerEndsTheCheckWithinItsBound()
{
    testsupport::ScriptedReply hang;
    hang.body = "V142"_ba;
    hang.delayMs = 120000; // accepts, then never answers within the check
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, hang);
    app::setPauseHandler({}); // the real pauses: the bound of the whole check is tested
    start *s = makeStart();
    QStringList shown;
    int widest = 0; // the progress stripe
    // Records each distinct status text shown while the window is visible, and the widest the
    // progress stripe became.
    Heartbeat beat([&] {
        if (s->isVisible() && s->status->isVisible() && !shown.contains(s->status->text()))
            shown.append(s->status->text());
        if (s->balk0->isVisible())
            widest = std::max(widest, s->balk0->width());
    });
    QElapsedTimer clock;
    clock.start();
    s->Form_Load();
    const qint64 took = clock.elapsed();

    // The whole check must finish within 45 s even though the server holds each answer for 120 s.
    QVERIFY2(took < 45000, qPrintable(u"the check took %1 ms"_s.arg(took)));
    QVERIFY2(beat.longestGapMs() < LongestAllowedGapMs,
             qPrintable(u"the window did not answer for %1 ms"_s.arg(beat.longestGapMs())));
    QCOMPARE(shown.value(0), u"warte auf Internetverbindung..."_s);
    QVERIFY2(widest >= 50, qPrintable(QString::number(widest))); // it kept growing meanwhile
    const auto asked = m_server->requestsTo("/tarvelo/update/filial_n.ini"_ba).size();
    // With real pauses and a server that never answers in time, only between one and four requests
    // fit inside the bound.
    QVERIFY2(asked >= 1 && asked <= 4, qPrintable(QString::number(asked)));
    QCOMPARE(s->lookup->text(), u"Fehler bei der Updateprüfung !"_s);

    // The sign-in follows.
    QVERIFY(s->Command1->isVisible());
    // The sign-in still works after the failed check, and it leads to the same 2502 interval as in
    // onlineSignInShowsMainAfterStep.
    QTest::mouseClick(s->Text1, Qt::LeftButton);
    QTest::keyClicks(s->Text1, stationId());
    QTest::mouseClick(s->Command1, Qt::LeftButton);
    QCOMPARE(s->state.tarveloID, stationId());
    QCOMPARE(s->Timer2->interval(), 2502);
    QCOMPARE(m_endCalls, 0);
}

void TestStart::failedDownloadStartsNothing_data()
{
    QTest::addColumn<testsupport::ScriptedReply>("reply");
    const QByteArray program = realProgram();
    const QByteArray half = program.left(program.size() / 2);
    testsupport::ScriptedReply cut;
    // The header promises 100000 bytes but only about 3 kB follow before the connection closes.
    cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n"_ba +
              "#!/bin/sh\n"_ba + QByteArray(3000, '#');
    QTest::newRow("cut off after 3 kB") << cut;
    testsupport::ScriptedReply dropped;
    // A row where the reply's drop flag is set, so the request gets no usable reply.
    dropped.drop = true;
    QTest::newRow("connection dropped") << dropped;
    testsupport::ScriptedReply errorPage;
    errorPage.status = 500;
    errorPage.body = "<html>Internal Server Error</html>"_ba;
    QTest::newRow("error page") << errorPage;
    // Without a length only the chunks' own end tells that the body is whole.
    testsupport::ScriptedReply chunkedCut;
    // The first chunk carries the whole first half. The second chunk announces the rest of the
    // program but sends only 100 bytes of it, with no closing zero-size chunk.
    chunkedCut.raw =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"_ba +
        QByteArray::number(half.size(), 16) + "\r\n"_ba + half + "\r\n"_ba +
        QByteArray::number(program.size() - half.size(), 16) + "\r\n"_ba +
        program.mid(half.size(), 100);
    QTest::newRow("chunked body cut") << chunkedCut;
    // Neither a length nor chunks: the closed connection looks like the end of a whole body.
    testsupport::ScriptedReply closed;
    closed.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"_ba + half;
    QTest::newRow("connection closed without length") << closed;
    testsupport::ScriptedReply truncated;
    // From here on the transport is whole; only the content shows that the body is not a complete
    // program.
    truncated.body = half;
    QTest::newRow("truncated program served whole") << truncated;
    testsupport::ScriptedReply oneShort;
    oneShort.body = program.left(program.size() - 1);
    QTest::newRow("program one byte short") << oneShort;
    testsupport::ScriptedReply headerOnly;
    headerOnly.body = program.left(64);
    QTest::newRow("program header only") << headerOnly;
    testsupport::ScriptedReply script;
    // A short executable script, which is not a program, must not be started either.
    script.body = "#!/bin/sh\nexit 0\n"_ba;
    QTest::newRow("script instead of a program") << script;
}

void TestStart::failedDownloadStartsNothing()
{
    QFETCH(testsupport::ScriptedReply, reply);
    useHttpsServer();
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V143"_ba);
    m_server->setReply("/tarvelo/update/V143.exe"_ba, reply);
    m_root->writeFile(u"temp/notes.txt"_s, "old"_ba);
    start *s = makeStart();
    s->Form_Load();

    // Exactly one download request: a failed download is not retried.
    QCOMPARE(m_server->requestsTo("/tarvelo/update/V143.exe"_ba).size(), 1);
    QCOMPARE(s->lookup->text(), u"Download ERROR"_s);
    QVERIFY(s->Command1->isVisible());
    QVERIFY(m_starter.started.isEmpty());
    QCOMPARE(m_endCalls, 0);
    // Nothing of the download is left that could pass for the program.
    const QStringList left = QDir(m_root->file(u"temp"_s)).entryList(QDir::Files | QDir::Hidden);
    // Hidden files are listed too, so a leftover partial file would also fail this comparison.
    QCOMPARE(left, QStringList{u"notes.txt"_s});
    QVERIFY(s->updateNotice->isVisible());
    QVERIFY2(s->updateFailure().startsWith(u"Download ERROR: Update auf V143 nicht geladen"_s),
             qPrintable(s->updateFailure()));
}

void TestStart::slowDownloadCompletes()
{
    useHttpsServer();
    // Larger than any settings file or page the station fetches: a program file.
    const QByteArray program = realProgram() + QByteArray(3 * 1024 * 1024, '\0');
    testsupport::ScriptedReply slow;
    slow.body = program;
    slow.paceMs = 700; // about 7 s in all, longer than any request bound of the station
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V143"_ba);
    m_server->setReply("/tarvelo/update/V143.exe"_ba, slow);
    start *s = makeStart();
    QStringList shown;
    // Records each distinct lookup text the window showed while the download ran.
    Heartbeat beat([&] {
        if (!shown.contains(s->lookup->text()))
            shown.append(s->lookup->text());
    });
    s->Form_Load();

    QVERIFY2(beat.longestGapMs() < LongestAllowedGapMs,
             qPrintable(u"the window did not answer for %1 ms"_s.arg(beat.longestGapMs())));
    // The window said what it waits for while it waited, and the running download counted on.
    const auto counting = [](const QString &text) {
        return text.startsWith(u"Download läuft.."_s) && text.contains(u" s)"_s) &&
               !text.contains(u"(0 s)"_s);
    };
    QVERIFY2(std::any_of(shown.cbegin(), shown.cend(), counting), qPrintable(shown.join(u'|')));
    QCOMPARE(s->lookup->text(), u"Download OK"_s);
    // The padded 3 MB program has to arrive byte for byte despite the slow pace.
    QCOMPARE(m_root->readFile(u"temp/V143.exe"_s), program);
    QCOMPARE(m_starter.started.size(), 1);
    QCOMPARE(m_starter.started.first().program, OfferedProgram);
    QCOMPARE(m_endCalls, 1);
}

void TestStart::failedUpdateGoesOnWithRememberedSignIn_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<bool>("startSucceeds");
    QTest::addColumn<QString>("expectedLookup");
    QTest::addColumn<QString>("expectedNotice");

    const QByteArray program = realProgram();
    QTest::newRow("cut program over https")
        << true << program.left(program.size() / 2) << true << u"Download ERROR"_s
        << u"Download ERROR: Update auf V143 nicht geladen"_s;
    QTest::newRow("program that does not start")
        << true << program << false << u"Update konnte nicht gestartet werden."_s
        << u"Update auf V143 konnte nicht gestartet werden."_s;
    // Anyone on the hall's network can answer plain http: no program is fetched that way.
    QTest::newRow("whole program over plain http")
        << false << program << true << u"Update nur über https möglich"_s
        << u"Update auf V143 nicht geladen: Updates brauchen eine https-Serveradresse"_s;
}

void TestStart::failedUpdateGoesOnWithRememberedSignIn()
{
    QFETCH(bool, https);
    QFETCH(QByteArray, program);
    QFETCH(bool, startSucceeds);
    QFETCH(QString, expectedLookup);
    QFETCH(QString, expectedNotice);

    // Without https the fixture's own server answers. The plain-http row expects no request to
    // V143.exe and the "Update nur über https möglich" text.
    if (https)
        useHttpsServer();
    serveOnlineStation(branchFile({}));
    // A remembered sign-in, so after the failed update the station signs in without a click.
    writeCl("[start]\r\nFL=10001\r\nlog=1\r\nID="_ba + stationId().toLatin1() +
            "\r\n[station]\r\nverz=kunde1\r\n"_ba);
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V143"_ba);
    m_server->setReply("/tarvelo/update/V143.exe"_ba, program);
    m_starter.succeed = startSucceeds;
    start *s = makeStart();
    s->Form_Load();

    QCOMPARE(m_endCalls, 0);
    QCOMPARE(s->lookup->text(), expectedLookup);
    QCOMPARE(m_server->requestsTo("/tarvelo/update/V143.exe"_ba).size(), https ? 1 : 0);
    // In these rows the update fails before the starter, either as a cut program or because plain
    // http is refused, so nothing may have been handed to it.
    if (startSucceeds)
        QVERIFY(m_starter.started.isEmpty());
    // The remembered sign-in ran as without an offer, and the failure stays on the screen.
    QCOMPARE(s->Text1->text(), stationId());
    QCOMPARE(s->state.tarveloID, stationId());
    QCOMPARE(s->Timer2->interval(), 2502);
    QVERIFY(s->updateNotice->isVisible());
    QVERIFY2(s->updateNotice->text().startsWith(expectedNotice),
             qPrintable(s->updateNotice->text()));
    QVERIFY(s->updateNotice->text().contains(u"arbeitet mit V142 weiter"_s));

    // The main window, made only now, carries it on its second message line.
    s->Timer2_Timer();
    cMain *main = cMain::instance();
    QVERIFY(main);
    QTRY_VERIFY(main->isVisible());
    // The same failure text that updateFailure() returns is expected among the main window's
    // notices.
    QVERIFY2(main->notices().texts().contains(s->updateFailure()),
             qPrintable(main->notices().texts().join(u'|')));
    if (startSucceeds) // else it came whole and waits for the next start's clean-up
        QVERIFY(!QFile::exists(m_root->file(u"temp/V143.exe"_s)));
}

void TestStart::captionsAreSpelledOut()
{
    start *s = makeStart();
    QCOMPARE(s->findChild<QLabel *>(u"status"_s)->text(), u"Prüfen ..."_s);
    QCOMPARE(s->findChild<QLabel *>(u"macadress"_s)->text(), u"MAC-Adresse"_s);
    auto *label = s->findChild<QLabel *>(u"Text1Label"_s);
    QVERIFY(label);
    QCOMPARE(label->text(), u"Kennwort"_s);
    // The label's buddy is the password field, so the label's shortcut moves focus to Text1.
    QCOMPARE(label->buddy(), s->findChild<QLineEdit *>(u"Text1"_s));
}

QTEST_MAIN(TestStart)
#include "tst_start.moc"
