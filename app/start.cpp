/*
 * Runs the start window from launch up to the main window. Form_Load takes the single-instance
 * lock, reads the command line and cl.ini, and lays out the full-screen window. When online, it
 * checks for an update and starts any offered download before signing in. A sign-in, remembered or
 * typed, leads to CheckNetworkStep, whose outcome runs later through Timer2, with the timer's
 * interval serving as the step code. The last step creates one cMain, hands it any update failure
 * and hides this window.
 */
#include "app/start.h"

#include "app/BackgroundWait.h"
#include "app/NetworkCheck.h"
#include "app/ProgramEnd.h"
#include "app/UpdateCheck.h"
#include "app/SettingsPage.h"
#include "app/cMain.h"
#include "devices/EntranceDevices.h"
#include "app/iniDateien.h"
#include "app/twips.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramStarter.h"
#include "platform/WinPath.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Set by the constructor and cleared only by the destructor of the window it points at; instance()
// returns it, or null when none exists.
start *g_start = nullptr;

// Step codes that Timer2 carries as its interval, so each is also its delay in milliseconds: the
// retry fires after 2.5 s, the main window after about the same.
constexpr int StepNetworkRetry = 2501;
constexpr int StepShowMain = 2502;
} // namespace

start::start(QWidget *parent) : QWidget(parent)
{
    g_start = this;
    setWindowTitle(u"TARVELO-Spielerschutz"_s);
    setObjectName(u"start"_s);

    banner = new QLabel(u"TARVELO-Spielerschutz"_s, this);
    banner->setObjectName(u"banner"_s);
    banner->setAlignment(Qt::AlignCenter);
    banner->setStyleSheet(u"background:#1d3557;color:white;font-size:28px;font-weight:bold;"_s);
    sideStrip = new QFrame(this);
    sideStrip->setStyleSheet(u"background:#457b9d;"_s);

    status = new QLabel(u"Prüfen ..."_s, this);
    status->setObjectName(u"status"_s);
    Label4 = new QLabel(this);
    Label4->hide();
    balk0 = new QLabel(this);
    balk0->setStyleSheet(u"background:#2a9d8f;"_s);
    balk0->hide();
    tarveloName = new QLabel(this);
    tarveloName->setObjectName(u"tarveloName"_s);
    tarveloName->hide();
    tarveloStatus = new QLabel(this);
    tarveloStatus->setObjectName(u"tarveloStatus"_s);
    tarveloStatus->hide();
    updateNotice = new QLabel(this);
    updateNotice->setObjectName(u"updateNotice"_s);
    updateNotice->setStyleSheet(u"color: rgb(192,0,0);"_s);
    updateNotice->setWordWrap(true);
    updateNotice->hide();
    macadressLabel = new QLabel(u"MAC-Adresse"_s, this);
    macadressLabel->setObjectName(u"macadress"_s);

    Picture1 = new QFrame(this);
    Picture1->setObjectName(u"Picture1"_s);
    Picture1->setFrameShape(QFrame::StyledPanel);
    auto *Text1Label = new QLabel(u"Kennwort"_s, Picture1);
    Text1Label->setObjectName(u"Text1Label"_s);
    Text1 = new QLineEdit(Picture1);
    Text1->setObjectName(u"Text1"_s);
    Text1Label->setBuddy(Text1);
    Text1Label->setGeometry(twips(240), twips(60), twips(3600), twips(300));
    Text1->setPlaceholderText(u"Anmeldung"_s);
    Check1 = new QCheckBox(u"Anmeldung merken"_s, Picture1);
    Check1->setObjectName(u"Check1"_s);
    Command1 = new QPushButton(u"                    Login"_s, Picture1);
    Command1->setObjectName(u"Command1"_s);
    Command1->hide();
    updown = new QPushButton(u"Download"_s, Picture1);
    updown->setObjectName(u"updown"_s);
    updown->hide();
    lookup = new QLabel(u"Updateprüfung läuft ...."_s, Picture1);
    lookup->setObjectName(u"lookup"_s);
    lookup->hide();
    vers = new QLabel(Picture1);
    vers->setObjectName(u"vers"_s);
    Text1->setGeometry(twips(240), twips(360), twips(3600), twips(400));
    Check1->setGeometry(twips(240), twips(840), twips(3600), twips(360));
    Command1->setGeometry(twips(240), twips(1280), twips(3600), twips(480));
    // Download and Login share one slot; the code shows one or the other.
    updown->setGeometry(twips(240), twips(1280), twips(3600), twips(480));
    lookup->setGeometry(twips(240), twips(1840), twips(3600), twips(360));
    vers->setGeometry(twips(240), twips(2240), twips(3600), twips(360));

    RX = new QPushButton(u"X"_s, this);
    RX->setObjectName(u"RX"_s);
    RX->setToolTip(u"Programm beenden"_s);

    Timer2 = new QTimer(this);
    // Interval 0 is Timer2's idle mark; armStep replaces it with a step code.
    Timer2->setInterval(0);
    TimerComm = new QTimer(this);
    TimerComm->setInterval(0);
    // Hidden label whose text is the counter TimerComm_Timer hands to m_displayIdle and stores
    // back on each tick; it starts at 0.
    TComm[0] = new QLabel(u"0"_s, this);
    TComm[0]->hide();

    connect(Command1, &QPushButton::clicked, this, &start::Command1_Click);
    // Enter in the password field signs in just as the Login button does.
    connect(Text1, &QLineEdit::returnPressed, this, &start::Command1_Click);
    connect(Check1, &QCheckBox::toggled, this, &start::Check1_Click);
    connect(updown, &QPushButton::clicked, this, &start::updown_Click);
    connect(RX, &QPushButton::clicked, this, &start::RX_Click);
    connect(Timer2, &QTimer::timeout, this, &start::Timer2_Timer);
    connect(TimerComm, &QTimer::timeout, this, &start::TimerComm_Timer);
}

start::~start()
{
    if (g_start == this)
        g_start = nullptr;
}

start *start::instance()
{
    return g_start;
}

void start::layoutFullScreen()
{
    // Without a primary screen the window is laid out for 1280 by 1024.
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->geometry()
                             : QRect(0, 0, 1280, 1024);
    setGeometry(0, 0, screen.width(), screen.height());
    banner->setGeometry(0, 0, width(), twips(1200));
    sideStrip->setGeometry(width() - twips(735), 0, twips(735), height());
    const int rxSize = twips(480);
    RX->setGeometry(width() - twips(300) - rxSize, twips(120), rxSize, rxSize);
    // Picture1 is 4200 twips wide and starts 2100 left of the middle, so it is centred
    // horizontally.
    Picture1->setGeometry(width() / 2 - twips(2100), twips(2400), twips(4200), twips(2800));
    status->setGeometry(twips(240), height() - twips(1200), width() / 2, twips(360));
    balk0->setGeometry(twips(240), height() - twips(800), twips(15), twips(120));
    macadressLabel->setGeometry(twips(240), height() - twips(600), width() / 2, twips(360));
    tarveloName->setGeometry(twips(240), twips(1400), width() / 2, twips(400));
    tarveloStatus->setGeometry(twips(240), twips(1800), width() / 2, twips(400));
    updateNotice->setGeometry(twips(240), twips(5400), width() - twips(1200), twips(800));
}

void start::Form_Load()
{
    // Another instance runs: end before anything is shown or written.
    m_lock = std::make_unique<platform::InstanceLock>(platform::stationInstanceName());
    if (!m_lock->tryLock()) {
        app::endProgram();
        return;
    }

    // The temp folder as it is now, and the command line.
    File1 = QDir(platform::hostPath(stationfiles::tempFolder)).entryList(QDir::Files);
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    // Our own option, not part of the command line the start-up delay looks at.
    if (args.removeAll(TouchOption) > 0)
        touchTerminal = true;
    state.wait = args.join(u' ');

    // Offline only when [OFFLINE] A reads exactly "1"; a missing key gives "0".
    state.OfflineMode = ReadINIValue(stationfiles::clIni, u"OFFLINE"_s, u"A"_s, u"0"_s) == u"1"_s;

    QDir().mkpath(platform::hostPath(stationfiles::dataFolder));

    layoutFullScreen();
    show();

    if (!state.OfflineMode) {
        // Update check; the station state of the customer comes from cl.ini.
        readOnlineStationState(state);
        status->setText(u"warte auf Internetverbindung..."_s);
        Label4->show();
        balk0->show();
        // repaint paints the status and stripe now, as CheckForUpdate returns only once the check
        // is over.
        repaint();
        CheckForUpdate();
        // The staff may have ended the program while the check waited.
        if (app::programEnded())
            return;
        // A failed check cleared vers, so only a successful check offering a version other than
        // Bvers starts the download, without waiting for a click.
        if (!vers->text().isEmpty() && vers->text() != QString::fromUtf16(Bvers)) {
            lookup->show();
            Picture1->show();
            repaint();
            // On success updown_Click starts the new program and ends this one; otherwise it
            // offers Login and returns here.
            updown_Click();
            // An update that did not come leaves the station on the version it has, signed in
            // as it would have been without the offer.
            if (app::programEnded())
                return;
        }
    } else {
        state.tarveloStatus = u"OFFLINE"_s;
        state.tarveloName = ReadINIValue(stationfiles::clIni, u"OFFLINE"_s, u"Name"_s, u"Vantro"_s);
        state.tarveloverz = u"OFFLINE"_s;
    }
    tarveloName->setText(state.tarveloName);
    tarveloStatus->setText(state.tarveloStatus);

    // Remembered sign-in.
    if (ReadINIValue(stationfiles::clIni, u"start"_s, u"log"_s, u"0"_s) == u"1"_s) {
        // m_loadTicking keeps Check1_Click, reached through the toggled signal, from writing the
        // loaded values back.
        m_loadTicking = true;
        Text1->setText(ReadINIValue(stationfiles::clIni, u"start"_s, u"ID"_s, QString()));
        Check1->setChecked(true);
        m_loadTicking = false;
        // The remembered ID signs in at once, as if Login were clicked.
        Command1_Click();
        if (app::programEnded())
            return;
    } else if (!updown->isVisible()) {
        Command1->show();
        Text1->setFocus();
    }

    // The station's notices must not hide behind balloon tips.
    WriteRegistryDword(platform::RegistryRoot::CurrentUser,
                       u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced"_s,
                       u"EnableBalloonTips"_s, 0);
}

// Text and ticked remembers the ID; text and unticked forgets it and clears the field; empty and
// ticked unticks, which raises toggled again as empty and unticked, a case that writes nothing.
void start::Check1_Click()
{
    if (m_loadTicking)
        return;
    const QString &cl = stationfiles::clIni;
    if (!Text1->text().isEmpty() && Check1->isChecked()) {
        WriteINIValue(cl, u"start"_s, u"log"_s, u"1"_s);
        WriteINIValue(cl, u"start"_s, u"ID"_s, Text1->text());
    } else if (!Text1->text().isEmpty() && !Check1->isChecked()) {
        WriteINIValue(cl, u"start"_s, u"log"_s, u"0"_s);
        Text1->clear();
        WriteINIValue(cl, u"start"_s, u"ID"_s, Text1->text());
    } else if (Text1->text().isEmpty() && Check1->isChecked()) {
        Check1->setChecked(false);
    }
}

void start::Command1_Click()
{
    Picture1->hide();
    tarveloName->show();
    tarveloStatus->show();
    state.tarveloID = Text1->text();
    // An empty ID ends the program instead of signing in; otherwise temp nr is emptied before the
    // network check.
    if (state.tarveloID.isEmpty()) {
        app::endProgram();
        return;
    }
    WriteINIValue(stationfiles::clIni, u"temp"_s, u"nr"_s, QString());
    CheckNetworkStep();
}

void start::CheckNetworkStep()
{
    state.macadress.clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The adapter scan blocks, hence the wait cursor around it; the first entry is taken as the
    // station's address.
    List1 = FindNetworkAdapterList();
    QApplication::restoreOverrideCursor();
    state.macadress = List1.value(0);
    macadressLabel->setText(state.macadress);
    // Offline still shows the address but skips the no-network retry.
    if (state.OfflineMode) {
        StartOffline();
        return;
    }
    if (state.macadress == u"No Network found"_s) {
        // The retry never ends by itself, so the staff must see why the station waits.
        status->setText(u"Kein Netzwerkadapter gefunden. Neuer Versuch in 2,5 Sekunden ..."_s);
        status->show();
        // The retry step calls this method again after 2501 ms, for as long as no adapter is
        // found.
        armStep(StepNetworkRetry);
    } else {
        status->setText(u"Netzwerk gefunden. Hauptfenster wird geladen ..."_s);
        status->show();
        armStep(StepShowMain);
    }
}

void start::armStep(int step)
{
    // Timer2_Timer reads this interval back to choose the step.
    Timer2->setInterval(step);
    Timer2->start();
}

void start::Timer2_Timer()
{
    const int step = Timer2->interval();
    // A tick with any other interval, such as 0, does nothing.
    if (step != StepNetworkRetry && step != StepShowMain)
        return;
    // The timer is stopped and reset before the step runs, because CheckNetworkStep may arm a new
    // retry that a reset afterwards would overwrite.
    Timer2->stop();
    Timer2->setInterval(0);
    if (step == StepNetworkRetry)
        CheckNetworkStep();
    else
        ShowMainAfterSignIn();
}

void start::showMain()
{
    // One cMain is made per start window and kept; a later call reuses it.
    if (!m_main)
        m_main = new cMain(this);
    if (touchTerminal)
        m_main->showTouchFrontEnd();
    m_main->showLoaded();
    // The main window exists only now; the failure of the update before it is handed on.
    if (!m_updateFailure.isEmpty())
        m_main->setNotice(u"update"_s, m_updateFailure);
}

void start::ShowMainAfterSignIn()
{
    showMain();
    m_main->setHalleName(state.HalleName);
    hide();
}

void start::StartOffline()
{
    showMain();
    // Offline the main window gets OFFLINE as its hall name.
    m_main->setHalleName(u"OFFLINE"_s);
    resize(0, 0);
    hide();
}

void start::RX_Click()
{
    app::endProgram();
}

namespace {
// The requests of the check and the download run off the window's thread, so that the start
// window keeps painting and answering while the server takes its time.
UpdateHooks responsiveHooks(const std::function<void()> &progress)
{
    // Requests and downloads both go through runOffThread with the same progress callback; only
    // the second argument differs, UpdateCheckPauseMs for requests and 250 for downloads.
    UpdateHooks hooks;
    hooks.runRequest = [progress](const std::function<void()> &transfer) {
        app::runOffThread(transfer, UpdateCheckPauseMs, progress);
    };
    hooks.runDownload = [progress](const std::function<void()> &transfer) {
        app::runOffThread(transfer, 250, progress);
    };
    hooks.pause = &app::pauseResponsive;
    return hooks;
}
} // namespace

void start::CheckForUpdate()
{
    status->setText(u"warte auf Internetverbindung..."_s);
    status->show();
    repaint();
    // Each call widens the stripe by 50 twips; past 3000 it first falls back to 15, so the next
    // width is 65 and the stripe runs in a loop.
    const auto widen = [this] {
        if (balk0->width() > twips(3000))
            balk0->resize(twips(15), balk0->height());
        balk0->resize(balk0->width() + twips(50), balk0->height());
        balk0->repaint();
    };
    // The stripe also grows while one request waits, so a silent server does not look like a
    // hung station.
    UpdateHooks hooks = responsiveHooks(widen);
    // The attempt number is not used; the stripe just grows once more.
    hooks.betweenAttempts = [widen](int) { widen(); };
    const UpdateCheckResult result = checkOfferedVersion(hooks);
    status->hide();
    Label4->hide();
    balk0->hide();
    // Login is not shown here; Form_Load offers it when no sign-in is remembered.
    if (result.failed) {
        // A failed check is no offer: the station signs in with the version it has.
        vers->clear();
        lookup->setText(u"Fehler bei der Updateprüfung !"_s);
        lookup->show();
        return;
    }
    vers->setText(result.version);
    // Same version as Bvers: notice and version are hidden and Login shown; any other version
    // shows Download in Login's place.
    if (result.version == QString::fromUtf16(Bvers)) {
        lookup->setStyleSheet(u"color: rgb(0,0,128);"_s);
        lookup->setText(u"Kein Update gefunden "_s);
        lookup->hide();
        vers->hide();
        Command1->show();
    } else {
        lookup->setStyleSheet(u"color: rgb(192,0,0);"_s);
        lookup->setText(u"<<< Update vorhanden >>>"_s);
        updown->show();
        Command1->hide();
    }
}

void start::updown_Click()
{
    lookup->setText(u"Download läuft.."_s);
    updown->hide();
    repaint();
    // The progress callback looks beside this target for the partial file of the transfer.
    const QString target = offeredProgramFile(vers->text());
    QElapsedTimer running;
    running.start();
    // What has arrived so far, from the partial file beside the target where the transfer
    // writes one; else at least how long it has been running.
    const UpdateHooks hooks = responsiveHooks([this, target, &running] {
        const qint64 bytes = partialDownloadBytes(target);
        const qint64 seconds = running.elapsed() / 1000;
        // Example: 3,145,728 bytes after 12.4 s reads "Download läuft.. 3072 kB (12 s)"; integer
        // division drops the remainders.
        lookup->setText(bytes > 0
                            ? u"Download läuft.. %1 kB (%2 s)"_s.arg(bytes / 1024).arg(seconds)
                            : u"Download läuft.. (%1 s)"_s.arg(seconds));
    });
    const UpdateDownloadResult download = downloadOfferedVersion(vers->text(), hooks);
    // The staff may have ended the program during the download; nothing more is shown then.
    if (app::programEnded())
        return;
    if (!download.ok) {
        // Each failure is shown briefly in lookup and in full through noteUpdateFailure, and
        // leaves the station on Bvers with Login offered.
        if (download.needsHttps) {
            lookup->setText(u"Update nur über https möglich"_s);
            noteUpdateFailure(
                u"Update auf %1 nicht geladen: Updates brauchen eine "
                u"https-Serveradresse (cl.ini [server] ServerDataAddress). Die "
                u"Station arbeitet mit %2 weiter."_s.arg(vers->text(), QString::fromUtf16(Bvers)));
        } else {
            lookup->setText(u"Download ERROR"_s);
            noteUpdateFailure(u"Download ERROR: Update auf %1 nicht geladen (%2). Die Station "
                              u"arbeitet mit %3 weiter."_s.arg(vers->text(), download.error,
                                                               QString::fromUtf16(Bvers)));
        }
        updown->hide();
        Command1->show();
        return;
    }
    // The temp folder is cleared only when it held files at start, and the new program is kept.
    if (!File1.isEmpty())
        ClearTempFolder();
    lookup->setText(u"Download OK"_s);
    const QString program =
        u"c:\\ProgramData\\Vantro\\tarvelo\\temp\\"_s + vers->text() + u".exe"_s;
    // The station ends only when the new version really runs; else it stays on the old one.
    if (!platform::programStarter().start(program, {})) {
        lookup->setText(u"Update konnte nicht gestartet werden."_s);
        noteUpdateFailure(u"Update auf %1 konnte nicht gestartet werden. Die Station arbeitet "
                          u"mit %2 weiter."_s.arg(vers->text(), QString::fromUtf16(Bvers)));
        Command1->show();
        return;
    }
    app::endProgram();
}

void start::noteUpdateFailure(const QString &text)
{
    // Kept for showMain to pass to the main window as its update notice, while the start window
    // shows it until then.
    m_updateFailure = text;
    updateNotice->setText(text);
    updateNotice->show();
}

void start::TimerComm_Timer()
{
    // Does nothing until the main window exists; each tick feeds the previous counter text, the
    // main window's port choices and the current ports to m_displayIdle and keeps the new counter.
    if (!m_main)
        return;
    TComm[0]->setText(
        m_displayIdle.tick(TComm[0]->text(), m_main->displayPortChoices(), devices::displayPorts())
            .counter);
}

void start::ClearTempFolder()
{
    const QString downloaded = vers->text() + u".exe"_s;
    for (const QString &name : std::as_const(File1)) {
        // The downloaded program is kept; the match ignores case, so "1.2.EXE" survives when vers
        // is "1.2".
        if (name.compare(downloaded, Qt::CaseInsensitive) == 0)
            continue;
        QFile::remove(platform::hostPath(stationfiles::tempFolder + u"\\"_s + name));
    }
    app::pauseMs(500);
}
