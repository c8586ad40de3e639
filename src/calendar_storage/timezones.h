// Dates and times as a calendar file writes them, and the time zones their TZID names.
//
// A DATE-TIME is one of three forms: UTC ("Z"), floating (no zone: the same wall-clock time
// wherever the reader is) or tied to a zone by TZID. A TZID is resolved through the file's own
// VTIMEZONE of that name (read by libical from the component's text), else the IANA zone of
// that name, else a Windows zone name ("W. Europe Standard Time") through its IANA equivalent.
// Moments are shown in the device's zone, which is the process's local time zone.
#pragma once

#include "ics/tree.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QTime>
#include <memory>
#include <optional>

namespace velmora {

enum class TimeForm : quint8 {
    Date,     // a whole day: VALUE=DATE
    Floating, // a wall-clock time without zone
    Utc,      // "Z"
    Zoned,    // a wall-clock time in the zone its TZID names
};

// A DATE or DATE-TIME value as written, with the zone it names.
struct WrittenTime {
    QDate date;
    QTime time; // invalid for a DATE
    TimeForm form = TimeForm::Date;
    QByteArray tzid; // Zoned only: the TZID parameter as written

    [[nodiscard]] bool isDate() const { return form == TimeForm::Date; }
    // "20260105", "20260105T093000" or "20260105T083000Z".
    [[nodiscard]] QByteArray valueText() const;
    // The whole content line for a property of that name, without line break:
    // "EXDATE;VALUE=DATE:20260105", "EXDATE;TZID=Europe/Berlin:20260105T093000", ...
    [[nodiscard]] QByteArray contentLine(QByteArrayView name) const;

    friend bool operator==(const WrittenTime &, const WrittenTime &) = default;
};

// One DATE or DATE-TIME value ("20260105", "20260105T093000", "20260105T083000Z"). tzid is the
// property's TZID parameter; it applies to a DATE-TIME without "Z" only. nullopt when the value
// is neither form or names a day or time that does not exist.
[[nodiscard]] std::optional<WrittenTime> parseWrittenTime(QByteArrayView value, QByteArrayView tzid = {});
// The first value of a DATE or DATE-TIME property, with its TZID.
[[nodiscard]] std::optional<WrittenTime> parseWrittenTime(const ics::Property &property);

// Seconds since 1970-01-01 00:00 of a wall-clock time read as if it were UTC: the arithmetic
// of dates and times without any zone.
[[nodiscard]] qint64 wallSeconds(QDate date, QTime time);
[[nodiscard]] QDate wallDate(qint64 wallSeconds);
[[nodiscard]] QTime wallTime(qint64 wallSeconds);

// A moment (seconds since the epoch) as the device's wall clock shows it.
[[nodiscard]] qint64 deviceWallSeconds(qint64 utcSeconds);
// The device's wall-clock time as a moment (a skipped time taken with the offset before the skip).
[[nodiscard]] qint64 utcFromDeviceWall(qint64 wallSeconds);
// The device's zone is the process's (TZ, else the system's), read again after this is called:
// for when the user changes the zone while the program runs.
void deviceTimeZoneChanged();

// A time zone: its offset from UTC at any moment.
class TimeZoneRules
{
public:
    virtual ~TimeZoneRules() = default;
    // Seconds east of UTC at the moment.
    [[nodiscard]] virtual int offsetAt(qint64 utcSeconds) const = 0;

    // The moment a wall-clock time of this zone names. A time that occurs twice (clocks set
    // back) is the first of them; a time that the zone skips (clocks set forward) is read with
    // the offset before the skip, so 02:30 on a day that jumps from 02:00 to 03:00 is 03:30.
    [[nodiscard]] qint64 utcFromWall(qint64 wallSeconds) const;
    [[nodiscard]] qint64 wallFromUtc(qint64 utcSeconds) const { return utcSeconds + offsetAt(utcSeconds); }
};

// The zones that the TZIDs of one calendar document name. Resolves each name once, on first
// use, and keeps the outcome; the document must outlive the catalog. Not for use from two
// threads at once.
class TimeZoneCatalog
{
public:
    explicit TimeZoneCatalog(const ics::Component &vcalendar);
    ~TimeZoneCatalog();
    TimeZoneCatalog(const TimeZoneCatalog &) = delete;
    TimeZoneCatalog &operator=(const TimeZoneCatalog &) = delete;

    // The zone of that TZID; null when neither the file, the IANA database nor the Windows
    // names know it.
    [[nodiscard]] const TimeZoneRules *find(const QByteArray &tzid);

private:
    void indexTimeZoneComponents();

    const ics::Component &m_calendar;
    bool m_indexed = false;
    QHash<QByteArray, const ics::Component *> m_timeZoneComponents;
    QHash<QByteArray, std::shared_ptr<const TimeZoneRules>> m_resolved; // null: unknown name
};

} // namespace velmora
