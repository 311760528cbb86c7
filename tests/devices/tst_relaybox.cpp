#include "devices/RelayBox.h"
#include "tests/support/LoopbackBoxes.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;
using devices::OffRetryFastMs;
using devices::RelayPulse;
using devices::RelaySettings;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

// Needed so `ScriptedReply` can be a QTest data column fetched with `QFETCH`.
Q_DECLARE_METATYPE(testsupport::ScriptedReply)

namespace {

// The query constants are compared byte for byte with recorded queries, so `count` only matches
// the exact form `relaySwitchUrl` builds.
const QByteArray SwitchPath = "/outputaccess0"_ba;
const QByteArray OnQuery = "PW=&State=ON&"_ba;
const QByteArray OffQuery = "PW=&State=OFF&"_ba;

// Counts one box's switch requests with the given query: one ordinary pulse gives one ON and one
// OFF.
int count(const LoopbackServer &box, const QByteArray &query)
{
    int n = 0;
    for (const RecordedRequest &r : box.requestsTo(SwitchPath))
        n += r.query == query ? 1 : 0;
    return n;
}

// Status defaults to 200, so `body("OK")` is the box's normal confirmation.
ScriptedReply body(const QByteArray &text, int status = 200)
{
    ScriptedReply r;
    r.status = status;
    r.body = text;
    return r;
}

// A box that switches on at once and takes the switch-off without ever answering it.
ScriptedReply offHangs(const RecordedRequest &request)
{
    // Only the OFF reply is held back, by 60 s, while the ON is confirmed at once, so a pulse
    // starts normally and hangs only at its end.
    ScriptedReply r = body("OK"_ba);
    if (request.query == OffQuery)
        r.delayMs = 60000;
    return r;
}

// When the box saw each switch request, in milliseconds since the recording began; the box
// answers "OK" on the loopback server's own thread.
class SwitchTimes {
public:
    // The handler runs on the server's thread, hence the mutex. It captures the shared state by
    // `shared_ptr` and a copy of the started clock, so its times share the clock's starting point
    // and stay valid independent of this object's lifetime.
    explicit SwitchTimes(LoopbackServer &box)
    {
        m_clock.start();
        box.setHandler(SwitchPath, [state = m_state, clock = m_clock](const RecordedRequest &) {
            const std::lock_guard lock(state->first);
            state->second.append(clock.elapsed());
            return body("OK"_ba);
        });
    }
    // Returns a copy taken under the lock, so the caller can read it while the server keeps
    // appending.
    QList<qint64> seen() const
    {
        const std::lock_guard lock(m_state->first);
        return m_state->second;
    }

private:
    QElapsedTimer m_clock;
    std::shared_ptr<std::pair<std::mutex, QList<qint64>>> m_state =
        std::make_shared<std::pair<std::mutex, QList<qint64>>>();
};
} // namespace

class TestRelayBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void address_data();
    void address();
    void pulseLength_data();
    void pulseLength();
    void gateOctet_data();
    void gateOctet();
    void gateInput_data();
    void gateInput();

    void onePulse();
    void noSecondPulseWhileOneRuns();
    void offGoesToTheBoxSwitchedOn();
    void failedOnIsSwitchedOff_data();
    void failedOnIsSwitchedOff();
    void refusedAddressSendsNothing();
    void closeNowDuringPulse();
    void closeNowWhenIdle();
    void pausedPulseEndsAfterResume();
    void endingDuringPulseSwitchesOff();
    void failedOffIsRepeatedUntilConfirmed();
    void startUpOffIsRepeatedWithoutDoorAlarm();
    void hangingOffDoesNotHoldTheCaller();
    void pulseKeepsItsLength();
    void pulseEndsWhileTheCallerIsBusy();
    void pulseIsOverWhenItsTimeIsUp_data();
    void pulseIsOverWhenItsTimeIsUp();
    void hangingOffDoesNotLengthenTheNextPulse();
    void repeatsDoNotCutANewPulseShort_data();
    void repeatsDoNotCutANewPulseShort();

private:
    RelaySettings settings() const;

    // Boxes on 127.0.0.2, .3 and .4, one port for all as the settings have it.
    testsupport::LoopbackBoxes m_boxes;
};

// All three boxes must listen on their own loopback address with one common port; when that cannot
// be set up, every test is skipped.
void TestRelayBox::initTestCase()
{
    if (!m_boxes.start(3))
        QSKIP("no second loopback address with the same port");
}

// Runs before each test function, so replies and handlers a test scripted do not reach the next
// one, and request counts start from zero.
void TestRelayBox::init()
{
    for (int i = 0; i < m_boxes.count(); ++i) {
        LoopbackServer &box = m_boxes.box(i);
        box.clearReplies();
        box.clearRequests();
        box.setReply(SwitchPath, "OK"_ba);
    }
}

void TestRelayBox::cleanupTestCase()
{
    m_boxes.clear();
}

// A 1 s pulse keeps the timed tests short. Only slots 0 to 2 get an octet, so slots 3 to 5 serve
// as slots without a box.
RelaySettings TestRelayBox::settings() const
{
    RelaySettings s;
    s.firstOctet = u"127"_s;
    s.secondOctet = u"0"_s;
    s.thirdOctet = u"0"_s;
    s.port = QString::number(m_boxes.port());
    s.pulseSeconds = u"1"_s;
    s.slotOctet = {u"4"_s, u"2"_s, u"3"_s, QString(), QString(), QString()};
    return s;
}

// An empty expected address means refusal with an error text. The rows show the rules: octets are
// trimmed and leading zeros dropped. The slot octet must be 1 to 254 and purely numeric. The first
// octet may not be 0, while the second and third may be. The port must be 1 to 65535, and the slot
// must be below `RelaySlotCount`.
void TestRelayBox::address_data()
{
    QTest::addColumn<QString>("rip0");
    QTest::addColumn<QString>("rip1");
    QTest::addColumn<QString>("rip");
    QTest::addColumn<QString>("gip");
    QTest::addColumn<QString>("rp");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QByteArray>("address"); // empty: refused

    const QString a = u"192"_s, b = u"168"_s, c = u"2"_s, p = u"85"_s;
    QTest::newRow("defaults, slot 3, octet 23")
        << a << b << c << u"23"_s << p << 3 << "http://192.168.2.23:85"_ba;
    QTest::newRow("counter slot 0")
        << a << b << c << u"9"_s << p << 0 << "http://192.168.2.9:85"_ba;
    QTest::newRow("leading zero becomes the number")
        << a << b << c << u"07"_s << p << 1 << "http://192.168.2.7:85"_ba;
    QTest::newRow("blanks around")
        << a << b << u" 2 "_s << u"23 "_s << p << 1 << "http://192.168.2.23:85"_ba;
    QTest::newRow("network octets may be 0")
        << u"10"_s << u"0"_s << u"0"_s << u"1"_s << p << 1 << "http://10.0.0.1:85"_ba;
    QTest::newRow("octet 1 and 254")
        << a << b << c << u"254"_s << u"1"_s << 5 << "http://192.168.2.254:1"_ba;
    QTest::newRow("slot octet 0") << a << b << c << u"0"_s << p << 1 << QByteArray();
    QTest::newRow("slot octet 255") << a << b << c << u"255"_s << p << 1 << QByteArray();
    QTest::newRow("slot octet letters") << a << b << c << u"ab"_s << p << 1 << QByteArray();
    QTest::newRow("slot octet with letters after")
        << a << b << c << u"7a"_s << p << 1 << QByteArray();
    QTest::newRow("slot octet empty") << a << b << c << QString() << p << 1 << QByteArray();
    QTest::newRow("a host name in the octet")
        << a << b << c << u"evil.example"_s << p << 1 << QByteArray();
    QTest::newRow("a path in the octet") << a << b << c << u"1/x?"_s << p << 1 << QByteArray();
    QTest::newRow("first octet 0") << u"0"_s << b << c << u"5"_s << p << 1 << QByteArray();
    QTest::newRow("second octet 256") << a << u"256"_s << c << u"5"_s << p << 1 << QByteArray();
    QTest::newRow("negative octet") << a << b << u"-1"_s << u"5"_s << p << 1 << QByteArray();
    QTest::newRow("port 0") << a << b << c << u"5"_s << u"0"_s << 1 << QByteArray();
    QTest::newRow("port 65536") << a << b << c << u"5"_s << u"65536"_s << 1 << QByteArray();
    QTest::newRow("port with letters") << a << b << c << u"5"_s << u"85x"_s << 1 << QByteArray();
    QTest::newRow("slot 6") << a << b << c << u"5"_s << p << 6 << QByteArray();
}

void TestRelayBox::address()
{
    QFETCH(QString, rip0);
    QFETCH(QString, rip1);
    QFETCH(QString, rip);
    QFETCH(QString, gip);
    QFETCH(QString, rp);
    QFETCH(int, slot);
    QFETCH(QByteArray, address);

    RelaySettings s;
    s.firstOctet = rip0;
    s.secondOctet = rip1;
    s.thirdOctet = rip;
    s.port = rp;
    // Slot 6 has no place in `slotOctet`, so its row stores nothing and `relayBoxAddress` must
    // refuse the slot itself.
    if (slot >= 0 && slot < devices::RelaySlotCount)
        s.slotOctet[slot] = gip;
    QString error;
    const std::optional<QByteArray> built = devices::relayBoxAddress(s, slot, &error);
    if (address.isEmpty()) {
        QVERIFY(!built);
        QVERIFY(!error.isEmpty());
    } else {
        QVERIFY2(built, qPrintable(error));
        QCOMPARE(*built, address);
        // The switch URL is the built address plus the fixed path and the ON or OFF query.
        QCOMPARE(devices::relaySwitchUrl(*built, true), address + "/outputaccess0?PW=&State=ON&");
        QCOMPARE(devices::relaySwitchUrl(*built, false), address + "/outputaccess0?PW=&State=OFF&");
    }
}

// Seconds become milliseconds held between 1000 and 65000. "2.5" gives 2500, "0.5" is raised to
// 1000, and text without a number also gives 1000. A leading number counts, so "4s" gives 4000,
// and an overflowing number is held at 65000.
void TestRelayBox::pulseLength_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("ms");
    QTest::newRow("default 3") << u"3"_s << 3000;
    QTest::newRow("2.5 seconds") << u"2.5"_s << 2500;
    QTest::newRow("1 second") << u"1"_s << 1000;
    QTest::newRow("65 seconds") << u"65"_s << 65000;
    QTest::newRow("0 held at 1 s") << u"0"_s << 1000;
    QTest::newRow("half a second held at 1 s") << u"0.5"_s << 1000;
    QTest::newRow("negative held at 1 s") << u"-5"_s << 1000;
    QTest::newRow("empty held at 1 s") << QString() << 1000;
    QTest::newRow("letters held at 1 s") << u"abc"_s << 1000;
    QTest::newRow("66 held at 65 s") << u"66"_s << 65000;
    QTest::newRow("huge held at 65 s") << u"99999999999999999999999"_s << 65000;
    QTest::newRow("leading number") << u"4s"_s << 4000;
}

void TestRelayBox::pulseLength()
{
    QFETCH(QString, setting);
    QFETCH(int, ms);
    QCOMPARE(devices::pulseLengthMs(setting), ms);
}

// Rows for `checkGateOctet`: an empty octet only unticks the input. A value outside 1 to 254
// clears the text with the range hint. A value equal to another slot's octet clears it with the
// duplicate hint, compared as numbers, so "07" clashes with "7".
void TestRelayBox::gateOctet_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QStringList>("octets");
    QTest::addColumn<bool>("untick");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QString>("hint"); // empty: none

    const QString range = u"Eingabefehler ! IP-Adresse von 1 bis 254"_s;
    const QString twice =
        u"Eingabefehler ! IP-Adresse existiert bereits für eine andere Tür/Gate."_s;
    const QString e;
    QTest::newRow("good") << 1 << QStringList{u"4"_s, u"23"_s, e, e, e, e} << false << false << e;
    QTest::newRow("emptied unticks the input")
        << 2 << QStringList{u"4"_s, u"23"_s, e, e, e, e} << true << false << e;
    QTest::newRow("0") << 1 << QStringList{e, u"0"_s, e, e, e, e} << false << true << range;
    QTest::newRow("255") << 1 << QStringList{e, u"255"_s, e, e, e, e} << false << true << range;
    QTest::newRow("letters") << 1 << QStringList{e, u"ab"_s, e, e, e, e} << false << true << range;
    QTest::newRow("same as another slot")
        << 3 << QStringList{u"4"_s, u"23"_s, e, u"23"_s, e, e} << false << true << twice;
    QTest::newRow("07 is the box 7 of another slot")
        << 0 << QStringList{u"07"_s, e, e, e, e, u"7"_s} << false << true << twice;
}

void TestRelayBox::gateOctet()
{
    QFETCH(int, slot);
    QFETCH(QStringList, octets);
    QFETCH(bool, untick);
    QFETCH(bool, clear);
    QFETCH(QString, hint);
    std::array<QString, devices::RelaySlotCount> gip;
    for (int i = 0; i < devices::RelaySlotCount; ++i)
        gip[i] = octets.at(i);
    const devices::GateOctetCheck check = devices::checkGateOctet(slot, gip);
    QCOMPARE(check.untickInput, untick);
    QCOMPARE(check.clearText, clear);
    QCOMPARE(check.hint.has_value(), !hint.isEmpty());
    if (check.hint) {
        QCOMPARE(check.hint->text, hint);
        // Both error hints share the same title.
        QCOMPARE(check.hint->title, u"Fehler"_s);
    }
}

// A ticked input without an octet is unticked with a hint; an unticked one or one with an octet
// gets neither. The caption names the slot either way.
void TestRelayBox::gateInput_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("octet");
    QTest::addColumn<bool>("untick");
    QTest::newRow("ticked with octet") << 2 << true << u"23"_s << false;
    QTest::newRow("ticked without octet") << 2 << true << QString() << true;
    QTest::newRow("unticked without octet") << 0 << false << QString() << false;
}

void TestRelayBox::gateInput()
{
    QFETCH(int, slot);
    QFETCH(bool, ticked);
    QFETCH(QString, octet);
    QFETCH(bool, untick);
    const devices::GateInputCheck check = devices::checkGateInput(slot, ticked, octet);
    QCOMPARE(check.caption, u"Gate "_s + QString::number(slot) + u" Input"_s);
    QCOMPARE(check.untick, untick);
    QCOMPARE(check.hint.has_value(), untick);
    if (check.hint) {
        QCOMPARE(check.hint->text, u"Bitte geben Sie die IP-Adresse des Gates ein."_s);
        QCOMPARE(check.hint->title, u"Hinweis"_s);
    }
}

// Opening slot 1 sends one ON to `box(0)` alone and reports the box's body as `status1`. The pulse
// then ends by its own timer after 1000 ms.
void TestRelayBox::onePulse()
{
    RelayPulse pulse;
    QSignalSpy ended(&pulse, &RelayPulse::pulseEnded);
    const RelayPulse::OpenResult r = pulse.open(1, settings());
    QCOMPARE(r.outcome, RelayPulse::OpenOutcome::Opened);
    QCOMPARE(r.status1, u"OK"_s);
    QVERIFY(r.InputMtxt.isEmpty());
    QVERIFY(pulse.running());
    QCOMPARE(pulse.slot(), 1);
    QCOMPARE(pulse.pulseMs(), 1000);
    QCOMPARE(count(m_boxes.box(0), OnQuery), 1);
    QCOMPARE(count(m_boxes.box(0), OffQuery), 0);

    // The pulse timer itself ends it.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(ended.first().at(0).toInt(), 1);
    QCOMPARE(ended.first().at(1).toString(), u"OK"_s);
    QCOMPARE(ended.first().at(2).toBool(), true);
    QVERIFY(!pulse.running());
    QCOMPARE(pulse.slot(), -1);
    QCOMPARE(count(m_boxes.box(0), OnQuery), 1);
    QCOMPARE(count(m_boxes.box(0), OffQuery), 1);
    QVERIFY(m_boxes.box(1).requests().isEmpty());
    QVERIFY(m_boxes.box(2).requests().isEmpty());

    // Idle again: the next opening goes through.
    QCOMPARE(pulse.open(0, settings()).outcome, RelayPulse::OpenOutcome::Opened);
    QCOMPARE(count(m_boxes.box(2), OnQuery), 1);
    pulse.finish();
    QTRY_COMPARE(count(m_boxes.box(2), OffQuery), 1);
}

// While a pulse runs, any further opening, even of the same slot, is `Busy`: nothing is sent and
// no message is given.
void TestRelayBox::noSecondPulseWhileOneRuns()
{
    RelayPulse pulse;
    QSignalSpy ended(&pulse, &RelayPulse::pulseEnded);
    QCOMPARE(pulse.open(1, settings()).outcome, RelayPulse::OpenOutcome::Opened);
    const RelayPulse::OpenResult second = pulse.open(2, settings());
    QCOMPARE(second.outcome, RelayPulse::OpenOutcome::Busy);
    QVERIFY(second.InputMtxt.isEmpty()); // dropped without a word
    const RelayPulse::OpenResult same = pulse.open(1, settings());
    QCOMPARE(same.outcome, RelayPulse::OpenOutcome::Busy);
    QVERIFY(m_boxes.box(1).requests().isEmpty());
    QCOMPARE(count(m_boxes.box(0), OnQuery), 1);
    QCOMPARE(pulse.slot(), 1);

    pulse.finish();
    QTRY_COMPARE(ended.size(), 1);
    pulse.finish(); // nothing runs any more: no second switch-off
    // The pause gives a stray second switch-off time to reach the box before the count is checked.
    QTest::qWait(200);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(count(m_boxes.box(0), OffQuery), 1);
}

// `finish` takes no settings, so the OFF goes to the box named when the pulse opened. After the
// edit, octet 3 would name `box(1)`, which must stay untouched.
void TestRelayBox::offGoesToTheBoxSwitchedOn()
{
    RelayPulse pulse;
    QSignalSpy ended(&pulse, &RelayPulse::pulseEnded);
    RelaySettings s = settings();
    s.pulseSeconds = u"30"_s;
    QCOMPARE(pulse.open(1, s).outcome, RelayPulse::OpenOutcome::Opened);
    QCOMPARE(pulse.pulseMs(), 30000);
    // The staff change the settings while the door is open.
    s.slotOctet[1] = u"3"_s;
    s.pulseSeconds = u"5"_s;
    pulse.finish();
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(0).toInt(), 1);
    QCOMPARE(count(m_boxes.box(0), OffQuery), 1);
    QVERIFY(m_boxes.box(1).requests().isEmpty());
}

// Failed switch-ons: an empty 200 reply, a dropped connection, a 500 with a body, and a reply
// later than `platform::RelayTimeoutMs`. Only the 500's body reaches `status1`; the others leave
// it empty.
void TestRelayBox::failedOnIsSwitchedOff_data()
{
    QTest::addColumn<ScriptedReply>("onReply");
    QTest::addColumn<QString>("status1");

    QTest::newRow("empty reply") << body(QByteArray()) << QString();
    ScriptedReply dropped;
    dropped.drop = true;
    QTest::newRow("connection dropped") << dropped << QString();
    QTest::newRow("error status") << body("denied"_ba, 500) << u"denied"_s;
    ScriptedReply late = body("OK"_ba);
    late.delayMs = platform::RelayTimeoutMs + 1500;
    QTest::newRow("no answer in time") << late << QString();
}

void TestRelayBox::failedOnIsSwitchedOff()
{
    QFETCH(ScriptedReply, onReply);
    QFETCH(QString, status1);
    // Only the ON is scripted; the OFF is confirmed, so the safety switch-off can finish.
    m_boxes.box(1).setHandler(SwitchPath, [onReply](const RecordedRequest &request) {
        return request.query == OnQuery ? onReply : body("OK"_ba);
    });
    RelayPulse pulse;
    QSignalSpy ended(&pulse, &RelayPulse::pulseEnded);
    const RelayPulse::OpenResult r = pulse.open(2, settings());
    // A failed switch-on returns `Failed` with a door message and still sends an OFF, so a relay
    // that may have switched is turned off. No pulse runs and no `pulseEnded` is emitted.
    QCOMPARE(r.outcome, RelayPulse::OpenOutcome::Failed);
    QCOMPARE(r.InputMtxt, u"Tür/Gate 2 Fehler !"_s);
    QCOMPARE(r.status1, status1);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(!pulse.running());
    QVERIFY(r.offSent);
    QCOMPARE(count(m_boxes.box(1), OnQuery), 1);
    QTRY_COMPARE(count(m_boxes.box(1), OffQuery), 1);
    QTRY_VERIFY(!pulse.offPending(2));
    QCOMPARE(ended.size(), 0);
    // No pulse holds the lock: the next opening goes through.
    m_boxes.box(1).clearReplies();
    m_boxes.box(1).setReply(SwitchPath, "OK"_ba);
    QCOMPARE(pulse.open(2, settings()).outcome, RelayPulse::OpenOutcome::Opened);
    pulse.finish();
    // Its switch-off is confirmed before the next row's box starts counting.
    QTRY_COMPARE(ended.size(), 1);
    QVERIFY(!pulse.offPending(2));
}

// Slot 3 has no octet, so it is refused as `BadAddress` before any request. Slot 4 points where no
// server listens, so it counts as `Failed`; as its ON never reached a box, no OFF is sent either.
void TestRelayBox::refusedAddressSendsNothing()
{
    RelayPulse pulse;
    RelaySettings s = settings();
    // Slot 3 has no octet; slot 4 has one where no box listens.
    const RelayPulse::OpenResult none = pulse.open(3, s);
    QCOMPARE(none.outcome, RelayPulse::OpenOutcome::BadAddress);
    QCOMPARE(none.InputMtxt, u"Tür/Gate 3 Fehler !"_s);
    QVERIFY(!none.offSent);

    s.slotOctet[4] = u"5"_s; // 127.0.0.5: nothing listens, the request never reached a box
    const RelayPulse::OpenResult refused = pulse.open(4, s);
    QCOMPARE(refused.outcome, RelayPulse::OpenOutcome::Failed);
    QCOMPARE(refused.InputMtxt, u"Tür/Gate 4 Fehler !"_s);
    QVERIFY(!refused.offSent);
    QVERIFY(!pulse.running());
    for (int i = 0; i < m_boxes.count(); ++i)
        QVERIFY(m_boxes.box(i).requests().isEmpty());
}

// `closeNow` sends one OFF at once and returns its reply, but the 30 s pulse keeps running; ending
// it later sends a second OFF.
void TestRelayBox::closeNowDuringPulse()
{
    RelayPulse pulse;
    QSignalSpy ended(&pulse, &RelayPulse::pulseEnded);
    RelaySettings s = settings();
    s.pulseSeconds = u"30"_s;
    QCOMPARE(pulse.open(2, s).outcome, RelayPulse::OpenOutcome::Opened);
    const RelayPulse::OffResult off = pulse.closeNow(2, s);
    QVERIFY(off.sent);
    QCOMPARE(off.status1, u"OK"_s);
    QCOMPARE(count(m_boxes.box(1), OffQuery), 1);
    QVERIFY(pulse.running()); // the pulse runs on
    QCOMPARE(ended.size(), 0);
    pulse.finish();
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(count(m_boxes.box(1), OffQuery), 2);
    QCOMPARE(count(m_boxes.box(1), OnQuery), 1);
}

// Without a pulse, `closeNow` still switches off: slot 0 reaches `box(2)`. Slot 5 has no octet, so
// nothing is sent and an error is returned.
void TestRelayBox::closeNowWhenIdle()
{
    RelayPulse pulse;
    RelaySettings s = settings();
    const RelayPulse::OffResult off = pulse.closeNow(0, s);
    QVERIFY(off.sent);
    QCOMPARE(count(m_boxes.box(2), OffQuery), 1);
    const RelayPulse::OffResult bad = pulse.closeNow(5, s); // no octet for slot 5
    QVERIFY(!bad.sent);
    QVERIFY(!bad.error.isEmpty());
    QCOMPARE(count(m_boxes.box(2), OffQuery), 1);
}

// A paused pulse still counts as running and still blocks other openings; after `resume` it ends
// and switches off.
void TestRelayBox::pausedPulseEndsAfterResume()
{
    RelayPulse pulse;
    QSignalSpy ended(&pulse, &RelayPulse::pulseEnded);
    QCOMPARE(pulse.open(1, settings()).outcome, RelayPulse::OpenOutcome::Opened);
    pulse.pause();
    QVERIFY(pulse.running());
    // While paused, a second opening is still refused.
    QCOMPARE(pulse.open(2, settings()).outcome, RelayPulse::OpenOutcome::Busy);
    pulse.resume();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(count(m_boxes.box(0), OffQuery), 1);
}

// Destroying the object during a 30 s pulse switches the box off. The count is checked without
// waiting, so the OFF has reached the box by the time the destructor returns.
void TestRelayBox::endingDuringPulseSwitchesOff()
{
    {
        RelayPulse pulse;
        RelaySettings s = settings();
        s.pulseSeconds = u"30"_s;
        QCOMPARE(pulse.open(2, s).outcome, RelayPulse::OpenOutcome::Opened);
    }
    QCOMPARE(count(m_boxes.box(1), OnQuery), 1);
    QCOMPARE(count(m_boxes.box(1), OffQuery), 1);
}

// The box drops the first three switch-offs: the door stays open meanwhile, the alarm is raised
// at each failure and cleared when the box finally confirms.
void TestRelayBox::failedOffIsRepeatedUntilConfirmed()
{
    // The box's state is guarded by a mutex because the handler runs on the server's thread while
    // the test reads `on` through `isOn`.
    struct Box {
        std::mutex mutex;
        bool on = false;
        int offDropped = 0;
    };
    auto box = std::make_shared<Box>();
    m_boxes.box(0).setHandler(SwitchPath, [box](const RecordedRequest &request) {
        const std::lock_guard lock(box->mutex);
        if (request.query == OnQuery) {
            box->on = true;
            return body("OK"_ba);
        }
        // The first three OFFs are dropped and the fourth is confirmed, so four OFFs reach the box
        // in all.
        if (box->offDropped < 3) {
            ++box->offDropped;
            ScriptedReply dropped;
            dropped.drop = true;
            return dropped;
        }
        box->on = false;
        return body("OK"_ba);
    });
    auto isOn = [box] {
        const std::lock_guard lock(box->mutex);
        return box->on;
    };
    RelayPulse pulse;
    QSignalSpy ended(&pulse, &RelayPulse::pulseEnded);
    QSignalSpy alarm(&pulse, &RelayPulse::doorAlarm);
    QSignalSpy cleared(&pulse, &RelayPulse::doorAlarmCleared);
    QCOMPARE(pulse.open(1, settings()).outcome, RelayPulse::OpenOutcome::Opened);
    QVERIFY(isOn());
    pulse.finish();

    // The pulse ends unconfirmed after the first failure, raising the door alarm for slot 1 while
    // the relay stays on and the OFF stays pending.
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(2).toBool(), false);
    QTRY_COMPARE(alarm.size(), 1);
    QCOMPARE(alarm.first().at(0).toInt(), 1);
    QCOMPARE(alarm.first().at(1).toString(), u"Tür/Gate 1 Fehler !"_s);
    QVERIFY(isOn());
    QVERIFY(pulse.offPending(1));
    QCOMPARE(cleared.size(), 0);

    // Each of the three failures raises an alarm, and the confirming fourth attempt clears it
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(cleared.size(), 1, 20000);
    QCOMPARE(cleared.first().at(0).toInt(), 1);
    QCOMPARE(alarm.size(), 3);
    QVERIFY(!isOn());
    QVERIFY(!pulse.offPending(1));
    QCOMPARE(count(m_boxes.box(0), OffQuery), 4);
    // Confirmed: nothing more goes out.
    QTest::qWait(OffRetryFastMs + 500);
    QCOMPARE(count(m_boxes.box(0), OffQuery), 4);
}

// The start-up's switch-off of a box that may have been left on: repeated until confirmed, but
// reported as unconfirmed rather than as an open door; a slot without a box gets nothing.
void TestRelayBox::startUpOffIsRepeatedWithoutDoorAlarm()
{
    // Every query is counted, and the first two requests are dropped.
    auto dropped = std::make_shared<std::atomic_int>(0);
    m_boxes.box(1).setHandler(SwitchPath, [dropped](const RecordedRequest &) {
        if (dropped->fetch_add(1) < 2) {
            ScriptedReply r;
            r.drop = true;
            return r;
        }
        return body("OK"_ba);
    });
    RelayPulse pulse;
    QSignalSpy alarm(&pulse, &RelayPulse::doorAlarm);
    QSignalSpy unconfirmed(&pulse, &RelayPulse::startOffUnconfirmed);
    QSignalSpy confirmed(&pulse, &RelayPulse::startOffConfirmed);
    // Slots 0 to 2 have an octet and are accepted; 3 to 5 are refused with nothing sent.
    for (int slot = 0; slot < devices::RelaySlotCount; ++slot)
        QCOMPARE(pulse.switchOffInBackground(slot, settings()), slot <= 2);

    // Slot 1's `box(0)` confirms at once. Slot 2's `box(1)` drops two OFFs and confirms the third,
    // giving two unconfirmed signals and one confirmed signal, with no door alarm and no ON
    // anywhere.
    QTRY_COMPARE(count(m_boxes.box(0), OffQuery), 1);
    QTRY_COMPARE_WITH_TIMEOUT(confirmed.size(), 1, 10000);
    QCOMPARE(confirmed.first().at(0).toInt(), 2);
    QCOMPARE(unconfirmed.size(), 2);
    QCOMPARE(unconfirmed.first().at(1).toString(), u"Tür/Gate 2 Fehler !"_s);
    QCOMPARE(alarm.size(), 0);
    QCOMPARE(count(m_boxes.box(1), OffQuery), 3);
    QCOMPARE(count(m_boxes.box(2), OffQuery), 1);
    QCOMPARE(count(m_boxes.box(0), OnQuery) + count(m_boxes.box(1), OnQuery) +
                 count(m_boxes.box(2), OnQuery),
             0);
    QVERIFY(!pulse.offPending(2));
}

// A box that takes the switch-off but never answers: the caller goes on at once and its
// event loop keeps running; the alarm comes when the bound runs out.
void TestRelayBox::hangingOffDoesNotHoldTheCaller()
{
    // `finish` must return well within `RelayOffTimeoutMs` although the box holds the OFF. The 50
    // ms heartbeat must then tick at least ten times, showing that the test thread's event loop
    // keeps running meanwhile.
    m_boxes.box(0).setHandler(SwitchPath, offHangs);
    RelayPulse pulse;
    QSignalSpy alarm(&pulse, &RelayPulse::doorAlarm);
    QCOMPARE(pulse.open(1, settings()).outcome, RelayPulse::OpenOutcome::Opened);
    QElapsedTimer returned;
    returned.start();
    pulse.finish();
    QVERIFY(returned.elapsed() < devices::RelayOffTimeoutMs);
    int ticks = 0;
    QTimer heartbeat;
    connect(&heartbeat, &QTimer::timeout, this, [&ticks] { ++ticks; });
    heartbeat.start(50);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 10, 5000); // the loop runs while the box hangs
    QVERIFY(pulse.offPending(1));
    // Once the OFF's bound runs out the alarm comes. After the box answers again, a later attempt
    // confirms and clears the pending OFF.
    QTRY_COMPARE_WITH_TIMEOUT(alarm.size(), 1, devices::RelayOffTimeoutMs + 10000);
    m_boxes.box(0).clearReplies();
    m_boxes.box(0).setReply(SwitchPath, "OK"_ba);
    QTRY_VERIFY_WITH_TIMEOUT(!pulse.offPending(1), 20000);
}

// The switch-off leaves when the pulse's time is up, not a coarse timer's slack later; the
// box sees the two requests the setting apart (the bench measures how close).
void TestRelayBox::pulseKeepsItsLength()
{
    // The gap is measured at the box, between the ON and the OFF it received; a 2.5 s setting must
    // keep the door on at least 2500 ms.
    const SwitchTimes times(m_boxes.box(0));
    RelayPulse pulse;
    QSignalSpy ended(&pulse, &RelayPulse::pulseEnded);
    RelaySettings s = settings();
    s.pulseSeconds = u"2.5"_s;
    QCOMPARE(pulse.open(1, s).outcome, RelayPulse::OpenOutcome::Opened);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    const QList<qint64> seen = times.seen();
    QCOMPARE(seen.size(), 2);
    QVERIFY2(seen.at(1) - seen.at(0) >= 2500, qPrintable(QString::number(seen.at(1) - seen.at(0))));
}

// The caller's thread is held up (a search or a save waiting on the server) when the pulse is
// due: the door is switched off on time all the same, not when the caller is free again.
void TestRelayBox::pulseEndsWhileTheCallerIsBusy()
{
    // `msleep` blocks the test thread and its event loop for 4 s. The box still sees the OFF
    // between 1000 and 3000 ms after the ON, so the pulse's timing and switch-off do not wait for
    // that loop. `pulseEnded` arrives only once the loop runs again.
    const SwitchTimes times(m_boxes.box(0));
    RelayPulse pulse;
    QSignalSpy ended(&pulse, &RelayPulse::pulseEnded);
    QCOMPARE(pulse.open(1, settings()).outcome, RelayPulse::OpenOutcome::Opened); // 1 s
    QThread::msleep(4000); // the caller's thread does not run its event loop meanwhile
    const QList<qint64> seen = times.seen();
    QCOMPARE(seen.size(), 2); // on and off, while the caller still slept
    const qint64 held = seen.at(1) - seen.at(0);
    QVERIFY2(held >= 1000 && held < 3000, qPrintable(QString::number(held)));
    QVERIFY(pulse.running()); // told when its thread runs again
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(2).toBool(), true);
    QVERIFY(!pulse.running());
}

// A 200 counts as confirmed even with an error text in the body. A 404 with an empty body, a
// dropped connection or a hanging reply does not.
void TestRelayBox::pulseIsOverWhenItsTimeIsUp_data()
{
    QTest::addColumn<ScriptedReply>("offReply");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirmed") << body("OK"_ba) << true;
    QTest::newRow("404 with an empty body") << body(QByteArray(), 404) << false;
    QTest::newRow("200 with an error text") << body("ERROR"_ba) << true;
    ScriptedReply dropped;
    dropped.drop = true;
    QTest::newRow("connection dropped") << dropped << false;
    ScriptedReply hanging = body("OK"_ba);
    hanging.delayMs = 60000;
    QTest::newRow("hanging") << hanging << false;
}

// The pulse is over when its time is up, whatever the box makes of the switch-off: the next
// opening may begin at once, and an unconfirmed switch-off is the door's alarm.
void TestRelayBox::pulseIsOverWhenItsTimeIsUp()
{
    QFETCH(ScriptedReply, offReply);
    QFETCH(bool, confirmed);
    // The flag lets the test make the box healthy at the end, so every pending OFF can be
    // confirmed before the next row.
    auto failing = std::make_shared<std::atomic_bool>(true);
    m_boxes.box(0).setHandler(SwitchPath, [offReply, failing](const RecordedRequest &request) {
        return request.query == OffQuery && *failing ? offReply : body("OK"_ba);
    });
    RelayPulse pulse;
    QSignalSpy timeUp(&pulse, &RelayPulse::pulseTimeUp);
    QSignalSpy ended(&pulse, &RelayPulse::pulseEnded);
    QSignalSpy alarm(&pulse, &RelayPulse::doorAlarm);
    // What the box had answered when the pulse was declared over.
    bool answeredAtTimeUp = true;
    // Runs when `pulseTimeUp` is emitted: it notes whether `pulseEnded` had already come, and
    // checks that the pulse no longer counts as running. Time-up must come before the box's
    // answer.
    connect(&pulse, &RelayPulse::pulseTimeUp, this, [&] {
        answeredAtTimeUp = !ended.isEmpty();
        QVERIFY(!pulse.running());
    });
    QCOMPARE(pulse.open(1, settings()).outcome, RelayPulse::OpenOutcome::Opened);
    QTRY_COMPARE_WITH_TIMEOUT(timeUp.size(), 1, 20000);
    QCOMPARE(timeUp.first().at(0).toInt(), 1);
    QVERIFY(!answeredAtTimeUp);
    QTRY_COMPARE(count(m_boxes.box(0), OffQuery), 1);
    // The next opening goes through, also while the box has not answered.
    QCOMPARE(pulse.open(0, settings()).outcome, RelayPulse::OpenOutcome::Opened);
    pulse.finish();
    if (confirmed) {
        QTRY_COMPARE(ended.size(), 2);
        QVERIFY(!pulse.offPending(1));
        QCOMPARE(alarm.size(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(alarm.size(), 1, devices::RelayOffTimeoutMs + 10000);
        QCOMPARE(alarm.first().at(0).toInt(), 1);
        QVERIFY(pulse.offPending(1));
        QCOMPARE(timeUp.size(), 2); // no second time-up for the door already shut
    }
    *failing = false;
    QTRY_VERIFY_WITH_TIMEOUT(!pulse.offPending(1) && !pulse.offPending(0),
                             devices::RelayOffTimeoutMs + 10000);
}

// Door 1's box takes the switch-off and never answers; door 2 opens meanwhile: its pulse ends on
// time, not when door 1's box gives up.
void TestRelayBox::hangingOffDoesNotLengthenTheNextPulse()
{
    // Door 1's OFF hangs on `box(0)`. Door 2's ON-to-OFF gap on `box(1)` must stay between 1000
    // and 5000 ms for its 1 s pulse.
    m_boxes.box(0).setHandler(SwitchPath, offHangs);
    const SwitchTimes second(m_boxes.box(1));
    RelayPulse pulse;
    QSignalSpy timeUp(&pulse, &RelayPulse::pulseTimeUp);
    QCOMPARE(pulse.open(1, settings()).outcome, RelayPulse::OpenOutcome::Opened);
    QTRY_COMPARE_WITH_TIMEOUT(timeUp.size(), 1, 20000);
    QVERIFY(pulse.offPending(1));
    QCOMPARE(pulse.open(2, settings()).outcome, RelayPulse::OpenOutcome::Opened);
    QTRY_COMPARE_WITH_TIMEOUT(timeUp.size(), 2, 20000);
    QTRY_COMPARE(second.seen().size(), 2);
    const qint64 held = second.seen().at(1) - second.seen().at(0);
    QVERIFY2(held >= 1000 && held < 5000, qPrintable(QString::number(held)));
    QVERIFY(pulse.offPending(1)); // door 1's box still has not answered
    m_boxes.box(0).clearReplies();
    m_boxes.box(0).setReply(SwitchPath, "OK"_ba);
    QTRY_VERIFY_WITH_TIMEOUT(!pulse.offPending(1), devices::RelayOffTimeoutMs + 10000);
}

// A box that keeps refusing the switch-off: while it is tried again the staff open the same
// door once more; the repeats wait for that pulse's end and do not shut the door early.
void TestRelayBox::repeatsDoNotCutANewPulseShort_data()
{
    QTest::addColumn<QString>("pulseSeconds"); // of the second opening
    QTest::addColumn<int>("refusalMs");        // how long the box takes to refuse a switch-off
    QTest::addColumn<bool>("mendedAtOpen");    // the box takes switch-offs from the second opening
    QTest::newRow("the repeat's refusal comes during the pulse") << u"4"_s << 1500 << false;
    // The pulse's own switch-off is confirmed while the repeat before it is still on its way;
    // that repeat's refusal is tried again, and its confirmation clears the alarm.
    QTest::newRow("the repeat's refusal comes after the pulse") << u"1"_s << 6000 << true;
}

void TestRelayBox::repeatsDoNotCutANewPulseShort()
{
    QFETCH(QString, pulseSeconds);
    QFETCH(int, refusalMs);
    QFETCH(bool, mendedAtOpen);
    // Records every request with whether it was a switch-on and when. Until `mended` is set, each
    // OFF is refused with an empty 404 after `refusalMs`, while ONs are always confirmed.
    struct Box {
        std::mutex mutex;
        QElapsedTimer clock;
        QList<std::pair<bool, qint64>> seen; // switch-on?, when
        bool mended = false;
    };
    auto box = std::make_shared<Box>();
    box->clock.start();
    m_boxes.box(0).setHandler(SwitchPath, [box, refusalMs](const RecordedRequest &request) {
        const std::lock_guard lock(box->mutex);
        const bool on = request.query == OnQuery;
        box->seen.append({on, box->clock.elapsed()});
        if (on || box->mended)
            return body("OK"_ba);
        ScriptedReply refused = body(QByteArray(), 404);
        refused.delayMs = refusalMs;
        return refused;
    });
    const auto mend = [box] {
        const std::lock_guard lock(box->mutex);
        box->mended = true;
    };
    auto offs = [box] {
        const std::lock_guard lock(box->mutex);
        return std::count_if(box->seen.cbegin(), box->seen.cend(),
                             [](const auto &request) { return !request.first; });
    };
    // How long after the last switch-on the first switch-off after it came; -1 when none yet.
    auto lastPulse = [box] {
        const std::lock_guard lock(box->mutex);
        qint64 on = -1;
        for (const auto &[isOn, when] : std::as_const(box->seen)) {
            if (isOn)
                on = when;
            else if (on >= 0)
                return when - on;
        }
        return qint64(-1);
    };
    RelayPulse pulse;
    QSignalSpy alarm(&pulse, &RelayPulse::doorAlarm);
    QSignalSpy cleared(&pulse, &RelayPulse::doorAlarmCleared);
    QCOMPARE(pulse.open(1, settings()).outcome, RelayPulse::OpenOutcome::Opened);
    // The first pulse's OFF is refused, which raises the alarm. The test then waits for a further
    // OFF, a repeat, so the reopening falls while that repeat waits for its refusal.
    QTRY_VERIFY_WITH_TIMEOUT(alarm.size() >= 1, 20000);
    // The door opens again while a repeat waits for the box's refusal.
    const qsizetype repeats = offs();
    QTRY_VERIFY_WITH_TIMEOUT(offs() > repeats, 20000);
    QVERIFY(pulse.offPending(1));
    {
        const std::lock_guard lock(box->mutex);
        // The log is emptied, so `lastPulse` measures only the second opening's ON and the first
        // OFF after it.
        box->seen.clear();
    }
    RelaySettings s = settings();
    s.pulseSeconds = pulseSeconds;
    QCOMPARE(pulse.open(1, s).outcome, RelayPulse::OpenOutcome::Opened);
    if (mendedAtOpen)
        mend();
    QTRY_VERIFY_WITH_TIMEOUT(lastPulse() >= 0, 20000);
    // No repeat may switch the door off before the new pulse's length has passed: 4000 ms in the
    // first row and 1000 ms in the second.
    QVERIFY2(lastPulse() >= pulseSeconds.toInt() * 1000, qPrintable(QString::number(lastPulse())));
    if (!mendedAtOpen)
        mend();
    // A confirmed switch-off after mending clears the alarm once and leaves no OFF pending.
    QTRY_COMPARE_WITH_TIMEOUT(cleared.size(), 1, 20000);
    QVERIFY(!pulse.offPending(1));
}

QTEST_GUILESS_MAIN(TestRelayBox)
#include "tst_relaybox.moc"
