#include "app/SettingsPage.h"
#include "app/cMain.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/app/StationFixture.h"
#include "tests/support/Fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

// The settings page: password, save and upload, camera numbers, closing, sign-off.
class TestSettings : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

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
    void cameraNumber_data();
    void cameraNumber();
    void closingAfterAnUploadRestarts();
    void signOffForgetsTheStation();

private:
    cMain *startStation(const QByteArray &settings, const QByteArray &clients, bool offline);
    QByteArray upload() const;
};

void TestSettings::init()
{
    setUpStation();
}

void TestSettings::cleanup()
{
    tearDownStation();
}

cMain *TestSettings::startStation(const QByteArray &settings, const QByteArray &clients,
                                  bool offline)
{
    const QByteArray branch = branchFile(settings, clients);
    cMain *main = offline ? startOffline(branch) : startOnline(branch, "name=Muster GmbH\r\n"_ba);
    if (main)
        activate(main);
    return main;
}

QByteArray TestSettings::upload() const
{
    const auto sent = m_server->requestsTo("/tarvelo/DATA/addfilialini.cgi"_ba);
    return sent.isEmpty() ? QByteArray() : sent.last().query;
}

void TestSettings::saveIsRefusedOffline()
{
    cMain *main = startStation("DE=1\r\n"_ba, "fset=1\r\n"_ba, true);
    QVERIFY(apptest::setting<QPushButton>(main, u"overwsave"_s)->isEnabled());
    const QByteArray before = m_root->readFile(u"10001.ini"_s);
    const QByteArray clBefore = m_root->readFile(u"cl.ini"_s);
    apptest::setting<QLineEdit>(main, u"NP"_s)->setText(u"Andere GmbH"_s);
    apptest::control<SettingsPage>(main, u"setuppic"_s)->show();
    QTest::mouseClick(apptest::setting<QPushButton>(main, u"overwsave"_s), Qt::LeftButton);
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.at(0).title, u"TARVELO Hinweis"_s);
    QCOMPARE(m_boxes.shown.at(0).text, u"Im OFFLINE-Modus nicht möglich."_s);
    QCOMPARE(m_root->readFile(u"10001.ini"_s), before);
    QCOMPARE(m_root->readFile(u"cl.ini"_s), clBefore);
    QVERIFY(m_server->requests().isEmpty());
}

void TestSettings::saveWritesTheFileAndUploadsIt()
{
    m_server->setReply("/tarvelo/DATA/addfilialini.cgi"_ba, "OK"_ba);
    cMain *main = startStation("DE=1\r\nwait=1\r\nab=\r\n"_ba, "fset=1\r\nL5=1\r\n"_ba, false);
    SettingsPage *page = apptest::control<SettingsPage>(main, u"setuppic"_s);
    page->DE->setCurrentIndex(3);
    page->LCD[2]->setCurrentIndex(4); // a display at entrance 3 needs 15 s of start delay
    page->GIP[1]->setText(u"21"_s);
    page->R1a[1]->setChecked(true);
    page->Cam[1]->setText(u"4"_s);
    page->show();
    QTest::mouseClick(page->overwsave, Qt::LeftButton);

    QCOMPARE(page->Combo1->currentText(), u"15"_s);
    const QString file = m_root->file(u"10001.ini"_s);
    auto stored = [&file](const QString &key) {
        return platform::readIni(file, u"settings"_s, key, u"(none)"_s);
    };
    QCOMPARE(stored(u"DE"_s), u"3"_s);
    QCOMPARE(stored(u"wait"_s), u"3"_s);
    QCOMPARE(stored(u"G1"_s), u"0-21-kein Scanner-0-1-4"_s);
    QCOMPARE(stored(u"OASIS"_s), u"0"_s);
    QCOMPARE(stored(u"FPpath"_s), u"(none)"_s); // no FPData.mdb in the folder
    // The [clients] lines travel unchanged; lines of 3 characters or fewer stay at home.
    const QByteArray query = upload();
    QVERIFY2(query.startsWith("kunde1;10001;[settings],"), query.constData());
    QVERIFY(query.contains(",[clients],fset=1,L5=1"));
    QVERIFY(query.contains(",kein%20Scanner") || query.contains("kein%20Scanner-"));
    QVERIFY(!query.contains(",ab=,"));
    QCOMPARE(m_boxes.shown.last().title, u"Hinweis"_s);
    QCOMPARE(m_boxes.shown.last().text,
             u"Einstellungen gespeichert. Die Daten wurden erfolgreich an den Server gesenden."_s);
    QVERIFY(page->Restart->isVisible());
    // The company name equals the customer's name: nothing is written for it.
    QVERIFY(!m_root->readFile(u"cl.ini"_s).contains("NP="));
}

void TestSettings::valuesRoundTripThroughTheServer_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("comma") << u"Kasse 1,2"_s;
    QTest::newRow("a key slipped in") << u"x,abj=0"_s;
    QTest::newRow("semicolon") << u"a;b"_s;
    QTest::newRow("plus") << u"a+b"_s;
    QTest::newRow("equals") << u"p=q"_s;
    QTest::newRow("percent code") << u"100%20 %2C"_s;
    QTest::newRow("all at once") << u"A,b;c+d=e f&g#h"_s;
}

void TestSettings::valuesRoundTripThroughTheServer()
{
    QFETCH(QString, value);
    QByteArray stored; // what the central server keeps: the query after folder and branch
    m_server->setHandler("/tarvelo/DATA/addfilialini.cgi"_ba,
                         [&stored](const testsupport::RecordedRequest &request) {
                             stored = request.query.mid(request.query.indexOf(';') + 1);
                             stored = stored.mid(stored.indexOf(';') + 1);
                             testsupport::ScriptedReply reply;
                             reply.body = "OK"_ba;
                             return reply;
                         });
    cMain *main = startStation("abj=3\r\n"_ba, "fset=1\r\n"_ba, false);
    QVERIFY(main);
    main->findChild<QWidget *>(u"setuppic"_s)->show();
    auto *box = main->findChild<QLineEdit *>(u"CGUser"_s);
    QVERIFY(box && box->isEnabled() && box->text().isEmpty());
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClicks(box, value);
    QTest::mouseClick(main->findChild<QPushButton *>(u"overwsave"_s), Qt::LeftButton);
    QCOMPARE(m_boxes.shown.last().title, u"Hinweis"_s);
    QVERIFY(!stored.isEmpty());

    // The next start gets the stored lines back as the branch file.
    m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba, stored);
    delete cMain::instance();
    deleteStartWindows();
    main = signIn();
    QVERIFY(main);
    const QString file = m_root->file(u"10001.ini"_s);
    QCOMPARE(platform::readIni(file, u"settings"_s, u"CGUser"_s, {}), value);
    QCOMPARE(platform::readIni(file, u"settings"_s, u"abj"_s, {}), u"3"_s);
    QCOMPARE(main->findChild<QLineEdit *>(u"CGUser"_s)->text(), value);
    QCOMPARE(main->findChild<QComboBox *>(u"abj"_s)->currentIndex(), 3);
}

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
    QCOMPARE(apptest::setting<QPushButton>(main, u"Restart"_s)->isVisible(), stored);
    if (!stored) {
        QCOMPARE(m_boxes.shown.last().title, u"Fehler"_s);
        QCOMPARE(m_boxes.shown.last().text, u"Fehler beim Upload !!!"_s);
    }
}

void TestSettings::missingFingerprintFileKeepsThePath()
{
    m_server->setReply("/tarvelo/DATA/addfilialini.cgi"_ba, "OK"_ba);
    cMain *main =
        startStation("FPpath=c:\\ProgramData\\Vantro\\tarvelo\r\n"_ba, "fset=1\r\n"_ba, false);
    QDir().mkpath(m_root->root() + u"/share"_s);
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
    QTest::mouseClick(apptest::setting<QPushButton>(main, u"overwsave"_s), Qt::LeftButton);
    QCOMPARE(platform::readIni(file, u"settings"_s, u"FPpath"_s, {}), u"c:\\share"_s);
}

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
    QCOMPARE(apptest::setting<QLineEdit>(main, u"pwdn1"_s)->text(), u"geheim"_s);
    main->LabelRestart = counterBefore;
    QTest::mouseDClick(apptest::control<QLabel>(main, u"versinfo"_s), Qt::LeftButton);
    QVERIFY(apptest::control<QLineEdit>(main, u"pwd"_s)->isVisible());
    QVERIFY(!apptest::control<SettingsPage>(main, u"setuppic"_s)->isVisible());
    QTest::keyClicks(apptest::control<QLineEdit>(main, u"pwd"_s), typed);
    QTest::keyClick(apptest::control<QLineEdit>(main, u"pwd"_s), Qt::Key_Return);
    QCOMPARE(apptest::control<SettingsPage>(main, u"setuppic"_s)->isVisible(), opens);
    QVERIFY(!apptest::control<QLineEdit>(main, u"pwd"_s)->isVisible());
    QCOMPARE(apptest::control<QLineEdit>(main, u"pwd"_s)->text(), QString());
    QCOMPARE(main->LabelRestart, counterAfter);
    QVERIFY(m_boxes.shown.isEmpty()); // a wrong password gives no message
}

void TestSettings::noPasswordOpensAtOnce()
{
    cMain *main = startStation({}, {}, true);
    QTest::mouseDClick(apptest::control<QLabel>(main, u"versinfo"_s), Qt::LeftButton);
    QVERIFY(apptest::control<SettingsPage>(main, u"setuppic"_s)->isVisible());
    QVERIFY(!apptest::control<QLineEdit>(main, u"pwd"_s)->isVisible());
}

void TestSettings::cameraNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("message");
    QTest::newRow("07") << u"07"_s << u"7"_s << false;
    QTest::newRow("5x") << u"5x"_s << u"5"_s << false;
    QTest::newRow("32") << u"32"_s << u"32"_s << false;
    QTest::newRow("33") << u"33"_s << QString() << true;
    QTest::newRow("0") << u"0"_s << QString() << true;
    QTest::newRow("empty") << QString() << QString() << true;
}

void TestSettings::cameraNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(bool, message);
    cMain *main = startStation({}, {}, true);
    apptest::control<SettingsPage>(main, u"setuppic"_s)->show();
    QLineEdit *camera = apptest::setting<QLineEdit>(main, u"Cam"_s + QString::number(2));
    camera->setFocus();
    camera->clear();
    QTest::keyClicks(camera, typed);
    apptest::setting<QLineEdit>(main, u"RP"_s)->setFocus(); // leave the box
    QCOMPARE(camera->text(), after);
    QCOMPARE(m_boxes.shown.size(), message ? 1 : 0);
    if (message)
        QCOMPARE(m_boxes.shown.at(0).text,
                 u"Fehler ! Bitte geben Sie die Kameranummer an (1 - 32)."_s);
}

void TestSettings::closingAfterAnUploadRestarts()
{
    cMain *main = startStation({}, {}, true);
    apptest::control<SettingsPage>(main, u"setuppic"_s)->show();
    QTest::mouseClick(apptest::setting<QPushButton>(main, u"setend"_s), Qt::LeftButton);
    QVERIFY(!apptest::control<SettingsPage>(main, u"setuppic"_s)->isVisible());
    QCOMPARE(m_endCalls, 0);

    apptest::control<SettingsPage>(main, u"setuppic"_s)->show();
    apptest::setting<QPushButton>(main, u"Restart"_s)->show(); // as a successful upload leaves it
    QTest::mouseClick(apptest::setting<QPushButton>(main, u"setend"_s), Qt::LeftButton);
    QCOMPARE(m_boxes.shown.last().text, u"Die Software wird automatisch neu gestartet."_s);
    QCOMPARE(m_starter.started.size(), 1);
    QCOMPARE(m_starter.started.at(0).program, u"c:\\ProgramData\\Vantro\\tarvelo\\restart.exe"_s);
    QCOMPARE(m_endCalls, 1);
}

void TestSettings::signOffForgetsTheStation()
{
    cMain *main = startStation({}, "win=1\r\n"_ba, true);
    m_root->writeFile(u"cl.ini"_s,
                      "[OFFLINE]\r\nA=1\r\n[start]\r\nlog=1\r\nID=ab7x\r\nFL=10001\r\n"_ba);
    apptest::control<SettingsPage>(main, u"setuppic"_s)->show();
    QTest::mouseClick(apptest::setting<QPushButton>(main, u"Command1"_s), Qt::LeftButton);
    QCOMPARE(m_root->readFile(u"cl.ini"_s),
             "[OFFLINE]\r\nA=1\r\n[start]\r\nlog=0\r\nID=\r\nFL=\r\n"_ba);
    QCOMPARE(platform::registryRead(platform::RegistryRoot::CurrentUser,
                                    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"_s,
                                    u"tarvelo"_s)
                 .toString(),
             u"c:\\ProgramData\\Vantro\\tarvelo\\no_tarvelo_cl.exe"_s);
    QCOMPARE(m_endCalls, 0); // the program goes on running
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
