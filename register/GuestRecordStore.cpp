/*
 * Saves new guest records and replaces stored ones on the central server, and keeps the station's
 * two guest tables in GuestRegister in step with what the server accepted. SaveDatensatz and
 * changedata follow the same path: input and offline checks, placeholders and coding, CreateData
 * for the line and key, a catch-up with the server through followServer, a duplicate search with
 * DataCheck, and only then the requests from sendSave and sendDelete. After a confirmed store,
 * afterStored adds the line to table 0, sends the change mark and forces a reload check. Change
 * marks the server does not confirm wait in the optional ChangeMarkOutbox. changedata deletes
 * before it saves, so a refused save makes it rebuild and resend the old record.
 */
#include "register/GuestRecordStore.h"

#include "platform/Clock.h"
#include "coding/FieldSeparators.h"
#include "coding/RecordCoding.h"
#include "coding/RecordFlags.h"
#include "platform/Cp1252.h"
#include "platform/HttpClient.h"
#include "platform/IniFile.h"
#include "platform/ServerConfig.h"
#include "platform/WinPath.h"
#include "register/ChangeMarkOutbox.h"
#include "register/GuestRegister.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace guestregister {

namespace {

using coding::RecordFields;

// Only this many leading bytes of a reply body go into an error text, so a long body cannot swamp
// the message.
constexpr int ReplyShownChars = 80;

// The fields as the check screen shows them after a build: letters back, "xy" empty, the
// marker of a short house number gone.
RecordFields shownFields(RecordFields coded)
{
    coding::DecodeRecordFields(coded);
    // QString::remove drops every occurrence of the marker in the house number, not only a
    // trailing one.
    coded[coding::RecordField::HouseNumber].remove(coding::EmptyFieldMarker.toString());
    return coded;
}

// Three cases, checked in this order: no reply at all (the transport error, or a fixed phrase when
// that is empty), a reply whose status is not good (the status plus the shortened body), and a
// good reply whose body was not the expected acknowledgement. Callers use it only after such a
// failure, so the last case means the body did not match.
QString replyProblem(const platform::HttpResult &reply)
{
    if (!reply.ok)
        return reply.error.isEmpty() ? u"keine Antwort vom Server"_s : reply.error;
    // simplified() folds line breaks and runs of spaces into single spaces, so the body stays on
    // one message line.
    QString body = platform::fromCp1252(reply.body.left(ReplyShownChars)).simplified();
    if (!reply.good())
        return u"Server antwortet mit Status %1: %2"_s.arg(reply.status).arg(body);
    return body.isEmpty() ? u"leere Antwort vom Server"_s : u"Server antwortet: %1"_s.arg(body);
}

// Compares the whole first field, not a substring, and skips empty lines. It lets RemoveGuestLines
// leave untouched a table with no match, and lets changedata remember which table held the old
// line.
bool tableHolds(const QStringList &table, const QString &key)
{
    for (const QString &line : table) {
        if (!line.isEmpty() && firstField(line) == key)
            return true;
    }
    return false;
}

} // namespace

GuestRecordStore::GuestRecordStore(GuestRegister &guestRegister, QString flic)
    : m_register(guestRegister), m_flic(std::move(flic))
{
}

DuplicateResult GuestRecordStore::DataCheck(const QString &idCode, const QString &ownIdCode)
{
    DuplicateResult result;
    // The tables hold the German letters, the key their tokens.
    const QString needle = coding::restoreGermanLetters(idCode);
    // QString::contains with an empty needle is true for every line, so an empty key would report
    // any first line as a duplicate.
    if (needle.isEmpty()) {
        result.errors.append(u"leerer Schlüssel"_s);
        return result;
    }
    // Matches the key anywhere in a line, not only in its first field. The first hit records table
    // and line and ends the search. Lines keyed by ownIdCode are skipped, so a guest being changed
    // does not find itself.
    const auto search = [&](int table) {
        for (const QString &line : m_register.spielerdata(table)) {
            if (!ownIdCode.isEmpty() && firstField(line) == ownIdCode)
                continue;
            if (line.contains(needle)) {
                result.found = true;
                result.table = table;
                result.line = line;
                return true;
            }
        }
        return false;
    };
    // The own group's files the table lacks were not looked at, whatever it holds.
    result.unavailable = m_register.table0Unavailable();
    result.stale = m_register.table0Stale();
    // A hit in table 0 returns with `file` left empty; only hits in the group files name their
    // file.
    if (search(0))
        return result;
    for (const QString &entry : std::as_const(m_register.station().flics)) {
        const QString name = dataFileName(entry);
        if (name.isEmpty()) {
            result.errors.append(u"Eintrag ohne Dateinamen in der Dateiliste: %1"_s.arg(entry));
            continue;
        }
        // The load's errors, unavailable files and stale copies are collected before the search.
        // So a hit in this file still reports what could not be looked at up to here. Files
        // already listed from table 0 are not added twice.
        const LoadResult load = m_register.LoadGuestTable1(name);
        result.errors.append(load.errors);
        if (!load.missing.isEmpty())
            result.errors.append(u"Gästedaten %1 nicht geprüft"_s.arg(name));
        for (const QString &file : load.unavailable) {
            if (!result.unavailable.contains(file))
                result.unavailable.append(file);
        }
        result.stale = joinedStale(result.stale, load.stale);
        if (search(1)) {
            result.file = name;
            return result;
        }
    }
    return result;
}

// The stored form is tried first, then the decoded form, so callers may pass the key either way.
// Table 0 is searched before table 1. An empty key returns nothing rather than matching a line
// with an empty first field.
std::optional<QString> GuestRecordStore::findGuestLine(const QString &idCode) const
{
    if (idCode.isEmpty())
        return std::nullopt;
    for (int table : {0, 1}) {
        for (const QString &line : m_register.spielerdata(table)) {
            const QString key = firstField(line);
            if (!line.isEmpty() && (key == idCode || coding::decodeFieldText(key) == idCode))
                return line;
        }
    }
    return std::nullopt;
}

QStringList GuestRecordStore::storedRecordFlags(const QString &idCode) const
{
    // The tables hold the German letters, so the token-form key is converted before the exact
    // first-field comparison.
    const QString key = coding::restoreGermanLetters(idCode);
    QStringList flags;
    // Each matching line adds one entry, so a guest stored twice yields two flag strings; no match
    // yields an empty list.
    for (int table : {0, 1}) {
        for (const QString &line : m_register.spielerdata(table)) {
            if (!line.isEmpty() && firstField(line) == key)
                flags.append(coding::decodeFieldText(
                    storedFieldsOfGuestLine(line)[coding::RecordField::RecordFlags]));
        }
    }
    return flags;
}

// Each table that holds the key is copied, cleared and refilled with its other lines in their old
// order. Clearing and each append raise that table's generation. The count covers both tables.
int GuestRecordStore::RemoveGuestLines(const QString &idCode)
{
    int removed = 0;
    for (int table : {0, 1}) {
        if (!tableHolds(m_register.spielerdata(table), idCode))
            continue;
        // A copy is needed: spielerdata returns a reference to the lines that clearTable empties.
        const QStringList lines = m_register.spielerdata(table);
        m_register.clearTable(table);
        for (const QString &line : lines) {
            if (!line.isEmpty() && firstField(line) == idCode)
                ++removed;
            else
                m_register.appendGuestLine(table, line);
        }
    }
    return removed;
}

GuestRecordStore::Sent GuestRecordStore::sendSave(const BuiltRecord &built, const QString &owner)
{
    Sent sent;
    const RequestUrl request = saveRequest(m_register.station().tarveloID, owner, built.storedLine);
    // When the request cannot be built, nothing is sent and the builder's error is reported.
    if (!request.ok()) {
        sent.error = u"Speichern nicht gesendet: %1"_s.arg(request.error);
        return sent;
    }
    const platform::HttpResult reply = platform::httpGet(request.url);
    // Success needs a good status and a body of exactly "OK" after trimming; the delete reply
    // below is checked against lowercase "ok".
    sent.ok = reply.good() && reply.body.trimmed() == "OK";
    if (!sent.ok)
        sent.error = u"Speichern: %1"_s.arg(replyProblem(reply));
    return sent;
}

GuestRecordStore::Sent GuestRecordStore::sendDelete(const QString &storedIdCode,
                                                    const QString &owner)
{
    Sent sent;
    // The server keys records by the scrambled IdCode, built with the station's tarveloID, just as
    // changedata builds idCodeList.
    const QByteArray key = scrambledIdCode(storedIdCode, m_register.station().tarveloID);
    const RequestUrl request = deleteRequest(m_register.station().tarveloID, owner, key);
    if (!request.ok()) {
        sent.error = u"Löschen nicht gesendet: %1"_s.arg(request.error);
        return sent;
    }
    const platform::HttpResult reply = platform::httpGet(request.url);
    sent.ok = reply.good() && reply.body.trimmed() == "ok";
    if (!sent.ok)
        sent.error = u"Löschen: %1"_s.arg(replyProblem(reply));
    return sent;
}

void GuestRecordStore::afterStored(const BuiltRecord &built, const QDateTime &now,
                                   QStringList *errors)
{
    // The new line always goes into table 0, whichever table held the guest before a change.
    m_register.appendGuestLine(0, tableLineOf(built.fields));

    sendChangeMark(now, errors);

    // The check below fetches every own file; so does the next start, should it not get through.
    if (!m_register.forceReload())
        errors->append(u"cl.ini [temp] timestamp kann nicht geschrieben werden"_s);
    const CheckResult check = m_register.CheckServerForNewData();
    errors->append(check.errors);
}

void GuestRecordStore::sendChangeMark(const QDateTime &now, QStringList *errors)
{
    // The change mark moves the group's time stamps: the other stations load the new record.
    const RequestUrl mark = changeMarkRequest(m_register.station().tarveloID, m_flic, now);
    if (!mark.ok()) {
        errors->append(u"Änderungsmarke nicht gesendet: %1"_s.arg(mark.error));
        return;
    }
    // Sends directly only when there is no outbox or nothing waits in it. With marks waiting, the
    // new one joins the queue behind them. Without an outbox, an unconfirmed mark is only
    // reported.
    if (!m_marks || m_marks->waiting() == 0) {
        const platform::HttpResult reply = platform::httpGet(mark.url);
        if (changeMarkAccepted(reply))
            return;
        errors->append(u"Änderungsmarke: %1"_s.arg(changeMarkProblem(reply)));
        if (!m_marks)
            return;
    }
    const QByteArray base = platform::serverDataAddress();
    // The outbox holds the request relative to the server data address when the URL starts with
    // it, and the whole URL otherwise.
    const QByteArray target =
        mark.url.startsWith(base) ? mark.url.mid(base.size()) : QByteArray(mark.url);
    QString error;
    if (!m_marks->add(target, &error))
        errors->append(error);
}

void GuestRecordStore::followServer(QStringList *errors)
{
    errors->append(m_register.CheckServerForNewData().errors);
}

SaveResult GuestRecordStore::SaveDatensatz(const RecordFields &fields)
{
    SaveResult result;
    result.fields = fields;
    if (!hasRequiredFields(fields)) {
        result.status = SaveStatus::MissingInput;
        result.meldung = MissingInputMessage.toString();
        return result;
    }
    if (m_register.station().OfflineMode) {
        result.status = SaveStatus::Offline;
        result.meldung = OfflineSaveMessage.toString();
        return result;
    }

    // One reading of the clock dates the record and stamps its change mark.
    const QDateTime now = platform::clock().now();
    // The typed fields stay in result.fields until the build; a copy is filled and coded.
    RecordFields coded = fields;
    fillPlaceholders(coded);
    coding::EncodeRecordFields(coded);
    const BuiltRecord built =
        CreateData(coded, m_register.station().tarveloID, m_flic, now.date(), m_drawKey);
    // The fields shown are those of the build, even when the build then fails.
    result.fields = shownFields(built.fields);
    if (!built.ok()) {
        result.status = SaveStatus::Unstorable;
        // The message is chosen in this order: a separator inside a field, then the builder's own
        // message, then the general one.
        result.meldung = built.separatorField >= 0  ? coding::SeparatorInFieldMessage.toString()
                         : !built.meldung.isEmpty() ? built.meldung
                                                    : UnstorableMessage.toString();
        result.errors.append(built.error);
        return result;
    }
    result.built = true;
    result.idCode = built.idCode;
    result.idCodeList = built.idCodeList;

    // Another station may have stored the guest since this one loaded its data.
    followServer(&result.errors);
    // Runs after followServer, so table 0 already holds records stored by other stations.
    result.duplicate = DataCheck(built.idCode);
    result.errors.append(result.duplicate.errors);
    if (result.duplicate.found) {
        result.status = SaveStatus::Duplicate;
        result.meldung = DuplicateMessage.toString();
        return result;
    }

    // The owner branch comes from the flags of the built record.
    const Sent sent = sendSave(built, ownerBranch(built.fields[coding::RecordField::RecordFlags]));
    if (!sent.ok) {
        result.status = SaveStatus::Failed;
        result.meldung = SaveFailedMessage.toString();
        result.errors.append(sent.error);
        return result;
    }
    result.status = SaveStatus::Saved;
    result.meldung = SavedMessage.toString();
    result.lockFields = true;
    result.showEnroll = true;
    // Errors from the local update and the change mark are logged, but the status stays Saved: the
    // server already holds the record.
    afterStored(built, now, &result.errors);
    return result;
}

ChangeResult GuestRecordStore::changedata(const RecordFields &fields, const QString &oldGuestLine)
{
    ChangeResult result;
    result.fields = fields;
    const QString &tarveloID = m_register.station().tarveloID;
    QString oldLine = oldGuestLine;
    // Parsed from the line as opened; it is replaced by the server's current line once
    // followServer has run.
    RecordFields oldStored = storedFieldsOfGuestLine(oldLine);
    // The line's first field, in the form the table holds, is the key for the lookup, the
    // duplicate skip and the local removal.
    const QString oldLineKey = firstField(oldGuestLine);
    const QString oldId = oldStored[coding::RecordField::IdCode];
    result.idCode = oldId;

    if (!hasRequiredFields(fields)) {
        result.status = ChangeStatus::MissingInput;
        result.meldung = MissingInputMessage.toString();
        return result;
    }
    if (m_register.station().OfflineMode) {
        result.status = ChangeStatus::Offline;
        result.meldung = OfflineSaveMessage.toString();
        return result;
    }
    // Flags that cannot be read would send an empty or garbage owner branch, and could lose the
    // ban the change must keep: the record as opened, then as the server holds it now.
    const auto damaged = [&result](const RecordFields &stored) {
        const QString problem = coding::recordFlagsProblem(
            coding::decodeFieldText(stored[coding::RecordField::RecordFlags]));
        if (problem.isEmpty())
            return false;
        result.status = ChangeStatus::DamagedRecord;
        result.meldung = DamagedRecordChangeMessage.arg(problem);
        result.errors.append(problem);
        return true;
    };
    // The key is built afresh from the guest as opened, never taken from a stale label.
    result.idCodeList = scrambledIdCode(oldId, tarveloID);
    if (result.idCodeList.isEmpty()) {
        result.status = ChangeStatus::NoKey;
        result.meldung = DeleteFailedMessage.toString();
        result.errors.append(u"Der Gast hat keinen Schlüssel: nichts gelöscht"_s);
        return result;
    }
    // The record as opened is checked before any request goes out.
    if (damaged(oldStored))
        return result;

    // The record as the server holds it now decides what the change keeps: a house ban set
    // since this station loaded the guest stays, and a guest changed or removed elsewhere
    // is neither deleted nor stored again from the old data.
    followServer(&result.errors);
    // When no line with the key remains after the catch-up, the guest was changed or removed
    // elsewhere, and nothing is deleted.
    const std::optional<QString> current = findGuestLine(oldLineKey);
    if (!current) {
        result.status = ChangeStatus::ChangedElsewhere;
        result.meldung = ChangedElsewhereMessage.toString();
        result.fields = {}; // no stored record to show: the guest is to be searched anew
        return result;
    }
    oldLine = *current;
    oldStored = storedFieldsOfGuestLine(oldLine);
    if (damaged(oldStored))
        return result;
    RecordFields coded = fields;
    // Fields 13, 14 and the flags are taken from the server's current record and decoded,
    // replacing the typed values. EncodeRecordFields then codes them again with the rest.
    for (int kept : {13, 14, int(coding::RecordField::RecordFlags)})
        coded[kept] = coding::decodeFieldText(oldStored[kept]);

    const QDateTime now = platform::clock().now();
    fillPlaceholders(coded);
    coding::EncodeRecordFields(coded);
    const BuiltRecord built = CreateData(coded, tarveloID, m_flic, now.date(), m_drawKey);
    if (!built.ok()) {
        result.status = ChangeStatus::Unstorable;
        result.meldung = built.separatorField >= 0  ? coding::SeparatorInFieldMessage.toString()
                         : !built.meldung.isEmpty() ? built.meldung
                                                    : UnstorableMessage.toString();
        result.errors.append(built.error);
        return result;
    }
    // Before anything is deleted: the changed data must not be another stored guest.
    const DuplicateResult duplicate = DataCheck(built.idCode, oldLineKey);
    result.errors.append(duplicate.errors);
    if (duplicate.found) {
        result.status = ChangeStatus::Duplicate;
        result.meldung = DuplicateMessage.toString();
        return result;
    }

    const QString oldOwner = ownerBranch(oldStored[coding::RecordField::RecordFlags]);
    // The delete names the owner from the current record's flags, not from the changed fields.
    const Sent deleted = sendDelete(oldId, oldOwner);
    if (!deleted.ok) {
        result.status = ChangeStatus::DeleteFailed;
        result.meldung = DeleteFailedMessage.toString();
        result.errors.append(deleted.error);
        return result;
    }
    // Read before the removal, so a restored line can go back into the table it came from.
    const bool wasInTable0 = tableHolds(m_register.spielerdata(0), oldLineKey);
    // Local lines go only after the server confirmed the delete.
    RemoveGuestLines(oldLineKey);

    const Sent saved = sendSave(built, ownerBranch(built.fields[coding::RecordField::RecordFlags]));
    if (saved.ok) {
        result.status = ChangeStatus::Changed;
        result.meldung = ChangedMessage.toString();
        result.fields = shownFields(built.fields);
        result.idCode = built.idCode;
        result.idCodeList = built.idCodeList;
        result.lockFields = true;
        result.showEnroll = true;
        afterStored(built, now, &result.errors);
        return result;
    }
    result.errors.append(saved.error);

    // The server holds neither record now: the old one goes back as it was.
    const BuiltRecord old = rebuildStoredRecord(oldStored, tarveloID, m_drawKey);
    const Sent restored = old.ok() ? sendSave(old, oldOwner) : Sent{false, old.error};
    if (!restored.ok) {
        result.status = ChangeStatus::SaveFailedLost;
        result.meldung = RecordLostMessage.toString();
        result.errors.append(u"Wiederherstellen: %1"_s.arg(restored.error));
        return result;
    }
    result.status = ChangeStatus::SaveFailedRestored;
    result.meldung = SaveFailedMessage.toString();
    // The old line is put back locally only after the server confirmed the restore. The change
    // mark lets other stations reload; no forced reload follows here.
    m_register.appendGuestLine(wasInTable0 ? 0 : 1, oldLine);
    sendChangeMark(now, &result.errors);
    return result;
}

} // namespace guestregister
