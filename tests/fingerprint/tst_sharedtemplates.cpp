#include "fingerprint/FingerTemplate.h"
#include "fingerprint/SharedTemplateFile.h"
#include "fingerprint/UFLibrary.h"
#include "platform/Clock.h"
#include "platform/DurableFile.h"
#include "tests/support/FileFaults.h"
#include "tests/support/Heartbeat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

const QString Name = u"FP10001.mdb"_s;

// A template the library takes; its minutiae follow from `seed`.
QByteArray templateFor(int seed)
{
    fingerprint::Decoded d;
    d.width = 256;
    d.height = 320;
    d.quality = 80;
    for (int i = 0; i < 20; ++i)
        d.minutiae.push_back({20 + (seed * 37 + i * 11) % 200, 20 + (seed * 53 + i * 29) % 280,
                              (seed + i * 13) % 256});
    return fingerprint::encodeTemplate(d);
}

fingerprint::TemplateRecord recordFor(const QString &user, int seed)
{
    return {user, 0, templateFor(seed), u"10001"_s};
}

// The user ids of a template file, in serial order.
QStringList usersIn(const QString &file)
{
    qint32 db = 0, count = 0;
    if (fingerprint::openTemplateDatabase(file, &db) != UF_OK)
        return {u"<not readable>"_s};
    UFD_GetDataNumber(db, &count);
    QStringList users;
    for (qint32 i = 0; i < count; ++i) {
        QString user;
        qint32 serial = 0, finger = 0, size1 = 0, size2 = 0;
        uchar t1[UF_MAX_TEMPLATE_SIZE], t2[UF_MAX_TEMPLATE_SIZE];
        UFD_GetDataByIndex_B(db, i, &serial, &user, &finger, t1, &size1, t2, &size2, nullptr);
        users.append(user);
    }
    UFD_Close(db);
    return users;
}

qint32 serialOf(const QString &file, const QString &user)
{
    qint32 db = 0, count = 0, found = -1;
    if (fingerprint::openTemplateDatabase(file, &db) != UF_OK)
        return -1;
    UFD_GetDataNumber(db, &count);
    for (qint32 i = 0; i < count; ++i) {
        QString id;
        qint32 serial = 0, finger = 0, size1 = 0, size2 = 0;
        uchar t1[UF_MAX_TEMPLATE_SIZE], t2[UF_MAX_TEMPLATE_SIZE];
        UFD_GetDataByIndex_B(db, i, &serial, &id, &finger, t1, &size1, t2, &size2, nullptr);
        if (id == user)
            found = serial;
    }
    UFD_Close(db);
    return found;
}

QByteArray bytesOf(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// One station: its own data folder with the local copies and the list of waiting deletions.
struct Station {
    QString local;
    std::unique_ptr<fingerprint::SharedTemplateFiles> files;

    Station(const QString &root, const QString &name, const QString &shared)
        : local(root + u'/' + name)
    {
        QDir().mkpath(local);
        start(shared);
    }
    // A start of the program: the pending list is read again from the data folder.
    void start(const QString &shared)
    {
        files = std::make_unique<fingerprint::SharedTemplateFiles>(local + u"/fploeschungen.txt"_s);
        files->setFolders(shared, local);
        files->refresh({Name});
    }
    QString copy() const { return local + u'/' + Name; }
};

} // namespace

// Two stations of one branch share one fingerprint folder, each with a local copy of the
// template file, as two counters of a hall do.
class TestSharedTemplates : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_shared;
    QString sharedFile() const { return m_shared + u'/' + Name; }
    // A lock file left behind by a station that stopped in the middle, two minutes ago.
    void leaveStaleLock() const
    {
        QFile lock(sharedFile() + u".lock"_s);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("KASSE2 4711\r\n");
        lock.close(); // written before its time is set back
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-120),
                                 QFileDevice::FileModificationTime));
        lock.close();
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_shared = m_dir->filePath(u"shared"_s);
        QDir().mkpath(m_shared);
        QString error;
        QVERIFY2(fingerprint::createTemplateDatabase(sharedFile(), &error), qPrintable(error));
    }

    void bothOrdersKeepBothRecords_data()
    {
        QTest::addColumn<bool>("firstStationFirst");
        QTest::newRow("first station enrols first") << true;
        QTest::newRow("second station enrols first") << false;
    }

    void bothOrdersKeepBothRecords()
    {
        QFETCH(bool, firstStationFirst);
        // Both stations took their copies at start, before either enrolled anyone.
        Station a(m_dir->path(), u"a"_s, m_shared), b(m_dir->path(), u"b"_s, m_shared);
        Station &first = firstStationFirst ? a : b;
        Station &second = firstStationFirst ? b : a;
        QVERIFY(first.files->add(Name, recordFor(u"GUEST-ONE"_s, 1)).ok());
        QVERIFY(second.files->add(Name, recordFor(u"GUEST-TWO"_s, 2)).ok());
        const QStringList both{u"GUEST-ONE"_s, u"GUEST-TWO"_s};
        QCOMPARE(usersIn(sharedFile()), both);
        // The station that changed last holds both at once, the other after its next look.
        QCOMPARE(usersIn(second.copy()), both);
        QCOMPARE(usersIn(first.copy()), QStringList{u"GUEST-ONE"_s});
        QVERIFY(first.files->refresh({Name}));
        QCOMPARE(usersIn(first.copy()), both);
        QVERIFY(!QFile::exists(sharedFile() + u".lock"_s));
    }

    void interleavedStationsLoseNothing()
    {
        Station a(m_dir->path(), u"a"_s, m_shared), b(m_dir->path(), u"b"_s, m_shared);
        constexpr int Each = 6;
        std::atomic<int> failed = 0;
        auto enrol = [&](Station &station, const QString &prefix) {
            for (int i = 0; i < Each; ++i)
                if (!station.files->add(Name, recordFor(prefix + QString::number(i), i)).ok())
                    ++failed;
        };
        std::thread other([&] { enrol(b, u"B"_s); });
        enrol(a, u"A"_s);
        other.join();
        QCOMPARE(failed.load(), 0);
        QStringList users = usersIn(sharedFile());
        users.sort();
        QStringList expected;
        for (const QString &prefix : {u"A"_s, u"B"_s})
            for (int i = 0; i < Each; ++i)
                expected.append(prefix + QString::number(i));
        QCOMPARE(users, expected);
    }

    void lockOfAnotherStation()
    {
        Station a(m_dir->path(), u"a"_s, m_shared);
        const QByteArray before = bytesOf(sharedFile());
        QFile lock(sharedFile() + u".lock"_s);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("KASSE2 4711\r\n");
        lock.close();

        // Held beyond the wait: nothing changes and the staff are told.
        a.files->setLockWait(200);
        const fingerprint::ShareResult held = a.files->add(Name, recordFor(u"GUEST"_s, 1));
        QCOMPARE(held.outcome, fingerprint::ShareOutcome::LockHeld);
        QVERIFY(held.error.contains(u"anderen Station"_s));
        QCOMPARE(bytesOf(sharedFile()), before);
        QVERIFY(QFile::exists(lock.fileName())); // another's lock is not taken away

        // Given back during the wait: the change goes through.
        a.files->setLockWait(5000);
        std::thread release([&] {
            QThread::msleep(300);
            QFile::remove(lock.fileName());
        });
        const fingerprint::ShareResult later = a.files->add(Name, recordFor(u"GUEST"_s, 1));
        release.join();
        QVERIFY(later.ok());
        QCOMPARE(usersIn(sharedFile()), QStringList{u"GUEST"_s});

        // Left behind by a station that stopped in the middle: broken after a minute.
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-120),
                                 QFileDevice::FileModificationTime));
        lock.close();
        a.files->setLockWait(200);
        QVERIFY(a.files->add(Name, recordFor(u"GUEST2"_s, 2)).ok());
        QCOMPARE(usersIn(sharedFile()).size(), 2);
    }

    void deletionWaitsUntilItArrives()
    {
        Station a(m_dir->path(), u"a"_s, m_shared), b(m_dir->path(), u"b"_s, m_shared);
        QVERIFY(a.files->add(Name, recordFor(u"BANNED"_s, 1)).ok());
        QVERIFY(a.files->add(Name, recordFor(u"KEPT"_s, 2)).ok());
        QVERIFY(b.files->refresh({Name}));
        const qint32 serial = serialOf(a.copy(), u"BANNED"_s);
        QVERIFY(serial > 0);

        // The other station holds the shared file while this one deletes.
        const QString lockFile = sharedFile() + u".lock"_s;
        QFile(lockFile).open(QIODevice::WriteOnly);
        a.files->setLockWait(100);
        QSignalSpy waiting(a.files.get(), &fingerprint::SharedTemplateFiles::pendingChanged);
        const fingerprint::ShareResult removed = a.files->remove(Name, serial, u"BANNED"_s);
        QVERIFY(!removed.ok());
        QCOMPARE(removed.status, UF_OK);
        QCOMPARE(a.files->pending(), 1);
        QVERIFY(a.files->isPending(Name, serial));
        QTRY_VERIFY(!waiting.isEmpty());
        QCOMPARE(waiting.last().at(0).toInt(), 1);
        QVERIFY(fingerprint::pendingRemovalsMessage(1, removed.error).startsWith(u"1 Finger"_s));
        // This station has forgotten the finger already; the shared file still has it.
        QCOMPARE(usersIn(a.copy()), QStringList{u"KEPT"_s});
        QVERIFY(usersIn(sharedFile()).contains(u"BANNED"_s));

        // The other station enrols meanwhile; taking its change along does not bring the
        // deleted finger back, nor does a new start of the program.
        QFile::remove(lockFile);
        QVERIFY(b.files->add(Name, recordFor(u"NEW"_s, 3)).ok());
        QFile(lockFile).open(QIODevice::WriteOnly);
        QVERIFY(a.files->refresh({Name}));
        QCOMPARE(usersIn(a.copy()), (QStringList{u"KEPT"_s, u"NEW"_s}));
        a.start(m_shared);
        QCOMPARE(a.files->pending(), 1);
        QCOMPARE(usersIn(a.copy()), (QStringList{u"KEPT"_s, u"NEW"_s}));
        a.files->retryPending();
        QCOMPARE(a.files->pending(), 1); // still held

        // Given back: the retry brings the deletion to the shared file and every station.
        QFile::remove(lockFile);
        a.files->setRetryInterval(50);
        a.files->retryPending();
        QCOMPARE(a.files->pending(), 0);
        QCOMPARE(usersIn(sharedFile()), (QStringList{u"KEPT"_s, u"NEW"_s}));
        QVERIFY(b.files->refresh({Name}));
        QCOMPARE(usersIn(b.copy()), (QStringList{u"KEPT"_s, u"NEW"_s}));
    }

    void retryByTimerAfterTheLockIsGiven()
    {
        Station a(m_dir->path(), u"a"_s, m_shared);
        QVERIFY(a.files->add(Name, recordFor(u"GONE"_s, 1)).ok());
        const QString lockFile = sharedFile() + u".lock"_s;
        QFile(lockFile).open(QIODevice::WriteOnly);
        a.files->setLockWait(0);
        a.files->setRetryInterval(100);
        QVERIFY(!a.files->remove(Name, serialOf(a.copy(), u"GONE"_s), u"GONE"_s).ok());
        QFile::remove(lockFile);
        // No one asks: the station tries again by itself.
        QTRY_COMPARE(a.files->pending(), 0);
        QCOMPARE(usersIn(sharedFile()), QStringList());
    }

    void sharedFileMissing()
    {
        Station a(m_dir->path(), u"a"_s, m_shared);
        QFile::remove(sharedFile());
        const fingerprint::ShareResult result = a.files->add(Name, recordFor(u"GUEST"_s, 1));
        QCOMPARE(result.outcome, fingerprint::ShareOutcome::Failed);
        QVERIFY(result.error.contains(Name));
        QVERIFY(!QFile::exists(sharedFile()));
        QVERIFY(!QFile::exists(sharedFile() + u".lock"_s));
    }

    void fullDiskKeepsTheSharedFile()
    {
        Station a(m_dir->path(), u"a"_s, m_shared);
        QVERIFY(a.files->add(Name, recordFor(u"FIRST"_s, 1)).ok());
        const QByteArray before = bytesOf(sharedFile());
        // No file may grow beyond what the shared file has now.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit full = old;
        full.rlim_cur = rlim_t(before.size());
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
        fingerprint::ShareResult result;
        QByteArray last;
        for (int i = 0; i < 40; ++i) {
            last = bytesOf(sharedFile());
            result = a.files->add(Name, recordFor(u"MORE%1"_s.arg(i), i + 2));
            if (!result.ok())
                break; // records fit into the file's free room until it has to grow
        }
        setrlimit(RLIMIT_FSIZE, &old);
        // The file could not take the record: said so, and the last good file stands.
        QVERIFY(!result.ok());
        QVERIFY2(
            result.outcome == fingerprint::ShareOutcome::Refused ||
                (result.outcome == fingerprint::ShareOutcome::Failed && !result.error.isEmpty()),
            qPrintable(result.error));
        QCOMPARE(bytesOf(sharedFile()), last);
        QVERIFY(usersIn(sharedFile()).startsWith(u"FIRST"_s));
        QVERIFY(!QFile::exists(sharedFile() + u".lock"_s));
        QVERIFY(!QFile::exists(a.copy() + u".neu"_s));
    }

    void lockThatCannotBeMadeEndsTheWait_data()
    {
        QTest::addColumn<bool>("folderGone");
        QTest::newRow("shared folder renamed away") << true;
        QTest::newRow("shared folder read-only") << false;
    }

    // The lock file cannot be made for another reason than another station's lock: the wait
    // ends at once with the system's reason, for an enrolment and for a deletion, which waits.
    void lockThatCannotBeMadeEndsTheWait()
    {
        QFETCH(bool, folderGone);
        Station a(m_dir->path(), u"a"_s, m_shared);
        QVERIFY(a.files->add(Name, recordFor(u"GONE"_s, 1)).ok());
        const qint32 serial = serialOf(a.copy(), u"GONE"_s);
        const QString away = m_dir->filePath(u"away"_s);
        std::unique_ptr<testsupport::PermissionsHold> hold;
        if (folderGone) {
            QVERIFY(QDir().rename(m_shared, away));
        } else {
            QVERIFY(::chmod(QFile::encodeName(m_shared).constData(), 0555) == 0);
            hold = std::make_unique<testsupport::PermissionsHold>();
            if (!hold->ok())
                QSKIP("the superuser's rights cannot be set aside here");
        }
        const QString reason = platform::systemErrorText(folderGone ? ENOENT : EACCES);
        // A wait far beyond any test's patience: only a failure that ends it can pass.
        a.files->setLockWait(600000);
        QElapsedTimer took;
        took.start();
        const fingerprint::ShareResult enrolled = a.files->add(Name, recordFor(u"NEW"_s, 2));
        QCOMPARE(enrolled.outcome, fingerprint::ShareOutcome::Failed);
        QVERIFY2(enrolled.error.contains(u".lock"_s) && enrolled.error.contains(reason),
                 qPrintable(enrolled.error));
        const fingerprint::ShareResult removed = a.files->remove(Name, serial, u"GONE"_s);
        QVERIFY(took.elapsed() < 60000);
        QCOMPARE(removed.outcome, fingerprint::ShareOutcome::Failed);
        QCOMPARE(removed.status, UF_OK); // gone from this station
        QVERIFY2(removed.error.contains(reason), qPrintable(removed.error));
        QCOMPARE(a.files->pending(), 1);
        QVERIFY(fingerprint::pendingRemovalsMessage(1, removed.error).contains(reason));
        hold.reset();
        if (folderGone)
            QVERIFY(QDir().rename(away, m_shared));
        else
            ::chmod(QFile::encodeName(m_shared).constData(), 0755);
        QCOMPARE(usersIn(sharedFile()), QStringList{u"GONE"_s});
        a.files->retryPending();
        QCOMPARE(a.files->pending(), 0);
        QCOMPARE(usersIn(sharedFile()), QStringList());
    }

    // The timer's tries run beside the window's thread: while the folder is away the thread
    // keeps answering, and the deletion arrives once the folder is back.
    void retryTimerLeavesTheThreadFree()
    {
        Station a(m_dir->path(), u"a"_s, m_shared);
        QVERIFY(a.files->add(Name, recordFor(u"GONE"_s, 1)).ok());
        const QString away = m_dir->filePath(u"away"_s);
        QVERIFY(QDir().rename(m_shared, away));
        a.files->setLockWait(0);
        a.files->setRetryInterval(30);
        QSignalSpy waiting(a.files.get(), &fingerprint::SharedTemplateFiles::pendingChanged);
        QVERIFY(!a.files->remove(Name, serialOf(a.copy(), u"GONE"_s), u"GONE"_s).ok());
        testsupport::Heartbeat heartbeat;
        QTRY_VERIFY(waiting.size() >= 5); // the timer's tries, each reported
        QCOMPARE(waiting.last().at(0).toInt(), 1);
        QVERIFY2(waiting.last().at(1).toString().contains(platform::systemErrorText(ENOENT)),
                 qPrintable(waiting.last().at(1).toString()));
        QVERIFY(heartbeat.ticks() > 0);
        QVERIFY2(heartbeat.takeLongestGap() < 1000, "the thread stood still");
        QVERIFY(QDir().rename(away, m_shared));
        QTRY_COMPARE(a.files->pending(), 0);
        QCOMPARE(usersIn(sharedFile()), QStringList());
    }

    // Two stations find the same stale lock at once: only one may break it and hold the file at
    // a time, so both enrolments end in the shared file, round after round.
    void twoStationsBreakOneStaleLock()
    {
        Station a(m_dir->path(), u"a"_s, m_shared), b(m_dir->path(), u"b"_s, m_shared);
        a.files->setLockWait(10000);
        b.files->setLockWait(10000);
        QStringList expected;
        for (int round = 0; round < 15; ++round) {
            leaveStaleLock();
            if (QTest::currentTestFailed())
                return;
            std::atomic_int ready = 0;
            fingerprint::ShareResult fromB;
            std::thread other([&] {
                ++ready;
                while (ready.load() < 2) {
                }
                fromB = b.files->add(Name, recordFor(u"B%1"_s.arg(round), round + 100));
            });
            ++ready;
            while (ready.load() < 2) {
            }
            const fingerprint::ShareResult fromA =
                a.files->add(Name, recordFor(u"A%1"_s.arg(round), round));
            other.join();
            QVERIFY2(fromA.ok(), qPrintable(fromA.error));
            QVERIFY2(fromB.ok(), qPrintable(fromB.error));
            expected << u"A%1"_s.arg(round) << u"B%1"_s.arg(round);
            QStringList users = usersIn(sharedFile());
            users.sort();
            QStringList sorted = expected;
            sorted.sort();
            QCOMPARE(users, sorted);
            QVERIFY(!QFile::exists(sharedFile() + u".lock"_s));
        }
        // Nothing is left beside the file.
        QCOMPARE(QDir(m_shared).entryList(QDir::Files), QStringList{Name});
    }

    // A lock's age is read against the station's clock.
    void staleLockByTheStationsClock()
    {
        Station a(m_dir->path(), u"a"_s, m_shared);
        QFile lock(sharedFile() + u".lock"_s);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();
        a.files->setLockWait(200);
        {
            // Just made, by the clock of the station: held.
            const platform::ScopedTestClock clock(QDateTime::currentDateTime());
            QCOMPARE(a.files->add(Name, recordFor(u"EARLY"_s, 1)).outcome,
                     fingerprint::ShareOutcome::LockHeld);
        }
        {
            const platform::ScopedTestClock clock(QDateTime::currentDateTime().addSecs(120));
            QVERIFY(a.files->add(Name, recordFor(u"LATER"_s, 2)).ok());
        }
        QCOMPARE(usersIn(sharedFile()), QStringList{u"LATER"_s});
    }

    // A deletion noted for one shared folder never reaches another folder's file of the same
    // name (a start whose fingerprint folder was missing uses the data folder instead): the
    // serial there belongs to another guest. Its own folder back, the next retry brings it there
    // and to every station on that folder, without a new start.
    void waitingDeletionKeepsToItsFolder()
    {
        Station a(m_dir->path(), u"a"_s, m_shared);
        QVERIFY(a.files->add(Name, recordFor(u"BANNED"_s, 1)).ok());
        const qint32 serial = serialOf(a.copy(), u"BANNED"_s);
        const QString lockFile = sharedFile() + u".lock"_s;
        QFile(lockFile).open(QIODevice::WriteOnly);
        a.files->setLockWait(0);
        QVERIFY(!a.files->remove(Name, serial, u"BANNED"_s).ok());
        QFile::remove(lockFile);

        // The other folder's file has a guest of its own under the same serial.
        const QString other = m_dir->filePath(u"other"_s);
        QVERIFY(QDir().mkpath(other));
        QString error;
        QVERIFY2(fingerprint::createTemplateDatabase(other + u'/' + Name, &error),
                 qPrintable(error));
        {
            fingerprint::SharedTemplateFiles filler(m_dir->filePath(u"filler.txt"_s));
            filler.setFolders(other, m_dir->filePath(u"fillerlocal"_s));
            QDir().mkpath(m_dir->filePath(u"fillerlocal"_s));
            QVERIFY(filler.add(Name, recordFor(u"INNOCENT"_s, 7)).ok());
        }
        QCOMPARE(serialOf(other + u'/' + Name, u"INNOCENT"_s), serial);
        // The second counter works on the shared folder and knows the guest's finger.
        Station b(m_dir->path(), u"b"_s, m_shared);
        QVERIFY(usersIn(b.copy()).contains(u"BANNED"_s));
        const QString away = m_dir->filePath(u"away"_s);
        QVERIFY(QDir().rename(m_shared, away));
        a.start(other);
        a.files->retryPending();
        QCOMPARE(usersIn(other + u'/' + Name), QStringList{u"INNOCENT"_s});
        QCOMPARE(usersIn(a.copy()), QStringList{u"INNOCENT"_s});
        QCOMPARE(a.files->pending(), 1);
        QVERIFY(!a.files->isPending(Name, serial));

        // Its own folder back: the timer's next try brings the deletion there, to that folder's
        // file only, and the other counter loses the finger at its next look.
        QVERIFY(QDir().rename(away, m_shared));
        QSignalSpy waiting(a.files.get(), &fingerprint::SharedTemplateFiles::pendingChanged);
        a.files->setRetryInterval(50);
        QTRY_COMPARE(a.files->pending(), 0);
        QTRY_VERIFY(!waiting.isEmpty() && waiting.last().at(0).toInt() == 0);
        QCOMPARE(usersIn(sharedFile()), QStringList());
        QCOMPARE(usersIn(other + u'/' + Name), QStringList{u"INNOCENT"_s});
        QCOMPARE(usersIn(a.copy()), QStringList{u"INNOCENT"_s});
        QVERIFY(b.files->refresh({Name}));
        QCOMPARE(usersIn(b.copy()), QStringList());
        QVERIFY(!QFile::exists(sharedFile() + u".lock"_s));
    }

    void recordRefusedByTheLibrary()
    {
        Station a(m_dir->path(), u"a"_s, m_shared);
        const QByteArray before = bytesOf(sharedFile());
        const fingerprint::ShareResult result =
            a.files->add(Name, {u"GUEST"_s, 0, "not a template"_ba, u"10001"_s});
        QCOMPARE(result.outcome, fingerprint::ShareOutcome::Refused);
        QCOMPARE(result.status, UF_ERR_INVALID_TEMPLATE);
        QCOMPARE(bytesOf(sharedFile()), before);
    }
};

QTEST_GUILESS_MAIN(TestSharedTemplates)
#include "tst_sharedtemplates.moc"
