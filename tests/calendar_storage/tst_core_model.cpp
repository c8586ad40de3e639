// Edate, the display order of a day's events, and the tables' identity and order.
#include "coretestutil.h"
#include "calendar_storage/edate.h"
#include "calendar_storage/orderedmap.h"
#include "calendar_storage/tables.h"

#include <QHash>
#include <QTest>
#include <QTimeZone>
#include <algorithm>
#include <unordered_set>

using namespace velmora;

namespace {

// Fills just what the day tests need: calendar and uid identify an event within a day, and orderby
// ranks it among the events of its calendar. The caller owns the result and hands it on to
// DayEvents::insert.
std::unique_ptr<EventData> record(const QString &uid, const QString &calendar, std::optional<Edate> orderby)
{
    auto made = std::make_unique<EventData>();
    made->uid = uid;
    made->calendar = calendar;
    made->orderby = orderby;
    return made;
}

// The pointers are borrowed from the day that holds the events, so that day must outlive the list.
QStringList uidsOf(const QList<EventData *> &events)
{
    QStringList out;
    for (const EventData *event : events)
        out << event->uid;
    return out;
}

} // namespace

class TestCoreModel : public QObject
{
    Q_OBJECT

private slots:
    void niceString_data()
    {
        QTest::addColumn<Edate>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("january") << Edate(1, 5, 2026) << QStringLiteral("Jan 5, 2026");
        QTest::newRow("leap day") << Edate(2, 29, 2024) << QStringLiteral("Feb 29, 2024");
        QTest::newRow("december") << Edate(12, 31, 2025) << QStringLiteral("Dec 31, 2025");
    }
    void niceString()
    {
        QFETCH(Edate, date);
        QFETCH(QString, expected);
        QCOMPARE(date.as_nice_string(), expected);
    }

    // Edate takes and returns month, day, year, but its less-than has to weigh the year first. A
    // comparison that simply used as_tuple() would pass within one year and fail at New Year.
    void orderIsChronologicalAlthoughTupleStartsWithMonth()
    {
        const Edate feb28(2, 28, 2024), feb29(2, 29, 2024), mar1(3, 1, 2024);
        QVERIFY(feb28 < feb29 && feb29 < mar1);
        const Edate newYearsEve(12, 31, 2025), newYear(1, 1, 2026);
        QVERIFY(newYearsEve < newYear);
        QVERIFY(!(newYear < newYearsEve));
        QCOMPARE(newYearsEve.as_tuple(), std::make_tuple(12, 31, 2025));
        // As tuples the months would order them the other way round.
        QVERIFY(newYear.as_tuple() < newYearsEve.as_tuple());
    }

    void equalDatesHashAlikeAndServeAsKeys()
    {
        // The third date swaps month and day, 3 July against 7 March, so equality has to look at
        // the position of the numbers and not just at their values.
        const Edate a(3, 7, 2026), b(3, 7, 2026), c(7, 3, 2026);
        QCOMPARE(a, b);
        QVERIFY(a != c);
        // Equal dates must hash alike in both schemes: QHash uses qHash, while std::unordered_set
        // uses std::hash.
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(std::hash<Edate>()(a), std::hash<Edate>()(b));
        QHash<Edate, int> byDate;
        byDate[a] = 1;
        // This finds the entry made through the equal key and overwrites its 1, which leaves two
        // entries.
        byDate[b] = 2;
        byDate[c] = 3;
        QCOMPARE(byDate.size(), 2);
        QCOMPARE(byDate.value(Edate(3, 7, 2026)), 2);
        const std::unordered_set<Edate> set{a, b, c};
        QCOMPARE(set.size(), size_t(2));
    }

    void fromDatetimeTakesTheDateAsWritten()
    {
        // 23:30 UTC is the next day east of UTC; the day as written wins.
        const QDateTime lateUtc(QDate(2026, 1, 5), QTime(23, 30), Qt::UTC);
        QCOMPARE(Edate::from_datetime(lateUtc), Edate(1, 5, 2026));
        // Berlin is one hour ahead of UTC in January, so this is the same instant as the one
        // above. The two dates still differ, which shows that no conversion to a common zone takes
        // place.
        const QDateTime berlin(QDate(2026, 1, 6), QTime(0, 30), QTimeZone("Europe/Berlin"));
        QCOMPARE(Edate::from_datetime(berlin), Edate(1, 6, 2026));
        QCOMPARE(Edate(2, 29, 2024).to_datetime_date(), QDate(2024, 2, 29));
    }

    // The events go in out of order on purpose, so the expected list can come only from the sort:
    // first by calendar name, then by orderby, then by insertion.
    void dayOrderByCalendarThenOrderbyThenInsertion()
    {
        DayEvents day;
        // Calendar wins over creation date; upper case sorts before lower case.
        day.insert(record("b-early", "b.ics", Edate(1, 1, 2020)));
        // Created years after b-early, yet listed before it, because a.ics precedes b.ics.
        day.insert(record("a-late", "a.ics", Edate(6, 1, 2026)));
        day.insert(record("home", "home.ics", Edate(1, 1, 2020)));
        day.insert(record("work", "Work.ics", Edate(1, 1, 2026)));
        // Same calendar: created 3 March after 1 March.
        day.insert(record("c-mar3", "c.ics", Edate(3, 3, 2026)));
        day.insert(record("c-mar1", "c.ics", Edate(3, 1, 2026)));
        // Ties keep the order of insertion.
        day.insert(record("c-tie1", "c.ics", Edate(3, 2, 2026)));
        // An unstable sort could swap this event with the one before it, as calendar and orderby
        // are equal.
        day.insert(record("c-tie2", "c.ics", Edate(3, 2, 2026)));
        QCOMPARE(uidsOf(sortedDayEvents(day)), (QStringList{"work", "a-late", "b-early", "c-mar1", "c-tie1", "c-tie2",
                                                            "c-mar3", "home"}));
    }

    void calendarNamesCompareByCodePoint()
    {
        // U+FFFD sorts before U+1F600 by code point, although its UTF-16 unit is larger than
        // the surrogate that starts U+1F600.
        const QString replacement = QString(QChar(0xFFFD)) + QStringLiteral(".ics");
        // In UTF-16 this name starts with the unit 0xD83D, which is below 0xFFFD, while its code
        // point 0x1F600 is above it. That is why the two orders disagree.
        const QString emoji = QString::fromUcs4(U"\U0001F600.ics");
        QVERIFY(emoji < replacement); // QString's own order
        QVERIFY(codePointLess(replacement, emoji));
        QVERIFY(!codePointLess(emoji, replacement));
        QVERIFY(codePointLess(QStringLiteral("Work.ics"), QStringLiteral("home.ics")));
        // A name that is the beginning of another sorts first.
        QVERIFY(codePointLess(QStringLiteral("a.ics"), QStringLiteral("a.ics2")));
        // Sorting algorithms need a strict order, in which nothing is less than itself.
        QVERIFY(!codePointLess(QStringLiteral("a.ics"), QStringLiteral("a.ics")));
    }

    void sameUidReplacesInPlace()
    {
        DayEvents day;
        day.insert(record("x", "a.ics", Edate(1, 1, 2026)));
        day.insert(record("y", "a.ics", Edate(1, 1, 2026)));
        auto later = record("x", "a.ics", Edate(2, 1, 2026));
        // The address is noted before the move, since the unique_ptr is null afterwards.
        EventData *const laterAddress = later.get();
        EventData &stored = day.insert(std::move(later));
        // The day keeps the very object it was given instead of copying its fields into the old
        // one. A pointer to the replaced event must therefore not be used after the insert.
        QCOMPARE(&stored, laterAddress);
        QCOMPARE(day.size(), 2);
        // The new event takes over the position of the old one, so x still comes before y.
        QCOMPARE(day.keys(), (QStringList{"x", "y"}));
        QCOMPARE(day.find("a.ics", "x"), laterAddress);
    }

    // One UID in two calendars (an invitation kept in both, a copied file) is two events.
    void sameUidInTwoCalendarsIsTwoEvents()
    {
        DayEvents day;
        day.insert(record("x", "a.ics", Edate(1, 1, 2026)));
        day.insert(record("x", "b.ics", Edate(1, 1, 2026)));
        QCOMPARE(day.size(), 2);
        QCOMPARE(day.find("a.ics", "x")->calendar, QStringLiteral("a.ics"));
        QCOMPARE(day.find("b.ics", "x")->calendar, QStringLiteral("b.ics"));
        QVERIFY(!day.find("c.ics", "x"));
        QVERIFY(day.remove("b.ics", "x"));
        QCOMPARE(day.size(), 1);
        QCOMPARE(day.find("a.ics", "x")->calendar, QStringLiteral("a.ics"));
        // Removing what is already gone reports false and leaves the event of the other calendar
        // alone.
        QVERIFY(!day.remove("b.ics", "x"));
    }

    void crowdedDayStaysConsistent()
    {
        // Enough events for the day to use its index; removals must keep it right.
        DayEvents day;
        for (int i = 0; i < 200; ++i)
            day.insert(record(QString::number(i), "a.ics", Edate(1, 1, 2026)));
        // Takes out 0, 3, 6 and so on up to 198, which makes 67 events spread over the whole day.
        // Each removal shifts the places of those behind it, so positions kept in an index would
        // go stale if they were not updated.
        for (int i = 0; i < 200; i += 3)
            QVERIFY(day.remove("a.ics", QString::number(i)));
        QVERIFY(!day.remove("a.ics", QStringLiteral("0")));
        for (int i = 0; i < 200; ++i)
            QCOMPARE(day.contains("a.ics", QString::number(i)), i % 3 != 0);
        QCOMPARE(day.keys().first(), QStringLiteral("1"));
        // A removed event loses its place: inserted again, 0 goes to the end and not back to the
        // front.
        day.insert(record("0", "a.ics", Edate(1, 1, 2026)));
        QCOMPARE(day.keys().last(), QStringLiteral("0"));
        // 200 inserted, 67 removed and one put back make 134.
        QCOMPARE(day.size(), 200 - 67 + 1);
    }

    void orderedMapKeepsFirstInsertionOrder()
    {
        InsertionOrderedMap<QString, int> map;
        for (int i = 0; i < 100; ++i)
            map.insert(QStringLiteral("k%1").arg(i), i);
        map.insert(QStringLiteral("k5"), 500); // keeps its place
        QCOMPARE(map.keys().at(5), QStringLiteral("k5"));
        QCOMPARE(*map.find(QStringLiteral("k5")), 500);
        QVERIFY(map.remove(QStringLiteral("k0")));
        // The subscript creates the missing key, so this counts as a new insertion.
        map[QStringLiteral("k0")] = 7; // comes back at the end
        QCOMPARE(map.keys().last(), QStringLiteral("k0"));
        QCOMPARE(map.keys().first(), QStringLiteral("k1"));
        // Removing k0 moved every later entry forward by one, and each key must still lead to its
        // own value. k0 is left out because it now holds 7.
        for (int i = 1; i < 100; ++i)
            QCOMPARE(*map.find(QStringLiteral("k%1").arg(i)), i == 5 ? 500 : i);
        QVERIFY(!map.find(QStringLiteral("missing")));
    }

    // A set of tables taken over by another: the other's calendars and events come over
    // whole and the set's own go, events first (they live in the set's record arena).
    void tablesMoveOverOthers()
    {
        // Parses a calendar with a single event into the given tables under the given file name.
        // The uid also ends up in the summary, so a string of the record can be checked after the
        // move.
        auto load = [](CalendarTables &tables, const char *uid, const QString &name) {
            parseOneIcsFile(test::crlf(QByteArray("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:") + uid
                                       + "\nDTSTAMP:20260101T000000Z\nDTSTART:20260102\nSUMMARY:Title " + uid
                                       + "\nEND:VEVENT\nEND:VCALENDAR\n"),
                            name, tables);
        };
        CalendarTables kept;
        CalendarTables replaced;
        load(kept, "k", QStringLiteral("kept.ics"));
        load(replaced, "r", QStringLiteral("replaced.ics"));
        // Taken before the move, because afterwards the contents belong to the other set.
        const QString expected = test::snapshot(kept);
        // The target already holds an event, so its old records have to be released here. The
        // equal snapshot below also shows that nothing of replaced.ics is left.
        replaced = std::move(kept);
        QCOMPARE(test::snapshot(replaced), expected);
        // Events are looked up by day first and then by calendar and uid within that day; DTSTART
        // 20260102 becomes Edate(1, 2, 2026).
        const EventData *record = replaced.events.find(Edate(1, 2, 2026))->find(QStringLiteral("kept.ics"), QStringLiteral("k"));
        QVERIFY(record);
        QCOMPARE(record->summary, QStringLiteral("Title k"));
        // Move construction is a separate path from the assignment above: here the target has no
        // earlier contents to give up.
        CalendarTables taken(std::move(replaced));
        QCOMPARE(test::snapshot(taken), expected);
    }

    // Whoever was handed the tables holds references into them: emptying keeps the objects.
    void tablesAreEmptiedInPlace()
    {
        CalendarTables tables;
        // The references are bound while the tables are still empty, so they have to show both the
        // parsed event and the later clearing.
        CalendarsTable &calendars = tables.calendars;
        EventsTable &events = tables.events;
        CalendarsDirty &dirty = tables.dirty;
        parseOneIcsFile(test::crlf("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:1\nDTSTAMP:20260101T000000Z\n"
                                   "DTSTART:20260102\nEND:VEVENT\nEND:VCALENDAR\n"),
                        QStringLiteral("a.ics"), tables);
        QCOMPARE(calendars.size(), 1);
        QCOMPARE(events.size(), 1);
        // Loading a file does not mark its calendar as changed.
        QVERIFY(!anyCalendarDirty(dirty));
        dirty[QStringLiteral("a.ics")] = true;
        QVERIFY(anyCalendarDirty(tables.dirty));
        // Copied by value, since clear() changes the counter itself. It has to go up and not back
        // to zero, so that whoever remembers the old number can tell that the events changed.
        const quint64 revision = tables.eventsRevision;
        tables.clear();
        // The very same objects, seen empty by everyone who holds them.
        QVERIFY(calendars.isEmpty() && events.isEmpty() && dirty.isEmpty());
        QVERIFY(!anyCalendarDirty(tables.dirty));
        QVERIFY(tables.eventsRevision > revision);
    }
};

QTEST_GUILESS_MAIN(TestCoreModel)
#include "tst_core_model.moc"
