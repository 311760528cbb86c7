#include "admission/KioskRules.h"

#include "platform/Cp1252.h"
#include "platform/WinPath.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace admission;

// GuardDecision serves as a data column type in guardDecision_data, and QTest accepts only
// declared metatypes there.
Q_DECLARE_METATYPE(admission::GuardDecision)
Q_DECLARE_METATYPE(admission::ClickButton)

namespace {

// A foreground window that the test sets, recording the close requests.
class FakeForeground : public platform::ForegroundWindow {
public:
    // Always available, so runWindowGuard goes on to ask for the active window.
    bool available() const override { return true; }
    // Counts each query, so a test can tell whether the guard asked at all.
    std::optional<platform::ForegroundWindowInfo> active() override
    {
        ++asked;
        return window;
    }
    // Records the id and reports success, without closing anything.
    bool requestClose(quint64 id) override
    {
        closed.append(id);
        return true;
    }
    // What active() returns; empty means no foreground window.
    std::optional<platform::ForegroundWindowInfo> window;
    QList<quint64> closed;
    int asked = 0;
};

// The fixed id is the one guardTickClosesOnlyForeignWindows expects to find in closed.
platform::ForegroundWindowInfo foreign(const QString &title)
{
    platform::ForegroundWindowInfo info;
    info.id = 0x2a00007;
    info.title = title;
    return info;
}

// Passed explicitly in some tests; the others use the default path and still find ltemp.ini under
// the test root.
const QString LtempFile = u"c:\\ProgramData\\Vantro\\tarvelo\\ltemp.ini"_s;

} // namespace

class TestKioskRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondsTick_data();
    void secondsTick();
    void pushBack_data();
    void pushBack();
    void restartCounter_data();
    void restartCounter();

    void guardTitle_data();
    void guardTitle();
    void guardDecision_data();
    void guardDecision();
    void guardTickClosesOnlyForeignWindows();
    void guardWithoutX11DoesNothing();

    void lastFiveStateBytes();
    void lastFiveStateRoundTrip();
    void lastFiveStateKeepsTheRestOfTheFile();
    void lastFiveStateReadSkipsEmpty();
    void lastFiveStateMissingFile();
    void lastFiveStateWriteFailure();
    void timedRestartStartsTheRestartProgram();
    void timedRestartWithoutRestartProgramKeepsRunning();

    void mausklickMove_data();
    void mausklickMove();
    void mausklickButtons();
    void absoluteToScreen();
};

void TestKioskRules::secondsTick_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<bool>("lastSet");
    QTest::addColumn<int>("lastp");
    QTest::addColumn<int>("blockIndex");
    QTest::addColumn<int>("newCounter");
    QTest::addColumn<bool>("clearLast");
    QTest::addColumn<bool>("restart");

    // With lastp 100 and block 0, the last guest is cleared once the counter is past 115, which is
    // 15 seconds on; block 4 allows 180, so 280 keeps and 281 clears. In every row labelRestart is
    // the counter plus one.
    QTest::newRow("15 s block, counter 115") << 114 << true << 100 << 0 << 115 << false << false;
    QTest::newRow("15 s block, counter 116") << 115 << true << 100 << 0 << 116 << true << false;
    QTest::newRow("3 min block, at its end") << 279 << true << 100 << 4 << 280 << false << false;
    QTest::newRow("3 min block, past it") << 280 << true << 100 << 4 << 281 << true << false;
    // Index 5 is beyond the blocks and clears nothing; the restart here comes from the counter,
    // since 100000 is past 10800.
    QTest::newRow("block index outside the list")
        << 99999 << true << 0 << 5 << 100000 << false << true;
    QTest::newRow("no index chosen") << 500 << true << 0 << -1 << 501 << false << false;
    QTest::newRow("no last guest") << 500 << false << 0 << 0 << 501 << false << false;
    QTest::newRow("10800 is no restart") << 10799 << false << 0 << 0 << 10800 << false << false;
    // The restart is due only once the new counter exceeds 10800: 10800 keeps running, and 10801
    // restarts.
    QTest::newRow("10801 restarts") << 10800 << false << 0 << 0 << 10801 << false << true;
}

void TestKioskRules::secondsTick()
{
    QFETCH(int, counter);
    QFETCH(bool, lastSet);
    QFETCH(int, lastp);
    QFETCH(int, blockIndex);
    QFETCH(int, newCounter);
    QFETCH(bool, clearLast);
    QFETCH(bool, restart);
    const SecondsTick tick = admission::secondsTick(counter, lastSet, lastp, blockIndex);
    QCOMPARE(tick.labelRestart, newCounter);
    QCOMPARE(tick.clearLast, clearLast);
    QCOMPARE(tick.restart, restart);
}

void TestKioskRules::pushBack_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("amount");
    QTest::addColumn<int>("result");
    // The amounts follow from the rows: AdmissionCheck takes 120 (6001 to 5881), SettingsPassword
    // 1200 (10000 to 8800) and FieldLeftMain 20. A counter above 6000 may end below it; one at
    // 6000 or less is left alone.
    QTest::newRow("admission check") << 6001 << RestartPushBack::AdmissionCheck << 5881;
    QTest::newRow("settings password") << 10000 << RestartPushBack::SettingsPassword << 8800;
    QTest::newRow("at the threshold") << 6000 << RestartPushBack::SettingsPassword << 6000;
    QTest::newRow("restart already due") << 10800 << RestartPushBack::FieldLeftMain << 10780;
}

void TestKioskRules::pushBack()
{
    QFETCH(int, counter);
    QFETCH(int, amount);
    QFETCH(int, result);
    QCOMPARE(pushBackRestart(counter, amount), result);
}

void TestKioskRules::guardTitle_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("title");
    QTest::newRow("blanks trimmed") << u"  Editor  "_s << u"Editor"_s;
    QTest::newRow("cut at NUL") << u"Editor\0TARVELO"_s << u"Editor"_s;
    // Blanks are trimmed, but tabs are not.
    QTest::newRow("tabs are no blanks") << u"\tEditor"_s << u"\tEditor"_s;
    QTest::newRow("254 characters") << QString(300, u'a') << QString(254, u'a');
    // The cut at 254 characters comes before trimming: 250 a, four blanks and a b make 255; the
    // cut drops the b, and trimming then drops the blanks, leaving 250 a.
    QTest::newRow("cut, then trimmed") << (QString(250, u'a') + u"    b"_s) << QString(250, u'a');
}

void TestKioskRules::guardTitle()
{
    QFETCH(QString, raw);
    QFETCH(QString, title);
    QCOMPARE(admission::guardTitle(raw), title);
}

void TestKioskRules::guardDecision_data()
{
    QTest::addColumn<bool>("window");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("settingsShown");
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<GuardDecision>("decision");
    // L and C shorten the rows below.
    const auto L = GuardDecision::Leave;
    const auto C = GuardDecision::Close;

    QTest::newRow("foreign editor")
        << true << u"Unbenannt - Editor"_s << false << false << false << C;
    // Exempt only as exactly Screen Saver after trimming: extra text or lower case is closed.
    QTest::newRow("screen saver") << true << u"Screen Saver"_s << false << false << false << L;
    QTest::newRow("screen saver with blanks")
        << true << u"  Screen Saver "_s << false << false << false << L;
    QTest::newRow("screen saver and more")
        << true << u"Screen Saver 2"_s << false << false << false << C;
    QTest::newRow("screen saver lower case")
        << true << u"screen saver"_s << false << false << false << C;
    // 3D- counts only at the start of the title.
    QTest::newRow("3D- at the start") << true << u"3D-Flipper"_s << false << false << false << L;
    QTest::newRow("3D- inside") << true << u"Mein 3D-Flipper"_s << false << false << false << C;
    QTest::newRow("own name") << true << u"TARVELO Spielerschutz"_s << false << false << false << L;
    // Name matches are case-sensitive: the own name in lower case is closed.
    QTest::newRow("own name lower case") << true << u"tarvelo"_s << false << false << false << C;
    QTest::newRow("quillmark") << true << u"quillmark Kasse"_s << false << false << false << L;
    QTest::newRow("optivane") << true << u"Monitor optivane"_s << false << false << false << L;
    QTest::newRow("Stundra") << true << u"Stundra Zeit"_s << false << false << false << L;
    QTest::newRow("on-screen keyboard")
        << true << u"Bildschirmtastatur"_s << false << false << false << L;
    // The on-screen keyboard title is left, but Tastatur on its own is closed.
    QTest::newRow("Tastatur capitalised") << true << u"Tastatur"_s << false << false << false << C;
    // Titles go through the 254-character cut first: 260 x push the name past it, while 247 x plus
    // seven letters end exactly at 254 and keep it.
    QTest::newRow("exempt word past 254 characters")
        << true << (QString(260, u'x') + u"TARVELO"_s) << false << false << false << C;
    QTest::newRow("exempt word ending at 254")
        << true << (QString(247, u'x') + u"TARVELO"_s) << false << false << false << L;
    QTest::newRow("exempt word behind NUL")
        << true << u"Editor\0TARVELO"_s << false << false << false << C;
    // Whatever the title, the settings page, an own-process window, the desktop, an empty or blank
    // title and no window at all each lead to Leave.
    QTest::newRow("settings page shown")
        << true << u"Unbenannt - Editor"_s << true << false << false << L;
    QTest::newRow("own window, any title") << true << u"Drucken"_s << false << true << false << L;
    QTest::newRow("desktop") << true << u"Desktop"_s << false << false << true << L;
    QTest::newRow("no title") << true << QString() << false << false << false << L;
    QTest::newRow("only blanks") << true << u"   "_s << false << false << false << L;
    QTest::newRow("no foreground window") << false << QString() << false << false << false << L;
}

void TestKioskRules::guardDecision()
{
    QFETCH(bool, window);
    QFETCH(QString, title);
    QFETCH(bool, settingsShown);
    QFETCH(bool, own);
    QFETCH(bool, desktop);
    QFETCH(GuardDecision, decision);
    // Left empty when the row has no foreground window.
    std::optional<platform::ForegroundWindowInfo> foreground;
    if (window) {
        foreground = foreign(title);
        foreground->ownProcess = own;
        foreground->desktop = desktop;
    }
    QCOMPARE(decideWindowGuard(foreground, settingsShown), decision);
}

void TestKioskRules::guardTickClosesOnlyForeignWindows()
{
    FakeForeground fake;
    fake.window = foreign(u"Rechner"_s);
    // A foreign title is closed, and its id is requested once.
    GuardTick tick = runWindowGuard(fake, false);
    QCOMPARE(tick.decision, GuardDecision::Close);
    QVERIFY(tick.closeRequested);
    QCOMPARE(fake.closed, QList<quint64>{0x2a00007});

    // The own title is left, so closed keeps its single entry.
    fake.window = foreign(u"TARVELO Spielerschutz"_s);
    tick = runWindowGuard(fake, false);
    QCOMPARE(tick.decision, GuardDecision::Leave);
    QCOMPARE(fake.closed.size(), 1);

    // With the settings page shown the desktop is not even asked.
    fake.window = foreign(u"Rechner"_s);
    const int asked = fake.asked;
    tick = runWindowGuard(fake, true);
    QCOMPARE(tick.decision, GuardDecision::Leave);
    QCOMPARE(fake.asked, asked);
    QCOMPARE(fake.closed.size(), 1);
}

void TestKioskRules::guardWithoutX11DoesNothing()
{
    // Set before the factory call, so the factory sees the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<platform::ForegroundWindow> none = platform::createForegroundWindow();
    QVERIFY(!none->available());
    QVERIFY(!none->active());
    QVERIFY(!none->requestClose(42));
    // With nothing available, the guard leaves and requests no close.
    const GuardTick tick = runWindowGuard(*none, false);
    QCOMPARE(tick.decision, GuardDecision::Leave);
    QVERIFY(!tick.closeRequested);
}

void TestKioskRules::lastFiveStateBytes()
{
    testsupport::TempRoot root;
    LastFiveState state;
    state.lastfive = {u"10:01 - Jürgen  Müller - Jogi"_s, u"10:05 - Bernd  Weiß - Bert"_s,
                      u"10:09 - Anna  Ölke - xy"_s};
    state.lp = {u"c:\\snapshot\\2026615101snap.jpg"_s, u"c:\\"_s, QString(),
                u"c:\\snapshot\\2026615102snap.jpg"_s, u"abcd"_s};
    QString error;
    QVERIFY2(writeLastFiveState(state, &error, LtempFile), qPrintable(error));

    // Expected bytes: CP1252 with CRLF line ends, [L5] keys 0 to 10 with - for missing entries,
    // and [LP] keys 0 to 4 with empty values for short or missing paths.
    const QByteArray expected =
        platform::toCp1252(u"[L5]\r\n"
                           u"0=10:01 - Jürgen  Müller - Jogi\r\n"
                           u"1=10:05 - Bernd  Weiß - Bert\r\n"
                           u"2=10:09 - Anna  Ölke - xy\r\n"
                           u"3=-\r\n4=-\r\n5=-\r\n6=-\r\n7=-\r\n8=-\r\n9=-\r\n10=-\r\n"
                           u"[LP]\r\n"
                           u"0=c:\\snapshot\\2026615101snap.jpg\r\n"
                           u"1=\r\n"
                           u"2=\r\n"
                           u"3=c:\\snapshot\\2026615102snap.jpg\r\n"
                           u"4=abcd\r\n"_s);
    QCOMPARE(root.readFile(u"ltemp.ini"_s), expected);

    // Written again with fewer entries: the same keys in the same places, the rest "-".
    state.lastfive = {u"11:00 - Eva  Ernst - "_s};
    QVERIFY(writeLastFiveState(state, &error, LtempFile));
    QByteArray again = expected;
    // The replaced lines are given as CP1252 bytes, one byte per umlaut or ß, to match the file.
    again.replace("0=10:01 - J\xfcrgen  M\xfcller - Jogi", "0=11:00 - Eva  Ernst - ");
    again.replace("1=10:05 - Bernd  Wei\xdf - Bert", "1=-");
    again.replace("2=10:09 - Anna  \xd6lke - xy", "2=-");
    QCOMPARE(root.readFile(u"ltemp.ini"_s), again);
}

void TestKioskRules::lastFiveStateRoundTrip()
{
    testsupport::TempRoot root;
    LastFiveState state;
    state.lastfive = {u"08:00 - A  B - C"_s, u"08:01 - D  E - F"_s, u"08:02 - G  H - I"_s,
                      u"08:03 - J  K - L"_s, u"08:04 - M  N - O"_s};
    state.lp = {u"c:\\snapshot\\1snap.jpg"_s, u"c:\\snapshot\\2snap.jpg"_s, u"xyz"_s, QString(),
                u"c:\\snapshot\\5snap.jpg"_s};
    QString error;
    QVERIFY(writeLastFiveState(state, &error));
    const QByteArray bytes = root.readFile(u"ltemp.ini"_s);

    LastFiveState expected = state;
    expected.lp[2] = QString(); // fewer than 4 characters are not kept
    QCOMPARE(readLastFiveState(), expected);

    // Reading does not touch the file; writing what was read gives the same bytes.
    QVERIFY(writeLastFiveState(readLastFiveState(), &error));
    QCOMPARE(root.readFile(u"ltemp.ini"_s), bytes);
}

void TestKioskRules::lastFiveStateKeepsTheRestOfTheFile()
{
    testsupport::TempRoot root;
    // A comment line, an unrelated section and keys out of order must survive the write.
    root.writeFile(u"ltemp.ini"_s,
                   "; Stand\r\n[LP]\r\n4=alt\r\n[Andere]\r\nx=1\r\n[L5]\r\n10=alt\r\n"_ba);
    LastFiveState state;
    state.lastfive = {u"09:00 - X  Y - Z"_s};
    QString error;
    QVERIFY(writeLastFiveState(state, &error));
    // Keys already present are updated where they stand (4= in [LP], 10=- in [L5]), and missing
    // ones are appended at the end of their section; [LP] 4 empties because the state holds no
    // path.
    QCOMPARE(
        root.readFile(u"ltemp.ini"_s),
        "; Stand\r\n[LP]\r\n4=\r\n0=\r\n1=\r\n2=\r\n3=\r\n[Andere]\r\nx=1\r\n[L5]\r\n10=-\r\n"
        "0=09:00 - X  Y - Z\r\n1=-\r\n2=-\r\n3=-\r\n4=-\r\n5=-\r\n6=-\r\n7=-\r\n8=-\r\n9=-\r\n"_ba);
    QCOMPARE(readLastFiveState().lastfive, QStringList{u"09:00 - X  Y - Z"_s});
}

void TestKioskRules::lastFiveStateReadSkipsEmpty()
{
    testsupport::TempRoot root;
    // Section names match regardless of case ([l5]); - and empty values are skipped, key 11 lies
    // past 10 and is ignored, and values are trimmed.
    root.writeFile(u"ltemp.ini"_s, platform::toCp1252(u"[l5]\r\n0=-\r\n1=10:01 Müller Jürgen\r\n"
                                                      u"2=\r\n10=10:09 Letzter\r\n11=zu weit\r\n"
                                                      u"[LP]\r\n1= c:\\snapshot\\x.jpg \r\n"_s));
    const LastFiveState state = readLastFiveState();
    QCOMPARE(state.lastfive, (QStringList{u"10:01 Müller Jürgen"_s, u"10:09 Letzter"_s}));
    QCOMPARE(state.lp[0], QString());
    QCOMPARE(state.lp[1], u"c:\\snapshot\\x.jpg"_s);
}

void TestKioskRules::lastFiveStateMissingFile()
{
    testsupport::TempRoot root;
    // A missing file reads as the default state.
    QCOMPARE(readLastFiveState(), LastFiveState{});
}

void TestKioskRules::lastFiveStateWriteFailure()
{
    testsupport::TempRoot root;
    // A folder where the file should be: nothing can be written.
    const QString blocked = u"c:\\ProgramData\\Vantro\\tarvelo\\blocked.ini"_s;
    QVERIFY(QDir().mkpath(platform::hostPath(blocked)));
    LastFiveState state;
    state.lastfive = {u"a"_s};
    QString error;
    QVERIFY(!writeLastFiveState(state, &error, blocked));
    // The error names ltemp.ini and the entry [L5] 0.
    QVERIFY(error.contains(u"ltemp.ini"_s));
    QVERIFY(error.contains(u"[L5] 0"_s));
}

void TestKioskRules::timedRestartStartsTheRestartProgram()
{
    testsupport::TempRoot root;
    testsupport::RecordingProgramStarter starter;
    LastFiveState state;
    state.lastfive = {u"10:00 - A  B - C"_s, u"10:01 - D  E - "_s};
    // timedRestart writes the state, starts restart.exe with this process's id as its only
    // argument, and asks the program to end.
    const RestartOutcome outcome = timedRestart(state, starter);
    QVERIFY(outcome.endProgram);
    QVERIFY(outcome.stateWritten);
    QVERIFY(outcome.error.isEmpty());
    QCOMPARE(starter.started.size(), 1);
    QCOMPARE(starter.started.at(0).program, u"c:\\ProgramData\\Vantro\\tarvelo\\restart.exe"_s);
    QCOMPARE(starter.started.at(0).arguments,
             QStringList{QString::number(QCoreApplication::applicationPid())});
    // Blanks at the end of a value do not survive the INI file (an empty alias).
    QCOMPARE(readLastFiveState().lastfive,
             (QStringList{u"10:00 - A  B - C"_s, u"10:01 - D  E -"_s}));
}

void TestKioskRules::timedRestartWithoutRestartProgramKeepsRunning()
{
    testsupport::TempRoot root;
    testsupport::RecordingProgramStarter starter;
    // The start fails: the state is still written, the program keeps running, and the error names
    // restart.exe.
    starter.succeed = false;
    LastFiveState state;
    state.lastfive = {u"10:00 - A  B - "_s};
    const RestartOutcome outcome = timedRestart(state, starter);
    QVERIFY(!outcome.endProgram);
    QVERIFY(outcome.stateWritten);
    QVERIFY(outcome.error.contains(u"restart.exe"_s));
    // The retry counter lies below the restart threshold, so a tick from it does not restart at
    // once.
    QVERIFY(RestartRetryCounter < RestartAfterSeconds);
    QVERIFY(!admission::secondsTick(RestartRetryCounter, false, 0, 0).restart);
}

void TestKioskRules::mausklickMove_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<QPoint>("absolute");
    // x and y both -1 mean a click where the cursor stands, without a move; a screen size of 0
    // gives no move either.
    QTest::newRow("where the cursor stands") << -1 << -1 << 28800 << 16200 << false << QPoint();
    // Positions scale to 0..65535 and round to nearest: 8100 of 16200 is 32767.5, which gives
    // 32768.
    QTest::newRow("right edge") << 28800 << 8100 << 28800 << 16200 << true << QPoint(65535, 32768);
    QTest::newRow("origin") << 0 << 0 << 28800 << 16200 << true << QPoint(0, 0);
    // Only both -1 skip the move: -1 of 28800 scales to -2.27, rounded to -2.
    QTest::newRow("only x is -1") << -1 << 16200 << 28800 << 16200 << true << QPoint(-2, 65535);
    // A third of 65535 is 21845.
    QTest::newRow("a third") << 9600 << 5400 << 28800 << 16200 << true << QPoint(21845, 21845);
    // 1/1000 of 65535 is 65.535, rounded to 66; 2/1000 is 131.07, which gives 131.
    QTest::newRow("rounded to nearest") << 1 << 2 << 1000 << 1000 << true << QPoint(66, 131);
    QTest::newRow("no screen size") << 10 << 10 << 0 << 0 << false << QPoint();
}

void TestKioskRules::mausklickMove()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, moves);
    QFETCH(QPoint, absolute);
    const std::optional<QPoint> move = admission::mausklickMove(x, y, width, height);
    QCOMPARE(move.has_value(), moves);
    if (move)
        QCOMPARE(*move, absolute);
}

void TestKioskRules::mausklickButtons()
{
    // 1, 2 and 4 each select one button; any other value, such as 0 or the combination 3, clicks
    // none.
    QCOMPARE(mausklickButton(1), ClickButton::Left);
    QCOMPARE(mausklickButton(2), ClickButton::Right);
    QCOMPARE(mausklickButton(4), ClickButton::Middle);
    QCOMPARE(mausklickButton(3), ClickButton::None);
    QCOMPARE(mausklickButton(0), ClickButton::None);
}

void TestKioskRules::absoluteToScreen()
{
    const QSize screen(1920, 1080);
    // Corners map to 0 and to width or height minus one; -2 and 70000 clamp to the screen; the
    // middle, 32768, lands on 960 by 540.
    QCOMPARE(admission::absoluteToScreen(QPoint(0, 0), screen), QPoint(0, 0));
    QCOMPARE(admission::absoluteToScreen(QPoint(65535, 65535), screen), QPoint(1919, 1079));
    QCOMPARE(admission::absoluteToScreen(QPoint(-2, 70000), screen), QPoint(0, 1079));
    QCOMPARE(admission::absoluteToScreen(QPoint(32768, 32768), screen), QPoint(960, 540));
}

void TestKioskRules::restartCounter_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("after");
    // Each search run takes 120 off while the counter is above 6000: 9000 with three runs gives
    // 8640, and 6100 drops to 5980 on the first run and then stays.
    QTest::newRow("at 6000 nothing is taken off") << 6000 << 1 << 6000;
    QTest::newRow("one above 6000") << 6001 << 1 << 5881;
    QTest::newRow("each run of the fallback") << 9000 << 3 << 8640;
    QTest::newRow("stops at the threshold") << 6100 << 3 << 5980;
    QTest::newRow("no search run") << 9000 << 0 << 9000;
}

void TestKioskRules::restartCounter()
{
    QFETCH(int, before);
    QFETCH(int, runs);
    QFETCH(int, after);
    QCOMPARE(admission::restartAfterSearch(before, runs), after);
}

// A QCoreApplication is enough here; timedRestart's argument is compared with its process id.
QTEST_GUILESS_MAIN(TestKioskRules)
#include "tst_kioskrules.moc"
