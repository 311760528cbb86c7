// Writes the guest data file of the demo branch (stored format, the station's own coding).
// Usage: make_demo_data <output file> <sign-in identifier>
#include "coding/RecordCoding.h"
#include "register/GuestRecordBuild.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: make_demo_data <file> <sign-in identifier>\n";
        return 2;
    }
    // Surname, first names, birth name, alias, birth date, birth place, postcode, town,
    // street, preference, house number, document, house ban.
    const QList<QStringList> guests = {
        {u"Müller"_s, u"Jürgen Karl"_s, QString(), u"Jogi"_s, u"12.03.1970"_s, u"Kassel"_s,
         u"34117"_s, u"Kassel"_s, u"Königsstraße"_s, u"Kaffee schwarz"_s, u"12"_s,
         u"Personalausweis"_s, u"0"_s},
        {u"Şahin"_s, u"Ayşe"_s, u"Yılmaz"_s, QString(), u"01.07.1988"_s, u"İzmir"_s, u"60311"_s,
         u"Frankfurt am Main"_s, u"Zeil"_s, u"Çay"_s, u"5"_s, u"Reisepass"_s, u"0"_s},
        {u"Weiß"_s, u"Günther"_s, QString(), QString(), u"29.02.1964"_s, u"Gießen"_s,
         u"35390"_s, u"Gießen"_s, u"Bahnhofstraße"_s, QString(), u"7a"_s, u"Personalausweis"_s,
         u"1"_s},
        {u"Schäfer"_s, u"Anna-Lena"_s, u"Groß"_s, QString(), u"15.11.2006"_s, u"Fulda"_s,
         u"36037"_s, u"Fulda"_s, u"Heinrichstraße"_s, u"Apfelschorle"_s, u"33"_s,
         u"Führerschein"_s, u"0"_s},
        {u"Nowak"_s, u"Piotr"_s, QString(), QString(), u"03.05.1979"_s, u"Kraków"_s, u"65183"_s,
         u"Wiesbaden"_s, u"Marktstraße"_s, QString(), u"1"_s, u"Einreisedokument"_s, u"2"_s},
        {u"Haus"_s, u"Technik"_s, QString(), QString(), u"01.01.1980"_s, u"INTERN"_s, QString(),
         QString(), QString(), QString(), QString(), u"Personalausweis"_s, u"0"_s},
    };
    QFile out(args.at(1));
    if (!out.open(QIODevice::WriteOnly)) {
        QTextStream(stderr) << "cannot write " << args.at(1) << "\n";
        return 1;
    }
    int key = 0;
    for (const QStringList &g : guests) {
        // Built as the station saves a new guest, so the key and the stored line are those a
        // station would make for these entries.
        coding::RecordFields fields;
        for (int i = 0; i < 11; ++i)
            fields[i + 1] = g.at(i);
        fields[12] = g.at(11);
        fields[15] = u"01.02.2024;10001;"_s + g.at(12);
        guestregister::fillPlaceholders(fields);
        coding::EncodeRecordFields(fields);
        const guestregister::BuiltRecord built = guestregister::CreateData(
            fields, args.at(2), u"10001"_s, QDate(2024, 2, 1), [&key] { return key++ % 9 + 1; });
        if (!built.ok()) {
            QTextStream(stderr) << built.error << "\n";
            return 1;
        }
        out.write(built.storedLine + "\r\n");
    }
    return 0;
}
