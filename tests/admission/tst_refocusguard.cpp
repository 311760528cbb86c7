/*
 * Drives RefocusGuard and the field rules through real focus changes in a small form of five
 * record boxes, and counts how often a leave is judged and an entry is let through. Form's event
 * filter turns each FocusOut into a fieldLeft check, gated by shouldHandleLeave, and each FocusIn
 * into a fieldEntered hint, gated by entered. A failing check marks the field with
 * refocusRequested and queues the focus back to it, so the guard can hold back the judging and
 * hints that this round trip would otherwise cause. init gives each test function a fresh, active
 * Form, and cleanup deletes it.
 */
#include "admission/FieldRules.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <map>

using namespace Qt::StringLiterals;
using namespace admission;

namespace {

// Record boxes wired to the field rules the way an entry window is meant to wire them.
class Form : public QWidget {
public:
    Form()
    {
        auto *layout = new QVBoxLayout(this);
        meldung = new QLabel(this);
        layout->addWidget(meldung);
        for (int i : {1, 2, 5, 6, 7}) {
            auto *box = new QLineEdit(this);
            box->setObjectName(u"datarecord%1"_s.arg(i));
            // The form filters its own boxes' events, so each focus change of a box passes through
            // eventFilter before the box itself sees it.
            box->installEventFilter(this);
            layout->addWidget(box);
            boxes[i] = box;
        }
    }

    // Collects the current text of all five boxes keyed by field number, so fieldLeft judges the
    // left field against the whole record as it stands.
    coding::RecordFields record() const
    {
        coding::RecordFields r;
        for (const auto &[i, box] : boxes)
            r[i] = box->text();
        return r;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QLineEdit *>(watched);
        if (!box || (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut))
            return QWidget::eventFilter(watched, event);
        const int i = indexOf(box);
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (event->type() == QEvent::FocusOut) {
            // A leave is judged only when the guard allows it: while a refocus is pending, leaving
            // another field is ignored, so the box the focus passes through on its way back is
            // never judged.
            if (focus.shouldHandleLeave(i, reason))
                fieldLeftHandler(i);
        } else if (focus.entered(i, reason)) {
            // Counts each entry the guard lets through, whether or not fieldEntered then has a
            // message to show.
            ++hintsShown;
            if (const auto r = fieldEntered(EntryWindow::Main, i, meldung->text()); r.message)
                meldung->setText(*r.message);
        }
        return QWidget::eventFilter(watched, event);
    }

    void fieldLeftHandler(int i)
    {
        ++leavesHandled;
        FieldLeftInput in;
        in.field = i;
        in.record = record();
        in.minimumAgeIndex = 0;
        // The fixed date makes the age check give the same answer on any day the test runs.
        in.today = QDate(2026, 6, 15);
        const FieldLeftResult r = fieldLeft(in);
        if (r.message)
            meldung->setText(*r.message);
        // On failure the typed text stays as it is, because the method returns before any tidied
        // text is applied.
        if (r.refocus) {
            // The guard must know the pending field before the deferred setFocus runs, since the
            // focus events that follow are judged against it.
            focus.refocusRequested(i);
            QLineEdit *box = boxes[i];
            // Setting the focus from inside a FocusOut handler is deferred to the event loop, so
            // the focus change already under way finishes first and is then reversed.
            QTimer::singleShot(0, box, [box] { box->setFocus(Qt::OtherFocusReason); });
            return;
        }
        // A passing field may come back tidied, as "  hans_peter  " becomes "Hans Peter" in
        // goodFieldIsTidiedAndLeft.
        if (r.text)
            boxes[i]->setText(*r.text);
    }

    // Returns -1 for a box not in the map; the constructor puts every filtered box in the map, so
    // the filter always finds its index.
    int indexOf(QLineEdit *box) const
    {
        for (const auto &[i, b] : boxes) {
            if (b == box)
                return i;
        }
        return -1;
    }

    // Remembers which field, if any, the focus is being sent back to.
    RefocusGuard focus;
    QLabel *meldung = nullptr;
    std::map<int, QLineEdit *> boxes;
    int leavesHandled = 0;
    int hintsShown = 0;
};

// Lets every queued refocus run; a bounce would keep the count growing.
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestRefocusGuard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void wrongFieldIntoWrongFieldDoesNotBounce();
    void wrongFieldIntoGoodFieldComesBack();
    void goodFieldIsTidiedAndLeft();
    void clearEndsTheWait();

private:
    Form *m_form = nullptr;
};

void TestRefocusGuard::init()
{
    m_form = new Form;
    m_form->show();
    m_form->activateWindow();
    // Focus events reach the boxes only once the window is active, so every test waits for that
    // before it moves the focus.
    QVERIFY(QTest::qWaitForWindowActive(m_form));
}

void TestRefocusGuard::cleanup()
{
    delete m_form;
    m_form = nullptr;
}

void TestRefocusGuard::wrongFieldIntoWrongFieldDoesNotBounce()
{
    QLineEdit *postcode = m_form->boxes[7];
    QLineEdit *birthDate = m_form->boxes[5];
    birthDate->setText(u"31.02.1980"_s);
    postcode->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(postcode->hasFocus());
    QTest::keyClicks(postcode, u"999"_s);
    // The counters are reset after the setup, so only the click below is measured.
    m_form->leavesHandled = 0;
    m_form->hintsShown = 0;

    // The wrong postcode fails on leaving; the birth date's entry is held back because field 7 is
    // pending, and the queued refocus then leaves the birth date with OtherFocusReason, which the
    // guard also ignores, so the birth date is never judged and no bounce starts.
    QTest::mouseClick(birthDate, Qt::LeftButton);
    QTRY_VERIFY(postcode->hasFocus());
    settle();

    QVERIFY(postcode->hasFocus());
    QCOMPARE(m_form->leavesHandled, 1); // only the postcode was judged
    QCOMPARE(m_form->hintsShown, 0);    // neither entry replaced the message
    QCOMPARE(m_form->meldung->text(), u"Bitte PLZ überprüfen."_s);
    // Re-entering the awaited postcode ended the wait without counting an entry.
    QVERIFY(!m_form->focus.pending());

    // Corrected, the postcode lets the focus go; now the birth date is judged in its turn.
    postcode->setText(u"50667"_s);
    // The corrected postcode passes on leaving, so the focus stays in the birth date; leaving that
    // for box 1 then fails on the impossible day and brings the focus back.
    QTest::mouseClick(birthDate, Qt::LeftButton);
    QTRY_VERIFY(birthDate->hasFocus());
    QTest::mouseClick(m_form->boxes[1], Qt::LeftButton);
    QTRY_VERIFY(birthDate->hasFocus());
    settle();
    QVERIFY(birthDate->hasFocus());
    QCOMPARE(m_form->meldung->text(),
             u"Bitte Geburtsdatum überprüfen. Format DD.MM.YYYY - Beispiel - 01.06.1980"_s);
}

void TestRefocusGuard::wrongFieldIntoGoodFieldComesBack()
{
    QLineEdit *birthDate = m_form->boxes[5];
    birthDate->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(birthDate->hasFocus());
    QTest::keyClicks(birthDate, u"16.06.2008"_s);
    // Box 6 is empty and would be a fine target, but the focus still returns because the birth
    // date is one day short of eighteen years before the fixed date.
    QTest::mouseClick(m_form->boxes[6], Qt::LeftButton);
    QTRY_VERIFY(birthDate->hasFocus());
    settle();
    QVERIFY(birthDate->hasFocus());
    QCOMPARE(m_form->meldung->text(), u"Der Gast ist noch keine 18 Jahre alt !"_s);
}

void TestRefocusGuard::goodFieldIsTidiedAndLeft()
{
    QLineEdit *firstNames = m_form->boxes[2];
    firstNames->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(firstNames->hasFocus());
    // Entering the first-names box shows its hint at once.
    QCOMPARE(m_form->meldung->text(), u"Alle Vornamen - OASIS Hinweise beachten."_s);
    QTest::keyClicks(firstNames, u"  hans_peter  "_s);
    QTest::mouseClick(m_form->boxes[6], Qt::LeftButton);
    QTRY_VERIFY(m_form->boxes[6]->hasFocus());
    settle();
    QVERIFY(m_form->boxes[6]->hasFocus());
    QCOMPARE(firstNames->text(), u"Hans Peter"_s);
    QCOMPARE(m_form->meldung->text(),
             u"In welchem Ort ist der Gast geboren - OASIS Hinweise beachten."_s);
}

void TestRefocusGuard::clearEndsTheWait()
{
    // Exercises the guard alone, with no widgets and no focus events.
    RefocusGuard guard;
    guard.refocusRequested(7);
    QVERIFY(!guard.shouldHandleLeave(5, Qt::MouseFocusReason));
    // Leaving the pending field itself is still judged.
    QVERIFY(guard.shouldHandleLeave(7, Qt::TabFocusReason));
    QVERIFY(!guard.entered(5, Qt::MouseFocusReason));
    // Neither the ignored leave nor the held-back entry clears the pending field.
    QCOMPARE(guard.pending(), std::optional<int>(7));
    guard.clear();
    QVERIFY(guard.shouldHandleLeave(5, Qt::MouseFocusReason));
    QVERIFY(guard.entered(5, Qt::MouseFocusReason));
    // The window itself losing or regaining the focus is no leaving or entering of a field.
    QVERIFY(!guard.shouldHandleLeave(5, Qt::ActiveWindowFocusReason));
    QVERIFY(!guard.shouldHandleLeave(5, Qt::PopupFocusReason));
    QVERIFY(!guard.entered(5, Qt::ActiveWindowFocusReason));
}

QTEST_MAIN(TestRefocusGuard)
#include "tst_refocusguard.moc"
