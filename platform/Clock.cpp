/*
 * Holds the active clock: the system clock by default, replaced through setClock, restored by
 * passing nullptr.
 */
#include "platform/Clock.h"

namespace platform {

namespace {
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

SystemClock systemClock;
Clock *current = &systemClock;
} // namespace

Clock &clock()
{
    return *current;
}

void setClock(Clock *clock)
{
    current = clock ? clock : &systemClock;
}

} // namespace platform
