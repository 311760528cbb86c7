// The hit list of a search with thousands of hits: shown at once in part, complete soon after,
// and a list cleared in between stays cleared.
#include "app/HitListFill.h"
#include "coding/RecordCoding.h"
#include "coding/StoredRecord.h"

#include <QListWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

guestregister::SearchResult manyHits(int count)
{
    guestregister::SearchResult result;
    result.outcome = guestregister::SearchOutcome::SeveralHits;
    for (int i = 0; i < count; ++i) {
        coding::RecordFields f;
        const bool tooShort = i % 10 == 0; // "Li B 1980 ": too short for the list
        f[1] = tooShort ? u"Li"_s : u"Müller"_s;
        f[2] = tooShort ? u"B"_s : u"Hans %1"_s.arg(i);
        f[5] = tooShort ? u"1980"_s : u"12.03.1975"_s;
        f[8] = tooShort ? u"xy"_s : u"Köln"_s;
        result.suchenergebnis.append(coding::joinGuestLine(f));
    }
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
};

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

QTEST_MAIN(tst_HitListFill)
#include "tst_hitlistfill.moc"
