/*
 * Sets up and tears down a simulated station for window tests, then drives it as staff would.
 * setUpStation points the platform seams (clock, adapters, program starter, message boxes, program
 * end and pause) at fakes the fixture owns, and points the server and COM ports at a temp folder
 * and loopback server. tearDownStation undoes all of this. The start helpers write cl.ini or
 * server replies and then call signIn, which leads a start window to the main window. The free
 * helpers send clicks and keys, and TypingHand sends them from a timer.
 */
#include "tests/app/StationFixture.h"

#include "app/ProgramEnd.h"
#include "app/StationNotices.h"
#include "app/cMain.h"
#include "app/start.h"
#include "exclusion/OASISWeb.h"

#include <QApplication>
#include <QComboBox>
#include <QAbstractItemView>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <utility>

using namespace Qt::StringLiterals;

namespace apptest {

FakeAdapters::FakeAdapters() : addresses{u"00E04C123456"_s} {}

QStringList FakeAdapters::adapterAddresses()
{
    ++calls;
    // calls is counted before the compare, so with emptyCalls = 2 the first and second checks find
    // nothing and the third finds the addresses.
    return calls > emptyCalls ? addresses : QStringList();
}

StationFixture::StationFixture() = default;

StationFixture::~StationFixture()
{
    // Tears down only a fixture whose setUpStation ran; tearDownStation resets m_root, so a second
    // call cannot happen.
    if (m_root)
        tearDownStation();
}

QString StationFixture::stationId()
{
    return u"ab7x"_s;
}

QDateTime StationFixture::stationNow()
{
    return QDateTime(QDate(2025, 11, 14), QTime(10, 30, 0));
}

QByteArray StationFixture::branchFile(const QByteArray &settings, const QByteArray &clients)
{
    return "[settings]\r\n"_ba + settings + "[clients]\r\n"_ba + clients;
}

void StationFixture::setUpStation()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    m_server = std::make_unique<testsupport::LoopbackServer>();
    qputenv("TARVELO_SERVER", m_server->baseUrl());
    // The start-up probes COM1 to COM9 for the displays: here none of them is a real port.
    for (int com = 1; com <= 9; ++com)
        qputenv(("TARVELO_COM" + QByteArray::number(com)).constData(),
                QFile::encodeName(m_root->root() + u"/no-serial/COM"_s + QString::number(com)));
    m_clock.set(stationNow());
    platform::setClock(&m_clock);
    // A fresh FakeAdapters puts back emptyCalls, calls and the one address a previous test may
    // have changed.
    m_adapters = FakeAdapters();
    platform::setAdapterSource(&m_adapters);
    m_boxes.shown.clear();
    m_starter.started.clear();
    m_starter.succeed = true;
    platform::setProgramStarter(&m_starter);
    platform::setMessageBoxes(&m_boxes);
    m_endCalls = 0;
    // The handler only counts program ends, so the test process never actually ends.
    app::setProgramEndHandler([this](int) { ++m_endCalls; });
    app::setPauseHandler([](int) {});
}

void StationFixture::tearDownStation()
{
    // The web instance and the start windows are deleted before the main window, and the seams are
    // cleared only once every window that might use them is gone.
    OASISWeb::destroyInstance();
    deleteStartWindows();
    delete cMain::instance();
    platform::setAdapterSource(nullptr);
    platform::setClock(nullptr);
    platform::setProgramStarter(nullptr);
    platform::setMessageBoxes(nullptr);
    app::setProgramEndHandler({});
    app::setPauseHandler({});
    qunsetenv("TARVELO_SERVER");
    for (int com = 1; com <= 9; ++com)
        qunsetenv(("TARVELO_COM" + QByteArray::number(com)).constData());
    // The server and folder are released last, after the environment no longer names them.
    m_server.reset();
    m_root.reset();
}

void StationFixture::writeOfflineStation(const QByteArray &branch) const
{
    m_root->writeFile(u"cl.ini"_s, "[OFFLINE]\r\nA=1\r\n[start]\r\nFL=10001\r\n"_ba);
    m_root->writeFile(u"data/10001c.ini"_s, branch);
}

void StationFixture::serveOnlineStation(const QByteArray &branch,
                                        const QByteArray &stationLines) const
{
    m_root->writeFile(u"cl.ini"_s,
                      "[start]\r\nFL=10001\r\n[station]\r\nverz=kunde1\r\n"_ba + stationLines);
    QByteArray served = branch;
    // The server sends line ends as commas, so "A=1\r\nB=2\r\n" is served as "A=1,B=2,".
    served.replace("\r\n", ",");
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba, served);
}

start *StationFixture::makeStart()
{
    // Each call replaces m_start, but earlier windows stay in m_startWindows and are still deleted
    // at tear-down.
    m_start = new start;
    m_startWindows.append(m_start);
    return m_start;
}

void StationFixture::deleteStartWindows()
{
    qDeleteAll(m_startWindows);
    m_startWindows.clear();
    m_start = nullptr;
}

cMain *StationFixture::signIn(const QStringList &arguments)
{
    start *s = makeStart();
    s->Form_Load();
    // The command line is set after Form_Load, which has already shown or skipped the ID prompt.
    s->state.wait = arguments.join(u' ');
    // The ID is typed only when the start window asks for it.
    if (s->Picture1->isVisible()) {
        QTest::keyClicks(s->Text1, stationId());
        QTest::mouseClick(s->Command1, Qt::LeftButton);
    }
    // Offline stations skip the online step entirely.
    if (!s->state.OfflineMode)
        s->Timer2_Timer(); // the step the timer would run 2.5 s later
    return cMain::instance();
}

cMain *StationFixture::startOffline(const QByteArray &branch)
{
    writeOfflineStation(branch);
    return signIn();
}

cMain *StationFixture::startOnline(const QByteArray &branch, const QByteArray &stationLines)
{
    serveOnlineStation(branch, stationLines);
    return signIn();
}

QString StationFixture::offlineStand(const QString &branch) const
{
    const QDateTime copy = QFileInfo(m_root->file(u"data/"_s + branch + u".ini"_s)).lastModified();
    // The date is shown only when the copy is from another day: a copy from 13.11.2025 at 09:05
    // with the clock on 14.11.2025 gives "13.11.2025 09:05", but a copy from that same day gives
    // "09:05".
    const QString format = copy.date() == m_clock.now().date() ? u"HH:mm"_s : u"dd.MM.yyyy HH:mm"_s;
    return u"Gästedaten Stand %1 – Station offline"_s.arg(copy.toString(format));
}

void StationFixture::activate(cMain *main)
{
    main->activateWindow();
    QApplication::setActiveWindow(main);
}

cMain *StationFixture::startDemo()
{
    // Returns null when the demo folder cannot be copied, before any window is made.
    if (!m_root->copySourceFolder(u"demo"_s))
        return nullptr;
    makeStart()->Form_Load();
    return cMain::instance();
}

void chooseFromList(QComboBox *list, int index)
{
    QTest::mouseClick(list, Qt::LeftButton);
    QTRY_VERIFY(list->view()->isVisible());
    // Home first, so that index counts from the first entry: index 2 sends Home, Down, Down,
    // Return.
    QTest::keyClick(list->view(), Qt::Key_Home);
    for (int k = 0; k < index; ++k)
        QTest::keyClick(list->view(), Qt::Key_Down);
    QTest::keyClick(list->view(), Qt::Key_Return);
    QTRY_VERIFY(!list->view()->isVisible());
}

QStringList notices(cMain *main)
{
    return main->notices().texts();
}

void typeText(QWidget *box, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(box, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void pressOnKeyboard(QWindow *window, QChar key)
{
    // Control characters are matched before the ASCII branch; otherwise "\n" would be sent as a
    // plain character rather than as the Return key.
    static constexpr std::pair<char16_t, Qt::Key> named[] = {{u'\n', Qt::Key_Return},
                                                             {u'\b', Qt::Key_Backspace},
                                                             {u'\t', Qt::Key_Tab},
                                                             {u'\x1b', Qt::Key_Escape}};
    for (const auto &[character, name] : named) {
        if (key == character) {
            QTest::keyClick(window, name);
            return;
        }
    }
    if (key.unicode() < 0x80)
        QTest::keyClick(window, key.toLatin1());
    else
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(key), Qt::NoModifier);
}

TypingHand::TypingHand(QWindow *window, const QString &keys, int gapMs, std::function<void()> done)
    : m_window(window), m_keys(keys), m_done(std::move(done))
{
    m_timer.setInterval(gapMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Guards the at() below for ticks after the last key.
        if (finished())
            return;
        pressOnKeyboard(m_window, m_keys.at(m_next++));
        if (!finished())
            return;
        // The timer stops after the last key, so done runs once.
        m_timer.stop();
        if (m_done)
            m_done();
    });
    m_timer.start();
}

} // namespace apptest
