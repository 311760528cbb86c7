/*
 * Installs Qt's German base translation on the running application, reporting a missing
 * application or file through `error`.
 */
#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace platform {

bool installGermanQtTranslations(QString *error)
{
    auto *app = QCoreApplication::instance();
    if (!app) {
        if (error)
            *error = u"keine laufende Anwendung"_s;
        return false;
    }
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The translator is parented to the application so it lives as long as the application; on
    // failure it is deleted at once.
    auto *translator = new QTranslator(app);
    if (!translator->load(u"qtbase_de"_s, folder) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        if (error)
            *error = u"qtbase_de nicht gefunden in %1"_s.arg(folder);
        return false;
    }
    return true;
}

} // namespace platform
