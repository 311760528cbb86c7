/*
 * Qt Test suite that drives a GastControl window against a FakeCheckScreen, which stands in for
 * the check screen and records what the window does to it in log, writtenFields and fieldsAtCall.
 * init installs a test clock fixed at 2 March 2024 12:00, fills the fake screen's boxes with the
 * found guest and builds the window, and cleanup tears all three down in reverse. The helpers
 * open, chooseDocument, enter, retype and leave reach the window only through simulated mouse and
 * keyboard input, so focus handling runs as it would for staff. The tests cover the loaded layout,
 * the checks and tidying done when a field is left, the restart delay, the save path with its
 * refusals and busy guard, and closing without changes.
 */
#include "admission/GastControl.h"

#include "FakeCheckScreen.h"
#include "platform/Clock.h"
#include "register/GuestRecordBuild.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using admission::GastControl;

namespace {

// Expected message when a save is refused because the check screen is busy: another guest is on
// it, a fingerprint capture for another guest is open, or its check is still waiting.
const QString BusyMessage = u"Es läuft gerade eine Abfrage. Bitte warten Sie einen Moment."_s;
const QString ControlMessage = u"Dokumentkontrolle erforderlich !"_s;
// Field 0 of the found guest, the hidden key; savePath and busyGuardLetsThrough expect it as the
// search text after a change that keeps the key.
const QString OpenedIdCode = u"BEAAKIxy01021990KI24KIWE"_s;

// A found guest as the check screen shows it after the search.
coding::RecordFields foundGuest()
{
    // Sixteen fields in record order: 1 is the surname retyped by most tests, 5 the birth date, 7
    // the post code and 12 the document, which the tests replace with the chosen Dokument item
    // text.
    return {OpenedIdCode,      u"Berg"_s,       u"Anna"_s, u"Lind"_s,
            u"Anni"_s,         u"01.02.1990"_s, u"Kiel"_s, u"24103"_s,
            u"Kiel"_s,         u"Weg"_s,        u"Tee"_s,  u"1"_s,
            u"Führerschein"_s, u"a13"_s,        u"b14"_s,  u"01.01.2023;F01;0"_s};
}

// Turns the fields into a QStringList so they can be compared with the window's box texts and with
// the fake screen's fieldsAtCall.
QStringList toList(const coding::RecordFields &fields)
{
    return QStringList(fields.begin(), fields.end());
}

} // namespace

class tst_GastControl : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void loads();
    void opensForDocumentControl();
    void notRefilledWhileOpen();
    void documentKeepsFieldsOpen();
    void storedFieldIsCheckedAndCorrected();
    void birthDate_data();
    void birthDate();
    void postCode_data();
    void postCode();
    void wrongDateLeavesFieldAndButton();
    void tidyOnLeaving_data();
    void tidyOnLeaving();
    void restartDelay_data();
    void restartDelay();
    void savePath_data();
    void savePath();
    void saveRefused_data();
    void saveRefused();
    void busyGuardLetsThrough_data();
    void busyGuardLetsThrough();
    void saveRefusedWhileACheckWaits();
    void closeChangesNothing();
    void enterMovesOnAndEscapeCloses();

private:
    void open();
    void chooseDocument(int index);
    void enter(int field);
    void retype(int field, const QString &text);
    void leave(int field);

    std::unique_ptr<FakeCheckScreen> m_screen;
    // QPointer, so tests can wait for the window to delete itself after a close or a search, and
    // cleanup then deletes nothing.
    QPointer<GastControl> m_window;
    // Fixed clock that the age rows in birthDate_data are counted against: 02.03.2003 reaches 21
    // exactly on this day.
    platform::TestClock m_clock{QDateTime(QDate(2024, 3, 2), QTime(12, 0))};
};

void tst_GastControl::init()
{
    // Installed before the window is built so every date check reads this clock.
    platform::setClock(&m_clock);
    m_screen = std::make_unique<FakeCheckScreen>();
    // The check screen shows the guest the search found.
    const coding::RecordFields guest = foundGuest();
    // The fake screen starts out holding the same guest, which is the case the busy guard in the
    // save lets through.
    for (int i = 0; i < coding::RecordFieldCount; ++i)
        m_screen->boxes[i]->setText(guest[i]);
    m_window = new GastControl(*m_screen);
}

void tst_GastControl::cleanup()
{
    // Deleted before the screen, since the window was built on a reference to it; if the window
    // has already closed itself this deletes a null pointer.
    delete m_window.data();
    m_screen.reset();
    platform::setClock(nullptr);
}

void tst_GastControl::open()
{
    // Returns true when the window opens; notRefilledWhileOpen shows a second call while open
    // returns false.
    QVERIFY(m_window->showForDocumentControl(foundGuest()));
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void tst_GastControl::chooseDocument(int index)
{
    // Selection goes through the keyboard so the window sees it as a user choice; Home moves to
    // item 0, then one Down per step, so chooseDocument(2) ends on "Reisepass".
    m_window->Dokument->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_window->Dokument->hasFocus());
    QTest::keyClick(m_window->Dokument, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(m_window->Dokument, Qt::Key_Down);
    QCOMPARE(m_window->Dokument->currentIndex(), index);
}

void tst_GastControl::enter(int field)
{
    // A mouse click gives the focus; QTRY waits until the focus event has arrived.
    QTest::mouseClick(m_window->datarecord[field], Qt::LeftButton);
    QTRY_VERIFY(m_window->datarecord[field]->hasFocus());
}

void tst_GastControl::retype(int field, const QString &text)
{
    enter(field);
    QLineEdit *box = m_window->datarecord[field];
    // Ctrl+A selects the whole text so the typed characters replace it; for empty text Delete
    // removes the selection.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    for (QChar c : text) {
        // ASCII characters go through keyClick; others such as ü or ß are sent as a key event that
        // carries only the text.
        if (c.unicode() < 0x80)
            QTest::keyClick(box, char(c.unicode()));
        else // a letter the keyboard simulation knows no key for
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void tst_GastControl::leave(int field)
{
    // Tab moves the focus away, which triggers the window's check and tidying of the field;
    // processEvents lets any queued reaction run before the caller looks.
    QTest::keyClick(m_window->datarecord[field], Qt::Key_Tab);
    QCoreApplication::processEvents();
}

void tst_GastControl::loads()
{
    QCOMPARE(m_window->windowTitle(), u"TARVELO Spielerschutz"_s);
    // The window is placed at x 0, y 120.
    QCOMPARE(m_window->pos(), QPoint(0, 120));
    QCOMPARE(m_window->meldung->text(), QString());
    const QStringList items = {u"Bitte auswählen."_s, u"Personalausweis"_s, u"Reisepass"_s,
                               u"Führerschein"_s, u"Einreisedokument"_s};
    QCOMPARE(m_window->Dokument->count(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(m_window->Dokument->itemText(i), items[i]);
    QCOMPARE(m_window->Dokument->currentIndex(), 0);
    QVERIFY(!m_window->SaveDatensatz->isHidden());
    for (int i = 0; i < coding::RecordFieldCount; ++i)
        QCOMPARE(m_window->datarecord[i]->isHidden(), i == 0 || i >= 12);
    // Building the window does not show it; only show or showForDocumentControl does.
    QVERIFY(!m_window->isVisible());

    // The tab order runs 4, 1, 2, 5, 6, 3, 8, 9, 11, 7, 10, then the document.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    enter(4);
    QStringList order;
    // Eleven Tab presses from field 4; each focused widget's objectName loses the "datarecord_"
    // prefix, so "datarecord_5" is recorded as "5".
    for (int step = 0; step < 11; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName().remove(u"datarecord_"_s));
    }
    QCOMPARE(order, (QStringList{u"1"_s, u"2"_s, u"5"_s, u"6"_s, u"3"_s, u"8"_s, u"9"_s, u"11"_s,
                                 u"7"_s, u"10"_s, u"Dokument"_s}));
}

void tst_GastControl::opensForDocumentControl()
{
    open();
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->meldung->text(), ControlMessage);
    QStringList shown;
    for (QLineEdit *box : m_window->datarecord)
        shown.append(box->text());
    QCOMPARE(shown, toList(foundGuest()));
    // The staff correct the stored data against the document: every shown field is open, only
    // the hidden key stays as stored.
    for (int i = 0; i < coding::RecordFieldCount; ++i)
        QCOMPARE(m_window->datarecord[i]->isReadOnly(), i == 0);
    QCOMPARE(m_window->Dokument->currentIndex(), 0);
    QVERIFY(m_window->Dokument->isEnabled());

    enter(1);
    QTest::keyClick(m_window->datarecord[1], Qt::Key_End);
    QTest::keyClicks(m_window->datarecord[1], u"mann"_s);
    QCOMPARE(m_window->datarecord[1]->text(), u"Bergmann"_s);
    // Editing alone reaches nothing on the check screen.
    QVERIFY(m_screen->log.isEmpty());
    QVERIFY(m_screen->writtenFields.isEmpty());
}

void tst_GastControl::notRefilledWhileOpen()
{
    open();
    chooseDocument(1);
    retype(1, u"Bergmann"_s);
    coding::RecordFields other = foundGuest();
    other[0] = u"OTHER"_s;
    other[1] = u"Weiß"_s;
    // While the window is open a new guest is refused: key, edits and the document choice all
    // stay.
    QVERIFY(!m_window->showForDocumentControl(other));
    QCOMPARE(m_window->datarecord[0]->text(), OpenedIdCode);
    QCOMPARE(m_window->datarecord[1]->text(), u"Bergmann"_s);
    QCOMPARE(m_window->Dokument->currentIndex(), 1);
}

void tst_GastControl::documentKeepsFieldsOpen()
{
    open();
    chooseDocument(2);
    retype(1, u"Bergmann"_s);
    QCOMPARE(m_window->datarecord[1]->text(), u"Bergmann"_s);
    QCOMPARE(m_window->meldung->text(), QString()); // typing empties the message line

    // Back to "Bitte auswählen.": the corrections stay open; the save asks for the document.
    chooseDocument(0);
    for (int i = 0; i < coding::RecordFieldCount; ++i)
        QCOMPARE(m_window->datarecord[i]->isReadOnly(), i == 0);
}

void tst_GastControl::storedFieldIsCheckedAndCorrected()
{
    // A record stored with a date the entry rules refuse is caught when the field is left, and
    // the staff correct it there.
    coding::RecordFields guest = foundGuest();
    // Day and month without leading zeros, a form the entry rules refuse.
    guest[5] = u"1.2.1990"_s;
    QVERIFY(m_window->showForDocumentControl(guest));
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    enter(5);
    leave(5);
    QCOMPARE(m_window->meldung->text(), admission::FieldText::BirthDateOrYearWrong.toString());
    // After a refusal the focus goes back into the field.
    QTRY_VERIFY(m_window->datarecord[5]->hasFocus());
    retype(5, u"01.02.1990"_s);
    leave(5);
    // Once accepted, the focus moves on to field 6, next in the tab order.
    QTRY_VERIFY(m_window->datarecord[6]->hasFocus());
}

void tst_GastControl::birthDate_data()
{
    QTest::addColumn<QString>("text");
    // Value given to the fake screen's abj; the rows pair 0 with an 18-year limit, 3 with 21 and 5
    // with 23, and use -1 where no age test is reached.
    QTest::addColumn<int>("abj");
    QTest::addColumn<QString>("message"); // empty: taken, the focus moves on

    const QString formatWrong = admission::FieldText::BirthDateOrYearWrong.toString();
    // A four-digit year alone is taken without an age test when it is 1911 or later; 1910 is
    // refused as a wrong format.
    QTest::newRow("the year 1911 alone, no age test") << u"1911"_s << 5 << QString();
    QTest::newRow("the year 1910 alone") << u"1910"_s << -1 << formatWrong;
    // Only the ten-character form is taken, so a two-digit year is refused although the date
    // exists.
    QTest::newRow("eight characters, a valid date") << u"01.06.80"_s << -1 << formatWrong;
    QTest::newRow("a right date and a blank: checked before tidying")
        << u"01.06.1980 "_s << -1 << formatWrong;
    QTest::newRow("a time in it") << u"01.06.1:80"_s << -1 << formatWrong;
    QTest::newRow("a right date") << u"01.06.1980"_s << 0 << QString();
    // One day after the test clock's date.
    QTest::newRow("in the future")
        << u"03.03.2024"_s << -1 << admission::FieldText::FutureBirthDate.toString();
    // Born 03.03.2006, the guest turns 18 on 03.03.2024, one day after the clock, so is still 17.
    QTest::newRow("17 years with 18 required")
        << u"03.03.2006"_s << 0 << u"Der Gast ist noch keine 18 Jahre alt !"_s;
    // Born 03.03.2003, the guest is one day short of 21 on 02.03.2024.
    QTest::newRow("20 years and 364 days with 21 required")
        << u"03.03.2003"_s << 3
        << u"Der Einlass wird erst gestattet wenn Gast mind. 21 Jahre alt ist!"_s;
    QTest::newRow("21 on the day with 21 required") << u"02.03.2003"_s << 3 << QString();
    // Born 01.01.2002, the guest turned 22 on 01.01.2024, one year short of 23.
    QTest::newRow("22 years with 23 required")
        << u"01.01.2002"_s << 5
        << u"Der Einlass wird erst gestattet wenn Gast mind. 23 Jahre alt ist!"_s;
}

void tst_GastControl::birthDate()
{
    QFETCH(QString, text);
    QFETCH(int, abj);
    QFETCH(QString, message);
    // Set before open so the window reads it for this row.
    m_screen->abj = abj;
    open();
    chooseDocument(1);
    retype(5, text);
    leave(5);
    // Accepted: the focus moves to field 6 and the message line stays empty.
    if (message.isEmpty()) {
        QTRY_VERIFY(m_window->datarecord[6]->hasFocus());
        QCOMPARE(m_window->meldung->text(), QString());
        return;
    }
    QTRY_VERIFY(m_window->datarecord[5]->hasFocus());
    // Lets the message be written before it is read.
    QCoreApplication::processEvents();
    QCOMPARE(m_window->meldung->text(), message);
    // A refused date is left exactly as typed, blanks included.
    QCOMPARE(m_window->datarecord[5]->text(), text);
}

void tst_GastControl::postCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    // Taken are digits whose value lies from 1000 to 99999, up to five characters; "01234" counts
    // as 1234.
    QTest::newRow("1000") << u"1000"_s << true;
    QTest::newRow("99999") << u"99999"_s << true;
    QTest::newRow("01234, value 1234") << u"01234"_s << true;
    QTest::newRow("999") << u"999"_s << false;
    QTest::newRow("0999, value below 1000") << u"0999"_s << false;
    QTest::newRow("100000, six digits") << u"100000"_s << false;
    QTest::newRow("letters") << u"D-24103"_s << false;
    // An empty post code is not checked at all.
    QTest::newRow("empty: not checked") << QString() << true;
}

void tst_GastControl::postCode()
{
    QFETCH(QString, text);
    QFETCH(bool, taken);
    open();
    chooseDocument(1);
    retype(7, text);
    leave(7);
    if (taken) {
        // From field 7 the tab order goes on to field 10.
        QTRY_VERIFY(m_window->datarecord[10]->hasFocus());
        QCOMPARE(m_window->meldung->text(), QString());
        QCOMPARE(m_window->datarecord[7]->text(), text);
        return;
    }
    QTRY_VERIFY(m_window->datarecord[7]->hasFocus());
    // A refused post code keeps the focus in field 7.
    QCOMPARE(m_window->meldung->text(), u"Bitte PLZ überprüfen."_s);
}

void tst_GastControl::wrongDateLeavesFieldAndButton()
{
    open();
    chooseDocument(1);
    // Hidden by hand to show that a refused date does not bring the save button back.
    m_window->SaveDatensatz->hide();
    retype(5, u" 1.6.1980"_s);
    leave(5);
    QTRY_VERIFY(m_window->datarecord[5]->hasFocus());
    QVERIFY(m_window->SaveDatensatz->isHidden());
    QCOMPARE(m_window->datarecord[5]->text(), u" 1.6.1980"_s); // not tidied

    retype(5, u"1975"_s);
    leave(5);
    QTRY_VERIFY(m_window->datarecord[6]->hasFocus());
    // An accepted year shows the save button again.
    QVERIFY(!m_window->SaveDatensatz->isHidden());
}

void tst_GastControl::tidyOnLeaving_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("tidied");
    // Underscores become blanks, runs of blanks collapse to one and each word starts with a
    // capital.
    QTest::newRow("capitals after every blank") << 1 << u"müller_hans  jr"_s << u"Müller Hans Jr"_s;
    // Only blanks start a new word, so the letter after a hyphen keeps its case.
    QTest::newRow("after a hyphen as typed") << 2 << u"anna-lena"_s << u"Anna-lena"_s;
    QTest::newRow("leading and trailing blanks") << 8 << u"  kiel  "_s << u"Kiel"_s;
    // A field of blanks only is left empty.
    QTest::newRow("only blanks end empty") << 4 << u"   "_s << QString();
}

void tst_GastControl::tidyOnLeaving()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, tidied);
    open();
    chooseDocument(1);
    retype(field, typed);
    leave(field);
    QCOMPARE(m_window->datarecord[field]->text(), tidied);
    QCOMPARE(m_window->meldung->text(), QString());
    // Tidying changes only the window's box until the save.
    QVERIFY(m_screen->writtenFields.isEmpty()); // nothing reaches the check screen yet
}

void tst_GastControl::restartDelay_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("after");
    // Leaving field 3 lowers the screen's restart value by 100 while it is above 6000; at 6000 it
    // stays.
    QTest::newRow("above 6000: pushed back by 100") << 7000 << false << 6900;
    // The true row skips choosing a document, and the value is lowered all the same.
    QTest::newRow("a closed field too") << 7000 << true << 6900;
    QTest::newRow("at 6000: unchanged") << 6000 << false << 6000;
}

void tst_GastControl::restartDelay()
{
    QFETCH(int, before);
    QFETCH(bool, closed);
    QFETCH(int, after);
    // Set before open so the window finds this value when field 3 is left.
    m_screen->restart = before;
    open();
    if (!closed)
        chooseDocument(1);
    enter(3);
    leave(3);
    QCOMPARE(m_screen->restart, after);
}

void tst_GastControl::savePath_data()
{
    QTest::addColumn<QString>("outcome");   // the check screen's message after the change
    QTest::addColumn<QString>("newIdCode"); // field 0 after the change; null: unchanged
    QTest::addColumn<QString>("searched");  // null: no search, the window stays

    // Each row sets the outcome the fake screen reports after its change; only rows with a search
    // text expect the window to search and close.
    QTest::newRow("changed, same key")
        << guestregister::ChangedMessage.toString() << QString() << OpenedIdCode;
    QTest::newRow("changed name: searched by the new key")
        << guestregister::ChangedMessage.toString() << u"BEMAKIxy01021990KI24KIWE"_s
        << u"BEMAKIxy01021990KI24KIWE"_s;
    QTest::newRow("delete refused: the corrections stay")
        << guestregister::DeleteFailedMessage.toString() << QString() << QString();
    QTest::newRow("save failed, old record put back")
        << guestregister::SaveFailedMessage.toString() << QString() << QString();
    QTest::newRow("already stored as another guest")
        << guestregister::DuplicateMessage.toString() << QString() << QString();
}

void tst_GastControl::savePath()
{
    QFETCH(QString, outcome);
    QFETCH(QString, newIdCode);
    QFETCH(QString, searched);
    // The fake screen's change returns this message and, when set, this new key in field 0.
    m_screen->messageAfterChange = outcome;
    m_screen->idCodeAfterChange = newIdCode;
    open();
    chooseDocument(2);
    retype(1, u"bergmann"_s);
    // Leaving field 1 tidies "bergmann" to "Bergmann" before the save copies it.
    leave(1);
    QTest::mouseClick(m_window->SaveDatensatz, Qt::LeftButton);

    // Fields 1 to 15 and the document reached the check screen before the change; field 0
    // still names the guest as opened and was not written.
    QStringList expected = toList(foundGuest());
    // The save copies the tidied surname and the document item text into field 12 of the check
    // screen.
    expected[1] = u"Bergmann"_s;
    expected[12] = u"Reisepass"_s;
    QCOMPARE(m_screen->fieldsAtCall, expected);
    QVERIFY(!m_screen->writtenFields.contains(0));
    // The first call the window makes on the check screen is changedata_Click.
    QCOMPARE(m_screen->log.value(0), u"changedata_Click"_s);

    if (!searched.isNull()) {
        // After a change the window puts the key in the search field, sets the input helper,
        // starts the search, hides two controls on the check screen and then deletes itself.
        QCOMPARE(
            m_screen->log,
            (QStringList{u"changedata_Click"_s, u"setSuchfeld:"_s + searched, u"Inputhelper:I"_s,
                         u"suchen_Click"_s, u"btnSelectionDelete:hidden"_s, u"FPenroll:hidden"_s}));
        QTRY_VERIFY(m_window.isNull());
        return;
    }
    // Without a search the window stays open with the outcome message, the button, the corrections
    // and the document choice.
    QCOMPARE(m_screen->log, QStringList{u"changedata_Click"_s});
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->meldung->text(), outcome);
    QVERIFY(!m_window->SaveDatensatz->isHidden());
    QCOMPARE(m_window->datarecord[1]->text(), u"Bergmann"_s);
    QCOMPARE(m_window->Dokument->currentIndex(), 2);
}

void tst_GastControl::saveRefused_data()
{
    QTest::addColumn<bool>("offline");
    QTest::addColumn<int>("document");
    QTest::addColumn<QString>("mainIdCode"); // what the check screen shows in field 0
    QTest::addColumn<QString>("mainSurname");
    QTest::addColumn<bool>("fingerprint");
    QTest::addColumn<int>("emptyField");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("buttonHidden");

    QTest::newRow("offline") << true << 1 << OpenedIdCode << u"Berg"_s << false << -1
                             << guestregister::OfflineSaveMessage.toString() << true;
    // The document is checked first: this row has another guest and a capture open, yet the
    // document message wins.
    QTest::newRow("no document: before the busy guard")
        << false << 0 << u"OTHER"_s << u"Müller"_s << true << -1 << u"Bitte Dokument auswählen."_s
        << false;
    // Another guest on the check screen stops the save but leaves the button shown.
    QTest::newRow("another guest on the check screen")
        << false << 1 << u"OTHER"_s << u"Müller"_s << false << -1 << BusyMessage << false;
    // With the check screen's field 0 and surname empty, an open fingerprint panel still counts as
    // busy.
    QTest::newRow("a fingerprint capture for another guest")
        << false << 1 << QString() << QString() << true << -1 << BusyMessage << false;
    // Missing input, like offline, hides the save button.
    QTest::newRow("birth place missing") << false << 1 << OpenedIdCode << u"Berg"_s << false << 6
                                         << guestregister::MissingInputMessage.toString() << true;
    // A surname of one letter counts as missing.
    QTest::newRow("surname of one letter") << false << 1 << OpenedIdCode << u"Berg"_s << false << 1
                                           << guestregister::MissingInputMessage.toString() << true;
}

void tst_GastControl::saveRefused()
{
    QFETCH(bool, offline);
    QFETCH(int, document);
    QFETCH(QString, mainIdCode);
    QFETCH(QString, mainSurname);
    QFETCH(bool, fingerprint);
    QFETCH(int, emptyField);
    QFETCH(QString, message);
    QFETCH(bool, buttonHidden);
    m_screen->offline = offline;
    m_screen->boxes[0]->setText(mainIdCode);
    m_screen->boxes[1]->setText(mainSurname);
    m_screen->fpPanel = fingerprint;
    const QStringList before = m_screen->texts();
    open();
    chooseDocument(document);
    if (emptyField >= 0)
        m_window->datarecord[emptyField]->setText(emptyField == 1 ? u"B"_s : QString());
    QTest::mouseClick(m_window->SaveDatensatz, Qt::LeftButton);
    QCOMPARE(m_window->meldung->text(), message);
    QCOMPARE(m_window->SaveDatensatz->isHidden(), buttonHidden);
    QVERIFY(m_screen->log.isEmpty());
    QVERIFY(m_screen->writtenFields.isEmpty());
    // A refused save leaves every text on the check screen as it was.
    QCOMPARE(m_screen->texts(), before);
    QVERIFY(m_window->isVisible());
}

void tst_GastControl::saveRefusedWhileACheckWaits()
{
    // The check screen holds this very guest, but its check waits for the register: the save
    // waits too.
    m_screen->messageAfterChange = guestregister::ChangedMessage.toString();
    open();
    chooseDocument(1);
    retype(1, u"Bergmann"_s);
    // Set after the window opened, so the check starts while the corrections are already typed.
    m_screen->checking = true;
    QTest::mouseClick(m_window->SaveDatensatz, Qt::LeftButton);
    QCOMPARE(m_window->meldung->text(), BusyMessage);
    QVERIFY(m_screen->log.isEmpty());
    QVERIFY(m_screen->writtenFields.isEmpty());
    // The refused save keeps the correction for a later try.
    QCOMPARE(m_window->datarecord[1]->text(), u"Bergmann"_s);
}

void tst_GastControl::busyGuardLetsThrough_data()
{
    QTest::addColumn<bool>("emptied");     // the idle clear emptied the check screen
    QTest::addColumn<bool>("fingerprint"); // the fingerprint panel is open
    // The same guest with the fingerprint panel open passes the busy guard.
    QTest::newRow("same guest, fingerprint panel open") << false << true;
    // An emptied check screen also passes; the window then writes field 0 back so the change
    // targets the guest it opened.
    QTest::newRow("check screen emptied by the idle clear") << true << false;
}

void tst_GastControl::busyGuardLetsThrough()
{
    QFETCH(bool, emptied);
    QFETCH(bool, fingerprint);
    m_screen->messageAfterChange = guestregister::ChangedMessage.toString();
    m_screen->fpPanel = fingerprint;
    open();
    if (emptied) {
        for (QLineEdit *box : m_screen->boxes)
            box->clear();
    }
    chooseDocument(4);
    QTest::mouseClick(m_window->SaveDatensatz, Qt::LeftButton);

    // The change replaces the guest that was opened, also when the check screen lost it.
    QStringList expected = toList(foundGuest());
    expected[12] = u"Einreisedokument"_s;
    QCOMPARE(m_screen->fieldsAtCall, expected);
    // Field 0 is written only when the check screen had lost the key.
    QCOMPARE(m_screen->writtenFields.contains(0), emptied);
    // The search after the change uses the key the window was opened with.
    QCOMPARE(m_screen->log.value(1), u"setSuchfeld:"_s + OpenedIdCode);
    QTRY_VERIFY(m_window.isNull());
}

void tst_GastControl::closeChangesNothing()
{
    // A value at or below 6000, so the check on leaving a field leaves it unchanged.
    m_screen->restart = 100;
    const QStringList before = m_screen->texts();
    open();
    chooseDocument(1);
    retype(2, u"Hanna"_s);
    // The setend button closes and deletes the window without writing anything to the check
    // screen.
    QTest::mouseClick(m_window->setend, Qt::LeftButton);
    QTRY_VERIFY(m_window.isNull());
    QVERIFY(m_screen->log.isEmpty());
    QVERIFY(m_screen->writtenFields.isEmpty());
    QCOMPARE(m_screen->texts(), before);
}

void tst_GastControl::enterMovesOnAndEscapeCloses()
{
    open();
    retype(1, u"Bergmann"_s);
    // Return keeps the edit and moves the focus on like Tab, from field 1 to field 2.
    QTest::keyClick(m_window->datarecord[1], Qt::Key_Return);
    QTRY_VERIFY(m_window->datarecord[2]->hasFocus());
    QCOMPARE(m_window->datarecord[1]->text(), u"Bergmann"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape closes the window, whether it is deleted or only hidden.
    QTRY_VERIFY(m_window.isNull() || !m_window->isVisible());
    QVERIFY(m_screen->log.isEmpty());
    QVERIFY(m_screen->writtenFields.isEmpty());
}

// Creates the QApplication that the widgets and focus tests need, then runs every slot in order
// with init and cleanup around each.
QTEST_MAIN(tst_GastControl)
#include "tst_gastcontrol.moc"
