// The storage object: folder prompts, loading a folder, backup and save, new calendars.
#include "app/velmora.h"
#include "calendar_storage/folderchooser.h"
#include "calendar_storage/hangless.h"
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "dialogs/markup.h"
#include "settings/settings.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <thread>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

const QByteArray kHome = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:h1\r\n"
                         "DTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:20260105\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\n"
                         "END:VCALENDAR\r\n";
const QByteArray kWork = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:w1\r\n"
                         "DTSTAMP:20260101T090000Z\r\nDTSTART:20260106T100000\r\nSUMMARY:Standup\r\nX-KEEP:yes\r\n"
                         "END:VEVENT\r\nEND:VCALENDAR\r\n";

// An application on temporary folders, past its first run, with a given calendars folder.
struct Fixture {
    QTemporaryDir data;
    QTemporaryDir priv;
    QTemporaryDir cals;
    std::unique_ptr<Velmora> app;

    explicit Fixture(const QString &calendarsFolder = QStringLiteral("<cals>"))
    {
        for (const QString &name : {HELP_FILE, ABOUT_FILE, TERMS_OF_USE_FILE})
            writeFile(data.filePath(name), "text\n");
        markLaterRun(priv.path(), "5");
        app = std::make_unique<Velmora>(AppFolders{data.path(), priv.path()});
        // No load at start: each test starts the operation it looks at.
        app->calendarLoadHook = [] {};
        if (!app->build())
            return;
        app->on_start();
        const QString folder = calendarsFolder == QLatin1String("<cals>") ? cals.path() : calendarsFolder;
        app->settings()->setValue(QStringLiteral("calendarsfolder"), folder.isEmpty() ? QVariant() : QVariant(folder));
    }
    ~Fixture()
    {
        app.reset();
        clearCalendarTables();
    }

    [[nodiscard]] CalendarsStorage_PCs *storage() const { return static_cast<CalendarsStorage_PCs *>(app->storage()); }
    [[nodiscard]] QStringList messages() const
    {
        QStringList out;
        for (const Popup &p : app->popupStack()->popups())
            out << p.title + QStringLiteral(": ") + (p.body ? p.body->message() : QString());
        return out;
    }
    [[nodiscard]] QString path(const QString &name) const { return QDir(cals.path()).filePath(name); }

    // Runs a load and waits for its completion.
    bool load()
    {
        QSignalSpy done(storage(), &CalendarsStorage::loadFinished);
        storage()->run_with_calendars_folder(FolderOp::Load);
        return done.wait(30000);
    }
    bool save()
    {
        QSignalSpy done(storage(), &CalendarsStorage::saveFinished);
        storage()->run_with_calendars_folder(FolderOp::BackupAndSave);
        return done.wait(30000);
    }
    // Lets posted messages and their one-turn-later texts arrive, however slow the machine.
    static void settle() { QVERIFY(runPostedWork()); }
};

QString busyFinished(const QString &kind, const QString &folder)
{
    return QStringLiteral("Busy Wait: Velmora has finished %1 your ICS files in:\n\n....%2\n\nPlease press Okay to continue.")
        .arg(kind, folder);
}

} // namespace

class TestStorage : public QObject
{
    Q_OBJECT

private slots:
    void loadTakesIcsFilesOnlyAndNamesFailures()
    {
        Fixture fx;
        writeFile(fx.path(QStringLiteral("home.ics")), kHome);
        writeFile(fx.path(QStringLiteral("Work.ICS")), kWork);
        writeFile(fx.path(QStringLiteral("notes.txt")), "hello");
        QVERIFY(QDir(fx.cals.path()).mkdir(QStringLiteral("old.ics")));
        QVERIFY(fx.load());
        Fixture::settle();
        QCOMPARE(calendarsTable().keys(), QList<QString>{QStringLiteral("home.ics")});
        QVERIFY(eventsTable().contains(Edate(1, 5, 2026)));
        QVERIFY(fx.storage()->any_file_ops_since_empty);
        QCOMPARE(fx.messages(),
                 QStringList({busyFinished(QStringLiteral("loading"), fx.cals.path()),
                              QStringLiteral("Info: [b]Some files not loaded[/b]\n\nThe following ICS files had loading "
                                             "errors and were skipped:\n\n  ['old.ics']\n\nThese files's events will "
                                             "not be shown.")}));
    }

    void emptyFolderMessageLiesAboveBusyPopup()
    {
        Fixture fx;
        calendarsTable().insert(QStringLiteral("stale.ics"), new_vcalendar());
        calendarsDirty().insert(QStringLiteral("stale.ics"), true);
        QVERIFY(fx.load());
        Fixture::settle();
        QVERIFY(calendarsTable().isEmpty());   // a later Save cannot write old calendars here
        const QStringList messages = fx.messages();
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages[0].startsWith(QStringLiteral("Busy Wait: Velmora has finished loading")));
        QVERIFY(messages[1].startsWith(QStringLiteral("Info: [b]No calendars in folder[/b]\n\n....") + fx.cals.path()));
        QVERIFY(!fx.storage()->any_file_ops_since_empty);
    }

    void hangingListingAnswersWithinTheLimit()
    {
        Fixture fx;
        setFolderLister([](const QString &) -> QStringList {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            return {};
        });
        const auto restore = qScopeGuard([] { setFolderLister({}); });
        QElapsedTimer timer;
        timer.start();
        fx.storage()->run_with_calendars_folder(FolderOp::Load);
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        Fixture::settle();
        const QStringList messages = fx.messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(QStringLiteral("Info: [b]Calendar folder selection[/b]\n\nThis app does not have "
                                                      "access to a calendars-storage folder.")));
    }

    void folderPromptTexts()
    {
        Fixture fx{QString()};
        fx.storage()->run_with_calendars_folder(FolderOp::Load);
        Fixture::settle();
        const QString expectedFirst =
            QStringLiteral("[b]Calendar folder selection[/b]\n\nThis app does not have access to a calendars-storage "
                           "folder.  In the next screen, please select the folder to be used for storing your calendar "
                           "files.\n\nYou can select any folder that you can access on your device, including one that "
                           "is part of content you normally sync with other devices.  For convenience, a Velmora "
                           "subfolder in your home folder is available as a suggested default.")
            + CalendarsStorage::detailsText;
        QCOMPARE(fx.messages(), QStringList{QStringLiteral("Info: ") + fx.app->headerize_text_markup(expectedFirst)});
        QVERIFY(!fx.app->folderchooser_open);

        // Closing the message opens the chooser at the suggested folder; leaving it does nothing.
        fx.app->popupStack()->top()->body->trigger(QStringLiteral("oncancel"));
        QVERIFY(fx.app->folderchooser_open);
        QCOMPARE(fx.app->folderchooser()->folder(), QDir(fx.app->defcalspath).absolutePath());
        fx.app->folderchooser()->exit();
        QVERIFY(!fx.app->folderchooser_open);
        QCOMPARE(fx.app->settings()->calendarsfolder(), QString());

        // A second prompt in the same run, asked for from Settings: no Details.
        fx.storage()->run_with_calendars_folder(FolderOp::Load, true);
        Fixture::settle();
        QCOMPARE(fx.messages().size(), 1);
        QVERIFY(fx.messages()[0].startsWith(QStringLiteral("Info: [b]Calendar folder selection[/b]\n\nYou have asked to "
                                                           "change the calendars folder.")));
        QVERIFY(!fx.messages()[0].contains(QStringLiteral("Details")));
    }

    void pickStoresFolderAndLoads()
    {
        Fixture fx{QString()};
        writeFile(fx.path(QStringLiteral("home.ics")), kHome);
        QSignalSpy picked(fx.app.get(), &Velmora::calendarsFolderPicked);
        QSignalSpy loaded(fx.storage(), &CalendarsStorage::loadFinished);
        fx.storage()->ask_calendars_folder(FolderOp::Load);
        fx.app->folderchooser()->enter(fx.cals.path());
        fx.app->folderchooser()->select();
        fx.app->folderchooser() ? fx.app->folderchooser()->select() : void();   // doubled tap
        QVERIFY(loaded.wait(30000));
        QCOMPARE(picked.size(), 1);
        QCOMPARE(fx.app->settings()->calendarsfolder(), fx.cals.path());
        QVERIFY(readFile(QDir(fx.priv.path()).filePath(SETTINGS_FILE)).contains(fx.cals.path().toUtf8()));
        QCOMPARE(calendarsTable().keys(), QList<QString>{QStringLiteral("home.ics")});
    }

    void chooserGoesUpOneFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a/b")));
        FolderChooser chooser(QDir(dir.path()).filePath(QStringLiteral("a/b")), false, {}, {});
        QVERIFY(chooser.back());
        QCOMPARE(chooser.folder(), QDir(dir.path()).filePath(QStringLiteral("a")));
    }

    void saveBacksUpPrunesAndWrites()
    {
        Fixture fx;
        writeFile(fx.path(QStringLiteral("work.ics")), kWork);
        QVERIFY(fx.load());
        const QString backups = QDir(fx.cals.path()).filePath(BACKUPS_SUBDIR_NAME);
        QVERIFY(QDir().mkpath(backups));
        for (int i = 0; i < 30; ++i)
            writeFile(QDir(backups).filePath(QStringLiteral("date2501%1-time120000--work.ics").arg(i + 1, 2, 10, QLatin1Char('0'))), "old");
        writeFile(QDir(backups).filePath(QStringLiteral("date250101-time120000--b--work.ics")), "other");
        *calendarsDirty().find(QStringLiteral("work.ics")) = true;
        fx.storage()->maxbackups = 25;
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();
        QVERIFY(fx.save());

        QStringList own = QDir(backups).entryList({QStringLiteral("*--work.ics")});
        own.removeAll(QStringLiteral("date250101-time120000--b--work.ics"));
        QCOMPARE(own.size(), 25);
        QVERIFY(!own.contains(QStringLiteral("date250106-time120000--work.ics")));   // the six oldest went
        QVERIFY(own.contains(QStringLiteral("date250107-time120000--work.ics")));
        QVERIFY(QFileInfo::exists(QDir(backups).filePath(QStringLiteral("date250101-time120000--b--work.ics"))));
        // Unchanged calendar written back byte for byte; its flag cleared.
        QCOMPARE(readFile(fx.path(QStringLiteral("work.ics"))), kWork);
        QCOMPARE(*calendarsDirty().find(QStringLiteral("work.ics")), false);
        Fixture::settle();
        QCOMPARE(fx.messages(), QStringList{busyFinished(QStringLiteral("saving"), fx.cals.path())});
    }

    void newCalendarGetsFileWithGeneratedEvent()
    {
        Fixture fx;
        QVERIFY(fx.load());
        fx.app->on_menu_new();
        DialogBody *dialog = fx.app->popupStack()->top()->body;
        dialog->setInputText(QStringLiteral("Trips"));
        dialog->trigger(QStringLiteral("onadd"));
        QVERIFY(calendarsTable().contains(QStringLiteral("Trips.ics")));
        QVERIFY(fx.save());
        const QByteArray text = readFile(fx.path(QStringLiteral("Trips.ics")));
        QVERIFY(text.startsWith("BEGIN:VCALENDAR\r\n"));
        QVERIFY(text.contains("SUMMARY:Velmora-generated event\r\n"));
        QVERIFY(text.contains("PRODID:Velmora 4.0.0\r\n"));
        QVERIFY(!QFileInfo::exists(QDir(fx.cals.path()).filePath(BACKUPS_SUBDIR_NAME + QStringLiteral("/x"))));
        QCOMPARE(QDir(QDir(fx.cals.path()).filePath(BACKUPS_SUBDIR_NAME)).entryList(QDir::Files), QStringList());
    }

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
        writeFile(fx.path(QStringLiteral("home.ics")), kHome);
        QVERIFY(fx.load());
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();
        const QList<QString> before = calendarsTable().keys();
        fx.app->on_menu_new();
        QCOMPARE(fx.app->popupStack()->top()->title, QStringLiteral("New Calendar"));
        DialogBody *dialog = fx.app->popupStack()->top()->body;
        dialog->setInputText(typed);
        dialog->trigger(QStringLiteral("onadd"));
        dialog->trigger(QStringLiteral("onadd"));
        Fixture::settle();
        QCOMPARE(fx.messages(), QStringList{QStringLiteral("Info: ") + toast});
        QList<QString> expected = before;
        if (!calendar.isEmpty())
            expected << calendar;
        QCOMPARE(calendarsTable().keys(), expected);
        if (!calendar.isEmpty())
            QCOMPARE(*calendarsDirty().find(calendar), true);
    }

    void saveWithNothingChangedOnlyToasts()
    {
        Fixture fx(QStringLiteral("/nonexistent/folder"));
        fx.app->on_menu_save();
        Fixture::settle();
        QCOMPARE(fx.messages(), QStringList{QStringLiteral("Info: No changed calendars to save")});
    }

    void backupsFolderThatIsAFileStopsEverySave()
    {
        Fixture fx;
        writeFile(fx.path(QStringLiteral("home.ics")), kHome);
        QVERIFY(fx.load());
        writeFile(QDir(fx.cals.path()).filePath(BACKUPS_SUBDIR_NAME), "a file");
        *calendarsDirty().find(QStringLiteral("home.ics")) = true;
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();
        QVERIFY(fx.save());
        Fixture::settle();
        QCOMPARE(fx.messages().value(1),
                 QStringLiteral("Info: [b]Backups failed - all saves skipped[/b]\n\nErrors occurred while backing up "
                                "these ICS files:\n\n  ['<Could not make backups folder>']\n\nDue to the errors, no "
                                "saves were performed.  Other files were backed up, and the prior versions of all ICS "
                                "files were retained."));
        QCOMPARE(*calendarsDirty().find(QStringLiteral("home.ics")), true);
        QCOMPARE(readFile(fx.path(QStringLiteral("home.ics"))), kHome);
    }

    void readOnlyCalendarFailsAloneAndStaysChanged()
    {
        Fixture fx;
        writeFile(fx.path(QStringLiteral("home.ics")), kHome);
        writeFile(fx.path(QStringLiteral("work.ics")), kWork);
        QVERIFY(fx.load());
        QVERIFY(QFile::setPermissions(fx.path(QStringLiteral("home.ics")), QFile::ReadOwner | QFile::ReadGroup));
        *calendarsDirty().find(QStringLiteral("home.ics")) = true;
        *calendarsDirty().find(QStringLiteral("work.ics")) = true;
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();
        QVERIFY(fx.save());
        Fixture::settle();
        QCOMPARE(fx.messages().value(1),
                 QStringLiteral("Info: [b]Saves failed - some files not saved[/b]\n\nErrors occurred while saving these "
                                "ICS files:\n\n  ['home.ics']\n\nDue to the errors, these files' saves were aborted, but "
                                "all other files' saves were successful and all ICS files were backed up."));
        QCOMPARE(*calendarsDirty().find(QStringLiteral("home.ics")), true);
        QCOMPARE(*calendarsDirty().find(QStringLiteral("work.ics")), false);
    }

    void saveAfterFolderVanishedCautionsThenSavesIntoPick()
    {
        Fixture fx;
        QTemporaryDir lost;
        fx.app->settings()->setValue(QStringLiteral("calendarsfolder"), lost.path());
        writeFile(QDir(lost.path()).filePath(QStringLiteral("home.ics")), kHome);
        QVERIFY(fx.load());
        QVERIFY(lost.remove());
        *calendarsDirty().find(QStringLiteral("home.ics")) = true;
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();

        fx.storage()->run_with_calendars_folder(FolderOp::BackupAndSave);
        Fixture::settle();
        QCOMPARE(fx.messages().size(), 1);
        QVERIFY(fx.messages()[0].contains(fx.app->headerize_text_markup(CalendarsStorage::cautionText)));
        fx.app->popupStack()->top()->body->trigger(QStringLiteral("oncancel"));
        QSignalSpy saved(fx.storage(), &CalendarsStorage::saveFinished);
        fx.app->folderchooser()->enter(fx.cals.path());
        fx.app->folderchooser()->select();
        QVERIFY(saved.wait(30000));
        QCOMPARE(readFile(fx.path(QStringLiteral("home.ics"))), kHome);
        QVERIFY(QFileInfo(QDir(fx.cals.path()).filePath(BACKUPS_SUBDIR_NAME)).isDir());
        QCOMPARE(fx.app->settings()->calendarsfolder(), fx.cals.path());
    }

    void leavingTheChooserSavesNothing()
    {
        Fixture fx{QString()};
        calendarsTable().insert(QStringLiteral("mem.ics"), new_vcalendar());
        calendarsDirty().insert(QStringLiteral("mem.ics"), true);
        fx.storage()->run_with_calendars_folder(FolderOp::BackupAndSave);
        Fixture::settle();
        // New Calendar before any file was read or written: no caution.
        QVERIFY(!fx.messages().value(0).contains(QStringLiteral("Caution")));
        fx.app->popupStack()->top()->body->trigger(QStringLiteral("oncancel"));
        fx.app->folderchooser()->exit();
        Fixture::settle();
        QCOMPARE(fx.messages(), QStringList());
        QCOMPARE(*calendarsDirty().find(QStringLiteral("mem.ics")), true);
    }
};

QTEST_MAIN(TestStorage)
#include "tst_storage.moc"
