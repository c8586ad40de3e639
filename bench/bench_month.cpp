// The cost of one month move on the month screen: view date moved, day numbers and event
// labels refilled, and the window drawn up to its next frame. Run it under xvfb-run.
//
//   loaded      = the move with the 100,000-event benchmark calendar loaded;
//   empty       = the same move with no calendars loaded;
//   same events = the same move with only the events of the two months shown loaded, so that
//                 the window draws exactly what it draws with the whole calendar.
//
// loaded / same events shows whether the cost follows the calendar's size (it should be 1);
// loaded / empty adds the cost of drawing the shown month's labels. The three take turns, move
// by move, and each figure is a median of its moves from this one run.
//
// Then with "Repeating events" set to "Every date":
//   repeats = the move with a calendar of 100,000 events loaded of which 10,000 are series
//             (bench::generateRepeatingCalendar), against the same move with no calendars;
// moving month by month through a year and back, with a pause after each move's frame in which
// the screen does its idle work (the months beside are expanded), as at a user's pace. The two
// take turns by blocks of moves, since the occurrences are found anew after each swap (that
// first move of a block is not timed). The last line is the summary that runs are compared by.

#include "app/compose.h"
#include "bench_calendar.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/tables.h"
#include "month_screen/monthgui.h"
#include "common/common.h"
#include "support/quicksupport.h"
#include "support/privatehome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr int kMoves = 40;   // rounds; each condition moves forth and back once a round
const QDate kShown(2026, 1, 14);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Time spent in the fills themselves, apart from the frame, over all timed moves.
double g_fillSeconds = 0;

// Seconds from the start of a move to the frame that shows its result.
double timedMove(Composition &app, QQuickWindow *window, bool forth)
{
    const FrameWatch watch(window);
    QElapsedTimer timer;
    timer.start();
    MonthGUI *gui = app.monthgui();
    if (forth)
        gui->moveView(MonthGUI::Move::NextMonth);
    else
        gui->moveView(MonthGUI::Move::PriorMonth);
    g_fillSeconds += double(timer.nsecsElapsed()) / 1e9;
    window->update();
    while (!watch.swapped())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(timer.nsecsElapsed()) / 1e9;
}

qsizetype labelsShown(Composition &app)
{
    qsizetype count = 0;
    for (int cell = 0; cell < 42; ++cell)
        count += app.monthgui()->days()->events(cell)->rowCount();
    return count;
}

// The three conditions take turns, move pair by move pair, so that all of them see the same
// machine: the events table of each is swapped in for its turn. The move itself reads only the
// events table; the calendars stay with their own tables.
struct Condition {
    const char *name;
    CalendarTables tables;
    std::vector<double> seconds;
    double fillSeconds = 0;
    qsizetype labels = 0;
};

void measureInTurns(Composition &app, QQuickWindow *window, std::vector<Condition *> conditions)
{
    app.screens()->on_goto_date(kShown);
    waitForFrame(window);
    for (int round = -1; round < kMoves; ++round) {
        for (size_t k = 0; k < conditions.size(); ++k) {
            Condition &c = *conditions[(size_t(round + 1) + k) % conditions.size()];
            std::swap(app.tables().events, c.tables.events);
            g_fillSeconds = 0;
            const double forth = timedMove(app, window, true);
            const double back = timedMove(app, window, false);
            // Round -1 warms up caches and the glyph atlas.
            if (round >= 0) {
                c.seconds.push_back(forth);
                c.seconds.push_back(back);
                c.fillSeconds += g_fillSeconds;
                c.labels = labelsShown(app);
            }
            std::swap(app.tables().events, c.tables.events);
        }
    }
}

// The events of January and February 2026 only, as a calendar of their own.
QByteArray shownMonthsOnly(const QByteArray &calendar)
{
    QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmora//bench_month//EN\r\n";
    qsizetype at = 0;
    while ((at = calendar.indexOf("BEGIN:VEVENT\r\n", at)) >= 0) {
        const qsizetype end = calendar.indexOf("END:VEVENT\r\n", at) + 12;   // alarms end with END:VALARM
        const QByteArray event = calendar.mid(at, end - at);
        const qsizetype start = event.indexOf("\r\nDTSTART");
        const qsizetype colon = event.indexOf(':', start);
        const QByteArray yyyymm = event.mid(colon + 1, 6);
        if (yyyymm == "202601" || yyyymm == "202602")
            out += event;
        at = end;
    }
    return out + "END:VCALENDAR\r\n";
}

// A horizontal swipe across the grid, from the release to the frame that shows the new month.
double swipeFrameSeconds(Composition &app, QQuickWindow *window, QPointingDevice *touch)
{
    QQuickItem *grid = findItem(window->contentItem(), QStringLiteral("monthgrid"), false);
    if (!grid)
        return -1;
    const QPoint start = grid->mapToScene(QPointF(grid->width() * 0.8, grid->height() * 0.5)).toPoint();
    const QPoint end = start - QPoint(int(grid->width() * 0.6), 0);
    std::vector<double> seconds;
    for (int i = 0; i < 8; ++i) {
        const QPoint from = i % 2 ? end : start;
        const QPoint to = i % 2 ? start : end;
        QTest::touchEvent(window, touch).press(0, from, window);
        for (int step = 1; step <= 5; ++step)
            QTest::touchEvent(window, touch).move(0, from + (to - from) * step / 5, window);
        waitForFrame(window);
        const int monthBefore = app.monthgui()->viewdate().month();
        const FrameWatch watch(window);
        QElapsedTimer timer;
        timer.start();
        QTest::touchEvent(window, touch).release(0, to, window);
        while (!watch.swapped())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (app.monthgui()->viewdate().month() == monthBefore)
            return -1;   // not taken as a swipe
        QTest::qWait(450);   // apart from the next, so that no two count as a double tap
    }
    return median(seconds);
}

// With the setting on: the repeating calendar against none, in blocks that take turns.
struct RepeatsFigures {
    double loadedMs = 0;
    double emptyMs = 0;
    double loadedFillMs = 0; // the fills alone, on average
    qsizetype labels = 0;    // of the month shown last
};
RepeatsFigures measureRepeats(Composition &app, QQuickWindow *window)
{
    constexpr int kBlocks = 6;
    constexpr int kBlockMoves = 24; // twelve months forth, twelve back
    CalendarTables repeats;
    parseOneIcsFile(bench::generateRepeatingCalendar(), QStringLiteral("repeats.ics"), repeats);
    CalendarTables none;
    app.monthgui()->setShowRepeats(true);
    // A user's pause after a move: the idle work runs in it, untimed.
    const auto pause = [] { QTest::qWait(150); };
    std::vector<double> loaded, empty;
    double fillSeconds = 0;
    qsizetype labels = 0;
    for (int block = 0; block < kBlocks; ++block) {
        CalendarTables &c = block % 2 ? repeats : none;
        std::swap(app.tables().events, c.events);
        std::swap(app.tables().calendars, c.calendars);
        app.tables().noteEventsChanged();
        app.screens()->on_goto_date(kShown);
        waitForFrame(window);
        pause();
        timedMove(app, window, false); // warms up: the occurrences found anew
        pause();
        timedMove(app, window, true);
        pause();
        g_fillSeconds = 0;
        for (int move = 0; move < kBlockMoves; ++move) {
            (block % 2 ? loaded : empty).push_back(timedMove(app, window, move < kBlockMoves / 2));
            pause();
        }
        if (block % 2) {
            fillSeconds += g_fillSeconds;
            labels = labelsShown(app);
        }
        std::swap(app.tables().events, c.events);
        std::swap(app.tables().calendars, c.calendars);
        app.tables().noteEventsChanged();
    }
    app.monthgui()->setShowRepeats(false);
    app.monthgui()->fill_events();
    return {median(loaded) * 1e3, median(empty) * 1e3, fillSeconds * 1e3 / double(loaded.size()), labels};
}

} // namespace

int main(int argc, char *argv[])
{
    const velmora::testing::PrivateHome privateHome;
    // One thread renders, so that the time to the frame is the move's own work and not the
    // schedule of a render thread.
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication qtApp(argc, argv);

    QTemporaryDir privateDir;
    if (!markLaterRun(privateDir.path()))
        return 1;

    CalendarTables appTables;
    const auto program = compose(AppFolders{QStringLiteral(VELMORA_DATA_DIR), privateDir.path()}, appTables);
    Composition &app = *program;
    app.velmora().setCalendarLoadHook([] {});
    if (!app.velmora().build())
        return 1;
    app.velmora().on_start();
    QQuickWindow *window = app.window();
    if (!sizeForShots(window))
        return 1;
    // Deliberate: the window's first frames and font loading settle before anything is timed.
    QTest::qWait(300);
    const QSGRendererInterface::GraphicsApi api = window->rendererInterface()->graphicsApi();
    std::printf("platform: %s, scene graph: %s\n", qPrintable(QGuiApplication::platformName()),
                api == QSGRendererInterface::Software ? "software"
                : api == QSGRendererInterface::OpenGL ? "OpenGL"
                                                     : "another graphics API");

    const QByteArray calendar = bench::generateCalendar();
    Condition empty{"empty", {}, {}, 0, 0};
    Condition same{"same events only", {}, {}, 0, 0};
    Condition loaded{"loaded", {}, {}, 0, 0};
    appTables.clear();
    parseOneIcsFile(shownMonthsOnly(calendar), QStringLiteral("bench.ics"), same.tables);
    parseOneIcsFile(calendar, QStringLiteral("bench.ics"), loaded.tables);
    qsizetype events = 0;
    for (const auto &[day, dayEvents] : loaded.tables.events)
        events += dayEvents.size();
    std::printf("calendar: %lld events on %lld days; moves between January and February 2026, %d of each kind\n",
                (long long)events, (long long)loaded.tables.events.size(), 2 * kMoves);

    measureInTurns(app, window, {&empty, &same, &loaded});
    for (const Condition *c : {&empty, &same, &loaded})
        std::printf("%s: %.2f ms per move to its frame (median), fills alone %.2f ms on average, %lld labels\n",
                    c->name, median(c->seconds) * 1e3, c->fillSeconds * 1e3 / double(c->seconds.size()),
                    (long long)c->labels);

    // The swipe, with the whole calendar in place.
    std::swap(appTables.events, loaded.tables.events);
    app.screens()->on_goto_date(kShown);
    QPointingDevice *touch = QTest::createTouchDevice();
    const double swipe = swipeFrameSeconds(app, window, touch);
    std::printf("swipe with the calendar loaded: %.2f ms from release to the new month's frame\n", swipe * 1e3);

    std::swap(appTables.events, loaded.tables.events);

    const RepeatsFigures repeats = measureRepeats(app, window);
    std::printf("every date: %.2f ms per move with the repeating calendar (fills alone %.2f ms on average, %lld "
                "labels), %.2f ms with none (medians)\n",
                repeats.loadedMs, repeats.loadedFillMs, (long long)repeats.labels, repeats.emptyMs);

    std::printf("month_move_vs_same_events=%.2f\n", median(loaded.seconds) / median(same.seconds));
    std::printf("month_move_vs_empty=%.2f\n", median(loaded.seconds) / median(empty.seconds));
    std::printf("month_move_repeats_vs_empty=%.2f\n", repeats.loadedMs / repeats.emptyMs);
    return 0;
}
