#pragma once

#include "platform/Registry.h"

#include <QString>
#include <QVariant>
#include <cstdint>

// The station's INI and registry routines. The main window's SaveINISetting/GetINISetting and
// the module pair below behave alike; all of them go through platform::readIni/writeIni.

// The default may be any value; it is used as its text (a number as its decimal text).
QString ReadINIValue(const QString &file, const QString &section, const QString &key,
                     const QVariant &defaultValue);
// False with `error` ("<file>: <reason>") when the file could not be written; it then keeps its
// old bytes.
bool WriteINIValue(const QString &file, const QString &section, const QString &key,
                   const QString &value, QString *error = nullptr);

bool WriteRegistryString(platform::RegistryRoot root, const QString &keyPath, const QString &name,
                         const QString &text);
bool WriteRegistryDword(platform::RegistryRoot root, const QString &keyPath, const QString &name,
                        std::uint32_t value);

// Signs the station off: the remembered sign-in and branch are forgotten and the autostart value
// points at a program that does not exist, so the station stays down at the next log-in.
// When cl.ini cannot be written the station stays signed in (what was written is put back) and
// `error` names the file and the reason.
bool SignOffStation(QString *error = nullptr);

// The confirmation asked before a sign-off, and what the station says once it is signed off.
inline constexpr QStringView SignOffQuestion =
    u"Station wirklich abmelden? Die Station vergisst ihre Anmeldung und ihre Filiale und kann "
    u"danach keine Gäste mehr suchen oder prüfen, bis sie beim nächsten Programmstart wieder "
    u"angemeldet wurde.";
inline constexpr QStringView SignedOffNotice =
    u"Station abgemeldet: keine Filiale. Suchen und Prüfen sind erst wieder möglich, wenn die "
    u"Station beim nächsten Programmstart wieder angemeldet wurde.";
// Asks the staff first and signs the station off on their yes; a sign-off that could not be
// written is said in a message box. True once the station is signed off.
bool confirmAndSignOffStation();
// The message when the sign-off could not be written; `error` as SignOffStation gives it.
inline QString signOffFailedText(const QString &error)
{
    return QStringLiteral("Die Station konnte nicht abgemeldet werden. Die Anmeldung kann nicht "
                          "gespeichert werden: ") +
           error + QStringLiteral(". Die Station bleibt angemeldet.");
}

// The station files the program names by their full Windows paths.
namespace stationfiles {
inline const QString clIni = QStringLiteral("c:\\ProgramData\\Vantro\\tarvelo\\cl.ini");
inline const QString ltempIni = QStringLiteral("c:\\ProgramData\\Vantro\\tarvelo\\ltemp.ini");
inline const QString oasisIni = QStringLiteral("c:\\ProgramData\\Vantro\\tarvelo\\oasis.ini");
inline const QString wcIni = QStringLiteral("c:\\ProgramData\\Vantro\\tarvelo\\wc.ini");
inline const QString dataFolder = QStringLiteral("c:\\ProgramData\\Vantro\\tarvelo");
// The data folder with its trailing backslash, as file names are appended to it.
inline const QString DataFolder = QStringLiteral("c:\\ProgramData\\Vantro\\tarvelo\\");
inline const QString tempFolder = QStringLiteral("c:\\ProgramData\\Vantro\\tarvelo\\temp");
// The branch settings file: the data folder, the branch identifier and ".ini".
inline QString branchIni(const QString &fl)
{
    return QStringLiteral("c:\\ProgramData\\Vantro\\tarvelo\\") + fl + QStringLiteral(".ini");
}
} // namespace stationfiles
