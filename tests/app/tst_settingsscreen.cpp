// The Settings screen on the running application: what each field does to the running
// program, Save and Restore, and the folder change.
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "month_screen/monthgui.h"
#include "settings/settings.h"
#include "settings_screen/settingsgui.h"
#include "support/storagewaits.h"
#include "support/appfixture.h"
#include "support/quicksupport.h"
#include "support/testsupport.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Each test starts the whole application through its own AppFixture, from a given settings text or
// from none, and then drives SettingsGUI by its setters and its touch, menu, defocus, Save and
// Restore handlers. The effects are read where they land: in the theme, the storage, the month
// screen, the popup stack and the settings file. Work the handlers post runs only when the event
// loop turns, so several tests call runPostedWork() before they read the popups. What Save wrote
// is judged through a second AppSettings made over the same private folder. No state passes from
// one test to the next.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

// The theme, the backup count and the bubbles choice all differ from the presets Dark, 25 and
// Enabled, so a Restore shows in each of them. The folder is the one value Restore must leave
// alone.
const QByteArray kCustomSettings = R"({
    "calendarsfolder": "/somewhere/cals",
    "maxbackups": 5,
    "editbubbles": "Disabled",
    "colortheme": "Light",
    "globalfontsize": 20
})";

// Tests compare the whole list, so a popup too many fails them just as a missing one does. An
// entry is title and message joined, as in "Info: Invalid font size: try again".
QStringList messages(const Composition &app)
{
    return popupMessages(*app.popupStack());
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it supplies the rows for the slot of the same name, which then runs once per row.
class TestSettingsScreen : public QObject
{
    Q_OBJECT

private slots:
    void fieldsShowTheSettingsInForce()
    {
        AppFixture fixture;
        QVERIFY(fixture.start(kCustomSettings));
        const SettingsGUI &gui = *fixture.app->settingsgui();
        // The comparison fixes the order of the keys as well as the set. showrepeats is listed
        // although kCustomSettings does not give it.
        QCOMPARE(SettingsGUI::allsettings(), (QStringList{"colortheme", "globalfontsize", "maxbackups", "editbubbles", "showrepeats",
                                                           "calendarsfolder"}));
        QCOMPARE(gui.colortheme(), QStringLiteral("Light"));
        QCOMPARE(gui.globalfontsize(), QStringLiteral("20"));
        QCOMPARE(gui.maxbackups(), QStringLiteral("5"));
        QCOMPARE(gui.editbubbles(), QStringLiteral("Disabled"));
        QCOMPARE(gui.calendarsfolder(), QStringLiteral("/somewhere/cals"));
        // The text colour goes with the theme: black on Light here, white once Restore has brought
        // Dark back in the next test.
        QCOMPARE(gui.fieldTextColor(), QStringLiteral("black"));
        // Every field of the screen is there by its key, named for screen readers. The screen
        // is made when first shown.
        QQuickWindow *window = fixture.showWindow();
        QVERIFY(window);
        fixture.app->screens()->switch_to_screen(QStringLiteral("settings"));
        for (const QString &key : SettingsGUI::allsettings()) {
            auto *field = findItem(window->contentItem(), key, false);
            QVERIFY2(field, qPrintable(key));
            // The key does two jobs: it is the name the item is found by and the name of the
            // property on SettingsGUI. Renaming one without the other breaks this loop.
            QCOMPARE(field->property("text").toString(), QVariant(gui.property(key.toUtf8())).toString());
        }
    }

    void restoreReturnsScreenAndRunningAppToPresets()
    {
        AppFixture fixture;
        QVERIFY(fixture.start(kCustomSettings));
        Composition &app = *fixture.app;
        // Kept to show later that Restore changes the screen and the running program but leaves
        // the file alone until Save.
        const QByteArray fileBefore = readFile(app.settings()->filePath());
        // These four checks prove that the custom values were in force first. Without them the
        // checks after Restore could pass on a program that had ignored the file from the start.
        QCOMPARE(app.theme()->dynamicFontSize(), 20.0);
        QCOMPARE(app.storage()->maxbackups, 5);
        QCOMPARE(app.velmora().editbubbles(), QStringLiteral("Disabled"));
        QVERIFY(!app.theme()->dark());

        app.settingsgui()->on_settings_restore();

        const SettingsGUI &gui = *app.settingsgui();
        // The size is taken from the preset table and not written as a number, so this test still
        // holds if that preset changes. The other presets are spelled out below and must be
        // changed along with the table.
        const int presetSize = AppSettings::preset(QStringLiteral("globalfontsize")).toInt();
        QCOMPARE(gui.colortheme(), QStringLiteral("Dark"));
        QCOMPARE(gui.globalfontsize(), QString::number(presetSize));
        QCOMPARE(gui.maxbackups(), QStringLiteral("25"));
        QCOMPARE(gui.editbubbles(), QStringLiteral("Enabled"));
        // The folder is left out of Restore, in the field here and in the settings object further
        // down.
        QCOMPARE(gui.calendarsfolder(), QStringLiteral("/somewhere/cals"));
        QCOMPARE(app.theme()->dynamicFontSize(), double(presetSize));
        QCOMPARE(app.storage()->maxbackups, 25);
        QCOMPARE(app.velmora().editbubbles(), QStringLiteral("Enabled"));
        QVERIFY(app.theme()->dark());
        QCOMPARE(gui.fieldTextColor(), QStringLiteral("white"));
        QCOMPARE(app.settings()->calendarsfolder(), QStringLiteral("/somewhere/cals"));
        QCOMPARE(readFile(app.settings()->filePath()), fileBefore);

        // Save keeps the presets, with the folder.
        app.settingsgui()->on_settings_save();
        // A fresh AppSettings takes its values from the file, so the checks cannot be met by what
        // the running program merely holds in memory.
        AppSettings reread(fixture.priv.path(), [](const QString &) {});
        QCOMPARE(reread.text(QStringLiteral("colortheme")), QStringLiteral("Dark"));
        QCOMPARE(reread.integer(QStringLiteral("maxbackups")), 25);
        QCOMPARE(reread.calendarsfolder(), QStringLiteral("/somewhere/cals"));
    }

    // The rows start from size 16. Accepted text from 6 to 96 becomes the size and stays in the
    // field as typed, so " +18 " gives 18 and keeps its blanks. Refused text leaves 16 in force
    // and turns the field into "?". "0" is a case of its own: it is accepted without a message,
    // yet the size stays 16.
    void fontSizeField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("sizeAfter");
        QTest::addColumn<QString>("fieldAfter");
        QTest::addColumn<bool>("refused");
        QTest::newRow("whole number") << "20" << 20.0 << "20" << false;
        QTest::newRow("blanks and sign") << " +18 " << 18.0 << " +18 " << false;
        QTest::newRow("0 keeps the size") << "0" << 16.0 << "0" << false;
        QTest::newRow("smallest") << "6" << 6.0 << "6" << false;
        QTest::newRow("largest") << "96" << 96.0 << "96" << false;
        QTest::newRow("too small") << "5" << 16.0 << "?" << true;
        QTest::newRow("too large") << "97" << 16.0 << "?" << true;
        QTest::newRow("negative") << "-12" << 16.0 << "?" << true;
        QTest::newRow("not a number") << "big" << 16.0 << "?" << true;
        QTest::newRow("fraction") << "12.5" << 16.0 << "?" << true;
    }

    void fontSizeField()
    {
        QFETCH(QString, typed);
        QFETCH(double, sizeAfter);
        QFETCH(QString, fieldAfter);
        QFETCH(bool, refused);
        AppFixture fixture;
        // 16 must match the sizeAfter of the refused rows and of the "0" row, which expect the
        // size not to move.
        QVERIFY(fixture.start(R"({"globalfontsize": 16})"));
        Composition &app = *fixture.app;
        QQuickWindow *window = fixture.showWindow();
        QVERIFY(window);
        QCOMPARE(app.theme()->dynamicFontSize(), 16.0);
        app.screens()->switch_to_screen(QStringLiteral("settings")); // made when first shown
        // Setting the field raises no message by itself; the text is judged when the field loses
        // focus. Both calls are needed, in this order.
        app.settingsgui()->setGlobalfontsize(typed);
        app.settingsgui()->on_fontsize_defocus();
        QVERIFY(runPostedWork());
        QCOMPARE(app.theme()->dynamicFontSize(), sizeAfter);
        QCOMPARE(app.settingsgui()->globalfontsize(), fieldAfter);
        // The accepted rows expect an empty list, so a needless message fails them too.
        QCOMPARE(messages(app), refused ? QStringList{QStringLiteral("Info: Invalid font size: try again")} : QStringList{});
        // Every text follows at once: the screen's own field among them.
        auto *field = findItem(window->contentItem(), QStringLiteral("globalfontsize"), false);
        QVERIFY(field);
        // The item is given time to follow, since QTRY_COMPARE keeps the event loop running until
        // the values match or the wait runs out.
        QTRY_COMPARE(field->property("font").value<QFont>().pixelSize(), int(sizeAfter));
    }

    // 1000 is the largest count accepted and 1001 is refused. Unlike the font size, "0" is refused
    // here. Refused rows expect 25, the count in force after a start without a settings text.
    void maxBackupsField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("countAfter");
        QTest::addColumn<bool>("refused");
        QTest::newRow("five") << "5" << 5 << false;
        QTest::newRow("a thousand") << "1000" << 1000 << false;
        // What the settings file would refuse at the next start.
        QTest::newRow("none kept") << "0" << 25 << true;
        QTest::newRow("beyond a thousand") << "1001" << 25 << true;
        QTest::newRow("negative") << "-1" << 25 << true;
        QTest::newRow("not a number") << "many" << 25 << true;
    }

    void maxBackupsField()
    {
        QFETCH(QString, typed);
        QFETCH(int, countAfter);
        QFETCH(bool, refused);
        AppFixture fixture;
        QVERIFY(fixture.start());
        Composition &app = *fixture.app;
        app.settingsgui()->setMaxbackups(typed);
        app.settingsgui()->on_maxbackups_defocus();
        QVERIFY(runPostedWork());
        QCOMPARE(app.storage()->maxbackups, countAfter);
        // As with the font size, "?" replaces refused text, while accepted text stays as typed.
        QCOMPARE(app.settingsgui()->maxbackups(), refused ? QStringLiteral("?") : typed);
        QCOMPARE(messages(app), refused ? QStringList{QStringLiteral("Info: Invalid max backups: try again")} : QStringList{});
    }

    // "?" is what a refused defocus leaves behind, so the first two rows are a Save after a
    // refusal. In each row but "both" one field is good, and still nothing may be written. "200"
    // is a whole number but above the limit of 96, so Save must check the range too.
    void saveWithoutWholeNumberWritesNothing_data()
    {
        QTest::addColumn<QString>("fontsize");
        QTest::addColumn<QString>("maxbackups");
        QTest::addColumn<QString>("message");
        QTest::newRow("font size ?") << "?" << "25" << "Info: Settings not saved: fix the font size";
        QTest::newRow("max backups ?") << "15" << "?" << "Info: Settings not saved: fix the max backups";
        QTest::newRow("both") << "x" << "-3" << "Info: Settings not saved: fix the font size and max backups";
        QTest::newRow("font size out of range") << "200" << "25" << "Info: Settings not saved: fix the font size";
    }

    void saveWithoutWholeNumberWritesNothing()
    {
        QFETCH(QString, fontsize);
        QFETCH(QString, maxbackups);
        QFETCH(QString, message);
        AppFixture fixture;
        QVERIFY(fixture.start(kCustomSettings));
        Composition &app = *fixture.app;
        const QByteArray before = readFile(app.settings()->filePath());
        app.settingsgui()->setGlobalfontsize(fontsize);
        app.settingsgui()->setMaxbackups(maxbackups);
        // No defocus handler runs before this, so Save has to check the raw text of both fields
        // itself. It reports them in one message, even when both are wrong.
        app.settingsgui()->on_settings_save();
        QVERIFY(runPostedWork());
        QCOMPARE(readFile(app.settings()->filePath()), before);
        QCOMPARE(messages(app), QStringList{message});
    }

    void saveWritesTheFields()
    {
        AppFixture fixture;
        QVERIFY(fixture.start());
        Composition &app = *fixture.app;
        SettingsGUI &gui = *app.settingsgui();
        gui.on_colortheme_menu_tap(QStringLiteral("Light"));
        gui.on_editbubbles_menu_tap(QStringLiteral("Disabled"));
        // The leading blank must not reach the file: " 18" is read back below as the integer 18.
        gui.setGlobalfontsize(QStringLiteral(" 18"));
        gui.setMaxbackups(QStringLiteral("7"));
        gui.on_settings_save();
        AppSettings reread(fixture.priv.path(), [](const QString &) {});
        QCOMPARE(reread.text(QStringLiteral("colortheme")), QStringLiteral("Light"));
        QCOMPARE(reread.text(QStringLiteral("editbubbles")), QStringLiteral("Disabled"));
        QCOMPARE(reread.integer(QStringLiteral("globalfontsize")), 18);
        QCOMPARE(reread.integer(QStringLiteral("maxbackups")), 7);
        // The start had no folder set, and Save must not invent one.
        QCOMPARE(reread.text(QStringLiteral("calendarsfolder")), QString());
        QCOMPARE(app.velmora().editbubbles(), QStringLiteral("Disabled"));
    }

    // "Repeating events": the file's value shows in the field and rules the month; a pick
    // rules it at once, Save writes it as true or false, Restore brings the preset back.
    void repeatingEventsChoice()
    {
        AppFixture fixture;
        // The file holds a boolean while the field shows words: true is "Every date" and false is
        // "First date only".
        QVERIFY(fixture.start(R"({"showrepeats": true})"));
        Composition &app = *fixture.app;
        SettingsGUI &gui = *app.settingsgui();
        QCOMPARE(gui.showrepeats(), QStringLiteral("Every date"));
        QVERIFY(app.monthgui()->showRepeats());
        QSignalSpy menus(&gui, &SettingsGUI::menuWanted);
        QVERIFY(gui.on_showrepeats_touch());
        QCOMPARE(menus.count(), 1);
        // The signal carries the key of the field first and the choices second, in the order the
        // menu is to offer them.
        QCOMPARE(menus.at(0).at(0).toString(), QStringLiteral("showrepeats"));
        QCOMPARE(menus.at(0).at(1).toStringList(), (QStringList{"First date only", "Every date"}));

        gui.on_showrepeats_menu_tap(QStringLiteral("First date only"));
        QCOMPARE(gui.showrepeats(), QStringLiteral("First date only"));
        QVERIFY(!app.monthgui()->showRepeats());
        gui.on_settings_save();
        // The value must come back as a boolean, not as the words shown in the field.
        QCOMPARE(AppSettings(fixture.priv.path(), [](const QString &) {}).value(QStringLiteral("showrepeats")),
                 QVariant(false));

        gui.on_showrepeats_menu_tap(QStringLiteral("Every date"));
        QVERIFY(app.monthgui()->showRepeats());
        gui.on_settings_save();
        QCOMPARE(AppSettings(fixture.priv.path(), [](const QString &) {}).value(QStringLiteral("showrepeats")),
                 QVariant(true));
        // The raw text is checked as well: true stands there without quotes, as a JSON boolean.
        QVERIFY(readFile(app.settings()->filePath()).contains("\"showrepeats\": true"));

        // "Every date" is in force at this point, so going back to the preset is a visible change.
        gui.on_settings_restore();
        QCOMPARE(gui.showrepeats(), QStringLiteral("First date only"));
        QVERIFY(!app.monthgui()->showRepeats());
    }

    void themeMenu()
    {
        AppFixture fixture;
        QVERIFY(fixture.start());
        Composition &app = *fixture.app;
        // The spies are made after the start, so theme signals from the start-up itself are not
        // counted.
        QSignalSpy themeChanges(app.theme(), &Theme::styleChanged);
        QSignalSpy menus(app.settingsgui(), &SettingsGUI::menuWanted);
        QVERIFY(app.settingsgui()->on_colortheme_touch());
        QCOMPARE(menus.count(), 1);
        QCOMPARE(menus.at(0).at(1).toStringList(), (QStringList{"Dark", "Light"}));

        // Dark is already in force, so picking it must not signal a style change. The drawer must
        // be closed afterwards all the same.
        app.settingsgui()->on_colortheme_menu_tap(QStringLiteral("Dark"));
        QCOMPARE(themeChanges.count(), 0);
        QVERIFY(!app.screens()->drawerOpen());

        app.settingsgui()->on_colortheme_menu_tap(QStringLiteral("Light"));
        QCOMPARE(themeChanges.count(), 1);
        QVERIFY(!app.theme()->dark());
        QVERIFY(!app.screens()->drawerOpen());
        QCOMPARE(app.settingsgui()->fieldTextColor(), QStringLiteral("black"));

        // The menu's own toggle writes the theme in force into the field.
        app.screens()->on_theme(QStringLiteral("theme"), false);
        QCOMPARE(app.settingsgui()->colortheme(), QStringLiteral("Dark"));
    }

    void folderChangeWithChangesAsksFirst()
    {
        AppFixture fixture;
        QVERIFY(fixture.start(kCustomSettings));
        Composition &app = *fixture.app;
        SettingsGUI &gui = *app.settingsgui();
        QSignalSpy changes(&gui, &SettingsGUI::folderChangeWanted);

        // One calendar marked dirty is enough to make the folder change ask first.
        fixture.tables.dirty.insert(QStringLiteral("home.ics"), true);
        QVERIFY(gui.on_calendarsfolder_touch());
        QVERIFY(runPostedWork());
        QCOMPARE(messages(app), QStringList{QStringLiteral("Confirm Folder Change: ") + SettingsGUI::folderChangeMessage});
        QCOMPARE(changes.count(), 0);
        // Answering no closes the question and changes nothing: no signal, the same folder, and
        // the calendar still marked dirty.
        app.popupStack()->popups().back().body->trigger(QStringLiteral("onno"));
        QVERIFY(app.popupStack()->empty());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(gui.calendarsfolder(), QStringLiteral("/somewhere/cals"));
        QVERIFY(fixture.tables.dirty[QStringLiteral("home.ics")]);

        QVERIFY(gui.on_calendarsfolder_touch());
        // The question is on the stack as soon as the touch returns, so it can be answered without
        // running posted work first.
        app.popupStack()->popups().back().body->trigger(QStringLiteral("onyes"));
        QCOMPARE(changes.count(), 1);

        // The entry stays in the table with the value false, so it is the value that must decide
        // and not the presence of the key.
        fixture.tables.dirty[QStringLiteral("home.ics")] = false;
        // Clears whatever popups are left, so the last touch starts from an empty stack.
        while (app.popupStack()->pop()) {}
        QVERIFY(gui.on_calendarsfolder_touch());
        // With nothing dirty the signal comes straight from the touch: the count goes from 1 to 2
        // without any answer given.
        QCOMPARE(changes.count(), 2);
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestSettingsScreen)
#include "tst_settingsscreen.moc"
