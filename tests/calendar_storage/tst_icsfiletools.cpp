// Event edits: the tree and the events table change together, the calendar is marked changed,
// and what an edit writes reads back as the user typed it.
#include "coretestutil.h"
#include "calendar_storage/icsfiletools.h"
#include "common/clock.h"
#include "calendar_storage/icsparse.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmora;
using velmora::test::crlf;

namespace {

// Fixed moment behind the expected stamps: 20260105T093012 in DTSTAMP and CREATED, 20260105 as the
// default start date, and Edate(1, 5, 2026) as orderby. Edate takes month, day, year. Changing
// this value means changing those literals too.
const QDateTime kNow(QDate(2026, 1, 5), QTime(9, 30, 12));

// Two events on the same day, 7 January 2026. The weekly one carries what an edit must not lose:
// time zone parameters, a recurrence rule, an X- property and an alarm. It also has two CATEGORIES
// lines, which a category edit merges. Several tests compare saved bytes against this text, so
// line order matters.
const QByteArray kCalendar = crlf("BEGIN:VCALENDAR\n"
                                  "VERSION:2.0\n"
                                  "PRODID:-//Example//EN\n"
                                  "BEGIN:VEVENT\n"
                                  "UID:weekly@example.com\n"
                                  "DTSTAMP:20250101T080000Z\n"
                                  "CREATED:20241224T080000Z\n"
                                  "DTSTART;TZID=Europe/Berlin:20260107T190000\n"
                                  "DTEND;TZID=Europe/Berlin:20260107T210000\n"
                                  "RRULE:FREQ=WEEKLY;BYDAY=WE\n"
                                  "SUMMARY:Choir\n"
                                  "CATEGORIES:Music\n"
                                  "CATEGORIES:Home\n"
                                  "X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC\n"
                                  "BEGIN:VALARM\n"
                                  "ACTION:DISPLAY\n"
                                  "TRIGGER:-PT30M\n"
                                  "END:VALARM\n"
                                  "END:VEVENT\n"
                                  "BEGIN:VEVENT\n"
                                  "UID:other@example.com\n"
                                  "DTSTAMP:20250101T080000Z\n"
                                  "DTSTART;VALUE=DATE:20260107\n"
                                  "SUMMARY:Bins out\n"
                                  "END:VEVENT\n"
                                  "END:VCALENDAR\n");

// Builds the part of a record that a user can type. The uid stays unset, so tests that add an
// event assign one first, while updates pass the result as it is because the target record keeps
// its own uid.
EventData fields(const QString &calendar, const QString &summary, const QString &description = {},
                 const QString &category = {})
{
    EventData made;
    made.calendar = calendar;
    made.summary = summary;
    made.description = description;
    made.category = category;
    return made;
}

// Serializes a single component, for events that belong to no calendar yet. writeTo appends to the
// buffer, so it starts empty.
QByteArray written(const ics::Component &component)
{
    QByteArray out;
    component.writeTo(out, true);
    return out;
}

} // namespace

// Each test builds its own CalendarTables, so tables never carry over. What does carry over is
// process-wide: the backslash switch, the clock, and the UID stamps already issued.
class TestIcsFileTools : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so a test that
    // changes the switch or the clock does not affect the next one.
    void init()
    {
        // Some tests leave the switch off when they end, so it is set again here rather than
        // relied on.
        retainLiteralBackslashes = true;
        setLocalClock([] { return kNow; });
    }
    // Runs even when a QCOMPARE has failed and returned early from the test, so a fixed clock does
    // not stay installed.
    void cleanup() { setLocalClock({}); }

    void newCalendarHoldsVersionAndProdid()
    {
        QCOMPARE(new_vcalendar()->serialize(),
                 crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:Velmora 4.0.0\nEND:VCALENDAR\n"));
    }

    void newEventPropertiesInOrder()
    {
        // The arguments are uid, summary, start date, description and category. The summary holds
        // a comma and a semicolon and the description a line feed, the characters that iCalendar
        // text has to escape.
        const auto vevent = new_vevent(QStringLiteral("u1"), QStringLiteral("Lunch, with Ann; at 12"), QDate(2026, 1, 7),
                                       QStringLiteral("line 1\nline 2"), QString());
        // The stamps are the local clock's reading with no trailing Z, and the start is a plain
        // date. An empty category still writes its CATEGORIES line. The doubled backslashes are
        // C++ escapes: the file holds one backslash before the comma, the semicolon and the n.
        QCOMPARE(written(*vevent), crlf("BEGIN:VEVENT\nUID:u1\nSUMMARY:Lunch\\, with Ann\\; at 12\n"
                                        "DTSTART;VALUE=DATE:20260107\nDTSTAMP:20260105T093012\nCREATED:20260105T093012\n"
                                        "DESCRIPTION:line 1\\nline 2\nCATEGORIES:\nEND:VEVENT\n"));
        // Without a start date the event lies on today.
        const auto today = new_vevent(QStringLiteral("u2"), QStringLiteral("s"), std::nullopt, {}, QStringLiteral("Red"));
        // rawValue gives the value without parameters, so VALUE=DATE does not appear in the
        // expected bytes.
        QCOMPARE(today->property("DTSTART")->rawValue(), QByteArray("20260105"));
        QCOMPARE(today->text("CATEGORIES"), QStringLiteral("Red"));
    }

    // Covers the two helpers and the value new_vevent stores, first with the switch on, then off.
    void backslashesWithTheSwitch()
    {
        retainLiteralBackslashes = true;
        // With the switch on, a backslash becomes the three characters =5C, so C:\temp turns into
        // C:=5Ctemp and no backslash is left for the iCalendar escaping to double.
        QCOMPARE(backslash_escape(QStringLiteral("C:\\temp")), QStringLiteral("C:=5Ctemp"));
        QCOMPARE(backslash_unescape(QStringLiteral("C:=5Ctemp")), QStringLiteral("C:\\temp"));
        QCOMPARE(new_vevent("u", "C:\\temp", std::nullopt, {}, {})->property("SUMMARY")->rawValue(),
                 QByteArray("C:=5Ctemp"));
        retainLiteralBackslashes = false;
        QCOMPARE(backslash_escape(QStringLiteral("C:\\temp")), QStringLiteral("C:\\temp"));
        // Decoding is off as well, so an =5C that was written while the switch was on stays
        // visible as those three characters.
        QCOMPARE(backslash_unescape(QStringLiteral("C:=5Ctemp")), QStringLiteral("C:=5Ctemp"));
        // The helper passes the backslash through and the iCalendar text escaping doubles it:
        // C:\temp is stored as C:\\temp, written here with four backslashes in the C++ literal.
        QCOMPARE(new_vevent("u", "C:\\temp", std::nullopt, {}, {})->property("SUMMARY")->rawValue(),
                 QByteArray("C:\\\\temp"));
    }

    // A summary typed as a backslash and a quote: kept with the switch on, only the quote with
    // it off, after a save and a reload.
    void typedTextSurvivesSaveAndReload_data()
    {
        QTest::addColumn<bool>("retain");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reloaded");
        // The typed text is two characters, a backslash and a quote.
        QTest::newRow("quote, on") << true << QStringLiteral("\\\"") << QStringLiteral("\\\"");
        QTest::newRow("quote, off") << false << QStringLiteral("\\\"") << QStringLiteral("\"");
        QTest::newRow("path, on") << true << QStringLiteral("C:\\temp\\new") << QStringLiteral("C:\\temp\\new");
        // Paths come back whole in both modes, through =5C with the switch on and through the
        // doubled backslash with it off.
        QTest::newRow("path, off") << false << QStringLiteral("C:\\temp\\new") << QStringLiteral("C:\\temp\\new");
        // The one loss with the switch on: a typed =5C looks the same as an encoded backslash, so
        // it reads back as a backslash. The accented letter and the emoji check text beyond ASCII,
        // the emoji being a surrogate pair in a QString.
        QTest::newRow("specials") << true << QStringLiteral("a,b;c\nd =5C é😀") << QStringLiteral("a,b;c\nd \\ é😀");
    }
    void typedTextSurvivesSaveAndReload()
    {
        QFETCH(bool, retain);
        QFETCH(QString, typed);
        QFETCH(QString, reloaded);
        // Set after init has run, and left alone until the reload is done, because writing and
        // reading must use the same mode.
        retainLiteralBackslashes = retain;
        CalendarTables tables;
        // The calendar is made in memory, not parsed, so the test fills in both the tree and the
        // changed flag that parsing a file would provide.
        tables.calendars.insert(QStringLiteral("a.ics"), new_vcalendar());
        tables.dirty.insert(QStringLiteral("a.ics"), true);
        EventData added = fields(QStringLiteral("a.ics"), typed, typed, QStringLiteral("Work"));
        added.uid = ics_unique_id();
        add_event_data(Edate(1, 7, 2026), added, tables);
        const QByteArray saved = (*tables.calendars.find(QStringLiteral("a.ics")))->serialize();
        // Reloading into fresh tables makes sure the values compared below come from the saved
        // bytes and not from the record that was added.
        CalendarTables again;
        parseOneIcsFile(saved, QStringLiteral("a.ics"), again);
        // The saved calendar holds a single event, so the first entry of the day is the one added.
        const EventData &read = **again.events.find(Edate(1, 7, 2026))->begin();
        QCOMPARE(read.summary, reloaded);
        QCOMPARE(read.description, reloaded);
        QCOMPARE(read.category, QStringLiteral("Work"));
        // After a reload, orderby comes from the CREATED line: CREATED:20260105T093012 gives 5
        // January, although the event lies on 7 January.
        QCOMPARE(read.orderby, std::optional(Edate(1, 5, 2026)));
    }

    void addFilesTheRecordItself()
    {
        CalendarTables tables;
        parseOneIcsFile(kCalendar, QStringLiteral("home.ics"), tables);
        EventData added = fields(QStringLiteral("home.ics"), QStringLiteral("Party"));
        added.uid = QStringLiteral("new-1");
        // The returned reference is the stored record, not the local one passed in. The lookup by
        // calendar and uid below must give this same address.
        EventData &stored = add_event_data(Edate(3, 1, 2026), added, tables);
        QCOMPARE(*tables.dirty.find(QStringLiteral("home.ics")), true);
        QCOMPARE(tables.events.find(Edate(3, 1, 2026))->find(QStringLiteral("home.ics"), QStringLiteral("new-1")), &stored);
        QCOMPARE(stored.orderby, std::optional(Edate(1, 5, 2026))); // today, whatever the day
        QCOMPARE(stored.summary, QStringLiteral("Party"));
        ics::Component &root = (*tables.calendars.find(QStringLiteral("home.ics")))->root();
        // The new component goes after the existing events, and veventobj points into the
        // calendar's own tree. The record therefore depends on that tree staying alive.
        QCOMPARE(root.walk("VEVENT").last(), stored.veventobj);
        QCOMPARE(stored.veventobj->text("UID"), QStringLiteral("new-1"));
        // The rest of the file is untouched.
        QVERIFY(root.walk("VEVENT").size() == 3);
        // The closing line moves down when an event is appended, so it is cut from the original
        // (13 characters plus CR and LF, 15 bytes). All that came before it must still open the
        // saved file byte for byte.
        QVERIFY(tables.calendars.find(QStringLiteral("home.ics"))->get()->serialize().startsWith(
            kCalendar.chopped(int(qstrlen("END:VCALENDAR\r\n")))));
    }

    void sameUidOnTheSameDayReplacesTheEntry()
    {
        CalendarTables tables;
        tables.calendars.insert(QStringLiteral("a.ics"), new_vcalendar());
        tables.dirty.insert(QStringLiteral("a.ics"), false);
        // Two adds with the same calendar, day and uid, differing in the summary.
        for (const char *summary : {"first", "second"}) {
            EventData added = fields(QStringLiteral("a.ics"), QString::fromLatin1(summary));
            added.uid = QStringLiteral("same");
            add_event_data(Edate(1, 7, 2026), added, tables);
        }
        const DayEvents &day = *tables.events.find(Edate(1, 7, 2026));
        QCOMPARE(day.size(), 1);
        QCOMPARE(day.find(QStringLiteral("a.ics"), QStringLiteral("same"))->summary, QStringLiteral("second"));
        const QByteArray saved = (*tables.calendars.find(QStringLiteral("a.ics")))->serialize();
        // Replacement happens in the day's table, not in the tree: both components stay in the
        // calendar, so the saved text has the UID twice while the day counts one entry.
        QCOMPARE(saved.count("UID:same"), 2);
    }

    void updateChangesTextsCategoryAndStampOnly()
    {
        CalendarTables tables;
        parseOneIcsFile(kCalendar, QStringLiteral("home.ics"), tables);
        *tables.dirty.find(QStringLiteral("home.ics")) = false;
        // The addresses of both records are kept, so that the checks after the update can tell a
        // change in place from a record that was replaced.
        EventData *record = tables.events.find(Edate(1, 7, 2026))->find(QStringLiteral("home.ics"), QStringLiteral("weekly@example.com"));
        const EventData *otherBefore = tables.events.find(Edate(1, 7, 2026))->find(QStringLiteral("home.ics"), QStringLiteral("other@example.com"));
        // The calendar name passed here differs on purpose. The record's own calendar decides
        // which file is edited, so home.ics is marked and ignored.ics never appears.
        update_event_data(Edate(1, 7, 2026), *record,
                          fields(QStringLiteral("ignored.ics"), QStringLiteral("Choir rehearsal"),
                                 QStringLiteral("Bring scores"), QStringLiteral("Blue")),
                          tables);
        // The very record changed in place; day, calendar, uid and orderby stay.
        QCOMPARE(tables.events.find(Edate(1, 7, 2026))->find(QStringLiteral("home.ics"), QStringLiteral("weekly@example.com")), record);
        QCOMPARE(record->summary, QStringLiteral("Choir rehearsal"));
        QCOMPARE(record->description, QStringLiteral("Bring scores"));
        QCOMPARE(record->category, QStringLiteral("Blue"));
        QCOMPARE(record->calendar, QStringLiteral("home.ics"));
        // This is the date of the CREATED line, 20241224. The edit renews DTSTAMP but not CREATED,
        // so the order among events does not shift.
        QCOMPARE(record->orderby, std::optional(Edate(12, 24, 2024)));
        QCOMPARE(*tables.dirty.find(QStringLiteral("home.ics")), true);
        const QByteArray saved = (*tables.calendars.find(QStringLiteral("home.ics")))->serialize();
        // Changed values keep their place in the event. The two CATEGORIES lines become one where
        // the first stood, and DESCRIPTION, which the event lacked, follows the last property but
        // comes before the alarm. DTSTAMP takes the local form without Z. The second event keeps
        // its old stamp.
        QCOMPARE(saved, crlf("BEGIN:VCALENDAR\n"
                             "VERSION:2.0\n"
                             "PRODID:-//Example//EN\n"
                             "BEGIN:VEVENT\n"
                             "UID:weekly@example.com\n"
                             "DTSTAMP:20260105T093012\n"
                             "CREATED:20241224T080000Z\n"
                             "DTSTART;TZID=Europe/Berlin:20260107T190000\n"
                             "DTEND;TZID=Europe/Berlin:20260107T210000\n"
                             "RRULE:FREQ=WEEKLY;BYDAY=WE\n"
                             "SUMMARY:Choir rehearsal\n"
                             "CATEGORIES:Blue\n"
                             "X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC\n"
                             "DESCRIPTION:Bring scores\n"
                             "BEGIN:VALARM\n"
                             "ACTION:DISPLAY\n"
                             "TRIGGER:-PT30M\n"
                             "END:VALARM\n"
                             "END:VEVENT\n"
                             "BEGIN:VEVENT\n"
                             "UID:other@example.com\n"
                             "DTSTAMP:20250101T080000Z\n"
                             "DTSTART;VALUE=DATE:20260107\n"
                             "SUMMARY:Bins out\n"
                             "END:VEVENT\n"
                             "END:VCALENDAR\n"));
        QCOMPARE(tables.events.find(Edate(1, 7, 2026))->find(QStringLiteral("home.ics"), QStringLiteral("other@example.com")), otherBefore);
    }

    // A text the user left as it was keeps its lines as loaded: other apps' lists, repeats and
    // parameters survive an edit of the title. The note's one final line feed, which the dialog
    // always gives it, is no change.
    void unchangedTextsKeepTheirLines_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QByteArray>("expectedLines");
        const QByteArray summary = "SUMMARY;LANGUAGE=de:Chor\n";
        const QByteArray note = "DESCRIPTION;LANGUAGE=de:Noten\\, Stift\n";
        const QByteArray categories = "CATEGORIES:Work,Home\nCATEGORIES;LANGUAGE=de:Musik\n";
        // A changed summary is written anew, so its LANGUAGE parameter goes, while the untouched
        // note and categories keep theirs.
        QTest::newRow("title only") << "Choir" << "Noten, Stift\n" << "Work,Home"
                                    << "SUMMARY:Choir\n" + note + categories;
        QTest::newRow("nothing but the note's final line feed") << "Chor" << "Noten, Stift\n" << "Work,Home"
                                                                << summary + note + categories;
        QTest::newRow("note as loaded") << "Chor" << "Noten, Stift" << "Work,Home" << summary + note + categories;
        // Once the note differs, the whole text is written as given, including its final line
        // feed: that is the escaped \n at the end of the value, followed by the real line end.
        QTest::newRow("note changed") << "Chor" << "Noten\n" << "Work,Home"
                                      << summary + "DESCRIPTION:Noten\\n\n" + categories;
        // Choosing a new category replaces all CATEGORIES lines with one, so the Musik line goes
        // too although the record never showed it.
        QTest::newRow("category changed") << "Chor" << "Noten, Stift\n" << "Blue"
                                          << summary + note + "CATEGORIES:Blue\n";
    }
    void unchangedTextsKeepTheirLines()
    {
        QFETCH(QString, summary);
        QFETCH(QString, description);
        QFETCH(QString, category);
        QFETCH(QByteArray, expectedLines);
        const QByteArray head = "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:c\nDTSTAMP:20250101T080000Z\nDTSTART;VALUE=DATE:20260107\n";
        const QByteArray tail = "END:VEVENT\nEND:VCALENDAR\n";
        CalendarTables tables;
        parseOneIcsFile(crlf(head + "SUMMARY;LANGUAGE=de:Chor\nDESCRIPTION;LANGUAGE=de:Noten\\, Stift\n"
                                    "CATEGORIES:Work,Home\nCATEGORIES;LANGUAGE=de:Musik\n" + tail),
                        QStringLiteral("a.ics"), tables);
        EventData &record = *tables.events.find(Edate(1, 7, 2026))->find(QStringLiteral("a.ics"), QStringLiteral("c"));
        // The record shows the first CATEGORIES line alone. Passing that same text back has to
        // count as unchanged, or the second line would be lost on an edit of the title.
        QCOMPARE(record.category, QStringLiteral("Work,Home"));
        update_event_data(Edate(1, 7, 2026), record, fields(QStringLiteral("a.ics"), summary, description, category), tables);
        QByteArray expected = head + expectedLines + tail;
        // The stamp is renewed in every row, including those where no text changed.
        expected.replace("DTSTAMP:20250101T080000Z", "DTSTAMP:20260105T093012");
        QCOMPARE((*tables.calendars.find(QStringLiteral("a.ics")))->serialize(), crlf(expected));
        QCOMPARE(record.summary, summary);
        QCOMPARE(record.category, category);
    }

    // The same UID in two calendars: an edit or a delete reaches the event of its own calendar.
    void editsReachTheirOwnCalendarsEvent()
    {
        CalendarTables tables;
        const QByteArray text = crlf("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:inv\nDTSTAMP:20250101T080000Z\n"
                                     "DTSTART;VALUE=DATE:20260107\nSUMMARY:Invitation\nEND:VEVENT\nEND:VCALENDAR\n");
        parseOneIcsFile(text, QStringLiteral("a.ics"), tables);
        parseOneIcsFile(text, QStringLiteral("b.ics"), tables);
        // This reference is used up to the end of the test. It stays good after the delete because
        // the event from b.ics keeps the day from becoming empty.
        DayEvents &day = *tables.events.find(Edate(1, 7, 2026));
        // The uid alone is ambiguous here, so the lookup names the calendar as well. The same pair
        // has to lead the edit to the right tree.
        update_event_data(Edate(1, 7, 2026), *day.find(QStringLiteral("b.ics"), QStringLiteral("inv")),
                          fields(QStringLiteral("b.ics"), QStringLiteral("Accepted")), tables);
        QCOMPARE(day.find(QStringLiteral("a.ics"), QStringLiteral("inv"))->summary, QStringLiteral("Invitation"));
        QCOMPARE((*tables.calendars.find(QStringLiteral("a.ics")))->serialize(), text);
        QVERIFY((*tables.calendars.find(QStringLiteral("b.ics")))->serialize().contains("SUMMARY:Accepted"));
        // Parsing leaves a calendar unmarked, and editing b.ics must not mark its neighbour.
        QCOMPARE(*tables.dirty.find(QStringLiteral("a.ics")), false);

        // The delete goes the other way round, to a.ics, so that neither load order nor position
        // in the day can make both steps pass by chance.
        delete_event_data(Edate(1, 7, 2026), *day.find(QStringLiteral("a.ics"), QStringLiteral("inv")), tables);
        QCOMPARE(day.size(), 1);
        QCOMPARE(day.find(QStringLiteral("b.ics"), QStringLiteral("inv"))->summary, QStringLiteral("Accepted"));
        QVERIFY(!(*tables.calendars.find(QStringLiteral("a.ics")))->serialize().contains("UID:inv"));
        QVERIFY((*tables.calendars.find(QStringLiteral("b.ics")))->serialize().contains("UID:inv"));
    }

    void everyEditMarksTheCalendar()
    {
        CalendarTables tables;
        parseOneIcsFile(kCalendar, QStringLiteral("home.ics"), tables);
        EventData &record = *tables.events.find(Edate(1, 7, 2026))->find(QStringLiteral("home.ics"), QStringLiteral("other@example.com"));
        // The same object is both the target and the new data, so update_event_data must not clear
        // the target before it has read the new values.
        update_event_data(Edate(1, 7, 2026), record, record, tables); // nothing visible changes
        QCOMPARE(*tables.dirty.find(QStringLiteral("home.ics")), true);
    }

    void deleteRemovesComponentEntryAndEmptyDay()
    {
        CalendarTables tables;
        parseOneIcsFile(kCalendar, QStringLiteral("home.ics"), tables);
        EventData added = fields(QStringLiteral("home.ics"), QStringLiteral("Alone"));
        added.uid = QStringLiteral("alone");
        // No other event lies on 2 February, so deleting this one must also drop the day from the
        // table. The reference is not used after the delete, which removes the record.
        EventData &alone = add_event_data(Edate(2, 2, 2026), added, tables);
        *tables.dirty.find(QStringLiteral("home.ics")) = false;
        delete_event_data(Edate(2, 2, 2026), alone, tables);
        QVERIFY(!tables.events.contains(Edate(2, 2, 2026)));
        QCOMPARE(*tables.dirty.find(QStringLiteral("home.ics")), true);
        // Adding and then deleting restores the calendar to its original bytes.
        QCOMPARE((*tables.calendars.find(QStringLiteral("home.ics")))->serialize(), kCalendar);

        // This day holds two events, so it must survive the first delete with the weekly event
        // left and disappear with the second.
        delete_event_data(Edate(1, 7, 2026), *tables.events.find(Edate(1, 7, 2026))->find(QStringLiteral("home.ics"), QStringLiteral("other@example.com")),
                          tables);
        QCOMPARE(tables.events.find(Edate(1, 7, 2026))->keys(), QStringList{"weekly@example.com"});
        delete_event_data(Edate(1, 7, 2026), *tables.events.find(Edate(1, 7, 2026))->find(QStringLiteral("home.ics"), QStringLiteral("weekly@example.com")),
                          tables);
        // The calendar stays, without events.
        QVERIFY(tables.events.isEmpty());
        QCOMPARE((*tables.calendars.find(QStringLiteral("home.ics")))->serialize(),
                 crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Example//EN\nEND:VCALENDAR\n"));
    }

    void deleteFindsANestedEvent()
    {
        CalendarTables tables;
        parseOneIcsFile(crlf("BEGIN:VCALENDAR\nBEGIN:X-WRAP\nBEGIN:VEVENT\nUID:n\nDTSTAMP:20250101T000000Z\n"
                             "DTSTART:20260101\nEND:VEVENT\nEND:X-WRAP\nEND:VCALENDAR\n"),
                        QStringLiteral("a.ics"), tables);
        // The event sits inside another component, so the delete has to search below the
        // calendar's direct children. It removes the event from its actual parent and leaves the
        // wrapper in place, empty.
        delete_event_data(Edate(1, 1, 2026), *tables.events.find(Edate(1, 1, 2026))->find(QStringLiteral("a.ics"), QStringLiteral("n")), tables);
        QCOMPARE((*tables.calendars.find(QStringLiteral("a.ics")))->serialize(),
                 crlf("BEGIN:VCALENDAR\nBEGIN:X-WRAP\nEND:X-WRAP\nEND:VCALENDAR\n"));
    }

    void uidsAreUniqueWithinASecond()
    {
        // A moment no other test uses: the stamps issued so far are remembered per process.
        static const QDateTime moment(QDate(2026, 2, 14), QTime(7, 8, 9));
        // The date part is two-digit year, month and day, the time part hours, minutes and
        // seconds: 14 February 2026, 07:08:09 gives date260214-time070809.
        const QRegularExpression form(QStringLiteral("^Velmora-date260214-time070809-pid\\d+$"));
        // The lambda captures nothing, which works because moment is static.
        setLocalClock([] { return moment; });
        const QString first = ics_unique_id();
        const QString second = ics_unique_id();
        const QString third = ics_unique_id();
        QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
        QVERIFY(first.endsWith(QStringLiteral("-pid%1").arg(QCoreApplication::applicationPid())));
        // The first UID of a second has no suffix and counting starts at 2 for the next, so the
        // plain form is itself number one.
        QCOMPARE(second, first + QStringLiteral("-2"));
        QCOMPARE(third, first + QStringLiteral("-3"));
        // A new second starts in the plain form again.
        setLocalClock([] { return moment.addSecs(1); });
        QCOMPARE(ics_unique_id(), QString(first).replace(QStringLiteral("070809"), QStringLiteral("070810")));
        // The clock coming back to a second already used (daylight saving) still gives new UIDs.
        setLocalClock([] { return moment; });
        // The count is kept for each stamp and not just for the latest one. Three UIDs were issued
        // for this second before the clock moved on, so the next is number four.
        QCOMPARE(ics_unique_id(), first + QStringLiteral("-4"));
    }

    // Two events made in the same second on the same day both stay visible.
    void eventsMadeInOneSecondBothShow()
    {
        CalendarTables tables;
        tables.calendars.insert(QStringLiteral("a.ics"), new_vcalendar());
        tables.dirty.insert(QStringLiteral("a.ics"), false);
        for (const char *summary : {"one", "two"}) {
            EventData added = fields(QStringLiteral("a.ics"), QString::fromLatin1(summary));
            // The clock stands still, so both UIDs carry the same second and differ by their
            // suffix. With equal UIDs the second add would replace the first entry and the day
            // would hold one event.
            added.uid = ics_unique_id();
            add_event_data(Edate(1, 9, 2026), added, tables);
        }
        QCOMPARE(tables.events.find(Edate(1, 9, 2026))->size(), 2);
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestIcsFileTools)
#include "tst_icsfiletools.moc"
