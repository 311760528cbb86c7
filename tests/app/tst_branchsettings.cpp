// The branch settings file between the station and the central server: each kind of reply to
// the start-up download, a download that switches the exclusion query off, and a save whose
// upload failed, across restarts.
#include "app/BranchFileTransfer.h"
#include "app/SettingsPage.h"
#include "app/StationNotices.h"
#include "app/cMain.h"
#include "platform/IniFile.h"
#include "tests/app/StationFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

namespace {

const QByteArray DownloadPath = "/tarvelo/DATA/kunde1/x10001.ini"_ba;
const QByteArray UploadPath = "/tarvelo/DATA/addfilialini.cgi"_ba;
const QString QueryOff = u"Achtung: Abfrage des Sperrregisters ist laut Server ausgeschaltet"_s;
const QString Unusable = u"Daten des Servers (x10001.ini) nicht verwendbar"_s;
const QString Waiting = u"Einstellungen warten auf den Server"_s;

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
    void failedUploadStaysPendingAcrossRestarts();
    void pendingSaveSurvivesAnOfflineStart();

private:
    cMain *restart();
    QString notices(cMain *main) const;
};

void TestBranchSettings::init()
{
    setUpStation();
}

void TestBranchSettings::cleanup()
{
    tearDownStation();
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
    const QByteArray good = "[settings],DE=1,abj=3,[clients],OASIS=1,fset=1"_ba;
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
    QTest::newRow("ends before [clients]")
        << 200 << "[settings],DE=1,abj=3"_ba << none << 0 << true << QueryOff;
    QTest::newRow("query switched off")
        << 200 << "[settings],DE=1,abj=3,[clients],OASIS=0,fset=1"_ba << none << 0 << true
        << QueryOff;
    QTest::newRow("section dropped, query stays")
        << 200 << "[clients],OASIS=1,fset=1"_ba << none << 0 << true
        << u"Achtung: Einstellungen des Servers ohne Abschnitt [settings]"_s;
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
    // A warning names what the server took away and stays in red until acknowledged.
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
    serveOnlineStation(branchFile("DE=0\r\n"_ba));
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

QTEST_MAIN(TestBranchSettings)
#include "tst_branchsettings.moc"
