// Sync tools that find a file changed on both sides keep the other side's version beside it,
// under a name of their own making. Such a copy is not a calendar of its own: it is merged into
// the calendar it was copied from.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmora {

struct ConflictCopyName {
    QString calendar;  // the file name of the calendar it is a copy of
    QString tool;      // the sync tool whose naming it follows
};

// The calendar that a file of this name is a sync tool's conflict copy of, or nothing when the
// name is no tool's conflict copy.
[[nodiscard]] std::optional<ConflictCopyName> conflictCopyOf(const QString &fileName);

// A conflict copy in the calendars folder, and the calendar there it belongs to.
struct FoundConflictCopy {
    QString fileName;
    QString calendar;
    QString tool;
    friend bool operator==(const FoundConflictCopy &, const FoundConflictCopy &) = default;
};

// A folder's calendar files, in listing order, split into the calendars to load and the
// conflict copies of calendars among them. A copy whose calendar is not in the folder is a
// calendar of its own; a copy of a copy belongs to the calendar the first copy belongs to.
struct CalendarFilesSplit {
    QStringList calendars;
    QList<FoundConflictCopy> copies;
};
[[nodiscard]] CalendarFilesSplit splitConflictCopies(const QStringList &calendarFileNames);

} // namespace velmora
