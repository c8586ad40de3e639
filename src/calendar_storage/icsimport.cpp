/*
 * Brings the events of an outside calendar file into a loaded calendar in three steps.
 * readImportFile parses the file into CalendarTables of its own and reports failures in the
 * result's problem field. planImport groups the file's VEVENTs by UID and gives each group a fate
 * by comparing it with the calendar, changing nothing. applyImport works out that plan again on
 * the calendar as it then stands, takes out what is replaced or cancelled, and appends the missing
 * time zones and then verbatim copies of the incoming VEVENTs with their table entries. The last
 * two steps need a file that was read without a problem and otherwise throw std::logic_error.
 */
#include "icsimport.h"

#include "calendarsync.h"
#include "conflictmerge.h"
#include "icsparse.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <exception>
#include <vector>

namespace velmora {

namespace {

const ics::Component &rootOf(const CalendarTables &tables, const QString &calendar)
{
    const std::unique_ptr<ics::Document> *document = tables.calendars.find(calendar);
    if (!document || !*document)
        throw std::logic_error("calendar not in the tables: " + calendar.toStdString());
    return (*document)->root();
}

const ics::Component &importRoot(const ImportFile &file)
{
    // A file with a problem has no parsed tables, so planning or applying it ends here.
    if (!file.parsed || file.parsed->calendars.size() != 1)
        throw std::logic_error("import file not read: " + file.path.toStdString());
    return file.parsed->calendars.begin()->second->root();
}

// The file's top-level VEVENTs grouped by UID, groups in the order of their first VEVENT.
std::vector<std::pair<QString, std::vector<const ics::Component *>>> eventsByUid(const ics::Component &root)
{
    std::vector<std::pair<QString, std::vector<const ics::Component *>>> groups;
    // Maps a UID to its position in groups; a position stays right when push_back moves the
    // elements, where a pointer would not. VEVENTs with UIDs A, B, A give two groups: A with two
    // VEVENTs, then B with one.
    QHash<QString, size_t> index;
    for (qsizetype i = 0; i < root.subcomponentCount(); ++i) {
        const ics::Component &child = root.subcomponent(i);
        if (!child.hasName("VEVENT"))
            continue;
        const QString uid = child.text("UID");
        const auto known = index.constFind(uid);
        if (known == index.cend()) {
            index.insert(uid, groups.size());
            groups.push_back({uid, {&child}});
        } else {
            groups[*known].second.push_back(&child);
        }
    }
    return groups;
}

// The VEVENT that stands for the series: the one without RECURRENCE-ID, else the first.
const ics::Component *masterOf(const std::vector<const ics::Component *> &vevents)
{
    for (const ics::Component *vevent : vevents)
        if (!vevent->hasProperty("RECURRENCE-ID"))
            return vevent;
    // Reached when every VEVENT is an override, as in a file about single occurrences. The list
    // must not be empty: groups from eventsByUid hold at least one VEVENT, and planImport checks
    // the other lists first.
    return vevents.front();
}

// The calendar's top-level VEVENTs of one UID.
std::vector<const ics::Component *> oursWithUid(const ics::Component &root, const QString &uid)
{
    // Looks at direct children of the root only, which suits applyImport: it detaches the results
    // with takeSubcomponent on that same root.
    std::vector<const ics::Component *> found;
    for (qsizetype i = 0; i < root.subcomponentCount(); ++i) {
        const ics::Component &child = root.subcomponent(i);
        if (child.hasName("VEVENT") && child.text("UID") == uid)
            found.push_back(&child);
    }
    return found;
}

bool allOverrides(const std::vector<const ics::Component *> &vevents)
{
    // An empty list would give true, but the lists passed in are groups of eventsByUid and hold at
    // least one VEVENT.
    return std::all_of(vevents.begin(), vevents.end(),
                       [](const ics::Component *vevent) { return vevent->hasProperty("RECURRENCE-ID"); });
}

QByteArray recurrenceIdOf(const ics::Component &vevent)
{
    // The written value is used without its parameters, so two ids match when their bytes are
    // equal after trimming.
    const auto property = vevent.property("RECURRENCE-ID");
    return property ? property->rawValue().trimmed() : QByteArray();
}

// Our VEVENTs that a cancellation of these VEVENTs removes: the whole event, or for a
// cancellation of single occurrences only, the overrides of those occurrences.
std::vector<const ics::Component *> cancelledOf(const ics::Component &root, const QString &uid,
                                                const std::vector<const ics::Component *> &cancels)
{
    std::vector<const ics::Component *> ours = oursWithUid(root, uid);
    // One VEVENT without RECURRENCE-ID among the cancellations is enough to cancel the whole
    // event.
    if (!allOverrides(cancels))
        return ours;
    QSet<QByteArray> occurrences;
    for (const ics::Component *cancel : cancels)
        occurrences.insert(recurrenceIdOf(*cancel));
    // If the calendar holds a master and overrides for the 5th and the 12th, and the file cancels
    // the 12th, only the override of the 12th stays in the list. When no override matches, the
    // list is empty and planImport answers NotFound.
    std::erase_if(ours, [&](const ics::Component *vevent) {
        return !vevent->hasProperty("RECURRENCE-ID") || !occurrences.contains(recurrenceIdOf(*vevent));
    });
    return ours;
}

// The TZIDs that the event's properties (and those of its subcomponents) name.
void collectTzids(const ics::Component &component, QSet<QByteArray> &tzids)
{
    for (const ics::Property &property : component.properties())
        if (const auto values = property.parameter("TZID"))
            for (const QByteArray &value : *values)
                tzids.insert(value);
    // Recursion reaches nested components, such as alarms, whose properties may name zones too.
    for (qsizetype i = 0; i < component.subcomponentCount(); ++i)
        collectTzids(component.subcomponent(i), tzids);
}

QSet<QByteArray> zonesOf(const ics::Component &root)
{
    QSet<QByteArray> zones;
    // Names are trimmed here just as applyImport trims those of the file's zones, so the two can
    // be compared.
    for (qsizetype i = 0; i < root.subcomponentCount(); ++i)
        if (root.subcomponent(i).hasName("VTIMEZONE"))
            if (const auto tzid = root.subcomponent(i).property("TZID"))
                zones.insert(tzid->rawValue().trimmed());
    return zones;
}

} // namespace

std::optional<QDate> ImportFile::firstDate() const
{
    std::optional<QDate> first;
    // Events without a valid date are passed over; if none has one, the result is nullopt.
    for (const ImportListedEvent &event : events)
        if (event.date.isValid() && (!first || event.date < *first))
            first = event.date;
    return first;
}

ImportFile readImportFile(const QString &path, qint64 maxBytes)
{
    ImportFile file;
    file.path = path;
    const QFileInfo info(path);
    if (!info.exists()) {
        file.problem = ImportProblem::Unreadable;
        file.detail = QStringLiteral("there is no such file");
        return file;
    }
    // Checked before opening: opening a pipe would wait for a writer.
    if (!info.isFile()) {
        file.problem = ImportProblem::NotRegularFile;
        return file;
    }
    if (info.size() > maxBytes) {
        file.problem = ImportProblem::TooLarge;
        return file;
    }
    QFile device(path);
    if (!device.open(QIODevice::ReadOnly)) {
        file.problem = ImportProblem::Unreadable;
        file.detail = device.errorString();
        return file;
    }
    // One byte more than allowed tells a file that grew since it was looked at.
    const QByteArray bytes = device.read(maxBytes + 1);
    // A failed read can still return some bytes, so the error is checked before their number or
    // content is judged.
    if (device.error() != QFileDevice::NoError) {
        file.problem = ImportProblem::Unreadable;
        file.detail = device.errorString();
        return file;
    }
    if (bytes.size() > maxBytes) {
        file.problem = ImportProblem::TooLarge;
        return file;
    }
    if (bytes.trimmed().isEmpty() || bytes == "\xEF\xBB\xBF") {
        file.problem = ImportProblem::Empty;
        return file;
    }
    // Fresh tables keep the import apart from the loaded calendars. They also avoid a clash of
    // names, since the parser refuses a calendar name its tables already hold.
    auto parsed = std::make_shared<CalendarTables>();
    try {
        parseOneIcsFile(bytes, info.fileName(), *parsed);
    } catch (const IcsParseError &error) {
        file.problem = ImportProblem::Malformed;
        file.detail = ics::ParseError::describe(error.lineNumber(), error.reason());
        return file;
    } catch (const std::exception &error) {
        file.problem = ImportProblem::Malformed;
        file.detail = QString::fromUtf8(error.what());
        return file;
    }
    // Must be set before importRoot, which reads it.
    file.parsed = parsed;
    const ics::Component &root = importRoot(file);
    file.method = root.text("METHOD").trimmed().toUpper();
    // The events table is ordered by day, so this turns it round: from a VEVENT to its day and
    // entry. The loop below can then follow file order and still find each entry at once.
    QHash<const ics::Component *, std::pair<Edate, const EventData *>> records;
    for (const auto &[day, dayEvents] : parsed->events)
        for (const EventRecordPtr &record : dayEvents)
            records.insert(record->veventobj, {day, record.get()});
    for (qsizetype i = 0; i < root.subcomponentCount(); ++i) {
        const ics::Component &child = root.subcomponent(i);
        if (child.hasName("VEVENT")) {
            ImportListedEvent listed;
            listed.uid = child.text("UID");
            const auto record = records.constFind(&child);
            if (record != records.cend()) {
                listed.date = record->first.to_datetime_date();
                listed.title = record->second->summary.text();
            } else {
                // Another VEVENT of the same UID on the same day holds the day's entry.
                const auto dtstart = child.property("DTSTART");
                listed.date = dtstart ? dtstart->date().value_or(QDate()) : QDate();
                listed.title = child.text("SUMMARY");
            }
            file.events.append(listed);
        } else if (child.hasName("VTODO")) {
            ++file.todos;
        } else if (child.hasName("VJOURNAL")) {
            ++file.journals;
        } else if (!child.hasName("VTIMEZONE")) {
            // Time zones are left out of the count because applyImport does copy those that
            // incoming events name.
            ++file.others;
        }
    }
    if (file.events.isEmpty()) {
        // The counts of tasks, journals and other components stay in the result, so a caller can
        // still tell what the file held. Dropping the parsed tables keeps them null for every file
        // with a problem.
        file.problem = ImportProblem::NoEvents;
        file.parsed.reset();
    }
    return file;
}

QList<ImportItem> planImport(const CalendarTables &tables, const QString &calendar, const ImportFile &file)
{
    const ics::Component &ourRoot = rootOf(tables, calendar);
    QList<ImportItem> items;
    for (const auto &[uid, vevents] : eventsByUid(importRoot(file))) {
        ImportItem item;
        item.uid = uid;
        // One VEVENT speaks for the whole group: it supplies the title and date shown and, for an
        // event the calendar already has, the version compared.
        const ics::Component *master = masterOf(vevents);
        item.title = master->text("SUMMARY");
        // Without a readable DTSTART the item's date stays invalid.
        if (const auto dtstart = master->property("DTSTART"))
            item.date = dtstart->date().value_or(QDate());
        if (file.isCancel()) {
            const std::vector<const ics::Component *> cancelled = cancelledOf(ourRoot, uid, vevents);
            item.fate = cancelled.empty() ? ImportFate::NotFound : ImportFate::Remove;
            if (!cancelled.empty())
                item.ourTitle = masterOf(cancelled)->text("SUMMARY");
        } else {
            const std::vector<const ics::Component *> ours = oursWithUid(ourRoot, uid);
            if (!ours.empty())
                item.ourTitle = masterOf(ours)->text("SUMMARY");
            // The empty case is settled first because masterOf needs at least one VEVENT. Any
            // answer of newerVersion other than Theirs keeps the calendar's event, a tie included.
            if (ours.empty())
                item.fate = ImportFate::Add;
            else
                item.fate = newerVersion(*masterOf(ours), *master) == NewerVersion::Theirs ? ImportFate::Replace
                                                                                         : ImportFate::SkipNotNewer;
        }
        items.append(item);
    }
    return items;
}

ImportOutcome applyImport(CalendarTables &tables, const QString &calendar, const ImportFile &file, bool confirmed)
{
    // Worked out again instead of taken from the caller, so the fates fit the calendar as it is
    // now, even if it was edited after the plan was shown.
    const QList<ImportItem> plan = planImport(tables, calendar, file);
    // planImport has already thrown if the calendar is missing or null, so the result of find is
    // used unchecked.
    ics::Component &ourRoot = (*tables.calendars.find(calendar))->root();
    const ics::Component &fileRoot = importRoot(file);
    ImportOutcome outcome;
    outcome.calendar = calendar;
    outcome.todos = file.todos;
    outcome.journals = file.journals;
    outcome.others = file.others;

    // The file's records, each with its day: the new entries of the events table are copies of them.
    QHash<const ics::Component *, std::pair<Edate, const EventData *>> fileRecords;
    for (const auto &[day, dayEvents] : file.parsed->events)
        for (const EventRecordPtr &record : dayEvents)
            fileRecords.insert(record->veventobj, {day, record.get()});

    std::vector<ics::ComponentPtr> gone; // freed once no entry refers to them
    const auto removeOurs = [&](const QString &uid, const std::vector<const ics::Component *> &vevents) {
        for (const ics::Component *vevent : vevents) {
            // Noted while the VEVENT still sits in the calendar. Moving it to gone afterwards
            // keeps it alive while entries in the table still point at it.
            noteEventChange(tables, calendar, *vevent, EventChange::Deleted);
            gone.push_back(ourRoot.takeSubcomponent(vevent));
        }
        // A day holds one entry per UID; the entries left by other VEVENTs of the UID go too.
        std::vector<Edate> emptied;
        // All days are searched because overrides are filed under their own dates. An entry goes
        // only if its VEVENT is among those taken out: when a single occurrence is cancelled, the
        // master's entry has the same UID but stays.
        for (auto &[day, dayEvents] : tables.events) {
            const EventData *record = dayEvents.find(calendar, uid);
            if (record && std::any_of(vevents.begin(), vevents.end(),
                                      [&](const ics::Component *vevent) { return vevent == record->veventobj; })) {
                dayEvents.remove(calendar, uid);
                if (dayEvents.isEmpty())
                    emptied.push_back(day);
            }
        }
        // Emptied days are removed after the loop, since removing them inside it would change the
        // table being iterated.
        for (const Edate &day : emptied)
            tables.events.remove(day);
    };

    // The events that come in, after the time zones they name that the calendar lacks.
    std::vector<const ics::Component *> incoming;
    const auto groups = eventsByUid(fileRoot);
    for (const ImportItem &item : plan) {
        // Always finds a group, because the plan was built from the same grouping of the same
        // file.
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == item.uid; });
        switch (item.fate) {
        case ImportFate::Add:
            // All VEVENTs of the group come in, but the counters count events: a master with two
            // overrides adds three to incoming and one to added.
            incoming.insert(incoming.end(), group->second.begin(), group->second.end());
            ++outcome.added;
            break;
        case ImportFate::Replace:
            if (!confirmed) {
                ++outcome.declined;
                break;
            }
            // The old VEVENTs and their entries leave before the new ones are filed further down,
            // so a new entry does not meet an old one of the same UID on its day.
            removeOurs(item.uid, oursWithUid(ourRoot, item.uid));
            incoming.insert(incoming.end(), group->second.begin(), group->second.end());
            ++outcome.replaced;
            break;
        case ImportFate::SkipNotNewer:
            ++outcome.skippedNotNewer;
            break;
        case ImportFate::Remove:
            if (!confirmed) {
                ++outcome.declined;
                break;
            }
            removeOurs(item.uid, cancelledOf(ourRoot, item.uid, group->second));
            ++outcome.removed;
            break;
        case ImportFate::NotFound:
            ++outcome.notFound;
            break;
        }
    }

    QSet<QByteArray> wanted;
    for (const ics::Component *vevent : incoming)
        collectTzids(*vevent, wanted);
    // Grows as zones are copied, so a second VTIMEZONE of the same name in the file is skipped.
    // Where the calendar already defines a zone, its own definition stays.
    QSet<QByteArray> have = zonesOf(ourRoot);
    for (qsizetype i = 0; i < fileRoot.subcomponentCount(); ++i) {
        const ics::Component &zone = fileRoot.subcomponent(i);
        if (!zone.hasName("VTIMEZONE"))
            continue;
        const auto tzid = zone.property("TZID");
        const QByteArray name = tzid ? tzid->rawValue().trimmed() : QByteArray();
        if (wanted.contains(name) && !have.contains(name)) {
            have.insert(name);
            ourRoot.appendSubcomponent(zone.verbatimCopy());
        }
    }
    for (const ics::Component *vevent : incoming) {
        ics::ComponentPtr copy = vevent->verbatimCopy();
        // Kept because copy gives up ownership on the append, while the new entry still needs the
        // address.
        ics::Component *added = copy.get();
        noteEventChange(tables, calendar, *added, EventChange::Added);
        ourRoot.appendSubcomponent(std::move(copy));
        const auto filed = fileRecords.constFind(vevent);
        // The VEVENT is in the calendar all the same; it just gets no entry of its own and does
        // not count towards firstDate.
        if (filed == fileRecords.cend())
            continue; // another VEVENT of its UID holds the day's entry
        // The copied record still names the file as its calendar and points at the file's VEVENT,
        // so both fields are redirected before it is filed.
        auto record = std::make_unique<EventData>(*filed->second);
        record->calendar = calendar;
        record->veventobj = added;
        tables.events[filed->first].insert(std::move(record));
        const QDate date = filed->first.to_datetime_date();
        if (!outcome.firstDate || date < *outcome.firstDate)
            outcome.firstDate = date;
    }
    // Additions and replacements both leave something in incoming, so only removals need a test of
    // their own. If everything was skipped, declined or not found, the calendar is not marked as
    // changed.
    if (!incoming.empty() || outcome.removed > 0) {
        tables.dirty[calendar] = true;
        tables.noteEventsChanged();
    }
    return outcome;
}

} // namespace velmora
