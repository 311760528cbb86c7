#pragma once

#include "admission/LetterPad.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace admission {

class CheckScreen;

// The special-character pad window: a click on a letter appends it to the search field
// (poshelper "0") or to the record field whose index poshelper holds. It is shown and hidden,
// never closed, and never takes the focus from the main window.
class uniZ : public QWidget {
    Q_OBJECT

public:
    explicit uniZ(CheckScreen &screen, QWidget *owner = nullptr);

    void Form_Load() {}
    void ZeichenU_Click(int k);
    void setend_Click();

    LetterButtons ZeichenU{};
    QLabel *Label11 = nullptr; // decimal code of the last letter, "TCODE" at first
    QLabel *Label1 = nullptr;  // shown when the pad is opened from the search field
    QPushButton *setend = nullptr;

private:
    CheckScreen &m_screen;
};

} // namespace admission
