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

QString programFileProblem(const QByteArray &head)
{
    if (head.isEmpty())
        return u"leere Programmdatei"_s;
    const QByteArray start = head.trimmed().left(64).toLower();
    if (start.startsWith('<') || head.toLower().contains("<html") ||
        head.toLower().contains("<!doctype"))
        return u"Fehlerseite statt Programmdatei"_s;
    return {};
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
    // Fetched beside the target and put in its place only when it is a program: an error page
    // served with a good status must never be started.
    const QString side = result.hostFile + u".download"_s;
    const platform::HttpResult r = platform::httpDownloadToFile(
        url, side, platform::ServerTimeoutMs, platform::InstallerMaxBytes);
    if (!r.good()) {
        QFile::remove(side);
        result.error = r.ok ? u"HTTP %1"_s.arg(r.status) : r.error;
        return result;
    }
    QFile fetched(side);
    const QByteArray head = fetched.open(QIODevice::ReadOnly) ? fetched.read(1024) : QByteArray();
    fetched.close();
    if (const QString problem = programFileProblem(head); !problem.isEmpty()) {
        QFile::remove(side);
        result.error = problem;
        return result;
    }
    QFile::remove(result.hostFile);
    if (!QFile::rename(side, result.hostFile)) {
        QFile::remove(side);
        result.error = u"Programmdatei kann nicht abgelegt werden"_s;
        return result;
    }
    QFile file(result.hostFile);
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                        QFileDevice::ExeGroup);
    result.ok = true;
    return result;
}
