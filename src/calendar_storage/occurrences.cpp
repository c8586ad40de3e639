#include "occurrences.h"

#include "ics/syntax.h"
#include "libicalsetup.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>


// How a window is expanded without walking from DTSTART.
//
// libical's iterator walks a rule from its DTSTART one instance at a time; a daily event that
// started in 1990 would take some 13,000 steps to reach 2026. For a rule without COUNT, the
// iterator is instead started from a later DTSTART that the rule cannot tell apart from the
// real one: DTSTART moved by a whole number of INTERVAL periods (days, weeks, hours, ...)
// keeps the time of day, the weekday and the phase of the interval, so the instances from the
// moved start on are exactly those of the real series. Monthly and yearly rules move to an
// aligned month or year as well, to a day that keeps what the rule takes from DTSTART: the 1st
// (or 1 January) where BYDAY, BYMONTHDAY or BYYEARDAY name the days, else DTSTART's own day of
// the month (and month), in a month or year that has it. Yearly rules with BYWEEKNO, whose
// default weekday is DTSTART's, and those with BYMONTHDAY but no BYMONTH are walked from
// DTSTART. (libical takes 20-40 microseconds a step here, so a monthly rule from 1990 would
// cost some 15 ms a window when walked.)
// libical's own icalrecur_iterator_set_start is not used: compared with a walk from DTSTART
// it lost the INTERVAL phase of HOURLY rules and misplaced YEARLY rules with BYWEEKNO.
//
// Every walk also stops at the window's end: the rule's UNTIL is lowered to it. That bounds
// libical's inner search too, which for a rule that never matches (FREQ=DAILY;BYMONTH=2;
// BYMONTHDAY=30) would otherwise run on for centuries. COUNT is counted here, not by libical,
// so that it can go with that UNTIL; a rule with COUNT is walked from DTSTART, up to the
// window or its last instance, and once that last instance is known later windows skip it
// (bench_repeats, FREQ=DAILY;COUNT=5000 from 1990 in a window of 2026: count_ended_vs_moved
// 0.00 with that, 63-178 without).
//
// bench_repeats, a window of 2026 for rules started in 1990, walked from DTSTART against moved
// (one run on the shared two-core VM): daily 26-550 times, weekly 230-510, monthly 100-230.
//
// libical refuses a rule it cannot read, or (after searching up to the year 2582 in its
// iterator's set-up, some 1.5 s for a monthly rule on the two-core VM) one that has no instance
// at all, such as FREQ=MONTHLY;BYDAY=3SA;BYMONTHDAY=-30. A series remembers a refused rule and
// does not ask again.
//
// DTSTART is always the first instance, as RFC 5545 has it, and counts toward COUNT even when
// it does not match the rule (libical leaves such a DTSTART out).

namespace velmora {

namespace {

constexpr qint64 kDay = 86400;
constexpr qint64 kEpochJulianDay = 2440588;
constexpr qint64 kEndUnknown = std::numeric_limits<qint64>::max();
// A window asks for a month or so; a rule that makes more instances than this in one window
// (every second, say) is cut off rather than flooding the screen.
constexpr size_t kMaxInstancesPerWindow = 20000;

bool hasPart(const short *values) { return values[0] != ICAL_RECURRENCE_ARRAY_MAX; }

qint64 julianDayOfWall(qint64 wall) { return wallDate(wall).toJulianDay(); }
qint64 wallOfJulianDay(qint64 julianDay) { return (julianDay - kEpochJulianDay) * kDay; }

icaltimetype icalWall(qint64 wall, bool isDate)
{
    icaltimetype time = icaltime_null_time();
    const QDate date = wallDate(wall);
    time.year = date.year();
    time.month = date.month();
    time.day = date.day();
    if (isDate) {
        time.is_date = 1;
    } else {
        const QTime clock = wallTime(wall);
        time.hour = clock.hour();
        time.minute = clock.minute();
        time.second = clock.second();
    }
    return time;
}

qint64 wallOfIcal(const icaltimetype &time)
{
    const QDate date(time.year, time.month, time.day);
    if (time.is_date)
        return wallSeconds(date, QTime(0, 0));
    return wallSeconds(date, QTime(time.hour, time.minute, std::min(time.second, 59)));
}

// The values of a property that may hold several, separated by commas.
QList<QByteArray> listValues(const ics::Property &property) { return property.rawValue().split(','); }

QByteArray tzidOf(const ics::Property &property)
{
    const auto tzid = property.parameter("TZID");
    return tzid && !tzid->isEmpty() ? tzid->first() : QByteArray();
}

// The lines of a VEVENT that its occurrences are made from, found in one pass over it: the
// first of each kind that counts once, every one of those that may come more often.
struct EventLines {
    std::optional<ics::Property> dtstart, dtend, duration, recurrenceId, status, sequence;
    QVarLengthArray<ics::Property, 4> rules, excluded, added;

    explicit EventLines(const ics::Component &component)
    {
        component.forEachProperty([&](const ics::Property &property) {
            const auto first = [&](std::optional<ics::Property> &slot) {
                if (!slot)
                    slot = property;
            };
            if (property.hasName("DTSTART"))
                first(dtstart);
            else if (property.hasName("DTEND"))
                first(dtend);
            else if (property.hasName("DURATION"))
                first(duration);
            else if (property.hasName("RRULE"))
                rules.append(property);
            else if (property.hasName("EXDATE"))
                excluded.append(property);
            else if (property.hasName("RDATE"))
                added.append(property);
            else if (property.hasName("RECURRENCE-ID"))
                first(recurrenceId);
            else if (property.hasName("STATUS"))
                first(status);
            else if (property.hasName("SEQUENCE"))
                first(sequence);
        });
    }
};

bool hasValueType(const ics::Property &property, QByteArrayView type)
{
    const auto value = property.parameter("VALUE");
    return value && !value->isEmpty() && ics::equalsIgnoringAsciiCase(value->first(), type);
}

} // namespace

// ---- Grouping a calendar's VEVENTs --------------------------------------------------------

std::vector<SeriesParts> seriesOfCalendar(const ics::Component &vcalendar)
{
    struct Seen {
        const ics::Component *component;
        QByteArray uid;
        bool isOverride;
    };
    std::vector<Seen> seen;
    QHash<QByteArray, const ics::Component *> masters;
    for (const ics::Component *vevent : vcalendar.walk("VEVENT")) {
        Seen entry{vevent, {}, false};
        for (const ics::Property &property : vevent->properties()) {
            if (property.hasName("UID"))
                entry.uid = ics::unescapeText(property.rawValue());
            else if (property.hasName("RECURRENCE-ID"))
                entry.isOverride = true;
        }
        if (!entry.isOverride && !masters.contains(entry.uid))
            masters.insert(entry.uid, vevent);
        seen.push_back(std::move(entry));
    }
    std::vector<SeriesParts> out;
    QHash<const ics::Component *, size_t> placeOfMaster;
    for (const Seen &entry : seen) {
        const ics::Component *master = masters.value(entry.uid);
        if (entry.isOverride && master) {
            auto place = placeOfMaster.constFind(master);
            if (place == placeOfMaster.constEnd()) {
                place = placeOfMaster.insert(master, out.size());
                out.push_back(SeriesParts{master, {}});
            }
            out[*place].overrides.push_back(entry.component);
        } else if (entry.component == master) {
            if (!placeOfMaster.contains(master)) {
                placeOfMaster.insert(master, out.size());
                out.push_back(SeriesParts{master, {}});
            }
        } else {
            out.push_back(SeriesParts{entry.component, {}}); // an orphan override, or a repeated UID
        }
    }
    return out;
}

// ---- Preparing a series --------------------------------------------------------------------

Series::~Series() = default;
Series::Series(Series &&) noexcept = default;
Series &Series::operator=(Series &&) noexcept = default;

Series::Series(const ics::Component &master, std::vector<const ics::Component *> overrides, TimeZoneCatalog &zones)
    : m_master(&master), m_zones(&zones)
{
    ensureLibicalSetUp();
    const EventLines lines(master);
    const auto start = lines.dtstart ? parseWrittenTime(*lines.dtstart) : std::nullopt;
    if (!start)
        return;
    m_valid = true;
    m_start = *start;
    switch (m_start.form) {
    case TimeForm::Date:
        m_frame = Frame::Date;
        break;
    case TimeForm::Floating:
        m_frame = Frame::Floating;
        break;
    case TimeForm::Utc:
        m_frame = Frame::Moment;
        break;
    case TimeForm::Zoned:
        m_zone = zones.find(m_start.tzid);
        // A zone nobody knows leaves the times as written.
        m_frame = m_zone ? Frame::Moment : Frame::Floating;
        break;
    }
    m_startWall = wallSeconds(m_start.date, m_start.time);
    const Point startPoint = pointOfFrameWall(m_startWall);
    m_startKey = keyOf(startPoint);
    m_length = lengthOf(lines.dtend, lines.duration, startPoint).value_or(m_frame == Frame::Date ? Length{1, 0} : Length{});
    m_longestDays = daysSpanned(m_length);

    for (const ics::Property &property : lines.rules) {
        m_rules.push_back(property.rawValue());
        m_simpleRules.push_back(simpleRuleArithmetic() ? SimpleRule::parse(m_rules.back(), m_start.date) : std::nullopt);
        m_ruleRefused.push_back(false);
        m_ruleEnd.push_back(kEndUnknown);
    }
    for (const ics::Property &property : lines.excluded) {
        const QByteArray tzid = tzidOf(property);
        for (const QByteArray &value : listValues(property)) {
            const auto excluded = parseWrittenTime(value, tzid);
            if (!excluded)
                continue;
            if (excluded->isDate() && m_frame != Frame::Date)
                m_excludedDays.push_back(excluded->date.toJulianDay()); // every instance of that day
            else
                m_excludedKeys.push_back(keyOf(resolve(*excluded)));
        }
    }
    for (const ics::Property &property : lines.added)
        addDates(property);
    std::sort(m_excludedKeys.begin(), m_excludedKeys.end());
    std::sort(m_excludedDays.begin(), m_excludedDays.end());

    for (const ics::Component *component : overrides)
        addOverride(*component);
    // One override per instance: the highest SEQUENCE, and of equals the later in the file.
    std::stable_sort(m_overrides.begin(), m_overrides.end(), [](const Override &a, const Override &b) {
        return std::tie(a.matchesDay, a.key, a.sequence) < std::tie(b.matchesDay, b.key, b.sequence);
    });
    const auto sameInstance = [](const Override &a, const Override &b) {
        return a.matchesDay == b.matchesDay && a.key == b.key;
    };
    std::vector<Override> kept;
    for (size_t i = 0; i < m_overrides.size(); ++i)
        if (i + 1 == m_overrides.size() || !sameInstance(m_overrides[i], m_overrides[i + 1]))
            kept.push_back(std::move(m_overrides[i]));
    m_overrides = std::move(kept);
}

void Series::addDates(const ics::Property &property)
{
    const QByteArray tzid = tzidOf(property);
    const bool periods = hasValueType(property, "PERIOD");
    for (const QByteArray &value : listValues(property)) {
        const qsizetype slash = value.indexOf('/');
        const auto written = parseWrittenTime(slash >= 0 ? value.first(slash) : value, tzid);
        if (!written)
            continue;
        AddedDate added;
        added.start = resolve(*written);
        added.key = keyOf(added.start);
        if (slash >= 0 || periods) {
            const QByteArray endText = value.mid(slash + 1).trimmed();
            if (endText.startsWith('P') || endText.startsWith("+P") || endText.startsWith("-P")) {
                if (const auto length = parseDuration(endText))
                    added.end = endOf(added.start, *length);
            } else if (const auto end = parseWrittenTime(endText, tzid)) {
                added.end = resolve(*end);
            }
            if (added.end)
                m_longestDays = std::max(m_longestDays, (localWall(*added.end) - localWall(added.start)) / kDay + 1);
        }
        m_addedDates.push_back(added);
    }
}

void Series::addOverride(const ics::Component &component)
{
    const EventLines lines(component);
    const auto rid = lines.recurrenceId ? parseWrittenTime(*lines.recurrenceId) : std::nullopt;
    if (!rid)
        return;
    Override entry;
    entry.component = &component;
    if (rid->isDate() && m_frame != Frame::Date) {
        entry.matchesDay = true;
        entry.key = rid->date.toJulianDay();
        entry.originalWall = wallSeconds(rid->date, m_start.time);
    } else {
        entry.key = keyOf(resolve(*rid));
        entry.originalWall = rid->isDate() ? wallSeconds(rid->date, QTime(0, 0)) : frameWallOfKey(entry.key);
    }
    entry.cancelled = lines.status
                      && lines.status->text().trimmed().compare(QLatin1String("CANCELLED"), Qt::CaseInsensitive) == 0;
    entry.sequence = lines.sequence ? lines.sequence->text().trimmed().toInt() : 0;
    const auto ownStart = lines.dtstart ? parseWrittenTime(*lines.dtstart) : std::nullopt;
    entry.start = resolve(ownStart ? *ownStart : *rid);
    if (const auto length = lengthOf(lines.dtend, lines.duration, entry.start))
        entry.length = *length;
    else if ((entry.start.frame == Frame::Date) == (m_frame == Frame::Date))
        entry.length = m_length; // moved, but as long as the series' instances
    else
        entry.length = entry.start.frame == Frame::Date ? Length{1, 0} : Length{};
    m_overrides.push_back(std::move(entry));
}

std::optional<Series::Length> Series::lengthOf(const std::optional<ics::Property> &dtend,
                                               const std::optional<ics::Property> &duration, const Point &start) const
{
    if (dtend) {
        if (const auto written = parseWrittenTime(*dtend)) {
            const Point end = resolve(*written);
            if (start.frame == Frame::Date) {
                // A DATE-TIME end of an all-day event covers the day it falls in, unless at 00:00.
                const qint64 endDay =
                    end.frame == Frame::Date ? end.value : julianDayOfWall(localWall(end) + kDay - 1);
                return Length{std::max<qint64>(endDay - start.value, 1), 0};
            }
            qint64 seconds = 0;
            if (start.frame == Frame::Moment && end.frame == Frame::Moment)
                seconds = end.value - start.value;
            else
                seconds = localWall(end) - localWall(start); // compared on the device's clock
            return Length{0, std::max<qint64>(seconds, 0)};
        }
    }
    if (duration) {
        if (auto length = parseDuration(duration->rawValue())) {
            if (start.frame == Frame::Date)
                return Length{std::max<qint64>(length->days + (length->seconds + kDay - 1) / kDay, 1), 0};
            return length;
        }
    }
    return std::nullopt;
}

qint64 Series::daysSpanned(const Length &length)
{
    return length.days + (length.seconds + kDay - 1) / kDay;
}

// A DURATION value ("P1D", "PT1H30M", "-P1W"); a negative one counts as none.
std::optional<Series::Length> Series::parseDuration(QByteArrayView text)
{
    const QByteArray value = text.trimmed().toByteArray();
    const icaldurationtype duration = icaldurationtype_from_string(value.constData());
    if (icaldurationtype_is_bad_duration(duration))
        return std::nullopt;
    if (duration.is_neg)
        return Series::Length{};
    return Series::Length{qint64(duration.weeks) * 7 + qint64(duration.days),
                          qint64(duration.hours) * 3600 + qint64(duration.minutes) * 60 + qint64(duration.seconds)};
}

// ---- Points of the timeline ----------------------------------------------------------------

qint64 Series::zoneUtcFromWall(qint64 wall) const { return m_zone ? m_zone->utcFromWall(wall) : wall; }

qint64 Series::keyOf(const Point &point) const
{
    switch (m_frame) {
    case Frame::Date:
        if (point.frame == Frame::Date)
            return point.value;
        return julianDayOfWall(localWall(point));
    case Frame::Floating:
        if (point.frame == Frame::Date)
            return wallOfJulianDay(point.value);
        return localWall(point);
    case Frame::Moment:
        if (point.frame == Frame::Date)
            return zoneUtcFromWall(wallOfJulianDay(point.value));
        if (point.frame == Frame::Floating)
            return zoneUtcFromWall(point.value);
        return point.value;
    }
    return 0;
}

qint64 Series::frameWallOfKey(qint64 key) const
{
    switch (m_frame) {
    case Frame::Date:
        return wallOfJulianDay(key);
    case Frame::Floating:
        return key;
    case Frame::Moment:
        return m_zone ? m_zone->wallFromUtc(key) : key;
    }
    return 0;
}

Series::Point Series::pointOfFrameWall(qint64 wall) const
{
    switch (m_frame) {
    case Frame::Date:
        return Point{Frame::Date, julianDayOfWall(wall), nullptr};
    case Frame::Floating:
        return Point{Frame::Floating, wall, nullptr};
    case Frame::Moment:
        return Point{Frame::Moment, zoneUtcFromWall(wall), m_zone};
    }
    return {};
}

Series::Point Series::resolve(const WrittenTime &written) const
{
    switch (written.form) {
    case TimeForm::Date:
        return Point{Frame::Date, written.date.toJulianDay(), nullptr};
    case TimeForm::Floating:
        return Point{Frame::Floating, wallSeconds(written.date, written.time), nullptr};
    case TimeForm::Utc:
        return Point{Frame::Moment, wallSeconds(written.date, written.time), nullptr};
    case TimeForm::Zoned:
        if (const TimeZoneRules *zone = m_zones->find(written.tzid))
            return Point{Frame::Moment, zone->utcFromWall(wallSeconds(written.date, written.time)), zone};
        return Point{Frame::Floating, wallSeconds(written.date, written.time), nullptr};
    }
    return {};
}

qint64 Series::localWall(const Point &point)
{
    switch (point.frame) {
    case Frame::Date:
        return wallOfJulianDay(point.value);
    case Frame::Floating:
        return point.value;
    case Frame::Moment:
        return deviceWallSeconds(point.value);
    }
    return 0;
}

Series::Point Series::endOf(const Point &start, const Length &length)
{
    Point end = start;
    switch (start.frame) {
    case Frame::Date:
        end.value = start.value + std::max<qint64>(length.days, 1);
        break;
    case Frame::Floating:
        end.value = start.value + length.days * kDay + length.seconds;
        break;
    case Frame::Moment:
        // Whole days keep the time of day on the start's own clock, across a change of offset.
        if (length.days != 0)
            end.value = start.zone ? start.zone->utcFromWall(start.zone->wallFromUtc(start.value) + length.days * kDay)
                                   : start.value + length.days * kDay;
        end.value += length.seconds;
        break;
    }
    return end;
}

WrittenTime Series::writtenOfFrameWall(qint64 wall) const
{
    WrittenTime written = m_start;
    written.date = wallDate(wall);
    written.time = m_start.isDate() ? QTime() : wallTime(wall);
    return written;
}

bool Series::isExcluded(qint64 key, qint64 wall) const
{
    if (std::binary_search(m_excludedKeys.begin(), m_excludedKeys.end(), key))
        return true;
    return !m_excludedDays.empty()
           && std::binary_search(m_excludedDays.begin(), m_excludedDays.end(), julianDayOfWall(wall));
}

const Series::Override *Series::overrideOf(qint64 key, qint64 wall) const
{
    const auto find = [&](bool matchesDay, qint64 wanted) -> const Override * {
        const auto at = std::lower_bound(m_overrides.begin(), m_overrides.end(), std::pair(matchesDay, wanted),
                                         [](const Override &o, const std::pair<bool, qint64> &w) {
                                             return std::pair(o.matchesDay, o.key) < w;
                                         });
        return at != m_overrides.end() && at->matchesDay == matchesDay && at->key == wanted ? &*at : nullptr;
    };
    if (const Override *exact = find(false, key))
        return exact;
    return find(true, julianDayOfWall(wall));
}

Occurrence Series::makeOccurrence(const Point &start, const Point &end) const
{
    Occurrence occurrence;
    if (start.frame == Frame::Date) {
        occurrence.allDay = true;
        occurrence.startDate = QDate::fromJulianDay(start.value);
        const qint64 endDay = end.frame == Frame::Date ? end.value : julianDayOfWall(localWall(end) + kDay - 1);
        occurrence.endDate = QDate::fromJulianDay(std::max(endDay, start.value + 1));
        occurrence.firstDay = occurrence.startDate;
        occurrence.lastDay = occurrence.endDate.addDays(-1);
        return occurrence;
    }
    const qint64 startWall = localWall(start);
    const qint64 endWall = std::max(localWall(end), startWall);
    occurrence.startDate = wallDate(startWall);
    occurrence.startTime = wallTime(startWall);
    occurrence.endDate = wallDate(endWall);
    occurrence.endTime = wallTime(endWall);
    occurrence.firstDay = occurrence.startDate;
    occurrence.lastDay = occurrence.endDate;
    if (endWall > startWall && occurrence.endTime == QTime(0, 0))
        occurrence.lastDay = occurrence.lastDay.addDays(-1); // ends as the day begins
    return occurrence;
}

// ---- Expanding a window -------------------------------------------------------------------

qint64 Series::untilWall(const icaltimetype &until) const
{
    const qint64 written = wallOfIcal(until);
    if (until.is_date)
        return m_frame == Frame::Date ? written : written + kDay - 1; // the whole day
    if (icaltime_is_utc(until)) {
        switch (m_frame) {
        case Frame::Date:
            return wallOfJulianDay(julianDayOfWall(deviceWallSeconds(written)));
        case Frame::Floating:
            return deviceWallSeconds(written);
        case Frame::Moment:
            return m_zone ? m_zone->wallFromUtc(written) : written;
        }
    }
    return m_frame == Frame::Date ? wallOfJulianDay(julianDayOfWall(written)) : written;
}

qint64 Series::movedStart(const icalrecurrencetype &rule, qint64 low) const
{
    if (low <= m_startWall)
        return m_startWall;
    const qint64 interval = std::max<qint64>(rule.interval, 1);
    const QDate start = wallDate(m_startWall);
    const QTime time = wallTime(m_startWall);
    const QDate lowDate = wallDate(low);
    // The latest start whole periods after DTSTART that is a day that exists and lies not after
    // low (an instance of its period before it must lie before the window too): periodStart(k)
    // for the largest k that works, searching back a few periods.
    const auto lastWorking = [&](qint64 periods, auto periodStart) {
        for (int back = 0; back < 10 && periods > 0; ++back, --periods)
            if (const QDate moved = periodStart(periods * interval); moved.isValid() && wallSeconds(moved, time) <= low)
                return wallSeconds(moved, time);
        return m_startWall;
    };
    qint64 unit = 0;
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
        unit = 1;
        break;
    case ICAL_MINUTELY_RECURRENCE:
        unit = 60;
        break;
    case ICAL_HOURLY_RECURRENCE:
        unit = 3600;
        break;
    case ICAL_DAILY_RECURRENCE:
        unit = kDay;
        break;
    case ICAL_WEEKLY_RECURRENCE:
        unit = 7 * kDay;
        break;
    case ICAL_MONTHLY_RECURRENCE: {
        if (hasPart(rule.by_week_no) || hasPart(rule.by_year_day))
            return m_startWall;
        const qint64 months = qint64(lowDate.year() - start.year()) * 12 + lowDate.month() - start.month();
        // BYDAY or BYMONTHDAY name the days: any day of the month will do, the first is one.
        // Without them the day is DTSTART's, and months without it have no instance.
        const bool daysNamed = hasPart(rule.by_day) || hasPart(rule.by_month_day);
        return lastWorking(months / interval, [&](qint64 monthsLater) {
            const QDate month = QDate(start.year(), start.month(), 1).addMonths(int(monthsLater));
            return QDate(month.year(), month.month(), daysNamed ? 1 : start.day());
        });
    }
    case ICAL_YEARLY_RECURRENCE: {
        const bool byDay = hasPart(rule.by_day);
        const bool byMonth = hasPart(rule.by_month);
        const bool byMonthDay = hasPart(rule.by_month_day);
        const bool byYearDay = hasPart(rule.by_year_day);
        if (hasPart(rule.by_week_no) || (byMonthDay && !byMonth))
            return m_startWall;
        const qint64 years = lowDate.year() - start.year();
        // Days named by BYDAY, BYYEARDAY or BYMONTH with BYMONTHDAY: 1 January will do. BYMONTH
        // alone takes the day of the month from DTSTART, which January has. Neither: the
        // month and day of DTSTART, which a year may lack (29 February).
        const int month = byDay || byYearDay || byMonth ? 1 : start.month();
        const int dayOfMonth = byDay || byYearDay || (byMonth && byMonthDay) ? 1 : start.day();
        return lastWorking(years / interval, [&](qint64 yearsLater) {
            return QDate(start.year() + int(yearsLater), month, dayOfMonth);
        });
    }
    default:
        return m_startWall;
    }
    if (m_frame == Frame::Date && unit < kDay)
        return m_startWall;
    const qint64 step = unit * interval;
    return m_startWall + (low - m_startWall) / step * step;
}

void Series::expandSimpleRule(size_t index, qint64 low, qint64 high, std::vector<qint64> &walls) const
{
    const SimpleRule &rule = *m_simpleRules[index];
    qint64 limit = high;
    if (rule.until) {
        icaltimetype until = icalWall(wallSeconds(rule.until->date, rule.until->time), rule.until->isDate());
        if (rule.until->form == TimeForm::Utc)
            until.zone = icaltimezone_get_utc_timezone();
        limit = std::min(limit, untilWall(until));
    }
    if (limit < m_startWall || limit < low)
        return; // ended before the window
    qint64 &knownEnd = m_ruleEnd[index];
    if (rule.count > 0 && knownEnd != kEndUnknown && knownEnd < low)
        return; // its COUNT ran out before this window
    if (const auto end = rule.expand(m_startWall, low, limit, walls, walls.size() + kMaxInstancesPerWindow))
        knownEnd = *end;
}

bool Series::expandRule(size_t index, qint64 low, qint64 high, std::vector<qint64> &walls) const
{
    if (m_simpleRules[index]) {
        expandSimpleRule(index, low, high, walls);
        return true;
    }
    ParsedRule parsed(m_rules[index]);
    icalrecurrencetype &rule = parsed.rule;
    if (rule.freq == ICAL_NO_RECURRENCE)
        return false;
    const bool isDate = m_frame == Frame::Date;
    if (rule.freq == ICAL_YEARLY_RECURRENCE && hasPart(rule.by_week_no) && !hasPart(rule.by_day)
        && !hasPart(rule.by_month_day) && !hasPart(rule.by_year_day)) {
        // The weeks' day is DTSTART's. libical 3.0 leaves this case unfinished (wrong dates, or
        // a crash), and does the same rule with that day named right.
        rule.by_day[0] = short(wallDate(m_startWall).dayOfWeek() % 7 + 1); // icalrecurrencetype_weekday
        rule.by_day[1] = ICAL_RECURRENCE_ARRAY_MAX;
    }
    const int count = rule.count;
    rule.count = 0;
    qint64 limit = high;
    if (!icaltime_is_null_time(rule.until))
        limit = std::min(limit, untilWall(rule.until));
    if (limit < m_startWall || limit < low)
        return true; // ended before the window
    rule.until = icalWall(limit, isDate);
    qint64 &knownEnd = m_ruleEnd[index];
    if (count > 0 && knownEnd != kEndUnknown && knownEnd < low)
        return true; // its COUNT ran out before this window
    const qint64 from = count > 0 ? m_startWall : movedStart(rule, low);
    icalrecur_iterator *iterator = icalrecur_iterator_new(rule, icalWall(from, isDate));
    if (!iterator)
        return false; // a rule libical does not take, or one without any instance
    int allowed = count;
    int produced = 0;
    qint64 latest = m_startWall;
    const size_t cap = walls.size() + kMaxInstancesPerWindow;
    for (;;) {
        const icaltimetype next = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(next))
            break;
        const qint64 wall = wallOfIcal(next);
        if (count > 0) {
            if (produced == 0 && wall != m_startWall)
                allowed = count - 1; // DTSTART was the first
            if (++produced > allowed) {
                knownEnd = latest;
                break;
            }
            latest = std::max(latest, wall);
        }
        if (wall > limit)
            break;
        if (wall >= low) {
            walls.push_back(wall);
            if (walls.size() >= cap)
                break;
        }
    }
    icalrecur_iterator_free(iterator);
    return true;
}

std::vector<Occurrence> Series::occurrencesIn(QDate first, QDate last) const
{
    std::vector<Occurrence> out;
    if (!m_valid || !first.isValid() || !last.isValid() || last < first)
        return out;
    const auto inWindow = [&](const Occurrence &occurrence) {
        return occurrence.lastDay >= first && occurrence.firstDay <= last;
    };

    // Instances that start from this low on the frame's clock can reach the window: the
    // longest instance and the distance between any zone and the device's are allowed for.
    const qint64 low = wallSeconds(first.addDays(-(m_longestDays + 2)), QTime(0, 0));
    const qint64 high = wallSeconds(last.addDays(2), QTime(23, 59, 59));

    struct Candidate {
        qint64 key;
        qint64 wall; // on the frame's clock
        const AddedDate *added;
    };
    std::vector<Candidate> candidates;
    candidates.push_back(Candidate{m_startKey, m_startWall, nullptr});
    if (!m_rules.empty()) {
        std::vector<qint64> walls;
        for (size_t i = 0; i < m_rules.size(); ++i)
            if (!m_ruleRefused[i] && !expandRule(i, low, high, walls))
                m_ruleRefused[i] = true;
        for (const qint64 wall : walls)
            candidates.push_back(Candidate{keyOf(pointOfFrameWall(wall)), wall, nullptr});
    }
    for (const AddedDate &added : m_addedDates)
        candidates.push_back(Candidate{added.key, frameWallOfKey(added.key), &added});
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.key < b.key; });
    candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                 [](const Candidate &a, const Candidate &b) { return a.key == b.key; }),
                     candidates.end());

    for (const Candidate &candidate : candidates) {
        if (isExcluded(candidate.key, candidate.wall) || overrideOf(candidate.key, candidate.wall))
            continue;
        const Point start = candidate.added ? candidate.added->start : pointOfFrameWall(candidate.wall);
        const Point end = candidate.added && candidate.added->end ? *candidate.added->end : endOf(start, m_length);
        Occurrence occurrence = makeOccurrence(start, end);
        if (!inWindow(occurrence))
            continue;
        occurrence.texts = m_master;
        occurrence.recurrenceId = writtenOfFrameWall(candidate.wall);
        out.push_back(std::move(occurrence));
    }

    for (const Override &entry : m_overrides) {
        // An EXDATE for the instance removes its override too.
        const bool excluded = entry.matchesDay
                                  ? std::binary_search(m_excludedDays.begin(), m_excludedDays.end(), entry.key)
                                  : isExcluded(entry.key, entry.originalWall);
        if (entry.cancelled || excluded)
            continue;
        Occurrence occurrence = makeOccurrence(entry.start, endOf(entry.start, entry.length));
        if (!inWindow(occurrence))
            continue;
        occurrence.texts = entry.component;
        occurrence.isOverride = true;
        occurrence.recurrenceId = writtenOfFrameWall(entry.originalWall);
        out.push_back(std::move(occurrence));
    }

    std::sort(out.begin(), out.end(), [](const Occurrence &a, const Occurrence &b) {
        return std::tuple(a.startDate, !a.allDay, a.startTime.isValid() ? a.startTime.msecsSinceStartOfDay() : 0)
               < std::tuple(b.startDate, !b.allDay, b.startTime.isValid() ? b.startTime.msecsSinceStartOfDay() : 0);
    });
    return out;
}

} // namespace velmora
