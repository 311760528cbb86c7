/*
 * Holds the fixed table of station settings and the small value rules that loading and saving
 * apply to them. Each entry ties a key in one file and section to its default, its SettingKind and
 * the object name of its settings-page control, and findSetting looks one up by key and file.
 * Alongside it sit the item lists of the fixed choice boxes, whose positions are the stored
 * indexes, the leading-number rounding for numeric text, and the split and join of six-field
 * entrance lines.
 */
#include "app/SettingsCatalogue.h"

#include "coding/LeadingNumber.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
using K = SettingKind;
using F = SettingFile;
constexpr QStringView S = u"settings";
constexpr QStringView C = u"clients";

// Order matters only to findSetting, which returns the first entry matching both key and file;
// GpicP appears twice but once per file, so each lookup finds its own.
constexpr SettingEntry Catalogue[] = {
    {u"wait", F::Branch, S, u"0", K::Index, u"Combo1", true},
    {u"NP", F::ClIni, u"start", u"", K::Text, u"NP", true, SettingDefault::CustomerName},
    {u"FPpath", F::Branch, S, u"", K::Folder, u"Dir1", true, SettingDefault::DataFolder},
    {u"Gpic", F::Branch, S, u"0", K::Flag, u"Gpic", true},
    {u"GpicP", F::Branch, S, u"", K::Folder, u"GpicP", true, SettingDefault::PicsFolder},
    {u"kGA", F::Branch, S, u"0", K::Flag, u"kGA", true},
    {u"KS", F::Branch, S, u"0", K::Index, u"KSound", true},
    {u"DE", F::Branch, S, u"4", K::Index, u"DE", true},
    {u"OASIS", F::Branch, C, u"0", K::LeadingOne, u"OASISaktiv", false},
    {u"OASISUser", F::Branch, C, u"", K::Credential, u"OASISUser", false},
    {u"OASISpwd", F::Branch, C, u"", K::Credential, u"OASISpwd", false},
    {u"OASISUserNr", F::Branch, C, u"001", K::Text, u"OASISUserNr", false},
    {u"OASISSite", F::Branch, C, u"", K::Text, u"OASISSite", false},
    {u"win", F::Branch, C, u"0", K::Flag, u"Check2", false},
    {u"automin", F::Branch, C, u"0", K::Flag, u"Check3", false},
    {u"nomin", F::Branch, C, u"0", K::Flag, u"nomin", false},
    {u"winb", F::Branch, C, u"0", K::Flag, u"winblock", false},
    {u"noclose", F::Branch, C, u"0", K::Flag, u"noclose", false},
    {u"K2", F::Branch, C, u"0", K::Flag, u"K2", false},
    {u"L5", F::Branch, C, u"1", K::Flag, u"lfive", false},
    {u"lB", F::Branch, C, u"1", K::Flag, u"lB", false},
    {u"pass", F::Branch, C, u"", K::Credential, u"pwdn1", false},
    {u"CGIP", F::Branch, S, u"", K::Text, u"CGIP", true},
    {u"CGP1", F::Branch, S, u"80", K::Text, u"CGP1", true},
    {u"CGP2", F::Branch, S, u"4550", K::Text, u"CGP2", true},
    {u"CGP3", F::Branch, S, u"5550", K::Text, u"CGP3", true},
    {u"CGCam", F::Branch, S, u"1", K::Text, u"CGCam", true},
    {u"CGUser", F::Branch, S, u"", K::Text, u"CGUser", true},
    {u"CGpwd", F::Branch, S, u"", K::Text, u"CGpwd", true},
    {u"CG", F::Branch, S, u"0", K::Flag, u"CGaktiv", true},
    {u"DC", F::Branch, S, u"0", K::Flag, u"DC", true},
    {u"RIP", F::Branch, S, u"2", K::Text, u"RIP", true},
    {u"RIP0", F::Branch, S, u"192", K::Text, u"RIP0", true},
    {u"RIP1", F::Branch, S, u"168", K::Text, u"RIP1", true},
    {u"RP", F::Branch, S, u"85", K::Text, u"RP", true},
    {u"R1S", F::Branch, S, u"3", K::Text, u"R1sec", true},
    {u"NDFP", F::Branch, S, u"0", K::Flag, u"NDFP", true},
    {u"NDAD", F::Branch, S, u"0", K::Flag, u"NDAD", true},
    {u"NDV", F::Branch, S, u"0", K::Flag, u"NDV", true},
    {u"abj", F::Branch, S, u"0", K::Index, u"abj", true},
    {u"FPaktiv", F::Branch, S, u"0", K::Flag, u"FPaktiv", false},
    {u"FPC", F::Branch, S, u"0", K::Flag, u"FPC", true},
    {u"FPQ", F::Branch, S, u"0", K::Index, u"FPQ", true},
    {u"FPD", F::Branch, S, u"0", K::Flag, u"FPD", true},
    {u"fset", F::Branch, C, u"0", K::SaveEnable, u"overwsave", false},
    {u"G0", F::Branch, S, u"--------", K::Entrance, u"G0", true},
    {u"G1", F::Branch, S, u"--------", K::Entrance, u"G1", true},
    {u"G2", F::Branch, S, u"--------", K::Entrance, u"G2", true},
    {u"G3", F::Branch, S, u"--------", K::Entrance, u"G3", true},
    {u"G4", F::Branch, S, u"--------", K::Entrance, u"G4", true},
    {u"G5", F::Branch, S, u"--------", K::Entrance, u"G5", true},
    {u"GS0", F::Branch, S, u"0", K::Number, u"GIS0", true},
    {u"GS1", F::Branch, S, u"0", K::Number, u"GIS1", true},
    {u"GS2", F::Branch, S, u"0", K::Number, u"GIS2", true},
    {u"GS3", F::Branch, S, u"0", K::Number, u"GIS3", true},
    // While the touch front end shows, its own photo folder in cl.ini replaces the branch's.
    {u"GpicP", F::ClIni, u"settings", u"", K::Folder, u"GpicP", false, SettingDefault::PicsFolder},
};
} // namespace

std::span<const SettingEntry> settingsCatalogue()
{
    return Catalogue;
}

const SettingEntry *findSetting(QStringView key, SettingFile file)
{
    for (const SettingEntry &entry : Catalogue)
        if (entry.key == key && entry.file == file)
            return &entry;
    return nullptr;
}

namespace choices {
QStringList startDelay()
{
    return {u"0"_s, u"5"_s, u"10"_s, u"15"_s, u"20"_s, u"30"_s};
}
QStringList alertSounds()
{
    return {u"Standard"_s, u"Morse"_s,   u"Sirene"_s,      u"Telefon"_s,
            u"Wecker"_s,   u"Glocken"_s, u"Torvia Alarm"_s};
}
QStringList blockTimes()
{
    return {u"15Sek Sperre"_s, u"30Sek Sperre"_s, u"1 Min Sperre"_s, u"2 Min Sperre"_s,
            u"3 Min Sperre"_s};
}
QStringList displayPorts()
{
    // Index 0 means no display and index n stands for Com n, so the list has ten items;
    // stationSettings treats any index above 0 as a display in use.
    QStringList items{u"No LCD"_s};
    for (int port = 1; port <= 9; ++port)
        items.append(u"Com"_s + QString::number(port));
    return items;
}
QStringList fingerQuality()
{
    // Index 0 is "nicht aktiv", then 35 to 70 in steps of 5: index 1 is 35 and index 8 is 70.
    QStringList items{u"nicht aktiv"_s};
    for (int quality = 35; quality <= 70; quality += 5)
        items.append(QString::number(quality));
    return items;
}
QStringList minimumAges()
{
    return {u"18"_s, u"19"_s, u"20"_s, u"21"_s, u"22"_s, u"23"_s};
}
} // namespace choices

int startDelaySeconds(int index)
{
    // Mirrors choices::startDelay item by item: index 4 gives 20 seconds, while -1 or 6 gives 0.
    static constexpr int seconds[] = {0, 5, 10, 15, 20, 30};
    return index >= 0 && index < 6 ? seconds[index] : 0;
}

int settingNumber(const QString &text)
{
    const double value = coding::leadingNumber(text);
    // NaN, infinities and magnitudes above one billion yield 0, which also keeps the rounded value
    // well inside the range of int before the cast.
    if (!std::isfinite(value) || std::abs(value) > 1e9)
        return 0;
    return static_cast<int>(coding::roundHalfEven(value));
}

bool leadingNumberIsOne(const QString &text)
{
    // Compares the double exactly with 1.0, so a value that is only near one does not count.
    return coding::leadingNumber(text) == 1.0;
}

QString EntranceLine::scannerSerial() const
{
    // value(2) yields an empty string when the line has fewer than three fields; the copy leaves
    // fields untouched while every "%20" is removed.
    return QString(fields.value(2)).remove(u"%20"_s);
}

QString EntranceLine::camera() const
{
    // Passes field 5 through settingNumber, so the result is always a whole number written in
    // digits, with the same limits and rounding.
    return QString::number(settingNumber(fields.value(5)));
}

EntranceLine parseEntranceLine(const QString &line)
{
    EntranceLine parsed;
    // No field may hold '-', since every one splits; the catalogue default of eight dashes splits
    // into nine empty fields, of which the first six are kept.
    parsed.fields = line.split(u'-');
    if (parsed.fields.size() > 6)
        parsed.fields = parsed.fields.mid(0, 6);
    return parsed;
}

QString formatEntranceLine(int input, const QString &octet, const QString &scanner, int autoSearch,
                           int relay, const QString &camera)
{
    // The argument order fixes the field positions the EntranceLine accessors read: input 0, relay
    // octet 1, scanner 2, auto search 3, relay 4, camera 5.
    return QStringList{QString::number(input), octet, scanner, QString::number(autoSearch),
                       QString::number(relay), camera}
        .join(u'-');
}
