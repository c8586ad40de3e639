// Starts the real window with "Repeating events" set to "Every date" (run it under xvfb-run) and
// saves PNGs into the folder given as the first argument, in both themes: January 2026 with a
// weekly stand-up (one instance moved, one cancelled, one deleted by an EXDATE), a three-day trip
// and an evening flight from New York; an occurrence's Edit Event with its repeat line; the
// question that its Delete asks; and the Settings screen with the choice.
#include "app/compose.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "month_screen/eventdialogs.h"
#include "month_screen/monthgui.h"
#include "support/privatehome.h"
#include "support/quicksupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Builds the program in a private home and a temporary folder, feeds it one calendar from memory
// through the load hook, then drives the window through the objects of Composition and takes a
// picture at each stop. The settings file is written before compose() and the hook is set before
// build(), so both are in place when the window starts. One result flag runs through both theme
// passes: a failed picture does not stop the later ones, but the exit code becomes 1.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

// The stand-up falls on ten Tuesdays from 6 January. The EXDATE of 20 January still counts towards
// COUNT, so the last one is 10 March, and 3 February is an untouched one. RECURRENCE-ID names the
// original start: the one of 13 January is shown on the 14th at 11:00. An all-day DTEND is
// exclusive, so the trip covers the 22nd to the 24th. The flight leaves at 17:00 in New York,
// which is 23:00 in Berlin.
const QByteArray kHome =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//shots//EN\r\n"
    "BEGIN:VEVENT\r\nUID:standup\r\nDTSTAMP:20251111T111111Z\r\n"
    "DTSTART;TZID=Europe/Berlin:20260106T093000\r\nDTEND;TZID=Europe/Berlin:20260106T100000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=10\r\nEXDATE;TZID=Europe/Berlin:20260120T093000\r\n"
    "SUMMARY:Stand-up\r\nCATEGORIES:blue\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:dentist\r\nDTSTAMP:20251201T080000Z\r\nDTSTART;VALUE=DATE:20260106\r\n"
    "SUMMARY:Dentist\r\nCATEGORIES:green\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:standup\r\nDTSTAMP:20251201T080000Z\r\n"
    "RECURRENCE-ID;TZID=Europe/Berlin:20260113T093000\r\n"
    "DTSTART;TZID=Europe/Berlin:20260114T110000\r\nDTEND;TZID=Europe/Berlin:20260114T113000\r\n"
    "SUMMARY:Stand-up (moved)\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:standup\r\nDTSTAMP:20251201T080000Z\r\n"
    "RECURRENCE-ID;TZID=Europe/Berlin:20260127T093000\r\n"
    "DTSTART;TZID=Europe/Berlin:20260127T093000\r\nSTATUS:CANCELLED\r\nSUMMARY:Stand-up\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:trip\r\nDTSTAMP:20251201T080000Z\r\n"
    "DTSTART;VALUE=DATE:20260122\r\nDTEND;VALUE=DATE:20260125\r\nSUMMARY:Trip to Rome\r\nCATEGORIES:orange\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:flight\r\nDTSTAMP:20251201T080000Z\r\n"
    "DTSTART;TZID=America/New_York:20260128T170000\r\nDTEND;TZID=Europe/Berlin:20260129T080000\r\n"
    "SUMMARY:Flight to Berlin\r\nCATEGORIES:purple\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// Queued work runs first, so that a popup it opens is waited for as well.
void settle(QQuickWindow *window)
{
    runPostedWork();
    waitForPopupsSettled(window);
}

} // namespace

int main(int argc, char *argv[])
{
    // Declared first, so it is in place before Qt starts and is destroyed after everything below
    // it.
    const velmora::testing::PrivateHome privateHome;
    // Set before the application object exists, so that the local times in the pictures do not
    // depend on the machine's zone.
    qputenv("TZ", "Europe/Berlin");
    // Qt Quick Controls takes its style before the first QML that imports it is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication qtApp(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(outDir);

    QTemporaryDir privateDir;
    if (!markLaterRun(privateDir.path()))
        return 1;
    writeFile(QDir(privateDir.path()).filePath(SETTINGS_FILE), R"({"showrepeats": true})");

    // Declared before the program, because the program and the hook refer to it; locals are
    // destroyed in reverse order, so the tables outlive both.
    CalendarTables tables;
    const auto program = compose(AppFolders{QStringLiteral(VELMORA_DATA_DIR), privateDir.path()}, tables);
    Composition &app = *program;
    app.velmora().setCalendarLoadHook([&app, &tables] {
        parseOneIcsFile(kHome, QStringLiteral("home.ics"), tables);
        app.velmora().refill_month_widgets();
    });
    if (!app.velmora().build())
        return 1;
    app.velmora().on_start();
    QQuickWindow *window = app.window();
    if (!sizeForShots(window))
        return 1;
    settle(window);
    bool ok = true;
    for (const bool light : {false, true}) {
        // Equal values mean the wrong theme: dark() true while light is true calls for a switch.
        // When the theme already fits, nothing is switched.
        if (app.theme()->dark() == light)
            app.screens()->on_theme(QStringLiteral("theme"), false);
        const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
        app.screens()->switch_to_screen(QStringLiteral("month"));
        app.screens()->on_goto_date(QDate(2026, 1, 14));
        settle(window);
        // The call stands left of &&, so the picture is taken even when an earlier step has
        // failed.
        ok = saveScreenshot(window, outDir, QStringLiteral("repeats-month-") + theme) && ok;

        // The stand-up of 3 February, as a tap on its label opens it.
        app.screens()->on_goto_date(QDate(2026, 2, 3));
        settle(window);
        // The index belongs to the month on view, so February has to be shown before day 3 is
        // looked up.
        const int cell = app.monthgui()->viewdate().day_to_index(3);
        app.monthgui()->event_released(cell, 0);
        ok = QTest::qWaitFor([&app] { return app.popupStack()->count() == 1; }, 10000) && ok;
        settle(window);
        ok = saveScreenshot(window, outDir, QStringLiteral("repeats-edit-") + theme) && ok;
        if (auto *edit = qobject_cast<EditEventDialog *>(app.popupStack()->top()->body.data())) {
            edit->on_event_delete();
            settle(window);
            ok = saveScreenshot(window, outDir, QStringLiteral("repeats-delete-question-") + theme) && ok;
        }
        // Closes the question and the dialog under it without an answer, so the stand-up is still
        // there for the second theme.
        while (!app.popupStack()->empty())
            app.popups()->dismiss_popup(app.popupStack()->top()->body);
        settle(window);

        app.screens()->switch_to_screen(QStringLiteral("settings"));
        settle(window);
        ok = saveScreenshot(window, outDir, QStringLiteral("repeats-settings-") + theme) && ok;
    }
    return ok ? 0 : 1;
}
