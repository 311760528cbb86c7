#include "admission/GastControl.h"
#include "app/SettingsPage.h"
#include "app/StationNotices.h"
#include "app/cMain.h"
#include "app/start.h"
#include "devices/WebcamWindows.h"
#include "tests/app/StationFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Heartbeat.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// The guest search of the check screen on the demo branch, typed as the staff type it.
class TestSearch : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void search_data();
    void search();
    void severalHitsThenChoose();
    void newSearchRightAfterManyHits();
    void lastVisitShownAfterACheck();
    void automaticCheckForTheTickedStation();
    void printFormsOfTheShownGuest();
    void documentControlOpensTheEditWindow();
    void guestPhotoShowsWholeInItsBox();
    void photoButtonOpensTheWebcamWindow();

private:
    void searchFor(const QString &text);
};

void TestSearch::init()
{
    setUpStation();
}

void TestSearch::cleanup()
{
    tearDownStation();
}

void TestSearch::searchFor(const QString &text)
{
    cMain *main = cMain::instance();
    activate(main);
    // The staff click into the field, which resets the screen and empties the prompt, then type.
    auto *field = main->findChild<QLineEdit *>(u"suchfeld"_s);
    QTest::mouseClick(field, Qt::LeftButton);
    apptest::typeText(field, text);
    QCOMPARE(field->text(), text);
    QTest::keyClick(field, Qt::Key_Return);
}

void TestSearch::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("message"); // beside it, the Stand of the offline station's data

    const QString found = u"Datensatz gefunden. Bitte vergleichen Sie die Daten mit dem "
                          u"Personalausweis und starten dann die Prüfung ?"_s;
    QTest::newRow("surname, any case") << u"MÜLLER"_s << u"Müller"_s
                                       << u"Der Gast hat als Wunsch / Vorliebe angegeben : "
                                          u"Kaffee schwarz"_s;
    QTest::newRow("two words in any order") << u"günther weiß"_s << u"Weiß"_s << found;
    // Ş and ş share one stored token; the name comes back as it was entered.
    QTest::newRow("letters the keyboard lacks") << u"şahin"_s << u"Şahin"_s
                                                << u"Der Gast hat als Wunsch / Vorliebe "
                                                   u"angegeben : Çay"_s;
    QTest::newRow("birth date") << u"03.05.1979"_s << u"Nowak"_s << found;
    QTest::newRow("nobody") << u"Zimmermann"_s << QString() << u"Kein Datensatz gefunden"_s;
    QTest::newRow("too short") << u"M"_s << QString() << u"Bitte mind. 2 Zeichen eingeben."_s;
}

void TestSearch::search()
{
    QFETCH(QString, text);
    QFETCH(QString, surname);
    QFETCH(QString, message);

    cMain *main = startDemo();
    QVERIFY(main);
    searchFor(text);
    // Whatever the search found, it found in the offline copy, whose Stand stands beside it.
    const bool searched = text.size() > 1;
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(),
             searched ? message + u" – "_s + offlineStand() : message);
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->styleSheet().contains(u"rgb(255,0,0)"_s),
             searched);
    QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(1))->text(),
             surname);
    QVERIFY(m_server->requests().isEmpty()); // offline: no fallback request
    if (surname.isEmpty())
        return;
    QVERIFY(apptest::control<QPushButton>(main, u"CheckIt"_s)->isVisibleTo(main));
    QVERIFY(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(1))->isReadOnly());
    QVERIFY(!main->IDCode.isEmpty());
    QVERIFY(apptest::control<QTimer>(main, u"Timer1"_s)->isActive());
    QCOMPARE(apptest::control<QLineEdit>(main, u"suchfeld"_s)->text(),
             u"Bitte Suchtext eingeben."_s);
}

void TestSearch::severalHitsThenChoose()
{
    cMain *main = startDemo();
    QVERIFY(main);
    searchFor(u"straße"_s);
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(),
             u"Es wurden 4 gespeicherte Spieler gefunden. Geben Sie weitere "
             u"Kriterien ein. – "_s +
                 offlineStand());
    QVERIFY(apptest::control<QListWidget>(main, u"Ergebnisse"_s)->isVisibleTo(main));
    QCOMPARE(apptest::control<QListWidget>(main, u"Ergebnisse"_s)->count(), 4);
    QListWidgetItem *weiss = apptest::control<QListWidget>(main, u"Ergebnisse"_s)
                                 ->findItems(u"Weiß"_s, Qt::MatchStartsWith)
                                 .value(0);
    QVERIFY(weiss);
    const QRect rect = apptest::control<QListWidget>(main, u"Ergebnisse"_s)->visualItemRect(weiss);
    QTest::mouseClick(apptest::control<QListWidget>(main, u"Ergebnisse"_s)->viewport(),
                      Qt::LeftButton, {}, rect.center());
    QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(1))->text(),
             u"Weiß"_s);
    QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(11))->text(),
             u"7a"_s);
    QVERIFY(!apptest::control<QListWidget>(main, u"Ergebnisse"_s)->isVisibleTo(main));
}

// Tens of thousands of hits, then a new search typed at once: the old list goes while the window
// answers, and the new list holds exactly the new hits, chosen by keyboard.
void TestSearch::newSearchRightAfterManyHits()
{
    constexpr int Many = 30000;
    QVERIFY(m_root->copySourceFolder(u"demo"_s));
    QByteArray guests = m_root->readFile(u"data/10001.ini"_s);
    for (int i = 0; i < Many; ++i)
        guests += testsupport::storedGuestLine(u"Adler"_s, u"Anna %1"_s.arg(i), u"01.02.1990"_s,
                                               stationId()) +
                  "\r\n"_ba;
    // Three of them share a birth date, the criterion typed next.
    const QStringList chosenFew = {u"Ida"_s, u"Otto"_s, u"Paul"_s};
    for (const QString &firstName : chosenFew)
        guests +=
            testsupport::storedGuestLine(u"Adler"_s, firstName, u"03.04.1985"_s, stationId()) +
            "\r\n"_ba;
    m_root->writeFile(u"data/10001.ini"_s, guests);
    makeStart()->Form_Load();
    cMain *main = cMain::instance();
    QVERIFY(main);
    auto *hits = apptest::control<QListWidget>(main, u"Ergebnisse"_s);

    searchFor(u"adler"_s);
    QTRY_COMPARE_WITH_TIMEOUT(hits->count(), Many + 3, 60000);

    // The search text waits for the next criterion, typed at once.
    auto *field = apptest::control<QLineEdit>(main, u"suchfeld"_s);
    QCOMPARE(QApplication::focusWidget(), field);
    testsupport::Heartbeat heartbeat;
    const int ticksBefore = heartbeat.ticks();
    apptest::typeText(field, u"03.04.1985"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(hits->isVisibleTo(main) && hits->count() == 3, 30000);
    // The window went on answering, and no old hit comes back after the new ones.
    QTRY_VERIFY(heartbeat.ticks() >= ticksBefore + 5);
    qInfo("longest pause of the window: %lld ms", heartbeat.takeLongestGap());
    QCOMPARE(hits->count(), 3);
    for (int row = 0; row < hits->count(); ++row)
        QVERIFY2(hits->item(row)->text().startsWith(u"Adler "_s) &&
                     hits->item(row)->text().contains(u"03.04.1985"_s),
                 qPrintable(hits->item(row)->text()));

    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), hits);
    QTest::keyClick(hits, Qt::Key_Down);
    QCOMPARE(hits->currentRow(), 1);
    const QString chosen = hits->currentItem()->text();
    QTest::keyClick(hits, Qt::Key_Enter);
    QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(1))->text(),
             u"Adler"_s);
    const QString firstName =
        apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(2))->text();
    QVERIFY(chosenFew.contains(firstName));
    QVERIFY2(chosen.contains(firstName), qPrintable(chosen));
    QVERIFY(!hits->isVisibleTo(main));
}

void TestSearch::lastVisitShownAfterACheck()
{
    cMain *main = startDemo();
    QVERIFY(main);
    searchFor(u"Nowak Piotr"_s);
    QTest::mouseClick(apptest::control<QPushButton>(main, u"CheckIt"_s), Qt::LeftButton);
    // Nowak has a general house ban: refused, and the refusal is his last visit.
    QCOMPARE(apptest::control<QLabel>(main, u"TextNO"_s)->text(),
             u"Der Gast hat ein generelles Hausverbot ! Einlass nicht gestatten !"_s);
    main->clearfields();
    searchFor(u"Nowak Piotr"_s);
    QVERIFY(apptest::control<QLabel>(main, u"Label24"_s)
                ->text()
                .startsWith(u"Letzter Besuch:   "_s + stationToday().toString(u"dd.MM.yyyy"_s)));
    QVERIFY(apptest::control<QLabel>(main, u"Label24"_s)->text().endsWith(u" Uhr"_s));
    // Refused again once the repeated-check block has passed: the red line stays readable on the
    // red screen, on its own light plate.
    main->last.clear();
    QTest::mouseClick(apptest::control<QPushButton>(main, u"CheckIt"_s), Qt::LeftButton);
    QVERIFY(apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main));
    auto *line = apptest::control<QLabel>(main, u"Label24"_s);
    QVERIFY(line->text().startsWith(u"Letzter Besuch:"_s));
    const QImage seen = main->grab(line->geometry()).toImage();
    int plate = 0, red = 0;
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            const QColor c = seen.pixelColor(x, y);
            plate += c.lightness() > 200;
            red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
        }
    }
    QVERIFY2(plate > seen.width() * seen.height() / 2, "plate");
    QVERIFY2(red > 10, "red text");
}

void TestSearch::automaticCheckForTheTickedStation()
{
    cMain *main = startDemo();
    QVERIFY(main);
    // The demo ticks "search automatically" for entrance 1 only. A search from an entrance is
    // started by the station (the guest identified at the door), not typed at the counter.
    auto searchFromEntrance = [main](const QString &station, const QString &key) {
        main->Inputhelper = station;
        apptest::control<QLineEdit>(main, u"suchfeld"_s)->setText(key);
        main->suchen_Click();
    };
    searchFromEntrance(u"G2"_s, u"Schäfer"_s);
    QVERIFY(apptest::control<QPushButton>(main, u"CheckIt"_s)->isVisibleTo(main));
    main->clearfields();
    searchFromEntrance(u"G1"_s, u"Weiß"_s);
    QVERIFY(!apptest::control<QPushButton>(main, u"CheckIt"_s)
                 ->isVisibleTo(main)); // the check ran at once
    QCOMPARE(apptest::control<QLabel>(main, u"TextNO"_s)->text(),
             u"Der Gast hat Hausverbot ! Einlass nicht gestatten !"_s);
}

namespace {
QString pdfText(const QString &pdf)
{
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    pdftotext.waitForFinished(30000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// True when the PDF holds the station's logo picture (480 by 120 pixels).
bool pdfHasLogo(const QString &pdf)
{
    QProcess pdfimages;
    pdfimages.start(u"pdfimages"_s, {u"-list"_s, pdf});
    pdfimages.waitForFinished(30000);
    return QString::fromUtf8(pdfimages.readAllStandardOutput())
        .contains(QRegularExpression(u"\\bimage\\s+480\\s+120\\b"_s));
}
} // namespace

void TestSearch::printFormsOfTheShownGuest()
{
    cMain *main = startDemo();
    QVERIFY(main);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(u"out.pdf"_s);
    qputenv("TARVELO_PRINT_PDF", pdf.toLocal8Bit());
    searchFor(u"Schäfer"_s);
    QTest::mouseClick(apptest::control<QPushButton>(main, u"Print1"_s), Qt::LeftButton);
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(),
             u"Es wird ein Datenerfassungs - Formular ausgedruckt..."_s);
    const QString form = pdfText(pdf);
    QVERIFY2(form.contains(u"Schäfer"_s) && form.contains(u"Führerschein"_s), qPrintable(form));
    QVERIFY(form.contains(u"Spielhalle Demo"_s));
    QVERIFY(pdfHasLogo(pdf));
    QVERIFY(apptest::control<QTimer>(main, u"Timer1"_s)->isActive());

    QFile::remove(pdf);
    QTest::mouseClick(apptest::control<QPushButton>(main, u"Print2"_s), Qt::LeftButton);
    qunsetenv("TARVELO_PRINT_PDF");
    QCOMPARE(apptest::control<QLabel>(main, u"meldung"_s)->text(),
             u"Es wird ein Antrag auf Spielersperre ausgedruckt..."_s);
    const QString application = pdfText(pdf);
    QVERIFY(application.contains(u"Spielhalle Demo"_s));
    QVERIFY(pdfHasLogo(pdf));
    QVERIFY(!application.contains(u"Schäfer"_s)); // a blank form, filled in by hand
}

void TestSearch::documentControlOpensTheEditWindow()
{
    cMain *main = startDemo();
    QVERIFY(main);
    apptest::setting<QCheckBox>(main, u"DC"_s)->setChecked(true);
    searchFor(u"Müller"_s); // document "Personalausweis": no control
    QVERIFY(!main->findChild<admission::GastControl *>());
    main->clearfields();
    searchFor(u"Schäfer"_s); // "Führerschein": the edit window opens for a control
    auto *edit = main->findChild<admission::GastControl *>();
    QVERIFY(edit);
    QVERIFY(edit->isVisible());
    QCOMPARE(edit->meldung->text(), u"Dokumentkontrolle erforderlich !"_s);
    QCOMPARE(edit->datarecord[1]->text(), u"Schäfer"_s);
    // The staff correct what the document shows otherwise.
    QVERIFY(!edit->datarecord[1]->isReadOnly());
}

void TestSearch::guestPhotoShowsWholeInItsBox()
{
    cMain *main = startDemo();
    QVERIFY(main);
    apptest::setting<QCheckBox>(main, u"Gpic"_s)->setChecked(true);
    searchFor(u"Müller"_s);
    const QString key = apptest::control<QLineEdit>(main, u"datarecord0"_s)->text();
    QVERIFY(!key.isEmpty());
    // A camera photo, its left half red and its right half blue.
    QImage photo(320, 240, QImage::Format_RGB32);
    photo.fill(Qt::red);
    for (int y = 0; y < 240; ++y)
        for (int x = 160; x < 320; ++x)
            photo.setPixelColor(x, y, Qt::blue);
    QVERIFY(photo.save(m_root->file(u"pics/"_s + key + u".jpg"_s), "JPG"));
    main->clearfields();
    searchFor(u"Müller"_s);
    auto *box = apptest::control<QLabel>(main, u"GBild"_s);
    QVERIFY(box->isVisibleTo(main));
    // The whole photo in the box, its proportions kept.
    const QSize shown = box->pixmap().size();
    QVERIFY(shown.width() <= box->width() && shown.height() <= box->height());
    QVERIFY(shown.width() == box->width() || shown.height() == box->height());
    QVERIFY(qAbs(shown.width() * 240 - shown.height() * 320) <= 320);
    const QImage seen = box->grab().toImage();
    int red = 0, blue = 0;
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            const QColor c = seen.pixelColor(x, y);
            red += c.red() > 200 && c.blue() < 80;
            blue += c.blue() > 200 && c.red() < 80;
        }
    }
    QVERIFY(red > 0 && blue > 0);
    QVERIFY(qAbs(red - blue) < (red + blue) / 10); // both halves of the face, not the left alone
}

void TestSearch::photoButtonOpensTheWebcamWindow()
{
    cMain *main = startDemo();
    QVERIFY(main);
    apptest::setting<QCheckBox>(main, u"Gpic"_s)->setChecked(true);
    searchFor(u"Nowak"_s);
    QVERIFY(apptest::control<QPushButton>(main, u"makepic"_s)->isVisibleTo(main));
    QTest::mouseClick(apptest::control<QPushButton>(main, u"makepic"_s), Qt::LeftButton);
    auto *capture = main->findChild<devices::WebcamCapture *>();
    QVERIFY(capture);
    if (!QMediaDevices::videoInputs().isEmpty()) {
        capture->close();
        return; // the rest is about a station without a camera
    }
    // Said plainly at once, in the window and in the second message line.
    QTRY_VERIFY(capture->isVisible());
    QVERIFY(capture->Label8->isVisible());
    QVERIFY(capture->Label8->text().startsWith(u"Sorry - keine Kamera gefunden."_s));
    const QString notice = u"Webcam: Sorry - keine Kamera gefunden."_s;
    QCOMPARE(main->notices().text(u"webcam"_s), notice);
    QVERIFY(apptest::control<QLabel>(main, u"meldung2"_s)->text().contains(notice));
    // "Bild machen" fails in view: the window stays and keeps saying why.
    QTest::mouseClick(capture->cmdsave, Qt::LeftButton);
    QVERIFY(capture->isVisible());
    QVERIFY(capture->Label8->isVisible());
    QVERIFY(!capture->cmdsave->isVisible());
    QVERIFY(!capture->pictureWindow());
    QCOMPARE(main->notices().text(u"webcam"_s), notice);
    capture->close();
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
