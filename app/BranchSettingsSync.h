#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// What the branch settings file owes the central server, and what a download took away.
//
// A save whose upload failed leaves a mark beside `<FL>.ini`: while it is there, the local file
// is newer than the server's copy, so the start-up download must not replace it; the upload is
// tried again until the server has the file, then the mark goes and downloads replace the file
// as before.
//
// A download that lacks a section the local file has, or whose [clients] (or whose last section,
// where a cut reply ends) lacks a key the local one holds or leaves one empty that has a value
// here, was cut or is incomplete: it replaces nothing, and the next download tries again. A whole
// download that switches the exclusion query off is taken but leaves a warning beside `<FL>.ini`
// that stays (across restarts) until the staff acknowledge it.
//
// Before every upload the station fetches the server's file and sends the server's [clients]
// under its own [settings]: the head office's changes made meanwhile are not overwritten.
namespace branchsettings {

// "<FL>.ini.upload" beside the branch file (a host path).
QString uploadMarkFile(const QString &branchHostFile);
bool uploadPending(const QString &branchHostFile);
// Written through the station's one file writer; false (and why) when it could not be.
bool markUploadPending(const QString &branchHostFile, const QDateTime &when, QString *error);
bool clearUploadPending(const QString &branchHostFile, QString *error);

// The notice while the settings wait: `why` the last failure, `markError` when even the mark
// could not be written (then the next start-up download would replace the changes).
QString uploadPendingNotice(const QString &why, const QString &markError = {});

// Whether the settings upload's reply says the server has the file: its own "OK".
bool uploadAccepted(int status, bool complete, const QByteArray &body);

// The message line when a download is incomplete (`parts` as incompleteParts names them).
inline const QString IncompleteMessage =
    QStringLiteral("Einstellungen des Servers unvollständig – bisherige Einstellungen verwendet");
QString incompleteNotice(const QStringList &parts);

// The sections of `localFile` (in its order, as written there) that `downloaded` lacks, compared
// without regard to case. Empty when the local file is empty.
QStringList missingSections(const QByteArray &localFile, const QByteArray &downloaded);
// What `downloaded` lacks of `localFile`, named for the message line: the sections it does not
// hold ("ohne Abschnitt [clients]"), and in [clients] and (unless `keys` is Clients) in
// its own last section the keys of the local section it lacks ("[clients] ohne OASISUser,
// OASISpwd") or leaves empty where the local file has a value ("[clients] leer: OASIS"). Empty
// when it holds all that, or the local file is empty.
enum class KeysOf { ClientsAndLastSection, Clients };
QStringList incompleteParts(const QByteArray &localFile, const QByteArray &downloaded,
                            KeysOf keys = KeysOf::ClientsAndLastSection);
// The same against the file in force: the branch file, else its backup.
QStringList incompletePartsFor(const QString &branchHostFile, const QString &backupHostFile,
                               const QByteArray &downloaded);

// The warning a download replacing `localFile` by `downloaded` deserves (both as the INI bytes
// on disk), empty when none: the exclusion query on locally ([clients] OASIS with a leading 1)
// but not in the download, or a section of the local file missing from it.
QString downloadWarning(const QByteArray &localFile, const QByteArray &downloaded);
// True when `downloaded` switches off the exclusion query that `localFile` has on.
bool switchesQueryOff(const QByteArray &localFile, const QByteArray &downloaded);
// The same against the file in force: the branch file, else its backup.
QString downloadWarningFor(const QString &branchHostFile, const QString &backupHostFile,
                           const QByteArray &downloaded);

// `localFile` with its [clients] section replaced by the one of `serverFile` (its header and
// lines, CR LF); every other line of the local file stays as it is. Without a [clients] in the
// server's file the local file comes back unchanged; without one in the local file the server's
// is appended.
QByteArray withServerClients(const QByteArray &localFile, const QByteArray &serverFile);

// The file an upload sends, from the local file and the server's reply to the settings download
// (`complete` a whole reply arrived, `transferError` why not): the local file with the server's
// [clients]. A 404 (the server holds no file for the branch yet) sends the local file as it is.
// Fails, and says why, when the server's file could not be read whole: an upload then would
// overwrite the head office's [clients] with an older copy.
struct UploadFile {
    bool ok = false;
    QByteArray file;
    QString why;
};
UploadFile uploadFile(const QByteArray &localFile, bool complete, int status,
                      const QByteArray &body, const QString &transferError = {});

// "<FL>.ini.hinweis" beside the branch file: the warning until it is acknowledged.
QString warningFile(const QString &branchHostFile);
bool storeWarning(const QString &branchHostFile, const QString &text, QString *error);
QString storedWarning(const QString &branchHostFile);
bool clearWarning(const QString &branchHostFile, QString *error);

// What staff do to acknowledge a warning, appended to it on the message line.
inline const QString AcknowledgeHint = QStringLiteral(" (Zum Bestätigen hier klicken)");

} // namespace branchsettings
