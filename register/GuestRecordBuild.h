#pragma once

#include "coding/RecordCoding.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <functional>

// Building a guest record for the central server: the key IdCode, the record flags, the stored
// line and the requests addclientF.cgi, timestampF.cgi and delclientF.cgi. No window.
namespace guestregister {

// Message-line texts (meldung) of the save, the change and the delete.
inline constexpr QStringView MissingInputMessage = u"Es fehlen Eingaben. Bitte überprüfen !";
inline constexpr QStringView SavedMessage = u"Datensatz am Server angelegt.";
inline constexpr QStringView DuplicateMessage = u"Daten bereits vorhanden.";
inline constexpr QStringView SaveFailedMessage =
    u"Fehler beim speichern. Bitte überprüfen Sie die Internetverbindung.";
inline constexpr QStringView DeletedMessage = u"Datensatz erfolgreich von Server gelöscht.";
inline constexpr QStringView DeleteFailedMessage = u"Fehler beim löschen !";
inline constexpr QStringView ChangedMessage = u"Datensatz geändert.";
// A change of a guest whom another station or the head office changed or removed meanwhile.
inline constexpr QStringView ChangedElsewhereMessage =
    u"Der Datensatz wurde inzwischen am Server geändert. Bitte den Gast neu suchen.";
// A change of a stored record whose flags cannot be read (%1 why, as recordFlagsProblem says):
// nothing is sent, since the owner branch names what the server deletes and stores.
inline const QString DamagedRecordChangeMessage =
    QStringLiteral("Ändern nicht möglich – %1. Nichts gesendet; bitte die Zentrale verständigen.");
inline constexpr QStringView OfflineSaveMessage = u"Im OFFLINE-Modus speichern nicht möglich.";
// A change whose save failed after the delete, and the old record could not be put back either.
inline constexpr QStringView RecordLostMessage =
    u"Fehler beim speichern. Der bisherige Datensatz konnte nicht wiederhergestellt werden !";
// A record holding a character the code page cannot store (the server would get another text).
inline constexpr QStringView UnstorableMessage =
    u"Fehler beim speichern. Die Eingaben enthalten Zeichen, die nicht gespeichert werden können.";
// What suchfeld shows when nothing is typed; the save writes it.
inline constexpr QStringView SearchPrompt = u"Bitte Suchtext eingeben.";

// True when the fields that every save needs (Surname, FirstNames, BirthDate, BirthPlace) hold
// at least 2 characters each.
bool hasRequiredFields(const coding::RecordFields &fields);

// The placeholders before the coding: Town, Street and PostCode shorter than 2 characters become
// "xy"; a HouseNumber shorter than 2 characters gets "xy" appended ("5" travels as "5xy").
void fillPlaceholders(coding::RecordFields &fields);

// The key of a guest from the token-coded fields: the first characters of FirstNames and
// Surname, then first and last character of Surname, FirstNames and BirthName, the whole
// BirthDate, first and last character of BirthPlace, PostCode, Town and Street, with every "."
// removed. An empty BirthName counts as the Surname; an empty field contributes nothing.
QString BuildIdCode(const coding::RecordFields &coded);

// The flags of a new record: "<date dd.MM.yyyy>;<flic>;0".
QString newRecordFlags(const QDate &today, const QString &flic);

// Element 1 of the flags split at ";": the branch that owns the record (empty when absent).
QString ownerBranch(QStringView recordFlags);

struct BuiltRecord {
    coding::RecordFields fields; // token-coded, the IdCode in field 0, the flags in field 15
    QString idCode;              // the key in the clear (IDHelper)
    QByteArray idCodeList;       // `IDCode`: the scrambled key as its code list, the server's key
    QString guestLine;           // spielerdatahelper: the fields each followed by "---"
    QByteArray storedLine;       // sresponse: the StoredRecordLine
    QString error;               // why the record cannot be stored
    QString meldung;             // what the staff see instead of the general message, if any
    int separatorField = -1;     // a field that would merge with the line's separators
    bool ok() const { return error.isEmpty(); }
};

// Completes token-coded fields (IdCode, and the flags when field 15 is empty or "xy") and
// builds the record's lines. `drawKey` gives the random key digit of the fields but 0.
BuiltRecord CreateData(coding::RecordFields coded, const QString &tarveloID, const QString &flic,
                       const QDate &today, const std::function<int()> &drawKey = {});

// The stored line of a record that already has its key and flags (putting a record back).
BuiltRecord rebuildStoredRecord(const coding::RecordFields &coded, const QString &tarveloID,
                                const std::function<int()> &drawKey = {});

// The server's key of a guest: the scrambled IdCode as a code list. Empty when the IdCode is
// empty (or the marker "xy") or holds a character the code page cannot store.
QByteArray scrambledIdCode(const QString &storedIdCode, const QString &tarveloID);

// A guest line as the table holds it: the first field, and the sixteen fields in their stored
// form (the German letters back to their tokens, missing fields "xy").
QString firstField(QStringView guestLine);
coding::RecordFields storedFieldsOfGuestLine(const QString &guestLine);

// The guest line of token-coded fields as the tables hold it (German letters restored).
QString tableLineOf(const coding::RecordFields &coded);

struct RequestUrl {
    QByteArray url;
    QString error; // a value would change the request's meaning
    bool ok() const { return error.isEmpty(); }
};

// ServerDataAddress + "addclientF.cgi?" + tarveloID + ";" + owner branch + ";" + stored line.
RequestUrl saveRequest(const QString &tarveloID, const QString &ownerBranch,
                       const QByteArray &storedLine);
// ServerDataAddress + "timestampF.cgi?" + tarveloID + "---" + flic + "---" + "dd.MM.yyyy HH:mm:ss".
RequestUrl changeMarkRequest(const QString &tarveloID, const QString &flic, const QDateTime &now);
// ServerDataAddress + "delclientF.cgi?" + tarveloID + "---" + owner branch + "---" + key.
RequestUrl deleteRequest(const QString &tarveloID, const QString &ownerBranch,
                         const QByteArray &idCodeList);

} // namespace guestregister
