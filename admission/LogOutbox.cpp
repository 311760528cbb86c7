#include "admission/LogOutbox.h"

#include "admission/AdmissionLog.h"
#include "platform/WinPath.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace admission {

namespace {

platform::RequestOutbox::Rules logRules()
{
    const QString cannotWrite = u"Protokoll-Ausgang kann nicht geschrieben werden: "_s;
    return {.refusal = writelogRefusal,
            .invalid = u"Ungültige Protokollanfrage"_s,
            .cannotAdd = cannotWrite,
            .cannotRewrite = cannotWrite};
}

} // namespace

QString LogOutbox::defaultFile()
{
    return platform::dataPath(u"logausgang.txt"_s);
}

LogOutbox::LogOutbox(const QString &file, QObject *parent)
    : platform::RequestOutbox(file, logRules(), parent)
{
}

LogOutbox::~LogOutbox()
{
    // Here, while the monthly log's lines still get their last chance.
    finish();
}

bool LogOutbox::addLocal(const QString &hostFile, const QString &line, QString *error)
{
    settle();
    if (m_local.isEmpty() && appendAdmissionLogLine(hostFile, line, &m_localError))
        return true;
    m_local.append({hostFile, line});
    *error = m_localError;
    report();
    return false;
}

void LogOutbox::settleMore()
{
    while (!m_local.isEmpty()) {
        const LocalLine &next = m_local.first();
        if (!appendAdmissionLogLine(next.file, next.line, &m_localError))
            break;
        m_local.removeFirst();
    }
    if (m_local.isEmpty())
        m_localError.clear();
}

QString LogOutbox::notice(bool countAlways) const
{
    QStringList parts;
    const int count = waiting();
    const QString why = !serverError().isEmpty()  ? serverError()
                        : holdsRequestsInMemory() ? diskError()
                                                  : QString();
    if (!why.isEmpty() || countAlways)
        parts.append(logOutboxMessage(count, why));
    parts.append(localLogMessage(int(m_local.size()), m_localError));
    parts.removeAll(QString());
    return parts.join(u"; "_s);
}

QString logOutboxMessage(int count, const QString &lastError)
{
    if (count <= 0)
        return {};
    QString text = count == 1 ? u"1 Protokollzeile wartet auf den Server"_s
                              : u"%1 Protokollzeilen warten auf den Server"_s.arg(count);
    if (!lastError.isEmpty())
        text += u" ("_s + lastError + u')';
    return text;
}

QString localLogMessage(int count, const QString &lastError)
{
    if (count <= 0)
        return {};
    QString text = count == 1 ? u"1 Protokollzeile wartet auf das Einlassprotokoll"_s
                              : u"%1 Protokollzeilen warten auf das Einlassprotokoll"_s.arg(count);
    if (!lastError.isEmpty())
        text += u" ("_s + lastError + u')';
    return text;
}

} // namespace admission
