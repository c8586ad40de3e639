// Starts the real window (run it under xvfb-run) and saves PNG screenshots of the event
// dialogs in both themes into the folder given as the first argument.
#include "app/compose.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "month_screen/eventdialogs.h"
#include "settings/settings.h"
#include "support/quicksupport.h"
#include "support/privatehome.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

// Links the QML module's static plugin into this program, so that its types can be found when the
// window's QML is loaded.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

// Both calendars put their events on 5 January 2026: all-day ones here, timed ones at 09:00 and
// 14:00 in kWork. The dialogs below look up h1 and w2 by these UIDs, so the UIDs and the date must
// stay in step with main.
const QByteArray kHome =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other App//EN\r\n"
    "BEGIN:VEVENT\r\nUID:h1\r\nDTSTAMP:20251201T080000Z\r\nDTSTART;VALUE=DATE:20260105\r\nSUMMARY:Dentist\r\n"
    "DESCRIPTION:Bring the insurance card\r\nCATEGORIES:red\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:h2\r\nDTSTAMP:20251202T080000Z\r\nDTSTART;VALUE=DATE:20260105\r\nSUMMARY:Gym with Sam\r\n"
    "CATEGORIES:green\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";
const QByteArray kWork =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other App//EN\r\n"
    "BEGIN:VEVENT\r\nUID:w1\r\nDTSTAMP:20251230T080000Z\r\nDTSTART:20260105T090000\r\nSUMMARY:Standup\r\n"
    "CATEGORIES:blue\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:w2\r\nDTSTAMP:20251230T080000Z\r\nDTSTART:20260105T140000\r\nSUMMARY:Quarterly review\r\n"
    "CATEGORIES:orange\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// Posted work has run, popups and menus have finished moving, and the window has drawn.
void settle(QQuickWindow *window)
{
    // The order matters: posted work may itself set a popup moving, and the wait then covers that
    // too.
    runPostedWork();
    waitForPopupsSettled(window);
}

// The click goes to the item's middle in scene coordinates. When no item has the name, nothing is
// clicked and nothing is reported.
void click(QQuickWindow *window, const QString &name)
{
    if (QQuickItem *it = findItem(window->contentItem(), name)) {
        const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }
}

void closeAll(Composition &app)
{
    while (!app.popupStack()->empty())
        app.popupStack()->pop();
    // Waits after the last pop, so that a closing dialog does not show in the next picture.
    settle(app.window());
}

} // namespace

int main(int argc, char *argv[])
{
    // A named local lives until main returns; an unnamed temporary would be gone before the next
    // line.
    const velmora::testing::PrivateHome privateHome;
    // The style has to be chosen before any QML that uses Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication qtApp(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(outDir);

    QTemporaryDir priv;
    QTemporaryDir cals;
    markLaterRun(priv.path());
    // The settings and both calendars are on disk before compose and on_start, so that loading at
    // start-up finds them.
    writeFile(QDir(priv.path()).filePath(SETTINGS_FILE), QStringLiteral("{\"calendarsfolder\": \"%1\"}").arg(cals.path()).toUtf8());
    writeFile(QDir(cals.path()).filePath(QStringLiteral("home.ics")), kHome);
    writeFile(QDir(cals.path()).filePath(QStringLiteral("Work.ics")), kWork);

    // Declared before the program that is given it, and so destroyed after it.
    CalendarTables tables;
    const auto program = compose(AppFolders{QStringLiteral(VELMORA_DATA_DIR), priv.path()}, tables);
    Composition &app = *program;
    if (!app.velmora().build())
        return 1;
    app.velmora().on_start();
    // The spy is connected after on_start and therefore counts on loadFinished being emitted
    // later, while wait runs the event loop.
    QSignalSpy loaded(app.storage(), &CalendarsStorage::loadFinished);
    if (!loaded.wait(30000))
        return 1;
    QQuickWindow *window = app.window();
    window->resize(900, 720);
    closeAll(app);
    app.screens()->on_goto_date(QDate(2026, 1, 5));
    settle(window);

    bool ok = true;
    // The first pass takes the window in its starting theme as dark; on_theme is called once,
    // before the light pass.
    for (const QString theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        if (theme == QLatin1String("light"))
            app.screens()->on_theme(QStringLiteral("theme"), false);
        settle(window);

        auto *add = AddEventDialog::open(app.monthgui(), Edate(1, 14, 2026));
        // The accent, the emoji, the line break, the tag and the ampersand are there to show how
        // the fields draw such text.
        add->setSummary(QStringLiteral("Lunch with Zoë 🎉"));
        add->setDescription(QStringLiteral("Table by the window.\nBring the <b>tickets</b> & the map."));
        add->setCalendar(QStringLiteral("home.ics"));
        add->setCategory(QStringLiteral("purple"));
        settle(window);
        // The save stands left of &&, so it still runs after an earlier failure and one bad
        // picture does not stop the rest.
        ok = saveScreenshot(window, outDir, QStringLiteral("add-") + theme) && ok;
        closeAll(app);

        // Edate takes month, day and year, so this is 5 January. The result and the events found
        // in it are dereferenced unchecked, which relies on the samples having loaded.
        DayEvents *day = tables.events.find(Edate(1, 5, 2026));
        EditEventDialog::open(app.monthgui(), Edate(1, 5, 2026), *day->find(QStringLiteral("home.ics"), QStringLiteral("h1")));
        settle(window);
        click(window, QStringLiteral("category"));
        settle(window);
        ok = saveScreenshot(window, outDir, QStringLiteral("edit-categorymenu-") + theme) && ok;
        closeAll(app);

        EventListDialog::open(app.monthgui(), Edate(1, 5, 2026));
        settle(window);
        ok = saveScreenshot(window, outDir, QStringLiteral("eventlist-") + theme) && ok;
        closeAll(app);

        auto *edit = EditEventDialog::open(app.monthgui(), Edate(1, 5, 2026), *day->find(QStringLiteral("Work.ics"), QStringLiteral("w2")));
        settle(window);
        // The deletion is only asked for here. closeAll takes the question away unanswered, and
        // the second pass looks up w2 again.
        edit->on_event_delete();
        settle(window);
        ok = saveScreenshot(window, outDir, QStringLiteral("confirm-delete-") + theme) && ok;
        closeAll(app);
    }
    return ok ? 0 : 1;
}
