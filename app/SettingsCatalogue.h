#pragma once

#include <QString>
#include <QStringList>
#include <span>

// The station's settings vocabulary: every key of the branch settings file <FL>.ini and of
// cl.ini that configures the station, with its file, section, default, how it is read and the
// control of the settings page that holds it. The load and the save both walk this one table.

enum class SettingFile { Branch, ClIni };

enum class SettingKind {
    Flag,       // "1" ticks the box; anything else leaves it unticked
    LeadingOne, // ticked when the leading number is 1 (OASIS)
    Index,      // the leading number, rounded, is the list index
    Text,       // the text as it stands
    Folder,     // a folder path; "%20" stands for a blank
    Credential, // the stored code list of a scrambled credential
    Entrance,   // an entrance line G0..G5
    Number,     // the leading number is the box value (GS0..GS3)
    SaveEnable, // "1" enables the save button (fset)
};

enum class SettingDefault { Literal, CustomerName, DataFolder, PicsFolder };

struct SettingEntry {
    QStringView key;
    SettingFile file;
    QStringView section;
    QStringView defaultValue; // when defaultSource is Literal
    SettingKind kind;
    QStringView control; // object name of the control on the settings page
    bool savedByStation; // the settings page writes it into [settings]
    SettingDefault defaultSource = SettingDefault::Literal;
};

std::span<const SettingEntry> settingsCatalogue();
const SettingEntry *findSetting(QStringView key, SettingFile file = SettingFile::Branch);

// The items of the fixed choice lists, in the order stored indexes rely on.
namespace choices {
QStringList startDelay();    // Combo1
QStringList alertSounds();   // KSound
QStringList blockTimes();    // DE
QStringList displayPorts();  // LCD(0..4)
QStringList fingerQuality(); // FPQ
QStringList minimumAges();   // abj
} // namespace choices

// Start delay in seconds for a Combo1 index (0 for anything unknown).
int startDelaySeconds(int index);

// The leading-number rule applied to a setting and rounded to a whole number.
int settingNumber(const QString &text);
// True when the leading number of the text is exactly 1.
bool leadingNumberIsOne(const QString &text);

// One entrance line: six fields joined by "-"; a shorter line leaves the missing ones absent.
struct EntranceLine {
    QStringList fields; // as split, at most six kept
    bool has(int field) const { return field < fields.size(); }
    int inputMonitored() const { return settingNumber(fields.value(0)); }
    QString relayOctet() const { return fields.value(1); }
    QString scannerSerial() const; // field 2 with every "%20" removed
    int autoExclusionSearch() const { return settingNumber(fields.value(3)); }
    int relayAfterAdmission() const { return settingNumber(fields.value(4)); }
    QString camera() const; // the camera number written as a plain number
};
EntranceLine parseEntranceLine(const QString &line);
QString formatEntranceLine(int input, const QString &octet, const QString &scanner, int autoSearch,
                           int relay, const QString &camera);
