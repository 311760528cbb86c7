#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <array>
#include <atomic>
#include <functional>
#include <optional>

// The network relay boxes that switch the door openers of the six entrance slots (0 the
// counter, 1 to 5 the doors or gates), and the one pulse that opens a door for a while.
namespace devices {

inline constexpr int RelaySlotCount = 6;
// The switch-off request may wait longer than the switch-on: a box busy switching answers late.
// It runs in the background; only the last one at program end holds the caller.
inline constexpr int RelayOffTimeoutMs = 10000;
// A switch-off that failed is sent again: at first every second, after these many tries every
// five seconds, until the box confirms it.
inline constexpr int OffRetryFastMs = 1000;
inline constexpr int OffRetrySlowMs = 5000;
inline constexpr int OffRetryFastCount = 5;
// The pulse is held between these bounds whatever the setting says.
inline constexpr int MinPulseMs = 1000;
inline constexpr int MaxPulseMs = 65000;

// The relay settings of the settings page, as typed.
struct RelaySettings {
    QString firstOctet = QStringLiteral("192");    // `RIP0`: first octet of every box's address
    QString secondOctet = QStringLiteral("168");   // `RIP1`: second octet
    QString thirdOctet = QStringLiteral("2");      // `RIP`: third octet
    QString port = QStringLiteral("85");           // `RP`: TCP port of every box
    QString pulseSeconds = QStringLiteral("3");    // `R1sec`: pulse length ("2.5" gives 2500 ms)
    std::array<QString, RelaySlotCount> slotOctet; // `GIP`: last octet per slot, "1" to "254"
};

// "http://a.b.c.d:port" of a slot's box, built from the numbers of the settings: the first
// octet 1 to 254, the second and third 0 to 255, the slot's octet 1 to 254, the port 1 to
// 65535, each digits only. Nothing (and the reason) when a value is no such number.
std::optional<QByteArray> relayBoxAddress(const RelaySettings &settings, int slot, QString *error);
// The switch-on or switch-off request of a box; the password is always sent empty.
QByteArray relaySwitchUrl(const QByteArray &address, bool on);
// The pulse length of the setting in milliseconds, held between MinPulseMs and MaxPulseMs.
int pulseLengthMs(const QString &R1sec);

// A message box the settings page shows after a check.
struct SettingsHint {
    QString text;
    QString title;
};

// The octet box of a slot lost the focus (`GIP_LostFocus`): what the page must do.
struct GateOctetCheck {
    bool untickInput = false; // the box is empty: the slot's input is no longer monitored
    bool clearText = false;   // the entry is refused
    std::optional<SettingsHint> hint;
};
GateOctetCheck checkGateOctet(int slot, const std::array<QString, RelaySlotCount> &GIP);

// The input box of a slot was clicked (`GI_Click`).
struct GateInputCheck {
    QString caption; // "Gate <slot> Input"
    bool untick = false;
    std::optional<SettingsHint> hint;
};
GateInputCheck checkGateInput(int slot, bool ticked, const QString &octet);

// The one pulse of all slots: one door at a time is open. A pulse starts only when the box
// answered the switch-on; at its end the same box is switched off, whatever the settings say
// by then. The switch-on blocks the caller (up to 3 s) without running the event loop; the
// switch-off at the end of a pulse, or after a failed switch-on, runs in the background and is
// repeated until the box confirms it, with `doorAlarm` meanwhile. The pulse is over when its
// time is up and its switch-off has left (`pulseTimeUp`), however late the box answers: a box
// that never confirms is a fault of its door, never a door held open.
class RelayPulse : public QObject {
    Q_OBJECT

public:
    explicit RelayPulse(QObject *parent = nullptr);
    // Switches a box still on off, without a signal.
    ~RelayPulse() override;

    enum class OpenOutcome {
        Opened,     // the pulse runs: show "OFFEN" and the slot's open picture
        Busy,       // a pulse runs already: nothing was sent, show nothing
        BadAddress, // the settings give no address for the slot: nothing was sent
        Failed,     // no answer or an empty one: no pulse
    };
    struct OpenResult {
        OpenOutcome outcome = OpenOutcome::Busy;
        QString status1;   // the text of the box's reply
        QString InputMtxt; // "Tür/Gate <slot> Fehler !" when the door did not open
        QString error;     // why
        // The switch-on may have reached the box although the answer was missing or empty:
        // then it is switched off at once (in the background, repeated until confirmed).
        bool offSent = false;
    };
    // Runs a request the staff wait for: the station passes its held wait (the window stays
    // painted and answering, the staff's input held); left empty, the caller's thread waits.
    using Wait = std::function<void(const std::function<void()> &)>;

    // Opens the door of `slot` (0 to 5) for one pulse (`PicZu_Click`). A second opening while
    // the first still waits for its box is `Busy`.
    OpenResult open(int slot, const RelaySettings &settings, const Wait &wait = {});

    struct OffResult {
        bool sent = false;
        platform::HttpResult reply;
        QString status1;
        QString error;
    };
    // Switches the box of `slot` off at once (`PicAuf_Click`, bound 3 s); a running pulse runs
    // on and switches off again at its end. A failed switch-off is repeated in the background.
    OffResult closeNow(int slot, const RelaySettings &settings, const Wait &wait = {});

    // Switches the box of `slot` off in the background, repeated until the box confirms it; the
    // start-up sends it to every configured box, as a pulse cut off by a crash or a power failure
    // may have left a relay on. The door is not known to be open, so a box that does not confirm
    // reports `startOffUnconfirmed` (not `doorAlarm`) until it does. False when the settings give
    // the slot no box.
    bool switchOffInBackground(int slot, const RelaySettings &settings);

    // Ends the running pulse now (`RTimer1_Timer`); the pulse timer calls it.
    void finish();

    bool running() const;
    // A switch-on waits for its box's answer (the staff's input is held meanwhile, but an
    // entrance input may still ask for a door).
    bool opening() const { return m_opening; }
    // A switch-off of `slot` waits for the box's confirmation.
    bool offPending(int slot) const;
    int slot() const { return m_slot; } // the slot of the running pulse, -1 when none
    int pulseMs() const { return m_pulseMs; }

    // A fingerprint capture stops the main window's timers; a pulse that falls due meanwhile
    // ends when they run again.
    void pause();
    void resume();

Q_SIGNALS:
    // The time of the pulse of `slot` is up and its switch-off has left: show its closed
    // picture, "Status Einlass"; the next opening may begin.
    void pulseTimeUp(int slot);
    // The box of `slot` answered the switch-off at the end of its pulse. `switchedOff` is false
    // when it did not confirm it (then `doorAlarm` follows).
    void pulseEnded(int slot, const QString &status1, bool switchedOff);
    // A switch-off of `slot` failed and is repeated: `text` is "Tür/Gate <slot> Fehler !".
    void doorAlarm(int slot, const QString &text, const QString &error);
    // The box of `slot` confirmed the switch-off after an alarm.
    void doorAlarmCleared(int slot);
    // The start-up's switch-off of `slot` failed and is repeated: `text` names the door.
    void startOffUnconfirmed(int slot, const QString &text, const QString &error);
    // The box of `slot` confirmed the start-up's switch-off (also after a pulse took it over).
    void startOffConfirmed(int slot);

private:
    struct PendingOff {
        QByteArray url;   // empty: nothing pending
        int failures = 0; // tries that failed so far
        bool inFlight = false;
        bool again = false;    // a newer switch-off came while one was in flight
        bool pulseEnd = false; // the pulse's end waits for this answer to report
        bool startUp = false;  // the start-up's switch-off: no pulse has run since
        // A pulse of this slot runs: the repeats wait for its end, which switches off anyway,
        // and must not cut it short.
        bool suspended = false;
        QTimer *retry = nullptr;
    };
    void takeOverStartUp(int slot);
    void switchOff(int slot, const QByteArray &url, bool pulseEnd);
    void sendOff(int slot);
    void offAnswered(int slot, const platform::HttpResult &reply);

    // The end of a pulse is timed and switched on a thread of its own, so that a wait of the
    // window's thread (a search, a save) never keeps a door open longer than its setting.
    void armClock(int ms);
    void clockTimeUp(quint64 generation, int slot, const QByteArray &url);
    void clockSwitchedOff(quint64 generation, int slot, const QByteArray &url,
                          const platform::HttpResult &reply);

    std::array<PendingOff, RelaySlotCount> m_off;
    // The pulse ends whose switch-off from the clock still awaits its answer, and whether that
    // answer is the one the slot's pending switch-off waits for.
    QHash<quint64, bool> m_clockEnds;
    QThread m_clockThread;
    QObject *m_clock = nullptr;           // lives on m_clockThread
    std::atomic<quint64> m_generation{0}; // the armed pulse end; any change disarms it
    QDeadlineTimer m_deadline;
    int m_slot = -1;
    int m_pulseMs = 0;
    QByteArray m_offUrl; // the box switched on, kept for the end of the pulse
    bool m_paused = false;
    bool m_opening = false; // a switch-on waits for its box's answer
    int m_remainingMs = 0;
};

} // namespace devices
