/*
 * Changes events held in memory while keeping two structures in step: the component tree of a
 * calendar, which owns the VEVENTs, and the events table, whose entries point into that tree
 * through veventobj. Each edit reports its VEVENT to noteEventChange before altering, attaching or
 * detaching it, then changes the tree, sets the calendar's dirty flag and calls noteEventsChanged.
 * The smaller functions build or rewrite single components, and user text passes through
 * backslash_escape on its way into SUMMARY and DESCRIPTION. An edit whose calendar or VEVENT is
 * not there throws std::logic_error.
 */
#include "icsfiletools.h"

#include "calendarsync.h"
#include "common/clock.h"
#include "common/common.h"
#include "repeatedit.h"

#include <QCoreApplication>
#include <QHash>
#include <mutex>
#include <stdexcept>

namespace velmora {

namespace {

// A missing name and an entry holding a null document both end in the exception, so callers can
// use the reference unchecked.
ics::Document &calendarOf(const EventData &record, CalendarTables &tables)
{
    auto *document = tables.calendars.find(record.calendar);
    if (!document || !*document)
        throw std::logic_error("event names a calendar that is not loaded: " + record.calendar.toStdString());
    return **document;
}

} // namespace

QString backslash_escape(const QString &text)
{
    if (!retainLiteralBackslashes)
        return text;
    // The replacement works in place, so it runs on a copy. With the setting on, a\b becomes
    // a=5Cb.
    QString out = text;
    return out.replace(QLatin1Char('\\'), QStringLiteral("=5C"));
}

QString backslash_unescape(const QString &text)
{
    if (!retainLiteralBackslashes)
        return text;
    QString out = text;
    return out.replace(QStringLiteral("=5C"), QStringLiteral("\\"));
}

QString ics_unique_id()
{
    const QDateTime now = localNow();
    // The inner quotes make toString copy the words date and time as they are; unquoted, letters
    // such as d and m would be read as fields of the date.
    const QString base = APPNAME + QLatin1Char('-') + now.toString(QStringLiteral("'date'yyMMdd'-time'HHmmss"))
                         + QStringLiteral("-pid") + QString::number(QCoreApplication::applicationPid());
    // Every stamp issued so far, with how often: the local clock can repeat a second (daylight
    // saving, clock changes), not only run within one.
    static std::mutex mutex;
    static QHash<QString, int> issued;
    const std::lock_guard lock(mutex);
    // A new stamp starts at 0 in the hash, so its first use counts 1 and gets no suffix; a third
    // call with the same stamp counts 3 and returns the base with "-3". The lock makes counting
    // one step for threads that share a stamp.
    const int count = ++issued[base];
    return count == 1 ? base : base + QLatin1Char('-') + QString::number(count);
}

std::unique_ptr<ics::Document> new_vcalendar()
{
    auto root = std::make_unique<ics::Component>("VCALENDAR");
    root->addProperty("VERSION", QStringLiteral("2.0"));
    root->addProperty("PRODID", APPNAME + QLatin1Char(' ') + VERSION);
    return std::make_unique<ics::Document>(std::move(root));
}

std::unique_ptr<ics::Component> new_vevent(const QString &uid, const QString &summary, std::optional<QDate> dtstart,
                                           const QString &description, const QString &category)
{
    // One reading of the clock serves DTSTART's default, DTSTAMP and CREATED, so the three agree
    // even when midnight passes during the call.
    const QDateTime now = localNow();
    auto vevent = std::make_unique<ics::Component>("VEVENT");
    vevent->addProperty("UID", uid);
    vevent->addProperty("SUMMARY", backslash_escape(summary));
    vevent->addProperty("DTSTART", dtstart.value_or(now.date()));
    vevent->addProperty("DTSTAMP", now);
    vevent->addProperty("CREATED", now);
    vevent->addProperty("DESCRIPTION", backslash_escape(description));
    vevent->addProperty("CATEGORIES", category);
    return vevent;
}

void replace_vevent_property(ics::Component &vevent, QByteArrayView name, const ics::Value &value)
{
    vevent.replaceProperty(name, value);
}

void update_vevent(ics::Component &vevent, const std::optional<QString> &summary,
                   const std::optional<QString> &description, const std::optional<QString> &category)
{
    // DTSTAMP is rewritten below even when all three texts are nullopt.
    const QDateTime now = localNow();
    if (summary)
        replace_vevent_property(vevent, "SUMMARY", backslash_escape(*summary));
    if (description)
        replace_vevent_property(vevent, "DESCRIPTION", backslash_escape(*description));
    if (category)
        replace_vevent_property(vevent, "CATEGORIES", *category);
    replace_vevent_property(vevent, "DTSTAMP", now);
}

EventData &add_event_data(const Edate &edate, EventData widgetdata, CalendarTables &tables)
{
    auto record = std::make_unique<EventData>(std::move(widgetdata));
    // Looked up before anything is changed: an unknown calendar throws here with the tree and the
    // table untouched.
    ics::Document &calendar = calendarOf(*record, tables);
    auto vevent = new_vevent(record->uid, record->summary, edate.to_datetime_date(), record->description,
                             record->category);
    // Taken while vevent still owns the component; the append below moves ownership into the tree,
    // and the entry keeps this plain pointer.
    record->veventobj = vevent.get();
    // The CREATED date just written, so that the order within the day survives a reload.
    const auto created = vevent->property("CREATED");
    record->orderby = Edate::from_datetime(created ? created->date().value_or(localToday()) : localToday());
    noteEventChange(tables, record->calendar, *vevent, EventChange::Added);
    calendar.root().appendSubcomponent(std::move(vevent));
    tables.dirty[record->calendar] = true;
    tables.noteEventsChanged();
    // Indexing creates the day when it has no events yet. The record is moved last because the
    // lines above still read its calendar name.
    return tables.events[edate].insert(std::move(record));
}

void update_event_data(const Edate &edate, EventData &icsdata, const EventData &widgetdata, CalendarTables &tables)
{
    Q_UNUSED(edate);
    if (!icsdata.veventobj)
        throw std::logic_error("event has no VEVENT: " + icsdata.uid.text().toStdString());
    // Yields nullopt for equal texts, which makes update_vevent leave that property's lines alone.
    auto changed = [](const QString &before, const QString &after) -> std::optional<QString> {
        if (after == before)
            return std::nullopt;
        return after;
    };
    const QString noteBefore = icsdata.description;
    const QString &noteAfter = widgetdata.description;
    // With "Buy milk" stored, "Buy milk" and "Buy milk" plus one line feed count as unchanged; a
    // second line feed makes it an edit.
    const bool noteUnchanged = noteAfter == noteBefore || noteAfter == noteBefore + QLatin1Char('\n');
    noteEventChange(tables, icsdata.calendar, *icsdata.veventobj, EventChange::Updated);
    // The comparisons need the old texts in icsdata, so the entry is overwritten only after this
    // call.
    update_vevent(*icsdata.veventobj, changed(icsdata.summary, widgetdata.summary),
                  noteUnchanged ? std::nullopt : std::optional<QString>(noteAfter),
                  changed(icsdata.category, widgetdata.category));
    tables.dirty[icsdata.calendar] = true;
    tables.noteEventsChanged();
    icsdata.summary = widgetdata.summary;
    if (!noteUnchanged) // the entry keeps showing what the file holds
        icsdata.description = widgetdata.description;
    icsdata.category = widgetdata.category;
}

void delete_event_data(const Edate &edate, EventData &icsdata, CalendarTables &tables)
{
    // Everything needed is copied first: removing the entry destroys icsdata.
    const QString calendarName = icsdata.calendar;
    const QString uid = icsdata.uid;
    ics::Document &calendar = calendarOf(icsdata, tables);
    if (icsdata.veventobj)
        noteEventChange(tables, calendarName, *icsdata.veventobj, EventChange::Deleted);
    // Holding the detached component in a local keeps it alive until the function returns, past
    // the removal of the entry that points at it.
    const ics::ComponentPtr removed = calendar.root().takeDescendant(icsdata.veventobj);
    if (!removed)
        throw std::logic_error("event's VEVENT is not in its calendar: " + uid.toStdString());
    tables.dirty[calendarName] = true;
    tables.noteEventsChanged();
    if (DayEvents *day = tables.events.find(edate)) {
        day->remove(calendarName, uid);
        if (day->isEmpty())
            tables.events.remove(edate);
    }
}

void delete_occurrence(EventData &icsdata, const WrittenTime &recurrenceId, CalendarTables &tables)
{
    // The change is noted as Updated, not Deleted, because the master VEVENT stays and only gains
    // an exception date.
    if (!icsdata.veventobj)
        throw std::logic_error("event has no VEVENT: " + icsdata.uid.text().toStdString());
    noteEventChange(tables, icsdata.calendar, *icsdata.veventobj, EventChange::Updated);
    addExceptionDate(*icsdata.veventobj, recurrenceId);
    tables.dirty[icsdata.calendar] = true;
    tables.noteEventsChanged();
}

void delete_event_series(const Edate &edate, EventData &icsdata, CalendarTables &tables)
{
    if (!icsdata.veventobj)
        throw std::logic_error("event has no VEVENT: " + icsdata.uid.text().toStdString());
    // Copied because the first pass of the removal loop can destroy icsdata along with the
    // master's entry.
    const QString calendarName = icsdata.calendar;
    const QString uid = icsdata.uid;
    ics::Document &calendar = calendarOf(icsdata, tables);
    // The overrides: the same UID with a RECURRENCE-ID, each filed under its own DTSTART's date.
    std::vector<std::pair<Edate, const ics::Component *>> parts{{edate, icsdata.veventobj}};
    // The parts are collected first and detached later, so the tree does not change while it is
    // being walked.
    for (const ics::Component *vevent : std::as_const(calendar.root()).walk("VEVENT")) {
        if (vevent == icsdata.veventobj || !vevent->hasProperty("RECURRENCE-ID") || vevent->text("UID") != uid)
            continue;
        const auto dtstart = vevent->property("DTSTART");
        const auto start = dtstart ? parseWrittenTime(*dtstart) : std::nullopt;
        // An override without a readable DTSTART gets a default Edate; its VEVENT is still
        // detached below, whatever the table holds for that day.
        parts.emplace_back(start ? Edate::from_datetime(start->date) : Edate(), vevent);
    }
    // The whole series is noted before any part is detached, so each note is made while the
    // calendar still holds all of them.
    for (const auto &[day, vevent] : parts)
        noteEventChange(tables, calendarName, *vevent, EventChange::Deleted);
    for (const auto &[day, vevent] : parts) {
        // Only the entry made for this very VEVENT goes: another of the day may share the UID.
        if (DayEvents *events = tables.events.find(day)) {
            const EventData *entry = events->find(calendarName, uid);
            if (entry && entry->veventobj == vevent) {
                events->remove(calendarName, uid);
                if (events->isEmpty())
                    tables.events.remove(day);
            }
        }
        // The detached component is freed at the end of this statement, so its table entry had to
        // go first.
        if (!calendar.root().takeDescendant(vevent))
            throw std::logic_error("event's VEVENT is not in its calendar: " + uid.toStdString());
    }
    tables.dirty[calendarName] = true;
    tables.noteEventsChanged();
}

} // namespace velmora
