/*
 * Turns the results of reading and importing a calendar file into the text shown to the user. One
 * function explains why a file cannot be opened, one asks before events are replaced or removed,
 * and one sums up the counts afterwards. The first two return an empty string when there is
 * nothing to say or ask. File names, calendar names, titles and error details pass through
 * escapeBracketMarkup() before they enter a message.
 */
#include "importtexts.h"

#include "common/common.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace velmora {

namespace {

// Chaining arg() works here because the first value is a number and cannot bring in a place marker
// for the second call to fill.
QString plural(int count, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

// "2 to-dos, 1 journal entry and 1 other item", empty when none.
QString otherComponents(int todos, int journals, int others)
{
    QStringList parts;
    if (todos > 0)
        parts << plural(todos, QStringLiteral("to-do"), QStringLiteral("to-dos"));
    if (journals > 0)
        parts << plural(journals, QStringLiteral("journal entry"), QStringLiteral("journal entries"));
    if (others > 0)
        parts << plural(others, QStringLiteral("other item"), QStringLiteral("other items"));
    // The last part is taken off before joining, so counts 1, 0 and 3 give "1 to-do and 3 other
    // items".
    if (parts.size() > 1) {
        const QString last = parts.takeLast();
        return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    }
    return parts.value(0);
}

QString titlesOf(const QList<ImportItem> &plan, ImportFate fate)
{
    // ourTitle comes first, then title, then uid, so an event without a title can still be told
    // apart.
    QStringList titles;
    for (const ImportItem &item : plan)
        if (item.fate == fate)
            titles << QStringLiteral("\"%1\"").arg(escapeBracketMarkup(!item.ourTitle.isEmpty() ? item.ourTitle
                                                                    : !item.title.isEmpty()  ? item.title
                                                                                             : item.uid));
    return titles.join(QStringLiteral(", "));
}

} // namespace

QString importProblemMessage(const ImportFile &file)
{
    const QFileInfo info(file.path);
    QString reason;
    switch (file.problem) {
    case ImportProblem::None:
        return {};
    case ImportProblem::NotRegularFile:
        reason = info.isDir() ? QStringLiteral("It is a folder, not a calendar file.")
                              : QStringLiteral("It is not a regular file (it is a pipe, a device or a socket).");
        break;
    case ImportProblem::TooLarge:
        reason = QStringLiteral("It is larger than %1 MB, more than a calendar file may hold.")
                     .arg(kMaxCalendarFileBytes / (1024 * 1024));
        break;
    case ImportProblem::Unreadable:
        reason = QStringLiteral("It cannot be read: %1.").arg(escapeBracketMarkup(file.detail));
        break;
    case ImportProblem::Empty:
        reason = QStringLiteral("It is empty.");
        break;
    case ImportProblem::Malformed:
        reason = QStringLiteral("It is not a calendar file that can be read (%1).").arg(escapeBracketMarkup(file.detail));
        break;
    case ImportProblem::NoEvents: {
        const QString others = otherComponents(file.todos, file.journals, file.others);
        // An empty list of other items picks the short sentence, which avoids an "only" with
        // nothing after it.
        reason = others.isEmpty() ? QStringLiteral("It holds no events.")
                                  : QStringLiteral("It holds no events, only %1, which Velmora does not import.").arg(others);
        break;
    }
    }
    // All values go into one arg() call, which fills the markers in a single pass. A file named
    // "a%2.ics" keeps its "%2", where chained calls would put the folder there.
    return QStringLiteral("[b]Cannot open %1[/b]\n\nin %2\n\n%3\n\nNothing was changed.")
        .arg(escapeBracketMarkup(info.fileName()), escapeBracketMarkup(QDir::toNativeSeparators(info.absolutePath())),
             reason);
}

QString importQuestion(const QList<ImportItem> &plan, const QString &calendar, bool cancel)
{
    // One question covers all items with the fate asked about, listed as "A", "B"; when none has
    // it, the result is empty and nothing needs asking.
    const QString titles = titlesOf(plan, cancel ? ImportFate::Remove : ImportFate::Replace);
    if (titles.isEmpty())
        return {};
    if (cancel)
        return QStringLiteral("The file cancels %1.\n\nRemove from %2?").arg(titles, escapeBracketMarkup(calendar));
    return QStringLiteral("%1 already has %2, and the file holds a newer version.\n\nReplace it with the file's version?")
        .arg(escapeBracketMarkup(calendar), titles);
}

QString importOutcomeMessage(const ImportOutcome &outcome, const QString &fileName)
{
    QStringList lines;
    const QString calendar = escapeBracketMarkup(outcome.calendar);
    // Each count above zero adds its own line in this fixed order, so 2 added and 1 skipped alone
    // give two lines, then the closing one.
    if (outcome.added > 0)
        lines << QStringLiteral("%1 added to %2.").arg(plural(outcome.added, QStringLiteral("event"), QStringLiteral("events")), calendar);
    if (outcome.replaced > 0)
        lines << QStringLiteral("%1 replaced by the file's newer version.")
                     .arg(plural(outcome.replaced, QStringLiteral("event"), QStringLiteral("events")));
    if (outcome.removed > 0)
        lines << QStringLiteral("%1 removed from %2.").arg(plural(outcome.removed, QStringLiteral("event"), QStringLiteral("events")), calendar);
    if (outcome.skippedNotNewer > 0)
        lines << QStringLiteral("%1 skipped: %2 holds the same or a newer version.")
                     .arg(plural(outcome.skippedNotNewer, QStringLiteral("event"), QStringLiteral("events")), calendar);
    if (outcome.declined > 0)
        lines << QStringLiteral("%1 left as %2 holds %3.")
                     .arg(plural(outcome.declined, QStringLiteral("event"), QStringLiteral("events")), calendar,
                          outcome.declined == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    if (outcome.notFound > 0)
        lines << QStringLiteral("%1 to cancel not found in %2.")
                     .arg(plural(outcome.notFound, QStringLiteral("event"), QStringLiteral("events")), calendar);
    const QString others = otherComponents(outcome.todos, outcome.journals, outcome.others);
    if (!others.isEmpty())
        lines << QStringLiteral("Not imported: %1.").arg(others);
    // Only real changes count: 0 added, 1 replaced and 0 removed make 1 and bring the save
    // reminder, while skipped, declined or not found events alone end with "Nothing was changed."
    if (outcome.added + outcome.replaced + outcome.removed > 0)
        lines << QStringLiteral("Save to keep the changes.");
    else
        lines << QStringLiteral("Nothing was changed.");
    return QStringLiteral("[b]Import of %1[/b]\n\n%2").arg(escapeBracketMarkup(fileName), lines.join(QLatin1Char('\n')));
}

} // namespace velmora
