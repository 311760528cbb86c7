#pragma once

#include "app/SettingsCatalogue.h"
#include "app/StationSettings.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// Check boxes hold 0 (off), 1 (ticked) or 2 (greyed), as the stored settings write them.
inline Qt::CheckState checkStateOf(int value)
{
    return value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}
inline int valueOf(Qt::CheckState state)
{
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}

// The settings page of the main window (`setuppic`). Its controls carry the catalogue's control
// names as object names, so the load and the save reach them through the catalogue alone.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPage(QWidget *parent = nullptr);

    // Puts a stored text into the entry's control as the entry's kind says. Credentials are
    // put in as stored; decoding them is the loader's business. Entrance lines are not handled
    // here. Returns false when the text does not fit the control (it is left as it was).
    bool applySetting(const SettingEntry &entry, const QString &text);
    // The text the save writes for an entry's control.
    QString savedText(const SettingEntry &entry) const;

    // The entrance line i as the save writes it.
    QString entranceLine(int i) const;

    // The design caption of entrance i's input box.
    static QString gateInputCaption(int i);
    // Fills both drive lists anew and shows in each the drive of its folder.
    void refreshDriveLists();

    // Shows the tab that holds `control` and gives it the focus.
    void showControl(QWidget *control);

    // The settings as the controls hold them now.
    StationSettings stationSettings() const;

Q_SIGNALS:
    // A control of the page changed: by a load, a save or the staff.
    void edited();

public:
    // The topics of the page; the buttons below them stay in view on every tab.
    QTabWidget *tabs;
    QComboBox *Combo1, *KSound, *DE, *FPQ, *abj;
    std::array<QComboBox *, 5> LCD{};
    std::array<QComboBox *, 6> FPSN{};
    QLineEdit *NP, *Dir1, *GpicP;
    // The drive lists of the photo folder (`Drive1`) and the fingerprint folder (`Drive2`): the
    // station's drive c: and the mounted volumes. Each entry holds the folder it stands for.
    QComboBox *Drive1, *Drive2;
    QLineEdit *OASISUser, *OASISpwd, *OASISUserNr, *OASISSite, *pwdn1;
    QLineEdit *CGIP, *CGP1, *CGP2, *CGP3, *CGCam, *CGUser, *CGpwd;
    QLineEdit *RIP, *RIP0, *RIP1, *RP, *R1sec;
    QCheckBox *Gpic, *kGA, *OASISaktiv, *OASISTests, *Check2, *Check3, *nomin, *winblock, *noclose,
        *K2, *lfive, *lB, *CGaktiv, *DC, *NDFP, *NDAD, *NDV, *FPaktiv, *FPC, *FPD;
    std::array<QCheckBox *, 6> GI{}, Sa{}, R1a{};
    std::array<QLineEdit *, 6> GIP{}, Cam{};
    std::array<QCheckBox *, 4> GIS{};
    QPushButton *overwsave, *Restart, *Command1, *Command2, *Command5, *ende, *setend;

protected:
    // A stick plugged in since the last opening shows up in the drive lists.
    void showEvent(QShowEvent *event) override;
};
