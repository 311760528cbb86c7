/*
 * Builds test data with the station's own coding routines, so fixtures take the form the code
 * under test reads. A credential is a scrambled field turned into a code list. A guest line is a
 * set of record fields, encoded and then built into a stored line.
 */
#include "tests/support/Fixtures.h"

#include "coding/RecordCoding.h"
#include "coding/Scrambling.h"
#include "coding/StoredRecord.h"

using namespace Qt::StringLiterals;

namespace testsupport {

QByteArray credential(const QString &plain)
{
    return coding::codeList(coding::ScrambleField(plain, coding::OasisUserCode, {}, 3).codes);
}

QByteArray storedGuestLine(const QString &surname, const QString &firstNames,
                           const QString &birthDate, const QString &tarveloID, const QString &flags)
{
    coding::RecordFields fields;
    // Field 0 is the first letter of the surname and of the first names, followed by the birth
    // date.
    fields[0] = surname.left(1) + firstNames.left(1) + birthDate;
    fields[1] = surname;
    fields[2] = firstNames;
    fields[5] = birthDate;
    fields[6] = u"Kassel"_s;
    fields[15] = flags;
    coding::EncodeRecordFields(fields);
    return coding::buildStoredRecordLine(fields, tarveloID, [] { return 4; }).line;
}

} // namespace testsupport
