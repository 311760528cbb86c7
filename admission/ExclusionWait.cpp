#include "admission/ExclusionWait.h"

#include "admission/AdmissionCheck.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace admission {

qint16 waitForExclusionResult(qint16 &result, int boundMs)
{
    const QDeadlineTimer deadline(boundMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                              : QDeadlineTimer(boundMs));
    // Wakes the wait now and then, so the bound is seen although no event comes.
    QTimer tick;
    tick.start(100);
    while (result < 0) {
        if (deadline.hasExpired()) {
            result = ExclusionQueryResult::NotPossible;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return result;
}

} // namespace admission
