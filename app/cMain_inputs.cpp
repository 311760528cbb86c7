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

void cMain::TimerInputs_Timer()
{
    devices::InputMonitorSettings settings = m_settings.inputs;
    settings.pagerActive = PagerFound;
    devices::InputMonitorState state;
    state.playS = playS;
    for (int i = 0; i < 6; ++i)
        state.GIcaptions[i] = setuppic->GI[i]->text();

    for (const devices::EntranceInputs &r : devices::pollEntranceInputs(settings, state)) {
        const int e = r.entrance;
        if (!r.GIcaption.isEmpty())
            setuppic->GI[e]->setText(r.GIcaption);
        if (r.doorKnown)
            PicAuf[e]->setVisible(r.doorOpen);
        if (r.switchCamera && m_settings.cameraOn)
            m_camera->switchToCamera(m_settings.entranceCamera[std::size_t(e)], nullptr);
        if (r.restartIdleClear) {
            Timer1->start();
            T1helper = 0;
            InputM->show();
        }
        if (r.setRingMark)
            playS[e - 1] = u"1"_s;
        if (!r.soundFile.isEmpty())
            devices::soundPlayer().play(r.soundFile);
        if (r.callPager)
            Ruf_Click(e);
        if (!r.meldung.isEmpty())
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
}
