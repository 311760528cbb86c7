#include "platform/InstanceLock.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

class tst_InstanceLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondLockFailsWhileFirstHeld();
    void releasedAfterDestruction();
    void oldLockOfALiveProcessHolds();
    void lockOfADeadProcessIsTakenOver();

private:
    static QString uniqueName()
    {
        return u"tarvelo-test-"_s + QUuid::createUuid().toString(QUuid::Id128);
    }
};

void tst_InstanceLock::secondLockFailsWhileFirstHeld()
{
    const QString name = uniqueName();
    platform::InstanceLock first(name);
    QVERIFY(first.tryLock());
    QVERIFY(QFile::exists(first.fileName()));
    QVERIFY(first.fileName().endsWith(name + u".lock"_s));
    QVERIFY(first.tryLock()); // asking again keeps the lock

    platform::InstanceLock second(name);
    QVERIFY(!second.tryLock());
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
    gone.start(u"true"_s, QStringList());
    QVERIFY(gone.waitForStarted());
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished());

    const QString name = uniqueName();
    platform::InstanceLock lock(name);
    QFile left(lock.fileName());
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.write(QByteArray::number(pid) + "\ntarvelo_cl\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    left.close();

    QVERIFY(lock.tryLock());
}

QTEST_GUILESS_MAIN(tst_InstanceLock)
#include "tst_instancelock.moc"
