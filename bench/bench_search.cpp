// A search of the 100,000-event benchmark calendar, field All, for a term found in about 1% of
// the events, against the load of the same calendar. The search answers from the folded index,
// which the first search after a load makes: its cost is printed beside, and so is the plain
// search that decodes and folds every event's texts. Medians of several repetitions from one
// run; the last line is the summary.
#include "bench_calendar.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/tables.h"
#include "search/casefold.h"
#include "search/searchgui.h"
#include "search/searchindex.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velmora;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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

    std::printf("calendar: %d events, %.1f MB, %d repetitions\n", kEvents, double(calendar.size()) / 1e6, kRepetitions);
    std::printf("load (parse from memory): %.1f ms\n", load * 1e3);
    std::printf("index of folded texts (made by the first search after a load): %.1f ms, %.1f MB; "
                "index_vs_load=%.2f\n",
                build * 1e3, double(index.byteSize()) / 1e6, build / load);
    std::printf("plain search, decoding and folding every event: %.1f ms; plain_search_vs_load=%.2f\n",
                plainSearch * 1e3, plainSearch / load);
    std::printf("search All for \"%s\" (%lld matches, %.2f%% of the events): %.2f ms\n", qPrintable(term),
                (long long)termMatches, 100.0 * double(termMatches) / kEvents, search * 1e3);
    std::printf("search_vs_load=%.3f\n", search / load);
    return 0;
}
