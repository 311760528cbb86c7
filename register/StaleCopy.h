#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace guestregister {

// A guest file taken from its local copy while the server holds newer data for it (its stamp
// moved since the copy was fetched, yet the file came cut, as an error page or not at all), with
// the time that copy was fetched.
struct StaleCopy {
    QString file;
    QDateTime copyTime;
    bool operator==(const StaleCopy &) const = default;
};
using StaleCopies = QList<StaleCopy>;

} // namespace guestregister
