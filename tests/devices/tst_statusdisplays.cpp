/*
 * Tests the serial status displays and their idle picture cycle against pseudo-terminal pairs
 * standing in for COM ports. Before each test, init points every COM1 to COM9 environment variable
 * at a missing file in a fresh temporary directory. pair() then redirects one port to a live pair,
 * so SerialDisplayPorts only reaches the lines a test sets up. Most tests first drain the greeting
 * bytes from each line, so later comparisons see only what was sent afterwards. Tests that open no
 * lines run even when socat is missing.
 */
#include "devices/DisplayIdleCycle.h"
#include "devices/SerialDisplayPorts.h"
#include "tests/support/PtyPair.h"

#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using devices::DisplayIdleCycle;
using devices::SerialDisplayPorts;
using testsupport::PtyPair;

namespace {

QByteArray comVariable(int comPort)
{
    // Port 3 gives "TARVELO_COM3"; init, cleanup and pair use the same names, so the display code
    // reads the paths set here.
    return "TARVELO_COM"_ba + QByteArray::number(comPort);
}

// Expected frames are compared byte for byte, so these must match what the display code writes
// exactly.
const QByteArray Init = QByteArray::fromHex("FFB1FFD7");
const QByteArray Draw = QByteArray::fromHex("FFB300000000");

QByteArray select(const char *hiLo)
{
    // hiLo must be four hex digits, giving two bytes appended to the fixed four-byte prefix.
    return QByteArray::fromHex("FFB80000") + QByteArray::fromHex(hiLo);
}
// What opening a display writes: the two initialising frames, then picture 7.
QByteArray greeting()
{
    return Init + select("01C7") + Draw;
}

} // namespace

class TestStatusDisplays : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void openingInitialisesAndShowsPictureSeven();
    void pictureFrames_data();
    void pictureFrames();
    void displaysTakeFreePortsInOrder();
    void openFails_data();
    void openFails();
    void portInUseByAnotherProgramFails();
    void sendToPortNoDisplayHoldsFails();
    void comPortDevice();

    void idleCycle_data();
    void idleCycle();
    void idleStepReachesEveryDisplay();

private:
    // Every COM port points at a missing device unless a test gives it a pair.
    PtyPair *pair(int comPort);

    // A new directory is made for each test, and every missing-device path and pair lives inside
    // it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Keyed by COM number; a second pair() call for the same port replaces and destroys the
    // earlier pair.
    std::map<int, std::unique_ptr<PtyPair>> m_pairs;
};

void TestStatusDisplays::init()
{
    const QByteArray test = QTest::currentTestFunction();
    // These two tests open no lines, so they still run where socat is absent.
    const bool needsLines = test != "idleCycle" && test != "comPortDevice";
    if (needsLines && QStandardPaths::findExecutable(u"socat"_s).isEmpty())
        QSKIP("socat is not installed");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Every port starts at a path that does not exist, so an open on any port the test did not
    // pair fails rather than reaching a real device.
    for (int n = 1; n <= 9; ++n)
        qputenv(comVariable(n).constData(),
                QFile::encodeName(m_dir->filePath(u"absent"_s + QString::number(n))));
}

void TestStatusDisplays::cleanup()
{
    // The pairs are destroyed while their directory still exists, and only then is the directory
    // removed.
    m_pairs.clear();
    m_dir.reset();
    for (int n = 1; n <= 9; ++n)
        qunsetenv(comVariable(n).constData());
}

PtyPair *TestStatusDisplays::pair(int comPort)
{
    // The pair is made inside the test directory; a pair that is not ready yields nullptr, and
    // callers QVERIFY that.
    auto made = std::make_unique<PtyPair>(m_dir->path(), comPort);
    if (!made->ready())
        return nullptr;
    qputenv(comVariable(comPort).constData(), QFile::encodeName(made->comLink()));
    // The map owns the pair, so the returned pointer stays valid until cleanup.
    return (m_pairs[comPort] = std::move(made)).get();
}

void TestStatusDisplays::openingInitialisesAndShowsPictureSeven()
{
    PtyPair *com3 = pair(3);
    QVERIFY(com3);
    SerialDisplayPorts ports;
    QVERIFY(ports.open(1, 3));
    QCOMPARE(ports.portOf(1), 3);
    // Comparing hex with spaces makes a failure show which byte differs.
    QCOMPARE(com3->received(greeting().size()).toHex(' '), greeting().toHex(' '));
}

void TestStatusDisplays::pictureFrames_data()
{
    QTest::addColumn<int>("picture");
    QTest::addColumn<QByteArray>("expected");
    const char *sectors[] = {"0000", "0041", "0082", "00C3", "0104", "0145", "0186", "01C7",
                             "0208", "0249", "028A", "02CB", "030C", "038E", "03CF"};
    // Row n pairs picture n with the nth table entry, e.g. picture 7 gives select("01C7") + Draw,
    // the same selection the greeting ends with.
    for (int picture = 0; picture <= 14; ++picture)
        QTest::addRow("picture %d", picture) << picture << select(sectors[picture]) + Draw;
    // Out-of-range numbers still produce the draw frame, just with no selection frame before it.
    QTest::newRow("negative number selects nothing") << -1 << Draw;
    QTest::newRow("number above 14 selects nothing") << 15 << Draw;
}

void TestStatusDisplays::pictureFrames()
{
    QFETCH(int, picture);
    QFETCH(QByteArray, expected);
    PtyPair *com2 = pair(2);
    QVERIFY(com2);
    SerialDisplayPorts ports;
    QVERIFY(ports.open(2, 2));
    // Draining the greeting first means the next bytes on the line are the picture frames alone.
    QCOMPARE(com2->received(greeting().size()), greeting());

    QVERIFY(ports.send(2, devices::displayImageFrames(picture)));
    QCOMPARE(com2->received(expected.size()).toHex(' '), expected.toHex(' '));
}

void TestStatusDisplays::displaysTakeFreePortsInOrder()
{
    PtyPair *com3 = pair(3);
    PtyPair *com5 = pair(5);
    QVERIFY(com3 && com5);
    SerialDisplayPorts ports;
    // As the start-up tries them: each display takes the first port that opens.
    for (int display = 1; display <= 5; ++display)
        for (int port = 1; port <= 9 && ports.portOf(display) == 0; ++port)
            ports.open(display, port);

    QCOMPARE(ports.portOf(1), 3);
    QCOMPARE(ports.portOf(2), 5);
    for (int display = 3; display <= 5; ++display)
        QCOMPARE(ports.portOf(display), 0);
    // Each display was greeted once, and only through its own port.
    const QByteArray mark = "3"_ba;
    QVERIFY(ports.send(3, mark));
    QCOMPARE(com3->received(greeting().size() + 1), greeting() + mark);
    QVERIFY(ports.send(5, "5"_ba));
    QCOMPARE(com5->received(greeting().size() + 1), greeting() + "5"_ba);
}

void TestStatusDisplays::openFails_data()
{
    QTest::addColumn<int>("display");
    QTest::addColumn<int>("comPort");
    // Display 1 holds COM3 before each row; COM4 names the same device; COM5 is free; COM6 absent.
    QTest::newRow("device absent") << 2 << 6;
    QTest::newRow("port held by another display") << 2 << 3;
    QTest::newRow("same device under another number") << 2 << 4;
    QTest::newRow("display already holds a port") << 1 << 5;
    QTest::newRow("display 0") << 0 << 5;
    QTest::newRow("display 6") << 6 << 5;
    QTest::newRow("port 0") << 2 << 0;
    QTest::newRow("port 10") << 2 << 10;
}

void TestStatusDisplays::openFails()
{
    QFETCH(int, display);
    QFETCH(int, comPort);
    PtyPair *com3 = pair(3);
    PtyPair *com5 = pair(5);
    QVERIFY(com3 && com5);
    // Set after the pairs exist, so COM4 is a second name for the device display 1 already holds.
    qputenv("TARVELO_COM4", QFile::encodeName(com3->comLink()));
    SerialDisplayPorts ports;
    QVERIFY(ports.open(1, 3));
    QCOMPARE(com3->received(greeting().size()), greeting());

    QVERIFY(!ports.open(display, comPort));
    QCOMPARE(ports.portOf(1), 3);
    // Displays 0 and 6 are out of range, so there is no port of theirs to check.
    if (display >= 2 && display <= 5)
        QCOMPARE(ports.portOf(display), 0);
    // Nothing was written anywhere: the next bytes on each line are the ones sent next.
    QVERIFY(ports.send(3, "x"_ba));
    QCOMPARE(com3->received(1), "x"_ba);
    QVERIFY(ports.open(3, 5));
    QCOMPARE(com5->received(greeting().size()).toHex(' '), greeting().toHex(' '));
}

void TestStatusDisplays::portInUseByAnotherProgramFails()
{
    PtyPair *com3 = pair(3);
    QVERIFY(com3);
    QSerialPort other(com3->comLink());
    // Another handle holds the device, so the display open below must fail without writing
    // anything.
    QVERIFY(other.open(QIODevice::WriteOnly));
    SerialDisplayPorts ports;
    QVERIFY(!ports.open(1, 3));
    QCOMPARE(ports.portOf(1), 0);
    QVERIFY(!ports.send(3, "x"_ba));
    // The line carries only what its holder sends.
    other.write("y"_ba);
    // flush() may return false when nothing is left to write, so an empty write buffer counts as
    // success too.
    QVERIFY(other.flush() || other.bytesToWrite() == 0);
    QCOMPARE(com3->received(1), "y"_ba);
}

void TestStatusDisplays::sendToPortNoDisplayHoldsFails()
{
    PtyPair *com3 = pair(3);
    QVERIFY(com3);
    SerialDisplayPorts ports;
    // A send fails when no display holds the port, both before any open and for a port other than
    // the held one.
    QVERIFY(!ports.send(3, devices::displayImageFrames(5)));
    QVERIFY(ports.open(1, 3));
    QVERIFY(!ports.send(4, devices::displayImageFrames(5)));
    // Arbitrary bytes go through unchanged after the greeting.
    QVERIFY(ports.send(3, Draw));
    QCOMPARE(com3->received(greeting().size() + Draw.size()), greeting() + Draw);
}

void TestStatusDisplays::comPortDevice()
{
    // With the overrides removed, port n falls back to /dev/ttyS(n-1); setting the variable
    // replaces that path.
    qunsetenv("TARVELO_COM1");
    qunsetenv("TARVELO_COM9");
    QCOMPARE(devices::displayComDevice(1), u"/dev/ttyS0"_s);
    QCOMPARE(devices::displayComDevice(9), u"/dev/ttyS8"_s);
    qputenv("TARVELO_COM9", "/tmp/elsewhere");
    QCOMPARE(devices::displayComDevice(9), u"/tmp/elsewhere"_s);
}

void TestStatusDisplays::idleCycle_data()
{
    QTest::addColumn<QString>("counter");
    QTest::addColumn<int>("toggle");
    QTest::addColumn<int>("ticks");
    // Each tick's returned counter is fed into the next tick, as the caller would store it.
    QTest::addColumn<QStringList>("counters"); // caption after each tick
    QTest::addColumn<QList<int>>("pictures");  // idle picture of each tick, -1 none
    QTest::addColumn<int>("toggleAfter");

    // Trace: counter 0 climbs to 5 over five ticks with no picture; the sixth tick wraps to 0,
    // shows 6 and leaves toggle at 0.
    QTest::newRow("first step after start shows 6")
        << u"0"_s << -1 << 6 << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"0"_s}
        << QList<int>{-1, -1, -1, -1, -1, 6} << 0;
    QTest::newRow("pictures alternate every sixth tick")
        << u"0"_s << -1 << 18
        << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"0"_s, u"1"_s, u"2"_s, u"3"_s,
                       u"4"_s, u"5"_s, u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"0"_s}
        << QList<int>{-1, -1, -1, -1, -1, 6, -1, -1, -1, -1, -1, 5, -1, -1, -1, -1, -1, 6} << 0;
    // Toggle 0 shows 5 and turns to 1, and toggle 1 shows 6 and turns to 0, so the pictures
    // alternate.
    QTest::newRow("toggle 0 shows 5")
        << u"5"_s << 0 << 1 << QStringList{u"0"_s} << QList<int>{5} << 1;
    QTest::newRow("toggle 1 shows 6")
        << u"5"_s << 1 << 1 << QStringList{u"0"_s} << QList<int>{6} << 0;
    // Counters of -1 or below are left unchanged and show no picture, whatever the toggle is.
    QTest::newRow("suspended stays suspended")
        << u"-1"_s << 0 << 8 << QStringList(8, u"-1"_s) << QList<int>(8, -1) << 0;
    QTest::newRow("below -1 stays")
        << u"-3"_s << 0 << 2 << QStringList(2, u"-3"_s) << QList<int>(2, -1) << 0;
    QTest::newRow("caption without number counts from 0")
        << u"abc"_s << 0 << 2 << QStringList{u"1"_s, u"2"_s} << QList<int>{-1, -1} << 0;
    // Any count of 5 or more wraps to 0 on the next tick instead of climbing further.
    QTest::newRow("count above 5 steps at once")
        << u"9"_s << 1 << 1 << QStringList{u"0"_s} << QList<int>{6} << 0;
}

void TestStatusDisplays::idleCycle()
{
    QFETCH(QString, counter);
    QFETCH(int, toggle);
    QFETCH(int, ticks);
    QFETCH(QStringList, counters);
    QFETCH(QList<int>, pictures);
    QFETCH(int, toggleAfter);

    DisplayIdleCycle cycle;
    cycle.setToggle(toggle);
    QStringList gotCounters;
    QList<int> gotPictures;
    for (int i = 0; i < ticks; ++i) {
        // The cycle keeps only the toggle; the counter lives with the caller, which is why the
        // loop feeds it back.
        const DisplayIdleCycle::Step step = cycle.tick(counter);
        counter = step.counter;
        gotCounters << step.counter;
        gotPictures << step.picture;
    }
    QCOMPARE(gotCounters, counters);
    QCOMPARE(gotPictures, pictures);
    QCOMPARE(cycle.toggle(), toggleAfter);
}

void TestStatusDisplays::idleStepReachesEveryDisplay()
{
    PtyPair *com3 = pair(3);
    PtyPair *com5 = pair(5);
    QVERIFY(com3 && com5);
    SerialDisplayPorts ports;
    QVERIFY(ports.open(1, 3));
    QVERIFY(ports.open(4, 5));
    QCOMPARE(com3->received(greeting().size()), greeting());
    QCOMPARE(com5->received(greeting().size()), greeting());

    DisplayIdleCycle cycle;
    // Entry i is the COM port of display i+1, and 0 means the display holds none.
    const std::array<int, 5> comPorts{3, 0, 0, 5, 0};
    QString counter = u"0"_s;
    // Twelve ticks give two wraps, so the counter ends at "0" after showing one picture per wrap.
    for (int i = 0; i < 12; ++i)
        counter = cycle.tick(counter, comPorts, ports).counter;
    QCOMPARE(counter, u"0"_s);
    // Two idle steps: picture 6, then 5, select and draw each, on both displays.
    const QByteArray expected = select("0186") + Draw + select("0145") + Draw;
    QCOMPARE(com3->received(expected.size()).toHex(' '), expected.toHex(' '));
    QCOMPARE(com5->received(expected.size()).toHex(' '), expected.toHex(' '));

    // A picture shown meanwhile suspends the cycle until someone writes "0" again.
    counter = u"-1"_s;
    for (int i = 0; i < 12; ++i)
        counter = cycle.tick(counter, comPorts, ports).counter;
    // Twelve ticks at -1 sent nothing, so "z" is the next byte on COM3.
    QVERIFY(ports.send(3, "z"_ba));
    QCOMPARE(com3->received(1), "z"_ba);
}

QTEST_GUILESS_MAIN(TestStatusDisplays)
#include "tst_statusdisplays.moc"
