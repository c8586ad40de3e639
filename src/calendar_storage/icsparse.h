// Reading one calendar file into the tables: its tree into the calendars table and an index
// entry per VEVENT into the events table, all or nothing.
#pragma once

#include "ics/parseerror.h"
#include "ics/reader.h"
#include "tables.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace velmora {

using IcsParseError = ics::ParseError;

// Parses the whole text of one calendar file, named icsfilebasename (file name with
// extension, no folder). On success the calendar, its clean mark and its events are in the
// tables; on failure it throws IcsParseError (line and reason) and the tables are as they
// were. Runs on the load worker; touches no GUI object. A file of parallelFrom bytes or more
// is read in two parts at once (tests lower it to cover that path on small files).
void parseOneIcsFile(const QByteArray &bytes, const QString &icsfilebasename,
                     CalendarTables &tables, qsizetype parallelFrom = ics::kReadInPartsFrom);
// The same for a file open for reading at its start (the caller opens and closes it): read
// whole, a large file in two halves whose second is read while the first is still coming in.
// A file that cannot be read throws IcsParseError too.
void parseOneIcsFile(QIODevice &stream, const QString &icsfilebasename, CalendarTables &tables,
                     qsizetype parallelFrom = ics::kReadInPartsFrom);

} // namespace velmora
