// Every window of the station on a screen of 1024 x 768 and of 1280 x 1024: each lies wholly on
// the screen, and every control shown in it lies inside it, uncut and readable. The test runs
// itself once per screen size on the offscreen platform with that screen.
#include "admission/GastControl.h"
#include "admission/GastNeu.h"
#include "admission/uniZ.h"
#include "app/SettingsPage.h"
#include "app/cMain.h"
#include "devices/Snapshot_Anzeige.h"
#include "devices/WebcamWindows.h"
#include "exclusion/OASISWeb.h"
#include "tests/app/StationFixture.h"
#include "tests/app/StationScreenMain.h"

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
#include <QTabBar>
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

int main(int argc, char **argv)
{
    return apptest::runOnEachStationScreen<TestScreenFit>(argc, argv);
}

#include "tst_screenfit.moc"
