#include "app/iniDateien.h"

#include "platform/IniFile.h"

using namespace Qt::StringLiterals;

QString ReadINIValue(const QString &file, const QString &section, const QString &key,
                     const QVariant &defaultValue)
{
    return platform::readIni(file, section, key, defaultValue.toString());
}

bool WriteINIValue(const QString &file, const QString &section, const QString &key,
                   const QString &value, QString *error)
{
    return platform::writeIni(file, section, key, value, error);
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

bool SignOffStation(QString *error)
{
    if (!WriteINIValue(stationfiles::clIni, u"start"_s, u"log"_s, u"0"_s, error) ||
        !WriteINIValue(stationfiles::clIni, u"start"_s, u"ID"_s, QString(), error) ||
        !WriteINIValue(stationfiles::clIni, u"start"_s, u"FL"_s, QString(), error))
        return false;
    if (!WriteRegistryString(platform::RegistryRoot::CurrentUser,
                             u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"_s, u"tarvelo"_s,
                             u"c:\\ProgramData\\Vantro\\tarvelo\\no_tarvelo_cl.exe"_s)) {
        if (error)
            *error = u"Autostart-Eintrag (registry.ini) kann nicht geschrieben werden"_s;
        return false;
    }
    return true;
}
