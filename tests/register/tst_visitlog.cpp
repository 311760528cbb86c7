/*
 * Exercises the guest register's visit-log functions against a fresh temporary root for each test.
 * The file tests place files in its log folder with writeLog, call Read_log with a branch and a
 * date, and check the result's loglist, filesRead, errors and ok(). Those cases cover monthly file
 * naming, reading this month and the month before, line splitting and decoding, other branches,
 * unreadable files and unsafe branch names. parseVisitLogLine, findLastVisit and LastVisitLine are
 * tested on strings alone, with no files.
 */
#include "register/VisitLog.h"

#include "tests/support/TempRoot.h"

#include <QDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class tst_VisitLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init before every test function and every data row, and cleanup after it, so
    // each row starts with an empty temporary root.
    void init() { m_root = std::make_unique<testsupport::TempRoot>(); }
    void cleanup() { m_root.reset(); }

    void fileName_data();
    void fileName();
    void readsThisAndLastMonth_data();
    void readsThisAndLastMonth();
    void lineLengths();
    void noFiles();
    void otherBranchesAreNotRead();
    void windows1252();
    void unreadableFileIsReported();
    void unsafeBranchReadsNothing_data();
    void unsafeBranchReadsNothing();
    void parseLine_data();
    void parseLine();
    void lastVisit_data();
    void lastVisit();
    void lastVisitLine();

private:
    void writeLog(const QString &name, const QByteArray &bytes)
    {
        // Paths are relative to the temporary root. Its log folder is where Read_log looks, as the
        // filesRead check in readsThisAndLastMonth shows.
        m_root->writeFile(u"log/"_s + name, bytes);
    }

    std::unique_ptr<testsupport::TempRoot> m_root;
};

void tst_VisitLog::fileName_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("name");
    // The month has no leading zero, and the day plays no part: 3 March 2027 with branch 12345
    // gives 2027_3_12345.
    QTest::newRow("March without leading zero") << QDate(2027, 3, 3) << u"2027_3_12345"_s;
    QTest::newRow("December") << QDate(2024, 12, 31) << u"2024_12_12345"_s;
}

void tst_VisitLog::fileName()
{
    QFETCH(QDate, date);
    QFETCH(QString, name);
    QCOMPARE(guestregister::visitLogName(date, u"12345"_s), name);
    // visitLogFile puts the same name under a fixed Windows folder and adds the .ini ending.
    QCOMPARE(guestregister::visitLogFile(date, u"12345"_s),
             u"c:\\ProgramData\\Vantro\\tarvelo\\log\\"_s + name + u".ini"_s);
}

void tst_VisitLog::readsThisAndLastMonth_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("thisMonth");
    QTest::addColumn<QString>("lastMonth");
    // Each row pairs a day with the two files expected. On 1 January the month before lies in the
    // previous year, so the files are 2025_1 and 2024_12.
    QTest::newRow("1 January: December of the year before")
        << QDate(2025, 1, 1) << u"2025_1_B1.ini"_s << u"2024_12_B1.ini"_s;
    QTest::newRow("31 March") << QDate(2025, 3, 31) << u"2025_3_B1.ini"_s << u"2025_2_B1.ini"_s;
    QTest::newRow("December") << QDate(2024, 12, 15) << u"2024_12_B1.ini"_s << u"2024_11_B1.ini"_s;
}

void tst_VisitLog::readsThisAndLastMonth()
{
    QFETCH(QDate, today);
    QFETCH(QString, thisMonth);
    QFETCH(QString, lastMonth);
    // The two current-month lines must come first, in file order, and then last month's line, all
    // with their CR LF removed.
    writeLog(thisMonth, "NEW1_01.01.2025_10:00:00_1_g1\r\nNEW2_01.01.2025_11:00:00_0_g1\r\n");
    writeLog(lastMonth, "OLD1_30.12.2024_10:00:00_1_g1\r\n");
    // A month two back is not read.
    writeLog(u"2020_1_B1.ini"_s, "GONE_01.01.2020_10:00:00_1_g1\r\n");
    const guestregister::VisitLogResult r = guestregister::Read_log(u"B1"_s, today);
    QVERIFY(r.ok());
    QCOMPARE(r.loglist,
             (QStringList{u"NEW1_01.01.2025_10:00:00_1_g1"_s, u"NEW2_01.01.2025_11:00:00_0_g1"_s,
                          u"OLD1_30.12.2024_10:00:00_1_g1"_s}));
    // filesRead holds the full paths of the files actually read, this month first. The 2020 file,
    // two or more months back, is in neither list.
    QCOMPARE(r.filesRead, (QStringList{m_root->file(u"log/"_s + thisMonth),
                                       m_root->file(u"log/"_s + lastMonth)}));
}

void tst_VisitLog::lineLengths()
{
    // 10 characters are skipped, 11 taken; CR LF, a bare LF and a last line without end.
    writeLog(u"2025_5_B1.ini"_s, "0123456789\r\n01234567890\r\n\r\nabcdefghijk\nlast line!!"_ba);
    // The result drops the 10-character line and the empty line between the two CR LF pairs.
    const guestregister::VisitLogResult r = guestregister::Read_log(u"B1"_s, QDate(2025, 5, 2));
    // A bare LF still ends a line, a last line without any ending is kept, and no CR is left on
    // any line.
    QCOMPARE(r.loglist, (QStringList{u"01234567890"_s, u"abcdefghijk"_s, u"last line!!"_s}));
}

void tst_VisitLog::noFiles()
{
    // Having no file for this month or the last is no failure: ok() holds and both lists are
    // empty.
    const guestregister::VisitLogResult r = guestregister::Read_log(u"B1"_s, QDate(2025, 5, 2));
    QVERIFY(r.ok());
    QVERIFY(r.loglist.isEmpty());
    QVERIFY(r.filesRead.isEmpty());
}

void tst_VisitLog::otherBranchesAreNotRead()
{
    writeLog(u"2025_5_B2.ini"_s, "OTHER_02.05.2025_10:00:00_1_g2\r\n");
    // B11 begins with B1, so this case shows the branch must match the whole name part, not a
    // prefix of it.
    writeLog(u"2025_5_B11.ini"_s, "OTHER_02.05.2025_10:00:00_1_g2\r\n");
    writeLog(u"2025_5_B1.ini"_s, "MINE_02.05.2025_10:00:00_1_g1\r\n");
    const guestregister::VisitLogResult r = guestregister::Read_log(u"B1"_s, QDate(2025, 5, 2));
    QCOMPARE(r.loglist, QStringList{u"MINE_02.05.2025_10:00:00_1_g1"_s});
}

void tst_VisitLog::windows1252()
{
    // The bytes are decoded as Windows-1252, so 0x80 must come out as €, which Latin-1 would not
    // give.
    writeLog(u"2025_5_B1.ini"_s, "M\xFC\x80_02.05.2025_10:00:00_1_g1\r\n"_ba);
    const guestregister::VisitLogResult r = guestregister::Read_log(u"B1"_s, QDate(2025, 5, 2));
    QCOMPARE(r.loglist, QStringList{u"Mü€_02.05.2025_10:00:00_1_g1"_s});
}

void tst_VisitLog::unreadableFileIsReported()
{
    // A folder in the file's place cannot be read, whoever runs the test.
    QVERIFY(QDir().mkpath(m_root->file(u"log/2025_5_B1.ini"_s)));
    writeLog(u"2025_4_B1.ini"_s, "MINE_02.04.2025_10:00:00_1_g1\r\n");
    const guestregister::VisitLogResult r = guestregister::Read_log(u"B1"_s, QDate(2025, 5, 2));
    // Exactly one error, naming the unreadable file. The readable file of the month before is
    // still delivered, so one failing file does not stop the other.
    QCOMPARE(r.errors.size(), 1);
    QVERIFY2(r.errors.first().contains(u"2025_5_B1.ini"_s), qPrintable(r.errors.first()));
    QCOMPARE(r.loglist, QStringList{u"MINE_02.04.2025_10:00:00_1_g1"_s});
}

void tst_VisitLog::unsafeBranchReadsNothing_data()
{
    QTest::addColumn<QString>("branch");
    // A branch that climbs with backslashes, one with a slash, and an empty one must each make
    // ok() false and read nothing, although a B1 file exists.
    QTest::newRow("climbing") << u"x\\..\\..\\..\\cl"_s;
    QTest::newRow("slash") << u"../B1"_s;
    QTest::newRow("empty") << QString();
}

void tst_VisitLog::unsafeBranchReadsNothing()
{
    QFETCH(QString, branch);
    writeLog(u"2025_5_B1.ini"_s, "MINE_02.05.2025_10:00:00_1_g1\r\n");
    const guestregister::VisitLogResult r = guestregister::Read_log(branch, QDate(2025, 5, 2));
    QVERIFY(!r.ok());
    QVERIFY(r.loglist.isEmpty());
}

void tst_VisitLog::parseLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QDateTime>("when");
    // The date and time stay as text and are also combined into `when`. The key is everything
    // before the date, so it may hold underscores.
    QTest::newRow("five fields") << u"K1_08.12.2026_07:05:09_1_g1"_s << u"K1"_s << u"08.12.2026"_s
                                 << u"07:05:09"_s << QDateTime(QDate(2026, 12, 8), QTime(7, 5, 9));
    QTest::newRow("key holding _")
        << u"K_1_08.12.2026_07:05:09_0_g1"_s << u"K_1"_s << u"08.12.2026"_s << u"07:05:09"_s
        << QDateTime(QDate(2026, 12, 8), QTime(7, 5, 9));
    // The fields after the time may be missing, or may hold underscores and even a second date.
    // The key and date still come out as for a plain line.
    QTest::newRow("no owner branch")
        << u"K1_08.12.2026_07:05:09_1"_s << u"K1"_s << u"08.12.2026"_s << u"07:05:09"_s
        << QDateTime(QDate(2026, 12, 8), QTime(7, 5, 9));
    QTest::newRow("owner branch holding _")
        << u"ABC_15.03.2024_13:07:09_1_1_2"_s << u"ABC"_s << u"15.03.2024"_s << u"13:07:09"_s
        << QDateTime(QDate(2024, 3, 15), QTime(13, 7, 9));
    QTest::newRow("key and branch holding _")
        << u"K_1_15.03.2024_13:07:09_0_A_15.03.2024_1"_s << u"K_1"_s << u"15.03.2024"_s
        << u"13:07:09"_s << QDateTime(QDate(2024, 3, 15), QTime(13, 7, 9));
    // When the date cannot be read, the fields are still split (key K1, date 2026-12-08, time
    // 07:05), but `when` stays an invalid QDateTime.
    QTest::newRow("unreadable date")
        << u"K1_2026-12-08_07:05_1_g1"_s << u"K1"_s << u"2026-12-08"_s << u"07:05"_s << QDateTime();
}

void tst_VisitLog::parseLine()
{
    QFETCH(QString, line);
    QFETCH(QString, key);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QDateTime, when);
    const guestregister::VisitLogEntry e = guestregister::parseVisitLogLine(line);
    QCOMPARE(e.idCode, key);
    QCOMPARE(e.date, date);
    QCOMPARE(e.time, time);
    QCOMPARE(e.when, when);
}

void tst_VisitLog::lastVisit_data()
{
    QTest::addColumn<QStringList>("loglist");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("line"); // the date of the line expected, empty for none
    // The newest line for the key wins by date and time, not by list position, and lines of other
    // keys are ignored.
    QTest::newRow("newest of this month before last month's lines")
        << QStringList{u"K1_02.05.2025_08:00:00_1_g1"_s, u"K2_03.05.2025_08:00:00_1_g1"_s,
                       u"K1_28.04.2025_21:00:00_1_g1"_s}
        << u"K1"_s << u"02.05.2025"_s;
    // On the same day 18:00 beats 08:00. The expected 02.05.2025 18 is compared as a prefix of
    // date, space and time.
    QTest::newRow("later in the day wins")
        << QStringList{u"K1_02.05.2025_18:00:00_0_g1"_s, u"K1_02.05.2025_08:00:00_1_g1"_s}
        << u"K1"_s << u"02.05.2025 18"_s;
    // The field after the time, 0 here, does not keep a line from counting as a visit.
    QTest::newRow("a refused check counts")
        << QStringList{u"K1_01.05.2025_08:00:00_1_g1"_s, u"K1_02.05.2025_08:00:00_0_g1"_s}
        << u"K1"_s << u"02.05.2025"_s;
    QTest::newRow("readable beats unreadable")
        << QStringList{u"K1_01.05.2025_08:00:00_1_g1"_s, u"K1_garbage_x_1_g1"_s} << u"K1"_s
        << u"01.05.2025"_s;
    // When no line of the key has a readable date, the last such line in the list is taken.
    QTest::newRow("only unreadable: the last of them")
        << QStringList{u"K1_first_x_1_g1"_s, u"K1_second_x_1_g1"_s} << u"K1"_s << u"second"_s;
    // The key must equal the whole key part, case included. An empty key finds nothing, even for a
    // line beginning with _.
    QTest::newRow("prefix of another key")
        << QStringList{u"K12_01.05.2025_08:00:00_1_g1"_s} << u"K1"_s << QString();
    QTest::newRow("case matters") << QStringList{u"k1_01.05.2025_08:00:00_1_g1"_s} << u"K1"_s
                                  << QString();
    QTest::newRow("empty key finds nothing")
        << QStringList{u"_01.05.2025_08:00:00_1_g1"_s} << QString() << QString();
    QTest::newRow("key holding _")
        << QStringList{u"K_1_01.05.2025_08:00:00_1_g1"_s} << u"K_1"_s << u"01.05.2025"_s;
}

void tst_VisitLog::lastVisit()
{
    QFETCH(QStringList, loglist);
    QFETCH(QString, key);
    QFETCH(QString, line);
    const std::optional<guestregister::VisitLogEntry> visit =
        guestregister::findLastVisit(loglist, key);
    // An empty expected value in a row means no visit must be found.
    QCOMPARE(visit.has_value(), !line.isEmpty());
    if (visit)
        QCOMPARE((visit->date + u' ' + visit->time).left(line.size()), line);
}

void tst_VisitLog::lastVisitLine()
{
    const guestregister::VisitLogEntry e =
        guestregister::parseVisitLogLine(u"K1_08.12.2026_07:05:09_1_g1"_s);
    // The seconds (09) are left out: only hours and minutes appear, with the fixed spacing shown.
    QCOMPARE(guestregister::LastVisitLine(e), u"Letzter Besuch:   08.12.2026  07:05 Uhr"_s);
}

// QTEST_GUILESS_MAIN runs the tests with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_VisitLog)
#include "tst_visitlog.moc"
