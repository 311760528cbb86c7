/*
 * Checks the entrance-input monitor: the parsing of semicolon-separated box replies, the polling
 * of the monitored entrances, and the choices made for each entrance on a bell, a tamper alarm, a
 * door left open or a silent box, plus the entrance reader plan. Three loopback boxes stand in for
 * the entrance boxes, and init resets each one to a quiet reply before every test. Each test
 * changes a copy of settings() and restState(), calls pollEntranceInputs or pollEntrance, then
 * checks the EntranceInputs it gets back and the requests each box recorded. The state is owned by
 * the caller and is never updated by a poll, so tests that span several ticks write playS and
 * GIcaptions back themselves between calls.
 */
#include "devices/AlertSound.h"
#include "devices/InputMonitor.h"
#include "tests/support/LoopbackBoxes.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using devices::EntranceInputs;
using devices::EntranceReaderPlan;
using devices::InputMonitorSettings;
using devices::InputMonitorState;
using testsupport::LoopbackServer;
using testsupport::ScriptedReply;

namespace {

// Every box poll goes to this path; init installs the quiet reply on it and the tests count
// requests to it.
const QByteArray PollPath = "/allout"_ba;

// A linear search by entrance number that returns nullptr when that entrance was not polled. The
// pointer points into the list passed in, so callers that pass a temporary list dereference and
// copy it within the same expression.
const EntranceInputs *find(const QList<EntranceInputs> &results, int entrance)
{
    for (const EntranceInputs &r : results) {
        if (r.entrance == entrance)
            return &r;
    }
    return nullptr;
}

} // namespace

class TestInputMonitor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void parse_data();
    void parse();

    void pollsOnlyMonitoredEntrances();
    void pollRequest();
    void bell_data();
    void bell();
    void secondBellRule();
    void ringAtOneEntranceLeavesOthers();
    void openOnBell_data();
    void openOnBell();
    void tampering_data();
    void tampering();
    void doorLeftOpen();
    void silentBox_data();
    void silentBox();
    void refusedOctetCountsAsFailure();

    void entranceReader_data();
    void entranceReader();

private:
    InputMonitorSettings settings() const;
    InputMonitorState restState() const;

    // Boxes of entrances 1, 2 and 3 on 127.0.0.2, .3 and .4, one port for all.
    testsupport::LoopbackBoxes m_boxes;
};

// A QSKIP in initTestCase skips every test function of the class, because all of them poll the
// three boxes.
void TestInputMonitor::initTestCase()
{
    if (!m_boxes.start(3))
        QSKIP("no second loopback address with the same port");
}

// Runs before each test function and each data row, so request counts start at zero and no
// scripted failure carries over. Four zero fields parse as no bell, no tamper and a closed door.
void TestInputMonitor::init()
{
    for (int i = 0; i < m_boxes.count(); ++i) {
        LoopbackServer &box = m_boxes.box(i);
        box.clearReplies();
        box.clearRequests();
        box.setReply(PollPath, "0;0;0;0"_ba);
    }
}

InputMonitorSettings TestInputMonitor::settings() const
{
    InputMonitorSettings s;
    s.relay.firstOctet = u"127"_s;
    s.relay.secondOctet = u"0"_s;
    s.relay.thirdOctet = u"0"_s;
    s.relay.port = QString::number(m_boxes.port());
    s.relay.slotOctet = {u""_s, u"2"_s, u"3"_s, u"4"_s, u""_s, u""_s};
    s.monitored = {false, true, true, true, false, false};
    return s;
}

// Every ring mark is "0", so no entrance has rung before. Every caption is plain text that is
// neither "Fehler" nor empty, so a good poll from this state is not taken as a recovery and leaves
// GIcaption empty.
InputMonitorState TestInputMonitor::restState() const
{
    InputMonitorState state;
    state.playS.fill(u"0"_s);
    for (int i = 0; i < devices::RelaySlotCount; ++i)
        state.GIcaptions[i] = u"Gate "_s + QString::number(i) + u" Input"_s;
    return state;
}

// The second field decides bell (1) or tamper (2), and only the value 1 in the fourth field means
// the door is open. Missing fields count as 0 and fields after the fourth are ignored. For
// example, "5;1;7;1" gives a bell and an open door, and the 5 and 7 change nothing.
void TestInputMonitor::parse_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("bell");
    QTest::addColumn<bool>("tamper");
    QTest::addColumn<bool>("door");

    QTest::newRow("quiet, door closed") << "0;0;0;0"_ba << false << false << false;
    QTest::newRow("four fields, door open") << "0;0;0;1"_ba << false << false << true;
    QTest::newRow("bell") << "0;1;0;0"_ba << true << false << false;
    QTest::newRow("bell with door open") << "5;1;7;1"_ba << true << false << true;
    QTest::newRow("tamper, two fields") << "0;2"_ba << false << true << false;
    QTest::newRow("no separator") << "1"_ba << false << false << false;
    QTest::newRow("door field with line end") << "0;0;0;1\r\n"_ba << false << false << true;
    QTest::newRow("door field 2 is not open") << "0;0;0;2"_ba << false << false << false;
    QTest::newRow("more fields than used") << "0;0;0;1;9;9"_ba << false << false << true;
    QTest::newRow("stand-in for no answer") << "0;0"_ba << false << false << false;
}

// Calls the parser directly, with no box involved.
void TestInputMonitor::parse()
{
    QFETCH(QByteArray, body);
    const devices::InputReply reply = devices::parseInputReply(body);
    QTEST(reply.bell, "bell");
    QTEST(reply.tamper, "tamper");
    QTEST(reply.doorOpen, "door");
}

// Slot 0 is skipped even when ticked, and so is an unticked entrance. A ticked entrance whose
// octet is empty or 0 leaves no result at all, unlike the unparsable octet in
// refusedOctetCountsAsFailure. The slot 0 octet is set to box 2's address, so that box must still
// see exactly one request, the one for entrance 3. Results come back in entrance order.
void TestInputMonitor::pollsOnlyMonitoredEntrances()
{
    InputMonitorSettings s = settings();
    s.monitored[0] = true; // the counter has a box address but is never polled
    s.relay.slotOctet[0] = u"4"_s;
    s.monitored[2] = false; // entrance 2 unticked
    s.monitored[4] = true;  // entrance 4 ticked without an octet
    s.monitored[5] = true;  // entrance 5 ticked with octet 0
    s.relay.slotOctet[5] = u"0"_s;
    const QList<EntranceInputs> results = devices::pollEntranceInputs(s, restState());
    QCOMPARE(results.size(), 2);
    QCOMPARE(results.at(0).entrance, 1);
    QCOMPARE(results.at(1).entrance, 3);
    QCOMPARE(m_boxes.box(0).requestsTo(PollPath).size(), 1);
    QCOMPARE(m_boxes.box(1).requests().size(), 0);
    QCOMPARE(m_boxes.box(2).requestsTo(PollPath).size(), 1); // once, for entrance 3 only
    QVERIFY(!devices::isMonitored(s, 0));
    QVERIFY(!devices::isMonitored(s, 6));
}

// The box receives a plain GET whose target carries an empty PW parameter.
void TestInputMonitor::pollRequest()
{
    const EntranceInputs r = devices::pollEntrance(2, settings(), restState());
    QVERIFY(r.answered);
    const QList<testsupport::RecordedRequest> seen = m_boxes.box(1).requests();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).method, "GET"_ba);
    QCOMPARE(seen.at(0).target, "/allout?PW=&"_ba);
    QVERIFY(r.GIcaption.isEmpty()); // a good answer after a good one changes no caption
}

// K2 feeds bellFromSecondRing, mark is the entrance's playS value, and soundIndex feeds bellSound.
// Without K2 every ring sounds, and the pager is called only when pagerActive is set. With K2, a
// mark of "0" stays silent and only asks for the mark, while a mark of "1" sounds, pages and does
// not ask again.
void TestInputMonitor::bell_data()
{
    QTest::addColumn<bool>("K2");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<bool>("pagerActive");
    QTest::addColumn<int>("soundIndex");
    QTest::addColumn<bool>("sounds");
    QTest::addColumn<bool>("pager");
    QTest::addColumn<bool>("setsMark");

    QTest::newRow("every ring rings") << false << u"0"_s << true << 0 << true << true << false;
    QTest::newRow("no pager found") << false << u"0"_s << false << 3 << true << false << false;
    QTest::newRow("second bell, first ring silent")
        << true << u"0"_s << true << 0 << false << false << true;
    QTest::newRow("second bell, second ring")
        << true << u"1"_s << true << 6 << true << true << false;
}

// Entrance 2 reads box(1) and its mark is playS[1]. The camera switch, the idle restart, both
// texts and the reader activation are expected in every row. The door stays shut because
// openOnBell is left unset.
void TestInputMonitor::bell()
{
    QFETCH(bool, K2);
    QFETCH(QString, mark);
    QFETCH(bool, pagerActive);
    QFETCH(int, soundIndex);
    QFETCH(bool, sounds);
    InputMonitorSettings s = settings();
    s.bellFromSecondRing = K2;
    s.pagerActive = pagerActive;
    s.bellSound = soundIndex;
    InputMonitorState state = restState();
    state.playS[1] = mark;
    m_boxes.box(1).setReply(PollPath, "0;1;0;0"_ba);

    const QList<EntranceInputs> results = devices::pollEntranceInputs(s, state);
    const EntranceInputs *r = find(results, 2);
    QVERIFY(r);
    QVERIFY(r->switchCamera);
    QVERIFY(r->restartIdleClear);
    QCOMPARE(r->meldung, u"Es hat geklingelt ! Einlass 2"_s);
    QCOMPARE(r->InputMtxt, u"Klingel an Einlass 2"_s);
    QCOMPARE(r->alert, sounds ? 1 : 0);
    QCOMPARE(r->soundFile, sounds ? devices::alertSoundFile(1, soundIndex) : QString());
    QTEST(r->callPager, "pager");
    QTEST(r->setRingMark, "setsMark");
    QVERIFY(r->activateReader);
    QVERIFY(!r->openDoor);
    QVERIFY(!r->showTamperPanel);
}

// Plays the window's part by writing playS[0] for entrance 1 between ticks, because a poll only
// reports setRingMark and never changes the state itself.
void TestInputMonitor::secondBellRule()
{
    InputMonitorSettings s = settings();
    s.bellFromSecondRing = true;
    s.pagerActive = true;
    InputMonitorState state = restState();
    m_boxes.box(0).setReply(PollPath, "0;1;0;0"_ba);

    // First tick: silent, the window sets the mark.
    EntranceInputs r = *find(devices::pollEntranceInputs(s, state), 1);
    QVERIFY(r.setRingMark);
    QCOMPARE(r.alert, 0);
    QVERIFY(!r.callPager);
    state.playS[0] = u"1"_s;

    // Next tick, still ringing: bell and pager.
    r = *find(devices::pollEntranceInputs(s, state), 1);
    QVERIFY(!r.setRingMark);
    QCOMPARE(r.alert, 1);
    QVERIFY(r.callPager);

    // The door was opened meanwhile (mark reset): the next ring is a first ring again.
    state.playS[0] = u"0"_s;
    r = *find(devices::pollEntranceInputs(s, state), 1);
    QVERIFY(r.setRingMark);
    QCOMPARE(r.alert, 0);
}

// With three entrances polled and only box(1) ringing, only the result for entrance 2 may carry
// the mark, the camera switch, the reader activation or a message.
void TestInputMonitor::ringAtOneEntranceLeavesOthers()
{
    InputMonitorSettings s = settings();
    s.bellFromSecondRing = true;
    m_boxes.box(1).setReply(PollPath, "0;1;0;0"_ba);
    const QList<EntranceInputs> results = devices::pollEntranceInputs(s, restState());
    QCOMPARE(results.size(), 3);
    for (const EntranceInputs &r : results) {
        QCOMPARE(r.setRingMark, r.entrance == 2);
        QCOMPARE(r.switchCamera, r.entrance == 2);
        QCOMPARE(r.activateReader, r.entrance == 2);
        QVERIFY(r.meldung.isEmpty() == (r.entrance != 2));
    }
}

// openOnBell is indexed by entrance minus one. For example, entrance 2 opens only with
// openOnBell[1], and ticking openOnBell[0] leaves it shut.
void TestInputMonitor::openOnBell_data()
{
    QTest::addColumn<int>("entrance");
    QTest::addColumn<int>("ticked"); // index into GIS, -1 none
    QTest::addColumn<bool>("opens");

    QTest::newRow("entrance 2 with its box ticked") << 2 << 1 << true;
    QTest::newRow("entrance 2, another box ticked") << 2 << 0 << false;
    QTest::newRow("entrance 1 with its box ticked") << 1 << 0 << true;
    QTest::newRow("nothing ticked") << 3 << -1 << false;
}

// The ringing box is box(entrance - 1), which matches the slot layout in settings().
void TestInputMonitor::openOnBell()
{
    QFETCH(int, entrance);
    QFETCH(int, ticked);
    InputMonitorSettings s = settings();
    if (ticked >= 0)
        s.openOnBell[ticked] = true;
    m_boxes.box(entrance - 1).setReply(PollPath, "0;1;0;0"_ba);
    const QList<EntranceInputs> results = devices::pollEntranceInputs(s, restState());
    QCOMPARE(results.size(), 3); // the other entrances are polled in the same pass
    const EntranceInputs *r = find(results, entrance);
    QTEST(r->openDoor, "opens");
    QVERIFY(r->activateReader);
}

// kGA feeds noTamperSound; a tamper alarm gives alert level 2 unless it is suppressed, and then it
// gives 0.
void TestInputMonitor::tampering_data()
{
    QTest::addColumn<bool>("kGA");
    QTest::addColumn<int>("alert");

    QTest::newRow("alarm sounds") << false << 2;
    QTest::newRow("alarm suppressed") << true << 0;
}

// The two-field reply "0;2" at box(2) means tamper at entrance 3. Even with pagerActive set, no
// pager call, door opening, reader activation or ring mark may follow. The door is still reported
// as known.
void TestInputMonitor::tampering()
{
    QFETCH(bool, kGA);
    QFETCH(int, alert);
    InputMonitorSettings s = settings();
    s.noTamperSound = kGA;
    s.pagerActive = true;
    m_boxes.box(2).setReply(PollPath, "0;2"_ba);
    const EntranceInputs r = *find(devices::pollEntranceInputs(s, restState()), 3);
    QVERIFY(r.answered);
    QVERIFY(r.reply.tamper);
    QCOMPARE(r.meldung, u"MANIPULATION  an Einlass 3"_s);
    QVERIFY(r.showTamperPanel);
    QCOMPARE(r.Mani1Place, u"an Einlass 3"_s);
    QCOMPARE(r.InputMtxt, u"MANIPULATION"_s);
    QVERIFY(r.restartIdleClear);
    QVERIFY(r.switchCamera);
    QCOMPARE(r.alert, alert);
    QCOMPARE(r.soundFile, alert ? devices::alertSoundFile(2, 0) : QString());
    QVERIFY(!r.callPager);
    QVERIFY(!r.openDoor);
    QVERIFY(!r.activateReader);
    QVERIFY(!r.setRingMark);
    QVERIFY(r.doorKnown);
    QVERIFY(!r.doorOpen); // two fields: the door field counts as 0
}

// An open door is reported on every tick with no message and no alert, so a door left open never
// raises an alarm by itself. The final reply shows that the state follows the box once the door
// closes.
void TestInputMonitor::doorLeftOpen()
{
    m_boxes.box(0).setReply(PollPath, "0;0;0;1"_ba);
    for (int tick = 0; tick < 3; ++tick) {
        const EntranceInputs r = *find(devices::pollEntranceInputs(settings(), restState()), 1);
        QVERIFY(r.doorKnown);
        QVERIFY(r.doorOpen);
        QVERIFY(!r.reply.bell);
        QVERIFY(!r.reply.tamper);
        QVERIFY(r.meldung.isEmpty());
        QVERIFY(r.InputMtxt.isEmpty());
        QCOMPARE(r.alert, 0);
    }
    m_boxes.box(0).setReply(PollPath, "0;0;0;0"_ba);
    const EntranceInputs r = *find(devices::pollEntranceInputs(settings(), restState()), 1);
    QVERIFY(r.doorKnown);
    QVERIFY(!r.doorOpen);
}

// Four ways a box can fail to give a usable answer. The late reply comes 2000 ms after
// platform::InputPollTimeoutMs. Its body would read as a bell with an open door if it were used,
// so the !bell check shows it is dropped. The default ScriptedReply is the empty answer.
void TestInputMonitor::silentBox_data()
{
    QTest::addColumn<ScriptedReply>("failure");

    ScriptedReply late;
    late.body = "0;1;0;1"_ba;
    late.delayMs = platform::InputPollTimeoutMs + 2000;
    QTest::newRow("answers after the bound") << late;
    ScriptedReply drop;
    drop.drop = true;
    QTest::newRow("closes without an answer") << drop;
    ScriptedReply empty;
    QTest::newRow("empty answer") << empty;
    ScriptedReply missing;
    missing.status = 404;
    missing.body = "<html>nicht da</html>"_ba;
    QTest::newRow("error page") << missing;
}

// A failure at entrance 2 must not keep entrance 1's bell from being handled in the same pass.
// Entrance 2's caption is stored at GIcaptions[2], while its ring mark sits at playS[1]. After
// "Fehler", one good answer yields "OK-war Fehler" and the next one yields an empty caption.
void TestInputMonitor::silentBox()
{
    QFETCH(ScriptedReply, failure);
    m_boxes.box(1).setReply(PollPath, failure);
    m_boxes.box(0).setReply(PollPath, "0;1;0;0"_ba);
    InputMonitorState state = restState();

    const QList<EntranceInputs> results = devices::pollEntranceInputs(settings(), state);
    QCOMPARE(results.size(), 3); // the others are still handled
    QVERIFY(find(results, 1)->reply.bell);
    const EntranceInputs r = *find(results, 2);
    QVERIFY(!r.answered);
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(r.GIcaption, u"Fehler"_s);
    QVERIFY(!r.doorKnown); // the door picture keeps its state
    QVERIFY(!r.reply.bell);
    QVERIFY(!r.switchCamera);
    QCOMPARE(r.alert, 0);
    state.GIcaptions[2] = r.GIcaption;

    // The next answer marks the recovery once.
    m_boxes.box(1).setReply(PollPath, "0;0;0;1"_ba);
    EntranceInputs again = devices::pollEntrance(2, settings(), state);
    QVERIFY(again.answered);
    QCOMPARE(again.GIcaption, u"OK-war Fehler"_s);
    QVERIFY(again.doorKnown);
    QVERIFY(again.doorOpen);
    state.GIcaptions[2] = again.GIcaption;
    again = devices::pollEntrance(2, settings(), state);
    QVERIFY(again.GIcaption.isEmpty());
}

// "2a" cannot be read as an octet, so entrance 1 gets a failure result that names GIP(1) and its
// box receives no request. An empty octet or 0 is skipped silently instead.
void TestInputMonitor::refusedOctetCountsAsFailure()
{
    InputMonitorSettings s = settings();
    s.relay.slotOctet[1] = u"2a"_s; // a value above 0, but no octet
    const EntranceInputs r = *find(devices::pollEntranceInputs(s, restState()), 1);
    QVERIFY(!r.answered);
    QCOMPARE(r.GIcaption, u"Fehler"_s);
    QVERIFY(r.error.contains(u"GIP(1)"_s));
    QCOMPARE(m_boxes.box(0).requests().size(), 0);
}

// An fpsnIndex of 0 means no scanner is chosen. Otherwise the serial is looked up in the
// connected-scanner list. In that list "SN-B" appears at positions 1 and 2, and the expected
// scanner index is 1, its first position.
void TestInputMonitor::entranceReader_data()
{
    QTest::addColumn<int>("fpsnIndex");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("scanner");
    QTest::addColumn<QList<int>>("displays");

    QTest::newRow("no scanner chosen")
        << 0 << u"kein Scanner"_s << int(EntranceReaderPlan::Outcome::NoScanner) << -1
        << QList<int>{};
    QTest::newRow("second connected scanner")
        << 2 << u"SN-B"_s << int(EntranceReaderPlan::Outcome::Found) << 1 << QList<int>{2, 5};
    QTest::newRow("scanner not connected")
        << 1 << u"SN-X"_s << int(EntranceReaderPlan::Outcome::NotFound) << -1 << QList<int>{};
}

// For entrance 4, Inputhelper is "G4" only when the scanner is found, and the not-found message is
// set only for NotFound.
void TestInputMonitor::entranceReader()
{
    QFETCH(int, fpsnIndex);
    QFETCH(QString, serial);
    QFETCH(int, outcome);
    const QStringList BIOMINI{u"SN-A"_s, u"SN-B"_s, u"SN-B"_s};
    const std::array<int, devices::EntranceDisplayCount> lcd{0, 3, 0, 0, 1};
    const EntranceReaderPlan plan = devices::planEntranceReader(4, fpsnIndex, serial, BIOMINI, lcd);
    QCOMPARE(int(plan.outcome), outcome);
    QTEST(plan.scannerIndex, "scanner");
    QTEST(plan.displays, "displays");
    const bool found = plan.outcome == EntranceReaderPlan::Outcome::Found;
    QCOMPARE(plan.Inputhelper, found ? u"G4"_s : QString());
    QCOMPARE(plan.meldung, plan.outcome == EntranceReaderPlan::Outcome::NotFound
                               ? u"Scanner nicht gefunden"_s
                               : QString());
}

QTEST_GUILESS_MAIN(TestInputMonitor)
#include "tst_inputmonitor.moc"
