/*
 * Implements a scanner, matcher and template-database API (the UFS_, UFM_ and UFD_ functions) over
 * the readers reached through fingerprint::fprint, the template extraction and matching functions,
 * and SQLite files opened through Qt SQL. One process-wide Library holds the scanners, the matcher
 * handles with their security levels, the database handles with their connection names and a
 * per-handle count of skipped templates, and nearly every call takes its mutex. UFS_Init must run
 * before any scanner call. A capture fills a scanner's image and minutiae, UFS_Extract turns them
 * into a template, UFD_AddData_B stores it, and UFD_GetTemplateListWithSerial loads the lists that
 * UFM_Identify searches. Status codes become German staff texts through errorText.
 */
#include "fingerprint/UFLibrary.h"

#include "fingerprint/FingerTemplate.h"
#include "fingerprint/FprintDevices.h"
#include "platform/DurableFile.h"
#include "platform/WinPath.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstring>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Per-reader settings and the last capture. The image and minutiae are what UFS_Extract reads.
// UFS_ClearCaptureImageBuffer empties them, and only a successful capture replaces them.
struct Scanner {
    QString serial;
    int reader = 0; // index among libfprint's readers
    qint32 timeoutMs = 5000;
    qint32 detectCore = 0;
    qint32 securityLevel = 3;
    qint32 templateType = UFS_TEMPLATE_TYPE;
    QImage image;
    std::vector<QPoint> minutiae;
};

// State shared by all API calls and guarded by `mutex`. nextMatcher and nextDatabase only ever
// grow, and UFS_Init does not reset them, so a matcher or database handle number is never handed
// out twice in one run.
struct Library {
    QMutex mutex;
    bool initialized = false;
    std::vector<Scanner> scanners;       // handle = index + 1
    // Filled with level 3 by UFM_Create and changed only by UFM_SetParameter within 1..7.
    std::map<qint32, qint32> matchers;   // handle -> security level
    std::map<qint32, QString> databases; // handle -> SQL connection name
    std::map<qint32, qint32> skipped;    // handle -> templates the last list passed over
    qint32 nextMatcher = 1;
    qint32 nextDatabase = 1;
};

// A function-local static, built on the first call; C++ makes that first construction thread-safe.
Library &lib()
{
    static Library instance;
    return instance;
}

// Maps handles 1..size onto the vector, so 0, negative and too-large handles give null. With two
// scanners, handle 2 is scanners[1] and handle 3 is null. The caller must hold the library mutex,
// because UFS_Init and UFS_Uninit clear the vector.
Scanner *scannerFor(qint32 handle)
{
    Library &l = lib();
    if (handle < 1 || handle > qint32(l.scanners.size()))
        return nullptr;
    return &l.scanners[size_t(handle - 1)];
}

// The switch has no default, so any status not listed, including values from outside this library,
// falls through to the numbered "unknown" text.
QString errorText(UF_STATUS status)
{
    switch (status) {
    case UF_OK:
        return u"Erfolgreich"_s;
    case UF_ERR_GENERAL:
        return u"Allgemeiner Fehler"_s;
    case UF_ERR_NOT_INITIALIZED:
        return u"Bibliothek nicht gestartet"_s;
    case UF_ERR_INVALID_PARAMETER:
        return u"Ungültiger Parameter"_s;
    case UF_ERR_INVALID_HANDLE:
        return u"Ungültiges Handle"_s;
    case UF_ERR_SCANNER_FOLDER:
        return u"Scannerordner nicht gefunden"_s;
    case UF_ERR_NO_IMAGE:
        return u"Kein Bild aufgenommen"_s;
    case UF_ERR_IMAGE_UNREADABLE:
        return u"Bild nicht lesbar"_s;
    case UF_ERR_NO_FINGER:
        return u"Kein Finger erkannt"_s;
    case UF_ERR_DB_OPEN:
        return u"Datenbank kann nicht geöffnet werden"_s;
    case UF_ERR_DB_ACCESS:
        return u"Datenbankfehler"_s;
    case UF_ERR_NOT_FOUND:
        return u"Datensatz nicht gefunden"_s;
    case UF_ERR_INVALID_TEMPLATE:
        return u"Ungültiges Template"_s;
    case UF_ERR_CORE_NOT_CENTRED:
        return u"Fingerkern nicht in der Mitte (Core)"_s;
    case UF_ERR_MOVE_LEFT:
        return u"Abdruck zu weit rechts, Finger nach left versetzen"_s;
    case UF_ERR_MOVE_RIGHT:
        return u"Abdruck zu weit links, Finger nach right versetzen"_s;
    case UF_ERR_MOVE_UP:
        return u"Abdruck zu weit unten, Finger nach top versetzen"_s;
    case UF_ERR_MOVE_DOWN:
        return u"Abdruck zu weit oben, Finger nach bottom versetzen"_s;
    case UF_ERR_TIMEOUT:
        return u"Zeitüberschreitung: kein Finger aufgelegt"_s;
    case UF_ERR_SCANNER_GONE:
        return u"Scanner nicht erreichbar"_s;
    case UF_ERR_SCANNER_BUSY:
        return u"Scanner ist beschäftigt"_s;
    case UF_ERR_MATCH_TIMEOUT:
        return u"Zeitlimit beim Vergleichen überschritten"_s;
    case UF_ERR_TOO_FEW_MINUTIAE:
        return u"Zu wenige Merkmale im Abdruck"_s;
    case UF_ERR_SCANNER_HOT:
        return u"Scanner zu warm, bitte kurz warten."_s;
    case UF_ERR_FRAME_SIZE:
        return u"Bildgröße passt zu keinem Scanner"_s;
    }
    return u"Unbekannter Fehler (%1)"_s.arg(status);
}

// Serial is AUTOINCREMENT, so SQLite never hands a deleted record's serial to a new one. Template2
// may stay NULL, and the text columns default to empty.
const QString CreateTable = u"CREATE TABLE IF NOT EXISTS Fingerprints ("
                            "Serial INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "UserID TEXT NOT NULL DEFAULT '', "
                            "FingerIndex INTEGER NOT NULL DEFAULT 0, "
                            "Template1 BLOB, Template2 BLOB, "
                            "Memo TEXT NOT NULL DEFAULT '')"_s;

// On failure the named connection stays registered with Qt, so callers still run dropConnection
// afterwards.
bool openSqlite(const QString &connectionName, const QString &file, QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connectionName);
    db.setDatabaseName(file);
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    return true;
}

// The inner scope destroys the local QSqlDatabase before removeDatabase runs. Qt warns that a
// connection is still in use if a handle to it remains alive at that point.
void dropConnection(const QString &connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

// The database of an open handle, or an invalid one.
QSqlDatabase databaseFor(qint32 handle)
{
    // The caller holds the library mutex. Passing `false` fetches the connection without opening
    // it again.
    const auto it = lib().databases.find(handle);
    if (it == lib().databases.end())
        return {};
    return QSqlDatabase::database(it->second, false);
}

// The size is written before any check, so even a failed copy tells the caller how large the
// template is. An empty source succeeds without touching `to`, which may then be null. A target
// buffer must hold UF_MAX_TEMPLATE_SIZE bytes, because larger templates are refused rather than
// cut short.
bool copyTemplate(const QByteArray &from, uchar *to, qint32 *size)
{
    if (size)
        *size = qint32(from.size());
    if (from.isEmpty())
        return true;
    if (!to || from.size() > UF_MAX_TEMPLATE_SIZE)
        return false;
    std::memcpy(to, from.constData(), size_t(from.size()));
    return true;
}

} // namespace

namespace fingerprint {

// Enough for an empty template file with its table.
constexpr qint64 EmptyDatabaseRoom = 16 * 1024;

// Refuses a path that already exists. Otherwise it builds a fresh database with the Fingerprints
// table under a temporary name and renames it onto `hostFile`. On failure `error` receives the
// reason.
bool createTemplateDatabase(const QString &hostFile, QString *error)
{
    if (QFileInfo::exists(hostFile)) {
        if (error)
            *error = u"Datei besteht bereits: %1"_s.arg(hostFile);
        return false;
    }
    // Made beside the target and put in place whole: a failure (a full disk) leaves no empty
    // file that would pass for the branch's template file.
    const QString building =
        hostFile + u".tmp"_s + QString::number(QRandomGenerator::global()->generate(), 36);
    const QString name = u"tarvelo_fp_create"_s;
    QString why;
    // If the open fails, the connection stays registered until the dropConnection below removes
    // it.
    bool ok = openSqlite(name, building, &why);
    if (ok) {
        QSqlQuery query(QSqlDatabase::database(name, false));
        ok = query.exec(CreateTable);
        if (!ok)
            why = query.lastError().text();
    }
    // The connection is closed before the rename, so SQLite no longer holds the temporary file
    // when it is moved.
    dropConnection(name);
    // Never over a file another station made meanwhile.
    if (ok && !QFile::rename(building, hostFile)) {
        ok = false;
        why = u"Datei nicht angelegt: %1"_s.arg(hostFile);
    }
    // After a successful rename these find nothing. After a failure they delete the half-built
    // file and any journal SQLite left beside it.
    QFile::remove(building);
    QFile::remove(building + u"-journal"_s);
    // The database gives no system reason: a full disk or a file-size limit is said as every
    // other write says it, naming the file.
    if (!ok)
        platform::roomFor(hostFile, EmptyDatabaseRoom, &why);
    if (!ok && error)
        *error = why;
    return ok;
}

} // namespace fingerprint

// The scanner list and the initialized flag are reset first, so a failed start leaves no scanners
// and every scanner call then fails. Each reader i gets handle i + 1, so a second Init rebuilds
// the list. Matchers and databases are left untouched.
UF_STATUS UFS_Init()
{
    QMutexLocker locker(&lib().mutex);
    Library &l = lib();
    l.scanners.clear();
    l.initialized = false;
    QString error;
    if (!fingerprint::fprint::start(&error))
        return UF_ERR_GENERAL;
    // No reader is a station without scanners, as with nothing plugged in.
    const int count = fingerprint::fprint::readerCount();
    for (int i = 0; i < count; ++i) {
        Scanner scanner;
        scanner.serial = fingerprint::fprint::readerId(i);
        scanner.reader = i;
        l.scanners.push_back(scanner);
    }
    l.initialized = true;
    return UF_OK;
}

// cancelCapture runs before the lock is taken. A capture waits without the lock, so cancelling
// lets that wait end. The capture then finds its handle gone and reports UF_ERR_SCANNER_GONE.
// fprint::stop runs after the lock is released.
UF_STATUS UFS_Uninit()
{
    fingerprint::fprint::cancelCapture();
    QMutexLocker locker(&lib().mutex);
    if (!lib().initialized)
        return UF_ERR_NOT_INITIALIZED;
    lib().scanners.clear();
    lib().initialized = false;
    locker.unlock();
    fingerprint::fprint::stop();
    return UF_OK;
}

// A null `count` is reported before an uninitialised library.
UF_STATUS UFS_GetScannerNumber(qint32 *count)
{
    QMutexLocker locker(&lib().mutex);
    if (!count)
        return UF_ERR_INVALID_PARAMETER;
    if (!lib().initialized)
        return UF_ERR_NOT_INITIALIZED;
    *count = qint32(lib().scanners.size());
    return UF_OK;
}

UF_STATUS UFS_GetScannerHandle(qint32 index, qint32 *handle)
{
    QMutexLocker locker(&lib().mutex);
    if (!handle)
        return UF_ERR_INVALID_PARAMETER;
    if (!lib().initialized)
        return UF_ERR_NOT_INITIALIZED;
    // Handles are index + 1, matching scannerFor, so index 0 gives handle 1.
    if (index < 0 || index >= qint32(lib().scanners.size()))
        return UF_ERR_INVALID_PARAMETER;
    *handle = index + 1;
    return UF_OK;
}

// Only three ids are accepted. A timeout must not be negative, detect-core must be 0 or 1, and the
// security level must be 1..7. That level is the one UFS_Extract passes to minimumMinutiae. It is
// stored per scanner, apart from any matcher's level. Any other id leaves the settings unchanged.
UF_STATUS UFS_SetParameter(qint32 handle, qint32 id, qint32 value)
{
    QMutexLocker locker(&lib().mutex);
    Scanner *scanner = scannerFor(handle);
    if (!scanner)
        return UF_ERR_INVALID_HANDLE;
    switch (id) {
    case UFS_PARAM_TIMEOUT:
        if (value < 0)
            return UF_ERR_INVALID_PARAMETER;
        scanner->timeoutMs = value;
        return UF_OK;
    case UFS_PARAM_DETECT_CORE:
        if (value != 0 && value != 1)
            return UF_ERR_INVALID_PARAMETER;
        scanner->detectCore = value;
        return UF_OK;
    case UFM_PARAM_SECURITY_LEVEL:
        if (value < 1 || value > 7)
            return UF_ERR_INVALID_PARAMETER;
        scanner->securityLevel = value;
        return UF_OK;
    }
    return UF_ERR_INVALID_PARAMETER;
}

UF_STATUS UFS_GetParameter(qint32 handle, qint32 id, qint32 *value)
{
    QMutexLocker locker(&lib().mutex);
    Scanner *scanner = scannerFor(handle);
    if (!scanner)
        return UF_ERR_INVALID_HANDLE;
    if (!value)
        return UF_ERR_INVALID_PARAMETER;
    switch (id) {
    case UFS_PARAM_TIMEOUT:
        *value = scanner->timeoutMs;
        return UF_OK;
    case UFS_PARAM_DETECT_CORE:
        *value = scanner->detectCore;
        return UF_OK;
    case UFM_PARAM_SECURITY_LEVEL:
        *value = scanner->securityLevel;
        return UF_OK;
    }
    return UF_ERR_INVALID_PARAMETER;
}

// Only the serial text can be read this way. It is the reader id recorded by UFS_Init.
UF_STATUS UFS_GetParameter_B(qint32 handle, qint32 id, QString *text)
{
    QMutexLocker locker(&lib().mutex);
    Scanner *scanner = scannerFor(handle);
    if (!scanner)
        return UF_ERR_INVALID_HANDLE;
    if (!text || id != UFS_PARAM_SERIAL)
        return UF_ERR_INVALID_PARAMETER;
    *text = scanner->serial;
    return UF_OK;
}

// Only UFS_TEMPLATE_TYPE passes, so templateType never differs from its default.
UF_STATUS UFS_SetTemplateType(qint32 handle, qint32 type)
{
    QMutexLocker locker(&lib().mutex);
    Scanner *scanner = scannerFor(handle);
    if (!scanner)
        return UF_ERR_INVALID_HANDLE;
    if (type != UFS_TEMPLATE_TYPE)
        return UF_ERR_INVALID_PARAMETER;
    scanner->templateType = type;
    return UF_OK;
}

UF_STATUS UFS_ClearCaptureImageBuffer(qint32 handle)
{
    QMutexLocker locker(&lib().mutex);
    Scanner *scanner = scannerFor(handle);
    if (!scanner)
        return UF_ERR_INVALID_HANDLE;
    scanner->image = QImage();
    scanner->minutiae.clear();
    return UF_OK;
}

// The reader and timeout are copied under the lock, and the lock is released while fprint::capture
// waits. The handle is then looked up again, because UFS_Uninit can clear the scanners during the
// wait. Only CaptureResult::Ok replaces the stored image and minutiae. Every other result leaves
// the previous capture in place.
UF_STATUS UFS_CaptureSingleImage(qint32 handle)
{
    int reader = 0;
    qint32 timeoutMs = 0;
    {
        QMutexLocker locker(&lib().mutex);
        Scanner *scanner = scannerFor(handle);
        if (!scanner)
            return UF_ERR_INVALID_HANDLE;
        reader = scanner->reader;
        timeoutMs = scanner->timeoutMs;
    }
    // The wait runs without the library's lock, so the window can still draw the last image.
    const fingerprint::fprint::Capture capture = fingerprint::fprint::capture(reader, timeoutMs);
    QMutexLocker locker(&lib().mutex);
    Scanner *scanner = scannerFor(handle);
    if (!scanner)
        return UF_ERR_SCANNER_GONE; // the library was ended meanwhile
    switch (capture.result) {
    case fingerprint::fprint::CaptureResult::Ok:
        scanner->image = capture.image;
        scanner->minutiae = capture.minutiae;
        return UF_OK;
    case fingerprint::fprint::CaptureResult::NoFinger:
        return UF_ERR_NO_FINGER;
    case fingerprint::fprint::CaptureResult::TimedOut:
        return UF_ERR_TIMEOUT;
    case fingerprint::fprint::CaptureResult::Busy:
        return UF_ERR_SCANNER_BUSY;
    case fingerprint::fprint::CaptureResult::TooHot:
        return UF_ERR_SCANNER_HOT;
    case fingerprint::fprint::CaptureResult::BadFrame:
        return UF_ERR_FRAME_SIZE;
    case fingerprint::fprint::CaptureResult::Gone:
        break;
    }
    return UF_ERR_SCANNER_GONE;
}

// `size` and `quality` are zeroed first. A placement failure returns with the extraction's quality
// but a size of 0. `templateBuffer` must hold UF_MAX_TEMPLATE_SIZE bytes. A template larger than
// that gives UF_ERR_INVALID_TEMPLATE.
UF_STATUS UFS_Extract(qint32 handle, uchar *templateBuffer, qint32 *size, qint32 *quality)
{
    QMutexLocker locker(&lib().mutex);
    Scanner *scanner = scannerFor(handle);
    if (!scanner)
        return UF_ERR_INVALID_HANDLE;
    if (!templateBuffer || !size || !quality)
        return UF_ERR_INVALID_PARAMETER;
    *size = 0;
    *quality = 0;
    // Also the case after UFS_ClearCaptureImageBuffer, or when no capture has succeeded since
    // Init.
    if (scanner->image.isNull())
        return UF_ERR_NO_IMAGE;
    const fingerprint::Extraction extraction =
        fingerprint::extractTemplate(scanner->image, scanner->minutiae, scanner->detectCore != 0);
    *quality = extraction.quality;
    switch (extraction.placement) {
    case fingerprint::Placement::Good:
        break;
    case fingerprint::Placement::NoFinger:
        return UF_ERR_NO_FINGER;
    case fingerprint::Placement::OffCore:
        return UF_ERR_CORE_NOT_CENTRED;
    case fingerprint::Placement::MoveLeft:
        return UF_ERR_MOVE_LEFT;
    case fingerprint::Placement::MoveRight:
        return UF_ERR_MOVE_RIGHT;
    case fingerprint::Placement::MoveUp:
        return UF_ERR_MOVE_UP;
    case fingerprint::Placement::MoveDown:
        return UF_ERR_MOVE_DOWN;
    }
    // A template that the level could never find again would enrol a finger for nothing.
    if (extraction.minutiae < fingerprint::minimumMinutiae(scanner->securityLevel))
        return UF_ERR_TOO_FEW_MINUTIAE;
    if (!copyTemplate(extraction.templ, templateBuffer, size))
        return UF_ERR_INVALID_TEMPLATE;
    return UF_OK;
}

UF_STATUS UFS_GetCaptureImage(qint32 handle, QImage *image)
{
    QMutexLocker locker(&lib().mutex);
    Scanner *scanner = scannerFor(handle);
    if (!scanner)
        return UF_ERR_INVALID_HANDLE;
    // The handle is checked before the output pointer, as in the other scanner getters.
    if (!image)
        return UF_ERR_INVALID_PARAMETER;
    *image = scanner->image;
    return UF_OK;
}

// Touches no shared state, so it runs without the library lock.
UF_STATUS UFS_GetErrorString_B(UF_STATUS status, QString *text)
{
    if (!text)
        return UF_ERR_INVALID_PARAMETER;
    *text = errorText(status);
    return UF_OK;
}

// Handles count up from 1 and never repeat in a run. A new matcher starts at security level 3.
UF_STATUS UFM_Create(qint32 *handle)
{
    QMutexLocker locker(&lib().mutex);
    if (!handle)
        return UF_ERR_INVALID_PARAMETER;
    *handle = lib().nextMatcher++;
    lib().matchers[*handle] = 3;
    return UF_OK;
}

// erase returns how many entries it removed, so an unknown handle gives UF_ERR_INVALID_HANDLE.
UF_STATUS UFM_Delete(qint32 handle)
{
    QMutexLocker locker(&lib().mutex);
    return lib().matchers.erase(handle) ? UF_OK : UF_ERR_INVALID_HANDLE;
}

UF_STATUS UFM_SetParameter(qint32 handle, qint32 id, qint32 value)
{
    QMutexLocker locker(&lib().mutex);
    const auto it = lib().matchers.find(handle);
    if (it == lib().matchers.end())
        return UF_ERR_INVALID_HANDLE;
    // Security level is the only matcher parameter, and it must be within 1..7.
    if (id != UFM_PARAM_SECURITY_LEVEL || value < 1 || value > 7)
        return UF_ERR_INVALID_PARAMETER;
    it->second = value;
    return UF_OK;
}

namespace {

// A null pointer, a non-positive size or an oversized template is refused before decoding. A list
// entry of size 0, as UFD_GetTemplateListWithSerial writes for skipped templates, therefore never
// matches. `asProbe` is handed to decodeTemplate unchanged, and UFM_Identify passes false for list
// entries.
UF_STATUS templateOf(const uchar *data, qint32 size, fingerprint::Decoded *out, bool asProbe = true)
{
    if (!data || size <= 0 || size > UF_MAX_TEMPLATE_SIZE)
        return UF_ERR_INVALID_TEMPLATE;
    return fingerprint::decodeTemplate(data, size, out, asProbe) ? UF_OK : UF_ERR_INVALID_TEMPLATE;
}

// Decodes the bytes as a probe and discards the result; only whether they decode is kept.
bool isTemplateBytes(const uchar *data, qint32 size)
{
    fingerprint::Decoded ignored;
    return templateOf(data, size, &ignored) == UF_OK;
}

} // namespace

// A one-entry UFM_Identify with no time limit. `matched` is true only when the status is UF_OK and
// entry 0 reached the threshold. A mismatch is UF_OK with `matched` false.
UF_STATUS UFM_Verify(qint32 handle, const uchar *template1, qint32 size1, const uchar *template2,
                     qint32 size2, bool *matched)
{
    const qint32 *sizes = &size2;
    qint32 index = -1;
    if (!matched)
        return UF_ERR_INVALID_PARAMETER;
    const UF_STATUS status =
        UFM_Identify(handle, template1, size1, &template2, sizes, 1, 0, &index);
    *matched = status == UF_OK && index == 0;
    return status;
}

// The security level is read under the lock, and the whole search then runs without it.
// `matchIndex` becomes the list position of the highest-scoring entry at or above the level's
// threshold, or -1 if none reaches it. A bad probe returns its decode status before any search.
UF_STATUS UFM_Identify(qint32 handle, const uchar *templ, qint32 size,
                       const uchar *const *templates, const qint32 *sizes, qint32 count,
                       qint32 timeoutMs, qint32 *matchIndex)
{
    qint32 level = 0;
    {
        QMutexLocker locker(&lib().mutex);
        const auto it = lib().matchers.find(handle);
        if (it == lib().matchers.end())
            return UF_ERR_INVALID_HANDLE;
        level = it->second;
    }
    if (!matchIndex || count < 0 || (count > 0 && (!templates || !sizes)))
        return UF_ERR_INVALID_PARAMETER;
    *matchIndex = -1;
    fingerprint::Decoded probe;
    if (const UF_STATUS status = templateOf(templ, size, &probe); status != UF_OK)
        return status;
    const int threshold = fingerprint::matchThreshold(level);

    // The list is shared out in slices among a few threads; each keeps its best candidate.
    QElapsedTimer clock;
    clock.start();
    // `next` is the shared cursor: each fetch_add claims the next 64 entries. `late` tells every
    // worker to stop once one of them sees the time limit pass.
    std::atomic<qint32> next = 0;
    std::atomic<bool> late = false;
    // hardware_concurrency returns 0 when unknown, and the clamp turns that into one worker. More
    // than eight cores still gives eight.
    const int workers = int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 8));
    std::vector<std::pair<int, qint32>> bests(size_t(workers), {-1, -1});
    auto work = [&](int worker) {
        constexpr qint32 Slice = 64;
        fingerprint::Decoded candidate;
        for (;;) {
            // For 1000 entries the claims start at 0, 64, …, 960, which is 16 slices. A claim at
            // or past `count` ends that worker.
            const qint32 start = next.fetch_add(Slice);
            if (start >= count || late)
                return;
            // The clock is checked only between slices, so a slice in progress finishes. A
            // timeoutMs of 0 or less never times out.
            if (timeoutMs > 0 && clock.elapsed() > timeoutMs) {
                late = true;
                return;
            }
            for (qint32 i = start; i < std::min(count, start + Slice); ++i) {
                // An empty or foreign entry of the list matches nobody.
                if (templateOf(templates[i], sizes[i], &candidate, false) != UF_OK)
                    continue;
                const int score = fingerprint::matchScore(probe, candidate);
                auto &best = bests[size_t(worker)];
                // On equal scores the lower index wins. The result therefore does not depend on
                // how the slices fell among the threads.
                if (score >= threshold &&
                    (score > best.first || (score == best.first && i < best.second)))
                    best = {score, i};
            }
        }
    };
    // Lists of up to 256 entries are searched on the calling thread alone. Otherwise the caller
    // acts as worker 0 beside the started threads.
    if (count <= 256 || workers == 1) {
        work(0);
    } else {
        std::vector<std::thread> threads;
        for (int w = 1; w < workers; ++w)
            threads.emplace_back(work, w);
        work(0);
        for (std::thread &t : threads)
            t.join();
    }
    // A timeout discards any candidates already found.
    if (late)
        return UF_ERR_MATCH_TIMEOUT;
    // The per-worker bests merge with the same rule: highest score, then lowest index. Workers
    // that found nothing keep {-1, -1}.
    std::pair<int, qint32> best{-1, -1};
    for (const auto &candidate : bests)
        if (candidate.first > best.first ||
            (candidate.first == best.first && candidate.second < best.second))
            best = candidate;
    *matchIndex = best.second;
    return UF_OK;
}

UF_STATUS UFM_GetErrorString_B(UF_STATUS status, QString *text)
{
    return UFS_GetErrorString_B(status, text);
}

// The admin id and password are ignored. The path after "Data Source=" is found case-insensitively
// and ends at the next ';' or at the end of the text. "Mode=1;Data Source= C:\fp\a.db ;X=2" gives
// "C:\fp\a.db". A missing key is UF_ERR_INVALID_PARAMETER; an empty path is UF_ERR_DB_OPEN.
UF_STATUS UFD_Open_B(const QString &connection, const QString &adminId, const QString &password,
                     qint32 *handle)
{
    Q_UNUSED(adminId)
    Q_UNUSED(password)
    if (!handle)
        return UF_ERR_INVALID_PARAMETER;
    *handle = 0;
    const QString key = u"Data Source="_s;
    const qsizetype start = connection.indexOf(key, 0, Qt::CaseInsensitive);
    if (start < 0)
        return UF_ERR_INVALID_PARAMETER;
    QString source = connection.mid(start + key.size());
    // With no ';' after the path, indexOf returns -1, and left(-1) keeps the whole rest.
    source = source.left(source.indexOf(u';')).trimmed();
    if (source.isEmpty())
        return UF_ERR_DB_OPEN;
    return fingerprint::openTemplateDatabase(platform::hostPath(source), handle);
}

// Opens an existing file as a new handle. The query with LIMIT 0 proves that the Fingerprints
// table has all six columns without reading any row. A handle number is used up even when the open
// fails, because nextDatabase grows first.
UF_STATUS fingerprint::openTemplateDatabase(const QString &file, qint32 *handle)
{
    if (!handle)
        return UF_ERR_INVALID_PARAMETER;
    *handle = 0;
    // SQLite would quietly create a missing file; a template file must already exist.
    if (!QFileInfo(file).isFile())
        return UF_ERR_DB_OPEN;
    QMutexLocker locker(&lib().mutex);
    const qint32 newHandle = lib().nextDatabase++;
    const QString name = u"tarvelo_fp_%1"_s.arg(newHandle);
    if (!openSqlite(name, file, nullptr)) {
        dropConnection(name);
        return UF_ERR_DB_OPEN;
    }
    {
        QSqlQuery query(QSqlDatabase::database(name, false));
        const bool ok = query.exec(u"SELECT Serial, UserID, FingerIndex, Template1, Template2, "
                                   "Memo FROM Fingerprints LIMIT 0"_s);
        if (!ok) {
            // The query is released before dropConnection, so no live query still refers to the
            // connection when it is removed.
            query = QSqlQuery();
            dropConnection(name);
            return UF_ERR_DB_OPEN;
        }
    }
    lib().databases[newHandle] = name;
    *handle = newHandle;
    return UF_OK;
}

// Also forgets the handle's skipped-template count.
UF_STATUS UFD_Close(qint32 handle)
{
    QMutexLocker locker(&lib().mutex);
    const auto it = lib().databases.find(handle);
    if (it == lib().databases.end())
        return UF_ERR_INVALID_HANDLE;
    dropConnection(it->second);
    lib().databases.erase(it);
    lib().skipped.erase(handle);
    return UF_OK;
}

namespace {

// The handle is checked before `count`. The single value of the first row becomes the result, and
// a query with no row is UF_ERR_DB_ACCESS.
UF_STATUS countOf(qint32 handle, const QString &sql, qint32 *count)
{
    QMutexLocker locker(&lib().mutex);
    const QSqlDatabase db = databaseFor(handle);
    if (!db.isValid())
        return UF_ERR_INVALID_HANDLE;
    if (!count)
        return UF_ERR_INVALID_PARAMETER;
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return UF_ERR_DB_ACCESS;
    *count = query.value(0).toInt();
    return UF_OK;
}

} // namespace

UF_STATUS UFD_GetDataNumber(qint32 handle, qint32 *count)
{
    return countOf(handle, u"SELECT COUNT(*) FROM Fingerprints"_s, count);
}

// Counts non-empty template columns. Each comparison adds 0 or 1, so rows (Template1 set,
// Template2 NULL) and (both set) give 1 + 2 = 3. The outer COALESCE turns the NULL SUM of an empty
// table into 0.
UF_STATUS UFD_GetTemplateNumber(qint32 handle, qint32 *count)
{
    return countOf(handle,
                   u"SELECT COALESCE(SUM((LENGTH(Template1) > 0) + "
                   "(COALESCE(LENGTH(Template2), 0) > 0)), 0) FROM Fingerprints"_s,
                   count);
}

// `index` is a position in Serial order, not a serial. After deletions, index 2 may be serial 5.
// The templates are copied before the other outputs, so an oversized template returns its size but
// leaves serial, userId, fingerIndex and memo unwritten. An index past the end gives
// UF_ERR_NOT_FOUND.
UF_STATUS UFD_GetDataByIndex_B(qint32 handle, qint32 index, qint32 *serial, QString *userId,
                               qint32 *fingerIndex, uchar *template1, qint32 *size1,
                               uchar *template2, qint32 *size2, QString *memo)
{
    QMutexLocker locker(&lib().mutex);
    const QSqlDatabase db = databaseFor(handle);
    if (!db.isValid())
        return UF_ERR_INVALID_HANDLE;
    if (index < 0)
        return UF_ERR_INVALID_PARAMETER;
    QSqlQuery query(db);
    query.prepare(u"SELECT Serial, UserID, FingerIndex, Template1, Template2, Memo "
                  "FROM Fingerprints ORDER BY Serial LIMIT 1 OFFSET ?"_s);
    query.addBindValue(index);
    if (!query.exec())
        return UF_ERR_DB_ACCESS;
    if (!query.next())
        return UF_ERR_NOT_FOUND;
    if (!copyTemplate(query.value(3).toByteArray(), template1, size1) ||
        !copyTemplate(query.value(4).toByteArray(), template2, size2))
        return UF_ERR_INVALID_PARAMETER;
    if (serial)
        *serial = query.value(0).toInt();
    if (userId)
        *userId = query.value(1).toString();
    if (fingerIndex)
        *fingerIndex = query.value(2).toInt();
    if (memo)
        *memo = query.value(5).toString();
    return UF_OK;
}

// Every non-empty Template1 and Template2 takes one slot, so a row can fill two slots with the
// same serial. The arrays need room for all of them, and each templates[i] needs a
// UF_MAX_TEMPLATE_SIZE buffer. An oversized template keeps its slot with size 0, so slots still
// line up with serials while UFM_Identify passes over it.
UF_STATUS UFD_GetTemplateListWithSerial(qint32 handle, uchar *const *templates, qint32 *sizes,
                                        qint32 *serials)
{
    QMutexLocker locker(&lib().mutex);
    const QSqlDatabase db = databaseFor(handle);
    if (!db.isValid())
        return UF_ERR_INVALID_HANDLE;
    if (!templates || !sizes || !serials)
        return UF_ERR_INVALID_PARAMETER;
    QSqlQuery query(db);
    if (!query.exec(u"SELECT Serial, Template1, Template2 FROM Fingerprints ORDER BY Serial"_s))
        return UF_ERR_DB_ACCESS;
    qint32 entry = 0, skipped = 0;
    while (query.next()) {
        for (int column : {1, 2}) {
            const QByteArray templ = query.value(column).toByteArray();
            if (templ.isEmpty())
                continue;
            if (templ.size() > UF_MAX_TEMPLATE_SIZE) {
                // Written by something else than this library; the others are still searched.
                sizes[entry] = 0;
                ++skipped;
            } else if (!copyTemplate(templ, templates[entry], &sizes[entry])) {
                // Returning here leaves the handle's skipped count from the previous list
                // unchanged.
                return UF_ERR_INVALID_PARAMETER;
            }
            serials[entry] = query.value(0).toInt();
            ++entry;
        }
    }
    // Read back by UFD_GetSkippedTemplateNumber. The count belongs to this handle's last complete
    // list.
    lib().skipped[handle] = skipped;
    return UF_OK;
}

// Gives 0 for an open handle that has not listed yet.
UF_STATUS UFD_GetSkippedTemplateNumber(qint32 handle, qint32 *count)
{
    QMutexLocker locker(&lib().mutex);
    if (!databaseFor(handle).isValid())
        return UF_ERR_INVALID_HANDLE;
    if (!count)
        return UF_ERR_INVALID_PARAMETER;
    const auto it = lib().skipped.find(handle);
    *count = it == lib().skipped.end() ? 0 : it->second;
    return UF_OK;
}

// Both templates are checked by decoding before the lock is taken. Template2 is optional when
// size2 is 0, but a nonzero size2 must decode as well. The new record's serial is not returned.
UF_STATUS UFD_AddData_B(qint32 handle, const QString &userId, qint32 fingerIndex,
                        const uchar *template1, qint32 size1, const uchar *template2, qint32 size2,
                        const QString &memo)
{
    if (!isTemplateBytes(template1, size1))
        return UF_ERR_INVALID_TEMPLATE;
    if (size2 != 0 && !isTemplateBytes(template2, size2))
        return UF_ERR_INVALID_TEMPLATE;
    const QByteArray first(reinterpret_cast<const char *>(template1), size1);
    const QByteArray second =
        size2 != 0 ? QByteArray(reinterpret_cast<const char *>(template2), size2) : QByteArray();
    QMutexLocker locker(&lib().mutex);
    const QSqlDatabase db = databaseFor(handle);
    if (!db.isValid())
        return UF_ERR_INVALID_HANDLE;
    QSqlQuery query(db);
    query.prepare(u"INSERT INTO Fingerprints (UserID, FingerIndex, Template1, Template2, Memo) "
                  "VALUES (?, ?, ?, ?, ?)"_s);
    // A null QString binds as NULL; the columns hold empty text instead.
    query.addBindValue(userId.isNull() ? u""_s : userId);
    query.addBindValue(fingerIndex);
    query.addBindValue(first);
    query.addBindValue(second);
    query.addBindValue(memo.isNull() ? u""_s : memo);
    return query.exec() ? UF_OK : UF_ERR_DB_ACCESS;
}

// An executed delete that matched no row gives UF_ERR_NOT_FOUND, apart from UF_ERR_DB_ACCESS for a
// failed statement.
UF_STATUS UFD_RemoveDataBySerial(qint32 handle, qint32 serial)
{
    QMutexLocker locker(&lib().mutex);
    const QSqlDatabase db = databaseFor(handle);
    if (!db.isValid())
        return UF_ERR_INVALID_HANDLE;
    QSqlQuery query(db);
    query.prepare(u"DELETE FROM Fingerprints WHERE Serial = ?"_s);
    query.addBindValue(serial);
    if (!query.exec())
        return UF_ERR_DB_ACCESS;
    return query.numRowsAffected() > 0 ? UF_OK : UF_ERR_NOT_FOUND;
}

// The same status texts as the scanner and matcher functions.
UF_STATUS UFD_GetErrorString_B(UF_STATUS status, QString *text)
{
    return UFS_GetErrorString_B(status, text);
}
