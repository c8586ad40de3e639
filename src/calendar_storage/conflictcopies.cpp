#include "conflictcopies.h"

#include <QRegularExpression>
#include <QSet>
#include <array>

namespace velmora {

namespace {

struct ConflictPattern {
    const char *tool;
    QRegularExpression name;  // group 1: the calendar's stem, group 2: its extension
};

const std::array<ConflictPattern, 5> &conflictPatterns()
{
    static const std::array<ConflictPattern, 5> patterns{{
        // work.sync-conflict-20261214-101010-ABCDEFG.ics
        {"Syncthing", QRegularExpression(QStringLiteral(R"(^(.+)\.sync-conflict-\d{8}-\d{6}-[A-Z0-9]{7}(\.[^.]+)$)"))},
        // work (conflicted copy 2026-12-14 101010).ics
        {"Nextcloud", QRegularExpression(QStringLiteral(R"(^(.+) \(conflicted copy \d{4}-\d{2}-\d{2} \d{6}\)(\.[^.]+)$)"))},
        // work_conflict-20261214-101010.ics
        {"ownCloud", QRegularExpression(QStringLiteral(R"(^(.+)_conflict-\d{8}-\d{6}(\.[^.]+)$)"))},
        // work (Ann's conflicted copy 2026-12-14).ics, a second one on that day with " (1)"
        {"Dropbox", QRegularExpression(QStringLiteral(R"(^(.+) \([^()/]+['’]s conflicted copy \d{4}-\d{2}-\d{2}(?: \(\d+\))?\)(\.[^.]+)$)"))},
        // work (conflict_on_2026-12-14).ics, then work (conflict #1_on_2026-12-14).ics
        {"Unison", QRegularExpression(QStringLiteral(R"(^(.+) \(conflict(?: #\d+)?_on_\d{4}-\d{2}-\d{2}\)(\.[^.]+)$)"))},
    }};
    return patterns;
}

} // namespace

std::optional<ConflictCopyName> conflictCopyOf(const QString &fileName)
{
    for (const ConflictPattern &pattern : conflictPatterns()) {
        const QRegularExpressionMatch match = pattern.name.match(fileName);
        if (match.hasMatch())
            return ConflictCopyName{match.captured(1) + match.captured(2), QString::fromLatin1(pattern.tool)};
    }
    return std::nullopt;
}

CalendarFilesSplit splitConflictCopies(const QStringList &calendarFileNames)
{
    const QSet<QString> present(calendarFileNames.cbegin(), calendarFileNames.cend());
    CalendarFilesSplit split;
    for (const QString &name : calendarFileNames) {
        std::optional<ConflictCopyName> copy = conflictCopyOf(name);
        if (!copy || !present.contains(copy->calendar)) {
            split.calendars << name;
            continue;
        }
        // A copy of a copy: followed to the calendar. Each step shortens the name, so it ends.
        QString calendar = copy->calendar;
        for (auto further = conflictCopyOf(calendar); further && present.contains(further->calendar);
             further = conflictCopyOf(calendar))
            calendar = further->calendar;
        split.copies << FoundConflictCopy{name, calendar, copy->tool};
    }
    return split;
}

} // namespace velmora
