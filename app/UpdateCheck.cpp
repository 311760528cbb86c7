#include "app/UpdateCheck.h"

#include "platform/HttpClient.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

bool isPlainVersionName(const QString &version)
{
    static const QRegularExpression plain(u"^[A-Za-z0-9._-]+$"_s);
    return !version.isEmpty() && version.size() <= UpdateVersionMaxLength &&
           plain.match(version).hasMatch() && version != u"."_s && version != u".."_s;
}

UpdateCheckResult checkOfferedVersion(int attempts, const std::function<void(int)> &betweenAttempts)
{
    UpdateCheckResult result;
    const QByteArray url = platform::serverDataAddress() + "/tarvelo/update/filial_n.ini";
    QByteArray reply;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        result.attempts = attempt;
        const platform::HttpResult r =
            platform::httpGet(url, UpdateRequestTimeoutMs, platform::SettingsMaxBytes);
        // An error page is no version: only a good reply counts as an answer.
        reply = r.good() ? r.body : QByteArray();
        if (!reply.isEmpty())
            break;
        if (attempt < attempts && betweenAttempts)
            betweenAttempts(attempt);
    }
    const QString text = QString::fromLatin1(reply);
    if (isPlainVersionName(text)) {
        result.failed = false;
        result.version = text;
    }
    return result;
}

UpdateDownloadResult downloadOfferedVersion(const QString &version)
{
    UpdateDownloadResult result;
    if (!isPlainVersionName(version)) {
        result.error = u"Ungültiger Versionsname"_s;
        return result;
    }
    const QByteArray url =
        platform::serverDataAddress() + "/tarvelo/update/" + version.toLatin1() + ".exe";
    result.hostFile =
        platform::hostPath(u"c:\\ProgramData\\Vantro\\tarvelo\\temp\\"_s + version + u".exe"_s);
    const platform::HttpResult r = platform::httpDownloadToFile(
        url, result.hostFile, platform::ServerTimeoutMs, platform::InstallerMaxBytes);
    if (!r.good()) {
        result.error = r.ok ? u"HTTP %1"_s.arg(r.status) : r.error;
        return result;
    }
    QFile file(result.hostFile);
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                        QFileDevice::ExeGroup);
    result.ok = true;
    return result;
}
