// The branch settings between the station and the central server: a save that has not reached
// the server yet, and a download that took something away.
#include "app/cMain.h"

#include "app/BranchFileTransfer.h"
#include "app/BranchSettingsSync.h"
#include "app/StationNotices.h"
#include "app/iniDateien.h"
#include "app/start.h"
#include "platform/BackgroundHttp.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/DurableFile.h"
#include "platform/HttpClient.h"
#include "platform/MessageBoxes.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QLabel>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr int SettingsUploadRetryMs = 3 * 60 * 1000;
const QString UploadNoticeKey = u"server.settings.upload"_s;
const QString WarningNoticeKey = u"server.settings.warning"_s;

QString uploadFailure(const platform::HttpResult &reply)
{
    if (!reply.ok)
        return reply.error.isEmpty() ? u"keine Antwort vom Server"_s : reply.error;
    if (!reply.good())
        return u"Server antwortet mit Status %1"_s.arg(reply.status);
    if (reply.body.trimmed().isEmpty())
        return u"leere Antwort des Servers"_s;
    if (platform::isErrorPage(reply.body))
        return u"Server antwortet mit einer Webseite"_s;
    return u"Server antwortet: "_s + platform::fromCp1252(reply.body.trimmed().left(60));
}

} // namespace

// Creates the retry timer without starting it; settingsUploadFailed starts it. meldung2's events
// also pass through this object's eventFilter.
void cMain::setupBranchSettingsSync()
{
    TimerSettingsUpload = new QTimer(this);
    TimerSettingsUpload->setObjectName(u"TimerSettingsUpload"_s);
    TimerSettingsUpload->setInterval(SettingsUploadRetryMs);
    connect(TimerSettingsUpload, &QTimer::timeout, this, &cMain::RetrySettingsUpload);
    meldung2->installEventFilter(this);
}

QString cMain::branchHostFile() const
{
    // The branch ini named by the text in flic, turned into a host path. Every read, write and
    // mark in this file goes through this path.
    return platform::hostPath(stationfiles::branchIni(flic->text()));
}

// why must not be null, because every failure writes to it. On failure it returns an empty URL,
// which callers test for. The checks run in order: a branch id in clIni, a whole read of the
// branch file, and a [settings] section that iniFileProblem accepts.
QByteArray cMain::branchUploadUrl(QString *why)
{
    const QString fl = GetINISetting(stationfiles::clIni, u"start"_s, u"FL"_s, QString());
    if (fl.isEmpty()) {
        *why = u"keine Filialkennung"_s;
        return {};
    }
    QFile file(branchHostFile());
    if (!file.open(QIODevice::ReadOnly)) {
        *why = u"Einstellungsdatei nicht lesbar: "_s + file.errorString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    // A file that cannot be read whole, or lost its settings, is no upload: the server's copy
    // would be replaced by it.
    if (file.error() != QFile::NoError) {
        *why = u"Einstellungsdatei nicht lesbar: "_s + file.errorString();
        return {};
    }
    if (const QString problem = branchfile::iniFileProblem(bytes, {u"settings"_s});
        !problem.isEmpty()) {
        *why = u"Einstellungsdatei unbrauchbar: "_s + problem;
        return {};
    }
    const QByteArray lines = branchfile::uploadLines(bytes);
    // The query is the encoded tarveloverz, then ';', then the encoded branch id, then the lines
    // that uploadLines takes from the file.
    return platform::serverDataAddress() + "/tarvelo/DATA/addfilialini.cgi?" +
           branchfile::encodeLine(m_start->state.tarveloverz) + ";" + branchfile::encodeLine(fl) +
           lines;
}

// Points at the server's copy of this branch. For example, tarveloverz "A" and branch "12" give
// <server>/tarvelo/DATA/A/x12.ini, with both values query-encoded.
QByteArray cMain::branchDownloadUrl(const QString &fl) const
{
    return platform::serverDataAddress() + "/tarvelo/DATA/" +
           platform::encodeQueryValue(m_start->state.tarveloverz) + "/x" +
           platform::encodeQueryValue(fl) + ".ini";
}

// Merges the downloaded server copy into the local branch file through branchsettings::uploadFile.
// It returns false with a reason if the read, the merge or the write fails.
bool cMain::takeServerClients(const platform::HttpResult &reply, QString *why)
{
    const QString file = branchHostFile();
    QFile in(file);
    QByteArray local;
    if (in.open(QIODevice::ReadOnly))
        local = in.readAll();
    // A failed open or a failed read both leave an error here, so neither case is merged against
    // an empty local file.
    if (in.error() != QFile::NoError) {
        *why = u"Einstellungsdatei nicht lesbar: "_s + in.errorString();
        return false;
    }
    const branchsettings::UploadFile up =
        branchsettings::uploadFile(local, reply.ok, reply.status, reply.body, reply.error);
    if (!up.ok) {
        *why = up.why;
        return false;
    }
    // Nothing changed, so there is no write and there are no warnings.
    if (up.file == local)
        return true;
    QString error;
    // The warnings below compare the old bytes with the new ones. They only follow once the new
    // file is on disk.
    if (!platform::writeFileAtomically(file, up.file, &error)) {
        *why = u"Einstellungen nicht gespeichert: "_s + error;
        return false;
    }
    // The head office may have switched the register query off meanwhile: a failed query's
    // notice gives way to the warning that says so.
    if (branchsettings::switchesQueryOff(local, up.file))
        clearNotice(ExclusionQueryNotice);
    // downloadWarning compares the file before and after the merge. Any text it returns is stored
    // and shown until someone acknowledges it.
    if (const QString warning = branchsettings::downloadWarning(local, up.file); !warning.isEmpty())
        raiseSettingsWarning(warning);
    return true;
}

// Blocking upload: it downloads and merges first, and only a successful merge leads to building
// and sending the upload. Each failed step leaves its own reason. Unlike branchUploadUrl, why may
// be null here.
bool cMain::UploadBranchFile(QString *why)
{
    QString reason;
    const QString fl = GetINISetting(stationfiles::clIni, u"start"_s, u"FL"_s, QString());
    if (fl.isEmpty())
        reason = u"keine Filialkennung"_s;
    const bool merged =
        !fl.isEmpty() && takeServerClients(serverRequest(branchDownloadUrl(fl)), &reason);
    const QByteArray url = merged ? branchUploadUrl(&reason) : QByteArray();
    if (!url.isEmpty()) {
        const platform::HttpResult reply = serverRequest(url);
        if (branchsettings::uploadAccepted(reply.status, reply.ok, reply.body))
            return true;
        // Replaces the earlier reason with one taken from the server's reply.
        reason = uploadFailure(reply);
    }
    if (why)
        *why = reason;
    return false;
}

// Marks the file only if it is not already pending, so the time of the first failure is kept. A
// failed mark makes the notice flagged. A running timer is not restarted, so its interval keeps
// going.
void cMain::settingsUploadFailed(const QString &why)
{
    const QString file = branchHostFile();
    QString markError;
    if (!branchsettings::uploadPending(file))
        branchsettings::markUploadPending(file, platform::clock().now(), &markError);
    setNotice(UploadNoticeKey, branchsettings::uploadPendingNotice(why, markError),
              !markError.isEmpty());
    if (!TimerSettingsUpload->isActive())
        TimerSettingsUpload->start();
}

// The parameter shadows the member function of the same name. It returns true only when an upload
// is pending, and then it shows the offline notice.
bool cMain::keepPendingSettings(const QString &branchHostFile)
{
    if (!branchsettings::uploadPending(branchHostFile))
        return false;
    setNotice(UploadNoticeKey, branchsettings::uploadPendingNotice(u"Station ist offline"_s));
    return true;
}

void cMain::settingsUploadArrived()
{
    // Stopped first, so a mark that fails to clear still causes no further timed retries.
    TimerSettingsUpload->stop();
    QString error;
    if (!branchsettings::clearUploadPending(branchHostFile(), &error)) {
        setNotice(UploadNoticeKey,
                  u"Einstellungen sind beim Server, aber die Markierung bleibt: "_s + error, true);
        return;
    }
    clearNotice(UploadNoticeKey);
}

// Timer slot. It chains a background download and merge with an upload. m_settingsUploadInFlight
// stops overlapping rounds, and every callback exit clears it again. The m_settingsSaves snapshot
// throws away answers from a round that a newer save has overtaken.
void cMain::RetrySettingsUpload()
{
    if (m_settingsUploadInFlight)
        return;
    // Nothing is pending any more, so the retry loop stops and its notice goes.
    if (!branchsettings::uploadPending(branchHostFile())) {
        TimerSettingsUpload->stop();
        clearNotice(UploadNoticeKey);
        return;
    }
    QString why;
    // Built once here only to check that the file can be uploaded before any request. It is built
    // again after the merge, because the merge can rewrite the file.
    const QByteArray url = branchUploadUrl(&why);
    if (url.isEmpty()) {
        settingsUploadFailed(why);
        return;
    }
    m_settingsUploadInFlight = true;
    const int save = m_settingsSaves;
    const QString fl = GetINISetting(stationfiles::clIni, u"start"_s, u"FL"_s, QString());
    // First the server's copy: its [clients] go up with this station's [settings].
    platform::httpGetInBackground(
        branchDownloadUrl(fl), platform::ServerTimeoutMs, platform::SettingsMaxBytes, this,
        [this, save](const platform::HttpResult &current) {
            // A save in between carries its own upload; this answer is for an older file.
            if (save != m_settingsSaves) {
                m_settingsUploadInFlight = false;
                return;
            }
            QString why;
            const QByteArray upload =
                takeServerClients(current, &why) ? branchUploadUrl(&why) : QByteArray();
            if (upload.isEmpty()) {
                m_settingsUploadInFlight = false;
                settingsUploadFailed(why);
                return;
            }
            platform::httpGetInBackground(
                upload, platform::ServerTimeoutMs, platform::SettingsMaxBytes, this,
                [this, save](const platform::HttpResult &reply) {
                    // Cleared before the staleness check, so a stale answer does not block later
                    // rounds.
                    m_settingsUploadInFlight = false;
                    if (save != m_settingsSaves)
                        return;
                    if (branchsettings::uploadAccepted(reply.status, reply.ok, reply.body))
                        settingsUploadArrived();
                    else
                        settingsUploadFailed(uploadFailure(reply));
                });
        });
}

// The warning is stored in the branch file so that showStoredSettingsWarning can bring it back. If
// storing fails, the shown text names the error.
void cMain::raiseSettingsWarning(const QString &text)
{
    QString error;
    QString shown = text + branchsettings::AcknowledgeHint;
    if (!branchsettings::storeWarning(branchHostFile(), text, &error))
        shown += u" (Hinweis nicht gespeichert: "_s + error + u')';
    setNotice(WarningNoticeKey, shown, true);
}

// Brings back a stored warning with the acknowledge hint.
void cMain::showStoredSettingsWarning()
{
    const QString text = branchsettings::storedWarning(branchHostFile());
    if (!text.isEmpty())
        setNotice(WarningNoticeKey, text + branchsettings::AcknowledgeHint, true);
}

// Returns false if no warning is shown or the user answers no. It returns true after a yes, even
// if the acknowledgement could not be stored.
bool cMain::meldung2_Click()
{
    if (!m_notices->has(WarningNoticeKey))
        return false;
    QString text = m_notices->text(WarningNoticeKey);
    // The hint is stripped before the question, so the dialog shows only the warning.
    if (text.endsWith(branchsettings::AcknowledgeHint))
        text.chop(branchsettings::AcknowledgeHint.size());
    if (platform::messageBoxes().question(u"TARVELO Hinweis"_s,
                                          text + u"\n\nHinweis zur Kenntnis genommen?"_s) !=
        platform::MessageBoxes::Yes)
        return false;
    QString error;
    // On failure the notice stays, now without the hint but with the error.
    if (!branchsettings::clearWarning(branchHostFile(), &error))
        setNotice(WarningNoticeKey, text + u" (Bestätigung nicht gespeichert: "_s + error + u')',
                  true);
    else
        clearNotice(WarningNoticeKey);
    return true;
}
