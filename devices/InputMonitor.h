#pragma once

#include "devices/RelayBox.h"
#include "platform/HttpClient.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

// The poll of the entrance inputs (bell button, tamper contact, door contact) that the relay
// boxes of entrances 1 to 5 report. Decides what the main window shows and does; the window
// carries it out, in the order of the fields below.
namespace devices {

inline constexpr int FirstMonitoredEntrance = 1;
inline constexpr int LastMonitoredEntrance = 5;
inline constexpr int RingMarkCount = 5;   // `playS(0)` to `playS(4)`: entrances 1 to 5
inline constexpr int OpenOnBellCount = 4; // `GIS(0)` to `GIS(3)`: entrances 1 to 4
inline constexpr int EntranceDisplayCount = 5;

// The poll path of a relay box; the password is always sent empty.
QByteArray inputPollUrl(const QByteArray &address);

struct InputMonitorSettings {
    RelaySettings relay; // addresses of the boxes
    // `GI`: inputs of slot i monitored (slot 0 is never polled)
    std::array<bool, RelaySlotCount> monitored{};
    bool bellFromSecondRing = false; // `K2`: bell sound and pager only from the second ring on
    bool noTamperSound = false;      // `kGA`: no alarm sound on tampering
    int bellSound = 0;               // `KSound`: bell sound list index 0 to 6
    // `GIS`: open entrance 1 to 4 by itself on a bell
    std::array<bool, OpenOnBellCount> openOnBell{};
    bool pagerActive = false; // `Pager` reads "TARVELO-Pager AKTIV"
};

// What the window holds between polls.
struct InputMonitorState {
    std::array<QString, RingMarkCount> playS;       // ring marks "0"/"1" of entrances 1 to 5
    std::array<QString, RelaySlotCount> GIcaptions; // current captions of `GI(0)` to `GI(5)`
};

// Fields 1 and 3 of a poll reply ("x;bell-or-tamper;x;door"); missing fields count as "0".
struct InputReply {
    bool bell = false;     // field 1 is "1"
    bool tamper = false;   // field 1 is "2"
    bool doorOpen = false; // field 3 has the value 1
};
InputReply parseInputReply(const QByteArray &body);

// Entrance i is polled: its input box is ticked and its octet has a value above 0.
bool isMonitored(const InputMonitorSettings &settings, int entrance);

// The outcome of one entrance's poll. Apply in this order; empty texts and false flags leave
// the control as it is.
struct EntranceInputs {
    int entrance = 0; // 1 to 5
    bool answered = false;
    QString error;          // why the box gave no usable answer (not shown; the caption tells)
    QString GIcaption;      // new caption of `GI(entrance)`: "Fehler" or "OK-war Fehler"
    bool doorKnown = false; // the box answered: show `PicAuf(entrance)` when doorOpen, else hide
    bool doorOpen = false;
    InputReply reply; // what the box reported ("0;0" when it did not answer)

    // Bell and tampering alike: switch the camera to the entrance; `Timer1` on, `T1helper`
    // "0", show `InputM`.
    bool switchCamera = false;
    bool restartIdleClear = false;
    // Bell with `K2` and the mark "0": set `playS(entrance - 1)` to "1" and stay silent.
    bool setRingMark = false;
    int alert = 0;          // 1 bell, 2 alarm, 0 none
    QString soundFile;      // the file to play for `alert` (empty: nothing)
    bool callPager = false; // `Ruf_Click(entrance)`
    QString meldung;
    QString InputMtxt;
    bool showTamperPanel = false; // show `Mani1(0..3)`, `Mani1(2)` the current time
    QString Mani1Place;           // text of `Mani1(3)`: "an Einlass <i>"
    bool openDoor = false;        // `PicZu_Click(entrance)`
    bool activateReader = false;  // `ActivateEntranceReader(entrance)`
};

// Decides on a reply already fetched (`reply` failed or empty: the box did not answer).
EntranceInputs decideEntranceInputs(int entrance, const InputMonitorSettings &settings,
                                    const InputMonitorState &state,
                                    const platform::HttpResult &reply);

// Polls the box of one entrance (bound `platform::InputPollTimeoutMs`) and decides. An address
// the settings do not give counts as a box that did not answer.
EntranceInputs pollEntrance(int entrance, const InputMonitorSettings &settings,
                            const InputMonitorState &state);

// One pass over entrances 1 to 5 (`PollEntranceInputs`): only the monitored ones, in order.
// The boxes are asked at the same time, so boxes that do not answer hold the pass up for one
// bound, not one per box.
QList<EntranceInputs> pollEntranceInputs(const InputMonitorSettings &settings,
                                         const InputMonitorState &state);

// The entrance input poll in the background: each pass asks every monitored entrance whose box
// has answered the previous poll (one request in flight per box, so a hanging box is not asked
// again and again), and hands each reply back through `polled` on the caller's thread. A reply
// for an entrance no longer polled, or polled at another address by now, is dropped.
class EntrancePoller : public QObject {
    Q_OBJECT

public:
    explicit EntrancePoller(QObject *parent = nullptr);

    // One pass (`PollEntranceInputs`): returns at once.
    void poll(const InputMonitorSettings &settings);
    bool inFlight(int entrance) const;

Q_SIGNALS:
    void polled(int entrance, const platform::HttpResult &reply);

private:
    std::array<QByteArray, RelaySlotCount> m_url; // what each entrance is polled at now
    std::array<bool, RelaySlotCount> m_inFlight{};
};

// How to ready the fingerprint scanner of an entrance after a bell (`ActivateEntranceReader`).
struct EntranceReaderPlan {
    enum class Outcome {
        NoScanner, // no scanner chosen for the entrance: nothing to do
        NotFound,  // `meldung` "Scanner nicht gefunden", hide `FPpic`
        Found,     // select scanner `scannerIndex`, wait 250 ms, `Inputhelper`, displays, identify
    };
    Outcome outcome = Outcome::NoScanner;
    int scannerIndex = -1; // position in `BIOMINI`
    QString meldung;
    QString Inputhelper; // "G<entrance>"
    QList<int> displays; // displays 1 to 5 that get image 4
};
// `fpsnIndex`/`fpsnText`: chosen entry of `FPSN(entrance)`; `lcdIndex`: chosen entries of
// `LCD(0)` to `LCD(4)`.
EntranceReaderPlan planEntranceReader(int entrance, int fpsnIndex, const QString &fpsnText,
                                      const QStringList &BIOMINI,
                                      const std::array<int, EntranceDisplayCount> &lcdIndex);

} // namespace devices
