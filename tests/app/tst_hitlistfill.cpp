// The hit list of a search with thousands of hits: shown at once in part, complete soon after,
// and a list cleared in between stays cleared.
#include "app/HitListFill.h"
#include "coding/RecordCoding.h"
#include "coding/StoredRecord.h"

#include <QListWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

guestregister::SearchResult manyHits(int count)
{
    guestregister::SearchResult result;
    result.outcome = guestregister::SearchOutcome::SeveralHits;
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        coding::RecordFields f;
        const bool tooShort = i % 10 == 0; // "Li B 1980 ": too short for the list
        f[1] = tooShort ? u"Li"_s : u"Müller"_s;
        f[2] = tooShort ? u"B"_s : u"Hans %1"_s.arg(i);
        f[5] = tooShort ? u"1980"_s : u"12.03.1975"_s;
        f[8] = tooShort ? u"xy"_s : u"Köln"_s;
        lines.append(coding::joinGuestLine(f));
    }
    result.suchenergebnis = guestregister::HitLines(lines);
    return result;
}

} // namespace

class tst_HitListFill : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fewHitsAtOnce();
    void manyHitsCompleteWhileIdle();
    void clearedListStaysCleared();
    void newSearchReplacesTheOldHits();
    void hitTakenFromTheListOutlivesIt();
    void listLetsGoOfATableReplacedByOneThatKeptItsLines_data();
    void listLetsGoOfATableReplacedByOneThatKeptItsLines();
    void fillKeepsTheEventLoopAnswering();
    void touchListFillsEveryHitAPieceAtATime();
    void firstScreenIsPaintedWhileTheRestFills();
};

namespace {

// Counts how many lines the list held each time its lines were painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QListWidget *list) : m_list(list)
    {
        list->viewport()->installEventFilter(this);
    }
    QList<int> counts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            counts.append(m_list->count());
        return QObject::eventFilter(watched, event);
    }

private:
    QListWidget *m_list;
};

} // namespace

void tst_HitListFill::fewHitsAtOnce()
{
    QListWidget list;
    const guestregister::SearchResult result = manyHits(40);
    app::fillHitList(&list, result);
    QCOMPARE(list.count(), 36);
    QCOMPARE(list.item(0)->text(), u"Müller Hans 1 12.03.1975 Köln"_s);
}

void tst_HitListFill::manyHitsCompleteWhileIdle()
{
    QListWidget list;
    const guestregister::SearchResult result = manyHits(12500);
    app::fillHitList(&list, result);
    // The first lines are there before the window gets back to its events...
    QVERIFY(list.count() > 0);
    QVERIFY(list.count() < 11250);
    // ...and every line, in hit order, once it has.
    QTRY_COMPARE(list.count(), 11250);
    const QStringList expected = result.Ergebnisse();
    for (int i = 0; i < list.count(); ++i)
        QCOMPARE(list.item(i)->text(), expected.at(i));
}

void tst_HitListFill::clearedListStaysCleared()
{
    QListWidget list;
    app::fillHitList(&list, manyHits(5000));
    list.clear();
    QTest::qWait(50);
    QCoreApplication::processEvents();
    QCOMPARE(list.count(), 0);
}

void tst_HitListFill::newSearchReplacesTheOldHits()
{
    QListWidget list;
    app::fillHitList(&list, manyHits(5000));
    const guestregister::SearchResult second = manyHits(20);
    app::fillHitList(&list, second);
    QTest::qWait(50);
    QCoreApplication::processEvents();
    QCOMPARE(list.count(), 18);
    QCOMPARE(list.item(17)->text(), second.Ergebnisse().last());
}

// A hit taken out of the list, or a copy of one, keeps its line after the list has cleared its
// hits and is gone itself.
void tst_HitListFill::hitTakenFromTheListOutlivesIt()
{
    const guestregister::SearchResult result = manyHits(40);
    const QStringList expected = result.Ergebnisse();
    std::unique_ptr<QListWidgetItem> taken;
    std::unique_ptr<QListWidgetItem> copy;
    QString copied;
    {
        QListWidget list;
        app::fillHitList(&list, result);
        taken.reset(list.takeItem(3));
        copy.reset(list.item(5)->clone());
        copied = list.item(5)->text();
        list.clear();
        app::fillHitList(&list, manyHits(20));
        QCOMPARE(list.count(), 18);
    }
    QCoreApplication::processEvents();
    QCOMPARE(taken->text(), expected.at(3));
    QCOMPARE(copy->text(), copied);
    QCOMPARE(copied, expected.at(6));
    taken.reset();
    QCOMPARE(copy->text(), copied);
}

void tst_HitListFill::listLetsGoOfATableReplacedByOneThatKeptItsLines_data()
{
    QTest::addColumn<QString>("change"); // of the new table beside the old one's lines
    QTest::addColumn<bool>("follows");
    QTest::newRow("every line kept, one added") << u"added"_s << true;
    QTest::newRow("a hit's line read anew") << u"read anew"_s << false;
    QTest::newRow("the last hit's line gone") << u"gone"_s << false;
}

// A reload that kept the text of the listed lines lets the list take them from the new table:
// the old table goes, the list reads as before. Where a hit's line is not the same text, the
// list keeps the old table.
void tst_HitListFill::listLetsGoOfATableReplacedByOneThatKeptItsLines()
{
    QFETCH(QString, change);
    QFETCH(bool, follows);
    QStringList old = manyHits(3000).suchenergebnis.toList();
    QList<int> rows;
    for (int row = 1; row < old.size(); row += 2)
        rows.append(row);
    guestregister::SearchResult result;
    result.outcome = guestregister::SearchOutcome::SeveralHits;
    result.suchenergebnis = guestregister::HitLines(old, rows);
    const QStringList expected = result.Ergebnisse();
    QListWidget list;
    app::fillHitList(&list, result);
    result = {};
    QTRY_COMPARE(list.count(), expected.size());

    QStringList table;
    for (const QString &line : std::as_const(old))
        table.append(line);
    if (change == u"added"_s)
        table.append(old.first());
    else if (change == u"read anew"_s)
        table[rows.last()] = QString(old.at(rows.last()).constData());
    else
        table.removeLast();
    app::followTable(table);
    QCOMPARE(old.isDetached(), follows);
    for (int i = 0; i < list.count(); ++i)
        QCOMPARE(list.item(i)->text(), expected.at(i));
}

void tst_HitListFill::fillKeepsTheEventLoopAnswering()
{
    QListWidget list;
    list.resize(400, 300);
    list.show();
    const guestregister::SearchResult result = manyHits(100000);
    // A heartbeat in the event loop notes how far the list had got each time it beat.
    QList<int> seen;
    QTimer heartbeat;
    heartbeat.setInterval(0);
    connect(&heartbeat, &QTimer::timeout, &list, [&] { seen.append(list.count()); });
    heartbeat.start();
    app::fillHitList(&list, result);
    const int first = list.count();
    QVERIFY(first > 0);
    QTRY_COMPARE_WITH_TIMEOUT(list.count(), 90000, 60000);
    heartbeat.stop();
    // The loop beat between the pieces all the way through, not only once the list was full.
    QList<int> between;
    for (const int count : std::as_const(seen)) {
        if (count > first && count < 90000 && !between.contains(count))
            between.append(count);
    }
    QVERIFY2(between.size() >= 50, qPrintable(QString::number(between.size())));
    QVERIFY(list.uniformItemSizes());
    QCOMPARE(list.item(89999)->text(), result.Ergebnisse(99999, 1).first());
}

void tst_HitListFill::touchListFillsEveryHitAPieceAtATime()
{
    // The touch terminal lists the short lines too.
    QListWidget list;
    const guestregister::SearchResult result = manyHits(20000);
    const QStringList lines = result.mobileErgebnisse();
    QCOMPARE(lines.size(), 20000);
    app::fillHitList(&list, result, 0);
    QVERIFY(list.count() > 0);
    QVERIFY(list.count() < lines.size());
    QTRY_COMPARE(list.count(), lines.size());
    for (const int i : {0, 1, 9999, 19999})
        QCOMPARE(list.item(i)->text(), lines.at(i));
    app::fillHitList(&list, manyHits(2), 0);
    QTest::qWait(20);
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.item(0)->text(), u"Li B 1980 "_s);
}

// The staff see the first hits while the list still fills: the lines on screen are painted
// before the last piece is in, and show the first hits.
void tst_HitListFill::firstScreenIsPaintedWhileTheRestFills()
{
    QListWidget list;
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    PaintWatch paints(&list);
    const guestregister::SearchResult result = manyHits(200000);
    app::fillHitList(&list, result);
    QTRY_VERIFY_WITH_TIMEOUT(!paints.counts.isEmpty() && paints.counts.last() > 0, 30000);
    const int firstPainted = paints.counts.last();
    QVERIFY2(firstPainted < 180000, qPrintable(QString::number(firstPainted)));
    QCOMPARE(list.item(0)->text(), result.Ergebnisse(0, 2).first());
    QCOMPARE(list.itemAt(QPoint(5, 5)), list.item(0));
    QTRY_COMPARE_WITH_TIMEOUT(list.count(), 180000, 60000);
}

QTEST_MAIN(tst_HitListFill)
#include "tst_hitlistfill.moc"
