// The demo a newcomer starts with scripts/run: its doors have stand-in relay boxes on the
// loopback interface (the demo_relays program the script starts), so the first screen raises no
// false alarm and a door opens for its pulse and closes. Runs once per station screen size.
#include "app/Mobile.h"
#include "app/StationNotices.h"
#include "app/cMain.h"
#include "app/start.h"
#include "tests/app/StationFixture.h"
#include "tests/app/StationScreenMain.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// The red of the station's alarms, as the notice line and the touch band draw it.
bool alarmRed(const QColor &c)
{
    return c.red() > 150 && c.green() < 90 && c.blue() < 80;
}

int redPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += alarmRed(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}
} // namespace

class TestDemo : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstScreen_data();
    void firstScreen();
    void doorOpensForItsPulseAndCloses();

private:
    // The demo's data folder laid as scripts/run lays it, its stand-in boxes running.
    bool startRelays();
    QWidget *startStation(bool touch);
    // Saves the screen beside the test for a look and returns it.
    QImage screenshot(QWidget *window, const QString &name) const;

    std::unique_ptr<QProcess> m_relays;
    QString m_said; // what the stand-in boxes printed so far
};

void TestDemo::init()
{
    setUpStation();
    m_said.clear();
    QVERIFY(m_root->copySourceFolder(u"demo"_s));
}

void TestDemo::cleanup()
{
    tearDownStation();
    if (m_relays) {
        m_relays->terminate(); // SIGTERM: it ends as at the end of scripts/run
        QVERIFY(m_relays->waitForFinished(10000));
        QCOMPARE(m_relays->exitStatus(), QProcess::NormalExit);
        m_relays.reset();
    }
}

bool TestDemo::startRelays()
{
    m_relays = std::make_unique<QProcess>();
    m_relays->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_relays.get(), &QProcess::readyRead, this,
            [this] { m_said += QString::fromLocal8Bit(m_relays->readAll()); });
    m_relays->start(QStringLiteral(TARVELO_DEMO_RELAYS), {m_root->file(u"data/10001c.ini"_s)});
    if (!m_relays->waitForStarted(10000))
        return false;
    return QTest::qWaitFor(
               [this] {
                   m_said += QString::fromLocal8Bit(m_relays->readAll());
                   return m_said.contains(u"bereit"_s) || m_relays->state() == QProcess::NotRunning;
               },
               20000) &&
           m_said.contains(u"bereit"_s);
}

QWidget *TestDemo::startStation(bool touch)
{
    start *s = makeStart();
    s->touchTerminal = touch;
    s->Form_Load();
    cMain *main = cMain::instance();
    if (!main)
        return nullptr;
    if (!touch) {
        activate(main);
        return main;
    }
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<Mobile *>(w))
            return m;
    return nullptr;
}

QImage TestDemo::screenshot(QWidget *window, const QString &name) const
{
    const QImage shot = window->grab().toImage();
    const QSize screen = QGuiApplication::primaryScreen()->size();
    shot.save(QCoreApplication::applicationDirPath() +
              u"/demo-%1-%2x%3.png"_s.arg(name).arg(screen.width()).arg(screen.height()));
    return shot;
}

void TestDemo::firstScreen_data()
{
    QTest::addColumn<bool>("touch");
    QTest::addColumn<bool>("standIns");
    QTest::newRow("counter") << false << true;
    QTest::newRow("touch terminal") << true << true;
    // Without them the same look finds the red notice of the two doors.
    QTest::newRow("counter without stand-ins") << false << false;
    QTest::newRow("touch terminal without stand-ins") << true << false;
}

void TestDemo::firstScreen()
{
    QFETCH(bool, touch);
    QFETCH(bool, standIns);
    if (standIns)
        QVERIFY2(startRelays(), qPrintable(m_said));
    QWidget *window = startStation(touch);
    QVERIFY(window);
    cMain *main = cMain::instance();
    if (standIns) {
        // The start switched both doors off, and both boxes confirmed it.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_said.contains(u"Tür/Gate 1: AUS"_s) && m_said.contains(u"Tür/Gate 2: AUS"_s), 15000);
        QTRY_VERIFY(!main->notices().has(u"door.start.1"_s) &&
                    !main->notices().has(u"door.start.2"_s));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(main->notices().has(u"door.start.1"_s) &&
                                     main->notices().has(u"door.start.2"_s),
                                 15000);
    }
    QCOMPARE(main->notices().anyAlarm(), !standIns);

    auto *notices = touch ? static_cast<Mobile *>(window)->meldung2
                          : window->findChild<QLabel *>(u"meldung2"_s);
    QVERIFY(notices);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    const QImage shot = screenshot(window, name);
    // The line of the notices, as a newcomer sees it.
    const QRect line(notices->mapTo(window, QPoint(0, 0)), notices->size());
    if (standIns) {
        QVERIFY2(!notices->isVisible() || notices->text().isEmpty(), qPrintable(notices->text()));
        QCOMPARE(redPixels(shot, line), 0);
    } else {
        QVERIFY(notices->isVisible());
        QVERIFY(notices->text().contains(u"Ausschalten beim Start nicht bestätigt"_s));
        QVERIFY(redPixels(shot, line) > 0);
    }
}

void TestDemo::doorOpensForItsPulseAndCloses()
{
    QVERIFY2(startRelays(), qPrintable(m_said));
    auto *main = qobject_cast<cMain *>(startStation(false));
    QVERIFY(main);
    QTRY_VERIFY_WITH_TIMEOUT(m_said.count(u": AUS"_s) == 2, 15000);
    auto *door = main->findChild<QPushButton *>(u"PicZu1"_s);
    auto *open = main->findChild<QWidget *>(u"PicAuf1"_s);
    QVERIFY(door && open && door->isVisible());
    QTest::mouseClick(door, Qt::LeftButton);
    QTRY_VERIFY(m_said.contains(u"Tür/Gate 1: EIN"_s));
    QVERIFY(open->isVisible());
    QCOMPARE(main->findChild<QLabel *>(u"StatusEinlass"_s)->text(), u"OFFEN"_s);
    // The demo's pulse is three seconds; then the box is switched off and confirms it.
    QTRY_VERIFY_WITH_TIMEOUT(m_said.count(u"Tür/Gate 1: AUS"_s) == 2, 15000);
    QTRY_VERIFY(door->isVisible() && !open->isVisible());
    QVERIFY(!main->notices().anyAlarm());
    QVERIFY(!m_said.contains(u"Tür/Gate 2: EIN"_s)); // the other door stayed shut
}

int main(int argc, char **argv)
{
    return apptest::runOnEachStationScreen<TestDemo>(argc, argv);
}

#include "tst_demo.moc"
