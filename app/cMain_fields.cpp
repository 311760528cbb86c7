// The record fields of the check screen, the save and change of a guest, and the entry
// windows opened from here.
#include "app/MainCheckScreen.h"
#include "app/cMain.h"

#include "admission/AdmissionCheck.h"
#include "admission/FieldRules.h"
#include "admission/GastNeu.h"
#include "admission/uniZ.h"
#include "app/SettingsPage.h"
#include "app/start.h"
#include "app/twips.h"
#include "platform/Clock.h"
#include "platform/WindowPlacement.h"
#include "printing/FormPrinter.h"
#include "register/GuestRecordBuild.h"
#include "register/GuestRecordStore.h"
#include "register/GuestRegister.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;
using admission::EntryWindow;

// Hooks each of the 16 record fields twice. The window filters its events, and eventFilter maps
// them back to the field by its place in datarecord. Each textChanged reaches datarecord_Change
// with that place. The index is captured by value, so every lambda reports its own field.
void cMain::setupRecordFields()
{
    for (int i = 0; i < 16; ++i) {
        datarecord[i]->installEventFilter(this);
        connect(datarecord[i], &QLineEdit::textChanged, this, [this, i] { datarecord_Change(i); });
    }
    connect(cUni2, &QPushButton::clicked, this, &cMain::cUni2_Click);
    connect(SaveDatensatz, &QPushButton::clicked, this, &cMain::SaveDatensatz_Click);
}

// The order of the tests matters. settingsEvent and checkHoldEvent come first, so while a check
// runs, key presses and clicks on the search field, hit list and record fields are refused before
// any field handler below sees them. Only events that no earlier test consumed reach the
// record-field dispatch at the end.
bool cMain::eventFilter(QObject *watched, QEvent *event)
{
    if (settingsEvent(watched, event))
        return true;
    if (checkHoldEvent(watched, event))
        return true;
    if (watched == Ergebnisse && hitListEvent(event))
        return true;
    if (watched == suchfeld && searchFieldEvent(event))
        return true;
    // The release is consumed only when meldung2_Click reports that it acted; otherwise it goes on
    // to the tests below.
    if (watched == meldung2 && event->type() == QEvent::MouseButtonRelease && meldung2_Click())
        return true;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto thumbnail = std::find(Pic.begin(), Pic.end(), watched);
        if (thumbnail != Pic.end()) {
            // The thumbnail's place in Pic is the index Pic_Click gets; e.g. the third entry gives
            // 2.
            Pic_Click(int(thumbnail - Pic.begin()));
            return true;
        }
    }
    const auto it = std::find(datarecord.begin(), datarecord.end(), watched);
    if (it == datarecord.end())
        return QWidget::eventFilter(watched, event);
    const int i = int(it - datarecord.begin());
    // Focus changes are passed on with their reason, which m_focus weighs, and are never consumed
    // here. Only a key press can be swallowed, when datarecord_KeyPress returns true.
    switch (event->type()) {
    case QEvent::FocusIn:
        datarecord_GotFocus(i, static_cast<QFocusEvent *>(event)->reason());
        break;
    case QEvent::FocusOut:
        datarecord_LostFocus(i, static_cast<QFocusEvent *>(event)->reason());
        break;
    case QEvent::KeyPress:
        return datarecord_KeyPress(i, static_cast<QKeyEvent *>(event));
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool cMain::searchFieldEvent(QEvent *event)
{
    // The press arrives after the focus has moved here, so a click resets the screen whether
    // the field had the focus before or not.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Returning false lets the line edit still take the press, so the cursor lands where the
        // field was clicked, after the reset.
        suchfeld_Click();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // The pad never has the focus: Escape in the field it writes to puts it away.
    if (key->key() == Qt::Key_Escape && m_pad && m_pad->isVisible()) {
        m_pad->setend_Click();
        return true;
    }
    // Down moves into the hit list only when the list is shown and holds entries. With no row
    // chosen yet, the first one becomes current, so Enter there has a row for Ergebnisse_Click at
    // once.
    if (key->key() == Qt::Key_Down && Ergebnisse->isVisibleTo(this) && Ergebnisse->count() > 0) {
        Ergebnisse->setFocus(Qt::OtherFocusReason);
        if (Ergebnisse->currentRow() < 0)
            Ergebnisse->setCurrentRow(0);
        return true;
    }
    // The prompt is no search text: the first letter typed replaces it, also when the focus
    // came here without a click (after the idle clear).
    if (!key->text().isEmpty() && key->text().at(0).isPrint() &&
        suchfeld->text() == guestregister::SearchPrompt)
        suchfeld->clear();
    return false;
}

void cMain::keyPressEvent(QKeyEvent *event)
{
    // The pad never takes the focus, so its own window never sees the key: every control that
    // leaves Escape alone passes it up to here.
    if (event->key() == Qt::Key_Escape && m_pad && m_pad->isVisible()) {
        m_pad->setend_Click();
        event->accept();
        return;
    }
    // The flag survives only while the window itself holds the focus. A key arriving here with the
    // focus elsewhere clears it for good, and keys take the normal route from then on. While it
    // holds, each key is swallowed and the lapse message is shown.
    m_passwordLapsed = m_passwordLapsed && QApplication::focusWidget() == this;
    if (m_passwordLapsed) {
        meldung->setText(PasswordLapsedMessage.toString());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void cMain::datarecord_GotFocus(int i, Qt::FocusReason reason)
{
    // The entered field's index, as text, is what MainCheckScreen::poshelper hands to the entry
    // windows; cUni2_Click and clearfields set it back to "0".
    poshelper = QString::number(i);
    cUni2->hide();
    if (m_pad)
        m_pad->hide();
    suchfeld->setText(guestregister::SearchPrompt.toString());
    // When m_focus does not count this entry, the field rules stay silent and the idle count runs
    // on.
    if (!m_focus.entered(i, reason))
        return;
    const admission::FieldEnteredResult entered =
        admission::fieldEntered(EntryWindow::Main, i, meldung->text());
    if (entered.message)
        meldung->setText(*entered.message);
    if (entered.resetIdle)
        T1helper = 0;
}

bool cMain::datarecord_KeyPress(int i, QKeyEvent *event)
{
    // Any key in a record field restarts the idle count, which Timer1_Timer raises up to 15 before
    // it clears the screen.
    T1helper = 0;
    if (event->key() == Qt::Key_Escape && m_pad && m_pad->isVisible()) {
        m_pad->setend_Click();
        return true;
    }
    // The field rules decide per key. Accept lets the field take it, Drop swallows it, and
    // NextField swallows it and moves the focus on as Tab would.
    switch (admission::fieldKey(EntryWindow::Main, i, event->key(), event->modifiers(),
                                event->text())) {
    case admission::KeyAction::Accept:
        return false;
    case admission::KeyAction::Drop:
        return true;
    case admission::KeyAction::NextField:
        focusNextChild();
        return true;
    }
    // Reached only for a value outside the three cases; the key then goes to the field.
    return false;
}

void cMain::datarecord_Change(int)
{
    // Text written by writeRecordFields is not typing: RecordFillActive is 1 then, so neither the
    // idle count nor the message line is touched.
    if (RecordFillActive)
        return;
    T1helper = 0;
    if (const auto message =
            admission::messageOnTextChanged(EntryWindow::Main, m_register->RecordFillActive()))
        meldung->setText(*message);
}

void cMain::datarecord_LostFocus(int i, Qt::FocusReason reason)
{
    // A leave that m_focus rejects gets no field rule at all.
    if (!m_focus.shouldHandleLeave(i, reason))
        return;
    // Everything fieldLeft decides on is gathered here. LabelRestart goes in and comes back, so
    // the rules may change it.
    admission::FieldLeftInput in;
    in.window = EntryWindow::Main;
    in.field = i;
    in.record = currentRecord();
    in.minimumAgeIndex = m_settings.check.minimumAgeIndex;
    in.today = platform::clock().today();
    in.labelRestart = LabelRestart;
    // nolost holds "1" after a fingerprint identification starts, and "0" after clearfields or a
    // resetNolost result.
    in.nolost = nolost == u"1"_s;
    const admission::FieldLeftResult left = admission::fieldLeft(in);
    LabelRestart = left.labelRestart;
    if (left.message)
        meldung->setText(*left.message);
    if (left.beep)
        QApplication::beep();
    if (left.repaint)
        meldung->repaint();
    // A refocus is dropped when the field is hidden or disabled, and m_focus forgets its state.
    // Otherwise m_focus is told first, and the focus is given back on the next turn of the event
    // loop, after the current focus change has ended. The timer is bound to the box, so nothing
    // happens once the box is gone.
    if (left.refocus) {
        QLineEdit *box = datarecord[i];
        if (!box->isVisible() || !box->isEnabled()) {
            m_focus.clear();
            return;
        }
        m_focus.refocusRequested(i);
        QTimer::singleShot(0, box, [box] { box->setFocus(Qt::OtherFocusReason); });
        return;
    }
    // Only a result that carries offerButtons touches CheckIt, and showing it hides the
    // fingerprint button.
    if (left.offerButtons) {
        CheckIt->setVisible(*left.offerButtons);
        if (*left.offerButtons)
            FPIdent->hide();
    }
    if (left.resetNolost)
        nolost = u"0"_s;
    // The tidied text is a change like any typed one: the idle count restarts and the staff
    // are pointed to the new-guest window.
    if (left.text)
        datarecord[i]->setText(*left.text);
}

// RecordFillActive is 1 for the whole fill, so the 16 setText calls reach datarecord_Change but
// are ignored there.
void cMain::writeRecordFields(const coding::RecordFields &fields)
{
    RecordFillActive = 1;
    for (int i = 0; i < 16; ++i)
        datarecord[i]->setText(fields[i]);
    RecordFillActive = 0;
}

// The branch goes to the store first and the save runs inside waitForRegister. Its fields come
// back through writeRecordFields, not counted as typing. The save button stays only when input was
// missing, so the staff can complete the record and try again.
void cMain::SaveDatensatz_Click()
{
    if (refusedWhileChecking())
        return;
    Inputhelper = u"I"_s;
    suchfeld->setText(guestregister::SearchPrompt.toString());
    m_store->setBranch(flic->text());
    // The save may wait for the server several times: the window stays painted meanwhile.
    const coding::RecordFields record = currentRecord();
    guestregister::SaveResult result;
    waitForRegister([&] { result = m_store->SaveDatensatz(record); });
    writeRecordFields(result.fields);
    meldung->setText(result.meldung);
    if (result.status != guestregister::SaveStatus::MissingInput)
        SaveDatensatz->hide();
    // The check button is offered after a built record unless the first automatic check is
    // switched on.
    if (result.built && !m_settings.autoCheck[0])
        CheckIt->show();
    if (result.status == guestregister::SaveStatus::Duplicate) {
        for (QLabel *verdict : {TextOK, TextNO, PicOK, PicNo})
            verdict->hide();
    }
    // Fields 0 to 11 become read-only, while 12 to 15 stay editable; clearfields makes all of them
    // editable again.
    if (result.lockFields) {
        for (int i = 0; i <= 11; ++i)
            datarecord[i]->setReadOnly(true);
    }
    if (result.showEnroll)
        FPenroll->show();
    if (result.saved())
        clearNotice(u"search"_s);
    clearReloadMessage();
}

void cMain::clearReloadMessage()
{
    // The reload after a stored record has ended by now: its wait message goes.
    clearNotice(u"register.wait"_s);
}

void cMain::changedata_Click()
{
    if (refusedWhileChecking())
        return;
    T1helper = 0;
    m_store->setBranch(flic->text());
    // The guest's stored line is read before the change, by the IdCode on screen. With none found,
    // an empty string goes on to changedata.
    const QString oldLine =
        m_store->findGuestLine(datarecord[coding::RecordField::IdCode]->text()).value_or(QString());
    const coding::RecordFields record = currentRecord();
    guestregister::ChangeResult result;
    waitForRegister([&] { result = m_store->changedata(record, oldLine); });
    if (result.status == guestregister::ChangeStatus::ChangedElsewhere) {
        // The server holds no record of the guest as opened: the screen shows none rather than
        // the corrections it refused, until the guest is searched anew.
        clearfields();
    } else {
        writeRecordFields(result.fields);
    }
    meldung->setText(result.meldung);
    // The result line is marked only for a damaged record and unmarked for every other outcome.
    markResultLine(result.status == guestregister::ChangeStatus::DamagedRecord);
    clearReloadMessage();
}

void cMain::GastNew_Click()
{
    if (refusedWhileChecking())
        return;
    // The screen is cleared before the window opens. The window is made once, with this window as
    // parent, turned into a top-level window and reused on later clicks.
    clearfields();
    if (!m_gastNeu) {
        m_gastNeu = new admission::GastNeu(*m_checkScreen, this);
        m_gastNeu->setWindowFlag(Qt::Window);
    }
    m_gastNeu->show();
    m_gastNeu->raise();
    m_gastNeu->activateWindow();
}

void cMain::cUni2_Click()
{
    if (refusedWhileChecking())
        return;
    // poshelper goes back to "0", the value clearfields also sets, before the pad opens.
    poshelper = u"0"_s;
    if (!m_pad) {
        m_pad = new admission::uniZ(*m_checkScreen, this);
        m_pad->setWindowFlag(Qt::Tool);
    }
    m_pad->Label1->show();
    // The size is settled before placing, so placeOnScreen works with the pad's real size. The
    // point is 4560 twips across, at the message line's height, in screen coordinates.
    m_pad->adjustSize();
    platform::placeOnScreen(m_pad, mapToGlobal(QPoint(twips(4560), meldung->y())));
    m_pad->show();
}

void cMain::Print1_Click()
{
    // The message is painted at once, before the print work runs; a failed print replaces it with
    // the error.
    meldung->setText(printing::RegistrationPrintMessage.toString());
    meldung->repaint();
    printing::RegistrationFormData form;
    form.fields = currentRecord();
    form.documentType = datarecord[coding::RecordField::DocumentType]->text();
    form.stationName = m_settings.stationName;
    form.hallName = HalleName->text();
    form.printDate = platform::clock().today();
    form.logo = printing::stationLogo();
    const printing::PrintResult printed =
        printing::PrintRegistrationForm(form, printing::RegistrationSource::CheckScreen);
    if (!printed.ok)
        meldung->setText(printed.error);
    // After printing, the idle timer runs again from a count of zero.
    Timer1->start();
    T1helper = 0;
}

void cMain::Print2_Click()
{
    meldung->setText(printing::ExclusionPrintMessage.toString());
    meldung->repaint();
    printing::ExclusionApplicationData form;
    form.stationName = m_settings.stationName;
    form.hallName = HalleName->text();
    form.printDate = platform::clock().today();
    form.logo = printing::stationLogo();
    const printing::PrintResult printed = printing::PrintExclusionApplication(form);
    if (!printed.ok)
        meldung->setText(printed.error);
    Timer1->start();
    T1helper = 0;
}

// ---- The main window as the entry windows see it ----

QString MainCheckScreen::datarecord(int index) const
{
    // Indices outside 0 to 15 read as an empty string.
    return index >= 0 && index < 16 ? m_main.datarecord[index]->text() : QString();
}

void MainCheckScreen::setDatarecord(int index, const QString &text)
{
    if (m_main.refusedWhileChecking())
        return;
    if (index >= 0 && index < 16)
        m_main.datarecord[index]->setText(text);
}

void MainCheckScreen::appendToDatarecord(int index, const QString &text)
{
    // Only fields 1 to 15 take appended text; field 0 does not. The range is tested first, so an
    // index outside it gets no check-running message. The field then gets the focus with the
    // cursor at its end and nothing selected.
    if (index < 1 || index > 15 || m_main.refusedWhileChecking())
        return;
    QLineEdit *box = m_main.datarecord[index];
    box->setText(box->text() + text);
    box->setFocus();
    box->end(false);
}

void MainCheckScreen::setSuchfeld(const QString &text)
{
    if (m_main.refusedWhileChecking())
        return;
    m_main.suchfeld->setText(text);
}

void MainCheckScreen::appendToSuchfeld(const QString &text)
{
    if (m_main.refusedWhileChecking())
        return;
    m_main.suchfeld->setText(m_main.suchfeld->text() + text);
    m_main.suchfeld->end(false);
}

QString MainCheckScreen::poshelper() const
{
    return m_main.poshelper;
}
QString MainCheckScreen::meldung() const
{
    return m_main.meldung->text();
}
bool MainCheckScreen::fingerprintPanelVisible() const
{
    return m_main.FPpic->isVisible();
}
int MainCheckScreen::minimumAgeIndex() const
{
    return m_main.m_settings.check.minimumAgeIndex;
}
int MainCheckScreen::labelRestart() const
{
    return m_main.LabelRestart;
}
void MainCheckScreen::setLabelRestart(int seconds)
{
    m_main.LabelRestart = seconds;
}
QString MainCheckScreen::storedRecordFlags(const QString &idCode)
{
    // The branch is set before the look-up, and the incomplete warning lands in
    // m_manualCheckIncomplete.
    m_main.m_store->setBranch(m_main.flic->text());
    // The check that follows gives no verdict on what the look-up could not read.
    return m_main.storedGuestFlags(idCode, false, &m_main.m_manualCheckIncomplete);
}

// With lookedBefore false, a look with false is made first and is repeated with true only when
// missed holds. With lookedBefore true, only the look with true is made. The incomplete text
// prefers an unreadable record over missing files and is empty when neither applies.
QString cMain::storedGuestFlags(const QString &idCode, bool lookedBefore, QString *incomplete)
{
    // Every record of the guest counts, not only the first: of two, the one with the house ban.
    // A record whose flags cannot be read may hold a ban: only a ban read elsewhere outweighs it.
    QString damaged;
    // The best readable record wins by its houseBan value. The count starts below zero, so a
    // record with ban 0 still gives its flags. E.g. one record with ban 0 and one unreadable give
    // empty flags and a warning; one with ban 2 and one unreadable give the banned record's flags
    // and no warning.
    const auto flagsOf = [this, &idCode, &damaged](const guestregister::DuplicateResult &stored) {
        QString flags;
        double ban = -1;
        damaged.clear();
        if (!stored.found)
            return flags;
        for (const QString &found : m_store->storedRecordFlags(idCode)) {
            if (const QString problem = admission::recordFlagsProblem(found); !problem.isEmpty())
                damaged = problem;
            else if (const double b = admission::houseBan(found); b > ban) {
                ban = b;
                flags = found;
            }
        }
        if (ban <= 0 && !damaged.isEmpty())
            return QString();
        damaged.clear();
        return flags;
    };
    // A look-up that could not read every file looks once more, the files may be back; a house
    // ban it found refuses whatever the missing files hold.
    const auto missed = [](const guestregister::DuplicateResult &stored, const QString &flags) {
        // Missed means some files were unavailable and the flags show no house ban.
        return !stored.unavailable.isEmpty() && admission::houseBan(flags) == 0;
    };
    guestregister::DuplicateResult stored;
    QString flags;
    if (!lookedBefore) {
        stored = lookUpStoredGuest(idCode, false);
        flags = flagsOf(stored);
    }
    if (lookedBefore || missed(stored, flags)) {
        stored = lookUpStoredGuest(idCode, true);
        flags = flagsOf(stored);
    }
    *incomplete = !damaged.isEmpty() ? damaged
                  : missed(stored, flags)
                      ? guestregister::incompleteResultWarning(stored.unavailable)
                      : QString();
    // The staleness of the last look is kept for the check; clearfields empties it.
    m_checkStale = stored.stale;
    return flags;
}

bool MainCheckScreen::offlineMode() const
{
    return m_main.startWindow()->state.OfflineMode;
}
// The message line's top edge, as a screen y coordinate.
int MainCheckScreen::label25Top() const
{
    return m_main.mapToGlobal(m_main.meldung->pos()).y();
}
QString MainCheckScreen::stationName() const
{
    return m_main.m_settings.stationName;
}
QString MainCheckScreen::hallName() const
{
    return m_main.HalleName->text();
}
void MainCheckScreen::setInputhelper(const QString &station)
{
    m_main.Inputhelper = station;
}
void MainCheckScreen::setCheckItVisible(bool visible)
{
    m_main.CheckIt->setVisible(visible);
}
void MainCheckScreen::setSaveDatensatzVisible(bool visible)
{
    m_main.SaveDatensatz->setVisible(visible);
}
// The same member that startCheckAfterDoor fills from a held check before it calls CheckIt_Click.
void MainCheckScreen::keepTypedFields(const coding::RecordFields &typed)
{
    m_main.m_typedForCheck = typed;
}
void MainCheckScreen::CheckIt_Click()
{
    m_main.CheckIt_Click();
}
void MainCheckScreen::SaveDatensatz_Click()
{
    m_main.SaveDatensatz_Click();
}
void MainCheckScreen::suchen_Click()
{
    m_main.suchen_Click();
}
void MainCheckScreen::clearfields()
{
    m_main.clearfields();
}
void MainCheckScreen::changedata_Click()
{
    m_main.changedata_Click();
}
void MainCheckScreen::setFPenrollVisible(bool visible)
{
    m_main.FPenroll->setVisible(visible);
}
void MainCheckScreen::setBtnSelectionDeleteVisible(bool visible)
{
    m_main.btnSelectionDelete->setVisible(visible);
}
