#include "platform/WinPath.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

bool isDriveCPath(const QString &path)
{
    return path.size() >= 2 && (path.at(0) == u'c' || path.at(0) == u'C') && path.at(1) == u':';
}

bool isSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

// The entry of `folder` that Windows would open for `name`: the exact spelling when it exists,
// else the first entry equal without regard to case, else nothing.
QString existingSpelling(const QString &folder, const QString &name)
{
    const QString exact = folder + u'/' + name;
    if (QFileInfo::exists(exact) || QFileInfo(exact).isSymLink())
        return name;
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

} // namespace

QString tarveloRoot()
{
    const QString root = qEnvironmentVariable("TARVELO_ROOT");
    if (!root.isEmpty())
        return QDir::cleanPath(root);
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // The base directory rules ignore an unset, empty or relative XDG_DATA_HOME.
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
        dataHome = QDir::homePath() + u"/.local/share"_s;
    return QDir::cleanPath(dataHome + u"/tarvelo/c"_s);
}

QString hostPath(const QString &windowsPath)
{
    if (!isDriveCPath(windowsPath))
        return windowsPath;

    QStringList components;
    const QString rest = windowsPath.mid(2);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && !isSeparator(rest.at(i)))
            continue;
        const QString component = rest.mid(start, i - start);
        start = i + 1;
        if (component.isEmpty() || component == u"."_s)
            continue;
        if (component == u".."_s) {
            // Windows resolves ".." by name; it never climbs above the drive.
            if (!components.isEmpty())
                components.removeLast();
            continue;
        }
        components.append(component);
    }

    QString result = tarveloRoot();
    bool existing = QFileInfo(result).isDir();
    for (const QString &component : std::as_const(components)) {
        QString name = component;
        if (existing) {
            const QString found = existingSpelling(result, component);
            if (found.isEmpty())
                existing = false; // everything below a missing entry keeps its written case
            else
                name = found;
        }
        result += u'/' + name;
    }
    if (!components.isEmpty() && !rest.isEmpty() && isSeparator(rest.back()))
        result += u'/';
    else if (components.isEmpty() && !rest.isEmpty())
        result += u'/';
    return result;
}

QString dataPath(const QString &name)
{
    return hostPath(QStringView(DataFolder).toString() + name);
}

} // namespace platform
