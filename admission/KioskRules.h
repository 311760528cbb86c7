#pragma once

#include "platform/ForegroundWindow.h"
#include "platform/ProgramStarter.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

// The kiosk control of the main window without the window: the seconds counter and its timed
// restart, the state kept across the restart, the window guard's decision and the scaling of
// the synthesised mouse click.
namespace admission {

// ---- The seconds counter `LabelRestart` ----

// How far staff work pushes the counter back while it stands above the threshold, so that
// the timed restart waits for a quiet moment.
namespace RestartPushBack {
inline constexpr int Threshold = 6000;
inline constexpr int FieldLeftMain = 20;
inline constexpr int FieldLeftNewGuest = 10;
inline constexpr int FieldLeftEdit = 100;
inline constexpr int AdmissionCheck = 120;
inline constexpr int SearchRun = 120; // each table a search goes through
inline constexpr int SettingsPassword = 1200;
} // namespace RestartPushBack

// The counter less `amount` when it stands above the threshold, else unchanged.
int pushBackRestart(int labelRestart, int amount);
// The counter after a search that went through `runs` tables, each pushing it back.
int restartAfterSearch(int labelRestart, int runs);

// The program restarts at the tick that takes the counter past this.
inline constexpr int RestartAfterSeconds = 10800;

// The block times of the repeated admission, seconds by `DE` index.
inline constexpr std::array<int, 5> BlockTimeSeconds{15, 30, 60, 120, 180};

// The block time of the `DE` index 0 to 4; nothing for any other index, which never ends a
// block.
std::optional<int> lastBlockSeconds(int blockTimeIndex);

// One tick of `TimerRestart_Timer`.
struct SecondsTick {
    int labelRestart = 0;   // the new counter
    bool clearLast = false; // `last` := "" (the repeated-admission block ends)
    bool restart = false;   // save the state and restart now (timedRestart)
};
// `lastSet`: `last` is not empty. `lastp`: the counter at the last admission check.
SecondsTick secondsTick(int labelRestart, bool lastSet, int lastp, int blockTimeIndex);

// ---- State kept across the restart: `ltemp.ini` ----

inline constexpr char16_t LastFiveStateFile[] = u"c:\\ProgramData\\Vantro\\tarvelo\\ltemp.ini";
inline constexpr char16_t RestartProgram[] = u"c:\\ProgramData\\Vantro\\tarvelo\\restart.exe";

struct LastFiveState {
    QStringList lastfive;      // the entries of `lastfive` in list order
    std::array<QString, 5> lp; // the paths of `lp(0)` to `lp(4)`
    bool operator==(const LastFiveState &) const = default;
};

// [L5] keys "0" to "10": "-", then the entries from key "0" upward; [LP] keys "0" to "4": the
// path when it has at least 4 characters, else empty. False with the reason when a write
// failed (the writes after it are still made).
bool writeLastFiveState(const LastFiveState &state, QString *error,
                        const QString &file = QString::fromUtf16(LastFiveStateFile));
// [L5] "0" to "10" in order, every value but "-" (and but an empty one); [LP] "0" to "4".
LastFiveState readLastFiveState(const QString &file = QString::fromUtf16(LastFiveStateFile));

// The timed restart: writes the state, then starts the restart program with this process's
// id (it waits for this process to end). `endProgram` is true only when the restart program
// was started; otherwise the station keeps running and `error` says why, and the window sets
// the counter to `RestartRetryCounter` so that the next attempt comes a minute later.
struct RestartOutcome {
    bool endProgram = false;
    bool stateWritten = false;
    QString error;
};
inline constexpr int RestartRetryCounter = RestartAfterSeconds - 60;
RestartOutcome timedRestart(const LastFiveState &state, platform::ProgramStarter &starter,
                            const QString &file = QString::fromUtf16(LastFiveStateFile));

// ---- Window guard ----

// The title as the guard compares it: at most 254 characters, cut at the first NUL, blanks
// trimmed at both ends.
QString guardTitle(const QString &rawTitle);

// True for the titles the guard leaves alone (case-sensitive): exactly "Screen Saver",
// starting with "3D-", or containing "TARVELO", "quillmark", "optivane", "Stundra" or
// "tastatur". `title` is a guardTitle().
bool guardExemptTitle(QStringView title);

enum class GuardDecision {
    Leave,
    Close, // close the foreground window, then bring the main window back
};

// Leaves alone: no foreground window, the settings page shown, the desktop or a panel, a
// window of this process, a window without title, and the exempt titles; closes every other.
GuardDecision decideWindowGuard(const std::optional<platform::ForegroundWindowInfo> &foreground,
                                bool settingsPageShown);

// One tick of `TimerWinBlock_Timer` without the window: asks the platform for the foreground
// window, decides and sends the close request. On Close the window raises and activates
// itself and puts the cursor at (5, 5).
struct GuardTick {
    GuardDecision decision = GuardDecision::Leave;
    std::optional<platform::ForegroundWindowInfo> foreground;
    bool closeRequested = false; // the platform took the close request
};
GuardTick runWindowGuard(platform::ForegroundWindow &platform, bool settingsPageShown);

// ---- Synthesised mouse click (`Mausklick`) ----

// The absolute move of `Mausklick`: each coordinate / screen size × 65535, rounded to the
// nearest whole number. Nothing when both are -1 (click where the cursor stands) or when the
// screen size is not positive.
std::optional<QPoint> mausklickMove(int xPos, int yPos, int screenWidth, int screenHeight);
// The absolute move (0 to 65535 on each axis) on a screen of `pixels`, clamped to the screen.
QPoint absoluteToScreen(QPoint absolute, QSize pixels);

enum class ClickButton { None, Left, Right, Middle };
// 1 left, 2 right, 4 middle; any other value clicks nothing.
ClickButton mausklickButton(int button);

} // namespace admission
