// Starts the real window with a few sample calendars (run it under xvfb-run) and saves PNGs of
// the month screen into the folder given as the first argument: Dark and Light, a busy day,
// the open drawer and the Go To date picker, the keyboard's focus, and (desk-*) today's month,
// the category menu, the closing question and the folder chooser at 1280 x 800 and 400 x 800.
#include "app/compose.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "dialogs/folderchooser.h"
#include "month_screen/eventdialogs.h"
#include "support/quicksupport.h"
#include "support/privatehome.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

// The module is linked statically, and this macro is what makes its plugin part of the program.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

// Posted work has run, popups and the drawer have finished moving, and the window has drawn.
void settle(QQuickWindow *window)
{
    // Posted work comes first because it can open or close something that the second wait must
    // then see finish.
    runPostedWork();
    waitForPopupsSettled(window);
}

// The number makes the UID unique and spreads the creation days: 10 + n % 18 stays between 10 and
// 27, so the day has two digits and exists in December. For n = 1 it gives 20251211. The summary
// goes in unescaped, so a line break in it must already be written in iCalendar form.
QByteArray vevent(int n, const QByteArray &day, const QByteArray &summary, const QByteArray &category)
{
    QByteArray text = "BEGIN:VEVENT\r\nUID:shot-" + QByteArray::number(n) + "\r\nDTSTAMP:20251201T090000Z\r\n"
                      "CREATED:202512" + QByteArray::number(10 + n % 18) + "T090000Z\r\nDTSTART;VALUE=DATE:" + day
        + "\r\nSUMMARY:" + summary + "\r\n";
    // An empty category leaves the whole line out, which gives an event with no category instead
    // of one with an empty name.
    if (!category.isEmpty())
        text += "CATEGORIES:" + category + "\r\n";
    return text + "END:VEVENT\r\n";
}

// Fills the tables with two calendars, work.ics and home.ics, through the same parser that takes
// calendar text, without files on disk.
void loadSampleCalendars(CalendarTables &tables)
{
    struct Sample {
        const char *day;
        const char *summary;
        const char *category;
    };
    // The 15th has two events on purpose: the focus pictures open that day's Event List and edit
    // its first entry. The long summaries and the bold tags show how labels handle them.
    const Sample work[] = {
        {"20260105", "Team standup", "blue"},    {"20260107", "Budget review", "red"},
        {"20260112", "Dentist", "green"},        {"20260114", "[b]Release day[/b]", "red"},
        {"20260115", "Call Sam", ""},            {"20260115", "Gym", "green"},
        {"20260120", "Quarterly planning with the whole regional committee", "purple"}, {"20260122", "Flight to Oslo, then the night train north to Trondheim", "orange"},
        {"20260126", "Parents' evening", "yellow"},   {"20260129", "Report due", "red"},
    };
    // Eight events on one day give the busy cell of the 21st something to scroll. The doubled
    // backslash puts a backslash and an n into the text, which is how iCalendar writes a line
    // break.
    const Sample busy[] = {
        {"20260121", "Breakfast with the board", "orange"}, {"20260121", "Design review", "blue"},
        {"20260121", "Lunch\\nmeeting", "green"},           {"20260121", "Interviews", "purple"},
        {"20260121", "Dentist", "red"},                      {"20260121", "School pickup", "yellow"},
        {"20260121", "Piano lesson", "white"},               {"20260121", "Late call with the Tokyo office", "black"},
    };
    QByteArray events;
    // The counter runs on through both calendars and is raised before each use: work takes 1 to
    // 10, busy 11 to 18, and the two single events 19 and 20. No UID repeats.
    int n = 0;
    for (const Sample &s : work)
        events += vevent(++n, s.day, s.summary, s.category);
    parseOneIcsFile("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//shots//EN\r\n" + events + "END:VCALENDAR\r\n",
                    QStringLiteral("work.ics"), tables);
    // Emptied so that home.ics does not carry the events of work.ics as well.
    events.clear();
    for (const Sample &s : busy)
        events += vevent(++n, s.day, s.summary, s.category);
    events += vevent(++n, "20260102", "New Year walk", "");
    events += vevent(++n, "20260131", "Birthday party 🎂", "orange");
    parseOneIcsFile("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//shots//EN\r\n" + events + "END:VCALENDAR\r\n",
                    QStringLiteral("home.ics"), tables);
}

} // namespace

int main(int argc, char *argv[])
{
    const velmora::testing::PrivateHome privateHome;
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication qtApp(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(outDir);

    QTemporaryDir privateDir;
    if (!markLaterRun(privateDir.path()))
        return 1;

    // Must outlive the program, which is given a reference, and the hook below, which captures
    // one.
    CalendarTables tables;
    const auto program = compose(AppFolders{QStringLiteral(VELMORA_DATA_DIR), privateDir.path()}, tables);
    Composition &app = *program;
    // Set before build and on_start, so that the load at start-up takes the samples. The refill
    // afterwards puts the new events into the month's widgets.
    app.velmora().setCalendarLoadHook([&app, &tables] {
        loadSampleCalendars(tables);
        app.velmora().refill_month_widgets();
    });
    if (!app.velmora().build())
        return 1;
    app.velmora().on_start();
    QQuickWindow *window = app.window();
    if (!sizeForShots(window))
        return 1;
    settle(window);
    app.screens()->on_goto_date(QDate(2026, 1, 14));
    settle(window);
    bool ok = saveScreenshot(window, outDir, QStringLiteral("month-dark"));

    // The same call switches the theme either way: here it goes to light, and three lines down
    // back to dark.
    app.screens()->on_theme(QStringLiteral("theme"), false);
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("month-light")) && ok;
    app.screens()->on_theme(QStringLiteral("theme"), false);

    // A narrow window: the busy day scrolls inside its cell.
    window->resize(620, 700);
    app.screens()->on_goto_date(QDate(2026, 1, 21));
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("month-busy-day")) && ok;
    // The same day scrolled down inside its cell.
    const int busyCell = app.monthgui()->viewdate().day_to_index(21);
    // The cell's number in the month grid is part of the item's name. If no such item is found,
    // this picture is left out and the result is not changed.
    if (QQuickItem *events = findItem(window->contentItem(), QStringLiteral("dayevents%1").arg(busyCell), false)) {
        // The method belongs to the QML item, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(events, "positionViewAtEnd");
        settle(window);
        ok = saveScreenshot(window, outDir, QStringLiteral("month-busy-day-scrolled")) && ok;
    }
    // Back to the common size, so that the drawer and picker pictures match the first two.
    window->resize(kShotWindowSize);

    app.screens()->toggle_menu();
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("month-drawer")) && ok;

    app.screens()->on_menu_item(QStringLiteral("goto"));
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("month-goto-picker")) && ok;

    // The theme stays light from here on. The loop further down asks for the current theme before
    // it switches, so it does not depend on this.
    app.screens()->on_theme(QStringLiteral("theme"), false);
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("month-goto-picker-light")) && ok;

    // The keyboard's focus: the ring on a day, then the frame on a dialog's button, and the
    // folder chooser's list, in both themes.
    QTest::keyClick(window, Qt::Key_Escape);   // closes the picker
    app.screens()->setDrawerOpen(false);
    settle(window);
    // Key presses and the focus frame need an active window, so activation is requested and waited
    // for before the first Tab.
    window->requestActivate();
    QTest::qWaitForWindowActive(window);
    // With no focused item this gives an empty string, so the Tab loop can compare names without a
    // null check.
    const auto focusName = [window] { return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString(); };
    // Presses Tab until the named item has the focus, at most 40 times, so a name that is not in
    // the Tab order cannot hang the run. If the item already has the focus, no key is sent. The
    // name is compared again after the loop because the last press may have reached it.
    const auto tabTo = [window, &focusName](const QString &name) {
        for (int i = 0; i < 40 && focusName() != name; ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        if (focusName() == name)
            return true;
        fprintf(stderr, "Tab never reached %s (the focus is on %s)\n", qPrintable(name), qPrintable(focusName()));
        return false;
    };
    for (const bool light : {true, false}) {
        // Equal values mean the wrong theme: dark() true while light is wanted, or false while
        // dark is wanted. Only then is the theme switched.
        if (app.theme()->dark() == light)
            app.screens()->on_theme(QStringLiteral("theme"), false);
        const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
        // Starts each pass from the 14th, so that one press of Right lands on the 15th.
        app.screens()->on_goto_date(QDate(2026, 1, 14));
        settle(window);
        ok = tabTo(QStringLiteral("monthgrid")) && ok;
        QTest::keyClick(window, Qt::Key_Right);
        settle(window);
        ok = saveScreenshot(window, outDir, QStringLiteral("focus-day-") + theme) && ok;
        QTest::keyClick(window, Qt::Key_Return);   // the 15th's Event List
        settle(window);
        ok = saveScreenshot(window, outDir, QStringLiteral("focus-list-") + theme) && ok;
        QTest::keyClick(window, Qt::Key_Return);   // Edit Event for its first event
        settle(window);
        ok = tabTo(QStringLiteral("category")) && ok;
        settle(window);
        ok = saveScreenshot(window, outDir, QStringLiteral("focus-dialog-field-") + theme) && ok;
        ok = tabTo(QStringLiteral("cancel")) && ok;
        settle(window);
        ok = saveScreenshot(window, outDir, QStringLiteral("focus-dialog-button-") + theme) && ok;
        // The focus is on Cancel from the step above, so Return leaves the edit dialog without
        // saving before the chooser opens.
        QTest::keyClick(window, Qt::Key_Return);
        settle(window);
        // The callback holds app by reference, which is valid because the program lives until main
        // returns.
        app.chooser()->open(new FolderChooser(QStringLiteral(VELMORA_DATA_DIR), false, {}, [&app] { app.chooser()->close(); }, &app));
        settle(window);
        ok = saveScreenshot(window, outDir, QStringLiteral("focus-chooser-") + theme) && ok;
        ok = tabTo(QStringLiteral("chooserpathfield")) && ok;
        // Selects the whole path already in the field, so that the typed one replaces it and is
        // not added to it.
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const char c : QByteArray("/nowhere"))
            QTest::keyClick(window, c);
        QTest::keyClick(window, Qt::Key_Return);
        settle(window);
        ok = saveScreenshot(window, outDir, QStringLiteral("focus-chooser-typed-") + theme) && ok;
        // The chooser is left before the next pass, which starts again with keys meant for the
        // month grid.
        app.chooser()->folderchooser()->exit();
        settle(window);
    }

    // At 1280 x 800 and 400 x 800 in both themes: today's own mark with another day selected,
    // crowded days with their count of hidden labels, dark and light category colours with
    // their outlines; the category menu of an event, the closing question with the focus on
    // Cancel, and the folder chooser with its count of calendar files.
    const QDate today = QDate::currentDate();
    {
        // The offset counts days from today, negative for the past, so the samples move along with
        // the date of the run.
        struct TodaySample {
            int offset;
            const char *summary;
            const char *category;
        };
        // Five events three days ago and three in two days make the crowded days, and today has
        // one. Near a month's edge they fall into the neighbouring month: on 2 March 2026 an
        // offset of -3 gives 27 February.
        const TodaySample near[] = {
            {-3, "Breakfast with the board", "orange"}, {-3, "Design review", "navy"}, {-3, "Interviews", "purple"},
            {-3, "Dentist", "red"},                     {-3, "School pickup", "yellow"}, {2, "Wednesday workshop", "maroon"},
            {2, "Quarterly planning", "bisque"},        {2, "Call Sam", ""},             {0, "Team standup", "blue"},
        };
        QByteArray events;
        // Starts well above the 20 numbers used by the first samples, so these UIDs, from shot-101
        // on, do not clash with theirs.
        int n = 100;
        for (const TodaySample &s : near)
            events += vevent(++n, today.addDays(s.offset).toString(QStringLiteral("yyyyMMdd")).toLatin1(), s.summary, s.category);
        // Goes in under a file name of its own, beside the two calendars already in the tables.
        // The on_goto_date call in the loop then shows the month with these events.
        parseOneIcsFile("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//shots//EN\r\n" + events + "END:VCALENDAR\r\n",
                        QStringLiteral("today.ics"), tables);
        // A real folder for the chooser to list and count: one subfolder and three calendar files.
        // It is removed when this block ends.
        QTemporaryDir chooserRoot;
        QDir(chooserRoot.path()).mkpath(QStringLiteral("Calendars"));
        for (const char *name : {"home.ics", "work.ics", "family.ics"}) {
            // Opening for writing is enough to create the file, which stays empty; the destructor
            // closes it at the end of each turn.
            QFile f(QDir(chooserRoot.path()).filePath(name));
            f.open(QIODevice::WriteOnly);
        }
        for (const QSize size : {QSize(1280, 800), QSize(400, 800)}) {
            window->resize(size);
            for (const bool light : {false, true}) {
                // Dark comes first here, so the second size begins with the light theme left by
                // the first and is switched back.
                if (app.theme()->dark() == light)
                    app.screens()->on_theme(QStringLiteral("theme"), false);
                // Gives names such as dark-1280 and light-400, so the four passes do not overwrite
                // each other's pictures.
                const QString tag = QStringLiteral("%1-%2").arg(light ? QStringLiteral("light") : QStringLiteral("dark")).arg(size.width());
                app.screens()->on_goto_date(today);
                // Selects a day that is not today and exists in every month: the 25th gives 15,
                // the 20th gives 25 and the 3rd gives 8. The largest result is 25, so February
                // needs no special case.
                app.monthgui()->set_and_shade_day(today.day() > 20 ? today.day() - 10 : today.day() + 5);
                settle(window);
                ok = saveScreenshot(window, outDir, QStringLiteral("desk-month-") + tag) && ok;

                DayEvents *day = tables.events.find(Edate(today.addDays(-3).month(), today.addDays(-3).day(), today.addDays(-3).year()));
                // The day may be absent or have no events. Both are ruled out before begin() is
                // dereferenced below.
                if (day && day->size() > 0) {
                    // Three days ago may lie in the previous month, so the screen goes there
                    // before the dialog is opened over it.
                    app.screens()->on_goto_date(today.addDays(-3));
                    settle(window);
                    // The first star gives the entry that the iterator points to, the second the
                    // event itself.
                    EditEventDialog::open(app.monthgui(), Edate(today.addDays(-3).month(), today.addDays(-3).day(), today.addDays(-3).year()),
                                          **day->begin());
                    settle(window);
                    if (QQuickItem *category = findItem(window->contentItem(), QStringLiteral("category"))) {
                        QMetaObject::invokeMethod(category, "openMenu");
                        settle(window);
                        ok = saveScreenshot(window, outDir, QStringLiteral("desk-categorymenu-") + tag) && ok;
                        // Closes the menu first, so that the loop below has only the dialogs left
                        // to dismiss.
                        QTest::keyClick(window, Qt::Key_Escape);
                        settle(window);
                    }
                    // Works from the top of the stack down and ends only when it is empty, so it
                    // relies on each dismissal removing its popup from the stack.
                    while (!app.popupStack()->empty())
                        app.popups()->dismiss_popup(app.popupStack()->top()->body);
                    settle(window);
                }

                QTest::keyClick(window, Qt::Key_Tab);   // the keyboard in use: the focus frame shows
                // Only brings up the closing question. It is dismissed after the picture, and the
                // program runs on for the remaining passes.
                app.velmora().warn_before_exit(true);
                settle(window);
                ok = saveScreenshot(window, outDir, QStringLiteral("desk-confirm-close-") + tag) && ok;
                while (!app.popupStack()->empty())
                    app.popups()->dismiss_popup(app.popupStack()->top()->body);
                settle(window);

                app.chooser()->open(new FolderChooser(chooserRoot.path(), false, {}, [&app] { app.chooser()->close(); }, &app));
                // Once the folder's files are counted.
                const bool counted = QTest::qWaitFor([window] {
                    // Looked up anew at each poll, as the item may not exist yet. An empty text
                    // means that the count is not ready, so both are tested, for up to 30 seconds.
                    QQuickItem *count = findItemInWindow(window, QStringLiteral("choosericscount"));
                    return count && !count->property("text").toString().isEmpty();
                }, 30000);
                if (!counted)
                    fprintf(stderr, "The chooser never showed its count of calendar files (%s)\n", qPrintable(tag));
                // A missing count makes the run fail in the end, but the picture is still saved
                // and shows what the chooser looked like.
                ok = counted && ok;
                settle(window);
                ok = saveScreenshot(window, outDir, QStringLiteral("desk-chooser-") + tag) && ok;
                app.chooser()->folderchooser()->exit();
                settle(window);
            }
        }
    }
    // One failed picture, Tab search or file count is enough for exit code 1, though the pictures
    // after it have still been tried.
    return ok ? 0 : 1;
}
