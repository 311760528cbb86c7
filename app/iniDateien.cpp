/*
 * Thin wrappers pass INI and registry reads and writes to the platform layer, turning a read's
 * default into text. The sign-off first records the old values of three keys in cl.ini's start
 * section. It then writes log, ID and FL in that order and puts back the earlier ones if a later
 * write fails. Only after all three succeed does it rewrite the autostart entry.
 */
#include "app/iniDateien.h"

#include "platform/IniFile.h"
#include "platform/MessageBoxes.h"

#include <QList>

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

// Any answer but Yes returns false before cl.ini is touched; a failed write is shown in an error
// box and also gives false.
bool confirmAndSignOffStation()
{
    // A stray Enter must not sign the station off.
    if (platform::messageBoxes().question(u"Station abmelden"_s, SignOffQuestion.toString(),
                                          platform::MessageBoxes::No) !=
        platform::MessageBoxes::Yes)
        return false;
    QString error;
    if (!SignOffStation(&error)) {
        platform::messageBoxes().critical(u"Fehler"_s, signOffFailedText(error));
        return false;
    }
    return true;
}

bool SignOffStation(QString *error)
{
    // Passed as the read default, this sentinel tells a key that was absent apart from one that
    // held an empty value, and absent keys are not written back on rollback.
    const QString none = u"\x01"_s;
    struct Key {
        QString name;
        QString value;
        QString before;
    };
    // log goes first, set to 0, then ID and FL are emptied; if the first write fails, the file
    // keeps its old bytes and nothing has changed.
    QList<Key> keys{{u"log"_s, u"0"_s, {}}, {u"ID"_s, QString(), {}}, {u"FL"_s, QString(), {}}};
    for (Key &key : keys)
        key.before = ReadINIValue(stationfiles::clIni, u"start"_s, key.name, none);
    for (qsizetype k = 0; k < keys.size(); ++k) {
        QString why;
        // Only the keys before k are restored, since the failed write at k left the file as it
        // was.
        if (WriteINIValue(stationfiles::clIni, u"start"_s, keys[k].name, keys[k].value, &why))
            continue;
        // Half a sign-off would sign in again with no branch: the keys written go back.
        for (qsizetype done = 0; done < k; ++done)
            if (keys[done].before != none)
                WriteINIValue(stationfiles::clIni, u"start"_s, keys[done].name, keys[done].before);
        // The writer names the full path; the staff know the file by its name.
        if (error)
            *error = u"cl.ini: "_s + why.mid(why.lastIndexOf(u": "_s) + 2);
        return false;
    }
    // The Run value is written only after all three keys are, and its result is not checked: the
    // sign-off counts as done once cl.ini is written.
    WriteRegistryString(platform::RegistryRoot::CurrentUser,
                        u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"_s, u"tarvelo"_s,
                        u"c:\\ProgramData\\Vantro\\tarvelo\\no_tarvelo_cl.exe"_s);
    return true;
}
