// The settings page: the station settings read from the catalogue into it and their effects,
// opening it behind the password, saving and uploading the settings, closing it, and signing the
// station off.
#include "app/TouchFrontEnd.h"
#include "app/cMain.h"

#include "admission/KioskRules.h"
#include "app/BranchFileTransfer.h"
#include "app/ProgramEnd.h"
#include "app/SettingsFieldRules.h"
#include "app/SettingsPage.h"
#include "app/WheelGuard.h"
#include "app/iniDateien.h"
#include "app/start.h"
#include "coding/LeadingNumber.h"
#include "coding/Scrambling.h"
#include "devices/AlertSound.h"
#include "devices/HttpNetworkCamera.h"
#include "exclusion/ExclusionQuery.h"
#include "fingerprint/UFLibrary.h"
#include "exclusion/OASISWeb.h"
#include "platform/Cp1252.h"
#include "platform/DurableFile.h"
#include "platform/HttpClient.h"
#include "platform/MessageBoxes.h"
#include "platform/ProgramStarter.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"
#include "platform/WindowPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;

using stationfiles::DataFolder;

void cMain::ShowStartCountdown(int seconds)
{
    meldung->setText(u"Start in "_s + QString::number(seconds) + u" Sekunden"_s);
    if (TouchFrontEnd *t = touch())
        t->showMeldung(meldung->text());
}

void cMain::LoadSettings()
{
    const QString branchIni = stationfiles::branchIni(flic->text());
    auto read = [&](QStringView key, SettingFile file = SettingFile::Branch) {
        const SettingEntry *entry = findSetting(key, file);
        Q_ASSERT(entry);
        QString defaultValue = entry->defaultValue.toString();
        switch (entry->defaultSource) {
        case SettingDefault::Literal:
            break;
        case SettingDefault::CustomerName:
            defaultValue = tarveloName->text();
            break;
        case SettingDefault::DataFolder:
            defaultValue = u"c:\\ProgramData\\Vantro\\tarvelo"_s;
            break;
        case SettingDefault::PicsFolder:
            defaultValue = DataFolder + u"pics"_s;
            break;
        }
        const QString fileName = file == SettingFile::ClIni ? stationfiles::clIni : branchIni;
        return GetINISetting(fileName, entry->section.toString(), entry->key.toString(),
                             defaultValue);
    };
    auto apply = [&](QStringView key, SettingFile file = SettingFile::Branch) {
        const SettingEntry *entry = findSetting(key, file);
        setuppic->applySetting(*entry, read(key, file));
    };

    // Start delay, only when the program was started without a command line.
    apply(u"wait");
    const int delay = startDelaySeconds(setuppic->Combo1->currentIndex());
    if (m_start->state.wait.isEmpty() && delay > 0) {
        for (int k = delay; k >= 0; --k) {
            ShowStartCountdown(k);
            repaint();
            app::pauseMs(1000);
        }
    }

    // The station name; without one the customer's name.
    apply(u"NP", SettingFile::ClIni);
    if (setuppic->NP->text().isEmpty())
        setuppic->NP->setText(tarveloName->text());

    // Fingerprint template files.
    LoadFingerprintFiles();
    platform::makeFolder(platform::hostPath(DataFolder + u"pics"_s));

    // Guest photos and the check's own settings.
    apply(u"Gpic");
    apply(u"GpicP");
    if (mobileVisible())
        apply(u"GpicP", SettingFile::ClIni);
    apply(u"kGA");
    apply(u"KS");
    apply(u"DE");

    // The exclusion query.
    apply(u"OASIS");
    const bool queryOrdered = setuppic->OASISaktiv->isChecked();
    apply(u"OASISUser");
    const bool userRead = setuppic->OASISUser->text().isEmpty() || DecodeStoredCredential(98);
    apply(u"OASISpwd");
    const bool passwordRead = setuppic->OASISpwd->text().isEmpty() || DecodeStoredCredential(97);
    apply(u"OASISUserNr");
    apply(u"OASISSite");
    // Switched on by the head office, the query is never passed by: a site or account the
    // station cannot use leaves every check without a verdict until the settings are mended.
    // An offline station leaves the query off: nothing of it can stop a check there.
    const bool queryDue = queryOrdered && !m_start->state.OfflineMode;
    m_exclusionQueryUnusable =
        queryDue ? exclusion::querySettingsProblem(
                       {setuppic->OASISSite->text(), setuppic->OASISUser->text(),
                        setuppic->OASISUserNr->text(), setuppic->OASISpwd->text()})
                 : QString();
    if (queryDue && m_exclusionQueryUnusable.isEmpty() && !(userRead && passwordRead))
        m_exclusionQueryUnusable = userRead ? u"Passwort für das Register nicht lesbar"_s
                                            : u"Benutzer für das Register nicht lesbar"_s;
    if (setuppic->OASISSite->text().isEmpty() || setuppic->OASISpwd->text().isEmpty() ||
        setuppic->OASISUser->text().isEmpty())
        setuppic->OASISaktiv->setChecked(false);
    if (m_start->state.OfflineMode) {
        setuppic->OASISaktiv->setChecked(false);
        setuppic->OASISUser->setText(QString(setuppic->OASISUser->text().size(), u'*'));
    }
    const QString addressNotice = exclusion::registerAddressNotice(setuppic->OASISSite->text());
    setNotice(u"exclusion.site"_s,
              m_exclusionQueryUnusable.isEmpty() ? QString()
              : addressNotice.isEmpty()
                  ? u"Abfrage des Sperrregisters nicht möglich: "_s + m_exclusionQueryUnusable
                  : addressNotice);
    if (setuppic->OASISaktiv->isChecked())
        DownloadExclusionPageMap();
    if (setuppic->OASISaktiv->isChecked()) {
        connectExclusionWindow();
        OASISWeb::instance()->show();
    }
    for (QWidget *box : std::initializer_list<QWidget *>{setuppic->OASISaktiv, setuppic->OASISUser,
                                                         setuppic->OASISpwd, setuppic->OASISUserNr,
                                                         setuppic->OASISSite})
        box->setEnabled(false);

    // Autostart, written on every start; a changed value waits until it is on the disk, off the
    // window's thread.
    apply(u"win");
    const QString autostart =
        DataFolder + (setuppic->Check2->isChecked() ? u"tarvelo_cl.exe"_s : u"no_tarvelo_cl.exe"_s);
    waitForRegister([&] {
        WriteRegistryString(platform::RegistryRoot::CurrentUser,
                            u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"_s, u"tarvelo"_s,
                            autostart);
    });

    // The window's own behaviour: minimising, the window guard, closing.
    apply(u"automin");
    apply(u"nomin");
    Down->setVisible(!setuppic->nomin->isChecked());
    apply(u"winb");
    QScreen *display = QGuiApplication::primaryScreen();
    // The window fills the screen; without the window guard it leaves the desktop's own panels
    // (the task bar) free, as far as the window system reports them.
    if (setuppic->winblock->isChecked()) {
        if (!mobileVisible() && display)
            platform::fillArea(this, display->geometry());
        TimerWinBlock->setInterval(250);
    } else if (!mobileVisible() && display) {
        platform::fillArea(this, display->availableGeometry());
    }
    apply(u"noclose");
    RX->show();
    apply(u"K2");
    apply(u"L5");
    apply(u"lB");

    // The settings password is decoded even when empty.
    apply(u"pass");
    DecodeStoredCredential(99);

    // What the central server manages stays read-only on the settings page.
    for (QWidget *box : std::initializer_list<QWidget *>{
             setuppic->Check2, setuppic->Check3, setuppic->nomin, setuppic->winblock,
             setuppic->noclose, setuppic->K2, setuppic->OASISaktiv, setuppic->lfive, setuppic->lB})
        box->setEnabled(false);

    // Network camera.
    for (QStringView key : {u"CGIP", u"CGP1", u"CGP2", u"CGP3", u"CGCam", u"CGUser", u"CGpwd"})
        apply(key);
    apply(u"CG");
    if (setuppic->CGaktiv->isChecked()) {
        devices::CameraSettings camera;
        camera.address = setuppic->CGIP->text();
        camera.port1 = setuppic->CGP1->text();
        camera.picturePort = setuppic->CGP2->text();
        camera.port3 = setuppic->CGP3->text();
        camera.camera = setuppic->CGCam->text();
        camera.user = setuppic->CGUser->text();
        camera.password = setuppic->CGpwd->text();
        QString error;
        if (m_camera->connect(camera, &error))
            cameraFound();
        else
            cameraAway(error);
        LiveX1->show();
        for (QLabel *picture : Pic)
            picture->show();
        showNotices(); // the strip takes its room from the notices
        m_liveFeed->start(1000);
    } else {
        m_liveFeed->stop();
        m_camera->disconnect();
        cameraFound();
        LiveX1->hide();
    }

    // Document control, relay boxes, the fields the hall leaves out, age and fingerprints.
    for (QStringView key : {u"DC", u"RIP", u"RIP0", u"RIP1", u"RP", u"R1S"})
        apply(key);
    apply(u"NDFP");
    if (setuppic->NDFP->isChecked()) {
        for (QWidget *w : std::initializer_list<QWidget *>{
                 datarecord[3], datarecord[4], datarecord[6], Label6, Label7, Label9, Label50})
            w->hide();
    }
    apply(u"NDAD");
    if (setuppic->NDAD->isChecked()) {
        for (QWidget *w :
             std::initializer_list<QWidget *>{datarecord[7], datarecord[8], datarecord[9],
                                              datarecord[11], Label10, Label13, Label14})
            w->hide();
    }
    apply(u"NDV");
    datarecord[10]->setVisible(!setuppic->NDV->isChecked());
    Label15->setVisible(!setuppic->NDV->isChecked());
    apply(u"abj");
    apply(u"FPaktiv");
    FPIdent->setVisible(setuppic->FPaktiv->isChecked());
    apply(u"FPC");
    apply(u"FPQ");
    apply(u"FPD");
    apply(u"fset");
    takePageSettings(setuppic->stationSettings());
}

void cMain::takePageSettings(const StationSettings &settings)
{
    m_settings = settings;
    m_settings.check.exclusionQueryUnusable = m_exclusionQueryUnusable;
    // Without the query its last failure no longer concerns any check.
    if (!m_settings.check.exclusionQueryOn)
        clearNotice(ExclusionQueryNotice);
}

void cMain::connectExclusionWindow()
{
    OASISWeb *window = OASISWeb::instance();
    // The query window lives until the program ends, possibly longer than this window.
    const QPointer<cMain> self(this);
    window->setSettingsProvider(
        [self] { return self ? self->m_settings.exclusionQuery : exclusion::QuerySettings{}; });
    window->setGuestProvider([self] {
        if (!self)
            return exclusion::Guest{};
        return exclusion::Guest{self->datarecord[coding::RecordField::Surname]->text(),
                                self->datarecord[coding::RecordField::FirstNames]->text(),
                                self->datarecord[coding::RecordField::BirthDate]->text()};
    });
    TouchFrontEnd *t = touch();
    window->setPlacement(this, Label27, t ? t->touchWindow() : nullptr,
                         t ? t->verdictPicture() : nullptr);
}

void cMain::LoadFingerprintFiles()
{
    const SettingEntry *entry = findSetting(u"FPpath");
    const QString stored = GetINISetting(stationfiles::branchIni(flic->text()), u"settings"_s,
                                         u"FPpath"_s, u"c:\\ProgramData\\Vantro\\tarvelo"_s);
    const QString previous = setuppic->Dir1->text();
    setuppic->applySetting(*entry, stored);
    // A folder that does not exist leaves the list on its previous folder.
    if (!isStationFolder(setuppic->Dir1->text()) ||
        !QFileInfo(platform::hostPath(setuppic->Dir1->text())).isDir())
        setuppic->Dir1->setText(previous.isEmpty() ? u"c:\\ProgramData\\Vantro\\tarvelo"_s
                                                   : previous);
    const QString folder = platform::hostPath(setuppic->Dir1->text());
    const QString own = folder + u"/FP"_s + flic->text() + u".mdb"_s;
    const QString empty = platform::hostPath(DataFolder + u"FP00000.mdb"_s);
    const QString dataCopies = platform::hostPath(DataFolder + u"data"_s);
    QStringList files;
    // Every copy waits until it is on the disk, which takes a while when the disk is busy: the
    // window answers meanwhile.
    waitForRegister([&] {
        if (!QFile::exists(own) && QFile::exists(empty))
            platform::copyFileAtomically(empty, own);
        // Without the empty template either, the branch starts with an empty file of its own:
        // otherwise no finger could ever be enrolled.
        if (!QFile::exists(own) && QFileInfo(folder).isDir() &&
            fingerprint::createTemplateDatabase(own, nullptr) && platform::isInDataFolder(own))
            QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
        for (const QString &name : names) {
            if (!name.startsWith(u"FP"_s) || !name.endsWith(u".mdb"_s) || name.size() >= 12)
                continue;
            files.append(name);
            const QString source = folder + u"/"_s + name;
            const QString target = dataCopies + u"/"_s + name;
            // The fingerprint folder may be the data folder itself: never copy a file onto
            // itself.
            if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
                continue;
            platform::copyFileAtomically(source, target);
        }
    });
    FPFileList = files;
}

void cMain::DownloadExclusionPageMap()
{
    const platform::HttpResult reply =
        serverRequest(platform::serverDataAddress() + "/tarvelo/oasis.ini");
    // Only a real page map replaces the stored one; anything else keeps it usable.
    QString reason;
    const QByteArray text = reply.body + "\r\n";
    if (!reply.ok)
        reason = reply.error.isEmpty() ? u"keine Antwort vom Server"_s : reply.error;
    else if (!reply.good())
        reason = u"Server antwortet mit Status %1"_s.arg(reply.status);
    else
        reason = branchfile::iniFileProblem(text, {u"LOG"_s, u"LOOK"_s});
    setNotice(u"server.oasis"_s, reason.isEmpty()
                                     ? QString()
                                     : branchfile::UnusableMessage.arg(u"oasis.ini"_s, reason));
    if (!reason.isEmpty())
        return;
    QString error;
    bool saved = false;
    waitForRegister([&] {
        saved =
            platform::writeFileAtomically(platform::hostPath(stationfiles::oasisIni), text, &error);
    });
    setNotice(u"disk.oasis"_s, saved ? QString() : u"oasis.ini nicht gespeichert: "_s + error,
              true);
}

bool cMain::DecodeStoredCredential(int code)
{
    QLineEdit *box = code == 99   ? setuppic->pwdn1
                     : code == 98 ? setuppic->OASISUser
                                  : setuppic->OASISpwd;
    const coding::CredentialResult result = coding::DecodeStoredCredential(box->text(), code);
    if (!result.ok())
        return false; // the box keeps the stored code text
    box->setText(result.text);
    return true;
}

namespace {
// %1: "<file>: <reason>".
const QString SaveFailedText =
    QStringLiteral("Einstellungen können nicht gespeichert werden: %1. Es wurde nichts an den "
                   "Server gesendet.");

constexpr QStringView NoBranchText =
    u"Diese Station ist abgemeldet (keine Filiale). Die Einstellungen werden erst wieder "
    u"gespeichert und gesendet, wenn die Station beim nächsten Programmstart wieder angemeldet "
    u"wurde.";

// The keys the save writes into [settings], in the order the file gets them.
constexpr QStringView SavedKeys[] = {
    u"GpicP", u"Gpic", u"kGA",  u"KS",    u"DE",     u"wait",  u"OASIS", u"DC",   u"CG",   u"CGIP",
    u"CGP1",  u"CGP2", u"CGP3", u"CGCam", u"CGUser", u"CGpwd", u"RIP",   u"RIP0", u"RIP1", u"RP",
    u"R1S",   u"NDFP", u"NDAD", u"NDV",   u"abj",    u"FPC",   u"FPQ",   u"FPD",  u"G0",   u"G1",
    u"G2",    u"G3",   u"G4",   u"G5",    u"GS0",    u"GS1",   u"GS2",   u"GS3"};

// The entrance table's relay octets and cameras count once their box was left and accepted: a
// value typed halfway, or refused and left in its box to be mended, never moves a door to
// another box (one that another entrance owns, say).
StationSettings pageSettingsInForce(StationSettings typed, const StationSettings &inForce)
{
    typed.relay.slotOctet = inForce.relay.slotOctet;
    typed.inputs.relay = typed.relay;
    typed.entranceCamera = inForce.entranceCamera;
    return typed;
}

} // namespace

void cMain::setupSettingsPage()
{
    m_settings = setuppic->stationSettings();
    connect(setuppic, &SettingsPage::edited, this, [this] {
        takePageSettings(pageSettingsInForce(setuppic->stationSettings(), m_settings));
    });
    versinfo->installEventFilter(this);
    pwd->installEventFilter(this);
    WheelGuard::install();
    connect(setuppic->overwsave, &QPushButton::clicked, this, &cMain::overwsave_Click);
    connect(setuppic->Restart, &QPushButton::clicked, this, &cMain::Restart_Click);
    connect(setuppic->setend, &QPushButton::clicked, this, &cMain::setend_Click);
    connect(setuppic->Command1, &QPushButton::clicked, this, &cMain::Command1_Click);
    connect(setuppic->Command2, &QPushButton::clicked, this, &cMain::Command2_Click);
#ifdef Q_OS_WIN
    connect(setuppic->Command5, &QPushButton::clicked, this, &cMain::Command5_Click);
#endif
    connect(setuppic->ende, &QPushButton::clicked, this, &cMain::ende_Click);
    connect(Down, &QPushButton::clicked, this, &cMain::Down_Click);
    setupPageChecks();
}

bool cMain::settingsEvent(QObject *watched, QEvent *event)
{
    if (watched == versinfo && event->type() == QEvent::MouseButtonDblClick) {
        versinfo_DblClick();
        return true;
    }
    if (watched == pwd && event->type() == QEvent::KeyPress) {
        // The box stays while the staff type into it: each key restarts the idle clear.
        T1helper = 0;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pwd_Enter();
            return true;
        }
        return false;
    }
    return pageCheckEvent(watched, event);
}

void cMain::versinfo_DblClick()
{
    if (setuppic->pwdn1->text().isEmpty()) {
        setuppic->show();
        setuppic->raise();
        return;
    }
    if (setuppic->isVisible())
        return;
    m_passwordLapsed = false;
    pwd->show();
    pwd->raise();
    pwd->setFocus();
}

void cMain::lapsePasswordBox()
{
    // Hidden with the keyboard, the box would hand it on to the next field, the search field
    // among them: the rest of the password would be typed there in the clear and searched.
    if (pwd->hasFocus()) {
        setFocus(Qt::OtherFocusReason);
        m_passwordLapsed = true;
    }
    pwd->hide();
    pwd->clear();
}

void cMain::pwd_Enter()
{
    if (pwd->text() == setuppic->pwdn1->text()) {
        setuppic->show();
        setuppic->raise();
        LabelRestart =
            admission::pushBackRestart(LabelRestart, admission::RestartPushBack::SettingsPassword);
    }
    pwd->hide();
    pwd->clear();
}

void cMain::Restart_Click()
{
    LabelRestart = admission::RestartAfterSeconds;
    setuppic->Restart->hide();
}

void cMain::setend_Click()
{
    if (!setuppic->Restart->isVisible()) {
        setuppic->hide();
        return;
    }
    platform::messageBoxes().information(u"Hinweis"_s,
                                         u"Die Software wird automatisch neu gestartet."_s);
    // The new station shows the last-five list and snapshot strip as the timed restart keeps
    // them. Without the restart program the station would simply be gone: it stays, and the
    // staff are told.
    if (!admission::timedRestart(lastFiveState(), platform::programStarter()).endProgram) {
        platform::messageBoxes().critical(
            u"Fehler"_s, u"Neustart nicht möglich: restart.exe konnte nicht gestartet werden. "
                         u"Bitte starten Sie die Software von Hand neu."_s);
        return;
    }
    app::endProgram();
}

void cMain::Cam_LostFocus(int index)
{
    QLineEdit *box = setuppic->Cam[index];
    // An entrance without a camera: the load shows it as 0.
    if (box->text().trimmed().isEmpty() || box->text().trimmed() == u"0"_s) {
        m_settings.entranceCamera[std::size_t(index)] = box->text();
        return;
    }
    const double number = coding::leadingNumber(box->text());
    const int camera = std::isfinite(number) && std::abs(number) < 1e6 ? int(number) : 0;
    if (number >= 1 && number <= 32 && number == camera) {
        box->setText(QString::number(camera));
        m_settings.entranceCamera[std::size_t(index)] = box->text();
    } else {
        platform::messageBoxes().critical(
            u"TARVELO - Fehler"_s,
            entranceMessage(index, EntranceCameraColumn,
                            u"Fehler ! Bitte geben Sie die Kameranummer an (1 - 32)."_s));
        // The typed text stays in the box to be mended (the save refuses it meanwhile); emptied
        // it would silently mean "no camera".
        returnFocusTo(box);
    }
}

void cMain::Command2_Click()
{
    PlayAlertSound(1);
}

void cMain::PlayAlertSound(int index)
{
    const QString file = devices::alertSoundFile(index, setuppic->KSound->currentIndex());
    if (!file.isEmpty())
        playSound(file);
}

void cMain::Down_Click()
{
    showMinimized();
}

void cMain::ende_Click()
{
    app::endProgram();
}

void cMain::Command1_Click()
{
    if (m_signedOff)
        return;
    if (!confirmAndSignOffStation())
        return;
    enterSignedOffState();
    platform::messageBoxes().information(u"Hinweis"_s, SignedOffNotice.toString());
}

void cMain::enterSignedOffState()
{
    // Without a branch nothing the station would ask the server or its files is meaningful.
    m_signedOff = true;
    setNotice(u"station.signedoff"_s, SignedOffNotice.toString(), true);
    meldung->setText(SignedOffNotice.toString());
    if (TouchFrontEnd *t = touch())
        t->showMeldung(meldung->text());
    setuppic->Command1->setEnabled(false);
}

void cMain::overwsave_Click()
{
    if (m_start->state.OfflineMode) {
        platform::messageBoxes().information(u"TARVELO Hinweis"_s,
                                             u"Im OFFLINE-Modus nicht möglich."_s);
        return;
    }
    // A signed-off station has no branch: its upload would land in the file every signed-off
    // station shares on the server.
    if (GetINISetting(stationfiles::clIni, u"start"_s, u"FL"_s, QString()).isEmpty()) {
        platform::messageBoxes().critical(u"Fehler"_s, NoBranchText.toString());
        return;
    }
    // What the upload cannot carry and what no device could use is refused before anything is
    // written.
    if (!settingsPageAccepted())
        return;
    const QString branchIni = stationfiles::branchIni(flic->text());
    // A write that fails stops the save: the server must never get the old or a cut file as
    // the new settings.
    QString error;
    const auto saved = [&error](bool written) {
        if (!written)
            platform::messageBoxes().critical(u"Fehler"_s, SaveFailedText.arg(error));
        return written;
    };
    if (setuppic->NP->text() != tarveloName->text() &&
        !saved(
            SaveINISetting(stationfiles::clIni, u"start"_s, u"NP"_s, setuppic->NP->text(), &error)))
        return;

    const QString folder = setuppic->Dir1->text();
    // Only a folder of the station can hold it; any other path names no folder here.
    if (isStationFolder(folder) && QFile::exists(platform::hostPath(folder + u"\\FPData.mdb"_s))) {
        if (!saved(SaveINISetting(branchIni, u"settings"_s, u"FPpath"_s, folder, &error)))
            return;
    } else {
        platform::messageBoxes().critical(
            u"Fehler"_s,
            u"Fingerprint-Datei nicht gefunden. Bitte wenden Sie sich an den Service."_s);
    }

    // A display at an entrance needs the start delay of 15 seconds at least.
    bool anyDisplay = false;
    for (QComboBox *lcd : setuppic->LCD)
        anyDisplay = anyDisplay || lcd->currentIndex() > 0;
    if (anyDisplay && setuppic->Combo1->currentIndex() < 3)
        setuppic->Combo1->setCurrentIndex(3);

    for (QStringView key : SavedKeys) {
        const SettingEntry *entry = findSetting(key);
        // OASIS comes from [clients]; its copy in [settings] only travels to the server.
        if (!saved(SaveINISetting(branchIni, u"settings"_s, key.toString(),
                                  setuppic->savedText(*entry), &error)))
            return;
    }

    ++m_settingsSaves;
    QString why;
    if (UploadBranchFile(&why)) {
        settingsUploadArrived();
        platform::messageBoxes().information(
            u"Hinweis"_s,
            u"Einstellungen gespeichert. Die Daten wurden erfolgreich an den Server gesendet."_s);
        setuppic->Restart->show();
    } else {
        // Saved here all the same: kept from the next download until the server has it.
        settingsUploadFailed(why);
        platform::messageBoxes().critical(u"Fehler"_s, u"Fehler beim Upload !!!"_s);
    }
}
