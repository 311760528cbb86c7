/*
 * Gives a test its own temporary folder and points TARVELO_ROOT and XDG_CONFIG_HOME at it for the
 * object's lifetime, then restores each variable, or unsets it if it was unset, when the object is
 * destroyed. The constructor creates the config folder and the data folder's four subfolders
 * before any test code runs. If the temporary folder or a subfolder cannot be made, qFatal stops
 * the process. Reads, writes and fixture copies all work under the data folder, and their failures
 * go through QTest::qFail so that they fail only the running test.
 */
#include "tests/support/TempRoot.h"

#include "platform/WinPath.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {

constexpr char RootVariable[] = "TARVELO_ROOT";

// The environment variable takes precedence over the compile-time fallback. If neither exists, the
// empty result makes copySourceFolder fail.
QString sourceDir()
{
    const QString fromEnvironment = qEnvironmentVariable("TARVELO_SOURCE_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
#ifdef TARVELO_SOURCE_DIR_FALLBACK
    return QStringLiteral(TARVELO_SOURCE_DIR_FALLBACK);
#else
    return {};
#endif
}

void fail(const QString &message)
{
    qWarning("%s", qPrintable(message));
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

} // namespace

TempRoot::TempRoot()
{
    if (!m_dir.isValid())
        qFatal("TempRoot: no temporary folder: %s", qPrintable(m_dir.errorString()));
    // Whether the variable was set is stored apart from its value because qgetenv gives an empty
    // array both for an unset variable and for one set to empty.
    m_hadRoot = qEnvironmentVariableIsSet(RootVariable);
    m_oldRoot = qgetenv(RootVariable);
    qputenv(RootVariable, QFile::encodeName(m_dir.path()));
    m_hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    // The folder must exist before XDG_CONFIG_HOME points at it.
    QDir().mkpath(configFolder());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder()));
    for (const QString &sub : {u"data"_s, u"log"_s, u"pics"_s, u"temp"_s}) {
        if (!QDir().mkpath(dataFolder() + u'/' + sub))
            qFatal("TempRoot: cannot create the data folder in %s", qPrintable(m_dir.path()));
    }
}

TempRoot::~TempRoot()
{
    if (m_hadRoot)
        qputenv(RootVariable, m_oldRoot);
    else
        qunsetenv(RootVariable);
    if (m_hadConfig)
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString TempRoot::configFolder() const
{
    return m_dir.path() + u"/xdg-config"_s;
}

QString TempRoot::root() const
{
    return m_dir.path();
}

QString TempRoot::dataFolder() const
{
    return m_dir.path() + u"/ProgramData/Vantro/tarvelo"_s;
}

QString TempRoot::file(const QString &relativeToData) const
{
    QString windowsName = relativeToData;
    windowsName.replace(u'/', u'\\');
    return platform::dataPath(windowsName);
}

void TempRoot::writeFile(const QString &relativeToData, const QByteArray &bytes) const
{
    const QString path = file(relativeToData);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    // A short write counts as a failure, just like a failed open.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        fail(u"TempRoot: cannot write %1: %2"_s.arg(path, out.errorString()));
}

QByteArray TempRoot::readFile(const QString &relativeToData) const
{
    QFile in(file(relativeToData));
    // A missing or unreadable file gives an empty array, which looks the same as an empty file.
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

bool TempRoot::copyFixture(const QString &fixtureName) const
{
    return copySourceFolder(u"tests/fixtures/"_s + fixtureName);
}

bool TempRoot::copySourceFolder(const QString &relativeToSourceTree) const
{
    const QString source = sourceDir() + u'/' + relativeToSourceTree;
    // Without the isEmpty check, an empty source dir would turn the path into
    // "/tests/fixtures/<name>" at the filesystem root.
    if (sourceDir().isEmpty() || !QFileInfo(source).isDir()) {
        fail(u"TempRoot: no fixture folder %1 (is TARVELO_SOURCE_DIR set?)"_s.arg(source));
        return false;
    }
    const QDir sourceRoot(source);
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        // The subpath is kept as it is, so <source>/data/x.ini lands at <dataFolder>/data/x.ini.
        const QString to = dataFolder() + u'/' + sourceRoot.relativeFilePath(from);
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(to)) {
                fail(u"TempRoot: cannot create %1"_s.arg(to));
                return false;
            }
            continue;
        }
        QDir().mkpath(QFileInfo(to).absolutePath());
        // QFile::copy does not overwrite an existing file, so the old copy is removed first.
        QFile::remove(to);
        if (!QFile::copy(from, to)) {
            fail(u"TempRoot: cannot copy %1 to %2"_s.arg(from, to));
            return false;
        }
        // Fixtures in the source tree may be read-only; the tests write to their copies.
        QFile::setPermissions(to, QFile::permissions(to) | QFile::WriteOwner | QFile::ReadOwner);
    }
    return true;
}

} // namespace testsupport
