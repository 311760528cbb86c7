#include "exclusion/ExclusionQuery.h"

#include <QStringView>

using namespace Qt::StringLiterals;

namespace exclusion {

namespace {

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
