// The persistent request queue on its own, for what its two users' tests do not reach: requests
// added from other threads while the queue sends, and a request that comes while older ones
// still wait in memory.
#include "platform/RequestOutbox.h"
#include "tests/support/FileFaults.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempRoot.h"

#include <QFile>
#include <QFileDevice>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using platform::RequestOutbox;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

namespace {

const QByteArray Path = "/tarvelo/DATA/mark.cgi"_ba;

QByteArray target(const QByteArray &tag)
{
    return Path + "?" + tag;
}

// Any 2xx reply takes a request; an empty queue leaves no file.
RequestOutbox::Rules rules(bool anyThread)
{
    return {.refusal =
                [](const platform::HttpResult &reply) {
                    return reply.good() ? QString() : u"Status %1"_s.arg(reply.status);
                },
            .cannotAdd = u"nicht gespeichert: "_s,
            .removeWhenEmpty = true,
            .addFromAnyThread = anyThread};
}

} // namespace

class tst_RequestOutbox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void addsFromOtherThreadsArriveEachOnceInTheirOrder();
    void requestBehindOnesInMemoryWaitsBehindThem_data();
    void requestBehindOnesInMemoryWaitsBehindThem();
    void fileUpToDateOnceNothingWaitsForIt_data();
    void fileUpToDateOnceNothingWaitsForIt();

private:
    QString file() const { return m_root->file(u"ausgang.txt"_s); }

    std::unique_ptr<testsupport::TempRoot> m_root;
    std::unique_ptr<testsupport::LoopbackServer> m_server;
    std::shared_ptr<std::atomic_bool> m_up;
};

void tst_RequestOutbox::init()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    m_server = std::make_unique<testsupport::LoopbackServer>();
    qputenv("TARVELO_SERVER", m_server->baseUrl());
    m_up = std::make_shared<std::atomic_bool>(true);
    m_server->setHandler(Path, [up = m_up](const RecordedRequest &) {
        ScriptedReply r;
        r.status = up->load() ? 200 : 503;
        r.body = "OK"_ba;
        return r;
    });
}

void tst_RequestOutbox::cleanup()
{
    qunsetenv("TARVELO_SERVER");
    m_server.reset();
    m_root.reset();
}

// Two saves append while the window's thread sends: every request arrives once, each thread's in
// the order it added them, and the file goes when all are taken.
void tst_RequestOutbox::addsFromOtherThreadsArriveEachOnceInTheirOrder()
{
    constexpr int PerThread = 15;
    RequestOutbox outbox(file(), rules(true));
    outbox.setRetryInterval(100);
    std::atomic_int failures = 0;
    std::atomic_int done = 0;
    std::vector<std::thread> savers;
    for (const char *name : {"a", "b"}) {
        savers.emplace_back([&outbox, &failures, &done, name] {
            for (int i = 0; i < PerThread; ++i) {
                QString error;
                if (!outbox.add(target(name + QByteArray::number(i)), &error))
                    ++failures;
                // The save asks how many wait before it sends on its own.
                if (outbox.waiting() < 0)
                    ++failures;
            }
            ++done;
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(done.load(), 2, 20000);
    for (std::thread &saver : savers)
        saver.join();
    QCOMPARE(failures.load(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(outbox.waiting(), 0, 30000);

    QList<QByteArray> arrived;
    for (const RecordedRequest &r : m_server->requestsTo(Path))
        arrived.append(r.target);
    QCOMPARE(arrived.size(), 2 * PerThread);
    for (const char *name : {"a", "b"}) {
        QList<QByteArray> own;
        for (const QByteArray &t : std::as_const(arrived)) {
            if (t.startsWith(target(name)))
                own.append(t);
        }
        QList<QByteArray> expected;
        for (int i = 0; i < PerThread; ++i)
            expected.append(target(name + QByteArray::number(i)));
        QCOMPARE(own, expected);
    }
    QVERIFY(!QFile::exists(file()));
}

void tst_RequestOutbox::requestBehindOnesInMemoryWaitsBehindThem_data()
{
    QTest::addColumn<bool>("anyThread");
    QTest::newRow("added on the outbox's thread") << false;
    QTest::newRow("added from any thread") << true;
}

// The disk is full for two requests: the second waits in memory behind the first. Room returns
// and a third comes before any retry: the two go into the file ahead of it, and all three go out
// in their order.
void tst_RequestOutbox::requestBehindOnesInMemoryWaitsBehindThem()
{
    QFETCH(bool, anyThread);
    m_up->store(false);
    RequestOutbox outbox(file(), rules(anyThread));
    outbox.setRetryInterval(600000);
    QSignalSpy changed(&outbox, &RequestOutbox::waitingChanged);
    QString error;
    {
        const testsupport::FileSizeLimit full(0);
        QVERIFY(full.ok());
        QVERIFY(!outbox.add(target("eins"), &error));
        QVERIFY2(error.startsWith(u"nicht gespeichert: "_s), qPrintable(error));
        QVERIFY(!outbox.add(target("zwei"), &error));
        QVERIFY2(error.startsWith(u"nicht gespeichert: "_s), qPrintable(error));
        QCOMPARE(outbox.lines(), (QList<QByteArray>{target("eins"), target("zwei")}));
        QTRY_VERIFY(!changed.isEmpty() &&
                    changed.last().at(1).toString().startsWith(u"nicht gespeichert: "_s));
        QCOMPARE(m_root->readFile(u"ausgang.txt"_s), QByteArray());
    }
    QVERIFY(outbox.add(target("drei"), &error));
    const QList<QByteArray> inOrder{target("eins"), target("zwei"), target("drei")};
    QCOMPARE(outbox.lines(), inOrder);
    QCOMPARE(m_root->readFile(u"ausgang.txt"_s),
             target("eins") + "\r\n" + target("zwei") + "\r\n" + target("drei") + "\r\n");
    QTRY_COMPARE(changed.last().at(1).toString(), u"Status 503"_s);

    m_up->store(true);
    outbox.setRetryInterval(100);
    outbox.flush();
    QTRY_COMPARE(outbox.waiting(), 0);
    QList<QByteArray> sent;
    for (const RecordedRequest &r : m_server->requestsTo(Path)) {
        if (sent.isEmpty() || sent.last() != r.target)
            sent.append(r.target);
    }
    QCOMPARE(sent, inOrder);
    QVERIFY(!QFile::exists(file()));
}

void tst_RequestOutbox::fileUpToDateOnceNothingWaitsForIt_data()
{
    QTest::addColumn<bool>("readOnly");    // else a full disk
    QTest::addColumn<bool>("serverFirst"); // taken from memory before the file has room
    QTest::newRow("full disk, taken while it stays full") << false << true;
    QTest::newRow("full disk, written when room returns") << false << false;
    QTest::newRow("read-only file, taken while it stays so") << true << true;
    QTest::newRow("read-only file, written when it may be") << true << false;
}

// A request the file could not take leaves the file behind until the request is in it or the
// server took it; then the file holds all it must, whether the fault is over or not. Its old
// bytes stay while it cannot be written.
void tst_RequestOutbox::fileUpToDateOnceNothingWaitsForIt()
{
    QFETCH(bool, readOnly);
    QFETCH(bool, serverFirst);
    m_up->store(false);
    const QByteArray old = target("alt") + "\r\n";
    m_root->writeFile(u"ausgang.txt"_s, old);
    RequestOutbox outbox(file(), rules(false));
    outbox.setRetryInterval(100);
    QVERIFY(outbox.fileUpToDate());
    QTRY_COMPARE(m_server->requestsTo(Path).size(), 0); // nothing sent before the first flush
    QString error;
    {
        std::unique_ptr<testsupport::FileSizeLimit> full;
        std::unique_ptr<testsupport::PermissionsHold> hold;
        if (readOnly) {
            QVERIFY(QFile::setPermissions(file(), QFileDevice::ReadOwner));
            hold = std::make_unique<testsupport::PermissionsHold>();
            if (!hold->ok())
                QSKIP("the superuser's rights cannot be set aside here");
        } else {
            full = std::make_unique<testsupport::FileSizeLimit>(old.size());
            QVERIFY(full->ok());
        }
        QVERIFY(!outbox.add(target("neu"), &error));
        QVERIFY2(error.startsWith(u"nicht gespeichert: "_s), qPrintable(error));
        QVERIFY(!outbox.fileUpToDate());
        QCOMPARE(m_root->readFile(u"ausgang.txt"_s), old);
        if (serverFirst) {
            // Both go out from where they wait, and the emptied file goes (which needs no room):
            // nothing waits for the file while the fault lasts.
            m_up->store(true);
            QTRY_COMPARE(outbox.waiting(), 0);
            QTRY_VERIFY(!QFile::exists(file()));
            QVERIFY(outbox.fileUpToDate());
        } else {
            QTest::qWait(300); // retries that find no room
            QVERIFY(!outbox.fileUpToDate());
        }
    }
    QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!serverFirst) {
        // Room again: the request goes into the file behind the old one.
        QTRY_COMPARE(m_root->readFile(u"ausgang.txt"_s), old + target("neu") + "\r\n");
        QVERIFY(outbox.fileUpToDate());
        m_up->store(true);
    }
    QTRY_COMPARE(outbox.waiting(), 0);
    QTRY_VERIFY(outbox.fileUpToDate());
    QTRY_VERIFY(!QFile::exists(file()));
}

QTEST_GUILESS_MAIN(tst_RequestOutbox)
#include "tst_requestoutbox.moc"
