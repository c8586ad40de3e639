#include "timezones.h"

#include "ics/syntax.h"
#include "libicalsetup.h"

#include <QDateTime>
#include <QTimeZone>

#include <atomic>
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

// A zone of the IANA database, as the system's time-zone data describe it.
class SystemTimeZone final : public TimeZoneRules
{
public:
    explicit SystemTimeZone(QTimeZone zone) : m_zone(std::move(zone)) {}
    int offsetAt(qint64 utcSeconds) const override
    {
        return m_zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC));
    }

private:
    QTimeZone m_zone;
};

std::atomic<quint32> deviceZoneGeneration{0};

// The process's local zone: what the device's clock shows. Asking the C library for each
// moment (Qt::LocalTime) costs a look at the zone file every time; an offset holds from one
// transition to the next, so each thread keeps the span of the last answer. bench_repeats:
// month_warm_vs_load 34.7 with a look per moment, 25.3 with the span (one run each).
class DeviceTimeZone final : public TimeZoneRules
{
public:
    int offsetAt(qint64 utcSeconds) const override
    {
        struct Span {
            quint32 generation = 0;
            qint64 from = 1; // empty until filled
            qint64 to = 0;
            int offset = 0;
        };
        thread_local Span span;
        const quint32 generation = deviceZoneGeneration.load(std::memory_order_relaxed);
        if (span.generation == generation && utcSeconds >= span.from && utcSeconds < span.to)
            return span.offset;
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const QDateTime moment = QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC);
        span.generation = generation;
        span.offset = zone.offsetFromUtc(moment);
        const QTimeZone::OffsetData before = zone.previousTransition(moment.addSecs(1));
        const QTimeZone::OffsetData after = zone.nextTransition(moment);
        span.from = before.atUtc.isValid() ? before.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        span.to = after.atUtc.isValid() ? after.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        if (span.from > utcSeconds || span.to <= utcSeconds) // transitions unknown here: this moment only
            span.from = span.to = utcSeconds, span.to = utcSeconds + 1;
        return span.offset;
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
