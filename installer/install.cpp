/*
 * Runs the installer window from its first checks to its end. Form_Load runs once from the event
 * loop. It takes the single-instance lock and refuses while the main program runs or the payload
 * is short or incomplete. It then stores the user-account-control and auto-install flags as text
 * in the hidden labels BUAC and AutoI, which later steps parse back as state. Command1_Click
 * either switches control off and reboots, abandons the automatic run, or copies components and
 * payload on a worker thread and then creates shortcuts. Start refusals, the reboot request and a
 * finished installation all end in endInstaller, while a failed copy leaves the window open for
 * another attempt.
 */
#include "installer/install.h"

#include "installer/InstallerRun.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBoxes.h"
#include "platform/ProgramStarter.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Colour for labels that report a problem; setDarkRed applies it.
const QColor DarkRed(192, 0, 0);

QString tempFolderText()
{
    // installer::TempFolder is held as UTF-16 text, and this turns it into a QString for the
    // messages that name the folder.
    return QString::fromUtf16(installer::TempFolder);
}

// Only the WindowText role changes, so the rest of the label's palette stays. CheckCameraComponent
// undoes it by giving okAX the window's palette again.
void setDarkRed(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, DarkRed);
    label->setPalette(palette);
}

} // namespace

// Builds every widget in a nine-row grid. The status widgets and buttons start hidden until
// Form_Load has decided which of them apply.
install::install(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(u"Install TARVELO Client"_s);

    Label6 = new QLabel(u"    Client                Filial Software"_s, this);
    Label1 = new QLabel(u"Vista / Windows 7 / Win 8 Benutzerkontensteuerung"_s, this);
    // BUAC and AutoI are never shown by this code. Their text holds the numbers read in Form_Load,
    // and Form_Load and Command1_Click read them back with toInt.
    UACon = new QLabel(this);
    BUAC = new QLabel(this);
    AutoI = new QLabel(this);
    Label5 = new QLabel(
        u"Die Benutzerkontensteuerung ist an ! Eine Installation ist nur möglich wenn diese "
        u"ausgeschaltet ist. Klicken Sie auf Auto-Installation. Die Benutzerkontensteuerung "
        u"wird ausgeschaltet und das System neu gestartet. Danach wird das Programm "
        u"automatisch installiert und die Benutzerkontensteuerung wieder eingeschaltet."_s,
        this);
    Label5->setWordWrap(true);
    Label2 = new QLabel(u"OCX"_s, this);
    // okocx and okDLL start as "OK"; InstallComponents only ever changes them to "NO".
    okocx = new QLabel(u"OK"_s, this);
    Label3 = new QLabel(u"DLL"_s, this);
    okDLL = new QLabel(u"OK"_s, this);
    Label4 = new QLabel(u"ActiveX"_s, this);
    // okAX starts empty. CheckCameraComponent sets it to "OK" or to a message, and the branches
    // below compare its text with "OK".
    okAX = new QLabel(this);
    okAX->setWordWrap(true);
    Command1 = new QPushButton(u"Start Installation"_s, this);
    WebcamD = new QPushButton(u"Download"_s, this);
    ProgressBar1 = new QProgressBar(this);
    // Timer1 is part of the window but has nothing to do.
    Timer1 = new QTimer(this);

    auto *layout = new QGridLayout(this);
    layout->addWidget(Label6, 0, 0, 1, 2);
    layout->addWidget(Label1, 1, 0);
    layout->addWidget(UACon, 1, 1);
    layout->addWidget(Label5, 2, 0, 1, 2);
    layout->addWidget(Label2, 3, 0);
    layout->addWidget(okocx, 3, 1);
    layout->addWidget(Label3, 4, 0);
    layout->addWidget(okDLL, 4, 1);
    layout->addWidget(Label4, 5, 0);
    layout->addWidget(okAX, 5, 1);
    layout->addWidget(ProgressBar1, 6, 0, 1, 2);
    layout->addWidget(WebcamD, 7, 0);
    layout->addWidget(Command1, 7, 1);
    layout->addWidget(BUAC, 8, 0);
    layout->addWidget(AutoI, 8, 1);

    // Hidden until Form_Load or a click shows the widgets that fit the station's state.
    for (QWidget *hidden : std::initializer_list<QWidget *>{BUAC, AutoI, UACon, Label5, okocx,
                                                            okDLL, okAX, Command1, WebcamD})
        hidden->hide();

    connect(Command1, &QPushButton::clicked, this, &install::Command1_Click);
    connect(WebcamD, &QPushButton::clicked, this, &install::WebcamD_Click);
    resize(560, 360);
    // Default for the program that the autostart names after the switch-off reboot; it can be set
    // to another file before Form_Load runs.
    runningProgram = QCoreApplication::applicationFilePath();
}

install::~install() = default;

// Checks run cheapest and most decisive first. The lock comes before anything touches the payload,
// and each refusal logs, tells the user and ends the installer.
void install::Form_Load()
{
    installer::logLine(u"Installationsprogramm gestartet."_s);
    // A second installer would copy and delete the same payload under the first one's feet.
    m_lock = std::make_unique<platform::InstanceLock>(installer::installerInstanceName());
    if (!m_lock->tryLock()) {
        m_lock.reset();
        installer::logLine(u"Abbruch: ein anderes Installationsprogramm läuft bereits."_s);
        platform::messageBoxes().information(
            u"Hinweis"_s, u"Das Installationsprogramm läuft bereits. Bitte warten Sie, bis es "
                          u"fertig ist."_s);
        endInstaller();
        return;
    }
    if (installer::mainProgramRunning()) {
        installer::logLine(u"Abbruch: die TARVELO Software läuft noch."_s);
        platform::messageBoxes().information(u"Hinweis"_s,
                                             u"Bitte beenden Sie zuerst die TARVELO Software !"_s);
        endInstaller();
        return;
    }

    File1 = installer::payloadList();
    // The count is checked before the named files, so an empty or nearly empty folder gets the
    // short message.
    if (File1.size() < installer::MinimumPayloadFiles) {
        installer::logLine(u"Abbruch: im Ordner %1 liegen %2 Dateien, nötig sind mindestens %3."_s
                               .arg(tempFolderText())
                               .arg(File1.size())
                               .arg(installer::MinimumPayloadFiles));
        platform::messageBoxes().critical(u"Fehler"_s,
                                          u"Fehler - Updatedateien sind nicht vorhanden !"_s);
        endInstaller();
        return;
    }
    // Two missing files, for example a.dll and b.ocx, give "a.dll und b.ocx fehlen"; a single one
    // gives "fehlt".
    if (const QStringList missing = installer::missingRequiredPayload(File1); !missing.isEmpty()) {
        const QString text =
            u"Fehler - Updatedateien sind unvollständig: %1 %2 im Ordner %3. Es wurde nichts "
            u"installiert."_s.arg(missing.join(u" und "_s),
                                  missing.size() == 1 ? u"fehlt"_s : u"fehlen"_s, tempFolderText());
        installer::logLine(u"Abbruch: "_s + text);
        platform::messageBoxes().critical(u"Fehler"_s, text);
        endInstaller();
        return;
    }

    // A non-zero number means user-account control is on. AutoI greater than zero marks the run
    // after the switch-off reboot.
    BUAC->setText(QString::number(installer::readUacState()));
    AutoI->setText(QString::number(installer::readAutoInstallFlag()));
    installer::logLine(u"%1 Installationsdateien gefunden; Benutzerkontensteuerung EnableLUA=%2, "
                       u"automatische Installation AI=%3."_s.arg(File1.size())
                           .arg(BUAC->text(), AutoI->text()));
    // Must run before the okAX comparisons below, which read the text it sets.
    CheckCameraComponent();

    // With control on, Label5 is shown. Command1_Click uses that visible label as the sign that it
    // must switch off and reboot, or abandon when AutoI is already set.
    if (BUAC->text().toInt() != 0) {
        UACon->setText(u"ON"_s);
        setDarkRed(UACon);
        UACon->show();
        Label5->show();
        Command1->setText(u"Auto-Installation"_s);
        // With the camera component present there is nothing to wait for, so the click happens at
        // once without the user.
        if (okAX->text() == u"OK"_s) {
            Command1_Click();
        } else {
            // The component is asked for in the run after the reboot.
            installer::logLine(u"Warte auf Auto-Installation: die Kamerakomponente wird nach dem "
                               u"Neustart verlangt."_s);
            Command1->show();
            okAX->hide();
        }
        return;
    }

    // Control is off, so the installation itself can follow.
    UACon->setText(u"OK"_s);
    UACon->show();
    if (AutoI->text().toInt() == 1) {
        Command1->hide();
        refresh();
    }
    Command1->hide();
    // The installation starts by itself once the camera component is there; otherwise only the
    // download button is offered.
    if (okAX->text() == u"OK"_s) {
        Command1_Click();
    } else {
        installer::logLine(u"Warte auf die Kamerakomponente: Download angeboten."_s);
        WebcamD->show();
    }
}

// Sets okAX from installer::cameraComponentInstalled and repaints at once via refresh, because
// this can run inside Form_Load before the event loop paints. A missing component also hides the
// progress bar.
void install::CheckCameraComponent()
{
    if (installer::cameraComponentInstalled()) {
        okAX->setText(u"OK"_s);
        okAX->setPalette(palette());
        okAX->show();
        refresh();
    } else {
        okAX->setText(u"Fehlende Komponente ! Optivane_ActiveX ! Bitte jetzt manuell downloaden "
                      u"und installieren."_s);
        setDarkRed(okAX);
        okAX->show();
        refresh();
        ProgressBar1->hide();
        refresh();
    }
    installer::pause(1000);
}

// Opens the download address in the browser program. Whether or not that works, Command1 is shown
// and okAX no longer reads "OK", so the next Command1_Click checks the component again.
void install::WebcamD_Click()
{
    if (platform::programStarter().start(QString::fromUtf16(installer::BrowserProgram),
                                         {installer::cameraDownloadAddress()}))
        installer::logLine(u"Browser für den Download der Kamerakomponente gestartet."_s);
    else
        showFailure(u"Der Browser kann nicht gestartet werden. Bitte laden Sie die Komponente "
                    u"von %1."_s.arg(installer::cameraDownloadAddress()));
    Command1->show();
    okAX->setText(u"Wenn Installation abgeschlossen klicken Sie bitte auf Start Installation."_s);
}

// Has two branches. While Label5 is visible and BUAC is non-zero, it handles user-account control.
// Otherwise it re-checks the camera component, installs, deletes the temp copies and starts a
// reboot or restart.
void install::Command1_Click()
{
    // copyInstallation spins a nested event loop, so a call can arrive during the copy; it does
    // nothing then.
    if (m_copying)
        return;
    const qint32 uacState = BUAC->text().toInt();
    if (!Label5->isHidden() && uacState != 0) {
        QString error;
        // AutoI above zero means the reboot meant to switch control off has already happened.
        if (AutoI->text().toInt() > 0) {
            // Control is on again after the reboot that should have switched it off: rebooting
            // once more would only go round in circles. The payload stays for the next attempt.
            const bool abandoned = installer::abandonAutomaticInstallation(&error);
            installer::logLine(
                abandoned ? u"Automatische Installation abgebrochen, kein weiterer Neustart: "
                            u"Autostart auf %1, AI=0."_s.arg(
                                QString::fromUtf16(installer::NoInstallAutostart))
                          : u"Automatische Installation abgebrochen, kein weiterer Neustart."_s);
            Command1->hide();
            AutoI->setText(u"0"_s);
            const QString text =
                u"Die Benutzerkontensteuerung ist nach dem Neustart immer noch an. Bitte "
                u"schalten Sie sie von Hand aus und starten Sie die Installation erneut "
                u"(die Installationsdateien bleiben im Ordner %1)."_s.arg(tempFolderText());
            showNoAutoInstallation(text);
            // The reason from abandonAutomaticInstallation is added on its own line only when it
            // set one.
            showFailure(text + (error.isEmpty() ? QString() : u"\n"_s + error));
            return;
        }
        // On success the installer ends right away and the reboot follows; on failure control
        // stays on and nothing is rebooted.
        if (!installer::switchOffUacAndReboot(uacState, runningProgram, &error)) {
            Command1->hide();
            const QString text = u"Die Benutzerkontensteuerung wurde nicht ausgeschaltet und der "
                                 u"PC nicht neu gestartet:\n"_s +
                                 error +
                                 u"\nBitte beheben Sie die Ursache und starten Sie die "
                                 u"Installation erneut."_s;
            showNoAutoInstallation(text);
            showFailure(text);
            return;
        }
        installer::logLine(u"Benutzerkontensteuerung ausgeschaltet (vorher EnableLUA=%1), "
                           u"Autostart auf %2 gesetzt, Neustart ausgelöst."_s.arg(
                               BUAC->text(), QString::fromUtf16(installer::InstallerAutostart)));
        endInstaller();
        return;
    }

    // Checked again because WebcamD_Click may have sent the user to install the component
    // meanwhile.
    CheckCameraComponent();
    if (okAX->text() != u"OK"_s) {
        installer::logLine(u"Keine Installation: die Kamerakomponente fehlt noch."_s);
        Command1->hide();
        return;
    }

    installer::logLine(
        u"Installation beginnt: %1 Dateien aus %2."_s.arg(File1.size()).arg(tempFolderText()));
    // Copy failures and the shortcut failure all go into errors, and any entry stops before the
    // temp copies are deleted.
    QStringList errors;
    QString error;
    copyInstallation(&errors);
    if (!CreateDesktopShortcut(&error))
        errors.append(error);
    if (!errors.isEmpty()) {
        // The payload stays in the temp folder for another attempt.
        showFailure(u"Die Installation ist nicht vollständig:\n"_s + errors.join(u'\n') +
                    u"\nDie Installationsdateien bleiben für einen neuen Versuch."_s);
        Command1->setText(u"Start Installation"_s);
        Command1->show();
        return;
    }
    // Lets Form_Unload delete the payload too, should the window still be closed later.
    m_installed = true;
    installer::logLine(u"Komponenten, Dateien und Verknüpfungen installiert."_s);
    DeleteTempCopies();

    // In the automatic run, finishAutomaticInstallation logs control going back to its earlier
    // value and a reboot. Otherwise the restart program starts the main software again.
    if (AutoI->text().toInt() > 0) {
        if (installer::finishAutomaticInstallation(&error))
            installer::logLine(u"Automatische Installation beendet: Benutzerkontensteuerung "
                               u"zurück auf EnableLUA=%1, Autostart auf %2, Neustart ausgelöst."_s
                                   .arg(installer::readUacState())
                                   .arg(QString::fromUtf16(installer::NoInstallAutostart)));
        else
            showFailure(u"Die Installation ist abgeschlossen, aber: "_s + error);
    } else if (installer::startRestartProgram(&error)) {
        installer::logLine(u"restart.exe gestartet: die TARVELO Software startet neu."_s);
    } else {
        showFailure(u"Die Installation ist abgeschlossen, aber: "_s + error);
    }
    endInstaller();
}

// Returns true only when both the component step and the payload copy succeeded. Each failure's
// text is appended to errors.
bool install::copyInstallation(QStringList *errors)
{
    // A local copy of the payload list, read by the worker thread through a reference.
    const QStringList files = File1;
    // The maximum is at least 1, since a 0..0 range makes a QProgressBar show a busy indicator. An
    // empty list gives range 0..1, which ends full.
    ProgressBar1->setRange(0, int(std::max<qsizetype>(1, files.size())));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    m_copying = true;
    Command1->setEnabled(false);
    WebcamD->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);

    installer::ComponentResult components;
    bool copied = false;
    QString copyError;
    QProgressBar *bar = ProgressBar1;
    // Called on the worker thread. The queued invokeMethod runs the setValue on the bar's own
    // thread.
    const auto progress = [bar](int done) {
        QMetaObject::invokeMethod(
            bar, [bar, done] { bar->setValue(done); }, Qt::QueuedConnection);
    };
    // The lambda captures locals by reference. This function does not return before
    // worker->wait(), so they outlive the thread's work.
    QThread *worker = QThread::create([&components, &copied, &copyError, &files, &progress] {
        components = installer::installComponents();
        copied = installer::copyPayload(files, &copyError, progress);
    });
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // A nested event loop keeps the window painting and delivers the queued progress until the
    // thread's finished signal quits it.
    loop.exec();
    // finished can arrive before the thread has fully stopped; wait() ensures it has before the
    // delete.
    worker->wait();
    delete worker;
    // Progress still queued is the past now.
    ProgressBar1->setValue(ProgressBar1->maximum());

    QGuiApplication::restoreOverrideCursor();
    Command1->setEnabled(true);
    WebcamD->setEnabled(true);
    m_copying = false;

    QString error;
    // Runs on the window's thread after the worker, since it touches labels.
    if (!InstallComponents(components, &error))
        errors->append(error);
    if (!copied)
        errors->append(copyError);
    return components.ok && copied;
}

// An empty optional leaves its label hidden. A true value shows "OK" and a false one shows a
// dark-red "NO". The result is result.ok, with result.error copied only on failure and only when
// error is given.
bool install::InstallComponents(const installer::ComponentResult &result, QString *error)
{
    if (result.ocxPresent) {
        if (!*result.ocxPresent) {
            okocx->setText(u"NO"_s);
            setDarkRed(okocx);
        }
        okocx->show();
    }
    if (result.dllPresent) {
        if (!*result.dllPresent) {
            okDLL->setText(u"NO"_s);
            setDarkRed(okDLL);
        }
        okDLL->show();
    }
    if (!result.ok && error)
        *error = result.error;
    return result.ok;
}

// Passes straight through to installer::createDesktopShortcuts.
bool install::CreateDesktopShortcut(QString *error)
{
    return installer::createDesktopShortcuts(error);
}

// A deletion failure is only logged and never blocks the end of the installer.
void install::DeleteTempCopies()
{
    QString error;
    // The running installer itself may stay behind; nothing depends on the rest being gone.
    if (installer::deleteTempCopies(File1, &error))
        installer::logLine(u"Installationsdateien im Ordner %1 gelöscht."_s.arg(tempFolderText()));
    else
        installer::logLine(error);
}

void install::Form_Unload()
{
    // Only a completed installation has no more use for its payload: after a refusal or a
    // failure the technician starts again from it.
    if (m_installed)
        DeleteTempCopies();
    else if (!File1.isEmpty())
        installer::logLine(
            u"Fenster geschlossen: die Installationsdateien bleiben im Ordner %1."_s.arg(
                tempFolderText()));
}

// The close is refused mid-copy. Form_Unload runs only if endInstaller has not ended the run
// already, and ended is emitted in any case.
void install::closeEvent(QCloseEvent *event)
{
    if (m_copying) {
        // Half a copy would leave neither the old nor the new installation.
        event->ignore();
        return;
    }
    if (!m_ended)
        Form_Unload();
    m_ended = true;
    m_lock.reset();
    event->accept();
    Q_EMIT ended();
}

// Hides the window instead of closing it, so closeEvent and Form_Unload do not run. The payload
// stays unless Command1_Click already deleted it.
void install::endInstaller()
{
    installer::logLine(u"Installationsprogramm beendet."_s);
    m_ended = true;
    m_lock.reset();
    hide();
    Q_EMIT ended();
}

// repaint paints immediately rather than waiting for the event loop, which matters while Form_Load
// or a click is still running.
void install::refresh()
{
    show();
    repaint();
}

// Puts the text in Label5 and shows it, so the window itself explains what is left to do.
void install::showNoAutoInstallation(const QString &text)
{
    Label5->setText(text);
    Label5->show();
}

// Every failure is both logged and shown in a critical message box.
void install::showFailure(const QString &text)
{
    installer::logLine(text);
    platform::messageBoxes().critical(u"Fehler"_s, text);
}
