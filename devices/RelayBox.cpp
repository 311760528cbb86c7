/*
 * Builds the relay boxes' HTTP addresses, checks the gate octets typed on the settings page, and
 * drives door pulses. RelayPulse opens one door at a time with a waiting switch-on request. A
 * clock object on its own thread then ends the pulse after the set length by sending the
 * switch-off in the background. m_generation tags each armed clock, so finishing, pausing or a new
 * pulse makes an older clock's end void. Every switch-off goes through a per-slot PendingOff
 * record that repeats the request until the box answers well, raising door alarms while it fails
 * and clearing them on success.
 */
#include "devices/RelayBox.h"

#include "coding/LeadingNumber.h"
#include "platform/BackgroundHttp.h"
#include "platform/Cp1252.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace devices {

namespace {

// The number of a field that holds digits only (blanks around them allowed), within bounds.
std::optional<uint> number(const QString &text, uint low, uint high)
{
    const QString t = text.trimmed();
    // Only plain digits pass, and at most five keep toUInt within range: " 07 " gives 7, while "",
    // "-1", "1.5" and "7a" give none.
    if (t.isEmpty() || t.size() > 5 ||
        !std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const uint value = t.toUInt();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

QString failureText(int slot)
{
    return u"Tür/Gate "_s + QString::number(slot) + u" Fehler !"_s;
}

// Whether a failed switch-on may still have reached the box (and switched it).
bool mayHaveReachedBox(const platform::HttpResult &reply)
{
    // A bad URL, an unknown host or a refused connection cannot have switched the box. Any other
    // failure, such as a timeout, a cut answer or a bad status, may have.
    switch (reply.failure) {
    case platform::HttpFailure::InvalidUrl:
    case platform::HttpFailure::HostNotFound:
    case platform::HttpFailure::Refused:
        return false;
    default:
        return true;
    }
}

} // namespace

std::optional<QByteArray> relayBoxAddress(const RelaySettings &settings, int slot, QString *error)
{
    if (slot < 0 || slot >= RelaySlotCount) {
        *error = u"Keine Tür/Gate "_s + QString::number(slot);
        return std::nullopt;
    }
    struct Part {
        const QString &text;
        QString name;
        uint low;
        uint high;
    };
    // The first and slot octets must be 1 to 254, the middle two 0 to 255, and the port 1 to
    // 65535. The first part that fails names itself in the error.
    const Part parts[] = {
        {settings.firstOctet, u"RIP0"_s, 1, 254},
        {settings.secondOctet, u"RIP1"_s, 0, 255},
        {settings.thirdOctet, u"RIP"_s, 0, 255},
        {settings.slotOctet[slot], u"GIP("_s + QString::number(slot) + u')', 1, 254},
        {settings.port, u"RP"_s, 1, 65535},
    };
    uint values[5] = {};
    for (int i = 0; i < 5; ++i) {
        const std::optional<uint> value = number(parts[i].text, parts[i].low, parts[i].high);
        if (!value) {
            *error = u"Relais-Adresse ungültig: "_s + parts[i].name + u" \""_s + parts[i].text +
                     u"\" ist keine Zahl von "_s + QString::number(parts[i].low) + u" bis "_s +
                     QString::number(parts[i].high);
            return std::nullopt;
        }
        values[i] = *value;
    }
    return "http://"_ba + QByteArray::number(values[0]) + '.' + QByteArray::number(values[1]) +
           '.' + QByteArray::number(values[2]) + '.' + QByteArray::number(values[3]) + ':' +
           QByteArray::number(values[4]);
}

QByteArray relaySwitchUrl(const QByteArray &address, bool on)
{
    // The password is always empty; only the State value differs.
    return address + (on ? "/outputaccess0?PW=&State=ON&"_ba : "/outputaccess0?PW=&State=OFF&"_ba);
}

int pulseLengthMs(const QString &R1sec)
{
    // The seconds become whole milliseconds, e.g. "1.5" gives 1500. Results below MinPulseMs or
    // above MaxPulseMs are held to those bounds.
    const double ms = std::round(coding::leadingNumber(R1sec) * 1000.0);
    if (!(ms >= MinPulseMs)) // NaN too
        return MinPulseMs;
    return ms > MaxPulseMs ? MaxPulseMs : int(ms);
}

GateOctetCheck checkGateOctet(int slot, const std::array<QString, RelaySlotCount> &GIP)
{
    GateOctetCheck check;
    if (slot < 0 || slot >= RelaySlotCount)
        return check;
    const QString &text = GIP[slot];
    // An empty octet is no error: it only unticks the input.
    if (text.isEmpty()) {
        check.untickInput = true;
        return check;
    }
    const std::optional<uint> value = number(text, 1, 254);
    if (!value) {
        check.clearText = true;
        check.hint = SettingsHint{u"Eingabefehler ! IP-Adresse von 1 bis 254"_s, u"Fehler"_s};
        return check;
    }
    // Compared as numbers: "7" and "07" name the same box.
    for (int k = 0; k < RelaySlotCount; ++k) {
        // An octet in another slot that is empty or no valid number gives nullopt, which never
        // equals a value, so only valid duplicates clash.
        if (k != slot && number(GIP[k], 1, 254) == value) {
            check.clearText = true;
            check.hint = SettingsHint{
                u"Eingabefehler ! IP-Adresse existiert bereits für eine andere Tür/Gate."_s,
                u"Fehler"_s};
            return check;
        }
    }
    return check;
}

GateInputCheck checkGateInput(int slot, bool ticked, const QString &octet)
{
    GateInputCheck check;
    check.caption = u"Gate "_s + QString::number(slot) + u" Input"_s;
    // Only a ticked input with an empty octet is refused; the caption is set in every case.
    if (ticked && octet.isEmpty()) {
        check.untick = true;
        check.hint = SettingsHint{u"Bitte geben Sie die IP-Adresse des Gates ein."_s, u"Hinweis"_s};
    }
    return check;
}

RelayPulse::RelayPulse(QObject *parent) : QObject(parent)
{
    // The clock object lives on its own thread, so a pulse can end while this object's thread
    // waits in a blocking request. The finished connection deletes the object on that thread.
    m_clockThread.setObjectName(u"RelayPulseClock"_s);
    m_clock = new QObject;
    m_clock->moveToThread(&m_clockThread);
    connect(&m_clockThread, &QThread::finished, m_clock, &QObject::deleteLater);
    m_clockThread.start();
    for (int slot = 0; slot < RelaySlotCount; ++slot) {
        // Each slot gets one retry timer, owned by this object, that sends that slot's pending
        // switch-off again.
        auto *retry = new QTimer(this);
        retry->setSingleShot(true);
        connect(retry, &QTimer::timeout, this, [this, slot] { sendOff(slot); });
        m_off[std::size_t(slot)].retry = retry;
    }
}

RelayPulse::~RelayPulse()
{
    ++m_generation; // no pulse end from the clock any more; a switch-off under way completes
    m_clockThread.quit();
    // The thread is stopped and joined first, so no clock callback can run while the last requests
    // go out.
    m_clockThread.wait();
    // The program may end during a pulse (timed restart) or while a box has not confirmed its
    // switch-off: each door is still closed again, one last time with the caller waiting.
    QList<QByteArray> urls;
    // The running pulse's switch-off and every pending one are collected, each URL once, then sent
    // one after another, each waiting up to RelayTimeoutMs.
    if (running())
        urls.append(m_offUrl);
    for (const PendingOff &off : m_off) {
        if (!off.url.isEmpty() && !urls.contains(off.url))
            urls.append(off.url);
    }
    for (const QByteArray &url : std::as_const(urls))
        platform::httpGet(url, platform::RelayTimeoutMs, platform::RelayReplyMaxBytes);
}

bool RelayPulse::running() const
{
    // A slot of -1 means no pulse runs; a paused pulse keeps its slot and still counts as running.
    return m_slot >= 0;
}

bool RelayPulse::offPending(int slot) const
{
    return slot >= 0 && slot < RelaySlotCount && !m_off[std::size_t(slot)].url.isEmpty();
}

void RelayPulse::takeOverStartUp(int slot)
{
    PendingOff &off = m_off[std::size_t(slot)];
    if (!off.startUp)
        return;
    // A door switched since: its own switch-off and alarm take over.
    off.startUp = false;
    off.failures = 0;
    Q_EMIT startOffConfirmed(slot);
}

void RelayPulse::switchOff(int slot, const QByteArray &url, bool pulseEnd)
{
    PendingOff &off = m_off[std::size_t(slot)];
    takeOverStartUp(slot);
    off.suspended = false;
    off.url = url;
    // pulseEnd is kept once set, so a pulse end merged with a later request is still reported with
    // the next answer.
    off.pulseEnd = off.pulseEnd || pulseEnd;
    off.retry->stop();
    // While a request is in flight, the newest URL is sent once its answer arrives.
    if (off.inFlight) {
        off.again = true; // the answer in flight may be older than this request
        return;
    }
    sendOff(slot);
}

void RelayPulse::sendOff(int slot)
{
    PendingOff &off = m_off[std::size_t(slot)];
    // A request is sent only when there is a URL, none is in flight, and no pulse of this box
    // holds the switch-off back.
    if (off.url.isEmpty() || off.inFlight || off.suspended)
        return;
    off.inFlight = true;
    off.again = false;
    platform::httpGetInBackground(
        off.url, RelayOffTimeoutMs, platform::RelayReplyMaxBytes, this,
        [this, slot](const platform::HttpResult &reply) { offAnswered(slot, reply); });
}

void RelayPulse::offAnswered(int slot, const platform::HttpResult &reply)
{
    PendingOff &off = m_off[std::size_t(slot)];
    off.inFlight = false;
    const bool confirmed = reply.good();
    const QString status1 = platform::fromCp1252(reply.body);
    // The first answer after a pulse end reports the end, whether or not the box confirmed.
    if (off.pulseEnd) {
        off.pulseEnd = false;
        Q_EMIT pulseEnded(slot, status1, confirmed);
    }
    // An answer overtaken by a newer request is not counted as success or failure; the newer
    // request is sent instead.
    if (off.again) {
        sendOff(slot);
        return;
    }
    // On success the record is emptied. A start-up switch-off that had failed reports
    // startOffConfirmed, and any other failed switch-off reports doorAlarmCleared. A first-try
    // success emits nothing.
    if (confirmed) {
        const bool hadAlarm = off.failures > 0;
        const bool startUp = std::exchange(off.startUp, false);
        off.url.clear();
        off.failures = 0;
        if (startUp && hadAlarm)
            Q_EMIT startOffConfirmed(slot);
        else if (hadAlarm)
            Q_EMIT doorAlarmCleared(slot);
        return;
    }
    // Retry timing: up to OffRetryFastCount failures wait OffRetryFastMs, and later ones wait
    // OffRetrySlowMs. A suspended record gets no timer, because the end of the running pulse picks
    // it up.
    ++off.failures;
    if (!off.suspended)
        off.retry->start(off.failures <= OffRetryFastCount ? OffRetryFastMs : OffRetrySlowMs);
    const QString why =
        !reply.ok ? reply.error : u"Relaisbox antwortet HTTP "_s + QString::number(reply.status);
    // Each failed try reports again, as a start-up failure or as a door alarm.
    if (off.startUp)
        Q_EMIT startOffUnconfirmed(slot, failureText(slot), why);
    else
        Q_EMIT doorAlarm(slot, failureText(slot), why);
}

namespace {

void runWaited(const RelayPulse::Wait &wait, const std::function<void()> &request)
{
    // A given wait runs the blocking request in its own way; without one, the request runs
    // directly.
    if (wait)
        wait(request);
    else
        request();
}

} // namespace

RelayPulse::OpenResult RelayPulse::open(int slot, const RelaySettings &settings, const Wait &wait)
{
    OpenResult r;
    // m_opening covers the time the switch-on is waited for, so a second open() called meanwhile
    // is refused.
    if (running() || m_opening) {
        r.outcome = OpenOutcome::Busy;
        return r;
    }
    const std::optional<QByteArray> address = relayBoxAddress(settings, slot, &r.error);
    if (!address) {
        r.outcome = OpenOutcome::BadAddress;
        r.InputMtxt = failureText(slot);
        return r;
    }
    const QByteArray offUrl = relaySwitchUrl(*address, false);
    const QByteArray onUrl = relaySwitchUrl(*address, true);
    platform::HttpResult reply;
    m_opening = true;
    runWaited(wait, [&reply, &onUrl] {
        reply = platform::httpGet(onUrl, platform::RelayTimeoutMs, platform::RelayReplyMaxBytes);
    });
    m_opening = false;
    r.status1 = platform::fromCp1252(reply.body);
    // Opened needs a good reply with a non-empty body; status1 keeps the body either way.
    if (!reply.good() || reply.body.isEmpty()) {
        r.outcome = OpenOutcome::Failed;
        r.InputMtxt = failureText(slot);
        r.error = !reply.ok ? reply.error
                  : reply.body.isEmpty()
                      ? u"Leere Antwort der Relaisbox"_s
                      : u"Relaisbox antwortet HTTP "_s + QString::number(reply.status);
        // A door must not stay open because its answer got lost.
        if (mayHaveReachedBox(reply)) {
            r.offSent = true;
            switchOff(slot, offUrl, false);
        }
        return r;
    }
    r.outcome = OpenOutcome::Opened;
    // A switch-off of this box that is still unconfirmed is held back, so its retries cannot close
    // the door during the new pulse. clockTimeUp or finish releases it.
    if (PendingOff &off = m_off[std::size_t(slot)]; !off.url.isEmpty()) {
        off.suspended = true;
        off.retry->stop();
    }
    m_slot = slot;
    m_offUrl = offUrl;
    m_pulseMs = pulseLengthMs(settings.pulseSeconds);
    m_paused = false;
    armClock(m_pulseMs);
    return r;
}

void RelayPulse::armClock(int ms)
{
    // A new generation makes any clock armed earlier void. The deadline is fixed here, so time
    // spent queued for the clock thread counts toward the pulse. E.g. resuming with 1200 ms left
    // ends the pulse 1200 ms after the resume.
    const quint64 generation = ++m_generation;
    m_deadline = QDeadlineTimer(ms, Qt::PreciseTimer);
    const QDeadlineTimer deadline = m_deadline;
    const QByteArray url = m_offUrl;
    const int slot = m_slot;
    QMetaObject::invokeMethod(
        m_clock,
        [this, generation, deadline, url, slot] {
            // The remaining time is held at 0 when the deadline passed while the call was queued.
            const int left = int(std::max<qint64>(0, deadline.remainingTime()));
            QTimer::singleShot(left, Qt::PreciseTimer, m_clock, [this, generation, url, slot] {
                if (m_generation.load() != generation)
                    return; // finished, paused or superseded meanwhile
                QMetaObject::invokeMethod(
                    this, [this, generation, slot, url] { clockTimeUp(generation, slot, url); },
                    Qt::QueuedConnection);
                // Sent from here, not waited for here: a box that hangs must not hold the end
                // of the next pulse.
                platform::httpGetInBackground(
                    url, RelayOffTimeoutMs, platform::RelayReplyMaxBytes, m_clock,
                    [this, generation, slot, url](const platform::HttpResult &reply) {
                        // The reply goes back to this object's thread, where clockSwitchedOff
                        // matches it to its pulse end by generation.
                        QMetaObject::invokeMethod(
                            this,
                            [this, generation, slot, url, reply] {
                                clockSwitchedOff(generation, slot, url, reply);
                            },
                            Qt::QueuedConnection);
                    });
            });
        },
        Qt::QueuedConnection);
}

void RelayPulse::clockTimeUp(quint64 generation, int slot, const QByteArray &url)
{
    if (m_generation.load() != generation)
        return; // finished or paused meanwhile: that switch-off counts
    // The pulse becomes idle here, while m_clockEnds keeps the old generation for matching the
    // reply still on its way.
    ++m_generation;
    m_slot = -1;
    m_offUrl.clear();
    m_paused = false;
    PendingOff &off = m_off[std::size_t(slot)];
    // Usually the answer on its way is handled as any switch-off's, retries and alarm included;
    // while an earlier switch-off of this box is still unanswered, that one carries on.
    const bool owned = !off.inFlight;
    // Owned means the clock's request becomes this slot's in-flight switch-off, marked as a pulse
    // end. Not owned leaves the earlier request in charge, and clockSwitchedOff reports this one
    // itself.
    m_clockEnds.insert(generation, owned);
    // The pulse is over either way: a failure of the switch-off on its way is tried again.
    off.suspended = false;
    if (owned) {
        takeOverStartUp(slot);
        off.retry->stop();
        off.url = url;
        off.inFlight = true;
        off.again = false;
        off.pulseEnd = true;
    }
    Q_EMIT pulseTimeUp(slot);
}

void RelayPulse::clockSwitchedOff(quint64 generation, int slot, const QByteArray &url,
                                  const platform::HttpResult &reply)
{
    const auto end = m_clockEnds.constFind(generation);
    // No record means this clock's time-up was never handled (the pulse was finished or paused
    // first), so its answer is ignored.
    if (end == m_clockEnds.constEnd())
        return;
    const bool owned = *end;
    m_clockEnds.erase(end);
    if (owned) {
        offAnswered(slot, reply);
        return;
    }
    // Here the earlier switch-off keeps its own retries. This answer only reports the pulse end
    // and, on failure, queues one more switch-off.
    Q_EMIT pulseEnded(slot, platform::fromCp1252(reply.body), reply.good());
    if (!reply.good())
        switchOff(slot, url, false);
}

RelayPulse::OffResult RelayPulse::closeNow(int slot, const RelaySettings &settings,
                                           const Wait &wait)
{
    OffResult r;
    QByteArray url;
    // A pulse running on this slot uses its own switch-off URL; otherwise the URL is built from
    // the settings, and a bad address returns with sent still false.
    if (running() && slot == m_slot) {
        url = m_offUrl;
    } else {
        const std::optional<QByteArray> address = relayBoxAddress(settings, slot, &r.error);
        if (!address)
            return r;
        url = relaySwitchUrl(*address, false);
    }
    r.sent = true;
    runWaited(wait, [&r, &url] {
        r.reply = platform::httpGet(url, platform::RelayTimeoutMs, platform::RelayReplyMaxBytes);
    });
    r.status1 = platform::fromCp1252(r.reply.body);
    if (!r.reply.ok)
        r.error = r.reply.error;
    // A failed answer leaves a background switch-off retrying until the box confirms.
    if (!r.reply.good())
        switchOff(slot, url, false); // the door must not stay open: again until confirmed
    return r;
}

bool RelayPulse::switchOffInBackground(int slot, const RelaySettings &settings)
{
    if (slot < 0 || slot >= RelaySlotCount)
        return false;
    QString error;
    const std::optional<QByteArray> address = relayBoxAddress(settings, slot, &error);
    if (!address)
        return false;
    switchOff(slot, relaySwitchUrl(*address, false), false);
    // The start-up mark is set after switchOff, since switchOff's takeOverStartUp would clear it.
    // Only the answer, which comes later, reads it.
    m_off[std::size_t(slot)].startUp = true;
    return true;
}

void RelayPulse::finish()
{
    if (!running())
        return;
    const int slot = m_slot;
    const QByteArray url = m_offUrl;
    // Idle before the request, as the next opening may come right after it.
    ++m_generation;
    m_slot = -1;
    m_offUrl.clear();
    m_paused = false;
    // The pulse end is reported with the switch-off's answer, and pulseTimeUp is emitted just as
    // when the clock ends the pulse.
    switchOff(slot, url, true);
    Q_EMIT pulseTimeUp(slot);
}

void RelayPulse::pause()
{
    if (!running() || m_paused)
        return;
    // The time left is saved and the armed clock voided. The slot stays, so open() is refused
    // while paused.
    m_remainingMs = int(std::max<qint64>(0, m_deadline.remainingTime()));
    ++m_generation;
    m_paused = true;
}

void RelayPulse::resume()
{
    if (!m_paused || !running())
        return;
    m_paused = false;
    // The clock is armed anew with the time saved by pause().
    armClock(m_remainingMs);
}

} // namespace devices
