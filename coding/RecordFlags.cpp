/*
 * Checks the decoded record flags, split at ";": the third element must be a house ban of digits
 * only and the second a branch isReadableBranch accepts. The first element is not examined.
 */
#include "coding/RecordFlags.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace coding {

bool isReadableBranch(QStringView branch)
{
    return !branch.isEmpty() && std::all_of(branch.begin(), branch.end(), [](QChar c) {
        return c.isPrint() && !QStringView(u"_<>:\"/\\|?*").contains(c);
    });
}

QString recordFlagsProblem(const QString &recordFlags)
{
    const QStringList parts = recordFlags.split(u';');
    const auto damaged = [](const QString &what) {
        return u"Gästedatensatz beschädigt (%1 nicht lesbar)"_s.arg(what);
    };
    const QString ban = parts.value(2);
    if (parts.size() < 3 || ban.isEmpty() ||
        !std::all_of(ban.begin(), ban.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return damaged(u"Hausverbot"_s);
    return isReadableBranch(parts.at(1)) ? QString() : damaged(u"Filiale"_s);
}

} // namespace coding
