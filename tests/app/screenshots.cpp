// Starts the real window (run it under xvfb-run), waits for frames and saves PNG screenshots
// of the main states into the folder given as the first argument.
#include "app/compose.h"
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/tables.h"
#include "calendar_storage/storage.h"
#include "dialogs/popupstack.h"
#include "search/searchgui.h"
#include "settings/settings.h"
#include "support/quicksupport.h"
#include "support/storagewaits.h"
#include "support/testsupport.h"
#include "support/privatehome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

// A statically linked QML plugin needs this reference, or the linker may drop it and the QML
// module is not found. The macro must stand at global scope, outside any namespace.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora::testing;

namespace {

// Posted work has run, popups and the drawer have finished moving, and the window has drawn.
void settle(QQuickWindow *window)
{
    // Posted work goes first because it may open or close popups, whose movement the next call
    // then waits out.
    runPostedWork();
    waitForPopupsSettled(window);
}

} // namespace

// All shots share one window and one set of tables, so each block has to undo what would show in
// the next: the theme is toggled back, popups are popped and the drawer is closed. A failed start
// returns 1 at once, while a failed shot only clears ok and the run goes on.
int main(int argc, char *argv[])
{
    // Built before the application object and destroyed after it, so the private home is in place
    // for the whole run.
    const velmora::testing::PrivateHome privateHome;
    // Qt Quick Controls takes its style when the first QML that imports it loads, so this must
    // come before the window is built.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication qtApp(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(outDir);

    QTemporaryDir privateDir;
    // A later run, so no welcome text covers the screens; the welcome is shot on its own.
    if (!markLaterRun(privateDir.path(), "1"))
        return 1;

    // Declared before the program that works on it, as is privateDir, so both are destroyed after
    // the program.
    velmora::CalendarTables tables;
    const auto program = velmora::compose(velmora::AppFolders{QStringLiteral(VELMORA_DATA_DIR), privateDir.path()}, tables);
    velmora::Composition &app = *program;
    app.velmora().setCalendarLoadHook([] {});   // no folder prompt over the first shots
    if (!app.velmora().buildAndStart() || !app.window())
        return 1;
    QQuickWindow *window = app.window();
    // A fixed size keeps the layout comparable from run to run.
    window->resize(900, 720);
    if (!waitForFrame(window))
        return 1;
    settle(window);
    bool ok = saveScreenshot(window, outDir, QStringLiteral("month"));

    app.screens()->toggle_menu();
    settle(window);
    // The save stands on the left of && so that an earlier failure cannot short-circuit it: every
    // later shot is still taken, and ok stays false once one has failed.
    ok = saveScreenshot(window, outDir, QStringLiteral("drawer")) && ok;
    app.screens()->toggle_menu();
    settle(window);

    app.popups()->info_message(QStringLiteral("[b]Calendar saved[/b]\n\nYour changes are in [i]home.ics[/i].  A backup of the "
                                    "old file is in _Backups.  Titles like <b>this</b> & that show literally."));
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("info")) && ok;

    // The call toggles the theme, so the same call after the shot brings the first theme back.
    app.screens()->on_theme(QStringLiteral("theme"), false);
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("info-light")) && ok;
    app.screens()->on_theme(QStringLiteral("theme"), false);
    while (!app.popupStack()->empty())
        app.popupStack()->pop();

    // Search with results, then Help and About, each in both themes.
    QByteArray events;
    // Two events share 7 March 2026 and the other three fall on separate days back to January
    // 2025, so the results show both a shared day and a change of year.
    const char *days[] = {"20260307", "20260307", "20251120", "20250704", "20250102"};
    for (int i = 0; i < 5; ++i)
        events += "BEGIN:VEVENT\r\nUID:shot" + QByteArray::number(i) + "\r\nDTSTAMP:20250101T000000Z\r\nDTSTART;VALUE=DATE:"
            + days[i] + "\r\nSUMMARY:Team meeting\r\nEND:VEVENT\r\n";
    // The text is parsed straight into the tables under the name Work.ics; no such file is needed
    // on disk.
    velmora::parseOneIcsFile("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//shots//EN\r\n" + events + "END:VCALENDAR\r\n",
                             QStringLiteral("Work.ics"), tables);
    app.screens()->switch_to_screen(QStringLiteral("search"));
    // The events say "meeting" in lower case, so the list fills only if the search ignores case.
    app.searchgui()->setSearchfor(QStringLiteral("MEETING"));
    app.searchgui()->on_search_button();
    // Two passes mean two toggles: the second name is shot in the light theme, and the loop ends
    // in the theme it began with.
    for (const char *shot : {"search", "search-light"}) {
        settle(window);
        ok = saveScreenshot(window, outDir, QString::fromLatin1(shot)) && ok;
        app.screens()->on_theme(QStringLiteral("theme"), false);
    }
    app.searchgui()->on_search_button(2);
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("search-confirm")) && ok;
    while (!app.popupStack()->empty())
        app.popupStack()->pop();
    for (const QString screen : {QStringLiteral("help"), QStringLiteral("about")}) {
        // Each screen is opened again for each theme, giving help, help-light, about and
        // about-light; the two toggles per screen cancel out.
        for (const char *theme : {"", "-light"}) {
            if (screen == QLatin1String("help"))
                app.screens()->on_menu_help(screen);
            else
                app.screens()->on_menu_about(screen);
            // An open drawer would cover part of the screen in the shot.
            app.screens()->setDrawerOpen(false);
            settle(window);
            ok = saveScreenshot(window, outDir, screen + QLatin1String(theme)) && ok;
            app.screens()->on_theme(QStringLiteral("theme"), false);
        }
    }
    app.screens()->switch_to_screen(QStringLiteral("month"));
    // The Settings screen in both themes, and the closing warning over the month.
    app.settingsgui()->setCalendarsfolder(QStringLiteral("/home/user/Calendars"));
    app.screens()->switch_to_screen(QStringLiteral("settings"));
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("settings")) && ok;
    app.screens()->on_theme(QStringLiteral("theme"), false);
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("settings-light")) && ok;
    app.settingsgui()->on_colortheme_touch();
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("settings-thememenu-light")) && ok;
    // Escape closes the theme menu before the screen changes, so it does not stay over the month.
    QTest::keyClick(window, Qt::Key_Escape);
    app.screens()->on_theme(QStringLiteral("theme"), false);
    app.screens()->switch_to_screen(QStringLiteral("month"));
    app.velmora().warn_before_exit(true);
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("closewarning")) && ok;
    while (!app.popupStack()->empty())
        app.popupStack()->pop();
    app.settingsgui()->setCalendarsfolder(QString());

    // The calendars folder: a finished load's busy popup, then the folder chooser.
    QTemporaryDir home;
    // mkpath creates missing parents, so the three calls leave Velmora, Documents and Sync side by
    // side, two of them with a subfolder.
    QDir(home.path()).mkpath(QStringLiteral("Velmora/_Backups"));
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QDir(home.path()).mkpath(QStringLiteral("Sync/Calendars"));
    // setValue works in memory, so the settings file is not rewritten.
    app.settings()->setValue(QStringLiteral("calendarsfolder"), QDir(home.path()).filePath(QStringLiteral("Velmora")));
    // The pointer is kept because the same popup is shot twice, first busy and then finished,
    // before its Okay is triggered.
    velmora::DialogBody *busy = app.popups()->postBusyPopup(QStringLiteral("loading"), app.storage()->folderDisplayText());
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("busy")) && ok;
    app.popups()->finalizeBusyPopup(busy);
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("busy-finished")) && ok;
    busy->trigger(QStringLiteral("onokay"));
    app.velmora().setDefcalspath(home.path());
    app.storage()->ask_calendars_folder(velmora::FolderOp::Load);
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("folderchooser")) && ok;
    app.chooser()->close();
    // A menu of the layout left open by an earlier shot would show through the message.
    for (QObject *object : window->findChildren<QObject *>())
        if (object->inherits("QQuickPopup") && !object->inherits("QQuickDrawer")
            && !object->objectName().startsWith(QLatin1String("popup_")))
            QMetaObject::invokeMethod(object, "close");
    settle(window);

    // A save that merges: the phone added an event and changed one that was edited here too.
    QTemporaryDir cals;
    const QByteArray event1 = "BEGIN:VEVENT\r\nUID:s1\r\nDTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:20260105\r\n"
                              "SUMMARY:Dentist\r\nEND:VEVENT\r\n";
    const QByteArray event2 = "BEGIN:VEVENT\r\nUID:s2\r\nDTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:20260106\r\n"
                              "SUMMARY:Team standup\r\nEND:VEVENT\r\n";
    // Same UID as event2 but a DTSTAMP one day later and a new title: the phone's version of the
    // event that is also edited here.
    const QByteArray theirEvent2 = "BEGIN:VEVENT\r\nUID:s2\r\nDTSTAMP:20260102T090000Z\r\n"
                                   "DTSTART;VALUE=DATE:20260106\r\nSUMMARY:Team standup (room 4)\r\nEND:VEVENT\r\n";
    const QByteArray phoneEvent = "BEGIN:VEVENT\r\nUID:s3\r\nDTSTAMP:20260102T090000Z\r\nDTSTART;VALUE=DATE:20260108\r\n"
                                  "SUMMARY:Call the garage\r\nEND:VEVENT\r\n";
    const QByteArray head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\n";
    const QString homeFile = QDir(cals.path()).filePath(QStringLiteral("home.ics"));
    // This first version is what the load below reads, and so the common starting point of both
    // edits.
    writeFile(homeFile, head + event1 + event2 + "END:VCALENDAR\r\n");
    app.settings()->setValue(QStringLiteral("calendarsfolder"), cals.path());
    ok = runFolderOpAndWait(app.storage(), velmora::FolderOp::Load) && ok;
    while (!app.popupStack()->empty())
        app.popupStack()->pop();
    // The order is month, day, year: 6 January 2026, the DTSTART of event s2.
    velmora::DayEvents *day = tables.events.find(velmora::Edate(1, 6, 2026));
    if (velmora::EventData *standup = day ? day->find(QStringLiteral("home.ics"), QStringLiteral("s2")) : nullptr) {
        // The edit is made on a copy, since update_event_data takes the old and the new event side
        // by side.
        velmora::EventData edited = *standup;
        edited.summary = QStringLiteral("Team standup (moved to 10:00)");
        velmora::update_event_data(velmora::Edate(1, 6, 2026), *standup, edited, tables);
    }
    // The file is replaced behind the application's back, after its load and before its save. On
    // disk s2 now has another title and s3 is new, while memory holds its own title for s2, so the
    // save has something to merge.
    writeFile(homeFile, head + event1 + theirEvent2 + phoneEvent + "END:VCALENDAR\r\n");
    ok = runFolderOpAndWait(app.storage(), velmora::FolderOp::BackupAndSave) && ok;
    // The finished busy popup under the message is closed with its Okay.
    if (!app.popupStack()->empty() && app.popupStack()->popups().front().body)
        app.popupStack()->popups().front().body->trigger(QStringLiteral("onokay"));
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("merge-message")) && ok;
    while (!app.popupStack()->empty())
        app.popupStack()->pop();

    // Conflict copies that sync tools left beside two calendars: the question a load asks, in
    // both themes, then what Merge did.
    writeFile(QDir(cals.path()).filePath(QStringLiteral("work.ics")), head + phoneEvent + "END:VCALENDAR\r\n");
    // This copy brings one event of its own, s4, which gives Merge something to add to home.ics.
    writeFile(QDir(cals.path()).filePath(QStringLiteral("home (conflicted copy 2026-12-14 101010).ics")),
              head + event1 + theirEvent2 + "BEGIN:VEVENT\r\nUID:s4\r\nDTSTAMP:20260102T090000Z\r\n"
                                           "DTSTART;VALUE=DATE:20260109\r\nSUMMARY:Dinner at Sam's\r\nEND:VEVENT\r\n"
                                           "END:VCALENDAR\r\n");
    // This copy has the same content as work.ics, so it covers the case of a copy with nothing
    // new.
    writeFile(QDir(cals.path()).filePath(QStringLiteral("work.sync-conflict-20261214-101010-ABCDEFG.ics")),
              head + phoneEvent + "END:VCALENDAR\r\n");
    ok = runFolderOpAndWait(app.storage(), velmora::FolderOp::Load) && ok;
    // Lets the work posted by the load run before the popup list is read.
    runPostedWork();
    if (!app.popupStack()->empty() && app.popupStack()->popups().front().body)
        app.popupStack()->popups().front().body->trigger(QStringLiteral("onokay"));
    for (const char *shot : {"conflict-message", "conflict-message-light"}) {
        settle(window);
        ok = saveScreenshot(window, outDir, QString::fromLatin1(shot)) && ok;
        app.screens()->on_theme(QStringLiteral("theme"), false);
    }
    // The spy is connected before Yes starts the merge, so the signal cannot come before anyone
    // listens.
    QSignalSpy merged(app.storage(), &velmora::CalendarsStorage::conflictMergeFinished);
    // The question is the topmost popup, hence top() and not the front. If no popup is open
    // nothing is triggered, and the wait below runs out.
    if (const velmora::Popup *top = app.popupStack()->top(); top && top->body)
        top->body->trigger(QStringLiteral("onyes"));
    // A signal that does not arrive within 30 seconds clears ok, but the last shot is still taken
    // and shows the state reached.
    ok = merged.wait(30000) && ok;
    runPostedWork();
    if (!app.popupStack()->empty() && app.popupStack()->popups().front().body)
        app.popupStack()->popups().front().body->trigger(QStringLiteral("onokay"));
    settle(window);
    ok = saveScreenshot(window, outDir, QStringLiteral("conflict-merged")) && ok;
    return ok ? 0 : 1;
}
