// The other groups' files, one at a time in table 1, each fetched only when its server stamp
// moved since its copy was fetched.
#include "register/GuestRegister.h"

#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/ServerConfig.h"
#include "register/GuestRegisterFiles.h"
#include "register/SafeFileName.h"

#include <QFileInfo>

#include <optional>

using namespace Qt::StringLiterals;

namespace guestregister {

using namespace detail;

LoadResult GuestRegister::LoadGuestTable1(const QString &name)
{
    LoadResult result;
    m_list1.clear();
    if (QString reason; !isSafeFileName(name, &reason)) {
        result.missing.append(name);
        result.errors.append(u"Datei \"%1\" der Dateiliste übergangen: %2"_s.arg(name, reason));
        takeTable(1, GuestSearchIndex());
        return result;
    }
    const QString copy = localCopy(name);
    // The other groups' files are kept like the own ones: fetched only when the server's stamp
    // differs from the one seen when the copy was fetched, whichever clock set it, and searched
    // from the copy while the server is away.
    bool fetch = !m_station.OfflineMode;
    QString server;
    bool serverAway = false;
    // Why the copy, when it answers, may be older than the server's data.
    std::optional<StaleCopy::Cause> unchecked;
    if (m_station.OfflineMode)
        unchecked = StaleCopy::Cause::Offline;
    if (fetch) {
        const QDateTime askedAt = platform::clock().now();
        const platform::HttpResult reply = platform::httpGet(
            dataUrl(u"timestamp"_s, name), platform::ServerTimeoutMs, platform::SettingsMaxBytes);
        QStringList errors;
        if (stampOfReply(reply, name, &errors))
            server = stampText(reply);
        else
            unchecked = unreadCause(reply);
        serverAway = !reply.ok;
        if (QFileInfo::exists(copy)) {
            result.errors.append(errors);
            // A copy without the stamp it was fetched at is of unknown age.
            const QString seen = readSeenStamp(name);
            fetch = !server.isEmpty() && (seen.isEmpty() || seen != server);
            if (!server.isEmpty() && seen == server)
                noteCopyCurrent(name, askedAt);
        } else if (serverAway) {
            // A server that did not answer for the stamp is not waited for a second time.
            result.errors.append(u"Gästedaten %1: %2"_s.arg(
                name, reply.error.isEmpty() ? u"keine Antwort vom Server"_s : reply.error));
            result.missing.append(name);
            takeTable(1, GuestSearchIndex());
            collectUnavailable(&result);
            m_table1File.clear();
            return result;
        }
    }
    // The copy's guests answer: an empty copy while the server is away says nothing about the
    // group's guests; any other is named with its Stand where it may be older, an empty one too
    // (offline, or the server's stamp an error): its "no guest" holds only as of that Stand.
    const auto answeredByCopy = [&](int guests) {
        if (m_table1WithoutGuests) {
            if (!result.withoutGuests.contains(name))
                result.withoutGuests.append(name);
        } else if (serverAway && guests == 0)
            result.unavailable.append(name);
        else if (unchecked)
            result.stale.append({name, copyStand(name), *unchecked});
    };
    if (!fetch && m_table1File == name && m_table1Generation == m_generation[1] &&
        m_table1Time == QFileInfo(copy).lastModified()) {
        // The table holds this very copy already.
        result.complete = true;
        result.guests = int(m_index[1].lines().size());
        answeredByCopy(result.guests);
        collectUnavailable(&result);
        return result;
    }
    GuestSearchIndex fresh;
    if (fetch) {
        result.complete = loadFiles({name}, {{name, server}}, false, &fresh, &result, nullptr);
        // A copy that stayed as it was keeps its stamp; without one the next search fetches the
        // file once more.
        if (result.complete) {
            if (const QString why = rememberSeenStamp(name, server); !why.isEmpty())
                result.errors.append(u"Zeitstempel %1 nicht gespeichert: %2"_s.arg(name, why));
        }
        m_table1WithoutGuests = result.withoutGuests.contains(name);
    } else {
        GuestFileLoader loader(m_station.tarveloID, &fresh);
        if (!streamFile(copy, &loader, nullptr)) {
            result.missing.append(name);
        } else {
            addCounts(name, loader, &result);
            noteNoGuests(name, loader, &result);
            m_table1WithoutGuests = result.withoutGuests.contains(name);
            result.complete = true;
            answeredByCopy(loader.built().added);
        }
    }
    takeTable(1, std::move(fresh));
    collectUnavailable(&result);
    m_table1File = result.missing.isEmpty() ? name : QString();
    m_table1Time = QFileInfo(copy).lastModified();
    m_table1Generation = m_generation[1];
    result.guests = int(m_index[1].lines().size());
    return result;
}

} // namespace guestregister
