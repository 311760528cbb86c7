// A guest data file as the server might send it: whatever the bytes, the check that decides
// whether it may replace the local copy does not crash, and every guest line the table build
// takes in splits into exactly sixteen fields.
#include "coding/FieldSeparators.h"
#include "fuzz/FuzzSupport.h"
#include "register/GuestRegister.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    const QString problem = guestregister::guestDataProblem(body);
    // An accepted body that is not empty has a whole record as its last line.
    if (problem.isEmpty() && !body.trimmed().isEmpty()) {
        QList<QByteArray> lines = body.trimmed().split('\n');
        QByteArray last = lines.last().trimmed();
        fuzz::require(guestregister::isStoredRecordShape(last), "last line of accepted data", last);
    }
    QList<QByteArray> lines;
    for (QByteArray line : body.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
    }
    QStringList table;
    guestregister::appendGuestLines(lines, QStringLiteral("TV3-1001"), &table);
    for (const QString &guestLine : std::as_const(table))
        fuzz::require(coding::splitGuestLineExactly(guestLine).has_value(),
                      "guest line of sixteen fields", guestLine.toUtf8());
    return 0;
}
