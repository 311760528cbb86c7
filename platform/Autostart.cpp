/*
 * Mirrors Run-key values as desktop autostart files. A value naming an existing program gets an
 * entry named after the value, written through QSaveFile, and any other value removes that entry.
 * The helpers escape paths and values for the entry text and check whether a key path is the Run
 * key.
 */
#include "platform/Autostart.h"

#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// A Run value may quote its program; the station's and installer's values are plain paths.
QString programOf(const QString &command)
{
    // "\"c:\\a b\\x.exe\" -p" gives c:\a b\x.exe. Unquoted text is returned whole, arguments
    // included.
    const QString trimmed = command.trimmed();
    if (trimmed.startsWith(u'"')) {
        const qsizetype end = trimmed.indexOf(u'"', 1);
        // Without a closing quote, everything after the opening quote is taken.
        return end > 0 ? trimmed.mid(1, end - 1) : trimmed.mid(1);
    }
    return trimmed;
}

} // namespace

// a"b becomes "a\"b" for Exec=, then every backslash is doubled for the string value, giving
// "a\\"b".
QString desktopExecArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    return quoted.replace(u'\\', u"\\\\"_s);
}

QString desktopEntryValue(const QString &value)
{
    QString escaped = value;
    escaped.replace(u'\\', u"\\\\"_s);
    escaped.replace(u'\n', u"\\n"_s);
    escaped.replace(u'\r', u"\\r"_s);
    return escaped;
}

QString autostartFolder()
{
    // A relative XDG_CONFIG_HOME is ignored like an empty one.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + u"/.config"_s;
    return config + u"/autostart"_s;
}

QString autostartEntryPath(const QString &valueName)
{
    QString name;
    for (const QChar c : valueName)
        name += (c.isLetterOrNumber() && c.unicode() < 0x80) || c == u'_' || c == u'-' ? c : u'_';
    if (name.isEmpty())
        name = u"_"_s;
    return autostartFolder() + u'/' + name + u".desktop"_s;
}

bool isRunKeyPath(const QString &keyPath)
{
    // Empty parts are dropped, so leading, trailing or doubled backslashes still match.
    const QStringList parts = keyPath.split(u'\\', Qt::SkipEmptyParts);
    return parts.join(u'\\').compare(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"_s,
                                     Qt::CaseInsensitive) == 0;
}

bool mirrorAutostartValue(const QString &valueName, const QString &command, QString *error)
{
    const QString entry = autostartEntryPath(valueName);
    const QString program = programOf(command);
    // The program path is passed through hostPath before the existence check and before it goes
    // into the entry.
    const QString hostProgram = program.isEmpty() ? QString() : hostPath(program);
    // An entry that does not exist counts as removed already.
    if (hostProgram.isEmpty() || !QFileInfo(hostProgram).isFile()) {
        // The value names nothing: nothing may start at log-in.
        if (QFileInfo::exists(entry) && !QFile::remove(entry))
            return fail(error, u"Der Autostart-Eintrag %1 kann nicht entfernt werden."_s.arg(
                                   QDir::toNativeSeparators(entry)));
        return true;
    }
    if (!QDir().mkpath(autostartFolder()))
        return fail(error, u"Der Autostart-Ordner %1 kann nicht angelegt werden."_s.arg(
                               QDir::toNativeSeparators(autostartFolder())));
    const QString text = u"[Desktop Entry]\nType=Application\nVersion=1.0\nName=%1\nExec=%2\n"
                         u"Path=%3\nTerminal=false\nX-GNOME-Autostart-enabled=true\n"_s.arg(
                             desktopEntryValue(valueName), desktopExecArgument(hostProgram),
                             desktopEntryValue(QFileInfo(hostProgram).absolutePath()));
    // QSaveFile replaces the entry only on commit, so a failed write leaves any earlier entry as
    // it was.
    QSaveFile file(entry);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return fail(error, u"Der Autostart-Eintrag %1 kann nicht geschrieben werden: %2"_s.arg(
                               QDir::toNativeSeparators(entry), file.errorString()));
    return true;
}

} // namespace platform
