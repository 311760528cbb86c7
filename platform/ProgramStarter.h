#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Starts the programs the station names by their Windows names (osk.exe, restart.exe, the
// downloaded installer, SHUTDOWN.exe, regsvr32) through one table of host stand-ins.
class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    // Starts detached; true when the program was started.
    virtual bool start(const QString &windowsProgram, const QStringList &arguments) = 0;
};

// The host command that stands in for a Windows program (by file name, case-insensitive):
// osk.exe -> onboard, restart.exe -> the installed restart program where its path names one, else
// our restart program beside the running one, SHUTDOWN.exe -> $TARVELO_REBOOT_COMMAND,
// any other path -> that path mapped through hostPath.
QString hostCommandFor(const QString &windowsProgram);

// What the real starter runs: the host program and its arguments. Stand-ins that do their own
// thing drop the Windows arguments (SHUTDOWN.exe's "-r -t 00 -f", regsvr32's "/s <file>").
struct HostInvocation {
    QString program;
    QStringList arguments;
};
HostInvocation hostInvocation(const QString &windowsProgram, const QStringList &arguments);

ProgramStarter &programStarter();
// Tests put a recorder in place; nullptr restores the real starter.
void setProgramStarter(ProgramStarter *starter);

} // namespace platform
