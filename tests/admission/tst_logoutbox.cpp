#include "admission/LogOutbox.h"
#include "platform/DurableFile.h"
#include "tests/support/FileFaults.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempRoot.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;
using admission::LogOutbox;
using testsupport::FileSizeLimit;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

namespace {

const QByteArray Path = "/tarvelo/DATA/kunde1/writelog.cgi"_ba;

QByteArray target(int n)
{
    return Path + "?2026_12_10001.ini---AbCd01.01.1970_12.12.2026_10:00:0" + QByteArray::number(n) +
           "_1_10001";
}

// The lines the server took (answered OK), written by the server's thread.
class TakenLines {
public:
    void append(const QByteArray &line)
    {
        const std::lock_guard lock(m_mutex);
        m_lines.append(line);
    }
    qsizetype count(const QByteArray &line) const
    {
        const std::lock_guard lock(m_mutex);
        return m_lines.count(line);
    }
    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    QList<QByteArray> m_lines;
};

} // namespace

class TestLogOutbox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void acceptedLineLeaves();
    void linesWaitAcrossARestartAndArriveOnceInOrder();
    void refusedStatusKeepsTheLine_data();
    void refusedStatusKeepsTheLine();
    void replyKinds_data();
    void replyKinds();
    void cutLastLineIsDropped();
    void lineBreakInsideIsRefused();
    void lineTheFileCannotTakeWaitsInMemory_data();
    void lineTheFileCannotTakeWaitsInMemory();
    void takenLinesAreNotSentAgainWhileTheFileCannotBeRewritten();
    void localLogLinesWaitForRoomInOrder();
    void reservedLinesOutliveAnEndOnAFullDisk_data();
    void reservedLinesOutliveAnEndOnAFullDisk();
    void lineNoFileTakesIsNotKept();
    void reserveMadeOnAWorkerKeepsLinesOnceItIsThere();
    void linesTheLogTookBeforeTheEndAreNotWrittenAgain_data();
    void linesTheLogTookBeforeTheEndAreNotWrittenAgain();
    void aSecondReserveLeavesTheFirstInPlace_data();
    void aSecondReserveLeavesTheFirstInPlace();

private:
    QString file() const { return m_root->file(u"logausgang.txt"_s); }
    QString reserveFile() const { return m_root->file(u"logreserve.dat"_s); }
    // The monthly log with a month of lines already, and the outbox with older requests: neither
    // can grow on the full disk the tests make, the reserve's room lies below the limit.
    QByteArray fillMonth(const QString &log) const;
    // The requests of one line the server took (answered OK).
    qsizetype arrivals(const QByteArray &line) const;

    std::unique_ptr<testsupport::TempRoot> m_root;
    std::unique_ptr<LoopbackServer> m_server;
    std::shared_ptr<std::atomic_bool> m_up = std::make_shared<std::atomic_bool>(true);
    std::shared_ptr<TakenLines> m_takenLines = std::make_shared<TakenLines>();
    void clearTaken() { m_takenLines->clear(); }
};

void TestLogOutbox::init()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    m_server = std::make_unique<LoopbackServer>();
    qputenv("TARVELO_SERVER", m_server->baseUrl());
    m_up->store(true);
    clearTaken();
    auto up = m_up;
    auto taken = m_takenLines;
    m_server->setHandler(Path, [up, taken](const RecordedRequest &request) {
        ScriptedReply r;
        r.body = "OK"_ba;
        if (!up->load())
            r.drop = true;
        else
            taken->append(request.target);
        return r;
    });
}

qsizetype TestLogOutbox::arrivals(const QByteArray &line) const
{
    return m_takenLines->count(line);
}

void TestLogOutbox::cleanup()
{
    qunsetenv("TARVELO_SERVER");
    m_server.reset();
    m_root.reset();
}

void TestLogOutbox::acceptedLineLeaves()
{
    LogOutbox outbox(file());
    QSignalSpy changed(&outbox, &LogOutbox::waitingChanged);
    QString error;
    QVERIFY(outbox.add(target(1), &error));
    QTRY_COMPARE(outbox.waiting(), 0);
    QTRY_VERIFY(!changed.isEmpty() && changed.last().at(0).toInt() == 0);
    const QList<RecordedRequest> seen = m_server->requestsTo(Path);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().target, target(1));
    QCOMPARE(m_root->readFile(u"logausgang.txt"_s), QByteArray());
}

// The server is down while three verdicts are logged and the station restarts; when it answers
// again, each line arrives once, oldest first, and the file is empty.
void TestLogOutbox::linesWaitAcrossARestartAndArriveOnceInOrder()
{
    m_up->store(false);
    {
        LogOutbox outbox(file());
        outbox.setRetryInterval(200);
        QSignalSpy changed(&outbox, &LogOutbox::waitingChanged);
        QString error;
        QVERIFY(outbox.add(target(1), &error));
        QVERIFY(outbox.add(target(2), &error));
        QTRY_VERIFY(!changed.isEmpty() && !changed.last().at(1).toString().isEmpty());
        QCOMPARE(changed.last().at(1).toString(), u"Verbindung unterbrochen"_s);
        QVERIFY(outbox.add(target(3), &error));
        QCOMPARE(outbox.waiting(), 3);
        QCOMPARE(admission::logOutboxMessage(3, u"Verbindung unterbrochen"_s),
                 u"3 Protokollzeilen warten auf den Server (Verbindung unterbrochen)"_s);
    }
    // One line per record, byte for byte, CR LF.
    QCOMPARE(m_root->readFile(u"logausgang.txt"_s),
             target(1) + "\r\n" + target(2) + "\r\n" + target(3) + "\r\n");
    m_server->clearRequests();

    m_up->store(true);
    LogOutbox restarted(file());
    QCOMPARE(restarted.waiting(), 3);
    restarted.flush();
    QTRY_COMPARE(restarted.waiting(), 0);
    QList<QByteArray> arrived;
    for (const RecordedRequest &r : m_server->requestsTo(Path))
        arrived.append(r.target);
    QCOMPARE(arrived, (QList<QByteArray>{target(1), target(2), target(3)}));
}

void TestLogOutbox::refusedStatusKeepsTheLine_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("server error") << 500;
    QTest::newRow("not found") << 404;
}

void TestLogOutbox::refusedStatusKeepsTheLine()
{
    QFETCH(int, status);
    m_server->setHandler(Path, [status](const RecordedRequest &) {
        ScriptedReply r;
        r.status = status;
        return r;
    });
    LogOutbox outbox(file());
    QSignalSpy changed(&outbox, &LogOutbox::waitingChanged);
    QString error;
    QVERIFY(outbox.add(target(1), &error));
    QTRY_VERIFY(!changed.isEmpty() && !changed.last().at(1).toString().isEmpty());
    QCOMPARE(changed.last().at(1).toString(), u"HTTP "_s + QString::number(status));
    QCOMPARE(outbox.waiting(), 1);
}

// One row per kind of reply the server may give: only a 2xx reply that is neither an error text
// nor a web page takes the line out of the outbox; every other keeps it, says why and sends it
// again.
void TestLogOutbox::replyKinds_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("raw"); // bytes instead of a formed reply
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("why"); // the notice's reason; "*" any text

    const QByteArray none;
    QTest::newRow("OK") << 200 << "OK"_ba << none << 0 << true << QString();
    QTest::newRow("OK with line end") << 200 << "OK\r\n"_ba << none << 0 << true << QString();
    QTest::newRow("empty") << 200 << QByteArray() << none << 0 << true << QString();
    QTest::newRow("blank lines") << 200 << "\r\n\r\n  \r\n"_ba << none << 0 << true << QString();
    QTest::newRow("other text") << 200 << "gespeichert"_ba << none << 0 << true << QString();
    QTest::newRow("204 no content") << 204 << QByteArray() << none << 0 << true << QString();
    QTest::newRow("late, within the bound") << 200 << "OK"_ba << none << 1500 << true << QString();
    QTest::newRow("ERROR text") << 200 << "ERROR writelog failed"_ba << none << 0 << false
                                << u"Server meldet: ERROR writelog failed"_s;
    QTest::newRow("error text after blank lines, small letters")
        << 200 << "\r\n error: disk full\r\nmore"_ba << none << 0 << false
        << u"Server meldet: error: disk full"_s;
    QTest::newRow("HTML page") << 200 << "<html><body>Anmeldung</body></html>"_ba << none << 0
                               << false << u"Server antwortet mit einer Webseite"_s;
    QTest::newRow("server error") << 500 << "OK"_ba << none << 0 << false << u"HTTP 500"_s;
    QTest::newRow("cut") << 200 << QByteArray()
                         << "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\nOK"_ba << 0 << false
                         << u"*"_s;
    QTest::newRow("hanging") << 200 << "OK"_ba << none << 120000 << false
                             << u"Zeitüberschreitung"_s;
}

void TestLogOutbox::replyKinds()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, raw);
    QFETCH(int, delayMs);
    QFETCH(bool, taken);
    QFETCH(QString, why);
    m_server->setHandler(Path, [=](const RecordedRequest &) {
        ScriptedReply r;
        r.status = status;
        r.body = body;
        r.raw = raw;
        r.delayMs = delayMs;
        return r;
    });
    LogOutbox outbox(file());
    outbox.setRetryInterval(60000);
    QSignalSpy changed(&outbox, &LogOutbox::waitingChanged);
    QString error;
    QVERIFY(outbox.add(target(1), &error));
    QTRY_VERIFY_WITH_TIMEOUT(changed.size() >= 2, 10000); // queued, then answered
    const QString lastError = changed.last().at(1).toString();
    QCOMPARE(m_server->requestsTo(Path).size(), 1);
    if (taken) {
        QCOMPARE(lastError, QString());
        QCOMPARE(outbox.waiting(), 0);
        QCOMPARE(m_root->readFile(u"logausgang.txt"_s), QByteArray());
        QCOMPARE(admission::logOutboxMessage(outbox.waiting(), lastError), QString());
        return;
    }
    if (why == u"*"_s)
        QVERIFY(!lastError.isEmpty());
    else
        QCOMPARE(lastError, why);
    QCOMPARE(m_root->readFile(u"logausgang.txt"_s), target(1) + "\r\n");
    QCOMPARE(admission::logOutboxMessage(outbox.waiting(), lastError),
             u"1 Protokollzeile wartet auf den Server ("_s + lastError + u')');
    // Sent again at the next try, and taken once the server says OK.
    m_server->setHandler(Path, [](const RecordedRequest &) {
        ScriptedReply r;
        r.body = "OK"_ba;
        return r;
    });
    outbox.flush();
    QTRY_COMPARE(outbox.waiting(), 0);
    QCOMPARE(m_server->requestsTo(Path).size(), 2);
    QCOMPARE(m_server->requestsTo(Path).last().target, target(1));
}

// A line cut off by a power failure is never sent half; the next line starts on its own.
void TestLogOutbox::cutLastLineIsDropped()
{
    m_root->writeFile(u"logausgang.txt"_s, target(1) + "\r\n" + target(2).left(20));
    LogOutbox outbox(file());
    QCOMPARE(outbox.lines(), QList<QByteArray>{target(1)});
    m_up->store(false);
    QString error;
    QVERIFY(outbox.add(target(3), &error));
    QCOMPARE(m_root->readFile(u"logausgang.txt"_s), target(1) + "\r\n" + target(3) + "\r\n");
}

void TestLogOutbox::lineBreakInsideIsRefused()
{
    LogOutbox outbox(file());
    QString error;
    QVERIFY(!outbox.add(target(1) + "\r\nX", &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(outbox.waiting(), 0);
}

void TestLogOutbox::lineTheFileCannotTakeWaitsInMemory_data()
{
    QTest::addColumn<bool>("serverUp");
    QTest::newRow("server answers: sent at once, never in the file") << true;
    QTest::newRow("server away: into the file when room returns") << false;
}

// On a full disk the verdict's request cannot go into the file; it waits in memory, is counted,
// and arrives exactly once, whether it goes out at once or later from the file.
void TestLogOutbox::lineTheFileCannotTakeWaitsInMemory()
{
    QFETCH(bool, serverUp);
    m_up->store(serverUp);
    LogOutbox outbox(file());
    outbox.setRetryInterval(200);
    QSignalSpy changed(&outbox, &LogOutbox::waitingChanged);
    {
        const FileSizeLimit full(8);
        QVERIFY(full.ok());
        QString error;
        bool kept = false;
        QVERIFY(!outbox.add(target(1), &error, &kept));
        QVERIFY(kept);
        QVERIFY2(error.contains(u"logausgang.txt"_s) &&
                     error.contains(platform::systemErrorText(EFBIG)),
                 qPrintable(error));
        QCOMPARE(m_root->readFile(u"logausgang.txt"_s), QByteArray());
        if (serverUp) {
            QTRY_COMPARE(arrivals(target(1)), 1);
            QTRY_COMPARE(outbox.waiting(), 0);
            QCOMPARE(outbox.notice(), QString());
        } else {
            QCOMPARE(outbox.lines(), QList<QByteArray>{target(1)});
            QVERIFY(outbox.holdsLinesInMemory());
            QTRY_VERIFY(!changed.isEmpty() && !changed.last().at(1).toString().isEmpty());
            QVERIFY2(outbox.notice().startsWith(u"1 Protokollzeile wartet auf den Server ("_s),
                     qPrintable(outbox.notice()));
            // Tries while the disk stays full change nothing.
            QTest::qWait(700);
            QCOMPARE(outbox.waiting(), 1);
        }
    }
    if (serverUp) {
        // Room again: the line the server took does not go into the file.
        QTest::qWait(700);
        QCOMPARE(m_root->readFile(u"logausgang.txt"_s), QByteArray());
        QCOMPARE(arrivals(target(1)), 1);
        return;
    }
    // Room again: the next try puts the line into the file, where it survives a restart.
    QTRY_COMPARE(m_root->readFile(u"logausgang.txt"_s), target(1) + "\r\n");
    QVERIFY(!outbox.holdsLinesInMemory());
    m_up->store(true);
    QTRY_COMPARE_WITH_TIMEOUT(outbox.waiting(), 0, 10000);
    QCOMPARE(m_root->readFile(u"logausgang.txt"_s), QByteArray());
    QCOMPARE(arrivals(target(1)), 1);
    QCOMPARE(outbox.notice(), QString());
}

// The server takes lines while the file cannot be rewritten: a taken line is not sent again, the
// next one goes; the file lets them go at the next rewrite that succeeds. A station that ends
// before that sends them once more at its next start, and no more.
void TestLogOutbox::takenLinesAreNotSentAgainWhileTheFileCannotBeRewritten()
{
    const QByteArray before = target(1) + "\r\n" + target(2) + "\r\n" + target(3) + "\r\n";
    m_root->writeFile(u"logausgang.txt"_s, before);
    // The server takes the first two lines and refuses the third until told.
    auto refuseThird = std::make_shared<std::atomic_bool>(true);
    auto taken = m_takenLines;
    m_server->setHandler(Path, [refuseThird, taken](const RecordedRequest &request) {
        ScriptedReply r;
        r.body = "OK"_ba;
        if (request.target == target(3) && refuseThird->load())
            r.status = 503;
        else
            taken->append(request.target);
        return r;
    });
    {
        const FileSizeLimit full(8);
        QVERIFY(full.ok());
        LogOutbox outbox(file());
        outbox.setRetryInterval(200);
        outbox.flush();
        QTRY_COMPARE(arrivals(target(2)), 1);
        QTRY_VERIFY(m_server->requestsTo(Path).size() >= 5); // the third, tried again and again
        QCOMPARE(m_server->requestsTo(Path).at(0).target, target(1));
        QCOMPARE(m_server->requestsTo(Path).at(1).target, target(2));
        QCOMPARE(arrivals(target(1)), 1);
        QCOMPARE(arrivals(target(2)), 1);
        QCOMPARE(outbox.lines(), QList<QByteArray>{target(3)});
        QCOMPARE(outbox.waiting(), 1);
        QCOMPARE(m_root->readFile(u"logausgang.txt"_s), before);
    } // the station ends while the disk is full
    QCOMPARE(m_root->readFile(u"logausgang.txt"_s), before);

    refuseThird->store(false);
    LogOutbox restarted(file());
    restarted.flush();
    QTRY_COMPARE(restarted.waiting(), 0);
    QCOMPARE(m_root->readFile(u"logausgang.txt"_s), QByteArray());
    QCOMPARE(arrivals(target(1)), 2);
    QCOMPARE(arrivals(target(2)), 2);
    QCOMPARE(arrivals(target(3)), 1);

    // Without the crash, the next rewrite that finds room lets the taken lines go for good.
    clearTaken();
    m_server->clearRequests();
    m_root->writeFile(u"logausgang.txt"_s, before);
    LogOutbox outbox(file());
    outbox.setRetryInterval(200);
    {
        const FileSizeLimit full(8);
        QVERIFY(full.ok());
        // Only the last removal empties the file, which needs no room.
        outbox.flush();
        QTRY_COMPARE(outbox.waiting(), 0);
    }
    QTest::qWait(700);
    QCOMPARE(m_root->readFile(u"logausgang.txt"_s), QByteArray());
    QCOMPARE(arrivals(target(1)), 1);
    QCOMPARE(arrivals(target(2)), 1);
    QCOMPARE(arrivals(target(3)), 1);
}

// A line the monthly log cannot take waits in memory, later lines behind it; when room returns
// they are written in their order, each once.
void TestLogOutbox::localLogLinesWaitForRoomInOrder()
{
    const QString log = m_root->file(u"log/2026_12_10001.ini"_s);
    m_root->writeFile(u"log/2026_12_10001.ini"_s, "ALT_01.12.2026_09:00:00_1_10001\r\n"_ba);
    LogOutbox outbox(file());
    outbox.setSending(false);
    outbox.setRetryInterval(200);
    QSignalSpy changed(&outbox, &LogOutbox::waitingChanged);
    {
        const FileSizeLimit full(40);
        QVERIFY(full.ok());
        QString error;
        QVERIFY(!outbox.addLocal(log, u"EINS_12.12.2026_10:00:00_1_10001"_s, &error));
        QVERIFY2(error.contains(u"2026_12_10001.ini"_s) &&
                     error.contains(platform::systemErrorText(EFBIG)),
                 qPrintable(error));
        QVERIFY(!outbox.addLocal(log, u"ZWEI_12.12.2026_10:00:05_0_10001"_s, &error));
        QCOMPARE(outbox.waitingForLocalLog(), 2);
        QVERIFY(outbox.holdsLinesInMemory());
        QVERIFY2(
            outbox.notice().startsWith(u"2 Protokollzeilen warten auf das Einlassprotokoll ("_s),
            qPrintable(outbox.notice()));
        QTest::qWait(500);
        QCOMPARE(outbox.waitingForLocalLog(), 2);
    }
    QTRY_COMPARE(outbox.waitingForLocalLog(), 0);
    QCOMPARE(m_root->readFile(u"log/2026_12_10001.ini"_s),
             "ALT_01.12.2026_09:00:00_1_10001\r\nEINS_12.12.2026_10:00:00_1_10001\r\n"
             "ZWEI_12.12.2026_10:00:05_0_10001\r\n"_ba);
    QCOMPARE(outbox.notice(), QString());
    QVERIFY(!outbox.holdsLinesInMemory());
    // Nothing was sent: the outbox of an offline station only writes.
    QCOMPARE(m_server->requestsTo(Path).size(), 0);
}

QByteArray TestLogOutbox::fillMonth(const QString &log) const
{
    QByteArray month;
    for (int n = 0; n < 40; ++n)
        month += "ALT" + QByteArray::number(n) + "_01.12.2026_09:00:00_1_10001\r\n";
    m_root->writeFile(log, month);
    QByteArray older;
    for (int n = 0; n < 20; ++n)
        older += target(100 + n) + "\r\n";
    m_root->writeFile(u"logausgang.txt"_s, older);
    return month;
}

void TestLogOutbox::reservedLinesOutliveAnEndOnAFullDisk_data()
{
    QTest::addColumn<QString>("endedAfter");
    // Whether the next start reads and makes its reserve on a worker, as the station does.
    QTest::addColumn<bool>("background");
    for (const bool background : {false, true}) {
        const char *start = background ? "reserve made on a worker" : "reserve made in place";
        QTest::addRow("ended before a file took them, %s", start) << QString() << background;
        QTest::addRow("ended after the monthly log took a line, before its mark, %s", start)
            << u"log"_s << background;
        QTest::addRow("ended after the outbox took a request, before its mark, %s", start)
            << u"outbox"_s << background;
    }
}

// Verdicts on a full disk while the server is away: their lines wait in memory and in the reserve,
// which keeps them without growing. The station ends before the disk has room (as a kill would
// end it); the next start with room brings each line into the monthly log and to the server
// exactly once, in order, and gives the reserve's room back.
void TestLogOutbox::reservedLinesOutliveAnEndOnAFullDisk()
{
    QFETCH(QString, endedAfter);
    QFETCH(bool, background);
    m_up->store(false);
    const QString logC = u"log/2026_12_10001.ini"_s;
    const QString log = m_root->file(logC);
    const QByteArray month = fillMonth(logC);
    const QByteArray outboxBefore = m_root->readFile(u"logausgang.txt"_s);
    const QString one = u"EINS_12.12.2026_10:00:00_1_10001"_s;
    const QString two = u"ZWEI_12.12.2026_10:00:05_0_10001"_s;
    auto outbox = std::make_unique<LogOutbox>(file());
    outbox->setRetryInterval(200);
    outbox->useReserve(reserveFile(), 4096);
    QCOMPARE(m_root->readFile(u"logreserve.dat"_s), QByteArray(4096, '\0'));
    {
        const FileSizeLimit full(rlim_t(month.size() + 8));
        QVERIFY(full.ok());
        for (const auto &[line, request] : {std::pair{one, target(1)}, std::pair{two, target(2)}}) {
            const LogOutbox::Recorded kept = outbox->addVerdict(log, line, request);
            QVERIFY(!kept.written);
            QVERIFY2(kept.writeError.contains(platform::systemErrorText(EFBIG)),
                     qPrintable(kept.writeError));
            QVERIFY2(kept.reserved && kept.recorded(), qPrintable(kept.reserveError));
            QVERIFY(kept.queued);
        }
        QCOMPARE(outbox->waitingForLocalLog(), 2);
        QTest::qWait(500); // tries while the disk stays full
        outbox.reset();    // the end: its last try finds no room either
    }
    QCOMPARE(m_root->readFile(logC), month);
    QCOMPARE(m_root->readFile(u"logausgang.txt"_s), outboxBefore);
    QCOMPARE(m_root->readFile(u"logreserve.dat"_s).size(), 4096);
    if (endedAfter == u"log"_s)
        QVERIFY(platform::appendWholeLine(log, one.toLatin1()));
    else if (endedAfter == u"outbox"_s)
        QVERIFY(platform::appendWholeLine(file(), target(1)));

    m_up->store(true);
    LogOutbox restarted(file());
    // With the reserve made on a worker, the new run's first verdict comes while it is on its
    // way: its line goes behind the former run's.
    const QString three = u"DREI_12.12.2026_10:01:00_1_10001"_s;
    QByteArray expected = month + one.toLatin1() + "\r\n" + two.toLatin1() + "\r\n";
    QList<QByteArray> lastSent{target(1), target(2)};
    if (background) {
        restarted.useReserveInBackground(reserveFile(), 4096);
        QVERIFY(restarted.addVerdict(log, three, target(3)).written);
        expected += three.toLatin1() + "\r\n";
        lastSent.append(target(3));
    } else {
        restarted.useReserve(reserveFile(), 4096);
    }
    restarted.flush();
    // The older requests may all be taken before the reserve's lines join them.
    QTRY_VERIFY_WITH_TIMEOUT(!restarted.reserveComing(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(restarted.waiting(), 0, 20000);
    QCOMPARE(m_root->readFile(logC), expected);
    for (const QByteArray &request : std::as_const(lastSent))
        QCOMPARE(arrivals(request), 1);
    QCOMPARE(arrivals(target(119)), 1);
    // The older requests first, then the verdicts', in order.
    const QList<RecordedRequest> sent = m_server->requestsTo(Path);
    QVERIFY(sent.size() >= lastSent.size());
    for (qsizetype k = 0; k < lastSent.size(); ++k)
        QCOMPARE(sent.at(sent.size() - lastSent.size() + k).target, lastSent.at(k));
    QCOMPARE(m_root->readFile(u"logreserve.dat"_s), QByteArray(4096, '\0'));
    QCOMPARE(restarted.notice(), QString());
}

// A verdict whose line neither the monthly log nor the reserve can take is kept nowhere: nothing
// of it is written or sent later, while the line the reserve took arrives.
void TestLogOutbox::lineNoFileTakesIsNotKept()
{
    const QString logC = u"log/2026_12_10001.ini"_s;
    const QString log = m_root->file(logC);
    const QByteArray month = fillMonth(logC);
    m_root->writeFile(u"logausgang.txt"_s, {});
    LogOutbox outbox(file());
    outbox.setRetryInterval(200);
    // Room for one waiting line.
    outbox.useReserve(reserveFile(), 400);
    m_up->store(false);
    LogOutbox::Recorded first, second;
    {
        const FileSizeLimit full(rlim_t(month.size() + 8));
        QVERIFY(full.ok());
        first = outbox.addVerdict(log, u"EINS_12.12.2026_10:00:00_1_10001"_s, target(1));
        second = outbox.addVerdict(log, u"ZWEI_12.12.2026_10:00:05_1_10001"_s, target(2));
        QTest::qWait(300);
    }
    QVERIFY(first.recorded());
    QVERIFY(!second.recorded());
    QVERIFY(!second.written && !second.reserved && !second.waitsForLog && !second.queued);
    QVERIFY2(
        second.reserveError.startsWith(u"Reserve des Einlassprotokolls nimmt keine Zeile mehr"_s),
        qPrintable(second.reserveError));
    QCOMPARE(outbox.waitingForLocalLog(), 1);
    m_up->store(true);
    QTRY_COMPARE_WITH_TIMEOUT(outbox.waiting(), 0, 10000);
    QTRY_COMPARE(outbox.waitingForLocalLog(), 0);
    QCOMPARE(m_root->readFile(logC), month + "EINS_12.12.2026_10:00:00_1_10001\r\n");
    QCOMPARE(arrivals(target(1)), 1);
    QTest::qWait(500);
    QCOMPARE(arrivals(target(2)), 0);
    QCOMPARE(m_root->readFile(u"logreserve.dat"_s), QByteArray(400, '\0'));
}

// A first start: the reserve is made on a worker while lines go to the monthly log as ever; once
// it is there, whole, a line the full disk's log cannot take is kept in it and arrives later,
// once.
void TestLogOutbox::reserveMadeOnAWorkerKeepsLinesOnceItIsThere()
{
    const QString logC = u"log/2026_12_10001.ini"_s;
    const QString log = m_root->file(logC);
    const QByteArray month = fillMonth(logC);
    m_root->writeFile(u"logausgang.txt"_s, {});
    QVERIFY(!QFile::exists(reserveFile()));
    LogOutbox outbox(file());
    outbox.setRetryInterval(200);
    QSignalSpy changed(&outbox, &LogOutbox::waitingChanged);
    outbox.useReserveInBackground(reserveFile(), 4096);
    const LogOutbox::Recorded first =
        outbox.addVerdict(log, u"EINS_12.12.2026_10:00:00_1_10001"_s, target(1));
    QVERIFY(first.written && first.recorded());
    // Taken over on the outbox's own thread, which says so.
    QTRY_VERIFY_WITH_TIMEOUT(!outbox.reserveComing(), 10000);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(m_root->readFile(u"logreserve.dat"_s), QByteArray(4096, '\0'));
    m_up->store(false);
    LogOutbox::Recorded second;
    {
        const FileSizeLimit full(rlim_t(month.size() + 40));
        QVERIFY(full.ok());
        second = outbox.addVerdict(log, u"ZWEI_12.12.2026_10:00:05_1_10001"_s, target(2));
    }
    QVERIFY(!second.written);
    QVERIFY2(second.reserved && second.recorded(), qPrintable(second.reserveError));
    m_up->store(true);
    QTRY_COMPARE_WITH_TIMEOUT(outbox.waiting(), 0, 10000);
    QTRY_COMPARE(outbox.waitingForLocalLog(), 0);
    QCOMPARE(m_root->readFile(logC), month + "EINS_12.12.2026_10:00:00_1_10001\r\n" +
                                         "ZWEI_12.12.2026_10:00:05_1_10001\r\n");
    QCOMPARE(arrivals(target(1)), 1);
    QCOMPARE(arrivals(target(2)), 1);
    QTRY_COMPARE(m_root->readFile(u"logreserve.dat"_s), QByteArray(4096, '\0'));
}

void TestLogOutbox::linesTheLogTookBeforeTheEndAreNotWrittenAgain_data()
{
    QTest::addColumn<int>("inLog");
    QTest::addRow("none of the lines in the log") << 0;
    QTest::addRow("the first line in the log") << 1;
    QTest::addRow("two lines in the log, the third not") << 2;
    QTest::addRow("every line in the log") << 3;
}

// The station ended after the monthly log took some of the reserve's lines but before their marks
// went into the reserve; each record was kept at another size of the log. The next start writes
// each line into the log exactly once, in order, and gives the room back.
void TestLogOutbox::linesTheLogTookBeforeTheEndAreNotWrittenAgain()
{
    QFETCH(int, inLog);
    const QString logC = u"log/2026_12_10001.ini"_s;
    const QString log = m_root->file(logC);
    QByteArray written = fillMonth(logC);
    const QList<QByteArray> lines = {"EINS_12.12.2026_10:00:00_1_10001"_ba,
                                     "ZWEI_12.12.2026_10:00:05_0_10001"_ba,
                                     "DREI_12.12.2026_10:01:00_1_10001"_ba};
    const QByteArray all = written + lines.join("\r\n") + "\r\n";
    {
        platform::ReserveFile reserve(reserveFile(), 4096);
        QVERIFY(reserve.load());
        QVERIFY(reserve.restore());
        for (qsizetype n = 0; n < lines.size(); ++n) {
            qint64 offset = -1;
            QString error;
            QVERIFY2(
                reserve.put(
                    "L-"_ba,
                    {QFile::encodeName(log), QByteArray::number(written.size()), lines.at(n), {}},
                    &offset, &error),
                qPrintable(error));
            if (n < inLog)
                written += lines.at(n) + "\r\n";
        }
    }
    m_root->writeFile(logC, written);
    LogOutbox outbox(file());
    outbox.setSending(false);
    outbox.useReserve(reserveFile(), 4096);
    QCOMPARE(outbox.waitingForLocalLog(), 0);
    QCOMPARE(m_root->readFile(logC), all);
    QCOMPARE(m_root->readFile(u"logreserve.dat"_s), QByteArray(4096, '\0'));
}

void TestLogOutbox::aSecondReserveLeavesTheFirstInPlace_data()
{
    QTest::addColumn<bool>("background");
    QTest::addRow("second reserve made in place") << false;
    QTest::addRow("second reserve made on a worker") << true;
}

// A line waits in the reserve for the monthly log; a second call for a reserve changes nothing:
// the line's record stays where it is and gets its mark there once the log takes the line.
void TestLogOutbox::aSecondReserveLeavesTheFirstInPlace()
{
    QFETCH(bool, background);
    const QString logC = u"log/2026_12_10001.ini"_s;
    const QString log = m_root->file(logC);
    const QByteArray month = fillMonth(logC);
    const QString other = m_root->file(u"logreserve2.dat"_s);
    LogOutbox outbox(file());
    outbox.setSending(false);
    outbox.setRetryInterval(200);
    outbox.useReserve(reserveFile(), 4096);
    {
        const FileSizeLimit full(rlim_t(month.size() + 8));
        QVERIFY(full.ok());
        const LogOutbox::Recorded kept =
            outbox.addVerdict(log, u"EINS_12.12.2026_10:00:00_1_10001"_s, {});
        QVERIFY(!kept.written);
        QVERIFY2(kept.reserved, qPrintable(kept.reserveError));
        if (background)
            outbox.useReserveInBackground(other, 4096);
        else
            outbox.useReserve(other, 4096);
        QVERIFY(!outbox.reserveComing());
        QCOMPARE(outbox.waitingForLocalLog(), 1);
    }
    QTRY_COMPARE(outbox.waitingForLocalLog(), 0);
    QCOMPARE(m_root->readFile(logC), month + "EINS_12.12.2026_10:00:00_1_10001\r\n");
    QTRY_COMPARE(m_root->readFile(u"logreserve.dat"_s), QByteArray(4096, '\0'));
    QVERIFY(!QFile::exists(other));
}

QTEST_GUILESS_MAIN(TestLogOutbox)
#include "tst_logoutbox.moc"
