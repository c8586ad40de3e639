// The setting the storage keeps: which folder holds the calendars. The settings implement it.
#pragma once

#include <QString>

namespace velmora {

class CalendarsFolderSetting
{
public:
    virtual ~CalendarsFolderSetting() = default;
    [[nodiscard]] virtual QString calendarsfolder() const = 0;
    // Kept, and written to disk at once.
    virtual void setCalendarsfolder(const QString &folder) = 0;
};

} // namespace velmora
