// The reload of the own group's table when the server's data moved: fetched while the old table
// answers, then put in its place.
#include "register/GuestRegister.h"

#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/ServerConfig.h"
#include "register/GuestRegisterFiles.h"
#include "register/ReleaseAside.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace guestregister {

using namespace detail;

CheckResult GuestRegister::CheckServerForNewData()
{
    if (m_station.OfflineMode)
        return {};
    show(WaitMessage);
    CheckResult result;
    // Each stamp is asked after the reload the one before may have caused.
    for (const StampQuery &query : stampQueries()) {
        const platform::HttpResult reply =
            platform::httpGet(query.url, platform::ServerTimeoutMs, platform::SettingsMaxBytes);
        if (!applyStampReply(query.name, reply, &result))
            break;
    }
    return result;
}

CheckResult GuestRegister::applyStampReplies(const QList<StampQuery> &queries,
                                             const QList<platform::HttpResult> &replies)
{
    CheckResult result;
    if (m_station.OfflineMode)
        return result;
    for (qsizetype i = 0; i < queries.size() && i < replies.size(); ++i) {
        if (!applyStampReply(queries.at(i).name, replies.at(i), &result))
            break;
    }
    return result;
}

GuestRegister::FreshTable GuestRegister::loadTable0Aside(const QStringList &previous)
{
    FreshTable fresh;
    GuestFileLoader::Reuse reuse(previous);
    fresh.started = platform::clock().now();
    QStringList names;
    for (const QString &e : std::as_const(m_station.flicstoload))
        names.append(dataFileName(e));
    fresh.load.complete = loadFiles(names, false, &fresh.table, &fresh.load, &fresh.stamps, &reuse);
    collectUnavailable(&fresh.load);
    fresh.load.guests = int(fresh.table.lines().size());
    return fresh;
}

GuestRegister::FetchedFiles GuestRegister::fetchTable0Aside()
{
    FetchedFiles fetched;
    fetched.started = platform::clock().now();
    QStringList names;
    for (const QString &e : std::as_const(m_station.flicstoload))
        names.append(dataFileName(e));
    fetched.load.complete = loadFiles(names, false, nullptr, &fetched.load, &fetched.stamps);
    return fetched;
}

LoadResult GuestRegister::takeFetchedTable0(FetchedFiles &&fetched)
{
    // The new table is built in the old one's place, not beside it: a chain's register is held
    // once. The old one is given back first, on the release thread.
    auto old = std::make_unique<GuestSearchIndex>(std::move(m_index[0]));
    m_index[0] = GuestSearchIndex();
    ++m_generation[0];
    releaseAside(std::move(old));
    waitForReleases();
    LoadResult result;
    m_list1.clear();
    GuestSearchIndex fresh;
    // Every copy was just fetched whole: an empty one is a file without guests.
    loadCopies(&fresh, &result, false);
    result.fromLocalCopy.clear();
    result.complete = result.missing.isEmpty();
    result.errors = fetched.load.errors + result.errors;
    collectUnavailable(&result);
    m_table0Unavailable = result.unavailable;
    takeTable(0, std::move(fresh));
    if (result.complete) {
        stampLoad(formatStamp(fetched.started));
        m_table0Stamps = std::move(fetched.stamps);
    } else {
        // A copy that cannot be read: the next check fetches every file again.
        stampLoad(ForceReloadStamp.toString());
        m_table0Stamps.clear();
    }
    result.guests = int(m_index[0].lines().size());
    return result;
}

void GuestRegister::adoptTable0(FreshTable &&fresh)
{
    takeTable(0, std::move(fresh.table));
    stampLoad(formatStamp(fresh.started));
    m_table0Stamps = std::move(fresh.stamps);
    m_table0Unavailable = fresh.load.unavailable;
}

bool GuestRegister::applyStampReply(const QString &name, const platform::HttpResult &reply,
                                    CheckResult *result)
{
    if (!stampIsNewer(name, reply, result))
        return true;
    show(ReloadMessage);
    FreshTable fresh = loadTable0Aside(spielerdata(0));
    result->errors.append(fresh.load.errors);
    if (!fresh.load.complete) {
        // Keep the guests the station has and the old stamp: the next check tries again.
        result->reloadFailed = true;
        return false;
    }
    adoptTable0(std::move(fresh));
    result->reloaded = true;
    return true;
}

} // namespace guestregister
