#pragma once

#include <QString>
#include <QStringView>

namespace guestregister {

// True when `name` can stand as one file name inside a folder of the station: not empty, no
// folder separator, drive colon or other character Windows refuses in a name, no control
// character, and not "." or "..". Names from the server's lists, branch identifiers and guest
// keys pass through here before they become part of a path, so that none of them can reach a
// file outside the folder meant. `reason` (optional) says why a name is refused.
bool isSafeFileName(QStringView name, QString *reason = nullptr);

} // namespace guestregister
