#include "platform/ServerConfig.h"

#include "platform/Cp1252.h"
#include "platform/IniFile.h"
#include "platform/WinPath.h"

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// With nothing configured the station talks to a server on the same PC: an unconfigured
// station then fails at once instead of sending its guests' data to some outside host.
constexpr char DefaultServer[] = "http://127.0.0.1:8080";

} // namespace

QByteArray serverDataAddress()
{
    QString address = qEnvironmentVariable("TARVELO_SERVER").trimmed();
    if (address.isEmpty())
        address = readIni(dataPath(u"cl.ini"_s), u"server"_s, u"ServerDataAddress"_s, {}).trimmed();
    if (address.isEmpty())
        return QByteArray(DefaultServer);
    if (!address.contains(u"://"_s))
        address.prepend(u"http://"_s);
    while (address.endsWith(u'/'))
        address.chop(1);
    return toCp1252(address);
}

QString serverCaFile()
{
    const QString fromEnvironment = qEnvironmentVariable("TARVELO_CA_FILE").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString file = readIni(dataPath(u"cl.ini"_s), u"server"_s, u"CaFile"_s, {}).trimmed();
    return file.isEmpty() ? QString() : hostPath(file);
}

} // namespace platform
