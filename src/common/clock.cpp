/*
 * Answers the current local time from a replaceable clock held in one locked slot, or from the
 * system while that slot is empty.
 */
#include "clock.h"

#include "lockedslot.h"

namespace velmora {

namespace {

LockedSlot<LocalClock> &clockSlot()
{
    static LockedSlot<LocalClock> clock;
    return clock;
}

} // namespace

void setLocalClock(LocalClock clock) { clockSlot().set(std::move(clock)); }

QDateTime localNow()
{
    const LocalClock clock = clockSlot().get();
    QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    // Leaving out the milliseconds makes them zero: 10:15:30.750 becomes 10:15:30.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

QDate localToday() { return localNow().date(); }

} // namespace velmora
