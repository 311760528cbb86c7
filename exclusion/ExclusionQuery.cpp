/*
 * Holds the text rules of the register query: whether a configured start address may be loaded,
 * why settings allow no query, how a birth date goes into the search form, and which verdict or
 * failure an answer page states. The functions keep no state, and page texts are matched without
 * regard to case.
 */
#include "exclusion/ExclusionQuery.h"

#include <QStringView>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace exclusion {

namespace {

// Any one of these, found anywhere in the page without regard to case, marks the page as a
// failure.
constexpr QStringView FailureTexts[] = {
    u"nicht angezeigt",
    u"keine Berechtigung",
    u"Internal Server Error",
    u"Zugang wurde gesperrt",
    u"nicht anzeigen",
    u"ungültige",
    u"Forbidden",
};

bool holds(const QString &text, QStringView what)
{
    return text.contains(what, Qt::CaseInsensitive);
}

} // namespace

bool isRegisterAddress(const QString &site)
{
    const QString address = site.trimmed();
    if (!address.startsWith(u"https://"_s, Qt::CaseInsensitive) &&
        !address.startsWith(u"http://"_s, Qt::CaseInsensitive))
        return false;
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

QString registerAddressNotice(const QString &site)
{
    if (site.isEmpty() || isRegisterAddress(site))
        return {};
    return u"Abfrage des Sperrregisters nicht möglich: die Einstellung OASISSite (\"%1\") ist "
           u"keine https://- oder http://-Adresse"_s.arg(site.left(80));
}

QString querySettingsProblem(const QuerySettings &settings)
{
    // The first problem found is the one reported; a site of blanks only counts as none.
    if (settings.site.trimmed().isEmpty())
        return u"keine Adresse des Registers eingestellt"_s;
    if (!isRegisterAddress(settings.site))
        return u"OASISSite ist keine Web-Adresse"_s;
    if (settings.user.isEmpty())
        return u"kein Benutzer für das Register eingestellt"_s;
    if (settings.password.isEmpty())
        return u"kein Passwort für das Register eingestellt"_s;
    return {};
}

QString searchBirthDate(const QString &birthDate)
{
    if (birthDate.size() == 4)
        return u"--.--."_s + birthDate;
    return birthDate;
}

std::optional<qint16> verdictOf(const QString &pageText)
{
    std::optional<qint16> verdict;
    if (holds(pageText, u"nicht gesperrt"))
        verdict = QueryResult::Admit;
    if (holds(pageText, u"ist gesperrt"))
        verdict = QueryResult::Barred;
    if (holds(pageText, u"Ungültige Eingabe"))
        verdict = QueryResult::InvalidInput;
    return verdict;
}

bool isFailurePage(const QString &pageText)
{
    for (QStringView text : FailureTexts) {
        if (holds(pageText, text))
            return true;
    }
    return false;
}

} // namespace exclusion
