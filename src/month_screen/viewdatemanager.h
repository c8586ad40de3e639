// The date the month screen shows and the layout of its month on the 6 x 7 grid.
#pragma once

#include <optional>
#include <utility>

#include "common/common.h"

#include <QDate>
#include <QString>
#include <array>

namespace velmora {

inline constexpr int NUM_GUI_CELLS = NUM_GUI_WEEKS * NUM_GUI_DAYS;

// Positions 0..41 run row by row, Sunday first; each holds the true day number shown there,
// or 0 for a blank cell. Draws nothing: after a change the month grid is refilled by its owner.
class ViewDateManager
{
public:
    using Layout = std::array<int, NUM_GUI_CELLS>;

    // The years the view can reach. Moves that would leave them are refused.
    static constexpr int firstYear = 1;
    static constexpr int lastYear = 9999;

    // The year and month `step` months away from `year`/`month`, or nothing when that leaves
    // the years firstYear..lastYear. The date picker steps its shown month with it.
    [[nodiscard]] static std::optional<std::pair<int, int>> steppedMonth(int year, int month, int step);
    // The day `days` days from `date`, or an invalid date when that leaves those years. The
    // date picker's arrow keys step its selected day with it.
    [[nodiscard]] static QDate steppedDay(const QDate &date, int days);

    // A new manager holds no date; call settoday() first.
    ViewDateManager() = default;

    void settoday();
    // Sets the view to a date written month/day/year with a four-character year. Returns false
    // (view unchanged, reason traced) for anything else or for a date that does not exist.
    bool setdate(const QString &datestr);
    // Sets the view directly; false (view unchanged) for an invalid date or one outside the years.
    bool setDate(const QDate &date);
    // A day of the viewed month; year, month and layout stay.
    void setday(int daynum);

    // One month or year forwards or backwards, keeping the day where the new month has it and
    // clamping it to the month's last day otherwise. Each returns false, view unchanged, when
    // the move would leave the years firstYear..lastYear.
    bool setnextmonth();
    bool setprevmonth();
    bool setnextyear();
    bool setprevyear();

    [[nodiscard]] int month() const { return currdate.month(); }
    [[nodiscard]] int day() const { return currdate.day(); }
    [[nodiscard]] int year() const { return currdate.year(); }
    [[nodiscard]] QDate date() const { return currdate; }
    [[nodiscard]] bool hasDate() const { return currdate.isValid(); }

    [[nodiscard]] bool relday_is_in_month(int reldaynum) const;
    [[nodiscard]] static bool trueday_is_in_month(int truedaynum) { return truedaynum != 0; }
    [[nodiscard]] int index_to_day(int reldaynum) const;
    // Position of a day of the viewed month; -1 if it is not one.
    [[nodiscard]] int day_to_index(int truedaynum) const;

    // The layout of the month of the view date (also kept as currdays).
    [[nodiscard]] Layout get_pad_daynums() const;
    [[nodiscard]] const Layout &layout() const { return currdays; }
    // The layout of any month, for the grid and for tests.
    [[nodiscard]] static Layout layoutOf(int year, int month);

    int nav_neutral_day();
    void nav_restore_day(int prevday);

private:
    // Shared steps of the four moves; `moved` is the first day of the target month.
    bool moveTo(const QDate &firstOfTargetMonth);

    QDate currdate;
    Layout currdays{};
};

} // namespace velmora
