#include "installer/install.h"

#include "installer/InstallerRun.h"
#include "platform/MessageBoxes.h"
#include "platform/ProgramStarter.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QColor DarkRed(192, 0, 0);

void setDarkRed(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, DarkRed);
    label->setPalette(palette);
}

} // namespace

install::install(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(u"Install TARVELO Client"_s);

    Label6 = new QLabel(u"    Client                Filial Software"_s, this);
    Label1 = new QLabel(u"Vista / Windows 7 / Win 8 Benutzerkontensteuerung"_s, this);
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
    okocx = new QLabel(u"OK"_s, this);
    Label3 = new QLabel(u"DLL"_s, this);
    okDLL = new QLabel(u"OK"_s, this);
    Label4 = new QLabel(u"ActiveX"_s, this);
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

    for (QWidget *hidden : std::initializer_list<QWidget *>{BUAC, AutoI, UACon, Label5, okocx,
                                                            okDLL, okAX, Command1, WebcamD})
        hidden->hide();

    connect(Command1, &QPushButton::clicked, this, &install::Command1_Click);
    connect(WebcamD, &QPushButton::clicked, this, &install::WebcamD_Click);
    resize(560, 360);
}

void install::Form_Load()
{
    installer::logLine(u"Installationsprogramm gestartet."_s);
    if (installer::mainProgramRunning()) {
        platform::messageBoxes().information(u"Hinweis"_s,
                                             u"Bitte beenden Sie zuerst die TARVELO Software !"_s);
        endInstaller();
        return;
    }

    File1 = installer::payloadList();
    if (File1.size() < installer::MinimumPayloadFiles) {
        platform::messageBoxes().critical(u"Fehler"_s,
                                          u"Fehler - Updatedateien sind nicht vorhanden !"_s);
        endInstaller();
        return;
    }

    BUAC->setText(QString::number(installer::readUacState()));
    AutoI->setText(QString::number(installer::readAutoInstallFlag()));
    CheckCameraComponent();

    if (BUAC->text().toInt() != 0) {
        UACon->setText(u"ON"_s);
        setDarkRed(UACon);
        UACon->show();
        Label5->show();
        Command1->setText(u"Auto-Installation"_s);
        if (okAX->text() == u"OK"_s) {
            Command1_Click();
        } else {
            // The component is asked for in the run after the reboot.
            Command1->show();
            okAX->hide();
        }
        return;
    }

    UACon->setText(u"OK"_s);
    UACon->show();
    if (AutoI->text().toInt() == 1) {
        Command1->hide();
        refresh();
    }
    Command1->hide();
    if (okAX->text() == u"OK"_s)
        Command1_Click();
    else
        WebcamD->show();
}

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

void install::WebcamD_Click()
{
    if (!platform::programStarter().start(QString::fromUtf16(installer::BrowserProgram),
                                          {installer::cameraDownloadAddress()}))
        showFailure(u"Der Browser kann nicht gestartet werden. Bitte laden Sie die Komponente "
                    u"von %1."_s.arg(installer::cameraDownloadAddress()));
    Command1->show();
    okAX->setText(u"Wenn Installation abgeschlossen klicken Sie bitte auf Start Installation."_s);
}

void install::Command1_Click()
{
    const qint32 uacState = BUAC->text().toInt();
    if (!Label5->isHidden() && uacState != 0) {
        QString error;
        if (AutoI->text().toInt() > 0) {
            // Control is on again after the reboot that should have switched it off: rebooting
            // once more would only go round in circles.
            installer::abandonAutomaticInstallation(&error);
            showFailure(
                u"Die Benutzerkontensteuerung ist nach dem Neustart immer noch an. Bitte "
                u"schalten Sie sie von Hand aus und starten Sie die Installation erneut."_s +
                (error.isEmpty() ? QString() : u"\n"_s + error));
            AutoI->setText(u"0"_s);
            Command1->hide();
            return;
        }
        if (!installer::switchOffUacAndReboot(uacState, &error)) {
            showFailure(u"Die Benutzerkontensteuerung kann nicht ausgeschaltet werden.\n"_s +
                        error);
            return;
        }
        endInstaller();
        return;
    }

    CheckCameraComponent();
    if (okAX->text() != u"OK"_s) {
        Command1->hide();
        return;
    }

    QStringList errors;
    QString error;
    if (!InstallComponents(&error))
        errors.append(error);
    if (!installer::copyPayload(File1, &error))
        errors.append(error);
    if (!CreateDesktopShortcut(&error))
        errors.append(error);
    if (!errors.isEmpty()) {
        // The payload stays in the temp folder for another attempt.
        showFailure(u"Die Installation ist nicht vollständig:\n"_s + errors.join(u'\n'));
        Command1->setText(u"Start Installation"_s);
        Command1->show();
        return;
    }
    installer::logLine(u"Komponenten, Dateien und Verknüpfungen installiert."_s);
    DeleteTempCopies();

    const bool finished = AutoI->text().toInt() > 0 ? installer::finishAutomaticInstallation(&error)
                                                    : installer::startRestartProgram(&error);
    if (!finished)
        showFailure(u"Die Installation ist abgeschlossen, aber: "_s + error);
    endInstaller();
}

bool install::InstallComponents(QString *error)
{
    const installer::ComponentResult result = installer::installComponents();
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

bool install::CreateDesktopShortcut(QString *error)
{
    return installer::createDesktopShortcuts(error);
}

void install::DeleteTempCopies()
{
    QString error;
    // The running installer itself may stay behind; nothing depends on the rest being gone.
    if (!installer::deleteTempCopies(File1, &error))
        qWarning("%s", qPrintable(error));
}

void install::Form_Unload()
{
    DeleteTempCopies();
}

void install::closeEvent(QCloseEvent *event)
{
    if (!m_ended)
        Form_Unload();
    m_ended = true;
    event->accept();
    Q_EMIT ended();
}

void install::endInstaller()
{
    installer::logLine(u"Installationsprogramm beendet."_s);
    m_ended = true;
    hide();
    Q_EMIT ended();
}

void install::refresh()
{
    show();
    repaint();
}

void install::showFailure(const QString &text)
{
    installer::logLine(text);
    platform::messageBoxes().critical(u"Fehler"_s, text);
}
