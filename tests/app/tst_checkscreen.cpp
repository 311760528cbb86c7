// The check screen driven as the staff drive it: a click into a control, then keys; then what
// the screen, the files and the server saw.
#include "admission/GastControl.h"
#include "admission/GastNeu.h"
#include "app/SettingsPage.h"
#include "app/StationNotices.h"
#include "app/cMain.h"
#include "app/start.h"
#include "devices/AlertSound.h"
#include "devices/EntranceDevices.h"
#include "devices/HttpNetworkCamera.h"
#include "devices/Snapshot_Anzeige.h"
#include "tests/app/StationFixture.h"
#include "tests/app/StationScreenMain.h"
#include "register/GuestRegister.h"
#include "tests/support/Fixtures.h"
#include "tests/support/LoopbackServer.h"

#include <QApplication>
#include <QBuffer>
#include <QScopeGuard>
#include <QDir>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
const QString Prompt = u"Bitte Suchtext eingeben."_s;
const QString TypedHint = u"Manuelle Prüfungen bitte mit - Gast erfassen - durchführen."_s;
} // namespace

class TestCheckScreen : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void clickIntoThePromptEmptiesIt_data();
    void clickIntoThePromptEmptiesIt();
    void clickIntoTypedTextKeepsIt();
    void onlineSearchAfterAClickFetchesNothing();
    void clickBringsTheCountersCameraBack();
    void clickPutsTheRestartOff_data();
    void clickPutsTheRestartOff();
    void severalHitsLeaveTheFocusInTheSearchField();
    void criteriaTypedAfterSeveralHitsNarrowTheSearch();
    void nextSearchStartsWithoutTheLastVerdict_data();
    void nextSearchStartsWithoutTheLastVerdict();
    void searchTextWaitsSelectedForRetyping_data();
    void searchTextWaitsSelectedForRetyping();
    void arrowKeysWalkTheHits();
    void demoCarriesItsAlertSounds();
    void openDoorHoldsTheCheckAndSaysWhichDoor_data();
    void openDoorHoldsTheCheckAndSaysWhichDoor();
    void idleClearLeavesTheFocusInTheSearchField();
    void newGuestWindowOpensOnItsFirstField();
    void startsWithTheFocusInTheSearchField();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void afterACheckEnterDoesNotPressAnotherButton();
    void tabRunsThroughEveryRecordField();
    void tidiedTextCountsAsAChange();
    void newGuestButtonSaysWhatTheHintNames();
    void padButtonStandsBesideTheSearchField();
    void escapeAnywhereInTheWindowClosesThePad_data();
    void escapeAnywhereInTheWindowClosesThePad();
    void refusalShowsItsOwnPicture();
    void doorFaultIsReadableOnTheEntrancePanel();
    void doorPulseLeavesTheKeysWhereStaffType_data();
    void doorPulseLeavesTheKeysWhereStaffType();
    void reloadMessageGoesAfterAChangeIsSaved();
    void streetTooLongForTheCodingIsRefused();
    void thumbnailOpensTheSnapshotWindow_data();
    void thumbnailOpensTheSnapshotWindow();
    void viewerDownloadButton_data();
    void viewerDownloadButton();

private:
    cMain *start();
    template <typename T> T *control(const QString &name)
    {
        T *found = cMain::instance()->findChild<T *>(name);
        if (!found)
            qWarning("no control %s", qPrintable(name));
        return found;
    }
    QLineEdit *suchfeld() { return control<QLineEdit>(u"suchfeld"_s); }
    QLineEdit *field(int i) { return control<QLineEdit>(u"datarecord"_s + QString::number(i)); }
    QString meldung() { return control<QLabel>(u"meldung"_s)->text(); }
    void clickAndType(QWidget *box, const QString &text);
    void search(const QString &text);
    // The verdict screen shows no verdict: white, both pictures, no verdict text.
    void verifyNoVerdict(cMain *main);
    // Online, with document control: the stored guest Alpha, the one line `guest` of file A,
    // found and opened for a change in `edit`, the document checked by keys, the save button
    // shown.
    struct OpenedGuest {
        QByteArray guest;
        cMain *main = nullptr;
        admission::GastControl *edit = nullptr;
    };
    void openStoredGuestForChange(OpenedGuest &opened);
};

void TestCheckScreen::init()
{
    setUpStation();
}

void TestCheckScreen::cleanup()
{
    tearDownStation();
}

cMain *TestCheckScreen::start()
{
    cMain *main = startDemo();
    if (main)
        activate(main);
    return main;
}

void TestCheckScreen::clickAndType(QWidget *box, const QString &text)
{
    QTest::mouseClick(box, Qt::LeftButton);
    apptest::typeText(box, text);
}

void TestCheckScreen::search(const QString &text)
{
    clickAndType(suchfeld(), text);
    QTest::keyClick(suchfeld(), Qt::Key_Return);
}

void TestCheckScreen::clickIntoThePromptEmptiesIt_data()
{
    QTest::addColumn<bool>("hadFocus");
    QTest::newRow("field gets the focus by the click") << false;
    QTest::newRow("field had the focus already") << true;
}

void TestCheckScreen::clickIntoThePromptEmptiesIt()
{
    QFETCH(bool, hadFocus);
    cMain *main = start();
    QVERIFY(main);
    if (hadFocus) {
        // A check ends with the focus in the search field, which shows the prompt again.
        search(u"Nowak Piotr"_s);
        QTest::mouseClick(control<QPushButton>(u"CheckIt"_s), Qt::LeftButton);
        QVERIFY(suchfeld()->hasFocus());
    } else {
        // The station starts with the focus in the search field: Tab away from it first.
        QTest::keyClick(suchfeld(), Qt::Key_Tab);
        QVERIFY(!suchfeld()->hasFocus());
    }
    QCOMPARE(suchfeld()->text(), Prompt);
    main->Inputhelper = u"G2"_s; // the last check came from an entrance

    QTest::mouseClick(suchfeld(), Qt::LeftButton);
    QCOMPARE(suchfeld()->text(), QString());
    QVERIFY(control<QPushButton>(u"cUni2"_s)->isVisibleTo(main));
    QCOMPARE(main->Inputhelper, u"I"_s);
    QCOMPARE(field(1)->text(), QString()); // the screen is reset for the next guest
    apptest::typeText(suchfeld(), u"Müller"_s);
    QCOMPARE(suchfeld()->text(), u"Müller"_s);
    QTest::keyClick(suchfeld(), Qt::Key_Return);
    QCOMPARE(field(1)->text(), u"Müller"_s);
    QVERIFY(m_server->requests().isEmpty());
}

void TestCheckScreen::clickIntoTypedTextKeepsIt()
{
    cMain *main = start();
    QVERIFY(main);
    clickAndType(suchfeld(), u"Wei"_s);
    QTest::mouseClick(suchfeld(), Qt::LeftButton, {}, QPoint(2, suchfeld()->height() / 2));
    apptest::typeText(suchfeld(), u"ß "_s);
    QTest::keyClick(suchfeld(), Qt::Key_End);
    apptest::typeText(suchfeld(), u"Günther"_s);
    // The click put the caret at the front; the text typed before stays.
    QCOMPARE(suchfeld()->text(), u"ß WeiGünther"_s);
}

void TestCheckScreen::onlineSearchAfterAClickFetchesNothing()
{
    // The guest is in the station's own table; the further data files are only for a miss.
    m_root->writeFile(u"cl.ini"_s, "[start]\r\nFL=10001\r\n[station]\r\nverz=kunde1\r\n"
                                   "[flicstoload]\r\n0=x---A---y\r\n"
                                   "[flics]\r\n0=x---B---y\r\n1=x---C---y\r\n"_ba);
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    m_server->setReply(
        "/tarvelo/DATA/kunde1/data/A.ini"_ba,
        testsupport::storedGuestLine(u"Alpha"_s, u"Jogi"_s, u"01.01.1980"_s, stationId()) +
            "\r\n"_ba);
    m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba, "[settings],wait=0,[clients],"_ba);
    cMain *main = signIn();
    QVERIFY(main);
    activate(main);
    m_server->clearRequests();
    search(u"Jogi"_s);
    QCOMPARE(field(2)->text(), u"Jogi"_s);
    QVERIFY(m_server->requestsTo("/tarvelo/DATA/kunde1/data/B.ini"_ba).isEmpty());
    QVERIFY(m_server->requestsTo("/tarvelo/DATA/kunde1/data/C.ini"_ba).isEmpty());
}

namespace {
class SilentSounds : public devices::SoundPlayer {
public:
    void play(const QString &) override {}
};
} // namespace

void TestCheckScreen::clickBringsTheCountersCameraBack()
{
    // The hall's camera and the relay box of entrance 1 are loopback servers; the bell at
    // entrance 1 shows that entrance's camera 3, the counter's own is camera 1.
    testsupport::LoopbackServer camera("127.0.0.3"_ba);
    testsupport::LoopbackServer box("127.0.0.5"_ba);
    QVERIFY(camera.isListening() && box.isListening());
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(image.save(&buffer, "JPG"));
    camera.setReply("/snapshot.jpg"_ba, jpeg);
    box.setReply("/allout"_ba, "0;1;0;0"_ba);
    SilentSounds sounds;
    devices::setSoundPlayer(&sounds);
    const auto restore = qScopeGuard([] { devices::setSoundPlayer(nullptr); });
    cMain *main = startOffline(
        branchFile("CG=1\r\nCGIP=127.0.0.3\r\nCGCam=1\r\nCGP2="_ba +
                   QByteArray::number(camera.port()) + "\r\nRIP0=127\r\nRIP1=0\r\nRIP=0\r\nRP="_ba +
                   QByteArray::number(box.port()) + "\r\nG1=1-5--0-0-3\r\n"_ba));
    QVERIFY(main);
    activate(main);
    auto *live = dynamic_cast<devices::HttpNetworkCamera *>(&devices::networkCamera());
    QVERIFY(live && live->connected());
    QCOMPARE(live->channel(), 0);
    main->TimerInputs_Timer();
    QTRY_COMPARE(live->channel(), 2); // the bell brought entrance 1 into view

    QTest::mouseClick(suchfeld(), Qt::LeftButton);
    QCOMPARE(live->channel(), 0);
}

void TestCheckScreen::clickPutsTheRestartOff_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("late in the run: two minutes later") << 7000 << 6880;
    QTest::newRow("at 6000: unchanged") << 6000 << 6000;
}

void TestCheckScreen::clickPutsTheRestartOff()
{
    QFETCH(int, before);
    QFETCH(int, after);
    cMain *main = start();
    QVERIFY(main);
    main->LabelRestart = before;
    QTest::mouseClick(suchfeld(), Qt::LeftButton);
    QCOMPARE(main->LabelRestart, after);
}

void TestCheckScreen::severalHitsLeaveTheFocusInTheSearchField()
{
    cMain *main = start();
    QVERIFY(main);
    search(u"straße"_s);
    QCOMPARE(control<QListWidget>(u"Ergebnisse"_s)->count(), 4);
    QVERIFY(suchfeld()->hasFocus());
    // The text waits for further criteria: a blank after it, the caret at its end.
    QCOMPARE(suchfeld()->text(), u"straße "_s);
    QVERIFY(!suchfeld()->hasSelectedText());
    QCOMPARE(suchfeld()->cursorPosition(), suchfeld()->text().size());
    // The staff add a criterion, without a click.
    apptest::typeText(QApplication::focusWidget(), u"Nowak"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(field(1)->text(), u"Nowak"_s);
}

void TestCheckScreen::criteriaTypedAfterSeveralHitsNarrowTheSearch()
{
    cMain *main = start();
    QVERIFY(main);
    auto *hits = control<QListWidget>(u"Ergebnisse"_s);
    search(u"straße"_s);
    QCOMPARE(hits->count(), 4);
    // "19" alone finds five guests; after "straße" it leaves the three born in the 1900s.
    apptest::typeText(QApplication::focusWidget(), u"19"_s);
    QCOMPARE(suchfeld()->text(), u"straße 19"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(meldung(), u"Es wurden 3 gespeicherte Spieler gefunden. Geben Sie weitere "
                        u"Kriterien ein. – "_s +
                            offlineStand());
    QCOMPARE(hits->count(), 3);
    QCOMPARE(suchfeld()->text(), u"straße 19 "_s);
    QVERIFY(!suchfeld()->hasSelectedText());
    // A third criterion by keys, then the hit by Enter.
    apptest::typeText(QApplication::focusWidget(), u"Gießen"_s);
    QCOMPARE(suchfeld()->text(), u"straße 19 Gießen"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(field(1)->text(), u"Weiß"_s);
    QVERIFY(!hits->isVisibleTo(main));
    // After the mouse wheel turned over the hits, Backspace still edits the end of the text.
    search(u"straße"_s);
    QWheelEvent wheel(QPointF(5, 5), hits->mapToGlobal(QPointF(5, 5)), {}, {0, -120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(hits->viewport(), &wheel);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QCOMPARE(suchfeld()->text(), u"straße"_s);
}

void TestCheckScreen::verifyNoVerdict(cMain *main)
{
    QVERIFY(!control<QLabel>(u"TextOK"_s)->isVisibleTo(main));
    QVERIFY(!control<QLabel>(u"TextNO"_s)->isVisibleTo(main));
    QVERIFY(control<QLabel>(u"PicOK"_s)->isVisibleTo(main));
    QVERIFY(control<QLabel>(u"PicNo"_s)->isVisibleTo(main));
    const QLabel *backdrop = control<QLabel>(u"backg"_s);
    QCOMPARE(backdrop->palette().color(QPalette::Window), QColor(255, 255, 255));
    QVERIFY(!meldung().contains(u"Kein Einlass"_s));
    QVERIFY(control<QPushButton>(u"GastNew"_s)->isVisibleTo(main));
}

void TestCheckScreen::nextSearchStartsWithoutTheLastVerdict_data()
{
    QTest::addColumn<QString>("checked"); // the search text of the guest whose verdict stands
    QTest::addColumn<QString>("next");    // the surname of the guest searched next
    QTest::addColumn<QString>("way");
    const struct {
        const char *colour;
        QString checked, next;
    } verdicts[] = {{"green", u"Müller"_s, u"Nowak"_s}, {"red", u"Nowak Piotr"_s, u"Müller"_s}};
    for (const char *way : {"Enter", "Suchen", "hit clicked", "hit by arrows and Enter"}) {
        for (const auto &v : verdicts)
            QTest::addRow("%s after %s", way, v.colour)
                << v.checked << v.next << QString::fromLatin1(way);
    }
}

void TestCheckScreen::nextSearchStartsWithoutTheLastVerdict()
{
    QFETCH(QString, checked);
    QFETCH(QString, next);
    QFETCH(QString, way);
    cMain *main = start();
    QVERIFY(main);
    search(checked);
    QTest::mouseClick(control<QPushButton>(u"CheckIt"_s), Qt::LeftButton);
    QVERIFY(control<QLabel>(u"TextOK"_s)->isVisibleTo(main) ||
            control<QLabel>(u"TextNO"_s)->isVisibleTo(main));
    // The focus waits in the search field: the next guest is typed at once.
    QCOMPARE(QApplication::focusWidget(), suchfeld());
    auto *hits = control<QListWidget>(u"Ergebnisse"_s);
    if (way == u"Enter"_s) {
        apptest::typeText(suchfeld(), next);
        QTest::keyClick(suchfeld(), Qt::Key_Return);
    } else if (way == u"Suchen"_s) {
        apptest::typeText(suchfeld(), next);
        QTest::mouseClick(control<QPushButton>(u"suchen"_s), Qt::LeftButton);
    } else {
        apptest::typeText(suchfeld(), u"19"_s); // every guest born in the 1900s
        QTest::keyClick(suchfeld(), Qt::Key_Return);
        QVERIFY(hits->isVisibleTo(main));
        verifyNoVerdict(main);
        QListWidgetItem *hit = hits->findItems(next, Qt::MatchStartsWith).value(0);
        QVERIFY(hit);
        if (way == u"hit clicked"_s) {
            QTest::mouseClick(hits->viewport(), Qt::LeftButton, {},
                              hits->visualItemRect(hit).center());
        } else {
            QTest::keyClick(suchfeld(), Qt::Key_Down);
            QCOMPARE(QApplication::focusWidget(), hits);
            while (hits->currentItem() != hit && hits->currentRow() < hits->count() - 1)
                QTest::keyClick(hits, Qt::Key_Down);
            QCOMPARE(hits->currentItem(), hit);
            QTest::keyClick(hits, Qt::Key_Return);
        }
    }
    QCOMPARE(field(1)->text(), next);
    verifyNoVerdict(main);
    QVERIFY(control<QPushButton>(u"CheckIt"_s)->isVisibleTo(main));
}

void TestCheckScreen::searchTextWaitsSelectedForRetyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("no hit") << u"Zzyzx"_s << u"Kein Datensatz gefunden – "_s;
    QTest::newRow("one letter") << u"N"_s << u"Bitte mind. 2 Zeichen eingeben."_s;
}

void TestCheckScreen::searchTextWaitsSelectedForRetyping()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    cMain *main = start();
    QVERIFY(main);
    search(typed);
    // A search of the offline copy names its Stand.
    QCOMPARE(meldung(), message.endsWith(u" – "_s) ? message + offlineStand() : message);
    QCOMPARE(QApplication::focusWidget(), suchfeld());
    QCOMPARE(suchfeld()->text().trimmed(), typed);
    QCOMPARE(suchfeld()->selectedText(), suchfeld()->text());
    // The corrected name typed at once replaces it.
    apptest::typeText(QApplication::focusWidget(), u"Müller"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(field(1)->text(), u"Müller"_s);
}

void TestCheckScreen::arrowKeysWalkTheHits()
{
    cMain *main = start();
    QVERIFY(main);
    search(u"19"_s);
    auto *hits = control<QListWidget>(u"Ergebnisse"_s);
    QVERIFY(hits->count() > 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), hits);
    QCOMPARE(hits->currentRow(), 0);
    QTest::keyClick(hits, Qt::Key_Down);
    QTest::keyClick(hits, Qt::Key_Down);
    QCOMPARE(hits->currentRow(), 2);
    QTest::keyClick(hits, Qt::Key_Up);
    QCOMPARE(hits->currentRow(), 1);
    // Up from the first hit goes back to the search text.
    QTest::keyClick(hits, Qt::Key_Up);
    QTest::keyClick(hits, Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), suchfeld());
    QTest::keyClick(suchfeld(), Qt::Key_Down);
    QTest::keyClick(hits, Qt::Key_Down);
    const QString chosen = hits->currentItem()->text();
    QTest::keyClick(hits, Qt::Key_Enter);
    QVERIFY(chosen.startsWith(field(1)->text()));
    QVERIFY(!hits->isVisibleTo(main));
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>(u"CheckIt"_s));
}

void TestCheckScreen::demoCarriesItsAlertSounds()
{
    QVERIFY(start());
    // Every sound the settings page offers, and the alarm, lies in the demo as a WAV file.
    for (int index = 0; index <= 6; ++index) {
        const QString file = devices::alertSoundFile(1, index);
        QVERIFY2(devices::unplayableWav(file).isEmpty(), qPrintable(file));
    }
    QVERIFY(devices::unplayableWav(devices::alertSoundFile(2, 0)).isEmpty());
}

void TestCheckScreen::openDoorHoldsTheCheckAndSaysWhichDoor_data()
{
    QTest::addColumn<bool>("otherGuestMeanwhile");
    QTest::newRow("the same guest: checked once the door is shut") << false;
    QTest::newRow("another guest searched meanwhile: nothing checked") << true;
}

void TestCheckScreen::openDoorHoldsTheCheckAndSaysWhichDoor()
{
    QFETCH(bool, otherGuestMeanwhile);
    // The demo's entrance 1 has its relay box at 127.0.0.11.
    testsupport::LoopbackServer box("127.0.0.11"_ba);
    QVERIFY(box.isListening());
    box.setReply("/outputaccess0"_ba, "OK"_ba);
    QVERIFY(m_root->copySourceFolder(u"demo"_s));
    QByteArray branch = m_root->readFile(u"data/10001c.ini"_s);
    branch.replace("RP=8085", "RP=" + QByteArray::number(box.port()));
    m_root->writeFile(u"data/10001c.ini"_s, branch);
    makeStart()->Form_Load();
    cMain *main = cMain::instance();
    QVERIFY(main);
    activate(main);
    main->findChild<QTimer *>(u"TimerInputs"_s)->stop(); // the box reports no door contact here

    search(u"Nowak Piotr"_s);
    QTest::mouseClick(control<QPushButton>(u"PicZu1"_s), Qt::LeftButton);
    QVERIFY(control<QPushButton>(u"PicAuf1"_s)->isVisibleTo(main));
    auto *check = control<QPushButton>(u"CheckIt"_s);
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(meldung(), u"Tür/Gate 1 ist offen. Die Prüfung startet, wenn sie geschlossen ist."_s);
    // The screen stays usable: the check button, the new-guest button and the idle clear.
    verifyNoVerdict(main);
    QVERIFY(check->isVisibleTo(main));
    QVERIFY(control<QTimer>(u"Timer1"_s)->isActive());
    if (otherGuestMeanwhile) {
        QTest::mouseClick(suchfeld(), Qt::LeftButton);
        apptest::typeText(suchfeld(), u"Müller"_s);
        QTest::keyClick(suchfeld(), Qt::Key_Return);
    }
    // The pulse ends: the box is switched off and the door shows shut.
    QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(u"PicZu1"_s)->isVisibleTo(main), 15000);
    QCoreApplication::processEvents();
    const QByteArray log = m_root->readFile(
        u"log/%1_%2_10001.ini"_s.arg(stationToday().year()).arg(stationToday().month()));
    if (otherGuestMeanwhile) {
        QCOMPARE(field(1)->text(), u"Müller"_s);
        verifyNoVerdict(main);
        QVERIFY(log.isEmpty());
    } else {
        QTRY_VERIFY(control<QLabel>(u"TextNO"_s)->isVisibleTo(main));
        QCOMPARE(meldung(), u" !!! Kein Einlass !!! – "_s + offlineStand());
        QTRY_COMPARE(
            m_root
                ->readFile(
                    u"log/%1_%2_10001.ini"_s.arg(stationToday().year()).arg(stationToday().month()))
                .count("\r\n"),
            1);
    }
}

void TestCheckScreen::idleClearLeavesTheFocusInTheSearchField()
{
    cMain *main = start();
    QVERIFY(main);
    search(u"Müller"_s);
    QVERIFY(control<QPushButton>(u"CheckIt"_s)->hasFocus());
    QSignalSpy aliasEntered(field(4), &QLineEdit::textChanged);
    for (int tick = 0; tick < 16; ++tick)
        main->Timer1_Timer();
    QCOMPARE(field(1)->text(), QString());
    QVERIFY(suchfeld()->hasFocus());
    QCOMPARE(main->poshelper, u"0"_s); // no record field was entered on the way
    QCOMPARE(meldung(), QString());
    // The next guest's name typed at once replaces the prompt.
    apptest::typeText(QApplication::focusWidget(), u"Nowak"_s);
    QCOMPARE(suchfeld()->text(), u"Nowak"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(field(1)->text(), u"Nowak"_s);
}

void TestCheckScreen::newGuestWindowOpensOnItsFirstField()
{
    cMain *main = start();
    QVERIFY(main);
    QTest::mouseClick(control<QPushButton>(u"GastNew"_s), Qt::LeftButton);
    auto *window = main->findChild<admission::GastNeu *>();
    QVERIFY(window && window->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), window);
    QCOMPARE(QApplication::focusWidget(), window->datarecord[4]);
    apptest::typeText(QApplication::focusWidget(), u"Jogi"_s);
    QCOMPARE(window->datarecord[4]->text(), u"Jogi"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window->datarecord[1]);
}

void TestCheckScreen::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter of the number pad") << int(Qt::Key_Enter);
}

void TestCheckScreen::startsWithTheFocusInTheSearchField()
{
    cMain *main = start();
    QVERIFY(main);
    QCOMPARE(QApplication::focusWidget(), suchfeld());
    // An Enter right after the start presses no button: the station stays up.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(m_endCalls, 0);
    QVERIFY(main->isVisible());
    QVERIFY(!control<QPushButton>(u"CheckIt"_s)->isVisibleTo(main));
}

void TestCheckScreen::enterPressesTheFocusedButton()
{
    QFETCH(int, key);
    cMain *main = start();
    QVERIFY(main);
    search(u"Nowak Piotr"_s);
    auto *check = control<QPushButton>(u"CheckIt"_s);
    QCOMPARE(QApplication::focusWidget(), check);
    QTest::keyClick(check, Qt::Key(key));
    QVERIFY(control<QLabel>(u"TextNO"_s)->isVisibleTo(main)); // the check ran: house ban

    // The new-guest button, reached with Tab from the search field.
    QTest::mouseClick(suchfeld(), Qt::LeftButton);
    auto *newGuest = control<QPushButton>(u"GastNew"_s);
    while (QApplication::focusWidget() != newGuest && QApplication::focusWidget() != check)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), newGuest);
    QTest::keyClick(newGuest, Qt::Key(key));
    auto *window = main->findChild<admission::GastNeu *>();
    QVERIFY(window && window->isVisible());
    // Its own buttons too: Tab to "Schließen" and press Enter.
    QTRY_COMPARE(QApplication::activeWindow(), window);
    while (QApplication::focusWidget() != window->setend)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QPointer<admission::GastNeu> watch(window);
    QTest::keyClick(window->setend, Qt::Key(key));
    QTRY_VERIFY(!watch || !watch->isVisible());
}

void TestCheckScreen::afterACheckEnterDoesNotPressAnotherButton()
{
    cMain *main = start();
    QVERIFY(main);
    search(u"Nowak Piotr"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(control<QLabel>(u"TextNO"_s)->isVisibleTo(main));
    // A second Enter lands in the search field, which shows the prompt: nothing happens.
    QCOMPARE(QApplication::focusWidget(), suchfeld());
    const QString message = meldung();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(meldung(), message);
    QVERIFY(!main->findChild<admission::GastNeu *>());
}

void TestCheckScreen::tabRunsThroughEveryRecordField()
{
    cMain *main = start();
    QVERIFY(main);
    QTest::mouseClick(field(4), Qt::LeftButton);
    QStringList order;
    for (int step = 0; step < 10; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName().mid(10));
    }
    QCOMPARE(order, (QStringList{u"1"_s, u"2"_s, u"5"_s, u"6"_s, u"3"_s, u"8"_s, u"9"_s, u"11"_s,
                                 u"7"_s, u"10"_s}));
    // Enter moves on the same way.
    QTest::mouseClick(field(9), Qt::LeftButton);
    QTest::keyClick(field(9), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), field(11));
}

void TestCheckScreen::tidiedTextCountsAsAChange()
{
    cMain *main = start();
    QVERIFY(main);
    clickAndType(field(2), u"  hans_peter  "_s);
    // Idle seconds pass before the staff move on.
    for (int tick = 0; tick < 5; ++tick)
        main->Timer1_Timer();
    QCOMPARE(main->T1helper, 5);
    QStringList written;
    QList<int> idleAtChange;
    QString messageAtChange;
    connect(field(2), &QLineEdit::textChanged, main, [&](const QString &text) {
        written.append(text);
        idleAtChange.append(main->T1helper);
        messageAtChange = meldung();
    });
    QTest::keyClick(field(2), Qt::Key_Tab);
    QCOMPARE(field(2)->text(), u"Hans Peter"_s);
    QCOMPARE(written.value(written.size() - 1), u"Hans Peter"_s);
    QCOMPARE(idleAtChange.value(idleAtChange.size() - 1), 0);
    QCOMPARE(messageAtChange, TypedHint);
}

void TestCheckScreen::newGuestButtonSaysWhatTheHintNames()
{
    cMain *main = start();
    QVERIFY(main);
    auto *button = control<QPushButton>(u"GastNew"_s);
    QCOMPARE(button->text(), u"Gast erfassen / Manuelle Prüfung"_s);
    clickAndType(field(1), u"Berg"_s);
    // The hint points to that button by its words.
    QCOMPARE(meldung(), TypedHint);
    QVERIFY(button->text().contains(u"Gast erfassen"_s));
}

void TestCheckScreen::padButtonStandsBesideTheSearchField()
{
    cMain *main = start();
    QVERIFY(main);
    QTest::mouseClick(suchfeld(), Qt::LeftButton);
    auto *pad = control<QPushButton>(u"cUni2"_s);
    auto *searchButton = control<QPushButton>(u"suchen"_s);
    QVERIFY(pad->isVisibleTo(main));
    const QRect field = suchfeld()->geometry();
    const QRect button = pad->geometry();
    QVERIFY2(button.left() > field.right() && button.right() < searchButton->x(),
             "between the search field and the search button");
    QVERIFY(qAbs(button.center().y() - field.center().y()) <= 2);
    // Clicked, the pad opens and its letters go into the search field.
    QTest::mouseClick(pad, Qt::LeftButton);
    auto *letters = main->findChild<QWidget *>(u"uniZ"_s);
    QVERIFY(letters && letters->isVisible());
    QTest::mouseClick(letters->findChild<QPushButton *>(u"ZeichenU_2"_s), Qt::LeftButton);
    QCOMPARE(suchfeld()->text().size(), 1);
    // The pad never takes the focus: Escape in the search field puts it away, the letter stays.
    QTest::mouseClick(suchfeld(), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), suchfeld());
    QTest::keyClick(suchfeld(), Qt::Key_Escape);
    QVERIFY(!letters->isVisible());
    QCOMPARE(suchfeld()->text().size(), 1);
}

void TestCheckScreen::escapeAnywhereInTheWindowClosesThePad_data()
{
    QTest::addColumn<QString>("focus"); // where the keyboard is when Escape comes
    QTest::newRow("the pad's button just clicked") << u"cUni2"_s;
    QTest::newRow("the new-guest button") << u"GastNew"_s;
    QTest::newRow("no control") << QString();
}

void TestCheckScreen::escapeAnywhereInTheWindowClosesThePad()
{
    QFETCH(QString, focus);
    cMain *main = start();
    QVERIFY(main);
    QTest::mouseClick(suchfeld(), Qt::LeftButton);
    auto *padButton = control<QPushButton>(u"cUni2"_s);
    QVERIFY(padButton->isVisible());
    QTest::mouseClick(padButton, Qt::LeftButton);
    auto *pad = main->findChild<QWidget *>(u"uniZ"_s);
    QVERIFY(pad && pad->isVisible());
    QTest::mouseClick(pad->findChild<QPushButton *>(u"ZeichenU_2"_s), Qt::LeftButton);
    const QString typed = suchfeld()->text();
    QCOMPARE(typed.size(), 1);
    QCOMPARE(QApplication::focusWidget(), padButton); // the click took the keyboard there
    if (focus == u"GastNew"_s) {
        // Tab on its way passes the record fields, whose focus puts the pad away by itself.
        control<QPushButton>(focus)->setFocus(Qt::TabFocusReason);
    } else if (focus.isEmpty()) {
        padButton->clearFocus();
    }
    QCOMPARE(QApplication::focusWidget(), focus.isEmpty() ? nullptr : control<QWidget>(focus));
    QVERIFY(pad->isVisible());
    // The key goes to the window, which hands it to whatever has the keyboard.
    QTest::keyClick(main->windowHandle(), Qt::Key_Escape);
    QVERIFY(!pad->isVisible());
    // Nothing else went: the window, the letter.
    QVERIFY(main->isVisible());
    QCOMPARE(suchfeld()->text(), typed);
}

void TestCheckScreen::refusalShowsItsOwnPicture()
{
    cMain *main = start();
    QVERIFY(main);
    search(u"Nowak Piotr"_s); // a general house ban
    QTest::mouseClick(control<QPushButton>(u"CheckIt"_s), Qt::LeftButton);
    auto *no = control<QLabel>(u"PicNo"_s);
    QVERIFY(no->isVisibleTo(main));
    QVERIFY(!control<QLabel>(u"PicOK"_s)->isVisibleTo(main));
    // On the red screen the cross is drawn on a light plate of its own: its picture holds the
    // red of the cross and a light colour far from the red around it.
    const QImage seen = main->grab(no->geometry()).toImage();
    int light = 0, red = 0;
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            const QColor c = seen.pixelColor(x, y);
            if (c.lightness() > 200)
                ++light;
            else if (c.red() > 150 && c.green() < 100)
                ++red;
        }
    }
    QVERIFY2(light > seen.width() * seen.height() / 3, "plate");
    QVERIFY2(red > 20, "cross");

    // The line above the search field stays readable on the red screen: its text stands on a
    // light plate, not on the red.
    auto *searchLine = control<QLabel>(u"Label24"_s);
    QVERIFY(!searchLine->text().isEmpty());
    const QImage line = main->grab(searchLine->geometry()).toImage();
    QVERIFY(line.pixelColor(1, line.height() / 2).lightness() > 200);
}

void TestCheckScreen::doorFaultIsReadableOnTheEntrancePanel()
{
    // The demo's entrance 1 has its relay box at 127.0.0.11; its port here is one that was just
    // free there, so nothing listens, whatever else runs on this machine.
    int closedPort = 0;
    {
        const testsupport::LoopbackServer probe("127.0.0.11"_ba);
        QVERIFY(probe.isListening());
        closedPort = probe.port();
    }
    QVERIFY(m_root->copySourceFolder(u"demo"_s));
    QByteArray branch = m_root->readFile(u"data/10001c.ini"_s);
    QVERIFY(branch.contains("RP=8085"));
    branch.replace("RP=8085", "RP=" + QByteArray::number(closedPort));
    m_root->writeFile(u"data/10001c.ini"_s, branch);
    makeStart()->Form_Load();
    cMain *main = cMain::instance();
    QVERIFY(main);
    activate(main);
    auto *door = control<QPushButton>(u"PicZu1"_s);
    QVERIFY(door->isVisibleTo(main));
    QTest::mouseClick(door, Qt::LeftButton);
    auto *status = control<QLabel>(u"InputMtxt"_s);
    QTRY_COMPARE(status->text(), u"Tür/Gate 1 Fehler !"_s);
    QVERIFY(status->isVisibleTo(main));
    QVERIFY(main->rect().contains(status->geometry()));
    QVERIFY(status->width() >= status->fontMetrics().horizontalAdvance(status->text()));
    // It stands on the entrance panel's side, under the panel, clear of the doors.
    auto *panel = control<QLabel>(u"Label37"_s);
    QVERIFY(status->x() >= panel->x() && status->geometry().right() <= panel->geometry().right());
    QVERIFY(status->y() > panel->geometry().bottom());
    QVERIFY(!status->geometry().intersects(door->geometry()));
}

void TestCheckScreen::doorPulseLeavesTheKeysWhereStaffType_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("typedInto"); // where the keys are afterwards
    QTest::newRow("click on the door, search field focused") << u"click"_s << u"suchfeld"_s;
    QTest::newRow("click on the door, record field focused") << u"field"_s << u"datarecord1"_s;
    QTest::newRow("Tab to the door, Space") << u"keyboard"_s << u"suchfeld"_s;
}

void TestCheckScreen::doorPulseLeavesTheKeysWhereStaffType()
{
    QFETCH(QString, how);
    QFETCH(QString, typedInto);
    // The demo's entrances 1 and 2 have their relay boxes at 127.0.0.11 and 127.0.0.12, both
    // on the station's one relay port.
    testsupport::LoopbackServer door1("127.0.0.11"_ba);
    QVERIFY(door1.isListening());
    testsupport::LoopbackServer door2("127.0.0.12"_ba, quint16(door1.port()));
    if (!door2.isListening())
        QSKIP("no second loopback address on the same port");
    door1.setReply("/outputaccess0"_ba, "OK"_ba);
    door2.setReply("/outputaccess0"_ba, "OK"_ba);
    const auto switchedOn = [](const testsupport::LoopbackServer &box) {
        int on = 0;
        for (const testsupport::RecordedRequest &r : box.requestsTo("/outputaccess0"_ba))
            on += r.query.contains("State=ON") ? 1 : 0;
        return on;
    };
    QVERIFY(m_root->copySourceFolder(u"demo"_s));
    QByteArray branch = m_root->readFile(u"data/10001c.ini"_s);
    branch.replace("RP=8085", "RP=" + QByteArray::number(door1.port()));
    m_root->writeFile(u"data/10001c.ini"_s, branch);
    makeStart()->Form_Load();
    cMain *main = cMain::instance();
    QVERIFY(main);
    activate(main);
    main->findChild<QTimer *>(u"TimerInputs"_s)->stop(); // the boxes report no door contact here
    auto *open1 = control<QPushButton>(u"PicZu1"_s);
    QVERIFY(open1->isVisibleTo(main));
    QVERIFY(control<QPushButton>(u"PicZu2"_s)->isVisibleTo(main));
    auto *target = control<QLineEdit>(typedInto);

    if (how == u"field"_s)
        QTest::mouseClick(field(1), Qt::LeftButton);
    else
        QTest::mouseClick(suchfeld(), Qt::LeftButton);
    if (how == u"keyboard"_s) {
        for (int n = 0; n < 80 && QApplication::focusWidget() != open1; ++n)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), open1);
        QTest::keyClick(open1, Qt::Key_Space);
    } else {
        QTest::mouseClick(open1, Qt::LeftButton);
    }
    QVERIFY(control<QPushButton>(u"PicAuf1"_s)->isVisibleTo(main));
    QCOMPARE(switchedOn(door1), 1);
    QCOMPARE(QApplication::focusWidget(), target);

    // Letters typed at once land where the staff type; Space and Enter open no other door.
    apptest::typeText(QApplication::focusWidget(), u"Nowak"_s);
    QVERIFY2(target->text().endsWith(u"Nowak"_s), qPrintable(target->text()));
    const auto onADoor = [] {
        const QWidget *focused = QApplication::focusWidget();
        return focused && (focused->objectName().startsWith(u"PicZu"_s) ||
                           focused->objectName().startsWith(u"PicAuf"_s));
    };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!onADoor());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QCOMPARE(switchedOn(door2), 0);
    // The pulse ends: door 1 shows shut again, and the keys still open no door.
    QTRY_VERIFY_WITH_TIMEOUT(open1->isVisibleTo(main), 15000);
    QVERIFY(!onADoor());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(switchedOn(door1), 1);
    QCOMPARE(switchedOn(door2), 0);
}

void TestCheckScreen::openStoredGuestForChange(OpenedGuest &opened)
{
    QByteArray &guest = opened.guest;
    cMain *&main = opened.main;
    admission::GastControl *&edit = opened.edit;
    m_root->writeFile(u"cl.ini"_s, "[start]\r\nFL=10001\r\n[station]\r\nverz=kunde1\r\n"
                                   "[flicstoload]\r\n0=x---A---y\r\n"_ba);
    guest = testsupport::storedGuestLine(u"Alpha"_s, u"Anna"_s, u"01.01.1980"_s, stationId()) +
            "\r\n"_ba;
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    m_server->setReply("/tarvelo/DATA/kunde1/data/A.ini"_ba, guest);
    m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba, "[settings],wait=0,[clients],DC=1"_ba);
    m_server->setReply("/tarvelo/DATA/kunde1/timestamp/A.ini"_ba, "12.12.2030 10:00:00"_ba);
    m_server->setReply("/tarvelo/DATA/addclientF.cgi"_ba, "OK"_ba);
    m_server->setReply("/tarvelo/DATA/delclientF.cgi"_ba, "ok"_ba);
    m_server->setReply("/tarvelo/DATA/timestampF.cgi"_ba, "OK"_ba);
    main = signIn();
    QVERIFY(main);
    activate(main);
    apptest::setting<QCheckBox>(main, u"DC"_s)->setChecked(true);
    // The edit window asks for a document control; the guest's data are changed there.
    search(u"Alpha"_s);
    edit = main->findChild<admission::GastControl *>();
    QVERIFY(edit && edit->isVisible());
    QApplication::setActiveWindow(edit); // the staff's first click into it
    QTest::mouseClick(edit->Dokument, Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(edit->SaveDatensatz->isVisible());
}

void TestCheckScreen::reloadMessageGoesAfterAChangeIsSaved()
{
    // Online: the guest's file is reloaded after every stored record, and the change is stored
    // as a delete and a new record.
    OpenedGuest opened;
    openStoredGuestForChange(opened);
    if (QTest::currentTestFailed())
        return;
    cMain *main = opened.main;
    admission::GastControl *edit = opened.edit;
    QStringList seen;
    connect(&main->notices(), &StationNotices::changed, this,
            [&] { seen.append(control<QLabel>(u"meldung2"_s)->text()); });
    QTest::mouseClick(edit->SaveDatensatz, Qt::LeftButton);
    QTRY_VERIFY(!m_server->requestsTo("/tarvelo/DATA/addclientF.cgi"_ba).isEmpty());
    QVERIFY2(seen.join(u'|').contains(u"Moment bitte. Neueste Daten werden geladen."_s),
             qPrintable(seen.join(u'|')));
    QTRY_COMPARE(control<QLabel>(u"meldung2"_s)->text(), QString());
}

// A corrected street too long for the record coding: the change is refused with a message
// naming the field, nothing is deleted or stored on the server, and the correction stays.
void TestCheckScreen::streetTooLongForTheCodingIsRefused()
{
    OpenedGuest opened;
    openStoredGuestForChange(opened);
    if (QTest::currentTestFailed())
        return;
    admission::GastControl *edit = opened.edit;
    QLineEdit *street = edit->datarecord[9];
    QTest::mouseClick(street, Qt::LeftButton);
    QTest::keyClick(street, Qt::Key_A, Qt::ControlModifier);
    // The field writes every word with a capital, as typed here.
    const QString tooLong = u"Am Oberen Muehlenweg Hinter Dem Alten Bahnhof Bei Der Kirche "
                            u"Gegenueber Rathaus-Ostsee"_s;
    apptest::typeText(street, tooLong);
    QCOMPARE(street->text(), tooLong);
    m_server->clearRequests();
    QTest::mouseClick(edit->SaveDatensatz, Qt::LeftButton);
    QTRY_VERIFY2(edit->meldung->text().startsWith(u"Strasse zu lang"_s),
                 qPrintable(edit->meldung->text()));
    QVERIFY(edit->isVisible());
    QCOMPARE(street->text(), tooLong);
    QVERIFY(m_server->requestsTo("/tarvelo/DATA/addclientF.cgi"_ba).isEmpty());
    QVERIFY(m_server->requestsTo("/tarvelo/DATA/delclientF.cgi"_ba).isEmpty());
    QCOMPARE(m_root->readFile(u"data/A.ini"_s), opened.guest);
}

void TestCheckScreen::thumbnailOpensTheSnapshotWindow_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("picture");
    QTest::newRow("a snapshot") << u"c:\\snapshot\\2026121212snap.jpg"_s << true;
    QTest::newRow("an empty box") << QString() << false;
    QTest::newRow("a file that is gone") << u"c:\\snapshot\\gone.jpg"_s << false;
}

void TestCheckScreen::thumbnailOpensTheSnapshotWindow()
{
    QFETCH(QString, path);
    QFETCH(bool, picture);
    cMain *main = start();
    QVERIFY(main);
    QImage shot(640, 480, QImage::Format_RGB32);
    shot.fill(Qt::darkCyan);
    QDir().mkpath(m_root->root() + u"/snapshot"_s);
    QVERIFY(shot.save(m_root->root() + u"/snapshot/2026121212snap.jpg"_s, "JPG"));
    apptest::control<QLabel>(main, u"lp"_s + QString::number(2))->setText(path);
    auto *thumbnail = control<QLabel>(u"Pic2"_s);
    thumbnail->show();
    QTest::mouseClick(thumbnail, Qt::LeftButton);
    auto *window = main->findChild<devices::Snapshot_Anzeige *>();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->windowTitle(), u"TARVELO Snapshot Anzeige"_s);
    QCOMPARE(!window->Picture1->pixmap().isNull(), picture);
    if (picture) {
        QCOMPARE(window->Picture1->pixmap().size(), QSize(640, 480));
        QCOMPARE(window->Label1->text(), path);
    }
    QVERIFY(!window->isModal());
    QTest::mouseClick(window->setend, Qt::LeftButton);
    QVERIFY(!window->isVisible());
    // Opened again, Escape closes it as its button does.
    QTest::mouseClick(thumbnail, Qt::LeftButton);
    QVERIFY(window->isVisible());
    QApplication::setActiveWindow(window); // the staff's click into it
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(!window->isVisible());
}

void TestCheckScreen::viewerDownloadButton_data()
{
    QTest::addColumn<bool>("browserStarts");
    QTest::newRow("browser starts") << true;
    QTest::newRow("no browser") << false;
}

void TestCheckScreen::viewerDownloadButton()
{
    QFETCH(bool, browserStarts);
    cMain *main = start();
    QVERIFY(main);
    m_starter.succeed = browserStarts;
    QTest::mouseDClick(control<QLabel>(u"versinfo"_s), Qt::LeftButton);
    auto *button = control<QPushButton>(u"Command5"_s);
#ifndef Q_OS_WIN
    // The viewer component exists only for Windows: the button is hidden and, pressed anyway,
    // starts nothing and says nothing.
    QVERIFY(!button->isVisibleTo(main));
    QCOMPARE(button->text(), u"Download ActiveX"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(m_starter.started.isEmpty());
    QVERIFY(m_boxes.shown.isEmpty());
    return;
#endif
    QVERIFY(button->isVisibleTo(main));
    QCOMPARE(button->text(), u"Download ActiveX"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_starter.started.size(), 1);
    const QString address =
        QString::fromLatin1(m_server->baseUrl()) + u"/tarvelo/Optivane_ActiveX.exe"_s;
    QVERIFY(m_starter.started.first().program.endsWith(u"iexplore.exe"_s, Qt::CaseInsensitive));
    QCOMPARE(m_starter.started.first().arguments, QStringList{address});
    if (browserStarts) {
        QVERIFY(m_boxes.shown.isEmpty());
    } else {
        QCOMPARE(m_boxes.shown.size(), 1);
        QCOMPARE(m_boxes.shown.first().text, u"Bitte Komponente von "_s + address +
                                                 u" installieren und Programm neu starten."_s);
    }
}

// The smallest screen the station runs on.
int main(int argc, char **argv)
{
    return apptest::runOnStationScreen<TestCheckScreen>(argc, argv, "1024x768");
}
#include "tst_checkscreen.moc"
