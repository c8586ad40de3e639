// A search of the 100,000-event benchmark calendar, field All, for a term found in about 1% of
// the events, against the load of the same calendar. The search answers from the folded index,
// which the screen makes in slices while the event loop is idle after a load: the cost of that
// preparation, its longest slice and the first search after it are printed beside, and so are
// a first search that has to make the index itself and the plain search that decodes and folds
// every event's texts. Medians of several repetitions from one run; the last line is the
// summary.
#include "bench_calendar.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/tables.h"
#include "dialogs/popupservice.h"
#include "search/casefold.h"
#include "search/searchgui.h"
#include "search/searchindex.h"
#include "support/privatehome.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace velmora;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

template <typename Work>
double medianSeconds(int repetitions, Work work)
{
    std::vector<double> seconds;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    return median(seconds);
}

} // namespace

int main(int argc, char **argv)
{
    const velmora::testing::PrivateHome privateHome;
    QCoreApplication qtApp(argc, argv);
    constexpr int kEvents = 100000;
    constexpr int kRepetitions = 7;
    const QByteArray calendar = bench::generateCalendar(kEvents);

    CalendarTables tables;
    bool first = true;
    const double load = medianSeconds(kRepetitions, [&] {
        CalendarTables fresh;
        QBuffer buffer;
        buffer.setData(calendar);
        buffer.open(QIODevice::ReadOnly);
        parseOneIcsFile(buffer, QStringLiteral("bench.ics"), fresh);
        if (std::exchange(first, false))
            tables = std::move(fresh);
    });

    SearchIndex index;
    const double build = medianSeconds(kRepetitions, [&] { index.build(tables.events); });

    // The phrase whose matches come nearest 1% of the events.
    QString term;
    qsizetype termMatches = -1;
    for (const char *candidate : {"garden party", "team sync", "budget review", "dentist gym", "trip café",
                                  "naïve 東京", " garden party ", " team sync ", " budget review "}) {
        const QString text = QString::fromUtf8(candidate);
        const qsizetype count = qsizetype(index.find(fullCaseFolded(text), SearchField::All).size());
        if (termMatches < 0 || std::abs(count - kEvents / 100) < std::abs(termMatches - kEvents / 100)) {
            term = text;
            termMatches = count;
        }
    }

    std::vector<MatchRecord> matches;
    const double search = medianSeconds(kRepetitions, [&] {
        matches = index.find(fullCaseFolded(term), SearchField::All);
    });
    std::vector<MatchRecord> plainMatches;
    const double plainSearch = medianSeconds(3, [&] {
        plainMatches = SearchGUI::find_matches(tables.events, fullCaseFolded(term), QStringLiteral("All"));
    });
    if (matches != plainMatches)
        qFatal("the index found %lld records, the plain search %lld", (long long)matches.size(),
               (long long)plainMatches.size());

    // The screen's own path: the index prepared by the event loop after a change of the events,
    // then the first search.
    PopupService popups;
    SearchGUI screen(popups, tables);
    std::vector<double> preparations;
    std::vector<double> preparedFirstSearches;
    std::vector<double> secondSearches;
    std::vector<double> sliceSeconds;    // wall time of each slice
    std::vector<double> sliceCpuSeconds; // the thread's own time: without the waits of a busy machine
    for (int i = 0; i < kRepetitions; ++i) {
        tables.noteEventsChanged();
        QElapsedTimer preparation;
        preparation.start();
        screen.prepare_index();
        while (!screen.index_current()) {
            QElapsedTimer slice;
            const double cpuBefore = threadCpuSeconds();
            slice.start();
            QCoreApplication::processEvents();
            sliceSeconds.push_back(double(slice.nsecsElapsed()) / 1e9);
            sliceCpuSeconds.push_back(threadCpuSeconds() - cpuBefore);
        }
        preparations.push_back(double(preparation.nsecsElapsed()) / 1e9);
        QElapsedTimer firstSearch;
        firstSearch.start();
        const std::vector<MatchRecord> found = screen.find_indexed_matches(term, QStringLiteral("All"));
        preparedFirstSearches.push_back(double(firstSearch.nsecsElapsed()) / 1e9);
        QElapsedTimer secondSearch;
        secondSearch.start();
        (void)screen.find_indexed_matches(term, QStringLiteral("All"));
        secondSearches.push_back(double(secondSearch.nsecsElapsed()) / 1e9);
        if (found != plainMatches)
            qFatal("the prepared index found %lld records", (long long)found.size());
    }
    const double preparedFirstSearch = median(preparedFirstSearches);
    const double unpreparedFirstSearch = medianSeconds(3, [&] {
        tables.noteEventsChanged();
        (void)screen.find_indexed_matches(term, QStringLiteral("All"));
    });

    std::printf("calendar: %d events, %.1f MB, %d repetitions\n", kEvents, double(calendar.size()) / 1e6, kRepetitions);
    std::printf("load (parse from memory): %.1f ms\n", load * 1e3);
    std::printf("index of folded texts, made at once: %.1f ms, %.1f MB; "
                "index_vs_load=%.2f\n",
                build * 1e3, double(index.byteSize()) / 1e6, build / load);
    std::printf("plain search, decoding and folding every event: %.1f ms; plain_search_vs_load=%.2f\n",
                plainSearch * 1e3, plainSearch / load);
    std::printf("search All for \"%s\" (%lld matches, %.2f%% of the events): %.2f ms\n", qPrintable(term),
                (long long)termMatches, 100.0 * double(termMatches) / kEvents, search * 1e3);
    const auto percentile = [](std::vector<double> values, double fraction) {
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
    };
    std::printf("index prepared in slices while idle: %.1f ms in all, %.1f slices each time\n",
                median(preparations) * 1e3, double(sliceSeconds.size()) / kRepetitions);
    std::printf("slices, wall time: median %.2f ms, 99%% %.2f ms, longest %.2f ms; the thread's own time: median "
                "%.2f ms, 99%% %.2f ms, longest %.2f ms\n",
                median(sliceSeconds) * 1e3, percentile(sliceSeconds, 0.99) * 1e3, percentile(sliceSeconds, 1.0) * 1e3,
                median(sliceCpuSeconds) * 1e3, percentile(sliceCpuSeconds, 0.99) * 1e3,
                percentile(sliceCpuSeconds, 1.0) * 1e3);
    std::printf("first search after the preparation: %.2f ms (the next one %.2f ms); first_search_vs_load=%.3f\n",
                preparedFirstSearch * 1e3, median(secondSearches) * 1e3, preparedFirstSearch / load);
    std::printf("first search making the index itself: %.1f ms; unprepared_first_search_vs_load=%.2f\n",
                unpreparedFirstSearch * 1e3, unpreparedFirstSearch / load);
    std::printf("search_vs_load=%.3f\n", search / load);
    return 0;
}
