#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Writes whose loss or half-done state would cost the station its data. Every failure leaves the
// old bytes in place and comes back as "<file>: <reason>", the reason in German from the system's
// error ("Kein Speicherplatz mehr", "Zugriff verweigert" ...), for the caller to show.
//
// What the station creates inside its data folder is for its own user only (files 0600, folders
// 0700): guest data, fingerprint templates and logs are personal data. A file that is replaced
// keeps the permissions it had, and outside the data folder (a shared folder on the network) new
// files and folders get the system's defaults.
namespace platform {

// The German text for a system error number (errno).
QString systemErrorText(int errorNumber);

// Told of every write of this writer as it ends, on the thread that wrote: the file and, when it
// failed, "<file>: <reason>" (empty after success). The window names a file that could not be
// saved even where the caller goes on without it; an empty observer stops the reports.
using WriteObserver = std::function<void(const QString &hostFile, const QString &error)>;
void setWriteObserver(WriteObserver observer);
// Tells the observer (and, once, the error output) of a write made in place, outside the writers
// below: `error` as they give it, empty after success.
void reportWrite(const QString &hostFile, const QString &error);

// True when `hostPath` is the data folder or lies inside it.
bool isInDataFolder(const QString &hostPath);

// Creates the folder and its missing parents (0700 inside the data folder). False with
// "<folder>: <reason>" when it cannot be made.
bool makeFolder(const QString &hostFolder, QString *error = nullptr);

// Removes what writers killed in the middle left in `hostFolder`: their temporary files
// ("<file>.tmp<letters and digits>", with a journal beside). Only for a folder no writer uses at
// that moment (the installer's run, the station's start). Returns how many files went.
int removeLeftTemporaries(const QString &hostFolder);

// Replaces one file in one step, written piece by piece: open(), write() as often as needed,
// commit(). The bytes go to a temporary file beside the target, each write checked, reach the
// disk, and only then take the target's place. Any failure, or destruction without commit(),
// removes the temporary file and leaves the target as it was.
class AtomicFile {
public:
    // Whether open() makes a missing folder or fails (a folder staff chose, as the system's
    // own INI writer does).
    enum class MissingFolder { Create, Fail };

    explicit AtomicFile(const QString &hostFile, MissingFolder missing = MissingFolder::Create);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    bool open(QString *error = nullptr);
    bool write(const char *data, qint64 size, QString *error = nullptr);
    bool write(const QByteArray &bytes, QString *error = nullptr)
    {
        return write(bytes.constData(), bytes.size(), error);
    }
    bool commit(QString *error = nullptr);
    // Drops what was written; the target stays.
    void cancel();

    QString fileName() const { return m_target; }
    // The first failure so far ("<file>: <reason>"), empty while all went well.
    QString errorString() const { return m_error; }
    bool isOpen() const { return m_fd >= 0; }

private:
    bool failWith(int errorNumber, QString *error);

    QString m_target;
    MissingFolder m_missingFolder;
    QString m_temporary;
    int m_fd = -1;
    QString m_error;
};

// Whether a file of `bytes` bytes could be written as `hostFile` now: tried beside it and taken
// away again. False with "<file>: <reason>" as a failed write of that file says it, and reported
// as one; for a writer of another library that gives no system reason of its own.
bool roomFor(const QString &hostFile, qint64 bytes, QString *error = nullptr);

// Reads the whole file; false with "<file>: <reason>" when it cannot be read whole.
bool readWholeFile(const QString &hostFile, QByteArray *bytes, QString *error = nullptr);

// Replaces `hostFile` with `bytes` in one step (an AtomicFile written at once). False with
// `error` when nothing was replaced.
bool writeFileAtomically(const QString &hostFile, const QByteArray &bytes,
                         QString *error = nullptr);

// Copies `fromHostFile` over `toHostFile` in the same one step; false when the source cannot be
// read or the target not replaced (the old target then stays).
bool copyFileAtomically(const QString &fromHostFile, const QString &toHostFile,
                        QString *error = nullptr);

// Appends one whole line (`line` without its end; CR LF is added) with a single write and waits
// until it is on the disk. When the file's last line was left without its end (a power cut during
// an earlier append), that line is ended first, in the same write, so that two entries are never
// glued together. A write that ends short is cut back to the old length. The folder is created
// when missing.
bool appendWholeLine(const QString &hostFile, const QByteArray &line, QString *error = nullptr);

} // namespace platform
