#include "platform/ProgramStarter.h"

#include "platform/DetachedProcess.h"
#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// "C:\Windows\System32\SHUTDOWN.exe" -> "shutdown"
QString baseName(const QString &windowsProgram)
{
    QString name = windowsProgram.trimmed();
    const qsizetype slash = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'));
    name = name.mid(slash + 1).toLower();
    if (name.endsWith(u".exe"_s))
        name.chop(4);
    return name;
}

QString rebootCommand()
{
    const QString command = qEnvironmentVariable("TARVELO_REBOOT_COMMAND").trimmed();
    return command.isEmpty() ? u"systemctl reboot"_s : command;
}

QString restartProgram()
{
    // Our restart program is installed next to the station program.
    if (!QCoreApplication::instance())
        return u"restart"_s;
    return QCoreApplication::applicationDirPath() + u"/restart"_s;
}

class DetachedProgramStarter : public ProgramStarter {
public:
    bool start(const QString &windowsProgram, const QStringList &arguments) override
    {
        const HostInvocation invocation = hostInvocation(windowsProgram, arguments);
        if (invocation.program.isEmpty())
            return false;
        // Never with the browser's sockets: its helpers would live as long as the program.
        QString why;
        if (startDetachedProcess(invocation.program, invocation.arguments, QString(), &why))
            return true;
        qWarning("tarvelo: %s", qUtf8Printable(why));
        return false;
    }
};

ProgramStarter *s_starter = nullptr;

} // namespace

HostInvocation hostInvocation(const QString &windowsProgram, const QStringList &arguments)
{
    const QString name = baseName(windowsProgram);
    if (name == u"osk"_s)
        return {u"onboard"_s, arguments};
    if (name == u"restart"_s) {
        // Named with its folder (the data folder, where the installation puts it), the restart
        // program is taken from there; beside the running program only where none is installed.
        const bool placed = windowsProgram.contains(u'\\') || windowsProgram.contains(u'/');
        const QString installed = placed ? hostPath(windowsProgram) : QString();
        if (!installed.isEmpty() && QFileInfo(installed).isFile())
            return {installed, arguments};
        return {restartProgram(), arguments};
    }
    if (name == u"shutdown"_s) {
        QStringList command = rebootCommand().split(u' ', Qt::SkipEmptyParts);
        const QString program = command.takeFirst();
        return {program, command};
    }
    if (name == u"regsvr32"_s)
        return {u"true"_s, {}}; // there are no components to register on this host
    if (name == u"iexplore"_s)
        return {u"xdg-open"_s, arguments}; // the download address goes to the desktop's browser
    return {hostPath(windowsProgram), arguments};
}

QString hostCommandFor(const QString &windowsProgram)
{
    if (baseName(windowsProgram) == u"shutdown"_s)
        return rebootCommand();
    return hostInvocation(windowsProgram, {}).program;
}

ProgramStarter &programStarter()
{
    static DetachedProgramStarter real;
    return s_starter ? *s_starter : real;
}

void setProgramStarter(ProgramStarter *starter)
{
    s_starter = starter;
}

} // namespace platform
