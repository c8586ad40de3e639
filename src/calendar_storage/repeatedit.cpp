/*
 * Words a repeating event's rule as an English phrase, and excludes single occurrences from such
 * an event. describeRepeats hands a lone RRULE to describeRule, which parses it with libical and
 * joins frequency, days, months and end from the small helpers above it. Wherever a plain phrase
 * could mislead, the text falls back to "(custom rule)". addExceptionDate stands apart from the
 * wording and changes the component it is given.
 */
#include "repeatedit.h"

#include "icsfiletools.h"
#include "libicalsetup.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>


namespace velmora {

namespace {

// For rules of which not even the frequency can be told; describeRule otherwise keeps the
// frequency in front of "(custom rule)".
const QString kCustom = QStringLiteral("Repeats (custom rule)");

// libical fills unused slots with the end mark, so the first slot tells whether the part is there.
bool hasPart(const short *values) { return values[0] != ICAL_RECURRENCE_ARRAY_MAX; }

// The values of a BY... part, up to its end mark.
template <size_t N>
QList<int> partValues(const short (&values)[N])
{
    // The bound N matters when every slot is used and no end mark follows.
    QList<int> out;
    for (size_t i = 0; i < N && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        out.append(values[i]);
    return out;
}

// "Monday", "Monday and Friday", "Monday, Wednesday and Friday"
QString joined(const QStringList &items)
{
    if (items.size() <= 1)
        return items.value(0);
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
           + items.last();
}

QString englishOrdinal(int n)
{
    static const char *const kWords[] = {"first", "second", "third", "fourth", "fifth"};
    if (n >= 1 && n <= 5)
        return QLatin1String(kWords[n - 1]);
    // 11, 12 and 13 take "th" in every hundred: 21 gives "21st", but 111 gives "111th".
    const int lastTwo = n % 100;
    const char *suffix = "th";
    if (lastTwo < 11 || lastTwo > 13) {
        if (n % 10 == 1)
            suffix = "st";
        else if (n % 10 == 2)
            suffix = "nd";
        else if (n % 10 == 3)
            suffix = "rd";
    }
    return QString::number(n) + QLatin1String(suffix);
}

// 1 "first", -1 "last", -2 "second to last"
QString position(int n)
{
    if (n > 0)
        return englishOrdinal(n);
    if (n == -1)
        return QStringLiteral("last");
    return englishOrdinal(-n) + QStringLiteral(" to last");
}

QString weekdayName(icalrecurrencetype_weekday day)
{
    static const char *const kNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // libical counts from Sunday as 1, so Monday, 2, is kNames[1]. Anything out of range gives an
    // empty name, which describeRule turns into the custom text.
    return day >= ICAL_SUNDAY_WEEKDAY && day <= ICAL_SATURDAY_WEEKDAY ? QLatin1String(kNames[day - 1]) : QString();
}

QString monthName(int month) { return QLocale(QLocale::English).standaloneMonthName(month, QLocale::LongFormat); }

// "every week", "every 2 weeks"
QString every(icalrecurrencetype_frequency frequency, int interval)
{
    // In the order of libical's frequency values, from secondly as 0 to yearly as 6.
    // ICAL_NO_RECURRENCE lies past the end, so callers must rule it out first, as describeRule
    // does.
    static const char *const kUnits[] = {"second", "minute", "hour", "day", "week", "month", "year"};
    const QString unit = QLatin1String(kUnits[frequency]);
    if (interval <= 1)
        return QStringLiteral("every ") + unit;
    return QStringLiteral("every %1 %2s").arg(interval).arg(unit);
}

// The last day as the user's clock shows it: an end at 22:00 UTC on 30 June is 1 July where local
// time is two hours ahead. Dates and times not in UTC keep their written day.
QDate untilDate(const icaltimetype &until)
{
    const QDate date(until.year, until.month, until.day);
    if (until.is_date || !icaltime_is_utc(until))
        return date;
    // iCalendar allows second 60 for a leap second, which QTime would reject as invalid.
    return QDateTime(date, QTime(until.hour, until.minute, std::min(until.second, 59)), Qt::UTC).toLocalTime().date();
}

} // namespace

QString describeRule(QByteArrayView ruleText)
{
    ensureLibicalSetUp();
    const ParsedRule parsed(ruleText.trimmed().toByteArray());
    const icalrecurrencetype &rule = parsed.rule;
    // An interval below 1 has to stop here, since every() would word it like an interval of 1.
    if (rule.freq == ICAL_NO_RECURRENCE || rule.interval < 1)
        return kCustom;
    const QString repeats = QStringLiteral("Repeats ") + every(rule.freq, rule.interval);
    const QString custom = repeats + QStringLiteral(" (custom rule)");

    // Parts the phrase has no words for; leaving one out silently would describe other occurrences
    // than the rule gives.
    const bool rare = hasPart(rule.by_second) || hasPart(rule.by_minute) || hasPart(rule.by_hour)
                      || hasPart(rule.by_year_day) || hasPart(rule.by_week_no) || hasPart(rule.by_set_pos)
                      || (rule.rscale && *rule.rscale);
    const bool byDay = hasPart(rule.by_day);
    const bool byMonthDay = hasPart(rule.by_month_day);
    const bool byMonth = hasPart(rule.by_month);
    // Frequencies below daily are secondly, minutely and hourly.
    if (rare || (rule.freq < ICAL_DAILY_RECURRENCE && (byDay || byMonthDay || byMonth)))
        return custom;

    QString text = repeats;
    QStringList days;
    bool ordinals = false;
    for (const int day : partValues(rule.by_day)) {
        // One short packs both the position and the weekday: 2MO gives 2 and Monday, -1FR gives
        // "the last Friday", and a plain MO has position 0.
        const int at = icalrecurrencetype_day_position(short(day));
        const QString name = weekdayName(icalrecurrencetype_day_day_of_week(short(day)));
        if (name.isEmpty())
            return custom;
        if (at != 0) {
            // An ordinal weekday is of a month (or of a year's months named by BYMONTH).
            if (!(rule.freq == ICAL_MONTHLY_RECURRENCE || (rule.freq == ICAL_YEARLY_RECURRENCE && byMonth)))
                return custom;
            ordinals = true;
            days.append(QStringLiteral("the ") + position(at) + QLatin1Char(' ') + name);
        } else {
            days.append(name);
        }
    }
    // Ordinal entries are told by their leading "the ", which no weekday name has.
    if (ordinals && days.size() > 1 && std::any_of(days.begin(), days.end(), [](const QString &d) {
            return !d.startsWith(QLatin1String("the "));
        }))
        return custom; // "the first Monday and Friday" would mislead

    const QList<int> monthDays = partValues(rule.by_month_day);
    const QList<int> months = partValues(rule.by_month);
    for (const int month : months)
        if (month < 1 || month > 12) // a leap month of another calendar
            return custom;
    // A single yearly date reads as one: BYMONTH=12 with BYMONTHDAY=25 gives "Repeats every year
    // on 25 December".
    if (rule.freq == ICAL_YEARLY_RECURRENCE && months.size() == 1 && monthDays.size() == 1 && monthDays[0] > 0
        && !byDay) {
        text += QStringLiteral(" on %1 %2").arg(monthDays[0]).arg(monthName(months[0]));
    } else {
        // Weekdays and month days may both be present and then follow each other: FR with 13 in a
        // monthly rule gives "on Friday on day 13".
        if (!days.isEmpty())
            text += QStringLiteral(" on ") + joined(days);
        if (!monthDays.isEmpty()) {
            QStringList items;
            // Days counted from the month's end change the wording of the whole list: 1 and 15
            // give "on days 1 and 15", but 1 and -1 give "on day 1 and the last day".
            const bool allPositive = std::all_of(monthDays.begin(), monthDays.end(), [](int d) { return d > 0; });
            for (const int day : monthDays)
                items.append(day > 0 ? (allPositive ? QString::number(day) : QStringLiteral("day %1").arg(day))
                                     : QStringLiteral("the ") + position(day) + QStringLiteral(" day"));
            if (allPositive)
                text += (items.size() == 1 ? QStringLiteral(" on day ") : QStringLiteral(" on days ")) + joined(items);
            else
                text += QStringLiteral(" on ") + joined(items);
        }
        if (!months.isEmpty()) {
            QStringList names;
            for (const int month : months)
                names.append(monthName(month));
            text += QStringLiteral(" in ") + joined(names);
        }
    }

    // A count goes before an end date, and a rule with neither adds nothing, as it has no end.
    if (rule.count == 1)
        text += QStringLiteral(", once");
    else if (rule.count > 1)
        text += QStringLiteral(", %1 times").arg(rule.count);
    else if (!icaltime_is_null_time(rule.until))
        text += QStringLiteral(", until ")
                + QLocale(QLocale::English).toString(untilDate(rule.until), QStringLiteral("d MMMM yyyy"));
    return text;
}

QString describeRepeats(const ics::Component &master)
{
    // Several rules, or RDATE dates without a rule, have no single phrase; an event with neither
    // gives an empty text.
    const QList<ics::Property> rules = master.properties("RRULE");
    if (rules.size() == 1)
        return describeRule(rules.first().rawValue());
    if (!rules.isEmpty() || master.hasProperty("RDATE"))
        return kCustom;
    return {};
}

void addExceptionDate(ics::Component &master, const WrittenTime &recurrenceId)
{
    // The occurrence's recurrence id is written out again under the name EXDATE, so the exclusion
    // names the very start that identifies the occurrence.
    master.addContentLine(recurrenceId.contentLine("EXDATE"));
    update_vevent(master, std::nullopt, std::nullopt, std::nullopt); // DTSTAMP, as every edit
}

} // namespace velmora
