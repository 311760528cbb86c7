#include "app/iniDateien.h"

#include "platform/IniFile.h"

using namespace Qt::StringLiterals;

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

void SignOffStation()
{
    WriteINIValue(stationfiles::clIni, u"start"_s, u"log"_s, u"0"_s);
    WriteINIValue(stationfiles::clIni, u"start"_s, u"ID"_s, QString());
    WriteINIValue(stationfiles::clIni, u"start"_s, u"FL"_s, QString());
    WriteRegistryString(platform::RegistryRoot::CurrentUser,
                        u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"_s, u"tarvelo"_s,
                        u"c:\\ProgramData\\Vantro\\tarvelo\\no_tarvelo_cl.exe"_s);
}
