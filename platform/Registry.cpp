/*
 * Keeps registry values in registry.ini under the data root. Each key path becomes an INI section
 * named after the root and the path, and each value name becomes a key whose value is tagged "sz:"
 * or "dword:". Reads strip the tag again and turn it back into a string or a number.
 */
#include "platform/Registry.h"

#include "platform/Autostart.h"
#include "platform/IniFile.h"
#include "platform/WinPath.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

QString registryFile()
{
    return tarveloRoot() + u"/registry.ini"_s;
}

// Unknown roots become "HKEY_" plus eight hex digits, so 0x80000004 gives "HKEY_80000004".
QString rootName(RegistryRoot root)
{
    switch (static_cast<std::uint32_t>(root)) {
    case 0x80000000u:
        return u"HKEY_CLASSES_ROOT"_s;
    case 0x80000001u:
        return u"HKEY_CURRENT_USER"_s;
    case 0x80000002u:
        return u"HKEY_LOCAL_MACHINE"_s;
    case 0x80000003u:
        return u"HKEY_USERS"_s;
    case 0x80000005u:
        return u"HKEY_CURRENT_CONFIG"_s;
    default:
        return u"HKEY_%1"_s.arg(static_cast<std::uint32_t>(root), 8, 16, QChar(u'0'));
    }
}

// "Software\\\\X\\" and "Software\X" are the same key.
QString sectionFor(RegistryRoot root, const QString &keyPath)
{
    // An empty or all-backslash path maps to the bare root name.
    const QStringList parts = keyPath.split(u'\\', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return rootName(root);
    return rootName(root) + u'\\' + parts.join(u'\\');
}

// The unnamed default value is written "@", as in exported registry files.
QString valueKey(const QString &name)
{
    return name.isEmpty() ? u"@"_s : name;
}

bool writeValue(RegistryRoot root, const QString &keyPath, const QString &name,
                const QString &stored)
{
    // The folder is made here because writeIni's AtomicFile is opened with MissingFolder::Fail.
    if (!QDir().mkpath(tarveloRoot()))
        return false;
    return writeIni(registryFile(), sectionFor(root, keyPath), valueKey(name), stored);
}

} // namespace

bool registryWriteString(RegistryRoot root, const QString &keyPath, const QString &name,
                         const QString &text)
{
    // For example "a " is stored as "\"sz:a \"". findIniValue strips the quotes, and the tag cut
    // then gives back "a ".
    QString stored = u"sz:"_s + text;
    // Trailing blanks of an INI value are trimmed on reading; quotes keep them.
    if (!text.isEmpty() && text.back().isSpace())
        stored = u'"' + stored + u'"';
    if (!writeValue(root, keyPath, name, stored))
        return false;
    // What the Run key names must also start at this desktop's log-in.
    if (root == RegistryRoot::CurrentUser && isRunKeyPath(keyPath))
        return mirrorAutostartValue(name, text, nullptr);
    return true;
}

bool registryWriteDword(RegistryRoot root, const QString &keyPath, const QString &name,
                        std::uint32_t value)
{
    // 255 is stored as "dword:000000ff".
    return writeValue(root, keyPath, name, u"dword:%1"_s.arg(value, 8, 16, QChar(u'0')));
}

QVariant registryRead(RegistryRoot root, const QString &keyPath, const QString &name)
{
    const std::optional<QString> stored =
        findIniValue(registryFile(), sectionFor(root, keyPath), valueKey(name));
    if (!stored)
        return {};
    // Tags match in any case; an unknown tag or an unparsable number reads as an invalid QVariant,
    // the same as a missing value.
    if (stored->startsWith(u"sz:"_s, Qt::CaseInsensitive))
        return QVariant(stored->mid(3));
    if (stored->startsWith(u"dword:"_s, Qt::CaseInsensitive)) {
        bool ok = false;
        const quint32 number = stored->mid(6).trimmed().toUInt(&ok, 16);
        if (ok)
            return QVariant::fromValue(number);
    }
    return {};
}

} // namespace platform
