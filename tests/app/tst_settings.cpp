/*
 * Drives the station's settings page through Qt Test the way staff would, with mouse clicks, key
 * presses and wheel turns on the real widgets. It then checks the files under the fixture root,
 * the requests seen by the scripted server, the message boxes the fixture records, and the end and
 * restart calls. Each test starts a station with startStation, which builds the branch file from
 * [settings] and [clients] lines and starts it offline or online; init and cleanup rebuild and
 * tear down the fixture around every test function. The helpers openPage, showTabOf, retype and
 * signOff stand for the staff's routine steps: a double click on the version label, a click on a
 * tab, a field emptied and retyped, and a sign-off answered with yes. Each _data slot feeds its
 * test one row per run.
 */
#include "admission/GastNeu.h"
#include "app/SettingsCatalogue.h"
#include "app/SettingsFieldRules.h"
#include "app/SettingsPage.h"
#include "app/StationNotices.h"
#include "app/iniDateien.h"
#include "app/cMain.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/WidgetMessageBoxes.h"
#include "platform/DurableFile.h"
#include "tests/app/StationFixture.h"
#include "tests/support/Fixtures.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QWheelEvent>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <cerrno>

using namespace Qt::StringLiterals;

// The settings page: password, save and upload, camera numbers, closing, sign-off.
class TestSettings : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function, so no test sees files, server replies or boxes left by
    // another.
    void init();
    // Runs after every test function and takes down what setUpStation built.
    void cleanup();

    // Every slot below is one test function; a slot paired with a _data slot runs once for each
    // row that slot adds.
    void saveIsRefusedOffline();
    void saveWritesTheFileAndUploadsIt();
    void valuesRoundTripThroughTheServer_data();
    void valuesRoundTripThroughTheServer();
    void uploadReply_data();
    void uploadReply();
    void missingFingerprintFileKeepsThePath();
    void password_data();
    void password();
    void noPasswordOpensAtOnce();
    void passwordBoxStaysWhileKeysArrive();
    void keysForALapsedPasswordBoxReachNoField();
    void cameraNumber_data();
    void cameraNumber();
    void closingAfterAnUploadRestarts();
    void signOffForgetsTheStation();
    void gateOctet_data();
    void gateOctet();
    void refusedOctetLeavesTheDoorItsBox_data();
    void refusedOctetLeavesTheDoorItsBox();
    void gateInputBox();
    void displayPortSetsStartDelayAtOnce_data();
    void displayPortSetsStartDelayAtOnce();
    void driveListsPointTheFolders();
    void signedOffStationRefusesSave();
    void closingWithoutRestartProgramKeepsStation();
    void autostartEntryFollowsTheStation();
    void wheelChangesNoList();
    void wheelAfterEveryTabSwitch();
    void everyControlIsOnATab();
    void fieldCheckedWhenLeft_data();
    void fieldCheckedWhenLeft();
    void fieldCheckedAtSave_data();
    void fieldCheckedAtSave();
    void separatorsRefusedAtSave_data();
    void separatorsRefusedAtSave();
    void hostFolderIsNoFingerprintFolder();
    void entranceOctet254GetsItsDoor();
    void signOffAsksFirst();
    void signOffQuestionTakesNoPlainEnter();
    void signOffThatCannotBeWrittenKeepsTheStation();
    void signedOffStationAsksNothing();

private:
    // Opens the settings page as the staff do (no password set).
    SettingsPage *openPage(cMain *main);
    // Picks the entry `index` of a list with the mouse and the keyboard.
    // Clicks the tab of the page that holds `control`.
    static void showTabOf(SettingsPage *page, QWidget *control);
    // Clicks into a field, empties it with the keyboard and types `text`.
    static void retype(QLineEdit *box, const QString &text);
    // Signs off through the page, the question answered with yes.
    void signOff(cMain *main);
    // The station is started without any password prompt; the result is null when the start fails.
    cMain *startStation(const QByteArray &settings, const QByteArray &clients, bool offline);
    // Gives the query of the latest upload request, or an empty array when no upload was sent.
    QByteArray upload() const;
};

void TestSettings::init()
{
    // Every test then starts its own station on this fresh fixture through startStation.
    setUpStation();
}

void TestSettings::cleanup()
{
    tearDownStation();
}

cMain *TestSettings::startStation(const QByteArray &settings, const QByteArray &clients,
                                  bool offline)
{
    // The settings and clients lines go into one branch file, so a test states only the keys it
    // cares about.
    const QByteArray branch = branchFile(settings, clients);
    // The online start also scripts a customer reply with a name; saveWritesTheFileAndUploadsIt
    // relies on that name matching the company field.
    cMain *main = offline ? startOffline(branch) : startOnline(branch, "name=Muster GmbH\r\n"_ba);
    // Activation is skipped on a failed start, so the null result reaches the caller untouched.
    if (main)
        activate(main);
    return main;
}

QByteArray TestSettings::upload() const
{
    // Only the upload path is looked at, so other requests made during start-up never count as
    // uploads.
    const auto sent = m_server->requestsTo("/tarvelo/DATA/addfilialini.cgi"_ba);
    // The last request is taken, so a test that saves twice checks the second upload.
    return sent.isEmpty() ? QByteArray() : sent.last().query;
}

// An offline station refuses the save with a note and leaves both files and the server untouched.
void TestSettings::saveIsRefusedOffline()
{
    cMain *main = startStation("DE=1\r\n"_ba, "fset=1\r\n"_ba, true);
    // The button stays enabled offline; the refusal only comes with the click, so the message is
    // what proves it.
    QVERIFY(apptest::setting<QPushButton>(main, u"overwsave"_s)->isEnabled());
    const QByteArray before = m_root->readFile(u"10001.ini"_s);
    const QByteArray clBefore = m_root->readFile(u"cl.ini"_s);
    // The company name changes so that any write of cl.ini would show in the byte comparison
    // below.
    apptest::setting<QLineEdit>(main, u"NP"_s)->setText(u"Andere GmbH"_s);
    apptest::control<SettingsPage>(main, u"setuppic"_s)->show();
    QTest::mouseClick(apptest::setting<QPushButton>(main, u"overwsave"_s), Qt::LeftButton);
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.at(0).title, u"TARVELO Hinweis"_s);
    QCOMPARE(m_boxes.shown.at(0).text, u"Im OFFLINE-Modus nicht möglich."_s);
    QCOMPARE(m_root->readFile(u"10001.ini"_s), before);
    QCOMPARE(m_root->readFile(u"cl.ini"_s), clBefore);
    // No request of any kind is made, not just no upload.
    QVERIFY(m_server->requests().isEmpty());
}

// An online save writes the branch file, uploads it, reports success and shows the Restart button.
void TestSettings::saveWritesTheFileAndUploadsIt()
{
    m_server->setReply("/tarvelo/DATA/addfilialini.cgi"_ba, "OK"_ba);
    cMain *main = startStation("DE=1\r\nwait=1\r\nab=\r\n"_ba, "fset=1\r\nL5=1\r\n"_ba, false);
    SettingsPage *page = apptest::control<SettingsPage>(main, u"setuppic"_s);
    // The list index itself is stored, so index 3 reads back as "3".
    page->DE->setCurrentIndex(3);
    page->LCD[2]->setCurrentIndex(4); // a display at entrance 3 needs 15 s of start delay
    // The controls at array index 1 are stored under key G1 as one value joined by "-", with the
    // octet 21 second and the camera 4 last.
    page->GIP[1]->setText(u"21"_s);
    page->R1a[1]->setChecked(true);
    page->Cam[1]->setText(u"4"_s);
    page->show();
    QTest::mouseClick(page->overwsave, Qt::LeftButton);

    // The start delay is raised at once by the display choice, and the save keeps it.
    QCOMPARE(page->Combo1->currentText(), u"15"_s);
    const QString file = m_root->file(u"10001.ini"_s);
    auto stored = [&file](const QString &key) {
        return platform::readIni(file, u"settings"_s, key, u"(none)"_s);
    };
    QCOMPARE(stored(u"DE"_s), u"3"_s);
    // Index 3 stands for 15 s; displayPortSetsStartDelayAtOnce maps 1 to 5 s, 2 to 10 s and 4 to
    // 20 s.
    QCOMPARE(stored(u"wait"_s), u"3"_s);
    QCOMPARE(stored(u"G1"_s), u"0-21-kein Scanner-0-1-4"_s);
    QCOMPARE(stored(u"OASIS"_s), u"0"_s);
    QCOMPARE(stored(u"FPpath"_s), u"(none)"_s); // no FPData.mdb in the folder
    // The [clients] lines travel unchanged; lines of 3 characters or fewer stay at home.
    const QByteArray query = upload();
    // The query opens with the folder and the branch, each ended by ";", and then the sections,
    // with lines joined by ",".
    QVERIFY2(query.startsWith("kunde1;10001;[settings],"), query.constData());
    QVERIFY(query.contains(",[clients],fset=1,L5=1"));
    // The space in the scanner caption travels percent-encoded as %20.
    QVERIFY(query.contains(",kein%20Scanner") || query.contains("kein%20Scanner-"));
    QVERIFY(!query.contains(",ab=,"));
    // The last box is the success note; any box shown earlier is not checked here.
    QCOMPARE(m_boxes.shown.last().title, u"Hinweis"_s);
    QCOMPARE(m_boxes.shown.last().text,
             u"Einstellungen gespeichert. Die Daten wurden erfolgreich an den Server gesendet."_s);
    // The visible Restart button is what later makes the close button restart the program.
    QVERIFY(page->Restart->isVisible());
    // The company name equals the customer's name: nothing is written for it.
    QVERIFY(!m_root->readFile(u"cl.ini"_s).contains("NP="));
}

// Each row carries characters with a meaning in URL queries or in percent coding: plus, equals,
// percent, ampersand, hash and space.
void TestSettings::valuesRoundTripThroughTheServer_data()
{
    // "," and ";" are refused at save (separatorsRefusedAtSave); every other character travels.
    QTest::addColumn<QString>("value");
    QTest::newRow("plus") << u"a+b"_s;
    QTest::newRow("equals") << u"p=q"_s;
    // The literal text "%20" and "%2C" has to come back as those characters, not decoded into a
    // space and a comma.
    QTest::newRow("percent code") << u"100%20 %2C"_s;
    QTest::newRow("all at once") << u"A+d=e f&g#h"_s;
}

// The test types a value into CGUser and saves it, keeps what the server received, serves that
// back as the branch file at the next sign-in, and expects the value unchanged in both file and
// field.
void TestSettings::valuesRoundTripThroughTheServer()
{
    QFETCH(QString, value);
    QByteArray stored; // what the central server keeps: the query after folder and branch
    m_server->setHandler("/tarvelo/DATA/addfilialini.cgi"_ba,
                         [&stored](const testsupport::RecordedRequest &request) {
                             // For "kunde1;10001;[settings],…", the first cut leaves
                             // "10001;[settings],…" and the second leaves "[settings],…".
                             stored = request.query.mid(request.query.indexOf(';') + 1);
                             stored = stored.mid(stored.indexOf(';') + 1);
                             testsupport::ScriptedReply reply;
                             reply.body = "OK"_ba;
                             return reply;
                         });
    cMain *main = startStation("abj=3\r\n"_ba, "fset=1\r\n"_ba, false);
    QVERIFY(main);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    auto *box = main->findChild<QLineEdit *>(u"CGUser"_s);
    // The field must start empty so that keyClicks leaves exactly the row's value in it.
    QVERIFY(box && box->isEnabled() && box->text().isEmpty());
    showTabOf(page, box);
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClicks(box, value);
    QTest::mouseClick(main->findChild<QPushButton *>(u"overwsave"_s), Qt::LeftButton);
    QCOMPARE(m_boxes.shown.last().title, u"Hinweis"_s);
    QVERIFY(!stored.isEmpty());

    // The next start gets the stored lines back as the branch file.
    m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba, stored);
    // The running main window and the start windows go first, so that signIn builds a fresh
    // station from the files.
    delete cMain::instance();
    deleteStartWindows();
    main = signIn();
    QVERIFY(main);
    const QString file = m_root->file(u"10001.ini"_s);
    QCOMPARE(platform::readIni(file, u"settings"_s, u"CGUser"_s, {}), value);
    QCOMPARE(platform::readIni(file, u"settings"_s, u"abj"_s, {}), u"3"_s);
    QCOMPARE(main->findChild<QLineEdit *>(u"CGUser"_s)->text(), value);
    // The list setting from the start survives the round trip next to the typed value.
    QCOMPARE(main->findChild<QComboBox *>(u"abj"_s)->currentIndex(), 3);
}

// An upload counts only when the body is exactly "OK"; a trailing line break or an error page
// counts as a failure.
void TestSettings::uploadReply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("stored");
    QTest::newRow("OK") << 200 << "OK"_ba << true;
    QTest::newRow("OK with a line break is no OK") << 200 << "OK\r\n"_ba << false;
    QTest::newRow("error page") << 404 << "<html>nope</html>"_ba << false;
}

void TestSettings::uploadReply()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, stored);
    m_server->setReply("/tarvelo/DATA/addfilialini.cgi"_ba, reply, status);
    cMain *main = startStation("DE=1\r\n"_ba, "fset=1\r\n"_ba, false);
    apptest::control<SettingsPage>(main, u"setuppic"_s)->show();
    QTest::mouseClick(apptest::setting<QPushButton>(main, u"overwsave"_s), Qt::LeftButton);
    // The Restart button appears exactly when the server accepted the upload.
    QCOMPARE(apptest::setting<QPushButton>(main, u"Restart"_s)->isVisible(), stored);
    if (!stored) {
        QCOMPARE(m_boxes.shown.last().title, u"Fehler"_s);
        QCOMPARE(m_boxes.shown.last().text, u"Fehler beim Upload !!!"_s);
    }
}

// A fingerprint folder without its database file is refused with a message, while the rest of the
// save and the upload still go ahead.
void TestSettings::missingFingerprintFileKeepsThePath()
{
    m_server->setReply("/tarvelo/DATA/addfilialini.cgi"_ba, "OK"_ba);
    cMain *main =
        startStation("FPpath=c:\\ProgramData\\Vantro\\tarvelo\r\n"_ba, "fset=1\r\n"_ba, false);
    // The folder exists but holds no FPData.mdb, so only the file check can refuse it.
    QDir().mkpath(m_root->root() + u"/share"_s);
    // The station path "c:\share" is resolved into the fixture root, which is why the file created
    // below under root/share is found.
    apptest::setting<QLineEdit>(main, u"Dir1"_s)->setText(u"c:\\share"_s);
    apptest::control<SettingsPage>(main, u"setuppic"_s)->show();
    QTest::mouseClick(apptest::setting<QPushButton>(main, u"overwsave"_s), Qt::LeftButton);
    QCOMPARE(m_boxes.shown.at(0).title, u"Fehler"_s);
    QCOMPARE(m_boxes.shown.at(0).text,
             u"Fingerprint-Datei nicht gefunden. Bitte wenden Sie sich an den Service."_s);
    const QString file = m_root->file(u"10001.ini"_s);
    QCOMPARE(platform::readIni(file, u"settings"_s, u"FPpath"_s, {}),
             u"c:\\ProgramData\\Vantro\\tarvelo"_s);
    QVERIFY(!upload().isEmpty()); // the upload still happens

    // With the file there, the new folder is saved.
    QFile fp(m_root->root() + u"/share/FPData.mdb"_s);
    QVERIFY(fp.open(QIODevice::WriteOnly));
    fp.close();
    // The second save, with the file now present, stores the new folder.
    QTest::mouseClick(apptest::setting<QPushButton>(main, u"overwsave"_s), Qt::LeftButton);
    QCOMPARE(platform::readIni(file, u"settings"_s, u"FPpath"_s, {}), u"c:\\share"_s);
}

// A right password opens the page; wrong case or empty does not. The counter rows show that a
// right password lowers LabelRestart by 1200 (6001 to 4801) only when it is above 6000, and leaves
// 6000 alone.
void TestSettings::password_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("counterBefore");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("counterAfter");
    QTest::newRow("right password") << u"geheim"_s << 6001 << true << 4801;
    QTest::newRow("right at 6000 leaves the counter") << u"geheim"_s << 6000 << true << 6000;
    QTest::newRow("wrong case") << u"Geheim"_s << 7000 << false << 7000;
    QTest::newRow("empty") << QString() << 7000 << false << 7000;
}

void TestSettings::password()
{
    QFETCH(QString, typed);
    QFETCH(int, counterBefore);
    QFETCH(bool, opens);
    QFETCH(int, counterAfter);
    cMain *main =
        startStation({}, "pass="_ba + testsupport::credential(u"geheim"_s) + "\r\n", true);
    // The settings field shows the loaded password in plain text.
    QCOMPARE(apptest::setting<QLineEdit>(main, u"pwdn1"_s)->text(), u"geheim"_s);
    // The counter is set directly so each row starts from its own value.
    main->LabelRestart = counterBefore;
    // With a password set, the double click brings up the password box instead of the page.
    QTest::mouseDClick(apptest::control<QLabel>(main, u"versinfo"_s), Qt::LeftButton);
    QVERIFY(apptest::control<QLineEdit>(main, u"pwd"_s)->isVisible());
    QVERIFY(!apptest::control<SettingsPage>(main, u"setuppic"_s)->isVisible());
    QTest::keyClicks(apptest::control<QLineEdit>(main, u"pwd"_s), typed);
    QTest::keyClick(apptest::control<QLineEdit>(main, u"pwd"_s), Qt::Key_Return);
    QCOMPARE(apptest::control<SettingsPage>(main, u"setuppic"_s)->isVisible(), opens);
    // The box is hidden and emptied whether the password was right or wrong.
    QVERIFY(!apptest::control<QLineEdit>(main, u"pwd"_s)->isVisible());
    QCOMPARE(apptest::control<QLineEdit>(main, u"pwd"_s)->text(), QString());
    QCOMPARE(main->LabelRestart, counterAfter);
    QVERIFY(m_boxes.shown.isEmpty()); // a wrong password gives no message
}

// Without a password, the double click opens the page straight away and no password box is shown.
void TestSettings::noPasswordOpensAtOnce()
{
    cMain *main = startStation({}, {}, true);
    QTest::mouseDClick(apptest::control<QLabel>(main, u"versinfo"_s), Qt::LeftButton);
    QVERIFY(apptest::control<SettingsPage>(main, u"setuppic"_s)->isVisible());
    QVERIFY(!apptest::control<QLineEdit>(main, u"pwd"_s)->isVisible());
}

namespace {
// Keys from the keyboard: the window hands them to whatever has its focus.
void typeOnKeyboard(QWidget *window, const QString &text)
{
    // The keys go to the window, not to a widget, so the application's focus handling decides
    // which field, if any, receives each character.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window->windowHandle(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
}
} // namespace

// A slow hand types the password while the idle clear counts: every key restarts it, so the box
// stays, and nothing of the password reaches the search field.
void TestSettings::passwordBoxStaysWhileKeysArrive()
{
    // The slow typing is modelled with timer ticks: ten between keys, fewer than the sixteen that
    // clear the box in the next test.
    cMain *main = startStation({}, "pass="_ba + testsupport::credential(u"2580"_s) + "\r\n", true);
    auto *pwd = apptest::control<QLineEdit>(main, u"pwd"_s);
    auto *suchfeld = apptest::control<QLineEdit>(main, u"suchfeld"_s);
    const QString prompt = suchfeld->text();
    QTest::mouseDClick(apptest::control<QLabel>(main, u"versinfo"_s), Qt::LeftButton);
    // The password box takes the keyboard at once, so window-level keys reach it.
    QVERIFY(pwd->hasFocus());
    for (const QChar digit : u"2580"_s) {
        for (int second = 0; second < 10; ++second)
            main->Timer1_Timer();
        QVERIFY(pwd->isVisible());
        // The key is typed after the ticks, so each key arrives at the point where the idle clear
        // is furthest along.
        typeOnKeyboard(main, digit);
    }
    for (int second = 0; second < 10; ++second)
        main->Timer1_Timer();
    // Return goes through the window as well, so it reaches whatever holds the focus, as a real
    // keyboard would.
    QTest::keyClick(main->windowHandle(), Qt::Key_Return);
    QVERIFY(apptest::control<SettingsPage>(main, u"setuppic"_s)->isVisible());
    // The search field keeps its prompt text and no result list appears, so none of the digits was
    // taken as a search.
    QCOMPARE(suchfeld->text(), prompt);
    QVERIFY(!apptest::control<QListWidget>(main, u"Ergebnisse"_s)->isVisible());
}

// The idle clear takes a box left half typed: what is typed after it is neither shown nor
// searched, the screen says why, and a click into the search field types there again.
void TestSettings::keysForALapsedPasswordBoxReachNoField()
{
    // Two digits are typed, the box lapses, and then two more digits and Return follow.
    cMain *main = startStation({}, "pass="_ba + testsupport::credential(u"2580"_s) + "\r\n", true);
    auto *pwd = apptest::control<QLineEdit>(main, u"pwd"_s);
    auto *suchfeld = apptest::control<QLineEdit>(main, u"suchfeld"_s);
    auto *meldung = apptest::control<QLabel>(main, u"meldung"_s);
    const QString prompt = suchfeld->text();
    QTest::mouseDClick(apptest::control<QLabel>(main, u"versinfo"_s), Qt::LeftButton);
    typeOnKeyboard(main, u"25"_s);
    // Sixteen ticks with no key take the half-typed box away.
    for (int second = 0; second < 16; ++second)
        main->Timer1_Timer();
    QVERIFY(!pwd->isVisible());
    QCOMPARE(pwd->text(), QString());
    // These keys arrive with no box to hold them.
    typeOnKeyboard(main, u"80"_s);
    QTest::keyClick(main->windowHandle(), Qt::Key_Return);
    QCOMPARE(suchfeld->text(), prompt);
    // The status label explains the lapse, so the staff know why the keys did nothing.
    QCOMPARE(meldung->text(), cMain::PasswordLapsedMessage.toString());
    QVERIFY(!apptest::control<SettingsPage>(main, u"setuppic"_s)->isVisible());
    QVERIFY(!apptest::control<QListWidget>(main, u"Ergebnisse"_s)->isVisible());
    // No visible line edit holds either half of the password.
    for (QLineEdit *field : main->findChildren<QLineEdit *>()) {
        QVERIFY2(!field->isVisible() ||
                     (!field->text().contains(u"80"_s) && !field->text().contains(u"25"_s)),
                 qPrintable(field->objectName()));
    }

    // A click gives the search field back the keyboard, and typing works there again.
    QTest::mouseClick(suchfeld, Qt::LeftButton);
    typeOnKeyboard(main, u"Berg"_s);
    QCOMPARE(suchfeld->text(), u"Berg"_s);
}

// A leading zero and trailing letters are trimmed off; 1 to 32 are cameras; 0 and empty mean no
// camera. Values that are out of range, decimal or made only of letters stay as typed and raise a
// message.
void TestSettings::cameraNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("message");
    QTest::newRow("07") << u"07"_s << u"7"_s << false;
    QTest::newRow("5x") << u"5x"_s << u"5"_s << false;
    QTest::newRow("32") << u"32"_s << u"32"_s << false;
    QTest::newRow("33 stays to be mended") << u"33"_s << u"33"_s << true;
    QTest::newRow("1.5 stays to be mended") << u"1.5"_s << u"1.5"_s << true;
    QTest::newRow("letters stay to be mended") << u"x"_s << u"x"_s << true;
    QTest::newRow("0 is no camera") << u"0"_s << u"0"_s << false;
    QTest::newRow("empty is no camera") << QString() << QString() << false;
}

void TestSettings::cameraNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(bool, message);
    cMain *main = startStation({}, {}, true);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    // Cam2 belongs to entrance 2, the entrance the message below names.
    QLineEdit *camera = apptest::setting<QLineEdit>(main, u"Cam"_s + QString::number(2));
    QCOMPARE(camera->text(), u"0"_s); // an entrance without a camera, as the load shows it
    retype(camera, typed);
    // Tab leaves the box, which is when the check runs.
    QTest::keyClick(camera, Qt::Key_Tab); // leave the box
    QCOMPARE(camera->text(), after);
    QCOMPARE(m_boxes.shown.size(), message ? 1 : 0);
    if (message) {
        QCOMPARE(m_boxes.shown.at(0).text,
                 u"Einlass 2, Kamera: Fehler ! Bitte geben Sie die Kameranummer an (1 - 32)."_s);
        QTRY_VERIFY(camera->hasFocus()); // back in the box to mend it
        QCOMPARE(camera->text(), after);
        // Putting the focus back does not check the box a second time.
        QCOMPARE(m_boxes.shown.size(), 1);
    } else {
        QVERIFY(!camera->hasFocus());
    }
}

// Closing the page ends nothing, unless a successful upload has shown the Restart button; then it
// announces a restart, starts the restart program and ends the program.
void TestSettings::closingAfterAnUploadRestarts()
{
    cMain *main = startStation({}, {}, true);
    apptest::control<SettingsPage>(main, u"setuppic"_s)->show();
    // With Restart hidden, the close button only hides the page.
    QTest::mouseClick(apptest::setting<QPushButton>(main, u"setend"_s), Qt::LeftButton);
    QVERIFY(!apptest::control<SettingsPage>(main, u"setuppic"_s)->isVisible());
    QCOMPARE(m_endCalls, 0);

    apptest::control<SettingsPage>(main, u"setuppic"_s)->show();
    apptest::setting<QPushButton>(main, u"Restart"_s)->show(); // as a successful upload leaves it
    QTest::mouseClick(apptest::setting<QPushButton>(main, u"setend"_s), Qt::LeftButton);
    QCOMPARE(m_boxes.shown.last().text, u"Die Software wird automatisch neu gestartet."_s);
    // The restart program is started exactly once, from the station folder.
    QCOMPARE(m_starter.started.size(), 1);
    QCOMPARE(m_starter.started.at(0).program, u"c:\\ProgramData\\Vantro\\tarvelo\\restart.exe"_s);
    QCOMPARE(m_endCalls, 1);
}

// A sign-off answered with yes clears the station from cl.ini, points the per-user Run entry to
// the other executable and keeps the program running with a notice.
void TestSettings::signOffForgetsTheStation()
{
    cMain *main = startStation({}, "win=1\r\n"_ba, true);
    // cl.ini is written with a known content, so the byte comparison below can show what changed.
    m_root->writeFile(u"cl.ini"_s,
                      "[OFFLINE]\r\nA=1\r\n[start]\r\nlog=1\r\nID=ab7x\r\nFL=10001\r\n"_ba);
    apptest::control<SettingsPage>(main, u"setuppic"_s)->show();
    m_boxes.setNextAnswer(platform::MessageBoxes::Yes);
    QTest::mouseClick(apptest::setting<QPushButton>(main, u"Command1"_s), Qt::LeftButton);
    // Only log, ID and FL in [start] change; the other section and the line order stay as they
    // were.
    QCOMPARE(m_root->readFile(u"cl.ini"_s),
             "[OFFLINE]\r\nA=1\r\n[start]\r\nlog=0\r\nID=\r\nFL=\r\n"_ba);
    QCOMPARE(platform::registryRead(platform::RegistryRoot::CurrentUser,
                                    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"_s,
                                    u"tarvelo"_s)
                 .toString(),
             u"c:\\ProgramData\\Vantro\\tarvelo\\no_tarvelo_cl.exe"_s);
    QCOMPARE(m_endCalls, 0); // the program goes on running
    // It says so, on the page and in the station's notices.
    QCOMPARE(m_boxes.shown.last().text, SignedOffNotice.toString());
    QCOMPARE(main->notices().text(u"station.signedoff"_s), SignedOffNotice.toString());
    // The sign-off notice is the first of the station's notices.
    QCOMPARE(main->notices().texts().first(), SignedOffNotice.toString());
}

// Returns the page only when the double click really showed it, so on a station with a password
// this gives null and the caller's QVERIFY fails.
SettingsPage *TestSettings::openPage(cMain *main)
{
    QTest::mouseDClick(main->findChild<QLabel *>(u"versinfo"_s), Qt::LeftButton);
    auto *page = main->findChild<SettingsPage *>(u"setuppic"_s);
    return page && page->isVisible() ? page : nullptr;
}

// A refused octet stays in its box for mending; 0, 255 and letters are out of range; an octet
// already used by entrance 2, even written "021", counts as taken; emptying the box clears the
// gate input tick without a message.
void TestSettings::gateOctet_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("inputTicked");
    // The messages name the row and the column; a refused octet stays to be mended.
    const QString range = u"Einlass 1, Relais: Eingabefehler ! IP-Adresse von 1 bis 254"_s;
    // This text names the clash with another entrance, unlike the range text above it.
    const QString twice = u"Einlass 1, Relais: Eingabefehler ! IP-Adresse existiert bereits für "
                          u"eine andere Tür/Gate."_s;
    QTest::newRow("free octet") << u"23"_s << u"23"_s << QString() << true;
    QTest::newRow("254 is the last one") << u"254"_s << u"254"_s << QString() << true;
    QTest::newRow("0 refused") << u"0"_s << u"0"_s << range << true;
    QTest::newRow("255 refused") << u"255"_s << u"255"_s << range << true;
    QTest::newRow("letters refused") << u"ab"_s << u"ab"_s << range << true;
    QTest::newRow("octet of entrance 2") << u"21"_s << u"21"_s << twice << true;
    // The leading zero does not hide the clash, so octets are compared as numbers.
    QTest::newRow("same box written 021") << u"021"_s << u"021"_s << twice << true;
    QTest::newRow("emptied: input off") << QString() << QString() << QString() << false;
}

void TestSettings::gateOctet()
{
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(QString, message);
    QFETCH(bool, inputTicked);
    // Entrance 1 is monitored at octet 22; entrance 2 has octet 21.
    cMain *main = startStation("G1=1-22--0-0-\r\nG2=0-21--0-0-\r\n"_ba, {}, true);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    auto *octet = main->findChild<QLineEdit *>(u"GIP1"_s);
    auto *input = main->findChild<QCheckBox *>(u"GI1"_s);
    QCOMPARE(octet->text(), u"22"_s);
    QVERIFY(input->isChecked());

    showTabOf(page, octet);
    QTest::mouseClick(octet, Qt::LeftButton);
    QTRY_VERIFY(octet->hasFocus());
    // End and two Backspaces erase the two digits of "22" before the row's text is typed.
    QTest::keyClick(octet, Qt::Key_End);
    QTest::keyClick(octet, Qt::Key_Backspace);
    QTest::keyClick(octet, Qt::Key_Backspace);
    apptest::typeText(octet, typed);
    QVERIFY(m_boxes.shown.isEmpty()); // checked when the box is left, not while typing
    auto *port = main->findChild<QLineEdit *>(u"RP"_s);
    // Clicking the port field leaves the octet box, and that is when the check runs.
    QTest::mouseClick(port, Qt::LeftButton);
    QCOMPARE(octet->text(), after);
    QCOMPARE(input->isChecked(), inputTicked);
    // Entrance 2 keeps its octet whichever row was typed.
    QCOMPARE(main->findChild<QLineEdit *>(u"GIP2"_s)->text(), u"21"_s);
    if (message.isEmpty()) {
        QTRY_VERIFY(port->hasFocus());
        QVERIFY(m_boxes.shown.isEmpty());
    } else {
        QCOMPARE(m_boxes.shown.size(), 1);
        QCOMPARE(m_boxes.shown.at(0).title, u"Fehler"_s);
        QCOMPARE(m_boxes.shown.at(0).text, message);
        // Back in the box, the refused octet selected for typing over it.
        QTRY_VERIFY(octet->hasFocus());
        // The refused text comes back selected, so the next keys type over it.
        QCOMPARE(octet->selectedText(), after);
        QCOMPARE(m_boxes.shown.size(), 1);
    }
}

// Whatever value is left in the box, the door of entrance 1 keeps switching the last octet it
// accepted: a free 23 is taken, while a taken 21 or an out-of-range 300 leaves 22.
void TestSettings::refusedOctetLeavesTheDoorItsBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("opened"); // the box that gets entrance 1's switch-on
    QTest::newRow("free octet taken at once") << u"23"_s << "127.0.0.23"_ba;
    QTest::newRow("octet of entrance 2 refused") << u"21"_s << "127.0.0.22"_ba;
    QTest::newRow("octet out of range refused") << u"300"_s << "127.0.0.22"_ba;
}

void TestSettings::refusedOctetLeavesTheDoorItsBox()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, opened);
    // One relay box per octet, all on one port: 22 is entrance 1's, 21 entrance 2's.
    testsupport::LoopbackServer own("127.0.0.22"_ba);
    QVERIFY(own.isListening());
    const auto port = quint16(own.port());
    testsupport::LoopbackServer other("127.0.0.21"_ba, port);
    testsupport::LoopbackServer free("127.0.0.23"_ba, port);
    // Some systems listen on one loopback address only, so the test is skipped there instead of
    // failing.
    if (!other.isListening() || !free.isListening())
        QSKIP("no further loopback addresses with the same port");
    for (testsupport::LoopbackServer *box : {&own, &other, &free})
        box->setReply("/outputaccess0"_ba, "OK"_ba);
    // The relay address is built from RIP0, RIP1, RIP and the entrance octet; with 127, 0, 0 and
    // octet 22 the door box is 127.0.0.22.
    const QByteArray settings = "RIP0=127\r\nRIP1=0\r\nRIP=0\r\nRP=" + QByteArray::number(port) +
                                "\r\nR1S=1\r\nG1=0-22--0-0-\r\nG2=0-21--0-0-\r\n";
    cMain *main = startStation(settings, {}, true);
    QVERIFY(main);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    auto *octet = main->findChild<QLineEdit *>(u"GIP1"_s);
    showTabOf(page, octet);
    retype(octet, typed);
    QTest::mouseClick(main->findChild<QLineEdit *>(u"RP"_s), Qt::LeftButton);
    // Refused or not, the box shows what was typed.
    QCOMPARE(octet->text(), typed);
    // The page closed unsaved, the refused value still in its box: the door is opened.
    QTest::mouseClick(page->setend, Qt::LeftButton);
    QTRY_VERIFY(!page->isVisible());
    // Counts the requests to one box that ask for State=ON, one per door opening.
    const auto switchOns = [](const testsupport::LoopbackServer &box) {
        int n = 0;
        for (const testsupport::RecordedRequest &r : box.requests())
            n += r.query.contains("State=ON") ? 1 : 0;
        return n;
    };
    // The door button of entrance 1 sends the switch-on to its relay box.
    QTest::mouseClick(main->findChild<QPushButton *>(u"PicZu1"_s), Qt::LeftButton);
    // The request arrives over the network, so the count is polled until it reaches one.
    QTRY_COMPARE(switchOns(opened == "127.0.0.22" ? own : free), 1);
    QCOMPARE(switchOns(other), 0);
    QCOMPARE(switchOns(own), opened == "127.0.0.22" ? 1 : 0);
    QCOMPARE(switchOns(free), opened == "127.0.0.23" ? 1 : 0);
}

// Gate input boxes carry their gate number in the caption (GI0 with none), refuse a tick where no
// relay octet is set, and tick and untick with one click each when an octet is there.
void TestSettings::gateInputBox()
{
    // Only entrance 3 has a relay octet, 23.
    cMain *main = startStation("G3=0-23--0-0-\r\n"_ba, {}, true);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    showTabOf(page, page->GI[0]);
    QCOMPARE(main->findChild<QCheckBox *>(u"GI0"_s)->text(), u"Gate Input"_s);
    QCOMPARE(main->findChild<QCheckBox *>(u"GI5"_s)->text(), u"Gate 5 Input"_s);

    // No relay box at entrance 1: the tick is refused with a hint.
    auto *empty = main->findChild<QCheckBox *>(u"GI1"_s);
    // The click is undone and a hint asks for the gate's address.
    QTest::mouseClick(empty, Qt::LeftButton);
    QVERIFY(!empty->isChecked());
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.at(0).title, u"Hinweis"_s);
    QCOMPARE(m_boxes.shown.at(0).text,
             u"Einlass 1, Eingang: Bitte geben Sie die IP-Adresse des Gates ein."_s);

    // Entrance 3 has its box; a failed poll earlier left its mark on the caption.
    auto *box = main->findChild<QCheckBox *>(u"GI3"_s);
    box->setText(u"OK-war Fehler"_s); // as the input poll leaves it after a failure
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->checkState(), Qt::Checked); // one click ticks, never greys
    // Ticking puts back the plain caption in place of the poll's mark.
    QCOMPARE(box->text(), u"Gate 3 Input"_s);
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->checkState(), Qt::Unchecked);
    // Neither click at entrance 3 added a message.
    QCOMPARE(m_boxes.shown.size(), 1);
}

// A display at any port above 0 raises the start delay to at least 15 s, while 20 s is kept;
// without a display, 5 s stays. The wait values are list indices: 1 is 5 s, 2 is 10 s, 4 is 20 s.
void TestSettings::displayPortSetsStartDelayAtOnce_data()
{
    QTest::addColumn<QByteArray>("wait");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("delay");
    QTest::newRow("5 s becomes 15 s") << "1"_ba << 3 << u"15"_s;
    QTest::newRow("10 s becomes 15 s") << "2"_ba << 1 << u"15"_s;
    QTest::newRow("20 s stays") << "4"_ba << 9 << u"20"_s;
    QTest::newRow("no display keeps 5 s") << "1"_ba << 0 << u"5"_s;
}

void TestSettings::displayPortSetsStartDelayAtOnce()
{
    QFETCH(QByteArray, wait);
    QFETCH(int, port);
    QFETCH(QString, delay);
    cMain *main = startStation("wait=" + wait + "\r\n", "fset=1\r\n"_ba, true);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    const QByteArray before = m_root->readFile(u"10001.ini"_s);
    auto *lcd = main->findChild<QComboBox *>(u"LCD1"_s);
    showTabOf(page, lcd);
    // The entry is picked with mouse and keyboard, as staff would, so the change signals fire.
    apptest::chooseFromList(lcd, port);
    QCOMPARE(lcd->currentIndex(), port);
    QCOMPARE(main->findChild<QComboBox *>(u"Combo1"_s)->currentText(), delay);
    QCOMPARE(m_root->readFile(u"10001.ini"_s), before); // at once, without saving
}

// Both drive lists offer only the station's drive c:; choosing it again leaves the folders alone,
// and a folder typed by hand keeps that drive shown.
void TestSettings::driveListsPointTheFolders()
{
    cMain *main = startStation({}, {}, true);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    auto *drive = main->findChild<QComboBox *>(u"Drive1"_s);
    auto *photos = main->findChild<QLineEdit *>(u"GpicP"_s);
    auto *fingers = main->findChild<QLineEdit *>(u"Dir1"_s);
    // A folder setting holds a station path: the lists offer the station's drive, never a
    // folder of the host such as "/".
    for (QComboBox *list : {drive, main->findChild<QComboBox *>(u"Drive2"_s)}) {
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->itemText(0), u"c:"_s);
        // No entry carries the host folder "/" as its data.
        QCOMPARE(list->findData(u"/"_s), -1);
        QCOMPARE(list->currentIndex(), 0);
    }
    QCOMPARE(photos->text(), u"c:\\ProgramData\\Vantro\\tarvelo\\pics"_s);
    const QString fingerFolder = fingers->text();
    // Picking the drive that is already current changes no folder and raises no message.
    apptest::chooseFromList(drive, 0);
    QCOMPARE(photos->text(), u"c:\\ProgramData\\Vantro\\tarvelo\\pics"_s); // already there
    QCOMPARE(fingers->text(), fingerFolder);
    QVERIFY(m_boxes.shown.isEmpty());

    // A folder typed by hand shows its drive.
    QTest::mouseClick(photos, Qt::LeftButton);
    QTest::keyClick(photos, Qt::Key_End);
    // Typing at the end keeps the folder on drive c:, so the list stays on entry 0.
    QTest::keyClicks(photos, u"\\halle2"_s);
    QCOMPARE(drive->currentIndex(), 0);
}

// After a sign-off the save is refused with one message: nothing is written and nothing is
// uploaded, and the Restart button stays hidden.
void TestSettings::signedOffStationRefusesSave()
{
    m_server->setReply("/tarvelo/DATA/addfilialini.cgi"_ba, "OK"_ba);
    cMain *main = startStation("DE=1\r\n"_ba, "fset=1\r\n"_ba, false);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    signOff(main);
    const QByteArray branchBefore = m_root->readFile(u"10001.ini"_s);
    const QByteArray clBefore = m_root->readFile(u"cl.ini"_s);
    // The sign-off has emptied FL, which is what the later byte comparisons keep.
    QVERIFY(clBefore.contains("FL=\r\n"));

    auto *name = main->findChild<QLineEdit *>(u"NP"_s);
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClick(name, Qt::Key_End);
    QTest::keyClicks(name, u" Nord"_s);
    QTest::mouseClick(main->findChild<QPushButton *>(u"overwsave"_s), Qt::LeftButton);

    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.at(0).title, u"Fehler"_s);
    QVERIFY2(m_boxes.shown.at(0).text.contains(u"abgemeldet"_s),
             qPrintable(m_boxes.shown.at(0).text));
    // One advice wherever the sign-off is named: the sign-in at the next start, no installation.
    for (const QString &text :
         {m_boxes.shown.at(0).text, SignOffQuestion.toString(), SignedOffNotice.toString()}) {
        QVERIFY2(text.contains(u"beim nächsten Programmstart wieder angemeldet"_s),
                 qPrintable(text));
        QVERIFY2(!text.contains(u"install"_s, Qt::CaseInsensitive), qPrintable(text));
    }
    Q_UNUSED(page);
    QVERIFY(m_server->requestsTo("/tarvelo/DATA/addfilialini.cgi"_ba).isEmpty());
    QCOMPARE(m_root->readFile(u"10001.ini"_s), branchBefore);
    QCOMPARE(m_root->readFile(u"cl.ini"_s), clBefore);
    QVERIFY(!main->findChild<QPushButton *>(u"Restart"_s)->isVisible());
}

// When the restart program cannot start, the close shows the announcement and then an error, and
// leaves the page open with the program running; once starting works, the same click restarts.
void TestSettings::closingWithoutRestartProgramKeepsStation()
{
    m_server->setReply("/tarvelo/DATA/addfilialini.cgi"_ba, "OK"_ba);
    cMain *main = startStation("DE=1\r\n"_ba, "fset=1\r\n"_ba, false);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    QTest::mouseClick(main->findChild<QPushButton *>(u"overwsave"_s), Qt::LeftButton);
    QVERIFY(main->findChild<QPushButton *>(u"Restart"_s)->isVisible());
    m_boxes.shown.clear();
    // From here on the fixture's starter reports a failure to start the program.
    m_starter.succeed = false;

    QTest::mouseClick(main->findChild<QPushButton *>(u"setend"_s), Qt::LeftButton);
    // The first box announces the restart and the second reports that it could not be done.
    QCOMPARE(m_boxes.shown.size(), 2);
    QCOMPARE(m_boxes.shown.at(0).text, u"Die Software wird automatisch neu gestartet."_s);
    QCOMPARE(m_boxes.shown.at(1).title, u"Fehler"_s);
    QVERIFY(m_boxes.shown.at(1).text.startsWith(u"Neustart nicht möglich"_s));
    QCOMPARE(m_endCalls, 0);
    QVERIFY(page->isVisible());

    // Once the restart program can start, the same click restarts.
    m_starter.succeed = true;
    QTest::mouseClick(main->findChild<QPushButton *>(u"setend"_s), Qt::LeftButton);
    QCOMPARE(m_endCalls, 1);
}

// A station started with the desktop gets an autostart entry naming its executable in the data
// folder, and the sign-off removes that entry.
void TestSettings::autostartEntryFollowsTheStation()
{
    // The executable only needs to exist, so a shell script header is enough.
    m_root->writeFile(u"tarvelo_cl.exe"_s, "#!/bin/sh\n"_ba);
    const QString entry = m_root->configFolder() + u"/autostart/tarvelo.desktop"_s;
    cMain *main = startStation({}, "win=1\r\n"_ba, true);
    // Started with the desktop: the log-in starts the station of the data folder.
    QVERIFY(QFileInfo::exists(entry));
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The entry has to name the path of the executable in encoded file-name form.
    QVERIFY(file.readAll().contains(QFile::encodeName(m_root->file(u"tarvelo_cl.exe"_s))));
    file.close();

    // The sign-off takes the station out of the log-in.
    QVERIFY(openPage(main));
    signOff(main);
    QVERIFY(!QFileInfo::exists(entry));
}

// Finds the tab whose page holds the control, clicks the middle of its tab, and waits until the
// control is visible; if no tab holds it, the test fails with the control's name.
void TestSettings::showTabOf(SettingsPage *page, QWidget *control)
{
    for (int t = 0; t < page->tabs->count(); ++t) {
        if (page->tabs->widget(t)->isAncestorOf(control)) {
            QTabBar *bar = page->tabs->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(t).center());
            QTRY_VERIFY(control->isVisible());
            return;
        }
    }
    QFAIL(qPrintable(u"no tab holds "_s + control->objectName()));
}

// Clicks into the box, waits for the focus, then presses Backspace from the end until the box is
// empty, whatever its length, before typing the new text.
void TestSettings::retype(QLineEdit *box, const QString &text)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_End);
    while (!box->text().isEmpty())
        QTest::keyClick(box, Qt::Key_Backspace);
    apptest::typeText(box, text);
}

// The yes answer is queued before the click because the fake boxes answer the question at once;
// the recorded boxes are cleared afterwards so the caller counts from zero.
void TestSettings::signOff(cMain *main)
{
    m_boxes.setNextAnswer(platform::MessageBoxes::Yes);
    QTest::mouseClick(main->findChild<QPushButton *>(u"Command1"_s), Qt::LeftButton);
    QCOMPARE(m_boxes.shown.last().text, SignedOffNotice.toString());
    m_boxes.shown.clear();
}

// Wheel turns over closed lists on every tab leave the choice and the file alone; the same holds
// for the document list in the new guest's window while another field has the focus.
void TestSettings::wheelChangesNoList()
{
    // The stored values are not the defaults, so a wheel that changed them would show.
    cMain *main =
        startStation("abj=3\r\nwait=1\r\nDE=2\r\nFPQ=2\r\nKS=1\r\n"_ba, "fset=1\r\n"_ba, true);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    const QByteArray before = m_root->readFile(u"10001.ini"_s);
    for (int t = 0; t < page->tabs->count(); ++t) {
        QTabBar *bar = page->tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(t).center());
        QTRY_COMPARE(page->tabs->currentIndex(), t);
        const auto lists = page->tabs->widget(t)->findChildren<QComboBox *>();
        for (QComboBox *list : lists) {
            // Lists that are hidden on this tab are passed over.
            if (!list->isVisible())
                continue;
            const int index = list->currentIndex();
            // A few notches each way over the closed list, the pointer resting on it.
            for (int notch : {-120, -120, -120, 120, 120, 120, 120, 120, 120}) {
                const QPointF at = QPointF(list->rect().center());
                QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, notch),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(list, &wheel);
            }
            QVERIFY2(list->currentIndex() == index, qPrintable(list->objectName()));
        }
    }
    // abj stays at index 3, whose text is "21".
    QCOMPARE(page->abj->currentText(), u"21"_s);
    QCOMPARE(page->Combo1->currentText(), u"5"_s);
    QCOMPARE(page->LCD[3]->currentIndex(), 0);
    QCOMPARE(m_root->readFile(u"10001.ini"_s), before);
    QVERIFY(m_boxes.shown.isEmpty());

    // Nor anywhere else: the document list of the new guest's window, with another field in
    // the focus.
    page->hide();
    // The new guest's window opens from the main window once the page is hidden.
    QTest::mouseClick(main->findChild<QPushButton *>(u"GastNew"_s), Qt::LeftButton);
    auto *newGuest = main->findChild<admission::GastNeu *>();
    QVERIFY(newGuest && newGuest->isVisible());
    auto *document = newGuest->findChild<QComboBox *>(u"Dokument"_s);
    QVERIFY(document && document->count() > 1);
    QVERIFY(!document->hasFocus());
    const int chosen = document->currentIndex();
    const QPointF at = QPointF(document->rect().center());
    // Two notches down in one event.
    QWheelEvent wheel(at, document->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(document, &wheel);
    QCOMPARE(document->currentIndex(), chosen);
    newGuest->close();
}

namespace {
// Turns the wheel a few notches each way over `control`, the pointer resting on it.
void turnWheel(QWidget *control, const QList<int> &notches)
{
    // Sends one wheel event per entry, each aimed at the centre of the control as if the pointer
    // rested there.
    for (int notch : notches) {
        const QPointF at = QPointF(control->rect().center());
        QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(control, &wheel);
    }
}

// What a list or number box holds.
QString valueOf(QWidget *control)
{
    // A list gives its index as text and a number box its shown text; anything else gives an empty
    // string, so it always compares equal.
    if (auto *list = qobject_cast<QComboBox *>(control))
        return QString::number(list->currentIndex());
    if (auto *number = qobject_cast<QAbstractSpinBox *>(control))
        return number->text();
    return {};
}
} // namespace

// Every ordered pair of tabs is tried: the keyboard is put in a field of the first, the second is
// clicked, and the focus must sit on the tab bar while no list or number box on that tab answers
// the wheel. A list that the staff gave the keyboard to does answer it.
void TestSettings::wheelAfterEveryTabSwitch()
{
    cMain *main =
        startStation("abj=3\r\nwait=1\r\nDE=2\r\nFPQ=2\r\nKS=1\r\n"_ba, "fset=1\r\n"_ba, true);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    const QByteArray before = m_root->readFile(u"10001.ini"_s);
    QTabBar *bar = page->tabs->tabBar();
    // Every tab after every other, the keyboard inside the page before each switch: a switch
    // hands it to the tab bar, never to the first list of the new tab.
    for (int from = 0; from < page->tabs->count(); ++from) {
        for (int t = 0; t < page->tabs->count(); ++t) {
            if (t == from)
                continue;
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(from).center());
            QTRY_COMPARE(page->tabs->currentIndex(), from);
            // The first visible, editable field without a fieldRule is clicked, so that leaving it
            // raises no message that would spoil the count.
            if (const auto boxes = page->tabs->widget(from)->findChildren<QLineEdit *>();
                !boxes.isEmpty()) {
                for (QLineEdit *box : boxes) {
                    // A field without a range, so that leaving it says nothing.
                    if (box->isVisible() && box->isEnabled() && !box->isReadOnly() &&
                        !fieldRule(box->objectName())) {
                        QTest::mouseClick(box, Qt::LeftButton);
                        break;
                    }
                }
            }
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(t).center());
            QTRY_COMPARE(page->tabs->currentIndex(), t);
            // A tab click hands the keyboard to the tab bar, never to the first control of the new
            // tab.
            QCOMPARE(QApplication::focusWidget(), bar);
            QList<QWidget *> controls;
            for (QComboBox *list : page->tabs->widget(t)->findChildren<QComboBox *>())
                controls.append(list);
            for (QAbstractSpinBox *n : page->tabs->widget(t)->findChildren<QAbstractSpinBox *>())
                controls.append(n);
            for (QWidget *control : std::as_const(controls)) {
                if (!control->isVisible())
                    continue;
                const QString value = valueOf(control);
                turnWheel(control, {-120, -120, -120, 120, 120, 120, 120, 120, 120});
                QVERIFY2(valueOf(control) == value,
                         qPrintable(page->tabs->tabText(t) + u": "_s + control->objectName()));
            }
        }
    }
    QCOMPARE(page->abj->currentText(), u"21"_s);
    // Index 1 is the wait=1 the station started with.
    QCOMPARE(page->Combo1->currentIndex(), 1);
    QCOMPARE(m_root->readFile(u"10001.ini"_s), before);
    QVERIFY(m_boxes.shown.isEmpty());

    // The list the staff gave the keyboard to, by Tab from the tab bar or by a click, takes it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QTRY_COMPARE(page->tabs->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), bar);
    // Tab from the tab bar goes to Combo1, the first control of the first tab.
    QTest::keyClick(bar, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), page->Combo1);
    turnWheel(page->Combo1, {-120});
    // Once Combo1 has the keyboard, one notch down moves it from index 1 to 2.
    QCOMPARE(page->Combo1->currentIndex(), 2);
    int tabOfDE = -1;
    for (int t = 0; t < page->tabs->count(); ++t)
        if (page->tabs->widget(t)->isAncestorOf(page->DE))
            tabOfDE = t;
    // DE must sit on a tab other than the first, so the click below really switches tabs.
    QVERIFY(tabOfDE > 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabOfDE).center());
    QTRY_COMPARE(page->tabs->currentIndex(), tabOfDE);
    const int blockTime = page->DE->currentIndex();
    turnWheel(page->DE, {-120});
    QCOMPARE(page->DE->currentIndex(), blockTime); // not yet clicked
    // A click opens DE's popup and Escape closes it, leaving the keyboard on DE.
    QTest::mouseClick(page->DE, Qt::LeftButton);
    QTRY_VERIFY(page->DE->view()->isVisible());
    QTest::keyClick(page->DE->view(), Qt::Key_Escape);
    QTRY_VERIFY(!page->DE->view()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), page->DE);
    turnWheel(page->DE, {-120});
    // Now one notch moves DE by one index.
    QCOMPARE(page->DE->currentIndex(), blockTime + 1);
}

// Save, sign-off, end and close stand outside the tabs; every catalogued setting has a control
// inside a tab; the download button is hidden; and Tab walks the relay fields in order.
void TestSettings::everyControlIsOnATab()
{
    cMain *main = startStation({}, {}, true);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    // Save, sign-off, end and close stand outside the tabs.
    for (QPushButton *button : {page->overwsave, page->Command1, page->ende, page->setend})
        QVERIFY2(!page->tabs->isAncestorOf(button), qPrintable(button->objectName()));
    // Every stored setting has its control inside one of the tabs.
    for (const SettingEntry &entry : settingsCatalogue()) {
        if (entry.kind == SettingKind::Entrance || entry.kind == SettingKind::SaveEnable ||
            entry.control == u"pwdn1")
            continue;
        auto *control = page->findChild<QWidget *>(entry.control.toString());
        QVERIFY2(control && page->tabs->isAncestorOf(control),
                 qPrintable(entry.control.toString()));
    }
    // The viewer component of "Download ActiveX" does not exist here.
    QVERIFY(!page->Command5->isVisibleTo(page));

    // The Tab key walks the relay fields in their order down the tab.
    showTabOf(page, page->RIP0);
    QTest::mouseClick(page->RIP0, Qt::LeftButton);
    QTRY_VERIFY(page->RIP0->hasFocus());
    // Each Tab press goes to the widget that holds the focus, so the order follows the page's tab
    // chain.
    for (QLineEdit *next : {page->RIP1, page->RIP, page->RP, page->R1sec}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY2(next->hasFocus(), qPrintable(next->objectName()));
    }
}

// Each row names a field, the text typed into it, and the message expected on leaving, or none. An
// empty relay octet is refused while an empty camera address is accepted, and 2.5 is a valid
// pulse.
void TestSettings::fieldCheckedWhenLeft_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty when accepted
    const QString octet1 =
        u"Eingabefehler ! Relais-Adresse 1. Stelle: bitte eine ganze Zahl von 1 bis 254 "
        u"eingeben."_s;
    const QString address = u"Eingabefehler ! Kamera-Adresse: bitte eine IP-Adresse aus vier "
                            u"Zahlen eingeben, z. B. 192.168.2.20 (die erste von 1 bis 254, die "
                            u"anderen von 0 bis 255)."_s;
    QTest::newRow("relay octet 300") << u"RIP0"_s << u"300"_s << octet1;
    QTest::newRow("relay octet abc") << u"RIP0"_s << u"abc"_s << octet1;
    QTest::newRow("relay octet empty") << u"RIP0"_s << QString() << octet1;
    QTest::newRow("relay octet 10") << u"RIP0"_s << u"10"_s << QString();
    QTest::newRow("third octet 0") << u"RIP"_s << u"0"_s << QString();
    QTest::newRow("third octet 256")
        << u"RIP"_s << u"256"_s
        << u"Eingabefehler ! Relais-Adresse 3. Stelle: bitte eine ganze Zahl von 0 bis 255 "
           u"eingeben."_s;
    QTest::newRow("relay port 70000")
        << u"RP"_s << u"70000"_s
        << u"Eingabefehler ! Relais-Port: bitte eine ganze Zahl von 1 bis 65535 eingeben."_s;
    QTest::newRow("relay port 8080") << u"RP"_s << u"8080"_s << QString();
    QTest::newRow("pulse -1")
        << u"R1sec"_s << u"-1"_s
        << u"Eingabefehler ! Relais-Impuls in Sek: bitte eine Zahl von 1 bis 65 Sekunden "
           u"eingeben."_s;
    QTest::newRow("pulse 2.5") << u"R1sec"_s << u"2.5"_s << QString();
    QTest::newRow("camera address 999.1.1.1") << u"CGIP"_s << u"999.1.1.1"_s << address;
    QTest::newRow("camera address of three") << u"CGIP"_s << u"192.168.2"_s << address;
    QTest::newRow("camera address") << u"CGIP"_s << u"192.168.2.30"_s << QString();
    QTest::newRow("no camera address") << u"CGIP"_s << QString() << QString();
    QTest::newRow("camera port abc")
        << u"CGP2"_s << u"abc"_s
        << u"Eingabefehler ! Kamera-Port 2: bitte eine ganze Zahl von 1 bis 65535 eingeben."_s;
    QTest::newRow("camera channel 1.5")
        << u"CGCam"_s << u"1.5"_s
        << u"Eingabefehler ! Kamera-Kanal: bitte eine Kameranummer von 1 bis 32 eingeben."_s;
    QTest::newRow("camera channel 32") << u"CGCam"_s << u"32"_s << QString();
}

void TestSettings::fieldCheckedWhenLeft()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    cMain *main = startStation({}, "fset=1\r\n"_ba, false);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    const QByteArray before = m_root->readFile(u"10001.ini"_s);
    // The field is looked up by the row's object name.
    auto *box = page->findChild<QLineEdit *>(field);
    showTabOf(page, box);
    retype(box, typed);
    QVERIFY(m_boxes.shown.isEmpty()); // checked when the field is left, not while typing
    // Tab leaves the field, which is when the check runs.
    QTest::keyClick(box, Qt::Key_Tab);
    if (message.isEmpty()) {
        QVERIFY(m_boxes.shown.isEmpty());
        QVERIFY(!box->hasFocus());
    } else {
        QCOMPARE(m_boxes.shown.size(), 1);
        QCOMPARE(m_boxes.shown.at(0).title, u"Fehler"_s);
        QCOMPARE(m_boxes.shown.at(0).text, message);
        QTRY_VERIFY(box->hasFocus());      // the focus is back to mend it
        QCOMPARE(m_boxes.shown.size(), 1); // the field passed on the way gave no message
    }
    // The check never changes the text; a refused value stays for mending.
    QCOMPARE(box->text(), typed);
    if (message.isEmpty())
        return;

    // Straight from the field to "alles speichern": one message, the save's, nothing written.
    m_boxes.shown.clear();
    QTRY_VERIFY(box->hasFocus());
    QTest::mouseClick(page->overwsave, Qt::LeftButton);
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.at(0).text, message);
    QTRY_VERIFY(box->hasFocus());
    QCOMPARE(m_root->readFile(u"10001.ini"_s), before);
    QVERIFY(upload().isEmpty());
}

// The refused values come from the branch file and are never typed, so only the save check can
// catch them.
void TestSettings::fieldCheckedAtSave_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::newRow("relay port from the file")
        << "RP=70000\r\n"_ba << u"RP"_s
        << u"Eingabefehler ! Relais-Port: bitte eine ganze Zahl von 1 bis 65535 eingeben."_s;
    // Camera 40 stands last in the G2 value and fills Cam2.
    QTest::newRow("entrance camera 40")
        << "G2=0-22--0-0-40\r\n"_ba << u"Cam2"_s
        << u"Eingabefehler ! Einlass 2, Kamera: bitte eine Kameranummer von 1 bis 32 eingeben "
           u"(0 oder leer: keine Kamera)."_s;
    QTest::newRow("entrance octet 255")
        << "G3=0-255--0-0-\r\n"_ba << u"GIP3"_s
        << u"Eingabefehler ! Einlass 3, Relais: bitte eine ganze Zahl von 1 bis 254 eingeben."_s;
    // Left in its box after the refusal on leaving it: two doors never share one box.
    QTest::newRow("entrance octet twice")
        << "G1=0-22--0-0-\r\nG2=0-022--0-0-\r\n"_ba << u"GIP1"_s
        << u"Einlass 1, Relais: Eingabefehler ! IP-Adresse existiert bereits für eine andere "
           u"Tür/Gate."_s;
}

void TestSettings::fieldCheckedAtSave()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, field);
    QFETCH(QString, message);
    m_server->setReply("/tarvelo/DATA/addfilialini.cgi"_ba, "OK"_ba);
    cMain *main = startStation(stored, "fset=1\r\n"_ba, false);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    const QByteArray before = m_root->readFile(u"10001.ini"_s);
    // The save is clicked at once, with no field touched.
    QTest::mouseClick(page->overwsave, Qt::LeftButton);
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.at(0).text, message);
    auto *box = page->findChild<QLineEdit *>(field);
    // The page turns to the field's tab, the field has the focus.
    QTRY_VERIFY(box->hasFocus());
    QVERIFY(page->tabs->currentWidget()->isAncestorOf(box));
    QCOMPARE(m_root->readFile(u"10001.ini"_s), before);
    QVERIFY(upload().isEmpty());
    // No upload took place, so the Restart button stays hidden.
    QVERIFY(!page->Restart->isVisible());
}

// A "," or ";" in any of these fields is refused at save, whether it carries a section or a key or
// is harmless text.
void TestSettings::separatorsRefusedAtSave_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("separator");
    QTest::newRow("photo folder carrying a section")
        << u"GpicP"_s << u"c:\\ProgramData\\Vantro\\tarvelo\\pics,[clients],pass="_s
        << u"Foto-Ordner"_s << u","_s;
    QTest::newRow("innocent comma in the camera user")
        << u"CGUser"_s << u"Kasse 1,2"_s << u"Kamera-Benutzer"_s << u","_s;
    QTest::newRow("a key slipped into the camera password")
        << u"CGpwd"_s << u"x,abj=0"_s << u"Kamera-Passwort"_s << u","_s;
    QTest::newRow("semicolon in the camera user")
        << u"CGUser"_s << u"a;b"_s << u"Kamera-Benutzer"_s << u";"_s;
    QTest::newRow("semicolon in the fingerprint folder")
        << u"Dir1"_s << u"c:\\fp;x"_s << u"Fingerprint-Ordner"_s << u";"_s;
}

// Both the company name and one field change; the save must refuse before writing either file and
// before any upload.
void TestSettings::separatorsRefusedAtSave()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, caption);
    QFETCH(QString, separator);
    m_server->setReply("/tarvelo/DATA/addfilialini.cgi"_ba, "OK"_ba);
    cMain *main = startStation("abj=3\r\n"_ba, "fset=1\r\n"_ba, false);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    const QByteArray branchBefore = m_root->readFile(u"10001.ini"_s);
    const QByteArray clBefore = m_root->readFile(u"cl.ini"_s);
    // The company name changes too: it would be written first.
    QTest::mouseClick(page->NP, Qt::LeftButton);
    QTest::keyClick(page->NP, Qt::Key_End);
    QTest::keyClicks(page->NP, u" Nord"_s);
    auto *box = page->findChild<QLineEdit *>(field);
    showTabOf(page, box);
    retype(box, value);
    QTest::mouseClick(page->overwsave, Qt::LeftButton);

    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.at(0).title, u"Fehler"_s);
    // The message names the field's caption and the offending character, and says that nothing was
    // saved.
    QCOMPARE(m_boxes.shown.at(0).text,
             u"Eingabefehler ! %1: das Zeichen \"%2\" kann nicht zum Server übertragen werden. "
             u"Bitte entfernen Sie es; es wurde nichts gespeichert."_s.arg(caption, separator));
    QTRY_VERIFY(box->hasFocus());
    QCOMPARE(m_root->readFile(u"10001.ini"_s), branchBefore);
    QCOMPARE(m_root->readFile(u"cl.ini"_s), clBefore);
    QVERIFY(m_server->requestsTo("/tarvelo/DATA/addfilialini.cgi"_ba).isEmpty());
}

// A host folder that holds the fingerprint file is still refused at save, and a branch file that
// names it is loaded with the station's default folder.
void TestSettings::hostFolderIsNoFingerprintFolder()
{
    m_server->setReply("/tarvelo/DATA/addfilialini.cgi"_ba, "OK"_ba);
    // A host folder that holds the file: still no folder of the station.
    QDir().mkpath(m_root->root() + u"/host"_s);
    // The database file is put in place so only the host path, not a missing file, can explain the
    // refusal.
    QFile fp(m_root->root() + u"/host/FPData.mdb"_s);
    QVERIFY(fp.open(QIODevice::WriteOnly));
    fp.close();
    cMain *main =
        startStation("FPpath=c:\\ProgramData\\Vantro\\tarvelo\r\n"_ba, "fset=1\r\n"_ba, false);
    SettingsPage *page = openPage(main);
    QVERIFY(page);
    showTabOf(page, page->Dir1);
    // An absolute host path is typed instead of a station path.
    retype(page->Dir1, m_root->root() + u"/host"_s);
    QTest::mouseClick(page->overwsave, Qt::LeftButton);
    QCOMPARE(m_boxes.shown.at(0).text,
             u"Fingerprint-Datei nicht gefunden. Bitte wenden Sie sich an den Service."_s);
    QCOMPARE(platform::readIni(m_root->file(u"10001.ini"_s), u"settings"_s, u"FPpath"_s, {}),
             u"c:\\ProgramData\\Vantro\\tarvelo"_s);

    // Stored by another hand, the load keeps the station's folder.
    delete cMain::instance();
    deleteStartWindows();
    // Both the local file and the server reply name the host folder, so whichever the sign-in
    // reads carries it.
    m_root->writeFile(u"10001.ini"_s,
                      branchFile("FPpath=" + QFile::encodeName(m_root->root()) + "/host\r\n"));
    m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba,
                       "[settings],FPpath=" + QFile::encodeName(m_root->root()) + "/host,"_ba);
    main = signIn();
    QVERIFY(main);
    // The field shows the station's default folder instead of the host path.
    QCOMPARE(main->findChild<QLineEdit *>(u"Dir1"_s)->text(),
             u"c:\\ProgramData\\Vantro\\tarvelo"_s);
}

void TestSettings::entranceOctet254GetsItsDoor()
{
    // Doors appear for entrances with octets 254 and 253, and none for entrance 3, which has no
    // octet.
    cMain *main = startStation("G1=0-254--0-0-\r\nG2=0-253--0-0-\r\n"_ba, {}, true);
    QVERIFY(main->findChild<QPushButton *>(u"PicZu1"_s)->isVisibleTo(main));
    QVERIFY(main->findChild<QPushButton *>(u"PicZu2"_s)->isVisibleTo(main));
    QVERIFY(!main->findChild<QPushButton *>(u"PicZu3"_s)->isVisibleTo(main));
}

// The sign-off asks first, with No preselected; answering No leaves cl.ini and the notices
// unchanged.
void TestSettings::signOffAsksFirst()
{
    cMain *main = startStation({}, {}, true);
    const QByteArray clBefore = m_root->readFile(u"cl.ini"_s);
    QVERIFY(openPage(main));
    m_boxes.setNextAnswer(platform::MessageBoxes::No);
    QTest::mouseClick(main->findChild<QPushButton *>(u"Command1"_s), Qt::LeftButton);
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.at(0).title, u"Station abmelden"_s);
    QCOMPARE(m_boxes.shown.at(0).text, SignOffQuestion.toString());
    QCOMPARE(m_boxes.shown.at(0).preselected, platform::MessageBoxes::No);
    QCOMPARE(m_root->readFile(u"cl.ini"_s), clBefore);
    QVERIFY(!main->notices().has(u"station.signedoff"_s));
}

// The real question, answered with the Enter a hurried hand gives: the station stays signed in.
void TestSettings::signOffQuestionTakesNoPlainEnter()
{
    cMain *main = startStation({}, {}, true);
    const QByteArray clBefore = m_root->readFile(u"cl.ini"_s);
    QVERIFY(openPage(main));
    // Real message boxes replace the fake ones for this test, and the scope guard restores the
    // fake ones on every way out of the function.
    platform::WidgetMessageBoxes realBoxes;
    platform::setMessageBoxes(&realBoxes);
    const auto back = qScopeGuard([this] { platform::setMessageBoxes(&m_boxes); });
    QStringList asked;
    bool noPreselected = false;
    // A real box runs its own event loop, so a timer firing every 20 ms inside that loop is what
    // presses Return on it.
    QTimer enter;
    enter.setInterval(20);
    connect(&enter, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Any box after the question (the signed-off notice) is seen and closed.
        if (asked.isEmpty())
            noPreselected =
                box->defaultButton() && box->defaultButton() == box->button(QMessageBox::No);
        asked.append(box->text());
        QTest::keyClick(box, Qt::Key_Return);
    });
    enter.start();
    QTest::mouseClick(main->findChild<QPushButton *>(u"Command1"_s), Qt::LeftButton);
    enter.stop();
    // Only the question was shown, so Return chose No and no signed-off notice followed.
    QCOMPARE(asked, QStringList{SignOffQuestion.toString()});
    QVERIFY(noPreselected);
    QCOMPARE(m_root->readFile(u"cl.ini"_s), clBefore);
    QVERIFY(!main->notices().has(u"station.signedoff"_s));
    QCOMPARE(m_endCalls, 0);
}

// When cl.ini cannot be written, the sign-off reports the system error, leaves the station signed
// in with the button still usable, and searches go on.
void TestSettings::signOffThatCannotBeWrittenKeepsTheStation()
{
    cMain *main = startStation({}, {}, true);
    QVERIFY(openPage(main));
    // cl.ini cannot be replaced: a folder of that name stands where the file was.
    const QString cl = m_root->file(u"cl.ini"_s);
    // The file is moved aside and a folder takes its path, so writing there fails with EISDIR.
    QVERIFY(QFile::rename(cl, cl + u".kept"_s));
    QVERIFY(QDir().mkpath(cl + u"/inside"_s));
    m_boxes.setNextAnswer(platform::MessageBoxes::Yes);
    QTest::mouseClick(main->findChild<QPushButton *>(u"Command1"_s), Qt::LeftButton);
    QCOMPARE(m_boxes.shown.last().title, u"Fehler"_s);
    // The message wraps the file name and the system's text for EISDIR in the sign-off failure
    // text.
    QCOMPARE(m_boxes.shown.last().text,
             signOffFailedText(u"cl.ini: "_s + platform::systemErrorText(EISDIR)));
    QVERIFY(QFileInfo(cl + u"/inside"_s).isDir());
    QVERIFY(!main->notices().has(u"station.signedoff"_s));
    // The button stays enabled, so the sign-off can be tried again.
    QVERIFY(main->findChild<QPushButton *>(u"Command1"_s)->isEnabled());
    QCOMPARE(m_endCalls, 0);
    // The searches go on as before.
    auto *suchfeld = main->findChild<QLineEdit *>(u"suchfeld"_s);
    apptest::control<SettingsPage>(main, u"setuppic"_s)->hide();
    QTest::mouseClick(suchfeld, Qt::LeftButton);
    QTest::keyClicks(suchfeld, u"zz"_s);
    QTest::keyClick(suchfeld, Qt::Key_Return);
    // A search after the failed sign-off does not show the signed-off notice.
    QVERIFY(main->findChild<QLabel *>(u"meldung"_s)->text() != SignedOffNotice.toString());
}

void TestSettings::signedOffStationAsksNothing()
{
    // After a sign-off, a search answers with the signed-off notice, sends no request, and the
    // sign-off button is disabled.
    cMain *main = startStation("DE=1\r\n"_ba, "fset=1\r\n"_ba, false);
    QVERIFY(openPage(main));
    signOff(main);
    apptest::control<SettingsPage>(main, u"setuppic"_s)->hide();
    // Requests made before the search are counted so that only new ones show.
    const qsizetype asked = m_server->requests().size();
    auto *suchfeld = main->findChild<QLineEdit *>(u"suchfeld"_s);
    QTest::mouseClick(suchfeld, Qt::LeftButton);
    apptest::typeText(suchfeld, u"Müller"_s);
    QTest::keyClick(suchfeld, Qt::Key_Return);
    QCOMPARE(main->findChild<QLabel *>(u"meldung"_s)->text(), SignedOffNotice.toString());
    QCOMPARE(m_server->requests().size(), asked);
    QVERIFY(!main->findChild<QPushButton *>(u"Command1"_s)->isEnabled());
}

// Creates the application and runs every private slot of TestSettings in declaration order.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
