#pragma once

#include <QString>
#include <QStringView>

namespace coding {

// True when `branch` can name a branch: not empty, printable, and none of the characters a file
// name cannot hold or "_" (the owner names the branch's log file on the server and ends the log
// line after a "_").
bool isReadableBranch(QStringView branch);

// Why the flags of a stored guest (field 15, decoded) cannot be read as creation date, owner
// branch and house ban ("Gästedatensatz beschädigt (Hausverbot nicht lesbar)": fewer than three
// elements, or a house ban that is not a whole number; "… (Filiale nicht lesbar)": an owner
// branch isReadableBranch refuses). Empty when they can. A check on such flags gives no verdict,
// and no change of the record is sent: the ban could be lost, and the owner names the records
// the server deletes and stores and the admission log's branch.
QString recordFlagsProblem(const QString &recordFlags);

} // namespace coding
