// Importing a calendar file from outside the calendars folder (an invitation, a downloaded
// holiday calendar) into one of the calendars held in memory. Reading, planning and applying
// are separate steps so that the program can show the events and ask its questions between
// them; nothing here talks to the user.
#pragma once

#include "common/calendarfiles.h"
#include "edate.h"
#include "tables.h"

#include <QDate>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace velmora {

// Why a file cannot be imported.
enum class ImportProblem { None, NotRegularFile, TooLarge, Unreadable, Empty, Malformed, NoEvents };

// One VEVENT of a file, as the import lists it.
struct ImportListedEvent {
    QDate date; // of DTSTART, as written
    QString title;
    QString uid;
};

// A file read for import: its events and what else it holds, or why it cannot be imported.
struct ImportFile {
    QString path;
    ImportProblem problem = ImportProblem::None;
    QString detail; // the reader's or the system's reason, where there is one
    // The file read as a calendar of its own (under its file name); null when it has a problem.
    std::shared_ptr<const CalendarTables> parsed;
    QString method;                  // METHOD, upper case; empty when the file has none
    QList<ImportListedEvent> events; // its VEVENTs (overrides too) in file order
    int todos = 0;                   // VTODOs, VJOURNALs and other components, which are not imported
    int journals = 0;
    int others = 0;

    [[nodiscard]] bool ok() const { return problem == ImportProblem::None; }
    [[nodiscard]] bool isCancel() const { return method == QLatin1String("CANCEL"); }
    // The earliest date of its events.
    [[nodiscard]] std::optional<QDate> firstDate() const;
};

// Reads the file at `path` whole, checking first that it is a regular file (a folder or a pipe
// is never opened) of at most maxBytes.
[[nodiscard]] ImportFile readImportFile(const QString &path, qint64 maxBytes = kMaxCalendarFileBytes);

// What becomes of one event (a UID with its overrides) of the file in the calendar.
enum class ImportFate {
    Add,          // not in the calendar
    Replace,      // in the calendar, and the file's version is newer: replaces ours once confirmed
    SkipNotNewer, // in the calendar, and ours is as new or newer
    Remove,       // a cancellation of an event in the calendar: removed once confirmed
    NotFound,     // a cancellation of an event the calendar does not hold
};

struct ImportItem {
    QString uid;
    QString title;    // the file's
    QString ourTitle; // the calendar's, for an event it holds
    QDate date;
    ImportFate fate = ImportFate::Add;
};

// The file's events with their fates in the calendar, in file order.
[[nodiscard]] QList<ImportItem> planImport(const CalendarTables &tables, const QString &calendar,
                                           const ImportFile &file);

// What an import did.
struct ImportOutcome {
    QString calendar;
    int added = 0;
    int replaced = 0;
    int skippedNotNewer = 0;
    int declined = 0; // replacements or removals the user said no to
    int removed = 0;
    int notFound = 0;
    int todos = 0;
    int journals = 0;
    int others = 0;
    std::optional<QDate> firstDate; // of the events added or replaced
};

// Applies the plan to `calendar` of `tables`: each VEVENT to add goes to the end of the calendar
// byte for byte as the file holds it, after the VTIMEZONEs it names that the calendar lacks; a
// replaced or removed event's VEVENTs leave it (all of its UID; for a cancellation of single
// occurrences, those overrides only). Replacements and removals happen only when `confirmed`.
// Every change is recorded as an edit of this run, so the calendar is changed and saved like
// one; the events table follows. Nothing else of the calendar changes.
ImportOutcome applyImport(CalendarTables &tables, const QString &calendar, const ImportFile &file, bool confirmed);

} // namespace velmora
