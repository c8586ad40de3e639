// The occurrences of repeating events on a calendar of 100,000 events of which 10,000 are
// series with assorted rules (weekly, monthly by weekday, yearly, daily; started from 1990 on;
// zoned, UTC, floating and all-day; with EXDATEs and overrides), against reading the calendar
// into its tree:
//
//   group   = one pass over the VEVENTs that groups them into events by UID;
//   prepare = a Series for each of the 10,000 series;
//   month   = the occurrences of all 10,000 in the six weeks a month screen shows, first
//             (cold) and again (warm);
// and for a daily and a weekly rule started in 1990, a window of 2026 expanded from the moved
// start against the same rule walked from DTSTART (made to by a COUNT it never reaches).
//
// Then the same calendar in the tables, as the month screen reads it through OccurrenceIndex:
//   index build = the one pass that finds the events needing more than their date;
//   window cold = the six weeks of March 2026 from an index just built (every month expanded);
//   move        = from that window to April's (one month comes into view);
//   window warm = March's six weeks again;
//   move prepared = the move to April after prepareNeighbours ran for March's window (the
//               screen's idle work, printed too);
//   arithmetic_vs_libical = the cold window over the same with every rule walked by libical;
//   edit        = a series' title changed in the tables (which makes the index anew), then
//               March's six weeks again, as the screen shows them after an edit;
// each with the day lists a screen shows made too (the table's plain events of each day that
// the index does not own, then the index's occurrences). Against a budget of 3 ms for what
// repeats add to a month move.
//
// Each figure is the median of five repetitions from this one run; the ratios are what runs
// are compared by. --index-only runs the index part alone.

#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/ics/tree.h"
#include "calendar_storage/occurrenceindex.h"
#include "calendar_storage/simplerule.h"
#include "calendar_storage/occurrences.h"
#include "calendar_storage/timezones.h"
#include "bench_calendar.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace velmora;

namespace {

QByteArray generateRepeatingCalendar()
{
    bench::Random random(19900101);
    static const char *const kDays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmora//bench_repeats//EN\r\n";
    char buffer[256];
    const auto line = [&](const QByteArray &text) {
        out.append(text);
        out.append("\r\n");
    };
    for (int i = 0; i < 100000; ++i) {
        const bool series = i % 10 == 0;
        const int year = series ? 1990 + random.below(36) : 2016 + random.below(20);
        const int month = 1 + random.below(12);
        const int day = 1 + random.below(28);
        const int hour = 7 + random.below(12);
        line("BEGIN:VEVENT");
        std::snprintf(buffer, sizeof buffer, "UID:event-%d@bench.velmora.example", i);
        line(buffer);
        line("DTSTAMP:20250101T080000Z");
        const int form = random.below(4);
        // The value with its parameters, from the property name on: ";TZID=...:2026...".
        const auto value = [&](int y, int m, int d) {
            char text[64];
            if (form == 0)
                std::snprintf(text, sizeof text, ";TZID=Europe/Berlin:%04d%02d%02dT%02d0000", y, m, d, hour);
            else if (form == 1)
                std::snprintf(text, sizeof text, ":%04d%02d%02dT%02d0000Z", y, m, d, hour);
            else if (form == 2)
                std::snprintf(text, sizeof text, ":%04d%02d%02dT%02d3000", y, m, d, hour);
            else
                std::snprintf(text, sizeof text, ";VALUE=DATE:%04d%02d%02d", y, m, d);
            return QByteArray(text);
        };
        const QByteArray start = value(year, month, day);
        line("DTSTART" + start);
        line(form == 3 ? "DURATION:P1D" : "DURATION:PT1H");
        std::snprintf(buffer, sizeof buffer, "SUMMARY:Event %d", i);
        line(buffer);
        if (series) {
            const int kind = random.below(10);
            if (kind < 4)
                std::snprintf(buffer, sizeof buffer, "RRULE:FREQ=WEEKLY;BYDAY=%s,%s", kDays[random.below(7)],
                              kDays[random.below(7)]);
            else if (kind < 6)
                std::snprintf(buffer, sizeof buffer, "RRULE:FREQ=MONTHLY;BYDAY=%d%s", 1 + random.below(4),
                              kDays[random.below(7)]);
            else if (kind < 8)
                std::snprintf(buffer, sizeof buffer, "RRULE:FREQ=YEARLY");
            else if (kind < 9)
                std::snprintf(buffer, sizeof buffer, "RRULE:FREQ=DAILY;INTERVAL=%d", 1 + random.below(3));
            else
                std::snprintf(buffer, sizeof buffer, "RRULE:FREQ=WEEKLY;COUNT=%d", 5 + random.below(50));
            line(buffer);
            // A few EXDATEs: most are no instance, but parsed and looked up all the same.
            for (int e = random.below(4); e > 0; --e)
                line("EXDATE" + value(year + random.below(30), month, day));
        }
        line("END:VEVENT");
        if (series && random.below(3) == 0) {
            // An override that moves the instance at DTSTART by a day.
            line("BEGIN:VEVENT");
            std::snprintf(buffer, sizeof buffer, "UID:event-%d@bench.velmora.example", i);
            line(buffer);
            line("DTSTAMP:20250101T080000Z");
            line("RECURRENCE-ID" + start);
            line("DTSTART" + value(year, month, day < 28 ? day + 1 : day - 1)); // a day every month has
            line("SUMMARY:Moved");
            line("END:VEVENT");
        }
    }
    line("END:VCALENDAR");
    return out;
}

double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

volatile size_t occurrencesSeen = 0; // keeps the expansions from being left out

// One window of 2026 for a rule started in 1990, expanded many times.
double oldSeriesMs(const QByteArray &rule)
{
    const QByteArray text = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:old\r\nDTSTART:19900102T090000\r\nRRULE:" + rule
                            + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const auto document = ics::Document::read(text);
    TimeZoneCatalog zones(document->root());
    const Series series(document->root().subcomponent(0), {}, zones);
    return medianMs(5, [&] {
        for (int i = 0; i < 20; ++i)
            occurrencesSeen = occurrencesSeen + series.occurrencesIn(QDate(2026, 2, 23), QDate(2026, 4, 5)).size();
    }) / 20;
}

// The day lists a screen shows for first..last: each day's plain events from the table, then
// the index's occurrences (a null occurrence stands for a plain event).
size_t dayLists(OccurrenceIndex &index, const CalendarTables &tables, QDate first, QDate last)
{
    const auto occurrences = index.occurrencesIn(first, last);
    std::vector<std::vector<DayOccurrence>> days(occurrences.size());
    size_t shown = 0;
    for (size_t i = 0; i < days.size(); ++i) {
        if (const DayEvents *plain = tables.events.find(Edate::from_datetime(first.addDays(qint64(i)))))
            for (const auto &record : *plain)
                if (!index.owns(*record))
                    days[i].push_back(DayOccurrence{record.get(), nullptr});
        days[i].insert(days[i].end(), occurrences[i].begin(), occurrences[i].end());
        shown += days[i].size();
    }
    return shown;
}

void benchIndex(const QByteArray &calendar)
{
    CalendarTables tables;
    parseOneIcsFile(calendar, QStringLiteral("bench.ics"), tables);
    const QDate marchFirst(2026, 2, 23), marchLast(2026, 4, 5);
    const QDate aprilFirst(2026, 3, 30), aprilLast(2026, 5, 10);

    std::unique_ptr<OccurrenceIndex> index;
    const double buildMs = medianMs(5, [&] {
        index = std::make_unique<OccurrenceIndex>(tables);
        index->refresh();
    });
    size_t shown = 0;
    std::vector<double> cold, move, warm, prepare, movePrepared;
    for (int run = 0; run < 3; ++run) {
        index = std::make_unique<OccurrenceIndex>(tables);
        index->refresh();
        cold.push_back(medianMs(1, [&] { shown = dayLists(*index, tables, marchFirst, marchLast); }));
        move.push_back(medianMs(1, [&] { occurrencesSeen = dayLists(*index, tables, aprilFirst, aprilLast); }));
        dayLists(*index, tables, marchFirst, marchLast);
        warm.push_back(medianMs(5, [&] { occurrencesSeen = dayLists(*index, tables, marchFirst, marchLast); }));
        // The same move with the neighbours prepared while the screen was idle.
        index = std::make_unique<OccurrenceIndex>(tables);
        dayLists(*index, tables, marchFirst, marchLast);
        prepare.push_back(medianMs(1, [&] { index->prepareNeighbours(marchFirst, marchLast); }));
        movePrepared.push_back(medianMs(1, [&] { occurrencesSeen = dayLists(*index, tables, aprilFirst, aprilLast); }));
    }
    // An edit of a series' title, then the window in view again.
    std::vector<double> edit;
    {
        index = std::make_unique<OccurrenceIndex>(tables);
        dayLists(*index, tables, marchFirst, marchLast);
        EventData *series = nullptr;
        for (const auto &[date, events] : tables.events) {
            for (const auto &record : events)
                if (record->veventobj->hasProperty("RRULE") && !record->veventobj->hasProperty("RECURRENCE-ID"))
                    series = record.get();
            if (series) {
                for (int run = 0; run < 3; ++run) {
                    EventData changed = *series;
                    changed.summary = QStringLiteral("Renamed %1").arg(run);
                    edit.push_back(medianMs(1, [&] {
                        update_event_data(date, *series, changed, tables);
                        occurrencesSeen = dayLists(*index, tables, marchFirst, marchLast);
                    }));
                }
                break;
            }
        }
    }
    std::sort(edit.begin(), edit.end());
    std::sort(prepare.begin(), prepare.end());
    std::sort(movePrepared.begin(), movePrepared.end());
    std::sort(cold.begin(), cold.end());
    std::sort(move.begin(), move.end());
    std::sort(warm.begin(), warm.end());
    // The same cold window with every rule walked by libical.
    setSimpleRuleArithmetic(false);
    index = std::make_unique<OccurrenceIndex>(tables);
    index->refresh();
    const double coldLibicalMs = medianMs(1, [&] { occurrencesSeen = dayLists(*index, tables, marchFirst, marchLast); });
    setSimpleRuleArithmetic(true);
    constexpr double kBudgetMs = 3.0;
    std::printf("index: %zu events owned, %zu shown in six weeks; build %.1f ms, window cold %.1f ms, "
                "move %.1f ms, window warm %.3f ms; neighbours prepared %.1f ms, then the move %.3f ms; window cold "
                "with libical for every rule %.1f ms; an edit and the window again %.1f ms\n",
                index->ownedEventCount(), shown, buildMs, cold[1], move[1], warm[1], prepare[1], movePrepared[1],
                coldLibicalMs, edit[1]);
    std::printf("index_build_vs_budget=%.2f window_cold_vs_budget=%.2f move_vs_budget=%.2f "
                "window_warm_vs_budget=%.3f move_prepared_vs_budget=%.3f arithmetic_vs_libical=%.3f edit_vs_budget=%.2f\n",
                buildMs / kBudgetMs, cold[1] / kBudgetMs, move[1] / kBudgetMs, warm[1] / kBudgetMs,
                movePrepared[1] / kBudgetMs, cold[1] / coldLibicalMs, edit[1] / kBudgetMs);
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray calendar = generateRepeatingCalendar();
    if (argc > 1 && QByteArrayView(argv[1]) == "--index-only") {
        benchIndex(calendar);
        return 0;
    }
    std::unique_ptr<ics::Document> document;
    const double loadMs = medianMs(5, [&] { document = ics::Document::read(calendar); });

    std::vector<SeriesParts> events;
    const double groupMs = medianMs(5, [&] { events = seriesOfCalendar(document->root()); });
    std::vector<SeriesParts> repeating;
    for (const SeriesParts &parts : events)
        if (parts.master->hasProperty("RRULE"))
            repeating.push_back(parts);

    TimeZoneCatalog zones(document->root());
    std::vector<Series> prepared;
    const double prepareMs = medianMs(5, [&] {
        prepared.clear();
        prepared.reserve(repeating.size());
        for (const SeriesParts &parts : repeating)
            prepared.emplace_back(parts, zones);
    });

    size_t occurrences = 0;
    const auto month = [&] {
        occurrences = 0;
        for (const Series &series : prepared)
            occurrences += series.occurrencesIn(QDate(2026, 2, 23), QDate(2026, 4, 5)).size();
    };
    // Fresh series for the cold pass: nothing remembered from an earlier window.
    const double coldMs = medianMs(1, month);
    const double warmMs = medianMs(5, month);

    const double dailyMoved = oldSeriesMs("FREQ=DAILY");
    const double dailyWalked = oldSeriesMs("FREQ=DAILY;COUNT=1000000");
    const double weeklyMoved = oldSeriesMs("FREQ=WEEKLY;BYDAY=TU,TH");
    const double weeklyWalked = oldSeriesMs("FREQ=WEEKLY;BYDAY=TU,TH;COUNT=1000000");
    const double monthlyMoved = oldSeriesMs("FREQ=MONTHLY;BYDAY=1TU");
    const double monthlyWalked = oldSeriesMs("FREQ=MONTHLY;BYDAY=1TU;COUNT=1000000");
    const double countEnded = oldSeriesMs("FREQ=DAILY;COUNT=5000"); // ended in 2003

    std::printf("calendar: %.1f MB, %zu events, %zu series, %zu occurrences in six weeks of 2026\n",
                double(calendar.size()) / 1e6, events.size(), repeating.size(), occurrences);
    std::printf("info: load %.1f ms, group %.1f ms, prepare %.1f ms (%.2f us a series), six weeks %.1f ms cold, "
                "%.1f ms warm (%.2f us a series)\n",
                loadMs, groupMs, prepareMs, prepareMs * 1000 / double(repeating.size()), coldMs, warmMs,
                warmMs * 1000 / double(repeating.size()));
    std::printf("info: since 1990, one window: daily %.3f ms moved, %.3f ms walked; weekly %.3f ms moved, %.3f ms "
                "walked; monthly %.3f ms moved, %.3f ms walked; daily with COUNT, ended: %.3f ms\n",
                dailyMoved, dailyWalked, weeklyMoved, weeklyWalked, monthlyMoved, monthlyWalked, countEnded);
    std::printf("group_vs_load=%.3f prepare_vs_load=%.3f month_cold_vs_load=%.3f month_warm_vs_load=%.3f "
                "daily1990_walked_vs_moved=%.1f weekly1990_walked_vs_moved=%.1f monthly1990_walked_vs_moved=%.1f "
                "count_ended_vs_moved=%.2f\n",
                groupMs / loadMs, prepareMs / loadMs, coldMs / loadMs, warmMs / loadMs, dailyWalked / dailyMoved,
                weeklyWalked / weeklyMoved, monthlyWalked / monthlyMoved, countEnded / dailyMoved);
    benchIndex(calendar);
    return 0;
}
