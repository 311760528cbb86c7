#include "app/ProgramEnd.h"
#include "app/SettingsPage.h"
#include "app/cMain.h"
#include "app/start.h"
#include "platform/AdapterSource.h"
#include "platform/Cp1252.h"
#include "tests/support/Fixtures.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempRoot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
class OneAdapter : public platform::AdapterSource {
public:
    QStringList adapterAddresses() override { return {u"00E04C123456"_s}; }
};

struct Guest {
    QString surname, first, birth, place, flags, alias, preference;
};

// The exclusion query switched on with credentials the station can decode.
const QByteArray kQueryOn = "OASIS=1\r\nOASISSite=http://127.0.0.1:9/\r\nOASISUser=" +
                            testsupport::credential(u"halle7"_s) + "\r\nOASISpwd=" +
                            testsupport::credential(u"geheim"_s) + "\r\n";

QString logName(const QDate &d) { return u"log/%1_%2_10001.ini"_s.arg(d.year()).arg(d.month()); }
} // namespace

class TestCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void verdict_data();
    void verdict();
    void repeatedCheckIsBlockedAndNotLogged();
    void exclusionResult_data();
    void exclusionResult();
    void secondCheckDuringQueryIsRefused();
    void admittedAtEntranceOpensItsDoor();
    void onlineLogIsSent();
    void lastFiveKeepsFive();

private:
    cMain *startStation(const QByteArray &settings, const QByteArray &clients = {},
                        bool offline = true);
    void enter(const Guest &g);

    std::unique_ptr<testsupport::TempRoot> m_root;
    std::unique_ptr<testsupport::LoopbackServer> m_server;
    testsupport::RecordingMessageBoxes m_boxes;
    OneAdapter m_adapter;
    start *m_start = nullptr;
};

void TestCheck::init()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    m_server = std::make_unique<testsupport::LoopbackServer>();
    qputenv("TARVELO_SERVER", m_server->baseUrl());
    platform::setAdapterSource(&m_adapter);
    platform::setMessageBoxes(&m_boxes);
    app::setProgramEndHandler([](int) {});
    app::setPauseHandler([](int) {});
}

void TestCheck::cleanup()
{
    delete m_start;
    m_start = nullptr;
    delete cMain::instance();
    platform::setAdapterSource(nullptr);
    platform::setMessageBoxes(nullptr);
    app::setProgramEndHandler({});
    app::setPauseHandler({});
    qunsetenv("TARVELO_SERVER");
    m_server.reset();
    m_root.reset();
}

cMain *TestCheck::startStation(const QByteArray &settings, const QByteArray &clients,
                               bool offline)
{
    const QByteArray branch = "[settings]\r\n" + settings + "[clients]\r\n" + clients;
    if (offline) {
        m_root->writeFile(u"cl.ini"_s, "[OFFLINE]\r\nA=1\r\n[start]\r\nFL=10001\r\n"_ba);
        m_root->writeFile(u"data/10001c.ini"_s, branch);
    } else {
        m_root->writeFile(u"cl.ini"_s, "[start]\r\nFL=10001\r\n[station]\r\nverz=kunde1\r\n"_ba);
        QByteArray served = branch;
        served.replace("\r\n", ",");
        m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
        m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba, served);
    }
    m_start = new start;
    m_start->Form_Load();
    QTest::keyClicks(m_start->Text1, u"ab7x"_s);
    QTest::mouseClick(m_start->Command1, Qt::LeftButton);
    if (!offline)
        m_start->Timer2_Timer();
    cMain *main = cMain::instance();
    if (main)
        main->Inputhelper = u"I"_s;
    return main;
}

void TestCheck::enter(const Guest &g)
{
    cMain *main = cMain::instance();
    const std::pair<int, QString> fields[] = {
        {0, g.surname.left(2) + g.first.left(2) + g.birth},
        {1, g.surname}, {2, g.first}, {4, g.alias}, {5, g.birth}, {6, g.place},
        {10, g.preference}, {15, g.flags}};
    for (const auto &[index, text] : fields)
        main->datarecord[index]->setText(text);
}

void TestCheck::verdict_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("birth");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("expectedMessage");
    QTest::addColumn<QString>("background");
    QTest::addColumn<bool>("picOk");
    QTest::addColumn<QString>("textNo");
    QTest::addColumn<QString>("logFlag"); // "" = no log line

    const QDate today = QDate::currentDate();
    const QString adult = u"12.03.1970"_s;
    const QString turned21Today = today.addYears(-21).toString(u"dd.MM.yyyy"_s);
    const QString turns21Tomorrow = today.addYears(-21).addDays(1).toString(u"dd.MM.yyyy"_s);
    const QString green = u"background: rgb(0,192,0);"_s;
    const QString red = u"background: rgb(255,0,0);"_s;
    const QString white = u"background: rgb(255,255,255);"_s;

    QTest::newRow("adult admitted") << "abj=3\r\n"_ba << adult << u"Kassel"_s
                                    << u"01.02.2024;10001;0"_s << QString() << green << true
                                    << QString() << u"1"_s;
    QTest::newRow("21st birthday today, minimum 21: admitted")
        << "abj=3\r\n"_ba << turned21Today << u"Kassel"_s << u"01.02.2024;10001;0"_s << QString()
        << green << true << QString() << u"1"_s;
    QTest::newRow("21 tomorrow, minimum 21: refused, not logged")
        << "abj=3\r\n"_ba << turns21Tomorrow << u"Kassel"_s << u"01.02.2024;10001;0"_s
        << u"Der Einlass wird erst gestattet wenn Gast mind. 21 Jahre alt ist!"_s << red << true
        << QString() << QString();
    QTest::newRow("house ban 1") << "abj=0\r\n"_ba << adult << u"Kassel"_s
                                 << u"01.02.2024;10001;1"_s << u" !!! Kein Einlass !!!"_s << red
                                 << false << u"Der Gast hat Hausverbot ! Einlass nicht gestatten !"_s
                                 << u"0"_s;
    QTest::newRow("general house ban")
        << "abj=0\r\n"_ba << adult << u"Kassel"_s << u"01.02.2024;10001;2"_s
        << u" !!! Kein Einlass !!!"_s << red << false
        << u"Der Gast hat ein generelles Hausverbot ! Einlass nicht gestatten !"_s << u"0"_s;
    QTest::newRow("in-house person skips the age test")
        << "abj=5\r\n"_ba << today.addYears(-19).toString(u"dd.MM.yyyy"_s) << u"INTERN"_s
        << u"01.02.2024;10001;0"_s << QString() << green << true << QString() << u"1"_s;
    QTest::newRow("no branch in the flags is still logged")
        << "abj=0\r\n"_ba << adult << u"Kassel"_s << u"xy"_s << QString() << green << true
        << QString() << u"1"_s;
    Q_UNUSED(white);
}

void TestCheck::verdict()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, birth);
    QFETCH(QString, place);
    QFETCH(QString, flags);
    QFETCH(QString, expectedMessage);
    QFETCH(QString, background);
    QFETCH(bool, picOk);
    QFETCH(QString, textNo);
    QFETCH(QString, logFlag);

    cMain *main = startStation(settings);
    enter({u"Müller"_s, u"Jürgen"_s, birth, place, flags, u"Jogi"_s, QString()});
    main->CheckIt->show();
    QTest::mouseClick(main->CheckIt, Qt::LeftButton);

    QCOMPARE(main->meldung->text(), expectedMessage);
    QCOMPARE(main->backg->styleSheet(), background);
    QCOMPARE(main->PicOK->isVisibleTo(main), picOk);
    if (!textNo.isEmpty()) {
        QVERIFY(main->TextNO->isVisibleTo(main));
        QCOMPARE(main->TextNO->text(), textNo);
    }
    QVERIFY(!main->CheckIt->isVisibleTo(main));
    QVERIFY(main->suchfeld->isVisibleTo(main));
    QVERIFY(main->Timer1->isActive());
    QVERIFY(m_server->requests().isEmpty()); // offline: nothing sent

    const QString log = m_root->file(logName(QDate::currentDate()));
    if (logFlag.isEmpty()) {
        QVERIFY(!QFile::exists(log));
        return;
    }
    const QByteArray bytes = m_root->readFile(logName(QDate::currentDate()));
    const QList<QByteArray> parts = bytes.chopped(2).split('_');
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(parts.size(), 5);
    QCOMPARE(platform::fromCp1252(parts.at(0)), u"MüJü"_s + birth);
    QCOMPARE(parts.at(1), QDate::currentDate().toString(u"dd.MM.yyyy"_s).toLatin1());
    QCOMPARE(parts.at(3), logFlag.toLatin1());
    QCOMPARE(parts.at(4), flags == u"xy"_s ? QByteArray() : "10001"_ba);
}

void TestCheck::repeatedCheckIsBlockedAndNotLogged()
{
    cMain *main = startStation("DE=4\r\n"_ba);
    enter({u"Weiß"_s, u"Günther"_s, u"29.02.1964"_s, u"Gießen"_s, u"x;10001;0"_s, {}, {}});
    main->CheckIt_Click();
    QCOMPARE(main->backg->styleSheet(), u"background: rgb(0,192,0);"_s);
    const QString time = main->last.left(5);
    main->clearfields();
    enter({u"Weiß"_s, u"Günther"_s, u"29.02.1964"_s, u"Gießen"_s, u"x;10001;0"_s, {}, {}});
    main->CheckIt_Click();
    QCOMPARE(main->meldung->text(),
             u"Doppelter Einlass ! Letzte Prüfung war um "_s + time + u" Uhr."_s);
    QCOMPARE(m_root->readFile(logName(QDate::currentDate())).count("\r\n"), 1);
    // Once the block time has passed, the guest may be checked again.
    main->LabelRestart = main->lastp + 181;
    main->TimerRestart_Timer();
    QCOMPARE(main->last, QString());
}

void TestCheck::exclusionResult_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("logLines");

    QTest::newRow("0 not listed: admitted") << 0 << QString() << 1;
    QTest::newRow("1 listed: refused") << 1 << u" !!! Kein Einlass !!!"_s << 1;
    QTest::newRow("2 not possible: nothing logged")
        << 2 << u"HESSEN Abfrage nicht möglich - Login Fehler"_s << 0;
    QTest::newRow("3 invalid character") << 3
                                         << u"Ungültiges Zeichen - HESSEN Abfrage nicht möglich !"_s
                                         << 0;
}

void TestCheck::exclusionResult()
{
    QFETCH(int, result);
    QFETCH(QString, message);
    QFETCH(int, logLines);

    // Online, with the query switched on; the query window is stood in for by a timer that
    // writes the register's answer while the check waits.
    m_server->setReply("/tarvelo/oasis.ini"_ba, "[LOG],U=u"_ba);
    cMain *main = startStation(
        "abj=0\r\n"_ba,
        kQueryOn,
        false);
    QVERIFY(main->setuppic->OASISaktiv->isChecked());
    enter({u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    QTimer::singleShot(50, main, [main, result] {
        QCOMPARE(main->ExclusionQueryResult, qint16(-1));
        QCOMPARE(main->meldung->text(), u"Moment bitte. Sperrdatei wird überprüft."_s);
        main->ExclusionQueryResult = qint16(result);
    });
    main->CheckIt_Click();
    QCOMPARE(main->meldung->text(), message);
    QCOMPARE(main->ExclusionQueryResult, qint16(result));
    const QByteArray log = m_root->readFile(logName(QDate::currentDate()));
    QCOMPARE(log.count("\r\n"), logLines);
    QCOMPARE(m_server->requestsTo("/tarvelo/DATA/kunde1/writelog.cgi"_ba).size(), logLines);
    if (result == 1)
        QCOMPARE(main->TextNO->text(),
                 u"Es wurde ein Sperreintag gefunden ! Einlass nicht gestatten !"_s);
}

void TestCheck::secondCheckDuringQueryIsRefused()
{
    m_server->setReply("/tarvelo/oasis.ini"_ba, "[LOG],U=u"_ba);
    cMain *main = startStation(
        "abj=0\r\n"_ba,
        kQueryOn,
        false);
    enter({u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    QTimer::singleShot(50, main, [main] {
        main->CheckIt_Click(); // refused: the first check still waits
        QCOMPARE(main->ExclusionQueryResult, qint16(-1));
        main->ExclusionQueryResult = 0;
    });
    main->CheckIt_Click();
    QCOMPARE(m_root->readFile(logName(QDate::currentDate())).count("\r\n"), 1);
}

void TestCheck::admittedAtEntranceOpensItsDoor()
{
    // The relay box of entrance 2 is a loopback server: 127.0.0.2 with the box port.
    testsupport::LoopbackServer box("127.0.0.2"_ba);
    QVERIFY(box.isListening());
    box.setReply("/outputaccess0"_ba, "OK"_ba);
    const QByteArray settings = "RIP0=127\r\nRIP1=0\r\nRIP=0\r\nRP=" +
                                QByteArray::number(box.port()) +
                                "\r\nR1S=1\r\nG2=0-2--0-1-0\r\nG1=0-1--0-1-0\r\n"_ba;
    cMain *main = startStation(settings);
    QVERIFY(main->PicZu[2]->isVisibleTo(main));
    main->Inputhelper = u"G2"_s;
    enter({u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"Fulda"_s, u"x;10001;0"_s, {}, {}});
    main->CheckIt_Click();

    QCOMPARE(box.requests().size(), 1);
    QCOMPARE(box.requests().at(0).target, "/outputaccess0?PW=&State=ON&"_ba);
    QVERIFY(main->PicAuf[2]->isVisibleTo(main));
    QCOMPARE(main->StatusEinlass->text(), u"OFFEN"_s);
    // A second opening while the pulse runs is dropped.
    main->PicZu_Click(1);
    QCOMPARE(box.requests().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(box.requests().size(), 2, 5000);
    QCOMPARE(box.requests().at(1).target, "/outputaccess0?PW=&State=OFF&"_ba);
    QTRY_VERIFY(main->PicZu[2]->isVisibleTo(main));
    QCOMPARE(main->StatusEinlass->text(), u"Status Einlass"_s);
}

void TestCheck::onlineLogIsSent()
{
    cMain *main = startStation("abj=0\r\n"_ba, {}, false);
    enter({u"Şahin"_s, u"Ayşe"_s, u"01.07.1988"_s, u"İzmir"_s, u"x;10002;0"_s, {}, {}});
    main->CheckIt_Click();
    const auto sent = m_server->requestsTo("/tarvelo/DATA/kunde1/writelog.cgi"_ba);
    QCOMPARE(sent.size(), 1);
    const QDate d = QDate::currentDate();
    QVERIFY(sent.at(0).query.startsWith(
        QByteArray::number(d.year()) + "_" + QByteArray::number(d.month()) + "_10001.ini---"));
    QVERIFY(sent.at(0).query.endsWith("_1_10002"));
    QCOMPARE(main->meldung2->text(), QString());
}

void TestCheck::lastFiveKeepsFive()
{
    cMain *main = startStation("abj=0\r\n"_ba, "L5=1\r\n"_ba);
    for (int n = 0; n < 6; ++n) {
        enter({u"Gast"_s + QString::number(n), u"Anna"_s, u"01.01.1980"_s, u"Kassel"_s,
               u"x;10001;0"_s, n == 5 ? u"xy"_s : u"A"_s, {}});
        main->CheckIt_Click();
    }
    QCOMPARE(main->lastfive->count(), 5);
    QVERIFY(main->lastfive->item(0)->text().contains(u"Anna  Gast1 - A"_s));
    QVERIFY(main->lastfive->item(4)->text().endsWith(u"Anna  Gast5 - "_s));
    QCOMPARE(main->datarecord[4]->text(), QString()); // "xy" emptied
}

QTEST_MAIN(TestCheck)
#include "tst_check.moc"
