// Keeping calendars in step with their files when other programs change them: what this run
// changed, how a changed file is merged with it, and swapping one calendar in the tables.
#pragma once

#include "ics/tree.h"
#include "tables.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace velmora {

// How a calendar file looks from outside, without reading it.
struct CalendarFileLook {
    bool exists = false;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    friend bool operator==(const CalendarFileLook &, const CalendarFileLook &) = default;
};

// A calendar file read whole, with how it looked when read; error set when it could not be.
struct CalendarFileRead {
    CalendarFileLook look;
    QByteArray bytes;
    QString error;
};

// A fast hash of a file's bytes, to tell whether they changed.
[[nodiscard]] quint64 calendarContentHash(QByteArrayView bytes);

// What an event is matched by between two versions of a calendar: its UID and, for an override
// of one instance of a series, its RECURRENCE-ID.
[[nodiscard]] QString eventKey(const ics::Component &vevent);

// The event's content lines unfolded, its subcomponents' too, in order: two versions with the
// same form say the same, however their lines are folded or broken.
[[nodiscard]] QByteArray eventCanonicalForm(const ics::Component &vevent);

// Records that this run added, updated or deleted the event in the calendar; called by the event
// edits before they change anything. An update keeps the form first read; a delete of an event
// added in this run forgets it.
void noteEventChange(CalendarTables &tables, const QString &calendar, const ics::Component &vevent,
                     EventChange change);

// Whether the identity's bytes are these: the stored hash, or the calendar's own source bytes.
[[nodiscard]] bool sameContent(const CalendarFileIdentity &identity, const ics::Document *loaded,
                               QByteArrayView bytes);

// This run's changes to one calendar applied to the version another program left in its file.
struct CalendarMerge {
    QByteArray merged;       // the calendar to write
    QByteArray conflictCopy; // a calendar of their versions of the events changed on both sides; empty when none
    int othersKept = 0;      // their added, changed and deleted events that this run left alone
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

// "work--conflict-date260105-time093012.ics": never taken for a calendar's backup by pruning.
[[nodiscard]] QString conflictCopyName(const QString &icsfilename, const QDateTime &localTime);

// Removes a calendar, its events and its marks from the tables.
void removeCalendarFromTables(CalendarTables &tables, const QString &icsfilename);

// Puts the calendar that `fresh` holds (one calendar just read with parseOneIcsFile) into the
// tables in place of the one of that name, keeping its place in the calendars' order, marked
// unchanged, with the given file identity. `fresh` is left empty.
void replaceCalendarInTables(CalendarTables &tables, CalendarTables &&fresh, const QString &icsfilename,
                             const CalendarFileIdentity &identity);

} // namespace velmora
