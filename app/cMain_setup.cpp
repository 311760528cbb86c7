// The settings page's handlers: opening it behind the password, saving and uploading the
// station settings, closing it, and signing the station off.
#include "app/cMain.h"

#include "admission/KioskRules.h"
#include "app/BranchFileTransfer.h"
#include "app/ProgramEnd.h"
#include "app/SettingsPage.h"
#include "app/iniDateien.h"
#include "app/start.h"
#include "coding/LeadingNumber.h"
#include "devices/AlertSound.h"
#include "platform/Cp1252.h"
#include "platform/HttpClient.h"
#include "platform/MessageBoxes.h"
#include "platform/ProgramStarter.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {
// The keys the save writes into [settings], in the order the file gets them.
constexpr QStringView SavedKeys[] = {
    u"GpicP", u"Gpic", u"kGA",  u"KS",    u"DE",     u"wait",  u"OASIS", u"DC",   u"CG",   u"CGIP",
    u"CGP1",  u"CGP2", u"CGP3", u"CGCam", u"CGUser", u"CGpwd", u"RIP",   u"RIP0", u"RIP1", u"RP",
    u"R1S",   u"NDFP", u"NDAD", u"NDV",   u"abj",    u"FPC",   u"FPQ",   u"FPD",  u"G0",   u"G1",
    u"G2",    u"G3",   u"G4",   u"G5",    u"GS0",    u"GS1",   u"GS2",   u"GS3"};
} // namespace

// Event filters go on the version label, the password box and every camera box, so that
// settingsEvent sees their double clicks, keys and focus changes; the buttons are wired to their
// handlers here.
void cMain::setupSettingsPage()
{
    versinfo->installEventFilter(this);
    pwd->installEventFilter(this);
    for (QLineEdit *camera : setuppic->Cam)
        camera->installEventFilter(this);
    connect(setuppic->overwsave, &QPushButton::clicked, this, &cMain::overwsave_Click);
    connect(setuppic->Restart, &QPushButton::clicked, this, &cMain::Restart_Click);
    connect(setuppic->setend, &QPushButton::clicked, this, &cMain::setend_Click);
    connect(setuppic->Command1, &QPushButton::clicked, this, &cMain::Command1_Click);
    connect(setuppic->Command2, &QPushButton::clicked, this, &cMain::Command2_Click);
    connect(setuppic->Command5, &QPushButton::clicked, this, &cMain::Command5_Click);
    connect(setuppic->ende, &QPushButton::clicked, this, &cMain::ende_Click);
    connect(Down, &QPushButton::clicked, this, &cMain::Down_Click);
}

// Returning true consumes the event. The double click and Enter stop here, while other keys return
// false so they still reach the password box and type into it.
bool cMain::settingsEvent(QObject *watched, QEvent *event)
{
    if (watched == versinfo && event->type() == QEvent::MouseButtonDblClick) {
        versinfo_DblClick();
        return true;
    }
    if (watched == pwd && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pwd_Enter();
            return true;
        }
        return false;
    }
    // A camera box that loses focus gets its number checked, and false is still returned so the
    // focus change itself goes ahead.
    if (event->type() == QEvent::FocusOut) {
        for (int i = 0; i < 6; ++i)
            if (watched == setuppic->Cam[i])
                Cam_LostFocus(i);
    }
    return false;
}

// With no settings password stored, the page opens at once. Otherwise the password box appears,
// but not while the page is already open.
void cMain::versinfo_DblClick()
{
    if (setuppic->pwdn1->text().isEmpty()) {
        setuppic->show();
        setuppic->raise();
        return;
    }
    if (setuppic->isVisible())
        return;
    pwd->show();
    pwd->raise();
    pwd->setFocus();
}

void cMain::pwd_Enter()
{
    // The typed text is compared with pwdn1, which LoadSettings has already decoded. A match also
    // pushes back the pending restart so it does not strike while the page is open.
    if (pwd->text() == setuppic->pwdn1->text()) {
        setuppic->show();
        setuppic->raise();
        LabelRestart =
            admission::pushBackRestart(LabelRestart, admission::RestartPushBack::SettingsPassword);
    }
    // The box is hidden and emptied whether or not the password matched, so a wrong attempt leaves
    // nothing typed behind.
    pwd->hide();
    pwd->clear();
}

void cMain::Restart_Click()
{
    // Hiding the button makes a later close of the page simply hide it (see setend_Click) instead
    // of restarting the program at once.
    LabelRestart = admission::RestartAfterSeconds;
    setuppic->Restart->hide();
}

void cMain::setend_Click()
{
    // Restart is visible only after a save whose upload succeeded. Closing the page then means an
    // immediate restart; in every other case the page is just hidden.
    if (!setuppic->Restart->isVisible()) {
        setuppic->hide();
        return;
    }
    platform::messageBoxes().information(u"Hinweis"_s,
                                         u"Die Software wird automatisch neu gestartet."_s);
    // The restart program waits for this process to end before it starts the station again.
    platform::programStarter().start(u"c:\\ProgramData\\Vantro\\tarvelo\\restart.exe"_s,
                                     {QString::number(QCoreApplication::applicationPid())});
    app::endProgram();
}

void cMain::Cam_LostFocus(int index)
{
    QLineEdit *box = setuppic->Cam[index];
    // leadingNumber reads the number at the start of the text. Its whole part is used only when it
    // is finite and below 1e6; anything else counts as 0.
    const double number = coding::leadingNumber(box->text());
    const int camera = std::isfinite(number) && std::abs(number) < 1e6 ? int(number) : 0;
    // Whole numbers are written back without decimals. For example, "12 " becomes "12", while a
    // number with a fraction keeps its own text.
    box->setText(number == camera ? QString::number(camera) : QString::number(number));
    // Anything outside 1 to 32 shows the message and empties the box. For example, "40" or "0"
    // both leave the box blank.
    if (number < 1 || number > 32) {
        platform::messageBoxes().critical(
            u"TARVELO - Fehler"_s, u"Fehler ! Bitte geben Sie die Kameranummer an (1 - 32)."_s);
        box->clear();
    }
}

void cMain::Command2_Click()
{
    PlayAlertSound(1);
}

void cMain::PlayAlertSound(int index)
{
    // The sound file depends on the alert index and the sound chosen in KSound. An empty name
    // means nothing is played.
    const QString file = devices::alertSoundFile(index, setuppic->KSound->currentIndex());
    if (!file.isEmpty())
        devices::soundPlayer().play(file);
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
    // Signing off clears the branch (FL) and ID in the client file, sets log to 0, and points
    // autostart at no_tarvelo_cl.exe.
    SaveINISetting(stationfiles::clIni, u"start"_s, u"log"_s, u"0"_s);
    SaveINISetting(stationfiles::clIni, u"start"_s, u"ID"_s, QString());
    SaveINISetting(stationfiles::clIni, u"start"_s, u"FL"_s, QString());
    WriteRegistryString(platform::RegistryRoot::CurrentUser,
                        u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"_s, u"tarvelo"_s,
                        u"c:\\ProgramData\\Vantro\\tarvelo\\no_tarvelo_cl.exe"_s);
}

void cMain::overwsave_Click()
{
    // An offline station is turned away before any file is written.
    if (m_start->state.OfflineMode) {
        platform::messageBoxes().information(u"TARVELO Hinweis"_s,
                                             u"Im OFFLINE-Modus nicht möglich."_s);
        return;
    }
    const QString branchIni = stationfiles::branchIni(flic->text());
    // The station name is stored only when it differs from the customer's name, which is the name
    // LoadSettings shows when none is stored.
    if (setuppic->NP->text() != tarveloName->text())
        SaveINISetting(stationfiles::clIni, u"start"_s, u"NP"_s, setuppic->NP->text());

    const QString folder = setuppic->Dir1->text();
    // FPpath is written only if the folder holds FPData.mdb. Otherwise the staff see a message and
    // the rest of the save still goes on.
    if (QFile::exists(platform::hostPath(folder + u"\\FPData.mdb"_s)))
        SaveINISetting(branchIni, u"settings"_s, u"FPpath"_s, folder);
    else
        platform::messageBoxes().critical(
            u"Fehler"_s,
            u"Fingerprint-Datei nicht gefunden. Bitte wenden Sie sich an den Service."_s);

    // A display at an entrance needs the start delay of 15 seconds at least.
    bool anyDisplay = false;
    for (QComboBox *lcd : setuppic->LCD)
        anyDisplay = anyDisplay || lcd->currentIndex() > 0;
    if (anyDisplay && setuppic->Combo1->currentIndex() < 3)
        setuppic->Combo1->setCurrentIndex(3);

    // SavedKeys fixes which keys go into [settings] and the order they are written in, each as the
    // page's saved text for that entry.
    for (QStringView key : SavedKeys) {
        const SettingEntry *entry = findSetting(key);
        // OASIS comes from [clients]; its copy in [settings] only travels to the server.
        SaveINISetting(branchIni, u"settings"_s, key.toString(), setuppic->savedText(*entry));
    }

    // Only a successful upload shows Restart, and that is what lets setend_Click restart the
    // program.
    if (UploadBranchFile()) {
        platform::messageBoxes().information(
            u"Hinweis"_s,
            u"Einstellungen gespeichert. Die Daten wurden erfolgreich an den Server gesenden."_s);
        setuppic->Restart->show();
    } else {
        platform::messageBoxes().critical(u"Fehler"_s, u"Fehler beim Upload !!!"_s);
    }
}

bool cMain::UploadBranchFile()
{
    // An unreadable branch file sends no lines at all. The request still carries the folder and
    // branch.
    QByteArray lines;
    QFile file(platform::hostPath(stationfiles::branchIni(flic->text())));
    if (file.open(QIODevice::ReadOnly))
        lines = branchfile::uploadLines(file.readAll());
    const QString fl = GetINISetting(stationfiles::clIni, u"start"_s, u"FL"_s, QString());
    // The query is made of the encoded program folder, a semicolon, the encoded branch from the
    // client file, then the file's upload lines.
    const QByteArray url = platform::serverDataAddress() + "/tarvelo/DATA/addfilialini.cgi?" +
                           branchfile::encodeLine(m_start->state.tarveloverz) + ";" +
                           branchfile::encodeLine(fl) + lines;
    const platform::HttpResult reply =
        platform::httpGet(url, platform::ServerTimeoutMs, platform::SettingsMaxBytes);
    // The upload counts as successful only when the request succeeded and the body is exactly
    // "OK".
    return reply.ok && reply.body == "OK";
}
