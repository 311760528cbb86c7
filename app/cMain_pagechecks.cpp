// The checks of the settings page that act as the staff change a control: the typed fields when
// they are left and before a save, the entrance input boxes and relay octets, the display ports
// and the drive lists of the two folders.
#include "app/cMain.h"

#include "app/SettingsFieldRules.h"
#include "app/SettingsPage.h"
#include "devices/RelayBox.h"
#include "platform/MessageBoxes.h"
#include "platform/Volumes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
void showHint(const devices::SettingsHint &hint)
{
    if (hint.title == u"Fehler"_s)
        platform::messageBoxes().critical(hint.title, hint.text);
    else
        platform::messageBoxes().information(hint.title, hint.text);
}

// A hint of the entrance table names the row and the column it is about: six rows look alike.
devices::SettingsHint entranceHint(devices::SettingsHint hint, int entrance, QStringView column)
{
    hint.text = entranceMessage(entrance, column, hint.text);
    return hint;
}
} // namespace

void cMain::setupPageChecks()
{
    for (const FieldRule &rule : fieldRules())
        if (!rule.control.startsWith(u"GIP"))
            setuppic->findChild<QLineEdit *>(rule.control.toString())->installEventFilter(this);
    for (int i = 0; i < 6; ++i) {
        // Only the staff's click runs the check; the load sets the boxes without it.
        connect(setuppic->GI[i], &QCheckBox::clicked, this, [this, i] { GI_Click(i); });
        setuppic->GIP[i]->installEventFilter(this);
    }
    for (QComboBox *lcd : setuppic->LCD)
        connect(lcd, &QComboBox::activated, this, &cMain::LCD_Click);
    connect(setuppic->Drive1, &QComboBox::activated, this, &cMain::Drive1_Change);
    connect(setuppic->Drive2, &QComboBox::activated, this, &cMain::Drive2_Change);
}

bool cMain::pageCheckEvent(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    auto *box = qobject_cast<QLineEdit *>(watched);
    if (const FieldRule *rule = box ? fieldRule(box->objectName()) : nullptr;
        rule && !box->objectName().startsWith(u"GIP"_s)) {
        if (leavesFieldOnPage(setuppic, static_cast<QFocusEvent *>(event)))
            SettingsField_LostFocus(box, *rule);
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        if (watched == setuppic->GIP[i]) {
            // Another window taking the focus (a message box, a window switch) does not leave
            // the box on the page.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                GIP_LostFocus(i);
            return false;
        }
    }
    return false;
}

void cMain::GI_Click(int index)
{
    QCheckBox *box = setuppic->GI[index];
    const devices::GateInputCheck check = devices::checkGateInput(
        index, box->checkState() == Qt::Checked, setuppic->GIP[index]->text());
    // The caption also takes back an "OK-war Fehler" the input poll left there.
    box->setText(check.caption);
    if (check.hint) {
        showHint(entranceHint(*check.hint, index, EntranceInputColumn));
        box->setCheckState(Qt::Unchecked);
    }
}

void cMain::GIP_LostFocus(int index)
{
    std::array<QString, devices::RelaySlotCount> octets;
    for (int k = 0; k < devices::RelaySlotCount; ++k)
        octets[k] = setuppic->GIP[k]->text();
    const devices::GateOctetCheck check = devices::checkGateOctet(index, octets);
    if (check.untickInput)
        setuppic->GI[index]->setCheckState(Qt::Unchecked);
    if (check.hint)
        showHint(entranceHint(*check.hint, index, EntranceRelayColumn));
    // The refused octet stays in the box to be mended; the save refuses it meanwhile, and the
    // door keeps the box it had.
    if (check.clearText) {
        returnFocusTo(setuppic->GIP[index]);
        return;
    }
    m_settings.relay.slotOctet[std::size_t(index)] = octets[std::size_t(index)];
    m_settings.inputs.relay = m_settings.relay;
}

void cMain::LCD_Click()
{
    bool anyDisplay = false;
    for (const QComboBox *lcd : setuppic->LCD)
        anyDisplay = anyDisplay || lcd->currentIndex() >= 1;
    // A display at an entrance needs the start delay of 15 seconds at least.
    if (anyDisplay && setuppic->Combo1->currentIndex() < 3)
        setuppic->Combo1->setCurrentIndex(3);
}

namespace {
// Points a folder entry at the top of the drive its list shows; a drive that cannot be read
// keeps the folder there was and says why.
void changeDrive(QComboBox *drive, QLineEdit *folder)
{
    const QString top = drive->currentData().toString();
    if (top.isEmpty())
        return;
    if (!platform::volumeReadable(top)) {
        platform::messageBoxes().critical(
            u"Fehler"_s, u"Das Laufwerk %1 kann nicht gelesen werden. Der Ordner bleibt %2."_s.arg(
                             drive->currentText(), folder->text()));
        const int previous = drive->findData(platform::volumeOf(folder->text()));
        if (previous >= 0)
            drive->setCurrentIndex(previous);
        return;
    }
    if (platform::volumeOf(folder->text()) != top)
        folder->setText(top);
}
} // namespace

void cMain::Drive1_Change()
{
    changeDrive(setuppic->Drive1, setuppic->GpicP);
}

void cMain::Drive2_Change()
{
    changeDrive(setuppic->Drive2, setuppic->Dir1);
}

namespace {
// The field the check gives the focus back to; the fields it passes meanwhile are not checked.
QPointer<QLineEdit> returningTo;
} // namespace

bool cMain::leavesFieldOnPage(const SettingsPage *page, const QFocusEvent *event)
{
    // Another window taking the focus (a message box, a window switch) or the page closing does
    // not leave the field for another one of the page.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || returningTo)
        return false;
    // The save checks every field itself, with one message.
    const QWidget *next = QApplication::focusWidget();
    return page->isVisible() && next && page->isAncestorOf(next) && next != page->overwsave;
}

void cMain::SettingsField_LostFocus(QLineEdit *box, const FieldRule &rule)
{
    for (int i = 0; i < 6; ++i) {
        if (box == setuppic->Cam[i]) {
            Cam_LostFocus(i);
            return;
        }
    }
    const QString problem = fieldProblem(rule, box->text());
    if (problem.isEmpty())
        return;
    platform::messageBoxes().critical(u"Fehler"_s, problem);
    returnFocusTo(box);
}

void cMain::returnFocusTo(QLineEdit *box)
{
    returningTo = box;
    // After the focus change under way has ended.
    QTimer::singleShot(0, box, [this, box] {
        if (setuppic->isVisible()) {
            setuppic->showControl(box);
            box->selectAll();
        }
        returningTo.clear();
    });
}

bool cMain::settingsPageAccepted()
{
    // First what the upload cannot carry: nothing is written while a field holds it.
    for (const SettingEntry &entry : settingsCatalogue()) {
        // cl.ini stays on the station; only the branch file travels.
        if (!entry.savedByStation || entry.kind == SettingKind::Entrance ||
            entry.file == SettingFile::ClIni)
            continue;
        auto *box = setuppic->findChild<QLineEdit *>(entry.control.toString());
        if (!box)
            continue;
        const QString problem = uploadSeparatorProblem(fieldCaption(entry.control), box->text());
        if (!problem.isEmpty()) {
            platform::messageBoxes().critical(u"Fehler"_s, problem);
            returnFocusTo(box);
            return false;
        }
    }
    for (int i = 0; i < 6; ++i) {
        for (QLineEdit *box : {setuppic->GIP[i], setuppic->Cam[i]}) {
            const QString problem =
                uploadSeparatorProblem(fieldCaption(box->objectName()), box->text());
            if (!problem.isEmpty()) {
                platform::messageBoxes().critical(u"Fehler"_s, problem);
                returnFocusTo(box);
                return false;
            }
        }
    }
    // An octet left in its box after a refusal: two entrances never share one relay box.
    std::array<QString, devices::RelaySlotCount> octets;
    for (int k = 0; k < devices::RelaySlotCount; ++k)
        octets[k] = setuppic->GIP[k]->text();
    for (int k = 0; k < devices::RelaySlotCount; ++k) {
        const devices::GateOctetCheck check = devices::checkGateOctet(k, octets);
        if (check.hint &&
            fieldProblem(*fieldRule(setuppic->GIP[k]->objectName()), octets[k]).isEmpty()) {
            showHint(entranceHint(*check.hint, k, EntranceRelayColumn));
            returnFocusTo(setuppic->GIP[k]);
            return false;
        }
    }
    // Then every range, in the order of the page.
    for (const FieldRule &rule : fieldRules()) {
        auto *box = setuppic->findChild<QLineEdit *>(rule.control.toString());
        const QString problem = fieldProblem(rule, box->text());
        if (!problem.isEmpty()) {
            platform::messageBoxes().critical(u"Fehler"_s, problem);
            returnFocusTo(box);
            return false;
        }
    }
    return true;
}
