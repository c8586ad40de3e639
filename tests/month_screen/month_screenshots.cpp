// Starts the real window with a few sample calendars (run it under xvfb-run) and saves PNGs of
// the month screen into the folder given as the first argument: Dark and Light, a busy day,
// the open drawer and the Go To date picker.
#include "app/velmora.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "dialogs/folderchooser.h"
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

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

// Posted work has run, popups and the drawer have finished moving, and the window has drawn.
void settle(QQuickWindow *window)
{
    runPostedWork();
    waitForPopupsSettled(window);
}

QByteArray vevent(int n, const QByteArray &day, const QByteArray &summary, const QByteArray &category)
{
    QByteArray text = "BEGIN:VEVENT\r\nUID:shot-" + QByteArray::number(n) + "\r\nDTSTAMP:20251201T090000Z\r\n"
                      "CREATED:202512" + QByteArray::number(10 + n % 18) + "T090000Z\r\nDTSTART;VALUE=DATE:" + day
        + "\r\nSUMMARY:" + summary + "\r\n";
    if (!category.isEmpty())
        text += "CATEGORIES:" + category + "\r\n";
    return text + "END:VEVENT\r\n";
}

void loadSampleCalendars()
{
    struct Sample {
        const char *day;
        const char *summary;
        const char *category;
    };
    const Sample work[] = {
        {"20260105", "Team standup", "blue"},    {"20260107", "Budget review", "red"},
        {"20260112", "Dentist", "green"},        {"20260114", "[b]Release day[/b]", "red"},
        {"20260115", "Call Sam", ""},            {"20260115", "Gym", "green"},
        {"20260120", "Quarterly planning with the whole regional committee", "purple"}, {"20260122", "Flight to Oslo, then the night train north to Trondheim", "orange"},
        {"20260126", "Parents' evening", "yellow"},   {"20260129", "Report due", "red"},
    };
    const Sample busy[] = {
        {"20260121", "Breakfast with the board", "orange"}, {"20260121", "Design review", "blue"},
        {"20260121", "Lunch\\nmeeting", "green"},           {"20260121", "Interviews", "purple"},
        {"20260121", "Dentist", "red"},                      {"20260121", "School pickup", "yellow"},
        {"20260121", "Piano lesson", "white"},               {"20260121", "Late call with the Tokyo office", "black"},
    };
    QByteArray events;
    int n = 0;
    for (const Sample &s : work)
        events += vevent(++n, s.day, s.summary, s.category);
    parseOneIcsFile("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//shots//EN\r\n" + events + "END:VCALENDAR\r\n",
                    QStringLiteral("work.ics"));
    events.clear();
    for (const Sample &s : busy)
        events += vevent(++n, s.day, s.summary, s.category);
    events += vevent(++n, "20260102", "New Year walk", "");
    events += vevent(++n, "20260131", "Birthday party 🎂", "orange");
    parseOneIcsFile("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//shots//EN\r\n" + events + "END:VCALENDAR\r\n",
                    QStringLiteral("home.ics"));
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

    Velmora app({QStringLiteral(VELMORA_DATA_DIR), privateDir.path()});
    app.calendarLoadHook = [&app] {
        loadSampleCalendars();
        app.refill_month_widgets();
    };
    if (!app.build())
        return 1;
    app.on_start();
    QQuickWindow *window = app.window();
    if (!sizeForShots(window))
        return 1;
    settle(window);
    app.on_goto_date(QDate(2026, 1, 14));
    settle(window);
    bool ok = saveScreenshot(window, outDir, QStringLiteral("month-dark"));

    app.on_theme(QStringLiteral("theme"), false);
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("month-light")) && ok;
    app.on_theme(QStringLiteral("theme"), false);

    // A narrow window: the busy day scrolls inside its cell.
    window->resize(620, 700);
    app.on_goto_date(QDate(2026, 1, 21));
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("month-busy-day")) && ok;
    // The same day scrolled down inside its cell.
    const int busyCell = app.monthgui()->viewdate.day_to_index(21);
    if (QQuickItem *events = findItem(window->contentItem(), QStringLiteral("dayevents%1").arg(busyCell), false)) {
        QMetaObject::invokeMethod(events, "positionViewAtEnd");
        settle(window);
        ok = saveScreenshot(window, outDir, QStringLiteral("month-busy-day-scrolled")) && ok;
    }
    window->resize(kShotWindowSize);

    app.toggle_menu();
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("month-drawer")) && ok;

    app.on_menu_item(QStringLiteral("goto"));
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("month-goto-picker")) && ok;

    app.on_theme(QStringLiteral("theme"), false);
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("month-goto-picker-light")) && ok;

    // The keyboard's focus: the ring on a day, then the frame on a dialog's button, and the
    // folder chooser's list, in both themes.
    QTest::keyClick(window, Qt::Key_Escape);   // closes the picker
    app.setDrawerOpen(false);
    settle(window);
    window->requestActivate();
    QTest::qWaitForWindowActive(window);
    const auto focusName = [window] { return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString(); };
    const auto tabTo = [window, &focusName](const QString &name) {
        for (int i = 0; i < 40 && focusName() != name; ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        return focusName() == name;
    };
    for (const bool light : {true, false}) {
        if (app.darkTheme() == light)
            app.on_theme(QStringLiteral("theme"), false);
        const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
        app.on_goto_date(QDate(2026, 1, 14));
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
        QTest::keyClick(window, Qt::Key_Return);
        settle(window);
        app.openFolderChooser(new FolderChooser(QStringLiteral(VELMORA_DATA_DIR), false, {}, [&app] { app.closeFolderChooser(); }, &app));
        settle(window);
        ok = saveScreenshot(window, outDir, QStringLiteral("focus-chooser-") + theme) && ok;
        ok = tabTo(QStringLiteral("chooserpathfield")) && ok;
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const char c : QByteArray("/nowhere"))
            QTest::keyClick(window, c);
        QTest::keyClick(window, Qt::Key_Return);
        settle(window);
        ok = saveScreenshot(window, outDir, QStringLiteral("focus-chooser-typed-") + theme) && ok;
        app.folderchooser()->exit();
        settle(window);
    }
    return ok ? 0 : 1;
}
