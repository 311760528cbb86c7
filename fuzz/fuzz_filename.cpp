// Names from the station's lists: a name the check lets through names one file inside the
// folder, never a file elsewhere.
#include "fuzz/FuzzSupport.h"
#include "platform/Cp1252.h"
#include "register/SafeFileName.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = platform::fromCp1252(fuzz::bytes(data, size));
    if (!guestregister::isSafeFileName(name))
        return 0;
    const QString folder = QStringLiteral("/data/tarvelo/data");
    for (const QString &separator : {QStringLiteral("/"), QStringLiteral("\\")}) {
        QString path = folder + separator + name + QStringLiteral(".ini");
        path.replace(QChar(u'\\'), QChar(u'/'));
        const QString clean = QDir::cleanPath(path);
        fuzz::require(clean.startsWith(folder + QStringLiteral("/")) &&
                          !clean.mid(folder.size() + 1).contains(QChar(u'/')),
                      "stays in the folder", name.toUtf8());
    }
    return 0;
}
