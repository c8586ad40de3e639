// The storage as the application drives it: the New Calendar dialog and the menu's Save.
#include "calendar_storage/pcfiles.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "settings/settings.h"
#include "support/appfixture.h"
#include "support/storagewaits.h"
#include "support/testsupport.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The tests drive the application through its menu handlers and dialog bodies, over a temporary
// calendars folder that the fixture writes into the settings. A typical test puts .ics files
// there, loads them through the storage and waits, then triggers a dialog as a click would. It
// checks the outcome in three places: the popup messages, the in-memory tables and the bytes on
// disk. Popups left by the start or the load are popped first where a test compares the whole
// message list, and posted work has to run before messages are compared.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {


// The running application with a given calendars folder.
struct Fixture {
    // Members are destroyed in reverse order, so the temporary folder goes before the application
    // does. app is a borrowed pointer: appFixture owns the object.
    AppFixture appFixture;
    QTemporaryDir cals;
    Composition *app = nullptr;

    // "<cals>" is a marker for the fixture's own temporary folder, since a default argument cannot
    // refer to a member. Any other text is taken as the folder itself. If the start fails, app
    // stays null and no setting is written.
    explicit Fixture(const QString &calendarsFolder = QStringLiteral("<cals>"))
    {
        if (!appFixture.start())
            return;
        app = appFixture.app.get();
        const QString folder = calendarsFolder == QLatin1String("<cals>") ? cals.path() : calendarsFolder;
        // An empty name stores an invalid QVariant, so the setting then holds no value rather than
        // an empty string.
        app->settings()->setValue(QStringLiteral("calendarsfolder"), folder.isEmpty() ? QVariant() : QVariant(folder));
    }
    [[nodiscard]] CalendarTables &tables() { return appFixture.tables; }
    [[nodiscard]] CalendarsStorage *storage() const { return app->storage(); }
    [[nodiscard]] QStringList messages() const { return popupMessages(*app->popupStack()); }
    [[nodiscard]] QString path(const QString &name) const { return QDir(cals.path()).filePath(name); }

    // Runs a load or a save and waits for its completion.
    bool load() { return runFolderOpAndWait(storage(), FolderOp::Load); }
    bool save() { return runFolderOpAndWait(storage(), FolderOp::BackupAndSave); }
    // QVERIFY returns from this function alone: a failure is recorded, but the calling test goes
    // on to its next line.
    static void settle() { QVERIFY(runPostedWork()); }
};

} // namespace

class TestAppStorage : public QObject
{
    Q_OBJECT

private slots:

    // A calendar changed by another program shows in the month the user looks at, which stays;
    // while a dialog is open the change waits for it to close.
    void outsideChangeShowsInTheShownMonthAfterDialogs()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar));
        QVERIFY(fx.load());
        fx.storage()->setSettleTime(100);
        // Clears what the load left, so that the message opened below is the one popup on the
        // stack and a single pop closes everything.
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();
        QVERIFY(fx.app->monthgui()->setViewDate(QDate(2026, 1, 20)));
        fx.app->velmora().refill_month_widgets();
        const QString shown = fx.app->monthgui()->monthLabel();
        fx.app->popups()->info_message(QStringLiteral("A dialog the change must wait for"));
        QVERIFY(runPostedWork());
        QVERIFY(!fx.app->popupStack()->empty());
        // The spy exists before the file is written, so a reload that comes too early is counted
        // as well.
        QSignalSpy reloaded(fx.storage(), &CalendarsStorage::calendarsReloaded);
        QByteArray changed = kDentistCalendar;
        changed.replace("END:VCALENDAR", "BEGIN:VEVENT\r\nUID:p1\r\nDTSTAMP:20260101T090000Z\r\n"
                                         "DTSTART;VALUE=DATE:20260121\r\nSUMMARY:From the phone\r\nEND:VEVENT\r\nEND:VCALENDAR");
        QVERIFY(writeFile(fx.path(QStringLiteral("home.ics")), changed));
        // Waiting for this flag first gives the zero below its meaning: the change has been
        // noticed and is held back, not merely unseen so far.
        QTRY_VERIFY_WITH_TIMEOUT(fx.storage()->outsideChangeWaiting(), 10000);
        QCOMPARE(reloaded.size(), 0);
        fx.app->popupStack()->pop();
        // wait() sees only signals that arrive after it is called, so the reload has to come from
        // the event loop and not from inside pop().
        QVERIFY(reloaded.wait(10000));
        QVERIFY(fx.tables().events.find(Edate(1, 21, 2026)));
        QCOMPARE(fx.app->monthgui()->monthLabel(), shown);
        // The view was set to January 20 and the new event is on the 21st, so a reload that jumped
        // to the changed day would show here.
        QCOMPARE(fx.app->monthgui()->viewdate().day(), 20);
    }

    void newCalendarGetsFileWithGeneratedEvent()
    {
        Fixture fx;
        QVERIFY(fx.load());
        fx.app->screens()->on_menu_new();
        DialogBody *dialog = fx.app->popupStack()->top()->body;
        dialog->setInputText(QStringLiteral("Trips"));
        dialog->trigger(QStringLiteral("onadd"));
        // The typed name gets its extension here, and the calendar is in the tables before any
        // file exists. The save below creates the file.
        QVERIFY(fx.tables().calendars.contains(QStringLiteral("Trips.ics")));
        QVERIFY(fx.save());
        const QByteArray text = readFile(fx.path(QStringLiteral("Trips.ics")));
        QVERIFY(text.startsWith("BEGIN:VCALENDAR\r\n"));
        QVERIFY(text.contains("SUMMARY:Velmora-generated event\r\n"));
        QVERIFY(text.contains("PRODID:Velmora 4.0.0\r\n"));
        QVERIFY(!QFileInfo::exists(QDir(fx.cals.path()).filePath(BACKUPS_SUBDIR_NAME + QStringLiteral("/x"))));
        // A new calendar has no earlier file to back up. entryList() is also empty for a missing
        // folder, so this holds whether or not the save created the backups folder.
        QCOMPARE(QDir(QDir(fx.cals.path()).filePath(BACKUPS_SUBDIR_NAME)).entryList(QDir::Files), QStringList());
    }

    // An empty calendar column means that nothing may be added. The extension is matched by case:
    // "Work.ics" stays as typed, while "Work.ICS" becomes "Work.ICS.ics". Blanks are kept, so
    // three of them are a valid name and the empty text is not.
    void newCalendarNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<QString>("toast");
        QTest::newRow("plain") << "Work" << "Work.ics" << "Calendar added: Save for file";
        QTest::newRow("with extension") << "Work.ics" << "Work.ics" << "Calendar added: Save for file";
        QTest::newRow("upper extension") << "Work.ICS" << "Work.ICS.ics" << "Calendar added: Save for file";
        QTest::newRow("blanks") << "   " << "   .ics" << "Calendar added: Save for file";
        QTest::newRow("empty") << "" << "" << "Calendar name empty: skipped";
        QTest::newRow("existing") << "home" << "" << "Calendar already exists: skipped";
        QTest::newRow("slash") << "../evil" << "" << "Calendar name invalid: skipped";
        QTest::newRow("backslash") << "a\\b" << "" << "Calendar name invalid: skipped";
        QTest::newRow("dot dot") << ".." << "" << "Calendar name invalid: skipped";
    }
    void newCalendarNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, calendar);
        QFETCH(QString, toast);
        Fixture fx;
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        QVERIFY(fx.load());
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();
        const QList<QString> before = fx.tables().calendars.keys();
        fx.app->screens()->on_menu_new();
        QCOMPARE(fx.app->popupStack()->top()->title, QStringLiteral("New Calendar"));
        DialogBody *dialog = fx.app->popupStack()->top()->body;
        dialog->setInputText(typed);
        dialog->trigger(QStringLiteral("onadd"));
        // The second trigger acts as a double click: it must add no second calendar and show no
        // second message, which the exact list below checks.
        dialog->trigger(QStringLiteral("onadd"));
        Fixture::settle();
        QCOMPARE(fx.messages(), QStringList{QStringLiteral("Info: ") + toast});
        QList<QString> expected = before;
        if (!calendar.isEmpty())
            expected << calendar;
        // keys() has to keep the order of insertion: "Work.ics" would sort before "home.ics" by
        // character code, yet it is expected last.
        QCOMPARE(fx.tables().calendars.keys(), expected);
        if (!calendar.isEmpty())
            QCOMPARE(*fx.tables().dirty.find(calendar), true);
    }

    void saveWithNothingChangedOnlyToasts()
    {
        // The folder does not exist, so a save that tried to reach it could not end with this one
        // message.
        Fixture fx(QStringLiteral("/nonexistent/folder"));
        fx.app->screens()->on_menu_save();
        Fixture::settle();
        QCOMPARE(fx.messages(), QStringList{QStringLiteral("Info: No changed calendars to save")});
    }


    // Files that are not in the tables: one that failed to load, one that came after the load.
    // A new calendar of such a name would replace the file at the next save.
    void newCalendarNeverTakesTheNameOfAFileInTheFolder_data()
    {
        // The limit counts the extension. A name of the limit minus 4 letters plus ".ics" is
        // exactly at the limit and is added; with one more letter it is one byte over. The letter
        // n takes one byte in UTF-8, so letters and bytes agree.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("added");
        QTest::newRow("file that failed to load") << "Broken" << "Calendar file already in folder: skipped" << "";
        QTest::newRow("file that arrived later") << "Later" << "Calendar file already in folder: skipped" << "";
        QTest::newRow("longest name") << QString(kMaxCalendarNameBytes - 4, QLatin1Char('n'))
                                      << "Calendar added: Save for file"
                                      << QString(kMaxCalendarNameBytes - 4, QLatin1Char('n')) + ".ics";
        QTest::newRow("one byte longer") << QString(kMaxCalendarNameBytes - 3, QLatin1Char('n'))
                                         << "Calendar name too long: skipped" << "";
    }
    void newCalendarNeverTakesTheNameOfAFileInTheFolder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, toast);
        QFETCH(QString, added);
        Fixture fx;
        const QByteArray broken = "BEGIN:VCALENDAR\r\nnot a content line\r\nEND:VCALENDAR\r\n";
        writeFile(fx.path(QStringLiteral("Broken.ics")), broken);
        QVERIFY(fx.load());
        // Written after the load, so the tables know nothing of it and just a look at the folder
        // itself can find the clash.
        writeFile(fx.path(QStringLiteral("Later.ics")), kDentistCalendar);
        // value(1) gives an empty string while there are fewer than two messages, so the check can
        // be retried without reading past the end.
        QTRY_VERIFY(fx.messages().value(1).contains(QStringLiteral("Some files not loaded")));
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();

        fx.app->screens()->on_menu_new();
        DialogBody *dialog = fx.app->popupStack()->top()->body;
        dialog->setInputText(typed);
        dialog->trigger(QStringLiteral("onadd"));
        QTRY_COMPARE(fx.messages(), QStringList{QStringLiteral("Info: ") + toast});
        QCOMPARE(fx.tables().calendars.keys(), added.isEmpty() ? QList<QString>() : QList<QString>{added});
        // The added calendar has unsaved changes, so the part about having nothing to save does
        // not apply to that row.
        if (!added.isEmpty())
            return;
        // Nothing to save, and both files stay as they are.
        fx.app->screens()->on_menu_save();
        QCOMPARE(readFile(fx.path(QStringLiteral("Broken.ics"))), broken);
        QCOMPARE(readFile(fx.path(QStringLiteral("Later.ics"))), kDentistCalendar);
    }
};

QTEST_MAIN(TestAppStorage)
#include "tst_appstorage.moc"
