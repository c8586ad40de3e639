#include "occurrenceindex.h"

#include "libicalsetup.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <tuple>

namespace velmora {

namespace {

constexpr qint64 kOpen = std::numeric_limits<qint64>::max() / 4;
// A DATE-TIME in one zone may fall on the day before or after in the device's: a reach
// widened by this many days holds every day a value can land on.
constexpr qint64 kZoneMargin = 2;
// Classes of reach by length: 2^0 .. 2^kLongestClass days, then the open class.
constexpr int kLongestClass = 16;
// Months kept expanded: the window in view, its neighbours and a few visited before.
constexpr size_t kMonthsKept = 8;

struct Scanned {
    const EventData *record = nullptr;
    const ics::Component *component = nullptr;
    qint64 reachFirst = 0;
    qint64 reachLast = 0;
    bool owned = false;    // needs more than its date
    bool repeats = false;  // RRULE or RDATE
    bool isOverride = false;
    size_t uidHash = 0;
    qint64 tieKey = 0; // the calendar's rank, then orderby
    TimeZoneCatalog *zones = nullptr;
    quint64 linesHash = 0; // of its day and the lines that say when it happens
};

// DTSTART's date and whether it is a DATE. The table has the date already (the day it files
// the event under): the value is only checked for a time of day that exists, without parsing
// the line's parameters.
struct StartSeen {
    QDate date;
    bool isDate = false;
};

std::optional<StartSeen> startOf(const ics::Property &dtstart, const Edate &day)
{
    const QByteArrayView raw = dtstart.raw();
    const qsizetype colon = raw.lastIndexOf(':');
    const QDate date = day.to_datetime_date();
    if (colon < 0 || raw.contains('\n') || !date.isValid()) {
        const auto written = parseWrittenTime(dtstart); // folded, or unusual
        return written ? std::optional(StartSeen{written->date, written->isDate()}) : std::nullopt;
    }
    const QByteArrayView value = raw.sliced(colon + 1).trimmed();
    if (value.size() == 8)
        return StartSeen{date, true};
    const auto digits = [&](qsizetype at) {
        const char a = value[at], b = value[at + 1];
        return a >= '0' && a <= '9' && b >= '0' && b <= '9' ? (a - '0') * 10 + (b - '0') : 99;
    };
    if ((value.size() == 15 || (value.size() == 16 && value[15] == 'Z')) && value[8] == 'T' && digits(9) < 24
        && digits(11) < 60 && digits(13) <= 60)
        return StartSeen{date, false};
    return std::nullopt;
}

// Days from the start's date to the last day the event can cover (0: its start day only),
// from DTEND or DURATION, as written.
qint64 writtenSpanDays(const StartSeen &start, const std::optional<ics::Property> &dtend,
                       const std::optional<ics::Property> &duration, bool *reachesPastStartDay)
{
    qint64 span = 0;
    bool past = false;
    if (dtend) {
        if (const auto end = parseWrittenTime(*dtend)) {
            span = std::max<qint64>(start.date.daysTo(end->date), 0);
            // An all-day end is exclusive; a DATE-TIME end (of either kind of start) is read
            // by the expansion, which knows its zone.
            past = !(start.isDate && end->isDate() && span <= 1);
        }
    } else if (duration) {
        const QByteArray text = duration->rawValue().trimmed();
        const icaldurationtype length = icaldurationtype_from_string(text.constData());
        if (!icaldurationtype_is_bad_duration(length) && !length.is_neg) {
            const qint64 seconds = qint64(length.hours) * 3600 + qint64(length.minutes) * 60 + length.seconds;
            const qint64 days = qint64(length.weeks) * 7 + length.days;
            span = days + (seconds + 86399) / 86400;
            past = !(start.isDate && seconds == 0 && days <= 1);
        }
    }
    if (reachesPastStartDay)
        *reachesPastStartDay = past;
    return span;
}

// The last day an RRULE can reach from a start on startDay, from its UNTIL, or from its COUNT
// where the rule has an instance in every period (so that COUNT periods hold them all);
// kOpen otherwise.
qint64 ruleReachLast(const QByteArray &rule, QDate startDay)
{
    qint64 count = 0;
    qint64 interval = 1;
    QByteArray freq;
    bool byDay = false;
    bool otherParts = false; // parts that can leave a period without an instance
    for (const QByteArray &part : rule.split(';')) {
        const qsizetype equals = part.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray name = part.first(equals).trimmed().toUpper();
        const QByteArray value = part.mid(equals + 1).trimmed();
        if (name == "UNTIL") {
            if (const auto until = parseWrittenTime(value))
                return until->date.toJulianDay() + 1; // a UTC UNTIL may be the next day locally
            return kOpen;
        }
        if (name == "COUNT")
            count = value.toLongLong();
        else if (name == "INTERVAL")
            interval = std::max<qint64>(value.toLongLong(), 1);
        else if (name == "FREQ")
            freq = value.toUpper();
        else if (name == "BYDAY")
            byDay = true;
        else if (name != "WKST")
            otherParts = true;
    }
    if (byDay && freq != "WEEKLY")
        otherParts = true; // only a WEEKLY rule's BYDAY has a day in every period
    if (count <= 0 || otherParts)
        return kOpen;
    const qint64 start = startDay.toJulianDay();
    if (freq == "DAILY")
        return start + count * interval;
    if (freq == "WEEKLY")
        return start + (count + 1) * interval * 7;
    if (freq == "MONTHLY" && startDay.day() <= 28)
        return start + (count + 1) * interval * 31;
    if (freq == "YEARLY" && !(startDay.month() == 2 && startDay.day() == 29))
        return start + (count + 1) * interval * 366;
    return kOpen;
}

} // namespace

struct OccurrenceIndex::Entry {
    const EventData *record = nullptr;
    SeriesParts parts;
    qint64 reachFirst = 0;
    qint64 reachLast = 0;
    quint32 tieRank = 0; // its place among the entries by calendar, then orderby
    TimeZoneCatalog *zones = nullptr; // its calendar's
    std::unique_ptr<Series> series; // made when first expanded
};

struct OccurrenceIndex::Month {
    QDate first;
    quint64 lastUse = 0;
    std::vector<Occurrence> occurrences;
    std::vector<DayOccurrence> placed;  // every day's occurrences, day after day
    std::vector<size_t> dayStarts;      // where each day begins in placed, and the end
};

OccurrenceIndex::OccurrenceIndex(const CalendarTables &tables) : m_tables(tables) {}
OccurrenceIndex::~OccurrenceIndex() = default;

void OccurrenceIndex::refresh()
{
    if (m_built && m_revision == m_tables.eventsRevision)
        return;
    build();
}

void OccurrenceIndex::clearCache()
{
    m_months.clear();
    for (Entry &entry : m_entries)
        entry.series.reset(); // a series reads some values on the device's clock when prepared
}

size_t OccurrenceIndex::ownedEventCount()
{
    refresh();
    return m_owned.size();
}

bool OccurrenceIndex::owns(const EventData &record)
{
    refresh();
    return std::binary_search(m_owned.begin(), m_owned.end(), &record);
}

void OccurrenceIndex::build()
{
    ensureLibicalSetUp();
    // Everything the index holds follows from what this pass reads, which the fingerprint
    // sums up: the calendars with their zones, and, in the table's order, every event it may
    // own with its record, its VEVENT, its day and the lines that say when it happens. An edit
    // that changes none of these (a title, a note, an event of one whole day) leaves the index
    // as it was, months expanded included; texts are read from the VEVENTs when shown.
    // bench_repeats, three runs each interleaved on the loaded two-core VM: edit_vs_budget
    // 21-43 with this, 46-76 made anew; it adds some 12 ms to a whole build (thread CPU time,
    // best of twelve: 86 ms against 70-75).
    quint64 fingerprint = simpleRuleArithmetic() ? 1 : 2;
    const auto hashInto = [](quint64 &hash, QByteArrayView bytes) { hash = qHashBits(bytes.data(), size_t(bytes.size()), hash); };
    const auto add = [&](QByteArrayView bytes) { hashInto(fingerprint, bytes); };
    const auto bytesOf = [](const auto &value) { return QByteArrayView(reinterpret_cast<const char *>(&value), sizeof value); };
    const auto addValue = [&](const auto &value) { add(bytesOf(value)); };
    for (const auto &[name, document] : m_tables.calendars) {
        add(QByteArrayView(reinterpret_cast<const char *>(name.constData()), name.size() * 2));
        const ics::Component *root = document ? &document->root() : nullptr;
        addValue(root);
        for (qsizetype i = 0; root && i < root->subcomponentCount(); ++i) {
            const ics::Component &child = root->subcomponent(i);
            if (child.kind() != ics::ComponentKind::Other || !child.hasName("VTIMEZONE"))
                continue;
            addValue(&child);
            QByteArray text = child.untouchedBytes().toByteArray();
            if (text.isEmpty())
                child.writeTo(text, true);
            add(text);
        }
    }
    QHash<QString, std::shared_ptr<TimeZoneCatalog>> catalogs; // by calendar
    const auto catalogOf = [&](const QString &calendar) -> TimeZoneCatalog & {
        auto known = catalogs.find(calendar);
        if (known == catalogs.end()) {
            const auto *document = m_tables.calendars.find(calendar);
            // Every record's calendar is in the table; an empty one stands in should it not be.
            static const ics::Component empty("VCALENDAR");
            known = catalogs.insert(calendar, std::make_shared<TimeZoneCatalog>(document && *document ? (*document)->root()
                                                                                                     : empty));
        }
        return **known;
    };

    // The records in the table's order, then looked at in the order of their addresses: the
    // records, their VEVENTs and the file's bytes were made in the file's order, so that the
    // pass reads memory mostly forwards. bench_repeats' calendar (thread CPU time, best of
    // three on the loaded two-core VM): the build 82-91 ms so, 122-139 ms in the table's order.
    struct Filed {
        const EventData *record;
        const Edate *day;
        quint32 place; // in the table's order
    };
    std::vector<Filed> records;
    for (const auto &[day, events] : m_tables.events)
        for (const EventRecordPtr &record : events)
            records.push_back(Filed{record.get(), &day, quint32(records.size())});
    std::sort(records.begin(), records.end(), [](const Filed &a, const Filed &b) { return a.record < b.record; });

    // Ties within a day and start time go by calendar name, then orderby, as the table's own.
    QStringList calendarNames;
    for (const auto &[name, document] : m_tables.calendars)
        calendarNames << name;
    std::sort(calendarNames.begin(), calendarNames.end(), codePointLess);
    QHash<QString, qint64> calendarRank;
    for (qsizetype i = 0; i < calendarNames.size(); ++i)
        calendarRank.insert(calendarNames[i], i);
    const QString *lastCalendar = nullptr;
    qint64 lastRank = 0;
    TimeZoneCatalog *lastZones = nullptr;

    // One look at every record's VEVENT, the outcome at the record's place in the table. What
    // is taken from the record and its bytes is taken here, while they are at hand.
    std::vector<Scanned> scannedAt(records.size());
    std::vector<QByteArray> rules;
    for (const Filed &filed : records) {
        const EventData *record = filed.record;
        const ics::Component *component = record->veventobj;
        if (!component)
            continue;
        quint64 linesHash = 0;
        hashInto(linesHash, bytesOf(*filed.day));
        std::optional<ics::Property> dtstart, dtend, duration;
        rules.clear();
        bool hasAddedDates = false;
        bool isOverride = false;
        component->forEachProperty([&](const ics::Property &property) {
            // Told apart by the first letter before the whole name: most lines are none of
            // these. bench_repeats' calendar (thread CPU time, three runs each on the loaded
            // two-core VM): the build 78-86 ms so, 90-99 ms with every name compared.
            switch (property.raw().isEmpty() ? 0 : property.raw()[0] & ~0x20) {
            case 'D':
                if (property.hasName("DTSTART"))
                    dtstart = property;
                else if (property.hasName("DTEND"))
                    dtend = property;
                else if (property.hasName("DURATION"))
                    duration = property;
                else
                    return;
                break;
            case 'R':
                if (property.hasName("RRULE"))
                    rules.push_back(property.rawValue());
                else if (property.hasName("RDATE"))
                    hasAddedDates = true;
                else if (property.hasName("RECURRENCE-ID"))
                    isOverride = true;
                else
                    return;
                break;
            case 'E': // what a series reads besides
                if (!property.hasName("EXDATE"))
                    return;
                break;
            case 'S':
                if (!property.hasName("STATUS") && !property.hasName("SEQUENCE"))
                    return;
                break;
            default:
                return;
            }
            hashInto(linesHash, property.raw());
        });
        const auto start = dtstart ? startOf(*dtstart, *filed.day) : std::nullopt;
        if (!start)
            continue; // stays with its date in the table
        Scanned &entry = scannedAt[filed.place];
        entry.record = record;
        entry.component = component;
        entry.isOverride = isOverride;
        entry.repeats = !rules.empty() || hasAddedDates;
        bool reachesPast = false;
        const qint64 span = writtenSpanDays(*start, dtend, duration, &reachesPast);
        entry.owned = entry.repeats || isOverride || reachesPast || !start->isDate;
        const qint64 startDay = start->date.toJulianDay();
        entry.reachFirst = hasAddedDates ? -kOpen : startDay - kZoneMargin;
        qint64 last = startDay;
        for (const QByteArray &rule : rules)
            last = std::max(last, ruleReachLast(rule, start->date));
        if (hasAddedDates)
            last = kOpen;
        entry.reachLast = last >= kOpen ? kOpen : last + span + kZoneMargin;
        entry.uidHash = record->uid.utf8Hash();
        if (!lastCalendar || record->calendar != *lastCalendar) {
            lastCalendar = &record->calendar;
            lastRank = calendarRank.value(record->calendar, calendarNames.size());
            lastZones = &catalogOf(record->calendar);
        }
        const Edate orderby = record->orderby.value_or(Edate());
        entry.tieKey = lastRank << 32 | qint64(orderby.year) << 9 | orderby.month << 5 | orderby.day;
        entry.zones = lastZones;
        entry.linesHash = linesHash;
    }
    std::vector<Scanned> scanned;
    scanned.reserve(records.size());
    bool anyOverride = false;
    for (const Scanned &entry : scannedAt) {
        if (entry.record) {
            scanned.push_back(entry);
            anyOverride = anyOverride || entry.isOverride;
        }
    }
    scannedAt = {};
    QSet<size_t> overriddenUids; // utf8Hash of the UIDs that have overrides
    if (anyOverride)
        for (const Scanned &entry : scanned)
            if (entry.isOverride)
                overriddenUids.insert(entry.uidHash);
    // The events the index may own, in the table's order; an event of one whole day, which
    // no override names, is none of its business.
    for (const Scanned &entry : scanned) {
        if (entry.owned || entry.isOverride || overriddenUids.contains(entry.uidHash)) {
            addValue(entry.record);
            addValue(entry.component);
            addValue(entry.tieKey);
            addValue(entry.uidHash);
            addValue(entry.linesHash);
        }
    }
    if (m_built && fingerprint == m_fingerprint) {
        m_revision = m_tables.eventsRevision;
        return;
    }
    m_built = true;
    m_revision = m_tables.eventsRevision;
    m_fingerprint = fingerprint;
    m_entries.clear();
    m_reachClasses.assign(kLongestClass + 2, {});
    m_owned.clear();
    m_months.clear();
    m_catalogs = std::move(catalogs);

    // The overrides by their series' calendar and UID.
    using Key = std::pair<QString, QString>;
    QHash<Key, std::vector<const Scanned *>> overridesOf;
    for (const Scanned &entry : scanned)
        if (entry.isOverride)
            overridesOf[Key(entry.record->calendar, entry.record->uid.text())].push_back(&entry);
    QHash<Key, Scanned *> masterOf;
    if (!overridesOf.isEmpty()) {
        for (Scanned &entry : scanned) {
            if (entry.isOverride || !overriddenUids.contains(entry.uidHash))
                continue;
            const Key key(entry.record->calendar, entry.record->uid.text());
            if (!overridesOf.contains(key))
                continue;
            // Of two VEVENTs with one UID and no RECURRENCE-ID, the one that repeats is the
            // series the overrides belong to; the other stays an event of its own.
            Scanned *&master = masterOf[key];
            if (!master || (!master->repeats && entry.repeats))
                master = &entry;
        }
    }

    std::vector<std::pair<const Scanned *, SeriesParts>> made;
    for (Scanned &entry : scanned) {
        if (entry.isOverride)
            continue; // placed with its series below, or as an event of its own
        const bool isMaster = !masterOf.isEmpty() && overriddenUids.contains(entry.uidHash)
                              && masterOf.value(Key(entry.record->calendar, entry.record->uid.text())) == &entry;
        if (!entry.owned && !isMaster)
            continue;
        SeriesParts parts{entry.component, {}};
        if (isMaster) {
            for (const Scanned *override : overridesOf.value(Key(entry.record->calendar, entry.record->uid.text()))) {
                parts.overrides.push_back(override->component);
                // An override may move its instance anywhere.
                entry.reachFirst = std::min(entry.reachFirst, override->reachFirst);
                entry.reachLast = std::max(entry.reachLast, override->reachLast);
                m_owned.push_back(override->record);
            }
        }
        made.emplace_back(&entry, std::move(parts));
    }
    for (auto it = overridesOf.cbegin(); it != overridesOf.cend(); ++it) {
        if (masterOf.contains(it.key()))
            continue;
        for (const Scanned *orphan : it.value()) // an override without its series shows as it is
            made.emplace_back(orphan, SeriesParts{orphan->component, {}});
    }

    std::vector<std::pair<qint64, size_t>> order; // (calendar and orderby, place in made)
    order.reserve(made.size());
    for (size_t i = 0; i < made.size(); ++i)
        order.emplace_back(made[i].first->tieKey, i);
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    m_entries.reserve(made.size());
    m_owned.reserve(m_owned.size() + made.size());
    for (const auto &[key, place] : order) {
        auto &[scannedEntry, parts] = made[place];
        Entry &entry = m_entries.emplace_back();
        entry.record = scannedEntry->record;
        entry.parts = std::move(parts);
        entry.reachFirst = scannedEntry->reachFirst;
        entry.reachLast = scannedEntry->reachLast;
        entry.zones = scannedEntry->zones;
        entry.tieRank = quint32(m_entries.size() - 1);
        m_owned.push_back(entry.record);
    }
    for (Entry &entry : m_entries) {
        const qint64 length = entry.reachLast - entry.reachFirst;
        int reachClass = kLongestClass + 1;
        if (entry.reachFirst > -kOpen && entry.reachLast < kOpen)
            for (int k = 0; k <= kLongestClass; ++k)
                if (length <= (qint64(1) << k)) {
                    reachClass = k;
                    break;
                }
        m_reachClasses[size_t(reachClass)].push_back(&entry);
    }
    for (auto &reachClass : m_reachClasses)
        std::sort(reachClass.begin(), reachClass.end(),
                  [](const Entry *a, const Entry *b) { return a->reachFirst < b->reachFirst; });
    std::sort(m_owned.begin(), m_owned.end());
}

void OccurrenceIndex::addReachQueries(QDate first, QDate last, std::vector<Entry *> &out)
{
    const qint64 low = first.toJulianDay();
    const qint64 high = last.toJulianDay();
    for (size_t k = 0; k < m_reachClasses.size(); ++k) {
        const auto &reachClass = m_reachClasses[k];
        // An entry of class k that reaches low starts at most 2^k days before it.
        auto at = reachClass.begin();
        if (k <= size_t(kLongestClass))
            at = std::lower_bound(reachClass.begin(), reachClass.end(), low - (qint64(1) << k),
                                  [](const Entry *e, qint64 day) { return e->reachFirst < day; });
        for (; at != reachClass.end() && (*at)->reachFirst <= high; ++at)
            if ((*at)->reachLast >= low)
                out.push_back(*at);
    }
}

void OccurrenceIndex::expandMonth(QDate firstOfMonth, quint64 use)
{
    // Room for it among the months kept: the least recently used goes, never one that this
    // call has handed out.
    if (m_months.size() >= kMonthsKept) {
        auto oldest = m_months.end();
        for (auto it = m_months.begin(); it != m_months.end(); ++it)
            if (it->second->lastUse != use && (oldest == m_months.end() || it->second->lastUse < oldest->second->lastUse))
                oldest = it;
        if (oldest != m_months.end())
            m_months.erase(oldest);
    }

    auto month = std::make_unique<Month>();
    month->first = firstOfMonth;
    month->lastUse = use;
    const QDate lastOfMonth = firstOfMonth.addDays(firstOfMonth.daysInMonth() - 1);
    std::vector<Entry *> entries;
    addReachQueries(firstOfMonth, lastOfMonth, entries);
    // In rank order, so that the occurrences of a day that start together are in that order
    // as they come.
    std::sort(entries.begin(), entries.end(), [](const Entry *a, const Entry *b) { return a->tieRank < b->tieRank; });
    std::vector<const Entry *> ownerOf;
    for (Entry *entry : entries) {
        if (!entry->series)
            entry->series = std::make_unique<Series>(entry->parts, *entry->zones);
        for (Occurrence &occurrence : entry->series->occurrencesIn(firstOfMonth, lastOfMonth)) {
            month->occurrences.push_back(std::move(occurrence));
            ownerOf.push_back(entry);
        }
    }
    place(*month, ownerOf);
    m_months.insert_or_assign(firstOfMonth.toJulianDay(), std::move(month));
}

void OccurrenceIndex::place(Month &month, const std::vector<const Entry *> &ownerOf)
{
    // Each occurrence on each of its days in this month, sorted within the day: all-day and
    // multi-day first, then by start, then by the event's rank, which is the order they came in.
    struct Placing {
        qint64 order;
        quint32 occurrence;
    };
    const qint64 monthStart = month.first.toJulianDay();
    const int days = month.first.daysInMonth();
    const qint64 monthEnd = monthStart + days - 1;
    std::vector<std::vector<Placing>> byDay(static_cast<size_t>(days));
    for (size_t i = 0; i < month.occurrences.size(); ++i) {
        const Occurrence &occurrence = month.occurrences[i];
        const bool first = occurrence.allDay || occurrence.firstDay != occurrence.lastDay;
        const qint64 order = (first ? 0 : qint64(1) << 61) | occurrence.startDate.toJulianDay() << 27
                             | (occurrence.startTime.isValid() ? occurrence.startTime.msecsSinceStartOfDay() : 0);
        const qint64 from = std::max(occurrence.firstDay.toJulianDay(), monthStart);
        const qint64 to = std::min(occurrence.lastDay.toJulianDay(), monthEnd);
        for (qint64 day = from; day <= to; ++day)
            byDay[size_t(day - monthStart)].push_back(Placing{order, quint32(i)});
    }
    month.dayStarts.assign(size_t(days) + 1, 0);
    size_t placed = 0;
    for (const auto &day : byDay)
        placed += day.size();
    month.placed.reserve(placed);
    for (size_t day = 0; day < byDay.size(); ++day) {
        auto &placings = byDay[day];
        std::sort(placings.begin(), placings.end(), [](const Placing &a, const Placing &b) {
            return a.order < b.order || (a.order == b.order && a.occurrence < b.occurrence);
        });
        month.dayStarts[day] = month.placed.size();
        for (const Placing &placing : placings)
            month.placed.push_back(DayOccurrence{ownerOf[placing.occurrence]->record, &month.occurrences[placing.occurrence]});
    }
    month.dayStarts[size_t(days)] = month.placed.size();
}

void OccurrenceIndex::prepareNeighbours(QDate first, QDate last)
{
    refresh();
    if (!first.isValid() || !last.isValid() || last < first)
        return;
    // The months in view keep their place: they were used last.
    const quint64 use = ++m_use;
    for (const QDate month : {QDate(first.year(), first.month(), 1).addMonths(-1), QDate(last.year(), last.month(), 1).addMonths(1)}) {
        if (const auto known = m_months.find(month.toJulianDay()); known != m_months.end())
            known->second->lastUse = use;
        else
            expandMonth(month, use);
    }
}

std::vector<std::span<const DayOccurrence>> OccurrenceIndex::occurrencesIn(QDate first, QDate last)
{
    refresh();
    std::vector<std::span<const DayOccurrence>> out;
    if (!first.isValid() || !last.isValid() || last < first)
        return out;
    const quint64 use = ++m_use;
    // The months of the range that are kept are marked used; the others are expanded.
    const QDate lastMonth(last.year(), last.month(), 1);
    for (QDate month(first.year(), first.month(), 1); month <= lastMonth; month = month.addMonths(1)) {
        if (const auto known = m_months.find(month.toJulianDay()); known != m_months.end())
            known->second->lastUse = use;
        else
            expandMonth(month, use);
    }

    out.reserve(size_t(first.daysTo(last) + 1));
    QDate day = first;
    while (day <= last) {
        const Month &month = *m_months.at(QDate(day.year(), day.month(), 1).toJulianDay());
        for (; day <= last && day.month() == month.first.month() && day.year() == month.first.year();
             day = day.addDays(1)) {
            const size_t index = size_t(day.day() - 1);
            const size_t begin = month.dayStarts[index];
            const size_t end = month.dayStarts[index + 1];
            out.emplace_back(month.placed.data() + begin, end - begin);
        }
    }
    return out;
}

} // namespace velmora
