// The station's notices: each cause keeps its own, the second message line lists them newest
// first with their time, and a click shows every one of them in full.
#include "app/StationNotices.h"
#include "app/cMain.h"
#include "platform/Clock.h"
#include "tests/app/StationFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestNotices : public QObject, protected apptest::StationFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUpStation(); }
    void cleanup() { tearDownStation(); }

    void eachCauseKeepsItsOwnNotice();
    void unchangedNoticeKeepsItsTime();
    void lineListsNewestFirstWithTimes();
    void moreNoticesThanLinesAreAClickAway();
};

void TestNotices::eachCauseKeepsItsOwnNotice()
{
    StationNotices notices;
    QSignalSpy changed(&notices, &StationNotices::changed);
    notices.set(u"door.2"_s, u"Tür/Gate 2 Fehler !"_s, true);
    notices.set(u"log.outbox"_s, u"2 Protokollzeilen warten auf den Server"_s);
    notices.set(u"door.3"_s, u"Tür/Gate 3 Fehler !"_s, true);
    QCOMPARE(notices.texts(),
             (QStringList{u"Tür/Gate 3 Fehler !"_s, u"2 Protokollzeilen warten auf den Server"_s,
                          u"Tür/Gate 2 Fehler !"_s}));
    QVERIFY(notices.anyAlarm());
    // One door recovers: only its own notice goes.
    notices.clear(u"door.2"_s);
    QCOMPARE(notices.texts().size(), 2);
    QCOMPARE(notices.text(u"door.3"_s), u"Tür/Gate 3 Fehler !"_s);
    // An empty text clears; clearing what is not there says nothing.
    notices.set(u"door.3"_s, QString());
    QVERIFY(!notices.anyAlarm());
    const int before = int(changed.size());
    notices.clear(u"door.3"_s);
    notices.clearPrefix(u"door."_s);
    QCOMPARE(int(changed.size()), before);
    QCOMPARE(notices.texts(), QStringList{u"2 Protokollzeilen warten auf den Server"_s});
}

void TestNotices::unchangedNoticeKeepsItsTime()
{
    platform::ScopedTestClock clock(QDateTime(QDate(2026, 12, 12), QTime(20, 47)));
    StationNotices notices;
    notices.set(u"a"_s, u"Eins"_s);
    clock->advanceSeconds(600);
    notices.set(u"b"_s, u"Zwei"_s);
    QSignalSpy changed(&notices, &StationNotices::changed);
    notices.set(u"a"_s, u"Eins"_s); // said again: stays where it was, with its first time
    QCOMPARE(changed.size(), 0);
    QCOMPARE(notices.lines(), (QStringList{u"20:57  Zwei"_s, u"20:47  Eins"_s}));
    // A new text is news: on top, with the time it changed.
    notices.set(u"a"_s, u"Eins, neu"_s);
    QCOMPARE(notices.lines(), (QStringList{u"20:57  Eins, neu"_s, u"20:57  Zwei"_s}));
}

void TestNotices::lineListsNewestFirstWithTimes()
{
    cMain *main = startDemo();
    QVERIFY(main);
    auto *line = apptest::control<QLabel>(main, u"meldung2"_s);
    const QDateTime now = platform::clock().now();
    main->setNotice(u"a"_s, u"Erste Meldung"_s);
    main->setNotice(u"b"_s, u"Tür/Gate 1 Fehler !"_s, true);
    const QString time = now.toString(u"HH:mm"_s);
    QCOMPARE(line->text(), time + u"  Tür/Gate 1 Fehler !\n"_s + time + u"  Erste Meldung"_s);
    QVERIFY(line->styleSheet().contains(u"#c0392b"_s)); // an alarm among them: red
    // On a white plate: readable on the red refusal screen too.
    QVERIFY(line->styleSheet().contains(u"background:#ffffff"_s));
    main->clearNotice(u"b"_s);
    QCOMPARE(line->text(), time + u"  Erste Meldung"_s);
    QVERIFY(!line->styleSheet().contains(u"#c0392b"_s));
    main->clearNotice(u"a"_s);
    QCOMPARE(line->text(), QString());
    QCOMPARE(line->styleSheet(), QString()); // no empty plate
}

void TestNotices::moreNoticesThanLinesAreAClickAway()
{
    cMain *main = startDemo();
    QVERIFY(main);
    auto *line = apptest::control<QLabel>(main, u"meldung2"_s);
    const QString longText = u"Daten des Servers (gruppe_nord.ini) nicht verwendbar: "_s +
                             QString(300, u'x') + u". Die lokalen Daten bleiben."_s;
    main->setNotice(u"n1"_s, longText);
    constexpr int Count = 16; // more than the second message line has room for
    for (int i = 2; i <= Count; ++i)
        main->setNotice(u"n"_s + QString::number(i), u"Meldung %1"_s.arg(i));
    // The newest whole, and a last line that says how many more there are; nothing is cut off
    // unseen.
    const QStringList shown = line->text().split(u'\n');
    const qsizetype whole = shown.size() - 1;
    QVERIFY2(whole >= 2 && whole < Count, qPrintable(line->text()));
    for (qsizetype i = 0; i < whole; ++i)
        QVERIFY(shown.at(i).endsWith(u"  Meldung "_s + QString::number(Count - i)));
    QCOMPARE(shown.last(),
             u"… und %1 weitere Meldungen (anklicken zeigt alle)"_s.arg(Count - whole));
    QVERIFY(line->toolTip().contains(longText));

    QTest::mouseClick(line, Qt::LeftButton);
    auto *list = main->findChild<QListWidget *>(u"NoticeListLines"_s);
    QVERIFY(list && list->isVisible());
    QCOMPARE(list->count(), Count);
    QVERIFY(list->item(0)->text().endsWith(u"Meldung %1"_s.arg(Count)));
    QVERIFY(list->item(Count - 1)->text().endsWith(longText)); // whole, not cut
    // The list follows the notices while it is open, and closes on its button.
    main->clearNotice(u"n%1"_s.arg(Count));
    QCOMPARE(list->count(), Count - 1);
    QTest::mouseClick(main->findChild<QPushButton *>(u"NoticeListClose"_s), Qt::LeftButton);
    QTRY_VERIFY(!list->isVisible());
}

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
