#pragma once

#include "exclusion/ExclusionQuery.h"
#include "exclusion/ExclusionQueryMachine.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QWebEngineProfile;
class QWebEngineView;

// The exclusion query window: asks the state's exclusion register about the guest on the
// check screen by driving the register's web site in an embedded browser. Every activation
// (showing the hidden window, or Form_Activate) starts afresh: with a guest it runs one query
// and writes its end value into exclusion::ExclusionQueryResult, without one it only loads
// the register's start page and hides again. The settings load shows it once, so that the
// start page is ready before the first check.
class OASISWeb : public QWidget, private exclusion::QueryHost {
    Q_OBJECT

public:
    using GuestProvider = std::function<exclusion::Guest()>;
    using SettingsProvider = std::function<exclusion::QuerySettings()>;

    explicit OASISWeb(QWidget *parent = nullptr);
    ~OASISWeb() override;
    static OASISWeb *instance(); // created on first use, deleted when the application quits
    // Deletes the shared window now; for programs and tests that end without the event loop.
    static void destroyInstance();

    // How an activation reads the check screen's record fields 1, 2 and 5.
    void setGuestProvider(GuestProvider provider);
    // The guest for the next activation only, in place of the provider.
    void setGuest(const QString &surname, const QString &firstNames, const QString &birthDate);
    // How an activation reads OASISSite, OASISUser, OASISUserNr, OASISpwd and OASISTests ...
    void setSettingsProvider(SettingsProvider provider);
    // ... or fixed values.
    void setSettings(const exclusion::QuerySettings &settings);
    // The main window (brought to the front after each query), its label Label27 (the small
    // window sits on it) and the touch front end with its verdict picture PicOK (while the
    // front end is visible, the window sits on that picture). Any of them may be null.
    void setPlacement(QWidget *mainWindow, QWidget *label27, QWidget *mobile = nullptr,
                      QWidget *mobilePicOk = nullptr);
    // The page map file (oasis.ini in the data folder unless set).
    void setPageMapFile(const QString &file);
    // The length of the watchdog's and the verdict poll's tick (1000 ms unless set).
    void setTickInterval(int ms);

    bool queryRunning() const { return m_machine.queryRunning(); }
    const exclusion::ExclusionQueryMachine &machine() const { return m_machine; }
    QWebEngineView *browser() const { return WebBrowser1; }

    // The window's handlers.
    void Form_Activate();
    void Check1_Click();
    void Command1_Click();
    // The one waiting gave up: a running query ends with NotPossible.
    void abandonQuery();

Q_SIGNALS:
    void queryEnded(qint16 result);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // exclusion::QueryHost
    void navigate(const QString &address) override;
    void submitForm(int token, const exclusion::FormSubmission &form) override;
    void readPageText(int token) override;
    void setWatchdogRunning(bool running) override;
    void setPollRunning(bool running) override;
    void holdVerdict(int ms) override;
    void hideWindow() override;
    void showMainWindow() override;
    void showPollCount(int count) override;
    void beep() override;
    void queryFinished(qint16 result) override { Q_EMIT queryEnded(result); }

    exclusion::QuerySettings currentSettings() const;
    void placeOnLabel27();

    QWebEngineProfile *m_profile;
    QWebEngineView *WebBrowser1;
    QLabel *Picture1;
    QPushButton *Command1;
    QLabel *abfrageT;
    QCheckBox *Check1;    // the view: ticked large, else small
    QTimer *Timer2;       // watchdog
    QTimer *TimerAbfrage; // verdict poll
    QTimer *m_holdTimer;  // the verdict hold of the test mode

    exclusion::ExclusionQueryMachine m_machine;
    GuestProvider m_guestProvider;
    std::optional<exclusion::Guest> m_nextGuest;
    SettingsProvider m_settingsProvider;
    exclusion::QuerySettings m_settings;
    QPointer<QWidget> m_mainWindow, m_label27, m_mobile, m_mobilePicOk;
    QPointer<QWidget> m_keyboardOwner; // the window active when this one was shown
    bool m_dying = false;
};

namespace exclusion {

// The admission check's wait: sets ExclusionQueryResult to Running, activates the window
// (OASISWeb::instance() when null) and lets the event queue run until the query ends, at the
// latest after `boundMs`; then the query is ended with NotPossible. Returns the end value.
// A call while another one waits returns NotPossible at once and touches nothing.
// Without a guest the window reads the check screen through its guest provider.
qint16 queryExclusionRegister(OASISWeb *window = nullptr, int boundMs = QueryBoundMs);
qint16 queryExclusionRegister(const Guest &guest, OASISWeb *window = nullptr,
                              int boundMs = QueryBoundMs);

// True while queryExclusionRegister waits.
bool exclusionQueryWaiting();

} // namespace exclusion
