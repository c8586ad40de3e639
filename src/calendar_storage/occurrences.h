// The occurrences of an event on the device's calendar days: the dates a repeating event
// (RRULE, RDATE, EXDATE and the overrides that carry a RECURRENCE-ID) falls on, each with the
// days it covers from its start to its end, in the device's time zone.
//
// libical does the recurrence arithmetic (icalrecur_iterator on the RRULE text) and the
// offsets of a file's own VTIMEZONE; the values come from our own tree, and nothing here
// writes to it. A Series is prepared once per event and expands only the window it is asked
// for: nothing is expanded up front, so that a cache per series and month can sit above it.
#pragma once

#include "ics/tree.h"
#include "simplerule.h"
#include "timezones.h"

#include <QByteArray>
#include <QDate>
#include <QTime>
#include <optional>
#include <vector>

struct icaltimetype;
struct icalrecurrencetype;

namespace velmora {

struct Occurrence {
    // Where it starts and ends on the device's clock. All-day and floating values are shown as
    // written; UTC and zoned times are converted to the device's zone.
    QDate startDate;
    QTime startTime; // invalid for an all-day occurrence
    QDate endDate;   // all-day: the day after the last day (DTEND is exclusive)
    QTime endTime;   // invalid for an all-day occurrence
    bool allDay = false;
    // The component whose texts (SUMMARY, DESCRIPTION, ...) the occurrence shows: the series'
    // master, or the override that replaces this instance.
    const ics::Component *texts = nullptr;
    bool isOverride = false;
    // The instance's original start, in the form and zone of the master's DTSTART: what a
    // RECURRENCE-ID or an EXDATE for it writes.
    WrittenTime recurrenceId;
    // The device's days it covers. A timed occurrence that ends at 00:00 does not cover the
    // day it ends on; one without length covers its start day.
    QDate firstDay;
    QDate lastDay;

    [[nodiscard]] bool covers(QDate day) const { return firstDay <= day && day <= lastDay; }
};

// The VEVENTs of one calendar that make one event: the master and the overrides that share its
// UID and carry a RECURRENCE-ID.
struct SeriesParts {
    const ics::Component *master = nullptr;
    std::vector<const ics::Component *> overrides;
};

// Every event of the calendar, in the order of the first VEVENT of each, in one pass over its
// VEVENTs. An override whose master is missing is an event of its own (master set to it, no
// overrides), as is a second VEVENT without RECURRENCE-ID under a UID already seen.
[[nodiscard]] std::vector<SeriesParts> seriesOfCalendar(const ics::Component &vcalendar);

// One event prepared for expansion. Holds views of its components and zones from the catalog:
// the calendar document and the catalog must outlive it. Cheap to keep for every event of a
// large calendar: it holds the rule texts, the parsed exceptions and added dates, and the
// overrides' keys, and expands nothing until asked. Not for use from two threads at once.
class Series
{
public:
    Series(const ics::Component &master, std::vector<const ics::Component *> overrides, TimeZoneCatalog &zones);
    Series(const SeriesParts &parts, TimeZoneCatalog &zones) : Series(*parts.master, parts.overrides, zones) {}
    ~Series();
    Series(Series &&) noexcept;
    Series &operator=(Series &&) noexcept;

    // The master has a DTSTART that can be read; a series without one has no occurrences.
    [[nodiscard]] bool isValid() const { return m_valid; }
    // The master has an RRULE or an RDATE.
    [[nodiscard]] bool repeats() const { return !m_rules.empty() || !m_addedDates.empty(); }
    [[nodiscard]] const ics::Component &master() const { return *m_master; }

    // The occurrences that cover any of the device's days first to last (both included), by
    // start. Expands only instances that can reach the window: a rule without COUNT starts
    // from a whole number of periods before it rather than from DTSTART (see occurrences.cpp).
    [[nodiscard]] std::vector<Occurrence> occurrencesIn(QDate first, QDate last) const;

private:
    // How the instances' timeline is read: dates, floating wall-clock times, or moments.
    enum class Frame : quint8 { Date, Floating, Moment };
    // A point of the timeline: a Julian day, wall-clock seconds or UTC seconds by the frame it
    // was read in; zone is the zone of a zoned value, for adding whole days on its clock.
    struct Point {
        Frame frame = Frame::Date;
        qint64 value = 0;
        const TimeZoneRules *zone = nullptr;
    };
    // A length: whole days, added on the start's clock, then exact seconds.
    struct Length {
        qint64 days = 0;
        qint64 seconds = 0;
    };
    struct AddedDate {
        qint64 key = 0;
        Point start;
        std::optional<Point> end; // a PERIOD's own end
    };
    struct Override {
        const ics::Component *component = nullptr;
        qint64 key = 0;          // of the instance it replaces
        qint64 originalWall = 0; // that instance's start on the frame's clock
        bool matchesDay = false; // a RECURRENCE-ID written as a DATE for a timed series: key is its day
        bool cancelled = false;
        int sequence = 0;
        Point start;
        Length length;
    };

    // The key that identifies an instance: a Julian day, wall-clock or UTC seconds, by the
    // series' frame.
    [[nodiscard]] qint64 keyOf(const Point &point) const;
    [[nodiscard]] qint64 frameWallOfKey(qint64 key) const;
    [[nodiscard]] Point pointOfFrameWall(qint64 wall) const;
    [[nodiscard]] qint64 zoneUtcFromWall(qint64 wall) const;
    [[nodiscard]] Point resolve(const WrittenTime &written) const;
    [[nodiscard]] WrittenTime writtenOfFrameWall(qint64 wall) const;
    // The point on the device's wall clock (floating and all-day values as written).
    [[nodiscard]] static qint64 localWall(const Point &point);
    [[nodiscard]] static Point endOf(const Point &start, const Length &length);
    [[nodiscard]] static qint64 daysSpanned(const Length &length);
    // A DURATION value ("P1D", "PT1H30M"); a negative one counts as none.
    [[nodiscard]] static std::optional<Length> parseDuration(QByteArrayView text);
    // DTEND - start, or DURATION; nullopt when the component has neither.
    [[nodiscard]] std::optional<Length> lengthOf(const std::optional<ics::Property> &dtend,
                                                 const std::optional<ics::Property> &duration, const Point &start) const;
    void addDates(const ics::Property &property);
    void addOverride(const ics::Component &component);
    [[nodiscard]] bool isExcluded(qint64 key, qint64 wall) const;
    [[nodiscard]] const Override *overrideOf(qint64 key, qint64 wall) const;
    [[nodiscard]] Occurrence makeOccurrence(const Point &start, const Point &end) const;
    [[nodiscard]] qint64 untilWall(const icaltimetype &until) const;
    // The instances of a rule that SimpleRule reads, as expandRule gives them.
    void expandSimpleRule(size_t index, qint64 low, qint64 high, std::vector<qint64> &walls) const;
    [[nodiscard]] qint64 movedStart(const icalrecurrencetype &rule, qint64 low) const;
    // Appends the frame-clock starts of the rule's instances from low to high; false when
    // libical refuses the rule.
    bool expandRule(size_t index, qint64 low, qint64 high, std::vector<qint64> &walls) const;

    const ics::Component *m_master = nullptr;
    TimeZoneCatalog *m_zones = nullptr;
    bool m_valid = false;
    Frame m_frame = Frame::Date;
    const TimeZoneRules *m_zone = nullptr; // a zoned DTSTART's zone; null for UTC
    WrittenTime m_start;                   // DTSTART as written
    qint64 m_startWall = 0;                // DTSTART on the frame's wall clock
    qint64 m_startKey = 0;
    Length m_length;                      // DTEND - DTSTART, or DURATION
    qint64 m_longestDays = 0;             // the longest instance, in days, rounded up
    std::vector<QByteArray> m_rules;      // RRULE values
    std::vector<std::optional<SimpleRule>> m_simpleRules; // those computed without libical
    mutable std::vector<bool> m_ruleRefused; // by libical: asked once only
    mutable std::vector<qint64> m_ruleEnd;   // a COUNT rule's last instance, once a walk saw it
    std::vector<AddedDate> m_addedDates;  // RDATE values
    std::vector<qint64> m_excludedKeys;   // EXDATE values, sorted
    std::vector<qint64> m_excludedDays;   // EXDATE dates of a timed series (Julian days), sorted
    std::vector<Override> m_overrides;
};

} // namespace velmora
