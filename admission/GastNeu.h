#pragma once

#include "admission/FieldRules.h"
#include "admission/LetterPad.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace admission {

class CheckScreen;

// Shown by the print button until the registration form can be printed from here.

// The new-guest window: the staff type a guest in from an identity document and either run the
// admission check only, or save the guest and admit through the search. Modeless; it closes
// (and deletes itself) after a check or a save, or by its close button.
class GastNeu : public QWidget {
    Q_OBJECT

public:
    explicit GastNeu(CheckScreen &screen, QWidget *owner = nullptr);

    void Form_Load();
    void CheckIt_Click();
    void SaveDatensatz_Click();
    void Print1_Click();
    void setend_Click();
    void ZeichenU_Click(int k);

    // The day the age is counted on (invalid: the system's date).
    void setToday(const QDate &today) { m_today = today; }

    std::array<QLineEdit *, 12> datarecord{}; // fields 0 to 11; 0 is hidden
    QComboBox *Dokument = nullptr;
    QPushButton *CheckIt = nullptr;
    QPushButton *SaveDatensatz = nullptr;
    QPushButton *Print1 = nullptr;
    QPushButton *setend = nullptr;
    QLabel *meldung = nullptr;
    QLabel *Label11 = nullptr; // decimal code of the last pad letter, "TCODE" at first
    QLabel *Piclogo = nullptr;
    LetterButtons ZeichenU{};
    QString poshelper = QStringLiteral("0"); // field last entered, "0" none yet

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void fieldEntered(int i, Qt::FocusReason reason);
    void fieldLeft(int i, Qt::FocusReason reason);
    void fieldChanged();
    bool busy() const;
    bool filled(std::initializer_list<int> fields) const;
    void unload();

    CheckScreen &m_screen;
    RefocusGuard m_focus;
    QDate m_today;
};

} // namespace admission
