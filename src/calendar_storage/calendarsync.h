// Keeping calendars in step with their files when other programs change them: what this run
// changed, how a changed file is merged with it, and swapping one calendar in the tables.
#pragma once

#include "common/calendarfiles.h"
#include "ics/tree.h"
#include "tables.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmora {


// A fast hash of a file's bytes, to tell whether they changed.
[[nodiscard]] quint64 calendarContentHash(QByteArrayView bytes);

// What an event is matched by between two versions of a calendar: its UID and, for an override
// of one instance of a series, its RECURRENCE-ID.
[[nodiscard]] QString eventKey(const ics::Component &vevent);

// What a change to an event is recorded under: its event key and, when it is not the first
// VEVENT of that key in its calendar, its place among them (some programs write one UID twice).
[[nodiscard]] QString touchKey(const QString &eventKey, int place);

// The event's content lines unfolded, its subcomponents' too, in order: two versions with the
// same form say the same, however their lines are folded or broken.
[[nodiscard]] QByteArray eventCanonicalForm(const ics::Component &vevent);

// A canonical form without the lines that tools rewrite on their own (DTSTAMP, LAST-MODIFIED,
// SEQUENCE): two versions with the same one differ in nothing a user wrote.
[[nodiscard]] QByteArray significantForm(QByteArrayView canonicalForm);

// A VEVENT of a tree with the component that holds it.
struct PlacedEvent {
    ics::Component *parent = nullptr;
    const ics::Component *vevent = nullptr;
};

// The events of a tree by touch key. A key whose events this run touched takes their places from
// `keyed` (which holds them as read); the others count in document order, as the file lists them.
[[nodiscard]] QHash<QString, PlacedEvent> placedEvents(const ics::Component &root,
                                                      const QHash<QString, KeyedEvents> *keyed);

// Records that this run added, updated or deleted the event in the calendar; called by the event
// edits before they change anything. An update keeps the form first read; a delete of an event
// added in this run forgets it. The change is recorded for that very VEVENT: of two with one
// UID, the one edited.
void noteEventChange(CalendarTables &tables, const QString &calendar, const ics::Component &vevent,
                     EventChange change);

// Whether the identity's bytes are these: the stored hash, or the calendar's own source bytes.
[[nodiscard]] bool sameContent(const CalendarFileIdentity &identity, const ics::Document *loaded,
                               QByteArrayView bytes);


// This run's changes to one calendar applied to the version another program left in its file.
struct CalendarMerge {
    QByteArray merged;       // the calendar to write
    QByteArray conflictCopy; // a calendar of their versions of the events changed on both sides; empty when none
    // Their changes to events this run left alone, all kept; a change of stamps only is none.
    int theirAdded = 0;
    int theirChanged = 0;
    int theirDeleted = 0;
    // Their file shares no UID with the calendar as loaded: another calendar under its name.
    bool differentCalendar = false;
    QStringList conflicts;   // events changed on both sides ("'Dentist' on Jan 5, 2026"): ours written
    QStringList keptOverDelete; // events this run deleted that they changed: theirs kept
    QStringList keptOverTheirDelete; // events they deleted that this run changed: ours kept
};

// `theirs` is the file as found (read strictly), `ours` the calendar in memory with the touched
// events of `sync`. Added events are appended, updated ones replace theirs in place, deleted ones
// go unless they changed theirs; every other line of `theirs` is written as it is. `theirs` is
// changed in the process.
[[nodiscard]] CalendarMerge mergeCalendar(ics::Document &theirs, const ics::Document &ours,
                                          const CalendarSyncState &sync);

// Removes a calendar, its events and its marks from the tables.
void removeCalendarFromTables(CalendarTables &tables, const QString &icsfilename);

// Puts the calendar that `fresh` holds (one calendar just read with parseOneIcsFile) into the
// tables in place of the one of that name, keeping its place in the calendars' order, marked
// unchanged, with the given file identity. `fresh` is left empty.
void replaceCalendarInTables(CalendarTables &tables, CalendarTables &&fresh, const QString &icsfilename,
                             const CalendarFileIdentity &identity);

} // namespace velmora
