// The checks of the settings page that act as the staff change a control: the entrance input
// boxes and relay octets, the display ports and the drive lists of the two folders.
#include "app/cMain.h"

#include "app/SettingsPage.h"
#include "devices/RelayBox.h"
#include "platform/MessageBoxes.h"
#include "platform/Volumes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {
void showHint(const devices::SettingsHint &hint)
{
    if (hint.title == u"Fehler"_s)
        platform::messageBoxes().critical(hint.title, hint.text);
    else
        platform::messageBoxes().information(hint.title, hint.text);
}
} // namespace

void cMain::setupPageChecks()
{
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
        showHint(*check.hint);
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
        showHint(*check.hint);
    if (check.clearText)
        setuppic->GIP[index]->clear();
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
