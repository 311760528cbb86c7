#pragma once

#include "fingerprint/UFLibrary.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

// The template files that the stations of a branch share in one folder, and each station's
// local copies of them. A change (an enrolment, a deletion) is never made on the local copy and
// copied over the shared file: under a lock file beside the shared file that every station
// honours, the shared file is taken afresh, the one change is applied to it, the result replaces
// the shared file in one step, and the local copy follows. A deletion that cannot reach the
// shared file waits in a list in the data folder and is tried again until it arrives; meanwhile
// the local copies never hold the deleted record.
namespace fingerprint {

struct TemplateRecord {
    QString userId;
    qint32 fingerIndex = 0;
    QByteArray templ;
    QString memo;
};

enum class ShareOutcome {
    Done,     // the shared file and the local copy hold the change
    LockHeld, // another station kept the lock beyond the wait
    Refused,  // the library refused the record; nothing changed
    Failed,   // the shared file could not be read or replaced; nothing changed there
};

struct ShareResult {
    ShareOutcome outcome = ShareOutcome::Failed;
    UF_STATUS status = UF_OK; // the library's status for the record change
    QString error;            // why, for the staff (German)
    bool ok() const { return outcome == ShareOutcome::Done; }
};

class SharedTemplateFiles : public QObject {
    Q_OBJECT

public:
    // How long a change waits for another station's lock, and after how long a lock counts as
    // left behind by a station that stopped in the middle of a change.
    static constexpr int LockWaitMs = 3000;
    static constexpr int StaleLockMs = 60000;

    // "fploeschungen.txt" in the data folder.
    static QString defaultPendingFile();

    explicit SharedTemplateFiles(const QString &pendingFile, QObject *parent = nullptr);
    // A retry on its way is waited for.
    ~SharedTemplateFiles() override;

    // Host folders of the shared files and of the local copies.
    void setFolders(const QString &sharedFolder, const QString &localFolder);
    QString sharedFolder() const;
    QString localFolder() const;
    void setLockWait(int ms) { m_lockWaitMs = ms; }

    // Adds the record to the shared file `name` and brings the local copy along.
    ShareResult add(const QString &name, const TemplateRecord &record);
    // Removes record `serial` from the local copy at once and from the shared file; when the
    // shared file cannot be changed now, the removal waits and is retried (outcome LockHeld or
    // Failed with `status` UF_OK: the local copy no longer holds the record).
    ShareResult remove(const QString &name, qint32 serial, const QString &userId);
    // Takes the shared files that changed since the last look into the local copies, and keeps
    // waiting removals out of them. False with `error` when one could not be brought along.
    bool refresh(const QStringList &names, QString *error = nullptr);

    // Waiting removals.
    int pending() const;
    bool isPending(const QString &name, qint32 serial) const;
    // Tries every waiting removal once more (without waiting for a lock). A removal noted for
    // another shared folder than the present one goes to that folder's file only (its serial
    // names a record there), once the folder is there again; the local copies, which follow the
    // present folder, stay as they are.
    void retryPending();
    // The same on a worker thread, so that a shared folder gone away never holds the caller's
    // thread; the timer's tries run this way. A retry already on its way is not doubled.
    void retryPendingInBackground();
    void setRetryInterval(int ms) { m_retry.setInterval(ms); }

Q_SIGNALS:
    // After every change of the waiting removals: how many wait, and why the last try failed.
    void pendingChanged(int count, const QString &lastError);

private:
    struct Stamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp &) const = default;
    };
    struct Pending {
        QString name;
        qint32 serial = 0;
        QString userId;
        QString folder; // the shared folder it was noted for (empty in lists of earlier runs)
    };
    // Whether a waiting removal belongs to the shared folder `shared`.
    static bool appliesTo(const Pending &p, const QString &shared);
    static bool samePending(const Pending &a, const Pending &b);
    // The shared folder, read without waiting for a change in progress.
    QString shared() const;
    static Stamp stampOf(const QString &file);
    QString sharedPath(const QString &name) const;
    static bool folderIsThere(const QString &folder);
    QString localPath(const QString &name) const;
    bool sameFile(const QString &name) const;
    // Locks, takes the shared file afresh, lets `apply` change a working copy and puts the
    // result in place; `wait` for another station's lock in ms.
    template <typename Apply> ShareResult change(const QString &name, int wait, Apply apply);
    // The same on the file `name` of `folder`; only the present shared folder's change is
    // followed by the local copy.
    template <typename Apply>
    ShareResult changeIn(const QString &folder, const QString &name, int wait, Apply apply);
    bool followShared(const QString &name, const QByteArray &bytes, QString *error);
    bool removeLocally(const QString &name, qint32 serial, UF_STATUS *status) const;
    QList<Pending> readPending() const;
    bool writePending(const QList<Pending> &list, QString *error);
    void reportPending();

    QString m_pendingFile;
    QString m_shared, m_local;
    int m_lockWaitMs = LockWaitMs;
    std::map<QString, std::pair<Stamp, Stamp>> m_copied; // name -> shared, local after copying
    QTimer m_retry;
    QString m_lastError;
    // Changes come from the window's thread, the workers it starts and the retry's worker; the
    // folders are also read apart, so that a question never waits for a change.
    mutable std::recursive_mutex m_mutex;
    mutable std::mutex m_foldersMutex;
    std::thread m_retryWorker;
    std::atomic_bool m_retrying = false;
};

// What meldung2 says while removals wait.
QString pendingRemovalsMessage(int count, const QString &lastError);

} // namespace fingerprint
