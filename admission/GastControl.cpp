#include "admission/GastControl.h"

#include "admission/CheckScreen.h"
#include "register/GuestRecordBuild.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admission {

namespace {

constexpr QStringView BusyMessage = u"Es läuft gerade eine Abfrage. Bitte warten Sie einen Moment.";
constexpr QStringView SavingMessage = u"...wird gespeichert !";
constexpr QStringView ChooseDocumentMessage = u"Bitte Dokument auswählen.";
constexpr QStringView DocumentControlMessage = u"Dokumentkontrolle erforderlich !";

constexpr int LastClosedField = 11;

// Top to bottom, and the tab order: the street has the house number to its right.
constexpr std::array<int, 11> FieldOrder = {4, 1, 2, 5, 6, 3, 8, 9, 11, 7, 10};

QString fieldLabel(int field)
{
    switch (field) {
    case 1:
        return u"Familienname"_s;
    case 2:
        return u"Vorname/n"_s;
    case 3:
        return u"Geburtsname"_s;
    case 4:
        return u"Spitzname / Aliasname"_s;
    case 5:
        return u"Geburtsdatum"_s;
    case 6:
        return u"Geburtsort"_s;
    case 7:
        return u"PLZ"_s;
    case 8:
        return u"Wohnort"_s;
    case 9:
        return u"Strasse                                   Hausnr."_s;
    case 10:
        return u"Lieblingsgetränk / Vorlieben"_s;
    default:
        return {};
    }
}

} // namespace

GastControl::GastControl(CheckScreen &screen, QWidget *owner)
    : QWidget(owner, Qt::Window), m_screen(screen)
{
    setObjectName(u"GastControl"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"TARVELO Spielerschutz"_s);
    buildControls();
    // The first thing the control asks for is the document.
    Dokument->setFocus(Qt::OtherFocusReason);
    Form_Load();
}

void GastControl::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(u"Daten Kontrolle - Gast"_s, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    for (int i = 0; i < int(datarecord.size()); ++i) {
        datarecord[i] = new QLineEdit(this);
        datarecord[i]->setObjectName(u"datarecord_%1"_s.arg(i));
        datarecord[i]->installEventFilter(this);
        connect(datarecord[i], &QLineEdit::textChanged, this, &GastControl::fieldChanged);
    }
    for (int i : {0, 12, 13, 14, 15})
        datarecord[i]->hide();

    auto *form = new QGridLayout;
    int row = 0;
    for (int field : FieldOrder) {
        if (field == 11)
            continue; // beside the street
        form->addWidget(new QLabel(fieldLabel(field), this), row, 0);
        if (field == 9) {
            auto *street = new QHBoxLayout;
            street->addWidget(datarecord[9], 4);
            street->addWidget(datarecord[11], 1);
            form->addLayout(street, row, 1);
        } else {
            form->addWidget(datarecord[field], row, 1);
        }
        if (field == 3)
            form->addWidget(new QLabel(u"(wenn nicht vorhanden dann leer lassen)"_s, this), row, 2);
        ++row;
    }
    layout->addLayout(form);

    auto *documentLabel = new QLabel(
        u"Die Daten wurden anhand nachfolgend ausgewähltem Dokument erneut kontrolliert."_s, this);
    documentLabel->setWordWrap(true);
    layout->addWidget(documentLabel);
    Dokument = new QComboBox(this);
    Dokument->setObjectName(u"Dokument"_s);
    layout->addWidget(Dokument);

    meldung = new QLabel(this);
    meldung->setObjectName(u"meldung"_s);
    meldung->setWordWrap(true);
    layout->addWidget(meldung);

    auto *buttons = new QHBoxLayout;
    SaveDatensatz = new QPushButton(u"Daten speichern"_s, this);
    setend = new QPushButton(u"Schließen"_s, this);
    buttons->addWidget(SaveDatensatz);
    buttons->addWidget(setend);
    buttons->addStretch();
    Piclogo = new QLabel(this);
    buttons->addWidget(Piclogo);
    layout->addLayout(buttons);

    for (size_t i = 1; i < FieldOrder.size(); ++i)
        setTabOrder(datarecord[FieldOrder[i - 1]], datarecord[FieldOrder[i]]);
    setTabOrder(datarecord[FieldOrder.back()], Dokument);
    setTabOrder(Dokument, SaveDatensatz);
    setTabOrder(SaveDatensatz, setend);

    connect(SaveDatensatz, &QPushButton::clicked, this, &GastControl::SaveDatensatz_Click);
    connect(setend, &QPushButton::clicked, this, &GastControl::setend_Click);
    connect(Dokument, &QComboBox::currentIndexChanged, this, &GastControl::documentChosen);
}

void GastControl::Form_Load()
{
    move(0, m_screen.label25Top());
    meldung->setText(QString());
    const QSignalBlocker quiet(Dokument);
    Dokument->clear();
    Dokument->addItems({u"Bitte auswählen."_s, u"Personalausweis"_s, u"Reisepass"_s,
                        u"Führerschein"_s, u"Einreisedokument"_s});
    Dokument->setCurrentIndex(0);
}

bool GastControl::showForDocumentControl(const coding::RecordFields &fields)
{
    if (isVisible())
        return false;
    show();
    for (int i = 0; i < coding::RecordFieldCount; ++i)
        datarecord[i]->setText(fields[i]);
    m_documentControl = true;
    setFieldsClosed(0, LastClosedField, true);
    meldung->setText(DocumentControlMessage.toString());
    return true;
}

void GastControl::setFieldsClosed(int first, int last, bool closed)
{
    for (int i = first; i <= last; ++i)
        datarecord[i]->setReadOnly(closed);
}

void GastControl::documentChosen(int index)
{
    // Corrections are made against the document named here, so the fields open with it.
    if (m_documentControl)
        setFieldsClosed(1, LastClosedField, index <= 0);
}

bool GastControl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (int i = 0; i < int(datarecord.size()); ++i) {
            if (watched != datarecord[i])
                continue;
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Entering a field shows nothing here; it only ends a refocus under way.
            if (event->type() == QEvent::FocusIn)
                m_focus.entered(i, reason);
            else
                fieldLeft(i, reason);
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GastControl::fieldChanged()
{
    if (const std::optional<QString> message = messageOnTextChanged(EntryWindow::Edit, false))
        meldung->setText(*message);
}

void GastControl::fieldLeft(int i, Qt::FocusReason reason)
{
    if (!m_focus.shouldHandleLeave(i, reason))
        return;
    FieldLeftInput in;
    in.window = EntryWindow::Edit;
    in.field = i;
    for (int f = 0; f < int(datarecord.size()); ++f)
        in.record[f] = datarecord[f]->text();
    in.minimumAgeIndex = m_screen.minimumAgeIndex();
    in.today = m_today;
    in.labelRestart = m_screen.labelRestart();
    const FieldLeftResult r = admission::fieldLeft(in);
    if (r.labelRestart != in.labelRestart)
        m_screen.setLabelRestart(r.labelRestart);
    // Nothing was typed into a closed field, and the focus must not be held in a field the
    // staff cannot correct.
    if (datarecord[i]->isReadOnly())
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
        QLineEdit *box = datarecord[i];
        QTimer::singleShot(0, box, [this, box] {
            if (box->isVisible() && box->isEnabled())
                box->setFocus(Qt::OtherFocusReason);
            else
                m_focus.clear();
        });
        return;
    }
    if (r.offerButtons.value_or(false))
        SaveDatensatz->show();
    if (r.text)
        datarecord[i]->setText(*r.text);
}

bool GastControl::filled(std::initializer_list<int> fields) const
{
    for (int i : fields) {
        if (datarecord[i]->text().size() < 2)
            return false;
    }
    return true;
}

void GastControl::unload()
{
    m_focus.clear();
    close();
}

void GastControl::SaveDatensatz_Click()
{
    if (m_screen.offlineMode()) {
        meldung->setText(guestregister::OfflineSaveMessage.toString());
        SaveDatensatz->hide();
        return;
    }
    if (Dokument->currentIndex() <= 0) {
        meldung->setText(ChooseDocumentMessage.toString());
        return;
    }
    const QString openedIdCode = datarecord[0]->text();
    if (m_screen.datarecord(0) != openedIdCode &&
        (!m_screen.datarecord(1).isEmpty() || m_screen.fingerprintPanelVisible())) {
        meldung->setText(BusyMessage.toString());
        return;
    }
    SaveDatensatz->hide();
    meldung->setText(SavingMessage.toString());
    meldung->repaint();
    if (!filled({1, 2, 5, 6})) {
        meldung->setText(guestregister::MissingInputMessage.toString());
        return;
    }

    // The idle clear may have emptied the check screen since the window opened; the change
    // names the stored record by the key in field 0, so it must be this guest's.
    if (m_screen.datarecord(0) != openedIdCode)
        m_screen.setDatarecord(0, openedIdCode);
    for (int i = 1; i < coding::RecordFieldCount; ++i)
        m_screen.setDatarecord(i, datarecord[i]->text());
    m_screen.setDatarecord(12, Dokument->currentText());
    m_screen.changedata_Click();

    const QString outcome = m_screen.meldung();
    if (outcome != guestregister::ChangedMessage) {
        // The stored record was not replaced: the corrections stay here for another try, and
        // the reason is not hidden behind the search's message.
        meldung->setText(outcome.isEmpty() ? guestregister::SaveFailedMessage.toString() : outcome);
        SaveDatensatz->show();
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

void GastControl::setend_Click()
{
    unload();
}

} // namespace admission
