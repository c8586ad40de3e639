// The storage object: folder prompts, loading a folder, backup and save. No window: it runs
// under a plain QCoreApplication.
#include "dialogs/folderchooser.h"
#include "calendar_storage/hangless.h"
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/pcfiles.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "dialogs/markup.h"
#include "settings/settings.h"
#include "support/storagehost.h"
#include "support/storagewaits.h"
#include "support/testsupport.h"
#include "support/unprivileged.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QProcess>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// A second calendar with an event of its own. X-KEEP is a nonstandard property, so comparing the
// saved file with these bytes also shows that such a line survives a load and a save.
const QByteArray kWork = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:w1\r\n"
                         "DTSTAMP:20260101T090000Z\r\nDTSTART:20260106T100000\r\nSUMMARY:Standup\r\nX-KEEP:yes\r\n"
                         "END:VEVENT\r\nEND:VCALENDAR\r\n";

// The storage on temporary folders, with a given calendars folder.
struct Fixture {
    // Members are destroyed in reverse order of declaration, so app goes first, while the two
    // temporary folders it works on still exist. Each QTemporaryDir then deletes its folder.
    QTemporaryDir priv;
    QTemporaryDir cals;
    std::unique_ptr<StorageHost> app;

    // The default text <cals> selects the fixture's own temporary folder, since a default argument
    // cannot refer to a member. An empty text leaves the setting without a folder, which is how
    // the prompt tests begin; any other text is used as the path.
    explicit Fixture(const QString &calendarsFolder = QStringLiteral("<cals>"))
    {
        app = std::make_unique<StorageHost>(priv.path());
        const QString folder = calendarsFolder == QLatin1String("<cals>") ? cals.path() : calendarsFolder;
        app->settings()->setValue(QStringLiteral("calendarsfolder"), folder.isEmpty() ? QVariant() : QVariant(folder));
    }
    [[nodiscard]] CalendarTables &tables() const { return app->tables(); }
    [[nodiscard]] CalendarsStorage *storage() const { return app->storage(); }
    // The texts of the open popups, lowest first: after a load or save with failures the busy
    // popup is at index 0 and the failure message above it at index 1.
    [[nodiscard]] QStringList messages() const { return popupMessages(*app->popupStack()); }
    // Only builds the path; nothing is created. The file helpers and the checks on the folder's
    // contents share it.
    [[nodiscard]] QString path(const QString &name) const { return QDir(cals.path()).filePath(name); }

    // Runs a load or a save and waits for its completion.
    bool load() { return runFolderOpAndWait(storage(), FolderOp::Load); }
    // True says that the operation came to its end, not that the files were written: the test with
    // the blocked backups folder gets true although all saves were skipped. Check the dirty flags,
    // files and messages for the outcome.
    bool save() { return runFolderOpAndWait(storage(), FolderOp::BackupAndSave); }
    // Lets posted messages and their one-turn-later texts arrive, however slow the machine.
    static void settle() { QVERIFY(runPostedWork()); }
};

QString busyFinished(const QString &kind, const QString &folder)
{
    // The two-argument arg() fills both places in one pass, so a percent sign followed by a digit
    // in the folder's path is not taken for another place to fill.
    return QStringLiteral("Busy Wait: Velmora has finished %1 your ICS files in:\n\n....%2\n\nPlease press Okay to continue.")
        .arg(kind, folder);
}

// Makes a folder take no new files (root ignores this: such tests run as an unprivileged user).
bool lockFolder(const QString &folder, bool locked)
{
    // Without the write bit, entries can still be listed and opened but not created, renamed or
    // deleted. The unlocked set gives the owner write permission back, which is needed before a
    // temporary folder can be removed.
    return QFile::setPermissions(folder, locked ? QFile::ReadOwner | QFile::ExeOwner
                                                : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// Each test builds its own Fixture, so no folders, settings or tables pass from one test to the
// next. Most follow one path: write files, load, mark calendars dirty, close the popups left by
// the load, save, then check files, flags and messages. Loads and saves finish through the event
// loop, so a test has to wait for the finishing signal before it looks at results, and let posted
// work run before it reads popup texts.
class TestStorage : public QObject
{
    Q_OBJECT

private slots:
    void loadTakesIcsFilesOnlyAndNamesFailures()
    {
        Fixture fx;
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        // The capital extension keeps this valid calendar out of the load: it is neither in the
        // tables nor among the failures in the message. The match on .ics is by exact case.
        writeFile(fx.path(QStringLiteral("Work.ICS")), kWork);
        writeFile(fx.path(QStringLiteral("notes.txt")), "hello");
        // A folder with a matching name does get picked up as a candidate and is then refused, so
        // it is reported, while notes.txt and Work.ICS are passed over in silence.
        QVERIFY(QDir(fx.cals.path()).mkdir(QStringLiteral("old.ics")));
        QVERIFY(fx.load());
        Fixture::settle();
        QCOMPARE(fx.tables().calendars.keys(), QList<QString>{QStringLiteral("home.ics")});
        QVERIFY(fx.tables().events.contains(Edate(1, 5, 2026)));
        // The flag is set once a load has read a calendar; the empty folder in the next test
        // leaves it false.
        QVERIFY(fx.storage()->any_file_ops_since_empty);
        QCOMPARE(fx.messages(),
                 QStringList({busyFinished(QStringLiteral("loading"), fx.cals.path()),
                              QStringLiteral("Info: [b]Some files not loaded[/b]\n\nThe following ICS files had loading "
                                             "errors and were skipped:\n\n  ['old.ics']\n\n  old.ics: not a regular "
                                             "file: not read\n\nThese files's events will not be shown.")}));
    }

    void emptyFolderMessageLiesAboveBusyPopup()
    {
        Fixture fx;
        // A calendar left over from an earlier folder, with unsaved changes. Loading an empty
        // folder has to drop it.
        fx.tables().calendars.insert(QStringLiteral("stale.ics"), new_vcalendar());
        fx.tables().dirty.insert(QStringLiteral("stale.ics"), true);
        QVERIFY(fx.load());
        Fixture::settle();
        QVERIFY(fx.tables().calendars.isEmpty());   // a later Save cannot write old calendars here
        const QStringList messages = fx.messages();
        // The order is part of the check: the message about the empty folder must be the upper
        // popup, since that is the one the user sees first.
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages[0].startsWith(QStringLiteral("Busy Wait: Velmora has finished loading")));
        QVERIFY(messages[1].startsWith(QStringLiteral("Info: [b]No calendars in folder[/b]\n\n....") + fx.cals.path()));
        QVERIFY(!fx.storage()->any_file_ops_since_empty);
    }

    void hangingListingAnswersWithinTheLimit()
    {
        Fixture fx;
        // A network drive whose listing hangs until the test is over, far past the limit.
        auto released = std::make_shared<QSemaphore>();
        // The lambda holds its own share of the semaphore, so a listing still blocked in acquire()
        // when the test function returns does not lose the object it waits on.
        setFolderLister([released](const QString &) -> QStringList {
            released->acquire();
            return {};
        });
        // Runs on every way out, including the early return of a failed QVERIFY. It is declared
        // after the fixture and therefore runs before the fixture is destroyed, so blocked
        // listings are let go first.
        const auto restore = qScopeGuard([released] {
            // Each blocked listing takes one permit, so 1000 leaves ample room for however many
            // were started.
            released->release(1000); // every listing that was started returns
            setFolderLister({});
        });
        QElapsedTimer timer;
        timer.start();
        // Called directly instead of through fx.load(), because the outcome here is a prompt for a
        // folder and not a finished load.
        fx.storage()->run_with_calendars_folder(FolderOp::Load);
        // The listing is still blocked at this point, so a short elapsed time shows that the call
        // gave up waiting for it.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        Fixture::settle();
        const QStringList messages = fx.messages();
        // A folder that does not answer in time is treated like one that cannot be reached: the
        // user gets the folder prompt and no busy popup.
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(QStringLiteral("Info: [b]Calendar folder selection[/b]\n\nThis app does not have "
                                                      "access to a calendars-storage folder.")));
    }

    void folderPromptTexts()
    {
        // Braces are needed here: Fixture fx(QString()) would declare a function instead of an
        // object.
        Fixture fx{QString()};
        fx.storage()->run_with_calendars_folder(FolderOp::Load);
        Fixture::settle();
        const QString expectedFirst =
            QStringLiteral("[b]Calendar folder selection[/b]\n\nThis app does not have access to a calendars-storage "
                           "folder.  In the next screen, please select the folder to be used for storing your calendar "
                           "files.\n\nYou can select any folder that you can access on your device, including one that "
                           "is part of content you normally sync with other devices.  For convenience, a Velmora "
                           "subfolder in your home folder is available as a suggested default.")
            + StoragePresenter::detailsText;
        // The expected text goes through the same markup step as the app's own, so the comparison
        // covers the wording and not the details of the heading markup. The first prompt of a run
        // carries the Details text.
        QCOMPARE(fx.messages(), QStringList{QStringLiteral("Info: ") + fx.app->headerize_text_markup(expectedFirst)});
        QVERIFY(!fx.app->folderchooser_open);

        // Closing the message opens the chooser at the suggested folder; leaving it does nothing.
        fx.app->popupStack()->top()->body->trigger(QStringLiteral("oncancel"));
        QVERIFY(fx.app->folderchooser_open);
        QCOMPARE(fx.app->folderchooser()->folder(), QDir(fx.app->defcalspath).absolutePath());
        fx.app->folderchooser()->exit();
        QVERIFY(!fx.app->folderchooser_open);
        // Leaving the chooser without a selection must not store the suggested folder.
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
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        // Both spies are set up before the chooser is used, since a spy records only what is
        // emitted after its creation.
        QSignalSpy picked(fx.storage(), &CalendarsStorage::calendarsFolderPicked);
        QSignalSpy loaded(fx.storage(), &CalendarsStorage::loadFinished);
        fx.storage()->ask_calendars_folder(FolderOp::Load);
        fx.app->folderchooser()->enter(fx.cals.path());
        fx.app->folderchooser()->select();
        // The first select() may already have closed the chooser, hence the null check. The second
        // tap must not start another pick: the calendarsFolderPicked signal is expected exactly
        // once.
        fx.app->folderchooser() ? fx.app->folderchooser()->select() : void();   // doubled tap
        QVERIFY(loaded.wait(30000));
        QCOMPARE(picked.size(), 1);
        QCOMPARE(fx.app->settings()->calendarsfolder(), fx.cals.path());
        // The choice must also be in the settings file on disk, not only in memory, so that it is
        // there at the next start.
        QVERIFY(readFile(QDir(fx.priv.path()).filePath(SETTINGS_FILE)).contains(fx.cals.path().toUtf8()));
        QCOMPARE(fx.tables().calendars.keys(), QList<QString>{QStringLiteral("home.ics")});
    }

    void chooserGoesUpOneFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a/b")));
        // The chooser is used on its own here, with two empty arguments at the end. back() returns
        // true for a step up, here from a/b to a.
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
        // Thirty old backups, one for each day from 250101 to 250130; the day is padded to two
        // digits, so i = 0 gives 01 and the names sort by date.
        for (int i = 0; i < 30; ++i)
            writeFile(QDir(backups).filePath(QStringLiteral("date2501%1-time120000--work.ics").arg(i + 1, 2, 10, QLatin1Char('0'))), "old");
        // This is a backup of another calendar, named b--work.ics. It also ends in --work.ics, so
        // a plain match on the ending would count it, and prune it as one of the oldest.
        writeFile(QDir(backups).filePath(QStringLiteral("date250101-time120000--b--work.ics")), "other");
        *fx.tables().dirty.find(QStringLiteral("work.ics")) = true;
        // The save adds one backup to the thirty, making 31. Keeping 25 means that six go, those
        // of 250101 to 250106, and 250107 becomes the oldest one left.
        fx.storage()->maxbackups = 25;
        // Closes the popups of the load, so that the messages read after the save are the save's
        // own.
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();
        QVERIFY(fx.save());

        // The pattern also matches the backup of b--work.ics, which is taken out of the list
        // before counting.
        QStringList own = QDir(backups).entryList({QStringLiteral("*--work.ics")});
        own.removeAll(QStringLiteral("date250101-time120000--b--work.ics"));
        QCOMPARE(own.size(), 25);
        QVERIFY(!own.contains(QStringLiteral("date250106-time120000--work.ics")));   // the six oldest went
        QVERIFY(own.contains(QStringLiteral("date250107-time120000--work.ics")));
        QVERIFY(QFileInfo::exists(QDir(backups).filePath(QStringLiteral("date250101-time120000--b--work.ics"))));
        // Unchanged calendar written back byte for byte; its flag cleared.
        QCOMPARE(readFile(fx.path(QStringLiteral("work.ics"))), kWork);
        QCOMPARE(*fx.tables().dirty.find(QStringLiteral("work.ics")), false);
        Fixture::settle();
        // The busy popup is the only message: a save without failures adds nothing above it.
        QCOMPARE(fx.messages(), QStringList{busyFinished(QStringLiteral("saving"), fx.cals.path())});
    }
    // The rules of a new calendar's name, on the storage alone; the New Calendar dialog's
    // wiring is tested with the application (tst_appstorage).
    void addCalendarOutcomes_data()
    {
        using O = CalendarsStorage::AddCalendarOutcome;
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("calendar");
        // The extension is added when it is missing and not doubled when it was typed, so "Work"
        // and "Work.ics" both give Work.ics.
        QTest::newRow("plain") << "Work" << int(O::Added) << "Work.ics";
        QTest::newRow("with extension") << "Work.ics" << int(O::Added) << "Work.ics";
        QTest::newRow("empty") << "" << int(O::EmptyName) << "";
        QTest::newRow("in the tables") << "home" << int(O::AlreadyExists) << "";
        QTest::newRow("file in the folder only") << "Later" << int(O::FileInFolder) << "";
        QTest::newRow("slash") << "a/b" << int(O::InvalidName) << "";
        QTest::newRow("control character") << "a\tb" << int(O::InvalidName) << "";
        // The limit counts the extension: kMaxCalendarNameBytes - 4 letters of one byte each plus
        // the four bytes of ".ics" come to exactly the maximum. The next row has one letter more
        // and is refused.
        QTest::newRow("longest name") << QString(kMaxCalendarNameBytes - 4, QLatin1Char('n')) << int(O::Added)
                                      << QString(kMaxCalendarNameBytes - 4, QLatin1Char('n')) + ".ics";
        QTest::newRow("one byte longer") << QString(kMaxCalendarNameBytes - 3, QLatin1Char('n')) << int(O::NameTooLong)
                                         << "";
    }
    void addCalendarOutcomes()
    {
        QFETCH(QString, typed);
        QFETCH(int, outcome);
        QFETCH(QString, calendar);
        Fixture fx;
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        QVERIFY(fx.load());
        // Written after the load, so Later.ics is in the folder but not in the tables. That is the
        // case the FileInFolder outcome tells apart from AlreadyExists.
        writeFile(fx.path(QStringLiteral("Later.ics")), kDentistCalendar);
        const QList<QString> before = fx.tables().calendars.keys();
        QCOMPARE(int(fx.storage()->add_calendar(typed, fx.cals.path())), outcome);
        // An empty calendar column means that nothing was added, so the keys must be unchanged.
        // Otherwise the new name comes last: the table keeps the order of insertion, as a sorted
        // one would put Work.ics before home.ics.
        QList<QString> expected = before;
        if (!calendar.isEmpty())
            expected << calendar;
        QCOMPARE(fx.tables().calendars.keys(), expected);
        // A new calendar starts out dirty, since no file holds it yet.
        if (!calendar.isEmpty())
            QCOMPARE(*fx.tables().dirty.find(calendar), true);
    }

    void backupsFolderThatIsAFileStopsEverySave()
    {
        Fixture fx;
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        QVERIFY(fx.load());
        // A plain file takes the name that the backups folder needs, so the folder cannot be made.
        // It is written after the load, which is meant to succeed.
        writeFile(QDir(fx.cals.path()).filePath(BACKUPS_SUBDIR_NAME), "a file");
        *fx.tables().dirty.find(QStringLiteral("home.ics")) = true;
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();
        QVERIFY(fx.save());
        Fixture::settle();
        // value(1) picks the message above the busy popup. Should it be absent, value() gives an
        // empty string, and the test fails with a readable comparison instead of an index out of
        // range.
        QCOMPARE(fx.messages().value(1),
                 QStringLiteral("Info: [b]Backups failed - all saves skipped[/b]\n\nErrors occurred while backing up "
                                "these ICS files:\n\n  ['<Could not make backups folder>']\n\nDue to the errors, no "
                                "saves were performed.  Other files were backed up, and the prior versions of all ICS "
                                "files were retained."));
        // Without a backup nothing is written: the file keeps its content, and the flag stays set
        // so that a later save tries again.
        QCOMPARE(*fx.tables().dirty.find(QStringLiteral("home.ics")), true);
        QCOMPARE(readFile(fx.path(QStringLiteral("home.ics"))), kDentistCalendar);
    }

    void readOnlyCalendarFailsAloneAndStaysChanged()
    {
        Fixture fx;
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        writeFile(fx.path(QStringLiteral("work.ics")), kWork);
        QVERIFY(fx.load());
        // Made read-only after the load. The folder itself stays writable, so a new file could
        // still be moved over this one; the save must respect the file's own permission and
        // refuse.
        QVERIFY(QFile::setPermissions(fx.path(QStringLiteral("home.ics")), QFile::ReadOwner | QFile::ReadGroup));
        *fx.tables().dirty.find(QStringLiteral("home.ics")) = true;
        *fx.tables().dirty.find(QStringLiteral("work.ics")) = true;
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();
        QVERIFY(fx.save());
        Fixture::settle();
        // The cause is named, and the user's version is kept beside the backups.
        const QStringList unsaved = QDir(QDir(fx.cals.path()).filePath(BACKUPS_SUBDIR_NAME))
                                        .entryList({QStringLiteral("home--unsaved-date*.ics")}, QDir::Files);
        // The name of the kept copy contains the time of the save, so it is read from the folder
        // and then put into the expected message.
        QCOMPARE(unsaved.size(), 1);
        QCOMPARE(fx.messages().value(1),
                 QStringLiteral("Info: [b]Saves failed - some files not saved[/b]\n\nErrors occurred while saving these "
                                "ICS files:\n\n  ['home.ics']\n\n  home.ics: calendar file is read-only: %1.  Your "
                                "version is in _Backups/%2.\n\nDue to the errors, these files' saves were aborted, but "
                                "all other files' saves were successful and all ICS files were backed up.")
                     .arg(fx.path(QStringLiteral("home.ics")), unsaved.first()));
        // The flags part ways here: the failed calendar stays dirty for another try, while the one
        // that was written is cleared.
        QCOMPARE(*fx.tables().dirty.find(QStringLiteral("home.ics")), true);
        QCOMPARE(*fx.tables().dirty.find(QStringLiteral("work.ics")), false);
    }

    // Something that is no calendar file put in a calendar's place after the load (by another
    // program or a careless rename): the save neither hangs on it, nor reads it whole, nor lets
    // it stop the other calendars' saves; its own save fails with the cause named.
    void oddFileInACalendarsPlaceFailsOnlyItsOwnSave_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("fifo") << "fifo" << "not a regular file";
        QTest::newRow("link to a device") << "zero" << "not a regular file";
        QTest::newRow("folder") << "folder" << "not a regular file";
        // The cause is only the beginning of the reason, because the check below looks for it
        // inside the whole message.
        QTest::newRow("huge sparse file") << "huge" << "file of 4096 MB, larger than the 512 MB";
    }
    void oddFileInACalendarsPlaceFailsOnlyItsOwnSave()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        Fixture fx;
        const QString home = fx.path(QStringLiteral("home.ics"));
        writeFile(home, kDentistCalendar);
        writeFile(fx.path(QStringLiteral("work.ics")), kWork);
        QVERIFY(fx.load());
        *fx.tables().dirty.find(QStringLiteral("home.ics")) = true;
        *fx.tables().dirty.find(QStringLiteral("work.ics")) = true;
        // The calendar was loaded from a proper file and lives in the tables; only now does
        // something else take its place on disk.
        QVERIFY(QFile::remove(home));
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(home).constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            // Reading /dev/zero never reaches an end, so a save that read this file whole would
            // not finish.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), home));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(home));
        } else {
            QFile huge(home);
            QVERIFY(huge.open(QIODevice::WriteOnly));
            // Resizing sets the length without writing data, so the file takes next to no disk
            // space. The cast comes first because 4096 * 1024 * 1024 is 4294967296, more than a
            // 32-bit int can hold.
            QVERIFY(huge.resize(qint64(4096) * 1024 * 1024));
        }
        // Should a read block on the FIFO after all, a writer lets it go when the test ends.
        const auto releaseFifo = qScopeGuard([&] {
            if (kind == QLatin1String("fifo")) {
                // Opening for writing lets go a reader blocked on the FIFO. With O_NONBLOCK the
                // open fails at once when there is no reader, instead of blocking the test itself;
                // that is the case the check on fd covers.
                const int fd = ::open(QFile::encodeName(home).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();
        QSignalSpy saved(fx.storage(), &CalendarsStorage::saveFinished);
        fx.storage()->run_with_calendars_folder(FolderOp::BackupAndSave);
        QVERIFY(saved.wait(60000));
        // The second list of saveFinished names the calendars that were not saved. Only home.ics
        // is in it and the first list is empty, so the odd file counts as one failed save and does
        // not stop work.ics.
        QCOMPARE(saved.first().at(0).toStringList(), QStringList());
        QCOMPARE(saved.first().at(1).toStringList(), QStringList{QStringLiteral("home.ics")});
        QCOMPARE(*fx.tables().dirty.find(QStringLiteral("work.ics")), false);
        QCOMPARE(*fx.tables().dirty.find(QStringLiteral("home.ics")), true);
        const QDir backups(QDir(fx.cals.path()).filePath(BACKUPS_SUBDIR_NAME));
        // QDir::System makes the listing include FIFOs and devices, which QDir::Files alone leaves
        // out. No ordinary backup may have been made from the odd file, whatever its kind; the
        // user's version is kept as an unsaved copy instead.
        QCOMPARE(backups.entryList({QStringLiteral("date*--home.ics")}, QDir::Files | QDir::System), QStringList());
        QCOMPARE(backups.entryList({QStringLiteral("home--unsaved-date*.ics")}, QDir::Files).size(), 1);
        // The message's text comes a turn after its popup: waited for as such on a busy machine.
        const QString expected = QStringLiteral("home.ics cannot be read (%1").arg(cause);
        QTRY_VERIFY2(fx.messages().join(QLatin1Char('\n')).contains(expected),
                     qPrintable(fx.messages().join(QLatin1Char('\n'))));
        const QString message = fx.messages().join(QLatin1Char('\n'));
        QVERIFY2(!message.contains(QStringLiteral("Backups failed")), qPrintable(message));
    }

    // Home.ics that did not load is another file than home.ics where the file system tells case
    // apart: it keeps its own file, and home.ics saves.
    void failedFileOfAnotherCaseDoesNotBlockASave()
    {
        Fixture fx;
        // Cut off before any END line, so the reader has to reject it.
        const QByteArray broken = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\n";
        writeFile(fx.path(QStringLiteral("Home.ics")), broken);
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        // Where case is not told apart, the second write replaced the first file, so Home.ics
        // reads back as the dentist calendar and there is nothing to test.
        if (readFile(fx.path(QStringLiteral("Home.ics"))) != broken)
            QSKIP("this file system does not tell Home.ics from home.ics");
        QVERIFY(fx.load());
        QVERIFY(fx.storage()->failedAtLoad(QStringLiteral("Home.ics")));
        *fx.tables().dirty.find(QStringLiteral("home.ics")) = true;
        QSignalSpy saved(fx.storage(), &CalendarsStorage::saveFinished);
        fx.storage()->run_with_calendars_folder(FolderOp::BackupAndSave);
        QVERIFY(saved.wait(30000));
        QCOMPARE(saved.first().at(1).toStringList(), QStringList());
        QCOMPARE(*fx.tables().dirty.find(QStringLiteral("home.ics")), false);
        QCOMPARE(readFile(fx.path(QStringLiteral("Home.ics"))), broken);
    }

    void saveAfterFolderVanishedCautionsThenSavesIntoPick()
    {
        Fixture fx;
        QTemporaryDir lost;
        // Replaces the fixture's folder with one that the test can delete; fx.cals stays free as
        // the folder picked later.
        fx.app->settings()->setValue(QStringLiteral("calendarsfolder"), lost.path());
        writeFile(QDir(lost.path()).filePath(QStringLiteral("home.ics")), kDentistCalendar);
        QVERIFY(fx.load());
        // The loaded calendar now exists only in the tables, so the save must not reload anything
        // on its way to the new folder.
        QVERIFY(lost.remove());
        *fx.tables().dirty.find(QStringLiteral("home.ics")) = true;
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();

        fx.storage()->run_with_calendars_folder(FolderOp::BackupAndSave);
        Fixture::settle();
        QCOMPARE(fx.messages().size(), 1);
        QVERIFY(fx.messages()[0].contains(fx.app->headerize_text_markup(StoragePresenter::cautionText)));
        fx.app->popupStack()->top()->body->trigger(QStringLiteral("oncancel"));
        // The save is put on hold by the prompt and goes on only after select(), so a spy set up
        // here still comes before the signal.
        QSignalSpy saved(fx.storage(), &CalendarsStorage::saveFinished);
        fx.app->folderchooser()->enter(fx.cals.path());
        fx.app->folderchooser()->select();
        QVERIFY(saved.wait(30000));
        // The picked folder was empty, so this file can only have come from the tables.
        QCOMPARE(readFile(fx.path(QStringLiteral("home.ics"))), kDentistCalendar);
        QVERIFY(QFileInfo(QDir(fx.cals.path()).filePath(BACKUPS_SUBDIR_NAME)).isDir());
        QCOMPARE(fx.app->settings()->calendarsfolder(), fx.cals.path());
    }
    // Should a calendar of a failed file's name reach the tables anyway, the save leaves the
    // file alone and says so.
    void saveNeverReplacesAFileThatFailedToLoad()
    {
        Fixture fx;
        const QByteArray broken = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\n";
        writeFile(fx.path(QStringLiteral("home.ics")), broken);
        writeFile(fx.path(QStringLiteral("work.ics")), kWork);
        QVERIFY(fx.load());
        QVERIFY(fx.storage()->failedAtLoad(QStringLiteral("home.ics")));
        // No file was written under this spelling; the answer comes from the failed home.ics, so
        // the lookup does not depend on case.
        QVERIFY(fx.storage()->failedAtLoad(QStringLiteral("HOME.ics")));
        // Puts an empty calendar under the failed file's name straight into the tables, past the
        // checks for new names. If the save wrote it, the user's unreadable but perhaps repairable
        // file would be lost.
        fx.tables().calendars.insert(QStringLiteral("home.ics"), new_vcalendar());
        fx.tables().dirty.insert(QStringLiteral("home.ics"), true);
        *fx.tables().dirty.find(QStringLiteral("work.ics")) = true;
        // The load's failure message must have arrived before the popups are closed; otherwise it
        // could turn up later among the messages of the save.
        QTRY_VERIFY(fx.messages().value(1).contains(QStringLiteral("Some files not loaded")));
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();
        QSignalSpy saved(fx.storage(), &CalendarsStorage::saveFinished);
        fx.storage()->run_with_calendars_folder(FolderOp::BackupAndSave);
        QVERIFY(saved.wait(30000));
        QCOMPARE(saved.first().at(1).toStringList(), QStringList{QStringLiteral("home.ics")});
        QCOMPARE(readFile(fx.path(QStringLiteral("home.ics"))), broken);
        QCOMPARE(*fx.tables().dirty.find(QStringLiteral("home.ics")), true);
        QCOMPARE(*fx.tables().dirty.find(QStringLiteral("work.ics")), false);
        QTRY_VERIFY(fx.messages().value(1).contains(QStringLiteral("these ICS files:\n\n  ['home.ics']")));
    }

    // A calendar whose name leaves no room for the backup stamp (it came from elsewhere) gets a
    // backup name that fits, so its backups no longer stop every other calendar's save; up to
    // the longest name a file system takes, its own file is replaced too.
    void longCalendarNameDoesNotBlockSaves_data()
    {
        QTest::addColumn<int>("bytes");
        // A stamp such as date250101-time120000-- takes 23 bytes, so a name of 248 bytes would
        // need 271 for its backup, past the 255 that common file systems allow.
        QTest::newRow("248 bytes") << 248;
        QTest::newRow("249 bytes") << 249;
        QTest::newRow("255 bytes") << 255;
    }
    void longCalendarNameDoesNotBlockSaves()
    {
        QFETCH(int, bytes);
        Fixture fx;
        const QString longName = QString(bytes - 4, QLatin1Char('L')) + QStringLiteral(".ics");
        writeFile(fx.path(longName), kDentistCalendar);
        writeFile(fx.path(QStringLiteral("work.ics")), kWork);
        QVERIFY(fx.load());
        QCOMPARE(fx.tables().calendars.size(), 2);
        // The second round saves with the first round's backups already in the folder, so finding
        // and pruning backups under the shortened names is exercised too.
        for (int round = 0; round < 2; ++round) {
            *fx.tables().dirty.find(longName) = true;
            *fx.tables().dirty.find(QStringLiteral("work.ics")) = true;
            while (!fx.app->popupStack()->empty())
                fx.app->popupStack()->pop();
            QSignalSpy saved(fx.storage(), &CalendarsStorage::saveFinished);
            fx.storage()->run_with_calendars_folder(FolderOp::BackupAndSave);
            QVERIFY(saved.wait(30000));
            QCOMPARE(saved.first().at(0).toStringList(), QStringList());
            QCOMPARE(saved.first().at(1).toStringList(), QStringList());
            QCOMPARE(*fx.tables().dirty.find(QStringLiteral("work.ics")), false);
            QCOMPARE(*fx.tables().dirty.find(longName), false);
        }
        const QString backups = QDir(fx.cals.path()).filePath(BACKUPS_SUBDIR_NAME);
        // The lookup must find the shortened backups from the full calendar name, or pruning would
        // miss them.
        const QStringList own = backups_glob_dir(backups, longName);
        QVERIFY(!own.isEmpty());
        for (const QString &backup : own) {
            // Measured in UTF-8 bytes, not characters, because the file system's limit is in
            // bytes.
            QVERIFY(QFileInfo(backup).fileName().toUtf8().size() <= kMaxFileNameBytes);
            QCOMPARE(readFile(backup), kDentistCalendar);
        }
        QVERIFY(!backups_glob_dir(backups, QStringLiteral("work.ics")).isEmpty());
    }

    // A folder that takes no new file (read-only, or reached through a symbolic link into such a
    // folder) may still hold a writable calendar: it is saved in place, after its backup.
    void writableCalendarInReadOnlyFolderIsSaved_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("in the folder") << false;
        QTest::newRow("linked into it") << true;
    }
    void writableCalendarInReadOnlyFolderIsSaved()
    {
        // Root can write into a folder without the write bit, which would make the test
        // meaningless. When the helper reports that the test ran as an unprivileged user, nothing
        // is left to do here.
        if (ranAsUnprivilegedUser())
            return;
        QFETCH(bool, throughLink);
        Fixture fx;
        QTemporaryDir lockedParent;
        const QString locked = QDir(lockedParent.path()).filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        const QString real = QDir(locked).filePath(QStringLiteral("home.ics"));
        writeFile(real, kDentistCalendar);
        // With the link, the calendars folder is the writable one and only the link's target lies
        // in the locked folder, so the backups folder can be made during the save. In the other
        // case it has to exist before the lock; it keeps its own write permission, so backups can
        // still be put into it.
        if (throughLink) {
            QVERIFY(QFile::link(real, fx.path(QStringLiteral("home.ics"))));
            fx.app->settings()->setValue(QStringLiteral("calendarsfolder"), fx.cals.path());
        } else {
            QVERIFY(QDir().mkpath(QDir(locked).filePath(BACKUPS_SUBDIR_NAME)));
            fx.app->settings()->setValue(QStringLiteral("calendarsfolder"), locked);
        }
        QVERIFY(fx.load());
        QVERIFY(lockFolder(locked, true));
        // Declared after lockedParent and so run before that folder is removed, which needs write
        // permission on the locked folder inside it.
        const auto unlock = qScopeGuard([&] { lockFolder(locked, false); });
        // A probe for the lock itself: if a new file can still be written, the machine does not
        // enforce the permission and the test would prove nothing.
        if (writeFile(QDir(locked).filePath(QStringLiteral("probe")), "x"))
            QSKIP("this machine cannot make a folder read-only");

        EventData *dentist = fx.tables().events.find(Edate(1, 5, 2026))->begin()->get();
        // The change is made on a copy, so that update_event_data gets the event as it stands and
        // the event as wanted.
        EventData changed = *dentist;
        changed.summary = QStringLiteral("Dentist at nine");
        update_event_data(Edate(1, 5, 2026), *dentist, changed, fx.tables());
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();
        QSignalSpy saved(fx.storage(), &CalendarsStorage::saveFinished);
        fx.storage()->run_with_calendars_folder(FolderOp::BackupAndSave);
        QVERIFY(saved.wait(30000));
        QCOMPARE(saved.first().at(1).toStringList(), QStringList());
        // Read at the real path, so that in the linked case this shows the target was written; the
        // next check shows that the link was not replaced by a file of its own.
        QVERIFY(readFile(real).contains("SUMMARY:Dentist at nine\r\n"));
        if (throughLink)
            QVERIFY(QFileInfo(fx.path(QStringLiteral("home.ics"))).isSymLink());
        QCOMPARE(*fx.tables().dirty.find(QStringLiteral("home.ics")), false);
    }

    // Entries named *.ics that are no calendar to read: refused before reading, with the reason
    // in the message, and the load finishes.
    void unreadableEntriesAreRefusedBeforeReading_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fifo") << "fifo" << "fifo.ics: not a regular file: not read";
        QTest::newRow("link to a device") << "zero" << "zero.ics: not a regular file: not read";
        QTest::newRow("folder") << "folder" << "folder.ics: not a regular file: not read";
        // One megabyte over the limit of 512, so the refusal is checked close to the boundary. As
        // above, the text is only the start of the reason.
        QTest::newRow("huge sparse file") << "huge" << "huge.ics: file of 513 MB, larger than the 512 MB";
        QTest::newRow("parse error") << "bad" << "bad.ics: line 3: END:VCALENDAR does not close BEGIN:VEVENT of line 2";
    }
    void unreadableEntriesAreRefusedBeforeReading()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        Fixture fx;
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        // The kind is also the file's name, so the row "fifo" makes fifo.ics, and the expected
        // message can be put together from the kind and the reason.
        const QString path = fx.path(kind + QStringLiteral(".ics"));
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("huge")) {
            QFile huge(path);
            QVERIFY(huge.open(QIODevice::WriteOnly));
            QVERIFY(huge.resize(qint64(513) * 1024 * 1024));
        } else {
            writeFile(path, "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VCALENDAR\r\n");
        }
        QVERIFY(fx.load());
        // The refused entry must not keep the proper calendar beside it from loading.
        QCOMPARE(fx.tables().calendars.keys(), QList<QString>{QStringLiteral("home.ics")});
        QTRY_VERIFY(fx.messages().value(1).contains(QStringLiteral("Some files not loaded")));
        const QString message = fx.messages().at(1);
        QVERIFY2(message.contains(QStringLiteral("['%1.ics']\n\n  %2").arg(kind, reason)), qPrintable(message));
        QVERIFY(message.endsWith(QStringLiteral("\n\nThese files's events will not be shown.")));
    }

    // File names and reader errors are outside text: none of it becomes markup.
    void loadMessageShowsNamesAndErrorsLiterally()
    {
        // Both markup styles are tried, square brackets and HTML tags, in the file name and in the
        // reader's error. No fixture is needed, as the message is built from its argument alone.
        const QString message = StoragePresenter::loadFailuresMessage(
            {{QStringLiteral("[b]x[/b].ics"), QStringLiteral("line 3: [i]odd[/i] <b>text</b>")}});
        const QString rich = bracketMarkupToRichText(message);
        // A second <b> would mean that the file name or the error had been taken for markup.
        QCOMPARE(rich.count(QStringLiteral("<b>")), 1);   // the heading's own
        QVERIFY(!rich.contains(QStringLiteral("<i>")));
        QVERIFY(rich.contains(QStringLiteral("&lt;b&gt;text&lt;/b&gt;")));
        QString shown = bracketMarkupToPlainText(message);
        // U+2060 is the word joiner, an invisible character. It is taken out so that the
        // comparison sees only the text a user can read.
        shown.remove(QChar(0x2060));
        QVERIFY(shown.contains(QStringLiteral("['[b]x[/b].ics']\n\n  [b]x[/b].ics: line 3: [i]odd[/i] <b>text</b>")));
    }

    void leavingTheChooserSavesNothing()
    {
        Fixture fx{QString()};
        // A calendar made in memory while no folder is set, so the save has to ask for one first.
        fx.tables().calendars.insert(QStringLiteral("mem.ics"), new_vcalendar());
        fx.tables().dirty.insert(QStringLiteral("mem.ics"), true);
        fx.storage()->run_with_calendars_folder(FolderOp::BackupAndSave);
        Fixture::settle();
        // New Calendar before any file was read or written: no caution.
        QVERIFY(!fx.messages().value(0).contains(QStringLiteral("Caution")));
        // Closing the message opens the chooser, and leaving that without a selection drops the
        // waiting save.
        fx.app->popupStack()->top()->body->trigger(QStringLiteral("oncancel"));
        fx.app->folderchooser()->exit();
        Fixture::settle();
        QCOMPARE(fx.messages(), QStringList());
        // The calendar still counts as changed, so the user can save it later.
        QCOMPARE(*fx.tables().dirty.find(QStringLiteral("mem.ics")), true);
    }
};

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
