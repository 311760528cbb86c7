#pragma once

#include "platform/Registry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The station installer's decisions, without a window: user-account control, the installer's
// own state file, the camera component, the components, the payload copy and the shortcuts.
namespace installer {

inline constexpr char16_t TempFolder[] = u"c:\\ProgramData\\Vantro\\tarvelo\\temp";
inline constexpr char16_t StateFile[] = u"c:\\ProgramData\\Vantro\\tarvelo\\temp.ini";
inline constexpr char16_t StateSection[] = u"TEMP";
inline constexpr char16_t UacKeyPath[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
inline constexpr char16_t UacValueName[] = u"EnableLUA";
inline constexpr char16_t RunKeyPath[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char16_t RunValueName[] = u"TARVELO_inst";
inline constexpr char16_t InstallerAutostart[] =
    u"c:\\ProgramData\\Vantro\\tarvelo\\temp\\kavrun_cl.exe";
inline constexpr char16_t NoInstallAutostart[] =
    u"c:\\ProgramData\\Vantro\\tarvelo\\temp\\no_install.exe";
inline constexpr char16_t InstallerFileName[] = u"kavrun_cl.exe";
inline constexpr char16_t FingerprintDataFile[] = u"FPData.mdb";
inline constexpr char16_t CameraSetup[] = u"C:\\Windows\\GeoOCX\\WebCam\\20120712\\Setup.exe";
inline constexpr char16_t ShutdownProgram[] = u"C:\\Windows\\System32\\SHUTDOWN.exe";
inline constexpr char16_t RestartProgram[] = u"c:\\ProgramData\\Vantro\\tarvelo\\restart.exe";
inline constexpr char16_t BrowserProgram[] = u"c:\\Program Files\\Internet Explorer\\iexplore.exe";
inline constexpr char16_t SystemFolder[] = u"C:\\Windows\\System32\\";
inline constexpr char16_t MainProgram[] = u"c:\\ProgramData\\Vantro\\tarvelo\\tarvelo_cl.exe";
inline constexpr char16_t ShortcutName[] = u"TARVELO Filiale";
inline constexpr int MinimumPayloadFiles = 6;
// Without these the installation would end in a shortcut to nothing and a restart of nothing.
inline constexpr char16_t MainProgramFileName[] = u"tarvelo_cl.exe";
inline constexpr char16_t RestartProgramFileName[] = u"restart.exe";

// Shell folder identifiers the shortcuts go to.
inline constexpr int DesktopFolderId = 0;
inline constexpr int ProgramsFolderId = 2;

// Waits (the 500 ms after a registration, the 1000 ms after the camera check) go through here
// so that tests need not sleep; nullptr restores the real sleep.
void pause(int milliseconds);
void setPauseFunction(std::function<void(int)> function);

// The branch program holds its instance lock while it runs; that lock stands for its window.
bool mainProgramRunning();

// The lock name of the installer: one running installer per data root.
QString installerInstanceName();

// The names of all files in the payload folder, ordered by name without regard to case.
QStringList payloadList();

// The required programs (main program, restart program) that `files` lacks, compared without
// regard to case as the station PC's file system does.
QStringList missingRequiredPayload(const QStringList &files);

// The camera component counts as installed when its setup file is there, or where the station
// has webcam support of its own built in (everywhere but the station PC's own system).
bool cameraComponentInstalled();
bool webcamSupportBuiltIn();
// Tests of the station PC's behaviour switch the built-in support off; nullopt restores it.
void setWebcamSupportBuiltIn(std::optional<bool> builtIn);

// Whether a component of the table exists for this system at all. Where it does not (the
// station has the function built in), a payload without it is no failure: the component is
// skipped with a line in the installer's log.
bool componentExistsHere(const QString &name);
// Tests of the station PC's behaviour make every component exist; nullopt restores the system's.
void setComponentsExistHere(std::optional<bool> exist);

// The installer's log: log\install.log in the data folder, one line per entry stamped with the
// station's clock. A line that cannot be written is dropped: the log never stops an installation.
QString installLogFile();
void logLine(const QString &text);
// $TARVELO_CAMERA_DOWNLOAD_URL, else the maker's address of the setup program.
QString cameraDownloadAddress();

// A 32-bit value of the registry store; the default for a missing key or value or one of
// another type.
qint32 ReadRegistryValue(platform::RegistryRoot root, const QString &keyPath,
                         const QString &valueName, qint32 defaultValue);

// EnableLUA as found (default 0) and the pending-installation flag "AI" (default 0).
qint32 readUacState();
int readAutoInstallFlag();

// Makes sure the installer lies where the Run value will point after the reboot: copies the
// running program (`runningHostFile`) to temp\kavrun_cl.exe when it is not there. False with
// the reason when it cannot be put there.
bool ensureAutostartTarget(const QString &runningHostFile, QString *error);

// The first run with user-account control on: puts the installer where the autostart will look
// for it, saves the found value, switches control off, marks the automatic installation,
// registers the installer to start after the reboot and reboots. Stops at the first step that
// fails, before the reboot, and puts back what it had changed, so that a half-written state can
// never leave the PC without control or send it round a reboot loop.
bool switchOffUacAndReboot(qint32 foundUacState, const QString &runningHostFile, QString *error);

// Control is still on although an automatic installation was already pending: the switch-off
// did not take. Unregisters the installer and clears the mark instead of rebooting again.
bool abandonAutomaticInstallation(QString *error);

// The end of the automatic installation: clears the mark, points the Run value at a file that
// is not there, restores the saved control state (default 1) and reboots.
bool finishAutomaticInstallation(QString *error);

// Starts restart.exe, which starts the branch program again.
bool startRestartProgram(QString *error);

// Components copied into the system folder (one into the data folder) and registered.
// A status is empty while its step has not been reached.
struct ComponentResult {
    std::optional<bool> ocxPresent;
    std::optional<bool> dllPresent;
    bool ok = true;
    QString error;
};
ComponentResult installComponents();

// Copies every payload file but the installer itself into the data folder, replacing read-only
// copies; FPData.mdb only when the data folder has none. Tries every file; false with the list
// of the files that failed, each with its reason in German. `progress` (when set) is called
// with the number of payload files dealt with after each one; it may run on any thread.
bool copyPayload(const QStringList &files, QString *error,
                 const std::function<void(int done)> &progress = {});

// Deletes the payload files from the temp folder; false with the files that stayed.
bool deleteTempCopies(const QStringList &files, QString *error);

// The host folder for a shell folder identifier (the desktop, the programs menu); empty when
// there is none.
QString GetSpecialFolderPath(int folderId);

// Writes a launcher for `target` (Windows paths) at `linkPath` (host path, replaced when there).
bool CreateShellLink(const QString &target, const QString &linkPath, const QString &arguments,
                     const QString &description, const QString &workingFolder,
                     const QString &iconFile, int iconIndex, QString *error);

// The shortcut to the branch program on the desktop and in the programs menu.
bool createDesktopShortcuts(QString *error);
// Where a shortcut file lies in `folder`.
QString shortcutPath(const QString &folder);

} // namespace installer
