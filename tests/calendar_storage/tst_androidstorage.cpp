// The Android storage on a simulated document provider backed by a temporary folder: the
// folder grant and the picker, loading through descriptors, and backup and save. No window.
#include "calendar_storage/storage.h"
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/pcfiles.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "common/filewritegate.h"
#include "dialogs/popupservice.h"
#include "dialogs/storagepresenter.h"
#include "platform/androidfolderaccess.h"
#include "settings/settings.h"
#include "support/simulatedandroid.h"
#include "support/storagewaits.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::testing;

namespace {

// One timed event, w1, on 6 January 2026. The load test looks for it with Edate(1, 6, 2026), which
// takes month, day, year. The bytes end in CR LF, as in a calendar file.
const QByteArray kWork = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:w1\r\n"
                         "DTSTAMP:20260101T090000Z\r\nDTSTART:20260106T100000\r\nSUMMARY:Standup\r\nEND:VEVENT\r\n"
                         "END:VCALENDAR\r\n";

// Used both for the real folder under the device's directory and for the tree URI. Some expected
// popup texts spell it out as "primary:Calendars", so a new name here must be changed there too.
const QString kFolder = QStringLiteral("Calendars");

// The storage wired as the application wires it, on a simulated device whose shared storage
// holds the folder "Calendars".
struct Fixture {
    // The order of the members matters: each is built from ones above it, and they are destroyed
    // in reverse. The presenter goes before the storage and the popups it uses, the storage before
    // the settings and tables, and the temporary folders last.
    QTemporaryDir priv;
    QTemporaryDir device;
    SimulatedAndroid android{device.path()};
    PopupService popups;
    // The callback reaches popups through this, so popups has to be declared above settings.
    AppSettings settings{priv.path(), [this](const QString &msg) { popups.info_message(msg, true); }};
    CalendarTables tables;
    CalendarsStorage storage{std::make_unique<AndroidFolderAccess>(android), settings, tables, 25};
    StoragePresenter presenter{storage, popups};
    const QString treeUri = SimulatedAndroid::treeUriOf(kFolder);

    Fixture() { QDir(device.path()).mkpath(kFolder); }

    // A folder picked and granted in an earlier run.
    void grantedEarlier()
    {
        // Both halves are needed: the stored URI says which folder to use, and the persisted grant
        // for the same text lets the storage use it. With only one of them the app asks for a
        // folder.
        settings.setValue(QStringLiteral("calendarsfolder"), treeUri);
        android.persistedGrants << treeUri;
    }
    // The real file behind the provider, so that tests write and check bytes without going through
    // the code under test. An empty name stands for the folder itself.
    [[nodiscard]] QString path(const QString &name) const { return QDir(android.folderPath(kFolder)).filePath(name); }
    [[nodiscard]] QStringList messages() const { return popupMessages(*popups.popupStack()); }
    // Matches the text anywhere in a message. Busy popups that no test closes stay on the stack,
    // so this counts the operations started so far.
    [[nodiscard]] int busyPopups() const { return messages().filter(QStringLiteral("Busy Wait: ")).size(); }
    // Needs a popup on the stack, as top() is used unchecked. Cancelling the folder message is
    // what opens the picker.
    void closeTopPopup() { popups.popupStack()->top()->body->trigger(QStringLiteral("oncancel")); }
    // Returns when the operation has ended. Popups that come through posted work may still be due,
    // so tests call runPostedWork() before they read messages.
    bool load() { return runFolderOpAndWait(&storage, FolderOp::Load); }
    bool save() { return runFolderOpAndWait(&storage, FolderOp::BackupAndSave); }
    [[nodiscard]] QStringList backups() const
    {
        // Sorted by name. The list is empty when no backups folder exists yet.
        return QDir(path(BACKUPS_SUBDIR_NAME)).entryList(QDir::Files, QDir::Name);
    }
    // A calendar made in memory and marked changed, as New Calendar leaves it.
    void addChangedCalendar(const QString &name)
    {
        // Both tables need an entry: the document is what gets written, and the dirty flag is what
        // makes a save write it.
        tables.calendars.insert(name, new_vcalendar());
        tables.dirty.insert(name, true);
    }
};

} // namespace

// Every test function builds its own Fixture, so folders, grants, popups and tables do not carry
// over. The file write gate is not part of the fixture but is reached through free functions, so
// the test that shuts it has to reopen it however it ends.
class TestAndroidStorage : public QObject
{
    Q_OBJECT

private slots:
    void firstStartAsksWithoutSuggestionAndThePickLoads()
    {
        Fixture fx;
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        // The spies are made before the operation starts, or an early signal would go uncounted.
        QSignalSpy picked(&fx.storage, &CalendarsStorage::calendarsFolderPicked);
        QSignalSpy loaded(&fx.storage, &CalendarsStorage::loadFinished);

        fx.storage.run_with_calendars_folder(FolderOp::Load);
        QVERIFY(runPostedWork());
        const QString expected =
            QStringLiteral("[b]Calendar folder selection[/b]\n\nThis app does not have access to a calendars-storage "
                           "folder.  In the next screen, please select the folder to be used for storing your calendar "
                           "files.\n\nYou can select any folder that you can access on your device, including one that "
                           "is part of content you normally sync with other devices.  ")
            + StoragePresenter::detailsText;
        // The whole stack is compared, not just its top, so this also shows that no busy popup
        // came up before a folder was known.
        QCOMPARE(fx.messages(), QStringList{QStringLiteral("Info: ") + fx.popups.headerize_text_markup(expected)});
        QVERIFY(fx.android.startedActivities.isEmpty());   // the picker comes after the message

        fx.closeTopPopup();
        using Started = QList<QPair<QString, int>>;
        QCOMPARE(fx.android.startedActivities,
                 Started({{AndroidApi::ACTION_OPEN_DOCUMENT_TREE, AndroidFolderAccess::REQUEST_ID_OPEN_DOCUMENT_TREE}}));

        fx.android.answerActivity(AndroidFolderAccess::REQUEST_ID_OPEN_DOCUMENT_TREE, AndroidApi::RESULT_OK,
                                  fx.treeUri);
        // wait() sees only a signal sent after it starts. That holds here because the load
        // finishes while the event loop runs, not inside answerActivity().
        QVERIFY(loaded.wait(30000));
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.at(0).at(0).toString(), fx.treeUri);
        // The URI text is kept on disk at once, and the grant outlives the run.
        QCOMPARE(AppSettings(fx.priv.path(), [](const QString &) {}).calendarsfolder(), fx.treeUri);
        using Taken = QList<QPair<QString, int>>;
        // Exactly one call, with the read and write flags joined. Reading alone would do for the
        // load, but saves and backups write to the folder.
        QCOMPARE(fx.android.takenPermissions,
                 Taken({{fx.treeUri, AndroidApi::FLAG_GRANT_READ_URI_PERMISSION
                                         | AndroidApi::FLAG_GRANT_WRITE_URI_PERMISSION}}));
        QCOMPARE(fx.tables.calendars.keys(), QList<QString>{QStringLiteral("home.ics")});
        QVERIFY(fx.tables.events.contains(Edate(1, 5, 2026)));

        // The next start finds the grant and loads without asking.
        while (fx.popups.popupStack()->pop()) {
        }
        QVERIFY(fx.load());
        QVERIFY(runPostedWork());
        // Still the one picker from the first start, so the second load went through on the
        // persisted grant.
        QCOMPARE(fx.android.startedActivities.size(), 1);
        QCOMPARE(fx.tables.calendars.keys(), QList<QString>{QStringLiteral("home.ics")});
    }

    // The grant stays the same in each row; what varies is the stored text and whether the grant
    // still stands. Access is decided by comparing the URI texts, not by the folder they lead to.
    void accessNeedsAGrantForTheExactUriText_data()
    {
        QTest::addColumn<QString>("storedUri");
        QTest::addColumn<bool>("revoked");
        QTest::addColumn<bool>("asked");
        const QString uri = SimulatedAndroid::treeUriOf(kFolder);
        QTest::newRow("granted") << uri << false << false;
        QTest::newRow("revoked in the system settings") << uri << true << true;
        // The provider reads both spellings as one folder; the grant is for the other text.
        QString lowerEscape = uri;
        lowerEscape.replace(QStringLiteral("%3A"), QStringLiteral("%3a"));
        QTest::newRow("one character differs") << lowerEscape << false << true;
    }
    void accessNeedsAGrantForTheExactUriText()
    {
        QFETCH(QString, storedUri);
        QFETCH(bool, revoked);
        QFETCH(bool, asked);
        Fixture fx;
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        fx.grantedEarlier();
        // Replaces the text that grantedEarlier() stored but leaves its grant, which is how the
        // two come to differ in the last row.
        fx.settings.setValue(QStringLiteral("calendarsfolder"), storedUri);
        if (revoked)
            fx.android.revokeAll();

        QSignalSpy loaded(&fx.storage, &CalendarsStorage::loadFinished);
        fx.storage.run_with_calendars_folder(FolderOp::Load);
        QVERIFY(runPostedWork());
        // value(0) gives an empty string when there is no message, so the check below fails
        // cleanly instead of reading past the end.
        const QString first = fx.messages().value(0);
        QCOMPARE(first.startsWith(QStringLiteral("Info: [b]Calendar folder selection[/b]")), asked);
        if (!asked) {
            // The load may already have ended inside runPostedWork(), and a wait() started now
            // would miss it. Polling the count works either way.
            QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 30000);
            QCOMPARE(fx.tables.calendars.keys(), QList<QString>{QStringLiteral("home.ics")});
        } else {
            QCOMPARE(loaded.size(), 0);
            fx.closeTopPopup();
            QCOMPARE(fx.android.startedActivities.size(), 1);
        }
    }

    // Guards against an answer listener left behind by an earlier ask. With one left over, the
    // second answer would run two loads, making 3 in all where 2 are expected.
    void asksInOneRunRunTheNextOperationOncePerAnswer()
    {
        Fixture fx;
        fx.grantedEarlier();
        QSignalSpy loaded(&fx.storage, &CalendarsStorage::loadFinished);
        // Two folder changes from the settings screen, each answered.
        for (int ask = 1; ask <= 2; ++ask) {
            // The true forces the question although a valid grant exists, as when the user changes
            // the folder in the settings.
            fx.storage.run_with_calendars_folder(FolderOp::Load, true);
            QVERIFY(runPostedWork());
            fx.closeTopPopup();
            QCOMPARE(fx.android.startedActivities.size(), ask);
            QCOMPARE(fx.android.listeners.size(), 1);
            fx.android.answerActivity(AndroidFolderAccess::REQUEST_ID_OPEN_DOCUMENT_TREE, AndroidApi::RESULT_OK,
                                      fx.treeUri);
            QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), ask, 30000);
            QVERIFY(runPostedWork());
            QCOMPARE(fx.busyPopups(), ask);
        }
        // The polling in the loop stops as soon as the count is reached. This check comes after
        // the posted work has run, so it also catches one load too many.
        QCOMPARE(loaded.size(), 2);
    }

    // Each row breaks one condition for a pick: the request code, the result code or the URI. The
    // casts are there because the columns are declared int and QTest refuses data of another type.
    void answersThatPickNothingChangeNothing_data()
    {
        QTest::addColumn<int>("requestCode");
        QTest::addColumn<int>("resultCode");
        QTest::addColumn<bool>("withUri");
        QTest::newRow("another request's answer") << 12345 << int(AndroidApi::RESULT_OK) << true;
        QTest::newRow("backed out") << int(AndroidFolderAccess::REQUEST_ID_OPEN_DOCUMENT_TREE)
                                    << int(AndroidApi::RESULT_CANCELED) << false;
        // A URI comes with this answer, so only the result code can be the reason to ignore it.
        QTest::newRow("unknown result code") << int(AndroidFolderAccess::REQUEST_ID_OPEN_DOCUMENT_TREE) << 7
                                             << true;
        QTest::newRow("no URI") << int(AndroidFolderAccess::REQUEST_ID_OPEN_DOCUMENT_TREE)
                                << int(AndroidApi::RESULT_OK) << false;
    }
    void answersThatPickNothingChangeNothing()
    {
        QFETCH(int, requestCode);
        QFETCH(int, resultCode);
        QFETCH(bool, withUri);
        Fixture fx;
        QSignalSpy loaded(&fx.storage, &CalendarsStorage::loadFinished);
        QSignalSpy picked(&fx.storage, &CalendarsStorage::calendarsFolderPicked);
        fx.storage.run_with_calendars_folder(FolderOp::Load);
        QVERIFY(runPostedWork());
        fx.closeTopPopup();
        fx.android.answerActivity(requestCode, resultCode, withUri ? fx.treeUri : QString());
        // Gives a wrongly accepted answer the time to show its effects. Without it the checks
        // below could pass just because nothing had run yet.
        QVERIFY(runPostedWork());
        QCOMPARE(fx.settings.calendarsfolder(), QString());
        QVERIFY(fx.android.takenPermissions.isEmpty());
        QCOMPARE(picked.size(), 0);
        QCOMPARE(fx.busyPopups(), 0);
        QCOMPARE(loaded.size(), 0);
    }

    void loadTakesIcsFilesInAnyCaseAndNamesFailures()
    {
        Fixture fx;
        fx.grantedEarlier();
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        writeFile(fx.path(QStringLiteral("Work.ICS")), kWork);
        writeFile(fx.path(QStringLiteral("notes.txt")), "hello");
        writeFile(fx.path(QStringLiteral("gone.ics")), kDentistCalendar);
        writeFile(fx.path(QStringLiteral("locked.ics")), kDentistCalendar);
        // A folder with a calendar's name. It must be neither loaded nor listed among the
        // failures, which the exact list below confirms.
        QVERIFY(QDir(fx.path(QString())).mkdir(QStringLiteral("old.ics")));
        fx.android.nullDescriptorFor << QStringLiteral("gone.ics");
        fx.android.failingDescriptorFor << QStringLiteral("locked.ics");

        QVERIFY(fx.load());
        QVERIFY(runPostedWork());
        QList<QString> loaded = fx.tables.calendars.keys();
        // Sorted so that the test does not rest on the table's order. QString compares by code
        // unit, so the capital W comes before the small h.
        std::sort(loaded.begin(), loaded.end());
        QCOMPARE(loaded, QList<QString>({QStringLiteral("Work.ICS"), QStringLiteral("home.ics")}));
        QVERIFY(fx.tables.events.contains(Edate(1, 6, 2026)));
        // Message 0 is the busy popup of the load; the report of skipped files follows it.
        const QString failures = fx.messages().value(1);
        QVERIFY2(failures.contains(QStringLiteral("skipped:\n\n  ['gone.ics', 'locked.ics']")), qPrintable(failures));
        QVERIFY(fx.storage.failedAtLoad(QStringLiteral("locked.ics")));
        // The busy popup shows the folder readably.
        QVERIFY(fx.messages().value(0).contains(
            QStringLiteral("....content://com.android.externalstorage.documents/tree/primary:Calendars\n")));
    }

    // A sync tool's conflict copy of a loaded calendar is no calendar here either; Merge brings
    // its events in and moves it, bytes as they were, into the backups folder through the provider.
    void conflictCopyIsMergedAndMovedThroughTheProvider()
    {
        Fixture fx;
        fx.grantedEarlier();
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        const QString copyName = QStringLiteral("home (conflicted copy 2026-12-14 101010).ics");
        QByteArray copy = kDentistCalendar;
        // The copy holds h1 unchanged and one new event, phone1 on 7 January, so the merge has to
        // count exactly 1 added.
        copy.replace("END:VCALENDAR", "BEGIN:VEVENT\r\nUID:phone1\r\nDTSTAMP:20260101T090000Z\r\n"
                                      "DTSTART;VALUE=DATE:20260107\r\nSUMMARY:From the phone\r\nEND:VEVENT\r\n"
                                      "END:VCALENDAR");
        writeFile(fx.path(copyName), copy);
        QVERIFY(fx.load());
        QVERIFY(runPostedWork());
        QCOMPARE(fx.tables.calendars.keys(), QList<QString>{QStringLiteral("home.ics")});
        DialogBody *question = fx.popups.popupStack()->top()->body;
        QCOMPARE(question->yesCaption(), QStringLiteral("Merge"));
        QSignalSpy merged(&fx.storage, &CalendarsStorage::conflictMergeFinished);
        question->trigger(QStringLiteral("onyes"));
        QVERIFY(merged.wait(30000));
        QCOMPARE(fx.storage.lastConflictMerge().value(0).added, 1);
        QVERIFY(fx.tables.events.find(Edate(1, 7, 2026)));
        // The merge changes the calendar in memory and marks it changed; writing it to home.ics is
        // left to a save.
        QVERIFY(*fx.tables.dirty.find(QStringLiteral("home.ics")));
        QVERIFY(!QFileInfo::exists(fx.path(copyName)));
        // The CR LF endings survive here because the copy is moved as bytes. A backup made by a
        // save goes through text and ends up with LF.
        QCOMPARE(readFile(fx.path(BACKUPS_SUBDIR_NAME + QLatin1Char('/') + copyName)), copy);
    }

    void emptyOrUnreadableFolderLoadsNothing_data()
    {
        QTest::addColumn<bool>("nullTree");
        QTest::newRow("no calendar files") << false;
        QTest::newRow("tree answers null") << true;
    }
    void emptyOrUnreadableFolderLoadsNothing()
    {
        QFETCH(bool, nullTree);
        Fixture fx;
        fx.grantedEarlier();
        writeFile(fx.path(QStringLiteral("notes.txt")), "hello");
        // Even a calendar with unsaved changes has to be gone from the tables after the load, so
        // an empty result cannot be mistaken for the old contents.
        fx.addChangedCalendar(QStringLiteral("stale.ics"));
        QSignalSpy loaded(&fx.storage, &CalendarsStorage::loadFinished);
        if (nullTree) {
            // An accessible folder whose tree is gone by the time of the load.
            fx.android.nullTreeFor << fx.treeUri;
            // Called directly, past the access check of run_with_calendars_folder(), so that the
            // load itself meets the null tree.
            fx.storage.load_all_ics_files(fx.treeUri);
        } else {
            fx.storage.run_with_calendars_folder(FolderOp::Load);
        }
        QVERIFY(loaded.wait(30000));
        QVERIFY(runPostedWork());
        QVERIFY(fx.tables.calendars.isEmpty());
        QVERIFY(fx.messages().value(1).startsWith(
            QStringLiteral("Info: [b]No calendars in folder[/b]\n\n....content://com.android.externalstorage."
                           "documents/tree/primary:Calendars\n")));
    }

    void shorterSaveLeavesNoOldBytes()
    {
        Fixture fx;
        fx.grantedEarlier();
        QByteArray longCalendar = kDentistCalendar;
        // Makes the file about 3000 bytes longer than what the save will write. If the file were
        // overwritten without being cut, a long tail of x would remain after the new
        // END:VCALENDAR.
        longCalendar.replace("SUMMARY:Dentist", "SUMMARY:" + QByteArray(3000, 'x'));
        writeFile(fx.path(QStringLiteral("home.ics")), longCalendar);
        QVERIFY(runFolderOpAndWait(&fx.storage, FolderOp::Load));
        QVERIFY(runPostedWork());
        // The long event deleted: the calendar becomes shorter than its file.
        delete_event_data(Edate(1, 5, 2026),
                          *fx.tables.events.find(Edate(1, 5, 2026))->find(QStringLiteral("home.ics"), QStringLiteral("h1")), fx.tables);
        fx.addChangedCalendar(QStringLiteral("new.ics"));

        QVERIFY(fx.save());
        QVERIFY(runPostedWork());
        const QByteArray written = readFile(fx.path(QStringLiteral("home.ics")));
        // Compares the whole file with the document in memory, so leftover bytes fail here
        // whatever they are.
        QCOMPARE(written, fx.tables.calendars.find(QStringLiteral("home.ics"))->get()->serialize());
        QVERIFY(!written.contains("xxx"));
        QVERIFY(!*fx.tables.dirty.find(QStringLiteral("home.ics")));
        // A new calendar gets a file of its own name and type.
        QCOMPARE(readFile(fx.path(QStringLiteral("new.ics"))),
                 fx.tables.calendars.find(QStringLiteral("new.ics"))->get()->serialize());
        QCOMPARE(fx.android.createdMimeTypes.value(QStringLiteral("new.ics")), QStringLiteral("text/calendar"));
    }

    // A three-way merge: the calendar as loaded has h1, the file now has h1 and phone1, and ours
    // has neither. The result must be phone1 alone: their addition is kept, and our deletion is
    // not undone by their copy of h1.
    void saveMergesWithAnEventAddedByAnotherDevice()
    {
        Fixture fx;
        fx.grantedEarlier();
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        QVERIFY(runFolderOpAndWait(&fx.storage, FolderOp::Load));
        QVERIFY(runPostedWork());
        // Synced in after the load: another device's event.
        QByteArray theirs = kDentistCalendar;
        theirs.replace("END:VCALENDAR", "BEGIN:VEVENT\r\nUID:phone1\r\nDTSTAMP:20260101T090000Z\r\n"
                                        "DTSTART;VALUE=DATE:20260107\r\nSUMMARY:From the phone\r\nEND:VEVENT\r\n"
                                        "END:VCALENDAR");
        // Has to come after the load; written earlier, phone1 would be part of what we loaded and
        // there would be nothing to merge.
        writeFile(fx.path(QStringLiteral("home.ics")), theirs);
        delete_event_data(Edate(1, 5, 2026),
                          *fx.tables.events.find(Edate(1, 5, 2026))->find(QStringLiteral("home.ics"), QStringLiteral("h1")), fx.tables);

        QVERIFY(fx.save());
        QVERIFY(runPostedWork());
        const QByteArray written = readFile(fx.path(QStringLiteral("home.ics")));
        QVERIFY(written.contains("UID:phone1\r\n"));
        QVERIFY(!written.contains("UID:h1\r\n"));
        QVERIFY(fx.tables.events.find(Edate(1, 7, 2026)));
        // The backup is the file as found, through text.
        const QStringList backups = fx.backups();
        QCOMPARE(backups.size(), 1);
        // The bare \n in the pattern matters: it would not match a line ending in CR LF, so this
        // checks the line endings as well as the event.
        QVERIFY(readFile(fx.path(BACKUPS_SUBDIR_NAME + QLatin1Char('/') + backups.first())).contains("UID:phone1\n"));
    }

    void backupOfACrLfCalendarHasLfEndingsAndLoads()
    {
        Fixture fx;
        fx.grantedEarlier();
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        QVERIFY(fx.load());
        *fx.tables.dirty.find(QStringLiteral("home.ics")) = true;

        QVERIFY(fx.save());
        const QStringList backups = fx.backups();
        QCOMPARE(backups.size(), 1);
        QVERIFY(isBackupOf(backups[0], QStringLiteral("home.ics")));
        QCOMPARE(fx.android.createdMimeTypes.value(backups[0]), QStringLiteral("text/calendar"));
        QByteArray lf = kDentistCalendar;
        lf.replace("\r\n", "\n");
        const QByteArray backup = readFile(QDir(fx.path(BACKUPS_SUBDIR_NAME)).filePath(backups[0]));
        QCOMPARE(backup, lf);
        // Emptied so that the event found at the end can only come from the backup's text.
        fx.tables.clear();
        QBuffer stream;
        stream.setData(backup);
        QVERIFY(stream.open(QIODevice::ReadOnly));
        fx.storage.parse_one_ics_file(stream, QStringLiteral("home.ics"));
        QVERIFY(fx.tables.events.contains(Edate(1, 5, 2026)));
    }

    void backupsArePrunedAndFailuresStopTheSave()
    {
        Fixture fx;
        fx.grantedEarlier();
        // The limit counts the backups of one calendar, the new one included. Of home.ics the new
        // one and date250103 remain; with the one of b--home.ics that makes the 3 files expected
        // below.
        fx.storage.maxbackups = 2;
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        // The byte e9 is an accented e in Latin-1 but is not valid UTF-8 before a line break.
        writeFile(fx.path(QStringLiteral("latin1.ics")), "BEGIN:VCALENDAR\r\nSUMMARY:Caf\xe9\r\nEND:VCALENDAR\r\n");
        QVERIFY(QDir(fx.path(QString())).mkdir(BACKUPS_SUBDIR_NAME));
        // The last name also ends in "--home.ics" but belongs to the calendar "b--home.ics".
        // Matching backups by their ending alone would prune it.
        for (const char *old : {"date250101-time090000--home.ics", "date250102-time090000--home.ics",
                                "date250103-time090000--home.ics", "date250101-time090000--b--home.ics"})
            writeFile(QDir(fx.path(BACKUPS_SUBDIR_NAME)).filePath(QString::fromLatin1(old)), "old");
        fx.addChangedCalendar(QStringLiteral("home.ics"));
        fx.addChangedCalendar(QStringLiteral("latin1.ics"));

        QSignalSpy saved(&fx.storage, &CalendarsStorage::saveFinished);
        // True means that the operation ran to its end, not that the calendars were written;
        // saveFinished carries the names that failed.
        QVERIFY(fx.save());
        // The newest old backup stays beside the new one; another calendar's backup is not touched.
        QStringList backups = fx.backups();
        QCOMPARE(backups.size(), 3);
        QVERIFY(backups.contains(QStringLiteral("date250103-time090000--home.ics")));
        QVERIFY(backups.contains(QStringLiteral("date250101-time090000--b--home.ics")));
        // A calendar that is not UTF-8 cannot be backed up, so nothing is written.
        QCOMPARE(saved.at(0).at(0).toStringList(), QStringList{QStringLiteral("latin1.ics")});
        QCOMPARE(readFile(fx.path(QStringLiteral("home.ics"))), kDentistCalendar);
        // Still marked changed, so a later save tries it again.
        QVERIFY(*fx.tables.dirty.find(QStringLiteral("home.ics")));
    }

    // A close that shuts the write gate while a save is about to write a calendar never leaves
    // the calendar cut to nothing: the save takes the gate before it opens the file with "rwt".
    void closeDuringASaveNeverLeavesAnEmptyCalendar()
    {
        Fixture fx;
        fx.grantedEarlier();
        writeFile(fx.path(QStringLiteral("home.ics")), kDentistCalendar);
        QVERIFY(fx.load());
        EventData *dentist = fx.tables.events.find(Edate(1, 5, 2026))->find(QStringLiteral("home.ics"), QStringLiteral("h1"));
        EventData changed = *dentist;
        changed.summary = QStringLiteral("Dentist at nine");
        update_event_data(Edate(1, 5, 2026), *dentist, changed, fx.tables);

        // The save stops right before it writes the calendar until the gate is shut.
        QSemaphore atReplace;
        QSemaphore gateShut;
        QSignalSpy saved(&fx.storage, &CalendarsStorage::saveFinished);
        // Runs on the saving thread: it reports that the save has come this far, then blocks there
        // until the test has shut the gate.
        fx.storage.setBeforeReplaceHook([&](const QString &) {
            atReplace.release();
            gateShut.acquire();
        });
        // Covers a check that fails and returns early. The surplus permits free the hook however
        // often it runs, and the reopened gate lets the save end. Declared after the semaphores
        // and the spy, the guard runs before they are destroyed, while the worker may still use
        // them.
        const auto unhook = qScopeGuard([&] {
            gateShut.release(10);
            reopenFileWrites();
            // The worker must be done before the storage goes.
            (void)QTest::qWaitFor([&] { return saved.size() > 0; }, 30000);
        });
        fx.storage.run_with_calendars_folder(FolderOp::BackupAndSave);
        QTRY_COMPARE_WITH_TIMEOUT(atReplace.available(), 1, 30000);
        atReplace.acquire();
        // Succeeds without any waiting time because the save, held in the hook, has not taken the
        // gate for this write yet.
        QVERIFY(closeFileWritesForExit(std::chrono::milliseconds(0)));
        gateShut.release();
        // Shows that the save has left the hook and now stands at the shut gate. Checked sooner,
        // the file would be whole only because the save had not got there.
        QTRY_COMPARE_WITH_TIMEOUT(fileWritesWaiting(), 1, 30000);
        // The process could end here: the calendar is whole, and was never opened to be cut.
        QCOMPARE(readFile(fx.path(QStringLiteral("home.ics"))), kDentistCalendar);
        // Opening with "rwt" cuts the file to nothing before a byte is written, so the open itself
        // must not have happened, even if the contents look right.
        QVERIFY(!fx.android.openedDescriptors().contains(qMakePair(QStringLiteral("home.ics"), QStringLiteral("rwt"))));
        reopenFileWrites();
        QVERIFY(saved.wait(30000));
        QVERIFY(readFile(fx.path(QStringLiteral("home.ics"))).contains("SUMMARY:Dentist at nine\r\n"));
        // The hook holds references to the semaphores of this function, so it is removed before
        // they go.
        fx.storage.setBeforeReplaceHook({});
    }

    void pprintFolderDecodes_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("shown");
        QTest::newRow("tree") << QStringLiteral("content://com.android.externalstorage.documents/tree/primary%3ACalendars")
                              << QStringLiteral("content://com.android.externalstorage.documents/tree/primary:Calendars");
        QTest::newRow("nested, lower-case escapes")
            << QStringLiteral("content://x/tree/primary%3aSync%2fMy%20Cals")
            << QStringLiteral("content://x/tree/primary:Sync/My Cals");
        // Plus signs have to become blanks before the escapes are decoded. The other way round,
        // %2B would turn into a plus and then into a blank, giving "a b c".
        QTest::newRow("plus is a blank") << QStringLiteral("a+b%2Bc") << QStringLiteral("a b+c");
        QTest::newRow("UTF-8") << QStringLiteral("Kalender%20%C3%A4%E2%82%AC") << QStringLiteral("Kalender ä€");
        // C3 needs a following byte that b is not, FF never occurs in UTF-8, and E2 82 lacks its
        // third byte. Each is dropped without taking the letters beside it along.
        QTest::newRow("undecodable bytes dropped") << QStringLiteral("a%C3b%FFc%E2%82") << QStringLiteral("abc");
        // %zz has no hex digits and %4 has only one, so both are kept as they are.
        QTest::newRow("not an escape stays") << QStringLiteral("100%zz%4") << QStringLiteral("100%zz%4");
        QTest::newRow("empty") << QString() << QString();
    }
    void pprintFolderDecodes()
    {
        QFETCH(QString, uri);
        QFETCH(QString, shown);
        Fixture fx;
        // Works on the text alone: the URIs here need no grant and no existing folder.
        QCOMPARE(fx.storage.pprintFolder(uri), shown);
    }
};

// Runs on a QCoreApplication, so no display is needed, yet there is an event loop for the signals
// and posted work that the tests wait for.
QTEST_GUILESS_MAIN(TestAndroidStorage)
#include "tst_androidstorage.moc"
