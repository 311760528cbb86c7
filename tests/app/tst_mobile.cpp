#include "app/Mobile.h"
#include "app/ProgramEnd.h"
#include "app/StationNotices.h"
#include "app/cMain.h"
#include "app/iniDateien.h"
#include "platform/MessageBoxes.h"
#include "app/start.h"
#include "platform/Registry.h"
#include "platform/DurableFile.h"
#include "tests/app/StationFixture.h"
#include "tests/support/Fixtures.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QCheckBox>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSemaphore>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QString Prompt = u"Bitte Suchtext eingeben."_s;

// A control of the main window, found by its name as the staff's screen shows it.
template <typename T> T *control(const QString &name)
{
    return cMain::instance() ? cMain::instance()->findChild<T *>(name) : nullptr;
}
QLabel *label(const QString &name)
{
    return control<QLabel>(name);
}
QString field(int index)
{
    return control<QLineEdit>(u"datarecord"_s + QString::number(index))->text();
}
bool shownInMain(const QString &name)
{
    QWidget *w = control<QWidget>(name);
    return w && w->isVisibleTo(cMain::instance());
}

QString logName(const QDate &d)
{
    return u"log/%1_%2_10001.ini"_s.arg(d.year()).arg(d.month());
}
} // namespace

// The touch terminal on the demo branch, pressed as a guest presses it: keys, then the buttons.
class TestMobile : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void withoutTheOptionNothingChanges();
    void theTerminalTakesTheScreen();
    void startDelayCountsDownOnTheTerminal();
    void keysAreLargeAndInOrder();
    void keyboard_data();
    void keyboard();
    void singleHit();
    void severalHitsThenChooseALine();
    void noHit();
    void verdict_data();
    void verdict();
    void photoOfTheFoundGuest();
    void onlineAgainstTheCentralServer();
    void hitOfAnIncompleteSearchGetsNoVerdict();
    void hitWithUnreadableFlagsGetsNoVerdict();
    void doorButtonPulsesTheRelay();
    void panelSavesThePhotoFolder();
    void photoFolderOfTheTerminalIsUsed();
    void signOffForgetsTheStationAndEnds();
    void exitKeepsAForbiddenQuit();
    void doorFaultOnItsButton();
    void doorThatWillNotOpen_data();
    void doorThatWillNotOpen();
    void keysRightAfterTheStart();
    void keysTypedWhileTheFirstStartLoads_data();
    void keysTypedWhileTheFirstStartLoads();
    void stationNoticesReachTheTerminal_data();
    void stationNoticesReachTheTerminal();
    void fingerprintMessagesReachTheTerminal();
    void physicalKeyboard_data();
    void physicalKeyboard();
    void panelCancelledChangesNothing();
    void panelShowsNoWayUpAtTheTopOfADrive();
    void panelSaveThatFailsSaysSo();
    void panelLooksIntoStationFoldersOnly();
    void signOffAsksFirst();
    void windowManagerCannotCloseTheTerminal();

private:
    // The demo station as a touch terminal; `branchLines` replace the demo's settings file lines
    // of the same key. Null when the start failed.
    Mobile *startTouch(const QList<QByteArray> &branchLines = {}, const QByteArray &clExtra = {});
    // The demo's guests and settings on the central server, the station's own copy gone;
    // `moreFiles` adds [flicstoload] entries, `firstGuests` lines put before the branch's guests
    // (as the file's last line a damaged one would count as cut).
    bool serveDemoOnline(const QByteArray &moreFiles, const QByteArray &firstGuests = {});
    // The touch terminal started online as the desktop starts it; null when it did not come.
    Mobile *startOnlineTouch();
    void press(QPushButton *key);
    // Presses the keys for `text`: letters, digits, blank and dot.
    void type(const QString &text);
    void search(const QString &text);

    Mobile *m_mobile = nullptr;
};

void TestMobile::init()
{
    setUpStation();
    m_mobile = nullptr;
}

void TestMobile::cleanup()
{
    tearDownStation();
}

Mobile *TestMobile::startTouch(const QList<QByteArray> &branchLines, const QByteArray &clExtra)
{
    if (!m_root->copySourceFolder(u"demo"_s))
        return nullptr;
    if (!clExtra.isEmpty())
        m_root->writeFile(u"cl.ini"_s, m_root->readFile(u"cl.ini"_s) + clExtra);
    if (!branchLines.isEmpty()) {
        QList<QByteArray> lines = m_root->readFile(u"data/10001c.ini"_s).split('\n');
        for (const QByteArray &replacement : branchLines) {
            const QByteArray key = replacement.left(replacement.indexOf('=') + 1);
            bool replaced = false;
            for (QByteArray &line : lines)
                if (line.startsWith(key)) {
                    line = replacement + '\r';
                    replaced = true;
                }
            if (!replaced) // a new station setting, below "[settings]"
                lines.insert(1, replacement + '\r');
        }
        m_root->writeFile(u"data/10001c.ini"_s, lines.join('\n'));
    }
    start *s = makeStart();
    s->touchTerminal = true;
    s->Form_Load();
    if (!cMain::instance())
        return nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<Mobile *>(w))
            m_mobile = m;
    // The guest's first touch makes the terminal the active window.
    if (m_mobile) {
        m_mobile->activateWindow();
        QApplication::setActiveWindow(m_mobile);
    }
    return m_mobile;
}

void TestMobile::press(QPushButton *key)
{
    QVERIFY(key->isVisible());
    QTest::mouseClick(key, Qt::LeftButton);
}

void TestMobile::type(const QString &text)
{
    for (const QChar c : text) {
        const QChar up = c.toUpper();
        if (c == u' ')
            press(m_mobile->cmdSpace);
        else if (c == u'.')
            press(m_mobile->cmdDot);
        else if (c.isDigit())
            press(m_mobile->cmdNumeric[c.digitValue()]);
        else if (up == u'Ü')
            press(m_mobile->cmdAlpha[0]);
        else if (up == u'Ö')
            press(m_mobile->cmdAlpha[27]);
        else if (up == u'Ä')
            press(m_mobile->cmdAlpha[28]);
        else if (up >= u'A' && up <= u'Z')
            press(m_mobile->cmdAlpha[up.unicode() - u'A' + 1]);
        else
            QFAIL("no key for this character");
    }
}

void TestMobile::search(const QString &text)
{
    type(text);
    press(m_mobile->suchen);
    // The several-hits notice has had its look.
    QTRY_VERIFY(!m_mobile->Timer1->isActive());
}

void TestMobile::withoutTheOptionNothingChanges()
{
    cMain *main = startDemo();
    QVERIFY(main);
    QVERIFY(main->isVisible());
    QVERIFY(!main->mobileVisible());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(main->width() > screen.width() / 2 && main->height() > screen.height() / 2);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<Mobile *>(w));
}

void TestMobile::theTerminalTakesTheScreen()
{
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    cMain *main = cMain::instance();
    QVERIFY(mobile->isVisible());
    QVERIFY(mobile->windowTitle().contains(u"TARVELO"_s)); // the window guard spares it
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(mobile->geometry(), QRect(0, 0, screen.width(), screen.height()));
    // The main window: a speck at 0, 0, not shown, all its work done behind the terminal.
    QVERIFY(!main->isVisible());
    QCOMPARE(main->geometry(), QRect(0, 0, 1, 1));
    QCOMPARE(mobile->tarveloName->text(), label(u"tarveloName"_s)->text());
    QCOMPARE(mobile->tarveloName->text(), u"Spielhalle Demo"_s);
    QCOMPARE(mobile->tarveloStatus->text(), label(u"tarveloStatus"_s)->text());
    QVERIFY(mobile->suchfeld->isEnabled());
    QCOMPARE(mobile->suchfeld->text(), Prompt);
    QVERIFY(!mobile->CheckIt->isVisible());
    QVERIFY(!mobile->Ergebnisse->isVisible());
    QVERIFY(!mobile->PicOK->isVisible() && !mobile->PicNo->isVisible());
    // The demo has relay boxes at entrances 1 and 2 only.
    QVERIFY(!mobile->PicZu[0]->isVisible() && !mobile->Gnr[0]->isVisible());
    QVERIFY(mobile->PicZu[1]->isVisible() && mobile->Gnr[1]->isVisible());
    QVERIFY(mobile->PicZu[2]->isVisible() && mobile->Gnr[2]->isVisible());
    QVERIFY(!mobile->PicZu[3]->isVisible());
    QCOMPARE(mobile->Gnr[1]->text(), u"Gate 1"_s);

    // Stacked upwards from the bottom edge.
    const int H = mobile->height();
    QCOMPARE(mobile->Tpic->y(), H - mobile->Tpic->height() - 10);
    QCOMPARE(mobile->suchen->y(), mobile->Tpic->y() - mobile->suchen->height());
    QCOMPARE(mobile->suchfeld->y(), mobile->suchen->y() - mobile->suchfeld->height());
    QCOMPARE(mobile->meldung->y(), mobile->suchfeld->y() - mobile->meldung->height());
    QCOMPARE(mobile->CheckIt->y(), mobile->meldung->y() - mobile->CheckIt->height() - 20);
    QCOMPARE(mobile->Ergebnisse->y(), mobile->CheckIt->y() - mobile->Ergebnisse->height() - 10);
    QVERIFY(mobile->Ergebnisse->y() > 0);
}

void TestMobile::startDelayCountsDownOnTheTerminal()
{
    if (QCoreApplication::arguments().size() > 1)
        QSKIP("the start delay runs only for a station started without a command line");
    QStringList seen;
    app::setPauseHandler([&seen](int) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *terminal = qobject_cast<Mobile *>(w))
                seen.append(terminal->meldung->text());
    });
    Mobile *mobile = startTouch({"wait=1"_ba}); // five seconds
    QVERIFY(mobile);
    QCOMPARE(seen.filter(u"Start in"_s),
             (QStringList{u"Start in 5 Sekunden"_s, u"Start in 4 Sekunden"_s,
                          u"Start in 3 Sekunden"_s, u"Start in 2 Sekunden"_s,
                          u"Start in 1 Sekunden"_s, u"Start in 0 Sekunden"_s}));
}

void TestMobile::keysAreLargeAndInOrder()
{
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    const qreal dpi = QGuiApplication::primaryScreen()->physicalDotsPerInchY();
    const qreal fifteenMm = 15.0 / 25.4 * dpi;
    QList<QPushButton *> targets{mobile->cmdSpace,  mobile->cmdDot,  mobile->cmdBackSpace,
                                 mobile->suchen,    mobile->CheckIt, mobile->RX,
                                 mobile->overwsave, mobile->Command1};
    for (QPushButton *key : mobile->cmdAlpha)
        targets.append(key);
    for (QPushButton *key : mobile->cmdNumeric)
        targets.append(key);
    for (QPushButton *door : mobile->PicZu)
        targets.append(door);
    for (QPushButton *target : targets)
        QVERIFY2(target->height() >= fifteenMm, qPrintable(target->objectName()));
    const QRect pad = mobile->Tpic->rect();
    for (QPushButton *key : mobile->Tpic->findChildren<QPushButton *>())
        QVERIFY2(pad.contains(key->geometry()), qPrintable(key->objectName()));

    QCOMPARE(mobile->cmdAlpha[0]->text(), u"Ü"_s);
    QCOMPARE(mobile->cmdAlpha[1]->text(), u"A"_s);
    QCOMPARE(mobile->cmdAlpha[26]->text(), u"Z"_s);
    QCOMPARE(mobile->cmdAlpha[27]->text(), u"Ö"_s);
    QCOMPARE(mobile->cmdAlpha[28]->text(), u"Ä"_s);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(mobile->cmdNumeric[i]->text(), QString::number(i));
    QCOMPARE(mobile->cmdDot->text(), u"."_s);
    QCOMPARE(mobile->CheckIt->text(), u"Abfrage starten"_s);
}

void TestMobile::keyboard_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::newRow("A on the prompt") << u"A"_s << u"a"_s;
    QTest::newRow("umlauts stay small") << u"ÜÖÄ"_s << u"üöä"_s;
    QTest::newRow("a birth date") << u"03.05.1979"_s << u"03.05.1979"_s;
    QTest::newRow("two words") << u"ANNA FULDA"_s << u"anna fulda"_s;
    QTest::newRow("back space") << u"NOWAKX<"_s << u"nowak"_s;
    QTest::newRow("back space on the prompt") << u"<"_s << QString();
    QTest::newRow("back space on nothing") << u"A<<"_s << QString();
}

void TestMobile::keyboard()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    for (const QChar c : keys) {
        if (c == u'<')
            press(mobile->cmdBackSpace);
        else
            type(QString(c));
        QVERIFY(!mobile->suchfeld->hasSelectedText());
        QCOMPARE(mobile->suchfeld->cursorPosition(), mobile->suchfeld->text().size());
    }
    QCOMPARE(mobile->suchfeld->text(), text);
    QCOMPARE(mobile->focusWidget(), mobile->suchfeld);
    QCOMPARE(control<QLineEdit>(u"suchfeld"_s)->text(), Prompt); // nothing searched yet
}

void TestMobile::singleHit()
{
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    cMain *main = cMain::instance();
    search(u"Müller"_s);
    // The main window searched the guest's words and loaded him.
    QCOMPARE(field(1), u"Müller"_s);
    QVERIFY(main->isVisible()); // brought up, a speck behind the terminal
    QCOMPARE(main->size(), QSize(1, 1));
    QVERIFY(mobile->isActiveWindow());
    QCOMPARE(mobile->datarecord[1]->text(), u"Müller"_s);
    QCOMPARE(mobile->datarecord[2]->text(), u"Jürgen Karl"_s);
    QCOMPARE(mobile->datarecord[5]->text(), u"12.03.1970"_s);
    QCOMPARE(mobile->datarecord[6]->text(), u"Kassel"_s);
    QCOMPARE(mobile->suchfeld->text(), Prompt);
    QVERIFY(mobile->CheckIt->isVisible());
    QVERIFY(!mobile->Ergebnisse->isVisible());
    // The guest's own message stays: the notice only speaks for a hit list.
    QCOMPARE(mobile->meldung->text(), label(u"meldung"_s)->text());
    QCOMPARE(mobile->meldung->text(),
             u"Der Gast hat als Wunsch / Vorliebe angegeben : Kaffee schwarz – "_s +
                 offlineStand());

    // The idle clear of the main window empties the terminal too.
    for (int tick = 0; tick < 16; ++tick)
        main->Timer1_Timer();
    QCOMPARE(mobile->datarecord[1]->text(), QString());
    QCOMPARE(mobile->suchfeld->text(), Prompt);
    QCOMPARE(mobile->meldung->text(), QString());
    QVERIFY(!mobile->CheckIt->isVisible());
}

void TestMobile::severalHitsThenChooseALine()
{
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    cMain *main = cMain::instance();
    search(u"19"_s); // every guest born in the 1900s
    QVERIFY(shownInMain(u"Ergebnisse"_s));
    QVERIFY(mobile->Ergebnisse->isVisible());
    QCOMPARE(mobile->Ergebnisse->count(), 5);
    QVERIFY(!mobile->CheckIt->isVisible());
    QCOMPARE(mobile->meldung->text(), u"Es wurden mehrere Spieler gefunden"_s);
    // One blank after the words, ready for the next one.
    QCOMPARE(mobile->suchfeld->text(), u"19 "_s);
    QCOMPARE(mobile->suchfeld->cursorPosition(), 3);
    QCOMPARE(mobile->focusWidget(), mobile->suchfeld);

    // Narrowed down with the keyboard.
    type(u"KASSEL"_s);
    QCOMPARE(mobile->suchfeld->text(), u"19 kassel"_s);
    press(mobile->suchen);
    QTRY_VERIFY(!mobile->Timer1->isActive());
    QCOMPARE(field(1), u"Müller"_s);

    // A line of the list is the next search text, whole.
    main->clearfields();
    search(u"19"_s);
    QListWidgetItem *nowak =
        mobile->Ergebnisse->findItems(u"Nowak"_s, Qt::MatchStartsWith).value(0);
    QVERIFY(nowak);
    const QString line = nowak->text();
    QTest::mouseClick(mobile->Ergebnisse->viewport(), Qt::LeftButton, {},
                      mobile->Ergebnisse->visualItemRect(nowak).center());
    QTRY_VERIFY(!mobile->Timer1->isActive());
    QCOMPARE(field(1), u"Nowak"_s);
    QCOMPARE(mobile->datarecord[1]->text(), u"Nowak"_s);
    QVERIFY(!mobile->Ergebnisse->isVisible());
    QVERIFY(mobile->CheckIt->isVisible());
    QVERIFY(line.startsWith(u"Nowak"_s));
}

void TestMobile::noHit()
{
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    search(u"zimmermann"_s);
    QCOMPARE(label(u"meldung"_s)->text(), u"Kein Datensatz gefunden – "_s + offlineStand());
    QCOMPARE(mobile->meldung->text(), label(u"meldung"_s)->text());
    QCOMPARE(mobile->suchfeld->text(), Prompt);
    QVERIFY(!mobile->CheckIt->isVisible());
    QVERIFY(!mobile->Ergebnisse->isVisible());

    search(u"m"_s); // the prompt goes with the first key
    QCOMPARE(mobile->meldung->text(), u"Bitte mind. 2 Zeichen eingeben."_s);
}

void TestMobile::verdict_data()
{
    QTest::addColumn<QString>("guest");
    QTest::addColumn<bool>("admitted");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("logLines"); // a verdict on the guest's data names the copy's Stand

    const QString ok = u"Der Spieler ist nicht in der Sperr-Datenbank gefunden worden und darf am "
                       u"Spiel teilnehmen."_s;
    QTest::newRow("admitted, green") << u"Müller"_s << true << ok
                                     << u"Der Gast hat als Wunsch / Vorliebe angegeben : Kaffee "
                                        u"schwarz"_s
                                     << 1;
    QTest::newRow("in-house, green") << u"Haus Technik"_s << true << ok << QString() << 1;
    QTest::newRow("house ban, red")
        << u"Günther"_s << false << u"Der Gast hat Hausverbot ! Einlass nicht gestatten !"_s
        << u" !!! Kein Einlass !!!"_s << 1;
    QTest::newRow("general house ban, red")
        << u"Nowak"_s << false
        << u"Der Gast hat ein generelles Hausverbot ! Einlass nicht gestatten !"_s
        << u" !!! Kein Einlass !!!"_s << 1;
    // The demo asks for 21 years; on the station's day Anna-Lena Schäfer (born 15.11.2006) is 18.
    QTest::newRow("too young, red")
        << u"Schäfer"_s << false << QString()
        << u"Der Einlass wird erst gestattet wenn Gast mind. 21 Jahre alt ist!"_s << 0;
}

void TestMobile::verdict()
{
    QFETCH(QString, guest);
    QFETCH(bool, admitted);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(int, logLines);

    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    search(guest);
    QVERIFY(mobile->CheckIt->isVisible());
    press(mobile->CheckIt);

    // The offline copy's Stand stands beside a verdict on the guest's data, in red on both
    // screens; an age refusal needs no data.
    const QString shown = logLines == 0       ? message
                          : message.isEmpty() ? offlineStand()
                                              : message + u" – "_s + offlineStand();
    QCOMPARE(mobile->meldung->text(), shown);
    QCOMPARE(label(u"meldung"_s)->text(), shown);
    QCOMPARE(mobile->meldung->styleSheet().contains(u"rgb(255,0,0)"_s), logLines > 0);
    QCOMPARE(label(u"meldung"_s)->styleSheet().contains(u"rgb(255,0,0)"_s), logLines > 0);
    QVERIFY(!mobile->CheckIt->isVisible());
    QVERIFY(mobile->suchfeld->isVisible() && mobile->suchen->isVisible());
    // The station's window stays out of sight behind the terminal: the colour it would fill its
    // background with.
    const QLabel *backdrop = label(u"backg"_s);
    QVERIFY(backdrop->autoFillBackground());
    QCOMPARE(backdrop->palette().color(QPalette::Window),
             admitted ? QColor(0, 192, 0) : QColor(255, 0, 0));
    if (text.isEmpty()) {
        // Stopped before the verdict: no picture, no text.
        QVERIFY(!mobile->PicOK->isVisible() && !mobile->PicNo->isVisible());
        QVERIFY(!mobile->TextOK->isVisible() && !mobile->TextNO->isVisible());
    } else {
        QCOMPARE(mobile->PicOK->isVisible(), admitted);
        QCOMPARE(mobile->TextOK->isVisible(), admitted);
        QCOMPARE(mobile->PicNo->isVisible(), !admitted);
        QCOMPARE(mobile->TextNO->isVisible(), !admitted);
        QCOMPARE((admitted ? mobile->TextOK : mobile->TextNO)->text(), text);
        QCOMPARE(label(admitted ? u"TextOK"_s : u"TextNO"_s)->text(), text);
    }
    const QByteArray log = m_root->readFile(logName(stationNow().date()));
    QCOMPARE(int(log.count('\n')), logLines);

    // The next guest searched on the terminal stands on a screen without this verdict.
    const QString next = guest == u"Müller"_s ? u"Nowak"_s : u"Müller"_s;
    search(next);
    QCOMPARE(field(1), next);
    QCOMPARE(mobile->datarecord[1]->text(), next);
    QVERIFY(!mobile->TextOK->isVisible() && !mobile->TextNO->isVisible());
    QVERIFY(!shownInMain(u"TextOK"_s) && !shownInMain(u"TextNO"_s));
    QVERIFY(shownInMain(u"PicOK"_s) && shownInMain(u"PicNo"_s));
    QCOMPARE(backdrop->palette().color(QPalette::Window), QColor(255, 255, 255));
    QVERIFY(mobile->CheckIt->isVisible());
}

void TestMobile::photoOfTheFoundGuest()
{
    Mobile *mobile = startTouch({"Gpic=1"_ba});
    QVERIFY(mobile);
    search(u"Müller"_s);
    QVERIFY(!mobile->GBild->isVisible()); // no photo taken yet
    const QString key = field(0);
    QVERIFY(!key.isEmpty());
    QImage photo(120, 160, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QVERIFY(photo.save(m_root->file(u"pics/"_s + key + u".jpg"_s), "JPG"));
    cMain::instance()->clearfields();
    search(u"Müller"_s);
    QVERIFY(mobile->GBild->isVisible());
    QCOMPARE(mobile->GBild->pixmap().size(), QSize(120, 160));
    // The reset takes the photo away with the guest.
    cMain::instance()->clearfields();
    QVERIFY(!mobile->GBild->isVisible());
}

bool TestMobile::serveDemoOnline(const QByteArray &moreFiles, const QByteArray &firstGuests)
{
    if (!m_root->copySourceFolder(u"demo"_s))
        return false;
    const QByteArray guests = m_root->readFile(u"data/10001.ini"_s);
    QByteArray branch = m_root->readFile(u"data/10001c.ini"_s);
    if (!QFile::remove(m_root->file(u"data/10001.ini"_s)))
        return false;
    m_root->writeFile(u"cl.ini"_s, "[start]\r\nlog=1\r\nID=demo7\r\nFL=10001\r\n[station]\r\n"
                                   "verz=kunde1\r\nname=Spielhalle Online\r\n"
                                   "[flicstoload]\r\n0=x---10001---y\r\n"_ba +
                                       moreFiles);
    branch.replace("\r\n", ",");
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba, branch);
    m_server->setReply("/tarvelo/DATA/kunde1/data/10001.ini"_ba, firstGuests + guests);
    return true;
}

Mobile *TestMobile::startOnlineTouch()
{
    start *s = makeStart();
    s->touchTerminal = true;
    s->Form_Load();
    s->Timer2_Timer(); // the step the timer would run 2.5 s later
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<Mobile *>(w))
            m_mobile = m;
    return m_mobile;
}

void TestMobile::onlineAgainstTheCentralServer()
{
    // The demo's guests and settings come from the central server this time.
    QVERIFY(serveDemoOnline({}));
    QVERIFY(startOnlineTouch());
    QCOMPARE(m_mobile->tarveloName->text(), u"Spielhalle Online"_s);
    QCOMPARE(m_server->requestsTo("/tarvelo/DATA/kunde1/data/10001.ini"_ba).size(), 1);

    search(u"Müller"_s);
    QCOMPARE(m_mobile->datarecord[1]->text(), u"Müller"_s);
    press(m_mobile->CheckIt);
    QVERIFY(m_mobile->PicOK->isVisible());
    // The log line goes to the server in the background.
    QTRY_COMPARE(m_server->requestsTo("/tarvelo/DATA/kunde1/writelog.cgi"_ba).size(), 1);
    const auto sent = m_server->requestsTo("/tarvelo/DATA/kunde1/writelog.cgi"_ba);
    QVERIFY(sent.at(0).query.endsWith("_1_10001"));
}

// One of the branch's two guest files does not come: the guest found in the other is not
// admitted on the terminal, which says why; once the file answers, the same check admits him.
void TestMobile::hitOfAnIncompleteSearchGetsNoVerdict()
{
    QVERIFY(serveDemoOnline("1=x---10002---y\r\n"_ba));
    testsupport::ScriptedReply dropped;
    dropped.drop = true;
    m_server->setReply("/tarvelo/DATA/kunde1/data/10002.ini"_ba, dropped);
    m_server->setReply("/tarvelo/DATA/kunde1/timestamp/10002.ini"_ba, dropped);
    QVERIFY(startOnlineTouch());

    search(u"Müller"_s);
    QCOMPARE(m_mobile->datarecord[1]->text(), u"Müller"_s);
    QVERIFY2(m_mobile->meldung->text().endsWith(u"Ergebnis unvollständig"_s),
             qPrintable(m_mobile->meldung->text()));
    press(m_mobile->CheckIt);
    QTRY_COMPARE(m_mobile->meldung->text(),
                 u"Prüfung nicht möglich – Gästedaten 10002 nicht erreichbar: Ergebnis "
                 u"unvollständig"_s);
    QVERIFY(!m_mobile->TextOK->isVisible());
    QVERIFY(!m_mobile->TextNO->isVisible());
    QTest::qWait(200); // a log line would be on its way by now
    QVERIFY(m_server->requestsTo("/tarvelo/DATA/kunde1/writelog.cgi"_ba).isEmpty());

    // The file answers: the guest searched again is checked at the second look.
    m_server->setReply("/tarvelo/DATA/kunde1/data/10002.ini"_ba, QByteArray());
    m_server->setReply("/tarvelo/DATA/kunde1/timestamp/10002.ini"_ba, "14.11.2025 08:00:00"_ba);
    m_clock.advanceSeconds(120);
    search(u"Müller"_s);
    press(m_mobile->CheckIt);
    QTRY_VERIFY(m_mobile->PicOK->isVisible());
    QVERIFY(m_mobile->TextOK->isVisible());
    QTRY_COMPARE(m_server->requestsTo("/tarvelo/DATA/kunde1/writelog.cgi"_ba).size(), 1);
}

// A barred guest's line in the branch's file lost its flags: the terminal finds the guest but
// gives no verdict, and says why.
void TestMobile::hitWithUnreadableFlagsGetsNoVerdict()
{
    QByteArray line = testsupport::storedGuestLine(u"Sperr"_s, u"Sabine"_s, u"24.12.1969"_s,
                                                   u"demo7"_s, u"01.02.2024;10001;1"_s);
    line.truncate(line.lastIndexOf("---"));
    QVERIFY(serveDemoOnline({}, line + "\r\n"));
    QVERIFY(startOnlineTouch());

    search(u"Sperr"_s);
    QCOMPARE(m_mobile->datarecord[1]->text(), u"Sperr"_s);
    press(m_mobile->CheckIt);
    QCOMPARE(m_mobile->meldung->text(),
             u"Prüfung nicht möglich – Gästedatensatz beschädigt (Hausverbot nicht lesbar)"_s);
    QVERIFY(!m_mobile->TextOK->isVisible());
    QVERIFY(!m_mobile->TextNO->isVisible());
    QVERIFY(!m_mobile->CheckIt->isVisible());
    QVERIFY(m_mobile->suchfeld->isVisible() && m_mobile->suchen->isVisible());
    QCOMPARE(label(u"backg"_s)->palette().color(QPalette::Window), QColor(255, 255, 255));
    QTest::qWait(200); // a log line would be on its way by now
    QVERIFY(m_server->requestsTo("/tarvelo/DATA/kunde1/writelog.cgi"_ba).isEmpty());
    QVERIFY(!QFile::exists(m_root->file(logName(stationNow().date()))));
}

void TestMobile::doorButtonPulsesTheRelay()
{
    // The relay box of entrance 1 of the demo hall: 127.0.0.11, here on a port of its own.
    auto box = std::make_unique<testsupport::LoopbackServer>("127.0.0.11"_ba);
    QVERIFY(box->isListening());
    box->setReply("/outputaccess0"_ba, "OK"_ba);
    Mobile *mobile = startTouch({"RP=" + QByteArray::number(box->port()), "R1S=1"_ba});
    QVERIFY(mobile);
    // The start switched the door off before anything else.
    QTRY_COMPARE(box->requests().size(), 1);
    QCOMPARE(box->requests().at(0).target, "/outputaccess0?PW=&State=OFF&"_ba);
    box->clearRequests();
    press(mobile->PicZu[1]);
    QCOMPARE(box->requests().size(), 1);
    QCOMPARE(box->requests().at(0).target, "/outputaccess0?PW=&State=ON&"_ba);
    QVERIFY(shownInMain(u"PicAuf1"_s));
    QCOMPARE(label(u"StatusEinlass"_s)->text(), u"OFFEN"_s);
    // A second press while the pulse runs opens nothing more.
    press(mobile->PicZu[1]);
    QCOMPARE(box->requests().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(box->requests().size(), 2, 10000);
    QCOMPARE(box->requests().at(1).target, "/outputaccess0?PW=&State=OFF&"_ba);
    QTRY_VERIFY(shownInMain(u"PicZu1"_s));

    // A box that is gone: the staff's entrance message says which door failed.
    box.reset();
    press(mobile->PicZu[1]);
    QCOMPARE(label(u"InputMtxt"_s)->text(), u"Tür/Gate 1 Fehler !"_s);
    QVERIFY(!shownInMain(u"PicAuf1"_s));
}

void TestMobile::panelSavesThePhotoFolder()
{
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    QDir().mkpath(m_root->file(u"pics/halle2"_s));
    QVERIFY(!mobile->Picture1->isVisible());
    QTest::mouseDClick(mobile->Piclogo, Qt::LeftButton);
    QVERIFY(mobile->Picture1->isVisible());
    QCOMPARE(mobile->GpicP->item(0)->text(), u"c:\\ProgramData\\Vantro\\tarvelo\\pics"_s);

    // Down into the sub-folder: it is the chosen one.
    QListWidgetItem *sub = mobile->GpicP->findItems(u"halle2"_s, Qt::MatchEndsWith).value(0);
    QVERIFY(sub);
    QTest::mouseClick(mobile->GpicP->viewport(), Qt::LeftButton, {},
                      mobile->GpicP->visualItemRect(sub).center());
    QCOMPARE(mobile->GpicP->item(0)->text(), u"c:\\ProgramData\\Vantro\\tarvelo\\pics\\halle2"_s);
    QCOMPARE(mobile->GpicP->currentRow(), 0);
    press(mobile->overwsave);
    QVERIFY(!mobile->Picture1->isVisible());
    const QByteArray cl = m_root->readFile(u"cl.ini"_s);
    QVERIFY2(cl.contains("[settings]\r\nGpicP=c:\\ProgramData\\Vantro\\tarvelo\\pics\\halle2\r\n"),
             cl.constData());

    // Up again with "..": the folder above is the one saved, in place of the first.
    QTest::mouseDClick(mobile->Piclogo, Qt::LeftButton);
    QListWidgetItem *up = mobile->GpicP->findItems(u".."_s, Qt::MatchExactly).value(0);
    QVERIFY(up);
    QTest::mouseClick(mobile->GpicP->viewport(), Qt::LeftButton, {},
                      mobile->GpicP->visualItemRect(up).center());
    press(mobile->overwsave);
    const QByteArray again = m_root->readFile(u"cl.ini"_s);
    QVERIFY(again.contains("GpicP=c:\\ProgramData\\Vantro\\tarvelo\r\n"));
    QCOMPARE(again.count("GpicP="), 1);
}

void TestMobile::photoFolderOfTheTerminalIsUsed()
{
    // The branch file names no photo folder: without the terminal the default stands.
    Mobile *mobile = startTouch({}, "[settings]\r\nGpicP=c:\\fotos\r\n"_ba);
    QVERIFY(mobile);
    QCOMPARE(control<QLineEdit>(u"GpicP"_s)->text(), u"c:\\fotos"_s);
    QTest::mouseDClick(mobile->Piclogo, Qt::LeftButton);
    QCOMPARE(mobile->GpicP->item(0)->text(), u"c:\\fotos"_s);
}

void TestMobile::signOffForgetsTheStationAndEnds()
{
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    QTest::mouseDClick(mobile->Piclogo, Qt::LeftButton);
    m_boxes.setNextAnswer(platform::MessageBoxes::Yes);
    press(mobile->Command1);
    QCOMPARE(m_boxes.shown.at(0).text, SignOffQuestion.toString());
    QCOMPARE(m_boxes.shown.last().text, SignedOffNotice.toString());
    const QByteArray cl = m_root->readFile(u"cl.ini"_s);
    QVERIFY2(cl.contains("[start]\r\nlog=0\r\nID=\r\nFL=\r\n"), cl.constData());
    QCOMPARE(platform::registryRead(platform::RegistryRoot::CurrentUser,
                                    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"_s,
                                    u"tarvelo"_s)
                 .toString(),
             u"c:\\ProgramData\\Vantro\\tarvelo\\no_tarvelo_cl.exe"_s);
    QCOMPARE(m_endCalls, 1);
}

void TestMobile::exitKeepsAForbiddenQuit()
{
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    press(mobile->RX);
    QCOMPARE(m_endCalls, 1);
    cleanup();
    init();
    mobile = startTouch({"noclose=1"_ba});
    QVERIFY(mobile);
    press(mobile->RX);
    QCOMPARE(m_endCalls, 0); // the station restarts on the next tick instead
}

void TestMobile::doorFaultOnItsButton()
{
    // The relay box of entrance 1 switches on but then refuses the switch-off until it is
    // mended; the box of entrance 2 works.
    testsupport::LoopbackServer box("127.0.0.11"_ba);
    QVERIFY(box.isListening());
    testsupport::LoopbackServer second("127.0.0.12"_ba, quint16(box.port()));
    if (!second.isListening())
        QSKIP("no second loopback address with the same port");
    second.setReply("/outputaccess0"_ba, "OK"_ba);
    std::atomic_bool mended = false;
    std::atomic_bool switchedOn = false;
    box.setHandler("/outputaccess0"_ba, [&](const testsupport::RecordedRequest &request) {
        testsupport::ScriptedReply reply;
        const bool off = request.query.contains("State=OFF");
        switchedOn = switchedOn || !off;
        const bool refuse = off && switchedOn && !mended;
        reply.status = refuse ? 500 : 200;
        reply.body = refuse ? "busy"_ba : "OK"_ba;
        return reply;
    });
    Mobile *mobile = startTouch({"RP=" + QByteArray::number(box.port()), "R1S=1"_ba});
    QVERIFY(mobile);
    // The start's switch-offs are confirmed by both boxes.
    QTRY_COMPARE(box.requests().size(), 1);
    QTRY_COMPARE(second.requests().size(), 1);
    QVERIFY(!mobile->meldung2->isVisible());
    press(mobile->PicZu[1]);
    QTRY_COMPARE_WITH_TIMEOUT(mobile->PicZu[1]->text(), u"Fehler !"_s, 15000);
    QVERIFY(mobile->meldung2->isVisible());
    QVERIFY(mobile->meldung2->text().contains(u"Tür/Gate 1 Fehler !"_s));
    QVERIFY(mobile->meldung2->styleSheet().contains(u"#c0392b"_s)); // red
    QCOMPARE(mobile->PicZu[2]->text(), u"Öffnen"_s);
    // The notices line sits between the band and the hit list, apart from everything.
    QVERIFY(mobile->meldung2->y() >= mobile->Piclogo->height());
    QVERIFY(mobile->meldung2->geometry().bottom() < mobile->datarecord[1]->y());
    // The door's fault holds no check: the next guest gets the verdict.
    QVERIFY(!shownInMain(u"PicAuf1"_s));
    search(u"Müller"_s);
    press(mobile->CheckIt);
    QVERIFY(mobile->TextOK->isVisible());
    QCOMPARE(QColor(label(u"backg"_s)->palette().color(QPalette::Window)), QColor(0, 192, 0));
    QCOMPARE(mobile->PicZu[1]->text(), u"Fehler !"_s);

    mended = true;
    QTRY_COMPARE_WITH_TIMEOUT(mobile->PicZu[1]->text(), u"Öffnen"_s, 20000);
    QVERIFY(!mobile->meldung2->isVisible());
}

void TestMobile::doorThatWillNotOpen_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    QTest::newRow("refuses the switch-on") << 500 << "busy"_ba << false;
    QTest::newRow("answers 200 with an empty body") << 200 << QByteArray() << false;
    QTest::newRow("closes the connection") << 200 << QByteArray() << true;
}

void TestMobile::doorThatWillNotOpen()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    // The relay box of entrance 1 confirms every switch-off but refuses to switch on until it
    // is mended.
    testsupport::LoopbackServer box("127.0.0.11"_ba);
    QVERIFY(box.isListening());
    testsupport::LoopbackServer second("127.0.0.12"_ba, quint16(box.port()));
    if (!second.isListening())
        QSKIP("no second loopback address with the same port");
    second.setReply("/outputaccess0"_ba, "OK"_ba);
    std::atomic_bool mended = false;
    box.setHandler("/outputaccess0"_ba, [&](const testsupport::RecordedRequest &request) {
        testsupport::ScriptedReply reply;
        reply.body = "OK"_ba;
        if (request.query.contains("State=ON") && !mended) {
            reply.status = status;
            reply.body = body;
            reply.drop = drop;
        }
        return reply;
    });
    Mobile *mobile = startTouch({"RP=" + QByteArray::number(box.port()), "R1S=1"_ba});
    QVERIFY(mobile);
    cMain *main = cMain::instance();
    // The start's switch-offs, confirmed by both boxes.
    QTRY_COMPARE(box.requests().size(), 1);
    QTRY_COMPARE(second.requests().size(), 1);
    QTRY_VERIFY(!mobile->meldung2->isVisible());

    press(mobile->PicZu[1]);
    // Staff at the touch screen see at once that the door stayed shut: on its button and in
    // the notices line, in red.
    QCOMPARE(mobile->PicZu[1]->text(), u"Fehler !"_s);
    QVERIFY(mobile->meldung2->isVisible());
    QVERIFY2(mobile->meldung2->text().contains(u"Tür/Gate 1 Fehler ! Öffnen fehlgeschlagen"_s),
             qPrintable(mobile->meldung2->text()));
    QVERIFY(mobile->meldung2->styleSheet().contains(u"#c0392b"_s));
    QCOMPARE(mobile->PicZu[2]->text(), u"Öffnen"_s);
    QCOMPARE(label(u"InputMtxt"_s)->text(), u"Tür/Gate 1 Fehler !"_s);
    QVERIFY(label(u"meldung2"_s)->text().contains(u"Tür/Gate 1 Fehler !"_s));
    QVERIFY(main->notices().anyAlarm());
    QVERIFY(!shownInMain(u"PicAuf1"_s));

    // The idle clear empties the check screen; the door's fault stays in both windows.
    main->clearfields();
    QCOMPARE(mobile->PicZu[1]->text(), u"Fehler !"_s);
    QVERIFY(mobile->meldung2->text().contains(u"Tür/Gate 1 Fehler !"_s));
    QVERIFY(label(u"meldung2"_s)->text().contains(u"Tür/Gate 1 Fehler !"_s));

    // An opening that succeeds takes it away.
    mended = true;
    // The box may have heard the switch-on: it was switched off again at once.
    QTRY_COMPARE(box.requests().size(), 3);
    QVERIFY(box.requests().last().query.contains("State=OFF"));
    press(mobile->PicZu[1]);
    QVERIFY(shownInMain(u"PicAuf1"_s));
    QCOMPARE(mobile->PicZu[1]->text(), u"Öffnen"_s);
    QVERIFY(!mobile->meldung2->isVisible());
    QVERIFY(!label(u"meldung2"_s)->text().contains(u"Fehler"_s));
    QVERIFY(!main->notices().anyAlarm());
}

void TestMobile::keysRightAfterTheStart()
{
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    QCOMPARE(mobile->suchfeld->text(), Prompt);
    // The keys of a real keyboard go to the window, which hands them to its focus.
    QWindow *window = mobile->windowHandle();
    QVERIFY(window);
    for (const QChar c : u"Weiß"_s)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(mobile->suchfeld->text(), u"Weiß"_s);
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(!mobile->Timer1->isActive());
    QCOMPARE(mobile->datarecord[1]->text(), u"Weiß"_s);
    QCOMPARE(mobile->datarecord[6]->text(), u"Gießen"_s);
    QVERIFY(mobile->CheckIt->isVisible());
}

void TestMobile::keysTypedWhileTheFirstStartLoads_data()
{
    QTest::addColumn<QString>("typed"); // "\n" is Enter
    QTest::addColumn<QString>("field"); // the search text once the terminal answers
    QTest::addColumn<bool>("refused");
    QTest::newRow("the first key") << u"W"_s << u"W"_s << false;
    QTest::newRow("a name") << u"Weiß"_s << u"Weiß"_s << false;
    QTest::newRow("a name and Enter") << u"Weiß\n"_s << u"Weiß"_s << true;
}

// The terminal's first start on a fresh data folder: the window is up while the guests still
// come from the server. What a keyboard types then lands in the search text once the terminal
// answers; Enter meanwhile is refused with a word and searches once pressed again.
void TestMobile::keysTypedWhileTheFirstStartLoads()
{
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(bool, refused);
    QVERIFY(m_root->copySourceFolder(u"demo"_s));
    const QByteArray guests = m_root->readFile(u"data/10001.ini"_s);
    QVERIFY(serveDemoOnline({}));
    QVERIFY(!QFile::exists(m_root->file(u"data/10001.ini"_s)));
    // The guest file comes once the hand has typed.
    const auto gate = std::make_shared<QSemaphore>();
    const auto asked = std::make_shared<std::atomic_bool>(false);
    m_server->setHandler("/tarvelo/DATA/kunde1/data/10001.ini"_ba,
                         [gate, asked, guests](const testsupport::RecordedRequest &) {
                             *asked = true;
                             gate->tryAcquire(1, 20000);
                             testsupport::ScriptedReply reply;
                             reply.body = guests;
                             return reply;
                         });
    const auto open = qScopeGuard([gate] { gate->release(); });
    QStringList said;
    std::unique_ptr<apptest::TypingHand> hand;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] {
        Mobile *shown = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<Mobile *>(w); m && m->isVisible())
                shown = m;
        if (!shown || !*asked || hand)
            return;
        hand = std::make_unique<apptest::TypingHand>(shown->windowHandle(), typed, 120, [&, shown] {
            said.append(shown->meldung->text());
            gate->release();
        });
    });
    probe.start(10);
    QVERIFY(startOnlineTouch());
    QTRY_VERIFY(hand && hand->finished());
    QCOMPARE(said.value(0).startsWith(cMain::LoadingRefusalMessage), refused);
    QTRY_COMPARE(m_mobile->suchfeld->text(), field);
    QCOMPARE(m_mobile->datarecord[1]->text(), QString());
    QVERIFY(!m_mobile->CheckIt->isVisible());
    QVERIFY(m_mobile->meldung->text() != cMain::LoadingRefusalMessage);
    if (field.size() < 2)
        return;
    apptest::pressOnKeyboard(m_mobile->windowHandle(), u'\n');
    QTRY_VERIFY(!m_mobile->Timer1->isActive());
    QCOMPARE(m_mobile->datarecord[1]->text(), u"Weiß"_s);
    QVERIFY(m_mobile->CheckIt->isVisible());
}

void TestMobile::stationNoticesReachTheTerminal_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("notice"); // a part of what the terminal shows
    QTest::newRow("guest data missing")
        << u"guest file"_s << u"Gästedaten nicht vollständig geladen"_s;
    QTest::newRow("server away") << u"server"_s << u"x10001.ini"_s;
    QTest::newRow("customer folder missing") << u"verz"_s << u"[station] verz fehlt"_s;
}

void TestMobile::stationNoticesReachTheTerminal()
{
    QFETCH(QString, fault);
    QFETCH(QString, notice);
    QVERIFY(m_root->copySourceFolder(u"demo"_s));
    const QByteArray guests = m_root->readFile(u"data/10001.ini"_s);
    QByteArray branch = m_root->readFile(u"data/10001c.ini"_s);
    branch.replace("\r\n", ",");
    m_root->writeFile(u"cl.ini"_s,
                      "[start]\r\nlog=1\r\nID=demo7\r\nFL=10001\r\n[station]\r\n"_ba +
                          (fault == u"verz"_s ? QByteArray() : "verz=kunde1\r\n"_ba) +
                          "name=Spielhalle Online\r\n[flicstoload]\r\n0=x---10001---y\r\n"_ba);
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    if (fault != u"server"_s)
        m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba, branch);
    if (fault == u"guest file"_s)
        QVERIFY(QFile::remove(m_root->file(u"data/10001.ini"_s)));
    else
        m_server->setReply("/tarvelo/DATA/kunde1/data/10001.ini"_ba, guests);
    start *s = makeStart();
    s->touchTerminal = true;
    s->Form_Load();
    s->Timer2_Timer();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<Mobile *>(w))
            m_mobile = m;
    QVERIFY(m_mobile);
    cMain *main = cMain::instance();
    QVERIFY(main);
    QVERIFY2(m_mobile->meldung2->isVisible() && m_mobile->meldung2->text().contains(notice),
             qPrintable(m_mobile->meldung2->text()));
    QCOMPARE(m_mobile->meldung2->text(), main->notices().lines().join(u'\n'));
}

void TestMobile::fingerprintMessagesReachTheTerminal()
{
    // Fingerprints on, no scanner on this machine.
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    cMain *main = cMain::instance();
    apptest::setting<QCheckBox>(main, u"FPaktiv"_s)->setChecked(true);
    auto *FPIdent = main->findChild<QPushButton *>(u"FPIdent"_s);
    QVERIFY(FPIdent);
    FPIdent->show();
    QTest::mouseClick(FPIdent, Qt::LeftButton);
    QCOMPARE(label(u"meldung"_s)->text(), u"Scanner nicht gefunden"_s);
    QCOMPARE(mobile->meldung->text(), u"Scanner nicht gefunden"_s);
}

void TestMobile::physicalKeyboard_data()
{
    QTest::addColumn<bool>("tapFirst");
    QTest::newRow("a tap, then keys") << true;
    QTest::newRow("keys at once") << false;
}

void TestMobile::physicalKeyboard()
{
    QFETCH(bool, tapFirst);
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    QCOMPARE(mobile->suchfeld->text(), Prompt);
    if (tapFirst) {
        QTest::mouseClick(mobile->suchfeld, Qt::LeftButton, {}, mobile->suchfeld->rect().center());
        QCOMPARE(mobile->suchfeld->text(), QString()); // the tap took the prompt away
    }
    apptest::typeText(mobile->suchfeld, u"müller"_s);
    QCOMPARE(mobile->suchfeld->text(), u"müller"_s);
    QCOMPARE(control<QLineEdit>(u"suchfeld"_s)->text(), Prompt); // nothing searched yet

    // Enter searches; with the single guest shown, the next Enter starts the query.
    QTest::keyClick(mobile->suchfeld, Qt::Key_Return);
    QTRY_VERIFY(!mobile->Timer1->isActive());
    QCOMPARE(mobile->datarecord[1]->text(), u"Müller"_s);
    QVERIFY(mobile->CheckIt->isVisible());
    QVERIFY(!mobile->PicOK->isVisible());
    QTest::keyClick(mobile->suchfeld, Qt::Key_Return);
    QVERIFY(mobile->PicOK->isVisible());
    QVERIFY(mobile->TextOK->isVisible());
    QCOMPARE(m_root->readFile(logName(stationNow().date())).count('\n'), 1);

    // Straight after the verdict the next name can be typed; Enter searches it.
    QCOMPARE(mobile->focusWidget(), mobile->suchfeld);
    QTest::keyClick(mobile->suchfeld, Qt::Key_End);
    while (!mobile->suchfeld->text().isEmpty())
        QTest::keyClick(mobile->suchfeld, Qt::Key_Backspace);
    apptest::typeText(mobile->suchfeld, u"nowak"_s);
    QTest::keyClick(mobile->suchfeld, Qt::Key_Return);
    QTRY_VERIFY(!mobile->Timer1->isActive());
    QCOMPARE(mobile->datarecord[1]->text(), u"Nowak"_s);
    QCOMPARE(m_root->readFile(logName(stationNow().date())).count('\n'), 1); // no check yet
}

void TestMobile::panelCancelledChangesNothing()
{
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    QDir().mkpath(m_root->file(u"pics/halle2"_s));
    const QByteArray before = m_root->readFile(u"cl.ini"_s);
    QTest::mouseDClick(mobile->Piclogo, Qt::LeftButton);
    QVERIFY(mobile->Picture1->isVisible());
    QCOMPARE(mobile->cancel->text(), u"Abbrechen"_s);
    // Three buttons side by side, each caption whole.
    for (QPushButton *button : {mobile->overwsave, mobile->cancel, mobile->Command1}) {
        QVERIFY(mobile->Picture1->rect().contains(button->geometry()));
        QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(button->text()) + 8,
                 qPrintable(button->objectName()));
    }
    QListWidgetItem *sub = mobile->GpicP->findItems(u"halle2"_s, Qt::MatchEndsWith).value(0);
    QVERIFY(sub);
    QTest::mouseClick(mobile->GpicP->viewport(), Qt::LeftButton, {},
                      mobile->GpicP->visualItemRect(sub).center());
    press(mobile->cancel);
    QVERIFY(!mobile->Picture1->isVisible());
    QCOMPARE(m_root->readFile(u"cl.ini"_s), before);
    QVERIFY(m_boxes.shown.isEmpty());
    // Opened again, it shows the folder in force.
    QTest::mouseDClick(mobile->Piclogo, Qt::LeftButton);
    QCOMPARE(mobile->GpicP->item(0)->text(), u"c:\\ProgramData\\Vantro\\tarvelo\\pics"_s);
}

void TestMobile::panelShowsNoWayUpAtTheTopOfADrive()
{
    Mobile *mobile = startTouch({}, "[settings]\r\nGpicP=c:\\ProgramData\r\n"_ba);
    QVERIFY(mobile);
    QTest::mouseDClick(mobile->Piclogo, Qt::LeftButton);
    QListWidgetItem *up = mobile->GpicP->findItems(u".."_s, Qt::MatchExactly).value(0);
    QVERIFY(up);
    QTest::mouseClick(mobile->GpicP->viewport(), Qt::LeftButton, {},
                      mobile->GpicP->visualItemRect(up).center());
    QCOMPARE(mobile->GpicP->item(0)->text(), u"c:\\"_s);
    QVERIFY(mobile->GpicP->findItems(u".."_s, Qt::MatchExactly).isEmpty());
    QVERIFY(!mobile->GpicP->findItems(u"ProgramData"_s, Qt::MatchEndsWith).isEmpty());
}

void TestMobile::panelSaveThatFailsSaysSo()
{
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    QTest::mouseDClick(mobile->Piclogo, Qt::LeftButton);
    // cl.ini cannot be replaced: a folder of that name stands where the file was.
    const QString cl = m_root->file(u"cl.ini"_s);
    QVERIFY(QFile::rename(cl, cl + u".kept"_s));
    QVERIFY(QDir().mkpath(cl + u"/inside"_s));
    press(mobile->overwsave);
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.at(0).title, u"Fehler"_s);
    QCOMPARE(m_boxes.shown.at(0).text,
             u"Der Foto-Ordner kann nicht gespeichert werden: cl.ini: Schreiben nicht möglich"_s);
    QVERIFY(mobile->Picture1->isVisible()); // the choice stays for another try

    // The sign-off cannot be written either: the station stays signed in and running.
    m_boxes.setNextAnswer(platform::MessageBoxes::Yes);
    press(mobile->Command1);
    QCOMPARE(m_boxes.shown.last().text,
             signOffFailedText(u"cl.ini: "_s + platform::systemErrorText(EISDIR)));
    QCOMPARE(m_endCalls, 0);
}

void TestMobile::panelLooksIntoStationFoldersOnly()
{
    // A host path where the station's photo folder belongs: its folders are not offered.
    Mobile *mobile =
        startTouch({}, "[settings]\r\nGpicP=" + QFile::encodeName(m_root->root()) + "\r\n"_ba);
    QVERIFY(mobile);
    QVERIFY(QFileInfo(m_root->root() + u"/ProgramData"_s).isDir());
    QTest::mouseDClick(mobile->Piclogo, Qt::LeftButton);
    QCOMPARE(mobile->GpicP->count(), 1);
    QCOMPARE(mobile->GpicP->item(0)->text(), m_root->root());
}

void TestMobile::signOffAsksFirst()
{
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    const QByteArray before = m_root->readFile(u"cl.ini"_s);
    QTest::mouseDClick(mobile->Piclogo, Qt::LeftButton);
    m_boxes.setNextAnswer(platform::MessageBoxes::No);
    press(mobile->Command1);
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.at(0).text, SignOffQuestion.toString());
    QCOMPARE(m_boxes.shown.at(0).preselected, platform::MessageBoxes::No);
    QCOMPARE(m_root->readFile(u"cl.ini"_s), before);
    QCOMPARE(m_endCalls, 0);
}

void TestMobile::windowManagerCannotCloseTheTerminal()
{
    Mobile *mobile = startTouch();
    QVERIFY(mobile);
    // What Alt+F4 sends.
    QVERIFY(!mobile->close());
    QVERIFY(mobile->isVisible());
    QCOMPARE(m_endCalls, 0);
    press(mobile->RX); // the X ends the program
    QCOMPARE(m_endCalls, 1);
}

QTEST_MAIN(TestMobile)
#include "tst_mobile.moc"
