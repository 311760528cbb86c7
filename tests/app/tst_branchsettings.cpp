// The branch settings file between the station and the central server: each kind of reply to
// the start-up download, a cut or incomplete download that must not switch the exclusion query
// off, a download that does, a save whose upload failed, across restarts, and the head office's
// [clients] changed while that upload waits.
#include "app/BranchFileTransfer.h"
#include "app/SettingsPage.h"
#include "app/StationNotices.h"
#include "app/cMain.h"
#include "exclusion/ExclusionQuery.h"
#include "exclusion/OASISWeb.h"
#include "platform/IniFile.h"
#include "tests/app/StationFixture.h"
#include "tests/support/BrowserTestMain.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RegisterSite.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;
using testsupport::RecordedRequest;
using testsupport::RegisterSite;
using testsupport::ScriptedReply;

namespace {

const QByteArray DownloadPath = "/tarvelo/DATA/kunde1/x10001.ini"_ba;
const QByteArray UploadPath = "/tarvelo/DATA/addfilialini.cgi"_ba;
const QString QueryOff = u"Achtung: Abfrage des Sperrregisters ist laut Server ausgeschaltet"_s;
const QString Unusable = u"Daten des Servers (x10001.ini) nicht verwendbar"_s;
const QString Waiting = u"Einstellungen warten auf den Server"_s;
const QString Incomplete =
    u"Einstellungen des Servers unvollständig – bisherige Einstellungen verwendet"_s;

// The central server's settings store: what the last accepted upload sent is what the next
// download gets; until the first upload it serves `served`.
struct SettingsStore {
    std::mutex mutex;
    bool accept = false;
    QByteArray served;
    int uploads = 0;
};

} // namespace

class TestBranchSettings : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void downloadReplyKinds_data();
    void downloadReplyKinds();
    void warningStaysUntilAcknowledged();
    void barredGuestUnderEachSettingsReply_data();
    void barredGuestUnderEachSettingsReply();
    void failedUploadStaysPendingAcrossRestarts();
    void pendingSaveSurvivesAnOfflineStart();
    void headOfficeClientsSurviveAWaitingUpload();
    void saveUploadsUnderTheServersCurrentClients_data();
    void saveUploadsUnderTheServersCurrentClients();

private:
    cMain *restart();
    QString notices(cMain *main) const;
    // Station 1 (m_root) or 2 (m_second) of branch 10001 comes up online on its own data folder;
    // the other is shut down first.
    cMain *startStationAt(int station);
    void shutDown();
    // Opens the settings page, picks block time `index` and saves.
    void saveBlockTime(cMain *main, int index);

    std::unique_ptr<testsupport::TempRoot> m_second;
};

void TestBranchSettings::init()
{
    setUpStation();
}

void TestBranchSettings::cleanup()
{
    shutDown();
    m_second.reset();
    tearDownStation();
}

void TestBranchSettings::shutDown()
{
    OASISWeb::destroyInstance();
    deleteStartWindows();
    delete cMain::instance();
}

cMain *TestBranchSettings::startStationAt(int station)
{
    shutDown();
    if (!m_second)
        m_second = std::make_unique<testsupport::TempRoot>();
    const testsupport::TempRoot &root = station == 1 ? *m_root : *m_second;
    qputenv("TARVELO_ROOT", QFile::encodeName(root.root()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.configFolder()));
    if (!QFile::exists(root.file(u"cl.ini"_s)))
        root.writeFile(u"cl.ini"_s, "[start]\r\nFL=10001\r\n[station]\r\nverz=kunde1\r\n"_ba);
    m_boxes.shown.clear();
    cMain *main = signIn();
    if (main)
        activate(main);
    return main;
}

void TestBranchSettings::saveBlockTime(cMain *main, int index)
{
    SettingsPage *page = main->findChild<SettingsPage *>(u"setuppic"_s);
    QTest::mouseDClick(main->findChild<QLabel *>(u"versinfo"_s), Qt::LeftButton);
    QVERIFY(page->isVisible());
    apptest::chooseFromList(page->DE, index);
    QTest::mouseClick(page->overwsave, Qt::LeftButton);
}

cMain *TestBranchSettings::restart()
{
    delete cMain::instance();
    deleteStartWindows();
    m_boxes.shown.clear();
    cMain *main = signIn();
    if (main)
        activate(main);
    return main;
}

QString TestBranchSettings::notices(cMain *main) const
{
    return main->notices().texts().join(u'\n');
}

void TestBranchSettings::downloadReplyKinds_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("notice"); // a line of meldung2, empty for none

    const QByteArray none;
    // The query on with a site and an account, as a working branch has them (the site refuses
    // connections: the preload asks nothing of the outside world).
    const QByteArray good =
        "[settings],DE=1,abj=3,[clients],OASIS=1,OASISSite=http://127.0.0.1:"_ba +
        QByteArray::number(testsupport::LoopbackServer::refusedPort()) +
        "/oasis/,OASISUser=" + testsupport::credential(u"halle7"_s) +
        ",OASISpwd=" + testsupport::credential(u"geheim"_s) + ",fset=1";
    QTest::newRow("good") << 200 << good << none << 0 << true << QString();
    QTest::newRow("late, within the bound") << 200 << good << none << 1500 << true << QString();
    QTest::newRow("OK") << 200 << "OK"_ba << none << 0 << false << Unusable;
    QTest::newRow("ERROR text") << 200 << "ERROR file not found"_ba << none << 0 << false
                                << Unusable;
    QTest::newRow("HTML page") << 200 << "<html><body>Wartung</body></html>"_ba << none << 0
                               << false << Unusable;
    QTest::newRow("empty") << 200 << QByteArray() << none << 0 << false << Unusable;
    QTest::newRow("blank lines") << 200 << "\r\n\r\n  \r\n"_ba << none << 0 << false << Unusable;
    QTest::newRow("cut") << 200 << QByteArray()
                         << "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n[settings],DE=1"_ba << 0
                         << false << Unusable;
    QTest::newRow("hanging") << 200 << good << none << 120000 << false << Unusable;
    // A reply without a section the local file has was cut or is incomplete: it replaces
    // nothing, whatever it says about the register query.
    QTest::newRow("ends before [clients]")
        << 200 << "[settings],DE=1,abj=3"_ba << none << 0 << false
        << Incomplete + u" (ohne Abschnitt [clients])"_s;
    QTest::newRow("cut before [clients], connection closed without length")
        << 200 << QByteArray()
        << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n[settings],DE=1,abj=3"_ba << 0 << false
        << Incomplete;
    QTest::newRow("[clients] only") << 200 << "[clients],OASIS=1,fset=1"_ba << none << 0 << false
                                    << Incomplete + u" (ohne Abschnitt [settings])"_s;
    // So is one that lacks a key the local [clients] holds, or leaves one empty: the register
    // query would lose its site or credentials.
    QTest::newRow("cut inside the last [clients] line, connection closed without length")
        << 200 << QByteArray()
        << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n[settings],DE=1,abj=3,[clients],"
           "OASIS=1,fset="_ba
        << 0 << false << Incomplete + u" ([clients] leer: fset)"_s;
    QTest::newRow("ends at [clients],OASIS=")
        << 200 << "[settings],DE=1,abj=3,[clients],OASIS="_ba << none << 0 << false
        << Incomplete + u" ([clients] ohne fset; [clients] leer: OASIS)"_s;
    QTest::newRow("empty [clients]") << 200 << "[settings],DE=1,abj=3,[clients]"_ba << none << 0
                                     << false << Incomplete + u" ([clients] ohne OASIS, fset)"_s;
    QTest::newRow("[clients] without a key of the local one")
        << 200 << "[settings],DE=1,abj=3,[clients],OASIS=1"_ba << none << 0 << false
        << Incomplete + u" ([clients] ohne fset)"_s;
    QTest::newRow("[settings] last, cut inside it")
        << 200 << "[clients],OASIS=1,fset=1,[settings],DE=1"_ba << none << 0 << false
        << Incomplete + u" ([settings] ohne abj)"_s;
    // Taken whole; as the query is on without a site, every check says it is not possible.
    const QString noSite =
        u"Abfrage des Sperrregisters nicht möglich: keine Adresse des Registers eingestellt"_s;
    QTest::newRow("[settings] last, whole")
        << 200 << "[clients],OASIS=1,fset=1,[settings],DE=1,abj=3"_ba << none << 0 << true
        << noSite;
    QTest::newRow("head office adds a [clients] key")
        << 200 << "[settings],DE=1,abj=3,[clients],OASIS=1,fset=1,noclose=1"_ba << none << 0 << true
        << noSite;
    // A whole file whose [clients] switch the query off is the head office's word.
    QTest::newRow("query switched off")
        << 200 << "[settings],DE=1,abj=3,[clients],OASIS=0,fset=1"_ba << none << 0 << true
        << QueryOff;
}

void TestBranchSettings::downloadReplyKinds()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, raw);
    QFETCH(int, delayMs);
    QFETCH(bool, replaced);
    QFETCH(QString, notice);
    const QByteArray local = branchFile("DE=0\r\nabj=3\r\n"_ba, "OASIS=1\r\nfset=1\r\n"_ba);
    serveOnlineStation(local);
    m_root->writeFile(u"10001.ini"_s, local);
    m_root->writeFile(u"data/10001c.ini"_s, local);
    ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    reply.raw = raw;
    reply.delayMs = delayMs;
    m_server->setReply(DownloadPath, reply);
    m_server->setReply("/tarvelo/oasis.ini"_ba, testsupport::RegisterSite::pageMap());

    cMain *main = signIn();
    QVERIFY(main);
    const QByteArray expected = replaced ? branchfile::branchFileFromReply(body) : local;
    QCOMPARE(m_root->readFile(u"10001.ini"_s), expected);
    QCOMPARE(m_root->readFile(u"data/10001c.ini"_s), expected);
    QCOMPARE(m_server->requestsTo(UploadPath).size(), 0);
    const QString shown = notices(main);
    if (notice.isEmpty())
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    else
        QVERIFY2(shown.contains(notice), qPrintable(shown));
    // A warning names what the server took away and stays in red until acknowledged; an
    // incomplete reply is named in red until the next download.
    if (notice.startsWith(Incomplete))
        QVERIFY(main->notices().anyAlarm());
    if (notice.startsWith(u"Achtung"_s)) {
        QVERIFY(main->notices().anyAlarm());
        QVERIFY(QFile::exists(m_root->file(u"10001.ini.hinweis"_s)));
    } else {
        QVERIFY(!QFile::exists(m_root->file(u"10001.ini.hinweis"_s)));
    }
}

void TestBranchSettings::warningStaysUntilAcknowledged()
{
    const QByteArray local = branchFile("DE=0\r\n"_ba, "OASIS=1\r\nfset=1\r\n"_ba);
    serveOnlineStation(branchFile("DE=0\r\n"_ba, "OASIS=0\r\nfset=1\r\n"_ba));
    m_root->writeFile(u"10001.ini"_s, local);
    cMain *main = signIn();
    QVERIFY(main);
    QVERIFY(notices(main).contains(QueryOff));

    // The next start downloads the same file: nothing new is taken away, the warning stays.
    main = restart();
    QVERIFY(main);
    QVERIFY(notices(main).contains(QueryOff));

    // A click on the line asks; "No" keeps the warning and shows the list of every notice.
    auto *meldung2 = main->findChild<QLabel *>(u"meldung2"_s);
    QVERIFY(meldung2->text().contains(u"Achtung"_s));
    m_boxes.setNextAnswer(platform::MessageBoxes::No);
    QTest::mouseClick(meldung2, Qt::LeftButton);
    QCOMPARE(m_boxes.shown.size(), 1);
    QCOMPARE(m_boxes.shown.last().kind, u"question"_s);
    QVERIFY(m_boxes.shown.last().text.startsWith(QueryOff));
    QVERIFY(notices(main).contains(QueryOff));
    auto *list = main->findChild<QWidget *>(u"NoticeList"_s);
    QVERIFY(list && list->isVisible());
    list->close();

    m_boxes.setNextAnswer(platform::MessageBoxes::Yes);
    QTest::mouseClick(meldung2, Qt::LeftButton);
    QVERIFY(!notices(main).contains(QueryOff));
    QVERIFY(!main->notices().anyAlarm());
    QVERIFY(!QFile::exists(m_root->file(u"10001.ini.hinweis"_s)));
    // Acknowledged for good: not back after a restart.
    main = restart();
    QVERIFY(main);
    QVERIFY(!notices(main).contains(QueryOff));
    // With nothing to acknowledge, a click asks nothing.
    QTest::mouseClick(main->findChild<QLabel *>(u"meldung2"_s), Qt::LeftButton);
    QCOMPARE(m_boxes.shown.size(), 0);
}

void TestBranchSettings::barredGuestUnderEachSettingsReply_data()
{
    // "@clients": the [clients] lines of the register query; "@site", "@user", "@nr" and "@pwd"
    // their values.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("raw");
    // Not empty: the server closes the connection, sending no length, right after this text.
    QTest::addColumn<QByteArray>("endsAfter");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("notice");

    const QByteArray none;
    const QByteArray whole = "[settings],DE=1,abj=0,[clients],@clients"_ba;
    QTest::newRow("whole") << whole << none << none << true << QString();
    QTest::newRow("cut before [clients]")
        << QByteArray() << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n[settings],DE=1,abj=0"_ba
        << none << false << Incomplete;
    QTest::newRow("[settings] only")
        << "[settings],DE=1,abj=0"_ba << none << none << false << Incomplete;
    QTest::newRow("[clients] only")
        << "[clients],@clients"_ba << none << none << false << Incomplete;
    QTest::newRow("empty") << QByteArray() << none << none << false << Unusable;
    QTest::newRow("cut in the middle of a [clients] line")
        << whole << none << "OASIS=1,OASISSite=http"_ba << false
        << Incomplete + u" ([clients] ohne OASISUser, OASISUserNr, OASISpwd und 1 weitere)"_s;
    QTest::newRow("ends at [clients],OASIS=")
        << whole << none << "[clients],OASIS="_ba << false << Incomplete;
    QTest::newRow("empty [clients]")
        << "[settings],DE=1,abj=0,[clients]"_ba << none << none << false << Incomplete;
    QTest::newRow("credential left empty")
        << "[settings],DE=1,abj=0,[clients],OASIS=1,OASISSite=@site,OASISUser=@user,"
           "OASISUserNr=@nr,OASISpwd=,fset=1"_ba
        << none << none << false << Incomplete + u" ([clients] leer: OASISpwd)"_s;
    QTest::newRow("[settings] last, cut inside it")
        << "[clients],@clients,[settings],DE=1,abj=0"_ba << none << ",DE=1"_ba << false
        << Incomplete + u" ([settings] ohne abj)"_s;
}

// Whatever the settings reply, a guest the exclusion register bars is asked for and refused.
void TestBranchSettings::barredGuestUnderEachSettingsReply()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, endsAfter);
    QFETCH(bool, replaced);
    QFETCH(QString, notice);

    testsupport::LoopbackServer registerServer;
    RegisterSite site(registerServer);
    site.serve({{u"Sperr"_s, RegisterSite::Answer{
                                 RegisterSite::page("OASIS", "<p>Die Person ist gesperrt.</p>")}}});
    const RegisterSite::Account account = RegisterSite::account();
    const QByteArray clients = "OASIS=1\r\nOASISSite=" + site.startAddress().toLatin1() +
                               "\r\nOASISUser=" + testsupport::credential(account.user) +
                               "\r\nOASISUserNr=" + account.userNr.toLatin1() +
                               "\r\nOASISpwd=" + testsupport::credential(account.password) +
                               "\r\nfset=1\r\n";
    const QByteArray local = branchFile("DE=0\r\nabj=0\r\n"_ba, clients);
    serveOnlineStation(local, "[flicstoload]\r\n0=x---A---y\r\n"_ba);
    m_root->writeFile(u"10001.ini"_s, local);
    m_root->writeFile(u"data/10001c.ini"_s, local);
    m_server->setReply("/tarvelo/oasis.ini"_ba, RegisterSite::pageMap());
    m_server->setReply(
        "/tarvelo/DATA/kunde1/data/A.ini"_ba,
        testsupport::storedGuestLine(u"Sperr"_s, u"Sabine"_s, u"24.12.1969"_s, stationId()) +
            "\r\n"_ba);
    m_server->setReply("/tarvelo/DATA/kunde1/timestamp/A.ini"_ba, "12.12.2030 10:00:00"_ba);
    ScriptedReply reply;
    reply.body = QByteArray(body)
                     .replace("@clients", QByteArray(clients).replace("\r\n", ","))
                     .replace("@site", site.startAddress().toLatin1())
                     .replace("@user", testsupport::credential(account.user))
                     .replace("@nr", account.userNr.toLatin1())
                     .replace("@pwd", testsupport::credential(account.password));
    if (reply.body.endsWith(','))
        reply.body.chop(1);
    reply.raw = raw;
    if (!endsAfter.isEmpty()) {
        const qsizetype at = reply.body.indexOf(endsAfter);
        QVERIFY(at >= 0);
        reply.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"_ba +
                    reply.body.left(at + endsAfter.size());
    }
    m_server->setReply(DownloadPath, reply);

    cMain *main = signIn();
    QVERIFY(main);
    activate(main);
    const QByteArray expected = replaced ? branchfile::branchFileFromReply(reply.body) : local;
    QCOMPARE(m_root->readFile(u"10001.ini"_s), expected);
    QCOMPARE(m_root->readFile(u"data/10001c.ini"_s), expected);
    if (notice.isEmpty())
        QVERIFY2(!notices(main).contains(Incomplete), qPrintable(notices(main)));
    else
        QVERIFY2(notices(main).contains(notice), qPrintable(notices(main)));
    QVERIFY(apptest::setting<QCheckBox>(main, u"OASISaktiv"_s)->isChecked());
    // The settings load shows the query window once to preload the register's start page.
    QTRY_VERIFY_WITH_TIMEOUT(!site.startPageRequests().isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!OASISWeb::instance()->isVisible(), 30000);

    auto *suchfeld = apptest::control<QLineEdit>(main, u"suchfeld"_s);
    QTest::mouseClick(suchfeld, Qt::LeftButton);
    apptest::typeText(suchfeld, u"Sperr"_s);
    QTest::keyClick(suchfeld, Qt::Key_Return);
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
    QTRY_VERIFY(check->isVisible());
    QTest::mouseClick(check, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!exclusion::exclusionQueryWaiting(), 60000);

    QCOMPARE(site.searches().size(), 1);
    QCOMPARE(site.searchSent().value(u"nachname"_s), u"Sperr"_s);
    QCOMPARE(exclusion::ExclusionQueryResult, exclusion::QueryResult::Barred);
    QVERIFY(!apptest::control<QLabel>(main, u"TextOK"_s)->isVisibleTo(main));
    QVERIFY(apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main));
    const QString meldung = apptest::control<QLabel>(main, u"meldung"_s)->text();
    QVERIFY2(!meldung.contains(u"darf am Spiel teilnehmen"_s), qPrintable(meldung));
    QVERIFY2(meldung.contains(u"Kein Einlass"_s), qPrintable(meldung));
}

// The technician's change does not reach the server: it stays here, the next start does not
// let the server's older copy replace it, and it goes up again until the server has it.
void TestBranchSettings::failedUploadStaysPendingAcrossRestarts()
{
    auto store = std::make_shared<SettingsStore>();
    const QByteArray old = branchFile("DE=0\r\nabj=3\r\n"_ba, "fset=1\r\n"_ba);
    serveOnlineStation(old);
    store->served = QByteArray(old).replace("\r\n", ",");
    m_server->setHandler(DownloadPath, [store](const RecordedRequest &) {
        const std::lock_guard lock(store->mutex);
        ScriptedReply r;
        r.body = store->served;
        return r;
    });
    m_server->setHandler(UploadPath, [store](const RecordedRequest &request) {
        const std::lock_guard lock(store->mutex);
        ++store->uploads;
        ScriptedReply r;
        if (!store->accept) {
            r.body = "ERROR upload failed"_ba;
            return r;
        }
        QByteArray lines = request.query.mid(request.query.indexOf(';') + 1);
        store->served = lines.mid(lines.indexOf(';') + 1);
        r.body = "OK"_ba;
        return r;
    });
    cMain *main = signIn();
    QVERIFY(main);
    activate(main);
    SettingsPage *page = main->findChild<SettingsPage *>(u"setuppic"_s);
    QTest::mouseDClick(main->findChild<QLabel *>(u"versinfo"_s), Qt::LeftButton);
    QVERIFY(page->isVisible());
    apptest::chooseFromList(page->DE, 2);
    QTest::mouseClick(page->overwsave, Qt::LeftButton);
    QCOMPARE(m_boxes.shown.last().text, u"Fehler beim Upload !!!"_s);
    const QString file = m_root->file(u"10001.ini"_s);
    QCOMPARE(platform::readIni(file, u"settings"_s, u"DE"_s, {}), u"2"_s);
    QVERIFY(QFile::exists(m_root->file(u"10001.ini.upload"_s)));
    QVERIFY2(notices(main).contains(Waiting), qPrintable(notices(main)));
    QVERIFY(notices(main).contains(u"Server antwortet: ERROR upload failed"_s));
    auto *retry = main->findChild<QTimer *>(u"TimerSettingsUpload"_s);
    QVERIFY(retry && retry->isActive());
    QVERIFY(retry->interval() >= 60000 && retry->interval() <= 10 * 60000); // every few minutes

    // Restart while the server still refuses: the upload is tried at start, the local change
    // stays in force and the line says that it waits.
    const int uploadsBefore = store->uploads;
    main = restart();
    QVERIFY(main);
    QCOMPARE(store->uploads, uploadsBefore + 1);
    QCOMPARE(platform::readIni(file, u"settings"_s, u"DE"_s, {}), u"2"_s);
    QCOMPARE(main->findChild<QComboBox *>(u"DE"_s)->currentIndex(), 2);
    QVERIFY(notices(main).contains(Waiting));
    QVERIFY(QFile::exists(m_root->file(u"10001.ini.upload"_s)));

    // The server takes uploads again: the next retry brings the file there, the mark goes.
    store->accept = true;
    retry = main->findChild<QTimer *>(u"TimerSettingsUpload"_s);
    QVERIFY(retry->isActive());
    retry->start(10);
    QTRY_VERIFY(!QFile::exists(m_root->file(u"10001.ini.upload"_s)));
    QTRY_VERIFY(!notices(main).contains(Waiting));
    QVERIFY(!retry->isActive());
    {
        const std::lock_guard lock(store->mutex);
        QVERIFY(store->served.contains("DE=2"));
    }

    // From now on downloads replace the file as before: the central office sets DE=1.
    {
        const std::lock_guard lock(store->mutex);
        store->served = "[settings],DE=1,abj=3,[clients],fset=1"_ba;
    }
    const int uploadsDone = store->uploads;
    main = restart();
    QVERIFY(main);
    QCOMPARE(store->uploads, uploadsDone); // nothing waits, nothing is sent
    QCOMPARE(platform::readIni(file, u"settings"_s, u"DE"_s, {}), u"1"_s);
    QCOMPARE(main->findChild<QComboBox *>(u"DE"_s)->currentIndex(), 1);
    QVERIFY(!notices(main).contains(Waiting));
}

// Staff switched the station offline while its save waited: the backup of the last download does
// not replace the newer file either.
void TestBranchSettings::pendingSaveSurvivesAnOfflineStart()
{
    const QByteArray saved = branchFile("DE=2\r\n"_ba, "fset=1\r\n"_ba);
    writeOfflineStation(branchFile("DE=0\r\n"_ba, "fset=1\r\n"_ba));
    m_root->writeFile(u"10001.ini"_s, saved);
    m_root->writeFile(u"10001.ini.upload"_s, "Upload ausstehend\r\n"_ba);
    cMain *main = signIn();
    QVERIFY(main);
    QCOMPARE(m_root->readFile(u"10001.ini"_s), saved);
    QCOMPARE(main->findChild<QComboBox *>(u"DE"_s)->currentIndex(), 2);
    QVERIFY2(notices(main).contains(Waiting), qPrintable(notices(main)));
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(QFile::exists(m_root->file(u"10001.ini.upload"_s)));
}

// Station 1 saves a block time while the server refuses uploads; the head office changes the
// branch's [clients] meanwhile, twice. Neither change is lost: the restart's download takes the
// head office's [clients] beside the waiting [settings], the retry sends both, and station 2 of
// the branch gets them.
void TestBranchSettings::headOfficeClientsSurviveAWaitingUpload()
{
    auto store = std::make_shared<SettingsStore>();
    store->served = "[settings],DE=0,abj=3,[clients],OASIS=0,noclose=0,K2=1,fset=1"_ba;
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    m_server->setHandler(DownloadPath, [store](const RecordedRequest &) {
        const std::lock_guard lock(store->mutex);
        ScriptedReply r;
        r.body = store->served;
        return r;
    });
    m_server->setHandler(UploadPath, [store](const RecordedRequest &request) {
        const std::lock_guard lock(store->mutex);
        ++store->uploads;
        ScriptedReply r;
        if (!store->accept) {
            r.body = "ERROR upload failed"_ba;
            return r;
        }
        const QByteArray lines = request.query.mid(request.query.indexOf(';') + 1);
        store->served = lines.mid(lines.indexOf(';') + 1);
        r.body = "OK"_ba;
        return r;
    });
    const auto headOffice = [store](const QByteArray &clients) {
        const std::lock_guard lock(store->mutex);
        store->served = "[settings],DE=0,abj=3,[clients],"_ba + clients;
    };
    const QString file = m_root->file(u"10001.ini"_s);

    cMain *main = startStationAt(1);
    QVERIFY(main);
    saveBlockTime(main, 2);
    QCOMPARE(m_boxes.shown.last().text, u"Fehler beim Upload !!!"_s);
    QVERIFY(QFile::exists(m_root->file(u"10001.ini.upload"_s)));

    // The head office forbids quitting meanwhile; the restart's download takes that and keeps
    // the waiting block time.
    headOffice("OASIS=0,noclose=1,K2=1,fset=1"_ba);
    main = startStationAt(1);
    QVERIFY(main);
    QCOMPARE(platform::readIni(file, u"settings"_s, u"DE"_s, {}), u"2"_s);
    QCOMPARE(platform::readIni(file, u"clients"_s, u"noclose"_s, {}), u"1"_s);
    QVERIFY(apptest::setting<QCheckBox>(main, u"noclose"_s)->isChecked());
    QCOMPARE(main->findChild<QComboBox *>(u"DE"_s)->currentIndex(), 2);
    QVERIFY(notices(main).contains(Waiting));

    // Another change at the head office, then the server takes uploads again: the retry sends
    // this station's [settings] under the head office's newest [clients].
    headOffice("OASIS=0,noclose=1,K2=7,fset=1"_ba);
    {
        const std::lock_guard lock(store->mutex);
        store->accept = true;
    }
    auto *retry = main->findChild<QTimer *>(u"TimerSettingsUpload"_s);
    QVERIFY(retry->isActive());
    retry->start(10);
    QTRY_VERIFY(!QFile::exists(m_root->file(u"10001.ini.upload"_s)));
    QTRY_VERIFY(!notices(main).contains(Waiting));
    {
        const std::lock_guard lock(store->mutex);
        QVERIFY2(store->served.contains("DE=2") && store->served.contains("noclose=1") &&
                     store->served.contains("K2=7"),
                 store->served.constData());
    }
    QCOMPARE(platform::readIni(file, u"clients"_s, u"K2"_s, {}), u"7"_s);

    // Station 2 of the branch starts with both.
    main = startStationAt(2);
    QVERIFY(main);
    const QString second = m_second->file(u"10001.ini"_s);
    QCOMPARE(platform::readIni(second, u"settings"_s, u"DE"_s, {}), u"2"_s);
    QCOMPARE(platform::readIni(second, u"clients"_s, u"noclose"_s, {}), u"1"_s);
    QCOMPARE(platform::readIni(second, u"clients"_s, u"K2"_s, {}), u"7"_s);
    QCOMPARE(main->findChild<QComboBox *>(u"DE"_s)->currentIndex(), 2);
}

void TestBranchSettings::saveUploadsUnderTheServersCurrentClients_data()
{
    QTest::addColumn<QByteArray>("serverCopy"); // x10001.ini when the save asks for it
    QTest::addColumn<bool>("uploaded");
    QTest::addColumn<QString>("why"); // the waiting notice names it

    QTest::newRow("head office changed [clients]")
        << "[settings],DE=0,abj=3,[clients],OASIS=0,noclose=1,K2=5,fset=1"_ba << true << QString();
    QTest::newRow("server's copy cut before [clients]")
        << "[settings],DE=0,abj=3"_ba << false
        << u"Einstellungen des Servers unvollständig (ohne Abschnitt [clients])"_s;
    QTest::newRow("server's copy cut inside [clients]")
        << "[settings],DE=0,abj=3,[clients],OASIS=0"_ba << false
        << u"Einstellungen des Servers unvollständig ([clients] ohne noclose, fset)"_s;
    // Its [settings] give way to the saved ones: a cut there takes nothing from the upload.
    QTest::newRow("server's copy cut inside [settings] after [clients]")
        << "[clients],OASIS=0,noclose=1,K2=5,fset=1,[settings],DE=0"_ba << true << QString();
    QTest::newRow("server's copy an error text")
        << "ERROR"_ba << false << u"Einstellungen des Servers nicht verwendbar"_s;
}

// The save fetches the server's copy first: the head office's [clients] go up under the saved
// [settings]; a copy that cannot be read whole sends nothing, and the save waits.
void TestBranchSettings::saveUploadsUnderTheServersCurrentClients()
{
    QFETCH(QByteArray, serverCopy);
    QFETCH(bool, uploaded);
    QFETCH(QString, why);
    serveOnlineStation(branchFile("DE=0\r\nabj=3\r\n"_ba, "OASIS=0\r\nnoclose=0\r\nfset=1\r\n"_ba));
    m_server->setReply(UploadPath, "OK"_ba);
    cMain *main = signIn();
    QVERIFY(main);
    activate(main);
    m_server->setReply(DownloadPath, serverCopy);
    m_server->clearRequests();

    saveBlockTime(main, 2);
    const QString file = m_root->file(u"10001.ini"_s);
    QCOMPARE(platform::readIni(file, u"settings"_s, u"DE"_s, {}), u"2"_s);
    const QList<RecordedRequest> sent = m_server->requests();
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent.first().path, DownloadPath); // the server's copy comes first
    if (!uploaded) {
        QCOMPARE(m_server->requestsTo(UploadPath).size(), 0);
        QCOMPARE(m_boxes.shown.last().text, u"Fehler beim Upload !!!"_s);
        QVERIFY(QFile::exists(m_root->file(u"10001.ini.upload"_s)));
        QVERIFY2(notices(main).contains(why), qPrintable(notices(main)));
        // The local [clients] stay as last received.
        QCOMPARE(platform::readIni(file, u"clients"_s, u"noclose"_s, {}), u"0"_s);
        QCOMPARE(platform::readIni(file, u"clients"_s, u"K2"_s, u"-"_s), u"-"_s);
        return;
    }
    QCOMPARE(m_server->requestsTo(UploadPath).size(), 1);
    const QByteArray query = m_server->requestsTo(UploadPath).first().query;
    QVERIFY2(query.contains(",DE=2,") && query.contains(",noclose=1,") && query.contains(",K2=5"),
             query.constData());
    QVERIFY(!query.contains("noclose=0"));
    QCOMPARE(platform::readIni(file, u"clients"_s, u"noclose"_s, {}), u"1"_s);
    QVERIFY(!QFile::exists(m_root->file(u"10001.ini.upload"_s)));
}

TARVELO_BROWSER_TEST_MAIN(TestBranchSettings)
#include "tst_branchsettings.moc"
