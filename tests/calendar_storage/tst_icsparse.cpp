// Reading one calendar file into the tables: what an event shows, where it lies, and that a
// bad file adds nothing at all.
#include "coretestutil.h"
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/icsparse.h"

#include <QTemporaryFile>
#include <QTest>

using namespace velmora;
using velmora::test::crlf;
using velmora::test::snapshot;

namespace {

QByteArray calendarOf(const QByteArray &events) { return crlf("BEGIN:VCALENDAR\nVERSION:2.0\n" + events + "END:VCALENDAR\n"); }

QByteArray veventText(const QByteArray &uid, const QByteArray &start, const QByteArray &more = {})
{
    return "BEGIN:VEVENT\nUID:" + uid + "\nDTSTAMP:20250301T120000Z\nDTSTART;VALUE=DATE:" + start + "\n" + more
           + "END:VEVENT\n";
}

// Gives null when the day is missing or holds more or fewer than one event, so a test that uses it
// also checks that nothing else was filed there. The pointer is good only as long as the tables
// keep the record.
const EventData *only(const CalendarTables &tables, const Edate &day)
{
    const DayEvents *events = tables.events.find(day);
    if (!events || events->size() != 1)
        return nullptr;
    return events->begin()->get();
}

// A larger calendar whose second half starts with plain events, so that it is read in two parts.
QByteArray manyEvents(int count, const QByteArray &extraAt = {}, int extraIndex = -1)
{
    QByteArray events;
    // Month and day follow i % 9 and i % 27, so days stop at 27 and are valid in each month. The
    // UIDs repeat after 150, but events 150 apart fall on different days: u0 is on 1 January and
    // again on 16 July. None of 300 events therefore replaces another.
    for (int i = 0; i < count; ++i) {
        // Each event has an escaped comma, an escaped line break and a fold inside a word, so that
        // both ways of reading have to deal with them throughout the file.
        QByteArray more = "SUMMARY:Event " + QByteArray::number(i) + "\\, #" + QByteArray::number(i % 7)
                          + "\nDESCRIPTION:Line one\\nline two with a long tail that is folded once it is long "
                            "enou\n gh\nCATEGORIES:" + (i % 2 ? "Work" : "Home") + "\n";
        // Alarms in each third event put nested components, with a DESCRIPTION of their own, all
        // over the text.
        if (i % 3 == 0)
            more += "BEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:Alarm\nTRIGGER:-PT5M\nEND:VALARM\n";
        // The extra lines go inside the chosen event, right before its END, which lets a row place
        // an error early or late in the file.
        if (i == extraIndex)
            more += extraAt;
        events += veventText("u" + QByteArray::number(i % 150), "2026" + QByteArray::number(1 + i % 9).rightJustified(2, '0')
                                                               + QByteArray::number(1 + i % 27).rightJustified(2, '0'),
                        more);
    }
    return calendarOf(events);
}

} // namespace

// Each test fills CalendarTables of its own, usually from a text built by the helpers above, and
// then looks at the records, the component tree or a snapshot of the tables. The one thing the
// tests share is the global switch retainLiteralBackslashes.
class TestIcsParse : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before each test function and each data row. Some tests turn the switch
    // off, and without the reset the result of later tests would depend on the order they run in.
    void init() { retainLiteralBackslashes = true; }

    void eventsAreIndexedByDay()
    {
        CalendarTables tables;
        parseOneIcsFile(calendarOf(veventText("a", "20260105",
                                         "CREATED:20250101T080000Z\nSUMMARY:Dentist\\, then lunch\n"
                                         "DESCRIPTION:Bring x-rays\\nand the bill\nCATEGORIES:Work\n")
                                   + veventText("b", "20260105", "SUMMARY:Call\n")),
                        QStringLiteral("home.ics"), tables);
        QCOMPARE(tables.calendars.keys(), QStringList{"home.ics"});
        QCOMPARE(tables.dirty.keys(), QStringList{"home.ics"});
        // Loading registers the calendar as unchanged. An entry has to exist, with the value
        // false, since the pointer found here is dereferenced.
        QCOMPARE(*tables.dirty.find(QStringLiteral("home.ics")), false);
        // Edate takes month, day, year: this is 5 January 2026.
        const DayEvents *day = tables.events.find(Edate(1, 5, 2026));
        QVERIFY(day);
        QCOMPARE(day->keys(), (QStringList{"a", "b"}));
        // A record is looked up by calendar name and UID together, as the UID alone need not be
        // unique on a day.
        const EventData &first = *day->find(QStringLiteral("home.ics"), QStringLiteral("a"));
        QCOMPARE(first.calendar, QStringLiteral("home.ics"));
        QCOMPARE(first.summary, QStringLiteral("Dentist, then lunch"));
        QCOMPARE(first.description, QStringLiteral("Bring x-rays\nand the bill"));
        QCOMPARE(first.category, QStringLiteral("Work"));
        QCOMPARE(first.orderby, std::optional(Edate(1, 1, 2025))); // CREATED
        const EventData &second = *day->find(QStringLiteral("home.ics"), QStringLiteral("b"));
        QCOMPARE(second.orderby, std::optional(Edate(3, 1, 2025))); // DTSTAMP without CREATED
        // Properties the event does not have read as empty texts; they are no reason to refuse the
        // file.
        QCOMPARE(second.description, QString());
        QCOMPARE(second.category, QString());
        // The record points at its very VEVENT in the calendar's tree.
        const auto vevents = (*tables.calendars.find(QStringLiteral("home.ics")))->root().walk("VEVENT");
        // Compares addresses, not contents: the record must refer to the component in the tree
        // itself, in the order walk() finds them.
        QCOMPARE(first.veventobj, vevents[0]);
        QCOMPARE(second.veventobj, vevents[1]);
    }

    void theDayIsTheStartDateAsWritten_data()
    {
        QTest::addColumn<QByteArray>("more");
        QTest::addColumn<Edate>("day");
        // No conversion between zones takes place. 23:30 UTC on the 5th is already the 6th in
        // Berlin, and 00:30 in Berlin on the 6th is still the 5th in UTC, yet both are filed under
        // the date that is written.
        QTest::newRow("UTC late evening") << QByteArray("DTSTART:20260105T233000Z\n") << Edate(1, 5, 2026);
        QTest::newRow("zone east of UTC") << QByteArray("DTSTART;TZID=Europe/Berlin:20260106T003000\n")
                                          << Edate(1, 6, 2026);
        // A rule with ten occurrences gives one entry on the first day; the load does not expand
        // it.
        QTest::newRow("weekly rule") << QByteArray("DTSTART:20260105\nRRULE:FREQ=WEEKLY;COUNT=10\n") << Edate(1, 5, 2026);
        // DTEND is exclusive, so the event covers the 5th, 6th and 7th, but only the 5th gets an
        // entry.
        QTest::newRow("three days") << QByteArray("DTSTART;VALUE=DATE:20260105\nDTEND;VALUE=DATE:20260108\n")
                                    << Edate(1, 5, 2026);
    }
    void theDayIsTheStartDateAsWritten()
    {
        QFETCH(QByteArray, more);
        QFETCH(Edate, day);
        CalendarTables tables;
        // The row brings the DTSTART line itself, so veventText() with its fixed date form cannot
        // be used here.
        parseOneIcsFile(calendarOf("BEGIN:VEVENT\nUID:x\nDTSTAMP:20250101T000000Z\n" + more + "END:VEVENT\n"),
                        QStringLiteral("a.ics"), tables);
        // Compares the whole list of days, which also rules out entries on further days.
        QCOMPARE(tables.events.keys(), QList<Edate>{day});
    }

    // A file with only a to-do must still be registered as a calendar, or there would be nothing
    // to add a first event to.
    void calendarWithoutEventsLoads()
    {
        CalendarTables tables;
        parseOneIcsFile(calendarOf("BEGIN:VTODO\nUID:t\nEND:VTODO\n"), QStringLiteral("todo.ics"), tables);
        QCOMPARE(tables.calendars.keys(), QStringList{"todo.ics"});
        QVERIFY(tables.events.isEmpty());
        // It can receive new events.
        EventData fields;
        fields.uid = QStringLiteral("new");
        fields.calendar = QStringLiteral("todo.ics");
        fields.summary = QStringLiteral("First");
        // Files the new event under 1 February 2026 in the calendar just loaded, which shows that
        // the calendar is usable without ever having had a VEVENT.
        add_event_data(Edate(2, 1, 2026), fields, tables);
        QCOMPARE(test::eventCount(tables), 1);
    }

    void summaryTextSteps_data()
    {
        QTest::addColumn<bool>("retain");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("shown");
        // With the switch on, =5C turns into a backslash: C:=5Ctemp is shown as C:\temp. With it
        // off, the three characters stay as they are.
        QTest::newRow("=5C on") << true << QByteArray("C:=5Ctemp") << QStringLiteral("C:\\temp");
        QTest::newRow("=5C off") << false << QByteArray("C:=5Ctemp") << QStringLiteral("C:=5Ctemp");
        QTest::newRow("backslash quote") << true << QByteArray("say \\\"hi\\\"") << QStringLiteral("say \"hi\"");
        // Fixes the order of the steps. The value has two backslashes before the quote; decoding
        // the TEXT escapes leaves one, and the step for backslash and quote then removes it,
        // giving a"b. The other way round, a backslash would be left over.
        QTest::newRow("escaped backslash then quote") << false << QByteArray("a\\\\\"b") << QStringLiteral("a\"b");
        // Only the upper-case spelling is replaced, even with the switch on.
        QTest::newRow("lower-case =5c stays") << true << QByteArray("=5c") << QStringLiteral("=5c");
        // Semicolon, comma and line break are the escapes decoded here, the last also with a
        // capital N. An unknown one such as \x keeps its backslash.
        QTest::newRow("other escapes") << true << QByteArray("a\\;b\\,c\\Nd\\xe") << QStringLiteral("a;b,c\nd\\xe");
    }
    void summaryTextSteps()
    {
        QFETCH(bool, retain);
        QFETCH(QByteArray, value);
        QFETCH(QString, shown);
        // Has to be set before the file is parsed, because a record goes by the switch as it stood
        // at the load.
        retainLiteralBackslashes = retain;
        CalendarTables tables;
        // The same value goes into all three properties, so one row shows both what summary and
        // description share and where the category differs.
        parseOneIcsFile(calendarOf(veventText("x", "20260105", "SUMMARY:" + value + "\nDESCRIPTION:" + value
                                                               + "\nCATEGORIES:" + value + "\n")),
                        QStringLiteral("a.ics"), tables);
        const EventData *record = only(tables, Edate(1, 5, 2026));
        QVERIFY(record);
        QCOMPARE(record->summary, shown);
        QCOMPARE(record->description, shown);
        // The category gets the TEXT escapes only.
        QCOMPARE(record->category, ics::decodeText(value));
    }

    // A load leaves an event's texts in the file's bytes until they are read. What a reader
    // gets is the decoded text, a UID is one key however it is written, and a copy keeps its
    // texts after the calendar is gone.
    void loadedTextsReadLikeDecodedOnes_data()
    {
        QTest::addColumn<QByteArray>("firstUid");  // as the first event writes it
        QTest::addColumn<QByteArray>("secondUid"); // the same UID written otherwise
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QByteArray>("summaryLine");
        QTest::addColumn<QString>("summary");
        QTest::newRow("plain") << QByteArray("abc-1@x") << QByteArray("abc-1@x") << QStringLiteral("abc-1@x")
                               << QByteArray("SUMMARY:Lunch") << QStringLiteral("Lunch");
        // The first event escapes the comma and semicolon in its UID and the second does not. Both
        // decode to a,b;c and must count as one key.
        QTest::newRow("escapes") << QByteArray("a\\,b\\;c") << QByteArray("a,b;c") << QStringLiteral("a,b;c")
                                 << QByteArray("SUMMARY:R&D\\, Lab\\nnext") << QStringLiteral("R&D, Lab\nnext");
        // Unfolding removes the line break and exactly one space or tab after it, so "Zu", "rich"
        // and "!" join without gaps.
        QTest::newRow("folds") << QByteArray("abcdef\n ghi") << QByteArray("abcdefghi") << QStringLiteral("abcdefghi")
                               << QByteArray("SUMMARY:Zu\n rich\n\t!") << QStringLiteral("Zurich!");
        // Decoding drops a byte-order mark at the start of a value.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "abc") << QByteArray("abc") << QStringLiteral("abc")
                                         << QByteArray("SUMMARY:Lunch") << QStringLiteral("Lunch");
        // The fold in the second UID lies between two multi-byte characters. The summary adds =5C,
        // so this row also shows whether the later change of the switch reaches a loaded text.
        QTest::newRow("non-ASCII") << QByteArray("東京-1") << QByteArray("東\n 京-1") << QStringLiteral("東京-1")
                                   << QByteArray("SUMMARY:café =5C") << QStringLiteral("café \\");
    }
    void loadedTextsReadLikeDecodedOnes()
    {
        QFETCH(QByteArray, firstUid);
        QFETCH(QByteArray, secondUid);
        QFETCH(QString, uid);
        QFETCH(QByteArray, summaryLine);
        QFETCH(QString, summary);
        CalendarTables tables;
        // Both events have the same day and, once decoded, the same UID, so the second has to take
        // the place of the first. If the raw bytes were compared, "Replaced" would remain as a
        // second entry. mid(8) cuts off "SUMMARY:" to use the same value as the description.
        parseOneIcsFile(calendarOf(veventText(firstUid, "20260105", "SUMMARY:Replaced\n")
                                   + veventText(secondUid, "20260105", summaryLine + "\nDESCRIPTION:" + summaryLine.mid(8) + "\n")),
                        QStringLiteral("a.ics"), tables);
        const DayEvents *day = tables.events.find(Edate(1, 5, 2026));
        QVERIFY(day);
        // One key, in its decoded form, proves that the two spellings met.
        QCOMPARE(day->keys(), QStringList{uid});
        const EventData *record = day->find(QStringLiteral("a.ics"), uid);
        QVERIFY(record);
        QCOMPARE(record->uid, uid);
        QCOMPARE(record->summary, summary);
        QCOMPARE(record->description, summary);
        // The record shows what the load read, whatever the switch says later.
        retainLiteralBackslashes = false;
        QCOMPARE(record->summary, summary);

        // Copied while the tables still hold the calendar. After clear() the pointer "record" must
        // not be used any more, and the copy has to bring its texts along without the file's bytes
        // behind them.
        EventData copy = *record;
        tables.clear();
        QCOMPARE(copy.uid, uid);
        QCOMPARE(copy.summary, summary);
        QCOMPARE(copy.description, summary);
    }

    // Names are matched ignoring case; names that only resemble the ones an event needs are
    // other properties.
    void propertyNamesIgnoreCase()
    {
        CalendarTables tables;
        // Written out in full because the helpers use upper-case names. Some look-alikes have the
        // same length as the real name and differ in the last character, others are one character
        // longer, so neither length nor beginning is enough for a match.
        parseOneIcsFile(crlf("begin:vcalendar\nBegin:VEvent\nuid:x\ndtStamp:20250301T120000Z\n"
                             "Dtstart;Value=Date:20260105\nsummary:Lunch\nDescription:Soup\ncaTegories:Home\n"
                             "SUMMARY1:no\nX-SUMMARY:no\nDESCRIPTIO-:no\nCATEGORIEZ:no\nCREATED-:no\n"
                             "end:vevent\nEnd:VCalendar\n"),
                        QStringLiteral("a.ics"), tables);
        const EventData *record = only(tables, Edate(1, 5, 2026));
        QVERIFY(record);
        QCOMPARE(record->uid, QStringLiteral("x"));
        QCOMPARE(record->summary, QStringLiteral("Lunch"));
        QCOMPARE(record->description, QStringLiteral("Soup"));
        QCOMPARE(record->category, QStringLiteral("Home"));
        // The date comes from DTSTAMP. Had "CREATED-" been taken for CREATED, its value "no" would
        // have made the load fail as a bad date.
        QCOMPARE(record->orderby, std::optional(Edate(3, 1, 2025)));
    }

    void firstCategoryCounts()
    {
        CalendarTables tables;
        // A second CATEGORIES line is allowed and ignored, whereas a second SUMMARY is an error.
        // One line with several categories is kept as a single text, in which escaped and
        // separating commas look alike after decoding.
        parseOneIcsFile(calendarOf(veventText("x", "20260105", "CATEGORIES:Work\nCATEGORIES:Home\n")
                                   + veventText("y", "20260106", "CATEGORIES:R&D\\, Lab,Misc\n")),
                        QStringLiteral("a.ics"), tables);
        QCOMPARE(only(tables, Edate(1, 5, 2026))->category, QStringLiteral("Work"));
        QCOMPARE(only(tables, Edate(1, 6, 2026))->category, QStringLiteral("R&D, Lab,Misc"));
    }

    // An invitation kept in two calendars: each calendar's event shows, and each is its own.
    void oneUidInTwoCalendarsShowsTwice()
    {
        CalendarTables tables;
        parseOneIcsFile(calendarOf(veventText("inv", "20260105", "SUMMARY:In A\n")), QStringLiteral("a.ics"), tables);
        parseOneIcsFile(calendarOf(veventText("inv", "20260105", "SUMMARY:In B\n")), QStringLiteral("b.ics"), tables);
        const DayEvents *day = tables.events.find(Edate(1, 5, 2026));
        // Two records under one UID on one day: the calendar's name is part of the key, so the
        // second load does not replace what the first one filed.
        QCOMPARE(day->size(), 2);
        QCOMPARE(day->find(QStringLiteral("a.ics"), QStringLiteral("inv"))->summary, QStringLiteral("In A"));
        QCOMPARE(day->find(QStringLiteral("b.ics"), QStringLiteral("inv"))->summary, QStringLiteral("In B"));
    }

    void laterEventWithTheSameUidOnTheSameDayWins()
    {
        CalendarTables tables;
        // A series, an unrelated event, an override on the first day of the series, and an
        // override moved to another day. Three of the four share the UID "s".
        const QByteArray text =
            calendarOf(veventText("s", "20260105", "SUMMARY:Series\nRRULE:FREQ=DAILY\n") + veventText("other", "20260105")
                       + veventText("s", "20260105", "SUMMARY:Override\nRECURRENCE-ID:20260105\n")
                       + veventText("s", "20260107", "SUMMARY:Moved\nRECURRENCE-ID:20260106\n"));
        parseOneIcsFile(text, QStringLiteral("a.ics"), tables);
        const DayEvents *day = tables.events.find(Edate(1, 5, 2026));
        // The override takes over the place of the series event, ahead of "other", and is not
        // appended behind it.
        QCOMPARE(day->keys(), (QStringList{"s", "other"}));
        QCOMPARE(day->find(QStringLiteral("a.ics"), QStringLiteral("s"))->summary, QStringLiteral("Override"));
        // On a different day the same UID replaces nothing, so the moved occurrence has an entry
        // of its own.
        QCOMPARE(only(tables, Edate(1, 7, 2026))->summary, QStringLiteral("Moved"));
        // Both components stay in the tree and are written back.
        QCOMPARE((*tables.calendars.find(QStringLiteral("a.ics")))->serialize(), text);
    }

    void alarmTextIsNotTheEventsText()
    {
        CalendarTables tables;
        // The alarm comes before the event's own DESCRIPTION, so taking the first match in the
        // text would pick the wrong one. Its unreadable DTSTART must not make the file fail
        // either, since the date rules apply to the VEVENT's own lines.
        parseOneIcsFile(calendarOf(veventText("x", "20260105",
                                         "BEGIN:VALARM\nDESCRIPTION:Alarm\nSUMMARY:Alarm\nDTSTART:garbage\nEND:VALARM\n"
                                         "DESCRIPTION:Event\n")),
                        QStringLiteral("a.ics"), tables);
        QCOMPARE(only(tables, Edate(1, 5, 2026))->description, QStringLiteral("Event"));
        QCOMPARE(only(tables, Edate(1, 5, 2026))->summary, QString());
    }

    void lineBreaksDoNotMatter()
    {
        // The summary is folded within a word, so each kind of line break is tested both as the
        // end of a line and as part of a fold.
        const QByteArray text = calendarOf(veventText("x", "20260105", "SUMMARY:A long summary that is fold\n ed\n"));
        CalendarTables withCrLf, withLf, withCr;
        parseOneIcsFile(text, QStringLiteral("a.ics"), withCrLf);
        QByteArray lf = text;
        parseOneIcsFile(lf.replace("\r\n", "\n"), QStringLiteral("a.ics"), withLf);
        QByteArray cr = text;
        parseOneIcsFile(cr.replace("\r\n", "\r"), QStringLiteral("a.ics"), withCr);
        // The snapshots cover the tables as a whole. The check of the summary further down makes
        // sure that the three readings are not merely wrong in the same way.
        QCOMPARE(snapshot(withLf), snapshot(withCrLf));
        QCOMPARE(snapshot(withCr), snapshot(withCrLf));
        QCOMPARE(only(withLf, Edate(1, 5, 2026))->summary, QStringLiteral("A long summary that is folded"));
    }

    // A fold may fall anywhere: in a name, a parameter, an escape, a date, a UTF-8 text. The
    // events are those of the same file unfolded.
    void foldsFallAnywhere()
    {
        const QByteArray folded = calendarOf(
            "BEGIN:VEVENT\nU\n ID:u\n 1\nDTSTAMP:20250301T1\n 20000Z\nCREA\n TED:2025\n 0302T080000Z\n"
            "DTSTART;VALUE=\n DATE:202601\n\t05\nSUMM\n ARY:Lunch at the café\\\n , Zürich\n"
            "DESCRIPTION;LANG\n UAGE=en:Line one\\\n nline two\\\n\t\\ and 東\n 京 =5C\n"
            "CATEGORIES:\n Home\nEND:VEVENT\n");
        // Removing each line break that is followed by a space or tab gives the same calendar
        // unfolded, with the names, escapes and dates in one piece again.
        QByteArray plain = folded;
        plain.replace("\r\n ", "").replace("\r\n\t", "");
        CalendarTables fromFolded, fromPlain;
        parseOneIcsFile(folded, QStringLiteral("a.ics"), fromFolded);
        parseOneIcsFile(plain, QStringLiteral("a.ics"), fromPlain);
        const EventData *record = only(fromFolded, Edate(1, 5, 2026));
        QVERIFY(record);
        QCOMPARE(record->uid, QStringLiteral("u1"));
        QCOMPARE(record->summary, QStringLiteral("Lunch at the café, Zürich"));
        // The trace of the value: a backslash and the "n" of the next line form a line break, two
        // backslashes split by a fold become one, and the final =5C becomes the last backslash
        // because the switch is on.
        QCOMPARE(record->description, QStringLiteral("Line one\nline two\\ and 東京 \\"));
        QCOMPARE(record->category, QStringLiteral("Home"));
        // CREATED has a fold in its name and another after the year, and still reads as 2 March
        // 2025.
        QCOMPARE(record->orderby, std::optional(Edate(3, 2, 2025)));
        QCOMPARE(only(fromPlain, Edate(1, 5, 2026))->description, record->description);
        QCOMPARE(only(fromPlain, Edate(1, 5, 2026))->summary, record->summary);
        QCOMPARE(only(fromPlain, Edate(1, 5, 2026))->orderby, record->orderby);
        // And the tree still writes the folded file back as it was.
        QCOMPARE((*fromFolded.calendars.find(QStringLiteral("a.ics")))->serialize(), folded);
    }

    // Each bad file fails with its line and reason, and leaves the tables exactly as they were.
    void badFilesAddNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");
        const QByteArray good = veventText("g1", "20260105") + veventText("g2", "20260106");
        QTest::newRow("garbage") << QByteArray("\x01\x02garbage\n") << 1 << "without a name";
        // There is no line to point at in an empty file, so the number is 0.
        QTest::newRow("empty file") << QByteArray() << 0 << "empty";
        QTest::newRow("only a VEVENT") << crlf(veventText("x", "20260105")) << 1 << "does not start with BEGIN:VCALENDAR";
        QTest::newRow("missing END") << crlf("BEGIN:VCALENDAR\n" + good) << 1 << "has no END";
        QTest::newRow("mismatched END")
            << calendarOf(good + "BEGIN:VEVENT\nUID:x\nDTSTAMP:20250101T000000Z\nDTSTART:20260101\nEND:VTODO\n") << 17
            << "END:VTODO does not close BEGIN:VEVENT of line 13";
        QTest::newRow("line without colon") << calendarOf(good + "SUMMARY hello\n") << 13 << "without a colon";
        QTest::newRow("bad DTSTART date") << calendarOf(good + veventText("x", "20260230")) << 16 << "DTSTART value";
        QTest::newRow("DTSTART not a date") << calendarOf(good + veventText("x", "tomorrow")) << 16 << "DTSTART value";
        QTest::newRow("bad CREATED date") << calendarOf(veventText("x", "20260101", "CREATED:2025\n")) << 7 << "CREATED value";
        // A missing property has no line of its own, so the error carries the line of the
        // BEGIN:VEVENT.
        QTest::newRow("third VEVENT without UID")
            << calendarOf(good + "BEGIN:VEVENT\nDTSTAMP:20250101T000000Z\nDTSTART:20260107\nEND:VEVENT\n") << 13
            << "VEVENT without UID";
        QTest::newRow("VEVENT without DTSTART") << calendarOf("BEGIN:VEVENT\nUID:x\nDTSTAMP:20250101T000000Z\nEND:VEVENT\n")
                                                << 3 << "without DTSTART";
        // DTSTAMP is required even though CREATED, when present, is what gives the record its
        // date.
        QTest::newRow("CREATED without DTSTAMP")
            << calendarOf("BEGIN:VEVENT\nUID:x\nCREATED:20250101T000000Z\nDTSTART:20260101\nEND:VEVENT\n") << 3
            << "without DTSTAMP";
        QTest::newRow("VEVENT inside a VEVENT")
            << calendarOf(good + "BEGIN:VEVENT\nUID:o\nDTSTAMP:20250101T000000Z\nDTSTART:20260101\n" + veventText("i", "20260102")
                          + "END:VEVENT\n")
            << 17 << "BEGIN:VEVENT inside another VEVENT, which begins at line 13";
        // The byte E9 announces a multi-byte character in UTF-8, but a line break follows. The
        // error is expected on that very line, the fifth of the third event.
        QTest::newRow("invalid UTF-8") << calendarOf(good + veventText("x", "20260105", "SUMMARY:Caf\xE9\n")) << 17 << "UTF-8";
        for (const char *name : {"DTSTART:20260101", "UID:again", "SUMMARY:s", "DESCRIPTION:d", "CREATED:20250101"}) {
            const QByteArray line = QByteArray(name) + "\n";
            QTest::addRow("repeated %s", name)
                << calendarOf(veventText("x", "20260105", "CREATED:20250101T000000Z\nSUMMARY:s\nDESCRIPTION:d\n" + line))
                << 10 << QStringLiteral("more than once");
        }
        // Here DTSTAMP has to supply the date, so two of them are ambiguous. With CREATED present
        // the repetition is accepted, as repeatedDtstampWithCreatedLoads() shows.
        QTest::newRow("repeated DTSTAMP without CREATED")
            << calendarOf(veventText("x", "20260105", "DTSTAMP:20250101T000000Z\n")) << 7 << "DTSTAMP more than once";
    }
    void badFilesAddNothing()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(QString, reason);
        CalendarTables tables;
        // The tables start with a calendar that has an event on 5 January, a day many bad files
        // use too, and its dirty flag is set. A failed load that touched that day or reset the
        // flag would show in the snapshot.
        parseOneIcsFile(calendarOf(veventText("old", "20260105")), QStringLiteral("old.ics"), tables);
        *tables.dirty.find(QStringLiteral("old.ics")) = true;
        const QString before = snapshot(tables);
        // A threshold of 0 lets even these short texts take the way in two parts; the other value
        // is the normal one. Line and reason have to be the same on both.
        for (const qsizetype parallelFrom : {qsizetype(0), ics::kReadInPartsFrom}) {
            try {
                parseOneIcsFile(text, QStringLiteral("bad.ics"), tables, parallelFrom);
                QFAIL("a bad file was loaded");
            } catch (const IcsParseError &error) {
                QCOMPARE(error.lineNumber(), line);
                QVERIFY2(error.reason().contains(reason), qPrintable(error.reason()));
            }
            // Checked after each attempt, so the second one starts from the same state. A
            // "bad.ics" left over from the first would make the second fail for its name instead.
            QCOMPARE(snapshot(tables), before);
        }
    }

    void repeatedDtstampWithCreatedLoads()
    {
        CalendarTables tables;
        // The event has stamps of 1 March and 2 January 2025 and was created on 3 January. The
        // expected date is CREATED's, so neither stamp is consulted for it.
        parseOneIcsFile(calendarOf(veventText("x", "20260105", "DTSTAMP:20250102T000000Z\nCREATED:20250103T000000Z\n")),
                        QStringLiteral("a.ics"), tables);
        QCOMPARE(only(tables, Edate(1, 5, 2026))->orderby, std::optional(Edate(1, 3, 2025)));
    }

    void aNameIsLoadedOnce()
    {
        CalendarTables tables;
        parseOneIcsFile(calendarOf(veventText("x", "20260105")), QStringLiteral("a.ics"), tables);
        const QString before = snapshot(tables);
        // The second text is valid and has another UID and day, so only the name can be the reason
        // for the refusal. Replacing a calendar is not something a second load does.
        QVERIFY_THROWS_EXCEPTION(IcsParseError,
                                 parseOneIcsFile(calendarOf(veventText("y", "20260106")), QStringLiteral("a.ics"), tables));
        QCOMPARE(snapshot(tables), before);
    }

    // Days in the order of their first event, each day's events in walk order with a later
    // event of the same UID replacing the earlier in its place: as if each VEVENT were filed
    // on its own, whether the file is read in one part or two, events inside other components
    // and days that another calendar already holds included.
    void eventsAreFiledInWalkOrder()
    {
        QByteArray events;
        // The plain events spread over 55 days and 61 UIDs, and with 400 of them no pair of day
        // and UID comes twice. The replacing is left to the wrapped events.
        for (int i = 0; i < 400; ++i) {
            const QByteArray day = "2026" + QByteArray::number(1 + i % 5).rightJustified(2, '0')
                                   + QByteArray::number(1 + (i * 7) % 11).rightJustified(2, '0');
            events += veventText("u" + QByteArray::number(i % 61), day);
            // Eleven events inside other components, all on 1 January and with just three UIDs, so
            // later ones replace earlier ones there, across both halves of the file.
            if (i % 37 == 0)
                events += "BEGIN:X-WRAP\n" + veventText("inner" + QByteArray::number(i % 3), "20260101") + "END:X-WRAP\n";
        }
        const QByteArray text = calendarOf(events);
        for (const qsizetype parallelFrom : {qsizetype(0), ics::kReadInPartsFrom}) {
            CalendarTables tables;
            // Loaded first, so 3 March leads the list of days and already has an entry when events
            // of b.ics are filed on it.
            parseOneIcsFile(calendarOf(veventText("first", "20260303")), QStringLiteral("a.ics"), tables);
            parseOneIcsFile(text, QStringLiteral("b.ics"), tables, parallelFrom);

            // A simple model of the rule: walk the finished tree and insert each VEVENT by day and
            // UID. The real filing may work differently but must end with the same order and the
            // same components.
            InsertionOrderedMap<Edate, InsertionOrderedMap<QString, const ics::Component *>> expected;
            // Null marks the entry of the other calendar, which has no component in the tree of
            // b.ics. It takes part in the comparison of the keys and is skipped in that of the
            // components.
            expected[Edate(3, 3, 2026)].insert(QStringLiteral("first"), nullptr);
            const auto &root = (*tables.calendars.find(QStringLiteral("b.ics")))->root();
            for (const ics::Component *vevent : root.walk("VEVENT")) {
                const QDate date = *vevent->property("DTSTART")->date();
                expected[Edate::from_datetime(date)].insert(vevent->text("UID"), vevent);
            }
            QCOMPARE(tables.events.keys(), expected.keys());
            for (const auto &[day, uids] : expected) {
                const DayEvents &filed = *tables.events.find(day);
                QCOMPARE(filed.keys(), uids.keys());
                // Compares pointers, so after a replacement the record must refer to the later of
                // the two VEVENTs, not only carry its key.
                for (const auto &[uid, vevent] : uids)
                    if (vevent)
                        QCOMPARE(filed.find(QStringLiteral("b.ics"), uid)->veventobj, vevent);
            }
        }
    }

    // A file read in two parts at once gives exactly what reading it from start to end gives,
    // also when the split point lies inside a component or a part fails.
    void twoPartsReadLikeOne_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<size_t>("parts"); // how many parts the successful read used
        QTest::newRow("plain") << manyEvents(300) << size_t(2);
        // With everything inside X-WRAP there is no place between top-level components to cut at,
        // so the text has to be read in one part.
        QTest::newRow("everything wrapped") << [] {
            QByteArray text = manyEvents(300);
            text.replace("VERSION:2.0\r\n", "VERSION:2.0\r\nBEGIN:X-WRAP\r\n");
            text.replace("END:VCALENDAR\r\n", "END:X-WRAP\r\nEND:VCALENDAR\r\n");
            return text;
        }() << size_t(1);
        QTest::newRow("LF only") << [] {
            QByteArray text = manyEvents(300);
            return text.replace("\r\n", "\n");
        }() << size_t(2);
        // Event rules, not structure: the tree itself reads in two parts.
        QTest::newRow("error late") << manyEvents(300, "SUMMARY:again\r\n", 280) << size_t(2);
        // An END that does not match breaks the structure itself. Unlike the repeated SUMMARY of
        // the row before, this already fails while the tree is read.
        QTest::newRow("error early") << manyEvents(300, "END:VTODO\r\n", 20) << size_t(1);
        QTest::newRow("missing UID late") << [] {
            QByteArray text = manyEvents(300);
            // Removes the whole line of the last UID, line break included, so the event loses the
            // property but the structure stays intact.
            const qsizetype at = text.lastIndexOf("UID:");
            return text.remove(at, text.indexOf('\n', at) + 1 - at);
        }() << size_t(2);
        QTest::newRow("one UID on one day in both parts") << [] {
            // The last event takes the first one's day and, folded, its UID: it replaces the
            // first in place although the two parts were read apart.
            QByteArray text = manyEvents(300);
            // Only the last event, number 299, has both this UID and this day; event 149 shares
            // the UID but lies on 15 June. The new values are those of event 0: u0 on 1 January.
            text.replace("UID:u149\r\nDTSTAMP:20250301T120000Z\r\nDTSTART;VALUE=DATE:20260303",
                         "UID:u\r\n 0\r\nDTSTAMP:20250301T120000Z\r\nDTSTART;VALUE=DATE:20260101");
            // replace() does nothing when the text is not found. Without this check a change to
            // manyEvents() would leave the row passing without testing a replacement.
            if (!text.contains("UID:u\r\n 0"))
                qFatal("the fixture no longer has the event to change");
            return text;
        }() << size_t(2);
        // 15 is the length of "END:VCALENDAR" with its CR LF, so exactly the closing line is
        // missing.
        QTest::newRow("no end") << manyEvents(300).chopped(15) << size_t(1);
        QTest::newRow("text after the end") << manyEvents(300) + "X-A:b\r\n" << size_t(1);
    }
    void twoPartsReadLikeOne()
    {
        QFETCH(QByteArray, text);
        QFETCH(size_t, parts);
        // Keeps a change to manyEvents() from shrinking the texts unnoticed until a read in two
        // parts means little.
        QVERIFY(text.size() > 40000);
        try {
            // The factory hands out null observers, as only their number matters here: one for
            // each part that was read. This call works on the tree alone, so errors in the rules
            // for events do not show in it.
            QCOMPARE(ics::readInParts(text, [] { return std::unique_ptr<ics::ReadObserver>(); }, 0).observers.size(),
                     parts);
        } catch (const ics::ParseError &) {
            QCOMPARE(parts, size_t(1)); // a failure is always reported by the read in one part
        }
        QTemporaryFile file;
        QVERIFY(file.open());
        QCOMPARE(file.write(text), text.size());
        // The bytes must have reached the file before it is read back through the same object.
        QVERIFY(file.flush());
        // Turns success and failure alike into a string, with new tables for each call, so the
        // four ways of reading can be compared directly, including line and reason of an error.
        auto outcome = [&](qsizetype parallelFrom, bool fromFile) {
            CalendarTables tables;
            try {
                // The file object is reused, and after writing or an earlier read it no longer
                // stands at its start, hence the seek. A failed seek gives a text that cannot
                // equal the expected outcome.
                if (fromFile) {
                    // As the load hands it over: open, at its start. From the file, both
                    // halves are read at once.
                    if (!file.seek(0))
                        return QStringLiteral("cannot seek");
                    parseOneIcsFile(file, QStringLiteral("big.ics"), tables, parallelFrom);
                } else {
                    parseOneIcsFile(text, QStringLiteral("big.ics"), tables, parallelFrom);
                }
            } catch (const IcsParseError &error) {
                return QStringLiteral("error at %1: %2").arg(error.lineNumber()).arg(error.reason());
            }
            return snapshot(tables);
        };
        // The reference is the text read from memory with the normal threshold. The three calls
        // below vary the threshold, the source, or both.
        const QString whole = outcome(ics::kReadInPartsFrom, false);
        // Rules out that the comparisons below succeed only because each outcome is empty.
        QVERIFY(!whole.isEmpty());
        QCOMPARE(outcome(0, false), whole);
        QCOMPARE(outcome(0, true), whole);
        QCOMPARE(outcome(ics::kReadInPartsFrom, true), whole);
    }
};

// Needs no display, as the tests use no widgets. The generated .moc file has to be included after
// the class, since moc reads the class from this source file.
QTEST_GUILESS_MAIN(TestIcsParse)
#include "tst_icsparse.moc"
