// The admission check of the check screen and the doors it opens.
#include "app/cMain.h"
#include "app/StationNotices.h"

#include "admission/AdmissionCheck.h"
#include "admission/AdmissionLog.h"
#include "admission/GastNeu.h"
#include "admission/LogOutbox.h"
#include "platform/BackgroundHttp.h"
#include "app/SettingsPage.h"
#include "app/HeldWait.h"
#include "app/TouchFrontEnd.h"
#include "app/VerdictBackdrop.h"
#include "app/start.h"
#include "devices/AlertSound.h"
#include "devices/EntranceDevices.h"
#include "devices/HttpNetworkCamera.h"
#include "devices/RelayBox.h"
#include "devices/Snapshot_Anzeige.h"
#include "exclusion/ExclusionQuery.h"
#include "exclusion/OASISWeb.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/ProgramStarter.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"
#include "register/GuestRecordStore.h"
#include "register/GuestRegister.h"

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The result line of a check refused because its look-up could not read every guest file (a
// manual check, or the hit of an incomplete search): %1 names the files.
const QString IncompleteCheckMessage = QStringLiteral("Prüfung nicht möglich – %1");

} // namespace

coding::RecordFields cMain::currentRecord() const
{
    coding::RecordFields record;
    for (int i = 0; i < 16; ++i)
        record[i] = datarecord[i]->text();
    return record;
}

std::array<int, 5> cMain::displayPortChoices() const
{
    return m_settings.displayPorts;
}

void cMain::ShowDisplayImage(int picture, int display)
{
    m_start->TComm[0]->setText(u"-1"_s);
    if (display < 1 || display > 5)
        return;
    const int port = m_settings.displayPorts[std::size_t(display - 1)];
    if (port > 0)
        devices::displayPorts().send(port, devices::displayImageFrames(picture));
}

void cMain::showOnEveryDisplay(int picture)
{
    for (int n = 1; n <= 5; ++n)
        if (m_settings.displayPorts[std::size_t(n - 1)] > 0)
            ShowDisplayImage(picture, n);
}

void cMain::TakeAdmissionSnapshot(const QDateTime &moment)
{
    // The moment of the admission names the picture; the camera's answer comes in the
    // background and is filed when it arrives.
    if (!m_camera->connected())
        return;
    platform::httpGetInBackground(
        m_camera->snapshotUrl(), m_camera->timeoutMs(), platform::CameraImageMaxBytes, this,
        [this, moment](const platform::HttpResult &reply) {
            // Bytes that do not decode are a failed snapshot, never a stored picture.
            const devices::CameraPicture picture =
                reply.good() ? devices::readCameraPicture(reply.body) : devices::CameraPicture();
            if (!reply.good() || !picture.ok()) {
                const QString why = !reply.ok       ? u"antwortet nicht: "_s + reply.error
                                    : !reply.good() ? u"antwortet mit Status %1"_s.arg(reply.status)
                                                    : u"liefert "_s + picture.fault;
                cameraStalled(u"Kamera "_s + why + u" beim Snapshot des Einlasses"_s);
                return;
            }
            cameraAnswers();
            showAdmissionSnapshot(devices::storeAdmissionSnapshot(picture, moment));
        });
}

void cMain::showAdmissionSnapshot(const devices::SnapshotResult &shot)
{
    // One notice for every snapshot lost, in place of one per file name; the next picture
    // stored takes it away.
    const QString notice = u"camera.snapshot"_s;
    if (!shot.path.isEmpty())
        clearNotice(fileNoticeKey(platform::hostPath(shot.path)));
    if (!shot.ok) {
        setNotice(notice, u"Snapshot des Einlasses nicht gespeichert: "_s + shot.error, true);
        return;
    }
    clearNotice(notice);
    std::array<QString, 5> paths;
    for (int n = 0; n < 5; ++n)
        paths[n] = lp[n]->text();
    devices::shiftSnapshotStrip(paths, shot.path);
    for (int n = 4; n > 0; --n)
        Pic[n]->setPixmap(Pic[n - 1]->pixmap());
    for (int n = 0; n < 5; ++n)
        lp[n]->setText(paths[n]);
    const QPixmap picture = QPixmap::fromImage(shot.picture);
    lastpic->setText(shot.path);
    Picture1->setPixmap(picture);
    Pic[0]->setPixmap(picture);
}

void cMain::Pic_Click(int index)
{
    if (index < 0 || index > 4)
        return;
    if (!m_snapshotWindow)
        m_snapshotWindow = new devices::Snapshot_Anzeige(this);
    const QString file = lp[index]->text();
    m_snapshotWindow->showSnapshot(file.isEmpty() ? QString() : platform::hostPath(file), file);
}

#ifdef Q_OS_WIN
void cMain::Command5_Click()
{
    const QString address =
        QString::fromLatin1(platform::serverDataAddress()) + u"/tarvelo/Optivane_ActiveX.exe"_s;
    if (!platform::programStarter().start(u"C:\\Program Files\\Internet Explorer\\iexplore.exe"_s,
                                          {address}))
        platform::messageBoxes().information(QString(),
                                             u"Bitte Komponente von "_s + address +
                                                 u" installieren und Programm neu starten."_s);
}
#endif

void cMain::CheckIt_Click()
{
    // What the look-up behind a manual check missed belongs to this check only, as do the
    // fields typed for it.
    const QString incomplete = std::exchange(m_manualCheckIncomplete, QString());
    const std::optional<coding::RecordFields> typed = std::exchange(m_typedForCheck, std::nullopt);
    // No verdict: the guest stays as the staff typed him, every field, for the next try.
    const auto keepTyped = [this, &typed] {
        if (!typed)
            return;
        RecordFillActive = 1;
        for (int i = coding::RecordField::Surname; i <= coding::RecordField::HouseNumber; ++i) {
            if (datarecord[i]->text().isEmpty())
                datarecord[i]->setText((*typed)[i]);
        }
        RecordFillActive = 0;
    };
    const auto refuse = [this, &keepTyped](const QString &warning) {
        refuseIncompleteCheck(warning);
        keepTyped();
    };
    // A check waiting for the exclusion query must not be overtaken by a second one.
    admission::CheckGate::Pass pass(m_checkGate);
    if (!pass.entered())
        return;
    // What was held back while the query waited follows once the gate is free.
    const auto held =
        qScopeGuard([this] { QTimer::singleShot(0, this, &cMain::runHeldAfterCheck); });
    if (m_signedOff) {
        enterSignedOffState();
        return;
    }
    if (!incomplete.isEmpty()) {
        refuse(incomplete);
        return;
    }
    // The hit of a search that could not look everywhere: another record of the guest, barred,
    // may stand in a file it missed. A house ban the hit carries refuses whatever that file holds.
    QLineEdit *const flags = datarecord[coding::RecordField::RecordFlags];
    if (const QString key = std::exchange(m_incompleteHitKey, QString());
        !key.isEmpty() && (admission::houseBan(flags->text()) == 0 ||
                           !admission::recordFlagsProblem(flags->text()).isEmpty())) {
        QString missing;
        m_store->setBranch(flic->text());
        const QString stored = storedGuestFlags(key, true, &missing);
        if (!missing.isEmpty()) {
            refuse(missing);
            return;
        }
        if (admission::houseBan(stored) > 0) {
            RecordFillActive = 1;
            flags->setText(stored);
            RecordFillActive = 0;
        }
    }
    // Flags that cannot be read may have lost the ban, and would put garbage into the log line.
    if (const QString damaged = admission::recordFlagsProblem(flags->text()); !damaged.isEmpty()) {
        refuse(damaged);
        return;
    }

    GastNew->hide();
    admission::CheckInput in;
    in.record = currentRecord();
    in.settings = m_settings.check;
    in.last = last;
    in.lastp = lastp;
    in.labelRestart = LabelRestart;
    in.inputStation = Inputhelper;
    in.message = meldung->text();
    for (QPushButton *open : PicAuf)
        in.doorOpen = in.doorOpen || open->isVisibleTo(this); // also while the window is hidden
    in.now = platform::clock().now();

    const admission::CheckStart begin = admission::decideBeforeQuery(in);
    LabelRestart = begin.labelRestart;
    lastp = begin.lastp;
    Timer1->stop();
    T1helper = 0;
    if (begin.last)
        last = *begin.last;
    if (begin.stop == admission::Step::DoorOpen) {
        // The check waits for the door; the screen stays as it was and says so.
        const int door = std::max(openDoorShown(), 0);
        meldung->setText(
            u"Tür/Gate %1 ist offen. Die Prüfung startet, wenn sie geschlossen ist."_s.arg(door));
        if (TouchFrontEnd *t = touch())
            t->showMeldung(meldung->text());
        GastNew->show();
        Timer1->start();
        m_checkAfterDoor = CheckAfterDoor{in.record, typed};
        return;
    }
    const auto showResult = [this](const QString &text) {
        meldung->setText(text);
        markResultLine(false);
    };

    // The touch terminal, when it is on screen, sees what the guest has to see.
    TouchFrontEnd *const t = touch();
    auto backToSearch = [this, t] {
        CheckIt->hide();
        T1helper = 0;
        Timer1->start();
        suchfeld->show();
        suchen->show();
        if (t)
            t->setSearchVisible(true);
        if (m_settings.check.fingerprintOn)
            FPIdent->show();
        // The next guest is searched for; no button keeps the focus for a stray Enter.
        suchfeld->setFocus(Qt::OtherFocusReason);
    };
    // A verdict picture gives way to the idle pictures after the idle cycle's wait; the
    // picture of a running query stays until the verdict replaces it.
    auto showPictures = [this](const QList<admission::DisplayImage> &images,
                               bool idleAfterwards = true) {
        for (const admission::DisplayImage &image : images)
            ShowDisplayImage(image.picture, image.display);
        if (!images.isEmpty() && idleAfterwards)
            m_start->TComm[0]->setText(u"0"_s);
    };

    CheckIt->hide();
    suchfeld->hide();
    suchen->hide();
    if (t) {
        t->setSearchVisible(false);
        t->setCheckVisible(false);
    }
    if (begin.stop == admission::Step::MinimumAge ||
        begin.stop == admission::Step::RepeatedAdmission) {
        showResult(begin.message);
        if (t)
            t->showMeldung(meldung->text());
        if (begin.background)
            app::showVerdictColour(backg, *begin.background);
        // A refusal shows its own picture only, never the admitting one beside it.
        if (begin.background == admission::ColourRefused) {
            PicOK->hide();
            PicNo->show();
        }
        showPictures(begin.displayImages);
        backToSearch();
        repaint();
        return;
    }

    showResult(begin.message);
    if (t)
        t->showMeldung(meldung->text());
    repaint();
    PicNo->show();
    PicOK->show();
    TextNO->hide();
    TextOK->hide();
    if (t)
        t->hideVerdict();
    exclusion::ExclusionQueryResult = exclusion::QueryResult::Running;
    bool queryWindowClosed = false;
    // The head office wants the register asked, but this station cannot: never a green verdict.
    // The settings' notice says why.
    if (!begin.queryNotPossible.isEmpty())
        exclusion::ExclusionQueryResult = exclusion::QueryResult::NotPossible;
    if (begin.queryExclusionRegister) {
        showPictures(begin.displayImages, false);
        // Shows the query window and waits, yielding to the event loop, for its answer; the
        // guest is the one this check started with.
        // Enter does nothing here, nor in the new-guest window whose check this is.
        const app::EnterHold hold({this, m_gastNeu});
        exclusion::queryExclusionRegister({in.record[coding::RecordField::Surname],
                                           in.record[coding::RecordField::FirstNames],
                                           in.record[coding::RecordField::BirthDate]});
        // "Login Fehler" stands for every failed query: the second message line names the cause.
        const bool failed = exclusion::ExclusionQueryResult == exclusion::QueryResult::NotPossible;
        queryWindowClosed = failed && OASISWeb::instance()->machine().closedByStaff();
        QString cause = failed ? OASISWeb::instance()->machine().notPossibleCause() : QString();
        if (failed && cause.isEmpty())
            cause = u"Abfrage abgebrochen"_s;
        setNotice(ExclusionQueryNotice, failed ? u"Sperrregister: "_s + cause : QString());
    }

    // The query may have waited for the register; the verdict, its log line and its snapshot
    // carry the one moment the verdict was reached.
    const QDateTime decided = platform::clock().now();
    const admission::Verdict verdict = admission::decideAfterQuery(
        in, exclusion::ExclusionQueryResult, decided, queryWindowClosed);
    exclusion::ExclusionQueryResult = verdict.exclusionQueryResult;
    // The log is a legal record: its line is in a file before the verdict shows or a door opens.
    if (verdict.log && !logVerdict(in.record, *verdict.log, decided)) {
        keepTyped();
        return;
    }
    if (verdict.textNo)
        TextNO->setText(*verdict.textNo);
    if (verdict.textNo && t)
        t->setTextNO(*verdict.textNo);
    showResult(verdict.message);
    // A verdict on copies older than the server's data comes from them, as offline, and says so
    // beside it, in red; the reload goes on trying in the background.
    if (const QString stale = guestregister::staleResultWarning(
            guestregister::joinedStale(m_register->table0Stale(), m_checkStale), decided);
        !stale.isEmpty()) {
        meldung->setText(verdict.message.isEmpty() ? stale : verdict.message + u" – "_s + stale);
        markResultLine(true);
    }
    if (verdict.background) {
        app::showVerdictColour(backg, *verdict.background);
        repaint();
    }
    PicOK->setVisible(verdict.showPicOk);
    PicNo->setVisible(verdict.showPicNo);
    TextOK->setVisible(verdict.showTextOk);
    TextNO->setVisible(verdict.showTextNo);
    // The guest at the entrance sees the pictures the staff see, also when the query could not
    // be made (both pictures, no text).
    if (t)
        t->showVerdictParts(verdict.showPicOk, verdict.showPicNo, verdict.showTextOk,
                            verdict.showTextNo);
    if (t)
        t->showMeldung(meldung->text());
    if (verdict.doorToOpen > 0)
        PicZu_Click(verdict.doorToOpen);
    showPictures(verdict.displayImages);
    if (verdict.last)
        last = *verdict.last;
    if (verdict.clearAlias)
        datarecord[coding::RecordField::Alias]->clear();
    if (verdict.lastFiveEntry) {
        QStringList entries;
        for (int i = 0; i < lastfive->count(); ++i)
            entries.append(lastfive->item(i)->text());
        admission::appendLastFive(entries, *verdict.lastFiveEntry);
        lastfive->clear();
        lastfive->addItems(entries);
        if (m_settings.check.keepLastFive)
            lastfive->show();
    }
    if (verdict.takeSnapshot)
        TakeAdmissionSnapshot(decided);

    backToSearch();
    if (!m_start->state.OfflineMode)
        CheckForNewDataInBackground();
    // What the last search said belongs to it; the station's lasting notices stay.
    clearNotice(u"search"_s);
    if (t)
        t->showMeldung(meldung->text());
}

bool cMain::logVerdict(const coding::RecordFields &record, bool admitted, const QDateTime &decided)
{
    const admission::AdmissionLogResult logged = admission::WriteAdmissionLog(
        record, admitted, {flic->text(), m_start->state.tarveloverz, m_start->state.OfflineMode},
        decided, m_logOutbox);
    if (logged.written || logged.keptLocally)
        loglist.append(logged.line);
    // A line that waits for room is counted by the outbox's notice until it is written.
    setNotice(u"log.write"_s,
              logged.written || logged.keptLocally
                  ? QString()
                  : u"Protokoll konnte nicht geschrieben werden: "_s + logged.writeError +
                        (logged.reserveError.isEmpty() ? QString() : u"; "_s + logged.reserveError),
              true);
    setNotice(u"log.send"_s,
              logged.offline || logged.queued || logged.sendError.isEmpty()
                  ? QString()
                  : u"Protokoll konnte nicht an den Server gesendet werden: "_s + logged.sendError);
    // No verdict without its record: neither shown nor a door opened.
    if (!logged.recorded())
        refuseIncompleteCheck(logged.unrecordedReason());
    return logged.recorded();
}

void cMain::refuseIncompleteCheck(const QString &warning)
{
    // No verdict, no door, no log line: the staff try again once the files are back. Nothing of
    // an earlier guest's verdict stays beside this guest.
    TouchFrontEnd *const t = touch();
    app::showVerdictColour(backg, 0xFFFFFF);
    TextOK->hide();
    TextNO->hide();
    PicOK->show();
    PicNo->show();
    meldung->setText(IncompleteCheckMessage.arg(warning));
    markResultLine(true);
    CheckIt->hide();
    GastNew->show();
    suchfeld->show();
    suchen->show();
    if (m_settings.check.fingerprintOn)
        FPIdent->show();
    if (t) {
        t->hideVerdict();
        t->setCheckVisible(false);
        t->setSearchVisible(true);
        t->showMeldung(meldung->text());
    }
    // The guest typed in stays on screen until the idle clear.
    T1helper = 0;
    Timer1->start();
    suchfeld->setFocus(Qt::OtherFocusReason);
    repaint();
    // The own group's files come back with the reload a newer stamp starts.
    if (!m_start->state.OfflineMode)
        CheckForNewDataInBackground();
}

void cMain::CheckForNewDataInBackground(bool tick)
{
    // The answers of the last question are still on their way, a reload brings the files
    // already, or there is no branch.
    if (m_stampCheckRunning || m_reloadThread || m_signedOff)
        return;
    // A check right after the minute's question goes by its answer: one question, not two.
    constexpr qint64 TickAnswersChecksMs = 1000;
    const QDateTime now = platform::clock().now();
    if (const qint64 since = m_lastStampTick.isValid() ? m_lastStampTick.msecsTo(now) : -1;
        !tick && since >= 0 && since < TickAnswersChecksMs)
        return;
    using Query = guestregister::GuestRegister::StampQuery;
    const QList<Query> queries = m_register->stampQueries();
    if (queries.isEmpty())
        return;
    m_stampCheckRunning = true;
    // A question after a check stands for the minute's: the next follows a minute after it.
    if (tick)
        m_lastStampTick = now;
    else if (TimerStamps && TimerStamps->isActive())
        TimerStamps->start();
    auto replies = std::make_shared<QList<platform::HttpResult>>(queries.size());
    auto left = std::make_shared<qsizetype>(queries.size());
    // The answers are taken once no check is under way: its verdict goes first, the files after.
    const auto decide = [this, queries, replies, now](const auto &self) -> void {
        if (m_signedOff)
            return;
        if (m_checkGate.busy()) {
            QTimer::singleShot(100, this, [self] { self(self); });
            return;
        }
        // The files changed meanwhile: the next question asks again.
        const QList<Query> current = m_register->stampQueries();
        if (current.size() != queries.size())
            return;
        for (qsizetype k = 0; k < current.size(); ++k) {
            if (current.at(k).url != queries.at(k).url)
                return;
        }
        // A newer file is fetched beside the work; the old table answers until then.
        guestregister::CheckResult check;
        const guestregister::FetchPlan plan = m_register->planFetch(queries, *replies, now, &check);
        if (!plan.isEmpty())
            ReloadGuestTableInBackground(plan);
        else if (check.stampsRead == queries.size() && !registerBusy())
            noteTable0Current();
        else if (check.stampsRead < queries.size())
            noteTable0Stale(check.errors.value(0, u"keine Antwort vom Server"_s));
    };
    for (qsizetype i = 0; i < queries.size(); ++i) {
        platform::httpGetInBackground(
            queries.at(i).url, platform::ServerTimeoutMs, platform::SettingsMaxBytes, this,
            [this, i, replies, left, decide](const platform::HttpResult &reply) {
                (*replies)[i] = reply;
                if (--*left > 0)
                    return;
                m_stampCheckRunning = false;
                decide(decide);
            });
    }
}

void cMain::onLogOutboxChanged(int count, const QString &)
{
    // While a line is simply on its way nothing is said; a failed try shows how many wait, and
    // a line that waits in memory only is said in red.
    const bool shown = m_notices->has(u"log.outbox"_s);
    setNotice(u"log.outbox"_s, m_logOutbox->notice(shown && count > 0),
              m_logOutbox->holdsLinesInMemory());
    clearOutboxFileNotice(*m_logOutbox);
}

void cMain::PicZu_Click(int index)
{
    if (index < 0 || index > 5)
        return;
    if (m_pulse->running() || m_pulse->opening())
        return;
    InputM->hide();
    InputMtxt->clear();
    InputMtxt->repaint();
    // The box may take up to its bound to answer: the screen says what it waits for first.
    const QString statusBefore = StatusEinlass->text();
    StatusEinlass->setText(u"Tür/Gate %1 wird geöffnet ..."_s.arg(index));
    // The window stays painted and answering while the box answers; the staff's input waits.
    const devices::RelayPulse::OpenResult opened =
        m_pulse->open(index, m_settings.relay, app::waitHeld);
    if (opened.outcome != devices::RelayPulse::OpenOutcome::Opened)
        StatusEinlass->setText(statusBefore);
    // A door that would not open stays a notice of that door, at the counter and on the touch
    // terminal, until an opening of it succeeds: the entrance line alone goes with the idle clear.
    const QString openNotice = u"door.open."_s + QString::number(index);
    switch (opened.outcome) {
    case devices::RelayPulse::OpenOutcome::Opened:
        StatusEinlass->setText(u"OFFEN"_s);
        PicZu[index]->hide();
        PicAuf[index]->show();
        if (index >= 1)
            playS[index - 1] = u"0"_s;
        clearNotice(openNotice);
        break;
    case devices::RelayPulse::OpenOutcome::Failed:
    case devices::RelayPulse::OpenOutcome::BadAddress: {
        const QString failed = opened.InputMtxt.isEmpty()
                                   ? u"Tür/Gate "_s + QString::number(index) + u" Fehler !"_s
                                   : opened.InputMtxt;
        InputMtxt->setText(failed);
        setNotice(openNotice,
                  opened.error.isEmpty()
                      ? failed + u" Öffnen fehlgeschlagen"_s
                      : failed + u" Öffnen fehlgeschlagen ("_s + opened.error + u")"_s,
                  true);
        break;
    }
    case devices::RelayPulse::OpenOutcome::Busy:
        break;
    }
    keepTypingFocus(false);
}

void cMain::PicAuf_Click(int index)
{
    m_pulse->closeNow(index, m_settings.relay, app::waitHeld);
}

void cMain::Ruf_Click(int index)
{
    // A pager that does not answer is looked for again at the next call; the staff see the
    // station's pager caption as it was.
    QString error;
    devices::pagerDevice().call(index, &error);
}

void cMain::onDoorAlarm(int slot, const QString &text)
{
    if (slot < 0 || slot > 5)
        return;
    // The pulse is over: the door keeps its closed picture, red on its button, and the next
    // check runs.
    m_doorAlarm[std::size_t(slot)] = text;
    InputMtxt->setText(text); // the entrance line is red already
    InputM->show();
    InputM->raise();
    setNotice(u"door."_s + QString::number(slot), text, true);
    // Each failed try sounds again, so nobody walks away from an open door.
    playSound(devices::alertSoundFile(2, setuppic->KSound->currentIndex()));
}

bool cMain::doorFault(int slot) const
{
    const QString n = QString::number(slot);
    return m_notices->has(u"door."_s + n) || m_notices->has(u"door.open."_s + n);
}

void cMain::showDoorFaults()
{
    // Called at every change of the notices (a download's progress among them): a button is
    // touched only when its state changed, as a new style sheet repolishes it.
    for (int i = 0; i < int(PicZu.size()); ++i) {
        const bool fault = doorFault(i);
        const QString text =
            fault ? u"Fehler !"_s : i == 0 ? u"Tür"_s : u"Tür "_s + QString::number(i);
        const QString style =
            fault ? u"background:#c0392b;color:white;font-weight:bold;"_s : QString();
        if (PicZu[i]->text() != text)
            PicZu[i]->setText(text);
        if (PicZu[i]->styleSheet() != style)
            PicZu[i]->setStyleSheet(style);
    }
}

void cMain::onDoorAlarmCleared(int slot)
{
    if (slot < 0 || slot > 5)
        return;
    const QString text = m_doorAlarm[std::size_t(slot)];
    m_doorAlarm[std::size_t(slot)].clear();
    // Another door may still be open: its warning takes the place.
    QString still;
    for (const QString &other : m_doorAlarm) {
        if (!other.isEmpty())
            still = other;
    }
    if (InputMtxt->text() == text) {
        InputMtxt->setText(still);
        // The red marker belonged to the fault: with no door left open it goes with the text.
        if (still.isEmpty())
            InputM->hide();
    }
    clearNotice(u"door."_s + QString::number(slot));
}

void cMain::onPulseEnded(int slot)
{
    if (slot < 0 || slot > 5)
        return;
    PicAuf[slot]->hide();
    PicZu[slot]->show();
    keepTypingFocus(false);
    StatusEinlass->setText(u"Status Einlass"_s);
    startCheckAfterDoor();
}
