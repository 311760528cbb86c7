/*
 * Drives the fingerprint functions of the station through its widgets: a single libfprint virtual
 * reader stands in for every scanner, and seeded synthetic finger images are fed into it before
 * each enrol or identify click. Each test starts the demo station through startWithScanner, then
 * checks the shown messages, the record list and the template files, which it reads directly
 * through the UF database calls in recordsIn, usersIn and matchesIn. The reader and its socket
 * folder live for the whole run. The station is built and torn down around each test by the
 * fixture's init and cleanup. Several tests also simulate a second counter of the branch with its
 * own SharedTemplateFiles, lock files next to the shared file, or a shared folder that is renamed
 * away or made read-only, and then check how waiting deletions are retried.
 */
#include "app/cMain.h"
#include "app/start.h"
#include "app/StationNotices.h"
#include "fingerprint/SharedTemplateFile.h"
#include "fingerprint/UFLibrary.h"
#include "tests/app/StationFixture.h"
#include "platform/DurableFile.h"
#include "tests/support/FileFaults.h"
#include "tests/support/Heartbeat.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/SyntheticFinger.h"
#include "tests/support/VirtualScanner.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cerrno>
#include <functional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The station's fingerprint work with libfprint's virtual reader as the counter's scanner and
// made-up fingers as the guests' fingers.
class TestFingerStation : public QObject, public apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Each slot that has a _data partner runs once for every row of that table and reads the row's
    // columns with QFETCH.
    void enrolThenIdentifyLeadsToTheGuest();
    void captureMessages_data();
    void captureMessages();
    void identificationAcrossTwoFiles_data();
    void identificationAcrossTwoFiles();
    void bellAtAnEntranceIdentifiesAndOpensTheDoor();
    void deletionRemovesTheGuestsRecords_data();
    void deletionRemovesTheGuestsRecords();
    void enrolmentKeepsTheOtherStationsRecords_data();
    void enrolmentKeepsTheOtherStationsRecords();
    void deletionThatCannotReachTheSharedFileWaits();
    void sharedFolderAwayOrReadOnly_data();
    void sharedFolderAwayOrReadOnly();
    void startWithoutItsFolderKeepsAWaitingDeletion_data();
    void startWithoutItsFolderKeepsAWaitingDeletion();
    void scannerTooHot();

private:
    // The demo station with the virtual reader at the counter and `settings` added to the
    // branch's [settings].
    cMain *startWithScanner(const QByteArray &settings = {});
    void searchFor(cMain *main, const QString &text);
    static QImage finger(quint32 which, quint32 impression);
    static QLineEdit *field(cMain *main, const QString &name)
    {
        return main->findChild<QLineEdit *>(name);
    }
    int recordsIn(const QString &cPath);
    QStringList usersIn(const QString &cPath);
    // The template of one more impression of a made-up finger, as the reader gives it.
    QByteArray templateOf(const QImage &image);
    // Whether the station's matcher finds `templ` among the records of the template file.
    static bool matchesIn(const QString &hostFile, const QByteArray &templ);

    // A temporary folder handed to the virtual reader at creation; it lives from initTestCase to
    // cleanupTestCase, as the reader does.
    std::unique_ptr<QTemporaryDir> m_sockets;
    std::unique_ptr<testsupport::VirtualScanner> m_scanner;
};

void TestFingerStation::initTestCase()
{
    // libfprint looks for its readers once per program: one virtual reader for every test.
    m_sockets = std::make_unique<QTemporaryDir>();
    m_scanner = std::make_unique<testsupport::VirtualScanner>(m_sockets->path());
    m_scanner->use();
}

void TestFingerStation::cleanupTestCase()
{
    // The reader was created with the socket folder's path, so it is released first and the folder
    // is removed only afterwards.
    m_scanner.reset();
    m_sockets.reset();
}

void TestFingerStation::init()
{
    setUpStation();
}

void TestFingerStation::cleanup()
{
    tearDownStation();
    // After each station is torn down, the scanner library is uninitialised as well, so the next
    // test begins with it uninitialised.
    UFS_Uninit();
}

QImage TestFingerStation::finger(quint32 which, quint32 impression)
{
    // The impression is picked by the number which*100+impression: finger(5,1) and finger(5,2) use
    // 501 and 502, two different impressions of the same finger 5. The numbers stay distinct as
    // long as impression is below 100.
    return testsupport::SyntheticFinger(which).impression(
        testsupport::SyntheticFinger::randomImpression(which * 100 + impression));
}

// Returns nullptr when the demo folder cannot be copied, the template database cannot be created,
// or no main window exists after start-up.
cMain *TestFingerStation::startWithScanner(const QByteArray &settings)
{
    if (!m_root->copySourceFolder(u"demo"_s))
        return nullptr;
    QByteArray branch = m_root->readFile(u"data/10001c.ini"_s);
    // The demo's own lines of the keys given here make way.
    for (const QByteArray &line : settings.split('\n')) {
        // The key is the text up to and including the first '='. For "FPQ=4\r" it is "FPQ=", so
        // every demo line starting with "FPQ=" is dropped. A line without '=' gives indexOf -1, so
        // left(0) is empty and the line is skipped; this covers the empty piece after the final
        // "\r\n".
        const QByteArray key = line.left(line.indexOf('=') + 1);
        if (key.isEmpty())
            continue;
        QList<QByteArray> kept;
        for (const QByteArray &old : branch.split('\n'))
            if (!old.startsWith(key))
                kept.append(old);
        // Splitting on '\n' keeps each line's '\r', so joining with '\n' gives back the file's
        // CRLF line ends.
        branch = kept.join('\n');
    }
    // The counter's scanner is libfprint's virtual reader, whose id is "0".
    branch.replace("G0=0-------", "G0=0--0-0-0-\r\n" + settings);
    m_root->writeFile(u"data/10001c.ini"_s, branch);
    QString error;
    // The template file must exist in the root before Form_Load, because the station opens it
    // while starting.
    if (!fingerprint::createTemplateDatabase(m_root->file(u"FP10001.mdb"_s), &error))
        return nullptr;
    makeStart()->Form_Load();
    cMain *main = cMain::instance();
    if (main)
        activate(main);
    return main;
}

void TestFingerStation::searchFor(cMain *main, const QString &text)
{
    auto *field = main->findChild<QLineEdit *>(u"suchfeld"_s);
    QTest::mouseClick(field, Qt::LeftButton);               // the click resets the screen
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier); // over the prompt, as staff do
    apptest::typeText(field, text);
    // Return starts the search; the found guest's id code and surname then appear in the
    // datarecord0 and datarecord1 fields, which the tests read.
    QTest::keyClick(field, Qt::Key_Return);
}

int TestFingerStation::recordsIn(const QString &cPath)
{
    qint32 db = 0, count = -1;
    // Starting count at -1 and returning -1 when the file cannot be opened means an unreadable
    // file never compares equal to an expected count of 0.
    if (UFD_Open_B(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s + cPath + u";"_s, {}, {},
                   &db) != UF_OK)
        return -1;
    UFD_GetDataNumber(db, &count);
    UFD_Close(db);
    return count;
}

QStringList TestFingerStation::usersIn(const QString &cPath)
{
    qint32 db = 0, count = 0;
    if (UFD_Open_B(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s + cPath + u";"_s, {}, {},
                   &db) != UF_OK)
        return {u"<not readable>"_s};
    UFD_GetDataNumber(db, &count);
    QStringList users;
    for (qint32 i = 0; i < count; ++i) {
        qint32 serial = 0, index = 0, size1 = 0, size2 = 0;
        QString user;
        // The template buffers are filled and then discarded; only each record's user string is
        // collected, in index order.
        uchar t1[UF_MAX_TEMPLATE_SIZE], t2[UF_MAX_TEMPLATE_SIZE];
        UFD_GetDataByIndex_B(db, i, &serial, &user, &index, t1, &size1, t2, &size2, nullptr);
        users.append(user);
    }
    UFD_Close(db);
    return users;
}

QByteArray TestFingerStation::templateOf(const QImage &image)
{
    qint32 handle = 0, size = 0, quality = 0;
    QByteArray templ(UF_MAX_TEMPLATE_SIZE, '\0');
    // Works on the library directly, not through the station: scanner handle 0, the image put into
    // the virtual reader, one capture, one extraction. Any failed step gives an empty array, which
    // callers check with isEmpty.
    if (UFS_GetScannerHandle(0, &handle) != UF_OK || !m_scanner->put(image) ||
        UFS_CaptureSingleImage(handle) != UF_OK ||
        UFS_Extract(handle, reinterpret_cast<uchar *>(templ.data()), &size, &quality) != UF_OK)
        return {};
    // The buffer is UF_MAX_TEMPLATE_SIZE long; only the first size bytes that the extraction
    // reported form the template.
    return templ.left(size);
}

bool TestFingerStation::matchesIn(const QString &hostFile, const QByteArray &templ)
{
    qint32 db = 0, count = 0, matcher = 0, matched = -1;
    if (fingerprint::openTemplateDatabase(hostFile, &db) != UF_OK)
        return false;
    UFD_GetTemplateNumber(db, &count);
    // One zeroed buffer of the maximum template size per record; addresses keeps raw pointers into
    // them for the list call.
    std::vector<QByteArray> store(static_cast<size_t>(count),
                                  QByteArray(UF_MAX_TEMPLATE_SIZE, '\0'));
    std::vector<uchar *> addresses;
    for (QByteArray &one : store)
        addresses.push_back(reinterpret_cast<uchar *>(one.data()));
    std::vector<qint32> sizes(static_cast<size_t>(count)), serials(static_cast<size_t>(count));
    // An empty file needs no listing and counts as listed, but it is then rejected below because
    // count is 0, so an empty file never matches.
    const bool listed =
        count == 0 ||
        UFD_GetTemplateListWithSerial(db, addresses.data(), sizes.data(), serials.data()) == UF_OK;
    // The database is closed before matching, since the templates have already been copied into
    // store.
    UFD_Close(db);
    if (!listed || count == 0 || UFM_Create(&matcher) != UF_OK)
        return false;
    // The matcher is given security level 3 before identifying.
    UFM_SetParameter(matcher, UFM_PARAM_SECURITY_LEVEL, 3);
    // UFM_Identify takes pointers to const data, so the same addresses are copied into a list of
    // that type.
    std::vector<const uchar *> list(addresses.begin(), addresses.end());
    UFM_Identify(matcher, reinterpret_cast<const uchar *>(templ.constData()), qint32(templ.size()),
                 list.data(), sizes.data(), count, 5000, &matched);
    UFM_Delete(matcher);
    // matched starts at -1 and a match sets it to the found entry's index, so any value of 0 or
    // more means the template was found.
    return matched >= 0;
}

void TestFingerStation::enrolThenIdentifyLeadsToTheGuest()
{
    cMain *main = startWithScanner();
    QVERIFY(main);
    auto *counterScanner = main->findChild<QComboBox *>(u"FPSN0"_s);
    QVERIFY(counterScanner);
    // "0" is the reader id that startWithScanner wrote into the G0 line, so the counter's scanner
    // combo shows the virtual reader.
    QCOMPARE(counterScanner->currentText(), u"0"_s);
    auto *meldung = main->findChild<QLabel *>(u"meldung"_s);
    auto *enrol = main->findChild<QPushButton *>(u"FPenroll"_s);
    auto *identify = main->findChild<QPushButton *>(u"FPIdent"_s);
    auto *records = main->findChild<QTreeWidget *>(u"lvDatabaseList"_s);
    QCOMPARE(enrol->text(), u"Fingerabdruck erfassen"_s);
    QCOMPARE(identify->text(), u"Identifikation"_s);

    searchFor(main, u"Müller"_s);
    const QString idCode = field(main, u"datarecord0"_s)->text();
    QVERIFY(!idCode.isEmpty());
    QVERIFY(enrol->isVisibleTo(main));

    // The image must be in the reader before the click, because the click's capture takes whatever
    // the reader holds.
    QVERIFY(m_scanner->put(finger(5, 1)));
    QTest::mouseClick(enrol, Qt::LeftButton);
    QCOMPARE(meldung->text(), u"Finger gescannt. Bitte Identifikation prüfen."_s);
    QCOMPARE(records->topLevelItemCount(), 1);
    QCOMPARE(records->topLevelItem(0)->text(1), idCode);
    QCOMPARE(records->topLevelItem(0)->text(2), u"0"_s);
    QCOMPARE(records->topLevelItem(0)->text(5), u"10001"_s);
    // The shared folder got the changed file whole.
    QCOMPARE(recordsIn(u"c:\\ProgramData\\Vantro\\tarvelo\\FP10001.mdb"_s), 1);
    QCOMPARE(recordsIn(u"c:\\ProgramData\\Vantro\\tarvelo\\data\\FP10001.mdb"_s), 1);

    // Another guest's verdict stands on the screen when the finger is identified next.
    searchFor(main, u"Nowak Piotr"_s);
    // Checking Nowak leaves the TextNO verdict visible, so the identification below must clear it
    // to pass.
    QTest::mouseClick(main->findChild<QPushButton *>(u"CheckIt"_s), Qt::LeftButton);
    QVERIFY(main->findChild<QLabel *>(u"TextNO"_s)->isVisibleTo(main));
    // Another impression of the same finger brings the guest back, on a screen without it.
    QVERIFY(identify->isVisibleTo(main));
    QVERIFY(m_scanner->put(finger(5, 2)));
    QTest::mouseClick(identify, Qt::LeftButton);
    QCOMPARE(field(main, u"datarecord0"_s)->text(), idCode);
    QVERIFY(!main->findChild<QLabel *>(u"TextNO"_s)->isVisibleTo(main));
    QVERIFY(!main->findChild<QLabel *>(u"TextOK"_s)->isVisibleTo(main));
    QVERIFY(main->findChild<QLabel *>(u"PicOK"_s)->isVisibleTo(main));
    QCOMPARE(main->findChild<QLabel *>(u"backg"_s)->palette().color(QPalette::Window),
             QColor(255, 255, 255));
    QCOMPARE(field(main, u"datarecord1"_s)->text(), u"Müller"_s);
    QVERIFY(main->findChild<QPushButton *>(u"CheckIt"_s)->isVisibleTo(main));
    // Inputhelper "I" marks a guest who was found by identification.
    QCOMPARE(main->Inputhelper, u"I"_s);

    // A stranger's finger finds nobody.
    main->clearfields();
    QVERIFY(m_scanner->put(finger(6, 1)));
    QTest::mouseClick(identify, Qt::LeftButton);
    QCOMPARE(meldung->text(), u"Finger NICHT gefunden."_s);
    QCOMPARE(field(main, u"datarecord1"_s)->text(), QString());
}

void TestFingerStation::captureMessages_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QString>("message");
    // An empty quality cell means the shown quality is not compared; a message containing %1 gets
    // the shown quality put in.
    QTest::addColumn<QString>("quality");

    const testsupport::SyntheticFinger made(9);
    testsupport::SyntheticFinger::Impression tiny;
    tiny.size = 0.35;
    testsupport::SyntheticFinger::Impression tip;
    tip.size = 0.45;
    testsupport::SyntheticFinger::Impression right;
    right.dx = 95;
    testsupport::SyntheticFinger::Impression low;
    low.dy = 120;
    // A blank plate must produce the error message and a quality of "0".
    QTest::newRow("no finger") << QByteArray() << testsupport::blankPlate()
                               << u"Finger aufgelegt ? Fehler aufgetreten."_s << u"0"_s;
    // FPQ=4 is set in this row and in the last one, together with the tiny print and with the good
    // print; the tip row uses the demo's own setting.
    QTest::newRow("below the minimum")
        << "FPQ=4\r\n"_ba << made.impression(tiny)
        << u"Schlechter Fingerscan ! Quality nur - %1.    Muss mind. 50 betragen."_s << QString();
    QTest::newRow("too few minutiae, no minimum set")
        << QByteArray() << made.impression(tip)
        << u"Schlechter Fingerscan ! Zu wenige Merkmale. Finger flach und mittig auflegen."_s
        << QString();
    QTest::newRow("print lies right")
        << QByteArray() << made.impression(right) << u"Finger weiter links auflegen"_s << QString();
    QTest::newRow("print lies low") << QByteArray() << made.impression(low)
                                    << u"Finger weiter nach oben auflegen"_s << QString();
    QTest::newRow("good print, nobody enrolled")
        << "FPQ=4\r\n"_ba << made.impression({}) << u"Finger NICHT gefunden."_s << QString();
}

void TestFingerStation::captureMessages()
{
    QFETCH(QByteArray, settings);
    QFETCH(QImage, image);
    QFETCH(QString, message);
    QFETCH(QString, quality);
    cMain *main = startWithScanner(settings);
    QVERIFY(main);
    auto *identify = main->findChild<QPushButton *>(u"FPIdent"_s);
    QVERIFY(identify->isVisibleTo(main));
    QVERIFY(m_scanner->put(image));
    QTest::mouseClick(identify, Qt::LeftButton);
    const QString shownQuality = main->findChild<QLabel *>(u"Label32"_s)->text();
    // If Label32 shows 37, the expected message becomes "... Quality nur - 37. ..." and 37 < 50 is
    // checked, so the test does not depend on the exact quality of the tiny print.
    if (message.contains(u"%1"_s)) {
        QVERIFY(shownQuality.toInt() < 50);
        message = message.arg(shownQuality);
    }
    QCOMPARE(main->findChild<QLabel *>(u"meldung"_s)->text(), message);
    if (!quality.isEmpty())
        QCOMPARE(shownQuality, quality);
    // The button is offered again and the panel is gone.
    QVERIFY(identify->isVisibleTo(main));
    // The FPpic panel must be hidden again whatever the outcome of the capture.
    QVERIFY(!main->findChild<QWidget *>(u"FPpic"_s)->isVisibleTo(main));
}

void TestFingerStation::identificationAcrossTwoFiles_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("inBothFiles");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("message");
    // Without FPD=1 the match in the station's own file is enough. With FPD=1 every file is
    // searched: one match still finds Müller, while two matches leave the surname empty and show
    // the "several found" message.
    QTest::newRow("one file is enough") << QByteArray() << true << u"Müller"_s << QString();
    QTest::newRow("every file searched, one match")
        << "FPD=1\r\n"_ba << false << u"Müller"_s << QString();
    QTest::newRow("every file searched, two matches")
        << "FPD=1\r\n"_ba << true << QString() << u"Mehrere Finger gefunden."_s;
}

void TestFingerStation::identificationAcrossTwoFiles()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, inBothFiles);
    QFETCH(QString, surname);
    QFETCH(QString, message);
    QString error;
    // A second branch's file in the shared folder, listed after the own one.
    QVERIFY(fingerprint::createTemplateDatabase(m_root->file(u"FP20002.mdb"_s), &error));
    cMain *main = startWithScanner(settings);
    QVERIFY(main);
    searchFor(main, u"Müller"_s);
    QVERIFY(m_scanner->put(finger(12, 1)));
    QTest::mouseClick(main->findChild<QPushButton *>(u"FPenroll"_s), Qt::LeftButton);
    QCOMPARE(main->findChild<QLabel *>(u"meldung"_s)->text(),
             u"Finger gescannt. Bitte Identifikation prüfen."_s);

    // The other branch knows the same finger under the same key, or another of its fingers.
    qint32 own = 0, other = 0;
    const QString data =
        u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\ProgramData\\Vantro\\tarvelo\\data\\"_s;
    QCOMPARE(UFD_Open_B(data + u"FP10001.mdb;"_s, {}, {}, &own), UF_OK);
    // The other branch's stations write to the shared folder; this station takes it from there.
    QCOMPARE(UFD_Open_B(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="
                        "c:\\ProgramData\\Vantro\\tarvelo\\FP20002.mdb;"_s,
                        {}, {}, &other),
             UF_OK);
    qint32 serial = 0, index = 0, size1 = 0, size2 = 0;
    QString user, memo;
    uchar t1[UF_MAX_TEMPLATE_SIZE], t2[UF_MAX_TEMPLATE_SIZE];
    // Index 0 is the only record in the own file, Müller's enrolment of finger 12, so user is
    // Müller's id code.
    QCOMPARE(UFD_GetDataByIndex_B(own, 0, &serial, &user, &index, t1, &size1, t2, &size2, &memo),
             UF_OK);
    // For the one-match row, t1 is overwritten with finger 13's template. The other file then
    // holds a different finger under Müller's key, and only the own file matches finger 12.
    if (!inBothFiles) {
        qint32 handle = 0;
        QCOMPARE(UFS_GetScannerHandle(0, &handle), UF_OK);
        QVERIFY(m_scanner->put(finger(13, 1)));
        QCOMPARE(UFS_CaptureSingleImage(handle), UF_OK);
        qint32 quality = 0;
        QCOMPARE(UFS_Extract(handle, t1, &size1, &quality), UF_OK);
    }
    QCOMPARE(UFD_AddData_B(other, user, 0, t1, size1, nullptr, 0, u"20002"_s), UF_OK);
    UFD_Close(own);
    UFD_Close(other);
    // The record was added behind the station's back, so the station must reload all files before
    // identifying.
    main->LoadAllFingerprintDatabases();

    auto *identify = main->findChild<QPushButton *>(u"FPIdent"_s);
    QVERIFY(identify->isVisibleTo(main));
    QVERIFY(m_scanner->put(finger(12, 2)));
    QTest::mouseClick(identify, Qt::LeftButton);
    QCOMPARE(field(main, u"datarecord1"_s)->text(), surname);
    if (!message.isEmpty())
        QCOMPARE(main->findChild<QLabel *>(u"meldung"_s)->text(), message);
    else
        QCOMPARE(field(main, u"datarecord0"_s)->text(), user);
}

void TestFingerStation::bellAtAnEntranceIdentifiesAndOpensTheDoor()
{
    // Entrance 1 has the virtual reader, searches automatically and opens after an admission.
    testsupport::LoopbackServer box("127.0.0.5"_ba);
    QVERIFY(box.isListening());
    // The box answers the /allout poll with this reply; every other request counts as a door
    // request below.
    box.setReply("/allout"_ba, "0;1;0;0"_ba);
    // The settings point the station at the loopback box's address parts and port and configure
    // entrance 1 with the G1 line.
    cMain *main = startWithScanner("RIP0=127\r\nRIP1=0\r\nRIP=0\r\nRP="_ba +
                                   QByteArray::number(box.port()) + "\r\nG1=1-5-0-1-1-0\r\n"_ba);
    QVERIFY(main);
    searchFor(main, u"Müller"_s);
    const QString idCode = field(main, u"datarecord0"_s)->text();
    QVERIFY(m_scanner->put(finger(14, 1)));
    QTest::mouseClick(main->findChild<QPushButton *>(u"FPenroll"_s), Qt::LeftButton);
    QCOMPARE(main->findChild<QLabel *>(u"meldung"_s)->text(),
             u"Finger gescannt. Bitte Identifikation prüfen."_s);
    // Dropping the requests made so far means the door check below sees only what the bell caused.
    box.clearRequests();

    // The guest rings at entrance 1 and puts his finger on its reader.
    QVERIFY(m_scanner->put(finger(14, 2)));
    // With the timer stopped, exactly one poll runs, and it runs only after the finger is already
    // in the reader.
    main->findChild<QTimer *>(u"TimerInputs"_s)->stop(); // one poll only, started by hand
    main->TimerInputs_Timer();
    // The box is asked in the background; the bell is handled when its answer arrives.
    QTRY_COMPARE(main->Inputhelper, u"G1"_s);
    QTRY_COMPARE(field(main, u"datarecord0"_s)->text(), idCode);
    // The admission followed at once and the door of entrance 1 was opened.
    QVERIFY(main->findChild<QLabel *>(u"TextOK"_s)->isVisibleTo(main));
    bool doorRequest = false;
    // Any request whose target does not start with /allout is taken as the door being opened.
    for (const auto &request : box.requests())
        doorRequest = doorRequest || !request.target.startsWith("/allout");
    QVERIFY(doorRequest);
}

void TestFingerStation::deletionRemovesTheGuestsRecords_data()
{
    QTest::addColumn<int>("enrolled");
    QTest::addColumn<int>("left");
    // Rows give how many records Müller has before the deletion and how many stay in both the list
    // and the shared file. With three records, one stays.
    QTest::newRow("one record") << 1 << 0;
    QTest::newRow("two records") << 2 << 0;
    QTest::newRow("three records") << 3 << 1;
}

void TestFingerStation::deletionRemovesTheGuestsRecords()
{
    QFETCH(int, enrolled);
    QFETCH(int, left);
    cMain *main = startWithScanner();
    QVERIFY(main);
    auto *enrol = main->findChild<QPushButton *>(u"FPenroll"_s);
    auto *remove = main->findChild<QPushButton *>(u"btnSelectionDelete"_s);
    QCOMPARE(remove->text(), u"Fingerabdruck löschen"_s);
    // The loop enrols at most two fingers, 11/1 and 11/2. On a third pass it only checks that the
    // enrol button is hidden and then leaves.
    for (int i = 0; i < enrolled; ++i) {
        searchFor(main, u"Müller"_s);
        if (i >= 2) {
            // The station offers no third enrolment; a third record comes from elsewhere, as
            // from a second station of the branch.
            QVERIFY(!enrol->isVisibleTo(main));
            break;
        }
        QVERIFY(enrol->isVisibleTo(main));
        QVERIFY(m_scanner->put(finger(11, quint32(i + 1))));
        QTest::mouseClick(enrol, Qt::LeftButton);
        QCOMPARE(main->findChild<QLabel *>(u"meldung"_s)->text(),
                 u"Finger gescannt. Bitte Identifikation prüfen."_s);
    }
    if (enrolled == 3) {
        // Copy the guest's first record once more into the shared file, then relist.
        qint32 db = 0;
        const QString shared = u"c:\\ProgramData\\Vantro\\tarvelo\\FP10001.mdb"_s;
        QCOMPARE(UFD_Open_B(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s + shared + u";"_s,
                            {}, {}, &db),
                 UF_OK);
        qint32 serial = 0, index = 0, size1 = 0, size2 = 0;
        QString user, memo;
        uchar t1[UF_MAX_TEMPLATE_SIZE], t2[UF_MAX_TEMPLATE_SIZE];
        QCOMPARE(UFD_GetDataByIndex_B(db, 0, &serial, &user, &index, t1, &size1, t2, &size2, &memo),
                 UF_OK);
        // The copy goes into the shared file under finger index 1, with the first record's user,
        // template and memo.
        QCOMPARE(UFD_AddData_B(db, user, 1, t1, size1, nullptr, 0, memo), UF_OK);
        UFD_Close(db);
        main->LoadAllFingerprintDatabases();
    }
    searchFor(main, u"Müller"_s);
    QCOMPARE(main->findChild<QTreeWidget *>(u"lvDatabaseList"_s)->topLevelItemCount(), enrolled);
    QVERIFY(remove->isVisibleTo(main));
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(main->findChild<QTreeWidget *>(u"lvDatabaseList"_s)->topLevelItemCount(), left);
    QCOMPARE(main->findChild<QLabel *>(u"meldung"_s)->text(), u"Fingerabdrücke wurden gelöscht."_s);
    // The shared file in the root folder must end with the same count as the list.
    QCOMPARE(recordsIn(u"c:\\ProgramData\\Vantro\\tarvelo\\FP10001.mdb"_s), left);
}

void TestFingerStation::enrolmentKeepsTheOtherStationsRecords_data()
{
    QTest::addColumn<QString>("order");
    QTest::newRow("other station enrols first") << u"other first"_s;
    QTest::newRow("this station enrols first") << u"this first"_s;
    QTest::newRow("other station holds the file a moment") << u"interleaved"_s;
    QTest::newRow("other station holds the file too long") << u"held"_s;
}

void TestFingerStation::enrolmentKeepsTheOtherStationsRecords()
{
    QFETCH(QString, order);
    cMain *main = startWithScanner();
    QVERIFY(main);
    const QString sharedC = u"c:\\ProgramData\\Vantro\\tarvelo\\FP10001.mdb"_s;
    const QString shared = m_root->file(u"FP10001.mdb"_s);
    // The second counter of the branch: its own data folder, the same fingerprint folder.
    QTemporaryDir otherData;
    // A second SharedTemplateFiles with its own deletions file and data folder but the same shared
    // folder as the station; refresh gives it its own copy of FP10001.mdb.
    fingerprint::SharedTemplateFiles other(otherData.filePath(u"fploeschungen.txt"_s));
    other.setFolders(m_root->dataFolder(), otherData.path());
    QVERIFY(other.refresh({u"FP10001.mdb"_s}));
    const QByteArray otherFinger = templateOf(finger(31, 1));
    QVERIFY(!otherFinger.isEmpty());
    searchFor(main, u"Nowak"_s);
    const QString otherId = field(main, u"datarecord0"_s)->text();
    QVERIFY(!otherId.isEmpty());
    // Nowak's record at the other counter: id code, finger index 0, the template of finger 31 and
    // memo "10001".
    const fingerprint::TemplateRecord otherGuest{otherId, 0, otherFinger, u"10001"_s};
    if (order == u"other first"_s)
        QVERIFY(other.add(u"FP10001.mdb"_s, otherGuest).ok());

    searchFor(main, u"Müller"_s);
    const QString idCode = field(main, u"datarecord0"_s)->text();
    auto *meldung = main->findChild<QLabel *>(u"meldung"_s);
    // An empty .lock file next to the shared file is what the shared-file code treats as another
    // station's change in progress.
    QFile lock(shared + u".lock"_s);
    if (order == u"interleaved"_s || order == u"held"_s) {
        // The other counter is in the middle of its own change.
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();
    }
    // Once this station waits for the file, the other one finishes its change and enrols.
    QTimer watch;
    bool released = false;
    if (order == u"interleaved"_s) {
        // Polls every 20 ms until the station shows the intermediate "Finger gescannt." while it
        // waits for the lock. The released flag makes the release run only once.
        connect(&watch, &QTimer::timeout, &watch, [&] {
            if (released || meldung->text() != u"Finger gescannt."_s)
                return;
            released = true;
            // 300 ms later the other counter first fails at once with zero wait, because its own
            // lock file is still present. It then removes the lock and adds Nowak with a 5 s wait,
            // so the waiting station and the other counter both write in turn.
            QTimer::singleShot(300, &watch, [&] {
                other.setLockWait(0);
                QVERIFY(!other.add(u"FP10001.mdb"_s, otherGuest).ok()); // held by itself
                QFile::remove(lock.fileName());
                other.setLockWait(5000);
                QVERIFY(other.add(u"FP10001.mdb"_s, otherGuest).ok());
            });
        });
        watch.start(20);
    }
    QVERIFY(m_scanner->put(finger(32, 1)));
    QTest::mouseClick(main->findChild<QPushButton *>(u"FPenroll"_s), Qt::LeftButton);
    // With the lock never released, the station gives up. Nothing is written to the shared file,
    // enrolling is offered again, and the foreign lock file is left in place.
    if (order == u"held"_s) {
        QCOMPARE(meldung->text(), u"Fingerprint-Datei wird gerade an einer anderen Station "
                                  "geändert. Bitte erneut erfassen."_s);
        QCOMPARE(usersIn(sharedC), QStringList());
        QVERIFY(main->findChild<QPushButton *>(u"FPenroll"_s)->isVisibleTo(main));
        QVERIFY(lock.exists()); // the other station's lock stays its own
        return;
    }
    QCOMPARE(meldung->text(), u"Finger gescannt. Bitte Identifikation prüfen."_s);
    // The release ran exactly in the interleaved row, which shows the station really waited there.
    QCOMPARE(released, order == u"interleaved"_s);
    if (order == u"this first"_s)
        QVERIFY(other.add(u"FP10001.mdb"_s, otherGuest).ok());

    QStringList users = usersIn(sharedC);
    users.sort();
    QStringList expected{idCode, otherId};
    expected.sort();
    QCOMPARE(users, expected);
    // Neither station leaves a lock file behind once its change is done.
    QVERIFY(!lock.exists());
    // Both stations know both guests after their next look at the file.
    QVERIFY(other.refresh({u"FP10001.mdb"_s}));
    QStringList otherCopy = usersIn(otherData.filePath(u"FP10001.mdb"_s));
    otherCopy.sort();
    QCOMPARE(otherCopy, expected);
    searchFor(main, u"Müller"_s);
    // After the reload, the record list shows two entries.
    main->LoadAllFingerprintDatabases();
    QCOMPARE(main->findChild<QTreeWidget *>(u"lvDatabaseList"_s)->topLevelItemCount(), 2);
    // The other station's guest is found at this one.
    main->clearfields();
    QVERIFY(m_scanner->put(finger(31, 2)));
    QTest::mouseClick(main->findChild<QPushButton *>(u"FPIdent"_s), Qt::LeftButton);
    QCOMPARE(field(main, u"datarecord0"_s)->text(), otherId);
    QCOMPARE(field(main, u"datarecord1"_s)->text(), u"Nowak"_s);
}

void TestFingerStation::deletionThatCannotReachTheSharedFileWaits()
{
    cMain *main = startWithScanner();
    QVERIFY(main);
    const QString sharedC = u"c:\\ProgramData\\Vantro\\tarvelo\\FP10001.mdb"_s;
    searchFor(main, u"Müller"_s);
    QVERIFY(m_scanner->put(finger(33, 1)));
    QTest::mouseClick(main->findChild<QPushButton *>(u"FPenroll"_s), Qt::LeftButton);
    auto *meldung = main->findChild<QLabel *>(u"meldung"_s);
    QCOMPARE(meldung->text(), u"Finger gescannt. Bitte Identifikation prüfen."_s);

    // Another counter holds the shared file for longer than the deletion waits.
    const QString lockFile = m_root->file(u"FP10001.mdb.lock"_s);
    // The temporary QFile creates an empty lock file and closes it at once; the file stays until
    // it is removed below.
    QFile(lockFile).open(QIODevice::WriteOnly);
    searchFor(main, u"Müller"_s);
    auto *remove = main->findChild<QPushButton *>(u"btnSelectionDelete"_s);
    QVERIFY(remove->isVisibleTo(main));
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(meldung->text(), u"Fingerabdrücke hier gelöscht, die gemeinsame Fingerprint-Datei "
                              "noch nicht: wird wiederholt."_s);
    QVERIFY(main->notices()
                .text(u"fingerprint.deletions"_s)
                .startsWith(u"1 Fingerabdruck-Löschung wartet"_s));
    // The deletion has reached the station's data copy (0 records) but not the shared file (still
    // 1).
    QCOMPARE(recordsIn(sharedC), 1);
    QCOMPARE(recordsIn(u"c:\\ProgramData\\Vantro\\tarvelo\\data\\FP10001.mdb"_s), 0);

    // The deleted guest's finger is not identified while the deletion waits.
    main->clearfields();
    QVERIFY(m_scanner->put(finger(33, 2)));
    QTest::mouseClick(main->findChild<QPushButton *>(u"FPIdent"_s), Qt::LeftButton);
    // Identification uses the data copy, so the deleted guest is not found even though the shared
    // file still holds the finger.
    QCOMPARE(meldung->text(), u"Finger NICHT gefunden."_s);

    // The lock is given back: the retry brings the deletion to the shared file.
    QFile::remove(lockFile);
    auto *files = main->findChild<fingerprint::SharedTemplateFiles *>(u"sharedTemplates"_s);
    QVERIFY(files);
    // A short interval and a direct retry keep the wait short; QTRY_COMPARE polls until the shared
    // file is empty.
    files->setRetryInterval(50);
    files->retryPending();
    QTRY_COMPARE(recordsIn(sharedC), 0);
    QCOMPARE(files->pending(), 0);
    QVERIFY(!main->notices().has(u"fingerprint.deletions"_s));
}

void TestFingerStation::sharedFolderAwayOrReadOnly_data()
{
    QTest::addColumn<bool>("folderGone");
    QTest::newRow("shared folder renamed away") << true;
    QTest::newRow("shared folder read-only") << false;
}

// The branch's fingerprint folder taken away or made read-only: the enrolment and the deletion
// end at once with the system's reason, the deletion waits, the timer's tries leave the window
// answering, and the deletion arrives once the folder is back.
void TestFingerStation::sharedFolderAwayOrReadOnly()
{
    QFETCH(bool, folderGone);
    const QString folder = m_root->root() + u"/fpshare"_s;
    QVERIFY(QDir().mkpath(folder));
    QString error;
    QVERIFY2(fingerprint::createTemplateDatabase(folder + u"/FP10001.mdb"_s, &error),
             qPrintable(error));
    // FPpath=c:\fpshare makes the station use the fpshare folder under the test root as its shared
    // fingerprint folder, which is why sharedC below names c:\fpshare.
    cMain *main = startWithScanner("FPpath=c:\\fpshare\r\n");
    QVERIFY(main);
    const QString sharedC = u"c:\\fpshare\\FP10001.mdb"_s;
    auto *meldung = main->findChild<QLabel *>(u"meldung"_s);
    auto *enrol = main->findChild<QPushButton *>(u"FPenroll"_s);
    searchFor(main, u"Müller"_s);
    QVERIFY(m_scanner->put(finger(41, 1)));
    QTest::mouseClick(enrol, Qt::LeftButton);
    QCOMPARE(meldung->text(), u"Finger gescannt. Bitte Identifikation prüfen."_s);
    QCOMPARE(recordsIn(sharedC), 1);

    const QString away = m_root->root() + u"/fpshare-weg"_s;
    std::unique_ptr<testsupport::PermissionsHold> hold;
    if (folderGone) {
        QVERIFY(QDir().rename(folder, away));
    } else {
        // Mode 0555 leaves the folder readable but not writable. PermissionsHold must report ok,
        // otherwise the permissions would not restrict this process and the row is skipped.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        hold = std::make_unique<testsupport::PermissionsHold>();
        if (!hold->ok())
            QSKIP("the superuser's rights cannot be set aside here");
    }
    // The expected reason is the system's text for the error each case causes: ENOENT for the
    // missing folder, EACCES for the read-only one.
    const QString reason = platform::systemErrorText(folderGone ? ENOENT : EACCES);
    searchFor(main, u"Nowak"_s);
    QVERIFY(enrol->isVisibleTo(main));
    QVERIFY(m_scanner->put(finger(42, 1)));
    QTest::mouseClick(enrol, Qt::LeftButton);
    QCOMPARE(meldung->text(), u"Enroll Error"_s);
    const QString enrolNotice = main->notices().text(u"fingerprint.enrol"_s);
    QVERIFY2(enrolNotice.contains(reason), qPrintable(enrolNotice));

    searchFor(main, u"Müller"_s);
    auto *remove = main->findChild<QPushButton *>(u"btnSelectionDelete"_s);
    QVERIFY(remove->isVisibleTo(main));
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(meldung->text(), u"Fingerabdrücke hier gelöscht, die gemeinsame Fingerprint-Datei "
                              "noch nicht: wird wiederholt."_s);
    auto *files = main->findChild<fingerprint::SharedTemplateFiles *>(u"sharedTemplates"_s);
    QVERIFY(files);
    QCOMPARE(files->pending(), 1);
    QVERIFY2(main->notices().text(u"fingerprint.deletions"_s).contains(reason),
             qPrintable(main->notices().text(u"fingerprint.deletions"_s)));
    // The timer tries again and again while the window goes on answering.
    QSignalSpy tries(files, &fingerprint::SharedTemplateFiles::pendingChanged);
    testsupport::Heartbeat heartbeat;
    files->setRetryInterval(30);
    QTRY_VERIFY(tries.size() >= 5);
    QCOMPARE(files->pending(), 1);
    QVERIFY2(heartbeat.takeLongestGap() < 1000, "the window stood still");

    // The hold is released before the folder is restored, and the pending deletion must then
    // arrive without any further call.
    hold.reset();
    if (folderGone)
        QVERIFY(QDir().rename(away, folder));
    else
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    QTRY_COMPARE(files->pending(), 0);
    QCOMPARE(recordsIn(sharedC), 0);
    QTRY_VERIFY(!main->notices().has(u"fingerprint.deletions"_s));
}

void TestFingerStation::startWithoutItsFolderKeepsAWaitingDeletion_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("folder back while the station runs") << false;
    QTest::newRow("folder back at the next start") << true;
}

// A deletion waits for the branch's fingerprint folder, and the next start finds that folder
// missing: the station works on the data folder's file of the same name, whose record under the
// same serial is another guest's. The waiting deletion stays for its own folder and arrives
// there once the folder is back: at the timer's next try, or at the next start.
void TestFingerStation::startWithoutItsFolderKeepsAWaitingDeletion()
{
    QFETCH(bool, restart);
    const QString folder = m_root->root() + u"/fpshare"_s;
    QVERIFY(QDir().mkpath(folder));
    QString error;
    QVERIFY2(fingerprint::createTemplateDatabase(folder + u"/FP10001.mdb"_s, &error),
             qPrintable(error));
    cMain *main = startWithScanner("FPpath=c:\\fpshare\r\n");
    QVERIFY(main);
    const QString sharedC = u"c:\\fpshare\\FP10001.mdb"_s;
    const QString dataFolderC = u"c:\\ProgramData\\Vantro\\tarvelo\\FP10001.mdb"_s;
    searchFor(main, u"Müller"_s);
    QVERIFY(m_scanner->put(finger(51, 1)));
    QTest::mouseClick(main->findChild<QPushButton *>(u"FPenroll"_s), Qt::LeftButton);
    QCOMPARE(usersIn(sharedC).size(), 1);
    // The second counter of the branch works on the fingerprint folder and knows the finger.
    QTemporaryDir otherData;
    fingerprint::SharedTemplateFiles other(otherData.filePath(u"fploeschungen.txt"_s));
    other.setFolders(folder, otherData.path());
    QVERIFY(other.refresh({u"FP10001.mdb"_s}));
    const QString otherCopy = otherData.filePath(u"FP10001.mdb"_s);
    const QByteArray guestFinger = templateOf(finger(51, 2));
    QVERIFY(!guestFinger.isEmpty());
    // The other counter's copy must match a fresh impression of finger 51 before the deletion, so
    // the check after the final refresh proves the deletion arrived.
    QVERIFY(matchesIn(otherCopy, guestFinger));
    // The data folder's own file holds another guest, under the same first serial.
    const QByteArray otherFinger = templateOf(finger(52, 1));
    QVERIFY(!otherFinger.isEmpty());
    qint32 db = 0;
    QCOMPARE(UFD_Open_B(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s + dataFolderC + u";"_s,
                        {}, {}, &db),
             UF_OK);
    // ANDERER is added with finger index 0 and memo "10001" to the root folder's own file, which
    // the station falls back to while fpshare is missing.
    QCOMPARE(UFD_AddData_B(db, u"ANDERER"_s, 0, reinterpret_cast<const uchar *>(otherFinger.data()),
                           qint32(otherFinger.size()), nullptr, 0, u"10001"_s),
             UF_OK);
    UFD_Close(db);

    // Another counter holds the shared file: the deletion waits.
    const QString lockFile = folder + u"/FP10001.mdb.lock"_s;
    QFile(lockFile).open(QIODevice::WriteOnly);
    searchFor(main, u"Müller"_s);
    QTest::mouseClick(main->findChild<QPushButton *>(u"btnSelectionDelete"_s), Qt::LeftButton);
    auto *files = main->findChild<fingerprint::SharedTemplateFiles *>(u"sharedTemplates"_s);
    QVERIFY(files);
    QCOMPARE(files->pending(), 1);

    // A new start of the program, with `meanwhile` done while it is not running.
    const auto startAgain = [&](const std::function<bool()> &meanwhile) {
        delete cMain::instance();
        deleteStartWindows();
        const bool done = meanwhile();
        makeStart()->Form_Load();
        main = cMain::instance();
        files = main ? main->findChild<fingerprint::SharedTemplateFiles *>(u"sharedTemplates"_s)
                     : nullptr;
        return done && files;
    };
    // The station starts again with its folder away.
    const QString away = m_root->root() + u"/fpshare-weg"_s;
    // The lock is removed and the folder renamed away before the new start, so the station starts
    // without its shared folder.
    QVERIFY(startAgain([&] { return QFile::remove(lockFile) && QDir().rename(folder, away); }));
    // A retry while the folder is away must leave the deletion waiting and must not apply it to
    // the fallback file, whose ANDERER record shares the serial.
    files->retryPending();
    QCOMPARE(files->pending(), 1);
    QCOMPARE(usersIn(dataFolderC), QStringList{u"ANDERER"_s});
    QCOMPARE(usersIn(u"c:\\ProgramData\\Vantro\\tarvelo\\data\\FP10001.mdb"_s),
             QStringList{u"ANDERER"_s});

    QVERIFY(main->notices().has(u"fingerprint.deletions"_s));

    if (restart) {
        QVERIFY(startAgain([&] { return QDir().rename(away, folder); }));
    } else {
        // The timer tries again by itself (every 10 s; sooner here).
        files->setRetryInterval(300);
        QVERIFY(QDir().rename(away, folder));
    }
    QTRY_COMPARE_WITH_TIMEOUT(files->pending(), 0, 10000);
    QCOMPARE(usersIn(sharedC), QStringList());
    QCOMPARE(usersIn(dataFolderC), QStringList{u"ANDERER"_s});
    QTRY_VERIFY(!main->notices().has(u"fingerprint.deletions"_s));
    // The other counter no longer finds the deleted guest's finger after its next look.
    QVERIFY(other.refresh({u"FP10001.mdb"_s}));
    // After the other counter's next refresh, its copy no longer matches finger 51.
    QVERIFY(!matchesIn(otherCopy, guestFinger));
}

void TestFingerStation::scannerTooHot()
{
    cMain *main = startWithScanner();
    QVERIFY(main);
    auto *identify = main->findChild<QPushButton *>(u"FPIdent"_s);
    auto *meldung = main->findChild<QLabel *>(u"meldung"_s);
    // The reader reports overheating; the next click must show the warning and keep the identify
    // button offered.
    QVERIFY(m_scanner->tooHot());
    QTest::mouseClick(identify, Qt::LeftButton);
    QCOMPARE(meldung->text(), u"Scanner zu warm, bitte kurz warten."_s);
    QVERIFY(identify->isVisibleTo(main));
    // Cooled down, the next finger is taken as usual.
    QVERIFY(m_scanner->put(finger(34, 1)));
    QTest::mouseClick(identify, Qt::LeftButton);
    QCOMPARE(meldung->text(), u"Finger NICHT gefunden."_s);
}

// QTEST_MAIN provides main(): it creates the application object and runs each private slot above
// as a test, with init and cleanup around every one and initTestCase and cleanupTestCase around
// the whole run.
QTEST_MAIN(TestFingerStation)
#include "tst_fingerstation.moc"
