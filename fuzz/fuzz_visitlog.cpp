// Admission log lines: any line parses without a crash, and a line written by the station
// gives back its key and time whatever "_" the key or the owner branch holds.
#include "fuzz/FuzzSupport.h"
#include "platform/Cp1252.h"
#include "register/VisitLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = platform::fromCp1252(fuzz::bytes(data, size));
    guestregister::parseVisitLogLine(text);

    // Key and branch from the input; keys are built from letters and the birth date without
    // its dots, so they never hold a date of their own.
    const qsizetype split = text.indexOf(QChar(u'|'));
    QString key = split < 0 ? text : text.left(split);
    const QString branch = split < 0 ? QString() : text.mid(split + 1);
    key.remove(QChar(u'.'));
    key.remove(QChar(u'\r'));
    key.remove(QChar(u'\n'));
    if (key.isEmpty())
        return 0;
    const QString line = key + QStringLiteral("_15.03.2024_13:07:09_1_") + branch;
    const guestregister::VisitLogEntry entry = guestregister::parseVisitLogLine(line);
    fuzz::require(entry.idCode == key, "key back", line.toUtf8());
    fuzz::require(entry.date == QStringLiteral("15.03.2024") &&
                      entry.time == QStringLiteral("13:07:09") && entry.when.isValid(),
                  "time back", line.toUtf8());
    return 0;
}
