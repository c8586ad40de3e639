// The occurrences of events on the device's days: the recurrence examples of RFC 5545, tables
// of exceptions, added dates, overrides, spans and zones, and the window expansion checked
// against a plain libical walk from DTSTART on generated rules. Runs under several device
// zones; times that depend on the zone are compared as moments.
#include "coretestutil.h"
#include "calendar_storage/ics/tree.h"
#include "calendar_storage/occurrences.h"
#include "calendar_storage/timezones.h"

#include <QRandomGenerator>
#include <algorithm>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <libical/ical.h>

using namespace velmora;
using velmora::test::crlf;

namespace {

// The fragment goes between the header and END:VCALENDAR as it stands, so it has to consist of
// whole components and end in a newline. An empty fragment gives a calendar without components.
// The caller owns the document and has to keep it alive while it uses components or series taken
// from it, because SeriesParts points into the tree.
std::unique_ptr<ics::Document> calendarOf(const QByteArray &components)
{
    return ics::Document::read(crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//EN\n" + components
                                    + "END:VCALENDAR\n"));
}

// Text that doesn't fit the pattern gives an invalid QDate, not an error, so a mistyped row shows
// up as a strange window.
QDate day(const char *yyyymmdd) { return QDate::fromString(QLatin1String(yyyymmdd), QStringLiteral("yyyyMMdd")); }

// How a test reads the occurrences back: moments in UTC, or wall-clock values as they are.
enum class Shown { Utc, Wall };

// The date and time are taken to be on the device's clock, as an Occurrence holds them. An invalid
// time marks an all-day value.
QString stamp(QDate date, QTime time, Shown shown)
{
    // This has to come before a QDateTime is built: Qt replaces an invalid time with midnight, and
    // an all-day value would then read like an event at 00:00. Dates aren't converted either,
    // since a day has no moment.
    if (!time.isValid())
        return date.toString(QStringLiteral("yyyyMMdd"));
    // Reading the values in the device's zone and converting to UTC makes one expected string hold
    // on every device. A rehearsal at 19:00 in Berlin is stored as 13:00 on a device in New York,
    // and both come out as 180000Z.
    if (shown == Shown::Utc)
        return QDateTime(date, time, Qt::LocalTime).toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    return QDateTime(date, time).toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

// "20260107T180000Z/20260107T200000Z Choir RECURRENCE-ID;TZID=Europe/Berlin:20260107T190000",
// with " days=20260105-20260107" for wall-clock values, whose days hold in every zone.
QString describe(const Occurrence &occurrence, Shown shown)
{
    // The end is printed as stored, so an all-day event on 5 January reads 20260105/20260106 with
    // its exclusive end. The RECURRENCE-ID line is printed with its parameters, so a wrong zone or
    // value type fails a row as surely as a wrong time.
    QString text = stamp(occurrence.startDate, occurrence.startTime, shown) + QLatin1Char('/')
                   + stamp(occurrence.endDate, occurrence.endTime, shown) + QLatin1Char(' ')
                   + occurrence.texts->text("SUMMARY") + QLatin1Char(' ')
                   + QString::fromUtf8(occurrence.recurrenceId.contentLine("RECURRENCE-ID"));
    // The days of a zoned event depend on the device: 18:00 UTC on 7 January is already 8 January
    // in Tokyo. Only rows with floating times or dates can therefore state them.
    if (shown == Shown::Wall)
        text += QStringLiteral(" days=%1-%2")
                    .arg(occurrence.firstDay.toString(QStringLiteral("yyyyMMdd")),
                         occurrence.lastDay.toString(QStringLiteral("yyyyMMdd")));
    return text;
}

// Every occurrence of every event of the calendar in the window, by start.
QStringList occurrencesOf(const QByteArray &components, QDate first, QDate last, Shown shown)
{
    // The document is declared first and so destroyed last, after the zones and parts made from
    // its tree. Only strings leave the function. The list runs series by series in the order of
    // seriesOfCalendar(), and within a series in the order of occurrencesIn().
    const auto document = calendarOf(components);
    // The catalog is built from the same root as the events, so a VTIMEZONE in the row's own text
    // takes part in reading its times.
    TimeZoneCatalog zones(document->root());
    QStringList out;
    // The Series in the inner loop is a temporary that, before C++23, is destroyed before the loop
    // body runs. What describe() reads from an Occurrence must therefore not live inside the
    // Series.
    for (const SeriesParts &parts : seriesOfCalendar(document->root()))
        for (const Occurrence &occurrence : Series(parts, zones).occurrencesIn(first, last))
            out << describe(occurrence, shown);
    return out;
}

// ---- The RFC's own examples ----------------------------------------------------------------

// The dates an example lists: "1997-09: 2-11, 15; 1998-01: 1-31/2" at the given time, or
// "1997-09-02 @ 09:00-10:15/15, 13:30" with times of their own.
QList<QDateTime> listedTimes(const QString &listing, QTime time)
{
    // The results come out in the order written, and rfcExamples() compares in order, so a listing
    // has to be ascending. The values carry no zone of the example; the test builds its found
    // times the same way.
    QList<QDateTime> out;
    // The parser passed in sets the unit: days of a month, or minutes since midnight. The step is
    // a plain number in that unit. "2-30/2" gives 2, 4 up to 30, and "09:00-10:15/15" gives 540,
    // 555 up to 615, six times in all.
    const auto range = [](const QString &item, auto parse) {
        // "a", "a-b" or "a-b/step"
        QList<int> values;
        // The step is cut off before the ends are split, otherwise "30/2" would reach the parser
        // as the upper end.
        const QStringList stepped = item.split(QLatin1Char('/'));
        const QStringList ends = stepped[0].split(QLatin1Char('-'));
        const int from = parse(ends[0]);
        const int to = ends.size() > 1 ? parse(ends[1]) : from;
        const int step = stepped.size() > 1 ? stepped[1].toInt() : 1;
        // Both ends are included, and a single item has equal ends and runs once. The step has to
        // be at least 1 or the loop wouldn't end.
        for (int v = from; v <= to; v += step)
            values << v;
        return values;
    };
    for (const QString &segment : listing.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The '@' form has to be recognised first, because its times contain colons and would
        // otherwise be split like "month: days".
        if (segment.contains(QLatin1Char('@'))) {
            const QStringList parts = segment.split(QLatin1Char('@'));
            const QDate date = QDate::fromString(parts[0].trimmed(), QStringLiteral("yyyy-MM-dd"));
            // Counting in minutes lets a range cross the hour: 10:15 becomes 615, which is turned
            // back below into hour 10 and minute 15.
            const auto minutes = [](const QString &hhmm) {
                const QStringList hm = hhmm.trimmed().split(QLatin1Char(':'));
                return hm[0].toInt() * 60 + hm[1].toInt();
            };
            for (const QString &item : parts[1].split(QLatin1Char(',')))
                for (const int minute : range(item.trimmed(), minutes))
                    out << QDateTime(date, QTime(minute / 60, minute % 60));
        } else {
            // The month is read as its first day and a day number is added less one, so 15 is the
            // first plus 14 days. A number past the end of the month isn't refused but runs on
            // into the next month.
            const QStringList parts = segment.split(QLatin1Char(':'));
            const QDate month = QDate::fromString(parts[0].trimmed() + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
            for (const QString &item : parts[1].split(QLatin1Char(',')))
                for (const int dayOfMonth : range(item.trimmed(), [](const QString &d) { return d.toInt(); }))
                    out << QDateTime(month.addDays(dayOfMonth - 1), time);
        }
    }
    return out;
}

// ---- libical as the oracle -------------------------------------------------------------------

// Wall-clock values as wallSeconds() counts them: no device zone skips or repeats one.
struct LibicalWalk {
    // These stand in the order libical gives them, which can be unsorted within a day and can
    // repeat a value. A reader that needs a set has to sort them and remove duplicates.
    std::vector<qint64> instances;
    bool complete = true; // false when cut off at the step limit
};

// The rule's instances from DTSTART up to the horizon, walked with libical's iterator from
// DTSTART itself (COUNT and UNTIL as libical applies them).
LibicalWalk walkWithLibical(const QByteArray &rule, const QDateTime &dtstart, qint64 horizon, int maxSteps)
{
    // The walk ends in one of four ways: libical has no more instances, the horizon is passed, the
    // step limit is reached, or the iterator can't be made. Only the last two clear the complete
    // flag.
    LibicalWalk walk;
    icalrecurrencetype parsed = icalrecurrencetype_from_string(rule.constData());
    // Starting from the null time leaves the zone unset and is_date at zero. Once the fields are
    // filled in, it is a floating date-time, and libical works on the plain wall clock with no
    // conversion.
    icaltimetype start = icaltime_null_time();
    start.year = dtstart.date().year();
    start.month = dtstart.date().month();
    start.day = dtstart.date().day();
    start.hour = dtstart.time().hour();
    start.minute = dtstart.time().minute();
    start.second = dtstart.time().second();
    icalrecur_iterator *iterator = icalrecur_iterator_new(parsed, start);
    // A rule libical refuses is reported as an incomplete walk without instances, so the
    // comparison passes over it instead of expecting an empty set. There is no iterator to free on
    // this path.
    if (!iterator) {
        walk.complete = false;
        return walk;
    }
    // The limit is checked before the next instance is fetched. A rule with exactly maxSteps
    // instances therefore still counts as cut off, since the walk hasn't seen its end.
    for (int step = 0;; ++step) {
        if (step == maxSteps) {
            walk.complete = false;
            break;
        }
        const icaltimetype next = icalrecur_iterator_next(iterator);
        // A null time is how libical says that COUNT or UNTIL has been reached or nothing more
        // matches, so the walk is complete.
        if (icaltime_is_null_time(next))
            break;
        const qint64 at = wallSeconds(QDate(next.year, next.month, next.day), QTime(next.hour, next.minute, next.second));
        // The horizon itself is still included. Stopping at the first later value relies on the
        // iterator moving forward by days; hours within one day may be out of order. The windows
        // that are compared end before the horizon's day, so what is lost on that day doesn't
        // matter.
        if (at > horizon)
            break;
        walk.instances.push_back(at);
    }
    // Every way out of the loop comes through here, so the iterator is freed exactly once.
    icalrecur_iterator_free(iterator);
    return walk;
}

// A random rule of the parts RFC 5545 has. Left out: what libical 3.0 gets wrong on its own
// (BYWEEKNO without BYDAY; a negative BYMONTHDAY below MONTHLY, which never matches there) and
// most combinations that can never match (BYSETPOS beyond the days BYDAY names, ordinal
// weekdays with BYMONTHDAY), whose iterator libical searches up to the year 2582 for some
// 1.5 s before refusing it.
QByteArray randomRule(QRandomGenerator &random)
{
    // The position in this table is used as a rank below: 1 and up means DAILY or longer, 2 and up
    // WEEKLY or longer, 3 and up MONTHLY or YEARLY. Reordering it would change which parts are
    // combined.
    static const char *const kFrequencies[] = {"HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    static const char *const kDays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    // About 4 in 100 rules are HOURLY; the others are spread evenly over the four longer
    // frequencies. Each draw advances the one generator, so adding or removing a draw anywhere
    // changes all later rules of the same seed.
    const int frequency = random.bounded(100) < 4 ? 0 : 1 + random.bounded(4);
    const bool monthlyOrYearly = frequency >= 3;
    QByteArray rule = QByteArray("FREQ=") + kFrequencies[frequency];
    const auto chance = [&](int percent) { return random.bounded(100) < percent; };
    // Most intervals are 1 to 4, and one in five is drawn from 1 to 12. An INTERVAL=1 may be
    // written out, which has to mean the same as leaving it away.
    if (chance(60))
        rule += ";INTERVAL=" + QByteArray::number(1 + random.bounded(chance(20) ? 12 : 4));
    bool byDay = false;
    bool ordinals = false;
    // YEARLY gets a second chance at BYDAY, so 55 + 45 * 0.30, about 68 in 100 yearly rules, have
    // it. BYWEEKNO below depends on that.
    if (chance(55) || (frequency == 4 && chance(30))) {
        byDay = true;
        QByteArrayList days;
        const int n = 1 + random.bounded(3);
        for (int i = 0; i < n; ++i) {
            QByteArray item;
            // Only MONTHLY and YEARLY may carry a number before the weekday in RFC 5545. One
            // numbered item is enough to set the flag, and a list may mix "TU" with "-2FR".
            if (monthlyOrYearly && chance(40)) {
                ordinals = true;
                // The number runs from 1 to 4 or from -4 to -1. Every month has at least four of
                // each weekday, so a fifth that some months lack is not drawn.
                item += QByteArray::number((chance(50) ? 1 : -1) * (1 + random.bounded(4)));
            }
            days << item + kDays[random.bounded(7)];
        }
        rule += ";BYDAY=" + days.join(',');
    }
    // Days 1 to 28 exist in every month, counted from either end, so this part alone never empties
    // a month.
    if (frequency >= 1 && !ordinals && chance(25))
        rule += ";BYMONTHDAY=" + QByteArray::number((monthlyOrYearly && chance(30) ? -1 : 1) * (1 + random.bounded(28)));
    // The two months may be equal or descending, which checks that order and repetition in a list
    // make no difference.
    if (chance(20))
        rule += ";BYMONTH=" + QByteArray::number(1 + random.bounded(12)) + ','
                + QByteArray::number(1 + random.bounded(12));
    // Day 366 isn't drawn, so every year has the day. A clash with BYMONTH or BYMONTHDAY is still
    // possible; the rule then finds no first instance and is passed over.
    if (frequency == 4 && !byDay && chance(15))
        rule += ";BYYEARDAY=" + QByteArray::number((chance(70) ? 1 : -1) * (1 + random.bounded(365)));
    // Week 53 is left out because only some years have it.
    if (frequency == 4 && byDay && !ordinals && chance(20))
        rule += ";BYWEEKNO=" + QByteArray::number(1 + random.bounded(52));
    // Only the first or last of a period's set is asked for, so the position exists whenever the
    // set isn't empty. BYMONTHDAY has no flag of its own and is looked for in the text written so
    // far.
    if (frequency >= 2 && byDay && !ordinals && !rule.contains("BYMONTHDAY") && chance(25))
        rule += ";BYSETPOS=" + QByteArray::number(chance(60) ? 1 : -1);
    // The two hours come as drawn, so they can be descending as in "23,7" or equal. Both must
    // still give a plain set of times.
    if (frequency >= 1 && chance(10))
        rule += ";BYHOUR=" + QByteArray::number(random.bounded(24)) + ',' + QByteArray::number(random.bounded(24));
    if (chance(20))
        rule += ";WKST=" + QByteArray(kDays[random.bounded(7)]);
    // RFC 5545 doesn't allow COUNT and UNTIL in one rule, hence the else. A quarter of the rules
    // get COUNT, 30 in 100 of the rest UNTIL, and a little over half have no end. UNTIL has no Z
    // because the DTSTART it goes with is floating. It may lie before DTSTART, which leaves no
    // instances.
    if (chance(25))
        rule += ";COUNT=" + QByteArray::number(1 + random.bounded(chance(50) ? 10 : 400));
    else if (chance(30))
        rule += ";UNTIL=" + QByteArray::number(2000 + random.bounded(40)) + "0615T120000";
    return rule;
}

} // namespace

// Qt Test calls the private slots in the order declared, and each _data slot only fills the rows
// for the slot of the same name. There are no members: every test builds its own document and
// zones, so they can be run singly or in another order.
class TestOccurrences : public QObject
{
    Q_OBJECT

private slots:
    void rfcExamples_data();
    void rfcExamples();
    void table_data();
    void table();
    void windowMatchesWalkFromDtstart();
    void seriesOfCalendarGroupsByUid();
    void unknownOrBrokenValuesLoseNothingElse();
    void zoneOffsetsMatchTheZoneData_data();
    void zoneOffsetsMatchTheZoneData();
};

// Each row is a start date, the lines that follow DTSTART, and the dates expected up to the last
// one listed. For a rule with an end, that last day mostly lies well after it, so surplus
// instances would be noticed. For an endless rule it is the day where the listing stops.
void TestOccurrences::rfcExamples_data()
{
    QTest::addColumn<QByteArray>("dtstart");
    QTest::addColumn<QByteArray>("rule"); // content lines after DTSTART
    QTest::addColumn<QDate>("lastListed");
    QTest::addColumn<QString>("listed");

    // RFC 5545 section 3.8.5.3, in its order; DTSTART is 9:00 in America/New_York throughout.
    QTest::newRow("daily, 10 times") << QByteArray("19970902") << QByteArray("RRULE:FREQ=DAILY;COUNT=10")
                                     << day("19971231") << "1997-09: 2-11";
    // The UNTIL is midnight UTC, which is 19:00 on 23 December in New York. The 9:00 instance of
    // the 23rd is the last one, and that of the 24th is out.
    QTest::newRow("daily until 24 Dec 1997")
        << QByteArray("19970902") << QByteArray("RRULE:FREQ=DAILY;UNTIL=19971224T000000Z") << day("19971231")
        << "1997-09: 2-30; 1997-10: 1-31; 1997-11: 1-30; 1997-12: 1-23";
    // October has 31 days, so the even days turn odd in November: 30 October plus two is 1
    // November.
    QTest::newRow("every other day") << QByteArray("19970902") << QByteArray("RRULE:FREQ=DAILY;INTERVAL=2")
                                     << day("19971203") << "1997-09: 2-30/2; 1997-10: 2-30/2; 1997-11: 1-29/2; 1997-12: 1,3";
    QTest::newRow("every 10 days, 5 times") << QByteArray("19970902")
                                            << QByteArray("RRULE:FREQ=DAILY;INTERVAL=10;COUNT=5") << day("19971231")
                                            << "1997-09: 2,12,22; 1997-10: 2,12";
    // 14:00 UTC is exactly 9:00 in New York in January, so this UNTIL falls on an instance and has
    // to include it.
    QTest::newRow("every day in January, yearly")
        << QByteArray("19980101")
        << QByteArray("RRULE:FREQ=YEARLY;UNTIL=20000131T140000Z;BYMONTH=1;BYDAY=SU,MO,TU,WE,TH,FR,SA")
        << day("20001231") << "1998-01: 1-31; 1999-01: 1-31; 2000-01: 1-31";
    QTest::newRow("every day in January, daily")
        << QByteArray("19980101") << QByteArray("RRULE:FREQ=DAILY;UNTIL=20000131T140000Z;BYMONTH=1")
        << day("20001231") << "1998-01: 1-31; 1999-01: 1-31; 2000-01: 1-31";
    QTest::newRow("weekly, 10 times") << QByteArray("19970902") << QByteArray("RRULE:FREQ=WEEKLY;COUNT=10")
                                      << day("19971231") << "1997-09: 2,9,16,23,30; 1997-10: 7,14,21,28; 1997-11: 4";
    QTest::newRow("weekly until 24 Dec 1997")
        << QByteArray("19970902") << QByteArray("RRULE:FREQ=WEEKLY;UNTIL=19971224T000000Z") << day("19971231")
        << "1997-09: 2,9,16,23,30; 1997-10: 7,14,21,28; 1997-11: 4,11,18,25; 1997-12: 2,9,16,23";
    QTest::newRow("every other week") << QByteArray("19970902") << QByteArray("RRULE:FREQ=WEEKLY;INTERVAL=2;WKST=SU")
                                      << day("19980217")
                                      << "1997-09: 2,16,30; 1997-10: 14,28; 1997-11: 11,25; 1997-12: 9,23; "
                                         "1998-01: 6,20; 1998-02: 3,17";
    // The UNTIL is 20:00 on 6 October in New York, so Tuesday the 7th is out and Thursday the 2nd
    // is last.
    QTest::newRow("Tuesday and Thursday for five weeks, until")
        << QByteArray("19970902") << QByteArray("RRULE:FREQ=WEEKLY;UNTIL=19971007T000000Z;WKST=SU;BYDAY=TU,TH")
        << day("19971231") << "1997-09: 2,4,9,11,16,18,23,25,30; 1997-10: 2";
    QTest::newRow("Tuesday and Thursday for five weeks, count")
        << QByteArray("19970902") << QByteArray("RRULE:FREQ=WEEKLY;COUNT=10;WKST=SU;BYDAY=TU,TH") << day("19971231")
        << "1997-09: 2,4,9,11,16,18,23,25,30; 1997-10: 2";
    QTest::newRow("every other week on Monday, Wednesday, Friday")
        << QByteArray("19970901")
        << QByteArray("RRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T000000Z;WKST=SU;BYDAY=MO,WE,FR")
        << day("19971231")
        << "1997-09: 1,3,5,15,17,19,29; 1997-10: 1,3,13,15,17,27,29,31; 1997-11: 10,12,14,24,26,28; "
           "1997-12: 8,10,12,22";
    QTest::newRow("every other week on Tuesday and Thursday, 8 times")
        << QByteArray("19970902") << QByteArray("RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=8;WKST=SU;BYDAY=TU,TH")
        << day("19971231") << "1997-09: 2,4,16,18,30; 1997-10: 2,14,16";
    QTest::newRow("first Friday, 10 times")
        << QByteArray("19970905") << QByteArray("RRULE:FREQ=MONTHLY;COUNT=10;BYDAY=1FR") << day("19981231")
        << "1997-09: 5; 1997-10: 3; 1997-11: 7; 1997-12: 5; 1998-01: 2; 1998-02: 6; 1998-03: 6; 1998-04: 3; "
           "1998-05: 1; 1998-06: 5";
    QTest::newRow("first Friday until 24 Dec 1997")
        << QByteArray("19970905") << QByteArray("RRULE:FREQ=MONTHLY;UNTIL=19971224T000000Z;BYDAY=1FR")
        << day("19971231") << "1997-09: 5; 1997-10: 3; 1997-11: 7; 1997-12: 5";
    QTest::newRow("every other month, first and last Sunday")
        << QByteArray("19970907") << QByteArray("RRULE:FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU")
        << day("19981231") << "1997-09: 7,28; 1997-11: 2,30; 1998-01: 4,25; 1998-03: 1,29; 1998-05: 3,31";
    QTest::newRow("second-to-last Monday, 6 months")
        << QByteArray("19970922") << QByteArray("RRULE:FREQ=MONTHLY;COUNT=6;BYDAY=-2MO") << day("19981231")
        << "1997-09: 22; 1997-10: 20; 1997-11: 17; 1997-12: 22; 1998-01: 19; 1998-02: 16";
    // The day follows the length of the month: the 28th of 30 days, the 29th of 31, the 26th in
    // February 1998.
    QTest::newRow("third-to-last day") << QByteArray("19970928") << QByteArray("RRULE:FREQ=MONTHLY;BYMONTHDAY=-3")
                                       << day("19980226")
                                       << "1997-09: 28; 1997-10: 29; 1997-11: 28; 1997-12: 29; 1998-01: 29; 1998-02: 26";
    QTest::newRow("2nd and 15th, 10 times")
        << QByteArray("19970902") << QByteArray("RRULE:FREQ=MONTHLY;COUNT=10;BYMONTHDAY=2,15") << day("19981231")
        << "1997-09: 2,15; 1997-10: 2,15; 1997-11: 2,15; 1997-12: 2,15; 1998-01: 2,15";
    // The first of September lies before DTSTART and uses up none of the count. That leaves one
    // date in September, two in each of the next four months and a tenth on 1 February.
    QTest::newRow("first and last day, 10 times")
        << QByteArray("19970930") << QByteArray("RRULE:FREQ=MONTHLY;COUNT=10;BYMONTHDAY=1,-1") << day("19981231")
        << "1997-09: 30; 1997-10: 1,31; 1997-11: 1,30; 1997-12: 1,31; 1998-01: 1,31; 1998-02: 1";
    // September 1997 gives six dates, and eighteen months later March 1999 gives the remaining
    // four, so COUNT stops in the middle of a period.
    QTest::newRow("every 18 months, 10th to 15th")
        << QByteArray("19970910") << QByteArray("RRULE:FREQ=MONTHLY;INTERVAL=18;COUNT=10;BYMONTHDAY=10,11,12,13,14,15")
        << day("20001231") << "1997-09: 10-15; 1999-03: 10-13";
    QTest::newRow("every Tuesday, every other month")
        << QByteArray("19970902") << QByteArray("RRULE:FREQ=MONTHLY;INTERVAL=2;BYDAY=TU") << day("19980331")
        << "1997-09: 2,9,16,23,30; 1997-11: 4,11,18,25; 1998-01: 6,13,20,27; 1998-03: 3,10,17,24,31";
    QTest::newRow("June and July, 10 times")
        << QByteArray("19970610") << QByteArray("RRULE:FREQ=YEARLY;COUNT=10;BYMONTH=6,7") << day("20011231")
        << "1997-06: 10; 1997-07: 10; 1998-06: 10; 1998-07: 10; 1999-06: 10; 1999-07: 10; 2000-06: 10; "
           "2000-07: 10; 2001-06: 10; 2001-07: 10";
    // January and February 1997 lie before DTSTART, so the first year gives one date and the next
    // three active years three each, ten in all.
    QTest::newRow("every other year, January to March")
        << QByteArray("19970310") << QByteArray("RRULE:FREQ=YEARLY;INTERVAL=2;COUNT=10;BYMONTH=1,2,3")
        << day("20031231")
        << "1997-03: 10; 1999-01: 10; 1999-02: 10; 1999-03: 10; 2001-01: 10; 2001-02: 10; 2001-03: 10; "
           "2003-01: 10; 2003-02: 10; 2003-03: 10";
    // 2000 is a leap year, so day 100 is 9 April instead of 10 April, and day 200 is 18 July
    // instead of 19 July.
    QTest::newRow("every third year, days 1, 100 and 200")
        << QByteArray("19970101") << QByteArray("RRULE:FREQ=YEARLY;INTERVAL=3;COUNT=10;BYYEARDAY=1,100,200")
        << day("20061231")
        << "1997-01: 1; 1997-04: 10; 1997-07: 19; 2000-01: 1; 2000-04: 9; 2000-07: 18; 2003-01: 1; 2003-04: 10; "
           "2003-07: 19; 2006-01: 1";
    // Without BYMONTH the number counts within the year. The first Monday of 1997 is 6 January,
    // and 19 weeks later is 19 May.
    QTest::newRow("20th Monday of the year") << QByteArray("19970519") << QByteArray("RRULE:FREQ=YEARLY;BYDAY=20MO")
                                             << day("19991231") << "1997-05: 19; 1998-05: 18; 1999-05: 17";
    QTest::newRow("Monday of week 20") << QByteArray("19970512")
                                       << QByteArray("RRULE:FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO") << day("19991231")
                                       << "1997-05: 12; 1998-05: 11; 1999-05: 17";
    QTest::newRow("every Thursday in March")
        << QByteArray("19970313") << QByteArray("RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=TH") << day("19991231")
        << "1997-03: 13,20,27; 1998-03: 5,12,19,26; 1999-03: 4,11,18,25";
    QTest::newRow("Thursdays of June, July and August")
        << QByteArray("19970605") << QByteArray("RRULE:FREQ=YEARLY;BYDAY=TH;BYMONTH=6,7,8") << day("19991231")
        << "1997-06: 5,12,19,26; 1997-07: 3,10,17,24,31; 1997-08: 7,14,21,28; 1998-06: 4,11,18,25; "
           "1998-07: 2,9,16,23,30; 1998-08: 6,13,20,27; 1999-06: 3,10,17,24; 1999-07: 1,8,15,22,29; "
           "1999-08: 5,12,19,26";
    // DTSTART is a Tuesday the rule doesn't produce, but it would still show as the first
    // instance. The EXDATE takes it away, which leaves only the Fridays.
    QTest::newRow("Friday the 13th")
        << QByteArray("19970902")
        << QByteArray("EXDATE;TZID=America/New_York:19970902T090000\nRRULE:FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13")
        << day("20001031") << "1998-02: 13; 1998-03: 13; 1998-11: 13; 1999-08: 13; 2000-10: 13";
    QTest::newRow("first Saturday after the first Sunday")
        << QByteArray("19970913") << QByteArray("RRULE:FREQ=MONTHLY;BYDAY=SA;BYMONTHDAY=7,8,9,10,11,12,13")
        << day("19980630")
        << "1997-09: 13; 1997-10: 11; 1997-11: 8; 1997-12: 13; 1998-01: 10; 1998-02: 7; 1998-03: 7; "
           "1998-04: 11; 1998-05: 9; 1998-06: 13";
    QTest::newRow("US presidential election day")
        << QByteArray("19961105") << QByteArray("RRULE:FREQ=YEARLY;INTERVAL=4;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8")
        << day("20041231") << "1996-11: 5; 2000-11: 7; 2004-11: 2";
    // The position counts over the month's whole set, including days before DTSTART. In September
    // the set begins with the 2nd, 3rd and 4th, so the third is DTSTART itself. October begins
    // with the 1st, 2nd and 7th, which gives the 7th.
    QTest::newRow("third Tuesday, Wednesday or Thursday, 3 months")
        << QByteArray("19970904") << QByteArray("RRULE:FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3")
        << day("19981231") << "1997-09: 4; 1997-10: 7; 1997-11: 6";
    QTest::newRow("second-to-last weekday")
        << QByteArray("19970929") << QByteArray("RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2")
        << day("19980331") << "1997-09: 29; 1997-10: 30; 1997-11: 27; 1997-12: 30; 1998-01: 29; 1998-02: 26; 1998-03: 30";
    // The RFC writes UNTIL=19970902T170000Z (13:00 EDT), which contradicts the 15:00 it lists;
    // its errata correct the UNTIL to 210000Z (17:00 EDT).
    QTest::newRow("every 3 hours, 9:00 to 17:00")
        << QByteArray("19970902") << QByteArray("RRULE:FREQ=HOURLY;INTERVAL=3;UNTIL=19970902T210000Z")
        << day("19970902") << "1997-09-02 @ 09:00, 12:00, 15:00";
    QTest::newRow("every 15 minutes, 6 times")
        << QByteArray("19970902") << QByteArray("RRULE:FREQ=MINUTELY;INTERVAL=15;COUNT=6") << day("19970902")
        << "1997-09-02 @ 09:00-10:15/15";
    QTest::newRow("every hour and a half, 4 times")
        << QByteArray("19970902") << QByteArray("RRULE:FREQ=MINUTELY;INTERVAL=90;COUNT=4") << day("19970902")
        << "1997-09-02 @ 09:00, 10:30, 12:00, 13:30";
    QTest::newRow("every 20 minutes, 9:00 to 16:40, daily")
        << QByteArray("19970902") << QByteArray("RRULE:FREQ=DAILY;BYHOUR=9,10,11,12,13,14,15,16;BYMINUTE=0,20,40")
        << day("19970903") << "1997-09-02 @ 09:00-16:40/20; 1997-09-03 @ 09:00-16:40/20";
    // This has to give the same times as the DAILY row above by another route: here BYHOUR filters
    // a run of every 20 minutes, where there it multiplies one day into 24 times.
    QTest::newRow("every 20 minutes, 9:00 to 16:40, minutely")
        << QByteArray("19970902") << QByteArray("RRULE:FREQ=MINUTELY;INTERVAL=20;BYHOUR=9,10,11,12,13,14,15,16")
        << day("19970903") << "1997-09-02 @ 09:00-16:40/20; 1997-09-03 @ 09:00-16:40/20";
    // DTSTART is a Tuesday. With weeks from Monday, Sunday the 10th belongs to its week, and the
    // next active week gives the 19th and 24th. In the next row weeks start on Sunday: the Sunday
    // of the first week is the 3rd, before DTSTART, so the dates after the 5th are the 17th, 19th
    // and 31st.
    QTest::newRow("WKST=MO") << QByteArray("19970805")
                             << QByteArray("RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO") << day("19971231")
                             << "1997-08: 5,10,19,24";
    QTest::newRow("WKST=SU") << QByteArray("19970805")
                             << QByteArray("RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU") << day("19971231")
                             << "1997-08: 5,17,19,31";
    // The missing day doesn't use up the count: two dates in January, one in February and two in
    // March make five.
    QTest::newRow("February 30 is left out")
        << QByteArray("20070115") << QByteArray("RRULE:FREQ=MONTHLY;BYMONTHDAY=15,30;COUNT=5") << day("20071231")
        << "2007-01: 15,30; 2007-02: 15; 2007-03: 15,30";
}

// Each example is expanded on the device's days and read back through its RECURRENCE-IDs, which
// keep New York's date and time. The RFC's listing can so be compared as printed, whatever zone
// the device is in.
void TestOccurrences::rfcExamples()
{
    QFETCH(QByteArray, dtstart);
    QFETCH(QByteArray, rule);
    QFETCH(QDate, lastListed);
    QFETCH(QString, listed);

    // The rule column is inserted as whole content lines, so a row can bring an EXDATE along with
    // its RRULE. The time 09:00 fixed here has to agree with the one passed to listedTimes() at
    // the end.
    const QByteArray event = "BEGIN:VEVENT\nUID:rfc@example.com\nDTSTART;TZID=America/New_York:" + dtstart
                             + "T090000\nSUMMARY:Example\n" + rule + "\nEND:VEVENT\n";
    const auto document = calendarOf(event);
    TimeZoneCatalog zones(document->root());
    // The VEVENT is the only component, so it has index 0, and there are no overrides to hand
    // over. New York is found without a VTIMEZONE.
    const Series series(document->root().subcomponent(0), {}, zones);
    const QDate first = day(dtstart.constData());
    // The device's days run up to a day ahead of or behind New York's.
    const std::vector<Occurrence> occurrences = series.occurrencesIn(first.addDays(-1), lastListed.addDays(1));

    const QTimeZone newYork("America/New_York");
    QList<QDateTime> found;
    for (const Occurrence &occurrence : occurrences) {
        const WrittenTime &rid = occurrence.recurrenceId;
        QCOMPARE(rid.form, TimeForm::Zoned);
        QCOMPARE(rid.tzid, QByteArray("America/New_York"));
        // Shown at the moment it is in New York, on the device's clock.
        const QDateTime local = QDateTime(rid.date, rid.time, newYork).toLocalTime();
        // Both sides are rebuilt from a bare date and time. That drops the offset toLocalTime()
        // carries, so an hour the device's clocks pass twice compares equal.
        QCOMPARE(QDateTime(occurrence.startDate, occurrence.startTime), QDateTime(local.date(), local.time()));
        // The window was widened by a day on each side, so it can hold instances the listing
        // doesn't cover. For the 20-minute rows those of 4 September come in and are dropped here,
        // judged by New York's date.
        if (rid.date >= first && rid.date <= lastListed)
            found << QDateTime(rid.date, rid.time);
    }
    // Order and number count as well as the values, so a repeated or misplaced instance fails.
    QCOMPARE(found, listedTimes(listed, QTime(9, 0)));
}

// Each row is a piece of calendar, a window with both days included, the way to print, and the
// printed result. Zoned events are shown in UTC; floating times and dates are shown as wall clock,
// because turning them into UTC would depend on the device. The mode travels as an int and is cast
// back in table().
void TestOccurrences::table_data()
{
    QTest::addColumn<QByteArray>("components");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QStringList>("expected");

    const QDate jan1 = day("20260101");
    const QDate jan31 = day("20260131");
    const int utc = int(Shown::Utc);
    const int wall = int(Shown::Wall);
    // A choir on Wednesdays at 19:00 in Berlin (18:00 UTC in winter), two hours.
    const QByteArray choir = "BEGIN:VEVENT\nUID:choir\nSUMMARY:Choir\n"
                             "DTSTART;TZID=Europe/Berlin:20260107T190000\nDTEND;TZID=Europe/Berlin:20260107T210000\n";
    // Start and end use the day passed first; the RECURRENCE-ID uses its own day if one is given.
    // The hours are fixed, so this fits only instances that keep the series' time and two-hour
    // length. The choir text has no END:VEVENT, which lets a row add lines before closing it.
    const auto choirAt = [](const char *dayOfJanuary, const char *summary = "Choir",
                            const char *rid = nullptr) {
        return QStringLiteral("202601%1T180000Z/202601%1T200000Z %2 RECURRENCE-ID;TZID=Europe/Berlin:202601%3T190000")
            .arg(QLatin1String(dayOfJanuary), QLatin1String(summary), QLatin1String(rid ? rid : dayOfJanuary));
    };

    // ---- EXDATE
    QTest::newRow("EXDATE in the zone of DTSTART")
        << choir + "RRULE:FREQ=WEEKLY;BYDAY=WE\nEXDATE;TZID=Europe/Berlin:20260121T190000\nEND:VEVENT\n" << jan1 << jan31
        << utc << QStringList{choirAt("07"), choirAt("14"), choirAt("28")};
    // The exclusion has to be matched as a moment, not as text: 18:00 UTC is 19:00 in Berlin in
    // January.
    QTest::newRow("EXDATE in UTC for a zoned series")
        << choir + "RRULE:FREQ=WEEKLY;BYDAY=WE\nEXDATE:20260121T180000Z\nEND:VEVENT\n" << jan1 << jan31 << utc
        << QStringList{choirAt("07"), choirAt("14"), choirAt("28")};
    QTest::newRow("EXDATE of an all-day series")
        << QByteArray("BEGIN:VEVENT\nUID:bins\nSUMMARY:Bins\nDTSTART;VALUE=DATE:20260105\n"
                      "RRULE:FREQ=WEEKLY;COUNT=4\nEXDATE;VALUE=DATE:20260112\nEND:VEVENT\n")
        << jan1 << jan31 << wall
        << QStringList{"20260105/20260106 Bins RECURRENCE-ID;VALUE=DATE:20260105 days=20260105-20260105",
                       "20260119/20260120 Bins RECURRENCE-ID;VALUE=DATE:20260119 days=20260119-20260119",
                       "20260126/20260127 Bins RECURRENCE-ID;VALUE=DATE:20260126 days=20260126-20260126"};
    const QByteArray standup = "BEGIN:VEVENT\nUID:standup\nSUMMARY:Stand-up\nDTSTART:20260105T090000\nDURATION:PT15M\n";
    // The start is 09:00, the end follows from DURATION:PT15M, and one argument fills every %1 in
    // the text.
    const auto standupAt = [](const char *dayOfJanuary) {
        return QStringLiteral("202601%1T090000/202601%1T091500 Stand-up RECURRENCE-ID:202601%1T090000 "
                              "days=202601%1-202601%1")
            .arg(QLatin1String(dayOfJanuary));
    };
    // The excluded instance still uses up one of the three, so the series ends on the 7th and not
    // on the 8th.
    QTest::newRow("EXDATE as a DATE removes that day's instance")
        << standup + "RRULE:FREQ=DAILY;COUNT=3\nEXDATE;VALUE=DATE:20260106\nEND:VEVENT\n" << jan1 << jan31 << wall
        << QStringList{standupAt("05"), standupAt("07")};
    QTest::newRow("EXDATE with several values and lines")
        << standup + "RRULE:FREQ=DAILY;COUNT=5\nEXDATE:20260106T090000,20260108T090000\nEXDATE:20260109T090000\nEND:VEVENT\n"
        << jan1 << jan31 << wall << QStringList{standupAt("05"), standupAt("07")};
    // A value with a time has to match the instance's time. Only a plain DATE stands for whatever
    // the series has on that day.
    QTest::newRow("EXDATE at another time removes nothing")
        << standup + "RRULE:FREQ=DAILY;COUNT=3\nEXDATE:20260106T100000\nEND:VEVENT\n" << jan1 << jan31 << wall
        << QStringList{standupAt("05"), standupAt("06"), standupAt("07")};
    // DTSTART is the first of the three even when it is excluded, so two remain.
    QTest::newRow("EXDATE of DTSTART itself")
        << standup + "RRULE:FREQ=DAILY;COUNT=3\nEXDATE:20260105T090000\nEND:VEVENT\n" << jan1 << jan31 << wall
        << QStringList{standupAt("06"), standupAt("07")};

    // ---- RDATE
    QTest::newRow("RDATE in the zone of DTSTART takes the series' length")
        << choir + "RRULE:FREQ=WEEKLY;COUNT=2\nRDATE;TZID=Europe/Berlin:20260110T120000\nEND:VEVENT\n" << jan1 << jan31
        << utc
        << QStringList{choirAt("07"),
                       "20260110T110000Z/20260110T130000Z Choir RECURRENCE-ID;TZID=Europe/Berlin:20260110T120000",
                       choirAt("14")};
    QTest::newRow("RDATE as DATEs without a rule")
        << QByteArray("BEGIN:VEVENT\nUID:fair\nSUMMARY:Fair\nDTSTART;VALUE=DATE:20260105\n"
                      "RDATE;VALUE=DATE:20260120,20260122\nEND:VEVENT\n")
        << jan1 << jan31 << wall
        << QStringList{"20260105/20260106 Fair RECURRENCE-ID;VALUE=DATE:20260105 days=20260105-20260105",
                       "20260120/20260121 Fair RECURRENCE-ID;VALUE=DATE:20260120 days=20260120-20260120",
                       "20260122/20260123 Fair RECURRENCE-ID;VALUE=DATE:20260122 days=20260122-20260122"};
    // A PERIOD gives its end as a time or as a length, and either replaces the series' hour: three
    // hours on the 7th and thirty minutes on the 9th.
    QTest::newRow("RDATE periods keep their own ends")
        << QByteArray("BEGIN:VEVENT\nUID:clinic\nSUMMARY:Clinic\nDTSTART:20260105T090000\nDTEND:20260105T100000\n"
                      "RDATE;VALUE=PERIOD:20260107T140000/20260107T170000,20260109T080000/PT30M\nEND:VEVENT\n")
        << jan1 << jan31 << wall
        << QStringList{"20260105T090000/20260105T100000 Clinic RECURRENCE-ID:20260105T090000 days=20260105-20260105",
                       "20260107T140000/20260107T170000 Clinic RECURRENCE-ID:20260107T140000 days=20260107-20260107",
                       "20260109T080000/20260109T083000 Clinic RECURRENCE-ID:20260109T080000 days=20260109-20260109"};
    // Instances form a set. A date given both by the rule and by RDATE appears once.
    QTest::newRow("RDATE on an instance of the rule adds nothing")
        << standup + "RRULE:FREQ=DAILY;COUNT=3\nRDATE:20260106T090000\nEND:VEVENT\n" << jan1 << jan31 << wall
        << QStringList{standupAt("05"), standupAt("06"), standupAt("07")};
    // 9:00 in New York is 14:00 UTC and 15:00 in Berlin. The instance is identified in the zone of
    // DTSTART, not in the one the RDATE was written in.
    QTest::newRow("RDATE in another zone")
        << QByteArray("BEGIN:VEVENT\nUID:call\nSUMMARY:Call\nDTSTART;TZID=Europe/Berlin:20260105T090000\n"
                      "DURATION:PT1H\nRDATE;TZID=America/New_York:20260107T090000\nEND:VEVENT\n")
        << jan1 << jan31 << utc
        << QStringList{"20260105T080000Z/20260105T090000Z Call RECURRENCE-ID;TZID=Europe/Berlin:20260105T090000",
                       "20260107T140000Z/20260107T150000Z Call RECURRENCE-ID;TZID=Europe/Berlin:20260107T150000"};

    // ---- Overrides
    const QByteArray fourChoirs = choir + "RRULE:FREQ=WEEKLY;COUNT=4\nEND:VEVENT\n";
    // The override takes the place of the instance its RECURRENCE-ID names, and that id stays on
    // the 14th although the event is now on the 15th. Otherwise the moved event could no longer be
    // traced to its slot.
    QTest::newRow("override moved to another day and time")
        << fourChoirs
               + "BEGIN:VEVENT\nUID:choir\nRECURRENCE-ID;TZID=Europe/Berlin:20260114T190000\nSUMMARY:Choir (moved)\n"
                 "DTSTART;TZID=Europe/Berlin:20260115T200000\nDTEND;TZID=Europe/Berlin:20260115T220000\nEND:VEVENT\n"
        << jan1 << jan31 << utc
        << QStringList{choirAt("07"),
                       "20260115T190000Z/20260115T210000Z Choir (moved) RECURRENCE-ID;TZID=Europe/Berlin:20260114T190000",
                       choirAt("21"), choirAt("28")};
    // The override has neither DTEND nor DURATION, so it takes over the series' two hours instead
    // of ending where it starts.
    QTest::newRow("override retitled, as long as the series")
        << fourChoirs
               + "BEGIN:VEVENT\nUID:choir\nRECURRENCE-ID;TZID=Europe/Berlin:20260114T190000\nSUMMARY:Concert\n"
                 "DTSTART;TZID=Europe/Berlin:20260114T190000\nEND:VEVENT\n"
        << jan1 << jan31 << utc << QStringList{choirAt("07"), choirAt("14", "Concert"), choirAt("21"), choirAt("28")};
    // A cancelled override removes its instance and isn't made up for: the series still ends with
    // the fourth rehearsal on the 28th.
    QTest::newRow("override cancelled")
        << fourChoirs
               + "BEGIN:VEVENT\nUID:choir\nRECURRENCE-ID;TZID=Europe/Berlin:20260121T190000\nSTATUS:CANCELLED\n"
                 "SUMMARY:Choir\nDTSTART;TZID=Europe/Berlin:20260121T190000\nEND:VEVENT\n"
        << jan1 << jan31 << utc << QStringList{choirAt("07"), choirAt("14"), choirAt("28")};
    // The id is matched as a moment, and the occurrence still reports it in the zone of DTSTART.
    QTest::newRow("override with its RECURRENCE-ID in UTC")
        << fourChoirs
               + "BEGIN:VEVENT\nUID:choir\nRECURRENCE-ID:20260128T180000Z\nSUMMARY:Last rehearsal\n"
                 "DTSTART;TZID=Europe/Berlin:20260128T190000\nDTEND;TZID=Europe/Berlin:20260128T210000\nEND:VEVENT\n"
        << jan1 << jan31 << utc
        << QStringList{choirAt("07"), choirAt("14"), choirAt("21"), choirAt("28", "Last rehearsal")};
    // The window applies to where an override has been moved, not to the slot it replaces. The 28
    // January instance leaves for 11 February, while the one of 4 February comes in on 29 January.
    // Expanding only the rule's dates within the window would miss the second.
    QTest::newRow("override moved out of the window and one moved in")
        << choir + "RRULE:FREQ=WEEKLY;COUNT=5\nEND:VEVENT\n"
                   "BEGIN:VEVENT\nUID:choir\nRECURRENCE-ID;TZID=Europe/Berlin:20260128T190000\nSUMMARY:Away\n"
                   "DTSTART;TZID=Europe/Berlin:20260211T190000\nEND:VEVENT\n"
                   "BEGIN:VEVENT\nUID:choir\nRECURRENCE-ID;TZID=Europe/Berlin:20260204T190000\nSUMMARY:Early\n"
                   "DTSTART;TZID=Europe/Berlin:20260129T190000\nEND:VEVENT\n"
        << jan1 << jan31 << utc
        << QStringList{choirAt("07"), choirAt("14"), choirAt("21"),
                       "20260129T180000Z/20260129T200000Z Early RECURRENCE-ID;TZID=Europe/Berlin:20260204T190000"};
    // An EXDATE wins over an override of the same instance, even one moved to another day.
    QTest::newRow("override of an excluded instance stays hidden")
        << choir + "RRULE:FREQ=WEEKLY;COUNT=4\nEXDATE;TZID=Europe/Berlin:20260114T190000\nEND:VEVENT\n"
                   "BEGIN:VEVENT\nUID:choir\nRECURRENCE-ID;TZID=Europe/Berlin:20260114T190000\nSUMMARY:Moved\n"
                   "DTSTART;TZID=Europe/Berlin:20260116T190000\nEND:VEVENT\n"
        << jan1 << jan31 << utc << QStringList{choirAt("07"), choirAt("21"), choirAt("28")};
    // The higher SEQUENCE is written first, so simply letting the later VEVENT win would fail
    // here.
    QTest::newRow("of two overrides of one instance the higher SEQUENCE counts")
        << fourChoirs
               + "BEGIN:VEVENT\nUID:choir\nRECURRENCE-ID;TZID=Europe/Berlin:20260114T190000\nSEQUENCE:2\n"
                 "SUMMARY:Second\nDTSTART;TZID=Europe/Berlin:20260114T190000\nEND:VEVENT\n"
                 "BEGIN:VEVENT\nUID:choir\nRECURRENCE-ID;TZID=Europe/Berlin:20260114T190000\nSEQUENCE:1\n"
                 "SUMMARY:First\nDTSTART;TZID=Europe/Berlin:20260114T190000\nEND:VEVENT\n"
        << jan1 << jan31 << utc << QStringList{choirAt("07"), choirAt("14", "Second"), choirAt("21"), choirAt("28")};
    // With no series to belong to, the event is identified by its own DTSTART on the 13th, and the
    // 12th that the file names as RECURRENCE-ID isn't used.
    QTest::newRow("an override without its series is an event of its own")
        << QByteArray("BEGIN:VEVENT\nUID:invite\nRECURRENCE-ID:20260112T090000\nSUMMARY:Invited once\n"
                      "DTSTART:20260113T090000\nDTEND:20260113T100000\nEND:VEVENT\n")
        << jan1 << jan31 << wall
        << QStringList{"20260113T090000/20260113T100000 Invited once RECURRENCE-ID:20260113T090000 "
                       "days=20260113-20260113"};

    // ---- Spans and ends
    QTest::newRow("three-day trip into the next month, DTEND exclusive")
        << QByteArray("BEGIN:VEVENT\nUID:trip\nSUMMARY:Trip\nDTSTART;VALUE=DATE:20260130\n"
                      "DTEND;VALUE=DATE:20260202\nEND:VEVENT\n")
        << day("20260201") << day("20260228") << wall
        << QStringList{"20260130/20260202 Trip RECURRENCE-ID;VALUE=DATE:20260130 days=20260130-20260201"};
    // Three days from the 5th end on the 8th, which is exclusive, so the last day covered is the
    // 7th.
    QTest::newRow("all-day DURATION")
        << QByteArray("BEGIN:VEVENT\nUID:fest\nSUMMARY:Fest\nDTSTART;VALUE=DATE:20260105\nDURATION:P3D\nEND:VEVENT\n")
        << jan1 << jan31 << wall
        << QStringList{"20260105/20260108 Fest RECURRENCE-ID;VALUE=DATE:20260105 days=20260105-20260107"};
    QTest::newRow("all-day without an end is one day")
        << QByteArray("BEGIN:VEVENT\nUID:day\nSUMMARY:Day\nDTSTART;VALUE=DATE:20260105\nEND:VEVENT\n") << jan1 << jan31
        << wall << QStringList{"20260105/20260106 Day RECURRENCE-ID;VALUE=DATE:20260105 days=20260105-20260105"};
    QTest::newRow("timed across midnight")
        << QByteArray("BEGIN:VEVENT\nUID:party\nSUMMARY:Party\nDTSTART:20260105T220000\nDTEND:20260106T020000\nEND:VEVENT\n")
        << jan1 << jan31 << wall
        << QStringList{"20260105T220000/20260106T020000 Party RECURRENCE-ID:20260105T220000 days=20260105-20260106"};
    // The end is exclusive for timed events too. The stored end is the 6th at 00:00, but the event
    // covers no part of that day, so the last day stays the 5th.
    QTest::newRow("timed ending at midnight stays on its day")
        << QByteArray("BEGIN:VEVENT\nUID:late\nSUMMARY:Late\nDTSTART:20260105T220000\nDTEND:20260106T000000\nEND:VEVENT\n")
        << jan1 << jan31 << wall
        << QStringList{"20260105T220000/20260106T000000 Late RECURRENCE-ID:20260105T220000 days=20260105-20260105"};
    // An event without length still occupies the day it starts on, otherwise it would vanish from
    // the calendar.
    QTest::newRow("timed without an end")
        << QByteArray("BEGIN:VEVENT\nUID:call\nSUMMARY:Call\nDTSTART:20260105T090000\nEND:VEVENT\n") << jan1 << jan31
        << wall << QStringList{"20260105T090000/20260105T090000 Call RECURRENCE-ID:20260105T090000 days=20260105-20260105"};
    QTest::newRow("timed over several days")
        << QByteArray("BEGIN:VEVENT\nUID:fair\nSUMMARY:Fair\nDTSTART:20260105T100000\nDTEND:20260108T100000\nEND:VEVENT\n")
        << jan1 << jan31 << wall
        << QStringList{"20260105T100000/20260108T100000 Fair RECURRENCE-ID:20260105T100000 days=20260105-20260108"};
    // The window opens on the Sunday of a weekend that began the day before. The expansion has to
    // reach back by the event's length, not start at the first day of the window.
    QTest::newRow("a weekly weekend that began before the window")
        << QByteArray("BEGIN:VEVENT\nUID:weekend\nSUMMARY:Weekend\nDTSTART;VALUE=DATE:20260103\n"
                      "DTEND;VALUE=DATE:20260105\nRRULE:FREQ=WEEKLY\nEND:VEVENT\n")
        << day("20260104") << day("20260110") << wall
        << QStringList{"20260103/20260105 Weekend RECURRENCE-ID;VALUE=DATE:20260103 days=20260103-20260104",
                       "20260110/20260112 Weekend RECURRENCE-ID;VALUE=DATE:20260110 days=20260110-20260111"};
    QTest::newRow("a day outside the window shows nothing")
        << QByteArray("BEGIN:VEVENT\nUID:day\nSUMMARY:Day\nDTSTART;VALUE=DATE:20260205\nEND:VEVENT\n") << jan1 << jan31
        << wall << QStringList{};

    // ---- Daylight saving (Berlin: 29 March and 25 October 2026; New York: 1 November 2026)
    QTest::newRow("daily at 9:00 in Berlin into summer time")
        << QByteArray("BEGIN:VEVENT\nUID:gym\nSUMMARY:Gym\nDTSTART;TZID=Europe/Berlin:20260327T090000\n"
                      "DURATION:PT1H\nRRULE:FREQ=DAILY;COUNT=4\nEND:VEVENT\n")
        << day("20260320") << day("20260405") << utc
        << QStringList{"20260327T080000Z/20260327T090000Z Gym RECURRENCE-ID;TZID=Europe/Berlin:20260327T090000",
                       "20260328T080000Z/20260328T090000Z Gym RECURRENCE-ID;TZID=Europe/Berlin:20260328T090000",
                       "20260329T070000Z/20260329T080000Z Gym RECURRENCE-ID;TZID=Europe/Berlin:20260329T090000",
                       "20260330T070000Z/20260330T080000Z Gym RECURRENCE-ID;TZID=Europe/Berlin:20260330T090000"};
    // A duration in days follows the clock: noon to noon. In UTC that is 11:00 to 10:00 the next
    // day, one hour short of a full day.
    QTest::newRow("a DURATION of one day over the change is 23 hours")
        << QByteArray("BEGIN:VEVENT\nUID:stay\nSUMMARY:Stay\nDTSTART;TZID=Europe/Berlin:20260328T120000\n"
                      "DURATION:P1D\nEND:VEVENT\n")
        << day("20260320") << day("20260405") << utc
        << QStringList{"20260328T110000Z/20260329T100000Z Stay RECURRENCE-ID;TZID=Europe/Berlin:20260328T120000"};
    // The clock shows 23:00 to 04:00, but one hour is skipped, so the length is four hours. The
    // second instance keeps those four hours, 21:00 to 01:00 UTC, and doesn't end at 04:00 again.
    QTest::newRow("DTEND over the change keeps the exact length")
        << QByteArray("BEGIN:VEVENT\nUID:shift\nSUMMARY:Shift\nDTSTART;TZID=Europe/Berlin:20260328T230000\n"
                      "DTEND;TZID=Europe/Berlin:20260329T040000\nRRULE:FREQ=DAILY;COUNT=2\nEND:VEVENT\n")
        << day("20260320") << day("20260405") << utc
        << QStringList{"20260328T220000Z/20260329T020000Z Shift RECURRENCE-ID;TZID=Europe/Berlin:20260328T230000",
                       "20260329T210000Z/20260330T010000Z Shift RECURRENCE-ID;TZID=Europe/Berlin:20260329T230000"};
    // The time in New York stays at 9:00, so the moment moves from 13:00 to 14:00 UTC on 1
    // November.
    QTest::newRow("daily at 9:00 in New York into winter time")
        << QByteArray("BEGIN:VEVENT\nUID:walk\nSUMMARY:Walk\nDTSTART;TZID=America/New_York:20261030T090000\n"
                      "DURATION:PT1H\nRRULE:FREQ=DAILY;COUNT=4\nEND:VEVENT\n")
        << day("20261025") << day("20261110") << utc
        << QStringList{"20261030T130000Z/20261030T140000Z Walk RECURRENCE-ID;TZID=America/New_York:20261030T090000",
                       "20261031T130000Z/20261031T140000Z Walk RECURRENCE-ID;TZID=America/New_York:20261031T090000",
                       "20261101T140000Z/20261101T150000Z Walk RECURRENCE-ID;TZID=America/New_York:20261101T090000",
                       "20261102T140000Z/20261102T150000Z Walk RECURRENCE-ID;TZID=America/New_York:20261102T090000"};
    // 02:30 doesn't exist that night. With the winter offset of one hour it becomes 01:30 UTC,
    // when clocks in Berlin show 03:30.
    QTest::newRow("a time the clocks skip is read with the offset before")
        << QByteArray("BEGIN:VEVENT\nUID:gap\nSUMMARY:Gap\nDTSTART;TZID=Europe/Berlin:20260329T023000\nEND:VEVENT\n")
        << day("20260320") << day("20260405") << utc
        << QStringList{"20260329T013000Z/20260329T013000Z Gap RECURRENCE-ID;TZID=Europe/Berlin:20260329T023000"};
    // 02:30 happens first at +02:00, which is 00:30 UTC, and again an hour later. The first one
    // counts.
    QTest::newRow("a time the clocks pass twice is the first")
        << QByteArray("BEGIN:VEVENT\nUID:twice\nSUMMARY:Twice\nDTSTART;TZID=Europe/Berlin:20261025T023000\nEND:VEVENT\n")
        << day("20261020") << day("20261030") << utc
        << QStringList{"20261025T003000Z/20261025T003000Z Twice RECURRENCE-ID;TZID=Europe/Berlin:20261025T023000"};

    // ---- Zones
    QTest::newRow("UTC") << QByteArray("BEGIN:VEVENT\nUID:utc\nSUMMARY:UTC\nDTSTART:20260105T083000Z\n"
                                       "DTEND:20260105T093000Z\nRRULE:FREQ=DAILY;COUNT=2\nEND:VEVENT\n")
                         << jan1 << jan31 << utc
                         << QStringList{"20260105T083000Z/20260105T093000Z UTC RECURRENCE-ID:20260105T083000Z",
                                        "20260106T083000Z/20260106T093000Z UTC RECURRENCE-ID:20260106T083000Z"};
    // The file's zone is a fixed +03:00, so 9:00 is 06:00 UTC. The IANA zone of that name would
    // give 08:00.
    QTest::newRow("the file's VTIMEZONE wins over the IANA zone of its name")
        << QByteArray("BEGIN:VTIMEZONE\nTZID:Europe/Berlin\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
                      "TZOFFSETFROM:+0300\nTZOFFSETTO:+0300\nEND:STANDARD\nEND:VTIMEZONE\n"
                      "BEGIN:VEVENT\nUID:odd\nSUMMARY:Odd\nDTSTART;TZID=Europe/Berlin:20260105T090000\nEND:VEVENT\n")
        << jan1 << jan31 << utc
        << QStringList{"20260105T060000Z/20260105T060000Z Odd RECURRENCE-ID;TZID=Europe/Berlin:20260105T090000"};
    // The offsets can only come from the file's rules here. Six months take the series from
    // January at +01:00 to July at +02:00, so both the STANDARD and the DAYLIGHT part are needed.
    QTest::newRow("a VTIMEZONE of a name of its own, with summer time")
        << QByteArray("BEGIN:VTIMEZONE\nTZID:Office time\n"
                      "BEGIN:STANDARD\nDTSTART:19701025T030000\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\n"
                      "TZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\n"
                      "BEGIN:DAYLIGHT\nDTSTART:19700329T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"
                      "TZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nEND:DAYLIGHT\nEND:VTIMEZONE\n"
                      "BEGIN:VEVENT\nUID:office\nSUMMARY:Review\nDTSTART;TZID=Office time:20260115T090000\n"
                      "RRULE:FREQ=MONTHLY;INTERVAL=6;COUNT=2\nEND:VEVENT\n")
        << jan1 << day("20260731") << utc
        << QStringList{"20260115T080000Z/20260115T080000Z Review RECURRENCE-ID;TZID=Office time:20260115T090000",
                       "20260715T070000Z/20260715T070000Z Review RECURRENCE-ID;TZID=Office time:20260715T090000"};
    QTest::newRow("an IANA zone without a VTIMEZONE")
        << QByteArray("BEGIN:VEVENT\nUID:ny\nSUMMARY:NY\nDTSTART;TZID=America/New_York:20260105T090000\nEND:VEVENT\n")
        << jan1 << jan31 << utc
        << QStringList{"20260105T140000Z/20260105T140000Z NY RECURRENCE-ID;TZID=America/New_York:20260105T090000"};
    // Start and end each use their own zone: 9:00 at +02:00 is 07:00 UTC, and 12:00 at -04:00 is
    // 16:00 UTC.
    QTest::newRow("Windows zone names")
        << QByteArray("BEGIN:VEVENT\nUID:flight\nSUMMARY:Flight\nDTSTART;TZID=W. Europe Standard Time:20260705T090000\n"
                      "DTEND;TZID=Eastern Standard Time:20260705T120000\nEND:VEVENT\n")
        << day("20260701") << day("20260731") << utc
        << QStringList{"20260705T070000Z/20260705T160000Z Flight RECURRENCE-ID;TZID=W. Europe Standard "
                       "Time:20260705T090000"};
    QTest::newRow("floating times stay as written")
        << QByteArray("BEGIN:VEVENT\nUID:float\nSUMMARY:Float\nDTSTART:20260105T093000\nDTEND:20260105T103000\n"
                      "RRULE:FREQ=WEEKLY;COUNT=2\nEND:VEVENT\n")
        << jan1 << jan31 << wall
        << QStringList{"20260105T093000/20260105T103000 Float RECURRENCE-ID:20260105T093000 days=20260105-20260105",
                       "20260112T093000/20260112T103000 Float RECURRENCE-ID:20260112T093000 days=20260112-20260112"};
    // The time is treated as floating, but the RECURRENCE-ID keeps the TZID as written.
    QTest::newRow("a zone nobody knows is read as written")
        << QByteArray("BEGIN:VEVENT\nUID:where\nSUMMARY:Where\nDTSTART;TZID=Nowhere/Special:20260105T093000\n"
                      "END:VEVENT\n")
        << jan1 << jan31 << wall
        << QStringList{"20260105T093000/20260105T093000 Where RECURRENCE-ID;TZID=Nowhere/Special:20260105T093000 "
                       "days=20260105-20260105"};

    // ---- Rules
    QTest::newRow("UNTIL in UTC includes an instance at that moment")
        << choir + "RRULE:FREQ=WEEKLY;UNTIL=20260121T180000Z\nEND:VEVENT\n" << jan1 << jan31 << utc
        << QStringList{choirAt("07"), choirAt("14"), choirAt("21")};
    // DTSTART is shown although the rule doesn't produce it, and it counts as the first of the
    // two. Only one Monday follows, so the 19th is absent although the window would hold it.
    QTest::newRow("DTSTART on a Wednesday off a Monday rule")
        << QByteArray("BEGIN:VEVENT\nUID:mon\nSUMMARY:Mon\nDTSTART:20260107T090000\nRRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=2\n"
                      "END:VEVENT\n")
        << jan1 << jan31 << wall
        << QStringList{"20260107T090000/20260107T090000 Mon RECURRENCE-ID:20260107T090000 days=20260107-20260107",
                       "20260112T090000/20260112T090000 Mon RECURRENCE-ID:20260112T090000 days=20260112-20260112"};
    // DTSTART counts towards each rule, including the Wednesday one that doesn't match it. That
    // rule therefore gives only the 7th and not the 14th, and the 5th appears once for both.
    QTest::newRow("two RRULEs")
        << standup + "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=2\nRRULE:FREQ=WEEKLY;BYDAY=WE;COUNT=2\nEND:VEVENT\n" << jan1 << jan31
        << wall << QStringList{standupAt("05"), standupAt("07"), standupAt("12")};
    // 1990-01-01 to 2026-01-01 is 13149 days, a multiple of 3.
    QTest::newRow("every third day since 1990")
        << QByteArray("BEGIN:VEVENT\nUID:old\nSUMMARY:Old\nDTSTART:19900101T090000\nRRULE:FREQ=DAILY;INTERVAL=3\nEND:VEVENT\n")
        << jan1 << day("20260110") << wall
        << QStringList{"20260101T090000/20260101T090000 Old RECURRENCE-ID:20260101T090000 days=20260101-20260101",
                       "20260104T090000/20260104T090000 Old RECURRENCE-ID:20260104T090000 days=20260104-20260104",
                       "20260107T090000/20260107T090000 Old RECURRENCE-ID:20260107T090000 days=20260107-20260107",
                       "20260110T090000/20260110T090000 Old RECURRENCE-ID:20260110T090000 days=20260110-20260110"};
    // There is no 30 February, so the search for a next instance has to give up by itself and
    // leave DTSTART standing.
    QTest::newRow("a rule that never matches shows DTSTART only")
        << QByteArray("BEGIN:VEVENT\nUID:never\nSUMMARY:Never\nDTSTART:20260105T090000\n"
                      "RRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30\nEND:VEVENT\n")
        << jan1 << day("20261231") << wall
        << QStringList{"20260105T090000/20260105T090000 Never RECURRENCE-ID:20260105T090000 days=20260105-20260105"};
    // 17 March 2021 is the Wednesday of week 11. In 2026 that week runs from 9 to 15 March, so its
    // Wednesday is the 11th. The random rules leave this combination out, so this row covers it.
    QTest::newRow("YEARLY;BYWEEKNO without BYDAY takes the weekday of DTSTART")
        << QByteArray("BEGIN:VEVENT\nUID:week\nSUMMARY:Week\nDTSTART;VALUE=DATE:20210317\n"
                      "RRULE:FREQ=YEARLY;BYWEEKNO=11\nEND:VEVENT\n")
        << jan1 << day("20261231") << wall
        << QStringList{"20260311/20260312 Week RECURRENCE-ID;VALUE=DATE:20260311 days=20260311-20260311"};
}

void TestOccurrences::table()
{
    QFETCH(QByteArray, components);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(int, shown);
    QFETCH(QStringList, expected);
    QCOMPARE(occurrencesOf(components, first, last, Shown(shown)), expected);
}

// The window is expanded from a start moved close to it (and COUNT counted by us); a plain
// libical walk from DTSTART must give the same instances.
void TestOccurrences::windowMatchesWalkFromDtstart()
{
    // An unset variable reads as 0 and selects the default, so a seed of 0 can't be asked for. The
    // fixed default makes an ordinary run repeatable.
    QRandomGenerator random(qEnvironmentVariableIntValue("OCCURRENCES_SEED") ? quint32(qEnvironmentVariableIntValue("OCCURRENCES_SEED")) : 20260105u);
    // A number set here has to stay well above 600, or the check on the number of rules compared
    // at the end can't be met.
    const int rules = qEnvironmentVariableIntValue("OCCURRENCES_RULES") ? qEnvironmentVariableIntValue("OCCURRENCES_RULES") : 800;
    int compared = 0;
    int windows = 0;
    for (int n = 0; n < rules; ++n) {
        const QByteArray rule = randomRule(random);
        const bool hourly = rule.startsWith("FREQ=HOURLY");
        // A DTSTART the rule matches: libical's first instance from a random moment.
        const QDateTime seed(QDate(1990 + random.bounded(36), 1 + random.bounded(12), 1 + random.bounded(28)),
                             QTime(random.bounded(24), random.bounded(4) * 15), Qt::UTC);
        // Ten years and 5000 steps bound the search for a first match. Only the first instance is
        // used, so it makes no difference whether this walk is complete.
        const LibicalWalk firstOne =
            walkWithLibical(rule, seed, wallSeconds(seed.date().addYears(10), seed.time()), 5000);
        // This passes over rules with nothing to compare, such as one whose UNTIL lies before the
        // seed or whose parts exclude each other.
        if (firstOne.instances.empty())
            continue;
        // UTC is used here only so that no device zone shifts the fields. The event is written
        // without a Z and is therefore floating.
        const QDateTime dtstart(wallDate(firstOne.instances.front()), wallTime(firstOne.instances.front()), Qt::UTC);
        // An hourly rule can have 24 instances a day, over 130,000 in fifteen years, which would
        // pass the step limit. Six months hold at most about 4,400. A daily rule stays near 5,500
        // over the fifteen years, or twice that with two hours.
        const QDate horizon = hourly ? dtstart.date().addMonths(6) : dtstart.date().addYears(15);
        const LibicalWalk walk = walkWithLibical(rule, dtstart, wallSeconds(horizon, QTime(0, 0)), 30000);
        // A cut-off walk would lack later instances and make correct results look wrong. The first
        // instance has to be DTSTART again, because a Series shows DTSTART even where the rule
        // doesn't match it, while libical's walk doesn't.
        if (!walk.complete || walk.instances.empty() || walk.instances.front() != firstOne.instances.front())
            continue;

        const QByteArray event = "BEGIN:VEVENT\nUID:g\nDTSTART:" + dtstart.toString("yyyyMMdd'T'HHmmss").toLatin1()
                                 + "\nRRULE:" + rule + "\nEND:VEVENT\n";
        const auto document = calendarOf(event);
        TimeZoneCatalog zones(document->root());
        const Series series(document->root().subcomponent(0), {}, zones);
        ++compared;
        const qint64 spanDays = dtstart.date().daysTo(horizon);
        for (int w = 0; w < 3; ++w) {
            // The start stays at least 41 days before the horizon and the window is at most 40
            // days long. It therefore always ends on a day the walk has covered completely.
            const QDate first = dtstart.date().addDays(random.bounded(std::max<qint64>(spanDays - 40, 1)));
            // The first window is one or two days long, the other two up to forty, so both a
            // narrow view and a month view are tried for each rule.
            const QDate last = first.addDays(random.bounded(w == 0 ? 2 : 40));
            std::vector<qint64> expected;
            for (const qint64 instance : walk.instances)
                if (wallDate(instance) >= first && wallDate(instance) <= last)
                    expected.push_back(instance);
            // libical gives BYHOUR=23,7 in that order, and BYDAY=MO,MO each Monday twice; a
            // recurrence set is a set.
            std::sort(expected.begin(), expected.end());
            expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
            std::vector<qint64> found;
            // The recurrence id is compared rather than the start, since it keeps the rule's own
            // wall time, as the walk does.
            for (const Occurrence &occurrence : series.occurrencesIn(first, last))
                found.push_back(wallSeconds(occurrence.recurrenceId.date, occurrence.recurrenceId.time));
            // QCOMPARE leaves the function on a mismatch and doesn't know the rule, so what is
            // needed to repeat the case is printed first.
            if (found != expected)
                qWarning() << "RRULE:" << rule << "DTSTART" << dtstart << "window" << first << last;
            QCOMPARE(QList<qint64>(found.begin(), found.end()), QList<qint64>(expected.begin(), expected.end()));
            ++windows;
        }
    }
    qInfo("compared %d windows of %d generated rules with a walk from DTSTART", windows, compared);
    // Many paths above pass over a rule without a word. With 800 rules at most 199 may drop out,
    // so the test can't succeed by comparing next to nothing.
    QVERIFY(compared > 600);
}

void TestOccurrences::seriesOfCalendarGroupsByUid()
{
    // The order is mixed on purpose: UID a has an override before its master and another after it,
    // with other events between them.
    const auto document = calendarOf("BEGIN:VEVENT\nUID:a\nRECURRENCE-ID:20260112T090000\nDTSTART:20260113T090000\nEND:VEVENT\n"
                                     "BEGIN:VEVENT\nUID:b\nDTSTART:20260105T090000\nEND:VEVENT\n"
                                     "BEGIN:VEVENT\nUID:a\nDTSTART:20260105T090000\nRRULE:FREQ=WEEKLY\nEND:VEVENT\n"
                                     "BEGIN:VEVENT\nUID:orphan\nRECURRENCE-ID:20260112T090000\nDTSTART:20260113T090000\nEND:VEVENT\n"
                                     "BEGIN:VEVENT\nUID:a\nRECURRENCE-ID:20260119T090000\nDTSTART:20260120T090000\nEND:VEVENT\n"
                                     "BEGIN:VEVENT\nUID:b\nDTSTART:20260106T090000\nEND:VEVENT\n");
    const ics::Component &root = document->root();
    const std::vector<SeriesParts> parts = seriesOfCalendar(root);
    // Six VEVENTs make four series: the three of a are joined, each b stands alone, and so does
    // the override without a master.
    QCOMPARE(parts.size(), size_t(4));
    QCOMPARE(parts[0].master, &root.subcomponent(2)); // placed where its first VEVENT stands
    // The overrides keep the order of the file and are pointers to the components themselves, not
    // copies.
    QCOMPARE(parts[0].overrides, (std::vector<const ics::Component *>{&root.subcomponent(0), &root.subcomponent(4)}));
    QCOMPARE(parts[1].master, &root.subcomponent(1));
    QVERIFY(parts[1].overrides.empty());
    QCOMPARE(parts[2].master, &root.subcomponent(3));
    QCOMPARE(parts[3].master, &root.subcomponent(5)); // a repeated UID without RECURRENCE-ID: its own event
}

void TestOccurrences::unknownOrBrokenValuesLoseNothingElse()
{
    // A malformed RRULE, EXDATE, RDATE or DURATION is left out; the event still shows.
    QCOMPARE(occurrencesOf("BEGIN:VEVENT\nUID:x\nSUMMARY:X\nDTSTART:20260105T090000\nDURATION:soon\n"
                           "RRULE:FREQ=SOMETIMES\nEXDATE:yesterday\nRDATE:20261340T000000\nEND:VEVENT\n",
                           day("20260101"), day("20260131"), Shown::Wall),
             QStringList{"20260105T090000/20260105T090000 X RECURRENCE-ID:20260105T090000 days=20260105-20260105"});
    // Without a readable DTSTART there is nothing to show, and nothing breaks.
    QCOMPARE(occurrencesOf("BEGIN:VEVENT\nUID:y\nSUMMARY:Y\nDTSTART:someday\nRRULE:FREQ=DAILY\nEND:VEVENT\n",
                           day("20260101"), day("20260131"), Shown::Wall),
             QStringList{});
    // A rule that would make an instance every second is cut off per window, not run forever.
    const QStringList secondly = occurrencesOf("BEGIN:VEVENT\nUID:z\nSUMMARY:Z\nDTSTART:20260105T090000\n"
                                               "RRULE:FREQ=SECONDLY\nEND:VEVENT\n",
                                               day("20260105"), day("20260131"), Shown::Wall);
    // The window holds about 2.3 million seconds from DTSTART on. The lower bound makes sure that
    // cutting off still shows something, the upper bound that it happens at all.
    QVERIFY(secondly.size() > 1000);
    QVERIFY(secondly.size() <= 20001);
}

// The zones differ in the shape of their history, so that no single assumption about spans, such
// as whole hours or two changes every year, fits them all. Each has to be present in the zone data
// Qt uses, or its row fails.
void TestOccurrences::zoneOffsetsMatchTheZoneData_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("two changes a year") << QByteArray("Europe/Berlin");
    QTest::newRow("rules changed in 2007") << QByteArray("America/New_York");
    // Here the offset moves between +10:30 and +11:00, so neither the offsets nor the shift are
    // whole hours.
    QTest::newRow("half an hour of daylight saving") << QByteArray("Australia/Lord_Howe");
    // The offset jumps by 24 hours when the zone crosses the date line, far more than any change
    // to summer time.
    QTest::newRow("a day skipped in 2011") << QByteArray("Pacific/Apia");
    QTest::newRow("daylight saving ended in 2019") << QByteArray("America/Sao_Paulo");
    QTest::newRow("one change, to +05:45") << QByteArray("Asia/Kathmandu");
}

// A zone's offsets (and the device's), which are kept per span between transitions, are
// those the zone data give for every moment, asked in no particular order: each side of every
// transition of either zone from 1890 to 2050 and moments between; then the last transition
// a zone file lists (in 2037) followed by a moment after it.
void TestOccurrences::zoneOffsetsMatchTheZoneData()
{
    QFETCH(QByteArray, zone);
    const QTimeZone reference(zone);
    QVERIFY(reference.isValid());
    // The calendar is empty, so there is no VTIMEZONE and the catalog has to fall back on the IANA
    // zone of that name.
    const auto document = calendarOf({});
    TimeZoneCatalog catalog(document->root());
    const TimeZoneRules *rules = catalog.find(zone);
    QVERIFY(rules);

    const auto utc = [](int year) { return QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::UTC); };
    const QTimeZone device = QTimeZone::systemTimeZone();
    std::vector<qint64> moments;
    // The moments of both zones go into one list, and each moment is checked against both. For
    // every change this takes the last second of the old offset, the first two of the new one, and
    // a day to each side.
    for (const QTimeZone &changing : {reference, device})
        for (const QTimeZone::OffsetData &change : changing.transitions(utc(1890), utc(2050)))
            for (const qint64 delta : {-86400, -1, 0, 1, 86400})
                moments.push_back(change.atUtc.toSecsSinceEpoch() + delta);
    QRandomGenerator random(2026);
    // 160 years are about five thousand million seconds, more than 32 bits hold, so the bound is a
    // double and the result is widened to qint64 before it is added.
    for (int i = 0; i < 3000; ++i)
        moments.push_back(utc(1890).toSecsSinceEpoch() + qint64(random.bounded(160.0 * 365.25 * 86400)));
    // Rising moments would let a remembered span be right merely because it was the last one used.
    // Shuffling makes successive questions jump between spans. The generator is seeded with a
    // constant, so the order repeats for the same list.
    std::shuffle(moments.begin(), moments.end(), random);
    // Then the last transition a zone file lists and a moment half a year after it, in that order.
    for (const QTimeZone &changing : {reference, device}) {
        // These pairs are added after the shuffle so that they stay next to each other. From the
        // end of October 2037, 200 days lead to May 2038, where Berlin is on summer time again. A
        // span taken to last forever after the final listed change would give the winter offset.
        const QTimeZone::OffsetData last = changing.previousTransition(utc(2038));
        // A zone without any change, such as a device set to UTC, has no previous transition and
        // adds nothing.
        if (last.atUtc.isValid())
            moments.insert(moments.end(), {last.atUtc.toSecsSinceEpoch(), last.atUtc.toSecsSinceEpoch() + 200 * 86400});
    }

    for (const qint64 moment : moments) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(moment, Qt::UTC);
        // QFAIL is used so that the message names the zone and the moment; comparing the two
        // offsets would show only the numbers.
        if (rules->offsetAt(moment) != reference.offsetFromUtc(at))
            QFAIL(qPrintable(QStringLiteral("%1 at %2").arg(QString::fromLatin1(zone), at.toString(Qt::ISODate))));
        // The device's wall clock counted in seconds, less the moment itself, is the offset: 3600
        // for a device in Berlin in January.
        if (deviceWallSeconds(moment) - moment != device.offsetFromUtc(at))
            QFAIL(qPrintable(QStringLiteral("the device's zone at %1").arg(at.toString(Qt::ISODate))));
    }
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestOccurrences)
#include "tst_occurrences.moc"
