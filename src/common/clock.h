// The program's one notion of "now": the local date and time that the edits write, the day the
// month screen starts on and the Home key returns to. Tests replace the clock to fix today.
#pragma once

#include <QDate>
#include <QDateTime>
#include <functional>

namespace velmora {

using LocalClock = std::function<QDateTime()>;

// Replaces the clock for the whole process (empty: the system's).
void setLocalClock(LocalClock clock);

// The local date and time, in whole seconds: the files carry no fractions.
[[nodiscard]] QDateTime localNow();
[[nodiscard]] QDate localToday();

} // namespace velmora
