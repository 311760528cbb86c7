/*
 * Turns one guest line into the SearchHit the check screen shows. splitGuestLine cuts the line
 * into stored fields, and scrambledIdCode builds the key label from the stored field 0. The fields
 * are then decoded, and the document-control rule, the visit log, the photo folder and the
 * auto-check settings are applied in turn, all driven by HitSettings. Each step that can fail
 * writes its reason into a string of the hit and does not stop the load, so a hit with an unusable
 * key or photo still comes back whole.
 */
#include "register/SearchHit.h"

#include "coding/Scrambling.h"
#include "platform/WinPath.h"
#include "register/SafeFileName.h"
#include "register/VisitLog.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace guestregister {

namespace {

constexpr QStringView FieldSeparator = u"---";

// Only a path that begins with the drive letter c or C and a colon counts as a folder of the
// station; "c:" alone passes too.
bool isDriveCPath(const QString &path)
{
    return path.size() >= 2 && path.at(0).toLower() == u'c' && path.at(1) == u':';
}

} // namespace

coding::RecordFields splitGuestLine(QStringView guestLine, int *missing)
{
    coding::RecordFields fields;
    int found = 0;
    qsizetype start = 0;
    // `start <= size` lets a line that ends in "---" reach the search once more and stop there.
    // For example, "a---b---" gives "a" and "b", and `missing` is the field count minus two. Parts
    // after the last wanted field are never read.
    while (found < coding::RecordFieldCount && start <= guestLine.size()) {
        qsizetype end = guestLine.indexOf(FieldSeparator, start);
        if (end < 0) {
            // The last part of a line without its closing separator.
            if (start < guestLine.size())
                fields[found++] = guestLine.sliced(start).toString();
            break;
        }
        // A separator at `start` gives an empty field, so "a------b" holds an empty second part.
        fields[found++] = guestLine.sliced(start, end - start).toString();
        start = end + FieldSeparator.size();
    }
    if (missing)
        *missing = coding::RecordFieldCount - found;
    return fields;
}

QString scrambledIdCode(QStringView storedIdCode, QStringView tarveloID, QString *error)
{
    QString key;
    key.reserve(storedIdCode.size() + 8);
    // Only the lower-case ü, ö, ä and ß are mapped; any other character, capitals of these letters
    // included, goes into the key unchanged. For example, "Müller" becomes "Mue1ller".
    for (const QChar c : storedIdCode) {
        switch (c.unicode()) {
        case u'\u00FC':
            key += u"ue1"_s;
            break;
        case u'\u00F6':
            key += u"oe1"_s;
            break;
        case u'\u00E4':
            key += u"ae1"_s;
            break;
        case u'\u00DF':
            key += u"ss1"_s;
            break;
        default:
            key += c;
        }
    }
    const coding::ScrambleResult scrambled = coding::ScrambleField(key, 0, tarveloID);
    if (!scrambled.ok()) {
        if (error)
            *error = scrambled.error;
        return {};
    }
    return QString::fromLatin1(coding::codeList(scrambled.codes));
}

bool needsDocumentControl(const coding::RecordFields &fields, bool DC, bool gastControlVisible)
{
    const QString &document = fields[coding::RecordField::DocumentType];
    // An empty document field needs control just as the driving licence does; any other document
    // type needs none.
    return DC && !gastControlVisible && (document.isEmpty() || document == DrivingLicence);
}

bool automaticCheck(QStringView Inputhelper, const std::array<bool, 6> &Sa)
{
    // "G3" matches at n = 3 and gives Sa[3]; "G6", "g3" or an empty string match nothing and give
    // false.
    if (Inputhelper == u"I")
        return Sa[0];
    for (int n = 1; n <= 5; ++n) {
        if (Inputhelper == u"G%1"_s.arg(n))
            return Sa[n];
    }
    return false;
}

QString photoFilePath(const QString &photoFolder, const QString &key, QString *error)
{
    QString reason;
    // The key is tested before the folder, so an unusable key is reported even when no folder is
    // set.
    if (!isSafeFileName(key, &reason)) {
        if (error)
            *error = u"Kein Foto zum Schlüssel \"%1\": %2"_s.arg(key, reason);
        return {};
    }
    if (photoFolder.trimmed().isEmpty()) {
        if (error)
            *error = u"Kein Fotoordner eingestellt"_s;
        return {};
    }
    const QString name = key + u".jpg"_s;
    // "c:\fotos" and key "A1" become "c:\fotos\A1.jpg" before platform::hostPath turns it into a
    // host path; a folder ending in either slash gets no second one.
    if (isDriveCPath(photoFolder)) {
        QString windowsPath = photoFolder;
        if (!windowsPath.endsWith(u'\\') && !windowsPath.endsWith(u'/'))
            windowsPath += u'\\';
        return platform::hostPath(windowsPath + name);
    }
    // A folder setting names a folder of the station; a host path would reach anywhere.
    if (error)
        *error = u"Fotoordner nicht gefunden: \"%1\" ist kein Ordner der Station (c:\\…)"_s.arg(
            photoFolder);
    return {};
}

SearchHit loadSearchHit(const QString &guestLine, const HitSettings &settings)
{
    SearchHit hit;
    hit.guestLine = guestLine;
    hit.storedFields = splitGuestLine(guestLine, &hit.missingFields);
    // The stored, still token-coded field 0 is kept apart, because the label is scrambled from it
    // and not from the decoded field.
    hit.storedIdCode = hit.storedFields[0];

    hit.fields = hit.storedFields;
    // A short house number was stored with "xy" appended.
    hit.fields[coding::RecordField::HouseNumber].remove(coding::EmptyFieldMarker.toString());
    hit.IDCode = scrambledIdCode(hit.storedIdCode, settings.tarveloID, &hit.IDCodeError);
    coding::DecodeRecordFields(hit.fields);
    // This is read after DecodeRecordFields, so the fingerprint key is field 0 as it is shown.
    hit.fingerprintUserId = hit.fields[coding::RecordField::IdCode];

    hit.documentControl =
        needsDocumentControl(hit.fields, settings.documentControl, settings.gastControlVisible);

    const QString &preference = hit.fields[coding::RecordField::Preference];
    hit.meldung =
        preference.isEmpty() ? FoundMessage.toString() : PreferencePrefix.toString() + preference;

    if (settings.showLastVisit) {
        // The decoded field 0 is the key the log lines are searched for.
        if (const std::optional<VisitLogEntry> visit =
                findLastVisit(settings.loglist, hit.fields[coding::RecordField::IdCode]))
            hit.lastVisit = LastVisitLine(*visit);
    }

    if (settings.guestPhotos) {
        // The button is shown whenever photos are on; photoFile is set only when the path names an
        // existing file.
        hit.showMakepic = true;
        const QString path = photoFilePath(
            settings.photoFolder, hit.fields[coding::RecordField::IdCode], &hit.photoError);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            hit.photoFile = path;
    }

    hit.autoCheck = automaticCheck(settings.inputStation, settings.autoCheck);
    return hit;
}

} // namespace guestregister
