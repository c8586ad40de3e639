// The keyboard and the mouse wheel in the real window (offscreen): the window's shortcuts, the
// month grid's focus ring and arrow walk, the event dialogs' Tab order and Enter, keys held by
// an open dialog, and a keyboard-only run that adds, edits and saves an event.
#include "app/compose.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "common/filewritegate.h"
#include "dialogs/folderchooser.h"
#include "month_screen/eventdialogs.h"
#include "month_screen/monthgui.h"
#include "search/searchgui.h"
#include "settings/settings.h"
#include "settings_screen/settingsgui.h"
#include "support/appfixture.h"
#include "support/quicksupport.h"
#include "support/storagewaits.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

const QByteArray kWork = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:w1\r\n"
                         "DTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:20260305\r\nSUMMARY:Piano\r\nEND:VEVENT\r\n"
                         "END:VCALENDAR\r\n";

double luminance(const QColor &c)
{
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// WCAG contrast ratio of two opaque colours.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

    AppFixture m_fx;
    QTemporaryDir m_cals;
    Composition *m_app = nullptr;
    QQuickWindow *m_window = nullptr;
    int m_exits = 0;   // shutdown_app calls, which end no test process here

    [[nodiscard]] MonthGUI *gui() const { return m_app->monthgui(); }
    [[nodiscard]] QQuickItem *item(const QString &name) const { return findItemInWindow(m_window, name); }
    [[nodiscard]] QString focusName() const
    {
        const QQuickItem *focused = m_window->activeFocusItem();
        return focused ? focused->objectName() : QString();
    }
    [[nodiscard]] QString topTitle() const
    {
        const PopupStack *stack = m_app->popupStack();
        return stack->count() > 0 ? stack->top()->title : QString();
    }
    [[nodiscard]] QDate shown() const { return gui()->viewdate().date(); }
    void closeAllPopups()
    {
        while (m_app->popupStack()->count() > 0)
            m_app->popups()->dismiss_popup(m_app->popupStack()->top()->body);
    }
    void settle()
    {
        QVERIFY(runPostedWork());
        QVERIFY(waitForPopupsSettled(m_window));
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(m_window, k, mods);
    }
    void typeText(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
    }
    // Tabs until the item of that name has the focus; false after a whole round without it.
    bool tabTo(const QString &name)
    {
        for (int i = 0; i < 40 && focusName() != name; ++i)
            key(Qt::Key_Tab);
        return focusName() == name;
    }
    // Sends a wheel turn to the middle of a day's cell.
    void wheelOver(int cell, int angleDelta)
    {
        QQuickItem *day = findItemInWindow(m_window, QStringLiteral("daycell%1").arg(cell));
        QVERIFY(day);
        const QPointF at = day->mapToScene(QPointF(day->width() / 2, day->height() - 4));
        QWheelEvent wheel(at, m_window->mapToGlobal(at), QPoint(), QPoint(0, angleDelta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(m_window, &wheel);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fx.start("{\"colortheme\": \"Dark\"}"));
        m_app = m_fx.app.get();
        Velmora::processExit() = [this](int) { ++m_exits; };
        m_window = m_fx.showWindow();
        QVERIFY(m_window);
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        writeFile(QDir(m_cals.path()).filePath(QStringLiteral("work.ics")), kWork);
        m_app->settings()->setValue(QStringLiteral("calendarsfolder"), m_cals.path());
        QVERIFY(runFolderOpAndWait(m_app->storage(), FolderOp::Load));
        settle();
        closeAllPopups();
    }

    void init()
    {
        closeAllPopups();
        m_app->screens()->setDrawerOpen(false);
        m_app->screens()->switch_to_screen(QStringLiteral("month"));
        m_app->screens()->on_goto_date(QDate(2026, 3, 5));
        settle();
    }

    // Key -> what the window shows next, from the Month screen of 5 March 2026.
    void shortcuts_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("startScreen");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("opened");   // popup title, or the date picker

        const int none = Qt::NoModifier;
        const QDate march(2026, 3, 5);
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << "month" << QDate(2026, 4, 5) << "month" << "";
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << none << "month" << QDate(2026, 2, 5) << "month" << "";
        QTest::newRow("Shift+Page Down") << int(Qt::Key_PageDown) << int(Qt::ShiftModifier) << "month" << QDate(2027, 3, 5)
                                         << "month" << "";
        QTest::newRow("Shift+Page Up") << int(Qt::Key_PageUp) << int(Qt::ShiftModifier) << "month" << QDate(2025, 3, 5)
                                       << "month" << "";
        QTest::newRow("Home") << int(Qt::Key_Home) << none << "month" << kFixtureNow.date() << "month" << "";
        QTest::newRow("Ctrl+F") << int(Qt::Key_F) << int(Qt::ControlModifier) << "month" << march << "search" << "";
        QTest::newRow("F1") << int(Qt::Key_F1) << none << "settings" << march << "help" << "";
        QTest::newRow("Ctrl+G") << int(Qt::Key_G) << int(Qt::ControlModifier) << "month" << march << "month"
                                << "gotopicker";
        QTest::newRow("Ctrl+S, nothing changed") << int(Qt::Key_S) << int(Qt::ControlModifier) << "month" << march
                                                 << "month" << "Info";
        // Page Up and Home move the cursor in the Search screen's field: no month move there.
        QTest::newRow("Page Down on Search") << int(Qt::Key_PageDown) << none << "search" << march << "search" << "";
        QTest::newRow("Home on Search") << int(Qt::Key_Home) << none << "search" << march << "search" << "";
        QTest::newRow("plain S") << int(Qt::Key_S) << none << "month" << march << "month" << "";
    }

    void shortcuts()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, startScreen);
        QFETCH(QDate, date);
        QFETCH(QString, screen);
        QFETCH(QString, opened);
        m_app->screens()->switch_to_screen(startScreen);
        settle();
        QTest::keyClick(m_window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        settle();
        QCOMPARE(shown(), date);
        QCOMPARE(m_app->screens()->currentScreen(), screen);
        QVERIFY(!m_app->screens()->drawerOpen());
        if (opened == QLatin1String("gotopicker")) {
            QQuickItem *picker = findItemInWindow(m_window, QStringLiteral("gotopickercontent"));
            QVERIFY(picker);
            QTest::keyClick(m_window, Qt::Key_Escape);   // the picker takes its own Escape
            QTRY_VERIFY(!findItemInWindow(m_window, QStringLiteral("gotopickercontent")));
        } else {
            QCOMPARE(topTitle(), opened);
        }
    }

    // Go To Date by keys: the arrows move the chosen day, Enter shows its month.
    void gotoPickerByKeys()
    {
        key(Qt::Key_G, Qt::ControlModifier);
        settle();
        QVERIFY(findItemInWindow(m_window, QStringLiteral("gotopickercontent")));
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Right);
        key(Qt::Key_Return);
        settle();
        QVERIFY(!findItemInWindow(m_window, QStringLiteral("gotopickercontent")));
        QCOMPARE(shown(), QDate(2026, 4, 3));
    }

    // While a dialog, the drawer or the chooser is open, the window's shortcuts are off.
    void shortcutsWaitWhileSomethingIsOpen_data()
    {
        QTest::addColumn<QString>("open");
        QTest::newRow("dialog") << "dialog";
        QTest::newRow("drawer") << "drawer";
        QTest::newRow("chooser") << "chooser";
        QTest::newRow("date picker") << "picker";
    }

    void shortcutsWaitWhileSomethingIsOpen()
    {
        QFETCH(QString, open);
        if (open == QLatin1String("dialog"))
            m_app->popups()->info_message(QStringLiteral("Hello"));
        else if (open == QLatin1String("drawer"))
            m_app->screens()->setDrawerOpen(true);
        else if (open == QLatin1String("picker"))
            key(Qt::Key_G, Qt::ControlModifier);
        else
            m_app->chooser()->open(new FolderChooser(m_cals.path(), false, {}, [this] { m_app->chooser()->close(); }, m_app));
        settle();
        for (const Qt::Key k : {Qt::Key_PageDown, Qt::Key_Home, Qt::Key_F1})
            key(k);
        key(Qt::Key_F, Qt::ControlModifier);
        settle();
        QCOMPARE(shown(), QDate(2026, 3, 5));
        QCOMPARE(m_app->screens()->currentScreen(), QStringLiteral("month"));
        if (open == QLatin1String("drawer")) {
            // Escape closes the drawer rather than the program.
            key(Qt::Key_Escape);
            QVERIFY(!m_app->screens()->drawerOpen());
            QCOMPARE(m_exits, 0);
        }
        if (open == QLatin1String("chooser"))
            m_app->chooser()->folderchooser()->exit();
        if (open == QLatin1String("picker")) {
            // A menu of the layout takes its own Escape: it closes, the program stays.
            QObject *picker = m_window->findChild<QObject *>(QStringLiteral("gotopicker"));
            QVERIFY(picker && picker->property("visible").toBool());
            key(Qt::Key_Escape);
            QTRY_VERIFY(!picker->property("visible").toBool());
            QCOMPARE(m_exits, 0);
            QCOMPARE(shown(), QDate(2026, 3, 5));
        }
    }

    // Tab reaches the grid; the ring sits on the view date's day; the arrows walk it, past
    // the month's edges into the month beside.
    void gridWalk_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QDate>("to");
        QTest::newRow("right") << QDate(2026, 3, 5) << int(Qt::Key_Right) << QDate(2026, 3, 6);
        QTest::newRow("down a week") << QDate(2026, 3, 5) << int(Qt::Key_Down) << QDate(2026, 3, 12);
        QTest::newRow("right past the last day") << QDate(2026, 3, 31) << int(Qt::Key_Right) << QDate(2026, 4, 1);
        QTest::newRow("left past the first day") << QDate(2026, 3, 1) << int(Qt::Key_Left) << QDate(2026, 2, 28);
        QTest::newRow("up past the first week") << QDate(2026, 3, 3) << int(Qt::Key_Up) << QDate(2026, 2, 24);
        QTest::newRow("down past the last week") << QDate(2026, 12, 29) << int(Qt::Key_Down) << QDate(2027, 1, 5);
    }

    void gridWalk()
    {
        QFETCH(QDate, from);
        QFETCH(int, key);
        QFETCH(QDate, to);
        m_app->screens()->on_goto_date(from);
        settle();
        QVERIFY(tabTo(QStringLiteral("monthgrid")));
        const auto ringOn = [this](const QDate &day) {
            const int cell = gui()->viewdate().day_to_index(day.day());
            QQuickItem *ring = findItemInWindow(m_window, QStringLiteral("dayfocusring%1").arg(cell));
            return ring != nullptr;
        };
        QVERIFY(waitForFrame(m_window));
        QVERIFY(ringOn(from));
        QTest::keyClick(m_window, Qt::Key(key));
        QCOMPARE(shown(), to);
        QTRY_VERIFY(ringOn(to));
        QCOMPARE(gui()->prior_shaded_daynumlabel(), gui()->viewdate().day_to_index(to.day()));
        QVERIFY(m_window->activeFocusItem() == item(QStringLiteral("monthgrid")));
    }

    void ringOnlyWithKeyboardFocus()
    {
        QQuickItem *grid = item(QStringLiteral("monthgrid"));
        QVERIFY(grid);
        // A click on a day leaves the focus where it was; here the grid gets it by the mouse.
        item(QStringLiteral("hbbutton"))->forceActiveFocus(Qt::MouseFocusReason);
        grid->forceActiveFocus(Qt::MouseFocusReason);
        QCOMPARE(m_window->activeFocusItem(), grid);
        QVERIFY(waitForFrame(m_window));
        const int cell = gui()->viewdate().day_to_index(5);
        QVERIFY(!findItemInWindow(m_window, QStringLiteral("dayfocusring%1").arg(cell)));
    }

    // The event dialogs take the focus when they open, walk every field and button with Tab
    // (out of the note too) and press their main button with Enter.
    void eventDialogTabOrder_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("Add Event") << 6
                                   << QStringList{"summary", "description", "calendar", "category", "cancel", "create"};
        QTest::newRow("Edit Event") << 5
                                    << QStringList{"summary", "description", "calendar", "category", "copy", "delete",
                                                   "cancel", "update"};
    }

    void eventDialogTabOrder()
    {
        QFETCH(int, day);
        QFETCH(QStringList, order);
        m_app->screens()->on_goto_date(QDate(2026, 3, day));
        settle();
        QVERIFY(tabTo(QStringLiteral("monthgrid")));
        key(Qt::Key_Return);
        settle();
        if (topTitle().startsWith(QLatin1String("Event List"))) {
            QCOMPARE(focusName(), QStringLiteral("listevent_0"));
            key(Qt::Key_Return);   // opens the focused event
            settle();
        }
        QCOMPARE(topTitle(), day == 6 ? QStringLiteral("Add Event") : QStringLiteral("Edit Event"));
        QStringList walked{focusName()};
        for (int i = 1; i < order.size() + 1; ++i) {
            key(Qt::Key_Tab);
            walked << focusName();
        }
        // Round and back to the first field: the keys stay in the dialog.
        QCOMPARE(walked, order + QStringList{order.first()});
        key(Qt::Key_Backtab);
        QCOMPARE(focusName(), order.last());
        // Enter on the focused Cancel presses it, not the main button.
        QVERIFY(tabTo(QStringLiteral("cancel")));
        key(Qt::Key_Return);
        settle();
        QCOMPARE(m_app->popupStack()->count(), 0);
    }

    void noteTakesCtrlTabAsTabCharacter()
    {
        m_app->screens()->on_goto_date(QDate(2026, 3, 6));
        settle();
        QVERIFY(tabTo(QStringLiteral("monthgrid")));
        key(Qt::Key_Space);
        settle();
        QCOMPARE(topTitle(), QStringLiteral("Add Event"));
        key(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("description"));
        typeText(QStringLiteral("a"));
        key(Qt::Key_Tab, Qt::ControlModifier);
        typeText(QStringLiteral("b"));
        QCOMPARE(item(QStringLiteral("description"))->property("text").toString(), QStringLiteral("a\tb"));
        QCOMPARE(focusName(), QStringLiteral("description"));
        key(Qt::Key_Backtab);
        QCOMPARE(focusName(), QStringLiteral("summary"));
        // Escape closes no dialog; Cancel asks first, with the focus on the question's Cancel,
        // so Enter keeps the edits; Confirm is one Tab further.
        key(Qt::Key_Escape);
        QCOMPARE(topTitle(), QStringLiteral("Add Event"));
        QVERIFY(tabTo(QStringLiteral("cancel")));
        key(Qt::Key_Space);
        settle();
        QCOMPARE(topTitle(), QStringLiteral("Confirm Event Close"));
        QCOMPARE(focusName(), QStringLiteral("confirmno"));
        key(Qt::Key_Return);
        settle();
        QCOMPARE(topTitle(), QStringLiteral("Add Event"));
        QCOMPARE(item(QStringLiteral("description"))->property("text").toString(), QStringLiteral("a\tb"));
        QVERIFY(tabTo(QStringLiteral("cancel")));
        key(Qt::Key_Return);
        settle();
        QCOMPARE(focusName(), QStringLiteral("confirmno"));
        key(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("confirmyes"));
        key(Qt::Key_Return);
        settle();
        QCOMPARE(m_app->popupStack()->count(), 0);
    }

    // Every confirmation against the keys pressed as it opens. Those whose Confirm deletes or
    // discards open on Cancel, so neither Enter nor Space loses anything; those that lose
    // nothing keep Confirm as their main button. Escape closes no dialog.
    void confirmationKeys_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("outcome");   // cancelled, confirmed, or open
        const struct {
            const char *kind;
            bool losesWork;
        } confirmations[] = {{"close with unsaved changes", true}, {"event delete", true}, {"event edits discarded", true},
                             {"folder change with unsaved changes", true}, {"close without changes", false},
                             {"many search results", false}};
        for (const auto &c : confirmations) {
            const char *pressed = c.losesWork ? "cancelled" : "confirmed";
            QTest::addRow("%s, Enter", c.kind) << c.kind << int(Qt::Key_Return) << pressed;
            QTest::addRow("%s, keypad Enter", c.kind) << c.kind << int(Qt::Key_Enter) << pressed;
            QTest::addRow("%s, Space", c.kind) << c.kind << int(Qt::Key_Space) << pressed;
            QTest::addRow("%s, Escape", c.kind) << c.kind << int(Qt::Key_Escape) << "open";
        }
    }

    void confirmationKeys()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(QString, outcome);
        const Edate march5(3, 5, 2026);
        DayEvents *day = m_fx.tables.events.find(march5);
        EventData *piano = day ? day->find(QStringLiteral("work.ics"), QStringLiteral("w1")) : nullptr;
        QVERIFY(piano);
        const int exitsBefore = m_exits;
        QSignalSpy folderChange(m_app->settingsgui(), &SettingsGUI::folderChangeWanted);
        m_fx.tables.dirty[QStringLiteral("work.ics")] = kind.contains(QLatin1String("unsaved"));
        m_app->searchgui()->fill_search_matches({});
        QString below;   // the dialog under the confirmation
        if (kind == QLatin1String("close with unsaved changes")) {
            m_app->velmora().warn_before_exit(true);
        } else if (kind == QLatin1String("close without changes")) {
            m_app->velmora().warn_before_exit(false);
        } else if (kind == QLatin1String("event delete")) {
            EditEventDialog::open(gui(), march5, *piano)->on_event_delete();
            below = QStringLiteral("Edit Event");
        } else if (kind == QLatin1String("event edits discarded")) {
            AddEventDialog *add = AddEventDialog::open(gui(), Edate(3, 6, 2026));
            add->setSummary(QStringLiteral("Draft"));
            add->on_event_cancel();
            below = QStringLiteral("Add Event");
        } else if (kind.startsWith(QLatin1String("folder change"))) {
            QVERIFY(m_app->settingsgui()->on_calendarsfolder_touch());
        } else {
            m_app->searchgui()->setSearchfor(QStringLiteral("piano"));
            m_app->searchgui()->on_search_button(1);
        }
        settle();
        const QString title = topTitle();
        QVERIFY2(title.startsWith(QLatin1String("Confirm")), qPrintable(title));
        QTest::keyClick(m_window, Qt::Key(key));
        settle();

        const bool confirmed = m_exits > exitsBefore || !folderChange.isEmpty() || !m_fx.tables.events.contains(march5) ||
                               m_app->searchgui()->resultslabel() == QLatin1String("Matching Days: 1") ||
                               (!below.isEmpty() && topTitle() != below && topTitle() != title);
        // A confirmed close leaves its question up: the process would have ended.
        const QString happened = confirmed ? QStringLiteral("confirmed") : topTitle() == title ? QStringLiteral("open")
                                                                                              : QStringLiteral("cancelled");
        if (kind == QLatin1String("event edits discarded") && topTitle() == below)
            QCOMPARE(item(QStringLiteral("summary"))->property("text").toString(), QStringLiteral("Draft"));
        closeAllPopups();
        m_fx.tables.dirty[QStringLiteral("work.ics")] = false;
        m_exits = exitsBefore;
        reopenFileWrites();   // shut by the close, which ends no test process
        m_app->searchgui()->setSearchfor(QString());
        m_app->searchgui()->fill_search_matches({});
        settle();
        QCOMPARE(happened, outcome);
    }

    // A whole session without the mouse: an event added, edited and saved, and the month
    // changed, all from keys.
    void keyboardOnlyAddEditSave()
    {
        m_app->screens()->on_goto_date(QDate(2026, 3, 9));
        settle();
        QVERIFY(tabTo(QStringLiteral("hbbutton")));
        QVERIFY(tabTo(QStringLiteral("monthgrid")));
        // Add: Enter on an empty day, type the title, pick the calendar from its menu.
        key(Qt::Key_Return);
        settle();
        QCOMPARE(topTitle(), QStringLiteral("Add Event"));
        typeText(QStringLiteral("Lesson"));
        QVERIFY(tabTo(QStringLiteral("calendar")));
        key(Qt::Key_Space);
        settle();
        QTRY_COMPARE(focusName(), QStringLiteral("calendaritem_work.ics"));
        key(Qt::Key_Return);
        settle();
        QCOMPARE(item(QStringLiteral("calendar"))->property("text").toString(), QStringLiteral("work.ics"));
        QVERIFY(tabTo(QStringLiteral("summary")));
        key(Qt::Key_Return);   // Enter in the title: Create
        settle();
        QCOMPARE(m_app->popupStack()->count(), 0);
        QCOMPARE(gui()->days()->events(gui()->viewdate().day_to_index(9))->rowCount(), 1);

        // The focus is back on the grid, ring and all: walk to the 9th's neighbour and back,
        // edit the event.
        QCOMPARE(focusName(), QStringLiteral("monthgrid"));
        QTRY_VERIFY(item(QStringLiteral("dayfocusring%1").arg(gui()->viewdate().day_to_index(9))));
        key(Qt::Key_Right);
        key(Qt::Key_Left);
        key(Qt::Key_Return);
        settle();
        QCOMPARE(topTitle(), QStringLiteral("Event List for Mar 9, 2026"));
        key(Qt::Key_Return);
        settle();
        QCOMPARE(topTitle(), QStringLiteral("Edit Event"));
        key(Qt::Key_End);
        typeText(QStringLiteral(" two"));
        key(Qt::Key_Enter);   // the keypad's Enter: Update
        settle();
        QCOMPARE(m_app->popupStack()->count(), 0);

        // Save; the busy popup's Okay takes the focus once the save is done, and Enter closes it.
        QSignalSpy saved(m_app->storage(), &CalendarsStorage::saveFinished);
        key(Qt::Key_S, Qt::ControlModifier);
        // The save may have finished while the key was being delivered.
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), 30000);
        settle();
        QCOMPARE(topTitle(), QStringLiteral("Busy Wait"));
        QTRY_COMPARE(focusName(), QStringLiteral("busyokay"));
        key(Qt::Key_Return);
        settle();
        QCOMPARE(m_app->popupStack()->count(), 0);
        const QByteArray file = readFile(QDir(m_cals.path()).filePath(QStringLiteral("work.ics")));
        QVERIFY(file.contains("SUMMARY:Lesson two\r\n"));
        QVERIFY(file.contains("SUMMARY:Piano\r\n"));

        // And on to the next month.
        key(Qt::Key_PageDown);
        QCOMPARE(shown(), QDate(2026, 4, 9));
    }

    // Search without the mouse: Ctrl+F, the term, Return searches, Tab reaches a result and
    // Enter opens its day.
    void searchByKeys()
    {
        m_app->screens()->on_goto_date(QDate(2026, 6, 1));
        settle();
        key(Qt::Key_F, Qt::ControlModifier);
        settle();
        QCOMPARE(m_app->screens()->currentScreen(), QStringLiteral("search"));
        QVERIFY(tabTo(QStringLiteral("searchfor")));
        typeText(QStringLiteral("piano"));
        key(Qt::Key_Return);
        settle();
        QTRY_VERIFY(item(QStringLiteral("searchresult_0")));
        QVERIFY(tabTo(QStringLiteral("searchresult_0")));
        key(Qt::Key_Return);
        settle();
        QCOMPARE(m_app->screens()->currentScreen(), QStringLiteral("month"));
        QCOMPARE(shown(), QDate(2026, 3, 5));
    }

    // The folder chooser: a typed path opens its folder or says why not, and the keys walk
    // the folders.
    void chooserTypedPath_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("folder");   // <start> is the chooser's start folder
        QTest::addColumn<QString>("error");
        const QString start = QStringLiteral("<start>");
        QTest::newRow("existing, absolute") << "<start>/Sync/Calendars" << "<start>/Sync/Calendars" << "";
        QTest::newRow("existing, relative") << "Sync" << "<start>/Sync" << "";
        QTest::newRow("with a slash at the end") << "<start>/Sync/" << "<start>/Sync" << "";
        QTest::newRow("missing") << "<start>/Nowhere" << start << "No such folder: <start>/Nowhere";
        QTest::newRow("a file") << "<start>/notes.txt" << start << "Not a folder: <start>/notes.txt";
        QTest::newRow("~") << "~" << QDir::homePath() << "";
        QTest::newRow("~/ and more") << "~/." << QDir::homePath() << "";
    }

    void chooserTypedPath()
    {
        QFETCH(QString, typed);
        QFETCH(QString, folder);
        QFETCH(QString, error);
        QTemporaryDir root;
        const QString start = root.path();
        QVERIFY(QDir(start).mkpath(QStringLiteral("Sync/Calendars")));
        QVERIFY(writeFile(QDir(start).filePath(QStringLiteral("notes.txt")), "x"));
        const auto expand = [&start](QString text) { return text.replace(QLatin1String("<start>"), start); };
        QString picked;
        m_app->chooser()->open(new FolderChooser(
            start, false, [&picked](const QString &path) { picked = path; }, [this] { m_app->chooser()->close(); },
            m_app));
        settle();
        QCOMPARE(focusName(), QStringLiteral("chooserpathfield"));
        key(Qt::Key_A, Qt::ControlModifier);
        typeText(expand(typed));
        key(Qt::Key_Return);
        QCOMPARE(m_app->chooser()->folderchooser()->folder(), expand(folder));
        QCOMPARE(m_app->chooser()->folderchooser()->typedPathError(), expand(error));
        QTRY_COMPARE(item(QStringLiteral("chooserpathfield"))->property("text").toString(),
                     error.isEmpty() ? expand(folder) : expand(typed));
        // Tab goes round the chooser only; the menu button behind it is never reached.
        for (int i = 0; i < 12; ++i) {
            key(Qt::Key_Tab);
            QVERIFY(focusName() != QLatin1String("hbbutton"));
        }
        // "Use This Folder" picks the folder opened; with a typed path that is no folder still
        // in the field, nothing, and the message stays.
        QVERIFY(tabTo(QStringLiteral("chooserselect")));
        key(Qt::Key_Return);
        QCOMPARE(picked, error.isEmpty() ? expand(folder) : QString());
        QCOMPARE(m_app->chooser()->folderchooser_open(), !error.isEmpty());
        if (m_app->chooser()->folderchooser_open()) {
            QCOMPARE(m_app->chooser()->folderchooser()->typedPathError(), expand(error));
            m_app->chooser()->folderchooser()->exit();
        }
        settle();
    }

    // "Use This Folder" with a path typed into the Folder field and no Enter: it takes that
    // path as Enter would; a path that is no folder gets Enter's message and picks nothing.
    void chooserUseTypedPath_data()
    {
        QTest::addColumn<QString>("typed");    // <start> is the chooser's start folder; empty: not edited
        QTest::addColumn<QString>("picked");   // empty: nothing picked, the chooser stays
        QTest::addColumn<QString>("error");
        QTest::newRow("not edited") << "" << "<start>" << "";
        QTest::newRow("existing folder") << "<start>/Sync/Calendars" << "<start>/Sync/Calendars" << "";
        QTest::newRow("relative") << "Sync" << "<start>/Sync" << "";
        QTest::newRow("missing") << "<start>/Nowhere" << "" << "No such folder: <start>/Nowhere";
        QTest::newRow("a file") << "<start>/notes.txt" << "" << "Not a folder: <start>/notes.txt";
        QTest::newRow("~") << "~" << QDir::homePath() << "";
        QTest::newRow("blank") << "   " << "<start>" << "";
    }

    void chooserUseTypedPath()
    {
        QFETCH(QString, typed);
        QFETCH(QString, picked);
        QFETCH(QString, error);
        QTemporaryDir root;
        const QString start = root.path();
        QVERIFY(QDir(start).mkpath(QStringLiteral("Sync/Calendars")));
        QVERIFY(writeFile(QDir(start).filePath(QStringLiteral("notes.txt")), "x"));
        const auto expand = [&start](QString text) { return text.replace(QLatin1String("<start>"), start); };
        QStringList pickedPaths;
        m_app->chooser()->open(new FolderChooser(
            start, false, [&pickedPaths](const QString &path) { pickedPaths << path; },
            [this] { m_app->chooser()->close(); }, m_app));
        settle();
        QQuickItem *field = item(QStringLiteral("chooserpathfield"));
        QVERIFY(field);
        if (!typed.isEmpty()) {
            field->forceActiveFocus(Qt::MouseFocusReason);
            key(Qt::Key_A, Qt::ControlModifier);
            typeText(expand(typed));
        }
        QQuickItem *select = item(QStringLiteral("chooserselect"));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, select->mapToScene(QPointF(select->width() / 2, select->height() / 2)).toPoint());
        settle();
        QCOMPARE(pickedPaths, picked.isEmpty() ? QStringList() : QStringList{expand(picked)});
        QCOMPARE(m_app->chooser()->folderchooser_open(), picked.isEmpty());
        if (m_app->chooser()->folderchooser_open()) {
            QCOMPARE(m_app->chooser()->folderchooser()->typedPathError(), expand(error));
            QCOMPARE(m_app->chooser()->folderchooser()->folder(), start);
            m_app->chooser()->folderchooser()->exit();
            settle();
        }
    }

    // Under its path the chooser says how many calendar files the folder shown holds, named
    // as the load finds them.
    void chooserCountsCalendarFiles_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << QStringList{"notes.txt"} << "No calendar files (.ics) here";
        QTest::newRow("one") << QStringList{"home.ics", "home.ics.bak"} << "1 calendar file (.ics) here";
        QTest::newRow("three, one hidden, capitals not counted")
            << QStringList{"a.ics", "b.ics", ".c.ics", "Work.ICS", "sub.ics/"} << "3 calendar files (.ics) here";
    }

    void chooserCountsCalendarFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, shown);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("Empty")));
        for (const QString &name : files) {
            if (name.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(root.path()).mkpath(name));
            else
                QVERIFY(writeFile(QDir(root.path()).filePath(name), "x"));
        }
        auto *chooser = new FolderChooser(root.path(), false, {}, [this] { m_app->chooser()->close(); }, m_app);
        m_app->chooser()->open(chooser);
        settle();
        const auto countText = [this] {
            QQuickItem *label = item(QStringLiteral("choosericscount"));
            return label ? label->property("text").toString() : QStringLiteral("<none>");
        };
        QTRY_COMPARE(countText(), shown);
        chooser->enter(QDir(root.path()).filePath(QStringLiteral("Empty")));
        QTRY_COMPARE(countText(), QStringLiteral("No calendar files (.ics) here"));
        chooser->back();
        QTRY_COMPARE(countText(), shown);
        chooser->exit();
        settle();
    }

    void chooserKeysWalkFolders()
    {
        QTemporaryDir root;
        const QString start = root.path();
        QVERIFY(QDir(start).mkpath(QStringLiteral("Alpha")));
        QVERIFY(QDir(start).mkpath(QStringLiteral("Beta/Inner")));
        auto *chooser = new FolderChooser(start, false, {}, [this] { m_app->chooser()->close(); }, m_app);
        chooser->setLastUsedFolder(start + QStringLiteral("/Beta"));
        m_app->chooser()->open(chooser);
        settle();
        // The Folder field first; Tab reaches the list, on its first folder.
        QCOMPARE(focusName(), QStringLiteral("chooserpathfield"));
        QTRY_COMPARE(item(QStringLiteral("chooserlist"))->property("count").toInt(), 2);
        QVERIFY(tabTo(QStringLiteral("chooserfolder_Alpha")));
        // Down to Beta, Enter opens it; Enter on its one folder opens that.
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        QCOMPARE(chooser->folder(), start + QStringLiteral("/Beta"));
        QTRY_COMPARE(item(QStringLiteral("chooserlist"))->property("count").toInt(), 1);
        QTRY_COMPARE(focusName(), QStringLiteral("chooserfolder_Inner"));
        key(Qt::Key_Return);
        QCOMPARE(chooser->folder(), start + QStringLiteral("/Beta/Inner"));
        // Backspace and Alt+Up go up; in the path field Backspace edits the text.
        key(Qt::Key_Backspace);
        QCOMPARE(chooser->folder(), start + QStringLiteral("/Beta"));
        QVERIFY(tabTo(QStringLiteral("chooserpathfield")));
        key(Qt::Key_Backspace);
        QCOMPARE(chooser->folder(), start + QStringLiteral("/Beta"));
        key(Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(chooser->folder(), start);
        // The places row: the last used folder is a Tab stop and Enter goes there.
        QVERIFY(tabTo(QStringLiteral("chooserplace_Last used")));
        key(Qt::Key_Return);
        QCOMPARE(chooser->folder(), start + QStringLiteral("/Beta"));
        QVERIFY(tabTo(QStringLiteral("chooserplace_Home")));
        key(Qt::Key_Space);
        QCOMPARE(chooser->folder(), QDir::homePath());
        chooser->exit();
        settle();
    }

    // Each way the keyboard opens a screen or a popup leaves the focus on its first control,
    // shown: Ctrl+F in "Search for" (from the Search screen's results too), a search result's
    // day in the grid's ring, Settings and Help from the drawer and F1, the chooser in its
    // Folder field, and every popup on its first control.
    void keyboardRoutesFocusFirstControl_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("focused");
        QTest::newRow("Ctrl+F") << "ctrl+f" << "searchfor";
        QTest::newRow("Ctrl+F on Search, from its results") << "ctrl+f again" << "searchfor";
        QTest::newRow("search result, Enter") << "search result" << "monthgrid";
        QTest::newRow("Settings from the drawer") << "drawer settings" << "colortheme";
        QTest::newRow("F1") << "f1" << "explorecalendarsfolder";
        QTest::newRow("Escape from Help") << "escape to month" << "monthgrid";
        QTest::newRow("folder chooser") << "chooser" << "chooserpathfield";
        QTest::newRow("drawer") << "drawer" << "month";
        QTest::newRow("Add Event") << "add" << "summary";
        QTest::newRow("Event List") << "list" << "listevent_0";
        QTest::newRow("category menu") << "category menu" << "categoryitem_(none)";
        QTest::newRow("delete confirmation") << "delete" << "confirmno";
        QTest::newRow("New Calendar") << "new calendar" << "newcalname";
        QTest::newRow("Go To Date") << "goto" << "gotopickercontent";
    }

    void keyboardRoutesFocusFirstControl()
    {
        QFETCH(QString, route);
        QFETCH(QString, focused);
        QVERIFY(tabTo(QStringLiteral("monthgrid")));
        if (route == QLatin1String("ctrl+f")) {
            key(Qt::Key_F, Qt::ControlModifier);
        } else if (route == QLatin1String("ctrl+f again") || route == QLatin1String("search result")) {
            key(Qt::Key_F, Qt::ControlModifier);
            settle();
            typeText(QStringLiteral("piano"));
            key(Qt::Key_Return);
            settle();
            QTRY_VERIFY(item(QStringLiteral("searchresult_0")));
            QVERIFY(tabTo(QStringLiteral("searchresult_0")));
            key(route == QLatin1String("search result") ? Qt::Key_Return : Qt::Key_F,
                route == QLatin1String("search result") ? Qt::NoModifier : Qt::ControlModifier);
        } else if (route == QLatin1String("drawer settings") || route == QLatin1String("drawer")) {
            QVERIFY(tabTo(QStringLiteral("hbbutton")));
            key(Qt::Key_Return);
            settle();
            if (route == QLatin1String("drawer settings")) {
                QVERIFY(tabTo(QStringLiteral("settings")));
                key(Qt::Key_Return);
            }
        } else if (route == QLatin1String("f1")) {
            key(Qt::Key_F1);
        } else if (route == QLatin1String("escape to month")) {
            key(Qt::Key_F1);
            settle();
            QCOMPARE(m_app->screens()->currentScreen(), QStringLiteral("help"));
            key(Qt::Key_Escape);
        } else if (route == QLatin1String("chooser")) {
            m_app->chooser()->open(new FolderChooser(m_cals.path(), false, {}, [this] { m_app->chooser()->close(); }, m_app));
        } else if (route == QLatin1String("add") || route == QLatin1String("category menu")) {
            m_app->screens()->on_goto_date(QDate(2026, 3, 6));
            settle();
            QVERIFY(tabTo(QStringLiteral("monthgrid")));
            key(Qt::Key_Return);
            if (route == QLatin1String("category menu")) {
                settle();
                QVERIFY(tabTo(QStringLiteral("category")));
                key(Qt::Key_Space);
            }
        } else if (route == QLatin1String("list") || route == QLatin1String("delete")) {
            key(Qt::Key_Return);   // the 5th has Piano
            if (route == QLatin1String("delete")) {
                settle();
                key(Qt::Key_Return);
                settle();
                QVERIFY(tabTo(QStringLiteral("delete")));
                key(Qt::Key_Return);
            }
        } else if (route == QLatin1String("new calendar")) {
            QVERIFY(tabTo(QStringLiteral("hbbutton")));
            key(Qt::Key_Return);
            settle();
            QVERIFY(tabTo(QStringLiteral("new")));
            key(Qt::Key_Return);
        } else if (route == QLatin1String("goto")) {
            key(Qt::Key_G, Qt::ControlModifier);
        }
        settle();
        QTRY_COMPARE(focusName(), focused);
        QQuickItem *focusItem = m_window->activeFocusItem();
        const int reason = focusItem->property("focusReason").isValid() ? focusItem->property("focusReason").toInt() : -1;
        if (reason >= 0)
            QVERIFY2(reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason,
                     qPrintable(QString::number(reason)));
        if (focused == QLatin1String("monthgrid")) {
            QVERIFY(waitForFrame(m_window));
            QVERIFY(item(QStringLiteral("dayfocusring%1").arg(gui()->focusIndex())));
            if (route == QLatin1String("search result"))
                QCOMPARE(shown(), QDate(2026, 3, 5));
            key(Qt::Key_Right);   // and the arrows walk from there
            QCOMPARE(shown(), (route == QLatin1String("search result") ? QDate(2026, 3, 5) : QDate(2026, 3, 5)).addDays(1));
        }
        // Back to the Month screen with nothing open.
        if (m_app->chooser()->folderchooser())
            m_app->chooser()->folderchooser()->exit();
        if (findItemInWindow(m_window, QStringLiteral("gotopickercontent")) || findItemInWindow(m_window, QStringLiteral("categorymenulist")))
            key(Qt::Key_Escape);
        closeAllPopups();
        m_app->screens()->setDrawerOpen(false);
        m_app->searchgui()->setSearchfor(QString());
        m_app->screens()->switch_to_screen(QStringLiteral("month"));
        settle();
    }

    // Tab walks every screen and popup in reading order: rows from top to bottom, left to
    // right within a row, then round to the first control.
    void tabOrderFollowsReadingOrder_data()
    {
        QTest::addColumn<QString>("where");
        for (const char *where : {"month", "search", "settings", "Add Event", "Edit Event", "Event List", "confirmation",
                                  "New Calendar", "folder chooser", "drawer", "Go To Date"})
            QTest::newRow(where) << where;
    }

    void tabOrderFollowsReadingOrder()
    {
        QFETCH(QString, where);
        QTemporaryDir chooserRoot;
        QVERIFY(QDir(chooserRoot.path()).mkpath(QStringLiteral("Sub")));
        if (where == QLatin1String("search")) {
            m_app->searchgui()->setSearchfor(QStringLiteral("piano"));
            m_app->searchgui()->on_search_button();
            m_app->screens()->switch_to_screen(QStringLiteral("search"));
        } else if (where == QLatin1String("settings")) {
            m_app->screens()->switch_to_screen(QStringLiteral("settings"));
        } else if (where == QLatin1String("Add Event")) {
            AddEventDialog::open(gui(), Edate(3, 6, 2026));
        } else if (where == QLatin1String("Edit Event")) {
            EditEventDialog::open(gui(), Edate(3, 5, 2026), *m_fx.tables.events.find(Edate(3, 5, 2026))->find(QStringLiteral("work.ics"), QStringLiteral("w1")));
        } else if (where == QLatin1String("Event List")) {
            EventListDialog::open(gui(), Edate(3, 5, 2026));
        } else if (where == QLatin1String("confirmation")) {
            m_app->velmora().warn_before_exit(true);
        } else if (where == QLatin1String("New Calendar")) {
            m_app->screens()->on_menu_new();
        } else if (where == QLatin1String("folder chooser")) {
            auto *chooser = new FolderChooser(chooserRoot.path(), false, {}, [this] { m_app->chooser()->close(); }, m_app);
            chooser->setLastUsedFolder(chooserRoot.path() + QStringLiteral("/Sub"));
            m_app->chooser()->open(chooser);
        } else if (where == QLatin1String("drawer")) {
            m_app->screens()->setDrawerOpen(true);
        } else if (where == QLatin1String("Go To Date")) {
            key(Qt::Key_G, Qt::ControlModifier);
        }
        settle();
        m_app->screens()->setDrawerOpen(where == QLatin1String("drawer"));
        settle();
        // One round of Tab from wherever the focus is.
        QList<QQuickItem *> round;
        key(Qt::Key_Tab);
        for (int i = 0; i < 60; ++i) {
            QQuickItem *now = m_window->activeFocusItem();
            if (!now || round.contains(now))
                break;
            round << now;
            key(Qt::Key_Tab);
        }
        QVERIFY2(round.size() >= 2, qPrintable(QString::number(round.size())));
        // Started at the control that comes first in reading order.
        const auto rectOf = [](const QQuickItem *it) { return it->mapRectToScene(QRectF(0, 0, it->width(), it->height())); };
        const auto before = [&](const QQuickItem *a, const QQuickItem *b) {
            const QRectF ra = rectOf(a);
            const QRectF rb = rectOf(b);
            const double overlap = std::min(ra.bottom(), rb.bottom()) - std::max(ra.top(), rb.top());
            if (overlap > 0.5 * std::min(ra.height(), rb.height()))
                return ra.left() < rb.left();
            return ra.top() < rb.top();
        };
        const auto first = std::min_element(round.cbegin(), round.cend(), [&](const QQuickItem *a, const QQuickItem *b) {
            return before(a, b);
        });
        std::rotate(round.begin(), round.begin() + (first - round.cbegin()), round.end());
        QStringList names;
        for (const QQuickItem *it : round)
            names << (it->objectName().isEmpty() ? QString::fromLatin1(it->metaObject()->className()) : it->objectName());
        for (int i = 1; i < round.size(); ++i)
            QVERIFY2(before(round[i - 1], round[i]), qPrintable(names.join(QStringLiteral(" > "))));
        if (where == QLatin1String("folder chooser"))
            QCOMPARE(names.first(), QStringLiteral("chooserpathfield"));

        if (m_app->chooser()->folderchooser())
            m_app->chooser()->folderchooser()->exit();
        if (findItemInWindow(m_window, QStringLiteral("gotopickercontent")))
            key(Qt::Key_Escape);
        closeAllPopups();
        m_app->screens()->setDrawerOpen(false);
        m_app->searchgui()->setSearchfor(QString());
        m_app->searchgui()->fill_search_matches({});
        m_app->screens()->switch_to_screen(QStringLiteral("month"));
        settle();
    }

    // One month per full notch, gathered over small touchpad deltas; none over a day whose
    // events scroll.
    void wheel_data()
    {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<QDate>("date");
        QTest::newRow("notch away: month before") << QList<int>{120} << QDate(2026, 2, 5);
        QTest::newRow("notch towards: month after") << QList<int>{-120} << QDate(2026, 4, 5);
        QTest::newRow("touchpad, one notch in four") << QList<int>{30, 30, 30, 30} << QDate(2026, 2, 5);
        QTest::newRow("touchpad, short of a notch") << QList<int>{40, 40, 20} << QDate(2026, 3, 5);
        QTest::newRow("turned back before a notch") << QList<int>{90, -60, 90} << QDate(2026, 3, 5);
        QTest::newRow("two notches at once") << QList<int>{-240} << QDate(2026, 5, 5);
    }

    void wheel()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(QDate, date);
        const int blank = 0;   // 1 March 2026 is a Sunday: the first cell is a day with no events
        QVERIFY(gui()->viewdate().relday_is_in_month(blank));
        for (int delta : deltas)
            wheelOver(blank, delta);
        settle();
        QCOMPARE(shown(), date);
        // What was gathered short of a notch does not carry over into the next test.
        wheelOver(blank, deltas.first() > 0 ? -1 : 1);
        wheelOver(blank, deltas.first() > 0 ? 1 : -1);
    }

    void wheelScrollsCrowdedDay()
    {
        // Enough events on the 5th that its list scrolls.
        QByteArray events;
        for (int i = 0; i < 30; ++i)
            events += "BEGIN:VEVENT\r\nUID:c" + QByteArray::number(i) + "\r\nDTSTAMP:20260101T090000Z\r\n"
                      "DTSTART;VALUE=DATE:20260305\r\nSUMMARY:Crowd " + QByteArray::number(i) + "\r\nEND:VEVENT\r\n";
        parseOneIcsFile("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + events + "END:VCALENDAR\r\n",
                        QStringLiteral("crowd.ics"), m_fx.tables);
        m_app->velmora().refill_month_widgets();
        settle();
        const int cell = gui()->viewdate().day_to_index(5);
        QTRY_VERIFY(findItemInWindow(m_window, QStringLiteral("moreevents%1").arg(cell)));
        wheelOver(cell, -120);
        wheelOver(cell, -120);
        settle();
        QCOMPARE(shown(), QDate(2026, 3, 5));
    }

    // The ring on a day and the frame round a focused button stand out (3:1 or more, as for
    // any mark that is not text) from what lies under them, in both themes; the focused
    // button's caption keeps 4.5:1 on its background.
    void focusColoursContrast_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("Dark") << true;
        QTest::newRow("Light") << false;
    }

    void focusColoursContrast()
    {
        QFETCH(bool, dark);
        if (m_app->theme()->dark() != dark)
            m_app->screens()->on_theme(QStringLiteral("settingsscreen"), false);
        settle();
        QVERIFY(tabTo(QStringLiteral("hbbutton")));
        QVERIFY(tabTo(QStringLiteral("monthgrid")));
        QVERIFY(waitForFrame(m_window));
        QQuickItem *ring = item(QStringLiteral("dayfocusring%1").arg(gui()->focusIndex()));
        QVERIFY(ring);
        const QColor ringColor = ring->property("border").value<QObject *>()->property("color").value<QColor>();
        const QColor background(m_app->theme()->background());
        QVERIFY2(contrast(ringColor, background) >= 3.0, qPrintable(ringColor.name()));

        // A dialog's Cancel button with the keyboard's frame round it, over the popup.
        m_app->popups()->info_message(QStringLiteral("Hello"));
        settle();
        QQuickItem *frame = item(QStringLiteral("focusframe"));
        QVERIFY(frame);
        QCOMPARE(frame->parentItem(), item(QStringLiteral("infoclose")));
        const QColor frameColor = frame->property("border").value<QObject *>()->property("color").value<QColor>();
        QObject *popup = m_window->findChild<QObject *>(QStringLiteral("popup_0"));
        QVERIFY(popup);
        const QColor popupBackground = popup->property("background").value<QQuickItem *>()->property("color").value<QColor>();
        QVERIFY2(contrast(frameColor, popupBackground) >= 3.0, qPrintable(frameColor.name() + " on " + popupBackground.name()));
        closeAllPopups();
        settle();

        // The menu button on the blue bar.
        QVERIFY(tabTo(QStringLiteral("hbbutton")));
        QCOMPARE(frame->parentItem(), item(QStringLiteral("hbbutton")));
        const QColor hbFrame = frame->property("border").value<QObject *>()->property("color").value<QColor>();
        const QColor bar = item(QStringLiteral("toolbar"))->property("background").value<QQuickItem *>()->property("color").value<QColor>();
        QVERIFY2(contrast(hbFrame, bar) >= 3.0, qPrintable(hbFrame.name() + " on " + bar.name()));
        if (!m_app->theme()->dark())
            m_app->screens()->on_theme(QStringLiteral("settingsscreen"), false);
    }

    // Enter in the New Calendar name field presses Add.
    void newCalendarNameTakesEnter()
    {
        // From the drawer, by keys: Enter on the menu button, Tab to New Calendar, Enter.
        QVERIFY(tabTo(QStringLiteral("hbbutton")));
        key(Qt::Key_Return);
        settle();
        QVERIFY(m_app->screens()->drawerOpen());
        QVERIFY(tabTo(QStringLiteral("new")));
        key(Qt::Key_Return);
        settle();
        QVERIFY(!m_app->screens()->drawerOpen());
        QCOMPARE(focusName(), QStringLiteral("newcalname"));
        typeText(QStringLiteral("Trips"));
        key(Qt::Key_Return);
        settle();
        QVERIFY(m_fx.tables.calendars.contains(QStringLiteral("Trips.ics")));
        closeAllPopups();   // the toast that says it was added
        m_app->screens()->setDrawerOpen(false);
    }

    // The calendars folder changed without the mouse: drawer, Settings, the folder field, the
    // messages, a typed path in the chooser, and the load's Okay.
    void folderChangeByKeys()
    {
        QTemporaryDir other;
        QVERIFY(writeFile(QDir(other.path()).filePath(QStringLiteral("trips.ics")), kWork));
        QVERIFY(tabTo(QStringLiteral("hbbutton")));
        key(Qt::Key_Return);
        settle();
        QVERIFY(tabTo(QStringLiteral("settings")));
        key(Qt::Key_Return);
        settle();
        QCOMPARE(m_app->screens()->currentScreen(), QStringLiteral("settings"));
        QVERIFY(tabTo(QStringLiteral("calendarsfolder")));
        key(Qt::Key_Return);
        settle();
        // Unsaved changes ask first, on Cancel: Tab to Confirm; then the folder-selection
        // message, closed with Enter.
        QCOMPARE(topTitle(), SettingsGUI::folderChangeTitle);
        QCOMPARE(focusName(), QStringLiteral("confirmno"));
        QVERIFY(tabTo(QStringLiteral("confirmyes")));
        for (int i = 0; i < 3 && !m_app->chooser()->folderchooser_open(); ++i) {
            QVERIFY(m_app->popupStack()->count() > 0);
            key(Qt::Key_Return);
            settle();
        }
        QVERIFY(m_app->chooser()->folderchooser_open());
        QVERIFY(tabTo(QStringLiteral("chooserpathfield")));
        key(Qt::Key_A, Qt::ControlModifier);
        typeText(other.path());
        key(Qt::Key_Return);
        QCOMPARE(m_app->chooser()->folderchooser()->folder(), other.path());
        QVERIFY(tabTo(QStringLiteral("chooserselect")));
        key(Qt::Key_Return);
        // The load's Okay takes the focus once the load is done.
        QTRY_COMPARE_WITH_TIMEOUT(focusName(), QStringLiteral("busyokay"), 30000);
        settle();
        QCOMPARE(m_app->settings()->calendarsfolder(), other.path());
        QVERIFY(m_fx.tables.calendars.contains(QStringLiteral("trips.ics")));
        key(Qt::Key_Return);
        settle();
        QCOMPARE(m_app->popupStack()->count(), 0);
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
