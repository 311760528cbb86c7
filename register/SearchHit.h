#pragma once

#include "coding/RecordCoding.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

// Loading a single search hit into the check screen: everything that needs no window.
namespace guestregister {

inline constexpr QStringView FoundMessage =
    u"Datensatz gefunden. Bitte vergleichen Sie die Daten mit dem Personalausweis und starten "
    u"dann die Prüfung ?";
inline constexpr QStringView PreferencePrefix = u"Der Gast hat als Wunsch / Vorliebe angegeben : ";
inline constexpr QStringView DocumentControlMessage = u"Dokumentkontrolle erforderlich !";
inline constexpr QStringView DrivingLicence = u"Führerschein";

// What the station has set and shows when a hit is loaded.
struct HitSettings {
    QString tarveloID;               // the station's sign-in identifier: key of the IDCode
    bool documentControl = false;    // `DC`: check the guest's document
    bool gastControlVisible = false; // the edit window is open already: no document control
    bool showLastVisit = false;      // `lB`: show the last visit
    QStringList loglist;             // the admission log lines Read_log gave
    bool guestPhotos = false;        // `Gpic`: show the guest's photo
    QString photoFolder;             // current folder of `GpicP` (a c:\ path or a host path)
    std::array<bool, 6> autoCheck{}; // `Sa`: check at once after a hit: counter, entrances 1 to 5
    QString inputStation = QStringLiteral("I"); // `Inputhelper`: the input station that asked
};

struct SearchHit {
    QString guestLine;                 // the hit as the table holds it
    coding::RecordFields storedFields; // its parts as stored: token-coded, "xy" when empty
    coding::RecordFields fields;       // datarecord(0..15): decoded, "xy" shown empty
    int missingFields = 0;             // parts a short line lacked; those fields are empty

    QString IDCode;      // the key label: the scrambled IdCode as decimal codes joined by "-"
    QString IDCodeError; // why no IDCode could be built (the label then stays empty)

    // The key under which the fingerprint templates are enrolled (field 0 as the check screen
    // shows it), and field 0 as the table stores it.
    QString fingerprintUserId;
    QString storedIdCode;

    bool documentControl = false; // open GastControl with the fields, 0 to 11 closed

    QString meldung; // the found message, or the guest's preference

    std::optional<QString> lastVisit; // LastVisitLine for Label24 (in red); only with lB

    bool showMakepic = false; // Gpic: the photo button
    QString photoFile;        // host path of the guest's photo when it exists (Gpic only)
    QString photoError;       // the key or folder could not name a photo file

    bool autoCheck = false; // run CheckIt_Click at once; else arm the idle clear
};

// Splits a guest line at "---" into its sixteen parts; parts a short line lacks stay empty and
// are counted in `missing`.
coding::RecordFields splitGuestLine(QStringView guestLine, int *missing = nullptr);

// The key label: field 0 as the save scrambled it. The guest line holds the four German letters
// as letters; a key is built from token-coded fields and never holds them, so they go back to
// their tokens first. Empty with `error` set when the key cannot be scrambled.
QString scrambledIdCode(QStringView storedIdCode, QStringView tarveloID, QString *error);

// DC ticked, the edit window not open, and no proper identity document (field 12 empty or the
// driving licence).
bool needsDocumentControl(const coding::RecordFields &fields, bool DC, bool gastControlVisible);

// Only the station that asked counts: "I" with Sa(0), "G1".."G5" with Sa(1)..Sa(5).
bool automaticCheck(QStringView Inputhelper, const std::array<bool, 6> &Sa);

// The photo of a guest: <photo folder>\<key>.jpg as a host path. A key that is no plain file
// name (a separator, "..", a drive) is refused, so no key reaches a file outside the folder.
// Returns the path whether or not the file exists; empty with `error` set when refused.
QString photoFilePath(const QString &photoFolder, const QString &key, QString *error);

// Everything the check screen shows for one hit, in the order the load needs it.
SearchHit loadSearchHit(const QString &guestLine, const HitSettings &settings);

} // namespace guestregister
