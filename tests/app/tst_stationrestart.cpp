// Every restart the station starts itself keeps the last-five list and the snapshot strip: the
// settings page's "Einstellungen schließen" after a save and its "Restart" button, as the timed
// restart and the exit control do. The guest admitted just before shows after the restart.
#include "app/SettingsPage.h"
#include "app/cMain.h"
#include "tests/app/StationFixture.h"
#include "tests/support/Fixtures.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
const QString RestartProgram = u"c:\\ProgramData\\Vantro\\tarvelo\\restart.exe"_s;
} // namespace

class TestStationRestart : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUpStation(); }
    void cleanup() { tearDownStation(); }

    void lastFiveSurvivesTheSettingsPageRestart_data();
    void lastFiveSurvivesTheSettingsPageRestart();
    void restartThatCannotStartKeepsTheStation();

private:
    cMain *startStation();
    // Searches the one guest of `text` and admits it with a click on the check button.
    void admit(cMain *main, const QString &text);
};

cMain *TestStationRestart::startStation()
{
    m_server->setReply(
        "/tarvelo/DATA/kunde1/data/A.ini"_ba,
        testsupport::storedGuestLine(u"Alpha"_s, u"Anna"_s, u"01.01.1980"_s, stationId()) +
            "\r\n"_ba);
    m_server->setReply("/tarvelo/DATA/kunde1/timestamp/A.ini"_ba, "12.12.2030 10:00:00"_ba);
    m_server->setReply("/tarvelo/DATA/addfilialini.cgi"_ba, "OK"_ba);
    cMain *main =
        startOnline(branchFile("DE=0\r\nabj=0\r\n"_ba, "OASIS=0\r\nfset=1\r\nL5=1\r\n"_ba),
                    "[flicstoload]\r\n0=x---A---y\r\n"_ba);
    if (main)
        activate(main);
    return main;
}

void TestStationRestart::admit(cMain *main, const QString &text)
{
    auto *suchfeld = apptest::control<QLineEdit>(main, u"suchfeld"_s);
    QTest::mouseClick(suchfeld, Qt::LeftButton);
    apptest::typeText(suchfeld, text);
    QTest::keyClick(suchfeld, Qt::Key_Return);
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
    QTRY_VERIFY(check->isVisible());
    QTest::mouseClick(check, Qt::LeftButton);
    QTRY_VERIFY(apptest::control<QLabel>(main, u"TextOK"_s)->isVisible());
}

void TestStationRestart::lastFiveSurvivesTheSettingsPageRestart_data()
{
    QTest::addColumn<QString>("button"); // how the restart is asked for after the save
    QTest::newRow("Einstellungen schließen") << u"setend"_s;
    QTest::newRow("Restart") << u"Restart"_s;
}

void TestStationRestart::lastFiveSurvivesTheSettingsPageRestart()
{
    QFETCH(QString, button);
    cMain *main = startStation();
    QVERIFY(main);
    admit(main, u"Alpha"_s);
    auto *lastfive = apptest::control<QListWidget>(main, u"lastfive"_s);
    QCOMPARE(lastfive->count(), 1);
    const QString admitted = lastfive->item(0)->text();
    QVERIFY(admitted.contains(u"Alpha"_s));

    // The technician saves the settings; the server has them, the page offers the restart.
    QTest::mouseDClick(main->findChild<QLabel *>(u"versinfo"_s), Qt::LeftButton);
    auto *page = main->findChild<SettingsPage *>(u"setuppic"_s);
    QVERIFY(page && page->isVisible());
    QTest::mouseClick(page->overwsave, Qt::LeftButton);
    QCOMPARE(m_boxes.shown.last().text,
             u"Einstellungen gespeichert. Die Daten wurden erfolgreich an den Server gesendet."_s);
    QVERIFY(page->Restart->isVisible());
    QTest::mouseClick(apptest::setting<QPushButton>(main, button), Qt::LeftButton);
    QTRY_COMPARE(m_endCalls, 1);
    QCOMPARE(m_starter.started.size(), 1);
    QCOMPARE(m_starter.started.at(0).program, RestartProgram);
    const QByteArray ltemp = m_root->readFile(u"ltemp.ini"_s);
    QVERIFY2(ltemp.startsWith("[L5]\r\n0="_ba), ltemp.constData());
    QVERIFY(ltemp.contains("\r\n1=-\r\n"));
    QVERIFY(ltemp.contains("[LP]\r\n"));

    // The restarted station shows the guest admitted just before.
    deleteStartWindows();
    delete cMain::instance();
    main = signIn({u"restart"_s});
    QVERIFY(main);
    lastfive = apptest::control<QListWidget>(main, u"lastfive"_s);
    QCOMPARE(lastfive->count(), 1);
    // The INI reader trims the blank an entry without alias ends with, as after a timed restart.
    QCOMPARE(lastfive->item(0)->text(), admitted.trimmed());
    QVERIFY(lastfive->isVisibleTo(main));
}

// Without the restart program the station stays, and the list is kept all the same.
void TestStationRestart::restartThatCannotStartKeepsTheStation()
{
    cMain *main = startStation();
    QVERIFY(main);
    admit(main, u"Alpha"_s);
    m_starter.succeed = false;
    QTest::mouseDClick(main->findChild<QLabel *>(u"versinfo"_s), Qt::LeftButton);
    auto *page = main->findChild<SettingsPage *>(u"setuppic"_s);
    QVERIFY(page && page->isVisible());
    QTest::mouseClick(page->overwsave, Qt::LeftButton);
    QTest::mouseClick(page->setend, Qt::LeftButton);
    QCOMPARE(m_endCalls, 0);
    QCOMPARE(m_boxes.shown.last().kind, u"critical"_s);
    QVERIFY(m_boxes.shown.last().text.startsWith(u"Neustart nicht möglich"_s));
    QVERIFY(m_root->readFile(u"ltemp.ini"_s).contains("Alpha"));
}

QTEST_MAIN(TestStationRestart)
#include "tst_stationrestart.moc"
