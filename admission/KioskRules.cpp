/*
 * Implements the kiosk rules as free functions with no window and no state of their own. The
 * caller keeps the seconds counter and passes it in on every call: secondsTick advances it, the
 * push-back functions lower it after staff work, and once it passes the restart limit timedRestart
 * writes the last-five state to an INI file and starts the restart program with this process's id.
 * readLastFiveState reads that state back. The window guard trims the foreground title, decides
 * Leave or Close, and sends the close request through the platform interface. The mouse helpers
 * convert pixel positions to and from the 0 to 65535 absolute range.
 */
#include "admission/KioskRules.h"

#include "platform/IniFile.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace admission {

namespace {

// Read and write both use this count, so readLastFiveState never looks beyond key "10", whatever
// was written.
constexpr int LastFiveKeys = 11; // [L5] "0" to "10"
// A snapshot path shorter than this is stored as an empty value, so it reads back as an empty
// string.
constexpr int SnapshotPathMinimum = 4;
// Full scale of the absolute coordinates: 0 is the left or top edge and 65535 the right or bottom
// edge.
constexpr int AbsoluteRange = 65535;

const QString L5 = u"L5"_s;
const QString LP = u"LP"_s;
const QString NoEntry = u"-"_s;

} // namespace

// Only a counter strictly above Threshold is lowered. For example, 6100 with amount 120 gives
// 5980, while 6000 stays at 6000.
int pushBackRestart(int labelRestart, int amount)
{
    return labelRestart > RestartPushBack::Threshold ? labelRestart - amount : labelRestart;
}

// Each run is applied on its own, so the push-back stops once the counter falls to the threshold.
// For example, 6150 with three runs gives 6030, then 5910, and the third run leaves 5910 as it is,
// not 5790.
int restartAfterSearch(int labelRestart, int runs)
{
    for (int i = 0; i < runs; ++i)
        labelRestart = pushBackRestart(labelRestart, RestartPushBack::SearchRun);
    return labelRestart;
}

// An index outside 0 to 4 gives nothing, and secondsTick then never sets clearLast.
std::optional<int> lastBlockSeconds(int blockTimeIndex)
{
    if (blockTimeIndex < 0 || blockTimeIndex >= int(BlockTimeSeconds.size()))
        return std::nullopt;
    return BlockTimeSeconds[std::size_t(blockTimeIndex)];
}

SecondsTick secondsTick(int labelRestart, bool lastSet, int lastp, int blockTimeIndex)
{
    SecondsTick tick;
    // The counter moves on by one first, so both comparisons below see the new value.
    tick.labelRestart = labelRestart + 1;
    if (lastSet) {
        // The block ends once the counter is more than the block time past lastp. For example,
        // lastp 500 with index 1 (30 s) clears at counter 531. The sum is taken in qint64, so a
        // lastp near INT_MAX cannot overflow.
        if (const std::optional<int> block = lastBlockSeconds(blockTimeIndex))
            tick.clearLast = qint64(tick.labelRestart) > qint64(lastp) + *block;
    }
    // This becomes true from the tick that makes the counter 10801, and stays true on every later
    // tick until the caller resets the counter.
    tick.restart = tick.labelRestart > RestartAfterSeconds;
    return tick;
}

bool writeLastFiveState(const LastFiveState &state, QString *error, const QString &file)
{
    QStringList failed;
    // A failed write is recorded as "[section] key" but does not stop the later writes, so as much
    // of the state as possible still reaches the file.
    const auto write = [&](const QString &section, int key, const QString &value) {
        if (!platform::writeIni(file, section, QString::number(key), value))
            failed.append(u"[%1] %2"_s.arg(section).arg(key));
    };
    // All eleven keys are cleared first, so entries from a longer former list do not survive. The
    // current entries then overwrite the keys from "0" upward.
    for (int key = 0; key < LastFiveKeys; ++key)
        write(L5, key, NoEntry);
    for (int i = 0; i < state.lastfive.size(); ++i)
        write(L5, i, state.lastfive.at(i));
    for (int i = 0; i < int(state.lp.size()); ++i)
        write(LP, i, state.lp[i].size() >= SnapshotPathMinimum ? state.lp[i] : QString());
    if (failed.isEmpty())
        return true;
    if (error)
        *error = u"ltemp.ini konnte nicht geschrieben werden: %1"_s.arg(failed.join(u", "_s));
    return false;
}

LastFiveState readLastFiveState(const QString &file)
{
    LastFiveState state;
    for (int key = 0; key < LastFiveKeys; ++key) {
        // "-" is also the default for a missing key, so a missing key drops out just like a
        // cleared one. The list keeps key order but closes gaps: "0"=a, "1"="-", "2"=b reads as
        // [a, b].
        const QString entry = platform::readIni(file, L5, QString::number(key), NoEntry);
        // An empty value is no entry either; it would show as a blank line.
        if (entry != NoEntry && !entry.isEmpty())
            state.lastfive.append(entry);
    }
    for (int i = 0; i < int(state.lp.size()); ++i)
        state.lp[i] = platform::readIni(file, LP, QString::number(i), QString());
    return state;
}

RestartOutcome timedRestart(const LastFiveState &state, platform::ProgramStarter &starter,
                            const QString &file)
{
    RestartOutcome outcome;
    QString writeError;
    // The state is written before the restart program starts; a failed write does not hold the
    // start back.
    outcome.stateWritten = writeLastFiveState(state, &writeError, file);
    // The restart program waits for this process to end before it starts the station again.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    outcome.endProgram = starter.start(QString::fromUtf16(RestartProgram), {pid});
    // When both steps fail, only the start failure is reported in error.
    if (!outcome.endProgram)
        outcome.error = u"restart.exe konnte nicht gestartet werden."_s;
    else if (!outcome.stateWritten)
        outcome.error = writeError;
    return outcome;
}

QString guardTitle(const QString &rawTitle)
{
    // The cap is applied first, then the cut at NUL, then the trim. Only U+0020 is trimmed, not
    // tabs. For example, "  Editor\0rest" becomes "Editor".
    QString title = rawTitle.left(254);
    const qsizetype nul = title.indexOf(QChar(u'\0'));
    if (nul >= 0)
        title.truncate(nul);
    qsizetype begin = 0;
    qsizetype end = title.size();
    while (begin < end && title.at(begin) == u' ')
        ++begin;
    while (end > begin && title.at(end - 1) == u' ')
        --end;
    return title.mid(begin, end - begin);
}

bool guardExemptTitle(QStringView title)
{
    // Every comparison is case-sensitive. "Screen Saver" must match the whole title, while the
    // listed parts may stand anywhere in it.
    if (title == u"Screen Saver" || title.startsWith(u"3D-"))
        return true;
    for (const QStringView part :
         {u"TARVELO", u"quillmark", u"optivane", u"Stundra", u"tastatur"}) {
        if (title.contains(part))
            return true;
    }
    return false;
}

GuardDecision decideWindowGuard(const std::optional<platform::ForegroundWindowInfo> &foreground,
                                bool settingsPageShown)
{
    // These cases are settled before the title is read, so such windows are left even when their
    // titles are not exempt.
    if (!foreground || settingsPageShown || foreground->desktop || foreground->ownProcess)
        return GuardDecision::Leave;
    // The title is trimmed before the empty check, so a title made only of spaces counts as
    // untitled.
    const QString title = guardTitle(foreground->title);
    // Untitled windows are the desktop's own furniture here (backgrounds, panels, menus).
    if (title.isEmpty() || guardExemptTitle(title))
        return GuardDecision::Leave;
    return GuardDecision::Close;
}

GuardTick runWindowGuard(platform::ForegroundWindow &platform, bool settingsPageShown)
{
    GuardTick tick;
    // With the settings page shown, the platform is not asked at all, and the tick stays Leave
    // with no foreground.
    if (settingsPageShown)
        return tick;
    tick.foreground = platform.active();
    tick.decision = decideWindowGuard(tick.foreground, settingsPageShown);
    // Close is only decided when foreground holds a value, so the dereference here has something
    // to read.
    if (tick.decision == GuardDecision::Close)
        tick.closeRequested = platform.requestClose(tick.foreground->id);
    return tick;
}

std::optional<QPoint> mausklickMove(int xPos, int yPos, int screenWidth, int screenHeight)
{
    // Only both values at -1 mean "no move"; a single -1 is scaled like any other position.
    if ((xPos == -1 && yPos == -1) || screenWidth <= 0 || screenHeight <= 0)
        return std::nullopt;
    const auto scale = [](int position, int size) {
        // For example, x 960 on a width of 1920 gives 0.5 × 65535 = 32767.5, which rounds to
        // 32768. Positions off the screen are not clamped and may go below 0 or above 65535; the
        // clamp only keeps the int conversion in range.
        const long scaled = std::lround(double(position) / double(size) * AbsoluteRange);
        return int(std::clamp<long>(scaled, INT_MIN, INT_MAX));
    };
    return QPoint(scale(xPos, screenWidth), scale(yPos, screenHeight));
}

QPoint absoluteToScreen(QPoint absolute, QSize pixels)
{
    const auto map = [](int value, int size) {
        // A non-positive screen size puts that axis at 0.
        if (size <= 0)
            return 0;
        const int clamped = std::clamp(value, 0, AbsoluteRange);
        // Maps onto 0 to size-1, so 65535 lands on the last pixel. For example, 32768 on a width
        // of 1920 gives 959.51, which rounds to 960, back where mausklickMove started.
        return int(std::lround(double(clamped) * (size - 1) / AbsoluteRange));
    };
    return QPoint(map(absolute.x(), pixels.width()), map(absolute.y(), pixels.height()));
}

ClickButton mausklickButton(int button)
{
    // Combined values such as 3 are not split into two buttons; they fall to None.
    switch (button) {
    case 1:
        return ClickButton::Left;
    case 2:
        return ClickButton::Right;
    case 4:
        return ClickButton::Middle;
    default:
        return ClickButton::None;
    }
}

} // namespace admission
