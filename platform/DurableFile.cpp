/*
 * Writes files so that a failure never leaves them half-done, and reports every outcome.
 * AtomicFile writes to a randomly named temporary file beside the target, syncs and closes it,
 * renames it over the target, then syncs the folder; appendWholeLine instead extends the file in
 * place and cuts it back on failure. Both go through report(), which calls the observer set by
 * setWriteObserver and logs each distinct failure once per file until that file is written
 * successfully. Modes follow isInDataFolder: private inside the data folder, the umask's defaults
 * outside, and a replaced file keeps its old mode.
 */
#include "platform/DurableFile.h"

#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Modes for the data folder; after creation they are set again with chmod or fchmod, since the
// umask could otherwise clear bits even of the owner.
constexpr mode_t PrivateFile = 0600;
constexpr mode_t PrivateFolder = 0700;
// The umask takes off what the system's defaults keep from others.
constexpr mode_t DefaultFile = 0666;
constexpr mode_t DefaultFolder = 0777;

QString native(const QString &hostPath)
{
    return QDir::toNativeSeparators(hostPath);
}

// Copies `text` out when a place is given and always returns false, so callers can return its
// result directly.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool failErrno(QString *error, const QString &hostPath, int errorNumber)
{
    return fail(error, native(hostPath) + u": "_s + systemErrorText(errorNumber));
}

// Writes all of `size` bytes or says why not (a short write is followed by the write that fails
// and brings the reason).
int writeAll(int fd, const char *data, qint64 size)
{
    // Example: for 10 bytes, a first write of 6 advances data by 6 and leaves size 4 for the next
    // try. EINTR retries, a write of 0 bytes ends as EIO so the loop cannot spin, and the result
    // is 0 or the errno.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        size -= n;
    }
    return 0;
}

// Returns 0 or the errno of close; EINTR counts as closed.
int closeChecked(int fd)
{
    // Linux closes the descriptor even when close() reports EINTR: never close it twice.
    if (::close(fd) != 0 && errno != EINTR)
        return errno;
    return 0;
}

// The rename is only durable once the folder's entry is on the disk as well.
void syncFolder(const QString &hostFolder)
{
    // A failure to open or sync the folder is ignored, since the rename has already happened by
    // then.
    const int fd = ::open(QFile::encodeName(hostFolder).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QString cleanAbsolute(const QString &hostPath)
{
    // Resolves relative paths against the current directory and removes '.' and '..', so one file
    // always gives the same key in g_said and the same prefix for isInDataFolder.
    return QDir::cleanPath(QFileInfo(hostPath).absoluteFilePath());
}

QMutex g_observerMutex;
// Guarded by g_observerMutex, as g_said is.
WriteObserver g_observer;

// The failures already said on the error output, by file, so that a retry that fails alike
// does not say it again.
QHash<QString, QString> g_said;

// An empty `error` means success and forgets what was said for the file, so a later failure is
// logged again. The observer is copied under the lock and called after it is released, so an
// observer may call setWriteObserver without locking the mutex twice.
void report(const QString &hostFile, const QString &error)
{
    WriteObserver observer;
    bool say = false;
    {
        const QMutexLocker lock(&g_observerMutex);
        observer = g_observer;
        if (error.isEmpty()) {
            g_said.remove(hostFile);
        } else if (g_said.value(hostFile) != error) {
            // Bounded: a full disk that loses a new file at every admission says each once.
            if (g_said.size() >= 256)
                g_said.clear();
            g_said.insert(hostFile, error);
            say = true;
        }
    }
    // Also where no window shows it: the system's log keeps what a full disk did.
    if (say)
        qWarning("%s: nicht gespeichert: %s", qUtf8Printable(QCoreApplication::applicationName()),
                 qUtf8Printable(error));
    if (observer)
        observer(hostFile, error);
}

} // namespace

void reportWrite(const QString &hostFile, const QString &error)
{
    // Cleaned the same way as AtomicFile's target, so both reach the same g_said entry.
    report(cleanAbsolute(hostFile), error);
}

void setWriteObserver(WriteObserver observer)
{
    const QMutexLocker lock(&g_observerMutex);
    g_observer = std::move(observer);
}

QString systemErrorText(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
        return u"Kein Speicherplatz mehr"_s;
    case EDQUOT:
        return u"Speicherkontingent erschöpft"_s;
    case EFBIG:
        return u"Datei zu groß (Grenze für die Dateigröße erreicht)"_s;
    case EROFS:
        return u"Schreibgeschütztes Laufwerk"_s;
    case EACCES:
    case EPERM:
        return u"Zugriff verweigert (schreibgeschützt)"_s;
    case ENOENT:
        return u"Datei oder Ordner nicht gefunden"_s;
    case ENOTDIR:
        return u"Ein Teil des Pfades ist kein Ordner"_s;
    case EISDIR:
        return u"Ist ein Ordner"_s;
    case EEXIST:
        return u"Existiert bereits"_s;
    case EIO:
        return u"Ein-/Ausgabefehler des Datenträgers"_s;
    case ENAMETOOLONG:
        return u"Dateiname zu lang"_s;
    case EMFILE:
    case ENFILE:
        return u"Zu viele offene Dateien"_s;
    case EBUSY:
    case ETXTBSY:
        return u"Datei wird verwendet"_s;
    case ENOMEM:
        return u"Nicht genug Arbeitsspeicher"_s;
    case ELOOP:
        return u"Zu viele symbolische Verknüpfungen"_s;
    default:
        // Any other number shows itself together with the system's text, decoded from the local
        // encoding.
        return u"Systemfehler %1 (%2)"_s.arg(errorNumber)
            .arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
    }
}

bool isInDataFolder(const QString &hostPath)
{
    const QString folder = cleanAbsolute(dataPath());
    const QString path = cleanAbsolute(hostPath);
    // The '/' keeps out a sibling with the same prefix: with data folder /srv/data, /srv/data/x
    // matches and /srv/data2 does not.
    return path == folder || path.startsWith(folder + u'/');
}

bool makeFolder(const QString &hostFolder, QString *error)
{
    const QString folder = cleanAbsolute(hostFolder);
    if (QFileInfo(folder).isDir())
        return true;
    // The missing part, outermost first.
    QStringList missing;
    // Example: for /a/b/c where only /a exists, missing becomes /a/b then /a/b/c. The loop stops
    // at the root, whose parent is itself.
    for (QString at = folder; !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &at : std::as_const(missing)) {
        const mode_t mode = isInDataFolder(at) ? PrivateFolder : DefaultFolder;
        // EEXIST is accepted because another writer may create the folder between the existence
        // check and mkdir.
        if (::mkdir(QFile::encodeName(at).constData(), mode) != 0 && errno != EEXIST)
            return failErrno(error, at, errno);
        // A narrow umask must not take the owner's own rights.
        if (mode == PrivateFolder)
            ::chmod(QFile::encodeName(at).constData(), PrivateFolder);
    }
    // Catches a path that exists but is not a folder, for which the loop above created nothing.
    if (!QFileInfo(folder).isDir())
        return failErrno(error, folder, ENOTDIR);
    return true;
}

int removeLeftTemporaries(const QString &hostFolder)
{
    // The names AtomicFile gives its temporary files.
    static const QRegularExpression temporary(u"^.+\\.tmp[0-9a-z]{1,7}(-journal)?$"_s);
    const QDir folder(hostFolder);
    int removed = 0;
    // Hidden files are listed too, since a target whose name starts with a dot gives a hidden
    // temporary file.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (temporary.match(name).hasMatch() && QFile::remove(folder.filePath(name)))
            ++removed;
    }
    return removed;
}

// The target is made absolute and clean once; the temporary file's name and every report derive
// from it.
AtomicFile::AtomicFile(const QString &hostFile, MissingFolder missing)
    : m_target(cleanAbsolute(hostFile)), m_missingFolder(missing)
{
}

AtomicFile::~AtomicFile()
{
    // Destruction without commit() removes the temporary file.
    cancel();
}

// Removes the temporary file, keeps the text in m_error for later write(), commit() and
// errorString() calls, reports it and hands it back.
bool AtomicFile::failWith(int errorNumber, QString *error)
{
    const QString text = native(m_target) + u": "_s + systemErrorText(errorNumber);
    cancel();
    m_error = text;
    report(m_target, text);
    return fail(error, text);
}

bool AtomicFile::open(QString *error)
{
    // Reopening first drops the temporary file of any earlier open.
    cancel();
    m_error.clear();
    const QString folder = QFileInfo(m_target).absolutePath();
    if (m_missingFolder == MissingFolder::Fail && !QFileInfo(folder).isDir())
        return failWith(ENOENT, error);
    // makeFolder returns at once for an existing folder, so with MissingFolder::Fail it creates
    // nothing.
    if (!makeFolder(folder, &m_error)) {
        report(m_target, m_error);
        return fail(error, m_error);
    }
    // The permissions of a file being replaced carry over; a new one in the data folder is the
    // station's own.
    struct stat old {};
    // stat follows symbolic links, so the mode and owner copied later are those of the file a link
    // points to.
    const bool replacing = ::stat(QFile::encodeName(m_target).constData(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode))
        return failWith(EISDIR, error);
    // A read-only file stays as it is, as Windows keeps it.
    if (replacing &&
        ::faccessat(AT_FDCWD, QFile::encodeName(m_target).constData(), W_OK, AT_EACCESS) != 0)
        return failWith(errno, error);
    const mode_t mode = isInDataFolder(m_target) ? PrivateFile : DefaultFile;
    // Up to 100 random names, each created with O_EXCL so an existing file is never reused. Only a
    // name clash retries; 100 clashes end as EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate =
            m_target + u".tmp"_s + QString::number(QRandomGenerator::global()->generate(), 36);
        m_fd = ::open(QFile::encodeName(candidate).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? PrivateFile : mode);
        if (m_fd >= 0) {
            m_temporary = candidate;
            break;
        }
        if (errno != EEXIST)
            return failWith(errno, error);
    }
    if (m_fd < 0)
        return failWith(EEXIST, error);
    if (replacing) {
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            // Best effort: only the superuser may hand a file to its old owner.
            [[maybe_unused]] const int ignored = ::fchown(m_fd, old.st_uid, old.st_gid);
        }
        // fchown runs first because a change of owner can clear the set-user-id and set-group-id
        // bits. Masking with 07777 keeps the permission, set-id and sticky bits and drops the file
        // type.
        if (::fchmod(m_fd, old.st_mode & 07777) != 0)
            return failWith(errno, error);
    } else if (mode == PrivateFile) {
        ::fchmod(m_fd, PrivateFile);
    }
    return true;
}

bool AtomicFile::write(const char *data, qint64 size, QString *error)
{
    // After a failure the descriptor is already closed, so further calls return that failure's
    // text without reporting it again; before open() they give the EBADF text.
    if (m_fd < 0)
        return fail(error, m_error.isEmpty() ? native(m_target) + u": "_s + systemErrorText(EBADF)
                                             : m_error);
    if (const int why = writeAll(m_fd, data, size))
        return failWith(why, error);
    return true;
}

bool AtomicFile::commit(QString *error)
{
    if (m_fd < 0)
        return fail(error, m_error.isEmpty() ? native(m_target) + u": "_s + systemErrorText(EBADF)
                                             : m_error);
    // The data is synced before the rename, so the target name is only switched to bytes that are
    // already on the disk.
    if (::fsync(m_fd) != 0)
        return failWith(errno, error);
    const int fd = m_fd;
    // m_fd is cleared before close, so the cancel() inside failWith cannot close the same number a
    // second time.
    m_fd = -1;
    if (const int why = closeChecked(fd))
        return failWith(why, error);
    if (::rename(QFile::encodeName(m_temporary).constData(),
                 QFile::encodeName(m_target).constData()) != 0)
        return failWith(errno, error);
    // Cleared so that the destructor's cancel() unlinks nothing under the old temporary name.
    m_temporary.clear();
    syncFolder(QFileInfo(m_target).absolutePath());
    // Success forgets the failure said for this file and tells the observer.
    report(m_target, {});
    return true;
}

void AtomicFile::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporary).constData());
        m_temporary.clear();
    }
}

bool roomFor(const QString &hostFile, qint64 bytes, QString *error)
{
    // The probe never commits: the temporary file goes when `probe` is destroyed, and a failure is
    // reported like a failed write of `hostFile`.
    AtomicFile probe(hostFile);
    // Example: 150000 bytes are written as 65536, 65536 and 18928 zeros from one 65536-byte
    // buffer; 0 bytes only opens the probe and removes it.
    const QByteArray zeros(qMin<qint64>(bytes, 1 << 16), '\0');
    if (!probe.open(error))
        return false;
    for (qint64 left = bytes; left > 0; left -= zeros.size()) {
        if (!probe.write(zeros.constData(), qMin<qint64>(left, zeros.size()), error))
            return false;
    }
    return true; // the probe goes with `probe`
}

bool readWholeFile(const QString &hostFile, QByteArray *bytes, QString *error)
{
    // `bytes` must not be null. It is cleared first, so after a failed read it may hold part of
    // the file.
    const int fd = ::open(QFile::encodeName(hostFile).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failErrno(error, hostFile, errno);
    bytes->clear();
    // Reads in 16 KiB pieces until read returns 0, retrying after EINTR.
    char chunk[1 << 14];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int why = errno;
            ::close(fd);
            return failErrno(error, hostFile, why);
        }
        if (n == 0)
            break;
        bytes->append(chunk, n);
    }
    ::close(fd);
    return true;
}

bool writeFileAtomically(const QString &hostFile, const QByteArray &bytes, QString *error)
{
    AtomicFile file(hostFile);
    // Stops at the first failing step, which has already filled `error` and removed the temporary
    // file.
    return file.open(error) && file.write(bytes, error) && file.commit(error);
}

bool copyFileAtomically(const QString &fromHostFile, const QString &toHostFile, QString *error)
{
    QFile source(fromHostFile);
    if (!source.open(QIODevice::ReadOnly))
        return fail(error, u"%1 kann nicht gelesen werden: %2"_s.arg(native(fromHostFile),
                                                                     source.errorString()));
    AtomicFile target(toHostFile);
    if (!target.open(error))
        return false;
    // Copies in 64 KiB pieces; on a read error `target` is destroyed uncommitted, so the old
    // target stays.
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(chunk.data(), chunk.size());
        if (n < 0)
            return fail(error, u"%1 kann nicht gelesen werden: %2"_s.arg(native(fromHostFile),
                                                                         source.errorString()));
        if (n == 0)
            break;
        if (!target.write(chunk.constData(), n, error))
            return false;
    }
    return target.commit(error);
}

bool appendWholeLine(const QString &hostFile, const QByteArray &line, QString *error)
{
    const QString folder = QFileInfo(hostFile).absolutePath();
    if (!QFileInfo(folder).isDir() && !makeFolder(folder, error))
        return false;
    const QByteArray name = QFile::encodeName(hostFile);
    // O_RDWR rather than O_APPEND, because the last byte must be read and a failed write cut back
    // at a known offset.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                          isInDataFolder(hostFile) ? PrivateFile : DefaultFile);
    if (fd < 0) {
        const int why = errno;
        report(hostFile, native(hostFile) + u": "_s + systemErrorText(why));
        return failErrno(error, hostFile, why);
    }
    const auto closeAndFail = [&](int errorNumber) {
        ::close(fd);
        report(hostFile, native(hostFile) + u": "_s + systemErrorText(errorNumber));
        return failErrno(error, hostFile, errorNumber);
    };
    // The old size is both the offset the write starts at and the length a failure truncates back
    // to.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0)
        return closeAndFail(errno);
    QByteArray bytes;
    // Room for the line plus up to two CR LF pairs.
    bytes.reserve(line.size() + 4);
    if (size > 0) {
        char last = '\n';
        // Example: for a file whose last byte is 'b' and the line "c", the bytes CR LF, "c", CR LF
        // are written at the old end, closing the unfinished line first. A pread that returns 0
        // without setting errno counts as EIO.
        if (::pread(fd, &last, 1, size - 1) != 1)
            return closeAndFail(errno ? errno : EIO);
        if (last != '\n')
            bytes += "\r\n";
    }
    bytes += line;
    bytes += "\r\n";
    if (::lseek(fd, size, SEEK_SET) != size)
        return closeAndFail(errno);
    int why = writeAll(fd, bytes.constData(), bytes.size());
    // The line is synced before success is reported, so a true result means it is on the disk.
    if (!why && ::fsync(fd) != 0)
        why = errno;
    if (why) {
        // Whatever of the line got in goes again: a fragment would be read as an entry.
        if (::ftruncate(fd, size) == 0)
            ::fsync(fd);
        return closeAndFail(why);
    }
    // A close failure still counts as failure even though the line was already synced and stays in
    // the file.
    if (const int closeError = closeChecked(fd)) {
        report(hostFile, native(hostFile) + u": "_s + systemErrorText(closeError));
        return failErrno(error, hostFile, closeError);
    }
    report(hostFile, {});
    return true;
}

} // namespace platform
