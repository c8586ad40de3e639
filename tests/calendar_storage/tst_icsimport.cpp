// Importing a file from outside the calendars folder into a calendar held in memory: each kind
// of file against the calendar below, with the calendar's text afterwards compared line by line
// (what a save writes) and the events table beside it.
#include "calendar_storage/icsimport.h"
#include "coretestutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace velmora;
using velmora::test::crlf;

namespace {

// The expected entry rows below spell this name out as "work.ics", so changing it here means
// changing those strings too. It is also the key under which the tables hold the calendar and its
// dirty flag.
const QString kCalendar = QStringLiteral("work.ics");

// Ours: a zone, and an event that files may bring again.
const QByteArray kOurHead = "BEGIN:VCALENDAR\n"
                            "VERSION:2.0\n"
                            "PRODID:-//Someone//Else//EN\n"
                            "BEGIN:VTIMEZONE\n"
                            "TZID:Europe/Berlin\n"
                            "BEGIN:STANDARD\n"
                            "DTSTART:19701025T030000\n"
                            "TZOFFSETFROM:+0200\n"
                            "TZOFFSETTO:+0100\n"
                            "END:STANDARD\n"
                            "END:VTIMEZONE\n";
// SEQUENCE 1 and the stamp of 1 December are what incoming versions of meeting-1 are measured
// against: the rows below bring sequence 2, sequence 1 with an older stamp, and sequence 0 with a
// later one.
const QByteArray kOurMeeting = "BEGIN:VEVENT\n"
                               "UID:meeting-1\n"
                               "DTSTAMP:20261201T090000Z\n"
                               "SEQUENCE:1\n"
                               "DTSTART:20261210T100000Z\n"
                               "SUMMARY:Planning\n"
                               "END:VEVENT\n";
// Kept apart from the events so that an expected text can place imported components just before
// the closing line.
const QByteArray kOurTail = "END:VCALENDAR\n";

// The text has LF line breaks. It must pass through crlf() before it is parsed as the calendar or
// compared with what serialize() writes.
QByteArray ours() { return kOurHead + kOurMeeting + kOurTail; }

QByteArray fileWith(const QByteArray &body, const QByteArray &method = {})
{
    return "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Mailer//EN\n" + (method.isEmpty() ? QByteArray() : "METHOD:" + method + "\n")
         + body + "END:VCALENDAR\n";
}

// Written as a mailer might: LF line breaks, a folded line, lower-case names, a parameter.
const QByteArray kDinner = "BEGIN:VEVENT\n"
                           "uid:dinner-7@mail.example\n"
                           "DTSTAMP:20261202T080000Z\n"
                           "DTSTART;VALUE=DATE:20261219\n"
                           "summary;LANGUAGE=en:Dinner with the team at the little place by the river\n"
                           " side, bring nothing\n"
                           "X-MAILER-NOTE:keep me\n"
                           "END:VEVENT\n";
// Two components with one UID: a weekly series of four from 7 December, and an override that moves
// the occurrence of 14 December to the 15th. An import counts them as one event, while the events
// table shows two entries.
const QByteArray kSeries = "BEGIN:VEVENT\n"
                           "UID:yoga\n"
                           "DTSTAMP:20261202T080000Z\n"
                           "DTSTART:20261207T180000Z\n"
                           "RRULE:FREQ=WEEKLY;COUNT=4\n"
                           "SUMMARY:Yoga\n"
                           "END:VEVENT\n"
                           "BEGIN:VEVENT\n"
                           "UID:yoga\n"
                           "RECURRENCE-ID:20261214T180000Z\n"
                           "DTSTAMP:20261202T080000Z\n"
                           "DTSTART:20261215T180000Z\n"
                           "SUMMARY:Yoga (moved)\n"
                           "END:VEVENT\n";
// Needed by kCallNewYork, whose start names this TZID, and absent from our calendar, so an import
// has to bring it along.
const QByteArray kNewYorkZone = "BEGIN:VTIMEZONE\n"
                                "TZID:America/New_York\n"
                                "BEGIN:STANDARD\n"
                                "DTSTART:19701101T020000\n"
                                "TZOFFSETFROM:-0400\n"
                                "TZOFFSETTO:-0500\n"
                                "END:STANDARD\n"
                                "END:VTIMEZONE\n";
// No event in these tests refers to this zone. Beside other components it must be left behind, and
// alone in a file it does not count as something to import.
const QByteArray kTokyoZone = "BEGIN:VTIMEZONE\n"
                              "TZID:Asia/Tokyo\n"
                              "BEGIN:STANDARD\n"
                              "DTSTART:19700101T000000\n"
                              "TZOFFSETFROM:+0900\n"
                              "TZOFFSETTO:+0900\n"
                              "END:STANDARD\n"
                              "END:VTIMEZONE\n";
const QByteArray kCallNewYork = "BEGIN:VEVENT\n"
                                "UID:call-ny\n"
                                "DTSTAMP:20261202T080000Z\n"
                                "DTSTART;TZID=America/New_York:20261211T090000\n"
                                "SUMMARY:Call with New York\n"
                                "END:VEVENT\n";
// Their own Berlin zone, written differently from ours: ours stays, theirs is not added.
const QByteArray kTheirBerlinZone = "BEGIN:VTIMEZONE\n"
                                    "TZID:Europe/Berlin\n"
                                    "X-LIC-LOCATION:Europe/Berlin\n"
                                    "BEGIN:STANDARD\n"
                                    "DTSTART:19701025T030000\n"
                                    "TZOFFSETFROM:+0200\n"
                                    "TZOFFSETTO:+0100\n"
                                    "END:STANDARD\n"
                                    "END:VTIMEZONE\n";
// Its start names Europe/Berlin, which our calendar already defines, so the event can be added
// without any zone.
const QByteArray kLunchBerlin = "BEGIN:VEVENT\n"
                                "UID:lunch-b\n"
                                "DTSTAMP:20261202T080000Z\n"
                                "DTSTART;TZID=Europe/Berlin:20261216T120000\n"
                                "SUMMARY:Lunch\n"
                                "END:VEVENT\n";
// The stamp of 5 December is later than ours of the 1st whatever sequence is passed, so a row that
// wants an older stamp has to edit the result. The start lies one day after ours, which makes a
// replacement visible in the events table.
QByteArray meetingWith(const QByteArray &sequence, const QByteArray &summary)
{
    return "BEGIN:VEVENT\nUID:meeting-1\nDTSTAMP:20261205T090000Z\nSEQUENCE:" + sequence
         + "\nDTSTART:20261211T100000Z\nSUMMARY:" + summary + "\nEND:VEVENT\n";
}
// The same UID as our meeting with a higher sequence, 2 against 1. The rows wrap it in a file with
// METHOD:CANCEL.
const QByteArray kCancelMeeting = "BEGIN:VEVENT\n"
                                  "UID:meeting-1\n"
                                  "DTSTAMP:20261206T090000Z\n"
                                  "SEQUENCE:2\n"
                                  "DTSTART:20261210T100000Z\n"
                                  "STATUS:CANCELLED\n"
                                  "END:VEVENT\n";
const QByteArray kTodo = "BEGIN:VTODO\nUID:todo-1\nDTSTAMP:20261202T080000Z\nSUMMARY:Buy wine\nEND:VTODO\n";
const QByteArray kJournal = "BEGIN:VJOURNAL\nUID:j-1\nDTSTAMP:20261202T080000Z\nEND:VJOURNAL\n";
// Neither an event, a to-do nor a journal, so it is counted under "others".
const QByteArray kFreeBusy = "BEGIN:VFREEBUSY\nUID:fb-1\nDTSTAMP:20261202T080000Z\nEND:VFREEBUSY\n";

// Splits at CR LF only: a lone LF in what was written stays inside a line and makes the comparison
// fail, instead of passing as a line break.
QStringList linesOf(const QByteArray &text)
{
    QStringList lines = QString::fromUtf8(text).split(QStringLiteral("\r\n"));
    // A text ending in a line break splits into one empty piece too many: "A", "B" and "" for two
    // lines. That last piece is dropped, while empty lines elsewhere are kept and compared.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The events table as "date uid calendar summary", day by day.
QStringList entriesOf(const CalendarTables &tables)
{
    QStringList out;
    for (const auto &[day, events] : tables.events)
        for (const auto &record : events) {
            // An entry whose VEVENT is not its own shows as such.
            const bool onItsVevent = record->veventobj && record->veventobj->text("UID") == record->uid.text();
            // All five texts go into one arg() call, which fills the places in a single pass, so a
            // percent sign in a summary is not taken for another place. No expected row contains
            // the "off its VEVENT" mark, so an entry tied to the wrong component fails its row.
            out << QStringLiteral("%1 %2 %3 %4%5")
                       .arg(day.to_datetime_date().toString(Qt::ISODate), record->uid.text(), record->calendar,
                            record->summary.text(), onItsVevent ? QString() : QStringLiteral(" (off its VEVENT)"));
        }
    // Each line starts with an ISO date, so sorting as text sorts by day and then by UID. Expected
    // lists have to be written in that order, not in the order of the file.
    out.sort();
    return out;
}

// Puts all nine counters into one string, so that a row states the zeros as well and an unexpected
// count shows up. The first date is not part of it and is compared separately.
QString outcomeText(const ImportOutcome &o)
{
    return QStringLiteral("added %1 replaced %2 skipped %3 declined %4 removed %5 notfound %6 todos %7 journals %8 others %9")
        .arg(o.added).arg(o.replaced).arg(o.skippedNotNewer).arg(o.declined).arg(o.removed).arg(o.notFound)
        .arg(o.todos).arg(o.journals).arg(o.others);
}

} // namespace

// The data-driven import test and the bad-file test both go through real files in one temporary
// folder, which is removed with the test object. The counter for file names is shared between
// them, while each test row starts with calendar tables of its own or needs none.
class TestIcsImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns the path of a new file holding exactly these bytes. The QFile is closed when the
    // function returns, so the data is written out before the caller reads the path.
    QString writeFile(const QByteArray &bytes)
    {
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("invite-%1.ics").arg(++m_files));
        QFile file(path);
        // QVERIFY cannot be used here because it returns without a value, so a failure ends the
        // whole run. Comparing the written count with the size catches a short write as well as
        // the -1 of an error.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Counts up across all rows and both users, so no path is used twice. The "missing" row relies
    // on that: its path must not exist, and mkfifo() fails on a name that is already taken.
    int m_files = 0;

private slots:
    // Each row gives a file, the answer to the question about replacing or removing, and the state
    // expected afterwards: the counters, the whole calendar text, all entries, and the earliest
    // day that was added to.
    void importsIntoTheCalendar_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QByteArray>("calendarAfter"); // empty: as it was, and not changed
        QTest::addColumn<QStringList>("newEntries");   // beside our Planning entry, unless it went
        // Empty when the import put nothing into the calendar, as after a cancellation or a
        // skipped event.
        QTest::addColumn<QString>("firstDate");

        const QString planning = QStringLiteral("2026-12-10 meeting-1 work.ics Planning");
        // The file's own bytes, folds and spelling kept; only line breaks become CR LF.
        QTest::newRow("one event") << fileWith(kDinner, "REQUEST") << true
                                   << "added 1 replaced 0 skipped 0 declined 0 removed 0 notfound 0 todos 0 journals 0 others 0"
                                   << kOurHead + kOurMeeting + kDinner + kOurTail
                                   << QStringList{planning, QStringLiteral("2026-12-19 dinner-7@mail.example work.ics Dinner with "
                                                                           "the team at the little place by the riverside, bring nothing")}
                                   << "2026-12-19";
        // Two VEVENTs but "added 1", since the counters go by UID. The first date is the start of
        // the series, 7 December, which lies before our own meeting.
        QTest::newRow("series with an override")
            << fileWith(kSeries, "PUBLISH") << true
            << "added 1 replaced 0 skipped 0 declined 0 removed 0 notfound 0 todos 0 journals 0 others 0"
            << kOurHead + kOurMeeting + kSeries + kOurTail
            << QStringList{QStringLiteral("2026-12-07 yoga work.ics Yoga"), planning,
                           QStringLiteral("2026-12-15 yoga work.ics Yoga (moved)")}
            << "2026-12-07";
        // The file brings Tokyo first and then New York, yet only New York is expected in the
        // calendar, ahead of the event that uses it. Zones are taken over by need, not by presence
        // in the file.
        QTest::newRow("zone the calendar lacks")
            << fileWith(kTokyoZone + kNewYorkZone + kCallNewYork) << true
            << "added 1 replaced 0 skipped 0 declined 0 removed 0 notfound 0 todos 0 journals 0 others 0"
            << kOurHead + kOurMeeting + kNewYorkZone + kCallNewYork + kOurTail
            << QStringList{planning, QStringLiteral("2026-12-11 call-ny work.ics Call with New York")} << "2026-12-11";
        QTest::newRow("zone the calendar has")
            << fileWith(kTheirBerlinZone + kLunchBerlin) << true
            << "added 1 replaced 0 skipped 0 declined 0 removed 0 notfound 0 todos 0 journals 0 others 0"
            << kOurHead + kOurMeeting + kLunchBerlin + kOurTail
            << QStringList{planning, QStringLiteral("2026-12-16 lunch-b work.ics Lunch")} << "2026-12-16";
        // Sequence 2 beats our 1, so the whole VEVENT is exchanged and the entry moves from 10 to
        // 11 December. The old day must not keep an entry.
        QTest::newRow("uid present, newer")
            << fileWith(meetingWith("2", "Planning (moved)"), "REQUEST") << true
            << "added 0 replaced 1 skipped 0 declined 0 removed 0 notfound 0 todos 0 journals 0 others 0"
            << kOurHead + meetingWith("2", "Planning (moved)") + kOurTail
            << QStringList{QStringLiteral("2026-12-11 meeting-1 work.ics Planning (moved)")} << "2026-12-11";
        // Declining covers only the replacement: the dinner has a new UID and is added all the
        // same. The first date is therefore 19 December, not the 11th of the declined version.
        QTest::newRow("uid present, newer, replacing declined")
            << fileWith(meetingWith("2", "Planning (moved)") + kDinner, "REQUEST") << false
            << "added 1 replaced 0 skipped 0 declined 1 removed 0 notfound 0 todos 0 journals 0 others 0"
            << kOurHead + kOurMeeting + kDinner + kOurTail
            << QStringList{planning, QStringLiteral("2026-12-19 dinner-7@mail.example work.ics Dinner with "
                                                    "the team at the little place by the riverside, bring nothing")}
            << "2026-12-19";
        // Same sequence and an older stamp: ours is as new.
        QByteArray older = meetingWith("1", "Planning (old)");
        // With the sequences equal at 1, the stamps decide: 30 November is earlier than our 1
        // December, so the file's version is skipped.
        older.replace("DTSTAMP:20261205", "DTSTAMP:20261130");
        QTest::newRow("uid present, older")
            << fileWith(older, "REQUEST") << true
            << "added 0 replaced 0 skipped 1 declined 0 removed 0 notfound 0 todos 0 journals 0 others 0" << QByteArray()
            << QStringList{planning} << "";
        // Sequence 0 is below our 1, and that settles it although the stamp of 5 December is later
        // than ours. The stamp counts only between equal sequences.
        QTest::newRow("uid present, lower sequence though stamped later")
            << fileWith(meetingWith("0", "Planning (old)"), "REQUEST") << true
            << "added 0 replaced 0 skipped 1 declined 0 removed 0 notfound 0 todos 0 journals 0 others 0" << QByteArray()
            << QStringList{planning} << "";
        // The component is taken out of the calendar entirely, not kept with a cancelled status,
        // and its entry goes too. The zone in the head stays.
        QTest::newRow("cancel")
            << fileWith(kCancelMeeting, "CANCEL") << true
            << "added 0 replaced 0 skipped 0 declined 0 removed 1 notfound 0 todos 0 journals 0 others 0"
            << kOurHead + kOurTail << QStringList{} << "";
        // Removing needs the same confirmation as replacing. A refusal counts as declined and
        // leaves the calendar unchanged.
        QTest::newRow("cancel declined")
            << fileWith(kCancelMeeting, "CANCEL") << false
            << "added 0 replaced 0 skipped 0 declined 1 removed 0 notfound 0 todos 0 journals 0 others 0" << QByteArray()
            << QStringList{planning} << "";
        QByteArray cancelOther = kCancelMeeting;
        // Only the UID differs from the cancellation above, so nothing in our calendar matches.
        // That is reported as "notfound" and is not an error.
        cancelOther.replace("UID:meeting-1", "UID:someone-elses");
        QTest::newRow("cancel of an event we lack")
            << fileWith(cancelOther, "CANCEL") << true
            << "added 0 replaced 0 skipped 0 declined 0 removed 0 notfound 1 todos 0 journals 0 others 0" << QByteArray()
            << QStringList{planning} << "";
        // The other components are counted for the report but do not reach the calendar text. The
        // lunch's zone is not in the file either, but our calendar has it.
        QTest::newRow("event beside a to-do, a journal and free-busy")
            << fileWith(kTodo + kJournal + kLunchBerlin + kFreeBusy) << true
            << "added 1 replaced 0 skipped 0 declined 0 removed 0 notfound 0 todos 1 journals 1 others 1"
            << kOurHead + kOurMeeting + kLunchBerlin + kOurTail
            << QStringList{planning, QStringLiteral("2026-12-16 lunch-b work.ics Lunch")} << "2026-12-16";
    }

    // Loads our calendar, reads the row's file from disk, applies it with the given answer, and
    // then checks the report, the tree's text, the dirty flag and the events table, which must all
    // tell the same story.
    void importsIntoTheCalendar()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, confirmed);
        QFETCH(QString, outcome);
        QFETCH(QByteArray, calendarAfter);
        QFETCH(QStringList, newEntries);
        QFETCH(QString, firstDate);

        CalendarTables tables;
        parseOneIcsFile(crlf(ours()), kCalendar, tables);
        // The file as it came: LF line breaks, as many mailers save it.
        const ImportFile read = readImportFile(writeFile(file));
        // A file that could not be read must stop the row here, with its detail shown, before
        // anything is applied.
        QVERIFY2(read.ok(), qPrintable(read.detail));
        const ImportOutcome done = applyImport(tables, kCalendar, read, confirmed);
        QCOMPARE(outcomeText(done), outcome);
        QCOMPARE(done.firstDate ? done.firstDate->toString(Qt::ISODate) : QString(), firstDate);
        // An empty expected text stands for "unchanged", so the calendar is still compared in full
        // with the original.
        const QByteArray expected = calendarAfter.isEmpty() ? ours() : calendarAfter;
        QCOMPARE(linesOf((*tables.calendars.find(kCalendar))->serialize()), linesOf(crlf(expected)));
        // The flag must be set exactly when the text changed: a skipped, declined or unmatched
        // import leaves the calendar unmarked.
        QCOMPARE(*tables.dirty.find(kCalendar), !calendarAfter.isEmpty());
        QCOMPARE(entriesOf(tables), newEntries);
    }

    // The dialog lists what the file holds and what would become of each event.
    void listsAndPlans()
    {
        CalendarTables tables;
        parseOneIcsFile(crlf(ours()), kCalendar, tables);
        // Four VEVENTs under three UIDs, with a to-do between them. The meeting's sequence 5 is
        // above our 1, so it counts as newer.
        const ImportFile read =
            readImportFile(writeFile(fileWith(kSeries + meetingWith("5", "Planning (moved)") + kTodo + kDinner)));
        QVERIFY(read.ok());
        QStringList listed;
        for (const ImportListedEvent &event : read.events)
            listed << event.date.toString(Qt::ISODate) + QLatin1Char(' ') + event.title;
        // The list keeps the order of the file, not of the days: 15 December stands before the
        // 11th. The override has its own line, with its own date and title.
        QCOMPARE(listed, (QStringList{QStringLiteral("2026-12-07 Yoga"), QStringLiteral("2026-12-15 Yoga (moved)"),
                                      QStringLiteral("2026-12-11 Planning (moved)"),
                                      QStringLiteral("2026-12-19 Dinner with the team at the little place by the "
                                                     "riverside, bring nothing")}));
        QCOMPARE(read.firstDate(), QDate(2026, 12, 7));
        QCOMPARE(read.todos, 1);
        QStringList fates;
        for (const ImportItem &item : planImport(tables, kCalendar, read))
            fates << item.uid + QLatin1Char('=') + QString::number(int(item.fate));
        // One item per UID in the order of first appearance, so the four listed events give three
        // fates. The fates are compared as numbers inside strings, which lets one list comparison
        // cover both UID and fate.
        QCOMPARE(fates, (QStringList{QStringLiteral("yoga=%1").arg(int(ImportFate::Add)),
                                     QStringLiteral("meeting-1=%1").arg(int(ImportFate::Replace)),
                                     QStringLiteral("dinner-7@mail.example=%1").arg(int(ImportFate::Add))}));
    }

    // Files that cannot be imported name a problem and leave nothing read; a pipe is never
    // opened (that would wait for a writer for ever).
    void badFiles_data()
    {
        // Says what badFiles() puts at the path: a file with the given bytes, a folder, a fifo, or
        // nothing at all.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("problem");
        // A part of the expected detail, not the whole. An empty string is contained in any text,
        // so those rows check only the problem.
        QTest::addColumn<QString>("detail");
        QTest::newRow("empty") << "file" << QByteArray() << int(ImportProblem::Empty) << "";
        QTest::newRow("blank lines only") << "file" << QByteArray("\r\n\n  \n") << int(ImportProblem::Empty) << "";
        QTest::newRow("malformed") << "file" << fileWith("BEGIN:VEVENT\nUID:x\nEND:VTODO\n")
                                   << int(ImportProblem::Malformed) << "line 6: ";
        QTest::newRow("event without a start") << "file"
                                               << fileWith("BEGIN:VEVENT\nUID:x\nDTSTAMP:20261202T080000Z\nEND:VEVENT\n")
                                               << int(ImportProblem::Malformed) << "VEVENT without DTSTART";
        QTest::newRow("not a calendar") << "file" << QByteArray("From: someone\nSubject: hello\n")
                                        << int(ImportProblem::Malformed) << "";
        // Well-formed files can fail too: without a VEVENT there is nothing to import, whatever
        // else they hold.
        QTest::newRow("to-do only") << "file" << fileWith(kTodo) << int(ImportProblem::NoEvents) << "";
        QTest::newRow("zone only") << "file" << fileWith(kTokyoZone) << int(ImportProblem::NoEvents) << "";
        // An otherwise importable file, so the limit alone can be the cause. badFiles() recognises
        // this row by the first word of its name.
        QTest::newRow("larger than the limit") << "file" << fileWith(kDinner) << int(ImportProblem::TooLarge) << "";
        QTest::newRow("folder") << "folder" << QByteArray() << int(ImportProblem::NotRegularFile) << "";
        QTest::newRow("fifo") << "fifo" << QByteArray() << int(ImportProblem::NotRegularFile) << "";
        QTest::newRow("missing") << "missing" << QByteArray() << int(ImportProblem::Unreadable) << "no such file";
    }

    void badFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(int, problem);
        QFETCH(QString, detail);
        QString path = QDir(m_dir.path()).filePath(QStringLiteral("odd-%1.ics").arg(++m_files));
        // "missing" matches none of the branches, so nothing is created at its path.
        if (kind == QLatin1String("file"))
            path = writeFile(bytes);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // For the size row the limit is one byte below the file's length, the closest case that
        // must be refused. Renaming that row so that it no longer starts with "larger" would run
        // it with the normal limit, where the file is fine.
        const qint64 limit = QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("larger"))
                               ? bytes.size() - 1
                               : kMaxCalendarFileBytes;
        const ImportFile read = readImportFile(path, limit);
        QCOMPARE(int(read.problem), problem);
        QVERIFY2(read.detail.contains(detail), qPrintable(read.detail));
        // Holds for rows whose text is well-formed as well, such as "to-do only": a caller finds
        // no half-usable result beside a problem.
        QVERIFY(!read.parsed);
        QVERIFY(read.events.isEmpty());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below has to
// stay because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestIcsImport)
#include "tst_icsimport.moc"
