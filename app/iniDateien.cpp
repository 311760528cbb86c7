#include "app/iniDateien.h"

#include "platform/IniFile.h"

QString ReadINIValue(const QString &file, const QString &section, const QString &key,
                     const QVariant &defaultValue)
{
    return platform::readIni(file, section, key, defaultValue.toString());
}

bool WriteINIValue(const QString &file, const QString &section, const QString &key,
                   const QString &value)
{
    return platform::writeIni(file, section, key, value);
}

bool WriteRegistryString(platform::RegistryRoot root, const QString &keyPath, const QString &name,
                         const QString &text)
{
    return platform::registryWriteString(root, keyPath, name, text);
}

bool WriteRegistryDword(platform::RegistryRoot root, const QString &keyPath, const QString &name,
                        std::uint32_t value)
{
    return platform::registryWriteDword(root, keyPath, name, value);
}
