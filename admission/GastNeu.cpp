#include "admission/GastNeu.h"

#include "printing/FormPrinter.h"

#include "admission/CheckScreen.h"
#include "coding/LeadingNumber.h"
#include "platform/Clock.h"
#include "platform/WindowPlacement.h"
#include "register/GuestRecordBuild.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admission {

namespace {

constexpr QStringView CheckingMessage = u"...Moment bitte !";

} // namespace

GastNeu::GastNeu(CheckScreen &screen, QWidget *owner)
    : RecordEntryWindow(screen, EntryWindow::NewGuest, owner)
{
    setObjectName(u"GastNeu"_s);
    buildControls();
    setFocusPolicy(Qt::ClickFocus);
    platform::enterPressesButtons(this);
    Form_Load();
}

void GastNeu::showEvent(QShowEvent *event)
{
    RecordEntryWindow::showEvent(event);
    // The staff start typing at once: the first field of the tab order is ready for them.
    if (!m_shownOnce) {
        m_shownOnce = true;
        datarecord[4]->setFocus(Qt::OtherFocusReason);
    }
}

void GastNeu::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    addTitle(layout, u"Neuen Gast erfassen und speichern oder nur Abfrage/Prüfung"_s);
    createFields(datarecord);
    // The built-in pad takes much height: on a low screen the form goes into two columns.
    QGridLayout *form = buildFieldForm(lowScreen() ? 2 : 1);
    createDocumentChoice();
    addFormRow(form, u"ausgewiesen durch - Dokument"_s, Dokument);
    layout->addLayout(form);
    setFieldTabOrder();

    addMessageLine(layout);
    CheckIt = new QPushButton(u"Abfrage starten"_s, this);
    SaveDatensatz = new QPushButton(u"Daten speichern"_s, this);
    Print1 = new QPushButton(u"Formular drucken"_s, this);
    setend = new QPushButton(u"Schließen"_s, this);
    addButtonRow(layout, {CheckIt, SaveDatensatz, Print1, setend});

    ZeichenU = addLetterPad(this, layout, [this](int k) { ZeichenU_Click(k); });
    Label11 = new QLabel(u"TCODE"_s, this);
    layout->addWidget(Label11);

    connect(CheckIt, &QPushButton::clicked, this, &GastNeu::CheckIt_Click);
    connect(SaveDatensatz, &QPushButton::clicked, this, &GastNeu::SaveDatensatz_Click);
    connect(Print1, &QPushButton::clicked, this, &GastNeu::Print1_Click);
    connect(setend, &QPushButton::clicked, this, &GastNeu::setend_Click);
    platform::escapePresses(this, setend);
    SaveDatensatz->hide();
}

void GastNeu::fieldEntered(int i, Qt::FocusReason reason)
{
    poshelper = QString::number(i);
    RecordEntryWindow::fieldEntered(i, reason);
}

void GastNeu::showOfferedButtons()
{
    RecordEntryWindow::showOfferedButtons();
    CheckIt->show();
}

void GastNeu::CheckIt_Click()
{
    if (refusedWhileBusy())
        return;
    SaveDatensatz->hide();
    CheckIt->hide();
    meldung->setText(CheckingMessage.toString());
    meldung->repaint();
    if (!checkButtonOffered(record())) {
        meldung->setText(guestregister::MissingInputMessage.toString());
        return;
    }
    for (int i : {1, 2, 5, 6})
        m_screen.setDatarecord(i, datarecord[i]->text());
    // The admission log names the guest and the branch as for a stored guest: the key is built
    // from the typed fields as the save would build it.
    coding::RecordFields coded = record();
    guestregister::fillPlaceholders(coded);
    coding::EncodeRecordFields(coded);
    const QString idCode = guestregister::BuildIdCode(coded);
    m_screen.setDatarecord(coding::RecordField::IdCode, coding::decodeFieldText(idCode));
    // A guest stored already is checked with the stored flags: the house ban counts here too.
    const QString storedFlags = m_screen.storedRecordFlags(idCode);
    m_screen.setDatarecord(
        coding::RecordField::RecordFlags,
        !storedFlags.isEmpty()
            ? storedFlags
            : guestregister::newRecordFlags(platform::clock().today(), m_screen.branch()));
    m_screen.setCheckItVisible(false);
    hide();
    m_screen.setInputhelper(u"I"_s);
    m_screen.keepTypedFields(record());
    m_screen.CheckIt_Click();
    unload();
}

void GastNeu::SaveDatensatz_Click()
{
    if (!beginSave())
        return;
    passRecordToScreen();
    m_screen.SaveDatensatz_Click();
    m_screen.setSaveDatensatzVisible(false);

    const QString outcome = m_screen.meldung();
    if (outcome != guestregister::SavedMessage && outcome != guestregister::DuplicateMessage) {
        // Nothing was stored: the guest stays typed in here, so the staff can try again, and
        // the check screen is freed for that.
        m_screen.clearfields();
        offerSaveAgain(outcome);
        return;
    }
    // A stored guest, or the one already stored, is admitted through the search.
    const QString idCode = m_screen.datarecord(0);
    m_screen.clearfields();
    m_screen.setSuchfeld(idCode);
    m_screen.suchen_Click();
    unload();
}

void GastNeu::Print1_Click()
{
    if (refusedWithoutDocument())
        return;
    meldung->setText(printing::RegistrationPrintMessage.toString());
    meldung->repaint();
    printing::RegistrationFormData form;
    form.fields = record();
    form.documentType = Dokument->currentText();
    form.stationName = m_screen.stationName();
    form.hallName = m_screen.hallName();
    form.printDate = platform::clock().today();
    form.logo = printing::stationLogo();
    const printing::PrintResult printed =
        printing::PrintRegistrationForm(form, printing::RegistrationSource::NewGuestWindow);
    if (!printed.ok)
        meldung->setText(printed.error);
}

void GastNeu::ZeichenU_Click(int k)
{
    const QString letter = padLetterAt(ZeichenU, k);
    if (letter.isEmpty())
        return;
    const int target = int(coding::leadingNumber(poshelper));
    if (target > 0 && target < int(datarecord.size())) {
        QLineEdit *box = datarecord[target];
        box->setText(box->text() + letter);
        box->setFocus(Qt::OtherFocusReason);
        box->setCursorPosition(int(box->text().size()));
    }
    Label11->setText(letterCode(letter));
}

} // namespace admission
