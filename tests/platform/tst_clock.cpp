/*
 * Tests the process-wide clock: platform::clock() reads system time until setClock installs a
 * TestClock, which returns the same moment until it is set or advanced. setClock(nullptr) goes
 * back to system time, and ScopedTestClock does the same when it leaves scope.
 */
#include "platform/Clock.h"

#include <QTest>

class tst_Clock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void systemClockByDefault();
    void testClockStandsStillUntilMoved();
    void scopedClockRestoresTheSystemClock();
};

// The reading must lie between two system readings taken around it.
void tst_Clock::systemClockByDefault()
{
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime read = platform::clock().now();
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(before <= read && read <= after);
}

void tst_Clock::testClockStandsStillUntilMoved()
{
    // A month's and a year's end in one step: the day is taken from the same reading.
    platform::TestClock test(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)));
    platform::setClock(&test);
    QCOMPARE(platform::clock().now(), QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)));
    // Two reads are equal because a test clock does not move by itself.
    QCOMPARE(platform::clock().now(), platform::clock().now());
    QCOMPARE(platform::clock().today(), QDate(2025, 12, 31));
    // From the last second of a year, one second moves today() into the next year.
    test.advanceSeconds(1);
    QCOMPARE(platform::clock().today(), QDate(2026, 1, 1));
    test.set(QDateTime(QDate(2024, 2, 29), QTime(8, 0)));
    QCOMPARE(platform::clock().today(), QDate(2024, 2, 29));
    platform::setClock(nullptr);
    // After unhooking, today() comes from the system again and no longer matches the set day.
    QVERIFY(platform::clock().today() != QDate(2024, 2, 29));
}

void tst_Clock::scopedClockRestoresTheSystemClock()
{
    {
        platform::ScopedTestClock scoped(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        QCOMPARE(platform::clock().today(), QDate(2000, 1, 1));
        // The arrow reaches the scoped test clock. One second back from midnight falls on the
        // previous day.
        scoped->advanceSeconds(-1);
        QCOMPARE(platform::clock().today(), QDate(1999, 12, 31));
    }
    // Leaving the scope brings the system clock back, so the year is later again.
    QVERIFY(platform::clock().today().year() > 2000);
}

QTEST_GUILESS_MAIN(tst_Clock)
#include "tst_clock.moc"
