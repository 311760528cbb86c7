// Every window of the station on a screen of 1024 x 768 and of 1280 x 1024: each lies wholly on
// the screen, and every control shown in it lies inside it, uncut and readable. The test runs
// itself once per screen size on the offscreen platform with that screen.
#include "admission/GastControl.h"
#include "admission/GastNeu.h"
#include "admission/uniZ.h"
#include "app/Mobile.h"
#include "app/NoticeBox.h"
#include "app/SettingsPage.h"
#include "app/StationNotices.h"
#include "app/cMain.h"
#include "app/start.h"
#include "devices/Snapshot_Anzeige.h"
#include "devices/WebcamWindows.h"
#include "exclusion/OASISWeb.h"
#include "tests/app/StationFixture.h"
#include "tests/app/StationScreenMain.h"
#include "tests/support/LoopbackServer.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTextLayout>
#include <QTabWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Controls of composite widgets and the contents of scrolled areas are placed by their owner
// (and reached by scrolling); the owner itself is checked.
bool placedByOwner(const QWidget *control, const QWidget *window)
{
    for (const QWidget *up = control->parentWidget(); up && up != window; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(up) || qobject_cast<const QComboBox *>(up) ||
            qobject_cast<const QAbstractSpinBox *>(up) || qobject_cast<const QLineEdit *>(up) ||
            up->inherits("QWebEngineView"))
            return true;
    }
    return false;
}

QString describe(const QWidget *w)
{
    QString text;
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        text = button->text();
    else if (auto *label = qobject_cast<const QLabel *>(w))
        text = label->text();
    return u"%1 %2 \"%3\" at %4,%5 %6x%7"_s
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text.left(40))
        .arg(w->x())
        .arg(w->y())
        .arg(w->width())
        .arg(w->height());
}

// Empty when the text of `w` fits into it; else what is cut.
QString cutText(const QWidget *w)
{
    if (auto *button = qobject_cast<const QPushButton *>(w)) {
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 8;
        if (!button->text().isEmpty() && button->width() < needed)
            return u"button text needs %1 px"_s.arg(needed);
    } else if (auto *box = qobject_cast<const QCheckBox *>(w)) {
        if (box->width() < box->sizeHint().width())
            return u"check box needs %1 px"_s.arg(box->sizeHint().width());
    } else if (auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
            return {};
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height() + 2)
                return u"wrapped text needs %1 px height"_s.arg(needed);
        } else {
            const QRect text = label->fontMetrics().boundingRect(
                label->contentsRect(), int(label->alignment()), label->text());
            if (text.width() > label->contentsRect().width() + 1 ||
                text.height() > label->height() + 2)
                return u"text needs %1x%2 px"_s.arg(text.width()).arg(text.height());
        }
    }
    return {};
}

// Empty when every line of the notice box `box` lies within its width and its height shows all
// of them (scrolled into view where the box scrolls); else what is cut.
QString noticeBoxCut(const QLabel *box, const QScrollArea *scroller)
{
    QString text = box->text();
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, box->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const int width = box->contentsRect().width();
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (line.naturalTextWidth() > width + 0.5)
            return u"a line needs %1 px of %2"_s.arg(line.naturalTextWidth()).arg(width);
        height += line.height();
    }
    layout.endLayout();
    if (box->contentsRect().height() + 1 < height)
        return u"the text needs %1 px height of %2"_s.arg(height).arg(box->contentsRect().height());
    if (scroller && box->height() > scroller->viewport()->height() &&
        !scroller->verticalScrollBar()->isVisible())
        return u"the box shows %1 px of %2 and does not scroll"_s.arg(
            scroller->viewport()->height(), box->height());
    return {};
}

// Empty when the box shows the newest of `lines` whole, in their order, and counts the others on
// its last line; else what is missing. `count` gets the number of notices shown.
QString noticesMissing(const QLabel *box, const QStringList &lines, qsizetype *count)
{
    QString text = box->text();
    text.remove(QChar(0x200B)); // the break chances of long words
    QStringList shown = text.split(u'\n');
    if (shown.last() == moreNoticesLine(lines.size() - shown.size() + 1))
        shown.removeLast();
    else if (shown.size() != lines.size())
        return u"without the line \"%1\""_s.arg(moreNoticesLine(lines.size() - shown.size()));
    *count = shown.size();
    if (shown.isEmpty())
        return u"no notice shown"_s;
    if (shown != lines.mid(0, shown.size()))
        return u"shows \"%1\""_s.arg(shown.join(u" | "_s));
    return {};
}

} // namespace

class TestScreenFit : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void mainWindowFillsTheScreen();
    void everyControlOfTheCheckScreen();
    void settingsPageOverTheCheckScreen();
    void entryWindowsAndPad();
    void pictureWindows();
    void exclusionQueryWindow();
    void noticesReadableWhole_data();
    void noticesReadableWhole();

private:
    cMain *start();
    void clickAndType(QWidget *box, const QString &text);
    void search(cMain *main, const QString &text);
    // The window's frame lies on the screen; each visible control inside the window, uncut.
    // `covered`: controls that another one covers by design.
    void verifyWindow(QWidget *window, const QStringList &covered = {});
};

void TestScreenFit::init()
{
    setUpStation();
}

void TestScreenFit::cleanup()
{
    tearDownStation();
}

cMain *TestScreenFit::start()
{
    cMain *main = startDemo();
    if (main)
        activate(main);
    return main;
}

void TestScreenFit::clickAndType(QWidget *box, const QString &text)
{
    QTest::mouseClick(box, Qt::LeftButton);
    apptest::typeText(box, text);
}

void TestScreenFit::search(cMain *main, const QString &text)
{
    auto *suchfeld = main->findChild<QLineEdit *>(u"suchfeld"_s);
    clickAndType(suchfeld, text);
    QTest::keyClick(suchfeld, Qt::Key_Return);
}

void TestScreenFit::verifyWindow(QWidget *window, const QStringList &covered)
{
    QVERIFY(window);
    QVERIFY2(window->isVisible(), qPrintable(window->objectName()));
    const QRect screen = window->screen()->geometry();
    QVERIFY2(screen.contains(window->frameGeometry()),
             qPrintable(u"%1 at %2,%3 %4x%5 leaves the screen %6x%7"_s.arg(window->objectName())
                            .arg(window->frameGeometry().x())
                            .arg(window->frameGeometry().y())
                            .arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height())
                            .arg(screen.width())
                            .arg(screen.height())));
    QStringList faults;
    const auto controls = window->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        if (control->isWindow() || !control->isVisibleTo(window) ||
            placedByOwner(control, window) || covered.contains(control->objectName()))
            continue;
        const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
        if (control->width() < 4 || control->height() < 4)
            faults.append(describe(control) + u": too small to see"_s);
        else if (!window->rect().contains(inWindow))
            faults.append(describe(control) + u": outside the window"_s);
        else if (const QString cut = cutText(control); !cut.isEmpty())
            faults.append(describe(control) + u": "_s + cut);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(window->objectName() + u": "_s + faults.join(u"; "_s)));
}

void TestScreenFit::mainWindowFillsTheScreen()
{
    cMain *main = start();
    QVERIFY(main);
    QCOMPARE(main->frameGeometry(), main->screen()->availableGeometry());
    verifyWindow(main);
}

void TestScreenFit::everyControlOfTheCheckScreen()
{
    cMain *main = start();
    QVERIFY(main);
    // A refused guest: the red verdict screen with its texts.
    search(main, u"Nowak Piotr"_s);
    QTest::mouseClick(main->findChild<QPushButton *>(u"CheckIt"_s), Qt::LeftButton);
    verifyWindow(main);

    // Everything the check screen can show at once, where it shows it.
    const QStringList neverShown = {u"flic"_s,   u"flicsanz"_s, u"pwd"_s,     u"lvDatabaseList"_s,
                                    u"FPpic"_s,  u"Picture1"_s, u"lastpic"_s, u"cUni"_s,
                                    u"TextOK"_s, u"lastfive"_s, u"Mani1"_s,   u"setuppic"_s,
                                    u"Label27"_s}; // Label27 only places the query window
    auto *InputMtxt = main->findChild<QLabel *>(u"InputMtxt"_s);
    InputMtxt->setText(u"Klingel an Einlass 5"_s);
    QList<QWidget *> shown;
    for (QWidget *control : main->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QString name = control->objectName();
        if (neverShown.contains(name) || name.startsWith(u"PicAuf"_s) || name.startsWith(u"lp"_s) ||
            (name.startsWith(u"datarecord"_s) &&
             QList<int>{0, 12, 13, 14, 15}.contains(name.mid(10).toInt())))
            continue;
        if (auto *picture = qobject_cast<QLabel *>(control);
            picture && (name.startsWith(u"Pic"_s) || name == u"LiveX1"_s || name == u"GBild"_s)) {
            QImage grey(320, 240, QImage::Format_RGB32);
            grey.fill(Qt::gray);
            picture->setPixmap(QPixmap::fromImage(grey));
        }
        control->show();
        shown.append(control);
    }
    verifyWindow(main);

    // No two controls cover each other; the frame's backgrounds lie under all of them.
    const QStringList backgrounds = {u"backg"_s, u"Label26"_s, u"slideR"_s, u"Label37"_s};
    for (int a = 0; a < shown.size(); ++a) {
        for (int b = a + 1; b < shown.size(); ++b) {
            const QWidget *one = shown[a];
            const QWidget *other = shown[b];
            if (backgrounds.contains(one->objectName()) ||
                backgrounds.contains(other->objectName()))
                continue;
            QVERIFY2(!one->geometry().intersects(other->geometry()),
                     qPrintable(describe(one) + u" covers "_s + describe(other)));
        }
    }
}

void TestScreenFit::settingsPageOverTheCheckScreen()
{
    cMain *main = start();
    QVERIFY(main);
    search(main, u"straße"_s); // the hit list comes to the front
    QTest::mouseDClick(main->findChild<QLabel *>(u"versinfo"_s), Qt::LeftButton);
    auto *page = main->findChild<SettingsPage *>();
    QVERIFY(page && page->isVisible());
    verifyWindow(main);
    // Nothing of the check screen is drawn over the page.
    const QObjectList stack = main->children();
    const qsizetype pageAt = stack.indexOf(page);
    for (qsizetype i = pageAt + 1; i < stack.size(); ++i) {
        auto *above = qobject_cast<QWidget *>(stack[i]);
        if (above && above->isVisible() && !above->isWindow())
            QVERIFY2(!above->geometry().intersects(page->geometry()),
                     qPrintable(describe(above) + u" lies over the settings page"_s));
    }
    // Every tab as the technician clicks it: each control of the tab inside the tab, uncut and
    // without scrolling; save and close in view beside every tab.
    QVERIFY(page->findChildren<QScrollArea *>().isEmpty());
    QTabBar *bar = page->tabs->tabBar();
    QVERIFY(page->rect().contains(QRect(bar->mapTo(page, QPoint(0, 0)), bar->size())));
    for (int t = 0; t < page->tabs->count(); ++t) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(t).center());
        QTRY_COMPARE(page->tabs->currentIndex(), t);
        QWidget *tab = page->tabs->widget(t);
        verifyWindow(main);
        QStringList faults;
        for (QWidget *control : tab->findChildren<QWidget *>()) {
            if (!control->isVisibleTo(tab) || placedByOwner(control, tab))
                continue;
            const QRect inTab(control->mapTo(tab, QPoint(0, 0)), control->size());
            if (!tab->rect().contains(inTab))
                faults.append(describe(control) + u": outside the tab"_s);
            // Nothing squeezed below what it needs to show its text.
            else if (control->height() < control->minimumSizeHint().height())
                faults.append(describe(control) + u": squeezed"_s);
        }
        QVERIFY2(faults.isEmpty(),
                 qPrintable(page->tabs->tabText(t) + u": "_s + faults.join(u"; "_s)));
        for (QPushButton *button : {page->overwsave, page->setend, page->Command1, page->ende}) {
            QVERIFY2(button->isVisible(), qPrintable(button->objectName()));
            const QRect onPage(button->mapTo(page, QPoint(0, 0)), button->size());
            QVERIFY2(page->rect().contains(onPage), qPrintable(describe(button)));
        }
    }
}

void TestScreenFit::entryWindowsAndPad()
{
    cMain *main = start();
    QVERIFY(main);
    QTest::mouseClick(main->findChild<QLineEdit *>(u"suchfeld"_s), Qt::LeftButton);
    QTest::mouseClick(main->findChild<QPushButton *>(u"cUni2"_s), Qt::LeftButton);
    verifyWindow(main->findChild<admission::uniZ *>());

    QTest::mouseClick(main->findChild<QPushButton *>(u"GastNew"_s), Qt::LeftButton);
    auto *newGuest = main->findChild<admission::GastNeu *>();
    verifyWindow(newGuest);
    newGuest->close();

    apptest::setting<QCheckBox>(main, u"DC"_s)->setChecked(true);
    search(main, u"Schäfer"_s); // a driving licence: the edit window asks for a control
    verifyWindow(main->findChild<admission::GastControl *>());
}

void TestScreenFit::pictureWindows()
{
    cMain *main = start();
    QVERIFY(main);
    apptest::setting<QCheckBox>(main, u"Gpic"_s)->setChecked(true);
    // A webcam set to a picture larger than any screen of the station.
    m_root->writeFile(u"wc.ini"_s, "[Format]\r\nw=1600\r\nh=1200\r\n"_ba);
    search(main, u"Nowak"_s);
    QTest::mouseClick(main->findChild<QPushButton *>(u"makepic"_s), Qt::LeftButton);
    auto *capture = main->findChild<devices::WebcamCapture *>();
    verifyWindow(capture);
    capture->close();
    // The photo taken, shown for saving.
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(Qt::darkYellow);
    devices::WebcamPicture taken(photo, {u"NoPi03.05.1979"_s, u"Nowak"_s, u"Piotr"_s, {}}, main);
    taken.show();
    verifyWindow(&taken);
    taken.close();

    // A snapshot larger than any screen of the station.
    QImage big(2048, 1536, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    QVERIFY(big.save(m_root->root() + u"/snapshot.jpg"_s, "JPG"));
    apptest::control<QLabel>(main, u"lp"_s + QString::number(0))->setText(u"c:\\snapshot.jpg"_s);
    apptest::control<QLabel>(main, u"Pic"_s + QString::number(0))->show();
    QTest::mouseClick(apptest::control<QLabel>(main, u"Pic"_s + QString::number(0)),
                      Qt::LeftButton);
    verifyWindow(main->findChild<devices::Snapshot_Anzeige *>());
}

void TestScreenFit::exclusionQueryWindow()
{
    cMain *main = start();
    QVERIFY(main);
    OASISWeb *query = OASISWeb::instance();
    query->setPlacement(main, apptest::control<QLabel>(main, u"meldung"_s));
    const QString site = QString::fromLatin1(m_server->baseUrl()) + u"/oasis/"_s;
    query->setSettingsProvider([site] {
        exclusion::QuerySettings settings;
        settings.site = site;
        settings.user = u"halle"_s;
        settings.password = u"geheim"_s;
        settings.testMode = true;
        return settings;
    });
    query->setGuestProvider([] {
        return exclusion::Guest{u"Nowak"_s, u"Piotr"_s, u"03.05.1979"_s};
    });
    query->show();
    auto *large = query->findChild<QCheckBox *>(u"Check1"_s);
    large->setChecked(true); // the large view of the register's site
    query->Check1_Click();
    verifyWindow(query);
    large->setChecked(false);
    query->Check1_Click();
    // The small view shows the waiting picture over the browser that works behind it.
    verifyWindow(query, {u"WebBrowser1"_s});
    auto *waiting = query->findChild<QLabel *>(u"Picture1"_s);
    QCOMPARE(waiting->geometry(), query->rect());
}

void TestScreenFit::noticesReadableWhole_data()
{
    QTest::addColumn<bool>("touch");  // the touch terminal, else the counter
    QTest::addColumn<bool>("camera"); // the snapshot strip takes the foot of the left side
    QTest::addColumn<QStringList>("texts");
    const QStringList common = {
        u"Einstellungen des Servers unvollständig – bisherige Einstellungen verwendet (fehlt: "
        u"RIP, RP, R1S, G1, GS0). Zum Bestätigen anklicken."_s,
        u"logausgang.txt kann nicht gespeichert werden: Kein Speicherplatz mehr auf dem Gerät "
        u"(C:\\ProgramData\\Vantro\\tarvelo)"_s,
        u"Sperrregister: https://sperrregister.example.invalid/anmeldung/abfrage/"
        u"personensuche?mandant=halle-nord-eingang-2&sitzung=abgelaufen antwortet nicht"_s};
    QStringList many;
    for (int i = 1; i <= 14; ++i)
        many.append(u"Tür/Gate %1: Ausschalten beim Start nicht bestätigt (Verbindung "
                    u"abgelehnt)"_s.arg(i % 6));
    const QStringList huge = {u"Daten des Servers (gruppe_nord.ini) nicht verwendbar: "_s +
                              QStringList(40, u"Zeile unlesbar,"_s).join(u' ') +
                              u" Die lokalen Daten bleiben."_s};
    for (const bool touch : {false, true}) {
        const QString window = touch ? u"touch terminal: "_s : u"counter: "_s;
        for (const bool camera : {false, true}) {
            if (touch && camera)
                continue; // the terminal shows no snapshots
            const QString strip = camera ? u" above the snapshots"_s : QString();
            QTest::newRow(qPrintable(window + u"long notices"_s + strip))
                << touch << camera << common;
            QTest::newRow(qPrintable(window + u"more notices than room"_s + strip))
                << touch << camera << many;
            QTest::newRow(qPrintable(window + u"one notice longer than the box"_s + strip))
                << touch << camera << huge;
        }
    }
}

// Every notice shows whole at the screen's size, however long: wrapped to the box, never cut at
// its edge; what does not fit is counted and a click away, and one alone too long scrolls.
void TestScreenFit::noticesReadableWhole()
{
    QFETCH(bool, touch);
    QFETCH(bool, camera);
    QFETCH(QStringList, texts);
    QVERIFY(m_root->copySourceFolder(u"demo"_s));
    if (camera) {
        // A camera that is not there: the strip shows, and its own notice comes too.
        QByteArray branch = m_root->readFile(u"data/10001c.ini"_s);
        branch.replace("[settings]\r\n",
                       "[settings]\r\nCG=1\r\nCGIP=127.0.0.1\r\nCGCam=1\r\nCGP2=" +
                           QByteArray::number(testsupport::LoopbackServer::refusedPort()) + "\r\n");
        m_root->writeFile(u"data/10001c.ini"_s, branch);
    }
    ::start *s = makeStart();
    s->touchTerminal = touch;
    s->Form_Load();
    cMain *main = cMain::instance();
    QVERIFY(main);
    for (qsizetype i = 0; i < texts.size(); ++i)
        main->setNotice(u"test."_s + QString::number(i), texts.at(i), i % 2 == 0);
    const QStringList lines = main->notices().lines();
    QWidget *window = main;
    QLabel *box = nullptr;
    QScrollArea *scroller = nullptr;
    if (touch) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<Mobile *>(w))
                window = m;
        QVERIFY(window != main);
        box = static_cast<Mobile *>(window)->meldung2;
    } else {
        activate(main);
        box = main->findChild<QLabel *>(u"meldung2"_s);
        scroller = main->findChild<QScrollArea *>(u"meldung2Box"_s);
        QVERIFY(scroller && box->parentWidget() == scroller->viewport());
    }
    QVERIFY(box->isVisible());
    qsizetype shown = 0;
    const QString missing = noticesMissing(box, lines, &shown);
    QVERIFY2(missing.isEmpty(), qPrintable(missing + u" of "_s + lines.join(u" | "_s)));
    const QString cut = noticeBoxCut(box, scroller);
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
    verifyWindow(window);
    // The box lies in the window and over no other control shown.
    QWidget *frame = scroller ? static_cast<QWidget *>(scroller) : box;
    const QRect area(frame->mapTo(window, QPoint(0, 0)), frame->size());
    QVERIFY(window->rect().contains(area));
    const QStringList backgrounds = {u"backg"_s, u"Label26"_s, u"slideR"_s, u"Label37"_s};
    for (QWidget *other : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other == frame || !other->isVisible() || other->isWindow() ||
            backgrounds.contains(other->objectName()))
            continue;
        QVERIFY2(!other->geometry().intersects(area),
                 qPrintable(describe(other) + u" lies under the notices"_s));
    }
    if (camera)
        QVERIFY(main->findChild<QLabel *>(u"Pic0"_s)->isVisible());
    // Only the newest notice, too long for the room left, scrolls into view; otherwise nothing
    // scrolls.
    if (scroller) {
        const bool tooLong = box->height() > scroller->viewport()->height();
        QCOMPARE(scroller->verticalScrollBar()->isVisible(), tooLong);
        if (tooLong) {
            QCOMPARE(shown, 1);
            QCOMPARE(scroller->verticalScrollBar()->maximum(),
                     box->height() - scroller->viewport()->height());
        }
    }
    // Every notice is a click away, each whole.
    QTest::mouseClick(box, Qt::LeftButton);
    auto *list = main->findChild<QListWidget *>(u"NoticeListLines"_s);
    QVERIFY(list);
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(list->count(), lines.size());
    verifyWindow(list->window());
    for (int i = 0; i < list->count(); ++i)
        QCOMPARE(list->item(i)->text(), lines.at(i));
}

int main(int argc, char **argv)
{
    return apptest::runOnEachStationScreen<TestScreenFit>(argc, argv);
}

#include "tst_screenfit.moc"
