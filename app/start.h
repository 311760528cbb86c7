#pragma once

#include "app/StationState.h"
#include "devices/DisplayIdleCycle.h"

#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>

namespace platform {
class InstanceLock;
}

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class cMain;

// The start window: refuses a second instance, signs the station in, checks the network and
// the offered update, then shows the main window. It stays loaded (hidden) for the whole run
// and holds the station state the other windows read.
class start : public QWidget {
    Q_OBJECT

public:
    explicit start(QWidget *parent = nullptr);
    ~start() override;

    // The one instance of the run (the windows reach each other through it).
    static start *instance();

    void Form_Load();
    void Command1_Click();
    void Check1_Click();
    void CheckNetworkStep();
    void StartOffline();
    void ShowMainAfterSignIn();
    void Timer2_Timer();
    void RX_Click();
    void CheckForUpdate();
    void updown_Click();
    void ClearTempFolder();
    void TimerComm_Timer();

    // The main window once shown.
    cMain *mainWindow() const { return m_main; }
    // Why the offered update did not replace this version; empty when none failed. The main
    // window carries it on its second message line.
    QString updateFailure() const { return m_updateFailure; }

    StationState state;
    // Started with TouchOption: the touch terminal takes the screen, the main window stays out
    // of sight and works behind it.
    bool touchTerminal = false;
    static inline const QString TouchOption = QStringLiteral("--touch");
    static constexpr auto Bvers = u"V142";

    // Controls under the names the rest of the program uses.
    QFrame *Picture1;
    QLineEdit *Text1;
    QCheckBox *Check1;
    QPushButton *Command1;
    QPushButton *updown;
    QLabel *lookup;
    QLabel *vers;
    QLabel *status;
    QLabel *Label4;
    QLabel *balk0;
    QLabel *tarveloName;
    QLabel *tarveloStatus;
    QLabel *macadressLabel;
    QLabel *banner;
    QLabel *updateNotice; // a failed update, visible while the station signs in
    QFrame *sideStrip;
    QPushButton *RX;
    QStringList File1; // the temp folder's files as listed at load
    QStringList List1; // the adapter list of the network check
    QTimer *Timer2;

    // The entrance status displays; driven by the devices part.
    std::array<QLabel *, 1> TComm{};
    QTimer *TimerComm;

private:
    void layoutFullScreen();
    void armStep(int step);
    void noteUpdateFailure(const QString &text);
    void showMain();

    cMain *m_main = nullptr;
    std::unique_ptr<platform::InstanceLock> m_lock;
    bool m_loadTicking = false; // Form_Load ticks Check1 itself
    QString m_updateFailure;
    devices::DisplayIdleCycle m_displayIdle;
};
