// The event dialogs through the real window: Add, Edit, Paste and Event List.
#include "app/compose.h"
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "month_screen/eventdialogs.h"
#include "month_screen/monthgui.h"
#include "settings/settings.h"
#include "support/quicksupport.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Plays a user at the month window: it clicks, types and presses, then checks popup titles, dialog
// fields, the calendar tables and the files on disk. A test first calls open(), which writes known
// calendar files and returns a Window running a whole program over them; two tests build a Window
// on a folder of their own. Opening, closing and loading finish later in the event loop, so a step
// waits for the expected titles or items before the next one acts. The popup titles, listed bottom
// first, are the main sign of which dialog has the user's attention.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

// Two calendars with events on 5 January 2026; Work.ics sorts before home.ics.
const QByteArray kHome =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other App//EN\r\nX-WR-CALNAME:Home\r\n"
    "BEGIN:VEVENT\r\nUID:home-1\r\nDTSTAMP:20251201T080000Z\r\nCREATED:20251203T080000Z\r\nDTSTART;VALUE=DATE:20260105\r\n"
    "SUMMARY:Dentist\r\nDESCRIPTION:Bring the card\\n\\n  \r\nCATEGORIES:red\r\nX-OTHER;P=\"a,b\":keep me\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:home-2\r\nDTSTAMP:20251201T080000Z\r\nCREATED:20251201T080000Z\r\nDTSTART;VALUE=DATE:20260105\r\n"
    "SUMMARY:Gym\r\nCATEGORIES:green\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:home-3\r\nDTSTAMP:20251201T080000Z\r\nDTSTART;VALUE=DATE:20260107\r\nSUMMARY:Only one\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";
// Its one event has a start time, while those of kHome are for whole days. In kHome, Gym comes
// after Dentist but has the earlier CREATED value, and listMatchesTheCell() expects Gym first.
const QByteArray kWork =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other App//EN\r\n"
    "BEGIN:VEVENT\r\nUID:work-1\r\nDTSTAMP:20251230T080000Z\r\nDTSTART:20260105T090000\r\nSUMMARY:Standup\r\n"
    "CATEGORIES:blue\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// One running program with its folders and tables, and the user's actions on it. The helpers hold
// checks of their own; a failed one leaves just the helper, and the test goes on to its next line.
struct Window {
    QTemporaryDir data;
    // Holds the run count and the settings. It lives as long as the Window, so it is still there
    // after restart().
    QTemporaryDir priv;
    // Just the path: the folder belongs to the test, must outlive this object and keeps its files
    // over a restart.
    QString calendars;
    CalendarTables tables; // the app's calendars; outlives it
    std::unique_ptr<Composition> app;

    explicit Window(const QString &calendarsFolder) : calendars(calendarsFolder) { start(); }
    ~Window() { stop(); }

    // Runs at construction and again on restart(). The files must be in place before compose() and
    // build(), and the month is shown after loading, so that its cells have the events.
    void start()
    {
        for (const QString &name : {HELP_FILE, ABOUT_FILE, TERMS_OF_USE_FILE})
            writeFile(data.filePath(name), "text\n");
        // Written just when absent, so a restart goes on with the count the program left behind.
        if (!QFile::exists(QDir(priv.path()).filePath(RUNCOUNT_FILE)))
            writeFile(QDir(priv.path()).filePath(RUNCOUNT_FILE), "5");
        // Written anew at each start, so settings changed during a run do not outlast a restart.
        writeFile(QDir(priv.path()).filePath(SETTINGS_FILE),
                  QStringLiteral("{\"calendarsfolder\": \"%1\"}").arg(calendars).toUtf8());
        app = compose(AppFolders{data.path(), priv.path()}, tables);
        QVERIFY(app->velmora().build());
        app->velmora().on_start();
        // The spy sees signals sent after it was made, so the end of loading has to arrive during
        // wait(), through the event loop.
        QSignalSpy loadedNow(app->storage(), &CalendarsStorage::loadFinished);
        QVERIFY(loadedNow.wait(30000));
        window()->resize(900, 720);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        // Popups from startup would take the first click meant for the month.
        closeAllPopups();
        app->screens()->on_goto_date(QDate(2026, 1, 5));
        // Queued work and one drawn frame come first, so that the day labels looked up by cellOf()
        // show January.
        QVERIFY(runPostedWork());
        QVERIFY(waitForFrame(window()));
    }
    void stop()
    {
        // The program goes first because it works on the tables; clearing them under a live
        // program would leave it with dangling records.
        app.reset();
        tables.clear();
    }
    // What a test finds after this was read from disk, since nothing in the tables survives
    // stop().
    void restart()
    {
        stop();
        start();
    }

    [[nodiscard]] QQuickWindow *window() const { return app->window(); }
    [[nodiscard]] QQuickItem *item(const QString &name) const { return findItem(window()->contentItem(), name); }
    // Takes entries straight off the stack instead of using the dialogs' buttons, so a dialog with
    // unsaved edits goes as well.
    void closeAllPopups() const
    {
        while (!app->popupStack()->empty())
            app->popupStack()->pop();
        QVERIFY(waitForPopupsSettled(window()));
    }
    [[nodiscard]] QStringList titles() const
    {
        QStringList out;
        for (const Popup &p : app->popupStack()->popups())
            out << p.title;
        return out;
    }
    // Empty both when no popup is open and when the top one has no body, so a polled comparison
    // simply goes on waiting.
    [[nodiscard]] QString topMessage() const
    {
        const Popup *top = app->popupStack()->top();
        return top && top->body ? top->body->message() : QString();
    }

    void click(const QString &name) const
    {
        // A popup that just closed still dims the window while it fades out.
        QVERIFY(waitForPopupsSettled(window()));
        // Looked up again at each poll, since a dialog's items can appear some time after its
        // title is on the stack.
        QQuickItem *it = nullptr;
        QTRY_VERIFY2((it = item(name)) != nullptr, qPrintable(name));
        const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }
    // The cell of a day of the shown month.
    [[nodiscard]] int cellOf(int day) const
    {
        // Takes the first cell whose label shows that number, or -1 for none. With -1 the callers
        // ask for "daynumlabel-1", which is no cell's name, and their own checks then fail.
        for (int i = 0; i < NUM_GUI_WEEKS * NUM_GUI_DAYS; ++i) {
            QQuickItem *label = item(QStringLiteral("daynumlabel%1").arg(i));
            if (label && label->property("text").toString() == QString::number(day))
                return i;
        }
        return -1;
    }
    // Taps the day number, not the middle of the cell: an event label there would open its event
    // instead.
    void tapDay(int day) const { click(QStringLiteral("daynumlabel%1").arg(cellOf(day))); }
    void longPressDay(int day) const
    {
        QQuickItem *it = item(QStringLiteral("daynumlabel%1").arg(cellOf(day)));
        QVERIFY(it);
        const QPoint centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
        // Held for a second by the taps' clock, however long the machine takes.
        TapRecognizer &taps = app->monthgui()->taps();
        double now = taps.now();
        // The clock captures the local `now` by reference, so it must be replaced before this
        // function returns. Adding 1.0 between press and release is what makes the press a long
        // one; no real time has to pass.
        taps.setClock([&now] { return now; });
        QTest::mousePress(window(), Qt::LeftButton, {}, centre);
        now += 1.0;
        QTest::mouseRelease(window(), Qt::LeftButton, {}, centre);
        taps.setClock(steadyClock());
    }
    // The text goes in where the click puts the cursor. With a short text in a wide field that is
    // the end: typing " moved" into Dentist gives "Dentist moved".
    void type(const QString &field, const QString &text) const
    {
        click(field);
        // Key by key, as a keyboard would: line feeds as Return, the rest as typed text.
        const QList<uint> codePoints = text.toUcs4();
        // Goes by code points, not QChars, so an emoji made of two UTF-16 units is sent as one key
        // event and not as two broken halves.
        for (const uint cp : codePoints) {
            if (cp == '\n') {
                QTest::keyClick(window(), Qt::Key_Return);
                continue;
            }
            const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1);
            // ASCII letters and digits get their real key, so 'a' becomes Key_A; anything else,
            // such as é or a blank, goes as an unknown key. The text sent along decides what is
            // inserted, which is why capitals need no Shift.
            const Qt::Key key = cp < 128 && QChar(cp).isLetterOrNumber() ? Qt::Key(QChar(cp).toUpper().unicode())
                                                                         : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Press, window(), key, one, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, window(), key, one, Qt::NoModifier);
        }
    }
    [[nodiscard]] QStringList cellTexts(int day) const
    {
        // From the cell's model: a day's list makes labels only for the rows in view.
        QStringList out;
        // cellOf() must find the day, as its result is used as an index here without a check.
        for (const auto &row : app->monthgui()->days()->events(cellOf(day))->rows())
            out << row.labelText;
        return out;
    }
    // Null unless the top popup is an event dialog. With a message or question above the dialog
    // this gives null, so tests wait for the titles first.
    [[nodiscard]] CommonEventMethods *eventDialog() const
    {
        const Popup *top = app->popupStack()->top();
        return top ? qobject_cast<CommonEventMethods *>(top->body.data()) : nullptr;
    }
};

} // namespace

// The tests share one calendars folder. open() puts the known files back into it, so what one test
// saved does not reach the next.
class TestEventDialogs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cals;

    // The caller owns the Window, and the program stops when the test lets go of it. The optional
    // content becomes a third calendar, copy.ics, which sorts between Work.ics and home.ics.
    std::unique_ptr<Window> open(const QByteArray &copyCalendar = {})
    {
        // A third calendar only for the tests that hand one in.
        const QString copyPath = QDir(m_cals.path()).filePath(QStringLiteral("copy.ics"));
        QFile::remove(copyPath);
        if (!copyCalendar.isEmpty())
            writeFile(copyPath, copyCalendar);
        writeFile(QDir(m_cals.path()).filePath(QStringLiteral("home.ics")), kHome);
        writeFile(QDir(m_cals.path()).filePath(QStringLiteral("Work.ics")), kWork);
        // Backups made by an earlier test's save must not be there when this program loads the
        // folder.
        QDir(QDir(m_cals.path()).filePath(BACKUPS_SUBDIR_NAME)).removeRecursively();
        return std::make_unique<Window>(m_cals.path());
    }

    void openEdit(Window &w, const QString &uid)
    {
        // Follows the fixed data: home-3 is on the 7th, the other events are on the 5th.
        const Edate edate = uid == QLatin1String("home-3") ? Edate(1, 7, 2026) : Edate(1, 5, 2026);
        DayEvents *day = w.tables.events.find(edate);
        QVERIFY(day);
        // The start of the UID tells the calendar, so "work-1" is looked up in Work.ics. Both are
        // needed, since a UID need not be unique across calendars.
        EventData *record = day->find(uid.startsWith(QLatin1String("home")) ? QStringLiteral("home.ics") : QStringLiteral("Work.ics"), uid);
        QVERIFY(record);
        QVERIFY(EditEventDialog::open(w.app->monthgui(), edate, *record));
        // The dialog is on the stack before its fields exist; tests go on to click or read them at
        // once.
        QTRY_VERIFY(w.item(QStringLiteral("summary")));
    }

private slots:
    void cancelAsksOnlyWhenSomethingChanged()
    {
        // Three rounds: nothing touched, line feeds added at the end of the note, and a blank
        // added to the title. Just the last one counts as a change.
        auto w = open();
        openEdit(*w, QStringLiteral("home-1"));
        // Trailing blanks and line feeds of the note were trimmed on opening.
        QCOMPARE(w->eventDialog()->description(), QStringLiteral("Bring the card"));
        w->click(QStringLiteral("cancel"));
        QTRY_COMPARE(w->titles(), QStringList());
        QVERIFY(!EditEventDialog::isOpen(*w->app->popupStack()));

        openEdit(*w, QStringLiteral("home-1"));
        w->click(QStringLiteral("description"));
        QTest::keyClick(w->window(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(w->window(), Qt::Key_Return);
        QTest::keyClick(w->window(), Qt::Key_Return);
        // The field really holds the two line feeds, yet Cancel asks nothing: the end of a note is
        // left out of the comparison, as it was trimmed on opening.
        QCOMPARE(w->eventDialog()->description(), QStringLiteral("Bring the card\n\n"));
        w->click(QStringLiteral("cancel"));
        QTRY_COMPARE(w->titles(), QStringList());

        openEdit(*w, QStringLiteral("home-1"));
        w->click(QStringLiteral("summary"));
        QTest::keyClick(w->window(), Qt::Key_End);
        // One blank at the end is enough, since "Dentist " and "Dentist" are compared as they
        // stand.
        QTest::keyClick(w->window(), Qt::Key_Space);
        w->click(QStringLiteral("cancel"));
        QTRY_COMPARE(w->titles(), QStringList({QStringLiteral("Edit Event"), QStringLiteral("Confirm Event Close")}));
        w->click(QStringLiteral("confirmno"));
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Edit Event")});
        // Answering No goes back to the same dialog with the typed blank still in it.
        QCOMPARE(w->eventDialog()->summary(), QStringLiteral("Dentist "));
    }

    void doubledConfirmClosesExactlyTwo()
    {
        auto w = open();
        // A third popup at the bottom, so that closing one too many would show.
        w->app->popups()->info_message(QStringLiteral("underneath"));
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Info")});
        openEdit(*w, QStringLiteral("home-1"));
        w->type(QStringLiteral("summary"), QStringLiteral("!"));
        w->click(QStringLiteral("cancel"));
        QTRY_COMPARE(w->titles().size(), 3);
        DialogBody *confirm = w->app->popupStack()->top()->body;
        // Fired twice, as a double tap would. The first call closes the question and the edit
        // dialog; the second reaches a body whose popup is already closed and must leave the
        // message underneath alone. It also needs the body to be still alive.
        confirm->trigger(QStringLiteral("onyes"));
        confirm->trigger(QStringLiteral("onyes"));
        QCOMPARE(w->titles(), QStringList{QStringLiteral("Info")});
        QVERIFY(!EditEventDialog::isOpen(*w->app->popupStack()));
        // contains() compares whole entries, so "Dentist!" would not pass: the edit was dropped.
        QCOMPARE(w->cellTexts(5).contains(QStringLiteral("Dentist")), true);
    }

    void updateRulesAndDirtyMark()
    {
        auto w = open();
        openEdit(*w, QStringLiteral("work-1"));
        // Empty title: toast, dialog stays.
        w->click(QStringLiteral("summary"));
        // Selects the whole title and deletes it, leaving the field truly empty.
        QTest::keyClick(w->window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w->window(), Qt::Key_Backspace);
        w->click(QStringLiteral("update"));
        QTRY_COMPARE(w->titles(), QStringList({QStringLiteral("Edit Event"), QStringLiteral("Info")}));
        QTRY_COMPARE(w->topMessage(), QStringLiteral("Empty \"Title\" value"));
        // Closes the message through its own action, because while it is on top eventDialog()
        // gives null and the fields are covered.
        w->app->popupStack()->top()->body->trigger(QStringLiteral("oncancel"));
        w->type(QStringLiteral("summary"), QStringLiteral("Retro <b>&</b>"));
        w->click(QStringLiteral("update"));
        QTRY_COMPARE(w->titles(), QStringList());
        QVERIFY(w->cellTexts(5).contains(QStringLiteral("Retro <b>&</b>")));
        QCOMPARE(*w->tables.dirty.find(QStringLiteral("Work.ics")), true);

        // Unchanged update still marks the calendar changed.
        QCOMPARE(*w->tables.dirty.find(QStringLiteral("home.ics")), false);
        openEdit(*w, QStringLiteral("home-2"));
        w->click(QStringLiteral("update"));
        QTRY_COMPARE(w->titles(), QStringList());
        QCOMPARE(*w->tables.dirty.find(QStringLiteral("home.ics")), true);
    }

    void copyDeletePasteCreatesNewUid()
    {
        auto w = open();
        // Before any copy a long press has nothing to paste.
        w->longPressDay(12);
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Info")});
        QTRY_VERIFY(w->topMessage().contains(QStringLiteral("No event to paste")));
        w->closeAllPopups();

        openEdit(*w, QStringLiteral("home-1"));
        // Edited but not saved before the copy, to show that Copy takes what the fields hold now
        // and not the stored event.
        w->type(QStringLiteral("summary"), QStringLiteral(" moved"));
        w->click(QStringLiteral("copy"));
        QCOMPARE(w->titles(), QStringList{QStringLiteral("Edit Event")});
        // Deletes the source of the copy; the paste below must work without it.
        w->click(QStringLiteral("delete"));
        QTRY_COMPARE(w->titles().last(), QStringLiteral("Confirm Event Delete"));
        w->click(QStringLiteral("confirmyes"));
        QTRY_COMPARE(w->titles(), QStringList());
        QVERIFY(!w->cellTexts(5).contains(QStringLiteral("Dentist")));

        w->longPressDay(12);
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Paste Event")});
        // Title, calendar and category come from the copy, including the edit that was never saved
        // to the event.
        QCOMPARE(w->eventDialog()->summary(), QStringLiteral("Dentist moved"));
        QCOMPARE(w->eventDialog()->calendar(), QStringLiteral("home.ics"));
        QCOMPARE(w->eventDialog()->category(), QStringLiteral("red"));
        w->click(QStringLiteral("create"));
        QTRY_COMPARE(w->titles(), QStringList());
        const DayEvents *day12 = w->tables.events.find(Edate(1, 12, 2026));
        QVERIFY(day12);
        QCOMPARE(day12->size(), 1);
        const EventData &pasted = **day12->begin();
        // A new UID makes the paste an event of its own instead of a second record of home-1.
        QVERIFY(pasted.uid != QStringLiteral("home-1"));
        QCOMPARE(pasted.summary, QStringLiteral("Dentist moved"));
        QVERIFY(w->cellTexts(12).contains(QStringLiteral("Dentist moved")));
    }

    void deleteCancelKeepsEditsAndLastEventLeavesTheDay()
    {
        auto w = open();
        // home-3 is the sole event of the 7th, which is what makes its deletion a special case.
        QVERIFY(w->tables.events.contains(Edate(1, 7, 2026)));
        openEdit(*w, QStringLiteral("home-3"));
        w->type(QStringLiteral("summary"), QStringLiteral(" edited"));
        w->click(QStringLiteral("delete"));
        QTRY_COMPARE(w->titles().last(), QStringLiteral("Confirm Event Delete"));
        w->click(QStringLiteral("confirmno"));
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Edit Event")});
        // Answering No on the question returns to the dialog with the typed text intact.
        QCOMPARE(w->eventDialog()->summary(), QStringLiteral("Only one edited"));
        w->click(QStringLiteral("delete"));
        QTRY_COMPARE(w->titles().last(), QStringLiteral("Confirm Event Delete"));
        w->click(QStringLiteral("confirmyes"));
        QTRY_COMPARE(w->titles(), QStringList());
        // The day's entry leaves the table along with its last event. An empty entry staying
        // behind would still count as a day with events.
        QVERIFY(!w->tables.events.contains(Edate(1, 7, 2026)));
        w->tapDay(7);
        // With nothing left on the day, a tap goes straight to Add Event instead of the event
        // list.
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Add Event")});
    }

    // An edit that fails on a broken invariant becomes a message: the program goes on, and the
    // event and its calendar stay as they were.
    void aFailedEditBecomesAMessage()
    {
        auto w = open();
        openEdit(*w, QStringLiteral("home-3"));
        EventData *record = w->tables.events.find(Edate(1, 7, 2026))->find(QStringLiteral("home.ics"), QStringLiteral("home-3"));
        ics::Component stray("VEVENT"); // a component outside every calendar
        // Kept so that the real component can be put back at the end of the test.
        ics::Component *const own = record->veventobj;
        // Points the record at a component no calendar holds, so removing it from home.ics has to
        // fail.
        record->veventobj = &stray;
        w->click(QStringLiteral("delete"));
        QTRY_COMPARE(w->titles().last(), QStringLiteral("Confirm Event Delete"));
        w->click(QStringLiteral("confirmyes"));
        QTRY_VERIFY(w->topMessage().contains(QStringLiteral("could not be deleted")));
        // The very same record, compared by address, is still in the table, so the failed deletion
        // did not take it out halfway.
        QCOMPARE(w->tables.events.find(Edate(1, 7, 2026))->find(QStringLiteral("home.ics"), QStringLiteral("home-3")), record);
        QCOMPARE(*w->tables.dirty.find(QStringLiteral("home.ics")), false);
        // `stray` is a local that goes away before the program in `w` does. The record must not
        // point at it while the program shuts down.
        record->veventobj = own;
    }

    void createChecksInOrder()
    {
        auto w = open();
        w->tapDay(20);
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Add Event")});
        // The title stays empty all through, yet it is reported last: the calendar is checked
        // first, for being empty and then for being loaded.
        const QStringList expected = {QStringLiteral("Empty \"Calendar\" value"), QStringLiteral("Invalid \"Calendar\" value"),
                                      QStringLiteral("Empty \"Title\" value")};
        w->click(QStringLiteral("create"));
        QTRY_COMPARE(w->topMessage(), expected[0]);
        w->app->popupStack()->top()->body->trigger(QStringLiteral("oncancel"));
        // Set from code because the menu offers loaded calendars and could not give this name.
        w->eventDialog()->setCalendar(QStringLiteral("gone.ics"));
        w->click(QStringLiteral("create"));
        QTRY_COMPARE(w->topMessage(), expected[1]);
        w->app->popupStack()->top()->body->trigger(QStringLiteral("oncancel"));
        w->click(QStringLiteral("calendar"));
        w->click(QStringLiteral("calendaritem_home.ics"));
        QCOMPARE(w->eventDialog()->calendar(), QStringLiteral("home.ics"));
        w->click(QStringLiteral("create"));
        QTRY_COMPARE(w->topMessage(), expected[2]);
        // After three refusals the dialog is still open under the last message, so nothing typed
        // would have been lost.
        QCOMPARE(w->titles(), QStringList({QStringLiteral("Add Event"), QStringLiteral("Info")}));
    }

    void calendarMenuOrderAndNewCalendar()
    {
        auto w = open();
        w->app->screens()->on_menu_new();
        DialogBody *newcal = w->app->popupStack()->top()->body;
        // Given without an ending; the calendar appears below as Trips.ics.
        newcal->setInputText(QStringLiteral("Trips"));
        newcal->trigger(QStringLiteral("onadd"));
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Info")});
        w->closeAllPopups();
        auto *add = AddEventDialog::open(w->app->monthgui(), Edate(1, 21, 2026));
        QVERIFY(add);
        // Ordered by character code, capitals before small letters: T is 84, W is 87 and h is 104.
        // An order that ignored case would put home.ics first.
        QCOMPARE(add->calendarMenuItems(),
                 QStringList({QStringLiteral("Trips.ics"), QStringLiteral("Work.ics"), QStringLiteral("home.ics")}));
        w->click(QStringLiteral("calendar"));
        // The new calendar can be picked at once, without a save or a reload.
        w->click(QStringLiteral("calendaritem_Trips.ics"));
        w->type(QStringLiteral("summary"), QStringLiteral("Flight"));
        w->click(QStringLiteral("create"));
        QTRY_COMPARE(w->titles(), QStringList());
        QVERIFY(w->cellTexts(21).contains(QStringLiteral("Flight")));
    }

    // Add Event's calendar starts as the one an event was last added to in this run, while it
    // is loaded, else as the only calendar, else empty; a paste keeps its copy's. Closing it
    // untouched asks nothing.
    void calendarFieldStartsWithLastUsedOrOnly()
    {
        auto w = open();
        w->tapDay(20);
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Add Event")});
        QCOMPARE(w->eventDialog()->calendar(), QString());   // two calendars, none used yet
        w->click(QStringLiteral("calendar"));
        w->click(QStringLiteral("calendaritem_home.ics"));
        w->type(QStringLiteral("summary"), QStringLiteral("Walk"));
        // A successful create is what makes home.ics the last used calendar; opening the dialog or
        // picking in its menu is not tested as enough.
        w->click(QStringLiteral("create"));
        QTRY_COMPARE(w->titles(), QStringList());

        w->tapDay(21);
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Add Event")});
        QCOMPARE(w->eventDialog()->calendar(), QStringLiteral("home.ics"));
        // The label on screen is compared as well as the dialog's value, since the start value has
        // to reach the QML field too.
        QCOMPARE(w->item(QStringLiteral("calendar"))->property("text").toString(), QStringLiteral("home.ics"));
        // A calendar filled in by the program is no change by the user, so Cancel closes without
        // asking.
        w->click(QStringLiteral("cancel"));
        QTRY_COMPARE(w->titles(), QStringList());

        // A paste keeps the calendar of its copy.
        openEdit(*w, QStringLiteral("work-1"));
        w->click(QStringLiteral("copy"));
        w->click(QStringLiteral("cancel"));
        QTRY_COMPARE(w->titles(), QStringList());
        w->longPressDay(22);
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Paste Event")});
        // home.ics was the last one used, so this shows that the copy's calendar wins over it.
        QCOMPARE(w->eventDialog()->calendar(), QStringLiteral("Work.ics"));
        w->closeAllPopups();

        // A calendar made in this run and used, then gone with a reload: none again.
        w->app->screens()->on_menu_new();
        DialogBody *newcal = w->app->popupStack()->top()->body;
        newcal->setInputText(QStringLiteral("Trips"));
        newcal->trigger(QStringLiteral("onadd"));
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Info")});
        w->closeAllPopups();
        auto *add = AddEventDialog::open(w->app->monthgui(), Edate(1, 23, 2026));
        QVERIFY(add);
        add->setCalendar(QStringLiteral("Trips.ics"));
        add->setSummary(QStringLiteral("Flight"));
        // Calls the button's handler directly; the click path is covered by the creates above.
        add->on_event_create();
        QTRY_COMPARE(w->titles(), QStringList());
        QCOMPARE(w->app->monthgui()->calendar_for_new_event(), QStringLiteral("Trips.ics"));
        // Trips.ics lives in memory alone. With the marks of unsaved changes cleared, the reload
        // reads the folder again, where it has no file.
        w->tables.dirty.clear();
        QSignalSpy loaded(w->app->storage(), &CalendarsStorage::loadFinished);
        w->app->storage()->run_with_calendars_folder(FolderOp::Load);
        QVERIFY(loaded.wait(30000));
        w->closeAllPopups();
        QVERIFY(!w->tables.calendars.contains(QStringLiteral("Trips.ics")));
        // The name of a calendar that is no longer loaded is not offered. Two calendars remain, so
        // "the only one" does not apply either and the field starts empty.
        QCOMPARE(w->app->monthgui()->calendar_for_new_event(), QString());
    }

    void onlyCalendarStartsAddEvent()
    {
        // A folder of its own, since the shared one holds two calendars. It is declared before the
        // Window so that it is deleted after the program has stopped.
        QTemporaryDir single;
        writeFile(QDir(single.path()).filePath(QStringLiteral("home.ics")), kHome);
        Window w(single.path());
        w.tapDay(20);
        QTRY_COMPARE(w.titles(), QStringList{QStringLiteral("Add Event")});
        QCOMPARE(w.eventDialog()->calendar(), QStringLiteral("home.ics"));
        w.click(QStringLiteral("cancel"));
        QTRY_COMPARE(w.titles(), QStringList());
    }

    void noCalendarsMessageClearsTheFlagWhenClosed()
    {
        QTemporaryDir empty;
        Window w(empty.path());
        w.tapDay(9);
        QTRY_COMPARE(w.titles(), QStringList{QStringLiteral("Info")});
        QTRY_VERIFY(w.topMessage().contains(QStringLiteral("No calendars for event")));
        // What is on screen is a plain message, yet it counts as Add Event being open. That keeps
        // a second one from being stacked on it.
        QVERIFY(AddEventDialog::isOpen(*w.app->popupStack()));
        QVERIFY(!AddEventDialog::open(w.app->monthgui(), Edate(1, 9, 2026)));   // skipped while the message is up
        w.click(QStringLiteral("infoclose"));
        // Closing the message has to clear that state again. If it stayed set, the tap below would
        // open nothing.
        QTRY_VERIFY(!AddEventDialog::isOpen(*w.app->popupStack()));
        w.tapDay(9);
        QTRY_COMPARE(w.titles(), QStringList{QStringLiteral("Info")});
    }

    void listMatchesTheCell()
    {
        auto w = open();
        w->tapDay(5);
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Event List for Jan 5, 2026")});
        auto *list = qobject_cast<EventListDialog *>(w->app->popupStack()->top()->body.data());
        QVERIFY(list);
        QStringList listTexts;
        for (const QVariant &e : list->events())
            listTexts << e.toMap().value(QStringLiteral("text")).toString();
        // The list and the month cell must agree entry by entry, since both use the row number to
        // tell which event was tapped.
        QCOMPARE(listTexts, w->cellTexts(5));
        // Work.ics sorts first, so Standup leads. Within home.ics, Gym was created on 1 December
        // and Dentist on the 3rd, the reverse of their order in the file.
        QCOMPARE(listTexts, QStringList({QStringLiteral("Standup"), QStringLiteral("Gym"), QStringLiteral("Dentist")}));
        const int cell = w->cellOf(5);
        // Only the labels in view are made: each is brought into view first.
        QQuickItem *dayEvents = w->item(QStringLiteral("dayevents%1").arg(cell));
        QVERIFY(dayEvents);
        for (int row = 0; row < listTexts.size(); ++row) {
            QMetaObject::invokeMethod(dayEvents, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0));
            QQuickItem *label = nullptr;
            QTRY_VERIFY((label = w->item(QStringLiteral("eventlabel%1_%2").arg(cell).arg(row))) != nullptr);
            // The list gives its colour as a string and the label as a colour, so both are turned
            // into QColor; two spellings of one colour then compare equal.
            QCOMPARE(QColor(list->events()[row].toMap().value(QStringLiteral("color")).toString()),
                     label->property("barColor").value<QColor>());
        }
        // A tap on an event closes the list and opens it for editing.
        w->click(QStringLiteral("listevent_1"));
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Edit Event")});
        // Rows count from 0, so listevent_1 is the second entry.
        QCOMPARE(w->eventDialog()->summary(), QStringLiteral("Gym"));
    }

    // The same UID in two calendars: both events show, and each label and list entry opens
    // its own calendar's event.
    void oneUidInTwoCalendarsOpensEach()
    {
        // copy.ics reuses the UID home-3 on the same day as home.ics, with another title to tell
        // the two apart.
        auto w = open("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other App//EN\r\nBEGIN:VEVENT\r\nUID:home-3\r\n"
                      "DTSTAMP:20251201T080000Z\r\nDTSTART;VALUE=DATE:20260107\r\nSUMMARY:Copied\r\nEND:VEVENT\r\n"
                      "END:VCALENDAR\r\n");
        QTRY_COMPARE(w->cellTexts(7), QStringList({QStringLiteral("Copied"), QStringLiteral("Only one")}));
        const int cell = w->cellOf(7);
        // Both rows are opened both ways, from the label in the month and from the day's list. A
        // lookup by UID alone would open the same event for rows 0 and 1 and fail on one of them.
        for (const auto &[row, summary] : {std::pair(0, "Copied"), std::pair(1, "Only one")}) {
            w->click(QStringLiteral("eventlabel%1_%2").arg(cell).arg(row));
            QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Edit Event")});
            QCOMPARE(w->eventDialog()->summary(), QString::fromUtf8(summary));
            w->click(QStringLiteral("cancel"));
            QTRY_COMPARE(w->titles(), QStringList());

            w->tapDay(7);
            QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Event List for Jan 7, 2026")});
            w->click(QStringLiteral("listevent_%1").arg(row));
            QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Edit Event")});
            QCOMPARE(w->eventDialog()->summary(), QString::fromUtf8(summary));
            w->click(QStringLiteral("cancel"));
            QTRY_COMPARE(w->titles(), QStringList());
        }
        QFile::remove(QDir(m_cals.path()).filePath(QStringLiteral("copy.ics")));
    }

    void pasteBubbleOpensAtTheTouchUnlessDisabled()
    {
        auto w = open();
        // Held until the field itself has seen a press and hold, then released.
        auto longPress = [&](const QString &field, QPoint offset) {
            QQuickItem *it = w->item(field);
            QVERIFY(it);
            // Connected by signature text because QQuickMouseEvent is private to Qt. The isValid()
            // check catches a signature that does not match; the spy would otherwise just never
            // count.
            QSignalSpy held(it, SIGNAL(pressAndHold(QQuickMouseEvent*)));
            QVERIFY(held.isValid());
            const QPoint at = it->mapToScene(QPointF(0, 0)).toPoint() + offset;
            QTest::mousePress(w->window(), Qt::LeftButton, {}, at);
            // The wait runs the event loop with the button still down, which lets the hold timer
            // fire. Here the field's own timer decides, so the clock used by longPressDay() does
            // not help.
            QTRY_COMPARE_WITH_TIMEOUT(held.size(), 1, 30000);
            QTest::mouseRelease(w->window(), Qt::LeftButton, {}, at);
            QVERIFY(runPostedWork());
            QVERIFY(waitForPopupsSettled(w->window()));
        };
        QVERIFY(AddEventDialog::open(w->app->monthgui(), Edate(1, 22, 2026)));
        QVERIFY(waitForPopupsSettled(w->window()));
        longPress(QStringLiteral("description"), QPoint(120, 20));
        QQuickItem *bubble = nullptr;
        QTRY_VERIFY((bubble = w->item(QStringLiteral("editbubble"))) != nullptr);
        const QPointF bubbleAt = bubble->mapToScene(QPointF(0, 0));
        // Uses the same offset as the press, 120 and 20 from the field's corner. The bubble may
        // start up to 40 pixels away on either axis.
        const QPointF touchAt = w->item(QStringLiteral("description"))->mapToScene(QPointF(120, 20));
        QVERIFY2(qAbs(bubbleAt.x() - touchAt.x()) < 40 && qAbs(bubbleAt.y() - touchAt.y()) < 40,
                 qPrintable(QStringLiteral("bubble at %1,%2").arg(bubbleAt.x()).arg(bubbleAt.y())));
        QTest::keyClick(w->window(), Qt::Key_Escape);
        QTRY_VERIFY(!w->item(QStringLiteral("editbubble")));

        // Disabled: dialogs made afterwards offer no bubble; the one already open keeps it.
        w->app->velmora().setEditbubbles(QStringLiteral("Disabled"));
        longPress(QStringLiteral("summary"), QPoint(60, 15));
        QTRY_VERIFY(w->item(QStringLiteral("editbubble")));
        QTest::keyClick(w->window(), Qt::Key_Escape);
        w->closeAllPopups();
        QVERIFY(AddEventDialog::open(w->app->monthgui(), Edate(1, 23, 2026)));
        QVERIFY(waitForPopupsSettled(w->window()));
        longPress(QStringLiteral("summary"), QPoint(60, 15));
        // Checked once, without polling: longPress() has already seen the hold and waited for
        // popups to settle, so a bubble would be there by now.
        QVERIFY(!w->item(QStringLiteral("editbubble")));
    }

    // The whole road of one event: tap, fill, pick, create, save, restart, find it again.
    void endToEnd()
    {
        auto w = open();
        // Kept to compare the saved file byte by byte with the one before the edit.
        const QByteArray homeBefore = readFile(QDir(m_cals.path()).filePath(QStringLiteral("home.ics")));
        w->tapDay(14);
        QTRY_COMPARE(w->titles(), QStringList{QStringLiteral("Add Event")});
        w->type(QStringLiteral("summary"), QStringLiteral("Café with Zoë 🎉"));
        // The line feed is typed as Return. The backslash is a real one in C:\temp, chosen because
        // calendar files use that character for escapes.
        w->type(QStringLiteral("description"), QStringLiteral("Table by the window\nC:\\temp"));
        w->click(QStringLiteral("calendar"));
        w->click(QStringLiteral("calendaritem_home.ics"));
        w->click(QStringLiteral("category"));
        // The menu scrolls within itself: bring the entry into view first, as a user would.
        QQuickItem *menuList = nullptr;
        QTRY_VERIFY((menuList = w->item(QStringLiteral("categorymenulist"))) != nullptr);
        // purple is looked up in the settings' own order of names, which must be the order of the
        // menu's rows for the right one to come into view.
        QMetaObject::invokeMethod(menuList, "positionViewAtIndex",
                                  Q_ARG(int, int(w->app->settings()->categoryNames().indexOf(QStringLiteral("purple")))),
                                  Q_ARG(int, 4 /* ListView.Contain */));
        w->click(QStringLiteral("categoryitem_purple"));
        w->click(QStringLiteral("create"));
        QTRY_COMPARE(w->titles(), QStringList());
        QVERIFY(w->cellTexts(14).contains(QStringLiteral("Café with Zoë 🎉")));

        w->click(QStringLiteral("hbbutton"));
        QTRY_VERIFY(w->app->screens()->drawerOpen());
        // Made before the click, so a save that finishes quickly is still counted.
        QSignalSpy saved(w->app->storage(), &CalendarsStorage::saveFinished);
        w->click(QStringLiteral("save"));   // once the drawer has slid fully open
        QVERIFY(saved.wait(30000));
        // Both lists that come with the signal must be empty.
        QCOMPARE(saved.first().at(0).toStringList(), QStringList());
        QCOMPARE(saved.first().at(1).toStringList(), QStringList());

        w->restart();
        const DayEvents *day = w->tables.events.find(Edate(1, 14, 2026));
        QVERIFY(day);
        QCOMPARE(day->size(), 1);
        const EventData &event = **day->begin();
        QCOMPARE(event.summary, QStringLiteral("Café with Zoë 🎉"));
        // The note was typed without a line feed at its end and comes back with one, while the
        // backslash and the inner line feed are unchanged.
        QCOMPARE(event.description, QStringLiteral("Table by the window\nC:\\temp\n"));
        QCOMPARE(event.category, QStringLiteral("purple"));
        QCOMPARE(event.calendar, QStringLiteral("home.ics"));
        QVERIFY(w->cellTexts(14).contains(QStringLiteral("Café with Zoë 🎉")));

        // Every line that was in the file is still there, in order; the new event came at the end.
        const QByteArray homeAfter = readFile(QDir(m_cals.path()).filePath(QStringLiteral("home.ics")));
        const QByteArray endCal = "END:VCALENDAR\r\n";
        // The earlier content without its closing END:VCALENDAR line must be the exact start of
        // the new file. Properties the program has no use for, such as X-OTHER with its quoted
        // parameter, are thereby shown to survive.
        QVERIFY(homeAfter.startsWith(homeBefore.left(homeBefore.size() - endCal.size())));
        QVERIFY(homeAfter.endsWith("END:VEVENT\r\nEND:VCALENDAR\r\n"));
        // The backslash is stored as =5C, after its hexadecimal code, so C:\temp in the file
        // cannot be taken for an escape sequence.
        QVERIFY(homeAfter.contains("C:=5Ctemp"));
        // Work.ics was not changed, so it was not written.
        QCOMPARE(readFile(QDir(m_cals.path()).filePath(QStringLiteral("Work.ics"))), kWork);
    }
};

// The .moc include below has to come after the class, since the Q_OBJECT type is defined in this
// source file and not in a header.
QTEST_MAIN(TestEventDialogs)
#include "tst_eventdialogs.moc"
