// What the Edit Event dialog says and does about a repeating event: its rule in plain words,
// and the edit that deletes one occurrence.
#pragma once

#include "ics/tree.h"
#include "timezones.h"

#include <QByteArrayView>
#include <QString>

namespace velmora {

// An RRULE value in plain English: "Repeats every week on Tuesday, 10 times", "Repeats every
// 2 months on the first Monday, until 31 March 2027", "Repeats every year". A rule with parts
// beyond FREQ, INTERVAL, BYDAY, BYMONTHDAY, BYMONTH, COUNT and UNTIL (or WKST) says so with
// its frequency: "Repeats every month (custom rule)"; one that cannot be read says
// "Repeats (custom rule)". A UNTIL in UTC is shown as the device's date.
[[nodiscard]] QString describeRule(QByteArrayView rule);

// How the event repeats, for the line under its date: its RRULE described; "Repeats (custom
// rule)" for several RRULEs or RDATEs alone; empty when it does not repeat.
[[nodiscard]] QString describeRepeats(const ics::Component &master);

// Deletes one occurrence of a series: adds an EXDATE for it to the master VEVENT, in the form
// and zone of DTSTART (an Occurrence's recurrenceId), after the master's other properties,
// and stamps DTSTAMP as every edit of an event does. Nothing else of the component changes.
void addExceptionDate(ics::Component &master, const WrittenTime &recurrenceId);

} // namespace velmora
