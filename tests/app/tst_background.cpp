// The window keeps working while the peers it talks to in the background hang, drop or answer
// late: relay boxes, their entrance inputs and the central server's admission log.
#include "admission/LogOutbox.h"
#include "app/StationNotices.h"
#include "app/cMain.h"
#include "devices/AlertSound.h"
#include "devices/RelayBox.h"
#include "platform/DurableFile.h"
#include "platform/WinPath.h"
#include "tests/app/StationFixture.h"
#include "tests/support/BrowserTestMain.h"
#include "tests/support/FileFaults.h"
#include "tests/support/Heartbeat.h"
#include "tests/support/LoopbackBoxes.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

namespace {

// The window's thread may pause for a layout or a repaint, never for a peer: a pause as long as
// a request's bound (2 s and more) means it waited on one.
constexpr qint64 LongestAllowedGapMs = 1000;

const QByteArray SwitchPath = "/outputaccess0"_ba;
const QByteArray WritelogPath = "/tarvelo/DATA/kunde1/writelog.cgi"_ba;

class RecordingSounds : public devices::SoundPlayer {
public:
    void play(const QString &hostFile) override { played.append(hostFile); }
    QStringList played;
};

ScriptedReply okReply()
{
    ScriptedReply r;
    r.body = "OK"_ba;
    return r;
}

// A relay box that switches as told, but drops the first `offDrops` switch-off requests.
struct RelayState {
    std::mutex mutex;
    bool on = false;
    int offDrops = 0;

    bool isOn()
    {
        const std::lock_guard lock(mutex);
        return on;
    }
};

// A relay box that switches on at once and drops the switch-off `offDrops` times first.
auto relayBox(std::shared_ptr<RelayState> relay)
{
    return [relay](const RecordedRequest &request) {
        const std::lock_guard lock(relay->mutex);
        if (request.query.contains("State=ON")) {
            relay->on = true;
            return okReply();
        }
        if (relay->offDrops > 0) {
            --relay->offDrops;
            ScriptedReply dropped;
            dropped.drop = true;
            return dropped;
        }
        relay->on = false;
        return okReply();
    };
}

} // namespace

class TestBackground : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void doorOffRepeatedUntilTheBoxConfirms();
    void doorFaultNeverHoldsACheck_data();
    void doorFaultNeverHoldsACheck();
    void doorOpeningShowsWhatItWaitsFor();
    void startSwitchesEveryDoorOff();
    void hangingEntranceBoxLeavesTheWindowFree();
    void lateLogUploadDoesNotHoldTheVerdict();
    void failedLogLinesWaitAndArriveInOrder();
    void verdictLineWaitsForRoomOnAFullDisk_data();
    void verdictLineWaitsForRoomOnAFullDisk();
    void verdictNoFileTakesIsNoAdmission_data();
    void verdictNoFileTakesIsNoAdmission();
    void outboxFileNoticeGoesWithItsCause_data();
    void outboxFileNoticeGoesWithItsCause();
    void lateTimeStampDoesNotHoldTheWindow();
    void lateCameraPictureIsFiledWhenItArrives();

private:
    cMain *startWithBox(const LoopbackServer &box, const QByteArray &lines, bool online = false,
                        const QByteArray &pulseSeconds = "1"_ba);
    void searchOneHit(cMain *main, const QString &text);
    void searchAndCheck(cMain *main, const QString &text);
    // Online, the server refusing every log line while `down` holds; the outbox tries again
    // every 300 ms.
    cMain *startWithLogServerDown(const LoopbackServer &box,
                                  const std::shared_ptr<std::atomic_bool> &down);
    // A month of admissions in this month's log, which a full disk keeps from growing; returns
    // the log's name in the data folder.
    QString fillMonth();

    RecordingSounds m_sounds;
};

void TestBackground::init()
{
    setUpStation();
    devices::setSoundPlayer(&m_sounds);
    m_sounds.played.clear();
}

void TestBackground::cleanup()
{
    devices::setSoundPlayer(nullptr);
    tearDownStation();
}

cMain *TestBackground::startWithBox(const LoopbackServer &box, const QByteArray &lines, bool online,
                                    const QByteArray &pulseSeconds)
{
    const QByteArray settings =
        "abj=0\r\nRIP0=127\r\nRIP1=0\r\nRIP=0\r\nRP=" + QByteArray::number(box.port()) +
        "\r\nR1S=" + pulseSeconds + "\r\n" + lines;
    if (!m_root->copySourceFolder(u"demo"_s))
        return nullptr;
    // Online, the server holds the branch's guests and [clients] as the station's copy does.
    if (online) {
        m_server->setReply("/tarvelo/DATA/kunde1/data/10001.ini"_ba,
                           m_root->readFile(u"data/10001.ini"_s));
        m_server->setReply("/tarvelo/DATA/kunde1/timestamp/10001.ini"_ba, "01.01.2020 00:00:00"_ba);
    }
    const QByteArray copy = m_root->readFile(u"data/10001c.ini"_s);
    const QByteArray clients = copy.mid(copy.indexOf("[clients]\r\n") + 11);
    cMain *main = online ? startOnline(branchFile(settings, clients),
                                       "\r\n[flicstoload]\r\n0=Demo---10001\r\n"_ba)
                         : startOffline(branchFile(settings));
    if (!main)
        return nullptr;
    activate(main);
    // The copy the station started on carries no stamp: the server's file follows at once, and
    // is in place once its stamp is kept.
    const auto reloaded = [this] {
        return QFile::exists(m_root->file(u"data/10001.stamp"_s)) &&
               !QGuiApplication::overrideCursor();
    };
    if (online && !QTest::qWaitFor(reloaded, 15000))
        qWarning("the start's reload did not end");
    return main;
}

cMain *TestBackground::startWithLogServerDown(const LoopbackServer &box,
                                              const std::shared_ptr<std::atomic_bool> &down)
{
    m_server->setHandler(WritelogPath, [down](const RecordedRequest &) {
        ScriptedReply r = okReply();
        if (*down)
            r.status = 503;
        return r;
    });
    // The guest data stays as loaded: the stamp questions after the checks find it current.
    m_server->setReply("/tarvelo/DATA/kunde1/timestamp/10001.ini"_ba, "01.01.2020 00:00:00"_ba);
    cMain *main = startWithBox(box, {}, true);
    if (auto *outbox = main ? main->findChild<admission::LogOutbox *>() : nullptr)
        outbox->setRetryInterval(300);
    return main;
}

// As the staff do it: a click into the search box, the name, Enter; the check button shows.
void TestBackground::searchOneHit(cMain *main, const QString &text)
{
    auto *suchfeld = main->findChild<QLineEdit *>(u"suchfeld"_s);
    QVERIFY(suchfeld);
    QTest::mouseClick(suchfeld, Qt::LeftButton);
    // The field keeps its prompt after the click; the staff mark it and type over it.
    QTest::keyClick(suchfeld, Qt::Key_A, Qt::ControlModifier);
    apptest::typeText(suchfeld, text);
    QTest::keyClick(suchfeld, Qt::Key_Return);
    auto *check = main->findChild<QPushButton *>(u"CheckIt"_s);
    QVERIFY(check);
    QTRY_VERIFY(check->isVisibleTo(main));
}

void TestBackground::searchAndCheck(cMain *main, const QString &text)
{
    searchOneHit(main, text);
    if (QTest::currentTestFailed())
        return;
    QTest::mouseClick(main->findChild<QPushButton *>(u"CheckIt"_s), Qt::LeftButton);
}

QString TestBackground::fillMonth()
{
    const QString log =
        u"log/%1_%2_10001.ini"_s.arg(stationToday().year()).arg(stationToday().month());
    QByteArray month;
    for (int n = 0; n < 40; ++n)
        month += "MUJU12.03.1970_" + stationToday().toString(u"dd.MM.yyyy"_s).toLatin1() +
                 "_09:00:00_1_10001\r\n";
    m_root->writeFile(log, month);
    return log;
}

void TestBackground::doorOffRepeatedUntilTheBoxConfirms()
{
    LoopbackServer box("127.0.0.2"_ba);
    QVERIFY(box.isListening());
    auto relay = std::make_shared<RelayState>();
    box.setHandler(SwitchPath, relayBox(relay));
    cMain *main = startWithBox(box, "G2=0-2--0-1-0\r\n"_ba);
    QVERIFY(main);
    auto *door = main->findChild<QPushButton *>(u"PicZu2"_s);
    auto *open = main->findChild<QPushButton *>(u"PicAuf2"_s);
    auto *panel = main->findChild<QLabel *>(u"InputMtxt"_s);
    auto *meldung2 = main->findChild<QLabel *>(u"meldung2"_s);
    auto *marker = main->findChild<QLabel *>(u"InputM"_s);
    QVERIFY(door && open && panel && meldung2 && marker);
    QVERIFY(door->isVisibleTo(main));
    // The start switched the door off once; from now on the box drops three switch-offs.
    QTRY_COMPARE(box.requestsTo(SwitchPath).size(), 1);
    {
        const std::lock_guard lock(relay->mutex);
        relay->offDrops = 3;
    }
    box.clearRequests();

    testsupport::Heartbeat heartbeat;
    QTest::mouseClick(door, Qt::LeftButton);
    QVERIFY(relay->isOn());
    QVERIFY(open->isVisibleTo(main));

    // The pulse ends, the box drops the switch-off: the alarm is up, and the door shows the
    // fault on its button, not "OFFEN".
    const QString warning = u"Tür/Gate 2 Fehler !"_s;
    QTRY_COMPARE_WITH_TIMEOUT(apptest::notices(main).value(0), warning, 15000);
    QVERIFY(meldung2->text().contains(warning));
    QCOMPARE(panel->text(), warning);
    QVERIFY(panel->isVisibleTo(main));
    QVERIFY(marker->isVisibleTo(main));                     // the red "!"
    QVERIFY(meldung2->styleSheet().contains(u"#c0392b"_s)); // red
    QVERIFY(panel->styleSheet().contains(u"#c0392b"_s));
    QVERIFY(!open->isVisibleTo(main));
    QVERIFY(door->isVisibleTo(main));
    QCOMPARE(door->text(), u"Fehler !"_s);
    QVERIFY(door->styleSheet().contains(u"#c0392b"_s));
    QVERIFY(relay->isOn());
    QVERIFY(!m_sounds.played.isEmpty());
    QVERIFY(m_sounds.played.first().contains(u"ALERT"_s, Qt::CaseInsensitive));

    // Tried again until the box confirms; then the warning goes and the door shows closed.
    QTRY_VERIFY_WITH_TIMEOUT(!relay->isOn(), 20000);
    QTRY_COMPARE(meldung2->text(), QString());
    QCOMPARE(panel->text(), QString());
    QVERIFY(!marker->isVisibleTo(main)); // no marker without its fault
    QVERIFY(!meldung2->styleSheet().contains(u"#c0392b"_s));
    QVERIFY(door->isVisibleTo(main));
    QVERIFY(!open->isVisibleTo(main));
    QCOMPARE(door->text(), u"Tür 2"_s);
    QVERIFY(!door->styleSheet().contains(u"#c0392b"_s));
    int offs = 0;
    for (const RecordedRequest &r : box.requestsTo(SwitchPath))
        offs += r.query.contains("State=OFF") ? 1 : 0;
    QCOMPARE(offs, 4);
    QVERIFY(m_sounds.played.size() >= 3); // each failed try sounds
    const qint64 gap = heartbeat.takeLongestGap();
    QVERIFY2(gap < LongestAllowedGapMs, qPrintable(u"longest gap %1 ms"_s.arg(gap)));
}

void TestBackground::doorFaultNeverHoldsACheck_data()
{
    QTest::addColumn<bool>("onFails"); // else the switch-off at the pulse's end fails
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("pulse");      // the door opened for its pulse
    QTest::addColumn<bool>("faultShown"); // the door's button ends red
    for (const bool on : {true, false}) {
        const char *request = on ? "switch-on" : "switch-off";
        QTest::addRow("%s refused", request) << on << u"refused"_s << !on << true;
        QTest::addRow("%s hanging", request) << on << u"hanging"_s << !on << true;
        QTest::addRow("%s 404 with an empty body", request) << on << u"404"_s << !on << true;
        // A box's reply text has no form the station could judge: 200 confirms.
        QTest::addRow("%s 200 with an error text", request)
            << on << u"error text"_s << true << false;
    }
}

// A box that fails the switch-on or the switch-off of door 2: the button leaves "OFFEN" when
// the pulse is over, the check of a found guest clicked meanwhile runs then (not when the box
// answers), and the fault stays red on the button until the box is mended.
void TestBackground::doorFaultNeverHoldsACheck()
{
    QFETCH(bool, onFails);
    QFETCH(QString, fault);
    QFETCH(bool, pulse);
    QFETCH(bool, faultShown);
    auto box = std::make_unique<LoopbackServer>("127.0.0.2"_ba);
    QVERIFY(box->isListening());
    const quint16 port = quint16(box->port());
    auto failing = std::make_shared<std::atomic_bool>(false);
    box->setHandler(SwitchPath, [onFails, fault, failing](const RecordedRequest &request) {
        ScriptedReply r = okReply();
        if (!*failing || request.query.contains("State=ON") != onFails)
            return r;
        if (fault == u"hanging"_s)
            r.delayMs = 60000;
        if (fault == u"404"_s) {
            r.status = 404;
            r.body.clear();
        }
        if (fault == u"error text"_s)
            r.body = "ERROR"_ba;
        return r;
    });
    cMain *main = startWithBox(*box, "G2=0-2--0-1-0\r\n"_ba, false, "3"_ba);
    QVERIFY(main);
    QTRY_COMPARE(box->requestsTo(SwitchPath).size(), 1); // the start's switch-off, confirmed
    auto *door = main->findChild<QPushButton *>(u"PicZu2"_s);
    auto *open = main->findChild<QPushButton *>(u"PicAuf2"_s);
    auto *status = main->findChild<QLabel *>(u"StatusEinlass"_s);
    auto *meldung = main->findChild<QLabel *>(u"meldung"_s);
    auto *relays = main->findChild<devices::RelayPulse *>();
    QVERIFY(door && open && status && meldung && relays);
    *failing = true;
    if (onFails && fault == u"refused"_s)
        box.reset();

    QTest::mouseClick(door, Qt::LeftButton);
    QCOMPARE(open->isVisibleTo(main), pulse);
    if (!onFails && fault == u"refused"_s)
        box.reset(); // gone after the switch-on
    searchAndCheck(main, u"Nowak"_s);
    if (QTest::currentTestFailed())
        return;
    if (open->isVisibleTo(main)) {
        // Clicked during the pulse: the check waits for the door, and only for its pulse.
        QCOMPARE(meldung->text(),
                 u"Tür/Gate 2 ist offen. Die Prüfung startet, wenn sie geschlossen ist."_s);
        QVERIFY(main->last.isEmpty());
    }
    // Admitted: the guest is the last one let in.
    QTRY_VERIFY_WITH_TIMEOUT(main->last.contains(u"Nowak"_s), 15000);
    QVERIFY(!meldung->text().startsWith(u"Tür/Gate"_s));
    if (!onFails && fault == u"hanging"_s)
        QVERIFY(relays->offPending(2)); // the box has not answered the switch-off yet
    QVERIFY(!open->isVisibleTo(main));
    QVERIFY(door->isVisibleTo(main));
    QCOMPARE(status->text(), pulse ? u"Status Einlass"_s : QString());
    if (faultShown) {
        QTRY_COMPARE_WITH_TIMEOUT(door->text(), u"Fehler !"_s, 20000);
        QVERIFY(door->styleSheet().contains(u"#c0392b"_s));
        QVERIFY(!open->isVisibleTo(main));
    } else {
        QCOMPARE(door->text(), u"Tür 2"_s);
    }

    // The box mended: a fault of the switch-off goes once a repeat is confirmed, a fault of the
    // switch-on with the next opening that succeeds.
    *failing = false;
    if (!box) {
        box = std::make_unique<LoopbackServer>("127.0.0.2"_ba, port);
        QVERIFY(box->isListening());
        box->setReply(SwitchPath, okReply());
    }
    if (onFails)
        QTest::mouseClick(door, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(door->text(), u"Tür 2"_s, 20000);
    QVERIFY(!door->styleSheet().contains(u"#c0392b"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!relays->offPending(2) && !relays->running(), 20000);
}

// The staff's click on a door waits for the box (up to its bound); meanwhile the window shows
// what it waits for and the busy cursor.
void TestBackground::doorOpeningShowsWhatItWaitsFor()
{
    LoopbackServer box("127.0.0.2"_ba);
    QVERIFY(box.isListening());
    box.setReply(SwitchPath, okReply()); // the start's switch-off
    cMain *main = startWithBox(box, "G2=0-2--0-1-0\r\n"_ba);
    QVERIFY(main);
    QTRY_COMPARE(box.requestsTo(SwitchPath).size(), 1);
    auto *door = main->findChild<QPushButton *>(u"PicZu2"_s);
    auto *status = main->findChild<QLabel *>(u"StatusEinlass"_s);
    QVERIFY(door && status);
    struct Seen {
        std::mutex mutex;
        bool busyCursor = false;
        QString status;
        bool slowOff = false;
    };
    auto seen = std::make_shared<Seen>();
    // The click returns only when the box has answered; the handler sees what the screen shows
    // meanwhile.
    box.setHandler(SwitchPath, [seen, status](const RecordedRequest &request) {
        ScriptedReply r = okReply();
        if (request.query.contains("State=OFF")) {
            const std::lock_guard lock(seen->mutex);
            if (seen->slowOff)
                r.delayMs = 2000;
        }
        if (request.query.contains("State=ON")) {
            const std::lock_guard lock(seen->mutex);
            seen->busyCursor = QGuiApplication::overrideCursor() != nullptr;
            seen->status = status->text();
            r.delayMs = 2000; // longer than the window may pause, within the box's bound
        }
        return r;
    });

    testsupport::Heartbeat heartbeat;
    // An entrance input asks for a door while the box has not answered yet: it waits its turn
    // and leaves the screen alone.
    QString statusMeanwhile;
    QTimer::singleShot(500, main, [main, status, &statusMeanwhile] {
        main->PicZu_Click(2);
        statusMeanwhile = status->text();
    });
    QTest::mouseClick(door, Qt::LeftButton);
    // The box's answer is awaited off the window's thread: the window kept answering.
    const qint64 gap = heartbeat.takeLongestGap();
    QVERIFY2(gap < LongestAllowedGapMs, qPrintable(u"longest gap %1 ms"_s.arg(gap)));
    QCOMPARE(statusMeanwhile, u"Tür/Gate 2 wird geöffnet ..."_s);
    qsizetype ons = 0;
    for (const RecordedRequest &request : box.requestsTo(SwitchPath))
        ons += request.query.contains("State=ON") ? 1 : 0;
    QCOMPARE(ons, 1);

    {
        const std::lock_guard lock(seen->mutex);
        QVERIFY(seen->busyCursor);
        QCOMPARE(seen->status, u"Tür/Gate 2 wird geöffnet ..."_s);
    }
    QCOMPARE(status->text(), u"OFFEN"_s);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    // Closing the open door early waits for the box the same way.
    auto *open = main->findChild<QPushButton *>(u"PicAuf2"_s);
    QVERIFY(open && open->isVisible());
    {
        const std::lock_guard lock(seen->mutex);
        seen->slowOff = true;
    }
    const qsizetype offsBefore = box.requestsTo(SwitchPath).size();
    heartbeat.takeLongestGap();
    QTest::mouseClick(open, Qt::LeftButton);
    QVERIFY(box.requestsTo(SwitchPath).size() > offsBefore); // the pulse's own end may follow
    const qint64 closeGap = heartbeat.takeLongestGap();
    QVERIFY2(closeGap < LongestAllowedGapMs, qPrintable(u"longest gap %1 ms"_s.arg(closeGap)));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), u"Status Einlass"_s, 10000);
}

// A pulse cut off by a crash leaves a relay on: the start switches every configured door off
// before the first check, and a box that does not confirm shows its door's alarm until it does.
void TestBackground::startSwitchesEveryDoorOff()
{
    testsupport::LoopbackBoxes boxes;
    if (!boxes.start(2))
        QSKIP("no second loopback address with the same port");
    auto confirming = std::make_shared<RelayState>();
    auto stubborn = std::make_shared<RelayState>();
    confirming->on = stubborn->on = true; // as a killed station left them
    stubborn->offDrops = 2;
    for (int i = 0; i < 2; ++i) {
        auto relay = i == 0 ? confirming : stubborn;
        boxes.box(i).setHandler(SwitchPath, relayBox(relay));
    }
    cMain *main = startWithBox(boxes.box(0), "G1=0-2--0-1-0\r\nG2=0-3--0-1-0\r\n"_ba);
    QVERIFY(main);
    auto *meldung2 = main->findChild<QLabel *>(u"meldung2"_s);
    auto *marker = main->findChild<QLabel *>(u"InputM"_s);
    QVERIFY(meldung2 && marker);

    QTRY_VERIFY(!confirming->isOn());
    // The second box drops the switch-off: the line names its door in red while it is tried
    // again. The door is not known to be open, so it keeps its closed picture and checks go on.
    QTRY_VERIFY(main->notices()
                    .text(u"door.start.2"_s)
                    .startsWith(u"Tür/Gate 2: Ausschalten beim Start nicht bestätigt ("_s));
    QVERIFY(meldung2->text().contains(u"Tür/Gate 2: Ausschalten"_s));
    QVERIFY(meldung2->styleSheet().contains(u"#c0392b"_s));
    QVERIFY(!main->notices().has(u"door.start.1"_s));
    QVERIFY(!marker->isVisibleTo(main));
    QVERIFY(main->findChild<QPushButton *>(u"PicZu2"_s)->isVisibleTo(main));
    QVERIFY(stubborn->isOn());
    QTRY_VERIFY_WITH_TIMEOUT(!stubborn->isOn(), 10000);
    QTRY_COMPARE(meldung2->text(), QString());
    QVERIFY(!meldung2->styleSheet().contains(u"#c0392b"_s));
    QVERIFY(m_sounds.played.isEmpty());
    for (int i = 0; i < 2; ++i) {
        for (const RecordedRequest &r : boxes.box(i).requestsTo(SwitchPath))
            QVERIFY2(r.query.contains("State=OFF"), r.target.constData());
    }
    QCOMPARE(boxes.box(0).requestsTo(SwitchPath).size(), 1);
    QCOMPARE(boxes.box(1).requestsTo(SwitchPath).size(), 3);
}

void TestBackground::hangingEntranceBoxLeavesTheWindowFree()
{
    // The box of entrance 1 takes the poll and never answers.
    LoopbackServer box("127.0.0.5"_ba);
    QVERIFY(box.isListening());
    ScriptedReply hang;
    hang.body = "0;0;0;0"_ba;
    hang.delayMs = 120000;
    box.setReply("/allout"_ba, hang);
    box.setReply(SwitchPath, okReply()); // the start's switch-off
    cMain *main = startWithBox(box, "G1=1-5--0-0-0\r\n"_ba);
    QVERIFY(main);
    auto *suchfeld = main->findChild<QLineEdit *>(u"suchfeld"_s);
    auto *meldung2 = main->findChild<QLabel *>(u"meldung2"_s);
    QVERIFY(suchfeld && meldung2);

    testsupport::Heartbeat heartbeat;
    QTRY_VERIFY(!box.requestsTo("/allout"_ba).isEmpty());
    // The staff type meanwhile; every letter is there at once.
    QTest::mouseClick(suchfeld, Qt::LeftButton);
    QTest::keyClick(suchfeld, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(suchfeld, u"Nowak"_s);
    QCOMPARE(suchfeld->text(), u"Nowak"_s);
    // After the poll's bound the screen says that the box is silent.
    QTRY_VERIFY_WITH_TIMEOUT(meldung2->text().contains(u"Einlass 1: Relaisbox antwortet nicht"_s),
                             10000);
    const qint64 gap = heartbeat.takeLongestGap();
    QVERIFY2(gap < LongestAllowedGapMs, qPrintable(u"longest gap %1 ms"_s.arg(gap)));
    // One poll in flight at a time: not one per timer tick (every 200 ms).
    const qsizetype polls = box.requestsTo("/allout"_ba).size();
    QVERIFY2(polls <= 3, qPrintable(QString::number(polls)));
}

namespace {
bool outboxDone(cMain *main)
{
    const auto *outbox = main->findChild<admission::LogOutbox *>();
    return outbox && outbox->waiting() == 0;
}
} // namespace

void TestBackground::lateLogUploadDoesNotHoldTheVerdict()
{
    LoopbackServer box("127.0.0.2"_ba);
    QVERIFY(box.isListening());
    ScriptedReply late = okReply();
    late.delayMs = 4000;
    m_server->setReply(WritelogPath, late);
    cMain *main = startWithBox(box, {}, true);
    QVERIFY(main);
    auto *meldung = main->findChild<QLabel *>(u"meldung"_s);
    QVERIFY(meldung);

    testsupport::Heartbeat heartbeat;
    searchAndCheck(main, u"Nowak"_s);
    if (QTest::currentTestFailed())
        return;
    // The verdict is on screen while the server still takes its time.
    QVERIFY(!meldung->text().isEmpty());
    QVERIFY(!outboxDone(main));
    QTRY_COMPARE(m_server->requestsTo(WritelogPath).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(heartbeat.ticks() > 0, 1000);
    QTest::qWait(500);
    const qint64 gap = heartbeat.takeLongestGap();
    QVERIFY2(gap < LongestAllowedGapMs, qPrintable(u"longest gap %1 ms"_s.arg(gap)));
    auto *outbox = main->findChild<admission::LogOutbox *>();
    QVERIFY(outbox);
    QTRY_COMPARE_WITH_TIMEOUT(outbox->waiting(), 0, 10000);
}

void TestBackground::failedLogLinesWaitAndArriveInOrder()
{
    LoopbackServer box("127.0.0.2"_ba);
    QVERIFY(box.isListening());
    auto down = std::make_shared<std::atomic_bool>(true);
    cMain *main = startWithLogServerDown(box, down);
    QVERIFY(main);
    auto *outbox = main->findChild<admission::LogOutbox *>();
    auto *meldung2 = main->findChild<QLabel *>(u"meldung2"_s);
    QVERIFY(outbox && meldung2);

    searchAndCheck(main, u"Nowak"_s);
    searchAndCheck(main, u"Müller"_s);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(outbox->waiting(), 2);
    QTRY_VERIFY(meldung2->text().contains(u"2 Protokollzeilen warten auf den Server"_s));
    const QList<QByteArray> waiting = outbox->lines();

    // The server is back: both lines arrive, oldest first, each once; the notice goes.
    *down = false;
    QTRY_COMPARE_WITH_TIMEOUT(outbox->waiting(), 0, 10000);
    QTRY_COMPARE(meldung2->text(), QString());
    QList<QByteArray> accepted;
    for (const RecordedRequest &r : m_server->requestsTo(WritelogPath))
        accepted.append(r.target);
    // Refused tries of the first line come first; the last two requests are the two lines.
    QVERIFY(accepted.size() >= 2);
    QCOMPARE(accepted.mid(accepted.size() - 2), waiting);
    QCOMPARE(accepted.count(waiting.at(1)), 1);
}

void TestBackground::verdictLineWaitsForRoomOnAFullDisk_data()
{
    QTest::addColumn<bool>("online");
    QTest::newRow("online: sent at once, written when room returns") << true;
    QTest::newRow("offline: written when room returns") << false;
}

// A verdict on a full disk: its line is kept, counted in meldung2, sent at once when online and
// written into the monthly log when room returns, each exactly once.
void TestBackground::verdictLineWaitsForRoomOnAFullDisk()
{
    QFETCH(bool, online);
    LoopbackServer box("127.0.0.2"_ba);
    QVERIFY(box.isListening());
    m_server->setReply(WritelogPath, okReply());
    cMain *main = startWithBox(box, {}, online);
    QVERIFY(main);
    auto *outbox = main->findChild<admission::LogOutbox *>();
    auto *meldung2 = main->findChild<QLabel *>(u"meldung2"_s);
    auto *check = main->findChild<QPushButton *>(u"CheckIt"_s);
    QVERIFY(outbox && meldung2 && check);
    outbox->setRetryInterval(300);
    // The log cannot grow; the room the station keeps for a full disk lies below the limit.
    const QString log = fillMonth();
    const QByteArray logBefore = m_root->readFile(log);
    const QByteArray reserveBefore = m_root->readFile(u"logreserve.dat"_s);
    QCOMPARE(reserveBefore, QByteArray(admission::LogOutbox::ReserveBytes, '\0'));
    m_server->clearRequests();

    searchOneHit(main, u"Nowak"_s);
    if (QTest::currentTestFailed())
        return;
    {
        const testsupport::FileSizeLimit full(rlim_t(logBefore.size() + 8));
        QVERIFY(full.ok());
        testsupport::Heartbeat heartbeat;
        QTest::mouseClick(check, Qt::LeftButton);
        QTRY_VERIFY2(
            meldung2->text().contains(u"1 Protokollzeile wartet auf das Einlassprotokoll"_s),
            qPrintable(meldung2->text()));
        if (online)
            QTRY_COMPARE(m_server->requestsTo(WritelogPath).size(), 1);
        // Tries while the disk stays full write nothing and send nothing again; the line is
        // kept in the reserve, which does not grow.
        QTest::qWait(1000);
        QCOMPARE(m_root->readFile(log), logBefore);
        const QByteArray reserve = m_root->readFile(u"logreserve.dat"_s);
        QCOMPARE(reserve.size(), reserveBefore.size());
        QVERIFY(reserve.contains(stationToday().toString(u"dd.MM.yyyy"_s).toLatin1()));
        QVERIFY(meldung2->text().contains(u"1 Protokollzeile wartet"_s));
        QVERIFY2(heartbeat.takeLongestGap() < LongestAllowedGapMs, "the window stood still");
    }
    // Room again: the next try writes the line, the notice goes.
    QTRY_VERIFY_WITH_TIMEOUT(m_root->readFile(log).size() > logBefore.size(), 10000);
    QTRY_VERIFY(!meldung2->text().contains(u"Protokollzeile"_s));
    const QByteArray added = m_root->readFile(log).mid(logBefore.size());
    QCOMPARE(added.count("\r\n"), 1);
    QVERIFY(added.endsWith("\r\n"));
    QVERIFY2(added.contains(stationToday().toString(u"dd.MM.yyyy"_s).toLatin1()),
             added.constData());
    QTest::qWait(700);
    QCOMPARE(m_root->readFile(log).mid(logBefore.size()), added);
    QCOMPARE(m_root->readFile(u"logausgang.txt"_s), QByteArray());
    // The room is given back for the next full disk.
    QTRY_COMPARE(m_root->readFile(u"logreserve.dat"_s), reserveBefore);
    QCOMPARE(m_server->requestsTo(WritelogPath).size(), online ? 1 : 0);
    if (online)
        QVERIFY(
            m_server->requestsTo(WritelogPath)
                .first()
                .target.contains("_" + stationToday().toString(u"dd.MM.yyyy"_s).toLatin1() + "_"));
}

void TestBackground::verdictNoFileTakesIsNoAdmission_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("a file-size limit below every line") << false;
    QTest::newRow("log and reserve read-only") << true;
}

// A verdict whose line neither the monthly log nor the reserve takes is no verdict: no green, no
// door, no line later, and the result line says in red why. Once the files take lines again the
// same guest is checked anew and admitted, with one line, through the door of the entrance.
void TestBackground::verdictNoFileTakesIsNoAdmission()
{
    QFETCH(bool, readOnly);
    LoopbackServer box("127.0.0.2"_ba);
    QVERIFY(box.isListening());
    auto relay = std::make_shared<RelayState>();
    box.setHandler(SwitchPath, relayBox(relay));
    m_server->setReply(WritelogPath, okReply());
    cMain *main = startWithBox(box, "G2=0-2--0-1-0\r\n"_ba, true);
    QVERIFY(main);
    auto *meldung = main->findChild<QLabel *>(u"meldung"_s);
    auto *check = main->findChild<QPushButton *>(u"CheckIt"_s);
    auto *textOk = main->findChild<QLabel *>(u"TextOK"_s);
    QVERIFY(meldung && check && textOk);
    const QString log = fillMonth();
    const QByteArray logBefore = m_root->readFile(log);
    QTRY_COMPARE(box.requestsTo(SwitchPath).size(), 1); // the start's switch-off
    box.clearRequests();
    m_server->clearRequests();
    // The guest at entrance 2, whose check opens its door.
    const auto checkAtTheEntrance = [&] {
        searchOneHit(main, u"Müller"_s);
        if (QTest::currentTestFailed())
            return;
        main->Inputhelper = u"G2"_s;
        QTest::mouseClick(check, Qt::LeftButton);
    };

    int reason = EFBIG;
    if (readOnly) {
        reason = EACCES;
        for (const QString &file : {log, u"logreserve.dat"_s})
            QVERIFY(::chmod(QFile::encodeName(m_root->file(file)).constData(), 0444) == 0);
        const testsupport::PermissionsHold hold;
        if (!hold.ok())
            QSKIP("the superuser's rights cannot be set aside here");
        checkAtTheEntrance();
    } else {
        const testsupport::FileSizeLimit full(8);
        QVERIFY(full.ok());
        checkAtTheEntrance();
    }
    for (const QString &file : {log, u"logreserve.dat"_s})
        ::chmod(QFile::encodeName(m_root->file(file)).constData(), 0600);
    const QString said = meldung->text();
    QCOMPARE(said, u"Prüfung nicht möglich – kein Einlass ohne Protokoll ("_s +
                       platform::systemErrorText(reason) + u')');
    QVERIFY(meldung->styleSheet().contains(u"rgb(255,0,0)"_s));
    // The files and the reserve are named in the notices.
    const QString notice = main->notices().text(u"log.write"_s);
    QVERIFY2(notice.contains(u"_10001.ini: "_s + platform::systemErrorText(reason)) &&
                 notice.contains(u"Reserve des Einlassprotokolls nimmt keine Zeile mehr: "_s) &&
                 notice.contains(u"logreserve.dat"_s),
             qPrintable(notice));
    QVERIFY(!textOk->isVisibleTo(main));
    // Nothing of this check comes later: no door, no line, no request.
    QTest::qWait(1000);
    QVERIFY(!relay->isOn());
    for (const RecordedRequest &request : box.requestsTo(SwitchPath))
        QVERIFY2(!request.query.contains("State=ON"), request.query.constData());
    QCOMPARE(m_root->readFile(log), logBefore);
    QCOMPARE(m_server->requestsTo(WritelogPath).size(), 0);

    checkAtTheEntrance();
    QVERIFY(textOk->isVisibleTo(main));
    QTRY_VERIFY(!box.requestsTo(SwitchPath).isEmpty());
    QVERIFY(box.requestsTo(SwitchPath).first().query.contains("State=ON"));
    QCOMPARE(m_root->readFile(log).mid(logBefore.size()).count("\r\n"), 1);
    QTRY_COMPARE(m_server->requestsTo(WritelogPath).size(), 1);
}

void TestBackground::outboxFileNoticeGoesWithItsCause_data()
{
    QTest::addColumn<bool>("writableFirst"); // the file takes lines again before the server does
    QTest::newRow("the server takes the line, the file stays read-only") << false;
    QTest::newRow("the file takes the line, then the server") << true;
}

// An outbox file that cannot be saved is named in meldung2 in full while a line waits for it,
// and the notice goes once nothing waits for the file: the line written into it, or taken by the
// server from where it waited while the file still could not be written.
void TestBackground::outboxFileNoticeGoesWithItsCause()
{
    QFETCH(bool, writableFirst);
    LoopbackServer box("127.0.0.2"_ba);
    QVERIFY(box.isListening());
    auto down = std::make_shared<std::atomic_bool>(true);
    cMain *main = startWithLogServerDown(box, down);
    QVERIFY(main);
    auto *outbox = main->findChild<admission::LogOutbox *>();
    auto *meldung2 = main->findChild<QLabel *>(u"meldung2"_s);
    QVERIFY(outbox && meldung2);
    const QString key = u"disk.logausgang.txt"_s;
    const QString notice =
        u"logausgang.txt kann nicht gespeichert werden: "_s + platform::systemErrorText(EACCES);

    m_root->writeFile(u"logausgang.txt"_s, QByteArray());
    const QByteArray file = QFile::encodeName(m_root->file(u"logausgang.txt"_s));
    QCOMPARE(::chmod(file.constData(), 0400), 0);
    const testsupport::PermissionsHold hold;
    if (!hold.ok())
        QSKIP("the superuser's rights cannot be set aside here");
    searchAndCheck(main, u"Nowak"_s);
    if (QTest::currentTestFailed())
        return;
    // The line waits in memory (and in the reserve); the file is named, whole, in red.
    QTRY_VERIFY2(main->notices().text(key).startsWith(notice),
                 qPrintable(main->notices().texts().join(u'\n')));
    QVERIFY(main->notices().text(key).contains(QDir::toNativeSeparators(m_root->dataFolder())));
    QVERIFY2(meldung2->text().remove(QChar(0x200B)).contains(main->notices().text(key)),
             qPrintable(meldung2->text()));
    QTRY_VERIFY(m_server->requestsTo(WritelogPath).size() >= 2); // tries that fail
    QCOMPARE(outbox->waiting(), 1);
    QVERIFY(!outbox->fileUpToDate());
    QCOMPARE(m_root->readFile(u"logausgang.txt"_s), QByteArray());
    QTest::qWait(700);
    QVERIFY(main->notices().has(key)); // the failed tries change nothing

    if (writableFirst) {
        QCOMPARE(::chmod(file.constData(), 0600), 0);
        QTRY_VERIFY(m_root->readFile(u"logausgang.txt"_s).contains("writelog.cgi?"));
        QTRY_VERIFY(!main->notices().has(key));
        QCOMPARE(outbox->waiting(), 1);
    }
    *down = false;
    QTRY_COMPARE_WITH_TIMEOUT(outbox->waiting(), 0, 10000);
    QTRY_VERIFY2(!main->notices().has(key), qPrintable(main->notices().texts().join(u'\n')));
    QVERIFY(!meldung2->text().contains(u"logausgang.txt"_s));
    if (!writableFirst) {
        // Nothing waits for the file, which could still not be written and kept its bytes.
        struct stat status {};
        QCOMPARE(::stat(file.constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0400));
        QCOMPARE(m_root->readFile(u"logausgang.txt"_s), QByteArray());
    }
    QTest::qWait(700);
    QVERIFY(!main->notices().has(key));
}

// After a check the station asks whether the server has newer guest data; a server that takes
// its time holds nothing up, and a newer stamp still brings the reload.
void TestBackground::lateTimeStampDoesNotHoldTheWindow()
{
    LoopbackServer box("127.0.0.2"_ba);
    QVERIFY(box.isListening());
    const QByteArray stampPath = "/tarvelo/DATA/kunde1/timestamp/10001.ini"_ba;
    m_server->setReply(WritelogPath, okReply());
    cMain *main = startWithBox(box, {}, true);
    QVERIFY(main);
    ScriptedReply late;
    late.body = "31.12.2099 23:59:59"_ba; // moved since the load
    late.delayMs = 3000;
    m_server->setReply(stampPath, late);
    auto *meldung = main->findChild<QLabel *>(u"meldung"_s);
    QVERIFY(meldung);
    m_server->clearRequests();

    testsupport::Heartbeat heartbeat;
    searchAndCheck(main, u"Nowak"_s);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!meldung->text().isEmpty());
    QTRY_COMPARE(m_server->requestsTo(stampPath).size(), 1);
    // The newer stamp arrives late and the guest file is fetched again.
    const QByteArray dataPath = "/tarvelo/DATA/kunde1/data/10001.ini"_ba;
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->requestsTo(dataPath).isEmpty(), 15000);
    const qint64 gap = heartbeat.takeLongestGap();
    QVERIFY2(gap < LongestAllowedGapMs, qPrintable(u"longest gap %1 ms"_s.arg(gap)));
}

// The admission snapshot's camera answers only just within its bound: the verdict does not wait
// for it, and the picture is filed when it comes.
void TestBackground::lateCameraPictureIsFiledWhenItArrives()
{
    LoopbackServer box("127.0.0.2"_ba);
    QVERIFY(box.isListening());
    LoopbackServer camera("127.0.0.3"_ba);
    QVERIFY(camera.isListening());
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(image.save(&buffer, "JPG"));
    auto slow = std::make_shared<std::atomic_bool>(false);
    camera.setHandler("/snapshot.jpg"_ba, [jpeg, slow](const RecordedRequest &) {
        ScriptedReply r;
        r.body = jpeg;
        r.contentType = "image/jpeg";
        if (*slow)
            r.delayMs = 1500;
        return r;
    });
    m_server->setReply(WritelogPath, okReply());
    const QByteArray lines =
        "CG=1\r\nCGIP=127.0.0.3\r\nCGCam=1\r\nCGP2=" + QByteArray::number(camera.port()) + "\r\n";
    cMain *main = startWithBox(box, lines, true);
    QVERIFY(main);
    auto *strip = main->findChild<QLabel *>(u"lp0"_s);
    auto *meldung = main->findChild<QLabel *>(u"meldung"_s);
    QVERIFY(strip && meldung);
    *slow = true;

    testsupport::Heartbeat heartbeat;
    searchAndCheck(main, u"Müller"_s);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!meldung->text().isEmpty());
    QVERIFY(strip->text().isEmpty()); // not there yet
    QTRY_VERIFY_WITH_TIMEOUT(strip->text().endsWith(u"snap.jpg"_s), 10000);
    QFile snapshot(platform::hostPath(strip->text()));
    QVERIFY(snapshot.open(QIODevice::ReadOnly));
    QCOMPARE(snapshot.readAll(), jpeg);
    const qint64 gap = heartbeat.takeLongestGap();
    QVERIFY2(gap < LongestAllowedGapMs, qPrintable(u"longest gap %1 ms"_s.arg(gap)));
}

TARVELO_BROWSER_TEST_MAIN(TestBackground)
#include "tst_background.moc"
