#include "icsparse.h"

#include "common/common.h"
#include "icsfiletools.h"
#include "ics/reader.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace velmora {

namespace {

// Collects one EventData per VEVENT while the file is read, and rejects events that lack or
// repeat what an event needs. The records are kept by day, each day's in walk order (the
// order of the BEGIN lines), so that the commit looks up each day once.
class alignas(64) EventCollector final : public ics::ReadObserver
{
public:
    EventCollector(const QString &calendarName, qsizetype expectedEvents)
        // A copy of its own: two parts read at once would otherwise count references to the
        // same text from both threads for every event.
        : m_calendarName(calendarName.constData(), calendarName.size())
    {
        // Reserved address space costs nothing until it is used, and spares the copies of growth.
        m_pending.reserve(size_t(expectedEvents));
        m_uidHashes.reserve(size_t(expectedEvents));
    }

    // Sorts this part's records into days of their own, each in walk order, on the thread
    // that read the part: the commit then moves whole days into the table.
    void partRead() override
    {
        for (Day &day : m_days) {
            day.events.reserve(day.count);
            for (qint32 at = day.first; at >= 0; at = m_pending[size_t(at)].nextOfDay) {
                Pending &event = m_pending[size_t(at)];
                day.events.insertHashed(std::move(event.record), event.uidHash);
            }
        }
        m_pending = std::vector<Pending>(); // frees it on this thread
    }

    // Files every record in the events table: days in the order of their first event, each
    // day's records in walk order, which leaves the table as filing them one by one would.
    // laterParts are committed after this one: a day makes room for their events too.
    void commitTo(CalendarTables &tables, std::span<const std::unique_ptr<ics::ReadObserver>> laterParts)
    {
        tables.eventRecords.absorb(std::move(m_records));
        EventsTable &events = tables.events;
        for (Day &day : m_days) {
            DayEvents &dayEvents = events[day.date];
            qsizetype room = dayEvents.size() + day.events.size();
            for (const auto &later : laterParts)
                room += static_cast<const EventCollector &>(*later).countOn(dayKey(day.date));
            dayEvents.merge(std::move(day.events), room);
        }
    }

    // How many of this part's events lie on the day.
    [[nodiscard]] qsizetype countOn(quint32 key) const
    {
        const qint32 at = m_dayIndex.value(key, -1);
        return at < 0 ? 0 : m_days[size_t(at)].count;
    }

    void componentBegins(ics::Component &component, int lineNumber) override
    {
        if (component.kind() != ics::ComponentKind::VEvent)
            return;
        m_open.push_back(OpenEvent{&component, lineNumber, m_pending.size(), {}});
        m_pending.emplace_back();
    }

    void propertyRead(ics::Component &owner, const ics::ContentLine &line) override
    {
        if (line.id == ics::PropertyId::Other || m_open.empty() || m_open.back().component != &owner)
            return;
        Seen &seen = m_open.back().seen[size_t(line.id)];
        ++seen.count;
        if (seen.count == 1) {
            seen.value = line.value;
            seen.folded = line.folded;
            seen.lineNumber = line.lineNumber;
        } else if (seen.count == 2) {
            seen.repeatLine = line.lineNumber;
        }
    }

    void componentEnds(ics::Component &component, int lineNumber) override
    {
        if (m_open.empty() || m_open.back().component != &component)
            return;
        const OpenEvent &event = m_open.back();
        build(event, lineNumber, m_pending[event.slot]);
        m_open.pop_back();
        if (m_open.empty()) {
            // Events inside events end before their parents; filing waits for the outermost
            // so that each day keeps walk order.
            for (; m_filedUpTo < m_pending.size(); ++m_filedUpTo)
                file(m_filedUpTo);
        }
    }

private:
    // One event waiting for the commit; small, since a large file has many.
    struct Pending {
        EventRecordPtr record;
        size_t uidHash = 0; // hashed while the record is fresh in the cache
        qint32 nextOfDay = -1; // the next event of the same day, or -1
        quint32 day = 0;       // packed date, see dayKey
    };
    // A day of this part's events, in the order of first appearance.
    struct Day {
        Edate date;
        qint32 first = -1;
        qint32 last = -1;
        qsizetype count = 0;
        DayEvents events; // filled once the part is read
    };
    struct Seen {
        QByteArrayView value;
        int count = 0;
        int lineNumber = 0;
        int repeatLine = 0;
        bool folded = false;
    };
    struct OpenEvent {
        ics::Component *component;
        int lineNumber;
        size_t slot;
        std::array<Seen, 8> seen; // by PropertyId
    };

    static quint32 dayKey(const Edate &date)
    {
        return quint32(date.year) << 9 | quint32(date.month) << 5 | quint32(date.day);
    }

    QByteArrayView valueOf(const Seen &seen)
    {
        if (!seen.folded)
            return seen.value;
        m_scratch.resize(0); // keeps its capacity
        ics::appendUnfolded(m_scratch, seen.value);
        return m_scratch;
    }

    Edate dateOf(const Seen &seen, const char *name)
    {
        const QByteArrayView value = valueOf(seen);
        const auto date = ics::parseDateParts(value);
        if (!date)
            throw ics::ParseError(seen.lineNumber, QStringLiteral("%1 value %2 is not a date or a date-time")
                                                       .arg(QLatin1String(name), ics::excerpt(value)));
        return Edate(date->month, date->day, date->year);
    }

    void build(const OpenEvent &event, int endLine, Pending &pending)
    {
        const auto &seen = event.seen;
        auto at = [&](ics::PropertyId id) -> const Seen & { return seen[size_t(id)]; };
        const std::pair<ics::PropertyId, const char *> required[] = {
            {ics::PropertyId::Dtstart, "DTSTART"}, {ics::PropertyId::Dtstamp, "DTSTAMP"}, {ics::PropertyId::Uid, "UID"}};
        for (const auto &[id, name] : required)
            if (at(id).count == 0)
                throw ics::ParseError(event.lineNumber, QStringLiteral("VEVENT without %1 (it ends at line %2)")
                                                            .arg(QLatin1String(name))
                                                            .arg(endLine));
        const std::pair<ics::PropertyId, const char *> single[] = {
            {ics::PropertyId::Dtstart, "DTSTART"}, {ics::PropertyId::Uid, "UID"}, {ics::PropertyId::Summary, "SUMMARY"},
            {ics::PropertyId::Description, "DESCRIPTION"}, {ics::PropertyId::Created, "CREATED"}};
        for (const auto &[id, name] : single)
            if (at(id).count > 1)
                throw ics::ParseError(at(id).repeatLine,
                                      QStringLiteral("VEVENT holds %1 more than once").arg(QLatin1String(name)));
        const bool hasCreated = at(ics::PropertyId::Created).count > 0;
        if (!hasCreated && at(ics::PropertyId::Dtstamp).count > 1)
            throw ics::ParseError(at(ics::PropertyId::Dtstamp).repeatLine,
                                  QStringLiteral("VEVENT without CREATED holds DTSTAMP more than once"));

        pending.day = dayKey(dateOf(at(ics::PropertyId::Dtstart), "DTSTART"));
        EventRecordPtr record = m_records.make();
        record->orderby = hasCreated ? dateOf(at(ics::PropertyId::Created), "CREATED")
                                     : dateOf(at(ics::PropertyId::Dtstamp), "DTSTAMP");
        auto setText = [&](EventText &text, ics::PropertyId id, EventText::Decoding decoding) {
            text.setIcsValue(at(id).value, decoding, at(id).folded);
        };
        setText(record->uid, ics::PropertyId::Uid, EventText::Decoding::Text);
        record->calendar = m_calendarName;
        if (at(ics::PropertyId::Summary).count)
            setText(record->summary, ics::PropertyId::Summary, EventText::Decoding::Display);
        if (at(ics::PropertyId::Description).count)
            setText(record->description, ics::PropertyId::Description, EventText::Decoding::Display);
        if (at(ics::PropertyId::Categories).count)
            record->category = category(at(ics::PropertyId::Categories).value);
        record->veventobj = event.component;
        pending.uidHash = record->uid.utf8Hash();
        m_uidHashes.push_back(pending.uidHash);
        pending.record = std::move(record);
    }

    // Links the event into its day's list, making the day when it is new.
    void file(size_t slot)
    {
        Pending &pending = m_pending[slot];
        const quint32 key = pending.day;
        auto known = m_dayIndex.constFind(key);
        if (known == m_dayIndex.constEnd()) {
            known = m_dayIndex.insert(key, qint32(m_days.size()));
            m_days.push_back(Day{Edate(int(key >> 5 & 0xF), int(key & 0x1F), int(key >> 9)), -1, -1, 0, {}});
        }
        Day &day = m_days[size_t(*known)];
        if (day.last >= 0)
            m_pending[size_t(day.last)].nextOfDay = qint32(slot);
        else
            day.first = qint32(slot);
        day.last = qint32(slot);
        ++day.count;
    }

    // A calendar uses a handful of categories: decode each once and share the text.
    QString category(QByteArrayView value)
    {
        for (const auto &[bytes, text] : m_categories)
            if (bytes == value)
                return text;
        QString text = ics::decodeFoldedText(value);
        if (m_categories.size() < 64)
            m_categories.emplace_back(value.toByteArray(), text);
        return text;
    }

    QString m_calendarName;
    EventRecordArena m_records; // declared first: the records below live in it
    std::vector<OpenEvent> m_open;
    std::vector<Pending> m_pending;
    size_t m_filedUpTo = 0;
    std::vector<Day> m_days;
    QHash<quint32, qint32> m_dayIndex; // packed date to its place in m_days
    std::vector<std::pair<QByteArray, QString>> m_categories;

public:
    std::vector<size_t> m_uidHashes; // utf8Hash of each event's UID, for the UIDs written twice
    QByteArray m_scratch;
};

} // namespace

namespace {

// Reads the calendar with read(makeCollector) and commits it; nothing touches the tables
// before the whole file has been read and checked.
template <typename Read>
void parseAndCommit(const QString &icsfilebasename, CalendarTables &tables, qint64 size, Read &&read)
{
    trace("Parsing", icsfilebasename);
    if (tables.calendars.contains(icsfilebasename))
        throw IcsParseError(0, QStringLiteral("a calendar named %1 is already loaded").arg(icsfilebasename));
    // Generous: a plain event takes some 300 bytes.
    const qsizetype expectedEvents = qsizetype(std::max<qint64>(size, 0) / 128 + 16);
    ics::PartsRead parts =
        read([&] { return std::make_unique<EventCollector>(icsfilebasename, expectedEvents); });

    tables.calendars.insert(icsfilebasename, std::move(parts.document));
    tables.dirty.insert(icsfilebasename, false);
    tables.noteEventsChanged();
    const std::span<const std::unique_ptr<ics::ReadObserver>> collectors(parts.observers);
    for (size_t part = 0; part < collectors.size(); ++part)
        static_cast<EventCollector &>(*collectors[part]).commitTo(tables, collectors.subspan(part + 1));
    // The UIDs that stand on more than one VEVENT: changes to their events are told apart by
    // their places. Sorted hashes find them at a small part of the parse's cost.
    std::vector<size_t> hashes;
    for (const auto &collector : collectors) {
        const std::vector<size_t> &part = static_cast<const EventCollector &>(*collector).m_uidHashes;
        hashes.insert(hashes.end(), part.cbegin(), part.cend());
    }
    std::sort(hashes.begin(), hashes.end());
    QSet<size_t> repeated;
    for (auto at = std::adjacent_find(hashes.cbegin(), hashes.cend()); at != hashes.cend();
         at = std::adjacent_find(at + 1, hashes.cend()))
        repeated.insert(*at);
    tables.sync[icsfilebasename].repeatedUids = std::move(repeated);
}

} // namespace

void parseOneIcsFile(const QByteArray &bytes, const QString &icsfilebasename, CalendarTables &tables,
                     qsizetype parallelFrom)
{
    parseAndCommit(icsfilebasename, tables, bytes.size(), [&](const auto &makeCollector) {
        return ics::readInParts(bytes, makeCollector, parallelFrom);
    });
}

void parseOneIcsFile(QIODevice &stream, const QString &icsfilebasename, CalendarTables &tables,
                     qsizetype parallelFrom)
{
    const qint64 size = stream.isSequential() ? 0 : stream.size();
    parseAndCommit(icsfilebasename, tables, size, [&](const auto &makeCollector) {
        return ics::readFileInParts(stream, makeCollector, parallelFrom);
    });
}

} // namespace velmora
