/*
 * Reads the form element names from the page map file anew on each call, section LOG for the login
 * form and LOOK for the search form, each key through the shared ini reader with an empty default.
 */
#include "exclusion/ExclusionPageMap.h"

#include "platform/IniFile.h"

using namespace Qt::StringLiterals;

namespace exclusion {

LoginElements readLoginElements(const QString &file)
{
    const auto value = [&file](const QString &key) {
        return platform::readIni(file, u"LOG"_s, key, QString());
    };
    return {value(u"U"_s), value(u"UN"_s), value(u"PW"_s), value(u"B"_s)};
}

SearchElements readSearchElements(const QString &file)
{
    const auto value = [&file](const QString &key) {
        return platform::readIni(file, u"LOOK"_s, key, QString());
    };
    return {value(u"NN"_s), value(u"VN"_s), value(u"G"_s), value(u"B"_s)};
}

} // namespace exclusion
