// The occurrences per day that the month screen reads: which events the index takes over from
// the table, the days and order of their occurrences in a six-week window, and a cache that
// follows the tables' changes. Runs under two device zones far apart: rows of zoned and UTC
// events are written as UTC moments and read back on the device's clock.
#include "coretestutil.h"
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/occurrenceindex.h"
#include "calendar_storage/repeatedit.h"
#include "calendar_storage/simplerule.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTest>

using namespace velmora;
using velmora::test::crlf;

namespace {

// A weekly stand-up with an EXDATE, a moved and a cancelled instance; a trip, a flight, a
// timed event that ends at midnight, a UTC call late in the day, two timed events and a plain
// all-day one on the trip's middle day (the timed ones written in the wrong order).
const QByteArray kCalendar = crlf(R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//Test//EN
BEGIN:VEVENT
UID:standup
DTSTAMP:20251201T080000Z
SUMMARY:Stand-up
DTSTART;TZID=Europe/Berlin:20260106T093000
DTEND;TZID=Europe/Berlin:20260106T100000
RRULE:FREQ=WEEKLY;BYDAY=TU
EXDATE;TZID=Europe/Berlin:20260120T093000
END:VEVENT
BEGIN:VEVENT
UID:standup
DTSTAMP:20251201T080000Z
RECURRENCE-ID;TZID=Europe/Berlin:20260113T093000
SUMMARY:Stand-up moved
DTSTART;TZID=Europe/Berlin:20260114T110000
DTEND;TZID=Europe/Berlin:20260114T113000
END:VEVENT
BEGIN:VEVENT
UID:standup
DTSTAMP:20251201T080000Z
RECURRENCE-ID;TZID=Europe/Berlin:20260127T093000
STATUS:CANCELLED
SUMMARY:Stand-up
DTSTART;TZID=Europe/Berlin:20260127T093000
END:VEVENT
BEGIN:VEVENT
UID:trip
DTSTAMP:20251201T080000Z
SUMMARY:Trip
DTSTART;VALUE=DATE:20260212
DTEND;VALUE=DATE:20260215
END:VEVENT
BEGIN:VEVENT
UID:lunch
DTSTAMP:20251201T080000Z
SUMMARY:Lunch
DTSTART:20260213T120000
END:VEVENT
BEGIN:VEVENT
UID:breakfast
DTSTAMP:20251201T080000Z
SUMMARY:Breakfast
DTSTART:20260213T080000
DTEND:20260213T090000
END:VEVENT
BEGIN:VEVENT
UID:birthday
DTSTAMP:20251201T080000Z
SUMMARY:Birthday
DTSTART;VALUE=DATE:20260213
END:VEVENT
BEGIN:VEVENT
UID:flight
DTSTAMP:20251201T080000Z
SUMMARY:Flight
DTSTART;TZID=Europe/Berlin:20260115T113000
DTEND;TZID=America/New_York:20260115T140000
END:VEVENT
BEGIN:VEVENT
UID:late
DTSTAMP:20251201T080000Z
SUMMARY:Late
DTSTART:20260109T220000
DTEND:20260110T000000
END:VEVENT
BEGIN:VEVENT
UID:call
DTSTAMP:20251201T080000Z
SUMMARY:Call
DTSTART:20260120T230000Z
DURATION:PT30M
END:VEVENT
END:VCALENDAR
)");

// "uid|summary|HH:mm", or "uid|summary|all day".
QString row(const DayOccurrence &entry)
{
    const Occurrence &occurrence = *entry.occurrence;
    return QStringLiteral("%1|%2|%3")
        .arg(entry.record->uid.text(), occurrence.texts->text("SUMMARY"),
             occurrence.allDay ? QStringLiteral("all day") : occurrence.startTime.toString(QStringLiteral("HH:mm")));
}

// "2026-01-09: late|Late|22:00", one line per day that has occurrences.
QStringList perDay(OccurrenceIndex &index, QDate first, QDate last)
{
    QStringList out;
    const auto days = index.occurrencesIn(first, last);
    for (size_t i = 0; i < days.size(); ++i) {
        QStringList rows;
        for (const DayOccurrence &entry : days[i])
            rows << row(entry);
        if (!rows.isEmpty())
            out << first.addDays(qint64(i)).toString(Qt::ISODate) + QStringLiteral(": ") + rows.join(QStringLiteral("; "));
    }
    return out;
}

// The expected lines from rows of "yyyyMMdd uid|summary|HH:mm" for values without zone, and
// "yyyyMMddTHHmmssZ uid|summary" for moments, which fall on the device's day and time.
QStringList expectedPerDay(const QStringList &rows)
{
    QMap<QDate, QStringList> days;
    for (const QString &line : rows) {
        const QString when = line.section(QLatin1Char(' '), 0, 0);
        const QString what = line.section(QLatin1Char(' '), 1);
        if (when.endsWith(QLatin1Char('Z'))) {
            const QDateTime written = QDateTime::fromString(when.chopped(1), QStringLiteral("yyyyMMdd'T'HHmmss"));
            const QDateTime utc(written.date(), written.time(), Qt::UTC);
            const QDateTime shown = utc.toLocalTime();
            days[shown.date()] << what + QLatin1Char('|') + shown.time().toString(QStringLiteral("HH:mm"));
        } else {
            days[QDate::fromString(when, QStringLiteral("yyyyMMdd"))] << what;
        }
    }
    QStringList out;
    for (auto it = days.cbegin(); it != days.cend(); ++it)
        out << it.key().toString(Qt::ISODate) + QStringLiteral(": ") + it.value().join(QStringLiteral("; "));
    return out;
}

const EventData *recordOf(const CalendarTables &tables, const char *uid, bool override)
{
    for (const auto &[day, events] : tables.events)
        for (const auto &record : events)
            if (record->uid == QString::fromLatin1(uid) && record->veventobj->hasProperty("RECURRENCE-ID") == override)
                return record.get();
    return nullptr;
}

// ---- Arithmetic rules against libical -----------------------------------------------------

// A rule of the kinds SimpleRule computes, with the parts that make months and years uneven
// (31st, last days, fifth weekdays, BYMONTH) and COUNT or UNTIL (DATE, UTC or floating).
QByteArray randomSimpleRule(QRandomGenerator &random, QDate start)
{
    static const char *const kDays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    const auto chance = [&](int percent) { return random.bounded(100) < percent; };
    const int frequency = random.bounded(4);
    QByteArray rule = QByteArray("FREQ=") + QByteArrayList{"DAILY", "WEEKLY", "MONTHLY", "YEARLY"}[frequency];
    if (chance(50))
        rule += ";INTERVAL=" + QByteArray::number(1 + random.bounded(chance(15) ? 12 : 4));
    const auto weekdays = [&](bool ordinals) {
        QByteArrayList items;
        for (int n = 1 + random.bounded(3); n > 0; --n) {
            QByteArray item;
            if (ordinals && chance(75))
                item = QByteArray::number((chance(60) ? 1 : -1) * (1 + random.bounded(5)));
            items << item + kDays[random.bounded(7)]; // now and then a day twice
        }
        return items.join(',');
    };
    const auto monthDays = [&] {
        QByteArrayList items;
        for (int n = 1 + random.bounded(2); n > 0; --n)
            items << QByteArray::number(chance(70) ? 1 + random.bounded(31) : -1 - random.bounded(3));
        return items.join(',');
    };
    if (frequency == 1 && chance(60))
        rule += ";BYDAY=" + weekdays(false);
    if (frequency == 2) {
        if (chance(40))
            rule += ";BYMONTHDAY=" + monthDays();
        else if (chance(55))
            rule += ";BYDAY=" + weekdays(true);
    }
    if (frequency == 3 && chance(50)) {
        rule += ";BYMONTH=" + QByteArray::number(1 + random.bounded(12));
        if (chance(40))
            rule += ',' + QByteArray::number(1 + random.bounded(12));
        if (chance(30))
            rule += ";BYMONTHDAY=" + monthDays();
        else if (chance(40))
            rule += ";BYDAY=" + weekdays(true);
    }
    if (chance(25) && !(frequency == 1 && rule.contains("INTERVAL")))
        rule += ";WKST=" + QByteArray(kDays[random.bounded(7)]); // with INTERVAL, left to libical
    if (chance(35)) {
        rule += ";COUNT=" + QByteArray::number(1 + random.bounded(chance(50) ? 8 : 80));
    } else if (chance(45)) {
        const QDate until = start.addDays(random.bounded(frequency < 2 ? 400 : 3000));
        const int form = random.bounded(3);
        rule += ";UNTIL=" + until.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        if (form == 1)
            rule += "T" + QByteArray::number(100000 + random.bounded(14) * 10000) + "Z";
        else if (form == 2)
            rule += "T" + QByteArray::number(100000 + random.bounded(14) * 10000);
    }
    return rule;
}

// "start/end recurrence-id days=first-last" of each occurrence: everything a screen shows.
QStringList described(const Series &series, QDate first, QDate last)
{
    QStringList out;
    for (const Occurrence &o : series.occurrencesIn(first, last))
        out << QStringLiteral("%1 %2/%3 %4 %5 %6-%7")
                   .arg(o.startDate.toString(Qt::ISODate), o.startTime.toString(), o.endDate.toString(Qt::ISODate),
                        o.endTime.toString(), QString::fromLatin1(o.recurrenceId.contentLine("RECURRENCE-ID")),
                        o.firstDay.toString(Qt::ISODate), o.lastDay.toString(Qt::ISODate));
    return out;
}

} // namespace

class TestOccurrenceIndex : public QObject
{
    Q_OBJECT

private slots:
    void ownsWhatNeedsMoreThanItsDate();
    void sixWeeksPerDay();
    void remadeWhenTheTablesChange();
    void keptIndexAnswersAsAFreshOne_data();
    void keptIndexAnswersAsAFreshOne();
    void arithmeticRulesMatchLibical();
};

void TestOccurrenceIndex::ownsWhatNeedsMoreThanItsDate()
{
    CalendarTables tables;
    parseOneIcsFile(kCalendar, QStringLiteral("work.ics"), tables);
    OccurrenceIndex index(tables);
    for (const char *uid : {"standup", "trip", "lunch", "breakfast", "flight", "late", "call"})
        QVERIFY2(index.owns(*recordOf(tables, uid, false)), uid);
    QVERIFY(index.owns(*recordOf(tables, "standup", true))); // an override goes with its series
    QVERIFY(!index.owns(*recordOf(tables, "birthday", false)));
    QCOMPARE(index.ownedEventCount(), size_t(9));
}

void TestOccurrenceIndex::sixWeeksPerDay()
{
    CalendarTables tables;
    parseOneIcsFile(kCalendar, QStringLiteral("work.ics"), tables);
    OccurrenceIndex index(tables);
    const QDate first(2026, 1, 5);
    const QDate last(2026, 2, 15);
    const QStringList expected = expectedPerDay({
        "20260106T083000Z standup|Stand-up",
        "20260114T100000Z standup|Stand-up moved",
        // 20 January: excluded; 27 January: cancelled
        "20260203T083000Z standup|Stand-up",
        "20260210T083000Z standup|Stand-up",
        "20260109 late|Late|22:00", // not on the 10th, where it ends at 00:00
        "20260115T103000Z flight|Flight",
        "20260120T230000Z call|Call",
        "20260212 trip|Trip|all day",
        "20260213 trip|Trip|all day",
        "20260213 breakfast|Breakfast|08:00",
        "20260213 lunch|Lunch|12:00",
        "20260214 trip|Trip|all day",
    });
    QCOMPARE(perDay(index, first, last), expected);
    // Asked again, from the months it keeps, and for a window that starts mid-month.
    QCOMPARE(perDay(index, first, last), expected);
    QCOMPARE(perDay(index, QDate(2026, 2, 13), QDate(2026, 2, 13)),
             QStringList{"2026-02-13: trip|Trip|all day; breakfast|Breakfast|08:00; lunch|Lunch|12:00"});

    // Months prepared ahead answer as those expanded when asked.
    index.prepareNeighbours(QDate(2026, 1, 26), QDate(2026, 2, 8));
    OccurrenceIndex fresh(tables);
    QCOMPARE(perDay(index, QDate(2025, 12, 1), QDate(2026, 3, 31)), perDay(fresh, QDate(2025, 12, 1), QDate(2026, 3, 31)));

    // The moved instance belongs to the series' own record, with the override's texts.
    bool sawMoved = false;
    for (const auto &day : index.occurrencesIn(first, last))
        for (const DayOccurrence &entry : day)
            if (entry.occurrence->isOverride) {
                sawMoved = true;
                QCOMPARE(entry.record, recordOf(tables, "standup", false));
                QCOMPARE(entry.occurrence->texts->text("SUMMARY"), QStringLiteral("Stand-up moved"));
            }
    QVERIFY(sawMoved);
}

void TestOccurrenceIndex::remadeWhenTheTablesChange()
{
    CalendarTables tables;
    parseOneIcsFile(kCalendar, QStringLiteral("work.ics"), tables);
    OccurrenceIndex index(tables);
    const QDate first(2026, 1, 26);
    const QDate last(2026, 3, 8);
    const auto standups = [&] {
        QStringList out;
        for (const QString &line : perDay(index, first, last))
            if (line.contains(QLatin1String("standup")))
                out << line;
        return out;
    };
    QCOMPARE(standups().size(), 5); // 3 February to 3 March
    QVERIFY(index.cachedMonthCount() > 0);

    // One instance deleted, as the Edit Event's "This One" does it.
    auto *master = const_cast<ics::Component *>(recordOf(tables, "standup", false)->veventobj);
    addExceptionDate(*master, WrittenTime{QDate(2026, 2, 17), QTime(9, 30), TimeForm::Zoned, "Europe/Berlin"});
    tables.noteEventsChanged();
    QCOMPARE(standups().size(), 4);

    // A second calendar loaded: its events join.
    parseOneIcsFile(crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//EN\nBEGIN:VEVENT\nUID:yoga\n"
                         "DTSTAMP:20251201T080000Z\nSUMMARY:Yoga\nDTSTART:20260302T180000\n"
                         "RRULE:FREQ=DAILY;COUNT=3\nEND:VEVENT\nEND:VCALENDAR\n"),
                    QStringLiteral("home.ics"), tables);
    QStringList yoga;
    for (const QString &line : perDay(index, first, last))
        if (line.contains(QLatin1String("yoga")))
            yoga << line.left(10);
    QCOMPARE(yoga, (QStringList{"2026-03-02", "2026-03-03", "2026-03-04"}));
}

enum class Edit { Title, ThisOne, CancelOverride, MoveStart, DeleteTimed, AddAllDay, ZoneDefined };
Q_DECLARE_METATYPE(Edit)

void TestOccurrenceIndex::keptIndexAnswersAsAFreshOne_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<bool>("keepsMonths"); // nothing the index reads changed
    QTest::newRow("series retitled") << Edit::Title << true;
    QTest::newRow("an all-day event added") << Edit::AddAllDay << true;
    QTest::newRow("one occurrence deleted") << Edit::ThisOne << false;
    QTest::newRow("an override cancelled") << Edit::CancelOverride << false;
    QTest::newRow("a start moved") << Edit::MoveStart << false;
    QTest::newRow("a timed event deleted") << Edit::DeleteTimed << false;
    QTest::newRow("the file defines its zone") << Edit::ZoneDefined << false;
}

// After each edit, an index that was in use answers as one made from the edited tables; one
// that could keep what it had expanded did.
void TestOccurrenceIndex::keptIndexAnswersAsAFreshOne()
{
    QFETCH(Edit, edit);
    QFETCH(bool, keepsMonths);
    CalendarTables tables;
    parseOneIcsFile(kCalendar, QStringLiteral("work.ics"), tables);
    const QDate first(2026, 1, 5);
    const QDate last(2026, 2, 15);
    OccurrenceIndex kept(tables);
    const QStringList before = perDay(kept, first, last);
    QCOMPARE(kept.cachedMonthCount(), size_t(2));
    kept.prepareNeighbours(first, last); // a month that no window asked for, too

    const auto recordNamed = [&](const char *uid, bool override) { return const_cast<EventData *>(recordOf(tables, uid, override)); };
    const auto dayOf = [](const EventData &record) { return Edate::from_datetime(*record.veventobj->property("DTSTART")->date()); };
    switch (edit) {
    case Edit::Title: {
        EventData *standup = recordNamed("standup", false);
        EventData changed = *standup;
        changed.summary = QStringLiteral("Daily");
        update_event_data(dayOf(*standup), *standup, changed, tables);
        break;
    }
    case Edit::AddAllDay:
        (void)add_event_data(Edate::from_datetime(QDate(2026, 1, 22)),
                             EventData{QStringLiteral("added"), QStringLiteral("work.ics"), QStringLiteral("Added"), {}, {}, {}, nullptr},
                             tables);
        break;
    case Edit::ThisOne:
        addExceptionDate(*recordNamed("standup", false)->veventobj,
                         WrittenTime{QDate(2026, 2, 3), QTime(9, 30), TimeForm::Zoned, "Europe/Berlin"});
        tables.noteEventsChanged();
        break;
    case Edit::CancelOverride:
        recordNamed("standup", true)->veventobj->replaceProperty("STATUS", QStringLiteral("CANCELLED"));
        tables.noteEventsChanged();
        break;
    case Edit::MoveStart:
        recordNamed("call", false)->veventobj->replaceProperty("DTSTART", QDateTime(QDate(2026, 1, 21), QTime(7, 0), Qt::UTC));
        tables.noteEventsChanged();
        break;
    case Edit::DeleteTimed: {
        EventData *breakfast = recordNamed("breakfast", false);
        delete_event_data(dayOf(*breakfast), *breakfast, tables);
        break;
    }
    case Edit::ZoneDefined: {
        // A zone of that name that the file defines itself, three hours ahead of UTC all year.
        auto zone = std::make_unique<ics::Component>("VTIMEZONE");
        zone->addContentLine("TZID:Europe/Berlin");
        auto standard = std::make_unique<ics::Component>("STANDARD");
        for (const char *line : {"DTSTART:19700101T000000", "TZOFFSETFROM:+0300", "TZOFFSETTO:+0300"})
            standard->addContentLine(line);
        zone->appendSubcomponent(std::move(standard));
        (*tables.calendars.find(QStringLiteral("work.ics")))->root().appendSubcomponent(std::move(zone));
        tables.noteEventsChanged();
        break;
    }
    }

    OccurrenceIndex fresh(tables);
    const QStringList expected = perDay(fresh, first, last);
    QCOMPARE(perDay(kept, first, last), expected);
    QCOMPARE(kept.cachedMonthCount(), keepsMonths ? size_t(4) : size_t(2));
    QCOMPARE(expected != before, edit != Edit::AddAllDay); // every other edit shows
}

// The rules SimpleRule reads give, through a Series, the very occurrences that libical's
// iterator gives: in every form of DTSTART (zones with daylight saving, UTC, floating, all-day),
// from the 29th to the 31st of a month and 29 February, with EXDATEs on instances that COUNT
// counts, and windows near the start and years later.
void TestOccurrenceIndex::arithmeticRulesMatchLibical()
{
    // A fixed seed by default, so that a run fails only on a change of the code; SIMPLERULE_SEED
    // explores others.
    const quint32 seed = qEnvironmentVariableIsSet("SIMPLERULE_SEED") ? quint32(qEnvironmentVariableIntValue("SIMPLERULE_SEED"))
                                                                        : 20260105u;
    const int rules = qEnvironmentVariableIsSet("SIMPLERULE_RULES") ? qEnvironmentVariableIntValue("SIMPLERULE_RULES") : 3000;
    qInfo("seed %u (SIMPLERULE_SEED repeats a run)", seed);
    QRandomGenerator random(seed);
    const auto cleanup = qScopeGuard([] { setSimpleRuleArithmetic(true); });
    static const char *const kZones[] = {"Europe/Berlin", "America/New_York"};
    int windows = 0;
    int arithmetic = 0;
    for (int n = 0; n < rules; ++n) {
        // DTSTART: often late in a month or on 29 February, sometimes in the hour that spring skips.
        QDate date(1995 + random.bounded(36), 1 + random.bounded(12), 1 + random.bounded(28));
        if (random.bounded(100) < 25)
            date = QDate(date.year(), date.month(), std::min(29 + random.bounded(3), date.daysInMonth()));
        if (random.bounded(100) < 5)
            date = QDate(2024 - 4 * random.bounded(7), 2, 29);
        const QTime time = random.bounded(100) < 10 ? QTime(2, 30) : QTime(random.bounded(24), 15 * random.bounded(4));
        const int form = random.bounded(5);
        QByteArray dtstart;
        if (form == 0)
            dtstart = ";VALUE=DATE:" + date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        else
            dtstart = (form >= 3 ? QByteArray(";TZID=") + kZones[form - 3] : QByteArray()) + ':'
                      + QDateTime(date, time).toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1() + (form == 2 ? "Z" : "");
        const QByteArray rule = randomSimpleRule(random, date);
        if (!SimpleRule::parse(rule, date))
            continue; // one of the few left to libical, such as every other Sunday
        ++arithmetic;
        QByteArray event = "BEGIN:VEVENT\nUID:r\nDTSTART" + dtstart + "\n" + (form == 0 ? "" : "DURATION:PT1H30M\n")
                           + "RRULE:" + rule + "\n";

        // EXDATEs on instances the rule has, taken from libical's walk.
        const auto prepare = [&](bool arithmetic, const QByteArray &text) {
            setSimpleRuleArithmetic(arithmetic);
            auto document = ics::Document::read(crlf("BEGIN:VCALENDAR\n" + text + "END:VEVENT\nEND:VCALENDAR\n"));
            return document;
        };
        {
            const auto document = prepare(false, event);
            TimeZoneCatalog zones(document->root());
            const Series plain(document->root().subcomponent(0), {}, zones);
            const auto some = plain.occurrencesIn(date, date.addYears(2));
            for (int e = some.empty() ? 0 : random.bounded(3); e > 0; --e)
                event += some[size_t(random.bounded(int(some.size())))].recurrenceId.contentLine("EXDATE") + "\n";
        }
        const auto viaLibical = prepare(false, event);
        TimeZoneCatalog libicalZones(viaLibical->root());
        const Series walked(viaLibical->root().subcomponent(0), {}, libicalZones);
        const auto viaArithmetic = prepare(true, event);
        TimeZoneCatalog arithmeticZones(viaArithmetic->root());
        const Series computed(viaArithmetic->root().subcomponent(0), {}, arithmeticZones);

        for (int w = 0; w < 3; ++w) {
            const QDate first = date.addDays(w == 0 ? random.bounded(60) - 20 : random.bounded(w == 1 ? 1500 : 6000));
            const QDate last = first.addDays(random.bounded(w == 2 ? 3 : 45));
            const QStringList expected = described(walked, first, last);
            const QStringList found = described(computed, first, last);
            if (found != expected)
                qWarning() << "DTSTART" << dtstart << "RRULE" << rule << "window" << first << last << event;
            QCOMPARE(found, expected);
            ++windows;
        }
    }
    qInfo("compared %d windows of %d generated rules", windows, arithmetic);
    QVERIFY(arithmetic > rules * 9 / 10);
}

QTEST_GUILESS_MAIN(TestOccurrenceIndex)
#include "tst_occurrenceindex.moc"
