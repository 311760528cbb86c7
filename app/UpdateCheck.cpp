/*
 * Finds out which program version the central server offers and fetches it. checkOfferedVersion
 * asks for filial_n.ini within one shared deadline and accepts a reply only when it is a plain
 * version name. downloadOfferedVersion fetches that version's .exe into a side file, checks its
 * first bytes and then the whole file, and only then renames it to the target and marks it
 * executable. UpdateHooks let the caller run each blocking transfer elsewhere and decide how
 * pauses happen; without hooks the transfers run right here and attempts follow each other without
 * waiting.
 */
#include "app/UpdateCheck.h"

#include "app/ExecutableCheck.h"

#include "platform/HttpClient.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

bool isPlainVersionName(const QString &version)
{
    // The anchors make the whole name match the class. "." and ".." pass the class but would name
    // a folder in a file path, so they are refused apart.
    static const QRegularExpression plain(u"^[A-Za-z0-9._-]+$"_s);
    return !version.isEmpty() && version.size() <= UpdateVersionMaxLength &&
           plain.match(version).hasMatch() && version != u"."_s && version != u".."_s;
}

QString programFileProblem(const QByteArray &head)
{
    if (head.isEmpty())
        return u"leere Programmdatei"_s;
    // A program file never starts with a tag.
    if (head.trimmed().startsWith('<') || platform::isErrorPage(head))
        return u"Fehlerseite statt Programmdatei"_s;
    return {};
}

UpdateCheckResult checkOfferedVersion(const UpdateHooks &hooks, int attempts, int boundMs)
{
    UpdateCheckResult result;
    const QDeadlineTimer deadline(boundMs);
    const QByteArray url = platform::serverDataAddress() + "/tarvelo/update/filial_n.ini";
    platform::HttpResult reply;
    // With attempts at zero no request is made and result.attempts stays 0.
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const int left = int(deadline.remainingTime());
        if (left <= 0)
            break;
        result.attempts = attempt;
        // Each request gets what is left of the whole bound, at most UpdateRequestTimeoutMs: with
        // 3000 ms left it gets 3000, not 10000.
        const int bound = std::min(UpdateRequestTimeoutMs, left);
        const auto request = [&reply, &url, bound] {
            reply = platform::httpGet(url, bound, platform::SettingsMaxBytes);
        };
        if (hooks.runRequest)
            hooks.runRequest(request);
        else
            request();
        // Any reply with a body is the server's answer, an error page included: asking again
        // would only fetch the same page.
        if (reply.ok && !reply.body.isEmpty())
            break;
        // No pause follows the last attempt, nor one made after the deadline has passed.
        if (attempt == attempts || deadline.hasExpired())
            break;
        if (hooks.betweenAttempts)
            hooks.betweenAttempts(attempt);
        // The pause shrinks to the time that is left, so with 200 ms to go it lasts 200 ms, and
        // with none left the loop ends.
        const int pause = std::min<qint64>(UpdateCheckPauseMs, deadline.remainingTime());
        if (pause <= 0)
            break;
        if (hooks.pause)
            hooks.pause(pause);
    }
    // An error page is no version, however short.
    const QString text = reply.good() ? QString::fromLatin1(reply.body) : QString();
    if (isPlainVersionName(text)) {
        result.failed = false;
        result.version = text;
    }
    return result;
}

QString offeredProgramFile(const QString &version)
{
    return platform::hostPath(u"c:\\ProgramData\\Vantro\\tarvelo\\temp\\"_s + version + u".exe"_s);
}

qint64 partialDownloadBytes(const QString &hostFile)
{
    const QFileInfo target(hostFile);
    qint64 bytes = 0;
    // Every file whose name starts with the target's name counts, hidden ones included, except the
    // target itself. The largest one wins, so "<version>.exe.download" at 4 MB gives 4 MB.
    const QFileInfoList beside =
        QDir(target.absolutePath())
            .entryInfoList({target.fileName() + u"*"_s}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : beside) {
        if (file.fileName() != target.fileName())
            bytes = std::max(bytes, file.size());
    }
    return bytes;
}

bool isTrustedUpdateAddress(const QByteArray &serverAddress)
{
    return serverAddress.trimmed().toLower().startsWith("https://");
}

UpdateDownloadResult downloadOfferedVersion(const QString &version, const UpdateHooks &hooks)
{
    UpdateDownloadResult result;
    // The name is checked before it goes into both the URL and the file path.
    if (!isPlainVersionName(version)) {
        result.error = u"Ungültiger Versionsname"_s;
        return result;
    }
    const QByteArray server = platform::serverDataAddress();
    if (!isTrustedUpdateAddress(server)) {
        result.needsHttps = true;
        result.error = u"Updates brauchen eine https-Serveradresse"_s;
        return result;
    }
    const QByteArray url = server + "/tarvelo/update/" + version.toLatin1() + ".exe";
    result.hostFile = offeredProgramFile(version);
    // Fetched beside the target and put in its place only when it is a program: an error page
    // served with a good status must never be started.
    const QString side = result.hostFile + u".download"_s;
    platform::HttpResult r;
    const auto download = [&r, &url, &side] {
        r = platform::httpDownloadToFile(url, side, UpdateDownloadTimeoutMs,
                                         platform::InstallerMaxBytes);
    };
    if (hooks.runDownload)
        hooks.runDownload(download);
    else
        download();
    if (!r.good()) {
        QFile::remove(side);
        // When the server answered, the error is its HTTP status; otherwise it is the transport's
        // own error text.
        result.error = r.ok ? u"HTTP %1"_s.arg(r.status) : r.error;
        return result;
    }
    QFile fetched(side);
    // Only the first 1024 bytes are read. A side file that cannot be opened gives an empty head
    // and is reported as an empty program file.
    const QByteArray head = fetched.open(QIODevice::ReadOnly) ? fetched.read(1024) : QByteArray();
    fetched.close();
    QString problem = programFileProblem(head);
    if (problem.isEmpty())
        problem = executableFileProblem(side);
    if (!problem.isEmpty()) {
        QFile::remove(side);
        result.error = problem;
        return result;
    }
    // QFile::rename does not replace an existing file, so the old program must be removed first.
    QFile::remove(result.hostFile);
    if (!QFile::rename(side, result.hostFile)) {
        QFile::remove(side);
        result.error = u"Programmdatei kann nicht abgelegt werden"_s;
        return result;
    }
    QFile file(result.hostFile);
    // The execute bits are added to the permissions the file already has.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                        QFileDevice::ExeGroup);
    result.ok = true;
    return result;
}
