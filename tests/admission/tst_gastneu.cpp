/*
 * Qt Test suite for the GastNeu new-guest window, run against a FakeCheckScreen and a test clock
 * fixed at 2 March 2024, 12:00. Each test gets a fresh window from init, and cleanup deletes the
 * window, then the screen, then unhooks the clock. The helpers enter, type and leave drive fields
 * the way staff do, by mouse click, key events and Tab, so the window's focus and text handlers
 * run; fillGuest sets texts directly and skips those handlers. Results are read from the window's
 * public widgets and from what the fake screen recorded: its call log, the fields it held at each
 * call and the fields kept for it.
 */
#include "admission/GastNeu.h"
#include "coding/FieldSeparators.h"

#include "FakeCheckScreen.h"
#include "platform/Clock.h"
#include "register/GuestRecordBuild.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using admission::GastNeu;

namespace {

// Refusal text expected whenever the check screen is busy: a guest shown there, a fingerprint
// capture running, or a check waiting for the register.
const QString BusyMessage = u"Es läuft gerade eine Abfrage. Bitte warten Sie einen Moment."_s;

// Finds a letter in admission::padLetters() and returns its index, which tests use to pick the
// matching button in ZeichenU; -1 when the letter is absent.
int padIndexOf(char16_t letter)
{
    for (const admission::PadLetter &entry : admission::padLetters()) {
        if (entry.letter == letter)
            return entry.index;
    }
    return -1;
}

} // namespace

// One window per test: Qt Test calls init before and cleanup after every slot, and each _data slot
// feeds its rows to the slot of the same name.
class tst_GastNeu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void opens();
    void hints_data();
    void hints();
    void typingEmptiesMessage();
    void birthDate_data();
    void birthDate();
    void wrongPostCodeKeepsFocus();
    void separatorInFieldKeepsFocus_data();
    void separatorInFieldKeepsFocus();
    void tidyOnLeaving();
    void buttonsOfferedWhenFilled();
    void restartDelay_data();
    void restartDelay();
    void checkPath_data();
    void checkPath();
    void checkRefused_data();
    void checkRefused();
    void savePath_data();
    void savePath();
    void saveRefused_data();
    void saveRefused();
    void refusedWhileACheckWaits();
    void builtInPad();
    void print_data();
    void print();
    void closeChangesNothing();
    void enterMovesToTheNextField();
    void escapeClosesLikeItsButton();
    void buttonsKeepTheirPlaces();

private:
    void enter(int field);
    void type(int field, const QString &text);
    void leave(int field);
    void fillGuest(bool withDocument);

    // Outlives each window built on it; reset in cleanup only after the window is deleted.
    std::unique_ptr<FakeCheckScreen> m_screen;
    // A QPointer turns null once the window is destroyed, so tests wait on m_window.isNull() to
    // see that a check, save, close or Escape ended it.
    QPointer<GastNeu> m_window;
    // All dates derive from this: someone born 02.03.2006 turns 18 today, 03.03.2024 lies in the
    // future, and the printed form carries 02.03.2024.
    platform::TestClock m_clock{QDateTime(QDate(2024, 3, 2), QTime(12, 0))};
};

void tst_GastNeu::init()
{
    // Installed before the window is built, so the window has only the test time to read from its
    // start.
    platform::setClock(&m_clock);
    m_screen = std::make_unique<FakeCheckScreen>();
    m_window = new GastNeu(*m_screen);
    m_window->show();
    // Focus tests need an active window, since keyboard focus only goes to widgets of the active
    // one.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void tst_GastNeu::cleanup()
{
    // If the window already closed itself, data() is null and delete does nothing; it goes before
    // the screen because it was built on a reference to it.
    delete m_window.data();
    m_screen.reset();
    platform::setClock(nullptr);
}

void tst_GastNeu::enter(int field)
{
    // The click gives the field focus, which runs the window's entering logic: the hint in meldung
    // and poshelper set to the field number. QTRY waits until the focus has arrived.
    QTest::mouseClick(m_window->datarecord[field], Qt::LeftButton);
    QTRY_VERIFY(m_window->datarecord[field]->hasFocus());
}

void tst_GastNeu::type(int field, const QString &text)
{
    // Typing goes through key events, not setText, so the window's handlers for typed text run;
    // typingEmptiesMessage relies on this.
    enter(field);
    QTest::keyClicks(m_window->datarecord[field], text);
}

void tst_GastNeu::leave(int field)
{
    // Tab takes the focus away and so runs the field's leaving check; processEvents lets pending
    // events run, such as the focus being given back to a refused field, before the test looks.
    QTest::keyClick(m_window->datarecord[field], Qt::Key_Tab);
    QCoreApplication::processEvents();
}

void tst_GastNeu::fillGuest(bool withDocument)
{
    // Index 0 stays empty and is never set. setText runs no focus handler, so the Save button
    // stays hidden unless a test shows it or leaves a field.
    const QStringList values = {{},        u"Berg"_s,       u"Anna"_s, u"Lind"_s,
                                u"Anni"_s, u"01.02.1990"_s, u"Kiel"_s, u"24103"_s,
                                u"Kiel"_s, u"Weg"_s,        u"Tee"_s,  u"1"_s};
    for (int i = 1; i <= 11; ++i)
        m_window->datarecord[i]->setText(values[i]);
    // Index 2 is Reisepass in the item list checked in opens.
    if (withDocument)
        m_window->Dokument->setCurrentIndex(2);
}

void tst_GastNeu::opens()
{
    QCOMPARE(m_window->windowTitle(), u"TARVELO Spielerschutz"_s);
    // Below the message line of the check screen, pulled up as far as the screen needs.
    const QRect screen = m_window->screen()->availableGeometry();
    QCOMPARE(m_window->x(), 0);
    // Example: on a screen whose bottom row is 1079, a frame 1000 high gives min(120, 80) = 80, a
    // frame 900 high gives 120, and a frame taller than the screen gives 0.
    QCOMPARE(m_window->y(),
             std::max(0, std::min(120, screen.bottom() + 1 - m_window->frameGeometry().height())));
    QVERIFY(screen.contains(m_window->frameGeometry()));
    QCOMPARE(m_window->meldung->text(), QString());
    QCOMPARE(m_window->Label11->text(), u"TCODE"_s);
    QCOMPARE(m_window->Dokument->count(), 5);
    const QStringList items = {u"Bitte auswählen."_s, u"Personalausweis"_s, u"Reisepass"_s,
                               u"Führerschein"_s, u"Einreisedokument"_s};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(m_window->Dokument->itemText(i), items[i]);
    QCOMPARE(m_window->Dokument->currentIndex(), 0);
    QVERIFY(!m_window->CheckIt->isHidden());
    QVERIFY(m_window->SaveDatensatz->isHidden());
    // Field 0 is never shown to the staff.
    QVERIFY(m_window->datarecord[0]->isHidden());
    // The first field of the tab order is ready for typing: the pad's letters go there.
    QTRY_VERIFY(m_window->datarecord[4]->hasFocus());
    // poshelper holds the number of the field entered last, as text.
    QCOMPARE(m_window->poshelper, u"4"_s);
    QTest::keyClicks(QApplication::focusWidget(), u"Jo"_s);
    QCOMPARE(m_window->datarecord[4]->text(), u"Jo"_s);
    int buttons = 0;
    // ZeichenU may hold empty slots; only the created buttons count, and there must be one per pad
    // letter.
    for (QPushButton *button : m_window->ZeichenU)
        buttons += button ? 1 : 0;
    QCOMPARE(buttons, admission::PadLetterCount);

    // The tab order runs 4, 1, 2, 5, 6, 3, 8, 9, 11, 7, 10.
    enter(4);
    QStringList order;
    // Ten Tabs from field 4 visit the other ten fields; the field number is the part of the object
    // name after the first underscore.
    for (int step = 0; step < 10; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName().section(u'_', 1));
    }
    QCOMPARE(order, (QStringList{u"1"_s, u"2"_s, u"5"_s, u"6"_s, u"3"_s, u"8"_s, u"9"_s, u"11"_s,
                                 u"7"_s, u"10"_s}));
}

void tst_GastNeu::hints_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("hint");
    QTest::newRow("surname") << 1
                             << u"Nachname wie im Ausweis angegeben. OASIS Hinweise beachten."_s;
    QTest::newRow("birth date")
        << 5 << u"Geburtsdatum im Format DD.MM.JJJJ oder nur Jahreszahl wenn so im Ausweis."_s;
    QTest::newRow("birth place asks for NON")
        << 6
        << u"In welchem Ort ist der Gast geboren ? OASIS Hinweise beachten. Wenn nicht angegeben, "
           u"dann bitte NON eingeben."_s;
    QTest::newRow("street") << 9 << u"Wohnanschrift / Strasse - wie im Ausweis."_s;
    // Rows with the text vorher check that a field without a hint leaves the earlier message
    // standing instead of clearing it.
    QTest::newRow("alias has none: the text stays") << 4 << u"vorher"_s;
    QTest::newRow("house number has none") << 11 << u"vorher"_s;
}

void tst_GastNeu::hints()
{
    QFETCH(int, field);
    QFETCH(QString, hint);
    // A known text beforehand tells a field without a hint apart from one that clears the message.
    m_window->meldung->setText(u"vorher"_s);
    enter(field);
    QCOMPARE(m_window->meldung->text(), hint);
    QCOMPARE(m_window->poshelper, QString::number(field));
}

void tst_GastNeu::typingEmptiesMessage()
{
    // Field 8 has a hint, so the message is not empty before the key press that should clear it.
    enter(8);
    QVERIFY(!m_window->meldung->text().isEmpty());
    QTest::keyClicks(m_window->datarecord[8], u"K"_s);
    QCOMPARE(m_window->meldung->text(), QString());
}

void tst_GastNeu::birthDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("abj");
    QTest::addColumn<QString>("message"); // empty: taken, the focus moves on

    // With the clock at 02.03.2024, 1910 is refused as a lone year while 1975 is taken; 1.6.1980
    // has eight characters instead of ten; and 03.03.2024 is a day ahead.
    const QString formatWrong = admission::FieldText::BirthDateOrYearWrong.toString();
    QTest::newRow("a year alone above 1910") << u"1975"_s << 0 << QString();
    QTest::newRow("the year 1910") << u"1910"_s << -1 << formatWrong;
    QTest::newRow("eight characters") << u"1.6.1980"_s << -1 << formatWrong;
    QTest::newRow("a full date") << u"01.06.1980"_s << 0 << QString();
    QTest::newRow("in the future")
        << u"03.03.2024"_s << -1 << admission::FieldText::FutureBirthDate.toString();
    // abj chooses the age limit: 0 gives the message for 18 and 3 the one for 21. Born 03.03.2006
    // is one day short of 18, 02.03.2006 turns 18 today, and 01.01.2004 is 20.
    QTest::newRow("17 years with 18 required")
        << u"03.03.2006"_s << 0 << u"Der Gast ist noch keine 18 Jahre alt !"_s;
    QTest::newRow("18 today") << u"02.03.2006"_s << 0 << QString();
    QTest::newRow("20 years with 21 required")
        << u"01.01.2004"_s << 3
        << u"Der Einlass wird erst gestattet wenn Gast mind. 21 Jahre alt ist!"_s;
}

void tst_GastNeu::birthDate()
{
    QFETCH(QString, text);
    QFETCH(int, abj);
    QFETCH(QString, message);
    // Set before typing, so the leaving check already uses it.
    m_screen->abj = abj;
    type(5, text);
    leave(5);
    // Accepted: the focus goes to field 6, the next in the tab order, whose hint replaces any
    // message.
    if (message.isEmpty()) {
        QTRY_VERIFY(m_window->datarecord[6]->hasFocus());
        QVERIFY(m_window->meldung->text().contains(u"NON"_s)); // the next field's hint
        return;
    }
    // The focus comes back, and the message is not hidden by the field's hint.
    QTRY_VERIFY(m_window->datarecord[5]->hasFocus());
    // Lets any late focus-in hint land first, so the comparison shows that the refusal message
    // survives it.
    QCoreApplication::processEvents();
    QCOMPARE(m_window->meldung->text(), message);
    QCOMPARE(m_window->datarecord[5]->text(), text);
}

void tst_GastNeu::wrongPostCodeKeepsFocus()
{
    // 999 is refused; the message asks for the post code to be checked and the focus stays.
    type(7, u"999"_s);
    leave(7);
    QTRY_VERIFY(m_window->datarecord[7]->hasFocus());
    QCOMPARE(m_window->meldung->text(), u"Bitte PLZ überprüfen."_s);
    m_window->datarecord[7]->setText(u"01234"_s); // value 1234, five characters

    leave(7);
    // Once accepted, the focus goes on to field 10, which follows 7 in the tab order.
    QTRY_VERIFY(m_window->datarecord[10]->hasFocus());
}

void tst_GastNeu::separatorInFieldKeepsFocus_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    // Each row puts a dash where the field check refuses it: at the end, three in a row, and at
    // the start.
    QTest::newRow("street ending in a dash") << 9 << u"Haupt-"_s;
    QTest::newRow("three dashes") << 9 << u"A---B"_s;
    QTest::newRow("town starting with a dash") << 8 << u"-Kiel"_s;
}

void tst_GastNeu::separatorInFieldKeepsFocus()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    type(field, typed);
    leave(field);
    QTRY_VERIFY(m_window->datarecord[field]->hasFocus());
    QCOMPARE(m_window->meldung->text(), coding::SeparatorInFieldMessage.toString());
    // The staff put it right: the focus moves on.
    QTest::keyClick(m_window->datarecord[field], Qt::Key_End);
    for (int i = 0; i < typed.size(); ++i)
        QTest::keyClick(m_window->datarecord[field], Qt::Key_Backspace);
    QTest::keyClicks(m_window->datarecord[field], u"Weg"_s);
    leave(field);
    QTRY_VERIFY(!m_window->datarecord[field]->hasFocus());
    QCOMPARE(m_window->datarecord[field]->text(), u"Weg"_s);
}

void tst_GastNeu::tidyOnLeaving()
{
    // Leaving tidies the text: blanks at both ends go, the underscore becomes a blank and each
    // word starts upper case, so the field reads Hans Peter.
    type(2, u"  hans_peter  "_s);
    leave(2);
    QCOMPARE(m_window->datarecord[2]->text(), u"Hans Peter"_s);
    type(8, u"frankfurt   am main"_s);
    leave(8);
    // A run of three blanks comes out as two, and each word is capitalised: frankfurt   am main
    // becomes Frankfurt  Am Main.
    QCOMPARE(m_window->datarecord[8]->text(), u"Frankfurt  Am Main"_s);
}

void tst_GastNeu::buttonsOfferedWhenFilled()
{
    // A surname alone is not enough for the Save button.
    type(1, u"Berg"_s);
    leave(1);
    QVERIFY(m_window->SaveDatensatz->isHidden());
    type(2, u"Anna"_s);
    leave(2);
    type(5, u"1990"_s);
    leave(5);
    // Surname, first names and a birth year, each left through Tab, show Save and keep Check
    // shown.
    QVERIFY(!m_window->SaveDatensatz->isHidden());
    QVERIFY(!m_window->CheckIt->isHidden());
    // They are never hidden by leaving a field.
    m_window->datarecord[1]->clear();
    enter(1);
    leave(1);
    QVERIFY(!m_window->SaveDatensatz->isHidden());
}

void tst_GastNeu::restartDelay_data()
{
    // Leaving field 3 takes 10 off the check screen's restart counter only while it is above 6000:
    // 7000 becomes 6990, and 6000 stays.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("above 6000: pushed back by 10") << 7000 << 6990;
    QTest::newRow("at 6000: unchanged") << 6000 << 6000;
}

void tst_GastNeu::restartDelay()
{
    QFETCH(int, before);
    QFETCH(int, after);
    enter(3);
    // Set after entering, so only the leave can have changed it.
    m_screen->restart = before;
    leave(3);
    QCOMPARE(m_screen->restart, after);
}

void tst_GastNeu::checkPath_data()
{
    QTest::addColumn<QString>("storedFlags"); // of the guest as the register holds it
    QTest::addColumn<QString>("flags");       // field 15 at the check
    const QString today = QDate(2024, 3, 2).toString(u"dd.MM.yyyy"_s);
    // A new guest gets today's date from the test clock plus this branch's flags; a guest found in
    // the register keeps the stored flags unchanged.
    QTest::newRow("new guest: this branch's flags") << QString() << today + u";10001;0"_s;
    QTest::newRow("stored guest: the stored flags, house ban included")
        << u"01.02.2020;10007;1"_s << u"01.02.2020;10007;1"_s;
}

void tst_GastNeu::checkPath()
{
    QFETCH(QString, storedFlags);
    QFETCH(QString, flags);
    m_screen->storedFlags = storedFlags;
    // No document is chosen; the check accepts this, while a save refuses it.
    fillGuest(false); // the check needs no document
    QTest::mouseClick(m_window->CheckIt, Qt::LeftButton);
    // The screen's log must read, in this order: its CheckIt hidden, Inputhelper set to I,
    // keepTypedFields, then CheckIt_Click.
    QCOMPARE(m_screen->log, (QStringList{u"CheckIt:hidden"_s, u"Inputhelper:I"_s,
                                         u"keepTypedFields"_s, u"CheckIt_Click"_s}));
    // Surname, first names, birth date and birth place reach the check screen, with the key
    // built from every typed field and the flags of the guest, so that the log names the guest.
    QStringList expected(16);
    // The key is compared as a whole; every slot not set here must be empty at the call.
    expected[0] = u"ABBgAaLd01021990Kl23KlWg"_s;
    expected[15] = flags;
    expected[1] = u"Berg"_s;
    expected[2] = u"Anna"_s;
    expected[5] = u"01.02.1990"_s;
    expected[6] = u"Kiel"_s;
    QCOMPARE(m_screen->fieldsAtCall, expected);
    // Every typed field goes along, should the check give no verdict.
    const QStringList typed = {{},        u"Berg"_s,       u"Anna"_s, u"Lind"_s,
                               u"Anni"_s, u"01.02.1990"_s, u"Kiel"_s, u"24103"_s,
                               u"Kiel"_s, u"Weg"_s,        u"Tee"_s,  u"1"_s};
    // Fields 1 to 11 must arrive kept word for word, even those the check itself does not receive.
    for (int i = 1; i <= 11; ++i)
        QCOMPARE(m_screen->keptFields[std::size_t(i)], typed.at(i));
    // After handing the guest over, the window destroys itself.
    QTRY_VERIFY(m_window.isNull());
}

void tst_GastNeu::checkRefused_data()
{
    // A surname in the check screen's boxes[1] means a guest is shown there; fingerprint sets
    // fpPanel, meaning a capture runs.
    QTest::addColumn<QString>("mainSurname");
    QTest::addColumn<bool>("fingerprint");
    QTest::addColumn<int>("emptyField");
    QTest::addColumn<QString>("message");
    QTest::newRow("a guest on the check screen") << u"Müller"_s << false << -1 << BusyMessage;
    QTest::newRow("a fingerprint capture runs") << QString() << true << -1 << BusyMessage;
    QTest::newRow("birth date missing")
        << QString() << false << 5 << guestregister::MissingInputMessage.toString();
}

void tst_GastNeu::checkRefused()
{
    QFETCH(QString, mainSurname);
    QFETCH(bool, fingerprint);
    QFETCH(int, emptyField);
    QFETCH(QString, message);
    m_screen->boxes[1]->setText(mainSurname);
    m_screen->fpPanel = fingerprint;
    fillGuest(false);
    if (emptyField >= 0)
        m_window->datarecord[emptyField]->clear();
    // Called directly rather than clicked, so the refusal does not depend on where the button is
    // or whether it is shown.
    m_window->CheckIt_Click();
    QCOMPARE(m_window->meldung->text(), message);
    QVERIFY(m_screen->log.isEmpty());
    QVERIFY(!m_window.isNull());
    QVERIFY(m_window->isVisible());
    // A missing field hides the Check button; a busy screen leaves it shown.
    QCOMPARE(m_window->CheckIt->isHidden(), emptyField >= 0);
}

void tst_GastNeu::savePath_data()
{
    // searched says whether the screen then looks the guest up: after a save and after a
    // duplicate, but not after a refused save.
    QTest::addColumn<QString>("outcome"); // the check screen's message after its save
    QTest::addColumn<bool>("searched");
    QTest::newRow("saved") << guestregister::SavedMessage.toString() << true;
    QTest::newRow("already stored: found by the search")
        << guestregister::DuplicateMessage.toString() << true;
    QTest::newRow("server refused: the guest stays typed in")
        << guestregister::SaveFailedMessage.toString() << false;
    QTest::newRow("unstorable letters") << guestregister::UnstorableMessage.toString() << false;
}

void tst_GastNeu::savePath()
{
    QFETCH(QString, outcome);
    QFETCH(bool, searched);
    m_screen->messageAfterSave = outcome;
    fillGuest(true);
    // Shown by hand because fillGuest bypasses the leaving checks that would show it.
    m_window->SaveDatensatz->show();
    QTest::mouseClick(m_window->SaveDatensatz, Qt::LeftButton);

    // Fields 1 to 11 and the document went to the check screen before its save.
    const QStringList expected = {
        {},         u"Berg"_s, u"Anna"_s, u"Lind"_s, u"Anni"_s, u"01.02.1990"_s, u"Kiel"_s,
        u"24103"_s, u"Kiel"_s, u"Weg"_s,  u"Tee"_s,  u"1"_s,    u"Reisepass"_s,  {},
        {},         {}};
    QCOMPARE(m_screen->fieldsAtCall, expected);
    // After a save or a duplicate, the screen clears its fields, puts a search key into its
    // Suchfeld and runs its search; the window then closes.
    if (searched) {
        QCOMPARE(m_screen->log,
                 (QStringList{u"SaveDatensatz_Click"_s, u"SaveDatensatz:hidden"_s, u"clearfields"_s,
                              u"setSuchfeld:ABBGAAxy01021990KL23KLWG"_s, u"suchen_Click"_s}));
        QCOMPARE(m_screen->suchfeld->text(), u"ABBGAAxy01021990KL23KLWG"_s);
        QTRY_VERIFY(m_window.isNull());
        return;
    }
    // A refused save stops after clearfields: the window stays open with the outcome, Save shown
    // again and the guest's fields kept, while the screen's own fields are empty.
    QCOMPARE(m_screen->log,
             (QStringList{u"SaveDatensatz_Click"_s, u"SaveDatensatz:hidden"_s, u"clearfields"_s}));
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->meldung->text(), outcome);
    QVERIFY(!m_window->SaveDatensatz->isHidden());
    QCOMPARE(m_window->datarecord[1]->text(), u"Berg"_s);
    QCOMPARE(m_screen->datarecord(1), QString()); // free for the next try
}

void tst_GastNeu::saveRefused_data()
{
    // Offline and a missing field hide the Save button; no document (index 0, the placeholder
    // item) and a busy screen leave it shown.
    QTest::addColumn<bool>("offline");
    QTest::addColumn<int>("document");
    QTest::addColumn<QString>("mainSurname");
    QTest::addColumn<int>("emptyField");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("buttonHidden");
    QTest::newRow("offline") << true << 1 << QString() << -1
                             << guestregister::OfflineSaveMessage.toString() << true;
    QTest::newRow("no document chosen")
        << false << 0 << QString() << -1 << u"Bitte Dokument auswählen."_s << false;
    QTest::newRow("a guest on the check screen")
        << false << 1 << u"Müller"_s << -1 << BusyMessage << false;
    QTest::newRow("birth place missing")
        << false << 1 << QString() << 6 << guestregister::MissingInputMessage.toString() << true;
}

void tst_GastNeu::refusedWhileACheckWaits()
{
    // The check screen's check waits for the register: neither a check nor a save from here
    // may put another guest there.
    m_screen->checking = true;
    // With checking set, both buttons must refuse before anything is logged or written on the
    // screen.
    fillGuest(true);
    QTest::mouseClick(m_window->CheckIt, Qt::LeftButton);
    QCOMPARE(m_window->meldung->text(), BusyMessage);
    m_window->SaveDatensatz->show();
    QTest::mouseClick(m_window->SaveDatensatz, Qt::LeftButton);
    QCOMPARE(m_window->meldung->text(), BusyMessage);
    QVERIFY(m_screen->log.isEmpty());
    QVERIFY(m_screen->writtenFields.isEmpty());
    QVERIFY(m_window->isVisible());
}

void tst_GastNeu::saveRefused()
{
    QFETCH(bool, offline);
    QFETCH(int, document);
    QFETCH(QString, mainSurname);
    QFETCH(int, emptyField);
    QFETCH(QString, message);
    QFETCH(bool, buttonHidden);
    m_screen->offline = offline;
    m_screen->boxes[1]->setText(mainSurname);
    fillGuest(false);
    m_window->Dokument->setCurrentIndex(document);
    if (emptyField >= 0)
        m_window->datarecord[emptyField]->clear();
    // Shown first, so buttonHidden tells whether the refusal itself hid it.
    m_window->SaveDatensatz->show();
    m_window->SaveDatensatz_Click();
    QCOMPARE(m_window->meldung->text(), message);
    QCOMPARE(m_window->SaveDatensatz->isHidden(), buttonHidden);
    QVERIFY(m_screen->log.isEmpty());
    QCOMPARE(m_screen->datarecord(2), QString()); // nothing copied
    QVERIFY(m_window->isVisible());
}

void tst_GastNeu::builtInPad()
{
    // Both letters must be on the pad; the check below also rejects index 0.
    const int e = padIndexOf(u'\u00E9');
    const int z = padIndexOf(u'\u017E');
    QVERIFY(e > 0 && z > 0);

    // Before the staff enter a field the letter goes to the first one, which has the focus.
    QTest::mouseClick(m_window->ZeichenU[e], Qt::LeftButton);
    // Label11 shows the pressed letter's code in decimal: é is 0xE9, which is 233.
    QCOMPARE(m_window->Label11->text(), u"233"_s);
    for (QLineEdit *box : m_window->datarecord)
        QCOMPARE(box->text(), box == m_window->datarecord[4] ? u"\u00E9"_s : QString());

    type(1, u"Mo"_s);
    enter(3); // the pad goes to the field entered last
    // Field 1 is entered again, so it is the field entered last.
    type(1, u"r"_s);
    QTest::mouseClick(m_window->ZeichenU[e], Qt::LeftButton);
    QTest::mouseClick(m_window->ZeichenU[z], Qt::LeftButton);
    // Each pad letter goes in at the cursor after Mor, giving Moréž.
    QCOMPARE(m_window->datarecord[1]->text(), u"Moréž"_s);
    QVERIFY(m_window->datarecord[1]->hasFocus());
    // The focus returns to field 1 with the cursor behind the inserted letters, so a typed x
    // follows them.
    QCOMPARE(m_window->datarecord[1]->cursorPosition(), 5);
    // ž is 0x17E, which is 382, the letter pressed last.
    QCOMPARE(m_window->Label11->text(), u"382"_s);
    QTest::keyClicks(m_window->datarecord[1], u"x"_s);
    QCOMPARE(m_window->datarecord[1]->text(), u"Moréžx"_s);
}

void tst_GastNeu::print_data()
{
    // No document asks for one and prints nothing; a passport prints a form; a missing printer
    // ends the message with a notice that nothing was printed.
    QTest::addColumn<int>("document");
    QTest::addColumn<bool>("printerThere");
    QTest::addColumn<QString>("message");
    QTest::newRow("no document") << 0 << true << u"Bitte Dokument auswählen."_s;
    QTest::newRow("passport") << 2 << true
                              << u"Es wird ein Datenerfassungs - Formular ausgedruckt..."_s;
    QTest::newRow("no printer: the staff are told") << 2 << false << QString();
}

void tst_GastNeu::print()
{
    QFETCH(int, document);
    QFETCH(bool, printerThere);
    QFETCH(QString, message);
    QTemporaryDir folder;
    // A PDF file stands in for the printer; a folder that does not exist for a missing one.
    const QString pdf =
        printerThere ? folder.filePath(u"form.pdf"_s) : folder.filePath(u"missing/form.pdf"_s);
    // The environment variable sends printing to this PDF path; it is removed right after the
    // click so that no later test prints to a file.
    qputenv("TARVELO_PRINT_PDF", pdf.toLocal8Bit());
    fillGuest(false);
    m_window->Dokument->setCurrentIndex(document);
    QTest::mouseClick(m_window->Print1, Qt::LeftButton);
    qunsetenv("TARVELO_PRINT_PDF");
    QVERIFY(m_screen->log.isEmpty());
    if (!printerThere) {
        QVERIFY(m_window->meldung->text().endsWith(u"Es wurde nichts ausgedruckt."_s));
        return;
    }
    QCOMPARE(m_window->meldung->text(), message);
    if (document == 0) {
        // Refused before printing, so no file was made.
        QVERIFY(!QFile::exists(pdf));
        return;
    }
    QProcess pdftotext;
    // The PDF's text is extracted by an external program (-layout keeps the columns, - writes to
    // standard output) and must hold the surname, the document and the fixed heading text.
    pdftotext.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    QVERIFY(pdftotext.waitForFinished(30000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    QVERIFY2(text.contains(m_window->datarecord[1]->text()), qPrintable(text));
    QVERIFY(text.contains(u"Reisepass"_s));
    QVERIFY(text.contains(u"Spielhalle Nord GmbH"_s));
    // The window's logo is on the form: the PDF holds its picture.
    QProcess pdfimages;
    pdfimages.start(u"pdfimages"_s, {u"-list"_s, pdf});
    QVERIFY(pdfimages.waitForFinished(30000));
    const QString images = QString::fromUtf8(pdfimages.readAllStandardOutput());
    // The image list must show a 480 by 120 picture, while the logo on the window is 36 pixels
    // high.
    QVERIFY2(images.contains(QRegularExpression(u"\\bimage\\s+480\\s+120\\b"_s)),
             qPrintable(images));
    QCOMPARE(m_window->Piclogo->pixmap().height(), 36);
    QVERIFY(text.contains(u"02.03.2024"_s)); // the day of the station's clock
}

void tst_GastNeu::closeChangesNothing()
{
    fillGuest(true);
    // setend closes without handing anything over: no screen call, and all 16 screen texts are
    // empty.
    QTest::mouseClick(m_window->setend, Qt::LeftButton);
    QTRY_VERIFY(m_window.isNull());
    QVERIFY(m_screen->log.isEmpty());
    QCOMPARE(m_screen->texts(), QStringList(16));
}

void tst_GastNeu::enterMovesToTheNextField()
{
    // Surname, Enter, first names, Enter: each lands in its own field.
    enter(1);
    QTest::keyClicks(m_window->datarecord[1], u"Meier"_s);
    // Return and keypad Enter both move on in the tab order, from 1 to 2 to 5, instead of pressing
    // a default button.
    QTest::keyClick(m_window->datarecord[1], Qt::Key_Return);
    QTRY_VERIFY(m_window->datarecord[2]->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), u"Hans"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QTRY_VERIFY(m_window->datarecord[5]->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), u"01.01.1980"_s);
    QCOMPARE(m_window->datarecord[1]->text(), u"Meier"_s);
    QCOMPARE(m_window->datarecord[2]->text(), u"Hans"_s);
    QCOMPARE(m_window->datarecord[5]->text(), u"01.01.1980"_s);
    QVERIFY(m_screen->log.isEmpty()); // Enter pressed no button
}

void tst_GastNeu::escapeClosesLikeItsButton()
{
    fillGuest(true);
    enter(2);
    // Escape from inside a field does what setend does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(m_window.isNull());
    QVERIFY(m_screen->log.isEmpty());
    QCOMPARE(m_screen->texts(), QStringList(16));
}

void tst_GastNeu::buttonsKeepTheirPlaces()
{
    fillGuest(true);
    // Leaving field 6 after fillGuest runs the check that shows the Save button.
    leave(6);
    QVERIFY(m_window->SaveDatensatz->isVisible());
    const QRect print = m_window->Print1->geometry();
    m_window->SaveDatensatz->hide();
    m_window->CheckIt->hide();
    QCoreApplication::processEvents();
    // Print1 must not move when Save and Check are hidden.
    QCOMPARE(m_window->Print1->geometry(), print);
}

// QTEST_MAIN builds a full QApplication, which widgets and windows need.
QTEST_MAIN(tst_GastNeu)
#include "tst_gastneu.moc"
