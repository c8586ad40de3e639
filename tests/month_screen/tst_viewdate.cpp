// The view date: month layouts, month and year moves with clamping, and typed dates.
#include "month_screen/viewdatemanager.h"
#include "common/clock.h"

#include <QScopeGuard>

#include <QTest>

using namespace velmora;

namespace {

// Checks a month view that holds a date and the grid layout of its month, where each position
// carries a day number or 0. Tests build a view with viewAt, apply moves, typed text or the clock,
// then compare both date and layout, since the two must change together. A refused change has to
// leave both as they were. The expected values are literal dates in data tables, with the static
// layoutOf as the reference for the grid after a move or a typed date.
ViewDateManager viewAt(int year, int month, int day)
{
    ViewDateManager view;
    // Today's date is only a start value; setDate replaces it, so the results do not depend on the
    // day the tests run.
    view.settoday();
    // QVERIFY returns from a void function and cannot be used in this one, so a bad date ends the
    // whole process.
    if (!view.setDate(QDate(year, month, day)))
        qFatal("bad fixture date");
    return view;
}

} // namespace

class TestViewDate : public QObject
{
    Q_OBJECT

private slots:
    void layoutOfMonths_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("lead");       // blank positions before the 1st
        QTest::addColumn<int>("daysInMonth");
        // With no blank positions the 28 days fill 0 to 27, exactly four rows of seven.
        QTest::newRow("February 2026 starts on Sunday, four rows") << 2026 << 2 << 0 << 28;
        QTest::newRow("January 2026 starts on Thursday") << 2026 << 1 << 4 << 31;
        // The 1st is a Saturday: 6 blanks + 31 days = 37 positions, two more than five rows hold.
        QTest::newRow("August 2026 fills six rows") << 2026 << 8 << 6 << 31;
        QTest::newRow("February 2024 leap year") << 2024 << 2 << 4 << 29;
        // A century year is a leap year only when it divides by 400, so 1900 has 28 days and 2000,
        // in the next row, has 29.
        QTest::newRow("February 1900 is no leap year") << 1900 << 2 << 4 << 28;
        QTest::newRow("February 2000 is a leap year") << 2000 << 2 << 2 << 29;
        QTest::newRow("January of year 1") << 1 << 1 << 1 << 31;
        QTest::newRow("December 9999") << 9999 << 12 << 3 << 31;
    }
    void layoutOfMonths()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, lead);
        QFETCH(int, daysInMonth);
        const ViewDateManager view = viewAt(year, month, 1);
        const auto &days = view.layout();
        // Walks the whole grid, not just the month, so that blanks before the 1st and after the
        // last day are both checked to hold 0. With lead 4 and 31 days, position 4 gives 1,
        // position 34 gives 31 and position 35 gives 0 again.
        for (int pos = 0; pos < NUM_GUI_CELLS; ++pos) {
            const bool inMonth = pos >= lead && pos < lead + daysInMonth;
            QCOMPARE(days[size_t(pos)], inMonth ? pos - lead + 1 : 0);
            QCOMPARE(view.relday_is_in_month(pos), inMonth);
            QCOMPARE(view.index_to_day(pos), days[size_t(pos)]);
        }
        // Every day is found once, at the place that gives it back.
        for (int d = 1; d <= daysInMonth; ++d) {
            const int at = view.day_to_index(d);
            QCOMPARE(at, lead + d - 1);
            QCOMPARE(view.index_to_day(at), d);
        }
        // Both neighbours of the valid range give -1. Day 0 matters most, because 0 is also what
        // blank positions hold, and a plain search of the layout would find one of those.
        QCOMPARE(view.day_to_index(0), -1);
        QCOMPARE(view.day_to_index(daysInMonth + 1), -1);
    }

    // The same mapping with positions written out, so a mistake in the formula of layoutOfMonths
    // cannot hide one in the view. The date is the 10th here, which shows that the layout depends
    // on the month and not on the selected day.
    void namedPositions()
    {
        const ViewDateManager jan = viewAt(2026, 1, 10);
        QCOMPARE(jan.index_to_day(3), 0);
        QCOMPARE(jan.index_to_day(4), 1);
        QCOMPARE(jan.index_to_day(34), 31);
        QCOMPARE(jan.index_to_day(35), 0);
        const ViewDateManager aug = viewAt(2026, 8, 10);
        QCOMPARE(aug.index_to_day(6), 1);
        QCOMPARE(aug.index_to_day(36), 31);
        // The last position of a six-row grid: 6 * 7 - 1 = 41.
        QCOMPARE(aug.index_to_day(41), 0);
        const ViewDateManager feb = viewAt(2026, 2, 10);
        QCOMPARE(feb.index_to_day(27), 28);
        QCOMPARE(feb.index_to_day(28), 0);
    }

    void moves_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QString>("moves");   // n: next month, p: prior month, N: next year, P: prior year
        QTest::addColumn<QDate>("expected");
        QTest::newRow("31 Jan 2025 next month clamps") << QDate(2025, 1, 31) << "n" << QDate(2025, 2, 28);
        QTest::newRow("31 Jan 2024 next month leap") << QDate(2024, 1, 31) << "n" << QDate(2024, 2, 29);
        QTest::newRow("31 Mar prior month") << QDate(2025, 3, 31) << "p" << QDate(2025, 2, 28);
        // The first move gives 28 February and the second starts from that 28, so the result is 28
        // March and not the 31st.
        QTest::newRow("clamped day is not remembered") << QDate(2025, 1, 31) << "nn" << QDate(2025, 3, 28);
        QTest::newRow("December to January") << QDate(2025, 12, 15) << "n" << QDate(2026, 1, 15);
        QTest::newRow("January to December") << QDate(2026, 1, 10) << "p" << QDate(2025, 12, 10);
        // A year move clamps as well: 2025 has no 29 February.
        QTest::newRow("29 Feb next year") << QDate(2024, 2, 29) << "N" << QDate(2025, 2, 28);
        QTest::newRow("29 Feb prior year") << QDate(2024, 2, 29) << "P" << QDate(2023, 2, 28);
        QTest::newRow("30th kept where it exists") << QDate(2026, 4, 30) << "n" << QDate(2026, 5, 30);
        QTest::newRow("prior then next returns") << QDate(2026, 6, 15) << "pn" << QDate(2026, 6, 15);
    }
    void moves()
    {
        QFETCH(QDate, from);
        QFETCH(QString, moves);
        QFETCH(QDate, expected);
        ViewDateManager view = viewAt(from.year(), from.month(), from.day());
        for (const QChar move : moves) {
            bool moved = false;
            // There is no default case: an unknown letter leaves moved false, and the check after
            // the switch fails instead of skipping the move.
            switch (move.toLatin1()) {
            case 'n': moved = view.setnextmonth(); break;
            case 'p': moved = view.setprevmonth(); break;
            case 'N': moved = view.setnextyear(); break;
            case 'P': moved = view.setprevyear(); break;
            }
            QVERIFY(moved);
        }
        QCOMPARE(view.date(), expected);
        // Compares with a layout computed afresh from the expected month, which catches a move
        // that changes the date but keeps the old grid.
        QCOMPARE(view.layout(), ViewDateManager::layoutOf(expected.year(), expected.month()));
        // The selected day must be found in the new grid; after clamping, a stale day 31 in
        // February would give -1 here.
        QCOMPARE(view.index_to_day(view.day_to_index(view.day())), view.day());
    }

    // The reachable years end at 1 and 9999: a move past them is refused and the view stays.
    void movesPastTheYearRangeAreRefused_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QString>("move");
        QTest::newRow("before January of year 1") << QDate(1, 1, 20) << "p";
        QTest::newRow("year before year 1") << QDate(1, 6, 20) << "P";
        QTest::newRow("after December 9999") << QDate(9999, 12, 31) << "n";
        QTest::newRow("year after 9999") << QDate(9999, 3, 31) << "N";
    }
    void movesPastTheYearRangeAreRefused()
    {
        QFETCH(QDate, from);
        QFETCH(QString, move);
        ViewDateManager view = viewAt(from.year(), from.month(), from.day());
        // auto drops the reference and makes a copy. A reference would follow the view, and the
        // comparison at the end would hold whatever the move did.
        const auto before = view.layout();
        // The last branch takes any other text, so "N" ends up at setnextyear.
        const bool moved = move == QLatin1String("p") ? view.setprevmonth()
            : move == QLatin1String("P")              ? view.setprevyear()
            : move == QLatin1String("n")              ? view.setnextmonth()
                                                      : view.setnextyear();
        QVERIFY(!moved);
        QCOMPARE(view.date(), from);
        QCOMPARE(view.layout(), before);
    }

    void edgeYearsStillMoveInward()
    {
        ViewDateManager view = viewAt(1, 1, 31);
        QVERIFY(view.setnextmonth());
        // Year 1 is no leap year, so the 31st clamps to the 28th at the lower edge too.
        QCOMPARE(view.date(), QDate(1, 2, 28));
        view = viewAt(9999, 12, 31);
        QVERIFY(view.setprevyear());
        QCOMPARE(view.date(), QDate(9998, 12, 31));
    }

    void setdateTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected");   // invalid: refused
        QTest::newRow("plain") << "12/5/2026" << QDate(2026, 12, 5);
        QTest::newRow("leading zeros") << "02/29/2024" << QDate(2024, 2, 29);
        QTest::newRow("no leading zeros") << "2/29/2024" << QDate(2024, 2, 29);
        // The year field is judged by its four characters, not by its value: 0005 is year 5, while
        // 26 and 20260 in later rows are refused.
        QTest::newRow("four-digit year below 1000") << "01/02/0005" << QDate(5, 1, 2);
        // All three fields are well formed; only the calendar refuses the date.
        QTest::newRow("no 29 Feb 2025") << "2/29/2025" << QDate();
        QTest::newRow("month 13") << "13/1/2026" << QDate();
        QTest::newRow("two-digit year") << "12/05/26" << QDate();
        QTest::newRow("four fields") << "1/2/2026/7" << QDate();
        QTest::newRow("two fields") << "1/2026" << QDate();
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("not a number") << "1/x/2026" << QDate();
        QTest::newRow("empty day") << "1//2026" << QDate();
        QTest::newRow("year 0") << "1/1/0000" << QDate();
        // Four characters long, so the length alone would let it through; the sign has to be
        // refused as well.
        QTest::newRow("negative year") << "1/1/-001" << QDate();
        QTest::newRow("day 0") << "1/0/2026" << QDate();
        QTest::newRow("blank inside") << "1/ 2/2026" << QDate();
        QTest::newRow("five-character year") << "1/2/20260" << QDate();
        QTest::newRow("dashes") << "2026-01-02" << QDate();
    }
    void setdateTexts()
    {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        ViewDateManager view = viewAt(2026, 3, 17);
        const bool accepted = view.setdate(text);
        QCOMPARE(accepted, expected.isValid());
        // Refused text must leave the starting date, 17 March 2026, and its layout in place.
        const QDate now = accepted ? expected : QDate(2026, 3, 17);
        QCOMPARE(view.date(), now);
        QCOMPARE(view.layout(), ViewDateManager::layoutOf(now.year(), now.month()));
    }

    void todayAndSetday_data()
    {
        QTest::addColumn<QDateTime>("now");
        // These moments sit at the edges of a day, month or year, where a shift by a time zone or
        // a rounding step would show up as another date.
        QTest::newRow("a month's last minute") << QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59));
        QTest::newRow("leap day, just after midnight") << QDateTime(QDate(2028, 2, 29), QTime(0, 0, 1));
        QTest::newRow("new year's eve") << QDateTime(QDate(2026, 12, 31), QTime(12, 0));
    }
    void todayAndSetday()
    {
        QFETCH(QDateTime, now);
        setLocalClock([now] { return now; });
        // The clock is shared by the whole process. The guard restores it even when a failing
        // check returns early, so later rows and tests do not run on this row's time.
        const auto systemClock = qScopeGuard([] { setLocalClock({}); });
        ViewDateManager view;
        // A new view has no date until settoday or a setter gives it one.
        QVERIFY(!view.hasDate());
        view.settoday();
        QCOMPARE(view.date(), now.date());
        QCOMPARE(view.index_to_day(view.day_to_index(view.day())), view.day());
        const auto layout = view.layout();
        view.setday(1);
        QCOMPARE(view.day(), 1);
        // Choosing another day in the same month must not touch the grid.
        QCOMPARE(view.layout(), layout);
    }

    // The date picker's month steps: across year ends, and refused past the year range.
    void steppedMonth_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("newYear");   // 0: refused
        QTest::addColumn<int>("newMonth");
        QTest::newRow("within a year") << 2026 << 5 << 1 << 2026 << 6;
        QTest::newRow("into the next year") << 2026 << 12 << 1 << 2027 << 1;
        QTest::newRow("into the prior year") << 2026 << 1 << -1 << 2025 << 12;
        // The zeros only mark a refusal: stepping back from January of year 1 has no result month.
        QTest::newRow("first month") << 1 << 1 << -1 << 0 << 0;
        QTest::newRow("last month") << 9999 << 12 << 1 << 0 << 0;
        QTest::newRow("onto the last month") << 9999 << 11 << 1 << 9999 << 12;
        QTest::newRow("onto the first month") << 1 << 2 << -1 << 1 << 1;
    }
    void steppedMonth()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, step);
        QFETCH(int, newYear);
        QFETCH(int, newMonth);
        const auto stepped = ViewDateManager::steppedMonth(year, month, step);
        if (newYear == 0) {
            // A refused step gives an empty result, which must not be dereferenced, so the test
            // returns before the comparisons below.
            QVERIFY(!stepped);
            return;
        }
        QVERIFY(stepped);
        QCOMPARE(stepped->first, newYear);
        QCOMPARE(stepped->second, newMonth);
    }
};

QTEST_GUILESS_MAIN(TestViewDate)
#include "tst_viewdate.moc"
