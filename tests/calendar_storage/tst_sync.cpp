// Calendars shared with other programs: a save merges with a file changed since the load, and
// the watched folder brings outside changes in. The other device is simulated by writing the
// calendar file in place or by a rename between our load and our save.
#include "calendar_storage/calendarsync.h"
#include "calendar_storage/conflictcopies.h"
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/pcfiles.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "settings/settings.h"
#include "support/storagehost.h"
#include "support/storagewaits.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <thread>

using namespace velmora;
using namespace velmora::testing;

namespace {

const QString kHome = QStringLiteral("home.ics");

const QByteArray kE1 = "BEGIN:VEVENT\r\nUID:e1\r\nDTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:20260105\r\n"
                       "SUMMARY:Dentist\r\nEND:VEVENT\r\n";
const QByteArray kE2 = "BEGIN:VEVENT\r\nUID:e2\r\nDTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:20260106\r\n"
                       "SUMMARY:Standup\r\nX-KEEP:yes\r\nEND:VEVENT\r\n";
const QByteArray kE3 = "BEGIN:VEVENT\r\nUID:e3\r\nDTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:20260107\r\n"
                       "SUMMARY:Lunch\r\nEND:VEVENT\r\n";
// Their versions: a changed Standup (folded their way), a new event, a header of their own.
const QByteArray kE2Theirs = "BEGIN:VEVENT\r\nUID:e2\r\nDTSTAMP:20260102T100000Z\r\nDTSTART;VALUE=DATE:20260106\r\n"
                             "SUMMARY:Standup moved\r\nLOCATION:Room 2\r\nX-KEEP:yes\r\nEND:VEVENT\r\n";
// Stamped anew by a tool, nothing else changed.
const QByteArray kE2Restamped = "BEGIN:VEVENT\r\nUID:e2\r\nDTSTAMP:20260301T120000Z\r\nDTSTART;VALUE=DATE:20260106\r\n"
                                "SUMMARY:Standup\r\nX-KEEP:yes\r\nLAST-MODIFIED:20260301T120000Z\r\nSEQUENCE:3\r\n"
                                "END:VEVENT\r\n";
const QByteArray kT9 = "BEGIN:VEVENT\r\nUID:t9\r\nDTSTAMP:20260102T100000Z\r\nDTSTART;VALUE=DATE:20260108\r\n"
                       "SUMMARY:Phone call\r\nX-FROM:phone\r\nDESCRIPTION:a long note from the phone that its app fo\r\n"
                       " lded its own way\r\nEND:VEVENT\r\n";

// The Standup (e2) with stamps of its own.
QByteArray standupWith(const QByteArray &summary, const QByteArray &stamps)
{
    return "BEGIN:VEVENT\r\nUID:e2\r\n" + stamps + "DTSTART;VALUE=DATE:20260106\r\nSUMMARY:" + summary
           + "\r\nEND:VEVENT\r\n";
}

// The phone's event (kT9) in a calendar: the copy's events come over with their lines unfolded.
bool holdsPhoneCall(const QByteArray &calendar)
{
    return calendar.contains("UID:t9\r\n") && calendar.contains("SUMMARY:Phone call\r\nX-FROM:phone\r\n")
        && calendar.contains("DESCRIPTION:a long note from the phone that its app folded its own way\r\n");
}

const QString kHomeCopy = QStringLiteral("home.sync-conflict-20261214-101010-ABCDEFG.ics");

QByteArray calendarOf(const QByteArray &header, const QList<QByteArray> &events)
{
    QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + header;
    for (const QByteArray &event : events)
        out += event;
    return out + "END:VCALENDAR\r\n";
}

const QByteArray kBase = calendarOf("PRODID:-//Ours//EN\r\n", {kE1, kE2, kE3});

// The other device writes the whole file: in place (truncate and write) or as a new file renamed
// over the old one, as sync tools do.
void writeAsOtherDevice(const QString &path, const QByteArray &bytes, bool byRename)
{
    if (byRename) {
        const QString temporary = path + QStringLiteral(".syncing");
        QVERIFY(writeFile(temporary, bytes));
        QVERIFY(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
}

// The same, from a worker thread (no test macros there): false when it failed.
bool replaceByRename(const QString &path, const QByteArray &bytes)
{
    const QString temporary = path + QStringLiteral(".syncing");
    return writeFile(temporary, bytes)
        && ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
}

struct Fixture {
    QTemporaryDir priv;
    QTemporaryDir cals;
    std::unique_ptr<StorageHost> app;

    Fixture()
    {
        app = std::make_unique<StorageHost>(priv.path());
        app->settings()->setValue(QStringLiteral("calendarsfolder"), cals.path());
        // Quick enough for a test, slow enough that a burst written at once falls within it.
        storage()->setSettleTime(200);
    }
    [[nodiscard]] CalendarTables &tables() const { return app->tables(); }
    [[nodiscard]] CalendarsStorage *storage() const { return app->storage(); }
    // An event of home.ics on the day, or null.
    [[nodiscard]] EventData *findEvent(const Edate &day, const QString &uid) const
    {
        DayEvents *events = tables().events.find(day);
        return events ? events->find(kHome, uid) : nullptr;
    }
    [[nodiscard]] QString path(const QString &name) const { return QDir(cals.path()).filePath(name); }
    [[nodiscard]] QString backups() const { return QDir(cals.path()).filePath(BACKUPS_SUBDIR_NAME); }
    [[nodiscard]] QStringList messages() const { return popupMessages(*app->popupStack()); }
    void clearPopups() const
    {
        while (!app->popupStack()->empty())
            app->popupStack()->pop();
    }
    bool load() { return runFolderOpAndWait(storage(), FolderOp::Load); }
    bool save() { return runFolderOpAndWait(storage(), FolderOp::BackupAndSave); }
    // The conflict-copy question on top of the popups (it is shown once the posted work ran).
    [[nodiscard]] DialogBody *question() const
    {
        const Popup *top = app->popupStack()->top();
        return top && top->body && top->body->yesCaption() == QLatin1String("Merge") ? top->body.data() : nullptr;
    }
    // Presses the question's Merge and waits for the merge to end.
    bool merge()
    {
        DialogBody *asked = question();
        if (!asked)
            return false;
        QSignalSpy finished(storage(), &CalendarsStorage::conflictMergeFinished);
        asked->trigger(QStringLiteral("onyes"));
        return finished.wait(30000) && runPostedWork();
    }
    // The newest file of the backups folder whose name matches.
    [[nodiscard]] QStringList backupNames(const QString &pattern) const
    {
        return QDir(backups()).entryList({pattern}, QDir::Files, QDir::Name | QDir::Reversed);
    }
};

} // namespace

class TestSync : public QObject
{
    Q_OBJECT

private slots:
    // The other side added, changed or deleted an event; this run did nothing to it (edited
    // another), added one, edited it or deleted it. Every case checks the file's lines, the
    // backup, the conflict copy, the message and the tables.
    void saveMergesWithTheFileAsChangedElsewhere_data()
    {
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("ours");
        QTest::addColumn<bool>("byRename");
        QTest::addColumn<QString>("standupAfter"); // base, theirs, ours or gone
        QTest::addColumn<QStringList>("messageParts");
        QTest::addColumn<bool>("conflict");

        // Their added, changed and deleted events are counted apart.
        const QString added1 = QStringLiteral("Another app's changes kept: 1 event added.");
        const QString changed1 = QStringLiteral("Another app's changes kept: 1 event changed.");
        const QString deleted1 = QStringLiteral("Another app's changes kept: 1 event deleted.");
        for (const bool byRename : {false, true}) {
            const char *how = byRename ? "by rename" : "in place";
            auto row = [&](const char *theirs, const char *ours, const char *after, QStringList parts, bool conflict) {
                QTest::addRow("%s/%s/%s", theirs, ours, how)
                    << QString::fromLatin1(theirs) << QString::fromLatin1(ours) << byRename << QString::fromLatin1(after)
                    << parts << conflict;
            };
            row("added", "nothing", "base", {added1}, false);
            row("added", "add", "base", {added1}, false);
            row("added", "edit", "ours", {added1}, false);
            row("added", "delete", "gone", {added1}, false);
            row("changed", "nothing", "theirs", {changed1}, false);
            row("changed", "add", "theirs", {changed1}, false);
            row("changed", "edit", "ours",
                {QStringLiteral("1 conflict: 'Standup moved' on Jan 6, 2026, yours saved, their version in _Backups/home--conflict-")},
                true);
            row("changed", "delete", "theirs",
                {QStringLiteral("Not deleted, as another app changed it: 'Standup moved' on Jan 6, 2026.")}, false);
            row("deleted", "nothing", "gone", {deleted1}, false);
            row("deleted", "add", "gone", {deleted1}, false);
            row("deleted", "edit", "ours",
                {QStringLiteral("Kept with your changes, although another app deleted it: 'Standup ours' on Jan 6, 2026.")},
                false);
            row("deleted", "delete", "gone", {}, false);
            // A tool that only stamps the event anew (DTSTAMP, LAST-MODIFIED, SEQUENCE) changed
            // nothing the user wrote: no conflict, no refused delete, nothing to count.
            row("restamped", "nothing", "restamped", {}, false);
            row("restamped", "edit", "ours", {}, false);
            row("restamped", "delete", "gone", {}, false);
        }
    }
    void saveMergesWithTheFileAsChangedElsewhere()
    {
        QFETCH(QString, theirs);
        QFETCH(QString, ours);
        QFETCH(bool, byRename);
        QFETCH(QString, standupAfter);
        QFETCH(QStringList, messageParts);
        QFETCH(bool, conflict);

        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());

        // Ours, in memory.
        const Edate jan6(1, 6, 2026);
        if (ours == QLatin1String("nothing")) {
            EventData edited = *fx.findEvent(Edate(1, 5, 2026), QStringLiteral("e1"));
            edited.summary = QStringLiteral("Dentist at 9");
            update_event_data(Edate(1, 5, 2026), *fx.findEvent(Edate(1, 5, 2026), QStringLiteral("e1")), edited, fx.tables());
        } else if (ours == QLatin1String("add")) {
            EventData added;
            added.uid = QStringLiteral("o1");
            added.calendar = kHome;
            added.summary = QStringLiteral("Our new");
            add_event_data(Edate(1, 9, 2026), added, fx.tables());
        } else if (ours == QLatin1String("edit")) {
            EventData edited = *fx.findEvent(jan6, QStringLiteral("e2"));
            edited.summary = QStringLiteral("Standup ours");
            update_event_data(jan6, *fx.findEvent(jan6, QStringLiteral("e2")), edited, fx.tables());
        } else {
            delete_event_data(jan6, *fx.findEvent(jan6, QStringLiteral("e2")), fx.tables());
        }

        // Theirs, on disk, with a header of their own.
        QList<QByteArray> theirEvents{kE1, kE2, kE3};
        if (theirs == QLatin1String("added"))
            theirEvents << kT9;
        else if (theirs == QLatin1String("changed"))
            theirEvents[1] = kE2Theirs;
        else if (theirs == QLatin1String("restamped"))
            theirEvents[1] = kE2Restamped;
        else
            theirEvents.removeAt(1);
        const QByteArray theirFile = calendarOf("PRODID:-//Phone//EN\r\nX-WR-CALNAME:Home\r\n", theirEvents);
        writeAsOtherDevice(fx.path(kHome), theirFile, byRename);

        fx.clearPopups();
        QVERIFY(fx.save());
        QVERIFY(runPostedWork());
        const QByteArray written = readFile(fx.path(kHome));

        // Their lines byte for byte: the header and every event this run left alone.
        QVERIFY(written.startsWith("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nX-WR-CALNAME:Home\r\n"));
        QVERIFY(written.contains(kE3));
        if (ours != QLatin1String("nothing"))
            QVERIFY(written.contains(kE1));
        else
            QVERIFY(written.contains("SUMMARY:Dentist at 9\r\n"));
        QCOMPARE(written.contains(kT9), theirs == QLatin1String("added"));
        QCOMPARE(written.contains("UID:o1\r\n"), ours == QLatin1String("add"));
        QCOMPARE(written.count("UID:e2\r\n"), standupAfter == QLatin1String("gone") ? 0 : 1);
        if (standupAfter == QLatin1String("base"))
            QVERIFY(written.contains(kE2));
        else if (standupAfter == QLatin1String("theirs"))
            QVERIFY(written.contains(kE2Theirs));
        else if (standupAfter == QLatin1String("restamped"))
            QVERIFY(written.contains(kE2Restamped));
        else if (standupAfter == QLatin1String("ours"))
            QVERIFY(written.contains("SUMMARY:Standup ours\r\n"));

        // The backup is the file as found, their version.
        const QStringList backups = fx.backupNames(QStringLiteral("date*--home.ics"));
        QCOMPARE(backups.size(), 1);
        QCOMPARE(readFile(QDir(fx.backups()).filePath(backups.first())), theirFile);

        // Their version of an event changed on both sides, as a calendar of its own.
        const QStringList conflicts = fx.backupNames(QStringLiteral("home--conflict-*.ics"));
        QCOMPARE(conflicts.size(), conflict ? 1 : 0);
        if (conflict) {
            const QByteArray copy = readFile(QDir(fx.backups()).filePath(conflicts.first()));
            CalendarTables parsed;
            parseOneIcsFile(copy, kHome, parsed);
            QVERIFY(copy.contains("SUMMARY:Standup moved\r\nLOCATION:Room 2\r\n"));
            QCOMPARE(copy.count("BEGIN:VEVENT"), 1);
        }

        // One message that tells what happened.
        const QString message = fx.messages().value(1);
        QVERIFY2(message.startsWith(QStringLiteral("Info: [b]Calendar merged[/b]\n\nhome.ics was changed in another "
                                                   "app since it was loaded; your changes were saved into its version.")),
                 qPrintable(message));
        for (const QString &part : messageParts)
            QVERIFY2(message.contains(part), qPrintable(message));
        if (messageParts.isEmpty())
            QVERIFY2(!message.contains(QStringLiteral("Another app's changes kept")), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("Not deleted")) || theirs == QLatin1String("changed"), qPrintable(message));
        QCOMPARE(fx.messages().size(), 2);

        // The tables show the merged calendar, saved.
        QCOMPARE(*fx.tables().dirty.find(kHome), false);
        const EventData *standup = fx.findEvent(jan6, QStringLiteral("e2"));
        QCOMPARE(standup == nullptr, standupAfter == QLatin1String("gone"));
        if (standupAfter == QLatin1String("theirs"))
            QCOMPARE(standup->summary.text(), QStringLiteral("Standup moved"));
        if (standupAfter == QLatin1String("ours"))
            QCOMPARE(standup->summary.text(), QStringLiteral("Standup ours"));
        QCOMPARE(fx.findEvent(Edate(1, 8, 2026), QStringLiteral("t9")) != nullptr, theirs == QLatin1String("added"));
        QCOMPARE(fx.findEvent(Edate(1, 9, 2026), QStringLiteral("o1")) != nullptr, ours == QLatin1String("add"));

        // Saved again without outside changes: as before, no merge.
        EventData edited = *fx.findEvent(Edate(1, 7, 2026), QStringLiteral("e3"));
        edited.summary = QStringLiteral("Lunch at 1");
        update_event_data(Edate(1, 7, 2026), *fx.findEvent(Edate(1, 7, 2026), QStringLiteral("e3")), edited, fx.tables());
        fx.clearPopups();
        QVERIFY(fx.save());
        QVERIFY(runPostedWork());
        QCOMPARE(fx.messages().size(), 1); // the busy popup only
        QCOMPARE(fx.backupNames(QStringLiteral("home--conflict-*.ics")).size(), conflict ? 1 : 0);
    }

    // A file that no longer reads, or that is gone, is never replaced; the calendar stays changed,
    // and what the user edited is written beside the backups at once. "Write Mine" in the
    // message, then Save, writes the user's version and keeps theirs as a conflict copy.
    void fileThatCannotBeMergedIsKept_data()
    {
        QTest::addColumn<QByteArray>("theirFile");
        QTest::addColumn<bool>("vanished");
        QTest::addColumn<QString>("why");
        QTest::newRow("unparsable") << QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\n") << false
                                    << QStringLiteral("home.ics was changed in another app and can no longer be read (line 2:");
        QTest::newRow("emptied") << QByteArray() << false
                                 << QStringLiteral("home.ics was changed in another app and can no longer be read (");
        QTest::newRow("vanished") << QByteArray() << true
                                  << QStringLiteral("home.ics was removed or renamed in another app since it was loaded.  "
                                                    "It was not written again.  Your changes stay unsaved");
    }
    void fileThatCannotBeMergedIsKept()
    {
        QFETCH(QByteArray, theirFile);
        QFETCH(bool, vanished);
        QFETCH(QString, why);
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());
        delete_event_data(Edate(1, 6, 2026), *fx.findEvent(Edate(1, 6, 2026), QStringLiteral("e2")), fx.tables());
        const QByteArray ours = calendarOf("PRODID:-//Ours//EN\r\n", {kE1, kE3});
        if (vanished)
            QVERIFY(QFile::remove(fx.path(kHome)));
        else
            writeAsOtherDevice(fx.path(kHome), theirFile, true);
        fx.clearPopups();
        QVERIFY(fx.save());
        QVERIFY(runPostedWork());
        QCOMPARE(readFile(fx.path(kHome)), vanished ? QByteArray("<missing>") : theirFile);
        QCOMPARE(*fx.tables().dirty.find(kHome), true);
        QCOMPARE(fx.messages().size(), 2);
        const QString message = fx.messages().value(1);
        QVERIFY2(message.startsWith(QStringLiteral("Info: [b]Calendar not saved[/b]\n\n")), qPrintable(message));
        QVERIFY2(message.contains(why), qPrintable(message));

        // The user's version is on disk, and the message names it.
        const QStringList unsaved = fx.backupNames(QStringLiteral("home--unsaved-date*.ics"));
        QCOMPARE(unsaved.size(), 1);
        QCOMPARE(readFile(QDir(fx.backups()).filePath(unsaved.first())), ours);
        QVERIFY2(message.contains(BACKUPS_SUBDIR_NAME + QLatin1Char('/') + unsaved.first()), qPrintable(message));

        // The way out: Write Mine, then Save.
        const Popup *top = fx.app->popupStack()->top();
        QVERIFY(top && top->body);
        top->body->trigger(QStringLiteral("onyes"));
        QVERIFY(runPostedWork());
        fx.clearPopups();
        QVERIFY(fx.save());
        QVERIFY(runPostedWork());
        QCOMPARE(readFile(fx.path(kHome)), ours);
        QCOMPARE(*fx.tables().dirty.find(kHome), false);
        const QStringList conflicts = fx.backupNames(QStringLiteral("home--conflict-*.ics"));
        // Their version, when there was one to keep.
        QCOMPARE(conflicts.size(), theirFile.isEmpty() ? 0 : 1);
        if (!conflicts.isEmpty())
            QCOMPARE(readFile(QDir(fx.backups()).filePath(conflicts.first())), theirFile);
    }

    // Saves refused because another app emptied the file never prune the good backups away.
    void refusedSavesKeepTheGoodBackups()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());
        QVERIFY(QDir().mkpath(fx.backups()));
        const QStringList good{QStringLiteral("date250101-time090000--home.ics"), QStringLiteral("date250102-time090000--home.ics"),
                               QStringLiteral("date250103-time090000--home.ics")};
        for (const QString &name : good)
            QVERIFY(writeFile(QDir(fx.backups()).filePath(name), kBase));
        fx.storage()->maxbackups = 3;
        delete_event_data(Edate(1, 6, 2026), *fx.findEvent(Edate(1, 6, 2026), QStringLiteral("e2")), fx.tables());
        writeAsOtherDevice(fx.path(kHome), QByteArray(""), false);
        for (int press = 0; press < 3; ++press) {
            QVERIFY(fx.save());
            QCOMPARE(*fx.tables().dirty.find(kHome), true);
        }
        for (const QString &name : good)
            QCOMPARE(readFile(QDir(fx.backups()).filePath(name)), kBase);
        QCOMPARE(readFile(fx.path(kHome)), QByteArray(""));
    }

    // Another program replaces the file after the save read it and before it is replaced: the
    // save looks again right before the rename and merges with what is there now. A file that
    // keeps changing is not replaced, and the user is told which.
    void writeDuringTheSaveIsMergedNotLost_data()
    {
        QTest::addColumn<bool>("changedBefore");  // the file had changed already when the save read it
        QTest::addColumn<int>("changesDuringSave"); // how often it changes between the read and the rename
        QTest::newRow("unchanged, once") << false << 1;
        QTest::newRow("changed, once") << true << 1;
        QTest::newRow("unchanged, twice") << false << 2;
        QTest::newRow("unchanged, every time") << false << 1000;
    }
    void writeDuringTheSaveIsMergedNotLost()
    {
        QFETCH(bool, changedBefore);
        QFETCH(int, changesDuringSave);
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());
        EventData edited = *fx.findEvent(Edate(1, 5, 2026), QStringLiteral("e1"));
        edited.summary = QStringLiteral("Dentist at 9");
        update_event_data(Edate(1, 5, 2026), *fx.findEvent(Edate(1, 5, 2026), QStringLiteral("e1")), edited, fx.tables());

        QList<QByteArray> theirEvents{kE1, kE2, kE3};
        auto raceEvent = [](int n) {
            return "BEGIN:VEVENT\r\nUID:race" + QByteArray::number(n) + "\r\nDTSTAMP:20260102T100000Z\r\n"
                   "DTSTART;VALUE=DATE:202601" + QByteArray::number(10 + n) + "\r\nSUMMARY:Race " + QByteArray::number(n)
                + "\r\nEND:VEVENT\r\n";
        };
        if (changedBefore) {
            theirEvents << kT9;
            writeAsOtherDevice(fx.path(kHome), calendarOf("PRODID:-//Phone//EN\r\n", theirEvents), true);
        }
        int changes = 0;
        bool hookFailed = false;
        const QString path = fx.path(kHome);
        fx.storage()->setBeforeReplaceHook([&](const QString &name) {
            if (name != kHome || changes >= changesDuringSave)
                return;
            ++changes;
            theirEvents << raceEvent(changes);
            hookFailed = !replaceByRename(path, calendarOf("PRODID:-//Phone//EN\r\n", theirEvents)) || hookFailed;
        });
        fx.clearPopups();
        QVERIFY(fx.save());
        QVERIFY(runPostedWork());
        fx.storage()->setBeforeReplaceHook({});
        QVERIFY(!hookFailed);
        const QByteArray written = readFile(fx.path(kHome));
        const QString message = fx.messages().value(1);
        if (changesDuringSave < 3) {
            // Merged with every version that came in: nothing of theirs lost, ours written.
            for (int n = 1; n <= changes; ++n)
                QVERIFY2(written.contains(raceEvent(n)), written.constData());
            QCOMPARE(written.contains(kT9), changedBefore);
            QVERIFY(written.contains("SUMMARY:Dentist at 9\r\n"));
            QCOMPARE(*fx.tables().dirty.find(kHome), false);
            QVERIFY(fx.findEvent(Edate(1, 11, 2026), QStringLiteral("race1")));
            QVERIFY2(message.startsWith(QStringLiteral("Info: [b]Calendar merged[/b]")), qPrintable(message));
        } else {
            QCOMPARE(changes, 3);
            QCOMPARE(written, calendarOf("PRODID:-//Phone//EN\r\n", theirEvents));
            QCOMPARE(*fx.tables().dirty.find(kHome), true);
            QVERIFY2(message.startsWith(QStringLiteral("Info: [b]Calendar not saved[/b]")), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("home.ics kept changing in another app while it was being saved")),
                     qPrintable(message));
            const QStringList unsaved = fx.backupNames(QStringLiteral("home--unsaved-date*.ics"));
            QCOMPARE(unsaved.size(), 1);
            QVERIFY(readFile(QDir(fx.backups()).filePath(unsaved.first())).contains("SUMMARY:Dentist at 9\r\n"));
        }
    }

    // Some programs write two VEVENTs with one UID and no RECURRENCE-ID. An edit or a delete of
    // either reaches that very copy when the file changed outside, never the other one.
    void editOfARepeatedUidReachesItsOwnCopy_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<int>("which");
        QTest::newRow("edit the first") << false << 0;
        QTest::newRow("edit the second") << false << 1;
        QTest::newRow("delete the first") << true << 0;
        QTest::newRow("delete the second") << true << 1;
    }
    void editOfARepeatedUidReachesItsOwnCopy()
    {
        QFETCH(bool, remove);
        QFETCH(int, which);
        const QByteArray copies[2] = {
            "BEGIN:VEVENT\r\nUID:dup\r\nDTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:20260110\r\n"
            "SUMMARY:Copy one\r\nEND:VEVENT\r\n",
            "BEGIN:VEVENT\r\nUID:dup\r\nDTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:20260111\r\n"
            "SUMMARY:Copy two\r\nEND:VEVENT\r\n"};
        const Edate days[2] = {Edate(1, 10, 2026), Edate(1, 11, 2026)};
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), calendarOf("PRODID:-//Ours//EN\r\n", {kE1, copies[0], copies[1]})));
        QVERIFY(fx.load());
        EventData *chosen = fx.findEvent(days[which], QStringLiteral("dup"));
        QVERIFY(chosen);
        if (remove) {
            delete_event_data(days[which], *chosen, fx.tables());
        } else {
            EventData edited = *chosen;
            edited.summary = QStringLiteral("Copy edited");
            update_event_data(days[which], *chosen, edited, fx.tables());
        }
        writeAsOtherDevice(fx.path(kHome), calendarOf("PRODID:-//Phone//EN\r\n", {kE1, copies[0], copies[1], kT9}), true);
        fx.clearPopups();
        QVERIFY(fx.save());
        QVERIFY(runPostedWork());
        const QByteArray written = readFile(fx.path(kHome));
        QVERIFY(written.contains(kT9));
        QVERIFY2(written.contains(copies[1 - which]), written.constData());
        QVERIFY2(!written.contains(copies[which]), written.constData());
        QCOMPARE(written.count("UID:dup\r\n"), remove ? 1 : 2);
        QCOMPARE(written.contains("SUMMARY:Copy edited\r\n"), !remove);
        const QString message = fx.messages().value(1);
        QVERIFY2(!message.contains(QStringLiteral("Not deleted")) && !message.contains(QStringLiteral("conflict")),
                 qPrintable(message));
        QCOMPARE(fx.findEvent(days[which], QStringLiteral("dup")) != nullptr, !remove);
    }

    // A file replaced by another calendar of the same name shares no event with the one loaded:
    // the message says so, and the loaded calendar, with the edits, is kept beside the backups.
    void differentCalendarOfTheSameNameKeepsOurs()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());
        EventData edited = *fx.findEvent(Edate(1, 5, 2026), QStringLiteral("e1"));
        edited.summary = QStringLiteral("Dentist at 9");
        update_event_data(Edate(1, 5, 2026), *fx.findEvent(Edate(1, 5, 2026), QStringLiteral("e1")), edited, fx.tables());
        const QByteArray ours = fx.tables().calendars.find(kHome)->get()->serialize();
        const QByteArray other = "BEGIN:VEVENT\r\nUID:w7\r\nDTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:20260120\r\n"
                                 "SUMMARY:Other calendar\r\nEND:VEVENT\r\n";
        writeAsOtherDevice(fx.path(kHome), calendarOf("PRODID:-//Work//EN\r\n", {kT9, other}), true);
        fx.clearPopups();
        QVERIFY(fx.save());
        QVERIFY(runPostedWork());
        const QStringList kept = fx.backupNames(QStringLiteral("home--unsaved-date*.ics"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readFile(QDir(fx.backups()).filePath(kept.first())), ours);
        const QString message = fx.messages().value(1);
        QVERIFY2(message.contains(QStringLiteral("home.ics now holds a different calendar")), qPrintable(message));
        QVERIFY2(message.contains(BACKUPS_SUBDIR_NAME + QLatin1Char('/') + kept.first()), qPrintable(message));
    }

    // Lines the reader takes (a blank line continued by a fold) are taken by the merge's copies
    // of events too.
    void oddLinesTheReaderTakesSurviveAMerge_data()
    {
        QTest::addColumn<bool>("theyEditedItToo");
        QTest::newRow("our edit") << false;
        QTest::newRow("both edited, their copy kept") << true;
    }
    void oddLinesTheReaderTakesSurviveAMerge()
    {
        QFETCH(bool, theyEditedItToo);
        const QByteArray odd = "BEGIN:VEVENT\r\nUID:odd\r\nDTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:20260112\r\n"
                               "SUMMARY:Odd\r\n\r\n \r\nDESCRIPTION:note\r\nEND:VEVENT\r\n";
        QByteArray theirOdd = odd;
        if (theyEditedItToo)
            theirOdd.replace("DESCRIPTION:note", "DESCRIPTION:their note");
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), calendarOf("PRODID:-//Ours//EN\r\n", {kE1, odd})));
        QVERIFY(fx.load());
        const Edate day(1, 12, 2026);
        EventData edited = *fx.findEvent(day, QStringLiteral("odd"));
        edited.summary = QStringLiteral("Odd edited");
        update_event_data(day, *fx.findEvent(day, QStringLiteral("odd")), edited, fx.tables());
        writeAsOtherDevice(fx.path(kHome), calendarOf("PRODID:-//Phone//EN\r\n", {kE1, theirOdd, kT9}), true);
        fx.clearPopups();
        QVERIFY(fx.save());
        QVERIFY(runPostedWork());
        QCOMPARE(*fx.tables().dirty.find(kHome), false);
        const QByteArray written = readFile(fx.path(kHome));
        QVERIFY2(written.contains("SUMMARY:Odd edited\r\n") && written.contains(kT9), written.constData());
        QCOMPARE(fx.backupNames(QStringLiteral("home--conflict-*.ics")).size(), theyEditedItToo ? 1 : 0);
    }

    // A file rewritten with the same bytes (a sync tool touching it) is no outside change.
    void touchedButSameFileSavesAsBefore()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());
        delete_event_data(Edate(1, 6, 2026), *fx.findEvent(Edate(1, 6, 2026), QStringLiteral("e2")), fx.tables());
        writeAsOtherDevice(fx.path(kHome), kBase, true);
        fx.clearPopups();
        QVERIFY(fx.save());
        QVERIFY(runPostedWork());
        QCOMPARE(fx.messages().size(), 1);
        QCOMPARE(readFile(fx.path(kHome)), calendarOf("PRODID:-//Ours//EN\r\n", {kE1, kE3}));

        // Nothing known of the file (a loader that keeps no record): merged, and no news when
        // the file held nothing of another app's.
        delete_event_data(Edate(1, 5, 2026), *fx.findEvent(Edate(1, 5, 2026), QStringLiteral("e1")), fx.tables());
        fx.tables().sync[kHome].file = CalendarFileIdentity();
        fx.clearPopups();
        QVERIFY(fx.save());
        QVERIFY(runPostedWork());
        QCOMPARE(fx.messages().size(), 1);
        QCOMPARE(readFile(fx.path(kHome)), calendarOf("PRODID:-//Ours//EN\r\n", {kE3}));
    }

    // A calendar's conflict copies are pruned like its backups, to the newest maxbackups; no
    // other calendar's copies and no backup count among them.
    void conflictCopiesArePrunedLikeBackups()
    {
        const QString name = conflictCopyName(kHome, QDateTime(QDate(2026, 1, 5), QTime(9, 30, 12)));
        QCOMPARE(name, QStringLiteral("home--conflict-date260105-time093012.ics"));
        QVERIFY(isConflictCopyOf(name, kHome));
        QVERIFY(!isBackupOf(name, kHome));
        QVERIFY(!isBackupOf(name, QStringLiteral("conflict-date260105-time093012.ics")));
        QVERIFY(!isConflictCopyOf(QStringLiteral("home--x--conflict-date260105-time093012.ics"), kHome));
        QVERIFY(!isConflictCopyOf(QStringLiteral("date260105-time093012--home.ics"), kHome));
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());
        QVERIFY(QDir().mkpath(fx.backups()));
        const QStringList older{QStringLiteral("home--conflict-date250101-time090000.ics"),
                                QStringLiteral("home--conflict-date250102-time090000.ics"),
                                QStringLiteral("home--conflict-date250103-time090000.ics")};
        const QString otherCalendars = QStringLiteral("home--x--conflict-date250101-time090000.ics");
        for (const QString &copy : older + QStringList{otherCalendars})
            QVERIFY(writeFile(QDir(fx.backups()).filePath(copy), kBase));
        fx.storage()->maxbackups = 2;
        // A conflict: both sides changed the Standup.
        EventData edited = *fx.findEvent(Edate(1, 6, 2026), QStringLiteral("e2"));
        edited.summary = QStringLiteral("Standup ours");
        update_event_data(Edate(1, 6, 2026), *fx.findEvent(Edate(1, 6, 2026), QStringLiteral("e2")), edited, fx.tables());
        writeAsOtherDevice(fx.path(kHome), calendarOf("PRODID:-//Phone//EN\r\n", {kE1, kE2Theirs, kE3}), true);
        QVERIFY(fx.save());
        const QStringList copies = fx.backupNames(QStringLiteral("home--conflict-*.ics"));
        QCOMPARE(copies.size(), 2);
        QCOMPARE(copies.at(1), older.last());
        QVERIFY(copies.at(0) > older.last());
        QVERIFY(QFileInfo::exists(QDir(fx.backups()).filePath(otherCalendars)));
        QCOMPARE(fx.backupNames(QStringLiteral("date*--home.ics")).size(), 1);
    }

    // A sync tool's conflict copy of a calendar is no calendar of its own: the load leaves it
    // out and asks once; Merge adds what only the copy has, settles an event both have by its
    // stamps (the loser goes to the backups), keeps what only the calendar has, and moves the
    // copy into the backups. The calendar is then changed, and Save writes it.
    void conflictCopyIsMergedIntoItsCalendar_data()
    {
        QTest::addColumn<QByteArray>("ourStamps");
        QTest::addColumn<QByteArray>("theirStamps"); // empty: the copy lacks the Standup
        QTest::addColumn<QByteArray>("theirSummary");
        QTest::addColumn<bool>("theyAdded");
        QTest::addColumn<QList<int>>("addedChangedKept");
        QTest::addColumn<QString>("standupAfter");

        const QByteArray plain = "DTSTAMP:20260101T090000Z\r\n";
        QTest::newRow("added there") << plain << plain << QByteArray("Standup") << true << QList<int>{1, 0, 0}
                                     << "Standup";
        QTest::newRow("deleted there") << plain << QByteArray() << QByteArray() << false << QList<int>{0, 0, 0}
                                       << "Standup";
        QTest::newRow("only stamped anew there")
            << plain << QByteArray("DTSTAMP:20260301T090000Z\r\nLAST-MODIFIED:20260301T090000Z\r\nSEQUENCE:4\r\n")
            << QByteArray("Standup") << false << QList<int>{0, 0, 0} << "Standup";
        // SEQUENCE decides before the later stamps of the other version.
        QTest::newRow("SEQUENCE: ours higher")
            << QByteArray("DTSTAMP:20260101T090000Z\r\nSEQUENCE:2\r\n")
            << QByteArray("DTSTAMP:20260301T090000Z\r\nLAST-MODIFIED:20260301T090000Z\r\nSEQUENCE:1\r\n")
            << QByteArray("Standup moved") << false << QList<int>{0, 0, 1} << "Standup";
        QTest::newRow("SEQUENCE: theirs higher")
            << QByteArray("DTSTAMP:20260301T090000Z\r\nLAST-MODIFIED:20260301T090000Z\r\n")
            << QByteArray("DTSTAMP:20260101T090000Z\r\nSEQUENCE:1\r\n") << QByteArray("Standup moved") << true
            << QList<int>{1, 1, 0} << "Standup moved";
        // Equal SEQUENCE: LAST-MODIFIED decides before DTSTAMP.
        QTest::newRow("LAST-MODIFIED: theirs later")
            << QByteArray("DTSTAMP:20260301T090000Z\r\nLAST-MODIFIED:20260101T090000Z\r\nSEQUENCE:1\r\n")
            << QByteArray("DTSTAMP:20260101T090000Z\r\nLAST-MODIFIED:20260201T090000Z\r\nSEQUENCE:1\r\n")
            << QByteArray("Standup moved") << false << QList<int>{0, 1, 0} << "Standup moved";
        QTest::newRow("LAST-MODIFIED: ours later")
            << QByteArray("DTSTAMP:20260101T090000Z\r\nLAST-MODIFIED:20260201T090000Z\r\n")
            << QByteArray("DTSTAMP:20260301T090000Z\r\nLAST-MODIFIED:20260101T090000Z\r\n")
            << QByteArray("Standup moved") << false << QList<int>{0, 0, 1} << "Standup";
        // LAST-MODIFIED on one side only decides nothing: DTSTAMP does.
        QTest::newRow("DTSTAMP: theirs later")
            << QByteArray("DTSTAMP:20260101T090000Z\r\nLAST-MODIFIED:20260105T090000Z\r\n")
            << QByteArray("DTSTAMP:20260102T090000Z\r\n") << QByteArray("Standup moved") << false
            << QList<int>{0, 1, 0} << "Standup moved";
        QTest::newRow("DTSTAMP: ours later")
            << QByteArray("DTSTAMP:20260102T090000Z\r\n")
            << QByteArray("DTSTAMP:20260101T090000Z\r\nLAST-MODIFIED:20260105T090000Z\r\n")
            << QByteArray("Standup moved") << false << QList<int>{0, 0, 1} << "Standup";
        QTest::newRow("all equal: ours stays")
            << QByteArray("DTSTAMP:20260101T090000Z\r\nLAST-MODIFIED:20260101T090000Z\r\nSEQUENCE:1\r\n")
            << QByteArray("DTSTAMP:20260101T090000Z\r\nLAST-MODIFIED:20260101T090000Z\r\nSEQUENCE:1\r\n")
            << QByteArray("Standup moved") << false << QList<int>{0, 0, 1} << "Standup";
    }
    void conflictCopyIsMergedIntoItsCalendar()
    {
        QFETCH(QByteArray, ourStamps);
        QFETCH(QByteArray, theirStamps);
        QFETCH(QByteArray, theirSummary);
        QFETCH(bool, theyAdded);
        QFETCH(QList<int>, addedChangedKept);
        QFETCH(QString, standupAfter);
        const int added = addedChangedKept.at(0);
        const int changed = addedChangedKept.at(1);
        const int kept = addedChangedKept.at(2);

        Fixture fx;
        const QByteArray ourStandup = standupWith("Standup", ourStamps);
        QVERIFY(writeFile(fx.path(kHome), calendarOf("PRODID:-//Ours//EN\r\n", {kE1, ourStandup, kE3})));
        QList<QByteArray> copyEvents{kE1, kE3};
        if (!theirStamps.isEmpty())
            copyEvents.insert(1, standupWith(theirSummary, theirStamps));
        if (theyAdded)
            copyEvents << kT9;
        const QByteArray copyBytes = calendarOf("PRODID:-//Phone//EN\r\n", copyEvents);
        QVERIFY(writeFile(fx.path(kHomeCopy), copyBytes));

        QVERIFY(fx.load());
        QVERIFY(runPostedWork());
        QCOMPARE(fx.tables().calendars.keys(), QStringList{kHome});
        DialogBody *question = fx.question();
        QVERIFY(question);
        QCOMPARE(question->noCaption(), QStringLiteral("Later"));
        QVERIFY2(question->message().contains(QStringLiteral("'%1', of home.ics (Syncthing)").arg(kHomeCopy)),
                 qPrintable(question->message()));
        QSignalSpy refilled(fx.storage(), &CalendarsStorage::calendarsLoaded);
        QVERIFY(fx.merge());
        QCOMPARE(refilled.size(), added + changed > 0 ? 1 : 0); // the month shows the merged calendar

        const QList<ConflictCopyOutcome> outcomes = fx.storage()->lastConflictMerge();
        QCOMPARE(outcomes.size(), 1);
        QVERIFY2(outcomes.first().merged(), qPrintable(outcomes.first().failure));
        QCOMPARE((QList<int>{outcomes.first().added, outcomes.first().changed, outcomes.first().kept}), addedChangedKept);
        // The month shows the merged calendar; what only the calendar had stays.
        const Edate jan6(1, 6, 2026);
        QVERIFY(fx.findEvent(jan6, QStringLiteral("e2")));
        QCOMPARE(fx.findEvent(jan6, QStringLiteral("e2"))->summary.text(), standupAfter);
        QCOMPARE(fx.findEvent(Edate(1, 8, 2026), QStringLiteral("t9")) != nullptr, added > 0);
        QVERIFY(fx.findEvent(Edate(1, 5, 2026), QStringLiteral("e1")));
        QCOMPARE(*fx.tables().dirty.find(kHome), added + changed > 0);

        // The losing version in the backups, as a calendar of its own.
        const QStringList losers = fx.backupNames(QStringLiteral("home--conflict-*.ics"));
        QCOMPARE(losers.size(), changed + kept > 0 ? 1 : 0);
        if (!losers.isEmpty()) {
            const QByteArray loser = readFile(QDir(fx.backups()).filePath(losers.first()));
            CalendarTables parsed;
            parseOneIcsFile(loser, kHome, parsed);
            QCOMPARE(loser.count("BEGIN:VEVENT"), 1);
            QVERIFY(loser.contains(changed ? ourStandup : standupWith(theirSummary, theirStamps)));
            QCOMPARE(outcomes.first().losersName, losers.first());
        }
        // The tool's copy went into the backups under its own name, as it was.
        QVERIFY(!QFileInfo::exists(fx.path(kHomeCopy)));
        QCOMPARE(readFile(QDir(fx.backups()).filePath(kHomeCopy)), copyBytes);
        const QString message = fx.messages().constLast();
        QVERIFY2(message.startsWith(QStringLiteral("Info: [b]Conflict copy merged[/b]\n\n'%1' merged into home.ics: ")
                                        .arg(kHomeCopy)),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("The copy moved to _Backups/%1.").arg(kHomeCopy)), qPrintable(message));
        QCOMPARE(message.contains(QStringLiteral("1 event added")), added > 0);
        QCOMPARE(message.contains(QStringLiteral("changed to the copy's newer version")), changed > 0);
        QCOMPARE(message.contains(QStringLiteral("1 event kept as the calendar had it")), kept > 0);
        if (added + changed + kept == 0)
            QVERIFY2(message.contains(QStringLiteral("the copy held nothing new")), qPrintable(message));

        // Save writes the merged calendar; a load then finds no copy to ask about.
        if (added + changed > 0)
            QVERIFY(fx.save());
        const QByteArray written = readFile(fx.path(kHome));
        QVERIFY(written.contains(kE1) && written.contains(kE3));
        QVERIFY(written.contains("SUMMARY:" + standupAfter.toUtf8() + "\r\n"));
        QCOMPARE(holdsPhoneCall(written), added > 0);
        fx.clearPopups();
        QVERIFY(fx.load());
        QVERIFY(runPostedWork());
        QVERIFY(!fx.question());
    }

    // An override of one instance of a series is matched by its UID and RECURRENCE-ID: one
    // only in the copy is added beside the series, one changed there is settled on its own.
    void conflictCopyMatchesOverridesByRecurrenceId_data()
    {
        QTest::addColumn<bool>("oursHasOverride");
        QTest::addColumn<QList<int>>("addedChangedKept");
        QTest::newRow("override only in the copy") << false << QList<int>{1, 0, 0};
        QTest::newRow("override newer in the copy") << true << QList<int>{0, 1, 0};
    }
    void conflictCopyMatchesOverridesByRecurrenceId()
    {
        QFETCH(bool, oursHasOverride);
        QFETCH(QList<int>, addedChangedKept);
        const QByteArray series = "BEGIN:VEVENT\r\nUID:r1\r\nDTSTAMP:20260101T090000Z\r\n"
                                  "DTSTART:20260106T090000\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nSUMMARY:Yoga\r\nEND:VEVENT\r\n";
        const auto override = [](const QByteArray &summary, const QByteArray &sequence) -> QByteArray {
            return "BEGIN:VEVENT\r\nUID:r1\r\nRECURRENCE-ID:20260113T090000\r\nDTSTAMP:20260101T090000Z\r\nSEQUENCE:"
                   + sequence + "\r\nDTSTART:20260114T090000\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
        };
        Fixture fx;
        QList<QByteArray> ours{series};
        if (oursHasOverride)
            ours << override("Yoga on Wednesday", "1");
        QVERIFY(writeFile(fx.path(kHome), calendarOf("PRODID:-//Ours//EN\r\n", ours)));
        QVERIFY(writeFile(fx.path(kHomeCopy),
                          calendarOf("PRODID:-//Phone//EN\r\n", {series, override("Yoga in the park", "2")})));
        QVERIFY(fx.load());
        QVERIFY(runPostedWork());
        QVERIFY(fx.merge());
        const ConflictCopyOutcome outcome = fx.storage()->lastConflictMerge().value(0);
        QCOMPARE((QList<int>{outcome.added, outcome.changed, outcome.kept}), addedChangedKept);
        const QByteArray calendar = fx.tables().calendars.find(kHome)->get()->serialize();
        QCOMPARE(calendar.count("UID:r1\r\n"), 2);
        QVERIFY(calendar.contains(series));
        QVERIFY(calendar.contains("SUMMARY:Yoga in the park\r\n"));
        QVERIFY(!calendar.contains("SUMMARY:Yoga on Wednesday\r\n"));
        QCOMPARE(fx.findEvent(Edate(1, 14, 2026), QStringLiteral("r1"))->summary.text(), QStringLiteral("Yoga in the park"));
        QCOMPARE(fx.findEvent(Edate(1, 6, 2026), QStringLiteral("r1"))->summary.text(), QStringLiteral("Yoga"));
    }

    // A copy whose calendar is not in the folder, and names that only look like copies, load
    // as calendars; nothing is asked.
    void copyWithoutItsCalendarLoadsAsACalendar()
    {
        Fixture fx;
        const QStringList names{QStringLiteral("work (conflicted copy 2026-12-14 101010).ics"),
                                QStringLiteral("home (1).ics"), QStringLiteral("conflict.ics")};
        for (const QString &name : names)
            QVERIFY(writeFile(fx.path(name), calendarOf("PRODID:-//Ours//EN\r\n", {kE1})));
        QSignalSpy offered(fx.storage(), &CalendarsStorage::conflictCopiesOffered);
        QVERIFY(fx.load());
        QVERIFY(runPostedWork());
        QStringList loaded = fx.tables().calendars.keys();
        loaded.sort();
        QStringList expected = names;
        expected.sort();
        QCOMPARE(loaded, expected);
        QVERIFY(!fx.question());
        QCOMPARE(offered.size(), 0);
    }

    // Later changes nothing and is not asked again in this run, not even by another load; the
    // next start asks again.
    void laterAsksAgainAtTheNextStart()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        const QByteArray copyBytes = calendarOf("PRODID:-//Phone//EN\r\n", {kE1, kE2, kE3, kT9});
        QVERIFY(writeFile(fx.path(kHomeCopy), copyBytes));
        QVERIFY(fx.load());
        QVERIFY(runPostedWork());
        QVERIFY(fx.question());
        fx.question()->trigger(QStringLiteral("onno"));
        QVERIFY(runPostedWork());
        QVERIFY(!fx.question());
        QCOMPARE(fx.tables().calendars.keys(), QStringList{kHome});
        QVERIFY(!fx.findEvent(Edate(1, 8, 2026), QStringLiteral("t9")));
        QCOMPARE(*fx.tables().dirty.find(kHome), false);
        QCOMPARE(readFile(fx.path(kHomeCopy)), copyBytes);
        QVERIFY(!QFileInfo::exists(fx.backups()));
        // The same run: a load, and a change of the copy the watcher sees, ask nothing.
        QSignalSpy offered(fx.storage(), &CalendarsStorage::conflictCopiesOffered);
        QSignalSpy reloaded(fx.storage(), &CalendarsStorage::calendarsReloaded);
        QVERIFY(fx.load());
        QVERIFY(runPostedWork());
        QVERIFY(!fx.question());
        writeAsOtherDevice(fx.path(kHomeCopy), copyBytes + "\r\n", false);
        QVERIFY(writeFile(fx.path(QStringLiteral("work.ics")), kBase)); // the look that took place
        QVERIFY(reloaded.wait(10000));
        QCOMPARE(offered.size(), 0);
        QVERIFY(!fx.tables().calendars.contains(kHomeCopy));
        // The next start.
        fx.app.reset();
        fx.app = std::make_unique<StorageHost>(fx.priv.path());
        fx.app->settings()->setValue(QStringLiteral("calendarsfolder"), fx.cals.path());
        QVERIFY(fx.load());
        QVERIFY(runPostedWork());
        QVERIFY(fx.question());
        QVERIFY(fx.question()->message().contains(kHomeCopy));
    }

    // A copy that arrives while the program runs is asked about once the folder is quiet; the
    // calendar's unsaved edits survive the merge and it stays changed: an edit wins over the
    // copy's version, a delete stands against the event as read, and Save writes all of it.
    void copyArrivingWhileRunningKeepsUnsavedEdits()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());
        QVERIFY(runPostedWork());
        fx.clearPopups();
        const Edate jan5(1, 5, 2026);
        EventData edited = *fx.findEvent(jan5, QStringLiteral("e1"));
        edited.summary = QStringLiteral("Dentist at 9");
        update_event_data(jan5, *fx.findEvent(jan5, QStringLiteral("e1")), edited, fx.tables());
        delete_event_data(Edate(1, 7, 2026), *fx.findEvent(Edate(1, 7, 2026), QStringLiteral("e3")), fx.tables());
        // The copy: the Dentist changed with a higher SEQUENCE, the Standup changed, a new event,
        // the Lunch as read.
        const QByteArray theirDentist = "BEGIN:VEVENT\r\nUID:e1\r\nDTSTAMP:20260301T090000Z\r\nSEQUENCE:5\r\n"
                                        "DTSTART;VALUE=DATE:20260105\r\nSUMMARY:Dentist at 11\r\nEND:VEVENT\r\n";
        const QByteArray copyBytes = calendarOf("PRODID:-//Phone//EN\r\n", {theirDentist, kE2Theirs, kE3, kT9});
        QSignalSpy offered(fx.storage(), &CalendarsStorage::conflictCopiesOffered);
        writeAsOtherDevice(fx.path(kHomeCopy), copyBytes, true);
        QVERIFY(offered.wait(10000));
        QCOMPARE(offered.first().first().toStringList(), QStringList{kHomeCopy});
        QVERIFY(runPostedWork());
        QVERIFY(!fx.tables().calendars.contains(kHomeCopy));
        QVERIFY(fx.merge());

        const ConflictCopyOutcome outcome = fx.storage()->lastConflictMerge().value(0);
        QCOMPARE((QList<int>{outcome.added, outcome.changed, outcome.kept}), (QList<int>{1, 1, 1}));
        QCOMPARE(fx.findEvent(jan5, QStringLiteral("e1"))->summary.text(), QStringLiteral("Dentist at 9"));
        QCOMPARE(fx.findEvent(Edate(1, 6, 2026), QStringLiteral("e2"))->summary.text(), QStringLiteral("Standup moved"));
        QVERIFY(!fx.findEvent(Edate(1, 7, 2026), QStringLiteral("e3")));
        QVERIFY(fx.findEvent(Edate(1, 8, 2026), QStringLiteral("t9")));
        QCOMPARE(*fx.tables().dirty.find(kHome), true);
        const QByteArray losers = readFile(QDir(fx.backups()).filePath(outcome.losersName));
        QVERIFY(losers.contains(theirDentist));
        QVERIFY(losers.contains(kE2));
        QVERIFY(fx.save());
        const QByteArray written = readFile(fx.path(kHome));
        QVERIFY(written.contains("SUMMARY:Dentist at 9\r\n"));
        QVERIFY(written.contains(kE2Theirs));
        QVERIFY(holdsPhoneCall(written));
        QVERIFY(!written.contains("UID:e3\r\n"));
        QCOMPARE(*fx.tables().dirty.find(kHome), false);
    }

    // The merged events are this run's edits: a save that finds the calendar's file changed
    // meanwhile merges them into that version like the user's own.
    void mergedCopySurvivesAFileChangedBeforeTheSave()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        const QByteArray standupMoved = standupWith("Standup moved", "DTSTAMP:20260101T090000Z\r\nSEQUENCE:1\r\n");
        QVERIFY(writeFile(fx.path(kHomeCopy), calendarOf("PRODID:-//Phone//EN\r\n", {kE1, standupMoved, kE3, kT9})));
        QVERIFY(fx.load());
        QVERIFY(runPostedWork());
        QVERIFY(fx.merge());
        fx.storage()->setReloadHeld(true); // the file's change is left to the save
        const QByteArray lunchMoved = "BEGIN:VEVENT\r\nUID:e3\r\nDTSTAMP:20260102T090000Z\r\nDTSTART;VALUE=DATE:20260107\r\n"
                                      "SUMMARY:Lunch moved\r\nEND:VEVENT\r\n";
        writeAsOtherDevice(fx.path(kHome), calendarOf("PRODID:-//Ours//EN\r\n", {kE1, kE2, lunchMoved}), true);
        QVERIFY(fx.save());
        const QByteArray written = readFile(fx.path(kHome));
        QVERIFY2(written.contains("SUMMARY:Standup moved\r\n"), written.constData());
        QVERIFY2(holdsPhoneCall(written), written.constData());
        QVERIFY(written.contains(lunchMoved));
        QCOMPARE(written.count("UID:e2\r\n"), 1);
    }

    // A copy that does not read is named, and nothing changes: the calendar, the copy and the
    // backups stay as they were.
    void unreadableCopyIsNamedAndLeft()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        const QByteArray garbled = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\n";
        QVERIFY(writeFile(fx.path(kHomeCopy), garbled));
        QVERIFY(fx.load());
        QVERIFY(runPostedWork());
        QVERIFY(fx.merge());
        QVERIFY(!fx.storage()->lastConflictMerge().value(0).merged());
        const QString message = fx.messages().constLast();
        QVERIFY2(message.startsWith(QStringLiteral("Info: [b]Conflict copy not merged[/b]\n\n'%1' not merged: it does "
                                                   "not read as a calendar (line ")
                                        .arg(kHomeCopy)),
                 qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("Nothing changed, and the copy stays where it is.")), qPrintable(message));
        QCOMPARE(readFile(fx.path(kHomeCopy)), garbled);
        QCOMPARE(*fx.tables().dirty.find(kHome), false);
        QCOMPARE(fx.tables().calendars.find(kHome)->get()->serialize(), kBase);
        QCOMPARE(QDir(fx.backups()).entryList(QDir::Files), QStringList());
    }

    // Two tools' copies of one calendar: one question names both; each is merged, their losing
    // versions go into two files, and a name already taken in the backups is never written over.
    void twoCopiesOfOneCalendar()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        const QString nextcloudCopy = QStringLiteral("home (conflicted copy 2026-12-14 101010).ics");
        const QByteArray lunchOne = "BEGIN:VEVENT\r\nUID:e3\r\nDTSTAMP:20260101T090000Z\r\nSEQUENCE:1\r\n"
                                    "DTSTART;VALUE=DATE:20260107\r\nSUMMARY:Lunch one\r\nEND:VEVENT\r\n";
        const QByteArray lunchTwo = "BEGIN:VEVENT\r\nUID:e3\r\nDTSTAMP:20260101T090000Z\r\nSEQUENCE:2\r\n"
                                    "DTSTART;VALUE=DATE:20260107\r\nSUMMARY:Lunch two\r\nEND:VEVENT\r\n";
        const QByteArray added = "BEGIN:VEVENT\r\nUID:n1\r\nDTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:20260109\r\n"
                                 "SUMMARY:From the laptop\r\nEND:VEVENT\r\n";
        QVERIFY(writeFile(fx.path(kHomeCopy), calendarOf("PRODID:-//Phone//EN\r\n", {kE1, kE2, lunchTwo, kT9})));
        QVERIFY(writeFile(fx.path(nextcloudCopy), calendarOf("PRODID:-//Laptop//EN\r\n", {kE1, kE2, lunchOne, added})));
        QVERIFY(QDir().mkpath(fx.backups()));
        QVERIFY(writeFile(QDir(fx.backups()).filePath(kHomeCopy), "an older file of that name"));
        QVERIFY(fx.load());
        QVERIFY(runPostedWork());
        QCOMPARE(fx.tables().calendars.keys(), QStringList{kHome});
        const QString asked = fx.question()->message();
        QVERIFY2(asked.startsWith(QStringLiteral("[b]Conflict copies found[/b]")), qPrintable(asked));
        QVERIFY(asked.contains(kHomeCopy) && asked.contains(nextcloudCopy));
        QVERIFY(fx.merge());

        QCOMPARE(fx.findEvent(Edate(1, 7, 2026), QStringLiteral("e3"))->summary.text(), QStringLiteral("Lunch two"));
        QVERIFY(fx.findEvent(Edate(1, 8, 2026), QStringLiteral("t9")));
        QVERIFY(fx.findEvent(Edate(1, 9, 2026), QStringLiteral("n1")));
        QStringList losers = fx.backupNames(QStringLiteral("home--conflict-*.ics"));
        QCOMPARE(losers.size(), 2);
        QByteArray allLosers;
        for (const QString &loser : losers)
            allLosers += readFile(QDir(fx.backups()).filePath(loser));
        QVERIFY(allLosers.contains(kE3));      // the calendar's, gave way to one copy
        QVERIFY(allLosers.contains(lunchOne)); // the other copy's, older than the first
        QCOMPARE(readFile(QDir(fx.backups()).filePath(kHomeCopy)), QByteArray("an older file of that name"));
        QVERIFY(QFileInfo::exists(QDir(fx.backups()).filePath(
            QStringLiteral("home.sync-conflict-20261214-101010-ABCDEFG (2).ics"))));
        QVERIFY(QFileInfo::exists(QDir(fx.backups()).filePath(nextcloudCopy)));
        QCOMPARE(QDir(fx.cals.path()).entryList({QStringLiteral("*.ics")}, QDir::Files), QStringList{kHome});
        QVERIFY(fx.messages().constLast().startsWith(QStringLiteral("Info: [b]Conflict copies merged[/b]")));
    }

    // Conflict copies are named by the second: one written in a second that already has one (a
    // merged tool's copy, then a save's merge) takes the next free second, never replaces it.
    void conflictCopyNeverReplacesAnother()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());
        fx.storage()->maxbackups = 1000;
        QVERIFY(QDir().mkpath(fx.backups()));
        // Every second of the next minute is taken.
        const QDateTime now = QDateTime::currentDateTime();
        for (int second = 0; second < 60; ++second)
            QVERIFY(writeFile(QDir(fx.backups()).filePath(conflictCopyName(kHome, now.addSecs(second))), "taken"));
        EventData edited = *fx.findEvent(Edate(1, 6, 2026), QStringLiteral("e2"));
        edited.summary = QStringLiteral("Standup ours");
        update_event_data(Edate(1, 6, 2026), *fx.findEvent(Edate(1, 6, 2026), QStringLiteral("e2")), edited, fx.tables());
        writeAsOtherDevice(fx.path(kHome), calendarOf("PRODID:-//Phone//EN\r\n", {kE1, kE2Theirs, kE3}), true);
        QVERIFY(fx.save());
        const QStringList copies = fx.backupNames(QStringLiteral("home--conflict-*.ics"));
        QCOMPARE(copies.size(), 61);
        QVERIFY(readFile(QDir(fx.backups()).filePath(copies.first())).contains("SUMMARY:Standup moved\r\n"));
        for (const QString &copy : copies.mid(1))
            QCOMPARE(readFile(QDir(fx.backups()).filePath(copy)), QByteArray("taken"));
    }

    // Outside changes to a calendar without unsaved changes come in within the settle time.
    void outsideChangeIsReadInPlace_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("changed in place") << QStringLiteral("in place");
        QTest::newRow("changed by rename") << QStringLiteral("rename");
        QTest::newRow("new file") << QStringLiteral("new");
        QTest::newRow("removed file") << QStringLiteral("removed");
    }
    void outsideChangeIsReadInPlace()
    {
        QFETCH(QString, change);
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());
        QSignalSpy reloaded(fx.storage(), &CalendarsStorage::calendarsReloaded);
        QSignalSpy refilled(fx.storage(), &CalendarsStorage::calendarsLoaded);
        const QByteArray changed = calendarOf("PRODID:-//Phone//EN\r\n", {kE1, kE2, kE3, kT9});
        if (change == QLatin1String("new"))
            QVERIFY(writeFile(fx.path(QStringLiteral("work.ics")), changed));
        else if (change == QLatin1String("removed"))
            QVERIFY(QFile::remove(fx.path(kHome)));
        else
            writeAsOtherDevice(fx.path(kHome), changed, change == QLatin1String("rename"));
        QVERIFY(reloaded.wait(10000));
        QCOMPARE(refilled.size(), 1);
        if (change == QLatin1String("new")) {
            QCOMPARE(reloaded.first().first().toStringList(), QStringList{QStringLiteral("work.ics")});
            QVERIFY(fx.tables().calendars.contains(QStringLiteral("work.ics")));
            QCOMPARE(*fx.tables().dirty.find(QStringLiteral("work.ics")), false);
        } else if (change == QLatin1String("removed")) {
            QVERIFY(!fx.tables().calendars.contains(kHome));
            QVERIFY(!fx.findEvent(Edate(1, 5, 2026), QStringLiteral("e1")));
        } else {
            QVERIFY(fx.findEvent(Edate(1, 8, 2026), QStringLiteral("t9")));
            QCOMPARE(fx.tables().calendars.find(kHome)->get()->serialize(), changed);
            QCOMPARE(*fx.tables().dirty.find(kHome), false);
        }
        // Watched on: a second change after a rename comes in too.
        if (change == QLatin1String("rename")) {
            writeAsOtherDevice(fx.path(kHome), kBase, false);
            QVERIFY(reloaded.wait(10000));
            QVERIFY(!fx.findEvent(Edate(1, 8, 2026), QStringLiteral("t9")));
        }
    }

    // A calendars folder deleted and made again (a sync tool restoring it) is watched again:
    // changes in the new folder come in without a load.
    void folderRemovedAndMadeAgainIsWatchedAgain()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());
        QSignalSpy reloaded(fx.storage(), &CalendarsStorage::calendarsReloaded);
        QVERIFY(QDir(fx.cals.path()).removeRecursively());
        // Noticed while the folder is gone: the folder above it is watched for its return.
        QTRY_VERIFY_WITH_TIMEOUT(fx.app->access().watchedPaths() == QStringList{QFileInfo(fx.cals.path()).absolutePath()},
                                 10000);
        QVERIFY(QDir().mkpath(fx.cals.path()));
        QVERIFY(writeFile(fx.path(kHome), calendarOf("PRODID:-//Phone//EN\r\n", {kE1, kE2, kE3, kT9})));
        QVERIFY(reloaded.wait(10000));
        QVERIFY(fx.findEvent(Edate(1, 8, 2026), QStringLiteral("t9")));
        QTRY_VERIFY_WITH_TIMEOUT(fx.app->access().watchedPaths().contains(fx.cals.path()), 10000);
        // And watched on as before.
        writeAsOtherDevice(fx.path(kHome), kBase, false);
        QVERIFY(reloaded.wait(10000));
        QVERIFY(!fx.findEvent(Edate(1, 8, 2026), QStringLiteral("t9")));
    }

    // Five writes in a burst lead to one read; a later change to a second one.
    void burstOfWritesReadsOnce()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());
        QSignalSpy reloaded(fx.storage(), &CalendarsStorage::calendarsReloaded);
        for (int i = 0; i < 5; ++i)
            writeAsOtherDevice(fx.path(kHome), calendarOf("PRODID:-//Phone//EN\r\n", {kE1, kE2, kE3}).repeated(1)
                                   .replace("Lunch", "Lunch " + QByteArray::number(i)), i % 2 == 1);
        QVERIFY(reloaded.wait(10000));
        QCOMPARE(fx.findEvent(Edate(1, 7, 2026), QStringLiteral("e3"))->summary.text(), QStringLiteral("Lunch 4"));
        writeAsOtherDevice(fx.path(kHome), kBase, false);
        QVERIFY(reloaded.wait(10000));
        QCOMPARE(reloaded.size(), 2);
        QCOMPARE(fx.findEvent(Edate(1, 7, 2026), QStringLiteral("e3"))->summary.text(), QStringLiteral("Lunch"));
    }

    // A file caught half written is not read; once complete, it is.
    void halfWrittenFileIsNeverReadHalf()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());
        QSignalSpy reloaded(fx.storage(), &CalendarsStorage::calendarsReloaded);
        QSignalSpy notRead(fx.storage(), &CalendarsStorage::outsideFileNotRead);
        const QByteArray whole = calendarOf("PRODID:-//Phone//EN\r\n", {kE1, kE2, kE3, kT9});
        writeAsOtherDevice(fx.path(kHome), whole.left(whole.indexOf("UID:t9")), false);
        QVERIFY(notRead.wait(10000));
        QCOMPARE(reloaded.size(), 0);
        QVERIFY(!fx.findEvent(Edate(1, 8, 2026), QStringLiteral("t9")));
        QVERIFY(fx.findEvent(Edate(1, 6, 2026), QStringLiteral("e2")));
        QFile file(fx.path(kHome));
        QVERIFY(file.open(QIODevice::Append));
        file.write(whole.mid(whole.indexOf("UID:t9")));
        file.close();
        QVERIFY(reloaded.wait(10000));
        QCOMPARE(fx.tables().calendars.find(kHome)->get()->serialize(), whole);
    }

    // A calendar with unsaved changes is left for the save to merge; a new file next to it comes
    // in at the same look, which shows the look took place.
    void calendarWithUnsavedChangesIsNotReloaded()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());
        delete_event_data(Edate(1, 6, 2026), *fx.findEvent(Edate(1, 6, 2026), QStringLiteral("e2")), fx.tables());
        QSignalSpy reloaded(fx.storage(), &CalendarsStorage::calendarsReloaded);
        writeAsOtherDevice(fx.path(kHome), calendarOf("PRODID:-//Phone//EN\r\n", {kE1, kE2, kE3, kT9}), false);
        QVERIFY(writeFile(fx.path(QStringLiteral("work.ics")), kBase));
        QVERIFY(reloaded.wait(10000));
        QCOMPARE(reloaded.first().first().toStringList(), QStringList{QStringLiteral("work.ics")});
        QVERIFY(!fx.findEvent(Edate(1, 8, 2026), QStringLiteral("t9")));
        QVERIFY(!fx.findEvent(Edate(1, 6, 2026), QStringLiteral("e2")));
        QCOMPARE(*fx.tables().dirty.find(kHome), true);
        // Removed with unsaved changes: kept.
        QVERIFY(QFile::remove(fx.path(kHome)));
        QVERIFY(QFile::remove(fx.path(QStringLiteral("work.ics"))));
        QVERIFY(reloaded.wait(10000));
        QCOMPARE(reloaded.last().first().toStringList(), QStringList{QStringLiteral("work.ics")});
        QVERIFY(fx.tables().calendars.contains(kHome));
    }

    // While a dialog is open nothing is read; on release the change comes in.
    void heldReloadWaitsForRelease()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());
        QSignalSpy reloaded(fx.storage(), &CalendarsStorage::calendarsReloaded);
        fx.storage()->setReloadHeld(true);
        writeAsOtherDevice(fx.path(kHome), calendarOf("PRODID:-//Phone//EN\r\n", {kE1, kE2, kE3, kT9}), true);
        QTRY_VERIFY_WITH_TIMEOUT(fx.storage()->outsideChangeWaiting(), 10000);
        QCOMPARE(reloaded.size(), 0);
        QVERIFY(!fx.findEvent(Edate(1, 8, 2026), QStringLiteral("t9")));
        fx.storage()->setReloadHeld(false);
        QVERIFY(reloaded.wait(10000));
        QVERIFY(fx.findEvent(Edate(1, 8, 2026), QStringLiteral("t9")));
    }

    // Our own save is no outside change.
    void ownSaveIsNotReadBack()
    {
        Fixture fx;
        QVERIFY(writeFile(fx.path(kHome), kBase));
        QVERIFY(fx.load());
        QSignalSpy reloaded(fx.storage(), &CalendarsStorage::calendarsReloaded);
        delete_event_data(Edate(1, 6, 2026), *fx.findEvent(Edate(1, 6, 2026), QStringLiteral("e2")), fx.tables());
        QVERIFY(fx.save());
        // A change of another file afterwards is the first thing read.
        QVERIFY(writeFile(fx.path(QStringLiteral("work.ics")), kBase));
        QVERIFY(reloaded.wait(10000));
        QCOMPARE(reloaded.size(), 1);
        QCOMPARE(reloaded.first().first().toStringList(), QStringList{QStringLiteral("work.ics")});
    }

    // A process killed at any point of a merge-save leaves the calendar file whole: the other
    // device's version or the merged one, never a mix or a cut.
    void killDuringMergeSaveLeavesOldOrNew()
    {
        // Large enough that the save takes a while to kill into.
        QByteArray events;
        for (int i = 0; i < 20000; ++i)
            events += "BEGIN:VEVENT\r\nUID:big-" + QByteArray::number(i) + "\r\nDTSTAMP:20260101T090000Z\r\n"
                      "DTSTART;VALUE=DATE:202602" + QByteArray::number(10 + i % 18) + "\r\nSUMMARY:Event "
                      + QByteArray::number(i) + "\r\nDESCRIPTION:a note long enough to be like a real one\r\nEND:VEVENT\r\n";
        const QByteArray head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ours//EN\r\n";
        const QByteArray base = head + events + "END:VCALENDAR\r\n";
        const QByteArray theirBody = head + events + kT9;
        const QByteArray theirs = theirBody + "END:VCALENDAR\r\n";
        const QString big = QStringLiteral("big.ics");

        struct Run {
            QTemporaryDir cals, priv, incoming;
            QProcess process;
        };
        auto start = [&](Run &run) {
            QVERIFY(writeFile(QDir(run.cals.path()).filePath(big), base));
            QVERIFY(writeFile(QDir(run.incoming.path()).filePath(big), theirs));
            run.process.start(QStringLiteral(MERGESAVE_HELPER),
                              {run.cals.path(), run.priv.path(), big, QDir(run.incoming.path()).filePath(big)});
            QVERIFY(run.process.waitForStarted());
            while (!run.process.readAllStandardOutput().contains("saving"))
                QVERIFY(run.process.waitForReadyRead(30000));
        };
        auto isMerged = [&](const QByteArray &bytes) {
            if (!bytes.startsWith(theirBody) || !bytes.endsWith("END:VCALENDAR\r\n") || !bytes.contains("UID:ours-new\r\n"))
                return false;
            CalendarTables parsed;
            try {
                parseOneIcsFile(bytes, big, parsed);
            } catch (const std::exception &) {
                return false;
            }
            return true;
        };

        // Once to the end: how long the save takes.
        qint64 saveMs = 0;
        {
            Run run;
            start(run);
            QVERIFY(run.process.waitForFinished(60000));
            QCOMPARE(run.process.exitCode(), 0);
            const QByteArray said = run.process.readAllStandardOutput();
            const qsizetype at = said.indexOf("\nsaved ");
            QVERIFY2(at >= 0, said.constData());
            saveMs = said.mid(at + 7, said.indexOf('\n', at + 1) - at - 7).toLongLong();
            QVERIFY(saveMs > 0);
            QVERIFY(isMerged(readFile(QDir(run.cals.path()).filePath(big))));
        }
        int cutBefore = 0;
        int cutAfter = 0;
        QRandomGenerator64 random(testSeed());
        for (int round = 0; round < 8; ++round) {
            Run run;
            start(run);
            const auto delay = std::chrono::microseconds(random.bounded(qint64(saveMs * 1200 + 1)));
            // Deliberate: a random moment for the kill, anywhere from the start of the save to a
            // little past its end, so that it lands at every stage of the merge-save.
            std::this_thread::sleep_for(delay); // deliberate: the kill must land at a random moment of the save
            run.process.kill(); // SIGKILL: no handler, no clean-up
            QVERIFY(run.process.waitForFinished(30000));
            const QByteArray after = readFile(QDir(run.cals.path()).filePath(big));
            if (after == theirs)
                ++cutBefore;
            else if (isMerged(after))
                ++cutAfter;
            else
                QFAIL(qPrintable(QStringLiteral("round %1: the file is neither version (%2 bytes)").arg(round).arg(after.size())));
        }
        qInfo("kills that left the other device's version: %d, the merged one: %d (save of %lld ms)", cutBefore, cutAfter,
              static_cast<long long>(saveMs));
    }
};

QTEST_GUILESS_MAIN(TestSync)
#include "tst_sync.moc"
