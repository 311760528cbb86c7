/*
 * Presents cMain to the touch terminal through the TouchHost interface. It holds only a reference,
 * so the main window must outlive this host.
 */
#pragma once

#include "app/TouchFrontEnd.h"

class cMain;

// The main window as the touch terminal sees it.
class MainTouchHost : public TouchHost {
public:
    explicit MainTouchHost(cMain &main) : m_main(main) {}

    void bringUp() override;
    void setSuchfeld(const QString &text) override;
    void suchen_Click() override;
    void CheckIt_Click() override;
    void PicZu_Click(int station) override;
    void RX_Click() override;
    bool hitListShown() const override;
    QString photoFolder() const override;
    void showAllNotices() override;

private:
    // The window is not owned here.
    cMain &m_main;
};
