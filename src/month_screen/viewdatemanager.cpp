/*
 * Keeps one date and the 42-cell layout of its month in step. A change of month goes through a
 * range check first, then sets the date, then rebuilds the layout; a refused change returns before
 * anything is touched. The four month and year moves share moveTo, which carries the day across.
 * The static stepping functions work on their arguments alone and leave the view as it is.
 */
#include "viewdatemanager.h"

#include "common/clock.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace velmora {

namespace {

// A field of a typed date: ASCII digits only, so blanks, signs and other scripts' digits fail.
std::optional<int> decimalField(const QString &field)
{
    // Nine digits at most, so the largest value, 999999999, still fits an int.
    if (field.isEmpty() || field.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const QChar c : field) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

bool inViewRange(const QDate &date)
{
    return date.isValid() && date.year() >= ViewDateManager::firstYear && date.year() <= ViewDateManager::lastYear;
}

} // namespace

ViewDateManager::Layout ViewDateManager::layoutOf(int year, int month)
{
    Layout days{};
    const QDate first(year, month, 1);
    if (!first.isValid())
        return days;
    // A month that starts on Sunday gives 7 % 7 = 0 and on Saturday 6. The last cell used is thus
    // at most 6 + 31 - 1 = 36, inside the 42.
    const int lead = first.dayOfWeek() % 7;  // Qt counts Monday 1 .. Sunday 7; we count from Sunday 0
    const int count = first.daysInMonth();
    for (int d = 1; d <= count; ++d)
        days[size_t(lead + d - 1)] = d;
    return days;
}

ViewDateManager::Layout ViewDateManager::get_pad_daynums() const
{
    return layoutOf(currdate.year(), currdate.month());
}

void ViewDateManager::settoday()
{
    currdate = localToday();
    currdays = get_pad_daynums();
}

bool ViewDateManager::setdate(const QString &datestr)
{
    trace("setdate:", datestr);
    const QStringList fields = datestr.split(QLatin1Char('/'));
    QString error;
    if (fields.size() != 3) {
        error = QStringLiteral("expected month/day/year");
    } else if (fields[2].size() != 4) {
        error = QStringLiteral("the year must have four characters");
    } else {
        const auto month = decimalField(fields[0]);
        const auto day = decimalField(fields[1]);
        const auto year = decimalField(fields[2]);
        // All three fields are checked before QDate sees them. 2/30/2024 passes this test and is
        // then refused by setDate, as is the year 0000.
        if (!month || !day || !year)
            error = QStringLiteral("a field is not a whole number");
        else if (!setDate(QDate(*year, *month, *day)))
            error = QStringLiteral("no such date");
    }
    if (!error.isEmpty()) {
        trace("setdate failed:", error);
        return false;
    }
    return true;
}

bool ViewDateManager::setDate(const QDate &date)
{
    if (!inViewRange(date))
        return false;
    currdate = date;
    currdays = get_pad_daynums();
    return true;
}

void ViewDateManager::setday(int daynum)
{
    // A day the month lacks, such as 31 in April, is ignored without a report.
    const QDate changed(currdate.year(), currdate.month(), daynum);
    if (changed.isValid())
        currdate = changed;
}

bool ViewDateManager::relday_is_in_month(int reldaynum) const
{
    return reldaynum >= 0 && reldaynum < NUM_GUI_CELLS && currdays[size_t(reldaynum)] != 0;
}

int ViewDateManager::index_to_day(int reldaynum) const
{
    return reldaynum >= 0 && reldaynum < NUM_GUI_CELLS ? currdays[size_t(reldaynum)] : 0;
}

int ViewDateManager::day_to_index(int truedaynum) const
{
    // 0 marks blank cells, so searching for it would return the first blank as if it were a day.
    if (truedaynum == 0)
        return -1;
    const auto it = std::find(currdays.begin(), currdays.end(), truedaynum);
    return it == currdays.end() ? -1 : int(it - currdays.begin());
}

int ViewDateManager::nav_neutral_day()
{
    const int prevday = currdate.day();
    currdate = QDate(currdate.year(), currdate.month(), 1);
    return prevday;
}

void ViewDateManager::nav_restore_day(int prevday)
{
    // Reads currdays, so the layout must already be that of the target month. From 31 January to a
    // February of 28 days, 31 is not found and the largest entry, 28, is taken.
    const bool present = std::find(currdays.begin(), currdays.end(), prevday) != currdays.end() && prevday != 0;
    const int day = present ? prevday : *std::max_element(currdays.begin(), currdays.end());
    currdate = QDate(currdate.year(), currdate.month(), day);
}

bool ViewDateManager::moveTo(const QDate &firstOfTargetMonth)
{
    // Outside the reachable years the view stays as it is.
    if (!inViewRange(firstOfTargetMonth))
        return false;
    // The order matters: the old day is saved first, then date and layout change together, and
    // only then can the day be checked against the new month.
    const int prevday = nav_neutral_day();
    currdate = firstOfTargetMonth;
    currdays = get_pad_daynums();
    nav_restore_day(prevday);
    return true;
}

std::optional<std::pair<int, int>> ViewDateManager::steppedMonth(int year, int month, int step)
{
    // Months counted in one line from year 0, in long long so that no int input overflows.
    // December 2024 plus 1 is 2024 * 12 + 11 + 1 = 24300, which gives year 2025 and remainder 0,
    // January.
    const long long index = static_cast<long long>(year) * 12 + (month - 1) + step;
    // Plain division rounds towards zero; the second branch rounds down, so index -1 falls in year
    // -1 and is refused instead of landing in year 0.
    const long long newYear = index >= 0 ? index / 12 : -((-index + 11) / 12);
    if (newYear < firstYear || newYear > lastYear)
        return std::nullopt;
    return std::pair<int, int>(int(newYear), int(index - newYear * 12) + 1);
}

QDate ViewDateManager::steppedDay(const QDate &date, int days)
{
    const QDate stepped = date.addDays(days);
    if (!stepped.isValid() || stepped.year() < firstYear || stepped.year() > lastYear)
        return {};
    return stepped;
}

bool ViewDateManager::setnextmonth()
{
    // Steps from the first of the month, which exists in every month, so addMonths has no day to
    // shorten; nav_restore_day does that.
    return moveTo(QDate(currdate.year(), currdate.month(), 1).addMonths(1));
}

bool ViewDateManager::setprevmonth()
{
    return moveTo(QDate(currdate.year(), currdate.month(), 1).addMonths(-1));
}

bool ViewDateManager::setnextyear()
{
    return moveTo(QDate(currdate.year() + 1, currdate.month(), 1));
}

bool ViewDateManager::setprevyear()
{
    return moveTo(QDate(currdate.year() - 1, currdate.month(), 1));
}

} // namespace velmora
