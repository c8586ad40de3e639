// A search of the 100,000-event benchmark calendar, field All, for a term found in about 1% of
// the events, against the load of the same calendar. Medians of several repetitions from one
// run; the last line is the summary.
#include "bench_calendar.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/tables.h"
#include "search/casefold.h"
#include "search/searchgui.h"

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qtApp(argc, argv);
    constexpr int kEvents = 100000;
    constexpr int kRepetitions = 7;
    const QByteArray calendar = bench::generateCalendar(kEvents);

    CalendarTables tables;
    std::vector<double> loadSeconds;
    for (int i = 0; i < kRepetitions; ++i) {
        CalendarTables fresh;
        QBuffer buffer;
        buffer.setData(calendar);
        buffer.open(QIODevice::ReadOnly);
        QElapsedTimer timer;
        timer.start();
        parseOneIcsFile(buffer, QStringLiteral("bench.ics"), fresh);
        loadSeconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (i == 0)
            tables = std::move(fresh);
    }

    // The two-word phrase whose matches come nearest 1% of the events.
    const QString field = QStringLiteral("All");
    QString term;
    qsizetype termMatches = -1;
    for (const char *candidate : {"dentist gym", "trip café", "naïve 東京", "garden party", "team sync", "budget review"}) {
        const QString text = QString::fromUtf8(candidate);
        const qsizetype count = qsizetype(SearchGUI::find_matches(tables.events, fullCaseFolded(text), field).size());
        if (termMatches < 0 || std::abs(count - kEvents / 100) < std::abs(termMatches - kEvents / 100)) {
            term = text;
            termMatches = count;
        }
    }

    std::vector<double> searchSeconds;
    for (int i = 0; i < kRepetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto matches = SearchGUI::find_matches(tables.events, fullCaseFolded(term), field);
        searchSeconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (qsizetype(matches.size()) != termMatches)
            qFatal("search gave %lld matches, then %lld", (long long)termMatches, (long long)matches.size());
    }
    const double load = median(loadSeconds);
    const double search = median(searchSeconds);
    std::printf("calendar: %d events, %.1f MB, %d repetitions\n", kEvents, double(calendar.size()) / 1e6, kRepetitions);
    std::printf("load (parse from memory): %.1f ms\n", load * 1e3);
    std::printf("search All for \"%s\" (%lld matches): %.1f ms\n", qPrintable(term), (long long)termMatches, search * 1e3);
    std::printf("search_vs_load=%.2f\n", search / load);
    return 0;
}
