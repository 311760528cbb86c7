/*
 * Carries out the station installer's steps against the file system, the registry, the state file
 * temp.ini and the program starter. Each step reports failure as false with a German message
 * through an optional error pointer. The user-account steps span a reboot: switchOffUacAndReboot
 * saves the found EnableLUA value and sets AI to 1, finishAutomaticInstallation restores the
 * value, and abandonAutomaticInstallation clears AI when control stayed on. Payload, component and
 * autostart copies go through copyReplacing or copyFileAtomically, with copyFailureReason
 * explaining what failed. Function-local statics hold the test overrides for pauses, webcam
 * support and component existence.
 */
#include "installer/InstallerRun.h"

#include "platform/ServerConfig.h"

#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/DurableFile.h"
#include "platform/IniFile.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramStarter.h"
#include "platform/WinPath.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>

#include <array>

using namespace Qt::StringLiterals;

namespace installer {

namespace {

// One function object shared by pause and setPauseFunction; being a function-local static it is
// built on first use and stays empty until a test sets it.
std::function<void(int)> &pauseFunction()
{
    static std::function<void(int)> function;
    return function;
}

QString dataFolder()
{
    return QString::fromUtf16(platform::DataFolder);
}

// TempFolder has no trailing backslash, so one is put between it and the name.
QString tempFile(const QString &name)
{
    return QString::fromUtf16(TempFolder) + u'\\' + name;
}

// SystemFolder already ends in a backslash, so the name is appended directly.
QString systemFile(const QString &name)
{
    return QString::fromUtf16(SystemFolder) + name;
}

// The common tail of every failing step: the message is set only when the caller passed a pointer,
// and the result is always false, so callers can return fail(...) directly.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Writes one key of the TEMP section in temp.ini; on failure the message names the key, such as AI
// or UAC.
bool writeState(const QString &key, const QString &value, QString *error)
{
    if (platform::writeIni(QString::fromUtf16(StateFile), QString::fromUtf16(StateSection), key,
                           value))
        return true;
    return fail(error, u"temp.ini kann nicht geschrieben werden (%1)."_s.arg(key));
}

// Points the current user's Run value at `command`; the installer and no_install.exe are the two
// commands this file writes.
bool writeRunValue(const QString &command, QString *error)
{
    if (platform::registryWriteString(platform::RegistryRoot::CurrentUser,
                                      QString::fromUtf16(RunKeyPath),
                                      QString::fromUtf16(RunValueName), command))
        return true;
    return fail(error, u"Der Autostart-Eintrag kann nicht geschrieben werden."_s);
}

// The value is stored as a DWORD, so a negative qint32 goes in as its unsigned bit pattern.
bool writeUacState(qint32 value, QString *error)
{
    if (platform::registryWriteDword(platform::RegistryRoot::LocalMachine,
                                     QString::fromUtf16(UacKeyPath),
                                     QString::fromUtf16(UacValueName), static_cast<quint32>(value)))
        return true;
    return fail(error, u"Die Benutzerkontensteuerung kann nicht umgestellt werden."_s);
}

// Asks SHUTDOWN.exe for a forced restart with no delay (-r, -t 00, -f).
bool reboot(QString *error)
{
    if (platform::programStarter().start(QString::fromUtf16(ShutdownProgram),
                                         {u"-r"_s, u"-t"_s, u"00"_s, u"-f"_s}))
        return true;
    return fail(error, u"Der Neustart kann nicht ausgelöst werden."_s);
}

// The folder part of a station path, with its trailing backslash.
QString windowsFolderOf(const QString &windowsFile)
{
    // For c:\x\y.exe the last backslash is at 4, so left(5) gives c:\x\; a path without any
    // backslash gives an empty string.
    return windowsFile.left(windowsFile.lastIndexOf(u'\\') + 1);
}

// Without a backslash lastIndexOf gives -1, so mid(0) returns the whole string.
QString windowsNameOf(const QString &windowsFile)
{
    return windowsFile.mid(windowsFile.lastIndexOf(u'\\') + 1);
}

// Why a copy failed, in words the technician can act on; the system's own texts are English, the
// writer's (`writerError`, "<file>: <reason>") German, and without a folder of this host.
QString copyFailureReason(const QString &hostSource, const QString &hostTarget,
                          const QString &writerError = {})
{
    const QFileInfo source(hostSource);
    // The checks run from the source to the target, its folder and the disk, and the first that
    // holds is the reason; the writer's own reason is used only when none of them applies.
    if (!source.isFile())
        return u"die Datei fehlt im Installationsordner"_s;
    if (!source.isReadable())
        return u"die Datei im Installationsordner ist nicht lesbar"_s;
    const QFileInfo target(hostTarget);
    if (target.isDir())
        return u"am Ziel liegt ein Ordner gleichen Namens"_s;
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        return u"der Zielordner kann nicht angelegt werden"_s;
    if (!folder.isWritable())
        return u"der Zielordner ist schreibgeschützt"_s;
    const QStorageInfo storage(folder.absoluteFilePath());
    // An invalid storage info skips the space check instead of reporting a full disk.
    if (storage.isValid() && storage.bytesAvailable() < source.size())
        return u"nicht genug Platz auf dem Datenträger"_s;
    // lastIndexOf keeps only what follows the last ": ", so the file part of the writer's text
    // never reaches the message.
    if (const qsizetype reason = writerError.lastIndexOf(u": "_s); reason >= 0)
        return writerError.mid(reason + 2);
    return u"die Datei kann nicht geschrieben werden (Datenträger voll oder schreibgeschützt)"_s;
}

// Copies through the one durable writer, so that a failed or killed copy leaves the installed
// file as it was. Both paths are station paths, which is what the messages name.
bool copyReplacing(const QString &windowsSource, const QString &windowsTarget, QString *error)
{
    const QString source = platform::hostPath(windowsSource);
    const QString target = platform::hostPath(windowsTarget);
    const auto failed = [&](const QString &reason) {
        return fail(error,
                    u"%1 kann nicht nach %2 kopiert werden: %3."_s.arg(
                        windowsNameOf(windowsSource), windowsFolderOf(windowsTarget), reason));
    };
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile())
        return failed(copyFailureReason(source, target));
    const QFileInfo targetInfo(target);
    // Both canonical paths are non-empty here, because the source is a file and the target exists;
    // canonicalFilePath is empty for a missing file.
    if (targetInfo.exists() && targetInfo.canonicalFilePath() == sourceInfo.canonicalFilePath())
        return true; // the same file: nothing to copy, and removing the target would lose it
    QString why;
    // A directory at the target is refused before any write; copyFailureReason then reports it as
    // a folder of the same name.
    if (targetInfo.isDir() || !platform::copyFileAtomically(source, target, &why))
        return failed(copyFailureReason(source, target, why));
    // Programs stay programs: the copy carries the payload file's permissions.
    QFile::setPermissions(target, sourceInfo.permissions() | QFileDevice::WriteOwner |
                                      QFileDevice::WriteUser);
    return true;
}

// The read-only, hidden and system attributes have one counterpart here: a write-protected file.
void makeNormal(const QString &file)
{
    // A missing file is left alone; an existing one gets owner and user write permission so that a
    // later copy can replace it.
    QFile f(file);
    if (f.exists())
        f.setPermissions(f.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}

// One table row: the file name in the payload, whether it goes to the data folder instead of the
// system folder, and whether it is copied and registered even when already present.
struct Component {
    const char16_t *name;
    bool intoDataFolder;
    bool always;
};

// The order matters: MSCOMM32.OCX's status looks at MSCOMCTL.OCX, whose step comes first, and
// dllPresent folds MSINET.OCX and msstdfmt.dll together in turn.
constexpr std::array<Component, 9> Components{{
    {u"MSCOMCTL.OCX", false, false},
    {u"MSCOMM32.OCX", false, false},
    {u"MSINET.OCX", false, false},
    {u"msstdfmt.dll", true, false},
    {u"unicows.dll", false, true},
    {u"HexUniControls42.ocx", false, true},
    {u"UFDatabase.dll", false, true},
    {u"UFMatcher.dll", false, true},
    {u"UFScanner.dll", false, true},
}};

} // namespace

// Without a function set by a test, the thread really sleeps for the given milliseconds.
void pause(int milliseconds)
{
    if (pauseFunction())
        pauseFunction()(milliseconds);
    else
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void setPauseFunction(std::function<void(int)> function)
{
    pauseFunction() = std::move(function);
}

// The lock is taken only to test it: a failing tryLock means another process holds the station's
// instance name.
bool mainProgramRunning()
{
    platform::InstanceLock lock(platform::stationInstanceName());
    return !lock.tryLock();
}

// The first 12 hex digits of the SHA-1 of the data root in UTF-8 follow kavrun_cl-, so installers
// on the same data root always share one lock name.
QString installerInstanceName()
{
    const QByteArray hash =
        QCryptographicHash::hash(platform::tarveloRoot().toUtf8(), QCryptographicHash::Sha1);
    return u"kavrun_cl-"_s + QString::fromLatin1(hash.toHex().left(12));
}

// Checks tarvelo_cl.exe, then restart.exe; a list with neither gives both names in that order.
QStringList missingRequiredPayload(const QStringList &files)
{
    QStringList missing;
    for (const char16_t *required : {MainProgramFileName, RestartProgramFileName}) {
        const QString name = QString::fromUtf16(required);
        if (!files.contains(name, Qt::CaseInsensitive))
            missing.append(name);
    }
    return missing;
}

QStringList payloadList()
{
    // Hidden and system files are listed too, so a payload file with such attributes is not left
    // out of the copy.
    return QDir(platform::hostPath(QString::fromUtf16(TempFolder)))
        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
}

// The test override shared by webcamSupportBuiltIn and setWebcamSupportBuiltIn; empty means the
// platform's default below.
std::optional<bool> &webcamOverride()
{
    static std::optional<bool> builtIn;
    return builtIn;
}

bool webcamSupportBuiltIn()
{
    if (webcamOverride())
        return *webcamOverride();
#ifdef Q_OS_WIN
    return false;
#else
    return true; // the station takes its photos through its own camera support
#endif
}

void setWebcamSupportBuiltIn(std::optional<bool> builtIn)
{
    webcamOverride() = builtIn;
}

bool cameraComponentInstalled()
{
    // Where support is built in, the setup file is not looked up at all.
    return webcamSupportBuiltIn() ||
           QFileInfo(platform::hostPath(QString::fromUtf16(CameraSetup))).isFile();
}

std::optional<bool> &componentsOverride()
{
    static std::optional<bool> exist;
    return exist;
}

void setComponentsExistHere(std::optional<bool> exist)
{
    componentsOverride() = exist;
}

bool componentExistsHere(const QString &name)
{
    // A set override gives the same answer for every name.
    if (componentsOverride())
        return *componentsOverride();
#ifdef Q_OS_WIN
    Q_UNUSED(name);
    return true;
#else
    // The controls, the transfer and format libraries and the fingerprint libraries are
    // Windows files; the station has their functions built in here.
    Q_UNUSED(name);
    return false;
#endif
}

QString installLogFile()
{
    return platform::hostPath(dataFolder() + u"log\\install.log"_s);
}

void logLine(const QString &text)
{
    // One entry, one line: a list of failures goes on the same line.
    QString entry = text.trimmed();
    // "\r\n" is replaced first so that a Windows line break becomes one separator, not two, and a
    // stray "\r" becomes a space: "a\r\nb\nc" becomes "a; b; c".
    entry.replace(u"\r\n"_s, u"; "_s);
    entry.replace(u'\n', u"; "_s);
    entry.replace(u'\r', u' ');
    // The stamped line is converted to CP1252 before it is appended, and the append's result is
    // ignored, so a failed write never reaches the caller.
    platform::appendWholeLine(
        installLogFile(),
        platform::toCp1252(platform::clock().now().toString(u"dd.MM.yyyy HH:mm:ss "_s) + entry));
}

QString cameraDownloadAddress()
{
    // A variable holding only blanks counts as unset once trimmed.
    const QString configured = qEnvironmentVariable("TARVELO_CAMERA_DOWNLOAD_URL").trimmed();
    // Without an address of its own, the component comes from the central server's update folder.
    return configured.isEmpty() ? QString::fromLatin1(platform::serverDataAddress() +
                                                      "/tarvelo/update/Optivane_ActiveX.exe")
                                : configured;
}

qint32 ReadRegistryValue(platform::RegistryRoot root, const QString &keyPath,
                         const QString &valueName, qint32 defaultValue)
{
    const QVariant value = platform::registryRead(root, keyPath, valueName);
    // Only a value read as quint32 counts; a missing value or one of any other type gives the
    // default. The unsigned value is reinterpreted as signed, so 0xFFFFFFFF reads as -1.
    if (value.metaType() != QMetaType::fromType<quint32>())
        return defaultValue;
    return static_cast<qint32>(value.value<quint32>());
}

qint32 readUacState()
{
    return ReadRegistryValue(platform::RegistryRoot::LocalMachine, QString::fromUtf16(UacKeyPath),
                             QString::fromUtf16(UacValueName), 0);
}

int readAutoInstallFlag()
{
    // A missing key gives "0", and text that is not a number also gives 0 through toInt.
    return platform::readIni(QString::fromUtf16(StateFile), QString::fromUtf16(StateSection),
                             u"AI"_s, u"0"_s)
        .trimmed()
        .toInt();
}

bool ensureAutostartTarget(const QString &runningHostFile, QString *error)
{
    const QString windowsTarget = QString::fromUtf16(InstallerAutostart);
    const QString target = platform::hostPath(windowsTarget);
    const QFileInfo targetInfo(target);
    // Adds execute permission for owner and user and reports success whatever setPermissions
    // returns.
    const auto executable = [&target] {
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner |
                                          QFileDevice::ExeUser);
        return true;
    };
    // An installer already at the target is kept as it is, not refreshed from the running program.
    if (targetInfo.isFile())
        return executable();
    const auto refused = [&](const QString &reason) {
        return fail(error,
                    u"Das Installationsprogramm kann nicht nach %1 kopiert werden: %2."_s.arg(
                        windowsFolderOf(windowsTarget), reason));
    };
    // Anything there that is not a file, such as a folder, blocks the copy.
    if (targetInfo.exists())
        return refused(u"dort liegt ein Ordner gleichen Namens"_s);
    if (!QFileInfo(runningHostFile).isFile())
        return refused(u"das laufende Programm ist nicht zu finden"_s);
    QString why;
    if (!platform::copyFileAtomically(runningHostFile, target, &why))
        return refused(copyFailureReason(runningHostFile, target, why));
    logLine(u"Installationsprogramm nach %1 kopiert: der Autostart nach dem Neustart braucht es "
            u"dort."_s.arg(windowsFolderOf(windowsTarget)));
    return executable();
}

bool switchOffUacAndReboot(qint32 foundUacState, const QString &runningHostFile, QString *error)
{
    // Without the installer where the Run value points, the reboot would leave the PC without
    // control and nothing to finish the installation.
    if (!ensureAutostartTarget(runningHostFile, error) ||
        !writeState(u"UAC"_s, QString::number(foundUacState), error) || !writeUacState(0, error))
        return false;
    // A failure in the first group returns at once; there EnableLUA has not yet been set to 0,
    // though the UAC key may already hold the found value.
    if (writeState(u"AI"_s, u"1"_s, error) &&
        writeRunValue(QString::fromUtf16(InstallerAutostart), error) && reboot(error))
        return true;
    // Control was switched off already: it goes back on, and nothing is left pending.
    writeRunValue(QString::fromUtf16(NoInstallAutostart), nullptr);
    writeState(u"AI"_s, u"0"_s, nullptr);
    // The undo steps pass no error pointer, so the message of the step that failed stays in
    // `error`.
    writeUacState(foundUacState, nullptr);
    return false;
}

bool abandonAutomaticInstallation(QString *error)
{
    // Stops at the first failure: the AI flag stays set when the Run value cannot be written.
    return writeRunValue(QString::fromUtf16(NoInstallAutostart), error) &&
           writeState(u"AI"_s, u"0"_s, error);
}

bool finishAutomaticInstallation(QString *error)
{
    bool numeric = false;
    // A missing key gives "1", so control is switched back on.
    qint32 saved = platform::readIni(QString::fromUtf16(StateFile),
                                     QString::fromUtf16(StateSection), u"UAC"_s, u"1"_s)
                       .trimmed()
                       .toInt(&numeric);
    if (!numeric)
        saved = 1; // an unreadable saved state errs on the side of control on
    // AI is cleared first and the reboot comes last; any step that fails stops the chain before
    // the reboot.
    return writeState(u"AI"_s, u"0"_s, error) &&
           writeRunValue(QString::fromUtf16(NoInstallAutostart), error) &&
           writeUacState(saved, error) && reboot(error);
}

bool startRestartProgram(QString *error)
{
    if (platform::programStarter().start(QString::fromUtf16(RestartProgram), {}))
        return true;
    return fail(error, u"restart.exe kann nicht gestartet werden."_s);
}

// Walks the table in order and stops at the first copy or registration failure with ok false and
// its error, leaving the remaining statuses as they stand.
ComponentResult installComponents()
{
    ComponentResult result;
    for (const Component &component : Components) {
        const QString name = QString::fromUtf16(component.name);
        const QString destination =
            component.intoDataFolder ? dataFolder() + name : systemFile(name);
        const QString hostDestination = platform::hostPath(destination);
        // Only the payload decides whether a file can be copied; a component missing from the
        // payload and not existing on this system is skipped instead of failed.
        const bool inPayload = QFileInfo::exists(platform::hostPath(tempFile(name)));
        if (!inPayload && !componentExistsHere(name)) {
            logLine(
                u"%1 übersprungen: auf diesem System nicht nötig (in die Station eingebaut)."_s.arg(
                    name));
            // A skipped component counts as present: skipping MSINET.OCX or msstdfmt.dll leaves
            // dllPresent true unless an earlier step already made it false.
            if (name == u"MSCOMM32.OCX"_s)
                result.ocxPresent = true;
            else if (name == u"MSINET.OCX"_s || name == u"msstdfmt.dll"_s)
                result.dllPresent = result.dllPresent.value_or(true);
            continue;
        }
        // Components marked always are copied and registered on every run; the others only when
        // their destination is missing.
        if (component.always || !QFileInfo::exists(hostDestination)) {
            QString error;
            if (!copyReplacing(tempFile(name), destination, &error)) {
                result.ok = false;
                result.error = error;
                return result;
            }
            // regsvr32 runs with /s for silent registration; whether it could be started is the
            // only check.
            if (!platform::programStarter().start(u"regsvr32"_s, {u"/s"_s, destination})) {
                result.ok = false;
                result.error = u"%1 kann nicht registriert werden."_s.arg(name);
                return result;
            }
            // Only the always-components wait 500 ms after registering.
            if (component.always)
                pause(500);
        }
        if (name == u"MSCOMM32.OCX"_s) {
            // The status looks for MSCOMCTL.OCX in the system folder, not for MSCOMM32.OCX itself.
            result.ocxPresent =
                QFileInfo::exists(platform::hostPath(systemFile(u"MSCOMCTL.OCX"_s)));
        } else if (name == u"MSINET.OCX"_s || name == u"msstdfmt.dll"_s) {
            const bool present = QFileInfo::exists(platform::hostPath(destination));
            // dllPresent is the AND over MSINET.OCX and msstdfmt.dll: MSINET.OCX present and
            // msstdfmt.dll missing gives false.
            result.dllPresent = result.dllPresent.value_or(true) && present;
        }
    }
    return result;
}

bool copyPayload(const QStringList &files, QString *error,
                 const std::function<void(int done)> &progress)
{
    // A run killed in the middle of a copy left its temporary copies beside the files.
    platform::removeLeftTemporaries(platform::dataPath());
    // Every target is made writable before the first copy begins.
    for (const QString &name : files)
        makeNormal(platform::dataPath(name));

    QStringList failures;
    int done = 0;
    for (const QString &name : files) {
        const QString target = platform::dataPath(name);
        // The running installer stays in the temp folder; the station's enrolled fingers are
        // not replaced by an empty database.
        const bool skipped =
            name == QString::fromUtf16(InstallerFileName) ||
            (name == QString::fromUtf16(FingerprintDataFile) && QFileInfo::exists(target));
        QString reason;
        // A failure is collected and the loop goes on, so one bad file does not stop the rest.
        if (!skipped && !copyReplacing(tempFile(name), dataFolder() + name, &reason))
            failures.append(reason);
        // Skipped files count as dealt with too, so `done` ends at files.size().
        if (progress)
            progress(++done);
    }
    if (failures.isEmpty())
        return true;
    // Each failure's reason stands on its own line of the message.
    return fail(error, failures.join(u'\n'));
}

bool deleteTempCopies(const QStringList &files, QString *error)
{
    QStringList stayed;
    for (const QString &name : files) {
        const QString file = platform::hostPath(tempFile(name));
        // A file already gone is no failure; only one that exists and cannot be removed is
        // reported.
        if (QFileInfo::exists(file) && !QFile::remove(file))
            stayed.append(name);
    }
    if (stayed.isEmpty())
        return true;
    return fail(error, u"Nicht gelöscht: %1"_s.arg(stayed.join(u", "_s)));
}

QString GetSpecialFolderPath(int folderId)
{
    QString folder;
    // Identifiers other than the desktop and programs ids leave the folder empty, and so the
    // result.
    if (folderId == DesktopFolderId)
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    else if (folderId == ProgramsFolderId)
        folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    // A missing folder is created; an empty location or a failed mkpath gives an empty string.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return folder;
}

QString shortcutPath(const QString &folder)
{
    // The launcher is named after ShortcutName with .desktop, so a second run replaces the same
    // file.
    return folder + u'/' + QString::fromUtf16(ShortcutName) + u".desktop"_s;
}

bool CreateShellLink(const QString &target, const QString &linkPath, const QString &arguments,
                     const QString &description, const QString &workingFolder,
                     const QString &iconFile, int iconIndex, QString *error)
{
    // Exec holds the target's host path, then the arguments after a single space when there are
    // any.
    QString exec = platform::desktopExecArgument(platform::hostPath(target));
    if (!arguments.isEmpty())
        exec += u' ' + platform::desktopEntryValue(arguments);
    QString entry = u"[Desktop Entry]\nType=Application\nVersion=1.0\nName=%1\nExec=%2\n"_s.arg(
        platform::desktopEntryValue(QFileInfo(linkPath).completeBaseName()), exec);
    if (!description.isEmpty())
        entry += u"Comment=%1\n"_s.arg(platform::desktopEntryValue(description));
    if (!workingFolder.isEmpty())
        entry += u"Path=%1\n"_s.arg(platform::desktopEntryValue(platform::hostPath(workingFolder)));
    // An icon is written only for an index above 0, so the index 0 writes no Icon key.
    if (!iconFile.isEmpty() && iconIndex > 0)
        entry += u"Icon=%1\n"_s.arg(platform::desktopEntryValue(platform::hostPath(iconFile)));
    entry += u"Terminal=false\n"_s;

    // The whole entry goes out in one atomic write, replacing an existing launcher.
    if (!platform::writeFileAtomically(linkPath, entry.toUtf8()))
        return fail(error, u"Die Verknüpfung %1 kann nicht angelegt werden."_s.arg(
                               QFileInfo(linkPath).fileName()));
    // Desktops start launchers on the desktop only when they are executable.
    QFile::setPermissions(linkPath, QFile::permissions(linkPath) | QFileDevice::ExeOwner |
                                        QFileDevice::ExeUser);
    return true;
}

bool createDesktopShortcuts(QString *error)
{
    // The desktop comes first; a failure there returns before the programs menu is tried.
    for (const int folderId : {DesktopFolderId, ProgramsFolderId}) {
        const QString folder = GetSpecialFolderPath(folderId);
        // Without a folder the link would land in the root of the drive; that is no shortcut.
        if (folder.isEmpty())
            return fail(
                error, u"Der Ordner für die Verknüpfung (%1) ist nicht vorhanden."_s.arg(folderId));
        // No arguments, description or icon; the launcher starts in the data folder.
        if (!CreateShellLink(QString::fromUtf16(MainProgram), shortcutPath(folder), {}, {},
                             dataFolder(), {}, 0, error))
            return false;
    }
    return true;
}

} // namespace installer
