#include "admission/GastNeu.h"

#include "printing/RegistrationForm.h"

#include "admission/CheckScreen.h"
#include "coding/LeadingNumber.h"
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
constexpr QStringView CheckingMessage = u"...Moment bitte !";
constexpr QStringView SavingMessage = u"...wird gespeichert !";
constexpr QStringView ChooseDocumentMessage = u"Bitte Dokument auswählen.";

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

GastNeu::GastNeu(CheckScreen &screen, QWidget *owner) : QWidget(owner, Qt::Window), m_screen(screen)
{
    setObjectName(u"GastNeu"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"TARVELO Spielerschutz"_s);
    buildControls();
    // The window itself holds the focus until the staff enter a field: the pad has no target.
    setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::OtherFocusReason);
    Form_Load();
}

void GastNeu::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(u"Neuen Gast erfassen und speichern oder nur Abfrage/Prüfung"_s, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    for (int i = 0; i < int(datarecord.size()); ++i) {
        datarecord[i] = new QLineEdit(this);
        datarecord[i]->setObjectName(u"datarecord_%1"_s.arg(i));
        datarecord[i]->installEventFilter(this);
        connect(datarecord[i], &QLineEdit::textChanged, this, &GastNeu::fieldChanged);
    }
    datarecord[0]->hide();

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
    Dokument = new QComboBox(this);
    Dokument->setObjectName(u"Dokument"_s);
    form->addWidget(new QLabel(u"ausgewiesen durch - Dokument"_s, this), row, 0);
    form->addWidget(Dokument, row, 1);
    layout->addLayout(form);

    for (size_t i = 1; i < FieldOrder.size(); ++i)
        setTabOrder(datarecord[FieldOrder[i - 1]], datarecord[FieldOrder[i]]);
    setTabOrder(datarecord[FieldOrder.back()], Dokument);

    meldung = new QLabel(this);
    meldung->setObjectName(u"meldung"_s);
    meldung->setWordWrap(true);
    layout->addWidget(meldung);

    auto *buttons = new QHBoxLayout;
    CheckIt = new QPushButton(u"Abfrage starten"_s, this);
    SaveDatensatz = new QPushButton(u"Daten speichern"_s, this);
    Print1 = new QPushButton(u"Formular drucken"_s, this);
    setend = new QPushButton(u"Schließen"_s, this);
    for (QPushButton *button : {CheckIt, SaveDatensatz, Print1, setend})
        buttons->addWidget(button);
    buttons->addStretch();
    Piclogo = new QLabel(this);
    buttons->addWidget(Piclogo);
    layout->addLayout(buttons);

    auto *pad = new QGridLayout;
    pad->setSpacing(2);
    ZeichenU = buildLetterButtons(this, pad);
    layout->addLayout(pad);
    Label11 = new QLabel(u"TCODE"_s, this);
    layout->addWidget(Label11);

    connect(CheckIt, &QPushButton::clicked, this, &GastNeu::CheckIt_Click);
    connect(SaveDatensatz, &QPushButton::clicked, this, &GastNeu::SaveDatensatz_Click);
    connect(Print1, &QPushButton::clicked, this, &GastNeu::Print1_Click);
    connect(setend, &QPushButton::clicked, this, &GastNeu::setend_Click);
    for (const PadLetter &entry : padLetters()) {
        const int k = entry.index;
        connect(ZeichenU[k], &QPushButton::clicked, this, [this, k] { ZeichenU_Click(k); });
    }
    SaveDatensatz->hide();
}

void GastNeu::Form_Load()
{
    move(0, m_screen.label25Top());
    meldung->setText(QString());
    Dokument->clear();
    Dokument->addItems({u"Bitte auswählen."_s, u"Personalausweis"_s, u"Reisepass"_s,
                        u"Führerschein"_s, u"Einreisedokument"_s});
    Dokument->setCurrentIndex(0);
}

bool GastNeu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (int i = 0; i < int(datarecord.size()); ++i) {
            if (watched != datarecord[i])
                continue;
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (event->type() == QEvent::FocusIn)
                fieldEntered(i, reason);
            else
                fieldLeft(i, reason);
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GastNeu::fieldEntered(int i, Qt::FocusReason reason)
{
    poshelper = QString::number(i);
    if (!m_focus.entered(i, reason))
        return;
    const FieldEnteredResult r = admission::fieldEntered(EntryWindow::NewGuest, i, meldung->text());
    if (r.message)
        meldung->setText(*r.message);
}

void GastNeu::fieldChanged()
{
    if (const std::optional<QString> message = messageOnTextChanged(EntryWindow::NewGuest, false))
        meldung->setText(*message);
}

void GastNeu::fieldLeft(int i, Qt::FocusReason reason)
{
    if (!m_focus.shouldHandleLeave(i, reason))
        return;
    FieldLeftInput in;
    in.window = EntryWindow::NewGuest;
    in.field = i;
    for (int f = 0; f < int(datarecord.size()); ++f)
        in.record[f] = datarecord[f]->text();
    in.minimumAgeIndex = m_screen.minimumAgeIndex();
    in.today = m_today;
    in.labelRestart = m_screen.labelRestart();
    const FieldLeftResult r = admission::fieldLeft(in);
    if (r.labelRestart != in.labelRestart)
        m_screen.setLabelRestart(r.labelRestart);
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
    if (r.offerButtons.value_or(false)) {
        SaveDatensatz->show();
        CheckIt->show();
    }
    if (r.text)
        datarecord[i]->setText(*r.text);
}

bool GastNeu::busy() const
{
    return !m_screen.datarecord(1).isEmpty() || m_screen.fingerprintPanelVisible();
}

bool GastNeu::filled(std::initializer_list<int> fields) const
{
    for (int i : fields) {
        if (datarecord[i]->text().size() < 2)
            return false;
    }
    return true;
}

void GastNeu::unload()
{
    m_focus.clear();
    close();
}

void GastNeu::CheckIt_Click()
{
    if (busy()) {
        meldung->setText(BusyMessage.toString());
        return;
    }
    SaveDatensatz->hide();
    CheckIt->hide();
    meldung->setText(CheckingMessage.toString());
    meldung->repaint();
    if (!filled({1, 2, 5})) {
        meldung->setText(guestregister::MissingInputMessage.toString());
        return;
    }
    for (int i : {1, 2, 5, 6})
        m_screen.setDatarecord(i, datarecord[i]->text());
    m_screen.setCheckItVisible(false);
    hide();
    m_screen.setInputhelper(u"I"_s);
    m_screen.CheckIt_Click();
    unload();
}

void GastNeu::SaveDatensatz_Click()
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
    if (busy()) {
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
    for (int i = 1; i <= 11; ++i)
        m_screen.setDatarecord(i, datarecord[i]->text());
    m_screen.setDatarecord(12, Dokument->currentText());
    m_screen.SaveDatensatz_Click();
    m_screen.setSaveDatensatzVisible(false);

    const QString outcome = m_screen.meldung();
    if (outcome != guestregister::SavedMessage && outcome != guestregister::DuplicateMessage) {
        // Nothing was stored: the guest stays typed in here, so the staff can try again, and
        // the check screen is freed for that.
        m_screen.clearfields();
        meldung->setText(outcome.isEmpty() ? guestregister::SaveFailedMessage.toString() : outcome);
        SaveDatensatz->show();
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
    if (Dokument->currentIndex() <= 0) {
        meldung->setText(ChooseDocumentMessage.toString());
        return;
    }
    meldung->setText(printing::RegistrationPrintMessage.toString());
    meldung->repaint();
    printing::RegistrationFormData form;
    for (int i = 0; i < int(datarecord.size()); ++i)
        form.fields[i] = datarecord[i]->text();
    form.documentType = Dokument->currentText();
    form.stationName = m_screen.stationName();
    form.hallName = m_screen.hallName();
    const printing::PrintResult printed =
        printing::PrintRegistrationForm(form, printing::RegistrationSource::NewGuestWindow);
    if (!printed.ok)
        meldung->setText(printed.error);
}

void GastNeu::setend_Click()
{
    unload();
}

void GastNeu::ZeichenU_Click(int k)
{
    if (k < 0 || k >= PadIndexCount || !ZeichenU[k])
        return;
    const QString letter = ZeichenU[k]->text();
    const int target = int(coding::leadingNumber(poshelper));
    if (target > 0 && target < int(datarecord.size())) {
        QLineEdit *box = datarecord[target];
        box->setText(box->text() + letter);
        box->setFocus(Qt::OtherFocusReason);
        box->setCursorPosition(int(box->text().size()));
    }
    Label11->setText(QString::number(letter.at(0).unicode()));
}

} // namespace admission
