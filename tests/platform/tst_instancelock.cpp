/*
 * Tests the single-instance lock. A held lock shuts out a second holder of the same name and goes
 * away with its owner. The lock file's age does not break it, and a file naming an ended process
 * is taken over. init gives each test a fresh temporary root, and cleanup puts XDG_RUNTIME_DIR
 * back, because lockFolder changes that variable per row. lockFolder checks where the lock file
 * lands: in the runtime folder only when it exists and is closed to group and others, otherwise in
 * the data path.
 */
#include "platform/InstanceLock.h"

#include "platform/WinPath.h"
#include "tests/support/TempRoot.h"

#include <QDir>
#include <QFileInfo>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTest>
#include <QUuid>

#include <memory>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

class tst_InstanceLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void secondLockFailsWhileFirstHeld();
    void releasedAfterDestruction();
    void oldLockOfALiveProcessHolds();
    void lockOfADeadProcessIsTakenOver();
    void lockFolder_data();
    void lockFolder();

private:
    std::unique_ptr<testsupport::TempRoot> m_root;
    // XDG_RUNTIME_DIR as found before the test; a null array means it was unset, and cleanup then
    // unsets it instead of writing an empty value.
    QByteArray m_runtime;

    static QString uniqueName()
    {
        // A fresh UUID per call keeps lock names apart between tests and between runs, so a lock
        // held elsewhere cannot make tryLock fail here.
        return u"tarvelo-test-"_s + QUuid::createUuid().toString(QUuid::Id128);
    }
};

void tst_InstanceLock::init()
{
    m_root = std::make_unique<testsupport::TempRoot>();
    m_runtime = qgetenv("XDG_RUNTIME_DIR");
}

void tst_InstanceLock::cleanup()
{
    if (m_runtime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", m_runtime);
    m_root.reset();
}

void tst_InstanceLock::lockFolder_data()
{
    QTest::addColumn<QString>("runtime"); // a folder below the temp root, or none
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("usesRuntime");
    QTest::newRow("own closed runtime folder") << u"run"_s << 0700 << true;
    // Modes 0777 and 0750 differ from 0700 only in group or other bits, and both rows expect the
    // fallback folder.
    QTest::newRow("runtime folder open to others") << u"run"_s << 0777 << false;
    QTest::newRow("runtime folder readable by the group") << u"run"_s << 0750 << false;
    // The folder is named but never created, because a negative mode skips the mkpath below.
    QTest::newRow("runtime folder missing") << u"gone"_s << -1 << false;
    QTest::newRow("no runtime folder") << QString() << -1 << false;
}

void tst_InstanceLock::lockFolder()
{
    QFETCH(QString, runtime);
    QFETCH(int, permissions);
    QFETCH(bool, usesRuntime);
    const QString folder = m_root->root() + u"/"_s + runtime;
    // An empty row name means the variable is removed; folder is then unused because usesRuntime
    // is false.
    if (runtime.isEmpty()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        if (permissions >= 0) {
            QVERIFY(QDir().mkpath(folder));
            // mkpath's mode depends on the umask, so the mode is set explicitly to give each row
            // exactly its bits.
            QVERIFY(::chmod(QFile::encodeName(folder).constData(),
                            static_cast<mode_t>(permissions)) == 0);
        }
    }
    platform::InstanceLock lock(platform::stationInstanceName());
    QVERIFY(lock.tryLock());
    const QString expected = usesRuntime ? QFileInfo(folder).absoluteFilePath()
                                         : QDir(platform::dataPath()).absolutePath();
    QCOMPARE(QFileInfo(lock.fileName()).absolutePath(), expected);
    // Whatever the row, the lock file must not land in the shared temporary folder.
    QVERIFY(!lock.fileName().startsWith(QDir::tempPath() + u"/tarvelo"_s));
}

void tst_InstanceLock::secondLockFailsWhileFirstHeld()
{
    const QString name = uniqueName();
    platform::InstanceLock first(name);
    QVERIFY(first.tryLock());
    QVERIFY(QFile::exists(first.fileName()));
    QVERIFY(first.fileName().endsWith(name + u".lock"_s));
    // A second tryLock on the same object succeeds again instead of fighting its own lock.
    QVERIFY(first.tryLock()); // asking again keeps the lock

    platform::InstanceLock second(name);
    QVERIFY(!second.tryLock());
    // A refused attempt stays refused on repeat and leaves the holder's file in place, as the next
    // check shows.
    QVERIFY(!second.tryLock());
    QVERIFY(QFile::exists(first.fileName()));
}

void tst_InstanceLock::releasedAfterDestruction()
{
    const QString name = uniqueName();
    QString fileName;
    {
        platform::InstanceLock first(name);
        QVERIFY(first.tryLock());
        fileName = first.fileName();
    }
    // The destructor removes the lock file, so a new object of the same name can lock at once.
    QVERIFY(!QFile::exists(fileName));
    platform::InstanceLock second(name);
    QVERIFY(second.tryLock());
}

void tst_InstanceLock::oldLockOfALiveProcessHolds()
{
    // The station runs for hours; the age of its lock file must not make it look abandoned.
    const QString name = uniqueName();
    platform::InstanceLock first(name);
    QVERIFY(first.tryLock());
    QFile file(first.fileName());
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Backdating the file by three hours (3 * 3600 seconds) while the holder lives must not let
    // the second object take it.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3 * 3600),
                             QFileDevice::FileModificationTime));
    file.close();

    platform::InstanceLock second(name);
    QVERIFY(!second.tryLock());
}

void tst_InstanceLock::lockOfADeadProcessIsTakenOver()
{
    // A crashed station leaves its lock file behind; the next start must not be refused.
    QProcess gone;
    // Running a program that exits at once yields a process number whose owner has ended; the file
    // below claims it, with a program name and this host's name, one per line.
    gone.start(u"true"_s, QStringList());
    QVERIFY(gone.waitForStarted());
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished());

    const QString name = uniqueName();
    platform::InstanceLock lock(name);
    // fileName() is known before tryLock, so the leftover file can be written at exactly the place
    // the lock will look.
    QFile left(lock.fileName());
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.write(QByteArray::number(pid) + "\ntarvelo_cl\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    left.close();

    QVERIFY(lock.tryLock());
}

QTEST_GUILESS_MAIN(tst_InstanceLock)
#include "tst_instancelock.moc"
