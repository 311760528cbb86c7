/*
 * Checks the letter pad uniZ against a fake check screen: which letters its buttons carry and
 * where a clicked letter is written. With the screen's position helper at "0" the letter goes into
 * the search field, otherwise into the record box the helper names, and Label11 shows the letter's
 * decimal code point. Each test gets a new screen and pad, with the screen active as the staff
 * would work in it.
 */
#include "admission/uniZ.h"

#include "FakeCheckScreen.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using admission::uniZ;

namespace {

// Looks the letter up in padLetters() and returns its pad index, or -1 when the letter is not on
// the pad.
int padIndexOf(char16_t letter)
{
    for (const admission::PadLetter &entry : admission::padLetters()) {
        if (entry.letter == letter)
            return entry.index;
    }
    return -1;
}

} // namespace

class tst_uniZ : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void letters();
    void searchFieldTarget();
    void recordFieldTarget();
    void followsTheFocus();
    void closeOnlyHides();

private:
    void click(char16_t letter);

    std::unique_ptr<FakeCheckScreen> m_screen;
    std::unique_ptr<uniZ> m_pad;
};

void tst_uniZ::init()
{
    m_screen = std::make_unique<FakeCheckScreen>();
    m_pad = std::make_unique<uniZ>(*m_screen);
    m_pad->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pad.get()));
    // The offscreen platform activates every window it shows; the staff work in the screen.
    m_screen->show();
    m_screen->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_screen.get()));
}

void tst_uniZ::cleanup()
{
    m_pad.reset();
    m_screen.reset();
}

void tst_uniZ::click(char16_t letter)
{
    const int k = padIndexOf(letter);
    // Index 0 holds no button (see letters), so only indexes above zero are clicked.
    QVERIFY(k > 0);
    QTest::mouseClick(m_pad->ZeichenU[k], Qt::LeftButton);
}

void tst_uniZ::letters()
{
    QCOMPARE(m_pad->windowTitle(), u"TARVELO - Unicode"_s);
    QCOMPARE(m_pad->Label11->text(), u"TCODE"_s);
    QVERIFY(m_pad->Label1->isHidden());

    QSet<char16_t> seen;
    std::array<int, 5> blocks{};
    int capitals = 0;
    for (int k = 0; k < admission::PadIndexCount; ++k) {
        QPushButton *button = m_pad->ZeichenU[k];
        // These five indexes hold no button; every other index carries a single letter seen
        // nowhere else on the pad.
        const bool gap = k == 0 || k == 44 || k == 65 || k == 98 || k == 137;
        QCOMPARE(button == nullptr, gap);
        if (gap)
            continue;
        QCOMPARE(button->text().size(), 1);
        const char16_t c = button->text().at(0).unicode();
        QVERIFY2(!seen.contains(c), "each letter once");
        seen.insert(c);
        // The buttons take no focus, so a click on the pad leaves the keyboard focus in the check
        // screen's field.
        QVERIFY(button->focusPolicy() == Qt::NoFocus);
        // Sorts each letter by Unicode block: Latin-1, Latin Extended-A, Latin Extended-B, IPA
        // Extensions, and everything above; the five counts add up to 174 letters.
        blocks[c < 0x100 ? 0 : c < 0x180 ? 1 : c < 0x250 ? 2 : c < 0x2B0 ? 3 : 4]++;
        capitals += QChar(c).isUpper() ? 1 : 0;
    }
    QCOMPARE(seen.size(), admission::PadLetterCount);
    QCOMPARE(blocks, (std::array<int, 5>{29, 61, 23, 2, 59}));
    QCOMPARE(capitals, 9);
    // German umlauts and ß are not among the pad's letters.
    for (char16_t german : {u'ä', u'ö', u'ü', u'ß', u'Ä', u'Ö', u'Ü'})
        QVERIFY(!seen.contains(german));
}

void tst_uniZ::searchFieldTarget()
{
    // Opened from the search field's button: poshelper "0".
    m_screen->suchfeld->setText(u"Ha"_s);
    // A record box has the focus, but the position helper set to "0" sends the letters to the
    // search field instead.
    m_screen->boxes[3]->setFocus();
    m_screen->posHelper = u"0"_s;
    click(u'é');
    click(u'ž');
    QCOMPARE(m_screen->suchfeld->text(), u"Haéž"_s);
    // Each letter is inserted at the search field's cursor, which ends up after it; Label11 then
    // shows the last letter, ž (U+017E), as 382.
    QCOMPARE(m_screen->suchfeld->cursorPosition(), 4);
    QCOMPARE(m_pad->Label11->text(), u"382"_s);
    QVERIFY(m_screen->boxes[3]->hasFocus()); // the focus is not moved
    QCOMPARE(m_screen->boxes[3]->text(), QString());
}

void tst_uniZ::recordFieldTarget()
{
    QTest::mouseClick(m_screen->boxes[2], Qt::LeftButton);
    // Clicking a record box sets the screen's position helper to that box's number.
    QTRY_COMPARE(m_screen->poshelper(), u"2"_s);
    QTest::keyClicks(m_screen->boxes[2], u"Jo"_s);
    m_screen->suchfeld->setFocus(); // not a record field: poshelper stays
    click(u'ș');
    // The letter goes into box 2 at its cursor, and the focus is moved back there from the search
    // field.
    QCOMPARE(m_screen->boxes[2]->text(), u"Joș"_s);
    QVERIFY(m_screen->boxes[2]->hasFocus());
    QCOMPARE(m_screen->boxes[2]->cursorPosition(), 3);
    // U+0219 is shown in decimal, as 537.
    QCOMPARE(m_pad->Label11->text(), QString::number(0x0219));
    QCOMPARE(m_screen->suchfeld->text(), QString());
}

void tst_uniZ::followsTheFocus()
{
    // The letter goes to whichever field had the focus last, then to the search field again.
    QTest::mouseClick(m_screen->boxes[1], Qt::LeftButton);
    click(u'ł');
    QTest::mouseClick(m_screen->boxes[6], Qt::LeftButton);
    click(u'ğ');
    // Setting the helper to "0" by hand sends the next letter to the search field even though box
    // 6 was clicked last.
    m_screen->posHelper = u"0"_s;
    click(u'ő');
    QCOMPARE(m_screen->boxes[1]->text(), u"ł"_s);
    QCOMPARE(m_screen->boxes[6]->text(), u"ğ"_s);
    QCOMPARE(m_screen->suchfeld->text(), u"ő"_s);
}

void tst_uniZ::closeOnlyHides()
{
    // setend only hides the pad: shown again, it still has its buttons and still writes letters.
    QTest::mouseClick(m_pad->setend, Qt::LeftButton);
    QVERIFY(m_pad->isHidden());
    m_pad->show();
    m_screen->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_screen.get()));
    m_screen->posHelper = u"0"_s;
    click(u'ñ');
    QCOMPARE(m_screen->suchfeld->text(), u"ñ"_s);
}

QTEST_MAIN(tst_uniZ)
#include "tst_uniz.moc"
