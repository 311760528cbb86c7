// The reload of the own group's table when the server's data moved: fetched while the old table
// answers, then put in its place.
#include "register/GuestRegister.h"

#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/ServerConfig.h"
#include "register/GuestRegisterFiles.h"
#include "register/ReleaseAside.h"
#include "register/SafeFileName.h"

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace guestregister {

using namespace detail;

CheckResult GuestRegister::CheckServerForNewData()
{
    if (m_station.OfflineMode)
        return {};
    show(WaitMessage);
    CheckResult result;
    const QList<StampQuery> queries = stampQueries();
    const QDateTime askedAt = platform::clock().now();
    QList<platform::HttpResult> replies;
    for (const StampQuery &query : queries)
        replies.append(
            platform::httpGet(query.url, platform::ServerTimeoutMs, platform::SettingsMaxBytes));
    const FetchPlan plan = planFetch(queries, replies, askedAt, &result);
    if (plan.isEmpty())
        return result;
    show(ReloadMessage);
    // The files first; the new table is built only when one came, and then in the old one's
    // place, so that a chain's register is held once. Nothing new: the table stays as it is.
    FetchedFiles fetched = fetchTable0Aside(plan);
    result.reloadFailed = !fetched.failed.isEmpty();
    result.reloaded = fetched.anyArrived();
    result.errors.append(result.reloaded ? takeFetchedTable0(std::move(fetched)).errors
                                         : keepTable0(std::move(fetched)).errors);
    return result;
}

GuestRegister::FetchedFiles GuestRegister::fetchTable0Aside(const FetchPlan &plan)
{
    FetchedFiles fetched;
    fetched.started = platform::clock().now();
    fetched.plan = plan;
    for (const QString &name : plan.files) {
        if (QString reason; !isSafeFileName(name, &reason)) {
            fetched.failed.append(name);
            fetched.load.errors.append(
                u"Datei \"%1\" der Dateiliste übergangen: %2"_s.arg(name, reason));
            continue;
        }
        // The stamp the question read came before the file: a change between the two costs one
        // more download, never a change missed.
        std::optional<StaleCopy::Cause> unread;
        const QString stamp = serverStamp(name, plan.stamps, !plan.asked, &unread);
        if (unread)
            fetched.unchecked.append({name, *unread});
        const DownloadResult download = DownloadDataFile(name);
        if (download.ok) {
            fetched.load.fetched.append(name);
            fetched.stamps.append({name, stamp});
        } else {
            fetched.failed.append(name);
            fetched.load.errors.append(download.error);
        }
    }
    fetched.load.complete = fetched.failed.isEmpty();
    return fetched;
}

void GuestRegister::buildFromCopies(const FetchedFiles &fetched, GuestSearchIndex *table,
                                    LoadResult *result, GuestFileLoader::Reuse *reuse) const
{
    // An empty copy is a file without guests when it just came whole; one that did not come, or
    // that the table lacked already, may be what a failed fetch left.
    QStringList emptyUnknown = fetched.failed;
    for (const QString &name : fetched.plan.unavailable) {
        if (!fetched.load.fetched.contains(name))
            emptyUnknown.append(name);
    }
    loadCopies(table, result, emptyUnknown, reuse);
    QStringList fromLocalCopy;
    for (const QString &name : std::as_const(result->fromLocalCopy)) {
        if (fetched.failed.contains(name))
            fromLocalCopy.append(name);
    }
    result->fromLocalCopy = fromLocalCopy;
    result->fetched = fetched.load.fetched;
    result->errors = fetched.load.errors + result->errors;
}

void GuestRegister::noteStale(const QString &name, StaleCopy::Cause cause)
{
    const bool olderKnown =
        std::any_of(m_table0Stale.begin(), m_table0Stale.end(), [&name](const StaleCopy &c) {
            return c.file == name && c.cause == StaleCopy::Cause::Newer;
        });
    if (olderKnown && cause != StaleCopy::Cause::Newer)
        return;
    m_table0Stale.removeIf([&name](const StaleCopy &c) { return c.file == name; });
    m_table0Stale.append({name, copyStand(name), cause});
}

void GuestRegister::settleTable0(const FetchedFiles &fetched, LoadResult *result)
{
    for (const auto &[name, stamp] : fetched.stamps) {
        // The copy's stamp is kept only now that the table holds the copy: a fetch whose table
        // was dropped is fetched again.
        if (const QString why = rememberSeenStamp(name, stamp); !why.isEmpty())
            result->errors.append(u"Zeitstempel %1 nicht gespeichert: %2"_s.arg(name, why));
        noteSeenHere(name, stamp);
        m_table0Retry.removeAll(name);
        m_table0Stale.removeIf([&file = name](const StaleCopy &c) { return c.file == file; });
    }
    collectUnavailable(result);
    m_table0Unavailable = result->unavailable;
    for (const QString &name : fetched.failed) {
        if (!m_table0Retry.contains(name))
            m_table0Retry.append(name);
        // A copy whose stamp did not come either is of unknown age.
        std::optional<StaleCopy::Cause> unread;
        for (const auto *list : {&fetched.unchecked, &fetched.plan.unchecked}) {
            for (const auto &[file, cause] : *list) {
                if (file == name && !unread)
                    unread = cause;
            }
        }
        if (m_table0Unavailable.contains(name))
            m_table0Stale.removeIf([&name](const StaleCopy &c) { return c.file == name; });
        else if (fetched.plan.newer.contains(name))
            noteStale(name, StaleCopy::Cause::Newer);
        else if (unread)
            noteStale(name, *unread);
    }
    result->stale = m_table0Stale;
    if (fetched.plan.everyOne)
        m_fetchEveryFile = false;
    result->complete = fetched.failed.isEmpty() && result->missing.isEmpty();
    if (result->complete)
        stampLoad(formatStamp(fetched.started));
}

LoadResult GuestRegister::takeFetchedTable0(FetchedFiles &&fetched)
{
    // The new table is built in the old one's place, not beside it: a chain's register is held
    // once. The old one's search index is given back first, on the release thread; its lines
    // stay until the new table has taken over the text of every line that stayed as it was, so
    // that a hit list that still shows old lines holds no second copy of the register.
    auto previous = std::make_unique<GuestFileLoader::Reuse>(m_index[0].lines());
    auto old = std::make_unique<GuestSearchIndex>(std::move(m_index[0]));
    m_index[0] = GuestSearchIndex();
    ++m_generation[0];
    releaseAside(std::move(old));
    waitForReleases();
    LoadResult result;
    m_list1.clear();
    GuestSearchIndex fresh;
    buildFromCopies(fetched, &fresh, &result, previous.get());
    releaseAside(std::move(previous));
    takeTable(0, std::move(fresh));
    settleTable0(fetched, &result);
    result.guests = int(m_index[0].lines().size());
    return result;
}

LoadResult GuestRegister::keepTable0(FetchedFiles &&fetched)
{
    LoadResult result;
    result.errors = fetched.load.errors;
    result.unavailable = m_table0Unavailable;
    for (const QString &name : std::as_const(fetched.failed)) {
        if (!m_table0Unavailable.contains(name))
            result.fromLocalCopy.append(name);
    }
    settleTable0(fetched, &result);
    result.guests = int(m_index[0].lines().size());
    return result;
}

GuestRegister::FreshTable GuestRegister::loadTable0Aside(const QStringList &previous,
                                                         const FetchPlan &plan)
{
    FreshTable fresh;
    GuestFileLoader::Reuse reuse(previous);
    fresh.fetched = fetchTable0Aside(plan);
    buildFromCopies(fresh.fetched, &fresh.table, &fresh.load, &reuse);
    fresh.load.complete = fresh.fetched.failed.isEmpty() && fresh.load.missing.isEmpty();
    collectUnavailable(&fresh.load);
    fresh.load.guests = int(fresh.table.lines().size());
    return fresh;
}

LoadResult GuestRegister::adoptTable0(FreshTable &&fresh)
{
    takeTable(0, std::move(fresh.table));
    LoadResult load = std::move(fresh.load);
    settleTable0(fresh.fetched, &load);
    return load;
}

} // namespace guestregister
