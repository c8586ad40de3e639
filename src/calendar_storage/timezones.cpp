#include "timezones.h"

#include "ics/syntax.h"
#include "libicalsetup.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <vector>
#include <limits>


namespace velmora {

namespace {

constexpr qint64 kSecondsPerDay = 86400;
constexpr qint64 kEpochJulianDay = 2440588; // 1970-01-01

int twoDigits(const char *p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// A parameter value as a content line writes it: quoted when it holds ':', ';' or ','.
QByteArray parameterValue(const QByteArray &value)
{
    if (value.contains(':') || value.contains(';') || value.contains(','))
        return '"' + value + '"';
    return value;
}

// A zone the file defines in a VTIMEZONE, whose offsets libical works out from the
// component's STANDARD and DAYLIGHT rules.
class ComponentTimeZone final : public TimeZoneRules
{
public:
    // Null when libical cannot make a zone of the text.
    static std::shared_ptr<const TimeZoneRules> fromText(const QByteArray &text)
    {
        ensureLibicalSetUp();
        icalcomponent *component = icalcomponent_new_from_string(text.constData());
        if (!component)
            return nullptr;
        if (icalcomponent_isa(component) != ICAL_VTIMEZONE_COMPONENT
            || !icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT)) {
            icalcomponent_free(component);
            return nullptr;
        }
        icaltimezone *zone = icaltimezone_new();
        if (!icaltimezone_set_component(zone, component)) { // takes the component on success only
            icalcomponent_free(component);
            icaltimezone_free(zone, 1);
            return nullptr;
        }
        return std::shared_ptr<const TimeZoneRules>(new ComponentTimeZone(zone));
    }
    ~ComponentTimeZone() override { icaltimezone_free(m_zone, 1); }

    int offsetAt(qint64 utcSeconds) const override
    {
        icaltimetype moment = icaltime_from_timet_with_zone(time_t(utcSeconds), 0, icaltimezone_get_utc_timezone());
        int isDaylight = 0;
        return icaltimezone_get_utc_offset_of_utc_time(m_zone, &moment, &isDaylight);
    }

private:
    explicit ComponentTimeZone(icaltimezone *zone) : m_zone(zone) {}
    icaltimezone *m_zone; // owned, with its component
};

// The offsets of a zone by the spans between its transitions, each looked up once: an offset
// holds from one transition to the next, and asking QTimeZone for each moment costs some
// microseconds. Spans are kept sorted and disjoint; the last one found is tried first.
// bench_repeats' calendar, six weeks from an index just built (thread CPU time, best of three
// on the loaded two-core VM): 77 ms with the spans for the TZID zones, 117 ms asking QTimeZone.
class OffsetSpans
{
public:
    // look(utcSeconds) gives the span around a moment not yet known.
    template <typename Look>
    int offsetAt(qint64 utcSeconds, Look &&look)
    {
        if (m_last < m_spans.size() && m_spans[m_last].holds(utcSeconds))
            return m_spans[m_last].offset;
        auto after = std::upper_bound(m_spans.begin(), m_spans.end(), utcSeconds,
                                      [](qint64 moment, const Span &span) { return moment < span.from; });
        if (after != m_spans.begin() && std::prev(after)->holds(utcSeconds)) {
            m_last = size_t(std::prev(after) - m_spans.begin());
            return m_spans[m_last].offset;
        }
        Span found = look(utcSeconds);
        // Kept apart from the spans beside it, should the zone's data disagree with themselves.
        if (after != m_spans.begin())
            found.from = std::max(found.from, std::prev(after)->to);
        if (after != m_spans.end())
            found.to = std::min(found.to, after->from);
        if (!found.holds(utcSeconds))
            return found.offset;
        if (m_spans.size() >= kMostSpans) {
            m_spans.clear();
            after = m_spans.end();
        }
        m_last = size_t(m_spans.insert(after, found) - m_spans.begin());
        return found.offset;
    }
    void clear() { m_spans.clear(); }

    struct Span {
        qint64 from = 0; // the first moment it holds
        qint64 to = 0;   // the first moment after it
        int offset = 0;
        [[nodiscard]] bool holds(qint64 moment) const { return from <= moment && moment < to; }
    };

    // The span of a QTimeZone's offset around a moment.
    static Span spanOf(const QTimeZone &zone, qint64 utcSeconds)
    {
        const QDateTime moment = QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC);
        Span span;
        span.offset = zone.offsetFromUtc(moment);
        const QTimeZone::OffsetData before = zone.previousTransition(moment.addSecs(1));
        QTimeZone::OffsetData after = zone.nextTransition(moment);
        // Qt 6.4 finds no next transition when asked at the last one its zone file lists
        // (Europe/Berlin, 2037-10-25 01:00 UTC), though the zone's rule goes on.
        if (!after.atUtc.isValid())
            after = zone.nextTransition(moment.addSecs(1));
        span.from = before.atUtc.isValid() ? before.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        span.to = after.atUtc.isValid() ? after.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        // Transitions unknown here, or a span at whose ends the zone has another offset: this
        // moment only.
        const auto offsetAt = [&](qint64 at) { return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(at, Qt::UTC)); };
        if (span.from > utcSeconds || span.to <= utcSeconds
            || (span.from != std::numeric_limits<qint64>::min() && offsetAt(span.from) != span.offset)
            || (span.to != std::numeric_limits<qint64>::max() && offsetAt(span.to - 1) != span.offset))
            span.from = utcSeconds, span.to = utcSeconds + 1;
        return span;
    }

private:
    static constexpr size_t kMostSpans = 4096; // some centuries of two changes a year
    std::vector<Span> m_spans;
    size_t m_last = 0;
};

// A zone of the IANA database, as the system's time-zone data describe it.
class SystemTimeZone final : public TimeZoneRules
{
public:
    explicit SystemTimeZone(QTimeZone zone) : m_zone(std::move(zone)) {}
    int offsetAt(qint64 utcSeconds) const override
    {
        return m_spans.offsetAt(utcSeconds, [this](qint64 moment) { return OffsetSpans::spanOf(m_zone, moment); });
    }

private:
    QTimeZone m_zone;
    mutable OffsetSpans m_spans; // the catalog that holds the zone is used from one thread at a time
};

std::atomic<quint32> deviceZoneGeneration{0};

// The process's local zone: what the device's clock shows. Asking the C library for each
// moment (Qt::LocalTime) costs a look at the zone file every time; each thread keeps the
// spans it has seen, until the device's zone changes. bench_repeats: month_warm_vs_load 34.7
// with a look per moment, 25.3 with one span kept (one run each).
class DeviceTimeZone final : public TimeZoneRules
{
public:
    int offsetAt(qint64 utcSeconds) const override
    {
        struct Known {
            quint32 generation = 0;
            OffsetSpans spans;
            QTimeZone zone;
            bool hasZone = false;
        };
        thread_local Known known;
        const quint32 generation = deviceZoneGeneration.load(std::memory_order_relaxed);
        if (!known.hasZone || known.generation != generation) {
            known.generation = generation;
            known.spans.clear();
            known.zone = QTimeZone::systemTimeZone();
            known.hasZone = true;
        }
        return known.spans.offsetAt(utcSeconds, [](qint64 moment) { return OffsetSpans::spanOf(known.zone, moment); });
    }
};

const DeviceTimeZone kDeviceZone;

} // namespace

// ---- Written values -------------------------------------------------------------------

QByteArray WrittenTime::valueText() const
{
    QByteArray out = ics::formatDateValue(date);
    if (form == TimeForm::Date)
        return out;
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "T%02d%02d%02d", time.hour(), time.minute(), time.second());
    out.append(buffer);
    if (form == TimeForm::Utc)
        out.append('Z');
    return out;
}

QByteArray WrittenTime::contentLine(QByteArrayView name) const
{
    QByteArray line = name.toByteArray().toUpper();
    if (form == TimeForm::Date)
        line += ";VALUE=DATE";
    else if (form == TimeForm::Zoned)
        line += ";TZID=" + parameterValue(tzid);
    line += ':';
    line += valueText();
    return line;
}

std::optional<WrittenTime> parseWrittenTime(QByteArrayView value, QByteArrayView tzid)
{
    value = value.trimmed();
    const auto parts = ics::parseDateParts(value);
    if (!parts)
        return std::nullopt;
    WrittenTime written;
    written.date = QDate(parts->year, parts->month, parts->day);
    if (value.size() == 8)
        return written;
    // A leap second is shown as the second before it.
    written.time = QTime(twoDigits(value.data() + 9), twoDigits(value.data() + 11),
                         std::min(twoDigits(value.data() + 13), 59));
    if (value.size() == 16) {
        written.form = TimeForm::Utc;
    } else if (!tzid.isEmpty()) {
        written.form = TimeForm::Zoned;
        written.tzid = tzid.toByteArray();
    } else {
        written.form = TimeForm::Floating;
    }
    return written;
}

std::optional<WrittenTime> parseWrittenTime(const ics::Property &property)
{
    QByteArray value = property.rawValue();
    if (const qsizetype comma = value.indexOf(','); comma >= 0)
        value.truncate(comma);
    const auto tzid = property.parameter("TZID");
    return parseWrittenTime(value, tzid && !tzid->isEmpty() ? QByteArrayView(tzid->first()) : QByteArrayView());
}

// ---- Wall-clock arithmetic ------------------------------------------------------------

qint64 wallSeconds(QDate date, QTime time)
{
    const qint64 days = date.toJulianDay() - kEpochJulianDay;
    return days * kSecondsPerDay + (time.isValid() ? time.msecsSinceStartOfDay() / 1000 : 0);
}

QDate wallDate(qint64 seconds)
{
    qint64 days = seconds / kSecondsPerDay;
    if (seconds % kSecondsPerDay < 0)
        --days;
    return QDate::fromJulianDay(days + kEpochJulianDay);
}

QTime wallTime(qint64 seconds)
{
    qint64 inDay = seconds % kSecondsPerDay;
    if (inDay < 0)
        inDay += kSecondsPerDay;
    return QTime::fromMSecsSinceStartOfDay(int(inDay * 1000));
}

qint64 deviceWallSeconds(qint64 utcSeconds) { return kDeviceZone.wallFromUtc(utcSeconds); }

void deviceTimeZoneChanged() { deviceZoneGeneration.fetch_add(1, std::memory_order_relaxed); }

qint64 utcFromDeviceWall(qint64 wallSeconds) { return kDeviceZone.utcFromWall(wallSeconds); }

qint64 TimeZoneRules::utcFromWall(qint64 wall) const
{
    // The offsets a day either side: no zone changes its offset twice within two days.
    const int before = offsetAt(wall - kSecondsPerDay);
    const int after = offsetAt(wall + kSecondsPerDay);
    if (before == after)
        return wall - before;
    const qint64 withBefore = wall - before;
    const qint64 withAfter = wall - after;
    const bool beforeHolds = offsetAt(withBefore) == before;
    const bool afterHolds = offsetAt(withAfter) == after;
    if (beforeHolds && afterHolds)
        return std::min(withBefore, withAfter); // the wall clock passes this time twice
    if (afterHolds)
        return withAfter;
    return withBefore; // either only it holds, or the time is skipped
}

// ---- The catalog ----------------------------------------------------------------------

TimeZoneCatalog::TimeZoneCatalog(const ics::Component &vcalendar) : m_calendar(vcalendar) {}

TimeZoneCatalog::~TimeZoneCatalog() = default;

void TimeZoneCatalog::indexTimeZoneComponents()
{
    m_indexed = true;
    for (qsizetype i = 0; i < m_calendar.subcomponentCount(); ++i) {
        const ics::Component &child = m_calendar.subcomponent(i);
        if (child.kind() != ics::ComponentKind::Other || !child.hasName("VTIMEZONE"))
            continue;
        const auto tzid = child.property("TZID");
        if (!tzid)
            continue;
        const QByteArray name = ics::unescapeText(tzid->rawValue()).trimmed();
        if (!m_timeZoneComponents.contains(name)) // the first of a name counts
            m_timeZoneComponents.insert(name, &child);
    }
}

const TimeZoneRules *TimeZoneCatalog::find(const QByteArray &tzid)
{
    if (const auto known = m_resolved.constFind(tzid); known != m_resolved.constEnd())
        return known->get();
    if (!m_indexed)
        indexTimeZoneComponents();
    std::shared_ptr<const TimeZoneRules> resolved;
    if (const ics::Component *component = m_timeZoneComponents.value(tzid)) {
        QByteArray text = component->untouchedBytes().toByteArray();
        if (text.isEmpty())
            component->writeTo(text, true);
        resolved = ComponentTimeZone::fromText(text);
    }
    if (!resolved) {
        QTimeZone zone(tzid);
        if (!zone.isValid())
            zone = QTimeZone(QTimeZone::windowsIdToDefaultIanaId(tzid));
        if (zone.isValid())
            resolved = std::make_shared<SystemTimeZone>(zone);
    }
    return m_resolved.insert(tzid, std::move(resolved))->get();
}

} // namespace velmora
