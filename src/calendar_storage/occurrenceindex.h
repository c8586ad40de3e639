// Which events the device's days show beyond their DTSTART's date, and where: repeats (RRULE,
// RDATE, overrides), spans of several days and times shown in the device's zone.
//
// The events table files every event under the date its DTSTART writes. An event whose date
// alone says everything (an all-day DTSTART of one day, no rule, no override) stays there; the
// index owns every other one and answers, for a range of the device's days, the occurrences of
// each day. What a day shows is then the table's events of that day that the index does not
// own, plus the index's occurrences of that day.
//
// Made in one pass over the table, without expanding anything. When the tables'
// eventsRevision moves on the pass is made again, and what the index holds is made anew only
// when the pass finds a change in what it reads: an edit of a title or a note, or of an event
// of one whole day, keeps every month expanded. A range is answered from a cache per month that holds every
// owned event's occurrences in that month, sorted per day: a month is expanded once, and a
// month move expands only the month that comes into view, or nothing when the screen let
// prepareNeighbours expand it while idle. Each event has a reach (from its first to its last
// possible day), kept sorted, so that an event that ended before a month, or starts after it,
// is never looked at for it.
#pragma once

#include "occurrences.h"
#include "tables.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace velmora {

// One occurrence on one day.
struct DayOccurrence {
    // The table's record of the event the occurrence belongs to: the series' own (its master
    // VEVENT's) for an instance and for an override alike, since an edit opens the series.
    const EventData *record = nullptr;
    // Its times and texts (occurrence->texts is the override's component for an override).
    const Occurrence *occurrence = nullptr;
};

class OccurrenceIndex
{
public:
    // The tables must outlive the index.
    explicit OccurrenceIndex(const CalendarTables &tables);
    ~OccurrenceIndex();
    OccurrenceIndex(const OccurrenceIndex &) = delete;
    OccurrenceIndex &operator=(const OccurrenceIndex &) = delete;

    // The index shows this record's event: leave it out of the table's plain events of its day.
    // Overrides are owned along with their series.
    [[nodiscard]] bool owns(const EventData &record);

    // The occurrences on each of the device's days from first to last (element i is the day
    // first.addDays(i)): all-day and multi-day first, then by start time, then by calendar
    // and UID. Valid until the next call, or until the tables change.
    [[nodiscard]] std::vector<std::span<const DayOccurrence>> occurrencesIn(QDate first, QDate last);

    // Expands the month before first and the month after last, so that a move to either finds
    // it ready: for the screen to call once it is idle after showing first..last. A month costs
    // what a move into it would (bench_repeats: move against move_prepared).
    void prepareNeighbours(QDate first, QDate last);

    // Forgets every month expanded and every series prepared so far: for when the device's
    // time zone changed.
    void clearCache();

    // Looks again (or first) at the tables when their revision moves on; the calls above do this.
    void refresh();

    // How many events the index owns, and how many months it holds expanded (for tests and
    // benchmarks).
    [[nodiscard]] size_t ownedEventCount();
    [[nodiscard]] size_t cachedMonthCount() const { return m_months.size(); }

private:
    struct Entry;
    struct Month;

    void build();
    void addReachQueries(QDate first, QDate last, std::vector<Entry *> &out);
    // Expands a month not kept yet, and keeps it.
    void expandMonth(QDate firstOfMonth, quint64 use);
    static void place(Month &month, const std::vector<const Entry *> &ownerOf);

    const CalendarTables &m_tables;
    bool m_built = false;
    quint64 m_revision = 0;
    quint64 m_fingerprint = 0; // of what the last build read
    quint64 m_use = 0;
    QHash<QString, std::shared_ptr<TimeZoneCatalog>> m_catalogs; // by calendar; before the series that use them
    std::vector<Entry> m_entries;
    // The entries by how far they reach: class k holds reaches of at most 2^k days, the last
    // class the open ones; each sorted by its first day.
    std::vector<std::vector<Entry *>> m_reachClasses;
    std::vector<const EventData *> m_owned; // sorted
    std::unordered_map<qint64, std::unique_ptr<Month>> m_months; // by the Julian day of the month's first
};

} // namespace velmora
