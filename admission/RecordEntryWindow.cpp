/*
 * Builds and drives the parts the guest entry windows share. A derived window calls createFields
 * with its own span of boxes, then buildFieldForm, addFormRow, createDocumentChoice,
 * setFieldTabOrder, addMessageLine and addButtonRow; the boxes must exist before the form is
 * built, and Dokument before the tab order is set. The event filter on each box turns focus and
 * key events into fieldEntered and fieldLeft. These pass the window kind, the field index and the
 * record to the shared field rules, then apply the returned message, beep, focus and text.
 * beginSave, passRecordToScreen and offerSaveAgain surround a save that the derived window runs,
 * and the record reaches CheckScreen through its datarecord fields.
 */
#include "admission/RecordEntryWindow.h"

#include "admission/CheckGate.h"
#include "admission/CheckScreen.h"
#include "coding/Scrambling.h"
#include "platform/Clock.h"
#include "platform/WindowPlacement.h"
#include "printing/FormPrinter.h"
#include "register/GuestRecordBuild.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace admission {

namespace {

// The same text the check screen uses while a check runs, so both say the same while busy.
constexpr QStringView BusyMessage = CheckRunningMessage;
constexpr QStringView SavingMessage = u"...wird gespeichert !";
constexpr QStringView ChooseDocumentMessage = u"Bitte Dokument auswählen.";

// Top to bottom, and the tab order: the street has the house number to its right.
constexpr std::array<int, 11> FieldOrder = {4, 1, 2, 5, 6, 3, 8, 9, 11, 7, 10};

// The label before a field is the field's name; the street's also names the house number to its
// right.
QString fieldLabel(int field)
{
    // The padding spaces are part of the label text; every other field takes its caption from
    // coding::fieldCaption.
    if (field == coding::RecordField::Street)
        return u"Strasse                                   Hausnr."_s;
    return coding::fieldCaption(field);
}

// A field missing from FieldOrder is laid out nowhere and is hidden by createFields; the search
// runs over the eleven entries.
bool inForm(int field)
{
    return std::find(FieldOrder.begin(), FieldOrder.end(), field) != FieldOrder.end();
}

} // namespace

// A top-level window with `owner` as its parent that is deleted once it closes. No widgets are
// made here; the derived constructor builds the layout afterwards from the pieces below.
RecordEntryWindow::RecordEntryWindow(CheckScreen &screen, EntryWindow window, QWidget *owner)
    : QWidget(owner, Qt::Window), m_screen(screen), m_window(window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"TARVELO Spielerschutz"_s);
}

void RecordEntryWindow::addTitle(QVBoxLayout *layout, const QString &text)
{
    auto *title = new QLabel(text, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
}

// The span is stored before it is filled, so m_boxes sees the new boxes through the same storage.
// Each box gets this window as its event filter, which routes its Enter key and focus changes to
// fieldEntered and fieldLeft. Object names datarecord_0 and up follow the span index, which is
// also the record field index.
void RecordEntryWindow::createFields(std::span<QLineEdit *> boxes)
{
    m_boxes = boxes;
    for (int i = 0; i < int(boxes.size()); ++i) {
        boxes[i] = new QLineEdit(this);
        boxes[i]->setObjectName(u"datarecord_%1"_s.arg(i));
        boxes[i]->installEventFilter(this);
        connect(boxes[i], &QLineEdit::textChanged, this, &RecordEntryWindow::fieldChanged);
        // The IdCode and the fields behind the house number are carried, never typed.
        if (!inForm(i))
            boxes[i]->hide();
    }
}

// Walks FieldOrder, skipping the house number, and puts each label in `column` and its box in
// `column + 1`. The index counts only placed fields, so with two pairs the seventh placed field
// (index 6) restarts at row 0 in columns 2 and 3: six fields on the left, four on the right. With
// one pair, splitAt is 11 and is never reached. m_formRows ends as the rows used by the last
// column pair, and addFormRow carries on from there.
QGridLayout *RecordEntryWindow::buildFieldForm(int pairs)
{
    auto *form = new QGridLayout;
    // With two pairs of columns the fields from the town on stand to the right, so that the
    // window keeps its buttons on a low screen.
    const int splitAt = pairs == 2 ? 6 : int(FieldOrder.size());
    int row = 0;
    int column = 0;
    int index = 0;
    for (int field : FieldOrder) {
        if (field == coding::RecordField::HouseNumber)
            continue; // beside the street
        if (index++ == splitAt) {
            row = 0;
            column = 2;
        }
        form->addWidget(new QLabel(fieldLabel(field), this), row, column);
        if (field == coding::RecordField::Street) {
            auto *street = new QHBoxLayout;
            street->addWidget(m_boxes[coding::RecordField::Street], 4);
            street->addWidget(m_boxes[coding::RecordField::HouseNumber], 1);
            form->addLayout(street, row, column + 1);
        } else {
            form->addWidget(m_boxes[field], row, column + 1);
        }
        // The remark takes an extra row below in two pairs, or a third column beside the box in
        // one.
        if (field == coding::RecordField::BirthName) {
            auto *remark = new QLabel(u"(wenn nicht vorhanden dann leer lassen)"_s, this);
            if (pairs == 2)
                form->addWidget(remark, ++row, column, 1, 2);
            else
                form->addWidget(remark, row, column + 2);
        }
        ++row;
    }
    m_formPairs = pairs;
    m_formRows = row;
    return form;
}

// In two pairs the row goes under the right pair at m_formRows, which moves on for the next call;
// in one column it goes below everything via rowCount. Needs buildFieldForm first on the same
// form.
void RecordEntryWindow::addFormRow(QGridLayout *form, const QString &label, QWidget *control)
{
    const int column = m_formPairs == 2 ? 2 : 0;
    const int row = m_formPairs == 2 ? m_formRows++ : form->rowCount();
    form->addWidget(new QLabel(label, this), row, column);
    form->addWidget(control, row, column + 1);
}

// Before the window is on a screen the primary screen is used; with neither, the screen counts as
// not low. The threshold is 900 pixels of available height.
bool RecordEntryWindow::lowScreen() const
{
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    return shown && shown->availableGeometry().height() < 900;
}

void RecordEntryWindow::createDocumentChoice()
{
    Dokument = new QComboBox(this);
    Dokument->setObjectName(u"Dokument"_s);
}

// Chains the boxes pairwise in FieldOrder order and ends at Dokument, so createFields and
// createDocumentChoice must come first.
void RecordEntryWindow::setFieldTabOrder()
{
    for (size_t i = 1; i < FieldOrder.size(); ++i)
        setTabOrder(m_boxes[FieldOrder[i - 1]], m_boxes[FieldOrder[i]]);
    setTabOrder(m_boxes[FieldOrder.back()], Dokument);
}

void RecordEntryWindow::addMessageLine(QVBoxLayout *layout)
{
    meldung = new QLabel(this);
    meldung->setObjectName(u"meldung"_s);
    meldung->setWordWrap(true);
    layout->addWidget(meldung);
}

void RecordEntryWindow::addButtonRow(QVBoxLayout *layout,
                                     std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    // A button that hides keeps its place: the one beside it never moves under the pointer.
    for (QPushButton *button : buttons) {
        QSizePolicy keep = button->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        button->setSizePolicy(keep);
        row->addWidget(button);
    }
    // The stretch pushes the logo to the right edge; the logo is scaled to 36 pixels high, keeping
    // its proportions.
    row->addStretch();
    Piclogo = new QLabel(this);
    Piclogo->setObjectName(u"Piclogo"_s);
    Piclogo->setPixmap(
        QPixmap::fromImage(printing::stationLogo()).scaledToHeight(36, Qt::SmoothTransformation));
    row->addWidget(Piclogo);
    layout->addLayout(row);
}

// Puts the window at the left edge, at the check screen's label25 top, and empties the message.
// The blocker keeps clear, addItems and setCurrentIndex from emitting index changes. Index 0 is
// the prompt, which refusedWithoutDocument treats as no choice.
void RecordEntryWindow::Form_Load()
{
    move(0, m_screen.label25Top());
    meldung->setText(QString());
    // Filling the list is no choice of a document by the staff.
    const QSignalBlocker quiet(Dokument);
    Dokument->clear();
    Dokument->addItems({u"Bitte auswählen."_s, u"Personalausweis"_s, u"Reisepass"_s,
                        u"Führerschein"_s, u"Einreisedokument"_s});
    Dokument->setCurrentIndex(0);
}

void RecordEntryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Opened below the message line, but never so low that its buttons leave the screen.
    platform::placeOnScreen(this, pos());
}

// Return and Enter are consumed only for the form's boxes; other keys and other objects pass on.
// Focus events are reported but never consumed, so the box still changes focus.
bool RecordEntryWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in a field goes on to the next one, as in the check screen.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            std::find(m_boxes.begin(), m_boxes.end(), watched) != m_boxes.end()) {
            focusNextChild();
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const auto box = std::find(m_boxes.begin(), m_boxes.end(), watched);
        if (box != m_boxes.end()) {
            const int i = int(box - m_boxes.begin());
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (event->type() == QEvent::FocusIn)
                fieldEntered(i, reason);
            else
                fieldLeft(i, reason);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// m_focus decides which focus arrivals count. The rules get the current message so they can keep
// it or replace it; a result without a message leaves meldung as it is.
void RecordEntryWindow::fieldEntered(int i, Qt::FocusReason reason)
{
    if (!m_focus.entered(i, reason))
        return;
    const FieldEnteredResult r = admission::fieldEntered(m_window, i, meldung->text());
    if (r.message)
        meldung->setText(*r.message);
}

// Fires for any box, also when fieldLeft sets a box's text, and changes meldung only when the
// rules return a message.
void RecordEntryWindow::fieldChanged()
{
    if (const std::optional<QString> message = messageOnTextChanged(m_window, false))
        meldung->setText(*message);
}

// Collects the whole record, the screen's minimum age index, the clock's date and the restart
// label into FieldLeftInput, so the rules work on values, not widgets. A changed restart label is
// written back even for a read-only box, before the early return. For an editable box the result
// is applied in this order: message, beep, repaint, then either a refocus, which ends the
// handling, or the offered buttons and the new text.
void RecordEntryWindow::fieldLeft(int i, Qt::FocusReason reason)
{
    if (!m_focus.shouldHandleLeave(i, reason))
        return;
    FieldLeftInput in;
    in.window = m_window;
    in.field = i;
    in.record = record();
    in.minimumAgeIndex = m_screen.minimumAgeIndex();
    in.today = platform::clock().today();
    in.labelRestart = m_screen.labelRestart();
    const FieldLeftResult r = admission::fieldLeft(in);
    if (r.labelRestart != in.labelRestart)
        m_screen.setLabelRestart(r.labelRestart);
    // Nothing was typed into a closed field, and the focus must not be held in a field the
    // staff cannot correct.
    if (m_boxes[i]->isReadOnly())
        return;
    if (r.message)
        meldung->setText(*r.message);
    if (r.beep)
        QApplication::beep();
    if (r.repaint)
        meldung->repaint();
    if (r.refocus) {
        // After the focus change that is under way, so that it does not undo this one.
        m_focus.refocusRequested(i);
        QLineEdit *box = m_boxes[i];
        // Runs on a later pass of the event loop, tied to the box's life; a box that is by then
        // hidden or disabled cannot take the focus, so the guard is cleared instead.
        QTimer::singleShot(0, box, [this, box] {
            if (box->isVisible() && box->isEnabled())
                box->setFocus(Qt::OtherFocusReason);
            else
                m_focus.clear();
        });
        return;
    }
    // An unset offerButtons counts as false.
    if (r.offerButtons.value_or(false))
        showOfferedButtons();
    if (r.text)
        m_boxes[i]->setText(*r.text);
}

void RecordEntryWindow::showOfferedButtons()
{
    SaveDatensatz->show();
}

// Busy while a check runs, while the screen's datarecord field 1 holds text, or while its
// fingerprint panel shows; derived windows may add more.
bool RecordEntryWindow::busy() const
{
    return m_screen.checkRunning() || !m_screen.datarecord(1).isEmpty() ||
           m_screen.fingerprintPanelVisible();
}

bool RecordEntryWindow::refusedWhileBusy()
{
    if (!busy())
        return false;
    meldung->setText(BusyMessage.toString());
    return true;
}

coding::RecordFields RecordEntryWindow::record() const
{
    coding::RecordFields fields;
    for (size_t f = 0; f < m_boxes.size(); ++f)
        fields[f] = m_boxes[f]->text();
    return fields;
}

bool RecordEntryWindow::refusedWithoutDocument()
{
    // Index 0, the prompt, and -1 for an empty list both refuse.
    if (Dokument->currentIndex() > 0)
        return false;
    meldung->setText(ChooseDocumentMessage.toString());
    return true;
}

// Offline is checked first and also hides the save button; a missing document or a busy screen
// refuses with the button still shown. Once the button is hidden, the saving text is repainted at
// once so it shows before the save that follows. Fields 1, 2, 5 and 6 are checked last, and when
// they fail the button stays hidden.
bool RecordEntryWindow::beginSave()
{
    if (m_screen.offlineMode()) {
        meldung->setText(guestregister::OfflineSaveMessage.toString());
        SaveDatensatz->hide();
        return false;
    }
    if (refusedWithoutDocument() || refusedWhileBusy())
        return false;
    SaveDatensatz->hide();
    meldung->setText(SavingMessage.toString());
    meldung->repaint();
    if (!fieldsFilled(record(), {1, 2, 5, 6})) {
        meldung->setText(guestregister::MissingInputMessage.toString());
        return false;
    }
    return true;
}

// Index 0 is skipped, so the screen's field 0 keeps its own value; field 12 gets the chosen
// document's text, not its index.
void RecordEntryWindow::passRecordToScreen()
{
    for (int i = 1; i < int(m_boxes.size()); ++i)
        m_screen.setDatarecord(i, m_boxes[i]->text());
    m_screen.setDatarecord(12, Dokument->currentText());
}

void RecordEntryWindow::offerSaveAgain(const QString &outcome)
{
    meldung->setText(outcome.isEmpty() ? guestregister::SaveFailedMessage.toString() : outcome);
    SaveDatensatz->show();
}

// The focus guard is cleared before close, so no pending refocus outlives the window; close then
// schedules the window's deletion through WA_DeleteOnClose.
void RecordEntryWindow::unload()
{
    m_focus.clear();
    close();
}

void RecordEntryWindow::setend_Click()
{
    unload();
}

} // namespace admission
