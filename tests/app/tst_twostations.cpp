// Two stations of one hall on one central server, driven as the staff drive them: what one
// station stores, the other finds and checks; what the server changed between two requests of
// one workflow is not lost. The stations take turns on one process (a station is one main
// window); each keeps its own data folder. The central server is a loopback server that stores
// and serves the guest file as the real one does.
#include "admission/GastControl.h"
#include "admission/GastNeu.h"
#include "admission/LogOutbox.h"
#include "app/SettingsPage.h"
#include "app/cMain.h"
#include "app/start.h"
#include "coding/RecordCoding.h"
#include "coding/StoredRecord.h"
#include "exclusion/OASISWeb.h"
#include "platform/Clock.h"
#include "platform/DurableFile.h"
#include "platform/IniFile.h"
#include "register/GuestRecordBuild.h"
#include "register/GuestRegister.h"
#include "tests/app/StationFixture.h"
#include "tests/support/FileFaults.h"
#include "tests/support/Fixtures.h"
#include "tests/app/StationScreenMain.h"
#include "tests/support/Heartbeat.h"
#include "tests/support/LoopbackServer.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

namespace {

const QByteArray DataPath = "/tarvelo/DATA/kunde1/data/A.ini"_ba;
const QByteArray StampPath = "/tarvelo/DATA/kunde1/timestamp/A.ini"_ba;
const QByteArray SavePath = "/tarvelo/DATA/addclientF.cgi"_ba;
const QByteArray DeletePath = "/tarvelo/DATA/delclientF.cgi"_ba;
const QByteArray MarkPath = "/tarvelo/DATA/timestampF.cgi"_ba;
const QByteArray LogPath = "/tarvelo/DATA/kunde1/writelog.cgi"_ba;
const QByteArray BranchPath = "/tarvelo/DATA/kunde1/x10001.ini"_ba;
const QByteArray UploadPath = "/tarvelo/DATA/addfilialini.cgi"_ba;

// The customer's data on the central server: the guest file of group A, its time stamp and the
// admission log lines that arrived. The handlers run on the server's thread.
struct CentralData {
    std::mutex mutex;
    QList<QByteArray> guests; // stored record lines of data/A.ini
    QByteArray stamp = "14.11.2025 08:00:00"_ba;
    QList<QByteArray> logLines;
    std::atomic_bool logDown = false; // writelog.cgi answers 503
    std::atomic_int refuseSaves = 0;  // addclientF.cgi refuses this many saves
    QByteArray branch;                // x10001.ini as the settings uploads left it

    QList<QByteArray> guestLines()
    {
        const std::lock_guard lock(mutex);
        return guests;
    }
    QList<QByteArray> logged()
    {
        const std::lock_guard lock(mutex);
        return logLines;
    }
    // Another station's or the head office's change: the file and its stamp move together.
    void replaceGuests(const QList<QByteArray> &lines, const QByteArray &newStamp)
    {
        const std::lock_guard lock(mutex);
        guests = lines;
        stamp = newStamp;
    }
};

QList<QByteArray> splitDashes(const QByteArray &query)
{
    QList<QByteArray> parts;
    for (const QString &part : QString::fromLatin1(query).split(u"---"_s))
        parts.append(part.toLatin1());
    return parts;
}

ScriptedReply text(const QByteArray &body)
{
    ScriptedReply r;
    r.body = body;
    return r;
}

// The server side of the requests the stations send.
void serveCentralData(testsupport::LoopbackServer &server, const std::shared_ptr<CentralData> &d)
{
    server.setHandler(DataPath, [d](const RecordedRequest &) {
        const std::lock_guard lock(d->mutex);
        QByteArray body;
        for (const QByteArray &line : std::as_const(d->guests))
            body += line + "\r\n";
        return text(body);
    });
    server.setHandler(StampPath, [d](const RecordedRequest &) {
        const std::lock_guard lock(d->mutex);
        return text(d->stamp);
    });
    // addclientF.cgi?<id>;<owner branch>;<stored line>
    server.setHandler(SavePath, [d](const RecordedRequest &request) {
        const QList<QByteArray> parts = request.query.split(';');
        if (parts.size() != 3)
            return text("ERROR"_ba);
        if (d->refuseSaves > 0) {
            --d->refuseSaves;
            return text("ERROR"_ba);
        }
        const std::lock_guard lock(d->mutex);
        d->guests.append(parts.at(2));
        return text("OK"_ba);
    });
    // delclientF.cgi?<id>---<owner branch>---<scrambled key>: the lines of that key go.
    server.setHandler(DeletePath, [d](const RecordedRequest &request) {
        const QList<QByteArray> parts = splitDashes(request.query);
        if (parts.size() != 3)
            return text("ERROR"_ba);
        const std::lock_guard lock(d->mutex);
        d->guests.removeIf(
            [&](const QByteArray &line) { return line.left(line.indexOf("---")) == parts.at(2); });
        return text("ok"_ba);
    });
    // timestampF.cgi?<id>---<branch>---<the station's time>: the group's stamp moves.
    server.setHandler(MarkPath, [d](const RecordedRequest &request) {
        const QList<QByteArray> parts = splitDashes(request.query);
        const std::lock_guard lock(d->mutex);
        if (parts.size() == 3)
            d->stamp = QByteArray::fromPercentEncoding(parts.at(2));
        return text("OK"_ba);
    });
    server.setHandler(BranchPath, [d](const RecordedRequest &) {
        const std::lock_guard lock(d->mutex);
        return text(d->branch);
    });
    // addfilialini.cgi?<folder>;<branch>;<lines>: the lines are the branch file from now on.
    server.setHandler(UploadPath, [d](const RecordedRequest &request) {
        const QList<QByteArray> parts = request.query.split(';');
        if (parts.size() < 3)
            return text("ERROR"_ba);
        const std::lock_guard lock(d->mutex);
        d->branch = request.query.mid(parts.at(0).size() + parts.at(1).size() + 2);
        return text("OK"_ba);
    });
    server.setHandler(LogPath, [d](const RecordedRequest &request) {
        if (d->logDown) {
            ScriptedReply busy = text("Service Unavailable"_ba);
            busy.status = 503;
            return busy;
        }
        const std::lock_guard lock(d->mutex);
        d->logLines.append(QByteArray::fromPercentEncoding(request.query));
        return text("OK"_ba);
    });
}

// A guest as the head office stores it: born in Kassel, of branch 10001, `flags` as field 15.
QByteArray storedGuest(const QString &surname, const QString &firstNames, const QString &birthDate,
                       const QString &flags)
{
    return testsupport::storedGuestLine(surname, firstNames, birthDate,
                                        apptest::StationFixture::stationId(), flags);
}

// The fields 1 to 11 the staff type into the new-guest window; empty ones are left out.
QStringList typedGuest(const QString &surname, const QString &firstNames, const QString &birthDate,
                       const QString &birthPlace, const QString &postCode, const QString &town,
                       const QString &street, const QString &houseNumber)
{
    QStringList fields(12);
    fields[1] = surname;
    fields[2] = firstNames;
    fields[5] = birthDate;
    fields[6] = birthPlace;
    fields[7] = postCode;
    fields[8] = town;
    fields[9] = street;
    fields[11] = houseNumber;
    return fields;
}

coding::RecordFields decoded(const QByteArray &line)
{
    return coding::decodeStoredRecordLine(line, apptest::StationFixture::stationId()).fields;
}

// The stored line with house ban `ban` in its flags, as the head office sets it.
QByteArray withHouseBan(const QByteArray &line, int ban)
{
    coding::RecordFields fields = decoded(line);
    QStringList flags = fields[coding::RecordField::RecordFlags].split(u';');
    while (flags.size() < 3)
        flags.append(QString());
    flags[2] = QString::number(ban);
    fields[coding::RecordField::RecordFlags] = flags.join(u';');
    return coding::buildStoredRecordLine(fields, apptest::StationFixture::stationId(),
                                         [] { return 4; })
        .line;
}

} // namespace

namespace {

// How the server fails a guest file for a while.
enum class FileFault { NotThere, Drops, Hangs };

// Where a guest is checked: found at the counter and its check clicked, found at an entrance
// that checks a single hit at once, or typed into the new-guest window and checked there.
enum class CheckWay { Counter, Entrance, TypedIn };

// How the server fails one of several own group files.
enum class Fault { NotFoundEmpty, ErrorPage, CutInHalf, Drops };

// How the server fails a guest file's time stamp; Refused: nothing answers at its address.
enum class StampFault { None, Refused, NotFoundEmpty, ErrorText, Hangs };

// How a check started while a door is open ends: refused by a ban after the door shut, no
// verdict at once, or no verdict once the door shut.
enum class AfterDoor { Refused, NoVerdictAtOnce, NoVerdictAfterDoor };

// How the station runs when the stamps fail: online all along, started again from its copies
// while the server is away, or offline on its copies.
enum class StationRun { Online, FromCopiesServerAway, Offline };

// The reply for a guest file whose whole body would be `whole`, failed as `fault` says.
ScriptedReply failedReply(Fault fault, const QByteArray &whole)
{
    ScriptedReply reply;
    switch (fault) {
    case Fault::NotFoundEmpty:
        reply.status = 404;
        break;
    case Fault::ErrorPage:
        reply.body = "<html><body>Wartungsarbeiten</body></html>"_ba;
        break;
    case Fault::CutInHalf:
        reply.raw = "HTTP/1.1 200 OK\r\nContent-Length: "_ba + QByteArray::number(whole.size()) +
                    "\r\n\r\n"_ba + whole.left(whole.size() / 2);
        break;
    case Fault::Drops:
        reply.drop = true;
        break;
    }
    return reply;
}

// The stored line of a guest as the new-guest window's save stores it from the typed fields, with
// house ban `ban` when not 0.
QByteArray storedTypedGuest(const QStringList &typed, int ban)
{
    coding::RecordFields fields;
    for (int i = 1; i <= 11 && i < typed.size(); ++i)
        fields[i] = typed.at(i);
    guestregister::fillPlaceholders(fields);
    coding::EncodeRecordFields(fields);
    const QByteArray line =
        guestregister::CreateData(fields, apptest::StationFixture::stationId(), u"10001"_s,
                                  QDate(2024, 2, 1), [] { return 4; })
            .storedLine;
    return ban == 0 ? line : withHouseBan(line, ban);
}

// The guest most checks here type in.
QStringList typedZiegler()
{
    return typedGuest(u"Ziegler"_s, u"Tom"_s, u"09.09.1979"_s, u"Fulda"_s, u"36037"_s, u"Fulda"_s,
                      u"Ring"_s, u"4"_s);
}

} // namespace

class TestTwoStations : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void guestEnteredAtOneStationIsCheckedAtTheOther();
    void houseBanSetMeanwhileSurvivesAChange_data();
    void houseBanSetMeanwhileSurvivesAChange();
    void guestStoredMeanwhileElsewhereIsNotStoredTwice();
    void changeOfADamagedRecordSendsNothing_data();
    void changeOfADamagedRecordSendsNothing();
    void capitalsTheCodingCannotHoldSayHowToMend_data();
    void capitalsTheCodingCannotHoldSayHowToMend();
    void guestChangedMeanwhileElsewhereIsNotStoredAgain();
    void slowServerLeavesTheWindowAnsweringDuringASave_data();
    void slowServerLeavesTheWindowAnsweringDuringASave();
    void verdictWaitingAtShutdownArrivesOnceAfterTheRestart();
    void typedCheckAndStoredGuestShareTheLogKey();
    void settingsSavedAtOneStationReachTheOther();
    void banStampedBehindThisStationsClockArrives();
    void manualCheckOfABarredStoredGuestRefuses_data();
    void manualCheckOfABarredStoredGuestRefuses();
    void banSetWhileIdleArrivesWithTheBackgroundStampQuestion();
    void damagedLineOfABarredGuest_data();
    void damagedLineOfABarredGuest();
    void incompleteSearchAndManualCheckSaySo();
    void manualCheckOnAnIncompleteLookUpGivesNoVerdict_data();
    void manualCheckOnAnIncompleteLookUpGivesNoVerdict();
    void manualCheckRunsWhenTheFileAnswersTheSecondLook_data();
    void manualCheckRunsWhenTheFileAnswersTheSecondLook();
    void checkOfAHitOfAnIncompleteSearchGivesNoVerdict_data();
    void checkOfAHitOfAnIncompleteSearchGivesNoVerdict();
    void checkOfAHitRunsWhenTheFileAnswersAtTheCheck_data();
    void checkOfAHitRunsWhenTheFileAnswersAtTheCheck();
    void damagedHitOfAnIncompleteSearch_data();
    void damagedHitOfAnIncompleteSearch();
    void ownFileWithoutAReadableGuestIsMissing_data();
    void ownFileWithoutAReadableGuestIsMissing();
    void banSetElsewhereWhileAnOwnFileFails_data();
    void banSetElsewhereWhileAnOwnFileFails();
    void serverClockAheadCostsOneDownload();
    void verdictOnACopyNamesItsStand_data();
    void verdictOnACopyNamesItsStand();
    void checkWaitingForADoorKeepsWhatBelongsToIt_data();
    void checkWaitingForADoorKeepsWhatBelongsToIt();

private:
    // Station 1 or 2 comes up on its own data folder, signed in online to the one server.
    cMain *startStation(int station, const QByteArray &settings = {});
    // The station on screen is shut down: its windows go, its data folder stays.
    void shutDownStation();
    void search(cMain *main, const QString &text);
    // Types a guest into the new-guest window as the staff do, field by field, and chooses the
    // identity card.
    admission::GastNeu *enterNewGuest(cMain *main, const QStringList &fields);
    // Types a new guest in and saves it, or checks it there; the window closes afterwards.
    void storeNewGuest(cMain *main, const QStringList &fields);
    // Station 1 stores the guest typed as `fields`, the server's one guest line `stored`.
    void storeAtStationOne(const QStringList &fields, QByteArray &stored);
    // `boundMs`: how long the check may take before the window has closed.
    void checkNewGuest(cMain *main, const QStringList &fields, int boundMs = 5000);
    // Group file `file` ("A" the own group's, "B" another group's, which holds `stored` only)
    // fails as `fault` (a FileFault) says while the returned count of its asks is above 0; it
    // starts high enough to keep the file away until the test sets it.
    std::shared_ptr<std::atomic_int> serveFailingFile(const QByteArray &file, int fault,
                                                      const QByteArray &stored);
    // Finds the one guest of `text`, whose edit window opens, and types a new street there
    // (not saved yet); null when the window did not open.
    QPointer<admission::GastControl> editStreet(cMain *main, const QString &text,
                                                const QString &street);
    // Searches a guest of one hit and runs the check with a click on its button.
    void searchAndCheck(cMain *main, const QString &text);
    QString meldung(cMain *main) { return apptest::control<QLabel>(main, u"meldung"_s)->text(); }
    // The guest `away` stands in group file `file`, which fails as `fault` says while the
    // returned count is above 0; `hit`, a record of the same guest, stands in the group file
    // searched after it (B when `file` is the own group's A, C when it is B).
    std::shared_ptr<std::atomic_int> serveGuestBehindFailingFile(const QByteArray &file, int fault,
                                                                 const QByteArray &away,
                                                                 const QByteArray &hit);
    // Searches as the staff do; at entrance 2 (whose check runs at once after a single hit) as
    // the entrance's search does, else at the counter.
    void searchAt(cMain *main, const QString &text, bool entrance);
    // Station 2 at entrance 2, whose relay box `box` (127.0.0.2) opens on an admission for a
    // pulse of `pulseSeconds`; `g2` the entrance's settings. With `before`, the screen as it
    // stands before the first check.
    struct BeforeCheck;
    void startAtEntrance(testsupport::LoopbackServer &box, const QByteArray &g2, cMain *&main,
                         BeforeCheck *before = nullptr, const QByteArray &pulseSeconds = "1");
    // The screen as it stood before a check, to tell afterwards that the check left it alone.
    struct BeforeCheck {
        QLabel *line = nullptr;
        QLabel *backdrop = nullptr;
        QColor colour;
        const admission::LogOutbox *outbox = nullptr;
    };
    BeforeCheck noteBeforeCheck(cMain *main);
    // The check gave no verdict: the result line says so in red, no colour, no door, no log line
    // on the server, in the outbox or in the local log. `file`, when given, the group file the
    // check could not read and asked for once more.
    void verifyNoVerdict(cMain *main, const BeforeCheck &before, const QByteArray &file,
                         const testsupport::LoopbackServer &box);
    // The check ran on every record of the guest: admitted, or refused for a house ban, and
    // logged once.
    void verifyVerdict(cMain *main, bool barred);

    // The own group's second file N beside A: it holds `guests` and answers as the server does
    // while `fault` is below 0, else it fails as that Fault says, its stamp and its data alike.
    void serveOwnFileN(const QByteArray &guests, const std::shared_ptr<std::atomic_int> &fault);
    // A file in station 2's data folder, whichever station ran last.
    void writeAtStationTwo(const QString &relative, const QByteArray &bytes);
    // A's data (not its stamp) fail as `fault` says while it is not below 0.
    void failDataOfA(const std::shared_ptr<std::atomic_int> &fault);
    // The minute's stamp question, `count` times over, at short intervals; the timer then
    // waits its minute again. Returns the ticks that came.
    int stampTicks(cMain *main, int count);

    std::unique_ptr<testsupport::TempRoot> m_second;
    std::shared_ptr<CentralData> m_data;
    QByteArray m_ownGroups;   // further [flicstoload] entries of the stations' cl.ini
    QByteArray m_otherGroups; // [flics] of the stations' cl.ini
};

void TestTwoStations::init()
{
    setUpStation();
    m_otherGroups.clear();
    m_ownGroups.clear();
    m_second = std::make_unique<testsupport::TempRoot>();
    m_data = std::make_shared<CentralData>();
    serveCentralData(*m_server, m_data);
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
}

void TestTwoStations::cleanup()
{
    shutDownStation();
    m_second.reset();
    tearDownStation();
}

cMain *TestTwoStations::startStation(int station, const QByteArray &settings)
{
    shutDownStation();
    const testsupport::TempRoot &root = station == 1 ? *m_root : *m_second;
    qputenv("TARVELO_ROOT", QFile::encodeName(root.root()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.configFolder()));
    root.writeFile(u"cl.ini"_s, "[start]\r\nFL=10001\r\n[station]\r\nverz=kunde1\r\n"
                                "[flicstoload]\r\n0=x---A---y\r\n"_ba +
                                    m_ownGroups + m_otherGroups);
    {
        const std::lock_guard lock(m_data->mutex);
        if (m_data->branch.isEmpty() || !settings.isEmpty())
            m_data->branch = "[settings]," + settings + "abj=0,[clients],OASIS=0,fset=1"_ba;
    }
    cMain *main = signIn();
    if (main)
        activate(main);
    return main;
}

void TestTwoStations::shutDownStation()
{
    OASISWeb::destroyInstance();
    deleteStartWindows();
    delete cMain::instance();
}

void TestTwoStations::search(cMain *main, const QString &text)
{
    auto *box = apptest::control<QLineEdit>(main, u"suchfeld"_s);
    QTest::mouseClick(box, Qt::LeftButton);
    apptest::typeText(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

void TestTwoStations::searchAndCheck(cMain *main, const QString &text)
{
    search(main, text);
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
    QTRY_VERIFY(check->isVisible());
    QTest::mouseClick(check, Qt::LeftButton);
    QTRY_VERIFY(!check->isVisible());
}

admission::GastNeu *TestTwoStations::enterNewGuest(cMain *main, const QStringList &fields)
{
    QTest::mouseClick(apptest::control<QPushButton>(main, u"GastNew"_s), Qt::LeftButton);
    auto *window = main->findChild<admission::GastNeu *>();
    if (!window)
        return nullptr;
    QApplication::setActiveWindow(window);
    for (int i = 1; i < int(fields.size()) && i <= 11; ++i) {
        if (fields.at(i).isEmpty())
            continue;
        QTest::mouseClick(window->datarecord[i], Qt::LeftButton);
        apptest::typeText(window->datarecord[i], fields.at(i));
    }
    QTest::mouseClick(window->datarecord[1], Qt::LeftButton);
    apptest::chooseFromList(window->Dokument, 1);
    return window;
}

// The chain's main road: a guest typed in at station 1 is stored once on the server; station 2,
// started later on its own folder, finds and admits the very guest, and both verdicts reach
// the server's log under one key.
void TestTwoStations::storeNewGuest(cMain *main, const QStringList &fields)
{
    QPointer<admission::GastNeu> window = enterNewGuest(main, fields);
    QVERIFY(window);
    QTRY_VERIFY(window->SaveDatensatz->isVisible());
    QTest::mouseClick(window->SaveDatensatz, Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
}

void TestTwoStations::storeAtStationOne(const QStringList &fields, QByteArray &stored)
{
    cMain *other = startStation(1);
    QVERIFY(other);
    storeNewGuest(other, fields);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_data->guestLines().size(), 1);
    stored = m_data->guestLines().at(0);
}

void TestTwoStations::checkNewGuest(cMain *main, const QStringList &fields, int boundMs)
{
    QPointer<admission::GastNeu> window = enterNewGuest(main, fields);
    QVERIFY(window);
    QTRY_VERIFY(window->CheckIt->isVisible());
    QTest::mouseClick(window->CheckIt, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), boundMs);
}

QPointer<admission::GastControl> TestTwoStations::editStreet(cMain *main, const QString &text,
                                                             const QString &street)
{
    search(main, text);
    QPointer<admission::GastControl> edit = main->findChild<admission::GastControl *>();
    if (!edit || !edit->isVisible()) {
        QTest::qFail("the edit window did not open", __FILE__, __LINE__);
        return nullptr;
    }
    QApplication::setActiveWindow(edit);
    apptest::chooseFromList(edit->Dokument, 1);
    if (!QTest::qWaitFor([&] { return edit && edit->SaveDatensatz->isVisible(); })) {
        QTest::qFail("the edit window offers no save", __FILE__, __LINE__);
        return nullptr;
    }
    QTest::mouseClick(edit->datarecord[9], Qt::LeftButton);
    apptest::typeText(edit->datarecord[9], street);
    return edit;
}

void TestTwoStations::guestEnteredAtOneStationIsCheckedAtTheOther()
{
    cMain *first = startStation(1);
    QVERIFY(first);
    storeNewGuest(first, typedGuest(u"Kowalski"_s, u"Marta"_s, u"12.03.1985"_s, u"Görlitz"_s,
                                    u"34117"_s, u"Kassel"_s, u"Königsplatz"_s, u"7"_s));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_data->guestLines().size(), 1);
    // The new guest is on the check screen, found by the search of its key.
    QCOMPARE(apptest::control<QLineEdit>(first, u"datarecord1"_s)->text(), u"Kowalski"_s);
    QTest::mouseClick(apptest::control<QPushButton>(first, u"CheckIt"_s), Qt::LeftButton);
    QTRY_VERIFY(apptest::control<QLabel>(first, u"TextOK"_s)->isVisibleTo(first));
    QTRY_COMPARE(m_data->logged().size(), 1);

    m_clock.advanceSeconds(600);
    cMain *second = startStation(2);
    QVERIFY(second);
    search(second, u"Kowalski Marta"_s);
    QTRY_COMPARE(apptest::control<QLineEdit>(second, u"datarecord6"_s)->text(), u"Görlitz"_s);
    QCOMPARE(apptest::control<QLineEdit>(second, u"datarecord9"_s)->text(), u"Königsplatz"_s);
    QCOMPARE(apptest::control<QLineEdit>(second, u"datarecord11"_s)->text(), u"7"_s);
    QTest::mouseClick(apptest::control<QPushButton>(second, u"CheckIt"_s), Qt::LeftButton);
    QTRY_VERIFY(apptest::control<QLabel>(second, u"TextOK"_s)->isVisibleTo(second));
    QTRY_COMPARE(m_data->logged().size(), 2);

    const QList<QByteArray> logged = m_data->logged();
    // "<year>_<month>_<branch>.ini---<key>_<date>_<time>_<flag>_<branch>"
    const QByteArray firstLine = logged.at(0).mid(logged.at(0).indexOf("---") + 3);
    const QByteArray secondLine = logged.at(1).mid(logged.at(1).indexOf("---") + 3);
    const QByteArray key = firstLine.left(firstLine.indexOf('_'));
    QVERIFY2(!key.isEmpty() && secondLine.startsWith(key + '_'),
             qPrintable(QString::fromLatin1(firstLine + " / " + secondLine)));
    QVERIFY(firstLine.endsWith("_1_10001"));
    QVERIFY(secondLine.endsWith("_1_10001"));
    QCOMPARE(m_data->guestLines().size(), 1);
}

void TestTwoStations::capitalsTheCodingCannotHoldSayHowToMend_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("numberPlace"); // the field the message sends the number to
    QTest::addColumn<QString>("ordinary");
    QTest::newRow("Strasse") << 9 << u"GRÜNER WEG 40"_s << u"Hausnr."_s << u"Grüner Weg 40"_s;
    QTest::newRow("Wohnort") << 8 << u"KÖLN 50"_s << u"PLZ"_s << u"Köln 50"_s;
}

// A street or town typed in capitals that the coding cannot store: the save says how to mend it,
// nothing goes to the server, and what the message offers is then stored.
void TestTwoStations::capitalsTheCodingCannotHoldSayHowToMend()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, numberPlace);
    QFETCH(QString, ordinary);
    cMain *main = startStation(1);
    QVERIFY(main);
    QStringList guest = typedGuest(u"Kowalski"_s, u"Marta"_s, u"12.03.1985"_s, u"Görlitz"_s,
                                   u"34117"_s, u"Kassel"_s, u"Ring"_s, u"7"_s);
    guest[field] = typed;
    QPointer<admission::GastNeu> window = enterNewGuest(main, guest);
    QVERIFY(window);
    QTRY_VERIFY(window->SaveDatensatz->isVisible());
    QTest::mouseClick(window->SaveDatensatz, Qt::LeftButton);
    const QString said = window->meldung->text();
    QVERIFY2(said.contains(u"die Zeichen passen nicht zur Zahl am Ende"_s) &&
                 said.contains(u"\u201E"_s + numberPlace + u"\u201C"_s) &&
                 said.endsWith(u"\u201E"_s + ordinary + u"\u201C."_s),
             qPrintable(said));
    QVERIFY(m_data->guestLines().isEmpty());
    QCOMPARE(window->datarecord[field]->text(), typed);

    // Written as the message shows it, the guest is stored.
    QLineEdit *box = window->datarecord[field];
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    apptest::typeText(box, ordinary);
    QTest::mouseClick(window->datarecord[1], Qt::LeftButton);
    QTRY_VERIFY(window->SaveDatensatz->isVisible());
    QTest::mouseClick(window->SaveDatensatz, Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
    QCOMPARE(m_data->guestLines().size(), 1);
    QCOMPARE(coding::decodeFieldText(decoded(m_data->guestLines().at(0))[field]), ordinary);
}

// The head office bars a guest while a station still holds the guest's old record; the staff
// there then correct the guest's data. The ban stays on the server, and the guest is refused.
void TestTwoStations::houseBanSetMeanwhileSurvivesAChange_data()
{
    QTest::addColumn<bool>("saveRefused");
    QTest::addColumn<QString>("message"); // in the edit window after the save
    QTest::newRow("changed") << false << QString();
    // The delete went through, the changed record was refused: the record put back carries
    // the ban too.
    QTest::newRow("change refused, record put back")
        << true << guestregister::SaveFailedMessage.toString();
}

void TestTwoStations::houseBanSetMeanwhileSurvivesAChange()
{
    QFETCH(bool, saveRefused);
    QFETCH(QString, message);
    m_data->replaceGuests(
        {storedGuest(u"Alpha"_s, u"Anna"_s, u"01.01.1980"_s, u"01.02.2024;10001;0"_s)},
        "14.11.2025 08:00:00"_ba);
    cMain *main = startStation(2, "DC=1,"_ba);
    QVERIFY(main);
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 1);

    m_clock.advanceSeconds(120);
    m_data->replaceGuests(
        {storedGuest(u"Alpha"_s, u"Anna"_s, u"01.01.1980"_s, u"01.02.2024;10001;1"_s)},
        "14.11.2025 10:31:00"_ba);
    m_clock.advanceSeconds(120);

    const QPointer<admission::GastControl> edit = editStreet(main, u"Alpha"_s, u"Am Markt"_s);
    if (!edit)
        return;
    m_data->refuseSaves = saveRefused ? 1 : 0;
    QTest::mouseClick(edit->SaveDatensatz, Qt::LeftButton);
    if (saveRefused) {
        QTRY_COMPARE(edit->meldung->text(), message);
        QVERIFY(!m_server->requestsTo(DeletePath).isEmpty());
        edit->close();
    }
    QTRY_VERIFY(edit.isNull() || !edit->isVisible());

    const QList<QByteArray> stored = m_data->guestLines();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(decoded(stored.at(0))[coding::RecordField::RecordFlags].section(u';', 2, 2), u"1"_s);

    // And the station refuses the guest.
    search(main, u"Alpha Anna"_s);
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
    QTRY_VERIFY(check->isVisible());
    QTest::mouseClick(check, Qt::LeftButton);
    QTRY_VERIFY(apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main));
    QVERIFY(!apptest::control<QLabel>(main, u"TextOK"_s)->isVisibleTo(main));
}

void TestTwoStations::changeOfADamagedRecordSendsNothing_data()
{
    QTest::addColumn<QString>("flags");    // field 15 of the guest's stored record
    QTest::addColumn<bool>("sinceOpened"); // damaged at the server after the station loaded it
    QTest::addColumn<QString>("problem");
    const QString owner = u"Gästedatensatz beschädigt (Filiale nicht lesbar)"_s;
    const QString ban = u"Gästedatensatz beschädigt (Hausverbot nicht lesbar)"_s;
    QTest::newRow("owner empty") << u"01.02.2024;;0"_s << false << owner;
    QTest::newRow("owner with a control byte") << u"01.02.2024;\x06"
                                                  "21113<2;0"_s
                                               << false << owner;
    QTest::newRow("ban not a digit") << u"01.02.2024;10001;x"_s << false << ban;
    QTest::newRow("two elements") << u"01.02.2024;10001"_s << false << ban;
    QTest::newRow("owner lost at the server since the guest was opened")
        << u"01.02.2024;;0"_s << true << owner;
}

// The staff correct a guest whose stored flags cannot be read: the owner branch they name would
// go to the server empty or garbled, and the ban could be lost. The change is refused with a
// message naming the damage; the server gets no delete, no save and no change mark, and keeps
// the record as it was.
void TestTwoStations::changeOfADamagedRecordSendsNothing()
{
    QFETCH(QString, flags);
    QFETCH(bool, sinceOpened);
    QFETCH(QString, problem);
    const QByteArray good =
        storedGuest(u"Alpha"_s, u"Anna"_s, u"01.01.1980"_s, u"01.02.2024;10001;0"_s);
    const QByteArray damaged = storedGuest(u"Alpha"_s, u"Anna"_s, u"01.01.1980"_s, flags);
    m_data->replaceGuests({sinceOpened ? good : damaged}, "14.11.2025 08:00:00"_ba);
    cMain *main = startStation(2, "DC=1,"_ba);
    QVERIFY(main);
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 1);
    m_clock.advanceSeconds(120);

    const QPointer<admission::GastControl> edit = editStreet(main, u"Alpha"_s, u"Am Markt"_s);
    if (!edit)
        return;
    if (sinceOpened)
        m_data->replaceGuests({damaged}, "14.11.2025 10:31:00"_ba);
    m_server->clearRequests();
    QTest::mouseClick(edit->SaveDatensatz, Qt::LeftButton);
    const QString refused = guestregister::DamagedRecordChangeMessage.arg(problem);
    QTRY_COMPARE(edit->meldung->text(), refused);
    QCOMPARE(meldung(main), refused);
    QVERIFY(apptest::control<QLabel>(main, u"meldung"_s)->styleSheet().contains(u"rgb(255,0,0)"_s));
    // What the staff typed stays for another try once the head office mended the record.
    QVERIFY(edit->isVisible());
    QCOMPARE(edit->datarecord[9]->text(), u"Am Markt"_s);
    QTest::qWait(200); // a request would be on its way by now
    for (const QByteArray &path : {SavePath, DeletePath, MarkPath})
        QVERIFY2(m_server->requestsTo(path).isEmpty(), path.constData());
    QCOMPARE(m_data->guestLines(), QList<QByteArray>{damaged});
}

// A guest is stored at another station after this one loaded its data; the staff here, not
// finding the guest, type the guest in anew. The server keeps one record of the guest.
void TestTwoStations::guestStoredMeanwhileElsewhereIsNotStoredTwice()
{
    const QStringList guest = typedGuest(u"Nowak"_s, u"Piotr"_s, u"05.06.1975"_s, u"Fulda"_s,
                                         u"36037"_s, u"Fulda"_s, u"Bahnhofstraße"_s, u"12"_s);
    // What the other station stores for the guest, typed in there.
    cMain *other = startStation(1);
    QVERIFY(other);
    storeNewGuest(other, guest);
    if (QTest::currentTestFailed())
        return;
    const QList<QByteArray> storedThere = m_data->guestLines();
    QCOMPARE(storedThere.size(), 1);
    shutDownStation();

    // This station came up before that save.
    m_data->replaceGuests({}, "14.11.2025 08:00:00"_ba);
    cMain *main = startStation(2);
    QVERIFY(main);
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 0);
    m_clock.advanceSeconds(60);
    m_data->replaceGuests(storedThere, "14.11.2025 10:31:00"_ba);
    m_clock.advanceSeconds(60);

    storeNewGuest(main, guest);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_data->guestLines().size(), 1);
    // The staff have the stored guest on the check screen, ready for the check.
    QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord1"_s)->text(), u"Nowak"_s);
    QVERIFY(apptest::control<QPushButton>(main, u"CheckIt"_s)->isVisible());
}

// Another station corrected the guest's birth date (a new key) after this station loaded the
// guest; the staff here correct the street. Nothing is deleted or stored from the old data, and
// the staff are told to search the guest anew.
void TestTwoStations::guestChangedMeanwhileElsewhereIsNotStoredAgain()
{
    m_data->replaceGuests(
        {storedGuest(u"Alpha"_s, u"Anna"_s, u"01.01.1980"_s, u"01.02.2024;10001;0"_s)},
        "14.11.2025 08:00:00"_ba);
    cMain *main = startStation(2, "DC=1,"_ba);
    QVERIFY(main);
    m_clock.advanceSeconds(120);
    const QByteArray corrected =
        storedGuest(u"Alpha"_s, u"Anna"_s, u"02.01.1980"_s, u"01.02.2024;10001;0"_s);
    m_data->replaceGuests({corrected}, "14.11.2025 10:31:00"_ba);
    m_clock.advanceSeconds(120);

    const QPointer<admission::GastControl> edit = editStreet(main, u"Alpha"_s, u"Am Markt"_s);
    if (!edit)
        return;
    QTest::mouseClick(edit->SaveDatensatz, Qt::LeftButton);

    QVERIFY(edit && edit->isVisible());
    QCOMPARE(edit->meldung->text(), guestregister::ChangedElsewhereMessage.toString());
    QCOMPARE(edit->datarecord[9]->text(), u"Am Markt"_s);
    // The check screen shows no guest: neither the refused street nor the record as opened,
    // which the server no longer holds.
    for (int i = 0; i < 16; ++i)
        QVERIFY2(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(i))
                     ->text()
                     .isEmpty(),
                 qPrintable(QString::number(i)));
    QVERIFY(!apptest::control<QPushButton>(main, u"CheckIt"_s)->isVisible());
    QCOMPARE(meldung(main), guestregister::ChangedElsewhereMessage.toString());
    QVERIFY(m_server->requestsTo(DeletePath).isEmpty());
    QVERIFY(m_server->requestsTo(SavePath).isEmpty());
    QCOMPARE(m_data->guestLines(), QList<QByteArray>{corrected});
}

// The server takes its time over a save: the window keeps painting and answering meanwhile, the
// staff's keys wait, and the guest is stored once.
void TestTwoStations::slowServerLeavesTheWindowAnsweringDuringASave_data()
{
    QTest::addColumn<bool>("change"); // a stored guest's data changed, else a new guest saved
    QTest::newRow("new guest") << false;
    QTest::newRow("changed guest") << true;
}

void TestTwoStations::slowServerLeavesTheWindowAnsweringDuringASave()
{
    QFETCH(bool, change);
    if (change)
        m_data->replaceGuests(
            {storedGuest(u"Lang"_s, u"Sam"_s, u"01.01.1970"_s, u"01.02.2024;10001;0"_s)},
            "14.11.2025 08:00:00"_ba);
    cMain *main = startStation(1, change ? "DC=1,"_ba : QByteArray());
    QVERIFY(main);
    // Counts the window thread's timer ticks; the server notes them while it holds its answer.
    auto ticks = std::make_shared<std::atomic_int>(0);
    auto seen = std::make_shared<std::atomic_int>(-1);
    QTimer beat;
    connect(&beat, &QTimer::timeout, this, [ticks] { ++*ticks; });
    beat.start(10);
    const auto d = m_data;
    m_server->setHandler(SavePath, [d, ticks, seen](const RecordedRequest &request) {
        const int before = *ticks;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        *seen = *ticks - before;
        const std::lock_guard lock(d->mutex);
        d->guests.append(request.query.mid(request.query.lastIndexOf(';') + 1));
        return text("OK"_ba);
    });
    if (change) {
        search(main, u"Lang"_s);
        QPointer<admission::GastControl> edit = main->findChild<admission::GastControl *>();
        QVERIFY(edit && edit->isVisible());
        QApplication::setActiveWindow(edit);
        apptest::chooseFromList(edit->Dokument, 1);
        QTRY_VERIFY(edit->SaveDatensatz->isVisible());
        QTest::mouseClick(edit->datarecord[9], Qt::LeftButton);
        apptest::typeText(edit->datarecord[9], u"Weg"_s);
        QTest::mouseClick(edit->SaveDatensatz, Qt::LeftButton);
        QTRY_VERIFY(edit.isNull() || !edit->isVisible());
        QCOMPARE(decoded(m_data->guestLines().value(0))[9], u"Weg"_s);
    } else {
        storeNewGuest(main, typedGuest(u"Lang"_s, u"Sam"_s, u"01.01.1970"_s, u"Kassel"_s,
                                       u"34117"_s, u"Kassel"_s, u"Weg"_s, u"1"_s));
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY2(*seen > 0,
             qPrintable(u"window ticks while the server held its answer: %1"_s.arg(int(*seen))));
    QCOMPARE(m_data->guestLines().size(), 1);
    QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord1"_s)->text(), u"Lang"_s);
}

// Station 1 admits a guest while the server refuses log lines and is shut down; station 2
// logs its own verdicts meanwhile. When station 1 comes up again its waiting line arrives, once,
// and its notice goes.
void TestTwoStations::verdictWaitingAtShutdownArrivesOnceAfterTheRestart()
{
    m_data->replaceGuests(
        {storedGuest(u"Alpha"_s, u"Anna"_s, u"01.01.1980"_s, u"01.02.2024;10001;0"_s),
         storedGuest(u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"01.02.2024;10001;0"_s)},
        "14.11.2025 08:00:00"_ba);
    m_data->logDown = true;
    cMain *first = startStation(1);
    QVERIFY(first);
    searchAndCheck(first, u"Alpha"_s);
    QVERIFY(apptest::control<QLabel>(first, u"TextOK"_s)->isVisibleTo(first));
    QTRY_VERIFY(
        apptest::notices(first).join(u'|').contains(u"1 Protokollzeile wartet auf den Server"_s));
    shutDownStation();
    const QByteArray waiting = m_root->readFile(u"logausgang.txt"_s);
    QVERIFY(waiting.contains("writelog.cgi"));
    QVERIFY(m_data->logged().isEmpty());

    m_data->logDown = false;
    m_clock.advanceSeconds(60);
    cMain *second = startStation(2);
    QVERIFY(second);
    searchAndCheck(second, u"Beta"_s);
    QTRY_COMPARE(m_data->logged().size(), 1);
    QVERIFY(m_data->logged().at(0).contains("_1_10001"));

    m_clock.advanceSeconds(60);
    first = startStation(1);
    QVERIFY(first);
    auto *outbox = first->findChild<admission::LogOutbox *>();
    QVERIFY(outbox);
    QTRY_COMPARE(outbox->waiting(), 0);
    QTRY_COMPARE(m_data->logged().size(), 2);
    QVERIFY(!apptest::notices(first).join(u'|').contains(u"Protokollzeile"_s));
    // Alpha's line, as station 1 wrote it at its check, and only once.
    const QByteArray alpha = m_data->logged().at(1);
    QVERIFY(waiting.contains(alpha.mid(alpha.indexOf("---"))));
    QCOMPARE(m_data->logged().count(alpha), 1);
    QVERIFY(m_root->readFile(u"logausgang.txt"_s).isEmpty());
}

// A guest checked straight from the new-guest window, stored afterwards and checked again: both
// log lines name the guest by one key, also with German letters in the fields it is built from.
void TestTwoStations::typedCheckAndStoredGuestShareTheLogKey()
{
    const QStringList guest = typedGuest(u"Müßig"_s, u"Jürgen"_s, u"03.04.1966"_s, u"Öhringen"_s,
                                         u"34117"_s, u"Kassel"_s, u"Königsplatz"_s, u"3"_s);
    cMain *main = startStation(1);
    QVERIFY(main);
    QPointer<admission::GastNeu> window = enterNewGuest(main, guest);
    QVERIFY(window);
    QTRY_VERIFY(window->CheckIt->isVisible());
    QTest::mouseClick(window->CheckIt, Qt::LeftButton);
    QTRY_COMPARE(m_data->logged().size(), 1);
    QTRY_VERIFY(window.isNull());

    // Past the block time of a repeated admission: the seconds counter runs on.
    for (int second = 0; second <= 180; ++second)
        main->TimerRestart_Timer();
    QTest::mouseClick(apptest::control<QLineEdit>(main, u"suchfeld"_s), Qt::LeftButton);
    storeNewGuest(main, guest);
    if (QTest::currentTestFailed())
        return;
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
    QTRY_VERIFY(check->isVisible());
    QTest::mouseClick(check, Qt::LeftButton);
    QTRY_COMPARE(m_data->logged().size(), 2);

    const auto key = [](const QByteArray &logged) {
        const QByteArray line = logged.mid(logged.indexOf("---") + 3);
        return line.left(line.indexOf('_'));
    };
    QCOMPARE(key(m_data->logged().at(1)), key(m_data->logged().at(0)));
}

// A setting typed and saved at station 1, German letters and the upload's separators inside,
// is what station 2 shows at its next start; station 1's own file says the same.
void TestTwoStations::settingsSavedAtOneStationReachTheOther()
{
    const QString value = u"Süd-Eingang Größe 1+2 %20"_s;
    cMain *first = startStation(1);
    QVERIFY(first);
    QTest::mouseDClick(apptest::control<QLabel>(first, u"versinfo"_s), Qt::LeftButton);
    auto *page = first->findChild<SettingsPage *>(u"setuppic"_s);
    QVERIFY(page && page->isVisible());
    auto *box = apptest::setting<QLineEdit>(first, u"CGUser"_s);
    QVERIFY(box && box->isEnabled());
    for (int t = 0; t < page->tabs->count() && !box->isVisible(); ++t) {
        QTabBar *bar = page->tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(t).center());
    }
    QTRY_VERIFY(box->isVisible());
    QTest::mouseClick(box, Qt::LeftButton);
    apptest::typeText(box, value);
    QTest::mouseClick(apptest::setting<QPushButton>(first, u"overwsave"_s), Qt::LeftButton);
    QVERIFY(!m_server->requestsTo(UploadPath).isEmpty());
    QCOMPARE(m_boxes.shown.last().title, u"Hinweis"_s);

    cMain *second = startStation(2);
    QVERIFY(second);
    QCOMPARE(apptest::setting<QLineEdit>(second, u"CGUser"_s)->text(), value);
    QCOMPARE(platform::readIni(m_second->file(u"10001.ini"_s), u"settings"_s, u"CGUser"_s, {}),
             value);
    QCOMPARE(platform::readIni(m_root->file(u"10001.ini"_s), u"settings"_s, u"CGUser"_s, {}),
             value);
}

// The staff check a guest by hand as the hint tells them: typed into the new-guest window and
// checked from there. A guest stored with a house ban is refused there too, and the log says so.
void TestTwoStations::manualCheckOfABarredStoredGuestRefuses_data()
{
    QTest::addColumn<bool>("twice"); // the guest stored twice, only the later record barred
    QTest::newRow("one record") << false;
    QTest::newRow("two records of the guest") << true;
}

void TestTwoStations::manualCheckOfABarredStoredGuestRefuses()
{
    QFETCH(bool, twice);
    const QStringList guest = typedZiegler();
    // Stored at another station, then barred by the head office.
    QByteArray stored;
    storeAtStationOne(guest, stored);
    if (QTest::currentTestFailed())
        return;
    m_data->replaceGuests(twice ? QList<QByteArray>{stored, withHouseBan(stored, 1)}
                                : QList<QByteArray>{withHouseBan(stored, 1)},
                          "14.11.2025 10:30:00"_ba);

    m_clock.advanceSeconds(600);
    cMain *main = startStation(2);
    QVERIFY(main);
    checkNewGuest(main, guest);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main));
    QVERIFY(!apptest::control<QLabel>(main, u"TextOK"_s)->isVisibleTo(main));
    QCOMPARE(apptest::control<QLabel>(main, u"TextNO"_s)->text(),
             u"Der Gast hat Hausverbot ! Einlass nicht gestatten !"_s);
    QTRY_COMPARE(m_data->logged().size(), 1);
    QVERIFY2(m_data->logged().at(0).contains("_0_10001"), m_data->logged().at(0).constData());
}

// The head office bars a guest; the stamp it sets lies behind this station's clock, which runs
// ahead. The stamp moved since the station loaded the file: the next check's stamp question
// brings the ban, and the guest is refused.
void TestTwoStations::banStampedBehindThisStationsClockArrives()
{
    const QByteArray beta =
        storedGuest(u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"01.02.2024;10001;0"_s);
    m_data->replaceGuests(
        {storedGuest(u"Alpha"_s, u"Anna"_s, u"01.01.1980"_s, u"01.02.2024;10001;0"_s), beta},
        "14.11.2025 08:00:00"_ba);
    cMain *main = startStation(2); // loads at 10:30 by its own clock
    QVERIFY(main);
    m_data->replaceGuests(
        {storedGuest(u"Alpha"_s, u"Anna"_s, u"01.01.1980"_s, u"01.02.2024;10001;1"_s), beta},
        "14.11.2025 10:20:00"_ba);
    m_clock.advanceSeconds(60);

    searchAndCheck(main, u"Beta"_s);
    QTRY_VERIFY(main->guestRegister().spielerdata(0).join(u'\n').contains(u";10001;1---"_s));
    searchAndCheck(main, u"Alpha"_s);
    QVERIFY(apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main));
    QVERIFY(!apptest::control<QLabel>(main, u"TextOK"_s)->isVisibleTo(main));
}

// The head office bars a guest while station 2 stands idle after its load: the stamp question
// it asks in the background brings the ban before the next guest comes, and the first check of
// that guest refuses.
void TestTwoStations::banSetWhileIdleArrivesWithTheBackgroundStampQuestion()
{
    const QStringList guest = typedZiegler();
    QByteArray stored;
    storeAtStationOne(guest, stored);
    if (QTest::currentTestFailed())
        return;

    m_clock.advanceSeconds(60);
    cMain *main = startStation(2);
    QVERIFY(main);
    auto *timer = main->findChild<QTimer *>(u"TimerStamps"_s);
    QVERIFY(timer && timer->isActive());
    QVERIFY(timer->interval() >= 30000 && timer->interval() <= 120000); // about once a minute
    QVERIFY(!main->guestRegister().spielerdata(0).join(u'\n').contains(u";10001;1---"_s));

    // Idle: the ban is set, its stamp moves.
    m_data->replaceGuests({withHouseBan(stored, 1)}, "14.11.2025 10:25:00"_ba);
    m_clock.advanceSeconds(60);
    const qsizetype filesBefore = m_server->requestsTo(DataPath).size();
    timer->start(10);
    QTRY_VERIFY_WITH_TIMEOUT(
        main->guestRegister().spielerdata(0).join(u'\n').contains(u";10001;1---"_s), 15000);
    QCOMPARE(m_server->requestsTo(DataPath).size(), filesBefore + 1);
    QVERIFY(timer->isActive());
    timer->setInterval(60000);

    searchAndCheck(main, u"Ziegler"_s);
    QVERIFY(apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main));
    QVERIFY(!apptest::control<QLabel>(main, u"TextOK"_s)->isVisibleTo(main));
    QCOMPARE(apptest::control<QLabel>(main, u"TextNO"_s)->text(),
             u"Der Gast hat Hausverbot ! Einlass nicht gestatten !"_s);

    // The server goes away: the next question cannot bring the table up to date, and the
    // second message line says since when.
    m_server->setHandler(StampPath, [](const RecordedRequest &) {
        ScriptedReply down;
        down.drop = true;
        return down;
    });
    const QString since = m_clock.now().toString(u"HH:mm"_s);
    timer->start(10);
    QTRY_VERIFY_WITH_TIMEOUT(apptest::notices(main).join(u'\n').contains(
                                 u"Gästedaten seit %1 nicht aktualisiert: "_s.arg(since)),
                             15000);
}

void TestTwoStations::damagedLineOfABarredGuest_data()
{
    QTest::addColumn<QByteArray>("line"); // the barred guest's line in the own group's file
    QTest::addColumn<int>("way");         // a CheckWay
    QTest::addColumn<bool>("damaged");    // the line is counted as damaged
    QTest::addColumn<QString>("problem"); // empty: refused for the house ban; else no verdict

    const QByteArray barred = storedTypedGuest(typedZiegler(), 1);
    const QList<QByteArray> groups = QByteArray(barred).replace("---", "|").split('|');
    const auto changed = [&groups](int group, const QByteArray &to) {
        QList<QByteArray> parts = groups;
        parts[group] = to;
        return parts.join("---");
    };
    // The guest's line as the save stores it, with `flags` in field 15.
    const auto withFlags = [&barred](const QString &flags) {
        coding::RecordFields fields = decoded(barred);
        fields[coding::RecordField::RecordFlags] = flags;
        return coding::buildStoredRecordLine(fields, apptest::StationFixture::stationId(),
                                             [] { return 4; })
            .line;
    };
    QList<QByteArray> codes = groups[15].split('-');
    codes[5] = "300";
    const QByteArray lost = changed(15, codes.join('-'));
    const int counter = int(CheckWay::Counter);
    const int entrance = int(CheckWay::Entrance);
    const int typed = int(CheckWay::TypedIn);
    const QString ban = u"Gästedatensatz beschädigt (Hausverbot nicht lesbar)"_s;

    QTest::newRow("trailing ---") << barred + "---" << counter << true << QString();
    QTest::newRow("blank in an element")
        << changed(1, QByteArray(groups[1]).replace("-", "- ")) << counter << true << QString();
    QTest::newRow(".0 in an element")
        << changed(2, QByteArray(groups[2]).replace("-", ".0-")) << counter << true << QString();
    QTest::newRow("element above 255 in a spare field")
        << changed(13, groups[13] + "-300") << counter << true << QString();
    QTest::newRow("empty element in a spare field")
        << changed(14, QByteArray(groups[14]).replace("-", "--")) << counter << true << QString();
    // A stray "-" in the flags takes nothing away: the ban holds, the log names the branch.
    QTest::newRow("empty element in the flags, counter")
        << changed(15, QByteArray(groups[15]).replace("-", "--")) << counter << true << QString();
    QTest::newRow("empty element in the flags, typed in")
        << changed(15, QByteArray(groups[15]).replace("-", "--")) << typed << true << QString();
    QTest::newRow("trailing - after the flags, entrance")
        << barred + "-" << entrance << true << QString();
    QTest::newRow("element above 255 added in the flags")
        << changed(15, QByteArray(groups[15]).replace("-", "-300-")) << counter << true
        << QString();
    QTest::newRow(".0 in the flags, entrance")
        << changed(15, QByteArray(groups[15]).replace("-", ".0-")) << entrance << true << QString();
    // Flags that cannot be read as date, branch and ban: the guest is found, the check gives no
    // verdict.
    const QByteArray fifteen = groups.mid(0, 15).join("---");
    QTest::newRow("flags missing, counter") << fifteen << counter << true << ban;
    QTest::newRow("flags missing, entrance") << fifteen << entrance << true << ban;
    QTest::newRow("flags missing, typed in") << fifteen << typed << true << ban;
    QTest::newRow("an element of the flags lost, entrance") << lost << entrance << true << ban;
    QTest::newRow("flags of two elements, counter")
        << withFlags(u"01.02.2024;10001"_s) << counter << false << ban;
    QTest::newRow("ban not a digit, entrance")
        << withFlags(u"01.02.2024;10001;x"_s) << entrance << false << ban;
    QTest::newRow("ban not a digit, typed in")
        << withFlags(u"01.02.2024;10001;x"_s) << typed << false << ban;
    QTest::newRow("owner branch unreadable, counter")
        << withFlags(u"01.02.2024;21113<2;1"_s) << counter << false
        << u"Gästedatensatz beschädigt (Filiale nicht lesbar)"_s;
}

// A damaged line of a house-barred guest in the own group's file is read on and found. Where
// its flags still read as date, branch and ban, the check refuses and logs under the branch;
// where they do not, it gives no verdict (no colour, door or log line) and says why in red. The
// same at the counter, at an entrance that checks a single hit at once, and for the guest typed
// in for a manual check.
void TestTwoStations::damagedLineOfABarredGuest()
{
    QFETCH(QByteArray, line);
    QFETCH(int, way);
    QFETCH(bool, damaged);
    QFETCH(QString, problem);
    m_data->replaceGuests(
        {line, storedGuest(u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"01.02.2024;10001;0"_s)},
        "14.11.2025 08:00:00"_ba);
    // Entrance 2 checks a single hit at once and opens its door on an admission.
    testsupport::LoopbackServer box("127.0.0.2"_ba);
    cMain *main = nullptr;
    startAtEntrance(box, "0-2--1-1-0"_ba, main);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 2);
    const QString notices = apptest::notices(main).join(u'\n');
    QVERIFY2(notices.contains(u"1 Gästedatensatz beschädigt (Datei A)"_s) == damaged,
             qPrintable(notices));
    const BeforeCheck before = noteBeforeCheck(main);
    QVERIFY(before.outbox);

    if (way == int(CheckWay::TypedIn)) {
        checkNewGuest(main, typedZiegler());
    } else {
        searchAt(main, u"Ziegler"_s, way == int(CheckWay::Entrance));
        auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
        if (way == int(CheckWay::Counter)) {
            QTRY_VERIFY(check->isVisible());
            QTest::mouseClick(check, Qt::LeftButton);
        }
        QTRY_VERIFY(!check->isVisible());
        QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord1"_s)->text(), u"Ziegler"_s);
    }
    if (QTest::currentTestFailed())
        return;
    if (!problem.isEmpty()) {
        QCOMPARE(meldung(main), u"Prüfung nicht möglich – "_s + problem);
        verifyNoVerdict(main, before, {}, box);
        return;
    }
    verifyVerdict(main, true);
    if (QTest::currentTestFailed())
        return;
    const QByteArray local = m_second->readFile(
        u"log/%1_%2_10001.ini"_s.arg(stationToday().year()).arg(stationToday().month()));
    QVERIFY2(local.endsWith("_0_10001\r\n") && local.count('\n') == 1, local.constData());
    QTRY_COMPARE(before.outbox->waiting(), 0);
    QTest::qWait(200); // a door would be on its way by now
    for (const RecordedRequest &request : box.requests())
        QVERIFY2(!request.query.contains("State=ON"), request.target.constData());
}

// The other group's file cannot be had: the search says in its result line, in red, that its
// result is incomplete; the manual check of the guest typed in afterwards gives no verdict and
// says why.
void TestTwoStations::incompleteSearchAndManualCheckSaySo()
{
    m_otherGroups = "[flics]\r\n0=x---B---y\r\n"_ba; // the server has no file B
    cMain *main = startStation(2);
    QVERIFY(main);
    const QString warning = u"Gästedaten B nicht erreichbar: Ergebnis unvollständig"_s;
    auto *line = apptest::control<QLabel>(main, u"meldung"_s);

    search(main, u"Ziegler"_s);
    QTRY_COMPARE(meldung(main), u"Kein Datensatz gefunden – "_s + warning);
    QVERIFY(line->styleSheet().contains(u"rgb(255,0,0)"_s));

    checkNewGuest(main, typedZiegler());
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(meldung(main), u"Prüfung nicht möglich – "_s + warning);
    QVERIFY(!apptest::control<QLabel>(main, u"TextOK"_s)->isVisibleTo(main));
    QVERIFY(!apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main));
    QVERIFY(line->styleSheet().contains(u"rgb(255,0,0)"_s));

    // The next search that could look everywhere is in the line's own colour again.
    m_server->setReply(
        "/tarvelo/DATA/kunde1/data/B.ini"_ba,
        storedGuest(u"Gamma"_s, u"Gina"_s, u"03.03.1983"_s, u"01.02.2024;10002;0"_s) + "\r\n");
    m_server->setReply("/tarvelo/DATA/kunde1/timestamp/B.ini"_ba, "14.11.2025 08:00:00"_ba);
    m_clock.advanceSeconds(120);
    search(main, u"Zander"_s);
    QTRY_COMPARE(meldung(main), u"Kein Datensatz gefunden !"_s);
    QVERIFY(!line->styleSheet().contains(u"rgb(255,0,0)"_s));
}

std::shared_ptr<std::atomic_int>
TestTwoStations::serveFailingFile(const QByteArray &file, int fault, const QByteArray &stored)
{
    auto failLeft = std::make_shared<std::atomic_int>(1 << 20);
    const QByteArray other =
        storedGuest(u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"01.02.2024;10001;0"_s);
    // While the file is away its stamp and its data fail alike, each ask counting down; then
    // they answer as the server does, group B's file holding only the guest.
    const auto serveFile = [failLeft, fault, d = m_data, file,
                            stored](const RecordedRequest &request) {
        ScriptedReply reply;
        if (failLeft->fetch_sub(1) > 0) {
            if (fault == int(FileFault::NotThere)) {
                reply.status = 404;
                reply.body = "<html><body>Not Found</body></html>"_ba;
            }
            reply.drop = fault == int(FileFault::Drops);
            reply.delayMs = fault == int(FileFault::Hangs) ? 8000 : 0;
            return reply;
        }
        const std::lock_guard lock(d->mutex);
        if (request.target.contains("/timestamp/"))
            return text(d->stamp);
        if (file == "B")
            return text(stored + "\r\n");
        for (const QByteArray &guestLine : std::as_const(d->guests))
            reply.body += guestLine + "\r\n";
        return reply;
    };
    m_server->setHandler("/tarvelo/DATA/kunde1/data/" + file + ".ini", serveFile);
    m_server->setHandler("/tarvelo/DATA/kunde1/timestamp/" + file + ".ini", serveFile);
    if (file == "B") {
        // The own group's file holds someone else.
        m_otherGroups = "[flics]\r\n0=x---B---y\r\n"_ba;
        m_data->replaceGuests({other}, "14.11.2025 08:00:00"_ba);
    } else {
        m_data->replaceGuests({other, stored}, "14.11.2025 08:00:00"_ba);
    }
    return failLeft;
}

void TestTwoStations::startAtEntrance(testsupport::LoopbackServer &box, const QByteArray &g2,
                                      cMain *&main, BeforeCheck *before,
                                      const QByteArray &pulseSeconds)
{
    QVERIFY(box.isListening());
    box.setReply("/outputaccess0"_ba, "OK"_ba);
    main = startStation(2, "RIP0=127,RIP1=0,RIP=0,RP=" + QByteArray::number(box.port()) +
                               ",R1S=" + pulseSeconds + ",G2=" + g2 + ","_ba);
    QVERIFY(main);
    QTRY_COMPARE(box.requests().size(), 1); // the start's switch-off
    box.clearRequests();
    if (before) {
        *before = noteBeforeCheck(main);
        QVERIFY(before->outbox);
    }
}

TestTwoStations::BeforeCheck TestTwoStations::noteBeforeCheck(cMain *main)
{
    BeforeCheck before;
    before.line = apptest::control<QLabel>(main, u"meldung"_s);
    before.backdrop = apptest::control<QLabel>(main, u"backg"_s);
    before.colour = before.backdrop->grab().toImage().pixelColor(2, 2);
    before.outbox = main->findChild<admission::LogOutbox *>();
    return before;
}

void TestTwoStations::verifyNoVerdict(cMain *main, const BeforeCheck &before,
                                      const QByteArray &file,
                                      const testsupport::LoopbackServer &box)
{
    QVERIFY(before.line->styleSheet().contains(u"rgb(255,0,0)"_s));
    QVERIFY(!apptest::control<QLabel>(main, u"TextOK"_s)->isVisibleTo(main));
    QVERIFY(!apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main));
    QCOMPARE(before.backdrop->grab().toImage().pixelColor(2, 2), before.colour);
    QVERIFY(!apptest::control<QPushButton>(main, u"CheckIt"_s)->isVisibleTo(main));
    // The check asked the server for the file once more.
    if (!file.isEmpty())
        QVERIFY(m_server->requestsTo("/tarvelo/DATA/kunde1/timestamp/" + file + ".ini").size() >=
                2);
    QTest::qWait(200); // a log line or a door would be on its way by now
    for (const RecordedRequest &request : box.requests())
        QVERIFY2(!request.query.contains("State=ON"), request.target.constData());
    QVERIFY(m_data->logged().isEmpty());
    QCOMPARE(before.outbox->waiting(), 0);
    QVERIFY(!QFile::exists(m_second->file(
        u"log/%1_%2_10001.ini"_s.arg(stationToday().year()).arg(stationToday().month()))));
}

void TestTwoStations::verifyVerdict(cMain *main, bool barred)
{
    QVERIFY2(!meldung(main).contains(u"nicht möglich"_s), qPrintable(meldung(main)));
    QCOMPARE(apptest::control<QLabel>(main, u"TextOK"_s)->isVisibleTo(main), !barred);
    QCOMPARE(apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main), barred);
    if (barred)
        QCOMPARE(apptest::control<QLabel>(main, u"TextNO"_s)->text(),
                 u"Der Gast hat Hausverbot ! Einlass nicht gestatten !"_s);
    QTRY_COMPARE(m_data->logged().size(), 1);
    QVERIFY2(m_data->logged().at(0).endsWith(barred ? "_0_10001" : "_1_10001"),
             m_data->logged().at(0).constData());
}

void TestTwoStations::manualCheckOnAnIncompleteLookUpGivesNoVerdict_data()
{
    QTest::addColumn<QByteArray>("file"); // A the own group's file, B another group's
    QTest::addColumn<int>("fault");       // a FileFault
    QTest::addColumn<bool>("barred");     // the guest stands in that file with a house ban
    QTest::newRow("other group's file not there, guest admitted")
        << "B"_ba << int(FileFault::NotThere) << false;
    QTest::newRow("other group's file dropped, guest barred")
        << "B"_ba << int(FileFault::Drops) << true;
    QTest::newRow("other group's file hangs, guest barred")
        << "B"_ba << int(FileFault::Hangs) << true;
    QTest::newRow("own group's file dropped, guest admitted")
        << "A"_ba << int(FileFault::Drops) << false;
    QTest::newRow("own group's file dropped, guest barred")
        << "A"_ba << int(FileFault::Drops) << true;
}

// The guest typed in for a manual check may stand, barred, in the very file the station could
// not read: that check looks again, and while the file stays away it gives no verdict at all (no
// colour, no door, no log line) and says why in red. Once the file is back, the same check runs
// on it.
void TestTwoStations::manualCheckOnAnIncompleteLookUpGivesNoVerdict()
{
    QFETCH(QByteArray, file);
    QFETCH(int, fault);
    QFETCH(bool, barred);
    const QStringList guest = typedZiegler();
    const auto failLeft = serveFailingFile(file, fault, storedTypedGuest(guest, barred ? 1 : 0));
    // The relay box of entrance 2, set to open on an admission there.
    testsupport::LoopbackServer box("127.0.0.2"_ba);
    cMain *main = nullptr;
    BeforeCheck before;
    startAtEntrance(box, "0-2--0-1-0"_ba, main, &before);
    if (QTest::currentTestFailed())
        return;

    testsupport::Heartbeat heartbeat;
    checkNewGuest(main, guest, 60000);
    if (QTest::currentTestFailed())
        return;
    const qint64 gap = heartbeat.takeLongestGap();
    QVERIFY2(gap < 2500, qPrintable(u"longest gap %1 ms"_s.arg(gap)));
    QCOMPARE(meldung(main), u"Prüfung nicht möglich – Gästedaten %1 nicht erreichbar: Ergebnis "
                            u"unvollständig"_s.arg(QString::fromLatin1(file)));
    QVERIFY(apptest::control<QPushButton>(main, u"GastNew"_s)->isVisibleTo(main));
    // Every field the staff typed stays on the check screen for the next try.
    for (int i = 1; i <= 11; ++i)
        QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(i))->text(),
                 guest.at(i));
    verifyNoVerdict(main, before, file, box);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(box.requests().isEmpty());

    // The file is back: the same check, typed in again, runs on it.
    *failLeft = 0;
    checkNewGuest(main, guest, 60000);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!before.line->styleSheet().contains(u"rgb(255,0,0)"_s));
    QVERIFY(before.backdrop->grab().toImage().pixelColor(2, 2) != before.colour);
    verifyVerdict(main, barred);
    if (QTest::currentTestFailed())
        return;
    // A check at the counter opens no entrance door.
    QTest::qWait(200);
    for (const RecordedRequest &request : box.requests())
        QVERIFY2(!request.query.contains("State=ON"), request.target.constData());
}

void TestTwoStations::manualCheckRunsWhenTheFileAnswersTheSecondLook_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("failsAfterStart"); // the asks that still fail once the station is up
    QTest::addColumn<bool>("barred");
    // The own group's file missed at the start is asked for again by the second look.
    QTest::newRow("own group's file, guest barred") << "A"_ba << 0 << true;
    QTest::newRow("own group's file, guest admitted") << "A"_ba << 0 << false;
    QTest::newRow("other group's file, guest barred") << "B"_ba << 1 << true;
}

// The file the first look missed answers the second: the check runs at once on it.
void TestTwoStations::manualCheckRunsWhenTheFileAnswersTheSecondLook()
{
    QFETCH(QByteArray, file);
    QFETCH(int, failsAfterStart);
    QFETCH(bool, barred);
    const QStringList guest = typedZiegler();
    const auto failLeft =
        serveFailingFile(file, int(FileFault::Drops), storedTypedGuest(guest, barred ? 1 : 0));
    cMain *main = startStation(2);
    QVERIFY(main);
    *failLeft = failsAfterStart;

    checkNewGuest(main, guest, 60000);
    if (QTest::currentTestFailed())
        return;
    verifyVerdict(main, barred);
    if (QTest::currentTestFailed())
        return;
    // The own group's file fetched by the second look is the station's table from now on.
    if (file == "A") {
        QTRY_VERIFY(!apptest::notices(main).join(u'\n').contains(u"nicht vollständig geladen"_s));
        QCOMPARE(main->guestRegister().spielerdata(0).size(), 2);
    }
}

std::shared_ptr<std::atomic_int>
TestTwoStations::serveGuestBehindFailingFile(const QByteArray &file, int fault,
                                             const QByteArray &away, const QByteArray &hit)
{
    auto failLeft = serveFailingFile(file, fault, away);
    const QByteArray hitFile = file == "A" ? "B"_ba : "C"_ba;
    m_otherGroups = file == "A" ? "[flics]\r\n0=x---B---y\r\n"_ba
                                : "[flics]\r\n0=x---B---y\r\n1=x---C---y\r\n"_ba;
    m_server->setReply("/tarvelo/DATA/kunde1/data/" + hitFile + ".ini", hit + "\r\n");
    m_server->setReply("/tarvelo/DATA/kunde1/timestamp/" + hitFile + ".ini",
                       "14.11.2025 08:00:00"_ba);
    return failLeft;
}

void TestTwoStations::searchAt(cMain *main, const QString &text, bool entrance)
{
    auto *box = apptest::control<QLineEdit>(main, u"suchfeld"_s);
    QTest::mouseClick(box, Qt::LeftButton);
    if (entrance)
        main->Inputhelper = u"G2"_s;
    apptest::typeText(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

void TestTwoStations::checkOfAHitOfAnIncompleteSearchGivesNoVerdict_data()
{
    QTest::addColumn<QByteArray>("file"); // A the own group's file, B another group's
    QTest::addColumn<int>("fault");       // a FileFault
    QTest::addColumn<bool>("barred");     // the guest's record in that file carries a house ban
    QTest::addColumn<bool>("entrance");   // found at entrance 2, checked at once; else clicked
    QTest::newRow("other group's file not there, counter")
        << "B"_ba << int(FileFault::NotThere) << false << false;
    QTest::newRow("other group's file hangs, barred there, counter")
        << "B"_ba << int(FileFault::Hangs) << true << false;
    QTest::newRow("other group's file dropped, entrance")
        << "B"_ba << int(FileFault::Drops) << false << true;
    QTest::newRow("own group's file dropped, entrance")
        << "A"_ba << int(FileFault::Drops) << false << true;
    QTest::newRow("own group's file dropped, barred there, entrance")
        << "A"_ba << int(FileFault::Drops) << true << true;
}

// A search that could not read a file finds one record of the guest; another, barred, may stand
// in that file. The check of the hit looks again and, while the file stays away, gives no
// verdict: no colour, no door, no log line, and the result line says why in red. Once the file
// is back, the next search's check goes by every record of the guest.
void TestTwoStations::checkOfAHitOfAnIncompleteSearchGivesNoVerdict()
{
    QFETCH(QByteArray, file);
    QFETCH(int, fault);
    QFETCH(bool, barred);
    QFETCH(bool, entrance);
    const QStringList guest = typedZiegler();
    const auto failLeft = serveGuestBehindFailingFile(
        file, fault, storedTypedGuest(guest, barred ? 1 : 0), storedTypedGuest(guest, 0));
    // Entrance 2 searches automatically and opens its door on an admission.
    testsupport::LoopbackServer box("127.0.0.2"_ba);
    cMain *main = nullptr;
    startAtEntrance(box, "0-2--1-1-0"_ba, main);
    if (QTest::currentTestFailed())
        return;
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
    const BeforeCheck before = noteBeforeCheck(main);
    QVERIFY(before.outbox);
    const QString warning =
        u"Gästedaten %1 nicht erreichbar: Ergebnis unvollständig"_s.arg(QString::fromLatin1(file));

    testsupport::Heartbeat heartbeat;
    searchAt(main, u"Ziegler"_s, entrance);
    if (!entrance) {
        QTRY_VERIFY_WITH_TIMEOUT(check->isVisible(), 60000);
        QVERIFY2(meldung(main).endsWith(warning), qPrintable(meldung(main)));
        QTest::mouseClick(check, Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(meldung(main), u"Prüfung nicht möglich – "_s + warning, 60000);
    const qint64 gap = heartbeat.takeLongestGap();
    QVERIFY2(gap < 2500, qPrintable(u"longest gap %1 ms"_s.arg(gap)));
    QCOMPARE(apptest::control<QLineEdit>(main, u"datarecord1"_s)->text(), u"Ziegler"_s);
    verifyNoVerdict(main, before, file, box);
    if (QTest::currentTestFailed())
        return;

    // The file is back: the guest, searched again, is checked on all his records.
    *failLeft = 0;
    m_clock.advanceSeconds(120);
    box.clearRequests();
    searchAt(main, u"Ziegler"_s, entrance);
    if (!entrance) {
        QTRY_VERIFY_WITH_TIMEOUT(check->isVisible(), 60000);
        QTest::mouseClick(check, Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(apptest::control<QLabel>(main, u"TextOK"_s)->isVisibleTo(main) ||
                                 apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main),
                             60000);
    QVERIFY(!before.line->styleSheet().contains(u"rgb(255,0,0)"_s));
    verifyVerdict(main, barred);
    if (QTest::currentTestFailed())
        return;
    // Entrance 2 opens its door for an admitted guest only.
    const auto switchedOn = [&box] {
        for (const RecordedRequest &request : box.requests()) {
            if (request.query.contains("State=ON"))
                return true;
        }
        return false;
    };
    if (entrance && !barred) {
        QTRY_VERIFY(switchedOn());
    } else {
        QTest::qWait(200);
        QVERIFY(!switchedOn());
    }
}

void TestTwoStations::checkOfAHitRunsWhenTheFileAnswersAtTheCheck_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("barred");
    QTest::newRow("own group's file, barred there") << "A"_ba << true;
    QTest::newRow("own group's file, admitted") << "A"_ba << false;
    QTest::newRow("other group's file, barred there") << "B"_ba << true;
}

// The file the search missed answers when the staff start the check: the check runs at once on
// every record of the guest, the barred one in that file included.
void TestTwoStations::checkOfAHitRunsWhenTheFileAnswersAtTheCheck()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, barred);
    const QStringList guest = typedZiegler();
    const auto failLeft = serveGuestBehindFailingFile(file, int(FileFault::Drops),
                                                      storedTypedGuest(guest, barred ? 1 : 0),
                                                      storedTypedGuest(guest, 0));
    cMain *main = startStation(2);
    QVERIFY(main);
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);

    searchAt(main, u"Ziegler"_s, false);
    QTRY_VERIFY_WITH_TIMEOUT(check->isVisible(), 60000);
    QVERIFY2(meldung(main).endsWith(u"Ergebnis unvollständig"_s), qPrintable(meldung(main)));
    *failLeft = 0;
    QTest::mouseClick(check, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!check->isVisible(), 60000);
    QTRY_COMPARE(m_data->logged().size(), 1);
    verifyVerdict(main, barred);
}

void TestTwoStations::damagedHitOfAnIncompleteSearch_data()
{
    QTest::addColumn<bool>("fileBack"); // the missed file answers when the check starts
    QTest::addColumn<bool>("barred");   // the guest's record in that file carries a house ban
    QTest::addColumn<bool>("refused");  // else no verdict
    QTest::newRow("file away") << false << true << false;
    QTest::newRow("file back, barred there") << true << true << true;
    QTest::newRow("file back, no ban there") << true << false << false;
}

// The one record a search found lost its flags while a file with another record of the guest
// stayed away: only a ban read in that file refuses; otherwise the check gives no verdict.
void TestTwoStations::damagedHitOfAnIncompleteSearch()
{
    QFETCH(bool, fileBack);
    QFETCH(bool, barred);
    QFETCH(bool, refused);
    const QStringList guest = typedZiegler();
    QByteArray hit = storedTypedGuest(guest, 0);
    hit.truncate(hit.lastIndexOf("---"));
    const auto failLeft = serveGuestBehindFailingFile(
        "A"_ba, int(FileFault::Drops), storedTypedGuest(guest, barred ? 1 : 0),
        hit + "\r\n" +
            storedGuest(u"Gamma"_s, u"Gina"_s, u"03.03.1983"_s, u"01.02.2024;10001;0"_s));
    testsupport::LoopbackServer box("127.0.0.2"_ba);
    cMain *main = nullptr;
    startAtEntrance(box, "0-2--0-1-0"_ba, main);
    if (QTest::currentTestFailed())
        return;
    const BeforeCheck before = noteBeforeCheck(main);
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);

    searchAt(main, u"Ziegler"_s, false);
    QTRY_VERIFY_WITH_TIMEOUT(check->isVisible(), 60000);
    QVERIFY2(meldung(main).endsWith(u"Ergebnis unvollständig"_s), qPrintable(meldung(main)));
    if (fileBack)
        *failLeft = 0;
    QTest::mouseClick(check, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!check->isVisible(), 60000);
    if (refused) {
        verifyVerdict(main, true);
        return;
    }
    QCOMPARE(meldung(main),
             u"Prüfung nicht möglich – Gästedatensatz beschädigt (Hausverbot nicht lesbar)"_s);
    verifyNoVerdict(main, before, "A"_ba, box);
}

void TestTwoStations::serveOwnFileN(const QByteArray &guests,
                                    const std::shared_ptr<std::atomic_int> &fault)
{
    m_ownGroups = "1=x---N---y\r\n"_ba;
    const auto serve = [guests, fault](const RecordedRequest &request) {
        if (const int f = fault->load(); f >= 0)
            return failedReply(Fault(f), guests);
        return text(request.target.contains("/timestamp/") ? "14.11.2025 08:00:00"_ba : guests);
    };
    m_server->setHandler("/tarvelo/DATA/kunde1/data/N.ini"_ba, serve);
    m_server->setHandler("/tarvelo/DATA/kunde1/timestamp/N.ini"_ba, serve);
}

void TestTwoStations::writeAtStationTwo(const QString &relative, const QByteArray &bytes)
{
    qputenv("TARVELO_ROOT", QFile::encodeName(m_second->root()));
    m_second->writeFile(relative, bytes);
}

void TestTwoStations::failDataOfA(const std::shared_ptr<std::atomic_int> &fault)
{
    m_server->setHandler(DataPath, [d = m_data, fault](const RecordedRequest &) {
        QByteArray body;
        for (const QByteArray &line : d->guestLines())
            body += line + "\r\n";
        if (const int f = fault->load(); f >= 0)
            return failedReply(Fault(f), body);
        return text(body);
    });
}

int TestTwoStations::stampTicks(cMain *main, int count)
{
    auto *timer = main->findChild<QTimer *>(u"TimerStamps"_s);
    if (!timer)
        return 0;
    int ticks = 0;
    const QMetaObject::Connection counting =
        connect(timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer->start(300);
    if (!QTest::qWaitFor([&ticks, count] { return ticks >= count; }, 30000))
        qWarning("the stamp timer did not tick");
    timer->start(60000);
    disconnect(counting);
    return ticks;
}

void TestTwoStations::ownFileWithoutAReadableGuestIsMissing_data()
{
    QTest::addColumn<QByteArray>("copy"); // N's copy at station 2, which the server refuses
    QTest::addColumn<bool>("readable");   // the copy holds the barred guest whole
    const QByteArray barred = storedTypedGuest(typedZiegler(), 1);
    QByteArray random(4000, Qt::Uninitialized);
    QRandomGenerator generator(4242);
    for (char &c : random)
        c = char(generator.bounded(256));
    QTest::newRow("4,000 random bytes") << random << false;
    QTest::newRow("an error text with digits")
        << "Fehler 503: Datei N.ini gesperrt, Ruf 0800-123-45\r\n"_ba << false;
    QTest::newRow("an error page") << "<html><body>Not Found</body></html>\r\n"_ba << false;
    QTest::newRow("the record cut short") << barred.left(barred.size() / 2) + "\r\n" << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("the barred guest whole") << barred + "\r\n" << true;
}

// The own group's file N, where the guest stands with a house ban, cannot be had from the server
// and its copy holds bytes but no readable guest: it counts as not loaded. The search names it
// in its result line, and the manual check of the guest gives no verdict. A copy that holds the
// guest whole answers for the server, and the ban refuses.
void TestTwoStations::ownFileWithoutAReadableGuestIsMissing()
{
    QFETCH(QByteArray, copy);
    QFETCH(bool, readable);
    m_data->replaceGuests(
        {storedGuest(u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"01.02.2024;10001;0"_s)},
        "14.11.2025 08:00:00"_ba);
    serveOwnFileN({}, std::make_shared<std::atomic_int>(int(Fault::NotFoundEmpty)));
    writeAtStationTwo(u"data/N.ini"_s, copy);
    testsupport::LoopbackServer box("127.0.0.2"_ba);
    cMain *main = nullptr;
    BeforeCheck before;
    startAtEntrance(box, "0-2--0-1-0"_ba, main, &before);
    if (QTest::currentTestFailed())
        return;

    search(main, u"Ziegler"_s);
    if (readable) {
        auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
        QTRY_VERIFY(check->isVisible());
        QTest::mouseClick(check, Qt::LeftButton);
        verifyVerdict(main, true);
        return;
    }
    const QString missing = u"Gästedaten N nicht erreichbar: Ergebnis unvollständig"_s;
    QTRY_COMPARE(meldung(main), u"Kein Datensatz gefunden – "_s + missing);
    QVERIFY(before.line->styleSheet().contains(u"rgb(255,0,0)"_s));
    checkNewGuest(main, typedZiegler(), 60000);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(meldung(main), u"Prüfung nicht möglich – "_s + missing);
    verifyNoVerdict(main, before, "N"_ba, box);
}

void TestTwoStations::banSetElsewhereWhileAnOwnFileFails_data()
{
    QTest::addColumn<QByteArray>("file"); // the own file that fails: N, or A where the ban is
    QTest::addColumn<int>("fault");       // a Fault
    QTest::newRow("another own file 404, empty") << "N"_ba << int(Fault::NotFoundEmpty);
    QTest::newRow("another own file dropped") << "N"_ba << int(Fault::Drops);
    QTest::newRow("the ban's file cut in half") << "A"_ba << int(Fault::CutInHalf);
    QTest::newRow("the ban's file an error page") << "A"_ba << int(Fault::ErrorPage);
    QTest::newRow("the ban's file 404, empty") << "A"_ba << int(Fault::NotFoundEmpty);
    QTest::newRow("the ban's file dropped") << "A"_ba << int(Fault::Drops);
}

// Station 1 stores a guest; station 2 runs on the own group's files A and N; the head office
// bars the guest, and A's stamp moves. With N away since the start (station 2 has its copy), the
// stamp question brings A: the new table holds the ban beside N's copy, the guest is refused,
// and A is not fetched again while N is tried each minute. With A itself unreadable, the verdict
// comes from A's copy, its result line naming the copy's time in red, until A comes whole and
// the ban refuses.
void TestTwoStations::banSetElsewhereWhileAnOwnFileFails()
{
    QFETCH(QByteArray, file);
    QFETCH(int, fault);
    const QByteArray gamma =
        storedGuest(u"Gamma"_s, u"Gina"_s, u"03.03.1983"_s, u"01.02.2024;10001;0"_s);
    const auto nFault = std::make_shared<std::atomic_int>(-1);
    const auto aFault = std::make_shared<std::atomic_int>(-1);
    serveOwnFileN(gamma + "\r\n", nFault);
    failDataOfA(aFault);
    QByteArray stored;
    storeAtStationOne(typedZiegler(), stored);
    if (QTest::currentTestFailed())
        return;
    m_clock.advanceSeconds(60);
    if (file == "N") {
        writeAtStationTwo(u"data/N.ini"_s, gamma + "\r\n");
        nFault->store(fault);
    }
    cMain *main = startStation(2);
    QVERIFY(main);
    QCOMPARE(main->guestRegister().spielerdata(0).size(), 2);
    const QDateTime copyTime = QFileInfo(m_second->file(u"data/A.ini"_s)).lastModified();
    const auto barredInTable = [main] {
        return main->guestRegister().spielerdata(0).join(u'\n').contains(u";10001;1---"_s);
    };

    if (file == "A")
        aFault->store(fault);
    m_data->replaceGuests({withHouseBan(stored, 1)}, "14.11.2025 10:25:00"_ba);
    m_clock.advanceSeconds(60);
    const qsizetype aFetches = m_server->requestsTo(DataPath).size();
    if (file == "N") {
        stampTicks(main, 1);
        QTRY_VERIFY_WITH_TIMEOUT(barredInTable(), 15000);
        QCOMPARE(m_server->requestsTo(DataPath).size(), aFetches + 1);
        QVERIFY(main->guestRegister().spielerdata(0).join(u'\n').contains(u"---Gamma---"_s));
        // Each minute N is tried again, A is not fetched again.
        for (int minute = 0; minute < 3; ++minute) {
            const qsizetype nTries =
                m_server->requestsTo("/tarvelo/DATA/kunde1/data/N.ini"_ba).size();
            m_clock.advanceSeconds(61);
            stampTicks(main, 1);
            QTRY_VERIFY_WITH_TIMEOUT(
                m_server->requestsTo("/tarvelo/DATA/kunde1/data/N.ini"_ba).size() > nTries, 15000);
        }
        QCOMPARE(m_server->requestsTo(DataPath).size(), aFetches + 1);
        QVERIFY(barredInTable());
        searchAndCheck(main, u"Ziegler"_s);
        verifyVerdict(main, true);
        QVERIFY2(!meldung(main).contains(u"neuere Daten"_s), qPrintable(meldung(main)));
        return;
    }

    // A's stamp moved, its file cannot be read: the copy answers, named with its time.
    stampTicks(main, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!main->guestRegister().table0Stale().isEmpty(), 15000);
    QVERIFY(!barredInTable());
    const QString warning =
        u"Gästedaten A Stand %1 – neuere Daten nicht lesbar"_s.arg(copyTime.toString(u"HH:mm"_s));
    auto *line = apptest::control<QLabel>(main, u"meldung"_s);
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
    search(main, u"Ziegler"_s);
    QTRY_VERIFY(check->isVisible());
    QVERIFY2(meldung(main).endsWith(warning), qPrintable(meldung(main)));
    QVERIFY(line->styleSheet().contains(u"rgb(255,0,0)"_s));
    QTest::mouseClick(check, Qt::LeftButton);
    QTRY_VERIFY(apptest::control<QLabel>(main, u"TextOK"_s)->isVisibleTo(main));
    QVERIFY2(meldung(main).endsWith(warning), qPrintable(meldung(main)));
    QVERIFY(line->styleSheet().contains(u"rgb(255,0,0)"_s));
    QTRY_COMPARE(m_data->logged().size(), 1);
    QVERIFY2(m_data->logged().at(0).endsWith("_1_10001"), m_data->logged().at(0).constData());

    // A comes whole again: the next minute's question brings the ban, which refuses.
    aFault->store(-1);
    m_clock.advanceSeconds(61);
    stampTicks(main, 1);
    QTRY_VERIFY_WITH_TIMEOUT(barredInTable(), 15000);
    QVERIFY(main->guestRegister().table0Stale().isEmpty());
    searchAndCheck(main, u"Gamma"_s); // another guest first: no repeated admission
    QTRY_COMPARE(m_data->logged().size(), 2);
    searchAndCheck(main, u"Ziegler"_s);
    QVERIFY(apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main));
    QVERIFY2(!meldung(main).contains(u"neuere Daten"_s), qPrintable(meldung(main)));
    QVERIFY(!line->styleSheet().contains(u"rgb(255,0,0)"_s));
    QTRY_COMPARE(m_data->logged().size(), 3);
    QVERIFY2(m_data->logged().at(2).endsWith("_0_10001"), m_data->logged().at(2).constData());
}

// The central server's clock runs nine minutes ahead of the station's: its stamp stays later
// than any load the station makes. The file comes once; the stamp questions that follow, one
// per minute and after a verdict, ask the stamp and nothing more, also after a restart. A stamp
// that moves brings the file once, on the question's one stamp request.
void TestTwoStations::serverClockAheadCostsOneDownload()
{
    const QByteArray ahead =
        stationNow().addSecs(9 * 60).toString(u"dd.MM.yyyy HH:mm:ss"_s).toLatin1();
    const QByteArray delta =
        storedGuest(u"Delta"_s, u"Dora"_s, u"04.04.1984"_s, u"01.02.2024;10001;0"_s);
    m_data->replaceGuests(
        {storedGuest(u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"01.02.2024;10001;0"_s), delta},
        ahead);
    cMain *main = startStation(2);
    QVERIFY(main);
    QCOMPARE(m_server->requestsTo(DataPath).size(), 1);
    qsizetype stamps = m_server->requestsTo(StampPath).size();

    int ticks = stampTicks(main, 4);
    QCOMPARE(ticks, 4);
    QTRY_COMPARE(m_server->requestsTo(StampPath).size(), stamps + ticks);
    stamps += ticks;
    // A verdict right after the minute's question goes by its answer; a later one asks once.
    searchAndCheck(main, u"Beta"_s);
    QTest::qWait(300);
    QCOMPARE(m_server->requestsTo(StampPath).size(), stamps);
    m_clock.advanceSeconds(5);
    searchAndCheck(main, u"Delta"_s);
    QTRY_COMPARE(m_server->requestsTo(StampPath).size(), stamps + 1);
    stamps += 1;
    QTest::qWait(300);
    QCOMPARE(m_server->requestsTo(StampPath).size(), stamps);
    QCOMPARE(m_server->requestsTo(DataPath).size(), 1);

    // Restarted on its copy, the station asks the stamp and takes the copy as current.
    m_clock.advanceSeconds(120);
    main = startStation(2);
    QVERIFY(main);
    QTRY_COMPARE(m_server->requestsTo(StampPath).size(), stamps + 1);
    stamps += 1;
    ticks = stampTicks(main, 3);
    QTRY_COMPARE(m_server->requestsTo(StampPath).size(), stamps + ticks);
    stamps += ticks;
    QTest::qWait(300);
    QCOMPARE(m_server->requestsTo(DataPath).size(), 1);

    // The head office bars the guest: the next question, its one stamp request, brings the file.
    m_data->replaceGuests(
        {storedGuest(u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"01.02.2024;10001;1"_s), delta},
        stationNow().addSecs(12 * 60).toString(u"dd.MM.yyyy HH:mm:ss"_s).toLatin1());
    stampTicks(main, 1);
    QTRY_COMPARE(m_server->requestsTo(DataPath).size(), 2);
    QTRY_VERIFY(main->guestRegister().spielerdata(0).join(u'\n').contains(u";10001;1---"_s));
    QTest::qWait(300);
    QCOMPARE(m_server->requestsTo(StampPath).size(), stamps + 1);
    QCOMPARE(m_server->requestsTo(DataPath).size(), 2);
}

void TestTwoStations::verdictOnACopyNamesItsStand_data()
{
    QTest::addColumn<QByteArray>("file"); // where the guest stands: A the own group's, B another's
    QTest::addColumn<int>("fault");       // a StampFault of that file's stamp
    QTest::addColumn<int>("run");         // a StationRun
    QTest::addColumn<int>("way");         // a CheckWay
    QTest::addColumn<QString>("cause");   // the result line's word after the Stand; none: none
    const QString away = u"Server nicht erreichbar"_s;
    const QString faulty = u"Server antwortet fehlerhaft"_s;
    QTest::newRow("offline station, counter")
        << "A"_ba << int(StampFault::None) << int(StationRun::Offline) << int(CheckWay::Counter)
        << u"Station offline"_s;
    QTest::newRow("server away since the start, entrance")
        << "A"_ba << int(StampFault::Refused) << int(StationRun::FromCopiesServerAway)
        << int(CheckWay::Entrance) << away;
    QTest::newRow("own stamp refused, counter")
        << "A"_ba << int(StampFault::Refused) << int(StationRun::Online) << int(CheckWay::Counter)
        << away;
    QTest::newRow("own stamp 404 empty, typed in")
        << "A"_ba << int(StampFault::NotFoundEmpty) << int(StationRun::Online)
        << int(CheckWay::TypedIn) << faulty;
    QTest::newRow("own stamp an error text, entrance")
        << "A"_ba << int(StampFault::ErrorText) << int(StationRun::Online)
        << int(CheckWay::Entrance) << faulty;
    QTest::newRow("own stamp hangs, counter")
        << "A"_ba << int(StampFault::Hangs) << int(StationRun::Online) << int(CheckWay::Counter)
        << away;
    QTest::newRow("other group's stamp 404 empty, typed in")
        << "B"_ba << int(StampFault::NotFoundEmpty) << int(StationRun::Online)
        << int(CheckWay::TypedIn) << faulty;
    QTest::newRow("other group's stamp hangs, counter")
        << "B"_ba << int(StampFault::Hangs) << int(StationRun::Online) << int(CheckWay::Counter)
        << away;
    QTest::newRow("server answers, copies current")
        << "A"_ba << int(StampFault::None) << int(StationRun::Online) << int(CheckWay::Counter)
        << QString();
}

// The station checks a guest on a copy no newer data could be had for: offline, or online while
// the server does not give the copy's stamp (the own group's at the minute's question, another
// group's at the search). The verdict comes from the copy, as the last good one, and the search's
// result line and the verdict's say in red which copy it was and its Stand (the last time it was
// known to hold the server's data), whole at 1024x768. Once the server answers again and the
// copy is current, the word goes.
void TestTwoStations::verdictOnACopyNamesItsStand()
{
    QFETCH(QByteArray, file);
    QFETCH(int, fault);
    QFETCH(int, run);
    QFETCH(int, way);
    QFETCH(QString, cause);
    const QByteArray ziegler = storedTypedGuest(typedZiegler(), 0);
    const QByteArray beta =
        storedGuest(u"Beta"_s, u"Bernd"_s, u"02.02.1982"_s, u"01.02.2024;10001;0"_s);
    m_data->replaceGuests(file == "A" ? QList{beta, ziegler} : QList{beta},
                          "14.11.2025 08:00:00"_ba);
    const QByteArray bStamp = "/tarvelo/DATA/kunde1/timestamp/B.ini"_ba;
    m_otherGroups = "[flics]\r\n0=x---B---y\r\n"_ba;
    const QByteArray gamma =
        storedGuest(u"Gamma"_s, u"Gina"_s, u"03.03.1983"_s, u"01.02.2024;10002;0"_s) + "\r\n";
    m_server->setReply("/tarvelo/DATA/kunde1/data/B.ini"_ba,
                       file == "B" ? gamma + ziegler + "\r\n" : gamma);
    const auto stampFault = std::make_shared<std::atomic_int>(int(StampFault::None));
    // By the station's clock: when the own group's stamp was last asked for.
    const auto askedAt = std::make_shared<std::atomic<qint64>>(0);
    const auto serveStamp = [d = m_data, stampFault, file,
                             askedAt](const RecordedRequest &request) {
        ScriptedReply reply;
        if (request.path == StampPath)
            askedAt->store(platform::clock().now().toMSecsSinceEpoch());
        if (request.path.endsWith("/" + file + ".ini")) {
            switch (StampFault(stampFault->load())) {
            case StampFault::NotFoundEmpty:
                reply.status = 404;
                return reply;
            case StampFault::ErrorText:
                reply.body = "Fehler: Zeitstempel voruebergehend nicht verfuegbar"_ba;
                return reply;
            case StampFault::Hangs:
                reply.delayMs = 8000;
                break;
            case StampFault::None:
            case StampFault::Refused:
                break;
            }
        }
        const std::lock_guard lock(d->mutex);
        reply.body = request.path.contains("/B.ini") ? "14.11.2025 08:00:00"_ba : d->stamp;
        return reply;
    };
    m_server->setHandler(StampPath, serveStamp);
    m_server->setHandler(bStamp, serveStamp);
    const QByteArray serverAddress = m_server->baseUrl();
    const auto serverAway = [serverAddress](bool away) {
        qputenv("TARVELO_SERVER",
                away ? "http://127.0.0.1:" +
                           QByteArray::number(testsupport::LoopbackServer::refusedPort())
                     : serverAddress);
    };
    testsupport::LoopbackServer box("127.0.0.2"_ba);
    QVERIFY(box.isListening());
    box.setReply("/outputaccess0"_ba, "OK"_ba);
    const QByteArray entrance =
        "RIP0=127,RIP1=0,RIP=0,RP=" + QByteArray::number(box.port()) + ",R1S=1,G2=0-2--1-1-0,";

    // Online at 10:30; at 10:37 the minute's question finds A as it was, and a search of a guest
    // of B fetches B: the copies' last known Stand.
    cMain *main = startStation(2, entrance);
    QVERIFY(main);
    const QDateTime started = m_clock.now();
    // The start's load has settled: the stamp its copy was fetched at is kept (an answer before
    // that vouches for no copy).
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_second->file(u"data/A.stamp"_s)), 15000);
    m_clock.advanceSeconds(7 * 60);
    const QDateTime current = m_clock.now();
    // A tick is passed over while an earlier question is still out: the ticks go on until what
    // the test waits for has come, and stop then.
    const auto tickUntil = [&](const std::function<bool()> &done) {
        if (done())
            return true;
        stampTicks(main, 1);
        return done();
    };
    const auto askedSince = [&askedAt](const QDateTime &time) {
        return [&askedAt, time] { return askedAt->load() >= time.toMSecsSinceEpoch(); };
    };
    const auto stale = [&main](bool known) {
        return [&main, known] { return main->guestRegister().table0Stale().isEmpty() != known; };
    };
    // At 10:37 a question goes out.
    QTRY_VERIFY_WITH_TIMEOUT(tickUntil(askedSince(current)), 15000);
    search(main, u"Gamma"_s);
    QTRY_COMPARE(apptest::control<QLineEdit>(main, u"datarecord1"_s)->text(), u"Gamma"_s);
    QVERIFY2(!meldung(main).contains(u"Stand"_s), qPrintable(meldung(main)));
    m_clock.advanceSeconds(5 * 60);

    QDateTime stand = current;
    if (run != int(StationRun::Online)) {
        shutDownStation();
        stand = started; // a new run knows its copies by their fetch alone
        if (run == int(StationRun::Offline)) {
            m_second->writeFile(u"cl.ini"_s,
                                "[OFFLINE]\r\nA=1\r\n[start]\r\nFL=10001\r\n"_ba + m_otherGroups);
            m_second->writeFile(u"data/10001.ini"_s, m_second->readFile(u"data/A.ini"_s));
            QFile copy(m_second->file(u"data/10001.ini"_s));
            QVERIFY(copy.open(QIODevice::ReadWrite));
            QVERIFY(copy.setFileTime(started, QFileDevice::FileModificationTime));
            copy.close();
            main = signIn();
        } else {
            serverAway(true);
            main = startStation(2);
        }
        QVERIFY(main);
        activate(main);
        // A run from copies asks the stamps at once.
        QTRY_VERIFY_WITH_TIMEOUT(!main->guestRegister().table0Stale().isEmpty(), 15000);
    } else if (fault == int(StampFault::Refused)) {
        serverAway(true);
    } else {
        stampFault->store(fault);
    }
    if (file == "A" && run == int(StationRun::Online)) {
        if (cause.isEmpty() || fault != int(StampFault::Refused))
            QTRY_VERIFY_WITH_TIMEOUT(tickUntil(askedSince(m_clock.now())), 15000);
        if (!cause.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(tickUntil(stale(true)), 20000);
    }
    const QString when = stand.toString(u"HH:mm"_s);
    const QString warning =
        cause.isEmpty() ? QString()
        : run == int(StationRun::Offline)
            ? u"Gästedaten Stand %1 – %2"_s.arg(when, cause)
            : u"Gästedaten %1 Stand %2 – %3"_s.arg(QString::fromLatin1(file), when, cause);
    auto *line = apptest::control<QLabel>(main, u"meldung"_s);
    const auto warns = [line] { return line->styleSheet().contains(u"rgb(255,0,0)"_s); };
    // The font gives way so that the whole line stands in its box.
    const auto whole = [line] {
        QFont font = line->font();
        font.setBold(true);
        const QString size = line->styleSheet().section(u"font-size:"_s, 1).section(u"px"_s, 0, 0);
        font.setPixelSize(size.toInt());
        return size.toInt() >= 12 && QFontMetrics(font)
                                             .boundingRect(QRect(0, 0, line->width(), 1 << 20),
                                                           Qt::TextWordWrap, line->text())
                                             .height() <= line->height();
    };
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
    auto *admitted = apptest::control<QLabel>(main, u"TextOK"_s);
    // `named`: the search's result line names the copy.
    const auto checkGuest = [&](const QString &surname, int how, bool named) {
        if (how == int(CheckWay::Entrance)) {
            searchAt(main, surname, true);
            QTRY_VERIFY_WITH_TIMEOUT(admitted->isVisibleTo(main), 20000);
            return;
        }
        search(main, surname);
        QTRY_VERIFY2_WITH_TIMEOUT(check->isVisible(), qPrintable(meldung(main)), 20000);
        if (named)
            QVERIFY2(meldung(main).endsWith(u" – "_s + warning) && warns() && whole(),
                     qPrintable(u"%1 [%2, %3x%4]"_s.arg(meldung(main), line->styleSheet())
                                    .arg(line->width())
                                    .arg(line->height())));
        else
            QVERIFY2(!meldung(main).contains(u"Stand"_s) && !warns(), qPrintable(meldung(main)));
        if (how == int(CheckWay::TypedIn)) {
            checkNewGuest(main, typedZiegler(), 20000);
        } else {
            QTest::mouseClick(check, Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(admitted->isVisibleTo(main), 20000);
    };

    checkGuest(u"Ziegler"_s, way, !cause.isEmpty());
    if (QTest::currentTestFailed())
        return;
    // The verdict stands, from the copy, its Stand beside it; its record is kept.
    QCOMPARE(meldung(main), warning);
    QCOMPARE(warns(), !cause.isEmpty());
    if (!cause.isEmpty())
        QVERIFY(whole());
    const QString log =
        u"log/%1_%2_10001.ini"_s.arg(stationToday().year()).arg(stationToday().month());
    QTRY_COMPARE(m_second->readFile(log).count("\r\n"), 1);
    if (run == int(StationRun::Offline) || cause.isEmpty())
        return;

    // The server answers again: once the copy is current, the word goes.
    serverAway(false);
    stampFault->store(int(StampFault::None));
    m_clock.advanceSeconds(61);
    if (file == "A")
        QTRY_VERIFY_WITH_TIMEOUT(tickUntil(stale(false)), 20000);
    // Another guest between the two checks: no repeated admission.
    checkGuest(u"Beta"_s, way == int(CheckWay::Entrance) ? way : int(CheckWay::Counter), false);
    QTRY_COMPARE(m_second->readFile(log).count("\r\n"), 2);
    QVERIFY2(!meldung(main).contains(u"Stand"_s) && !warns(), qPrintable(meldung(main)));
    checkGuest(u"Ziegler"_s, way, false);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(!meldung(main).contains(u"Stand"_s) && !warns(), qPrintable(meldung(main)));
    QTRY_COMPARE(m_second->readFile(log).count("\r\n"), 3);
}

void TestTwoStations::checkWaitingForADoorKeepsWhatBelongsToIt_data()
{
    QTest::addColumn<bool>("typedIn");  // the guest typed into the new-guest window; else a hit
    QTest::addColumn<bool>("fileBack"); // group file B, where the guest stands, answers the check
    QTest::addColumn<bool>("barred");   // the guest's record in B carries a house ban
    QTest::addColumn<bool>("logFull");  // no file takes a log line once the door has shut
    QTest::addColumn<int>("end");       // an AfterDoor
    QTest::newRow("hit of an incomplete search, file back and barred there")
        << false << true << true << false << int(AfterDoor::Refused);
    QTest::newRow("hit of an incomplete search, file still away")
        << false << false << true << false << int(AfterDoor::NoVerdictAtOnce);
    QTest::newRow("typed in, file still away")
        << true << false << true << false << int(AfterDoor::NoVerdictAtOnce);
    QTest::newRow("typed in, no file takes the log line after the door")
        << true << true << false << true << int(AfterDoor::NoVerdictAfterDoor);
}

// The staff start a check while door 2 is open for its pulse. A look-up that misses a file gives
// no verdict at once; the second look at the hit of an incomplete search is made, and the ban it
// finds refuses once the door has shut; a check that ends without verdict after the door keeps
// every field typed for it.
void TestTwoStations::checkWaitingForADoorKeepsWhatBelongsToIt()
{
    QFETCH(bool, typedIn);
    QFETCH(bool, fileBack);
    QFETCH(bool, barred);
    QFETCH(bool, logFull);
    QFETCH(int, end);
    const QStringList guest = typedZiegler();
    const auto failLeft = serveGuestBehindFailingFile("B"_ba, int(FileFault::Drops),
                                                      storedTypedGuest(guest, barred ? 1 : 0),
                                                      storedTypedGuest(guest, 0));
    if (logFull)
        *failLeft = 0;
    testsupport::LoopbackServer box("127.0.0.2"_ba);
    cMain *main = nullptr;
    BeforeCheck before;
    startAtEntrance(box, "0-2--0-1-0"_ba, main, &before, "4"_ba);
    if (QTest::currentTestFailed())
        return;
    auto *check = apptest::control<QPushButton>(main, u"CheckIt"_s);
    auto *open = apptest::control<QPushButton>(main, u"PicAuf2"_s);
    const QString log =
        u"log/%1_%2_10001.ini"_s.arg(stationToday().year()).arg(stationToday().month());
    if (logFull) {
        QByteArray month;
        for (int n = 0; n < 3; ++n)
            month += "MUJU12.03.1970_" + stationToday().toString(u"dd.MM.yyyy"_s).toLatin1() +
                     "_09:00:00_1_10001\r\n";
        writeAtStationTwo(log, month);
    }
    if (!typedIn) {
        search(main, u"Ziegler"_s);
        QTRY_VERIFY_WITH_TIMEOUT(check->isVisible(), 60000);
        QVERIFY2(meldung(main).endsWith(u"Ergebnis unvollständig"_s), qPrintable(meldung(main)));
    }
    // The staff let someone through door 2; the box holds it open for its pulse.
    QTest::mouseClick(apptest::control<QPushButton>(main, u"PicZu2"_s), Qt::LeftButton);
    QTRY_VERIFY(open->isVisibleTo(main));
    QTRY_COMPARE(box.requests().size(), 1);
    box.clearRequests();
    if (fileBack)
        *failLeft = 0;
    if (typedIn) {
        checkNewGuest(main, guest, 60000);
        if (QTest::currentTestFailed())
            return;
    } else {
        QTest::mouseClick(check, Qt::LeftButton);
    }
    const QString waiting =
        u"Tür/Gate 2 ist offen. Die Prüfung startet, wenn sie geschlossen ist."_s;
    const auto typedStays = [&] {
        for (int i = 1; i <= 11; ++i)
            QCOMPARE(
                apptest::control<QLineEdit>(main, u"datarecord"_s + QString::number(i))->text(),
                guest.at(i));
    };
    if (end == int(AfterDoor::NoVerdictAtOnce)) {
        const QString missed =
            u"Prüfung nicht möglich – Gästedaten B nicht erreichbar: Ergebnis unvollständig"_s;
        QCOMPARE(meldung(main), missed);
        QTRY_VERIFY_WITH_TIMEOUT(!open->isVisibleTo(main), 15000);
        QTest::qWait(500); // a check held for the door would run now
        QCOMPARE(meldung(main), missed);
        if (typedIn)
            typedStays();
        box.clearRequests(); // the pulse's own switch-off
        verifyNoVerdict(main, before, "B"_ba, box);
        return;
    }
    QCOMPARE(meldung(main), waiting);
    QVERIFY(open->isVisibleTo(main));
    if (end == int(AfterDoor::Refused)) {
        QTRY_VERIFY_WITH_TIMEOUT(!open->isVisibleTo(main), 15000);
        QTRY_VERIFY(apptest::control<QLabel>(main, u"TextNO"_s)->isVisibleTo(main));
        verifyVerdict(main, true);
        return;
    }
    const QByteArray logBefore = m_second->readFile(log);
    {
        const testsupport::FileSizeLimit full(8);
        QVERIFY(full.ok());
        QTRY_VERIFY_WITH_TIMEOUT(meldung(main).startsWith(u"Prüfung nicht möglich"_s), 15000);
    }
    QCOMPARE(meldung(main), u"Prüfung nicht möglich – kein Einlass ohne Protokoll ("_s +
                                platform::systemErrorText(EFBIG) + u')');
    QVERIFY(!open->isVisibleTo(main));
    QVERIFY(!apptest::control<QLabel>(main, u"TextOK"_s)->isVisibleTo(main));
    typedStays();
    QCOMPARE(m_second->readFile(log), logBefore);
    QTest::qWait(200); // a door would be on its way by now
    for (const RecordedRequest &request : box.requests())
        QVERIFY2(!request.query.contains("State=ON"), request.target.constData());
}

int main(int argc, char **argv)
{
    return apptest::runOnStationScreen<TestTwoStations>(argc, argv, "1024x768");
}
#include "tst_twostations.moc"
