// The main window's load: frame, choice lists, the start-up data load and the station settings.
#include "app/cMain.h"

#include "app/WaitCursor.h"
#include "admission/KioskRules.h"
#include "app/BranchFileTransfer.h"
#include "app/BranchSettingsSync.h"
#include "app/HeldWait.h"
#include "app/ProgramEnd.h"
#include "app/SettingsPage.h"
#include "app/iniDateien.h"
#include "app/TouchFrontEnd.h"
#include "app/start.h"
#include "app/twips.h"
#include "devices/DisplayIdleCycle.h"
#include "devices/EntranceDevices.h"
#include "exclusion/OASISWeb.h"
#include "fingerprint/SharedTemplateFile.h"
#include "platform/Clock.h"
#include "platform/DurableFile.h"
#include "platform/HttpClient.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"
#include "platform/WindowPlacement.h"
#include "register/GuestRegister.h"
#include "register/SafeFileName.h"
#include "register/VisitLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {
using stationfiles::DataFolder;

// Why the backup of the branch settings may not replace the branch file: unreadable, or not
// an INI file with a [settings] section (a damaged copy would take the doors and ages with it).
QString backupProblem(const QString &backupHost)
{
    QFile file(backupHost);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError)
        return file.errorString();
    return branchfile::iniFileProblem(bytes, {u"settings"_s});
}
} // namespace

void cMain::restoreBranchBackup(const QString &fl, bool onlyWhenMissing)
{
    const QString branchFile = platform::hostPath(stationfiles::branchIni(fl));
    const QString backup = platform::hostPath(DataFolder + u"data\\"_s + fl + u"c.ini"_s);
    const QString key = u"disk."_s + fl + u"c.ini"_s;
    if (!QFile::exists(backup) || (onlyWhenMissing && QFile::exists(branchFile))) {
        clearNotice(key);
        return;
    }
    if (const QString problem = backupProblem(backup); !problem.isEmpty()) {
        setNotice(key,
                  u"Sicherung der Einstellungen %1 beschädigt: %2. %3.ini bleibt (%4)."_s.arg(
                      QFileInfo(backup).fileName(), problem, fl,
                      QDir::toNativeSeparators(QFileInfo(backup).absolutePath())),
                  true);
        return;
    }
    QString error;
    if (QFileInfo(backup).canonicalFilePath() != QFileInfo(branchFile).canonicalFilePath() &&
        !platform::copyFileAtomically(backup, branchFile, &error)) {
        setNotice(key, u"Einstellungen können nicht gespeichert werden: "_s + error);
        return;
    }
    clearNotice(key);
}

void cMain::Form_Load()
{
    // The sign-in load waits on the server for settings and guest data; keys typed meanwhile
    // reach the search field once it is ready.
    const WaitCursor busy;
    const app::KeptInput typing = keepInputWhileLoading();
    platform::makeFolder(platform::hostPath(DataFolder + u"log"_s));
    platform::makeFolder(platform::hostPath(DataFolder + u"data"_s));
    // The local copies in data are not emptied online: every download replaces its own file
    // only when the server delivered it, so a server outage still leaves the station its
    // guests and the backup of its settings.
    // The choice lists carry their items from construction; the presets are set here.
    setuppic->DE->setCurrentIndex(4);
    for (QComboBox *lcd : setuppic->LCD)
        lcd->setCurrentIndex(0);

    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->geometry()
                             : QRect(0, 0, 1280, 1024);
    if (mobileVisible())
        setGeometry(0, 0, twips(15), twips(15));
    else
        platform::fillArea(this, screen);
    layoutFrame();

    tarveloName->setText(m_start->state.tarveloName);
    tarveloStatus->setText(m_start->state.tarveloStatus);
    if (TouchFrontEnd *t = touch())
        t->showCaptions(tarveloName->text(), tarveloStatus->text());
    setuppic->hide();
    clearfields();
    meldung->setText(u"Moment bitte. Daten werden geladen..."_s);
    if (TouchFrontEnd *t = touch())
        t->showMeldung(meldung->text());
    if (!mobileVisible()) {
        show();
        repaint();
    }

    LoadBranchData();

    suchfeld->setEnabled(true);
    if (TouchFrontEnd *t = touch())
        t->enableSearch();
    versinfo->setEnabled(true);
    suchen->setEnabled(true);
    FPIdent->setEnabled(true);
    flicsanz->setText(QString::number(m_start->state.flics.size()));

    // The last-five list and the snapshot strip kept across the timed restart.
    const admission::LastFiveState kept = admission::readLastFiveState();
    lastfive->addItems(kept.lastfive);
    if (setuppic->lfive->isChecked() && lastfive->count() > 0)
        lastfive->show();
    for (int n = 0; n < 5; ++n) {
        lp[n]->setText(kept.lp[n]);
        if (lp[n]->text().isEmpty())
            continue;
        // A picture that cannot be loaded leaves the box empty rather than repeating another.
        QPixmap picture;
        if (picture.load(platform::hostPath(lp[n]->text())))
            Pic[n]->setPixmap(picture);
    }
    suchfeld->show();
    TimerRestart->start();
    if (TimerInputs->interval() > 0)
        TimerInputs->start();
    if (TimerWinBlock->interval() > 0)
        TimerWinBlock->start();
}

void cMain::LoadBranchData()
{
    flic->setText(GetINISetting(stationfiles::clIni, u"start"_s, u"FL"_s, QString()));
    const QString fl = flic->text();
    m_register->station() = m_start->state;
    guestregister::LoadResult loaded;
    // With a copy of every file the station starts at once and fetches the server's files
    // beside the work: a chain's register on a slow line takes minutes.
    const bool fromCopies = m_register->hasLocalCopies();
    const bool online = !m_start->state.OfflineMode;
    waitForRegister([&] {
        loaded =
            fromCopies ? m_register->LoadGuestTable0FromCopies() : m_register->LoadGuestTable0(fl);
        // Online the scratch copy lives only while a file is read; a chain's file takes a
        // while to give back to the disk.
        if (online)
            QFile::remove(platform::hostPath(DataFolder + u"clientdata.ini"_s));
    });
    if (!m_start->state.OfflineMode)
        noteIncompleteLoad(loaded.complete || fromCopies);
    if (!m_start->state.OfflineMode && loaded.complete && !fromCopies)
        m_table0CurrentAt = platform::clock().now();
    startBackgroundStampQuestions();
    // The server's stamps say at once which copies it holds newer.
    if (fromCopies)
        CheckForNewDataInBackground();
    if (m_start->state.OfflineMode) {
        const QString flAgain = GetINISetting(stationfiles::clIni, u"start"_s, u"FL"_s, QString());
        // A save that has not reached the server yet is newer than the backup.
        if (!keepPendingSettings(platform::hostPath(stationfiles::branchIni(flAgain))))
            restoreBranchBackup(flAgain, false);
        LoadSettings();
    } else {
        // Every request names the customer's folder on the server: without it none can work.
        setNotice(u"station.verz"_s,
                  m_start->state.tarveloverz.isEmpty()
                      ? u"cl.ini: der Schlüssel [station] verz fehlt (Ordner des Kunden auf dem "
                        u"Server). Ohne ihn kann die Station keine Daten vom Server laden; bitte "
                        u"die Station neu installieren."_s
                      : QString(),
                  true);
        meldung->setText(QString());
        if (TouchFrontEnd *t = touch())
            t->showMeldung(QString());
        DownloadBranchFile();
    }
    noteGuestFileNotices(loaded);

    // The entrance panel keeps the place the frame's layout gives it on this screen.
    layoutFrame();
    FPpic->move(twips(4560), twips(1680));
    ScannerHandle = DatabaseHandle = MatcherHandle = 0;
    lvDatabaseList->setHeaderLabels(
        {u"Serial"_s, u"UserID"_s, u"FingerIndex"_s, u"Template1"_s, u"Template2"_s, u"Memo"_s});
    for (const auto &[column, width] :
         {std::pair{0, 500}, {1, 2500}, {2, 300}, {3, 300}, {4, 300}, {5, 1500}})
        lvDatabaseList->setColumnWidth(column, twips(width));
    btnUninit_Click();
    for (QComboBox *list : setuppic->FPSN) {
        list->clear();
        list->addItem(u"kein Scanner"_s);
        list->setCurrentIndex(0);
    }
    // Other stations' enrolments since the last run come along first, off the window's thread:
    // each copy waits until it is on the disk.
    fingerprint::SharedTemplateFiles &shared = sharedTemplates();
    QString stale;
    waitForRegister([&] { shared.refresh(FPFileList, &stale); });
    setNotice(u"fingerprint.files"_s, stale);
    // Taken along just now: a second look on the window's thread would only wait for the disk.
    LoadAllFingerprintDatabases(false);
    btnInit_Click();

    ApplyEntranceLines();
    SwitchDoorsOffAtStart();
    OpenDisplays();

    bool anyScanner = false;
    for (QComboBox *list : setuppic->FPSN)
        anyScanner = anyScanner || list->currentIndex() > 0;
    setuppic->FPaktiv->setChecked(anyScanner);

    if (setuppic->lB->isChecked()) {
        const guestregister::VisitLogResult visits =
            guestregister::Read_log(flic->text(), platform::clock().today());
        loglist = visits.loglist;
    }

    PagerFound = devices::pagerDevice().open();
    if (PagerFound) {
        Pager->setText(u"TARVELO-Pager AKTIV"_s);
        Pager->setStyleSheet(u"color: #00C000;"_s);
        for (QPushButton *call : Ruf)
            call->show();
    } else {
        Pager->setText(u"TARVELO-Pager nicht gefunden"_s);
        Pager->setStyleSheet(u"color: #C00000;"_s);
    }
    clearfields();
}

void cMain::ApplyEntranceLines()
{
    const QString branchIni = stationfiles::branchIni(flic->text());
    for (int i = 0; i < 6; ++i) {
        const EntranceLine line = parseEntranceLine(
            GetINISetting(branchIni, u"settings"_s, u"G"_s + QString::number(i), u"--------"_s));
        auto applyBox = [&line](QCheckBox *box, int field, int value) {
            if (line.has(field) && value >= 0 && value <= 2)
                box->setCheckState(checkStateOf(value));
        };
        if (line.has(1))
            setuppic->GIP[i]->setText(line.relayOctet());
        applyBox(setuppic->GI[i], 0, line.inputMonitored());
        if (setuppic->GI[i]->checkState() == Qt::Checked) {
            TimerInputs->setInterval(200);
            Label37->show();
        }
        const int octet = settingNumber(setuppic->GIP[i]->text());
        // The range the settings page and the relay box's address accept.
        if (octet >= 1 && octet <= 254) {
            Label37->show();
            PicZu[i]->show();
            Gnr[i]->show();
            StatusEinlass->show();
            if (TouchFrontEnd *t = touch())
                t->showDoor(i);
        }
        if (line.has(2)) {
            const int found = setuppic->FPSN[i]->findText(line.scannerSerial(), Qt::MatchExactly);
            if (found >= 0)
                setuppic->FPSN[i]->setCurrentIndex(found);
        }
        applyBox(setuppic->Sa[i], 3, line.autoExclusionSearch());
        applyBox(setuppic->R1a[i], 4, line.relayAfterAdmission());
        if (line.has(5))
            setuppic->Cam[i]->setText(line.camera());
    }
    // The counter never opens a relay after an admission.
    setuppic->R1a[0]->setChecked(false);
    for (int n = 0; n < 4; ++n) {
        const int value = settingNumber(
            GetINISetting(branchIni, u"settings"_s, u"GS"_s + QString::number(n), u"0"_s));
        if (value >= 0 && value <= 2)
            setuppic->GIS[n]->setCheckState(checkStateOf(value));
    }
    // The file's entrance table is in force as loaded; the page's edits count box by box.
    takePageSettings(setuppic->stationSettings());
}

void cMain::OpenDisplays()
{
    for (int d = 1; d <= 5; ++d) {
        QComboBox *lcd = setuppic->LCD[d - 1];
        for (int port = 1; port <= 9 && lcd->currentIndex() < 1; ++port)
            if (devices::displayPorts().open(d, port))
                lcd->setCurrentIndex(port);
        if (lcd->currentIndex() >= 1) {
            m_start->TimerComm->start(devices::DisplayIdleTickMs);
            m_start->TComm[0]->setText(u"0"_s);
        }
    }
}

void cMain::DownloadBranchFile()
{
    const QString fl = GetINISetting(stationfiles::clIni, u"start"_s, u"FL"_s, QString());
    // Without a branch there is no settings file to ask for.
    if (fl.isEmpty() || m_signedOff) {
        LoadSettings();
        return;
    }
    // The identifier names local files: one that reaches outside the data folder fetches nothing.
    QString reason;
    if (!fl.isEmpty() && !guestregister::isSafeFileName(fl, &reason)) {
        setNotice(u"branch.id"_s, u"Filialkennung \"%1\" nicht verwendbar: %2"_s.arg(fl, reason));
        LoadSettings();
        return;
    }
    const QString branchFile = platform::hostPath(stationfiles::branchIni(fl));
    const QString backup = platform::hostPath(DataFolder + u"data\\"_s + fl + u"c.ini"_s);
    showStoredSettingsWarning();
    // A save the server has not got yet is newer than the server's copy: it goes up first.
    if (branchsettings::uploadPending(branchFile)) {
        QString why;
        if (!UploadBranchFile(&why)) {
            settingsUploadFailed(why);
            restoreBranchBackup(fl, true);
            LoadSettings();
            return;
        }
        settingsUploadArrived();
    }
    const platform::HttpResult reply = serverRequest(branchDownloadUrl(fl));
    // Only a complete settings file replaces the branch file and its backup: an error page, a
    // plain error text, an empty or cut reply keeps the last good copy in force.
    QByteArray text;
    QStringList missing;
    if (!reply.ok) {
        reason = reply.error.isEmpty() ? u"keine Antwort vom Server"_s : reply.error;
    } else if (!reply.good()) {
        reason = u"Server antwortet mit Status %1"_s.arg(reply.status);
    } else {
        text = branchfile::branchFileFromReply(reply.body);
        reason = branchfile::iniFileProblem(text, {u"settings"_s, u"clients"_s});
        if (reason.isEmpty())
            missing = branchsettings::incompletePartsFor(branchFile, backup, text);
    }
    if (!missing.isEmpty()) {
        // A reply cut on its way looks like a file without its last sections or keys: the
        // register query would go off, or lose its site and credentials, without the head office
        // having changed them. Both files stay; the next download tries again.
        setNotice(u"server.settings"_s, branchsettings::incompleteNotice(missing), true);
        restoreBranchBackup(fl, true);
        LoadSettings();
        return;
    }
    if (reason.isEmpty()) {
        QString error;
        const QString warning = branchsettings::downloadWarningFor(branchFile, backup, text);
        // Each file waits until it is on the disk, which takes a while when the disk is busy
        // (the guests' reload writes beside it): the window answers meanwhile.
        bool saved = false;
        waitForRegister([&] {
            saved = platform::writeFileAtomically(branchFile, text, &error) &&
                    platform::writeFileAtomically(backup, text, &error);
        });
        if (!saved)
            setNotice(u"disk.settings"_s, u"Einstellungen nicht gespeichert: "_s + error, true);
        else
            clearNotice(u"disk.settings"_s);
        if (!warning.isEmpty() && error.isEmpty())
            raiseSettingsWarning(warning);
    }
    setNotice(u"server.settings"_s,
              reason.isEmpty() ? QString()
                               : branchfile::UnusableMessage.arg(u"x"_s + fl + u".ini"_s, reason));
    if (!reason.isEmpty()) {
        // Nothing usable came: start from the backup of the last good download.
        restoreBranchBackup(fl, true);
    }
    LoadSettings();
}
