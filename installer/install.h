#pragma once

#include "installer/InstallerRun.h"

#include <QStringList>
#include <QWidget>

#include <memory>

namespace platform {
class InstanceLock;
}

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The installer's one window: checks the station, switches user-account control off when it
// has to and installs the payload of the temp folder.
class install : public QWidget {
    Q_OBJECT

public:
    explicit install(QWidget *parent = nullptr);
    ~install() override;

    void Form_Load();
    void Command1_Click();
    void CheckCameraComponent();
    void WebcamD_Click();
    void DeleteTempCopies();
    void Form_Unload();
    // The status labels of the component step and its outcome.
    bool InstallComponents(const installer::ComponentResult &result, QString *error);
    bool CreateDesktopShortcut(QString *error);

    // True once the installer has ended (after a reboot or restart was started, or a start
    // check failed); the window is hidden then and `ended` was emitted.
    bool hasEnded() const { return m_ended; }
    // True while the installation copies (off the window's thread); the window holds its
    // buttons and cannot be closed meanwhile.
    bool isCopying() const { return m_copying; }

    // The installer's own file, which the autostart needs after the switch-off reboot; the
    // running program unless a test names another.
    QString runningProgram;

    QLabel *Label1 = nullptr; // "Vista / Windows 7 / Win 8 Benutzerkontensteuerung"
    QLabel *Label2 = nullptr; // "OCX"
    QLabel *Label3 = nullptr; // "DLL"
    QLabel *Label4 = nullptr; // "ActiveX"
    QLabel *Label6 = nullptr; // "    Client                Filial Software"
    QLabel *BUAC = nullptr;
    QLabel *AutoI = nullptr;
    QLabel *UACon = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *okocx = nullptr;
    QLabel *okDLL = nullptr;
    QLabel *okAX = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *WebcamD = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QTimer *Timer1 = nullptr;
    QStringList File1; // the payload list of the temp folder

Q_SIGNALS:
    void ended();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void endInstaller();
    void refresh();
    void showFailure(const QString &text);
    // Label5 and the button say what is left to do when no Auto-Installation follows.
    void showNoAutoInstallation(const QString &text);
    // Components and payload copied on a worker while the window keeps painting; the progress
    // bar counts the payload files.
    bool copyInstallation(QStringList *errors);

    bool m_ended = false;
    bool m_copying = false;
    bool m_installed = false;
    std::unique_ptr<platform::InstanceLock> m_lock;
};
