/*
 * Presents cMain to the admission code through the admission::CheckScreen interface. That code can
 * then read and fill the main window's record and search fields, its labels and flags, and press
 * its buttons without knowing cMain. The adapter holds nothing but a reference to the window, so
 * the cMain passed in must outlive it, and the adapter never deletes it.
 */
#pragma once

#include "admission/CheckScreen.h"

class cMain;

// The main window as the entry windows see it.
class MainCheckScreen : public admission::CheckScreen {
public:
    // Only the reference is kept. Nothing of the window is copied, and the adapter owns nothing.
    explicit MainCheckScreen(cMain &main) : m_main(main) {}

    QString datarecord(int index) const override;
    void setDatarecord(int index, const QString &text) override;
    void appendToDatarecord(int index, const QString &text) override;
    void setSuchfeld(const QString &text) override;
    void appendToSuchfeld(const QString &text) override;
    QString poshelper() const override;
    QString meldung() const override;
    bool fingerprintPanelVisible() const override;
    bool checkRunning() const override;
    int minimumAgeIndex() const override;
    int labelRestart() const override;
    void setLabelRestart(int seconds) override;
    bool offlineMode() const override;
    int label25Top() const override;
    QString storedRecordFlags(const QString &idCode) override;
    void setInputhelper(const QString &station) override;
    QString stationName() const override;
    QString hallName() const override;
    QString branch() const override;
    void setCheckItVisible(bool visible) override;
    void setSaveDatensatzVisible(bool visible) override;
    void keepTypedFields(const coding::RecordFields &typed) override;
    void CheckIt_Click() override;
    void SaveDatensatz_Click() override;
    void suchen_Click() override;
    void clearfields() override;
    void changedata_Click() override;
    void setFPenrollVisible(bool visible) override;
    void setBtnSelectionDeleteVisible(bool visible) override;

private:
    // The one window that every override reads from or acts on.
    cMain &m_main;
};
