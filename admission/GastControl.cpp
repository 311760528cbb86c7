#include "admission/GastControl.h"

#include "admission/CheckScreen.h"
#include "platform/WindowPlacement.h"
#include "register/GuestRecordBuild.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admission {

namespace {

constexpr QStringView DocumentControlMessage = u"Dokumentkontrolle erforderlich !";

// The staff correct the stored data against the document; only the key stays as stored.
constexpr int LastClosedField = coding::RecordField::IdCode;

} // namespace

GastControl::GastControl(CheckScreen &screen, QWidget *owner)
    : RecordEntryWindow(screen, EntryWindow::Edit, owner)
{
    setObjectName(u"GastControl"_s);
    buildControls();
    platform::enterPressesButtons(this);
    // The first thing the control asks for is the document.
    Dokument->setFocus(Qt::OtherFocusReason);
    Form_Load();
}

void GastControl::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    addTitle(layout, u"Daten Kontrolle - Gast"_s);
    createFields(datarecord);
    layout->addLayout(buildFieldForm());

    auto *documentLabel = new QLabel(
        u"Die Daten wurden anhand nachfolgend ausgewähltem Dokument erneut kontrolliert."_s, this);
    documentLabel->setWordWrap(true);
    layout->addWidget(documentLabel);
    createDocumentChoice();
    layout->addWidget(Dokument);

    addMessageLine(layout);
    SaveDatensatz = new QPushButton(u"Daten speichern"_s, this);
    setend = new QPushButton(u"Schließen"_s, this);
    addButtonRow(layout, {SaveDatensatz, setend});

    setFieldTabOrder();
    setTabOrder(Dokument, SaveDatensatz);
    setTabOrder(SaveDatensatz, setend);

    connect(SaveDatensatz, &QPushButton::clicked, this, &GastControl::SaveDatensatz_Click);
    connect(setend, &QPushButton::clicked, this, &GastControl::setend_Click);
    platform::escapePresses(this, setend);
}

bool GastControl::showForDocumentControl(const coding::RecordFields &fields)
{
    if (isVisible())
        return false;
    show();
    for (int i = 0; i < coding::RecordFieldCount; ++i)
        datarecord[i]->setText(fields[i]);
    setFieldsClosed(0, LastClosedField, true);
    setFieldsClosed(LastClosedField + 1, coding::RecordField::HouseNumber, false);
    meldung->setText(DocumentControlMessage.toString());
    return true;
}

void GastControl::setFieldsClosed(int first, int last, bool closed)
{
    for (int i = first; i <= last; ++i)
        datarecord[i]->setReadOnly(closed);
}

bool GastControl::busy() const
{
    // The check screen holding this very guest is no other query under way, unless its check
    // waits for the verdict.
    if (m_screen.checkRunning())
        return true;
    return m_screen.datarecord(coding::RecordField::IdCode) !=
               datarecord[coding::RecordField::IdCode]->text() &&
           RecordEntryWindow::busy();
}

void GastControl::SaveDatensatz_Click()
{
    if (!beginSave())
        return;

    // The idle clear may have emptied the check screen since the window opened; the change
    // names the stored record by the key in field 0, so it must be this guest's.
    const QString openedIdCode = datarecord[coding::RecordField::IdCode]->text();
    if (m_screen.datarecord(0) != openedIdCode)
        m_screen.setDatarecord(0, openedIdCode);
    passRecordToScreen();
    m_screen.changedata_Click();

    const QString outcome = m_screen.meldung();
    if (outcome != guestregister::ChangedMessage) {
        // The stored record was not replaced: the corrections stay here for another try, and
        // the reason is not hidden behind the search's message.
        offerSaveAgain(outcome);
        return;
    }
    // A changed name or birth date gives the record a new key; the old one is gone.
    const QString storedIdCode = m_screen.datarecord(0);
    m_screen.setSuchfeld(storedIdCode.isEmpty() ? openedIdCode : storedIdCode);
    m_screen.setInputhelper(u"I"_s);
    m_screen.suchen_Click();
    m_screen.setBtnSelectionDeleteVisible(false);
    m_screen.setFPenrollVisible(false);
    unload();
}

} // namespace admission
