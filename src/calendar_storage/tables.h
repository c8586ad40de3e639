// The calendar tables. The program makes one set and hands it to whoever reads or changes the
// calendars; emptying happens in place, so references into a set stay valid.
#pragma once

#include "edate.h"
#include "eventdata.h"
#include "ics/tree.h"
#include "orderedmap.h"
#include "common/slotarena.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velmora {

// Calendar file name (with ".ics") to its VCALENDAR tree, owned by the table.
using CalendarsTable = InsertionOrderedMap<QString, std::unique_ptr<ics::Document>>;
// Calendar file name to "changed since loaded or saved"; the same keys as CalendarsTable.
using CalendarsDirty = InsertionOrderedMap<QString, bool>;
// Ends a record's life: one made on its own is deleted; one that a load placed in a record
// arena is only destroyed, its memory going with the arena. Converts from the default
// deleter, so a std::unique_ptr<EventData> can be handed in anywhere.
struct EventRecordDeleter {
    bool inArena = false;
    EventRecordDeleter() = default;
    explicit EventRecordDeleter(bool inArena) noexcept : inArena(inArena) {}
    EventRecordDeleter(std::default_delete<EventData>) noexcept {} // NOLINT: the plain case
    void operator()(EventData *record) const noexcept
    {
        if (inArena)
            record->~EventData();
        else
            delete record;
    }
};
using EventRecordPtr = std::unique_ptr<EventData, EventRecordDeleter>;

// Where a load places its event records: blocks of many instead of one allocation each. A
// record that leaves the table is destroyed, and its slot stays unused until the arena goes.
// Measured with the component arena: see ComponentArena.
class EventRecordArena
{
public:
    [[nodiscard]] EventRecordPtr make()
    {
        return EventRecordPtr(::new (m_slots.allocate()) EventData(), EventRecordDeleter(true));
    }
    // Takes over the other arena's blocks, which then live as long as this one.
    void absorb(EventRecordArena &&other) { m_slots.absorb(std::move(other.m_slots)); }
    void clear() { m_slots.clear(); }

private:
    SlotArena<EventData, 1024> m_slots;
};

// A day's events by calendar and UID, in insertion order: one UID may stand in two calendars
// (an invitation kept in both, a copied file), and each is an event of its own. Records live
// on the heap so that their addresses never change: dialogs hold the very record, and updates
// change it in place. The key is the record's own calendar and uid, which never change while
// it is filed.
class DayEvents
{
public:
    using Records = std::vector<EventRecordPtr>;

    [[nodiscard]] EventData *find(const QString &calendar, const QString &uid) const;
    [[nodiscard]] bool contains(const QString &calendar, const QString &uid) const
    {
        return find(calendar, uid) != nullptr;
    }
    // Files the record under its calendar and uid; a record with both keeps its place and is
    // replaced.
    EventData &insert(EventRecordPtr record)
    {
        const size_t hash = record->uid.utf8Hash();
        return insertHashed(std::move(record), hash);
    }
    EventData &insertHashed(EventRecordPtr record, size_t uidHash);
    bool remove(const QString &calendar, const QString &uid);
    // Removes every record of the calendar in one pass; returns how many went.
    qsizetype removeCalendar(const QString &calendar);
    // Files the other day's records after this day's, in their order, as inserting them one
    // by one would; other is left empty. room: how many records the day will hold in all.
    void merge(DayEvents &&other, qsizetype room = 0);
    // Room for count records in all, so that a batch of inserts grows the day once.
    void reserve(qsizetype count)
    {
        m_records.reserve(size_t(count));
        m_hashes.reserve(size_t(count));
    }

    [[nodiscard]] qsizetype size() const { return qsizetype(m_records.size()); }
    [[nodiscard]] bool isEmpty() const { return m_records.empty(); }
    // The records' UIDs in insertion order.
    [[nodiscard]] QList<QString> keys() const;
    // The records in insertion order.
    [[nodiscard]] Records::const_iterator begin() const { return m_records.begin(); }
    [[nodiscard]] Records::const_iterator end() const { return m_records.end(); }

private:
    // A day finds a uid by its hash, from its file's bytes, without decoding it; a crowded day
    // also indexes the hashes, so that a calendar with all its events on one day loads in
    // linear time. bench_ics (interleaved medians of five runs): load_vs_floor 0.31 and
    // memory_vs_file 1.94 with this, 0.21 and 2.34 with a QMultiHash per day.
    static constexpr size_t kIndexFrom = 32;
    template <typename Uid>
    [[nodiscard]] qsizetype indexOf(const QString &calendar, const Uid &uid, size_t hash) const;
    void rebuildIndex();

    Records m_records;
    std::vector<size_t> m_hashes; // utf8Hash of each record's uid
    std::unique_ptr<std::unordered_multimap<size_t, size_t>> m_index; // for crowded days
};
// Every day that has at least one event.
using EventsTable = InsertionOrderedMap<Edate, DayEvents>;

// What identifies the bytes of a calendar's file as they were read or last written, so that a
// save or the folder's watch can tell whether another program changed the file since.
struct CalendarFileIdentity {
    qint64 size = -1;   // -1: no file known (a calendar made in memory, or one never read)
    qint64 mtimeNs = 0; // modification time, nanoseconds since the epoch
    // The content's hash (calendarContentHash); none yet: the hash of the calendar tree's source
    // bytes, taken only when a look at the file asks for it, so that a load spends nothing on it.
    std::optional<quint64> hash;
};

// What this run did to one event of a calendar since it was read or last saved.
enum class EventChange : quint8 { Added, Updated, Deleted };
struct TouchedEvent {
    EventChange change = EventChange::Updated;
    QByteArray baseForm; // the event as read (eventCanonicalForm); empty for one added here
};

// The VEVENTs of one event key in a calendar as it was read, in document order (null once
// deleted), and those added with that key since. Their places tell apart the copies of a UID
// that some programs write more than once.
struct KeyedEvents {
    std::vector<const ics::Component *> asRead;
    std::vector<const ics::Component *> added;
};

// Per calendar: its file's identity and the events this run touched, by touch key (the event
// key with the event's place among those of its key, see touchKey).
struct CalendarSyncState {
    CalendarFileIdentity file;
    QHash<QString, TouchedEvent> touched;
    QHash<QString, KeyedEvents> keyed; // the keys touched so far
    // EventText::utf8Hash of the UIDs that stand on more than one VEVENT in the file as read;
    // only events of these need their places looked up when touched.
    QSet<size_t> repeatedUids;
    // Touch keys whose change came from merging a conflict copy, not from an edit of the user's.
    QSet<QString> fromConflictCopies;

    // The calendar was read or written anew: nothing of this run is pending any more.
    void resetChanges()
    {
        touched.clear();
        keyed.clear();
        fromConflictCopies.clear();
    }
};

// The three tables together, with what loads, edits and saves keep beside them.
struct CalendarTables {
    CalendarsTable calendars;
    EventRecordArena eventRecords; // where the loads placed the events' records
    EventsTable events;
    CalendarsDirty dirty;
    // Grows with every change to the events (a load, an edit, emptying), so that what is
    // derived from them (the search's folded texts) knows when to be made anew.
    quint64 eventsRevision = 0;
    QHash<QString, CalendarSyncState> sync; // by calendar file name; kept by loads, edits and saves

    CalendarTables() = default;
    CalendarTables(CalendarTables &&) noexcept = default; // takes everything over; frees nothing
    // This set's own contents go first, in clear's order, then the other's come over.
    CalendarTables &operator=(CalendarTables &&other) noexcept
    {
        if (this != &other) {
            clear();
            calendars = std::move(other.calendars);
            eventRecords = std::move(other.eventRecords);
            events = std::move(other.events);
            dirty = std::move(other.dirty);
            noteEventsChanged();
            sync = std::move(other.sync);
        }
        return *this;
    }
    ~CalendarTables() { clear(); }

    // Empties all three in place. Events go first: they point into the calendars and live
    // in the record arena.
    void clear()
    {
        events.clear();
        dirty.clear();
        sync.clear();
        calendars.clear();
        eventRecords.clear();
        noteEventsChanged();
    }
    void noteEventsChanged() { ++eventsRevision; }
};

// Whether any calendar changed since it was loaded or saved.
[[nodiscard]] bool anyCalendarDirty(const CalendarsDirty &dirty);

// A day's events in display order: by calendar file name (code point by code point, so
// Work.ics comes before home.ics), then by orderby; ties keep the day's insertion order.
[[nodiscard]] QList<EventData *> sortedDayEvents(const DayEvents &day);

// Code-point order of two texts (QString's own order is by UTF-16 unit, which differs for
// characters beyond the Basic Multilingual Plane).
[[nodiscard]] bool codePointLess(const QString &a, const QString &b);

} // namespace velmora
