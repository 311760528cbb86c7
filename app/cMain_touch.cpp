// The touch terminal: shown in place of the main window on a station started as one.
#include "app/cMain.h"

#include "app/MainTouchHost.h"
#include "app/Mobile.h"
#include "app/SettingsPage.h"
#include "app/StationNotices.h"

#include <QLineEdit>
#include <QLabel>
#include <QListWidget>

using namespace Qt::StringLiterals;

void cMain::showTouchFrontEnd()
{
    if (!m_mobile) {
        m_touchHost = std::make_unique<MainTouchHost>(*this);
        m_mobile = std::make_unique<Mobile>(*m_touchHost);
        m_mobile->Form_Load();
        // Whatever the station has to say reaches the terminal too, in a line of its own, and a
        // door that did not close or would not open shows on its button.
        auto mirror = [this] {
            m_mobile->showNotices(m_notices->lines(), m_notices->anyAlarm());
            for (int i = 0; i < int(m_mobile->PicZu.size()); ++i)
                m_mobile->showDoorFault(i, doorFault(i));
        };
        connect(m_notices, &StationNotices::changed, m_mobile.get(), mirror);
        mirror();
    }
    m_mobile->show();
    m_mobile->raise();
    m_mobile->activateWindow();
}

void cMain::showMeldung(const QString &text)
{
    meldung->setText(text);
    if (TouchFrontEnd *t = touch())
        t->showMeldung(text);
}

bool cMain::mobileVisible() const
{
    return m_mobile && m_mobile->isShown();
}

TouchFrontEnd *cMain::touch() const
{
    return mobileVisible() ? m_mobile.get() : nullptr;
}

void MainTouchHost::bringUp()
{
    // The main window is a speck in the corner here; showing it must not take the terminal's
    // focus away.
    if (!m_main.isVisible()) {
        m_main.setAttribute(Qt::WA_ShowWithoutActivating);
        m_main.show();
    }
}

void MainTouchHost::setSuchfeld(const QString &text)
{
    if (m_main.refusedWhileChecking())
        return;
    m_main.suchfeld->setText(text);
}

void MainTouchHost::suchen_Click()
{
    m_main.suchen_Click();
}

void MainTouchHost::CheckIt_Click()
{
    m_main.CheckIt_Click();
}

void MainTouchHost::PicZu_Click(int station)
{
    m_main.PicZu_Click(station);
}

void MainTouchHost::RX_Click()
{
    m_main.RX_Click();
}

bool MainTouchHost::hitListShown() const
{
    return m_main.Ergebnisse->isVisibleTo(&m_main);
}

QString MainTouchHost::photoFolder() const
{
    return m_main.m_settings.photoFolder;
}

void MainTouchHost::showAllNotices()
{
    m_main.showNoticeList();
}
