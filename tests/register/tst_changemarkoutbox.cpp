// The outbox of change marks against a loopback central server and the data folder's disk
// faults: a full disk and a read-only file keep the old bytes, no mark is lost, and a mark the
// server took is not sent again while the file cannot drop it.
#include "register/ChangeMarkOutbox.h"
#include "tests/support/FileFaults.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempRoot.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;
using guestregister::ChangeMarkOutbox;
using testsupport::RecordedRequest;
using testsupport::ScriptedReply;

namespace {

const QByteArray MarkPath = "/tarvelo/DATA/timestampF.cgi"_ba;
const QByteArray First = "/tarvelo/DATA/timestampF.cgi?TV3-1001---10001---13.12.2026%2010:00:00"_ba;
const QByteArray Second =
    "/tarvelo/DATA/timestampF.cgi?TV3-1001---10001---13.12.2026%2010:05:00"_ba;

// The server's side: it confirms marks while `up`, else answers 503.
struct MarkServer {
    std::mutex mutex;
    std::atomic_bool up = false;
    QList<QByteArray> confirmed;

    QList<QByteArray> taken()
    {
        const std::lock_guard lock(mutex);
        return confirmed;
    }
};

// Whether any report of the outbox gave a reason starting with `prefix`.
bool reported(const QSignalSpy &changes, const QString &prefix)
{
    for (const QList<QVariant> &change : changes) {
        if (change.at(1).toString().startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

class tst_ChangeMarkOutbox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void marksWaitAcrossARestartAndArriveInOrder();
    void fullDiskKeepsTheFileAndTheMark();
    void readOnlyFileKeepsItsBytesAndTheMark();
    void takenMarkIsNotSentAgainWhileTheFileCannotDropIt();

private:
    QString file() const { return m_root->file(u"aenderungsmarken.txt"_s); }
    QByteArray fileBytes() const { return m_root->readFile(u"aenderungsmarken.txt"_s); }

    std::unique_ptr<testsupport::TempRoot> m_root;
    std::unique_ptr<testsupport::LoopbackServer> m_server;
    std::shared_ptr<MarkServer> m_marks;
};

void tst_ChangeMarkOutbox::init()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    m_server = std::make_unique<testsupport::LoopbackServer>();
    qputenv("TARVELO_SERVER", m_server->baseUrl());
    m_marks = std::make_shared<MarkServer>();
    m_server->setHandler(MarkPath, [marks = m_marks](const RecordedRequest &request) {
        ScriptedReply r;
        if (!marks->up) {
            r.status = 503;
            r.body = "Service Unavailable"_ba;
            return r;
        }
        const std::lock_guard lock(marks->mutex);
        marks->confirmed.append(request.target);
        r.body = "OK"_ba;
        return r;
    });
}

void tst_ChangeMarkOutbox::cleanup()
{
    qunsetenv("TARVELO_SERVER");
    m_server.reset();
    m_root.reset();
}

void tst_ChangeMarkOutbox::marksWaitAcrossARestartAndArriveInOrder()
{
    {
        ChangeMarkOutbox outbox(file());
        outbox.setRetryInterval(100);
        QSignalSpy changes(&outbox, &ChangeMarkOutbox::waitingChanged);
        QString error;
        QVERIFY(outbox.add(First, &error));
        QVERIFY(outbox.add(Second, &error));
        QTRY_VERIFY(m_server->requestsTo(MarkPath).size() >= 3);
        QCOMPARE(outbox.waiting(), 2);
        QCOMPARE(changes.last().at(1).toString(), u"Server antwortet mit Status 503"_s);
        // Only the oldest is tried while it is refused.
        for (const RecordedRequest &tried : m_server->requestsTo(MarkPath))
            QCOMPARE(tried.target, First);
    }
    QCOMPARE(fileBytes(), First + "\r\n" + Second + "\r\n");

    m_marks->up = true;
    ChangeMarkOutbox restarted(file());
    restarted.flush();
    QTRY_COMPARE(m_marks->taken(), (QList<QByteArray>{First, Second}));
    QTRY_COMPARE(restarted.waiting(), 0);
    QVERIFY(!QFile::exists(file()));
}

void tst_ChangeMarkOutbox::fullDiskKeepsTheFileAndTheMark()
{
    ChangeMarkOutbox outbox(file());
    outbox.setRetryInterval(100);
    QString error;
    QVERIFY(outbox.add(First, &error));
    const QByteArray before = fileBytes();
    QSignalSpy changes(&outbox, &ChangeMarkOutbox::waitingChanged);
    {
        const testsupport::FileSizeLimit full(before.size());
        QVERIFY(full.ok());
        QVERIFY(!outbox.add(Second, &error));
        QVERIFY2(error.startsWith(u"Änderungsmarke kann nicht gespeichert werden: "_s),
                 qPrintable(error));
        QCOMPARE(fileBytes(), before);
        QCOMPARE(outbox.waiting(), 2);
        QTRY_VERIFY(reported(changes, u"Änderungsmarke kann nicht gespeichert werden"_s));
        // The server comes back while the disk is still full: both arrive, each once.
        m_marks->up = true;
        QTRY_COMPARE(m_marks->taken(), (QList<QByteArray>{First, Second}));
        QTRY_COMPARE(outbox.waiting(), 0);
    }
    QTest::qWait(500); // several retry intervals
    QCOMPARE(m_marks->taken().size(), 2);
}

void tst_ChangeMarkOutbox::readOnlyFileKeepsItsBytesAndTheMark()
{
    ChangeMarkOutbox outbox(file());
    outbox.setRetryInterval(100);
    QString error;
    QVERIFY(outbox.add(First, &error));
    const QByteArray before = fileBytes();
    QVERIFY(QFile::setPermissions(file(), QFile::ReadOwner));
    {
        const testsupport::PermissionsHold hold;
        if (!hold.ok())
            QSKIP("the superuser's rights cannot be set aside here");
        QVERIFY(!outbox.add(Second, &error));
        QVERIFY2(error.startsWith(u"Änderungsmarke kann nicht gespeichert werden: "_s),
                 qPrintable(error));
        QCOMPARE(fileBytes(), before);
    }
    QCOMPARE(outbox.waiting(), 2);
    m_marks->up = true;
    QTRY_COMPARE(m_marks->taken(), (QList<QByteArray>{First, Second}));
    QTRY_COMPARE(outbox.waiting(), 0);
}

// The server took the first mark, but the disk is full so the file keeps it: the second mark
// goes next, the first is not sent again, and the file drops it once it can be rewritten.
void tst_ChangeMarkOutbox::takenMarkIsNotSentAgainWhileTheFileCannotDropIt()
{
    QString error;
    {
        ChangeMarkOutbox outbox(file());
        QVERIFY(outbox.add(First, &error));
        QVERIFY(outbox.add(Second, &error));
        QTRY_VERIFY(!m_server->requestsTo(MarkPath).isEmpty());
    }
    m_marks->up = true;
    {
        ChangeMarkOutbox outbox(file());
        outbox.setRetryInterval(100);
        QSignalSpy changes(&outbox, &ChangeMarkOutbox::waitingChanged);
        const testsupport::FileSizeLimit full(0);
        QVERIFY(full.ok());
        outbox.flush();
        QTRY_COMPARE(m_marks->taken(), (QList<QByteArray>{First, Second}));
        QTRY_COMPARE(outbox.waiting(), 0);
        // The file could not be rewritten without the first; once both were taken it could
        // simply go (a removal needs no room).
        QVERIFY(reported(changes, u"Änderungsmarken-Datei kann nicht geschrieben werden"_s));
        QVERIFY(!QFile::exists(file()));
        QTest::qWait(500);
        QCOMPARE(m_marks->taken().size(), 2);
    }
    ChangeMarkOutbox restarted(file());
    restarted.flush();
    QCOMPARE(restarted.waiting(), 0);
    QTest::qWait(200);
    QCOMPARE(m_marks->taken().size(), 2);
}

QTEST_GUILESS_MAIN(tst_ChangeMarkOutbox)
#include "tst_changemarkoutbox.moc"
