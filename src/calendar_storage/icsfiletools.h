// Event edits on the in-memory calendars: add, update and delete an event in its calendar's
// tree and in the events table together, and the components and texts they write.
#pragma once

#include "edate.h"
#include "eventdata.h"
#include "ics/tree.h"
#include "tables.h"
#include "timezones.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// While on, a backslash typed by the user is written as "=5C" and "=5C" read from a file
// shows as a backslash, so that no literal backslash reaches the file. Set once at start
// from the setting of the same name; governs reading and writing alike.
inline std::atomic<bool> retainLiteralBackslashes{true};

[[nodiscard]] QString backslash_escape(const QString &text);
[[nodiscard]] QString backslash_unescape(const QString &text);

// "Velmora-date260105-time093012-pid4242". A second UID made within the same second of the
// same process gets a suffix ("-2", "-3", ...), so that two events never share a UID.
[[nodiscard]] QString ics_unique_id();

// A VCALENDAR with VERSION 2.0 and PRODID "Velmora 4.0.0", and no components.
[[nodiscard]] std::unique_ptr<ics::Document> new_vcalendar();

// A VEVENT with UID, SUMMARY, DTSTART (a DATE; today when absent), DTSTAMP and CREATED (both
// now, local wall-clock time), DESCRIPTION and CATEGORIES, in that order.
[[nodiscard]] std::unique_ptr<ics::Component> new_vevent(const QString &uid, const QString &summary,
                                                         std::optional<QDate> dtstart, const QString &description,
                                                         const QString &category);

// SUMMARY, DESCRIPTION, CATEGORIES and DTSTAMP (now) replaced; everything else untouched. A
// text given as nullopt keeps its property's lines exactly as they are.
void update_vevent(ics::Component &vevent, const std::optional<QString> &summary,
                   const std::optional<QString> &description, const std::optional<QString> &category);

// The property written once with the value; all earlier occurrences go.
void replace_vevent_property(ics::Component &vevent, QByteArrayView name, const ics::Value &value);

// Appends a VEVENT for the record to its calendar, marks the calendar changed and files the
// record under its UID on the day. The record (calendar, summary, description, category and
// a fresh uid set by the caller) becomes the table's entry; returns it.
EventData &add_event_data(const Edate &edate, EventData widgetdata, CalendarTables &tables);

// The event's texts and category from the dialog's record, in its VEVENT and in the table
// entry itself; day, calendar, UID and orderby stay. A text the user did not change keeps its
// lines as loaded (a note that differs only by the one final line feed the dialog gives it
// counts as unchanged), so that other apps' spellings, parameters and repeats survive.
void update_event_data(const Edate &edate, EventData &icsdata, const EventData &widgetdata,
                       CalendarTables &tables);

// Removes the event's VEVENT from its calendar and its entry from the day (the day too when it
// becomes empty). icsdata is destroyed.
void delete_event_data(const Edate &edate, EventData &icsdata, CalendarTables &tables);

// Deletes one occurrence of a repeating event: its master VEVENT (icsdata's) gains an EXDATE
// for the instance, written as the instance's start was (see addExceptionDate). The entry stays.
void delete_occurrence(EventData &icsdata, const WrittenTime &recurrenceId, CalendarTables &tables);

// Deletes a whole repeating event: its master VEVENT (icsdata's, filed on edate) and every
// VEVENT of its calendar that carries its UID and a RECURRENCE-ID, with their entries.
// icsdata is destroyed.
void delete_event_series(const Edate &edate, EventData &icsdata, CalendarTables &tables);

} // namespace velmora
