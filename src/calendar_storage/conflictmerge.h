// Merging a sync tool's conflict copy into the calendar it was copied from, as held in memory.
#pragma once

#include "ics/tree.h"
#include "tables.h"

#include <QByteArray>
#include <QString>

namespace velmora {

// Which of two versions of one event is the newer: the higher SEQUENCE (none counts as 0), then
// the later LAST-MODIFIED, then the later DTSTAMP; a stamp decides only where both versions
// carry it. Equal in all three: neither.
enum class NewerVersion { Ours, Theirs, Neither };
[[nodiscard]] NewerVersion newerVersion(const ics::Component &ours, const ics::Component &theirs);

// What a merge of a conflict copy did to its calendar.
struct CopyMergeResult {
    int added = 0;   // events only in the copy, now in the calendar
    int changed = 0; // events in both that differed, where the copy's newer version replaced the calendar's
    int kept = 0;    // events in both that differed, where the calendar's version stayed
    // A calendar of the versions that gave way, for the backups; empty when none did.
    QByteArray losers;
};

// Merges `copy`, a conflict copy read with parseOneIcsFile into tables of its own under the
// calendar's name, into that calendar of `tables`. Events only in the copy are added; of an
// event in both that differs in more than its stamps, the version this run edited stays, else
// the newer (newerVersion; ours on a tie), and the other goes into `losers`; events only in the
// calendar stay, and so do this run's deletes of events the copy holds as they were read. Events
// are matched by UID and RECURRENCE-ID, as a save's merge matches them. Each change is recorded
// as an edit of this run, so the calendar is marked changed and a later save merges it like the
// user's own edits; the events table shows the new versions. `copy` is only read.
[[nodiscard]] CopyMergeResult mergeConflictCopy(CalendarTables &tables, const QString &calendar,
                                                const CalendarTables &copy);

} // namespace velmora
