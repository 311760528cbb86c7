#include "platform/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class tst_DurableFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replacesWholeFile();
    void createsTheFolder();
    void failedReplaceKeepsTheOldFile();
    void copiesInOneStep();
    void appendsWholeLines_data();
    void appendsWholeLines();

private:
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    static void write(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
};

void tst_DurableFile::replacesWholeFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"10001.ini"_s);
    write(file, "[settings]\r\nDE=3\r\nabj=3\r\n"_ba);
    QString error;
    QVERIFY2(platform::writeFileAtomically(file, "[settings]\r\nDE=1\r\n"_ba, &error),
             qPrintable(error));
    QCOMPARE(read(file), "[settings]\r\nDE=1\r\n"_ba);
    // Nothing of the write is left beside the file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"10001.ini"_s});
}

void tst_DurableFile::createsTheFolder()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"data/sub/10001c.ini"_s);
    QVERIFY(platform::writeFileAtomically(file, "x"_ba));
    QCOMPARE(read(file), "x"_ba);
}

void tst_DurableFile::failedReplaceKeepsTheOldFile()
{
    if (::geteuid() == 0)
        QSKIP("the superuser writes into a closed folder");
    QTemporaryDir dir;
    const QString file = dir.filePath(u"oasis.ini"_s);
    write(file, "[LOG]\r\nU=alt\r\n"_ba);
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0500) == 0);
    QString error;
    const bool written = platform::writeFileAtomically(file, "[LOG]\r\nU=neu\r\n"_ba, &error);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    QVERIFY(!written);
    QVERIFY(error.contains(u"oasis.ini"_s));
    QCOMPARE(read(file), "[LOG]\r\nU=alt\r\n"_ba);
}

void tst_DurableFile::copiesInOneStep()
{
    QTemporaryDir dir;
    const QString from = dir.filePath(u"data/10001c.ini"_s);
    const QString to = dir.filePath(u"10001.ini"_s);
    QVERIFY(QDir().mkpath(dir.filePath(u"data"_s)));
    write(from, "[settings]\r\nDE=3\r\n"_ba);
    write(to, "old"_ba);
    QVERIFY(platform::copyFileAtomically(from, to));
    QCOMPARE(read(to), "[settings]\r\nDE=3\r\n"_ba);
    // A missing source leaves the target alone.
    QString error;
    QVERIFY(!platform::copyFileAtomically(dir.filePath(u"gone.ini"_s), to, &error));
    QVERIFY(error.contains(u"gone.ini"_s));
    QCOMPARE(read(to), "[settings]\r\nDE=3\r\n"_ba);
}

void tst_DurableFile::appendsWholeLines_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("new file") << QByteArray() << "B\r\n"_ba;
    QTest::newRow("whole line before") << "A\r\n"_ba
                                       << "A\r\nB\r\n"_ba;
    QTest::newRow("unix line end before") << "A\n"_ba
                                          << "A\nB\r\n"_ba;
    QTest::newRow("cut line before") << "A_1"_ba
                                     << "A_1\r\nB\r\n"_ba;
    QTest::newRow("cut after CR") << "A\r"_ba
                                  << "A\r\r\nB\r\n"_ba;
}

void tst_DurableFile::appendsWholeLines()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"log/2027_3_1.ini"_s);
    if (!before.isEmpty()) {
        QVERIFY(QDir().mkpath(dir.filePath(u"log"_s)));
        write(file, before);
    }
    QString error;
    QVERIFY2(platform::appendWholeLine(file, "B"_ba, &error), qPrintable(error));
    QCOMPARE(read(file), after);
}

QTEST_GUILESS_MAIN(tst_DurableFile)
#include "tst_durablefile.moc"
