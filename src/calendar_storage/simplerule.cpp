/*
 * Reads an RRULE value into a SimpleRule and lists its instances as wall-clock seconds, using
 * whole-day integer arithmetic. parse acts as the filter: it refuses any part, value or
 * combination that expand does not handle, so expand checks none of that again. expand chooses a
 * period to begin with, produces the candidate days of each period in ascending order, and hands
 * every one to a single closure that applies DTSTART, COUNT, the window and the cap. UNTIL is only
 * parsed here; expand never looks at it, so a caller has to bound limit by it.
 */
#include "simplerule.h"

#include <QByteArray>
#include <QDate>

#include <algorithm>
#include <atomic>

namespace velmora {

namespace {

constexpr qint64 kDay = 86400;
// The Julian day number of 1 January 1970: subtracting it turns QDate's day count into days since
// the epoch, adding it goes back.
constexpr qint64 kEpochJulianDay = 2440588;

// Relaxed order is enough for this flag, since no other data is published through it.
std::atomic<bool> arithmeticEnabled{true};

// Rounds down where C++ division rounds toward zero, which matters before 1970: -1 / 86400 is 0,
// but this gives day -1, leaving a time of day of 86399 instead of a negative one.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Matches the upper-case names only, and the whole text, so "mo" or "1MO" gives nullopt.
std::optional<int> weekdayOf(QByteArrayView text)
{
    static const char *const kNames[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    for (int i = 0; i < 7; ++i)
        if (text == kNames[i])
            return i + 1;
    return std::nullopt;
}

// A whole number with an optional sign, nothing else.
std::optional<int> integerOf(QByteArrayView text)
{
    bool ok = false;
    const int value = text.toByteArray().toInt(&ok);
    // toInt skips spaces around a number, so they are refused separately; a number too large for
    // int already fails through ok.
    if (!ok || text.isEmpty() || text.contains(' '))
        return std::nullopt;
    return value;
}

// The days of one month that the rule names, sorted and each once (day of the month, 1..).
void daysOfMonth(const SimpleRule &rule, int year, int month, int startDayOfMonth, std::vector<int> &days)
{
    days.clear();
    const QDate first(year, month, 1);
    const int length = first.daysInMonth();
    if (!rule.byMonthDay.empty()) {
        for (const int named : rule.byMonthDay) {
            // Negative days count back from the month's end: in a month of 30 days, -1 gives 30
            // and -30 gives 1, while -31 gives 0 and is dropped below.
            const int day = named > 0 ? named : length + named + 1;
            if (day >= 1 && day <= length)
                days.push_back(day);
        }
    } else if (!rule.byDay.empty()) {
        const int firstWeekday = first.dayOfWeek();
        for (const SimpleRule::Weekday &item : rule.byDay) {
            // The first date with this weekday. In a month starting on Wednesday (3), Monday (1)
            // gives 1 + (1 - 3 + 7) % 7 = 6; the added 7 keeps the remainder from going negative.
            const int firstOfKind = 1 + (item.day - firstWeekday + 7) % 7;
            if (item.ordinal == 0) {
                for (int day = firstOfKind; day <= length; day += 7)
                    days.push_back(day);
            } else if (item.ordinal > 0) {
                // A fifth weekday that the month lacks is skipped, not moved: with the first
                // Monday on the 6th, the fifth would be the 34th.
                const int day = firstOfKind + 7 * (item.ordinal - 1);
                if (day <= length)
                    days.push_back(day);
            } else {
                // Steps whole weeks from the first to the last one: from the 6th in a month of 30
                // days, 6 + 7 * 3 = 27. Ordinal -1 then stays on the 27th, -2 gives the 20th, and
                // -5 falls before the 1st and is dropped.
                const int lastOfKind = firstOfKind + 7 * ((length - firstOfKind) / 7);
                const int day = lastOfKind + 7 * (item.ordinal + 1);
                if (day >= 1)
                    days.push_back(day);
            }
        }
    } else if (startDayOfMonth <= length) {
        days.push_back(startDayOfMonth); // a month without DTSTART's day has no instance
    }
    // The rule's own order is arbitrary, and 31 and -1 can name the same day. expand stops at the
    // first day past the limit and counts each day it is given, so it needs them ascending and
    // unique.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
}

} // namespace

bool simpleRuleArithmetic() { return arithmeticEnabled.load(std::memory_order_relaxed); }
void setSimpleRuleArithmetic(bool enabled) { arithmeticEnabled.store(enabled, std::memory_order_relaxed); }

// Any doubt gives nullopt for the whole rule, never a partly read one. start matters only for a
// weekly rule without BYDAY, whose single day is DTSTART's weekday.
std::optional<SimpleRule> SimpleRule::parse(QByteArrayView text, QDate start)
{
    SimpleRule rule;
    bool hasFrequency = false;
    bool namedTwice = false;
    for (const QByteArray &part : text.toByteArray().split(';')) {
        const qsizetype equals = part.indexOf('=');
        // Covers a part without "=" and one without a name; a trailing ";" leaves an empty part
        // and is refused here too.
        if (equals <= 0)
            return std::nullopt;
        const QByteArrayView name = QByteArrayView(part).first(equals);
        const QByteArrayView value = QByteArrayView(part).sliced(equals + 1);
        if (value.isEmpty())
            return std::nullopt;
        if (name == "FREQ") {
            if (value == "DAILY")
                rule.frequency = Frequency::Daily;
            else if (value == "WEEKLY")
                rule.frequency = Frequency::Weekly;
            else if (value == "MONTHLY")
                rule.frequency = Frequency::Monthly;
            else if (value == "YEARLY")
                rule.frequency = Frequency::Yearly;
            else
                return std::nullopt;
            hasFrequency = true;
        } else if (name == "INTERVAL") {
            const auto interval = integerOf(value);
            if (!interval || *interval < 1)
                return std::nullopt;
            rule.interval = *interval;
        } else if (name == "COUNT") {
            const auto count = integerOf(value);
            if (!count || *count < 1)
                return std::nullopt;
            rule.count = *count;
        } else if (name == "UNTIL") {
            rule.until = parseWrittenTime(value);
            if (!rule.until || rule.until->form == TimeForm::Zoned)
                return std::nullopt;
        } else if (name == "WKST") {
            const auto day = weekdayOf(value);
            if (!day)
                return std::nullopt;
            rule.weekStart = *day;
        } else if (name == "BYDAY") {
            for (const QByteArray &item : value.toByteArray().split(',')) {
                if (item.size() < 2)
                    return std::nullopt;
                // The last two characters are the weekday and whatever precedes them the ordinal:
                // "-1FR" splits into FR and -1.
                const auto day = weekdayOf(QByteArrayView(item).last(2));
                std::optional<int> ordinal = 0;
                if (item.size() > 2)
                    ordinal = integerOf(QByteArrayView(item).chopped(2));
                // A written 0 is refused because 0 stands for "every such day" in Weekday. No
                // month has more than five of one weekday, hence the range.
                if (!day || !ordinal || (item.size() > 2 && (*ordinal == 0 || *ordinal < -5 || *ordinal > 5)))
                    return std::nullopt;
                const Weekday weekday{*ordinal, *day};
                if (std::any_of(rule.byDay.begin(), rule.byDay.end(), [&](const Weekday &d) {
                        return d.ordinal == weekday.ordinal && d.day == weekday.day;
                    }))
                    namedTwice = true;
                else
                    rule.byDay.push_back(weekday);
            }
        } else if (name == "BYMONTHDAY") {
            for (const QByteArray &item : value.toByteArray().split(',')) {
                const auto day = integerOf(item);
                if (!day || *day == 0 || *day < -31 || *day > 31)
                    return std::nullopt;
                rule.byMonthDay.push_back(*day);
            }
        } else if (name == "BYMONTH") {
            for (const QByteArray &item : value.toByteArray().split(',')) {
                const auto month = integerOf(item);
                if (!month || *month < 1 || *month > 12)
                    return std::nullopt;
                rule.byMonth.push_back(*month);
            }
        } else {
            return std::nullopt; // BYSETPOS, BYHOUR, BYYEARDAY, BYWEEKNO, RSCALE, ...
        }
    }
    // libical counts a day named twice twice toward COUNT.
    if (!hasFrequency || (rule.count > 0 && rule.until) || (namedTwice && rule.count > 0))
        return std::nullopt;
    const bool ordinals = std::any_of(rule.byDay.begin(), rule.byDay.end(), [](const Weekday &d) { return d.ordinal != 0; });
    const bool dayParts = !rule.byDay.empty() || !rule.byMonthDay.empty();
    switch (rule.frequency) {
    case Frequency::Daily:
        if (dayParts || !rule.byMonth.empty())
            return std::nullopt;
        break;
    case Frequency::Weekly:
        if (ordinals || !rule.byMonthDay.empty() || !rule.byMonth.empty())
            return std::nullopt;
        // Where the week starts decides which weeks count; libical 3.0 places them differently
        // from RFC 5545 for some WKST (INTERVAL=2;BYDAY=MO,TU;WKST=FR from a Thursday), and
        // what it does is what the program shows.
        if (rule.interval > 1 && rule.weekStart != 1)
            return std::nullopt;
        // libical 3.0 misplaces the weeks of a rule with INTERVAL whose only day is Sunday.
        if (rule.interval > 1
            && std::all_of(rule.byDay.begin(), rule.byDay.end(), [](const Weekday &d) { return d.day == 7; })
            && (!rule.byDay.empty() || start.dayOfWeek() == 7))
            return std::nullopt;
        break;
    case Frequency::Monthly:
        if ((!rule.byDay.empty() && !rule.byMonthDay.empty()) || !rule.byMonth.empty())
            return std::nullopt;
        break;
    case Frequency::Yearly:
        // Without BYMONTH, BYDAY and BYMONTHDAY count in the year, not the month.
        if ((!rule.byDay.empty() && !rule.byMonthDay.empty()) || (dayParts && rule.byMonth.empty()))
            return std::nullopt;
        break;
    }
    // expand visits the months of a year in this order and ends at the first one past the limit,
    // so they must ascend; a month listed twice would yield its days twice.
    std::sort(rule.byMonth.begin(), rule.byMonth.end());
    rule.byMonth.erase(std::unique(rule.byMonth.begin(), rule.byMonth.end()), rule.byMonth.end());
    return rule;
}

// The result is set only when a match beyond the COUNT is met during the walk. nullopt therefore
// does not prove that the series goes on: the walk may have ended at limit or cap first.
std::optional<qint64> SimpleRule::expand(qint64 startWall, qint64 low, qint64 limit, std::vector<qint64> &out,
                                         size_t cap) const
{
    const qint64 startDay = floorDiv(startWall, kDay); // days since the epoch
    const qint64 timeOfDay = startWall - startDay * kDay;
    const QDate start = QDate::fromJulianDay(startDay + kEpochJulianDay);
    const qint64 lowDay = floorDiv(low, kDay);
    const qint64 limitDay = floorDiv(limit, kDay);
    if (limit < startWall)
        return std::nullopt;

    // Walking from DTSTART when COUNT needs every instance counted, else from a period or so
    // before the window.
    const bool counting = count > 0;
    int allowed = count;
    int matched = 0;
    bool sawFirst = false;
    // Starts at DTSTART so that COUNT=1 with a DTSTART the rule does not match still reports
    // DTSTART as the last instance.
    qint64 last = startWall;
    std::optional<qint64> ended;
    bool stop = false;
    // Takes one matching day; false once nothing later can be wanted.
    const auto take = [&](qint64 day) {
        const qint64 wall = day * kDay + timeOfDay;
        if (wall < startWall)
            return true;
        // Counting comes before the window tests, because instances earlier than low use up the
        // COUNT as well. When DTSTART does not match, it takes one of the COUNT but is not
        // appended here: COUNT=3 leaves two matches.
        if (counting) {
            if (!sawFirst) {
                sawFirst = true;
                if (wall != startWall)
                    allowed = count - 1; // DTSTART was the first
            }
            if (matched >= allowed) {
                ended = last;
                return false;
            }
            ++matched;
            last = wall;
        }
        if (wall > limit)
            return false;
        if (wall >= low) {
            out.push_back(wall);
            if (out.size() >= cap)
                return false;
        }
        return true;
    };

    switch (frequency) {
    case Frequency::Daily: {
        qint64 from = 0;
        // Begins one period early and lets take drop what lies before low: with INTERVAL=3 and low
        // 10 days after DTSTART, from is 10 / 3 - 1 = 2, so the walk tries days 6, 9 and 12.
        if (lowDay > startDay)
            from = std::max<qint64>(0, (lowDay - startDay) / interval - 1);
        if (counting) {
            // Every day of the rule matches, DTSTART first: the ordinal is the period's.
            matched = int(std::min<qint64>(from, count));
            sawFirst = matched > 0;
            if (matched > 0)
                last = (startDay + (qint64(matched) - 1) * interval) * kDay + timeOfDay;
        }
        for (qint64 j = from; !stop; ++j) {
            const qint64 day = startDay + j * interval;
            // Only a coarse bound in days that ends the loop; take compares the exact seconds with
            // limit.
            if (day > limitDay + 1)
                break;
            stop = !take(day);
        }
        break;
    }
    case Frequency::Weekly: {
        std::vector<int> offsets; // days after the week's first day
        if (byDay.empty())
            offsets.push_back((start.dayOfWeek() - weekStart + 7) % 7);
        for (const Weekday &item : byDay)
            offsets.push_back((item.day - weekStart + 7) % 7);
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        // Can lie before DTSTART: for a Thursday with weeks starting on Monday it is three days
        // earlier. Days of that week before DTSTART are dropped by take.
        const qint64 firstWeek = startDay - (start.dayOfWeek() - weekStart + 7) % 7;
        const qint64 step = 7 * qint64(interval);
        qint64 from = 0;
        // With a COUNT the walk has to begin at the first week, since the matches in skipped weeks
        // would go uncounted.
        if (!counting && lowDay > firstWeek)
            from = std::max<qint64>(0, (lowDay - firstWeek) / step - 1);
        for (qint64 j = from; !stop; ++j) {
            const qint64 week = firstWeek + j * step;
            if (week > limitDay + 1)
                break;
            for (const int offset : offsets)
                if ((stop = !take(week + offset)))
                    break;
        }
        break;
    }
    case Frequency::Monthly:
    case Frequency::Yearly: {
        const bool monthly = frequency == Frequency::Monthly;
        // Months numbered continuously from year 0, so that adding an interval carries into the
        // year: March 2024 is 2024 * 12 + 2 = 24290, and the division and remainder by 12 below
        // give back 2024 and 3.
        const qint64 startMonth = qint64(start.year()) * 12 + start.month() - 1;
        const QDate lowDate = QDate::fromJulianDay(lowDay + kEpochJulianDay);
        qint64 from = 0;
        if (!counting && lowDay > startDay) {
            const qint64 periods = monthly ? qint64(lowDate.year()) * 12 + lowDate.month() - 1 - startMonth
                                           : qint64(lowDate.year()) - start.year();
            from = std::max<qint64>(0, periods / interval - 1);
        }
        std::vector<int> months = byMonth;
        // A yearly rule without BYMONTH recurs in DTSTART's month. From 29 February it then yields
        // leap years only, as daysOfMonth finds no day in the others.
        if (months.empty())
            months.push_back(start.month());
        std::vector<int> days;
        for (qint64 j = from; !stop; ++j) {
            const qint64 period = j * interval;
            const auto visit = [&](int year, int month) {
                // Ends the walk of a rule that never matches, such as 30 February, however far
                // away limit is.
                if (year > 9999)
                    return false;
                const QDate first(year, month, 1);
                if (first.toJulianDay() - kEpochJulianDay > limitDay + 1)
                    return false;
                daysOfMonth(*this, year, month, start.day(), days);
                for (const int day : days)
                    if (!take(first.toJulianDay() - kEpochJulianDay + day - 1))
                        return false;
                return true;
            };
            if (monthly) {
                const qint64 month = startMonth + period;
                stop = !visit(int(month / 12), int(month % 12) + 1);
            } else {
                // Leaving this inner loop is not enough to end the walk; stop carries the end to
                // the loop over the years.
                for (const int month : months)
                    if ((stop = !visit(int(start.year() + period), month)))
                        break;
            }
        }
        break;
    }
    }
    return ended;
}

} // namespace velmora
