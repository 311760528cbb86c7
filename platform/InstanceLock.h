#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace platform {

// The one running instance of a program, held through a lock file in the user's runtime folder
// ($XDG_RUNTIME_DIR when it is the user's own and closed to others), else in the data folder.
class InstanceLock {
public:
    explicit InstanceLock(const QString &name);
    ~InstanceLock();
    // False when another live instance holds the lock.
    bool tryLock();
    // The same, telling the two failures apart: false with `error` empty when another live
    // instance holds the lock, false with `error` set ("Sperrdatei im Ordner <folder> kann nicht
    // angelegt werden: <reason>") when the lock could not be taken at all (a read-only or full
    // disk). Only the first means "the station runs already".
    bool tryLock(QString *error);
    // The lock file: <runtime folder>/<name>.lock.
    QString fileName() const;

private:
    std::unique_ptr<QLockFile> m_lock;
};

// The lock name of the branch program: one instance per data root, so stations (and tests) on
// other roots do not block each other. The installer asks the same lock whether it runs.
QString stationInstanceName();

} // namespace platform
