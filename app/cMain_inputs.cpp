// The entrance input poll of the check screen: bells, tampering and door states.
#include "app/cMain.h"

#include "app/SettingsPage.h"
#include "devices/AlertSound.h"
#include "devices/HttpNetworkCamera.h"
#include "devices/InputMonitor.h"
#include "platform/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

devices::InputMonitorSettings cMain::inputMonitorSettings() const
{
    devices::InputMonitorSettings settings = m_settings.inputs;
    settings.pagerActive = PagerFound;
    return settings;
}

// The boxes are asked in the background; each answer arrives on its own.
void cMain::TimerInputs_Timer()
{
    m_entrancePoller->poll(inputMonitorSettings());
}

void cMain::EntranceInputsArrived(int entrance, const platform::HttpResult &reply)
{
    const devices::InputMonitorSettings settings = inputMonitorSettings();
    if (!devices::isMonitored(settings, entrance))
        return;
    devices::InputMonitorState state;
    state.playS = playS;
    for (int i = 0; i < 6; ++i)
        state.GIcaptions[i] = setuppic->GI[i]->text();
    applyEntranceInputs(devices::decideEntranceInputs(entrance, settings, state, reply));
}

void cMain::applyEntranceInputs(const devices::EntranceInputs &r)
{
    const int e = r.entrance;
    if (!r.GIcaption.isEmpty())
        setuppic->GI[e]->setText(r.GIcaption);
    // The caption sits on the settings page; the staff see a silent box on the check screen.
    setNotice(u"input."_s + QString::number(e),
              r.answered ? QString()
                         : u"Einlass %1: Relaisbox antwortet nicht (%2)"_s.arg(e).arg(r.error));
    if (r.doorKnown) {
        PicAuf[e]->setVisible(r.doorOpen);
        if (!r.doorOpen)
            startCheckAfterDoor();
    }
    if (r.switchCamera && m_settings.cameraOn)
        m_camera->switchToCamera(m_settings.entranceCamera[std::size_t(e)], nullptr);
    // A waiting check's guest keeps the screen: no idle clear and no bell text over it.
    if (r.restartIdleClear) {
        if (!checkRunning()) {
            Timer1->start();
            T1helper = 0;
        }
        InputM->show();
    }
    if (r.setRingMark)
        playS[e - 1] = u"1"_s;
    if (!r.soundFile.isEmpty())
        playSound(r.soundFile);
    if (r.callPager)
        Ruf_Click(e);
    if (!r.meldung.isEmpty() && !checkRunning())
        meldung->setText(r.meldung);
    if (!r.InputMtxt.isEmpty())
        InputMtxt->setText(r.InputMtxt);
    if (r.showTamperPanel) {
        Mani1->setText(u"Manipulation "_s + platform::clock().now().toString(u"HH:mm:ss"_s) +
                       u" "_s + r.Mani1Place);
        Mani1->show();
        Mani1->raise();
    }
    if (r.openDoor)
        PicZu_Click(e);
    if (r.activateReader)
        ActivateEntranceReader(e);
}
