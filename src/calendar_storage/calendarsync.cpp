#include "calendarsync.h"

#include "edate.h"
#include "icsfiletools.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <utility>
#include <vector>

namespace velmora {

quint64 calendarContentHash(QByteArrayView bytes)
{
    // A fixed seed: hashes are compared within one run only, but must agree across threads.
    return quint64(qHash(bytes, size_t(0x5eed5eedu)));
}

QString eventKey(const ics::Component &vevent)
{
    QString key = vevent.text("UID");
    if (const auto recurrence = vevent.property("RECURRENCE-ID"))
        key += QChar(0x1f) + QString::fromUtf8(recurrence->rawValue());
    return key;
}

namespace {

void appendCanonical(const ics::Component &component, QByteArray &out)
{
    out += "BEGIN:" + component.name().toUpper() + '\n';
    for (const ics::Property &property : component.properties())
        out += property.unfolded() + '\n';
    for (qsizetype i = 0; i < component.subcomponentCount(); ++i)
        appendCanonical(component.subcomponent(i), out);
    out += "END:" + component.name().toUpper() + '\n';
}

// Every VEVENT of a tree with the component that holds it, first occurrence of each key.
struct PlacedEvent {
    ics::Component *parent = nullptr;
    const ics::Component *vevent = nullptr;
};
template <typename Visit>
void forEachPlacedEvent(ics::Component &component, Visit &&visit)
{
    for (qsizetype i = 0; i < component.subcomponentCount(); ++i) {
        ics::Component &child = component.subcomponent(i);
        if (child.hasName("VEVENT"))
            visit(component, child);
        forEachPlacedEvent(child, visit);
    }
}

QHash<QString, PlacedEvent> placedEvents(ics::Component &root)
{
    QHash<QString, PlacedEvent> byKey;
    forEachPlacedEvent(root, [&](ics::Component &parent, const ics::Component &vevent) {
        const QString key = eventKey(vevent);
        if (!byKey.contains(key))
            byKey.insert(key, PlacedEvent{&parent, &vevent});
    });
    return byKey;
}

QString describeEvent(const ics::Component &vevent)
{
    QString text = QLatin1Char('\'') + backslash_unescape(vevent.text("SUMMARY")) + QLatin1Char('\'');
    if (const auto start = vevent.property("DTSTART"))
        if (const auto date = start->date())
            text += QStringLiteral(" on ") + Edate::from_datetime(*date).as_nice_string();
    return text;
}

} // namespace

QByteArray eventCanonicalForm(const ics::Component &vevent)
{
    QByteArray out;
    appendCanonical(vevent, out);
    return out;
}

void noteEventChange(CalendarTables &tables, const QString &calendar, const ics::Component &vevent,
                     EventChange change)
{
    QHash<QString, TouchedEvent> &touched = tables.sync[calendar].touched;
    const QString key = eventKey(vevent);
    const auto known = touched.find(key);
    if (known == touched.end()) {
        touched.insert(key, TouchedEvent{change, change == EventChange::Added ? QByteArray() : eventCanonicalForm(vevent)});
        return;
    }
    if (known->change == EventChange::Added) {
        if (change == EventChange::Deleted)
            touched.erase(known); // made and gone within the run: nothing for the file
        return;
    }
    if (change == EventChange::Deleted)
        known->change = EventChange::Deleted;
    // Added again under a deleted key (a paste of the same event): an update of what was read.
    else if (known->change == EventChange::Deleted)
        known->change = EventChange::Updated;
}

bool sameContent(const CalendarFileIdentity &identity, const ics::Document *loaded, QByteArrayView bytes)
{
    if (identity.size < 0 || identity.size != bytes.size())
        return false;
    if (identity.hash)
        return *identity.hash == calendarContentHash(bytes);
    // Never written since read: the tree still holds the bytes it came from.
    return loaded && QByteArrayView(loaded->source()) == bytes;
}

CalendarMerge mergeCalendar(ics::Document &theirs, const ics::Document &ours, const CalendarSyncState &sync)
{
    CalendarMerge result;
    ics::Component &theirRoot = theirs.root();
    const QHash<QString, PlacedEvent> theirEvents = placedEvents(theirRoot);
    // Ours is only read: the const_cast lets the walk share one helper.
    const QHash<QString, PlacedEvent> ourEvents = placedEvents(const_cast<ics::Component &>(ours.root()));

    // Their changes to events this run left alone stay as they are; only counted for the message.
    for (auto their = theirEvents.cbegin(); their != theirEvents.cend(); ++their) {
        if (sync.touched.contains(their.key()))
            continue;
        const auto our = ourEvents.constFind(their.key());
        if (our == ourEvents.cend()) {
            ++result.othersKept;
            continue;
        }
        // Most events are the same bytes on both sides; only the others need a closer look.
        const QByteArrayView ourBytes = our->vevent->untouchedBytes();
        if (!ourBytes.isEmpty() && ourBytes == their->vevent->untouchedBytes())
            continue;
        if (eventCanonicalForm(*our->vevent) != eventCanonicalForm(*their->vevent))
            ++result.othersKept;
    }
    for (auto our = ourEvents.cbegin(); our != ourEvents.cend(); ++our)
        if (!sync.touched.contains(our.key()) && !theirEvents.contains(our.key()))
            ++result.othersKept; // deleted over there

    auto conflictCalendar = new_vcalendar();
    bool anyConflict = false;
    auto keepTheirsAsConflict = [&](const ics::Component &theirVevent) {
        if (!anyConflict) {
            // Their time zone definitions, so that the copy reads as they meant it.
            for (qsizetype i = 0; i < theirRoot.subcomponentCount(); ++i)
                if (theirRoot.subcomponent(i).hasName("VTIMEZONE"))
                    conflictCalendar->root().appendSubcomponent(theirRoot.subcomponent(i).detachedCopy());
            anyConflict = true;
        }
        conflictCalendar->root().appendSubcomponent(theirVevent.detachedCopy());
        result.conflicts << describeEvent(theirVevent);
    };

    // Each touched key acts alone, so their order does not matter.
    for (auto touched = sync.touched.cbegin(); touched != sync.touched.cend(); ++touched) {
        const QString &key = touched.key();
        const TouchedEvent &change = touched.value();
        const auto their = theirEvents.constFind(key);
        const auto our = ourEvents.constFind(key);
        const bool theyHaveIt = their != theirEvents.cend();
        switch (change.change) {
        case EventChange::Added:
            if (our == ourEvents.cend())
                break;
            if (theyHaveIt) { // the same new UID on both sides: ours is written, theirs kept aside
                if (eventCanonicalForm(*their->vevent) != eventCanonicalForm(*our->vevent))
                    keepTheirsAsConflict(*their->vevent);
                their->parent->replaceSubcomponent(their->vevent, our->vevent->detachedCopy());
            } else {
                theirRoot.appendSubcomponent(our->vevent->detachedCopy());
            }
            break;
        case EventChange::Updated:
            if (our == ourEvents.cend())
                break;
            if (!theyHaveIt) { // they deleted what this run changed: the change is newer work, kept
                theirRoot.appendSubcomponent(our->vevent->detachedCopy());
                result.keptOverTheirDelete << describeEvent(*our->vevent);
                break;
            }
            if (const QByteArray theirForm = eventCanonicalForm(*their->vevent);
                theirForm != change.baseForm && theirForm != eventCanonicalForm(*our->vevent))
                keepTheirsAsConflict(*their->vevent);
            their->parent->replaceSubcomponent(their->vevent, our->vevent->detachedCopy());
            break;
        case EventChange::Deleted:
            if (!theyHaveIt)
                break;
            if (eventCanonicalForm(*their->vevent) != change.baseForm) {
                // Someone else's new work is never deleted from here.
                result.keptOverDelete << describeEvent(*their->vevent);
                break;
            }
            their->parent->takeSubcomponent(their->vevent);
            break;
        }
    }
    result.merged = theirs.serialize();
    if (anyConflict)
        result.conflictCopy = conflictCalendar->serialize();
    return result;
}

QString conflictCopyName(const QString &icsfilename, const QDateTime &localTime)
{
    const QString stem = icsfilename.endsWith(QLatin1String(".ics")) ? icsfilename.chopped(4) : icsfilename;
    return stem + QStringLiteral("--conflict-") + localTime.toString(QStringLiteral("'date'yyMMdd'-time'HHmmss"))
           + QStringLiteral(".ics");
}

namespace {

// The calendar's records leave every day; days left empty go.
void removeEventsOf(CalendarTables &tables, const QString &icsfilename)
{
    QList<Edate> emptied;
    for (auto &[day, events] : tables.events)
        if (events.removeCalendar(icsfilename) > 0 && events.isEmpty())
            emptied << day;
    for (const Edate &day : std::as_const(emptied))
        tables.events.remove(day);
    tables.noteEventsChanged();
}

} // namespace

void removeCalendarFromTables(CalendarTables &tables, const QString &icsfilename)
{
    removeEventsOf(tables, icsfilename);
    tables.calendars.remove(icsfilename);
    tables.dirty.remove(icsfilename);
    tables.sync.remove(icsfilename);
}

void replaceCalendarInTables(CalendarTables &tables, CalendarTables &&fresh, const QString &icsfilename,
                             const CalendarFileIdentity &identity)
{
    std::unique_ptr<ics::Document> *freshDocument = fresh.calendars.find(icsfilename);
    if (!freshDocument || !*freshDocument)
        return;
    // The old records first: they view the old calendar's bytes.
    removeEventsOf(tables, icsfilename);
    // In place, so the calendar keeps its place in the order of calendars.
    tables.calendars.insert(icsfilename, std::move(*freshDocument));
    tables.dirty.insert(icsfilename, false);
    tables.sync.insert(icsfilename, CalendarSyncState{identity, {}});
    for (auto &[day, events] : fresh.events) {
        tables.events[day].merge(std::move(events));
    }
    tables.eventRecords.absorb(std::move(fresh.eventRecords));
    fresh.events.clear();
    fresh.calendars.clear();
    fresh.dirty.clear();
    tables.noteEventsChanged();
}

} // namespace velmora
