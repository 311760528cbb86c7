#pragma once

#include "admission/CheckGate.h"
#include "admission/FieldRules.h"
#include "app/StationSettings.h"
#include "coding/RecordCoding.h"
#include "register/StaleCopy.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTextEdit;
class UserInfoForm;
class QTimer;
class QTreeWidget;
class QKeyEvent;
class QThread;
class QFocusEvent;
struct FieldRule;
class MainCheckScreen;
class MainTouchHost;
class Mobile;
class TouchFrontEnd;
class SettingsPage;
class StationNotices;
class start;

namespace app {
class KeptInput;
}
namespace guestregister {
class GuestRegister;
}
namespace admission {
class GastControl;
class LogOutbox;
struct LastFiveState;
class GastNeu;
class uniZ;
} // namespace admission
namespace guestregister {
class ChangeMarkOutbox;
class GuestRecordStore;
class GuestSearch;
struct SearchHit;
struct LoadResult;
struct DuplicateResult;
struct FetchPlan;
} // namespace guestregister
namespace devices {
class HttpNetworkCamera;
class LivePictureFeed;
class RelayPulse;
class EntrancePoller;
struct EntranceInputs;
struct InputMonitorSettings;
struct SnapshotResult;
class Snapshot_Anzeige;
struct RelaySettings;
} // namespace devices
namespace fingerprint {
class SharedTemplateFiles;
} // namespace fingerprint
namespace platform {
class RequestOutbox;
struct HttpResult;
} // namespace platform

// The main window: the check screen the staff work at. Its controls are its own; the entry
// windows reach it through MainCheckScreen, tests find the controls by their object names.
class cMain : public QWidget {
    Q_OBJECT

public:
    explicit cMain(start *startWindow);
    ~cMain() override;

    static cMain *instance();

    // Shows the window; its load runs completely before this returns.
    void showLoaded();
    void setHalleName(const QString &name);
    // A touch station: the touch terminal takes the screen before the load, which then keeps
    // the main window out of sight.
    void showTouchFrontEnd();
    // The touch terminal is on screen.
    bool mobileVisible() const;

    // INI access of the main window (same behaviour as the module pair).
    // False with `error` ("<file>: <reason>") when the file kept its old bytes.
    bool SaveINISetting(const QString &file, const QString &section, const QString &key,
                        const QString &value, QString *error = nullptr);
    QString GetINISetting(const QString &file, const QString &section, const QString &key,
                          const QVariant &defaultValue);

    void clearfields();
    void CheckIt_Click();
    void SaveDatensatz_Click();
    void changedata_Click();
    void suchen_Click();
    void suchfeld_Click();
    void PicZu_Click(int index);
    void TimerRestart_Timer();
    // The last-five list and the snapshot strip as every restart keeps them (ltemp.ini).
    admission::LastFiveState lastFiveState() const;
    void Mausklick(int Button, int xPos, int yPos);
    void TimerInputs_Timer();
    void Timer1_Timer();

    // Fingerprints: scanners, template files, enrolment, identification and deletion.
    void AddMessage(const QString &Text);
    // The first message line, copied onto the touch terminal while it is shown.
    void showMeldung(const QString &text);
    void btnInit_Click();
    void btnUninit_Click();
    void OpenFingerprintDatabase(const QString &name);
    void CloseFingerprintDatabase();
    // `refresh`: the shared template files are taken along first (on the window's thread).
    void LoadAllFingerprintDatabases(bool refresh = true);
    void UpdateDatabaseList();
    void AddRow(qint32 Serial, const QString &UserID, qint32 FingerIndex, bool bTemplate1,
                bool bTemplate2, const QString &Memo);
    // Takes one finger from the current scanner into `templ` (1024 bytes); true when its
    // template is good enough. The window keeps handling events while the scanner waits.
    bool ExtractTemplate(QByteArray &templ, qint32 &size);
    void FPenroll_Click();
    void FPIdent_Click();
    void FPend_Click();
    void btnIdentify_Click();
    void btnSelectionDelete_Click();
    // The bell of entrance `n` (1 to 5) with a scanner chosen for it starts an identification.
    void ActivateEntranceReader(int n);

    start *startWindow() const { return m_start; }
    // The port chosen for each of the five status displays (list index, 0 none).
    std::array<int, 5> displayPortChoices() const;
    guestregister::GuestRegister &guestRegister() { return *m_register; }

    // The station's notices on the second message line: each cause sets and clears its own key.
    StationNotices &notices() { return *m_notices; }
    void setNotice(const QString &key, const QString &text, bool alarm = false);
    void clearNotice(const QString &key);
    // Every current notice in full, in a window of its own (a click on meldung2).
    void showNoticeList();
    // A failed exclusion query's cause ("Sperrregister: ..."), until a query succeeds or the
    // query is switched off.
    static inline const QString ExclusionQueryNotice = QStringLiteral("exclusion.query");
    // Two lines on the touch terminal: the text typed before the key stays in its field.
    static constexpr QStringView LoadingRefusalMessage =
        u"Es läuft gerade ein Ladevorgang. Bitte die Taste gleich noch einmal drücken.";
    // What a key says that was typed after the password box lapsed with the keyboard.
    static constexpr QStringView PasswordLapsedMessage =
        u"Die Passworteingabe wurde nach einer Pause geschlossen, das Getippte verworfen. "
        u"Zum Suchen bitte in das Suchfeld klicken.";

    // State the check screen keeps between handlers.
    QStringList FPFileList;                  // the fingerprint template files of the station
    QString poshelper = QStringLiteral("0"); // field that last had the focus, "0" the search field
    int T1helper = 0;                        // idle seconds since the last activity

    QString last;         // the guest admitted last: "HH:MM - " and name and birth date
    int lastp = 0;        // the seconds counter at the start of the last check
    int LabelRestart = 0; // seconds since the start, pushed back while staff work
    QString Inputhelper;  // the input station of the current check: "I" or "G1".."G5"
    QString IDCode;       // the key of the shown guest as the server knows it

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The window manager's close request (its button, Alt+F4): the station stays up; it ends
    // through "X" or the settings page only.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Escape anywhere in the window puts an open special-character pad away.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The entry windows see the main window through this adapter only.
    friend class MainCheckScreen;
    friend class MainTouchHost;

    void Ergebnisse_Click();
    void cUni2_Click();
    void Print1_Click();
    void overwsave_Click();
    // Sends the branch file to the server under the server's current [clients]
    // (takeServerClients; bound 5 s each); false, and why, when the server does not confirm it.
    bool UploadBranchFile(QString *why = nullptr);
    // A save whose upload failed waits beside the branch file and is sent again in the
    // background every few minutes until the server has it.
    void RetrySettingsUpload();
    // A click on the second message line with a settings warning on it: the staff acknowledge
    // it (true), or answer no and get the list of every notice (false, the click goes on).
    bool meldung2_Click();
    // Copies data\<fl>c.ini over <fl>.ini (only when that is missing, if asked); a damaged
    // backup is named in meldung2 and never copied.
    void restoreBranchBackup(const QString &fl, bool onlyWhenMissing);
    void versinfo_DblClick();
    void pwd_Enter();
    // The idle clear took the password box while it had the keyboard: the keys typed for it
    // reach no other field until the staff click where they want to type.
    void lapsePasswordBox();
    bool m_passwordLapsed = false;
    void Restart_Click();
    void setend_Click();
    void Cam_LostFocus(int index);
    // The typed fields of the settings page: checked when left for another field of the page
    // and all again before a save, which they stop with their message.
    static bool leavesFieldOnPage(const SettingsPage *page, const QFocusEvent *event);
    void SettingsField_LostFocus(QLineEdit *box, const FieldRule &rule);
    void returnFocusTo(QLineEdit *box);
    bool settingsPageAccepted();
    // After the sign-off: no branch, no searches, checks or requests until a new installation.
    void enterSignedOffState();
    bool m_signedOff = false;
    void GI_Click(int index);
    void GIP_LostFocus(int index);
    void LCD_Click();
    void Drive1_Change();
    void Drive2_Change();
    void Command1_Click();
    void Command2_Click();
    void Down_Click();
    void ende_Click();
    void PlayAlertSound(int index);
    // Plays an alert sound; a file the station lacks sounds as the built-in tone and is named
    // on the second message line.
    void playSound(const QString &hostFile);
    void Print2_Click();
    void TimerWinBlock_Timer();
    void RX_Click();
    void PicAuf_Click(int index);
    void Ruf_Click(int index);
    void makepic_Click();
    void ShowDisplayImage(int picture, int display);
    void TakeAdmissionSnapshot(const QDateTime &moment);
    devices::InputMonitorSettings inputMonitorSettings() const;
    // One entrance's poll came back: decide on the window's state of now and carry it out.
    void EntranceInputsArrived(int entrance, const platform::HttpResult &reply);
    void applyEntranceInputs(const devices::EntranceInputs &r);
    void Pic_Click(int index);
#ifdef Q_OS_WIN
    void Command5_Click();
#endif
    void GastNew_Click();
    void LoadSettings();
    // False when the stored text is no credential (the box keeps it).
    bool DecodeStoredCredential(int code);
    // One line of the start-up delay countdown.
    void ShowStartCountdown(int seconds);

    QString FPNOEXIST = QStringLiteral("0"); // enrolled fingers of the shown guest
    int HitLoading = 0;
    int RecordFillActive = 0;
    bool PagerFound = false;
    QString nolost = QStringLiteral("0");
    QStringList loglist; // admission log lines of this and last month (last visit)
    // Ring marks of the entrances 1 to 5.
    std::array<QString, 5> playS{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                 QStringLiteral("0"), QStringLiteral("0")};

    // Header and frame.
    QLabel *Label26, *slideR, *HalleName, *tarveloName, *tarveloStatus, *versinfo, *flicsanz;
    QPushButton *RX, *Down;
    QLineEdit *pwd;
    QLabel *InputM; // the entrance alert marker
    QLabel *InputMtxt;
    SettingsPage *setuppic;

    // Check screen.
    QLabel *meldung, *meldung2, *flic, *StatusEinlass, *Pager, *Label37;
    QLabel *Label27;    // the small query window sits on it, over the search the check hides
    QPushButton *Mani1; // the tamper alert: time and place; a click puts it away
    QLineEdit *suchfeld;
    QPushButton *suchen, *FPIdent, *CheckIt, *cUni, *cUni2, *SaveDatensatz, *GastNew, *makepic,
        *FPenroll, *btnSelectionDelete, *Print1, *Print2;
    QLabel *Label24, *backg, *PicOK, *PicNo, *TextOK, *TextNO, *GBild;
    QListWidget *Ergebnisse;
    QTimer *Timer1;
    std::array<QLineEdit *, 16> datarecord{};
    QLabel *Label6, *Label7, *Label9, *Label50, *Label10, *Label13, *Label14, *Label15;
    QListWidget *lastfive;
    std::array<QLabel *, 5> lp{};
    std::array<QLabel *, 5> Pic{};
    QLabel *Picture1; // the newest snapshot at full size, never shown here
    QLabel *lastpic;  // the newest snapshot's file
    QLabel *LiveX1;
    QWidget *FPpic;
    QTreeWidget *lvDatabaseList;
    std::array<QPushButton *, 6> PicZu{};
    std::array<QPushButton *, 6> PicAuf{};
    std::array<QLabel *, 6> Gnr{};
    std::array<QPushButton *, 6> Ruf{};
    QTimer *TimerInputs, *TimerWinBlock, *TimerRestart;

    void setupRecordFields();
    void setupSettingsPage();
    bool settingsEvent(QObject *watched, QEvent *event);
    void setupPageChecks();
    bool pageCheckEvent(QObject *watched, QEvent *event);
    bool searchFieldEvent(QEvent *event);
    void clearReloadMessage();
    void datarecord_GotFocus(int i, Qt::FocusReason reason);
    bool datarecord_KeyPress(int i, QKeyEvent *event);
    void datarecord_Change(int i);
    void datarecord_LostFocus(int i, Qt::FocusReason reason);
    void writeRecordFields(const coding::RecordFields &fields);
    void loadSearchHit(const guestregister::SearchHit &hit);
    coding::RecordFields currentRecord() const;
    void showOnEveryDisplay(int picture);
    void onPulseEnded(int slot);
    // A door's box did not confirm its switch-off: the warning stays until it does.
    void onDoorAlarm(int slot, const QString &text);
    void onDoorAlarmCleared(int slot);
    // A door whose box did not confirm its switch-off, or that would not open.
    bool doorFault(int slot) const;
    void showDoorFaults();
    void onLogOutboxChanged(int count, const QString &lastError);
    void showAdmissionSnapshot(const devices::SnapshotResult &shot);
    // The network camera did not answer: it is asked again every minute in the background, and
    // the second message line says so until it answers.
    void cameraAway(const QString &error);
    void cameraFound();
    void retryCamera();
    QTimer *m_cameraRetry = nullptr;
    // The camera stopped answering after it was found (live pictures or a snapshot failed): the
    // live picture carries a plate and the notice stays until the camera gives a picture again.
    void cameraStalled(const QString &error);
    void webcamProblem(const QString &error);
    void cameraAnswers();
    void showNoLivePicture(bool shown);
    bool m_cameraStalled = false;
    QLabel *m_noLivePicture = nullptr;
    // The guest data's time stamps are asked in the background after a check and once a
    // minute (`tick`); a newer file is loaded when the answers are in.
    void CheckForNewDataInBackground(bool tick = false);
    QDateTime m_lastStampTick; // when the minute's question last went out
    // Guest data (cMain_guestdata.cpp): the register's texts reach the window from any thread;
    // a load the staff wait for runs off the window's thread with their input held; a newer
    // file is fetched in the background while the old table still answers.
    void connectRegisterSinks();
    // `refused` hears of each key or click held back meanwhile.
    void waitForRegister(const std::function<void()> &work,
                         const std::function<void()> &refused = {});
    // A settings request to the central server that the staff wait for (start-up, save): it runs
    // off the window's thread, input held, within the server's bound.
    platform::HttpResult serverRequest(const QByteArray &url);
    bool registerBusy() const;
    void noteIncompleteLoad(bool complete);
    // Fetches the plan's files beside the work; the table is rebuilt when one of them came.
    // Called only while the check gate is free, which every held wait on the register holds.
    void ReloadGuestTableInBackground(const guestregister::FetchPlan &plan);
    // After table 0 was built aside from the server's files: meldung2 and the wait before the
    // next try say how it went; `adopted`, the new table answers from now on.
    void noteTable0Reload(const guestregister::LoadResult &load, bool adopted);
    // meldung2's word on the files of table 0 a load could not read whole.
    void noteGuestFileNotices(const guestregister::LoadResult &loaded);
    // The look-up of a stored guest behind a check, input held. Looking `again`, the own
    // group's files the table lacks are asked from the server first.
    guestregister::DuplicateResult lookUpStoredGuest(const QString &idCode, bool again);
    void endBackgroundReload();
    // While online, the own files' stamps are also asked about once a minute, so that a ban set
    // elsewhere reaches an idle station; meldung2 says when table 0 could not be brought up to
    // date, and since when.
    void startBackgroundStampQuestions();
    void noteTable0Current();
    void noteTable0Stale(const QString &why);
    QTimer *TimerStamps = nullptr;
    QDateTime m_table0CurrentAt; // the last time table 0 was known to hold the server's files
    // The result line of a search or a manual check that could not look at every guest file
    // names them, in red; any other result is in the line's own colour.
    void markResultLine(bool incomplete);
    // What the look-up of the stored guest behind a manual check could not read: that check
    // gives no verdict, since a house ban may stand in the very file that was missing.
    QString m_manualCheckIncomplete;
    // The fields an entry window typed for the check that follows; they stay on a check that
    // gives no verdict.
    std::optional<coding::RecordFields> m_typedForCheck;
    // The key of the hit on screen as its table stores it, when the search that found it could
    // not look at every file: its check looks the guest up again before any verdict.
    QString m_incompleteHitKey;
    // The result line's word on copies older than the server's data that the look-up behind the
    // guest on screen counted: the verdict comes from them all the same and says so, in red.
    guestregister::StaleCopies m_checkStale;
    void refuseIncompleteCheck(const QString &warning);
    // Writes a verdict's log line; false, the check refused as one without a verdict, when the
    // line reached no file.
    bool logVerdict(const coding::RecordFields &record, bool admitted, const QDateTime &decided);
    // The flags a check of stored guest `idCode` goes by: of every record of the guest, the one
    // with the highest house ban; empty when none is stored. A look-up that could not read every
    // file looks once more (at once when `lookedBefore`, a search having made the first look);
    // `incomplete` then names what is still missing, unless a house ban was found.
    QString storedGuestFlags(const QString &idCode, bool lookedBefore, QString *incomplete);
    quint64 m_searchSerial = 0; // counts the searches, so that a late word of one is ignored
    void Form_Load();
    void LoadBranchData();
    void DownloadBranchFile();
    // The branch file's host path and the upload request for it (empty, and why, without one).
    QString branchHostFile() const;
    QByteArray branchUploadUrl(QString *why);
    // The server's copy of the branch file (x<FL>.ini).
    QByteArray branchDownloadUrl(const QString &fl) const;
    // Before an upload: the branch file takes the [clients] of the server's copy in `reply`, so
    // that the upload carries the head office's current ones; false, and why, when the server's
    // copy could not be read whole or the file not be written (then nothing may go up).
    bool takeServerClients(const platform::HttpResult &reply, QString *why);
    void settingsUploadFailed(const QString &why);
    void settingsUploadArrived();
    void raiseSettingsWarning(const QString &text);
    void showStoredSettingsWarning();
    void setupBranchSettingsSync();
    // Change marks the server did not confirm are sent again until it does.
    void setupChangeMarks();
    void onChangeMarksChanged(int count, const QString &lastError);
    // Offline: true, with its notice, when the branch file holds a save the server has not got.
    bool keepPendingSettings(const QString &branchHostFile);
    void DownloadExclusionPageMap();
    void connectExclusionWindow();
    void LoadFingerprintFiles();
    void ApplyEntranceLines();
    // Every configured door's relay is switched off before the first check; a box that does not
    // confirm it is named on the second message line until it does.
    void SwitchDoorsOffAtStart();
    void onStartOffUnconfirmed(int slot, const QString &text, const QString &error);
    void onStartOffConfirmed(int slot);
    void OpenDisplays();
    void layoutFrame();
    void setupFingerprint();
    void EnrollFinger();
    void BeginManualIdentification();
    void SelectFingerScanner(int position);
    void StartFingerIdentification();
    void DeleteGuestFingerprints();
    // Selects the scanner chosen for station 0 (counter) to 5; false, with its message, when it
    // is not among the scanners found.
    bool selectChosenScanner(int station);
    void holdTimers();
    void resumeTimers();
    // The shared template files and the local copies, with the folders of the settings.
    fingerprint::SharedTemplateFiles &sharedTemplates();

    // Fingerprint state and controls; a handle 0 is none.
    int ScannerHandle = 0, DatabaseHandle = 0, MatcherHandle = 0;
    QTextEdit *txtMessage = nullptr;
    QLabel *FPmeldung = nullptr, *localDatabase = nullptr, *Label32 = nullptr;
    QListWidget *BIOMINI = nullptr;
    QPushButton *FPend = nullptr, *btnIdentify = nullptr, *btnInit = nullptr, *btnUninit = nullptr;
    QWidget *pbImageFrame = nullptr;
    QStringList databaselist;
    QString FingerprintErrorText;
    qint32 RecordSerial = 0, RecordFingerIndex = 0, Template1Size = 0, Template2Size = 0;
    QString RecordUserID, RecordMemo;
    QByteArray Template1, Template2;
    int MatcherCreateFailed = 0;
    int AutoSequence = 0;
    bool m_fingerRunning = false;
    UserInfoForm *m_userInfo = nullptr;
    fingerprint::SharedTemplateFiles *m_sharedTemplates = nullptr;
    // The touch terminal while it is on screen, else null: every copy into it goes through here.
    TouchFrontEnd *touch() const;

    start *m_start;
    StationSettings m_settings; // taken from the settings page at load, save and every edit
    std::unique_ptr<guestregister::GuestRegister> m_register;
    bool m_loaded = false;
    admission::CheckGate m_checkGate;
    devices::RelayPulse *m_pulse;
    devices::EntrancePoller *m_entrancePoller;
    admission::LogOutbox *m_logOutbox;
    guestregister::ChangeMarkOutbox *m_changeMarks = nullptr;
    bool m_stampCheckRunning = false;
    QString m_exclusionQueryUnusable;   // the query is switched on but cannot be made: why
    bool m_registerWait = false;        // a held wait on the register is under way
    QThread *m_reloadThread = nullptr;  // the background reload of table 0, null when none
    QDateTime m_reloadFailedAt;         // the last load that left files behind, invalid when none
    std::array<QString, 6> m_doorAlarm; // each door's unconfirmed switch-off, empty when none
    std::unique_ptr<devices::HttpNetworkCamera> m_camera;
    devices::LivePictureFeed *m_liveFeed;
    admission::RefocusGuard m_focus;
    std::unique_ptr<guestregister::GuestRecordStore> m_store;
    std::unique_ptr<guestregister::GuestSearch> m_search;
    std::unique_ptr<MainCheckScreen> m_checkScreen;
    QPointer<admission::GastNeu> m_gastNeu;
    QPointer<admission::GastControl> m_gastControl;
    QPointer<admission::uniZ> m_pad;
    QPointer<devices::Snapshot_Anzeige> m_snapshotWindow;
    std::unique_ptr<MainTouchHost> m_touchHost;
    std::unique_ptr<Mobile> m_mobile;
    StationNotices *m_notices;
    // meldung2's box: it grows with the notices down to the snapshot strip and scrolls beyond.
    QScrollArea *m_noticeBox = nullptr;
    void setupNotices();
    void showNotices();
    QTimer *TimerSettingsUpload = nullptr;
    bool m_settingsUploadInFlight = false;
    int m_settingsSaves = 0; // a retry answer counts only for the file it carried

    // While a check waits for its verdict, nothing may change the guest on screen: searches,
    // entries, the pad and the idle clear are refused or held, a bell's identification waits.
    bool checkRunning() const
    {
        return m_checkGate.busy();
    }
    bool refusedWhileChecking();
    // For a load the staff did not start (the start-up, a new table taking the old one's place):
    // what they type meanwhile reaches its field afterwards, and a key that would act is refused
    // on the result line, which gets its text back once the load is done.
    app::KeptInput keepInputWhileLoading();
    QString m_beforeLoadingRefusal;
    bool checkHoldEvent(QObject *watched, QEvent *event);
    // Enter on a hit loads it; Up above the first hit goes back to the search text.
    bool hitListEvent(QEvent *event);
    void runHeldAfterCheck();
    // Every new search starts from an empty verdict screen; the search text stays.
    void resetForNewSearch();
    // The record a check stopped by an open door was for; checked once the doors are shut.
    void startCheckAfterDoor();
    int openDoorShown() const;
    bool isDoorButton(const QWidget *widget) const;
    // After a door button was hidden the keys go back to where the staff type: a field keeps
    // them, otherwise the search field takes them (after a staff's click always, else only
    // when a door button had them).
    void keepTypingFocus(bool afterStaffClick);
    // The settings the check reads, taken from the settings page.
    void takePageSettings(const StationSettings &settings);
    int m_readerAfterCheck = 0;
    // A check an open door stopped: the record it was for, and the fields typed for it, which
    // stay when the check, run once the doors are shut, gives no verdict.
    struct CheckAfterDoor {
        coding::RecordFields record;
        std::optional<coding::RecordFields> typed;
    };
    std::optional<CheckAfterDoor> m_checkAfterDoor;
    // A file that could not be saved is named in meldung2 until it is saved again, or until
    // nothing waits for it any more (an outbox file).
    void watchFileWrites();
    void clearOutboxFileNotice(const platform::RequestOutbox &outbox);
    static QString fileNoticeKey(const QString &hostFile);
};
