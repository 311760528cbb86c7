// Writes the demo's alert sounds: each the station's built-in tone of its name.
// Usage: make_demo_sounds <output folder>
#include "devices/AlertSound.h"
#include "platform/DurableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The program takes exactly one argument. Anything else prints the usage line and exits with
    // 2.
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: make_demo_sounds <folder>\n";
        return 2;
    }
    const QDir folder(args.at(1));
    // Each name becomes <name>.wav in the folder. The first write that fails ends the program with
    // exit code 1 and leaves the files already written in place.
    for (const QString &name : {u"Ring01"_s, u"S_Morse"_s, u"S_Sirene"_s, u"S_Telefon"_s,
                                u"S_Wecker"_s, u"S_Glocken"_s, u"ALERT"_s}) {
        QString error;
        if (!platform::writeFileAtomically(folder.filePath(name + u".wav"_s),
                                           devices::builtInTone(name), &error)) {
            QTextStream(stderr) << name << ".wav: " << error << '\n';
            return 1;
        }
    }
    return 0;
}
