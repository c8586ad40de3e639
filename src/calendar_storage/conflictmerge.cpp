#include "conflictmerge.h"

#include "calendarsync.h"
#include "icsfiletools.h"

#include <QHash>
#include <QSet>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmora {

namespace {

// A stamp's value as text that sorts as its moment does ("20261214T101010"); a date alone
// counts from its midnight. Empty when absent or not a date-time; every stamp is compared as
// written (RFC 5545 has LAST-MODIFIED and DTSTAMP in UTC).
QString stampOf(const ics::Component &vevent, QByteArrayView name)
{
    QString value = vevent.text(name).trimmed();
    if (value.endsWith(QLatin1Char('Z')) || value.endsWith(QLatin1Char('z')))
        value.chop(1);
    if (value.size() == 8)
        value += QStringLiteral("T000000");
    if (value.size() != 15 || value.at(8).toUpper() != QLatin1Char('T'))
        return {};
    for (qsizetype i = 0; i < value.size(); ++i)
        if (i != 8 && !value.at(i).isDigit())
            return {};
    value[8] = QLatin1Char('T');
    return value;
}

template <typename Visit>
void forEachEvent(const ics::Component &component, Visit &&visit)
{
    for (qsizetype i = 0; i < component.subcomponentCount(); ++i) {
        const ics::Component &child = component.subcomponent(i);
        if (child.hasName("VEVENT"))
            visit(child);
        forEachEvent(child, visit);
    }
}

// The copy's events by touch key, in document order: added events keep the copy's order.
std::vector<std::pair<QString, const ics::Component *>> eventsInOrder(const ics::Component &root)
{
    std::vector<std::pair<QString, const ics::Component *>> events;
    QHash<QString, int> seen;
    forEachEvent(root, [&](const ics::Component &vevent) {
        const QString key = eventKey(vevent);
        events.emplace_back(touchKey(key, seen[key]++), &vevent);
    });
    return events;
}

// The versions that gave way, as a calendar of their own with the time zones they name.
class Losers
{
public:
    void add(const ics::Component &vevent, const ics::Component &fromRoot)
    {
        if (!m_calendar)
            m_calendar = new_vcalendar();
        for (qsizetype i = 0; i < fromRoot.subcomponentCount(); ++i) {
            const ics::Component &zone = fromRoot.subcomponent(i);
            if (zone.hasName("VTIMEZONE") && !m_zones.contains(zone.text("TZID"))) {
                m_zones.insert(zone.text("TZID"));
                m_calendar->root().appendSubcomponent(zone.detachedCopy());
            }
        }
        m_calendar->root().appendSubcomponent(vevent.detachedCopy());
    }
    [[nodiscard]] QByteArray bytes() const { return m_calendar ? m_calendar->serialize() : QByteArray(); }

private:
    std::unique_ptr<ics::Document> m_calendar;
    QSet<QString> m_zones;
};

} // namespace

NewerVersion newerVersion(const ics::Component &ours, const ics::Component &theirs)
{
    const int ourSequence = ours.text("SEQUENCE").trimmed().toInt();
    const int theirSequence = theirs.text("SEQUENCE").trimmed().toInt();
    if (ourSequence != theirSequence)
        return ourSequence > theirSequence ? NewerVersion::Ours : NewerVersion::Theirs;
    for (const QByteArrayView stamp : {QByteArrayView("LAST-MODIFIED"), QByteArrayView("DTSTAMP")}) {
        const QString ourStamp = stampOf(ours, stamp);
        const QString theirStamp = stampOf(theirs, stamp);
        if (!ourStamp.isEmpty() && !theirStamp.isEmpty() && ourStamp != theirStamp)
            return ourStamp > theirStamp ? NewerVersion::Ours : NewerVersion::Theirs;
    }
    return NewerVersion::Neither;
}

CopyMergeResult mergeConflictCopy(CalendarTables &tables, const QString &calendar, const CalendarTables &copy)
{
    std::unique_ptr<ics::Document> *ourDocument = tables.calendars.find(calendar);
    const std::unique_ptr<ics::Document> *copyDocument = copy.calendars.find(calendar);
    if (!ourDocument || !*ourDocument || !copyDocument || !*copyDocument)
        throw std::logic_error("calendar or copy not in their tables: " + calendar.toStdString());
    ics::Component &ourRoot = (*ourDocument)->root();
    const ics::Component &copyRoot = (*copyDocument)->root();
    CalendarSyncState &sync = tables.sync[calendar];
    const QHash<QString, PlacedEvent> ourEvents = placedEvents(ourRoot, &sync.keyed);
    const auto significant = [](const ics::Component &vevent) { return significantForm(eventCanonicalForm(vevent)); };

    // The copy's records, each with its day: the new entries of the events table are copies of them.
    struct FiledRecord {
        Edate day;
        const EventData *record = nullptr;
    };
    QHash<const ics::Component *, FiledRecord> copyRecords;
    for (const auto &[day, records] : copy.events)
        for (const EventRecordPtr &record : records)
            copyRecords.insert(record->veventobj, FiledRecord{day, record.get()});
    // Our events' days, found once and only when an event is replaced.
    QHash<const ics::Component *, Edate> ourDays;
    const auto dayOfOurs = [&](const ics::Component *vevent) -> std::optional<Edate> {
        if (ourDays.isEmpty())
            for (const auto &[day, records] : tables.events)
                for (const EventRecordPtr &record : records)
                    if (record->calendar == calendar)
                        ourDays.insert(record->veventobj, day);
        const auto found = ourDays.constFind(vevent);
        return found == ourDays.cend() ? std::nullopt : std::optional<Edate>(*found);
    };
    const auto fileRecordOf = [&](const ics::Component &copyVevent, ics::Component *taken) {
        const auto filed = copyRecords.constFind(&copyVevent);
        if (filed == copyRecords.cend())
            return;
        auto record = std::make_unique<EventData>(*filed->record);
        record->calendar = calendar;
        record->veventobj = taken;
        tables.events[filed->day].insert(std::move(record));
    };

    CopyMergeResult result;
    Losers losers;
    std::vector<ics::ComponentPtr> replaced; // freed once nothing refers to them
    for (const auto &[key, theirVevent] : eventsInOrder(copyRoot)) {
        const auto our = ourEvents.constFind(key);
        const auto touched = sync.touched.constFind(key);
        if (our == ourEvents.cend()) {
            // Deleted in this run: the delete stands unless the copy changed the event since.
            if (touched != sync.touched.cend() && touched->change == EventChange::Deleted
                && significant(*theirVevent) == significantForm(touched->baseForm))
                continue;
            ics::ComponentPtr taken = theirVevent->detachedCopy();
            ics::Component *takenEvent = taken.get();
            noteEventChange(tables, calendar, *takenEvent, EventChange::Added);
            sync.fromConflictCopies.insert(key);
            ourRoot.appendSubcomponent(std::move(taken));
            fileRecordOf(*theirVevent, takenEvent);
            ++result.added;
            continue;
        }
        const ics::Component *ourVevent = our->vevent;
        if (significant(*ourVevent) == significant(*theirVevent))
            continue; // the same event, at most stamped anew
        // The user's edit in this run is the newest version there is; a copy that holds the
        // event as this run read it has nothing to add. What an earlier copy brought is weighed
        // by its stamps like the rest.
        const bool editedHere = touched != sync.touched.cend() && !sync.fromConflictCopies.contains(key);
        if (editedHere && touched->change == EventChange::Updated
            && significant(*theirVevent) == significantForm(touched->baseForm))
            continue;
        if (editedHere || newerVersion(*ourVevent, *theirVevent) != NewerVersion::Theirs) {
            losers.add(*theirVevent, copyRoot);
            ++result.kept;
            continue;
        }
        losers.add(*ourVevent, ourRoot);
        // Recorded as a cut and a paste in its place: an update of the event as read.
        noteEventChange(tables, calendar, *ourVevent, EventChange::Deleted);
        const std::optional<Edate> ourDay = dayOfOurs(ourVevent);
        const QString uid = ourVevent->text("UID");
        ics::ComponentPtr taken = theirVevent->detachedCopy();
        ics::Component *takenEvent = taken.get();
        replaced.push_back(our->parent->replaceSubcomponent(ourVevent, std::move(taken)));
        noteEventChange(tables, calendar, *takenEvent, EventChange::Added);
        sync.fromConflictCopies.insert(key);
        if (ourDay) {
            DayEvents *day = tables.events.find(*ourDay);
            const EventData *record = day ? day->find(calendar, uid) : nullptr;
            if (record && record->veventobj == ourVevent) {
                day->remove(calendar, uid);
                if (day->isEmpty())
                    tables.events.remove(*ourDay);
            }
        }
        fileRecordOf(*theirVevent, takenEvent);
        ++result.changed;
    }
    if (result.added + result.changed > 0) {
        // The time zones the copy's events name, where the calendar lacks them.
        QSet<QString> ourZones;
        for (qsizetype i = 0; i < ourRoot.subcomponentCount(); ++i)
            if (ourRoot.subcomponent(i).hasName("VTIMEZONE"))
                ourZones.insert(ourRoot.subcomponent(i).text("TZID"));
        for (qsizetype i = 0; i < copyRoot.subcomponentCount(); ++i) {
            const ics::Component &zone = copyRoot.subcomponent(i);
            if (zone.hasName("VTIMEZONE") && !ourZones.contains(zone.text("TZID")))
                ourRoot.appendSubcomponent(zone.detachedCopy());
        }
        tables.dirty[calendar] = true;
        tables.noteEventsChanged();
    }
    result.losers = losers.bytes();
    return result;
}

} // namespace velmora
