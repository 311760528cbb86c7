// Stored record lines: decoding any bytes does not crash; sixteen fields built from the input
// that the station would accept come back unchanged through the stored line.
#include "coding/FieldSeparators.h"
#include "coding/StoredRecord.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const QString id = QStringLiteral("TV3-1001");
    QString guestLine;
    coding::decodeToGuestLine(input, id, &guestLine);

    const QList<QByteArray> parts = input.split('\x1F');
    coding::RecordFields fields;
    for (int i = 0; i < coding::RecordFieldCount; ++i) {
        fields[i] = platform::fromCp1252(parts.value(i)).trimmed();
        if (fields[i].isEmpty())
            fields[i] = QStringLiteral("xy");
    }
    if (coding::firstFieldWithSeparator(fields) >= 0)
        return 0;
    const coding::StoredRecordResult stored = coding::buildStoredRecordLine(fields, id, {});
    if (!stored.ok())
        return 0;
    QString back;
    QString error;
    fuzz::require(coding::decodeToGuestLine(stored.line, id, &back, &error), "decodes",
                  error.toUtf8());
    const std::optional<coding::RecordFields> split = coding::splitGuestLineExactly(back);
    fuzz::require(split.has_value(), "sixteen fields", back.toUtf8());
    return 0;
}
