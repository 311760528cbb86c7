/*
 * Checks one name character by character and reports, through the `refuse` helper, only the first
 * rule it breaks, in German, to the optional `reason`.
 */
#include "register/SafeFileName.h"

using namespace Qt::StringLiterals;

namespace guestregister {

bool isSafeFileName(QStringView name, QString *reason)
{
    auto refuse = [&](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (name.isEmpty())
        return refuse(u"leerer Dateiname"_s);
    if (name == u"." || name == u"..")
        return refuse(u"ungültiger Dateiname \"%1\""_s.arg(name));
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return refuse(u"Steuerzeichen im Dateinamen"_s);
        // The set holds both path separators, the drive colon and the wildcard and redirection
        // characters; a name fails at its first such character.
        if (QStringView(u"<>:\"/\\|?*").contains(c))
            return refuse(u"unzulässiges Zeichen '%1' im Dateinamen \"%2\""_s.arg(c).arg(name));
    }
    return true;
}

} // namespace guestregister
