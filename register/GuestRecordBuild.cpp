/*
 * Builds guest records for the central server and the request addresses that store, mark and
 * delete them. CreateData clears the key, rejects any field that would merge with a separator,
 * fills BirthName from Surname, derives the IdCode with BuildIdCode and new flags where none are
 * stored, then hands over to rebuildStoredRecord, which joins the guest line and codes the stored
 * line. saveRequest, changeMarkRequest and deleteRequest check each value against the separator of
 * their own request, ";" or "---", and give an error instead of an address when a check fails.
 * storedFieldsOfGuestLine and tableLineOf convert between a table's guest line and the token-coded
 * stored fields.
 */
#include "register/GuestRecordBuild.h"

#include "coding/FieldSeparators.h"
#include "coding/RecordFlags.h"
#include "coding/Scrambling.h"
#include "coding/StoredRecord.h"
#include "platform/HttpClient.h"
#include "platform/ServerConfig.h"
#include "register/GuestRegister.h"

using namespace Qt::StringLiterals;

namespace guestregister {

namespace {

using coding::RecordFields;

// An empty field gives an empty string here and in lastChar, so it adds nothing to the key instead
// of failing.
QString firstChar(const QString &text)
{
    return text.isEmpty() ? QString() : QString(text.front());
}

QString lastChar(const QString &text)
{
    return text.isEmpty() ? QString() : QString(text.back());
}

bool isEmptyOrMarker(const QString &text)
{
    return text.isEmpty() || text == coding::EmptyFieldMarker;
}

// Gives the script's address up to the "?"; callers append the query values, each already encoded.
QByteArray requestBase(const char *script)
{
    return platform::serverDataAddress() + "/tarvelo/DATA/" + script + '?';
}

// A value may not hold the separator of its request, nor begin or end so that it merges with
// one: the server would read other fields than the station meant.
QString separatorProblem(const QString &what, const QString &value, QStringView separator)
{
    // With ";" only the separator itself is refused; with "---" a value "ab-" would also be
    // refused, because followed by the separator it reads "ab----", where the field's end can no
    // longer be told apart.
    if (value.contains(separator))
        return u"%1 enthält das Trennzeichen \"%2\": %3"_s.arg(what, separator.toString(), value);
    if (separator == u"---" && (value.startsWith(u'-') || value.endsWith(u'-')))
        return u"%1 beginnt oder endet mit \"-\": %2"_s.arg(what, value);
    return {};
}

// The owner branch names the records the server deletes and stores: never an empty or garbled one.
QString ownerProblem(const QString &owner, QStringView separator)
{
    if (!coding::isReadableBranch(owner))
        return u"keine lesbare Filiale als Eigentümer des Datensatzes"_s;
    return separatorProblem(u"Filiale"_s, owner, separator);
}

} // namespace

// Stops at the first of the four fields shorter than 2 characters; a size of 2 or more passes,
// whatever the characters are.
bool hasRequiredFields(const RecordFields &fields)
{
    for (int i : {coding::RecordField::Surname, coding::RecordField::FirstNames,
                  coding::RecordField::BirthDate, coding::RecordField::BirthPlace}) {
        if (fields[i].size() < 2)
            return false;
    }
    return true;
}

void fillPlaceholders(RecordFields &fields)
{
    for (int i :
         {coding::RecordField::Town, coding::RecordField::Street, coding::RecordField::PostCode}) {
        // Town, Street and PostCode are replaced whole, while a short HouseNumber keeps its digit
        // and gets the marker appended.
        if (fields[i].size() < 2)
            fields[i] = coding::EmptyFieldMarker.toString();
    }
    if (fields[coding::RecordField::HouseNumber].size() < 2)
        fields[coding::RecordField::HouseNumber] += coding::EmptyFieldMarker;
}

QString BuildIdCode(const RecordFields &coded)
{
    // CreateData fills BirthName before calling this, but a direct caller with an empty BirthName
    // still gets the Surname in its place.
    const QString &birthName = coded[coding::RecordField::BirthName].isEmpty()
                                   ? coded[coding::RecordField::Surname]
                                   : coded[coding::RecordField::BirthName];
    // For FirstNames "Anna", Surname "Berg", an empty BirthName and BirthDate "01.02.1990", the
    // key starts "AB", then "Bg", "Aa", "Bg" (BirthName taken from Surname), then the date.
    QString id = firstChar(coded[coding::RecordField::FirstNames]) +
                 firstChar(coded[coding::RecordField::Surname]);
    const auto firstAndLast = [&id](const QString &field) {
        id += firstChar(field);
        id += lastChar(field);
    };
    firstAndLast(coded[coding::RecordField::Surname]);
    firstAndLast(coded[coding::RecordField::FirstNames]);
    firstAndLast(birthName);
    id += coded[coding::RecordField::BirthDate];
    for (int i : {coding::RecordField::BirthPlace, coding::RecordField::PostCode,
                  coding::RecordField::Town, coding::RecordField::Street})
        firstAndLast(coded[i]);
    // The dots are removed only after the whole key is joined, so the example's date ends up as
    // "01021990" and dots from any other field go too.
    id.remove(u'.');
    return id;
}

QString newRecordFlags(const QDate &today, const QString &flic)
{
    return today.toString(u"dd.MM.yyyy"_s) + u';' + flic + u";0"_s;
}

QString ownerBranch(QStringView recordFlags)
{
    // "d;F1;0" gives "F1"; a text without ";", the empty one included, splits into a single part
    // and gives an empty branch.
    const QList<QStringView> parts = recordFlags.split(u';');
    return parts.size() > 1 ? parts.at(1).toString() : QString();
}

BuiltRecord rebuildStoredRecord(const RecordFields &coded, const QString &tarveloID,
                                const std::function<int()> &drawKey)
{
    BuiltRecord built;
    built.fields = coded;
    built.idCode = coded[coding::RecordField::IdCode];
    // The separator check is repeated here since records put back arrive without passing
    // CreateData; on failure guestLine and storedLine stay empty.
    built.separatorField = coding::firstFieldWithSeparator(coded);
    if (built.separatorField >= 0) {
        built.error = u"Feld %1 beginnt oder endet mit \"-\" oder enthält \"---\": %2"_s
                          .arg(built.separatorField)
                          .arg(coded[built.separatorField]);
        return built;
    }
    built.guestLine = coding::joinGuestLine(coded);
    const coding::StoredRecordResult stored =
        coding::buildStoredRecordLine(coded, tarveloID, drawKey);
    if (!stored.ok()) {
        built.error = u"Feld %1 kann nicht gespeichert werden: %2"_s.arg(stored.failedField)
                          .arg(stored.error);
        // Only an out-of-range failure shows the coder's own text to the staff; other failures
        // leave meldung empty for the general message.
        if (stored.outOfRange)
            built.meldung = stored.error;
        return built;
    }
    built.storedLine = stored.line;
    built.idCodeList = stored.idCodeList;
    return built;
}

BuiltRecord CreateData(RecordFields coded, const QString &tarveloID, const QString &flic,
                       const QDate &today, const std::function<int()> &drawKey)
{
    // A typed field that merges with a separator is named before the key is built from it.
    coded[coding::RecordField::IdCode].clear();
    if (const int field = coding::firstFieldWithSeparator(coded); field >= 0) {
        BuiltRecord built;
        built.fields = coded;
        built.separatorField = field;
        built.error =
            u"Feld %1 beginnt oder endet mit \"-\" oder enthält \"---\": %2"_s.arg(field).arg(
                coded[field]);
        return built;
    }
    // The filled BirthName is stored with the record, not only used for the key.
    if (coded[coding::RecordField::BirthName].isEmpty())
        coded[coding::RecordField::BirthName] = coded[coding::RecordField::Surname];
    coded[coding::RecordField::IdCode] = BuildIdCode(coded);
    // Flags already present are kept, so a changed record keeps its date and owner branch.
    if (isEmptyOrMarker(coded[coding::RecordField::RecordFlags]))
        coded[coding::RecordField::RecordFlags] = newRecordFlags(today, flic);
    return rebuildStoredRecord(coded, tarveloID, drawKey);
}

QByteArray scrambledIdCode(const QString &storedIdCode, const QString &tarveloID)
{
    // An empty result here makes deleteRequest refuse the request.
    if (isEmptyOrMarker(storedIdCode))
        return {};
    const coding::ScrambleResult scrambled =
        coding::ScrambleField(storedIdCode, coding::RecordField::IdCode, tarveloID);
    if (!scrambled.ok() || scrambled.codes.isEmpty())
        return {};
    return coding::codeList(scrambled.codes);
}

QString firstField(QStringView guestLine)
{
    // A line without "---" counts as a single field and is returned whole.
    const qsizetype end = guestLine.indexOf(u"---");
    return coding::restoreFieldDashes((end < 0 ? guestLine : guestLine.first(end)).toString());
}

RecordFields storedFieldsOfGuestLine(const QString &guestLine)
{
    // The table turned four tokens into letters; the stored form has the tokens.
    QString line = guestLine;
    // Checked before the replacements, so that only lines holding the dash character have their
    // dashes restored.
    const bool dashes = line.contains(QChar(coding::FieldDash));
    line.replace(u'\u00FC', u"ue1"_s);
    line.replace(u'\u00F6', u"oe1"_s);
    line.replace(u'\u00E4', u"ae1"_s);
    line.replace(u'\u00DF', u"ss1"_s);
    const QStringList parts = line.split(u"---"_s);
    RecordFields fields;
    for (int i = 0; i < coding::RecordFieldCount; ++i) {
        // value() gives an empty part for a field past the end of a short line, which then becomes
        // the marker like any empty field.
        const QString part = parts.value(i);
        fields[i] = part.isEmpty() ? coding::EmptyFieldMarker.toString()
                    : dashes       ? coding::restoreFieldDashes(part)
                                   : part;
    }
    return fields;
}

QString tableLineOf(const RecordFields &coded)
{
    return coding::restoreGermanLetters(coding::joinGuestLine(coded));
}

RequestUrl saveRequest(const QString &tarveloID, const QString &ownerBranch,
                       const QByteArray &storedLine)
{
    RequestUrl request;
    // An empty tarveloID would pass separatorProblem, so it is refused on its own first.
    if (tarveloID.isEmpty()) {
        request.error = u"keine Stationskennung (tarveloID)"_s;
        return request;
    }
    // The save request separates its values with ";", so only ";" is refused here, unlike the
    // "---" checks of the other two requests.
    request.error = separatorProblem(u"Stationskennung"_s, tarveloID, u";");
    if (request.error.isEmpty())
        request.error = ownerProblem(ownerBranch, u";");
    if (!request.ok())
        return request;
    request.url = requestBase("addclientF.cgi") + platform::encodeQueryValue(tarveloID) + ';' +
                  platform::encodeQueryValue(ownerBranch) + ';' + storedLine;
    return request;
}

RequestUrl changeMarkRequest(const QString &tarveloID, const QString &flic, const QDateTime &now)
{
    RequestUrl request;
    if (tarveloID.isEmpty()) {
        request.error = u"keine Stationskennung (tarveloID)"_s;
        return request;
    }
    // The change mark joins its three values with "---", so both tarveloID and flic are checked
    // against that separator, including a leading or trailing "-".
    request.error = separatorProblem(u"Stationskennung"_s, tarveloID, u"---");
    if (request.error.isEmpty())
        request.error = separatorProblem(u"Filiale"_s, flic, u"---");
    if (!request.ok())
        return request;
    request.url = requestBase("timestampF.cgi") + platform::encodeQueryValue(tarveloID) + "---" +
                  platform::encodeQueryValue(flic) + "---" +
                  platform::encodeQueryValue(formatStamp(now));
    return request;
}

RequestUrl deleteRequest(const QString &tarveloID, const QString &ownerBranch,
                         const QByteArray &idCodeList)
{
    RequestUrl request;
    if (tarveloID.isEmpty()) {
        request.error = u"keine Stationskennung (tarveloID)"_s;
        return request;
    }
    // An empty key list, as scrambledIdCode gives for a key it cannot code, stops the request
    // before any other check.
    if (idCodeList.isEmpty()) {
        request.error = u"kein Schlüssel des Datensatzes"_s;
        return request;
    }
    request.error = separatorProblem(u"Stationskennung"_s, tarveloID, u"---");
    if (request.error.isEmpty())
        request.error = ownerProblem(ownerBranch, u"---");
    if (!request.ok())
        return request;
    request.url = requestBase("delclientF.cgi") + platform::encodeQueryValue(tarveloID) + "---" +
                  platform::encodeQueryValue(ownerBranch) + "---" + idCodeList;
    return request;
}

} // namespace guestregister
