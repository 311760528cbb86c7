// The waits for guest data against a central server that hangs: the start-up load, a search in
// the other groups' files and the reload after a verdict. The window keeps answering throughout
// (its event loop's heartbeat is measured during each wait), shows that it works and holds the
// staff's input while they wait for an answer.
#include "admission/GastNeu.h"
#include "app/cMain.h"
#include "platform/IniFile.h"
#include "register/GuestRegister.h"
#include "register/ReleaseAside.h"
#include "tests/app/StationFixture.h"
#include "tests/support/BrowserTestMain.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Heartbeat.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using testsupport::ScriptedReply;

namespace {

// A liveness bound, not a speed claim: a thread that waited on the server would pause 5 s.
constexpr qint64 LongestAllowedGapMs = 500;
// How long each wait is watched once its request reached the server (the bound is 5 s).
constexpr int WatchedMs = 4000;

const QByteArray OwnFile = "/tarvelo/DATA/kunde1/data/10001.ini"_ba;
const QByteArray OwnStamp = "/tarvelo/DATA/kunde1/timestamp/10001.ini"_ba;
const QByteArray OtherFile = "/tarvelo/DATA/kunde1/data/20001.ini"_ba;
const QByteArray Lists = "[flicstoload]\r\n0=x---10001---y\r\n[flics]\r\n0=x---20001---z\r\n"_ba;

ScriptedReply hanging()
{
    ScriptedReply r;
    r.body = "too late"_ba;
    r.delayMs = 60000;
    return r;
}

// The longest pause of the window's thread during the first WatchedMs after `begun` holds;
// what happens before (building the windows) is not measured.
class WaitWatch {
public:
    explicit WaitWatch(std::function<bool()> begun) : m_begun(std::move(begun))
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] {
            if (!m_since.isValid()) {
                if (m_begun()) {
                    m_heartbeat.takeLongestGap();
                    m_since.start();
                }
            } else if (!m_gap && m_since.elapsed() >= WatchedMs) {
                m_gap = m_heartbeat.takeLongestGap();
                m_ticks = m_heartbeat.ticks();
            }
        });
        m_poll.start();
    }
    bool done() const { return m_gap.has_value(); }
    qint64 gap() const { return m_gap.value_or(-1); }

    // What the screen showed one second into the wait.
    std::function<void()> duringWait;

private:
    std::function<bool()> m_begun;
    testsupport::Heartbeat m_heartbeat;
    QTimer m_poll;
    QElapsedTimer m_since;
    std::optional<qint64> m_gap;
    int m_ticks = 0;
};

} // namespace

class TestGuestDataWait : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUpStation(); }
    void cleanup() { tearDownStation(); }

    void startUpLoadAnswersWhileTheServerHangs();
    void startUpSettingsAnswerWhileTheServerHangs_data();
    void startUpSettingsAnswerWhileTheServerHangs();
    void startUpWithCopyStartsAtOnce();
    void searchInOtherGroupsAnswersAndHoldsInput();
    void reloadAfterVerdictRunsBesideTheWork();
    void reloadedTableTakesOverWhileTheWindowAnswers();
    void keysTypedWhileTheNewTableTakesOver_data();
    void keysTypedWhileTheNewTableTakesOver();
    void passwordTypedOnAfterItsBoxLapsedReachesNoField();
    void escapeInTheNewGuestWindowWhileTheNewTableTakesOver();

private:
    static QByteArray guest(const QString &surname)
    {
        return testsupport::storedGuestLine(surname, u"Anna"_s, u"01.02.1990"_s, stationId()) +
               "\r\n"_ba;
    }
    void search(cMain *main, const QString &text);
    void searchAndCheck(cMain *main, const QString &text);
    // The station's copy holds Berg and `others` more guests; the server's newer file holds
    // `newGuest` in Berg's place and comes over a slow line (about 5 s), so that the station is
    // up on the copy before it is whole.
    void serveNewerFileSlowly(const QString &newGuest, int others);
    // A hand presses `typed` on `window` while the new table takes the old one's place (the
    // release thread kept busy meanwhile); `lastKeyDown` runs once the last key is down, still
    // inside the wait. Returns once the wait is over.
    void typeWhileTheNewTableTakesOver(QWindow *window, const QString &typed,
                                       const std::function<void()> &lastKeyDown);
};

void TestGuestDataWait::typeWhileTheNewTableTakesOver(QWindow *window, const QString &typed,
                                                      const std::function<void()> &lastKeyDown)
{
    const auto gate = std::make_shared<QSemaphore>();
    const auto open = qScopeGuard([gate] { gate->release(); });
    guestregister::releaseAside([gate] { gate->acquire(); });
    std::unique_ptr<apptest::TypingHand> hand;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        const bool waiting = QGuiApplication::overrideCursor() &&
                             QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        if (!waiting || hand)
            return;
        hand = std::make_unique<apptest::TypingHand>(window, typed, 120, [&] {
            lastKeyDown();
            gate->release();
        });
    });
    probe.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(hand && hand->finished(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::overrideCursor(), 20000);
}

void TestGuestDataWait::serveNewerFileSlowly(const QString &newGuest, int others)
{
    QByteArray copy = guest(u"Berg"_s);
    QByteArray newer = guest(newGuest);
    for (int i = 0; i < others; ++i) {
        const QByteArray line = testsupport::storedGuestLine(u"Adler"_s, u"Anna %1"_s.arg(i),
                                                             u"01.02.1990"_s, stationId());
        copy += line + "\r\n"_ba;
        newer += line + "\r\n"_ba;
    }
    m_root->writeFile(u"data/10001.ini"_s, copy);
    ScriptedReply slow;
    slow.body = newer;
    slow.paceMs = 500;
    m_server->setReply(OwnFile, slow);
}

void TestGuestDataWait::search(cMain *main, const QString &text)
{
    auto *suchfeld = main->findChild<QLineEdit *>(u"suchfeld"_s);
    QVERIFY(suchfeld);
    QTRY_VERIFY(suchfeld->isVisible());
    QTest::mouseClick(suchfeld, Qt::LeftButton);
    QTest::keyClick(suchfeld, Qt::Key_A, Qt::ControlModifier);
    apptest::typeText(suchfeld, text);
    QTest::keyClick(suchfeld, Qt::Key_Return);
}

void TestGuestDataWait::searchAndCheck(cMain *main, const QString &text)
{
    search(main, text);
    auto *check = main->findChild<QPushButton *>(u"CheckIt"_s);
    QVERIFY(check);
    QTRY_VERIFY(check->isVisible());
    QTest::mouseClick(check, Qt::LeftButton);
}

// A first start: the own file does not come. The window answers during the wait, shows that it
// works, and the station says which guests it lacks.
void TestGuestDataWait::startUpLoadAnswersWhileTheServerHangs()
{
    m_server->setReply(OwnFile, hanging());
    bool busyCursor = false;
    WaitWatch watch([this] { return !m_server->requestsTo(OwnFile).isEmpty(); });
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        if (!m_server->requestsTo(OwnFile).isEmpty() && QGuiApplication::overrideCursor())
            busyCursor = QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    probe.start(100);

    cMain *main = startOnline(branchFile("abj=0\r\n"_ba), Lists);
    QVERIFY(main);
    QVERIFY(watch.done());
    QVERIFY2(watch.gap() < LongestAllowedGapMs,
             qPrintable(u"longest gap %1 ms"_s.arg(watch.gap())));
    QVERIFY(busyCursor);
    QVERIFY(main->guestRegister().spielerdata(0).isEmpty());
    auto *meldung2 = main->findChild<QLabel *>(u"meldung2"_s);
    QVERIFY2(meldung2->text().contains(u"Daten des Servers (10001) nicht verwendbar"_s) &&
                 meldung2->text().contains(u"Gästedaten nicht vollständig geladen: 10001"_s),
             qPrintable(meldung2->text()));
}

void TestGuestDataWait::startUpSettingsAnswerWhileTheServerHangs_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("branch settings") << "/tarvelo/DATA/kunde1/x10001.ini"_ba;
}

void TestGuestDataWait::startUpSettingsAnswerWhileTheServerHangs()
{
    QFETCH(QByteArray, path);
    m_server->setReply(OwnFile, guest(u"Berg"_s));
    m_server->setReply(path, hanging());
    WaitWatch watch([&] { return !m_server->requestsTo(path).isEmpty(); });
    cMain *main = startOnline(branchFile("abj=0\r\n"_ba), Lists);
    QVERIFY(main);
    QVERIFY(!m_server->requestsTo(path).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(watch.done(), 10000);
    QVERIFY2(watch.gap() < LongestAllowedGapMs,
             qPrintable(u"longest gap %1 ms"_s.arg(watch.gap())));
    // The station came up on what it had, its guests loaded.
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 1);
}

// With a copy of its file the station starts at once on the copy; the server's file follows
// over a slow line beside the work and takes the copy's place when it is whole.
void TestGuestDataWait::startUpWithCopyStartsAtOnce()
{
    m_root->writeFile(u"data/10001.ini"_s, guest(u"Berg"_s));
    QByteArray newer = guest(u"Berg"_s);
    for (int i = 0; i < 300; ++i)
        newer += guest(u"Adler"_s);
    ScriptedReply slow;
    slow.body = newer;
    slow.paceMs = 400; // about 4 s
    m_server->setReply(OwnFile, slow);
    WaitWatch watch([this] { return !m_server->requestsTo(OwnFile).isEmpty(); });

    cMain *main = startOnline(branchFile("abj=0\r\n"_ba), Lists);
    QVERIFY(main);
    activate(main);
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 1);
    // The copy answers while the server's file is on its way.
    search(main, u"Berg"_s);
    auto *check = main->findChild<QPushButton *>(u"CheckIt"_s);
    QTRY_VERIFY(check->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(watch.done(), 10000);
    QVERIFY2(watch.gap() < LongestAllowedGapMs,
             qPrintable(u"longest gap %1 ms"_s.arg(watch.gap())));
    QTRY_COMPARE_WITH_TIMEOUT(main->guestRegister().spielerdata(0).size(), 301, 10000);
    QCOMPARE(m_root->readFile(u"data/10001.ini"_s), newer);
    QCOMPARE(m_server->requestsTo(OwnFile).size(), 1);
}

// A search that misses fetches the other groups' file; while the server keeps it waiting the
// window answers, shows the busy cursor and takes no input.
void TestGuestDataWait::searchInOtherGroupsAnswersAndHoldsInput()
{
    m_server->setReply(OwnFile, guest(u"Berg"_s));
    cMain *main = startOnline(branchFile("abj=0\r\n"_ba), Lists);
    QVERIFY(main);
    activate(main);
    m_server->setReply(OtherFile, hanging());

    // Another window of the station, where the staff try to type meanwhile.
    QLineEdit elsewhere;
    elsewhere.show();
    bool busyCursor = false;
    QString progress;
    QString waiting;
    QString refused;
    auto *meldung2 = main->findChild<QLabel *>(u"meldung2"_s);
    auto *meldung = main->findChild<QLabel *>(u"meldung"_s);
    WaitWatch watch([this] { return !m_server->requestsTo(OtherFile).isEmpty(); });
    QTimer probe;
    probe.setSingleShot(true);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        busyCursor = QGuiApplication::overrideCursor() &&
                     QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        progress = meldung2->text();
        waiting = meldung->text();
        QTest::keyClicks(&elsewhere, u"abc"_s);
        refused = meldung->text();
    });
    probe.start(1500);

    search(main, u"Zander"_s);
    QVERIFY(watch.done());
    QVERIFY2(watch.gap() < LongestAllowedGapMs,
             qPrintable(u"longest gap %1 ms"_s.arg(watch.gap())));
    QVERIFY(busyCursor);
    QVERIFY2(progress.contains(u"Gästedaten werden geladen: 20001"_s), qPrintable(progress));
    // The result line said what the station waited for; the keys typed meanwhile were refused
    // with the word a check gives.
    QCOMPARE(waiting, u"Suche in weiteren Gästedaten … bitte warten"_s);
    QCOMPARE(refused, u"Es läuft gerade eine Abfrage. Bitte warten Sie einen Moment."_s);
    QCOMPARE(elsewhere.text(), QString());
    QVERIFY(!QGuiApplication::overrideCursor());
    // The file never came: the result says, in red, that it is incomplete.
    QCOMPARE(meldung->text(), u"Kein Datensatz gefunden – Gästedaten 20001 nicht erreichbar: "
                              u"Ergebnis unvollständig"_s);
    QVERIFY(meldung->styleSheet().contains(u"rgb(255,0,0)"_s));
    // After the answer, input reaches the windows again.
    QTest::keyClicks(&elsewhere, u"abc"_s);
    QCOMPARE(elsewhere.text(), u"abc"_s);
}

// A newer stamp after a verdict: the file is fetched beside the work, the old table answers
// searches meanwhile, and a server that fails is asked again only after a minute.
void TestGuestDataWait::reloadAfterVerdictRunsBesideTheWork()
{
    // Three guests, so that no check repeats the one before.
    m_server->setReply(OwnFile, guest(u"Berg"_s) + guest(u"Adler"_s) + guest(u"Cramer"_s));
    cMain *main = startOnline(branchFile("abj=0\r\n"_ba), Lists);
    QVERIFY(main);
    activate(main);
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 3);
    m_server->setReply(OwnStamp, "31.12.2099 23:59:59"_ba);
    m_server->setReply(OwnFile, hanging());
    m_server->clearRequests();
    const QString stampBefore =
        platform::readIni(m_root->file(u"cl.ini"_s), u"temp"_s, u"timestamp"_s, QString());

    WaitWatch watch([this] { return !m_server->requestsTo(OwnFile).isEmpty(); });
    searchAndCheck(main, u"Berg"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->requestsTo(OwnFile).isEmpty(), 10000);
    // The old table answers while the new file is on its way.
    search(main, u"Adler"_s);
    auto *check = main->findChild<QPushButton *>(u"CheckIt"_s);
    QTRY_VERIFY(check->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(watch.done(), 10000);
    QVERIFY2(watch.gap() < LongestAllowedGapMs,
             qPrintable(u"longest gap %1 ms"_s.arg(watch.gap())));

    auto *meldung2 = main->findChild<QLabel *>(u"meldung2"_s);
    QTRY_VERIFY_WITH_TIMEOUT(
        meldung2->text().contains(u"Daten des Servers (10001) nicht verwendbar"_s), 10000);
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 3);
    QCOMPARE(platform::readIni(m_root->file(u"cl.ini"_s), u"temp"_s, u"timestamp"_s, QString()),
             stampBefore);

    // So far the stamp was asked once, after the first check: the file went on that answer.
    // The next check within the minute asks for the stamp but not for the file.
    QCOMPARE(m_server->requestsTo(OwnStamp).size(), 1);
    QTest::mouseClick(check, Qt::LeftButton);
    QTRY_COMPARE(m_server->requestsTo(OwnStamp).size(), 2);
    QTest::qWait(300);
    QCOMPARE(m_server->requestsTo(OwnFile).size(), 1);
    // A minute later it asks again: the stamp after the check, then the file.
    m_clock.advanceSeconds(61);
    searchAndCheck(main, u"Cramer"_s);
    QTRY_COMPARE(m_server->requestsTo(OwnFile).size(), 2);
    QCOMPARE(m_server->requestsTo(OwnStamp).size(), 3);
}

// The server's file replaces the copy the station started on: the old table is given back and
// the new one built in its place while the window answers, the staff's input held as for a
// search; then the new guests are found.
void TestGuestDataWait::reloadedTableTakesOverWhileTheWindowAnswers()
{
    serveNewerFileSlowly(u"Cramer"_s, 2000);
    cMain *main = startOnline(branchFile("abj=0\r\n"_ba), Lists);
    QVERIFY(main);
    activate(main);
    const QString berg = main->guestRegister().spielerdata(0).value(0);
    QVERIFY(berg.contains(u"---Berg---"_s));
    QVERIFY(!QGuiApplication::overrideCursor());
    // The release thread is busy with another release until the gate opens.
    const auto gate = std::make_shared<QSemaphore>();
    const auto open = qScopeGuard([gate] { gate->release(); });
    guestregister::releaseAside([gate] { gate->acquire(); });
    testsupport::Heartbeat heartbeat;
    // The swap runs in a held wait, whose own event loop runs this probe: once the window shows
    // that it works, the heartbeat must go on while the old table waits for its release.
    bool swapping = false;
    bool gateOpen = false;
    bool oldTableKept = false;
    int startTicks = 0;
    int ticksDuringSwap = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        const bool busy = QGuiApplication::overrideCursor() &&
                          QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        if (!busy || gateOpen)
            return;
        if (!swapping) {
            swapping = true;
            startTicks = heartbeat.ticks();
        } else if (heartbeat.ticks() >= startTicks + 20) {
            ticksDuringSwap = heartbeat.ticks() - startTicks;
            oldTableKept = !berg.isDetached();
            gateOpen = true;
            gate->release();
        }
    });
    probe.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(gateOpen && !QGuiApplication::overrideCursor(), 20000);
    QVERIFY(oldTableKept);
    QVERIFY(ticksDuringSwap >= 20);
    QVERIFY2(heartbeat.takeLongestGap() < LongestAllowedGapMs, "the window stood still");
    QTRY_VERIFY(berg.isDetached());
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 2001);
    QVERIFY(!main->guestRegister().spielerdata(0).contains(berg));
    search(main, u"Cramer"_s);
    auto *check = main->findChild<QPushButton *>(u"CheckIt"_s);
    QTRY_VERIFY(check->isVisible());
}

void TestGuestDataWait::keysTypedWhileTheNewTableTakesOver_data()
{
    QTest::addColumn<QString>("typed"); // "\n" Enter, "\b" Backspace, "\t" Tab
    QTest::addColumn<QString>("field"); // the search field once the new table answers
    QTest::addColumn<bool>("refused");  // a key was refused during the wait
    QTest::newRow("a name") << u"Fuchs"_s << u"Fuchs"_s << false;
    QTest::newRow("eighteen letters")
        << u"Fuchs Jürgen Heinz"_s << u"Fuchs Jürgen Heinz"_s << false;
    QTest::newRow("a slip mended with Backspace") << u"Fux\bchs"_s << u"Fuchs"_s << false;
    QTest::newRow("a name and Enter") << u"Fuchs\n"_s << u"Fuchs"_s << true;
    QTest::newRow("letters after Enter") << u"Fu\nchs"_s << u"Fu"_s << true;
    QTest::newRow("letters after Tab") << u"Fu\tchs"_s << u"Fu"_s << true;
}

// While the new table takes the old one's place, a hand types on: the letters reach the search
// field in order once the table answers; Enter meanwhile is refused with a word, and searches
// once pressed after the wait.
void TestGuestDataWait::keysTypedWhileTheNewTableTakesOver()
{
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(bool, refused);
    serveNewerFileSlowly(u"Fuchs"_s, 500);
    cMain *main = startOnline(branchFile("abj=0\r\n"_ba), Lists);
    QVERIFY(main);
    activate(main);
    auto *suchfeld = main->findChild<QLineEdit *>(u"suchfeld"_s);
    auto *meldung = main->findChild<QLabel *>(u"meldung"_s);
    QTest::mouseClick(suchfeld, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), suchfeld);
    const QString before = meldung->text();

    QStringList said;
    typeWhileTheNewTableTakesOver(main->windowHandle(), typed, [&] {
        said.append(meldung->text());
        said.append(suchfeld->text());
    });
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 501);
    // Nothing of it showed or acted during the wait; an Enter said why.
    QCOMPARE(said.at(0), refused ? cMain::LoadingRefusalMessage.toString() : before);
    QCOMPARE(said.at(1), QString());
    QTRY_COMPARE(suchfeld->text(), field);
    QCOMPARE(QApplication::focusWidget(), suchfeld);
    QCOMPARE(meldung->text(), before);
    auto *check = main->findChild<QPushButton *>(u"CheckIt"_s);
    QVERIFY(!check->isVisible());
    QCOMPARE(main->findChild<QLineEdit *>(u"datarecord1"_s)->text(), QString());
    if (field != u"Fuchs"_s)
        return;
    // The Enter after the wait searches the new table.
    apptest::pressOnKeyboard(main->windowHandle(), u'\n');
    QTRY_VERIFY(check->isVisible());
    QCOMPARE(main->findChild<QLineEdit *>(u"datarecord1"_s)->text(), u"Fuchs"_s);
}

// The idle clear took the settings password box half typed, and the keyboard with it; the staff
// type the rest on while the new table takes over, then click into the search field as the
// screen asks. Nothing of the password reaches that field or any other: the keys are refused.
void TestGuestDataWait::passwordTypedOnAfterItsBoxLapsedReachesNoField()
{
    serveNewerFileSlowly(u"Fuchs"_s, 500);
    cMain *main = startOnline(
        branchFile("abj=0\r\n"_ba, "pass="_ba + testsupport::credential(u"2580"_s) + "\r\n"_ba),
        Lists);
    QVERIFY(main);
    activate(main);
    auto *pwd = apptest::control<QLineEdit>(main, u"pwd"_s);
    auto *suchfeld = apptest::control<QLineEdit>(main, u"suchfeld"_s);
    auto *meldung = apptest::control<QLabel>(main, u"meldung"_s);
    QTest::mouseDClick(apptest::control<QLabel>(main, u"versinfo"_s), Qt::LeftButton);
    QVERIFY(pwd->hasFocus());
    for (const QChar digit : u"25"_s)
        apptest::pressOnKeyboard(main->windowHandle(), digit);
    for (int second = 0; second < 16; ++second)
        main->Timer1_Timer();
    QVERIFY(!pwd->isVisible());

    QString said;
    typeWhileTheNewTableTakesOver(main->windowHandle(), u"80"_s, [&] { said = meldung->text(); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 501);
    QTest::mouseClick(suchfeld, Qt::LeftButton);
    for (const QChar letter : u"Berg"_s)
        apptest::pressOnKeyboard(main->windowHandle(), letter);
    QTRY_COMPARE(suchfeld->text(), u"Berg"_s);
    QCOMPARE(said, cMain::LoadingRefusalMessage.toString());
    QCOMPARE(pwd->text(), QString());
    QVERIFY(!apptest::control<QWidget>(main, u"setuppic"_s)->isVisible());
    QVERIFY(!apptest::control<QWidget>(main, u"Ergebnisse"_s)->isVisible());
    for (QLineEdit *field : main->findChildren<QLineEdit *>()) {
        QVERIFY2(!field->isVisible() || !field->text().contains(u"80"_s),
                 qPrintable(field->objectName()));
    }
}

// Escape in the new-guest window while the new table takes over is refused with a word, as
// Enter is: the window stays, the letters before it reach their field, those after it are
// refused too. Pressed again after the wait, Escape closes the window.
void TestGuestDataWait::escapeInTheNewGuestWindowWhileTheNewTableTakesOver()
{
    serveNewerFileSlowly(u"Fuchs"_s, 500);
    cMain *main = startOnline(branchFile("abj=0\r\n"_ba), Lists);
    QVERIFY(main);
    activate(main);
    QTest::mouseClick(apptest::control<QPushButton>(main, u"GastNew"_s), Qt::LeftButton);
    QPointer<admission::GastNeu> window = main->findChild<admission::GastNeu *>();
    QVERIFY(window);
    QTRY_COMPARE(QApplication::activeWindow(), window.data());
    QLineEdit *surname = window->datarecord[1];
    QTest::mouseClick(surname, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), surname);

    auto *meldung = apptest::control<QLabel>(main, u"meldung"_s);
    QString said;
    typeWhileTheNewTableTakesOver(window->windowHandle(),
                                  u"Fu\x1b"
                                  u"chs"_s,
                                  [&] { said = meldung->text(); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(said, cMain::LoadingRefusalMessage.toString());
    QTRY_COMPARE(surname->text(), u"Fu"_s);
    // A key after the wait follows whatever was kept: nothing of "chs" comes later.
    apptest::pressOnKeyboard(window->windowHandle(), u'x');
    QTRY_COMPARE(surname->text(), u"Fux"_s);
    QVERIFY(window && window->isVisible());
    apptest::pressOnKeyboard(window->windowHandle(), u'\x1b');
    QTRY_VERIFY(!window || !window->isVisible());
}

TARVELO_BROWSER_TEST_MAIN(TestGuestDataWait)

#include "tst_guestdatawait.moc"
