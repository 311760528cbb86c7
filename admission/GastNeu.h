#pragma once

#include "admission/LetterPad.h"
#include "admission/RecordEntryWindow.h"

#include <QString>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace admission {

class CheckScreen;

// The new-guest window: the staff type a guest in from an identity document and either run the
// admission check only, or save the guest and admit through the search. Modeless; it closes
// (and deletes itself) after a check or a save, or by its close button.
//
// `Form_Load`, `setend_Click`, `Dokument`, `SaveDatensatz`, `setend`, `meldung` and
// `Piclogo` are the ones of RecordEntryWindow.
class GastNeu : public RecordEntryWindow {
    Q_OBJECT

public:
    explicit GastNeu(CheckScreen &screen, QWidget *owner = nullptr);

    void CheckIt_Click();
    void SaveDatensatz_Click();
    void Print1_Click();
    void ZeichenU_Click(int k);

    std::array<QLineEdit *, 12> datarecord{}; // fields 0 to 11; 0 is hidden
    QPushButton *CheckIt = nullptr;
    QPushButton *Print1 = nullptr;
    QLabel *Label11 = nullptr; // decimal code of the last pad letter, "TCODE" at first
    LetterButtons ZeichenU{};
    QString poshelper = QStringLiteral("0"); // field last entered, "0" none yet

protected:
    void fieldEntered(int i, Qt::FocusReason reason) override;
    void showOfferedButtons() override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();

    bool m_shownOnce = false;
};

} // namespace admission
