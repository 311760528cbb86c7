/*
 * Turns what the relay boxes of entrances 1 to 5 report into what the window shows and does.
 * parseInputReply reads the semicolon fields, and decideEntranceInputs combines one reply with the
 * settings and the state the window holds into an EntranceInputs. Replies reach it in three ways:
 * pollEntrance asks one box and waits; pollEntranceInputs asks every monitored box at once and
 * decides in entrance order; EntrancePoller sends background requests and hands the raw replies
 * out through polled. planEntranceReader stands apart and picks the scanner and displays to ready
 * after a bell.
 */
#include "devices/InputMonitor.h"

#include "coding/LeadingNumber.h"
#include "devices/AlertSound.h"
#include "platform/BackgroundHttp.h"

#include <future>
#include <vector>

using namespace Qt::StringLiterals;

namespace devices {

QByteArray inputPollUrl(const QByteArray &address)
{
    return address + "/allout?PW=&"_ba;
}

InputReply parseInputReply(const QByteArray &body)
{
    // A body such as "x;1;x;0" splits into four fields. Any field the body lacks counts as "0", so
    // a short reply reads as no bell, no tampering and a closed door.
    const QList<QByteArray> fields = body.split(';');
    const QByteArray field1 = fields.size() > 1 ? fields.at(1).trimmed() : "0"_ba;
    const QByteArray field3 = fields.size() > 3 ? fields.at(3) : "0"_ba;
    InputReply reply;
    // Bell and tampering read the same field, so at most one of them is set.
    reply.bell = field1 == "1";
    reply.tamper = field1 == "2";
    // Only a field 3 whose leading number is exactly 1 opens the door, e.g. "1"; a field 3 of "2"
    // leaves it closed.
    reply.doorOpen = coding::leadingNumber(field3) == 1.0;
    return reply;
}

bool isMonitored(const InputMonitorSettings &settings, int entrance)
{
    // Slot 0 and any slot above 5 are never polled, whatever the settings hold.
    if (entrance < FirstMonitoredEntrance || entrance > LastMonitoredEntrance)
        return false;
    // A ticked entrance also needs an octet whose leading number is above 0; otherwise it is
    // skipped.
    return settings.monitored[entrance] &&
           coding::leadingNumber(settings.relay.slotOctet[entrance]) > 0;
}

EntranceInputs decideEntranceInputs(int entrance, const InputMonitorSettings &settings,
                                    const InputMonitorState &state,
                                    const platform::HttpResult &reply)
{
    EntranceInputs out;
    out.entrance = entrance;
    const QString number = QString::number(entrance);
    // The error text is chosen in order: the transport's own text ("Keine Antwort" when it has
    // none), then the HTTP status, then an empty body.
    out.answered = reply.good() && !reply.body.isEmpty();
    if (!out.answered) {
        if (!reply.ok)
            out.error = reply.error.isEmpty() ? u"Keine Antwort"_s : reply.error;
        else if (!reply.good())
            out.error = u"HTTP "_s + QString::number(reply.status);
        else
            out.error = u"Leere Antwort"_s;
        out.GIcaption = u"Fehler"_s;
        // A silent box gets the "0;0" reply, so neither bell nor tampering fires, and doorKnown
        // stays false so the door picture is left alone.
        out.reply = parseInputReply("0;0"_ba);
    } else {
        // "OK-war Fehler" is set only on the first answer after a "Fehler". Later answers leave
        // GIcaption empty, so the caption stays as it is.
        if (state.GIcaptions[entrance] == u"Fehler")
            out.GIcaption = u"OK-war Fehler"_s;
        out.reply = parseInputReply(reply.body);
        out.doorKnown = true;
        out.doorOpen = out.reply.doorOpen;
    }

    if (out.reply.bell) {
        out.switchCamera = true;
        out.restartIdleClear = true;
        // Ring marks hold entrances 1 to 5 at positions 0 to 4. With K2 set, a first ring only
        // sets the mark and stays silent; a ring while the mark is "1" sounds and calls the pager.
        // Without K2, every ring does.
        const bool secondRing = coding::leadingNumber(state.playS[entrance - 1]) == 1.0;
        if (settings.bellFromSecondRing && !secondRing) {
            out.setRingMark = true;
        } else {
            out.alert = 1;
            out.callPager = settings.pagerActive;
        }
        out.meldung = u"Es hat geklingelt ! Einlass "_s + number;
        out.InputMtxt = u"Klingel an Einlass "_s + number;
        // Only entrances 1 to 4 have an open-on-bell setting, and the bound check keeps entrance -
        // 1 inside openOnBell, so entrance 5 never opens on a bell.
        out.openDoor = entrance <= OpenOnBellCount && settings.openOnBell[entrance - 1];
        out.activateReader = true;
    } else if (out.reply.tamper) {
        out.meldung = u"MANIPULATION  an Einlass "_s + number;
        out.showTamperPanel = true;
        out.Mani1Place = u"an Einlass "_s + number;
        out.InputMtxt = u"MANIPULATION"_s;
        out.restartIdleClear = true;
        out.switchCamera = true;
        if (!settings.noTamperSound)
            out.alert = 2;
    }
    // A sound file is looked up only when an alert is set, so a silent first ring leaves soundFile
    // empty.
    if (out.alert != 0)
        out.soundFile = alertSoundFile(out.alert, settings.bellSound);
    return out;
}

namespace {

platform::HttpResult fetch(int entrance, const InputMonitorSettings &settings)
{
    QString error;
    const std::optional<QByteArray> address = relayBoxAddress(settings.relay, entrance, &error);
    // An address the settings cannot give becomes a result with failure InvalidUrl and the address
    // error as its text, which decideEntranceInputs treats as a box that did not answer.
    if (!address) {
        platform::HttpResult refused;
        refused.error = error;
        refused.failure = platform::HttpFailure::InvalidUrl;
        return refused;
    }
    return platform::httpGet(inputPollUrl(*address), platform::InputPollTimeoutMs,
                             platform::RelayReplyMaxBytes);
}

} // namespace

EntranceInputs pollEntrance(int entrance, const InputMonitorSettings &settings,
                            const InputMonitorState &state)
{
    return decideEntranceInputs(entrance, settings, state, fetch(entrance, settings));
}

QList<EntranceInputs> pollEntranceInputs(const InputMonitorSettings &settings,
                                         const InputMonitorState &state)
{
    std::vector<std::pair<int, std::future<platform::HttpResult>>> pending;
    for (int i = FirstMonitoredEntrance; i <= LastMonitoredEntrance; ++i) {
        // std::launch::async starts each request on its own thread at once, with the settings
        // copied into the task, so all boxes are asked together.
        if (isMonitored(settings, i))
            pending.emplace_back(i, std::async(std::launch::async, fetch, i, settings));
    }
    QList<EntranceInputs> results;
    // get() waits for each reply in turn, so results come in entrance order and the pass lasts
    // about as long as the slowest box.
    for (auto &[entrance, reply] : pending)
        results.append(decideEntranceInputs(entrance, settings, state, reply.get()));
    return results;
}

EntrancePoller::EntrancePoller(QObject *parent) : QObject(parent) {}

void EntrancePoller::poll(const InputMonitorSettings &settings)
{
    for (int e = FirstMonitoredEntrance; e <= LastMonitoredEntrance; ++e) {
        const auto i = std::size_t(e);
        QString error;
        const std::optional<QByteArray> address =
            isMonitored(settings, e) ? relayBoxAddress(settings.relay, e, &error) : std::nullopt;
        // Clearing the URL makes any reply still in flight for this entrance fail the check in the
        // callback and be dropped.
        if (!isMonitored(settings, e)) {
            m_url[i].clear();
            continue;
        }
        if (!address) {
            // No address to ask: the entrance counts as not answering, as before.
            m_url[i].clear();
            platform::HttpResult refused;
            refused.error = error;
            refused.failure = platform::HttpFailure::InvalidUrl;
            Q_EMIT polled(e, refused);
            continue;
        }
        const QByteArray url = inputPollUrl(*address);
        // The URL is updated even while a request is in flight. A reply for an older address is
        // then dropped, and the new address is asked on the first pass after that reply clears the
        // flag.
        m_url[i] = url;
        if (m_inFlight[i])
            continue;
        m_inFlight[i] = true;
        platform::httpGetInBackground(url, platform::InputPollTimeoutMs,
                                      platform::RelayReplyMaxBytes, this,
                                      [this, e, url](const platform::HttpResult &reply) {
                                          const auto k = std::size_t(e);
                                          // The flag is cleared before the URL check, so the
                                          // entrance is asked again on the next pass even when
                                          // this reply is dropped.
                                          m_inFlight[k] = false;
                                          if (m_url[k] != url)
                                              return; // settings changed meanwhile
                                          Q_EMIT polled(e, reply);
                                      });
    }
}

bool EntrancePoller::inFlight(int entrance) const
{
    // An entrance outside the slot range reports false and is never used as an index.
    return entrance >= 0 && entrance < RelaySlotCount && m_inFlight[std::size_t(entrance)];
}

EntranceReaderPlan planEntranceReader(int entrance, int fpsnIndex, const QString &fpsnText,
                                      const QStringList &BIOMINI,
                                      const std::array<int, EntranceDisplayCount> &lcdIndex)
{
    EntranceReaderPlan plan;
    // An index below 1 means no scanner was chosen for the entrance, so the plan keeps
    // Outcome::NoScanner.
    if (fpsnIndex < 1)
        return plan;
    // The scanner is found by exact text in BIOMINI, and the first match wins.
    plan.scannerIndex = int(BIOMINI.indexOf(fpsnText));
    if (plan.scannerIndex < 0) {
        plan.outcome = EntranceReaderPlan::Outcome::NotFound;
        plan.meldung = u"Scanner nicht gefunden"_s;
        return plan;
    }
    plan.outcome = EntranceReaderPlan::Outcome::Found;
    plan.Inputhelper = u"G"_s + QString::number(entrance);
    // Displays are numbered 1 to 5 from lcdIndex positions 0 to 4, e.g. lcdIndex {0,2,0,1,0} gives
    // displays 2 and 4.
    for (int d = 1; d <= EntranceDisplayCount; ++d) {
        if (lcdIndex[d - 1] >= 1)
            plan.displays.append(d);
    }
    return plan;
}

} // namespace devices
