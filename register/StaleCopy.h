#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace guestregister {

// A guest file taken from its local copy where a newer one could not be had, with the time that
// copy was last known to hold the server's data: fetched, or its server stamp read unchanged
// since.
struct StaleCopy {
    enum class Cause {
        Newer,    // the server's stamp moved, yet the file came cut, as an error page or not at all
        NoAnswer, // the server did not answer for the stamp (refused, dropped, no answer in time)
        BadAnswer, // it answered with no readable stamp (an error status, an error text)
        Offline,   // the station runs without the server
    };
    QString file;
    QDateTime copyTime;
    Cause cause = Cause::Newer;
    bool operator==(const StaleCopy &) const = default;
};
using StaleCopies = QList<StaleCopy>;

} // namespace guestregister
