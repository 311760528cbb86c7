/*
 * Sets up a RequestOutbox for change marks, kept in aenderungsmarken.txt in the data folder, and
 * judges the server's replies to them. A mark counts as confirmed only for a good reply whose
 * trimmed body reads OK in any case; for all other replies changeMarkProblem supplies the reason.
 */
#include "register/ChangeMarkOutbox.h"

#include "platform/Cp1252.h"
#include "platform/WinPath.h"

using namespace Qt::StringLiterals;

namespace guestregister {

namespace {

platform::RequestOutbox::Rules changeMarkRules()
{
    return {.refusal =
                [](const platform::HttpResult &reply) {
                    // An empty string means the mark is confirmed; any other value is the reason
                    // it stays waiting.
                    return changeMarkAccepted(reply) ? QString() : changeMarkProblem(reply);
                },
            .invalid = u"Ungültige Änderungsmarke"_s,
            .cannotAdd = u"Änderungsmarke kann nicht gespeichert werden: "_s,
            .cannotRewrite = u"Änderungsmarken-Datei kann nicht geschrieben werden: "_s,
            .removeWhenEmpty = true,
            .addFromAnyThread = true};
}

} // namespace

QString ChangeMarkOutbox::defaultFile()
{
    return platform::dataPath(u"aenderungsmarken.txt"_s);
}

ChangeMarkOutbox::ChangeMarkOutbox(const QString &file, QObject *parent)
    : platform::RequestOutbox(file, changeMarkRules(), parent)
{
}

bool changeMarkAccepted(const platform::HttpResult &reply)
{
    // Trimming and ignoring case accept "OK", "ok" followed by a line end, or " Ok ".
    return reply.good() && reply.body.trimmed().compare("OK", Qt::CaseInsensitive) == 0;
}

QString changeMarkProblem(const platform::HttpResult &reply)
{
    if (!reply.ok)
        return reply.error.isEmpty() ? u"keine Antwort vom Server"_s : reply.error;
    if (!reply.good())
        return u"Server antwortet mit Status %1"_s.arg(reply.status);
    // Only the first 60 bytes, decoded as Windows-1252 with whitespace collapsed, so a long reply
    // such as an error page yields a short reason.
    const QString body = platform::fromCp1252(reply.body.left(60)).simplified();
    return body.isEmpty() ? u"leere Antwort vom Server"_s : u"Server antwortet: "_s + body;
}

QString changeMarkMessage(int count, const QString &lastError)
{
    // No waiting marks yields an empty text; a negative count is treated the same way.
    if (count <= 0)
        return {};
    QString text = count == 1 ? u"1 Änderungsmarke wartet auf den Server"_s
                              : u"%1 Änderungsmarken warten auf den Server"_s.arg(count);
    if (!lastError.isEmpty())
        text += u" ("_s + lastError + u')';
    return text;
}

} // namespace guestregister
