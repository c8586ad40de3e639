#include "calendarsync.h"

#include "edate.h"
#include "icsfiletools.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <iterator>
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

template <typename Visit>
void forEachPlacedEvent(const ics::Component &component, Visit &&visit)
{
    for (qsizetype i = 0; i < component.subcomponentCount(); ++i) {
        const ics::Component &child = component.subcomponent(i);
        if (child.hasName("VEVENT"))
            visit(component, child);
        forEachPlacedEvent(child, visit);
    }
}

// The place of a VEVENT among those of its key that a calendar's sync state knows; -1 if none.
int placeOf(const KeyedEvents &events, const ics::Component *vevent)
{
    const auto read = std::find(events.asRead.cbegin(), events.asRead.cend(), vevent);
    if (read != events.asRead.cend())
        return int(read - events.asRead.cbegin());
    const auto added = std::find(events.added.cbegin(), events.added.cend(), vevent);
    if (added != events.added.cend())
        return int(events.asRead.size() + size_t(added - events.added.cbegin()));
    return -1;
}

} // namespace

QHash<QString, PlacedEvent> placedEvents(const ics::Component &root, const QHash<QString, KeyedEvents> *keyed)
{
    QHash<QString, PlacedEvent> byKey;
    QHash<QString, int> repeats; // keys seen more than once: how often after the first
    forEachPlacedEvent(root, [&](const ics::Component &parent, const ics::Component &vevent) {
        const QString key = eventKey(vevent);
        int place = -1;
        const auto known = keyed ? keyed->constFind(key) : QHash<QString, KeyedEvents>::const_iterator();
        if (keyed && known != keyed->cend())
            place = placeOf(*known, &vevent);
        else
            place = byKey.contains(key) ? ++repeats[key] : 0;
        // Only walked, never changed through `parent` unless it belongs to their tree.
        if (place >= 0)
            byKey.insert(touchKey(key, place), PlacedEvent{const_cast<ics::Component *>(&parent), &vevent});
    });
    return byKey;
}

namespace {

// The VEVENTs of one key in a tree, in document order.
void collectKeyed(const ics::Component &root, const QString &key, std::vector<const ics::Component *> &out)
{
    forEachPlacedEvent(root, [&](const ics::Component &, const ics::Component &vevent) {
        if (eventKey(vevent) == key)
            out.push_back(&vevent);
    });
}

// The UID part of a touch key.
QStringView uidOf(const QString &touchKey)
{
    qsizetype end = touchKey.size();
    for (qsizetype i = 0; i < touchKey.size(); ++i)
        if (touchKey.at(i) == QChar(0x1f) || touchKey.at(i) == QChar(0x1e)) {
            end = i;
            break;
        }
    return QStringView(touchKey).first(end);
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

QString touchKey(const QString &eventKey, int place)
{
    return place == 0 ? eventKey : eventKey + QChar(0x1e) + QString::number(place);
}

QByteArray eventCanonicalForm(const ics::Component &vevent)
{
    QByteArray out;
    appendCanonical(vevent, out);
    return out;
}

QByteArray significantForm(QByteArrayView canonicalForm)
{
    static constexpr QByteArrayView stamps[] = {"DTSTAMP", "LAST-MODIFIED", "SEQUENCE"};
    QByteArray out;
    out.reserve(canonicalForm.size());
    for (qsizetype at = 0; at < canonicalForm.size();) {
        qsizetype end = canonicalForm.indexOf('\n', at);
        end = end < 0 ? canonicalForm.size() : end + 1;
        const QByteArrayView line = canonicalForm.sliced(at, end - at);
        qsizetype nameEnd = 0;
        while (nameEnd < line.size() && line[nameEnd] != ';' && line[nameEnd] != ':' && line[nameEnd] != '\n')
            ++nameEnd;
        const QByteArrayView name = line.first(nameEnd);
        if (std::none_of(std::begin(stamps), std::end(stamps),
                         [&](QByteArrayView stamp) { return name.compare(stamp, Qt::CaseInsensitive) == 0; }))
            out += line;
        at = end;
    }
    return out;
}

void noteEventChange(CalendarTables &tables, const QString &calendar, const ics::Component &vevent,
                     EventChange change)
{
    CalendarSyncState &state = tables.sync[calendar];
    QHash<QString, TouchedEvent> &touched = state.touched;
    const QString key = eventKey(vevent);
    auto keyed = state.keyed.find(key);
    if (keyed == state.keyed.end()) {
        // The first touch of this key: the calendar still holds its events of the key as read.
        // Only a UID that the file repeats needs them looked up; an event added here has a
        // new UID (ics_unique_id) of its own.
        KeyedEvents events;
        const bool repeated = state.repeatedUids.contains(EventText::utf8Hash(vevent.text("UID")));
        if (repeated) {
            if (const std::unique_ptr<ics::Document> *document = tables.calendars.find(calendar); document && *document)
                collectKeyed((*document)->root(), key, events.asRead);
        } else if (change != EventChange::Added) {
            events.asRead.push_back(&vevent);
        }
        keyed = state.keyed.insert(key, std::move(events));
    }
    KeyedEvents &events = *keyed;
    int place = placeOf(events, &vevent);
    if (place < 0) {
        // A new event. Put back in the place of a deleted one of its key (a cut and a paste),
        // it is an update of what was read there.
        for (size_t i = 0; i < events.asRead.size() && place < 0; ++i) {
            const auto deleted = touched.constFind(touchKey(key, int(i)));
            if (!events.asRead[i] && deleted != touched.cend() && deleted->change == EventChange::Deleted) {
                events.asRead[i] = &vevent;
                place = int(i);
            }
        }
        if (place < 0) {
            events.added.push_back(&vevent);
            place = int(events.asRead.size() + events.added.size() - 1);
        }
    }
    if (change == EventChange::Deleted) {
        // Its component goes: its place is remembered, not the address.
        if (size_t(place) < events.asRead.size())
            events.asRead[size_t(place)] = nullptr;
        else
            events.added[size_t(place) - events.asRead.size()] = nullptr;
    }
    const QString touch = touchKey(key, place);
    // The merge of a conflict copy marks its own changes again after this.
    state.fromConflictCopies.remove(touch);
    const auto known = touched.find(touch);
    if (known == touched.end()) {
        touched.insert(touch, TouchedEvent{change, change == EventChange::Added ? QByteArray() : eventCanonicalForm(vevent)});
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
    const QHash<QString, PlacedEvent> theirEvents = placedEvents(theirRoot, nullptr);
    // Ours is only read.
    const QHash<QString, PlacedEvent> ourEvents = placedEvents(ours.root(), &sync.keyed);
    const auto significant = [](const ics::Component &vevent) { return significantForm(eventCanonicalForm(vevent)); };

    // Their changes to events this run left alone stay as they are; only counted for the message.
    for (auto their = theirEvents.cbegin(); their != theirEvents.cend(); ++their) {
        if (sync.touched.contains(their.key()))
            continue;
        const auto our = ourEvents.constFind(their.key());
        if (our == ourEvents.cend()) {
            ++result.theirAdded;
            continue;
        }
        // Most events are the same bytes on both sides; only the others need a closer look.
        const QByteArrayView ourBytes = our->vevent->untouchedBytes();
        if (!ourBytes.isEmpty() && ourBytes == their->vevent->untouchedBytes())
            continue;
        if (significant(*our->vevent) != significant(*their->vevent))
            ++result.theirChanged;
    }
    for (auto our = ourEvents.cbegin(); our != ourEvents.cend(); ++our)
        if (!sync.touched.contains(our.key()) && !theirEvents.contains(our.key()))
            ++result.theirDeleted;

    // A calendar that shares no UID with the one loaded is another calendar under its name.
    // Most share a key outright; only the others need their UIDs compared.
    QStringList loadedKeys;
    bool sharesUid = false;
    for (auto our = ourEvents.cbegin(); our != ourEvents.cend() && !sharesUid; ++our) {
        const auto touched = sync.touched.constFind(our.key());
        if (touched == sync.touched.cend() || touched->change != EventChange::Added) {
            loadedKeys << our.key();
            sharesUid = theirEvents.contains(our.key());
        }
    }
    for (auto touched = sync.touched.cbegin(); touched != sync.touched.cend() && !sharesUid; ++touched)
        if (touched->change == EventChange::Deleted) {
            loadedKeys << touched.key();
            sharesUid = theirEvents.contains(touched.key());
        }
    if (!sharesUid && !loadedKeys.isEmpty() && !theirEvents.isEmpty()) {
        QSet<QStringView> theirUids;
        for (auto their = theirEvents.cbegin(); their != theirEvents.cend(); ++their)
            theirUids.insert(uidOf(their.key()));
        sharesUid = std::any_of(loadedKeys.cbegin(), loadedKeys.cend(),
                                [&](const QString &key) { return theirUids.contains(uidOf(key)); });
        result.differentCalendar = !sharesUid;
    }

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
                if (significant(*their->vevent) != significant(*our->vevent))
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
            if (const QByteArray theirForm = significant(*their->vevent);
                theirForm != significantForm(change.baseForm) && theirForm != significant(*our->vevent))
                keepTheirsAsConflict(*their->vevent);
            their->parent->replaceSubcomponent(their->vevent, our->vevent->detachedCopy());
            break;
        case EventChange::Deleted:
            if (!theyHaveIt)
                break;
            if (significant(*their->vevent) != significantForm(change.baseForm)) {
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
    const auto freshState = fresh.sync.constFind(icsfilename);
    tables.sync.insert(icsfilename, CalendarSyncState{identity, {}, {},
                                                      freshState == fresh.sync.cend() ? QSet<size_t>()
                                                                                     : freshState->repeatedUids});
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
