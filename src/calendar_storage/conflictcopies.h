// Sync tools that find a file changed on both sides keep the other side's version beside it,
// under a name of their own making. Such a copy is not a calendar of its own: it is merged into
// the calendar it was copied from.
#pragma once

#include <QString>
#include <optional>

namespace velmora {

struct ConflictCopyName {
    QString calendar;  // the file name of the calendar it is a copy of
    QString tool;      // the sync tool whose naming it follows
};

// The calendar that a file of this name is a sync tool's conflict copy of, or nothing when the
// name is no tool's conflict copy.
[[nodiscard]] std::optional<ConflictCopyName> conflictCopyOf(const QString &fileName);

} // namespace velmora
