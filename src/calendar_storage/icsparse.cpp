#include "icsparse.h"

#include "common/common.h"
#include "icsfiletools.h"
#include "ics/reader.h"

#include <array>
#include <vector>

namespace velmora {

namespace {

// Collects one EventData per VEVENT while the file is read, in walk order (the order of the
// BEGIN lines), and rejects events that lack or repeat what an event needs.
class EventCollector final : public ics::ReadObserver
{
public:
    // One event waiting for the commit; small, since a large file has many.
    struct Pending {
        std::unique_ptr<EventData> record;
        size_t uidHash = 0; // hashed while the record is fresh in the cache
        quint16 year = 0;
        quint8 month = 0;
        quint8 day = 0;

        [[nodiscard]] Edate date() const { return Edate(month, day, year); }
    };

    EventCollector(const QString &calendarName, qsizetype expectedEvents) : m_calendarName(calendarName)
    {
        // Reserved address space costs nothing until it is used, and spares the copies of growth.
        m_pending.reserve(size_t(expectedEvents));
    }

    std::vector<Pending> takeEvents() { return std::move(m_pending); }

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
            seen.raw = line.raw;
            seen.valueStart = line.layout.valueStart;
            seen.folded = line.raw.size() != line.unfolded.size();
            seen.lineNumber = line.lineNumber;
        } else if (seen.count == 2) {
            seen.repeatLine = line.lineNumber;
        }
    }

    void componentEnds(ics::Component &component, int lineNumber) override
    {
        if (m_open.empty() || m_open.back().component != &component)
            return;
        const OpenEvent event = m_open.back();
        m_open.pop_back();
        m_pending[event.slot] = build(event, lineNumber);
    }

private:
    struct Seen {
        QByteArrayView raw;
        qsizetype valueStart = 0;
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

    QByteArrayView valueOf(const Seen &seen)
    {
        if (!seen.folded)
            return seen.raw.sliced(seen.valueStart);
        m_scratch.resize(0); // keeps its capacity
        ics::appendUnfolded(m_scratch, seen.raw);
        return QByteArrayView(m_scratch).sliced(seen.valueStart);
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

    Pending build(const OpenEvent &event, int endLine)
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

        Pending pending;
        const Edate day = dateOf(at(ics::PropertyId::Dtstart), "DTSTART");
        pending.year = quint16(day.year); // 1 to 9999, as the date check ensures
        pending.month = quint8(day.month);
        pending.day = quint8(day.day);
        auto record = std::make_unique<EventData>();
        record->orderby = hasCreated ? dateOf(at(ics::PropertyId::Created), "CREATED")
                                     : dateOf(at(ics::PropertyId::Dtstamp), "DTSTAMP");
        record->uid = ics::decodeText(valueOf(at(ics::PropertyId::Uid)));
        record->calendar = m_calendarName;
        if (at(ics::PropertyId::Summary).count)
            record->summary = displayTextFromIcs(valueOf(at(ics::PropertyId::Summary)));
        if (at(ics::PropertyId::Description).count)
            record->description = displayTextFromIcs(valueOf(at(ics::PropertyId::Description)));
        if (at(ics::PropertyId::Categories).count)
            record->category = category(valueOf(at(ics::PropertyId::Categories)));
        record->veventobj = event.component;
        pending.uidHash = qHash(record->uid);
        pending.record = std::move(record);
        return pending;
    }

    // A calendar uses a handful of categories: decode each once and share the text.
    QString category(QByteArrayView value)
    {
        for (const auto &[bytes, text] : m_categories)
            if (bytes == value)
                return text;
        QString text = ics::decodeText(value);
        if (m_categories.size() < 64)
            m_categories.emplace_back(value.toByteArray(), text);
        return text;
    }

    QString m_calendarName;
    std::vector<OpenEvent> m_open;
    std::vector<Pending> m_pending;
    std::vector<std::pair<QByteArray, QString>> m_categories;
    QByteArray m_scratch;
};

} // namespace

QString displayTextFromIcs(QByteArrayView value)
{
    QString text = ics::decodeText(value);
    // After the TEXT escapes: backslash-and-quote becomes a quote, then "=5C" a backslash.
    if (value.contains('\\') && value.contains('"'))
        text.replace(QLatin1String("\\\""), QLatin1String("\""));
    if (retainLiteralBackslashes && value.contains('='))
        text = backslash_unescape(text);
    return text;
}

void parseOneIcsFile(const QByteArray &bytes, const QString &icsfilebasename, CalendarTables &tables,
                     qsizetype parallelFrom)
{
    trace("Parsing", icsfilebasename);
    if (tables.calendars.contains(icsfilebasename))
        throw IcsParseError(0, QStringLiteral("a calendar named %1 is already loaded").arg(icsfilebasename));
    // A large file is read in two parts at once, each collecting the events of its part.
    // Generous: a plain event takes some 300 bytes.
    const qsizetype expectedEvents = bytes.size() / 128 + 16;
    ics::PartsRead read = ics::readInParts(
        bytes, [&] { return std::make_unique<EventCollector>(icsfilebasename, expectedEvents); }, parallelFrom);

    // Commit: nothing above touched the tables.
    tables.calendars.insert(icsfilebasename, std::move(read.document));
    tables.dirty.insert(icsfilebasename, false);
    for (const auto &observer : read.observers) {
        for (EventCollector::Pending &event : static_cast<EventCollector &>(*observer).takeEvents())
            tables.events[event.date()].insertHashed(std::move(event.record), event.uidHash);
    }
}

} // namespace velmora
