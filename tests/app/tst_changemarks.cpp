// The change mark after a stored guest, when the central server does not confirm it: it waits in
// the data folder, is sent again until the server answers "OK", also after a restart, and
// arrives as it was made.
#include "admission/GastNeu.h"
#include "app/StationNotices.h"
#include "app/cMain.h"
#include "register/ChangeMarkOutbox.h"
#include "tests/app/StationFixture.h"
#include "tests/support/LoopbackServer.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

namespace {

// Server paths the scripted central server answers: the group's guest file and its stamp, which
// the station reads, then the script that stores a new guest and the script that takes a change
// mark.
const QByteArray DataPath = "/tarvelo/DATA/kunde1/data/A.ini"_ba;
const QByteArray StampPath = "/tarvelo/DATA/kunde1/timestamp/A.ini"_ba;
const QByteArray SavePath = "/tarvelo/DATA/addclientF.cgi"_ba;
const QByteArray MarkPath = "/tarvelo/DATA/timestampF.cgi"_ba;
// File in the station's data folder where unconfirmed marks wait. Each line is the mark's path, a
// '?' and its query, which is how the tests below cut the query out.
const QString MarkFile = u"aenderungsmarken.txt"_s;
// Notice text expected while exactly one mark waits; the restart test expects the plural form for
// two.
const QString OneWaits = u"1 Änderungsmarke wartet auf den Server"_s;

// Ways the mark script can fail a request. Only None records the mark and answers "OK"; each other
// value leaves the mark unconfirmed, so the station keeps it and tries again.
enum class MarkFault { None, Status503, ErrorText, EmptyBody, Dropped };

// The group's guest file, its stamp and the marks the server confirmed. The handlers run on the
// server's thread.
struct CentralData {
    // Guards guests, stamp and confirmedMarks, because the handlers write them on the server's
    // thread while the test reads them on its own.
    std::mutex mutex;
    QList<QByteArray> guests;
    QByteArray stamp = "14.11.2025 08:00:00"_ba;
    QList<QByteArray> confirmedMarks; // the queries of the marks answered "OK"
    // Atomic so the test can switch the fault between retries without taking the mutex while a
    // handler is reading it.
    std::atomic<MarkFault> fault = MarkFault::None;

    // Returns a copy taken under the lock, so a comparison in the test never sees the list while a
    // handler appends to it.
    QList<QByteArray> confirmed()
    {
        const std::lock_guard lock(mutex);
        return confirmedMarks;
    }
};

// A reply with only its body set; status and the other fields keep ScriptedReply's defaults.
ScriptedReply text(const QByteArray &body)
{
    ScriptedReply r;
    r.body = body;
    return r;
}

} // namespace

// Each test starts the station through the fixture against a fresh CentralData. cleanup shuts the
// station down before the fixture is torn down.
class TestChangeMarks : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void failedMarkArrivesWhenTheServerReturns_data();
    void failedMarkArrivesWhenTheServerReturns();
    void waitingMarkIsSentAfterARestart();

private:
    cMain *startStation();
    void shutDown();
    void storeNewGuest(cMain *main, const QString &surname);
    QList<QByteArray> waitingMarks() const;

    // Shared with the handler lambdas, which hold their own copy of the pointer, so the data stays
    // alive as long as any handler that can still run.
    std::shared_ptr<CentralData> m_data;
};

void TestChangeMarks::init()
{
    setUpStation();
    m_data = std::make_shared<CentralData>();
    // The lambdas capture this copy rather than this, so a handler never reaches into the test
    // object.
    const auto d = m_data;
    // Fixed answers for the version check and the branch file. The branch file comes as one
    // comma-joined line, the form the server sends it in.
    m_server->setReply("/tarvelo/update/filial_n.ini"_ba, "V142"_ba);
    m_server->setReply("/tarvelo/DATA/kunde1/x10001.ini"_ba,
                       "[settings],abj=0,[clients],OASIS=0,fset=1"_ba);
    // Serves the stored guests joined with CRLF. With no guest stored yet the body is empty.
    m_server->setHandler(DataPath, [d](const RecordedRequest &) {
        const std::lock_guard lock(d->mutex);
        QByteArray body;
        for (const QByteArray &line : std::as_const(d->guests))
            body += line + "\r\n";
        return text(body);
    });
    // Serves the current stamp; a confirmed mark replaces it, so later reads see the mark's time.
    m_server->setHandler(StampPath, [d](const RecordedRequest &) {
        const std::lock_guard lock(d->mutex);
        return text(d->stamp);
    });
    // A store request must have exactly three ';'-separated parts. The third is the guest line and
    // is appended, so for "a;b;line" the guest file gains "line". Any other count answers "ERROR"
    // and stores nothing.
    m_server->setHandler(SavePath, [d](const RecordedRequest &request) {
        const QList<QByteArray> parts = request.query.split(';');
        if (parts.size() != 3)
            return text("ERROR"_ba);
        const std::lock_guard lock(d->mutex);
        d->guests.append(parts.at(2));
        return text("OK"_ba);
    });
    // Failures are answered before the lock is taken. On success the query is recorded and the
    // stamp becomes the percent-decoded text after the last "---": a query ending "---a%20b" sets
    // the stamp to "a b".
    m_server->setHandler(MarkPath, [d](const RecordedRequest &request) {
        ScriptedReply r;
        switch (d->fault.load()) {
        case MarkFault::Status503:
            r.status = 503;
            r.body = "Service Unavailable"_ba;
            return r;
        case MarkFault::ErrorText:
            return text("ERROR timestamp not written"_ba);
        case MarkFault::EmptyBody:
            return text(QByteArray());
        // The connection is closed without any reply.
        case MarkFault::Dropped:
            r.drop = true;
            return r;
        case MarkFault::None:
            break;
        }
        const std::lock_guard lock(d->mutex);
        d->confirmedMarks.append(request.query);
        d->stamp = QByteArray::fromPercentEncoding(
            request.query.mid(request.query.lastIndexOf("---") + 3));
        return text("OK"_ba);
    });
}

// The station goes first, so its windows and cMain are gone before the fixture removes the
// station's files.
void TestChangeMarks::cleanup()
{
    shutDown();
    tearDownStation();
}

// Deletes the start windows and the cMain singleton. startStation calls it too, so a second start
// within one test begins from nothing.
void TestChangeMarks::shutDown()
{
    deleteStartWindows();
    delete cMain::instance();
}

// Writes cl.ini for branch 10001 with data folder kunde1 and one list to load, whose middle field
// A matches the A.ini paths the handlers serve. Returns nullptr when sign-in fails, so callers
// check the result.
cMain *TestChangeMarks::startStation()
{
    shutDown();
    m_root->writeFile(u"cl.ini"_s, "[start]\r\nFL=10001\r\n[station]\r\nverz=kunde1\r\n"
                                   "[flicstoload]\r\n0=x---A---y\r\n"_ba);
    cMain *main = signIn();
    if (!main)
        return nullptr;
    activate(main);
    // Failed tries come again quickly here; the station waits 10 s between them.
    if (auto *marks = main->findChild<guestregister::ChangeMarkOutbox *>(u"changeMarks"_s))
        marks->setRetryInterval(200);
    return main;
}

// Typed into the new-guest window field by field, the identity card chosen, then saved.
void TestChangeMarks::storeNewGuest(cMain *main, const QString &surname)
{
    // Opens the new-guest window, which is then found as a child of the main window.
    QTest::mouseClick(apptest::control<QPushButton>(main, u"GastNew"_s), Qt::LeftButton);
    QPointer<admission::GastNeu> window = main->findChild<admission::GastNeu *>();
    QVERIFY(window);
    QApplication::setActiveWindow(window);
    // Pairs of datarecord index and text, typed with real key events so the window's own input
    // checks run.
    const std::pair<int, QString> typed[] = {
        {1, surname},    {2, u"Marta"_s},  {5, u"12.03.1985"_s},  {6, u"Görlitz"_s},
        {7, u"34117"_s}, {8, u"Kassel"_s}, {9, u"Königsplatz"_s}, {11, u"7"_s}};
    for (const auto &[index, value] : typed) {
        QTest::mouseClick(window->datarecord[index], Qt::LeftButton);
        apptest::typeText(window->datarecord[index], value);
    }
    QTest::mouseClick(window->datarecord[1], Qt::LeftButton);
    // Picks entry 1 of the identity-document list; the save button is waited for after this
    // choice.
    apptest::chooseFromList(window->Dokument, 1);
    QTRY_VERIFY(window->SaveDatensatz->isVisible());
    QTest::mouseClick(window->SaveDatensatz, Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
}

// Splits on '\n', drops empty lines and trims each line, which also removes a trailing '\r'. An
// empty file therefore gives an empty list, which the tests use to mean "nothing waits".
QList<QByteArray> TestChangeMarks::waitingMarks() const
{
    QList<QByteArray> lines = m_root->readFile(MarkFile).split('\n');
    lines.removeAll(QByteArray());
    for (QByteArray &line : lines)
        line = line.trimmed();
    return lines;
}

// One row for each failing answer the mark can meet: an HTTP error, an error text or an empty body
// with status 200, and a dropped connection.
void TestChangeMarks::failedMarkArrivesWhenTheServerReturns_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("status 503") << int(MarkFault::Status503);
    QTest::newRow("200 with an error text") << int(MarkFault::ErrorText);
    QTest::newRow("200 with an empty body") << int(MarkFault::EmptyBody);
    QTest::newRow("connection dropped") << int(MarkFault::Dropped);
}

// The guest is stored while the mark fails, then the fault is cleared while the station is still
// retrying. The test checks that the waiting mark is the one first sent and that it is confirmed
// exactly once.
void TestChangeMarks::failedMarkArrivesWhenTheServerReturns()
{
    QFETCH(int, fault);
    cMain *main = startStation();
    QVERIFY(main);
    m_data->fault = MarkFault(fault);
    storeNewGuest(main, u"Kowalski"_s);
    if (QTest::currentTestFailed())
        return;
    // The guest itself was stored once; only the mark is retried.
    QCOMPARE(m_server->requestsTo(SavePath).size(), 1);

    // The mark waits in the data folder and is tried again; the line says so.
    const QList<QByteArray> waiting = waitingMarks();
    QCOMPARE(waiting.size(), 1);
    QVERIFY(waiting.first().startsWith("/tarvelo/DATA/timestampF.cgi?"_ba));
    // The query of the stored line must equal the one the first try sent, so the file holds the
    // very mark and not a rebuilt one.
    const QByteArray query = waiting.first().mid(waiting.first().indexOf('?') + 1);
    QCOMPARE(m_server->requestsTo(MarkPath).first().query, query);
    // At least three tries at the shortened 200 ms interval show that the retry keeps going.
    QTRY_VERIFY(m_server->requestsTo(MarkPath).size() >= 3);
    QVERIFY(m_data->confirmed().isEmpty());
    QVERIFY2(apptest::notices(main).join(u'\n').contains(OneWaits),
             qPrintable(apptest::notices(main).join(u'\n')));

    // The server returns: the very mark arrives once, the file and the notice go.
    m_data->fault = MarkFault::None;
    QTRY_COMPARE(m_data->confirmed().size(), 1);
    QCOMPARE(m_data->confirmed().first(), query);
    QTRY_VERIFY(waitingMarks().isEmpty());
    QTRY_VERIFY(!apptest::notices(main).join(u'\n').contains(u"Änderungsmarke"_s));
    // Counts the sends once the mark is confirmed. The later comparison shows that the emptied
    // file left nothing to resend.
    const int sent = m_server->requestsTo(MarkPath).size();
    QTest::qWait(1000); // several retry intervals: nothing more goes out
    QCOMPARE(m_server->requestsTo(MarkPath).size(), sent);
    QCOMPARE(m_data->confirmed().size(), 1);
}

// The station is shut down while its mark waits: the next start sends it first, and a mark
// made while an older one waits goes after it.
void TestChangeMarks::waitingMarkIsSentAfterARestart()
{
    cMain *main = startStation();
    QVERIFY(main);
    m_data->fault = MarkFault::Status503;
    storeNewGuest(main, u"Kowalski"_s);
    if (QTest::currentTestFailed())
        return;
    // Moves the station clock a minute on, so the second guest's mark differs from the first, as
    // the check below requires.
    m_clock.set(stationNow().addSecs(60));
    storeNewGuest(main, u"Nowak"_s);
    if (QTest::currentTestFailed())
        return;
    const QList<QByteArray> waiting = waitingMarks();
    QCOMPARE(waiting.size(), 2);
    QVERIFY(waiting.at(0) != waiting.at(1));
    QTRY_VERIFY(apptest::notices(main).join(u'\n').contains(u"2 Änderungsmarken warten"_s));
    // The file survives the shutdown unchanged, so the next start has the same two marks to send.
    shutDown();
    QCOMPARE(waitingMarks(), waiting);

    m_data->fault = MarkFault::None;
    main = startStation();
    QVERIFY(main);
    QTRY_COMPARE(m_data->confirmed().size(), 2);
    // Confirmed order equals file order: the older mark goes first.
    QCOMPARE(m_data->confirmed().at(0), waiting.at(0).mid(waiting.at(0).indexOf('?') + 1));
    QCOMPARE(m_data->confirmed().at(1), waiting.at(1).mid(waiting.at(1).indexOf('?') + 1));
    QTRY_VERIFY(waitingMarks().isEmpty());
    QTRY_VERIFY(!apptest::notices(main).join(u'\n').contains(u"Änderungsmarke"_s));
}

QTEST_MAIN(TestChangeMarks)
#include "tst_changemarks.moc"
