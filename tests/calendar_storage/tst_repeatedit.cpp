// What the Edit Event dialog says about a repeating event, and the edit that deletes one
// occurrence: the saved file differs from the loaded one by the added EXDATE line and the
// DTSTAMP that every edit stamps, nothing else.
#include "coretestutil.h"
#include "calendar_storage/ics/tree.h"
#include "calendar_storage/occurrences.h"
#include "calendar_storage/repeatedit.h"
#include "common/clock.h"

#include <QLocale>
#include <QTest>

using namespace velmora;
using velmora::test::crlf;

namespace {

// The fixed time that init gives the local clock for each test. An edit made under it stamps
// 20260105T093012, the value that the deletion test expects in DTSTAMP, so the two must be changed
// together.
const QDateTime kNow(QDate(2026, 1, 5), QTime(9, 30, 12));

// Splits at the LF alone, so a line that ended in CRLF keeps its '\r'; the lines looked up and
// inserted in the deletion test carry that '\r' too. The text "a\r\nb\r\n" splits into "a\r",
// "b\r" and an empty piece, which is dropped.
QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// Qt Test calls init before and cleanup after each data row, so every row runs under the same
// fixed clock. A slot ending in _data fills the table for the slot of the same name without that
// ending, and QFETCH reads the current row by column name.
class TestRepeatEdit : public QObject
{
    Q_OBJECT

private slots:
    void init() { setLocalClock([] { return kNow; }); }
    void cleanup() { setLocalClock({}); }

    void describesRules_data();
    void describesRules();
    void describesUntilInUtcAsTheDevicesDate();
    void describesTheEvent();
    void deletingOneOccurrenceAddsOnlyItsExdate_data();
    void deletingOneOccurrenceAddsOnlyItsExdate();
};

void TestRepeatEdit::describesRules_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<QString>("described");

    // The rule doubles as the row's name, so a failure report shows which rule was described
    // wrongly.
    const auto row = [](const char *rule, const char *described) {
        QTest::newRow(rule) << QByteArray(rule) << QString::fromUtf8(described);
    };
    row("FREQ=WEEKLY;BYDAY=TU;COUNT=10", "Repeats every week on Tuesday, 10 times");
    // The prefix 1 in 1MO picks the first Monday of the month, and an UNTIL holding only a date is
    // printed as that date, with no time zone conversion.
    row("FREQ=MONTHLY;INTERVAL=2;BYDAY=1MO;UNTIL=20270331", "Repeats every 2 months on the first Monday, until 31 March 2027");
    row("FREQ=YEARLY", "Repeats every year");
    row("FREQ=DAILY", "Repeats every day");
    row("FREQ=DAILY;INTERVAL=3", "Repeats every 3 days");
    row("FREQ=HOURLY;INTERVAL=3", "Repeats every 3 hours");
    row("FREQ=WEEKLY;BYDAY=MO,WE,FR", "Repeats every week on Monday, Wednesday and Friday");
    // WKST has no wording of its own and, unlike the parts listed further down, does not turn the
    // text into a custom rule.
    row("FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH;WKST=SU", "Repeats every 2 weeks on Tuesday and Thursday");
    // A count of one reads "once", not "1 times".
    row("FREQ=WEEKLY;COUNT=1", "Repeats every week, once");
    row("FREQ=MONTHLY;BYDAY=-1FR", "Repeats every month on the last Friday");
    row("FREQ=MONTHLY;BYDAY=-2MO", "Repeats every month on the second to last Monday");
    // The sentence has its own order, whatever the order of the parts in the rule: COUNT stands
    // before BYDAY here, yet "10 times" comes last.
    row("FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU",
        "Repeats every 2 months on the first Sunday and the last Sunday, 10 times");
    row("FREQ=MONTHLY;BYMONTHDAY=15", "Repeats every month on day 15");
    row("FREQ=MONTHLY;BYMONTHDAY=2,15;COUNT=10", "Repeats every month on days 2 and 15, 10 times");
    row("FREQ=MONTHLY;BYMONTHDAY=-1", "Repeats every month on the last day");
    row("FREQ=MONTHLY;BYMONTHDAY=1,-1", "Repeats every month on day 1 and the last day");
    // One month together with one day of the month is read as a date, "on 31 March", instead of
    // "on day 31 in March".
    row("FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=31", "Repeats every year on 31 March");
    row("FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "Repeats every year on the last Sunday in March");
    row("FREQ=YEARLY;BYMONTH=6,7;COUNT=10", "Repeats every year in June and July, 10 times");
    row("FREQ=YEARLY;BYDAY=TH;BYMONTH=6,7,8", "Repeats every year on Thursday in June, July and August");
    // Part names and values are matched without regard to case.
    row("freq=weekly;byday=sa", "Repeats every week on Saturday");
    // Rarer parts name only the frequency.
    row("FREQ=MONTHLY;BYDAY=TU,WE,TH;BYSETPOS=3", "Repeats every month (custom rule)");
    row("FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO", "Repeats every year (custom rule)");
    // Even a custom rule keeps its interval: INTERVAL=3 still gives "every 3 years".
    row("FREQ=YEARLY;INTERVAL=3;BYYEARDAY=1,100,200", "Repeats every 3 years (custom rule)");
    row("FREQ=YEARLY;BYDAY=20MO", "Repeats every year (custom rule)");
    row("FREQ=DAILY;BYHOUR=9,10;BYMINUTE=0,30", "Repeats every day (custom rule)");
    row("FREQ=MINUTELY;INTERVAL=20;BYHOUR=9", "Repeats every 20 minutes (custom rule)");
    // A numbered weekday next to a plain one has no wording here, though each of the two has one
    // when it stands alone.
    row("FREQ=MONTHLY;BYDAY=1MO,FR", "Repeats every month (custom rule)");
    // With an unknown frequency, as with an empty rule, there is no period to name, so "every ..."
    // is left out altogether.
    row("FREQ=SOMETIMES", "Repeats (custom rule)");
    row("", "Repeats (custom rule)");
}

void TestRepeatEdit::describesRules()
{
    QFETCH(QByteArray, rule);
    QFETCH(QString, described);
    QCOMPARE(describeRule(rule), described);
}

void TestRepeatEdit::describesUntilInUtcAsTheDevicesDate()
{
    // 23:00 UTC on 31 December is New Year's Day in Berlin and Kiritimati, still 31 December in Adak.
    const QDate local = QDateTime(QDate(2026, 12, 31), QTime(23, 0), Qt::UTC).toLocalTime().date();
    // The expected date is worked out in the machine's own time zone, so the test holds wherever
    // it runs. The English locale keeps the month name independent of the machine's language: in
    // Berlin the text ends in "1 January 2027".
    QCOMPARE(describeRule("FREQ=DAILY;UNTIL=20261231T230000Z"),
             QStringLiteral("Repeats every day, until ") + QLocale(QLocale::English).toString(local, QStringLiteral("d MMMM yyyy")));
}

void TestRepeatEdit::describesTheEvent()
{
    // Four events, read back by their position in the file: no repetition, a single RRULE, an
    // RDATE without a rule, and two RRULEs. An event that does not repeat gives an empty text; the
    // last two do repeat, but one rule's sentence cannot describe them, so they get the custom
    // wording.
    const auto document = ics::Document::read(crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//EN\n"
                                                   "BEGIN:VEVENT\nUID:a\nDTSTART:20260105T090000\nEND:VEVENT\n"
                                                   "BEGIN:VEVENT\nUID:b\nDTSTART:20260105T090000\n"
                                                   "RRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=10\nEND:VEVENT\n"
                                                   "BEGIN:VEVENT\nUID:c\nDTSTART:20260105T090000\n"
                                                   "RDATE:20260110T090000\nEND:VEVENT\n"
                                                   "BEGIN:VEVENT\nUID:d\nDTSTART:20260105T090000\n"
                                                   "RRULE:FREQ=WEEKLY\nRRULE:FREQ=MONTHLY\nEND:VEVENT\n"
                                                   "END:VCALENDAR\n"));
    const ics::Component &root = document->root();
    QCOMPARE(describeRepeats(root.subcomponent(0)), QString());
    QCOMPARE(describeRepeats(root.subcomponent(1)), QStringLiteral("Repeats every week on Tuesday, 10 times"));
    QCOMPARE(describeRepeats(root.subcomponent(2)), QStringLiteral("Repeats (custom rule)"));
    QCOMPARE(describeRepeats(root.subcomponent(3)), QStringLiteral("Repeats (custom rule)"));
}

void TestRepeatEdit::deletingOneOccurrenceAddsOnlyItsExdate_data()
{
    QTest::addColumn<QByteArray>("start"); // the DTSTART line
    QTest::addColumn<QByteArray>("exdate"); // the line deleting the second occurrence

    // The series is weekly from Wednesday 7 January 2026, so its second occurrence is 14 January.
    // In each row the EXDATE must take the form of the DTSTART: same parameters, same value type,
    // same time of day.
    QTest::newRow("zoned") << QByteArray("DTSTART;TZID=Europe/Berlin:20260107T190000")
                           << QByteArray("EXDATE;TZID=Europe/Berlin:20260114T190000");
    QTest::newRow("all-day") << QByteArray("DTSTART;VALUE=DATE:20260107") << QByteArray("EXDATE;VALUE=DATE:20260114");
    QTest::newRow("UTC") << QByteArray("DTSTART:20260107T180000Z") << QByteArray("EXDATE:20260114T180000Z");
    QTest::newRow("floating") << QByteArray("DTSTART:20260107T190000") << QByteArray("EXDATE:20260114T190000");
    QTest::newRow("Windows zone name") << QByteArray("DTSTART;TZID=W. Europe Standard Time:20260107T190000")
                                       << QByteArray("EXDATE;TZID=W. Europe Standard Time:20260114T190000");
    // The colon inside this TZID would end the parameters if it stood bare, so the quotes have to
    // be written back around it.
    QTest::newRow("a TZID that needs quotes") << QByteArray("DTSTART;TZID=\"Zones:Home\":20260107T190000")
                                              << QByteArray("EXDATE;TZID=\"Zones:Home\":20260114T190000");
}

void TestRepeatEdit::deletingOneOccurrenceAddsOnlyItsExdate()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, exdate);

    // Another app's file: LF line breaks, a folded note, an EXDATE already there, an alarm.
    const QByteArray loaded = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Other//EN\n"
                              "BEGIN:VEVENT\nUID:choir@example.com\nDTSTAMP:20250101T080000Z\n" + start + "\n"
                              "DURATION:PT2H\nRRULE:FREQ=WEEKLY;COUNT=5\nSUMMARY:Choir\n"
                              "DESCRIPTION:Bring the scores for the spring concert and the folder with the\n"
                              "  old parts.\n"
                              "EXDATE;VALUE=DATE:19990101\nX-OTHER;PARAM=1:kept\n"
                              "BEGIN:VALARM\nACTION:DISPLAY\nTRIGGER:-PT30M\nEND:VALARM\n"
                              "END:VEVENT\n"
                              "BEGIN:VEVENT\nUID:other@example.com\nDTSTAMP:20250101T080000Z\n"
                              "DTSTART;VALUE=DATE:20260114\nSUMMARY:Bins\nEND:VEVENT\n"
                              "END:VCALENDAR\n";
    const auto document = ics::Document::read(loaded);
    // A reference into the document, not a copy: the exception date added through it has to show
    // up when the document is serialized below.
    ics::Component &master = document->root().subcomponent(0);
    TimeZoneCatalog zones(document->root());

    // The range holds the whole series of COUNT=5: 7, 14, 21 and 28 January and 4 February. The
    // EXDATE of 1999 already in the file matches none of them.
    const QDate first(2026, 1, 1);
    const QDate last(2026, 2, 28);
    std::vector<Occurrence> before = Series(master, {}, zones).occurrencesIn(first, last);
    QCOMPARE(before.size(), size_t(5));
    addExceptionDate(master, before[1].recurrenceId);

    // Line by line: the DTSTAMP stamped in place, the EXDATE after the last property.
    QList<QByteArray> expected = linesOf(crlf(loaded));
    // indexOf finds the first match, which is the choir event's stamp. The second event has the
    // very same DTSTAMP line, and that one must stay as it was loaded.
    const qsizetype stamp = expected.indexOf("DTSTAMP:20250101T080000Z\r");
    expected[stamp] = "DTSTAMP:20260105T093012\r";
    // Inserting before BEGIN:VALARM puts the new line right after X-OTHER, the event's last
    // property and ahead of its alarm.
    expected.insert(expected.indexOf("BEGIN:VALARM\r"), exdate + '\r');
    const QList<QByteArray> saved = linesOf(document->serialize());
    // The loop runs to the longer of the two lists, and value() gives an empty line past the end,
    // so a missing or surplus line shows up as a mismatch instead of an index out of range.
    for (qsizetype i = 0; i < std::max(saved.size(), expected.size()); ++i)
        QCOMPARE(saved.value(i), expected.value(i));

    // That occurrence is gone; the others stay as they were.
    const std::vector<Occurrence> after = Series(master, {}, zones).occurrencesIn(first, last);
    // The size is checked first because the loop below indexes both lists with the same i: five
    // occurrences less the erased one leave four on each side.
    QCOMPARE(after.size(), size_t(4));
    before.erase(before.begin() + 1);
    for (size_t i = 0; i < after.size(); ++i)
        QCOMPARE(after[i].recurrenceId, before[i].recurrenceId);
}

QTEST_GUILESS_MAIN(TestRepeatEdit)
#include "tst_repeatedit.moc"
