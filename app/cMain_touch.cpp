// The touch terminal: shown in place of the main window on a station started as one.
#include "app/cMain.h"

#include "app/MainTouchHost.h"
#include "app/Mobile.h"
#include "app/SettingsPage.h"

#include <QLineEdit>
#include <QListWidget>

void cMain::showTouchFrontEnd()
{
    if (!m_mobile) {
        m_touchHost = std::make_unique<MainTouchHost>(*this);
        m_mobile = std::make_unique<Mobile>(*m_touchHost);
        m_mobile->Form_Load();
    }
    m_mobile->show();
    m_mobile->raise();
    m_mobile->activateWindow();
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
