// The station settings: the catalogue read into the settings page and its effects.
#include "app/cMain.h"

#include "app/BranchFileTransfer.h"
#include "app/SettingsPage.h"
#include "app/iniDateien.h"
#include "app/ProgramEnd.h"
#include "app/start.h"
#include "coding/Scrambling.h"
#include "devices/HttpNetworkCamera.h"
#include "exclusion/ExclusionQuery.h"
#include "exclusion/OASISWeb.h"
#include "platform/DurableFile.h"
#include "platform/HttpClient.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"
#include "platform/WindowPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

using stationfiles::DataFolder;

// Reads the station's settings, entry by entry through the settings catalogue, from the branch
// file or cl.ini into the settings page, and carries out what each one sets. LoadSettings works in
// a fixed order: each apply fills a page control, and the lines after it read that control back to
// act on it. These actions include the start countdown, the exclusion query and its window, the
// autostart entry, the window area, the network camera, the hidden record fields and the
// fingerprint files. Stored credentials are decoded in their boxes right after they are applied,
// so every later test of those boxes sees the decoded text. The exclusion window's providers read
// the page's controls each time they are asked.
void cMain::ShowStartCountdown(int seconds)
{
    meldung->setText(u"Start in "_s + QString::number(seconds) + u" Sekunden"_s);
    ++countdownShown;
}

void cMain::LoadSettings()
{
    const QString branchIni = stationfiles::branchIni(flic->text());
    // Picks the entry's default by its source, so a missing key takes the customer name, a fixed
    // folder or the pics folder, then reads the key from cl.ini or from the branch file.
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
    // Hands the raw text to the page, which sets whatever control the entry names.
    auto apply = [&](QStringView key, SettingFile file = SettingFile::Branch) {
        const SettingEntry *entry = findSetting(key, file);
        setuppic->applySetting(*entry, read(key, file));
    };

    // 1. Start delay, only when the program was started without a command line.
    apply(u"wait");
    const int delay = startDelaySeconds(setuppic->Combo1->currentIndex());
    // The loop shows delay plus one values, from delay down to 0, one second apart; with a delay
    // of 15 that is sixteen messages and about sixteen seconds of waiting.
    if (m_start->state.wait.isEmpty() && delay > 0) {
        for (int k = delay; k >= 0; --k) {
            ShowStartCountdown(k);
            repaint();
            app::pauseMs(1000);
        }
    }

    // 2.
    apply(u"NP", SettingFile::ClIni);
    // An empty NP in cl.ini falls back to the customer name.
    if (setuppic->NP->text().isEmpty())
        setuppic->NP->setText(tarveloName->text());

    // 3. Fingerprint template files.
    LoadFingerprintFiles();
    QDir().mkpath(platform::hostPath(DataFolder + u"pics"_s));

    // 4.-5.
    apply(u"Gpic");
    apply(u"GpicP");
    // Read after the branch value, so a GpicP in cl.ini overrides it.
    if (mobileVisible())
        apply(u"GpicP", SettingFile::ClIni);
    apply(u"kGA");
    apply(u"KS");
    apply(u"DE");

    // 6. The exclusion query.
    apply(u"OASIS");
    apply(u"OASISUser");
    // The decode runs only on stored text; codes 98 and 97 choose the user and password boxes.
    if (!setuppic->OASISUser->text().isEmpty())
        DecodeStoredCredential(98);
    apply(u"OASISpwd");
    if (!setuppic->OASISpwd->text().isEmpty())
        DecodeStoredCredential(97);
    apply(u"OASISUserNr");
    apply(u"OASISSite");
    // Runs after the decodes, so it tests the decoded user and password; if any one of the three
    // is empty, the query is switched off.
    if (setuppic->OASISSite->text().isEmpty() || setuppic->OASISpwd->text().isEmpty() ||
        setuppic->OASISUser->text().isEmpty())
        setuppic->OASISaktiv->setChecked(false);
    if (m_start->state.OfflineMode) {
        setuppic->OASISaktiv->setChecked(false);
        // The user name is replaced by the same number of stars, so its length stays visible but
        // its text does not.
        setuppic->OASISUser->setText(QString(setuppic->OASISUser->text().size(), u'*'));
    }
    // The page map is fetched before the window is connected and shown; a failed fetch only adds a
    // notice and keeps the stored map.
    if (setuppic->OASISaktiv->isChecked())
        DownloadExclusionPageMap();
    if (setuppic->OASISaktiv->isChecked()) {
        connectExclusionWindow();
        OASISWeb::instance()->show();
    }
    // These boxes are locked in every case, whether the query is on or off.
    for (QWidget *box : std::initializer_list<QWidget *>{setuppic->OASISaktiv, setuppic->OASISUser,
                                                         setuppic->OASISpwd, setuppic->OASISUserNr,
                                                         setuppic->OASISSite})
        box->setEnabled(false);

    // 7. Autostart, written on every start.
    apply(u"win");
    // Written on every start, so the Run entry follows Check2 as the branch file set it.
    WriteRegistryString(platform::RegistryRoot::CurrentUser,
                        u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"_s, u"tarvelo"_s,
                        DataFolder + (setuppic->Check2->isChecked() ? u"tarvelo_cl.exe"_s
                                                                    : u"no_tarvelo_cl.exe"_s));

    // 8.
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
        // Only the interval is set here; the timer's start is left to other code.
        TimerWinBlock->setInterval(250);
    } else if (!mobileVisible() && display) {
        // Without the window guard the window takes the available area, leaving the task bar free.
        platform::fillArea(this, display->availableGeometry());
    }
    apply(u"noclose");
    RX->show();
    apply(u"K2");
    apply(u"L5");
    apply(u"lB");

    // 9. The settings password is decoded even when empty.
    apply(u"pass");
    // A decode that fails leaves pwdn1 holding the stored code text.
    DecodeStoredCredential(99);

    // 10. What the central server manages stays read-only on the settings page.
    for (QWidget *box : std::initializer_list<QWidget *>{
             setuppic->Check2, setuppic->Check3, setuppic->nomin, setuppic->winblock,
             setuppic->noclose, setuppic->K2, setuppic->OASISaktiv, setuppic->lfive, setuppic->lB})
        box->setEnabled(false);

    // 11. Network camera.
    for (QStringView key : {u"CGIP", u"CGP1", u"CGP2", u"CGP3", u"CGCam", u"CGUser", u"CGpwd"})
        apply(key);
    apply(u"CG");
    if (setuppic->CGaktiv->isChecked()) {
        devices::CameraSettings camera;
        camera.CGIP = setuppic->CGIP->text();
        camera.CGP1 = setuppic->CGP1->text();
        camera.CGP2 = setuppic->CGP2->text();
        camera.CGP3 = setuppic->CGP3->text();
        camera.CGCam = setuppic->CGCam->text();
        camera.CGUser = setuppic->CGUser->text();
        camera.CGpwd = setuppic->CGpwd->text();
        QString error;
        // A failed connect is only reported; the live view is still shown and the one-second feed
        // still started.
        if (!m_camera->connect(camera, &error))
            meldung2->setText(u"Kamera nicht erreichbar: "_s + error);
        LiveX1->show();
        for (QLabel *picture : Pic)
            picture->show();
        m_liveFeed->start(1000);
    } else {
        m_liveFeed->stop();
        m_camera->disconnect();
        LiveX1->hide();
    }

    // 12.-16.
    for (QStringView key : {u"DC", u"RIP", u"RIP0", u"RIP1", u"RP", u"R1S"})
        apply(key);
    apply(u"NDFP");
    // Without fingerprint data, fields 3, 4 and 6 and their labels disappear; nothing here shows
    // them again when the option is off.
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
}

void cMain::connectExclusionWindow()
{
    // The window is shared and outlives this one, so each provider holds a QPointer and returns
    // empty settings or an empty guest once this window is gone.
    OASISWeb *window = OASISWeb::instance();
    // The query window lives until the program ends, possibly longer than this window.
    const QPointer<cMain> self(this);
    window->setSettingsProvider([self] {
        exclusion::QuerySettings settings;
        if (!self)
            return settings;
        // Read when the query asks, so edits made on the page after loading still reach it.
        settings.site = self->setuppic->OASISSite->text();
        settings.user = self->setuppic->OASISUser->text();
        settings.userNr = self->setuppic->OASISUserNr->text();
        settings.password = self->setuppic->OASISpwd->text();
        settings.testMode = self->setuppic->OASISTests->isChecked();
        return settings;
    });
    window->setGuestProvider([self] {
        if (!self)
            return exclusion::Guest{};
        // The guest is built from record fields 1, 2 and 5 as they stand at query time.
        return exclusion::Guest{self->datarecord[1]->text(), self->datarecord[2]->text(),
                                self->datarecord[5]->text()};
    });
    window->setPlacement(this, meldung);
}

void cMain::LoadFingerprintFiles()
{
    const SettingEntry *entry = findSetting(u"FPpath");
    // FPpath is read directly with its own fallback folder rather than through the catalogue
    // default.
    const QString stored = GetINISetting(stationfiles::branchIni(flic->text()), u"settings"_s,
                                         u"FPpath"_s, u"c:\\ProgramData\\Vantro\\tarvelo"_s);
    // Kept so that a stored folder that does not exist falls back to the folder already shown, or
    // to the fixed folder if none was shown.
    const QString previous = setuppic->Dir1->text();
    setuppic->applySetting(*entry, stored);
    // A folder that does not exist leaves the list on its previous folder.
    if (!QFileInfo(platform::hostPath(setuppic->Dir1->text())).isDir())
        setuppic->Dir1->setText(previous.isEmpty() ? u"c:\\ProgramData\\Vantro\\tarvelo"_s
                                                   : previous);
    const QString folder = platform::hostPath(setuppic->Dir1->text());
    // The station's own template file, FP followed by the flic text, is created from FP00000.mdb
    // if it is missing.
    const QString own = folder + u"/FP"_s + flic->text() + u".mdb"_s;
    if (!QFile::exists(own))
        QFile::copy(platform::hostPath(DataFolder + u"FP00000.mdb"_s), own);

    FPFileList.clear();
    const QString dataCopies = platform::hostPath(DataFolder + u"data"_s);
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        // Only names shorter than 12 characters count: FP12345.mdb, with 11, is listed and copied,
        // while FP123456.mdb, with 12, is skipped. The list comes out sorted by name.
        if (!name.startsWith(u"FP"_s) || !name.endsWith(u".mdb"_s) || name.size() >= 12)
            continue;
        FPFileList.append(name);
        const QString source = folder + u"/"_s + name;
        const QString target = dataCopies + u"/"_s + name;
        // The fingerprint folder may be the data folder itself: never copy a file onto itself.
        if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
            continue;
        // Copied atomically, so a reader of the data folder never sees half a file.
        platform::copyFileAtomically(source, target);
    }
}

void cMain::DownloadExclusionPageMap()
{
    const platform::HttpResult reply =
        platform::httpGet(platform::serverDataAddress() + "/tarvelo/oasis.ini",
                          platform::ServerTimeoutMs, platform::SettingsMaxBytes);
    // Only a real page map replaces the stored one; anything else keeps it usable.
    QString reason;
    // A line break is appended before the check, and the same text is written.
    const QByteArray text = reply.body + "\r\n";
    // The first failing test supplies the reason: no answer, a bad status, or an ini text that the
    // check against LOG and LOOK refuses.
    if (!reply.ok)
        reason = reply.error.isEmpty() ? u"keine Antwort vom Server"_s : reply.error;
    else if (!reply.good())
        reason = u"Server antwortet mit Status %1"_s.arg(reply.status);
    else
        reason = branchfile::iniFileProblem(text, {u"LOG"_s, u"LOOK"_s});
    if (!reason.isEmpty()) {
        addNotice(branchfile::UnusableMessage.arg(u"oasis.ini"_s, reason));
        return;
    }
    QString error;
    // The stored map is replaced atomically; a write error becomes a notice and leaves the old
    // file in place.
    if (!platform::writeFileAtomically(platform::hostPath(stationfiles::oasisIni), text, &error))
        addNotice(u"oasis.ini nicht gespeichert: "_s + error);
}

void cMain::DecodeStoredCredential(int code)
{
    // Code 99 decodes the settings password, 98 the exclusion user, and any other code, such as
    // 97, the exclusion password.
    QLineEdit *box = code == 99   ? setuppic->pwdn1
                     : code == 98 ? setuppic->OASISUser
                                  : setuppic->OASISpwd;
    const coding::CredentialResult result = coding::DecodeStoredCredential(box->text(), code);
    if (!result.ok())
        return; // the box keeps the stored code text
    // Keeps the last decoded text as well as putting it into the box.
    decodierhelper = result.text;
    box->setText(result.text);
}
