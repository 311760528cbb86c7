#pragma once

#include "coding/RecordCoding.h"
#include "register/GuestRecordBuild.h"
#include "register/StaleCopy.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace guestregister {

class ChangeMarkOutbox;
class GuestRegister;

struct DuplicateResult {
    bool found = false;
    int table = -1;     // 0 the station's table, 1 a file of the other groups
    QString file;       // the flics file that held the key
    QString line;       // the guest line that holds it
    QStringList errors; // files that could not be loaded (their guests were not looked at)
    // The files whose guests were not looked at.
    QStringList unavailable;
    // The files looked at in copies the server holds newer data for.
    StaleCopies stale;
};

enum class SaveStatus {
    Saved,        // "Datensatz am Server angelegt."
    MissingInput, // a required field is short; nothing was coded or sent
    Offline,      // the station runs offline; nothing was sent
    Duplicate,    // "Daten bereits vorhanden."; nothing was sent
    Unstorable,   // a character the code page cannot store; nothing was sent
    Failed,       // the server refused or did not answer
};

struct SaveResult {
    SaveStatus status = SaveStatus::Failed;
    QString meldung;             // the message line's new text
    coding::RecordFields fields; // what the record fields show now: decoded, field 0 the IdCode,
                                 // a short house number without its "xy"
    QString idCode;              // the key as stored (token form); empty before the build
    QByteArray idCodeList;       // `IDCode`: the server's key, the scrambled key as code list
    bool built = false;          // the record was built (the check button may be offered)
    bool lockFields = false;     // saved: fields 0 to 11 closed to typing until the reset
    bool showEnroll = false;     // saved: offer the fingerprint enrolment
    DuplicateResult duplicate;
    QStringList errors; // what went wrong in detail, for the log
    bool saved() const { return status == SaveStatus::Saved; }
};

enum class ChangeStatus {
    Changed,            // "Datensatz geändert."
    MissingInput,       // nothing deleted
    Offline,            // nothing deleted
    NoKey,              // the old guest has no key: nothing deleted ("Fehler beim löschen !")
    Unstorable,         // a character the code page cannot store: nothing deleted
    Duplicate,          // the changed data belong to another stored guest: nothing deleted
    DeleteFailed,       // "Fehler beim löschen !": the old record stays
    SaveFailedRestored, // the new record was refused; the old one is stored again
    SaveFailedLost,     // the new record was refused and the old one could not be put back
    ChangedElsewhere,   // the server no longer holds the guest as opened: nothing deleted,
                        // no fields to show
    DamagedRecord,      // the stored record's flags cannot be read: nothing sent
};

struct ChangeResult {
    ChangeStatus status = ChangeStatus::DeleteFailed;
    QString meldung;
    coding::RecordFields fields; // what the record fields show now (decoded)
    QString idCode;              // the key now stored for the guest (token form)
    QByteArray idCodeList;       // `IDCode`: its scrambled code list, the server's key
    bool lockFields = false;
    bool showEnroll = false;
    QStringList errors;
    bool changed() const { return status == ChangeStatus::Changed; }
};

// Saving, changing and deleting guest records on the central server, and keeping the station's
// guest tables in step. Returns what the check screen shows; touches no window.
class GuestRecordStore {
public:
    explicit GuestRecordStore(GuestRegister &guestRegister, QString flic = {});

    // The branch identifier (label flic): owner of new records, names the change mark.
    void setBranch(const QString &flic) { m_flic = flic; }
    const QString &branch() const { return m_flic; }
    // The random key digit of the scrambled fields (tests fix it).
    void setKeyDraw(std::function<int()> draw) { m_drawKey = std::move(draw); }
    // Where a change mark the server did not confirm waits to be sent again.
    void setChangeMarks(ChangeMarkOutbox *marks) { m_marks = marks; }

    // The save of a new guest from the fields as typed (clear text): required fields,
    // placeholders, coding, key, duplicate check, request, local update, forced reload.
    SaveResult SaveDatensatz(const coding::RecordFields &fields);

    // Replaces the stored record of a guest: `fields` are the changed fields (clear text; field
    // 15 the flags as opened), `oldGuestLine` the guest's line as the table holds it. The
    // duplicate check (which passes over the guest's own line) comes before the delete; a new
    // record that cannot be stored after the delete puts the old one back.
    ChangeResult changedata(const coding::RecordFields &fields, const QString &oldGuestLine);

    // Looks for `idCode` in table 0 and then in the flics files, table 1 holding one file at a
    // time (it ends with the file of the hit, or the last one). Lines whose first field equals
    // `ownIdCode` are passed over.
    DuplicateResult DataCheck(const QString &idCode, const QString &ownIdCode = {});

    // The line of a guest in table 0 or 1 by its key as the table holds it or as the check
    // screen shows it (decoded).
    std::optional<QString> findGuestLine(const QString &idCode) const;

    // The flags (field 15, decoded) of every stored record of the guest with the key `idCode`
    // (token form) in tables 0 and 1: a guest may be stored more than once.
    QStringList storedRecordFlags(const QString &idCode) const;

    // Removes every line whose first field equals `idCode` from tables 0 and 1.
    int RemoveGuestLines(const QString &idCode);

private:
    struct Sent {
        bool ok = false;
        QString error;
    };
    Sent sendSave(const BuiltRecord &built, const QString &owner);
    Sent sendDelete(const QString &storedIdCode, const QString &owner);
    // The local part of a stored record: table 0, the change mark, the forced reload.
    void afterStored(const BuiltRecord &built, const QDateTime &now, QStringList *errors);
    // Brings table 0 to the server's state when its files changed since the last load.
    void followServer(QStringList *errors);
    // Sends the change mark of a record stored at `now`; one the server does not confirm waits
    // in the outbox (as do all while older ones wait there, so they arrive in order).
    void sendChangeMark(const QDateTime &now, QStringList *errors);

    GuestRegister &m_register;
    QString m_flic;
    std::function<int()> m_drawKey;
    ChangeMarkOutbox *m_marks = nullptr;
};

} // namespace guestregister
