#pragma once

#include "platform/HttpClient.h"
#include "coding/StoredRecord.h"
#include "register/GuestFileLoader.h"
#include "register/GuestSearchIndex.h"
#include "register/StaleCopy.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace guestregister {

// What the start window holds for the whole run and the register reads.
struct StationState {
    QString tarveloID;       // the station's sign-in identifier (key of field 0)
    QString tarveloverz;     // the customer's folder on the server
    QStringList flicstoload; // data files of guest table 0, entries "...---name---..."
    QStringList flics;       // data files of guest table 1, same form
    bool OfflineMode = false;
};

// The file name of a data-file list entry: its field 1 ("---" separates the fields).
QString dataFileName(const QString &listEntry);

// Message-line texts (meldung2).
inline constexpr QStringView WaitMessage = u"Moment bitte...";
inline constexpr QStringView ReloadMessage = u"Moment bitte. Neueste Daten werden geladen.";
// A guest file on its way: %1 the file, %2 the megabytes that arrived, %3 of how many.
inline const QString LoadingMessage = QStringLiteral("Gästedaten werden geladen: %1 %2 von %3 MB");
inline const QString LoadingMessageNoTotal = QStringLiteral("Gästedaten werden geladen: %1 %2 MB");
// A download the station refused: %1 the file, %2 why. The local copy stays as it was.
inline const QString UnusableDataMessage =
    QStringLiteral("Daten des Servers (%1) nicht verwendbar: %2. Die lokalen Daten bleiben.");

// The time stamp the save writes so that the next check reloads: every server stamp is later.
inline constexpr QStringView ForceReloadStamp = u"01.01.2013 01:00:00";

// The station's date and time text ("dd.MM.yyyy HH:mm:ss") and its reading. The reader takes
// what the station's regional settings read as a date: d.M.yyyy with an optional H:mm or
// H:mm:ss, and the ISO form; blanks around are ignored.
QString formatStamp(const QDateTime &time);
std::optional<QDateTime> parseStamp(QString text);

// True when `line` has the form of a StoredRecordLine: sixteen groups joined by "---", each
// group codes 0 to 255 in decimal joined by "-".
bool isStoredRecordShape(QByteArrayView line);

// Why the body of a guest data file cannot replace the station's copy (an error page, a plain
// error text, a transfer cut inside a record); empty when it can. A body without any line is
// the file of no guests and can.
QString guestDataProblem(const QByteArray &body);

struct DownloadResult {
    bool ok = false;
    QString error;    // why nothing was stored (no answer, error page, empty reply, disk)
    qint64 bytes = 0; // what was stored in data\<name>.ini
};

struct LoadResult {
    bool complete = false;     // every file came from the server (offline: from its copy)
    int guests = 0;            // lines in the table afterwards
    int skippedLines = 0;      // dropped, "File Not", malformed and empty lines
    int malformedLines = 0;    // of those, the lines that are no StoredRecordLine
    int damagedLines = 0;      // damaged lines whose guests were read on all the same
    QStringList fromLocalCopy; // files taken from data\<name>.ini because the server failed
    QStringList fetched;       // files that came whole from the server in this load
    StaleCopies stale;         // of the files taken from a copy, those the server has newer
    QStringList missing;       // files neither the server nor a local copy gave
    QStringList withoutGuests; // files with lines, yet not one guest: damaged
    // The files whose guests the table lacks: missing, damaged, or only an empty copy while the
    // server is away. A search over the table is incomplete without them.
    QStringList unavailable;
    QStringList errors; // what went wrong, one text per problem
    // The files with lines that are no readable guest record, and how many each had.
    QList<std::pair<QString, int>> unreadable;
    // The files with damaged lines whose guests were read on as far as they go, and how many.
    QList<std::pair<QString, int>> damaged;
};

// meldung2's word on the guests a load could not read whole: "n Gästedatensätze nicht lesbar
// (Datei …)" for those left out, "n Gästedatensätze beschädigt (Datei …)" for those read on;
// empty when it read every one whole.
QString unreadableNotice(const LoadResult &result);

// The result line's word on a search that could not look at every file it should have:
// "Gästedaten <files> nicht erreichbar: Ergebnis unvollständig"; empty when it could.
QString incompleteResultWarning(const QStringList &files);
// The result line with that warning: "Kein Datensatz gefunden !" becomes "Kein Datensatz
// gefunden – <warning>", any other text gets it after a dash.
QString withIncompleteWarning(const QString &meldung, const QString &warning);
// The result line's word on a verdict or a search that counted copies where no newer data could
// be had: "Gästedaten <file> Stand hh:mm – <cause>" for each cause ("neuere Daten nicht lesbar",
// "Server nicht erreichbar", "Server antwortet fehlerhaft"), the date too when the copy is not of
// today `now`. More than two files of one cause, and an offline station's copies, are named by
// the oldest Stand alone: "Gästedaten Stand hh:mm – Station offline". Empty when none.
QString staleResultWarning(const StaleCopies &copies, const QDateTime &now);
// Both words on one look-up, the files it missed first; empty when it has none.
QString lookUpWarning(const QStringList &unavailable, const StaleCopies &stale,
                      const QDateTime &now);
// The copies of both lists, each file once.
StaleCopies joinedStale(const StaleCopies &first, const StaleCopies &second);

struct CheckResult {
    bool asked = false;        // at least one time stamp was requested
    bool reloaded = false;     // table 0 was rebuilt with what the server gave
    bool reloadFailed = false; // a file to be fetched could not be: its old copy stays
    int stampsRead = 0;        // the stamps the server answered with a readable date
    QStringList errors;
};

// Each file with the server's stamp text as a reply named it; empty where it named none.
using ServerStamps = QList<std::pair<QString, QString>>;

// What a stamp question calls for.
struct FetchPlan {
    QStringList files; // to fetch
    QStringList newer; // of those, the files the server holds newer than their copies
    ServerStamps stamps;
    bool asked = false;    // the stamps were asked: no file's stamp is asked a second time
    bool everyOne = false; // after a save: every file, whatever its stamp says
    // The files table 0 lacked when the plan was made: an empty copy of one says nothing.
    QStringList unavailable;
    // The files whose stamps the server did not give, and why: their copies are of unknown age.
    QList<std::pair<QString, StaleCopy::Cause>> unchecked;
    bool isEmpty() const { return files.isEmpty(); }
};

// The station's local guest tables and the loading of the guest data files from the central
// server (ServerDataAddress + "/tarvelo/DATA/" + tarveloverz + "/data/" + name + ".ini") into
// them. No window: the message line is a callback.
class GuestRegister {
public:
    using MessageSink = std::function<void(const QString &)>;

    explicit GuestRegister(StationState station = {});

    StationState &station() { return m_station; }
    const StationState &station() const { return m_station; }

    // Gets meldung2's texts; the window shows them and repaints before the requests. The loads
    // may run off the window's thread: the sinks are called on the thread of the load.
    void setMessageSink(MessageSink sink) { m_message = std::move(sink); }
    // Gets the progress of a guest file download (LoadingMessage), an empty text at its end.
    void setProgressSink(MessageSink sink) { m_progress = std::move(sink); }
    // Ends a download under way at its next piece (the program ends); its files stay as they were.
    void cancelDownloads() { *m_cancel = true; }
    // Moves on with every change of a table (load, saved line, emptying).
    quint64 tableGeneration(int table) const { return m_generation[table == 0 ? 0 : 1]; }

    // spielerdata(0): the guests of flicstoload; spielerdata(1): those of one flics file.
    const QStringList &spielerdata(int table) const;
    void appendGuestLine(int table, const QString &guestLine);
    void clearTable(int table);

    // The raw lines of the last file read by Read_Files (the loads keep none).
    const QList<QByteArray> &List1() const { return m_list1; }

    // The search index of a table. The table is the index's own list of lines: each guest
    // line is folded as it enters the table, whether loaded or saved, so that no search ever
    // folds first.
    const GuestSearchIndex &searchIndex(int table) const;

    // 1 while the program fills guest lines or record fields itself; the record field events
    // give no hint then. BuildGuestList sets it for its run; the save sets it around its own
    // field updates.
    bool RecordFillActive() const { return m_recordFillActive; }
    void setRecordFillActive(bool active) { m_recordFillActive = active; }

    // Fetches one data file, streamed to files beside the old ones: only a complete good reply
    // that holds guest data replaces clientdata.ini and the local copy data\<name>.ini (whose
    // time then is the time of the request); anything else leaves both byte for byte as they
    // were and says so through the message line. An empty reply (or blank lines only) is taken
    // only where the local copy holds nothing either. A name that is not one plain file name is
    // never requested.
    DownloadResult DownloadDataFile(const QString &name);

    // Reads clientdata.ini into List1: lines longer than 10 characters without "<" or ">",
    // each "%20" a blank. Stamps cl.ini [temp] timestamp with the current time when asked.
    ReadResult Read_Files(bool stamp = true);

    // Appends a guest line for every usable line of List1 to spielerdata(table).
    BuildResult BuildGuestList(int table);

    // The start-up load of table 0. Online: every file of flicstoload from the server, its stamp
    // asked right before it and kept as the stamp its copy was fetched at, a file the server
    // cannot give from its local copy; the time stamp is set only when every file came from the
    // server (else to ForceReloadStamp). The files that did not come are asked for again at
    // every stamp question. Offline: the local copy data\<FL>.ini.
    LoadResult LoadGuestTable0(const QString &FL);

    // An online start that need not wait for the server: true when every flicstoload file has a
    // local copy. LoadGuestTable0FromCopies then fills table 0 from those copies; a copy without
    // the stamp it was fetched at is fetched at the next stamp question, the others when the
    // server's stamp moved.
    bool hasLocalCopies() const;
    LoadResult LoadGuestTable0FromCopies();

    // Table 1 on demand (duplicate check, search): filled from one flics file. Its local copy is
    // used while the server's stamp for the file is the text seen when the copy was fetched
    // (kept in data\<name>.stamp) or the server cannot say; else the file is fetched, its local
    // copy taken when the server cannot give it (a stale copy when the stamp had moved). A
    // table that holds that copy already stays. Leaves the time stamp of table 0 alone.
    LoadResult LoadGuestTable1(const QString &name);

    // Asks the server for the time stamp of every flicstoload file and fetches the files the
    // stamps call for (planFetch); table 0 is rebuilt in its place (takeFetchedTable0) when one
    // of them arrived, each other file from its copy. Offline: nothing.
    CheckResult CheckServerForNewData();

    // The stamp question in halves, so that it can be asked in the background: the requests
    // (one per flicstoload file; none offline), then, with their replies in the same order, the
    // files to fetch.
    struct StampQuery {
        QString name;
        QByteArray url;
    };
    QList<StampQuery> stampQueries() const;
    // A file is fetched when its server stamp differs from the one its copy was fetched at; a
    // copy without one, when the stamp is later than the last load by the station's clock; and,
    // whatever the stamps say, a file table 0 lacks or whose last fetch failed. With
    // ForceReloadStamp every file this run has not fetched itself is fetched too; after
    // forceReload, every file once. The answers also say what the copies in use are worth: one
    // whose stamp stayed holds the server's data now, one whose stamp did not come is named
    // among table0Stale until an answer or its file comes.
    // `askedAt`: when the question went out, the latest time an unchanged stamp vouches for.
    FetchPlan planFetch(const QList<StampQuery> &queries,
                        const QList<platform::HttpResult> &replies, const QDateTime &askedAt,
                        CheckResult *result);
    // Every file, each stamp asked right before its file.
    FetchPlan everyFile() const;
    // After a save: the next stamp question fetches every file, and a station started later
    // every file it has not fetched itself (ForceReloadStamp). False when cl.ini cannot say so.
    bool forceReload();
    // The files table 0 lacks, as the second look of a check asks for them.
    FetchPlan unavailableFiles() const;

    // The reload of table 0 without holding it twice: fetchTable0Aside (any thread; it touches
    // no table and no setting) fetches the plan's files to their local copies, each one tried,
    // while the old table still answers; takeFetchedTable0 then gives the old table back and
    // builds the new one from the copies in its place: the files that arrived fresh, every
    // other as its copy stands. It takes a while: it runs off the window's thread while nothing
    // else reads the tables. A fetch that brought no file leaves the table alone: keepTable0
    // notes what it found.
    struct FetchedFiles {
        LoadResult load; // complete when every file of the plan came; `fetched` those that did
        QDateTime started;
        FetchPlan plan;
        ServerStamps stamps; // of the files that came: the stamps their copies were fetched at
        QStringList failed;  // the files of the plan that did not come
        // Of the stamps asked here, those the server did not give, and why.
        QList<std::pair<QString, StaleCopy::Cause>> unchecked;
        bool anyArrived() const { return !load.fetched.isEmpty(); }
    };
    FetchedFiles fetchTable0Aside(const FetchPlan &plan);
    FetchedFiles fetchTable0Aside() { return fetchTable0Aside(everyFile()); }
    LoadResult takeFetchedTable0(FetchedFiles &&fetched);
    LoadResult keepTable0(FetchedFiles &&fetched);

    // The same with the new table built beside the old one, whose lines it shares where they
    // stayed as they were (`previous`, a shared copy of table 0): loadTable0Aside (any thread)
    // fetches and builds, adoptTable0 puts the result in place.
    struct FreshTable {
        GuestSearchIndex table;
        LoadResult load; // complete when every file of the plan came
        FetchedFiles fetched;
    };
    FreshTable loadTable0Aside(const QStringList &previous, const FetchPlan &plan);
    FreshTable loadTable0Aside(const QStringList &previous = {})
    {
        return loadTable0Aside(previous, everyFile());
    }
    LoadResult adoptTable0(FreshTable &&fresh);

    // The flicstoload files table 0 lacks since its last load (LoadResult::unavailable).
    const QStringList &table0Unavailable() const { return m_table0Unavailable; }
    // The flicstoload files table 0 took from copies where no newer data could be had: the
    // server holds newer data, did not say whether it does, or the station runs offline.
    const StaleCopies &table0Stale() const { return m_table0Stale; }
    // The time the oldest local copy of a flicstoload file was fetched (station clock); invalid
    // when a file has none.
    QDateTime oldestLocalCopyTime() const;

private:
    QByteArray dataUrl(const QString &folder, const QString &name) const;
    void show(QStringView text) const;
    bool readLines(const QString &hostFile, ReadResult *result);
    void stampLoad(const QString &stamp);
    // The server's stamp text for `name` from `known`, else, when `ask`, asked now; empty when
    // the server named none, `unread` then saying why when it was asked.
    QString serverStamp(const QString &name, const ServerStamps &known, bool ask,
                        std::optional<StaleCopy::Cause> *unread = nullptr) const;
    // Fills `table` from the files, each fetched first (its stamp from `known` or asked right
    // before it) and taken from its local copy when the server cannot give it; true when all
    // came from the server. `arrived` gets the stamps of the files that came.
    bool loadFiles(const QStringList &names, const ServerStamps &known, bool askStamps,
                   GuestSearchIndex *table, LoadResult *result, ServerStamps *arrived);
    void takeTable(int table, GuestSearchIndex &&loaded);
    // Table 0's guests from the local copies of its files; an empty copy of a file in
    // `emptyUnknown` counts among the files the table lacks.
    void loadCopies(GuestSearchIndex *table, LoadResult *result, const QStringList &emptyUnknown,
                    GuestFileLoader::Reuse *reuse = nullptr) const;
    // Table 0 from the copies after `fetched`, into `table`.
    void buildFromCopies(const FetchedFiles &fetched, GuestSearchIndex *table, LoadResult *result,
                         GuestFileLoader::Reuse *reuse) const;
    // What a fetch of table 0's files leaves: the stamps of the files that came, the files to
    // try again, the stale copies; the load time when every file came whole.
    void settleTable0(const FetchedFiles &fetched, LoadResult *result);
    // Names the copy of `name` among table0Stale for `cause`; a copy known to be older than the
    // server's data stays named so.
    void noteStale(const QString &name, StaleCopy::Cause cause);
    // The time the copy of `name` was last known to hold the server's data: its fetch, or a later
    // stamp answer that found it unchanged (noteCopyCurrent), by the time its question went out:
    // an answer taken late vouches for no more than that.
    QDateTime copyStand(const QString &name) const;
    void noteCopyCurrent(const QString &name, const QDateTime &askedAt);

    StationState m_station;
    std::array<GuestSearchIndex, 2> m_index; // the guest tables with their folded copies
    QList<QByteArray> m_list1;
    bool m_recordFillActive = false;
    MessageSink m_message;
    MessageSink m_progress;
    std::unique_ptr<std::atomic<bool>> m_cancel = std::make_unique<std::atomic<bool>>(false);
    std::array<quint64, 2> m_generation{};
    // The flics file table 1 holds, with the time of its copy then.
    QString m_table1File;
    QDateTime m_table1Time;
    quint64 m_table1Generation = 0;
    bool m_table1WithoutGuests = false; // its copy held lines but no readable guest
    QStringList m_table0Unavailable;
    StaleCopies m_table0Stale;
    // Per file, the last time this run found its copy to hold the server's data by its stamp.
    QHash<QString, QDateTime> m_copyCurrentAt;
    // The own files to fetch at the next stamp question whatever their stamps say: a fetch
    // failed, or a copy of unknown age.
    QStringList m_table0Retry;
    // The own files this run fetched itself, with the stamps their copies were fetched at: they
    // count also when data\<name>.stamp could not be written.
    ServerStamps m_table0SeenHere;
    void noteSeenHere(const QString &name, const QString &stamp);
    bool m_fetchEveryFile = false; // a save asked for every file
};

} // namespace guestregister
