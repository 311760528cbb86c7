#pragma once

#include "register/GuestSearch.h"

#include <QStringList>

class QListWidget;

namespace app {

// Shows the hit lines of a search with several hits in `list`: the first lines at once, the
// rest a piece at a time while the window has nothing else to do, so that thousands of hits
// never hold up the screen. In the end the list holds every line, as if filled in one go; a
// list cleared or filled anew in the meantime stops the filling of the old hits. The list
// takes every line at one height, so that a piece costs the same however many lines it holds.
// Hit lines shorter than `minimumLength` stay out (the touch terminal lists every hit).
void fillHitList(QListWidget *list, const guestregister::SearchResult &result,
                 qsizetype minimumLength = guestregister::MinimumHitListLength);

// When a reload has put a new table in the place of the one the hit lists' hits came from, a list
// whose lines the new table kept takes them from it, so that the old table can go.
void followTable(const QStringList &table);

} // namespace app
