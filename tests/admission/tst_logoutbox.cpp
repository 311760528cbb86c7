#include "admission/LogOutbox.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempRoot.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;
using admission::LogOutbox;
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

private:
    QString file() const { return m_root->file(u"logausgang.txt"_s); }
    void serve(bool up);

    std::unique_ptr<testsupport::TempRoot> m_root;
    std::unique_ptr<LoopbackServer> m_server;
    std::shared_ptr<std::atomic_bool> m_up = std::make_shared<std::atomic_bool>(true);
};

void TestLogOutbox::init()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    m_server = std::make_unique<LoopbackServer>();
    qputenv("TARVELO_SERVER", m_server->baseUrl());
    m_up->store(true);
    auto up = m_up;
    m_server->setHandler(Path, [up](const RecordedRequest &) {
        ScriptedReply r;
        r.body = "OK"_ba;
        if (!up->load())
            r.drop = true;
        return r;
    });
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

QTEST_GUILESS_MAIN(TestLogOutbox)
#include "tst_logoutbox.moc"
