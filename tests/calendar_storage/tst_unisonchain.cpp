// Two calendars folders kept in step by Unison, for real (batch mode, two local folders, its
// archive in a home of its own), each folder with a storage object of its own, as on two
// devices: edits on both sides between syncs, brought together by the syncs, the watchers and
// the saves' merges.
#include "calendar_storage/conflictcopies.h"
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "settings/settings.h"
#include "support/storagehost.h"
#include "support/storagewaits.h"
#include "support/synctools.h"
#include "support/testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmora;
using namespace velmora::testing;

namespace {

const QString kWork = QStringLiteral("work.ics");
const QString kHome = QStringLiteral("home.ics");

QByteArray calendarOf(const QList<QByteArray> &events)
{
    QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n";
    for (const QByteArray &event : events)
        out += event;
    return out + "END:VCALENDAR\r\n";
}

QByteArray eventOf(const QByteArray &uid, const QByteArray &date, const QByteArray &summary)
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:" + date + "\r\nSUMMARY:"
           + summary + "\r\nEND:VEVENT\r\n";
}

QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// One device: its calendars folder, and a storage object on tables of its own.
struct Side {
    QString folder;
    QTemporaryDir priv;
    CalendarTables tables; // outlives the storage that works on it
    std::unique_ptr<StorageHost> app;
    std::unique_ptr<QSignalSpy> reloaded;
    std::unique_ptr<QSignalSpy> offered; // conflict copies asked about

    explicit Side(const QString &calendarsFolder) : folder(calendarsFolder)
    {
        QDir().mkpath(folder);
        app = std::make_unique<StorageHost>(priv.path(), tables);
        app->settings()->setValue(QStringLiteral("calendarsfolder"), folder);
        reloaded = std::make_unique<QSignalSpy>(app->storage(), &CalendarsStorage::calendarsReloaded);
        offered = std::make_unique<QSignalSpy>(app->storage(), &CalendarsStorage::conflictCopiesOffered);
    }
    ~Side()
    {
        offered.reset();
        reloaded.reset();
        app.reset();
    }

    [[nodiscard]] QString path(const QString &name) const { return QDir(folder).filePath(name); }
    bool load() { return runFolderOpAndWait(app->storage(), FolderOp::Load); }
    bool save()
    {
        while (!app->popupStack()->empty())
            app->popupStack()->pop();
        return runFolderOpAndWait(app->storage(), FolderOp::BackupAndSave) && runPostedWork();
    }
    // Presses Merge in the question about conflict copies and waits for the merge.
    bool mergeAsked()
    {
        if (!runPostedWork())
            return false;
        const Popup *top = app->popupStack()->top();
        if (!top || !top->body || top->body->yesCaption() != QLatin1String("Merge"))
            return false;
        QSignalSpy finished(app->storage(), &CalendarsStorage::conflictMergeFinished);
        top->body->trigger(QStringLiteral("onyes"));
        return finished.wait(30000) && runPostedWork();
    }
    // What the save told, after its busy popup.
    [[nodiscard]] QString message() const { return popupMessages(*app->popupStack()).mid(1).join('\n'); }

    // The calendars that the watcher has read in since this side was made.
    [[nodiscard]] QStringList reloadedNames() const
    {
        QStringList names;
        for (const QList<QVariant> &signal : *reloaded)
            names << signal.first().toStringList();
        return names;
    }

    EventData *find(const Edate &day, const QString &calendar, const QString &uid)
    {
        DayEvents *events = tables.events.find(day);
        return events ? events->find(calendar, uid) : nullptr;
    }
    bool retitle(const Edate &day, const QString &calendar, const QString &uid, const QString &title)
    {
        EventData *event = find(day, calendar, uid);
        if (!event)
            return false;
        EventData edited = *event;
        edited.summary = title;
        update_event_data(day, *event, edited, tables);
        return true;
    }
    // The new event's UID.
    QString add(const Edate &day, const QString &calendar, const QString &title)
    {
        EventData added;
        added.uid = ics_unique_id();
        added.calendar = calendar;
        added.summary = title;
        return add_event_data(day, added, tables).uid;
    }
    bool remove(const Edate &day, const QString &calendar, const QString &uid)
    {
        EventData *event = find(day, calendar, uid);
        if (!event)
            return false;
        delete_event_data(day, *event, tables);
        return true;
    }
    // The calendar's events in the tables, as eventSummaries lists a file's.
    [[nodiscard]] QStringList events(const QString &calendar) const
    {
        QStringList out;
        for (const auto &[day, dayEvents] : tables.events)
            for (const EventRecordPtr &record : dayEvents)
                if (record->calendar == calendar)
                    out << record->uid.text() + QStringLiteral(": ") + record->summary.text();
        return sorted(out);
    }
    // The calendar files in the folder (the backups folder is no calendar).
    [[nodiscard]] QStringList calendarFiles() const
    {
        return QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
    }
};

} // namespace

class TestUnisonChain : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<Side> m_left;
    std::unique_ptr<Side> m_right;

    [[nodiscard]] QString path(const QString &relative) const { return QDir(m_root->path()).filePath(relative); }

    // Unison in batch mode between the two folders, with `options` added; its archive lives in
    // a home of its own. Each device keeps its own backups.
    ToolRun unison(const QStringList &options = {})
    {
        QStringList arguments{QStringLiteral("-batch"), QStringLiteral("-ignore"), QStringLiteral("Name _Backups")};
        arguments << options << m_left->folder << m_right->folder;
        return runTool(QStringLiteral("unison"), arguments, toolEnvironment(path(QStringLiteral("unison-home"))));
    }

    // Two devices in step, both loaded: work.ics (Dentist, Standup, Lunch) and home.ics (Gym)
    // made on the left and carried to the right by a first sync.
    void startInStep()
    {
        QVERIFY(QDir().mkpath(path(QStringLiteral("unison-home"))));
        QVERIFY(writeFile(m_left->path(kWork),
                          calendarOf({eventOf("w1", "20260105", "Dentist"), eventOf("w2", "20260106", "Standup"),
                                      eventOf("w3", "20260107", "Lunch")})));
        QVERIFY(writeFile(m_left->path(kHome), calendarOf({eventOf("h1", "20260110", "Gym")})));
        const ToolRun run = unison();
        QVERIFY2(run.ok(), run.describe(QStringLiteral("unison")).constData());
        QCOMPARE(readFile(m_right->path(kWork)), readFile(m_left->path(kWork)));
        QVERIFY(m_left->load());
        QVERIFY(m_right->load());
        QCOMPARE(m_right->events(kWork), QStringList({"w1: Dentist", "w2: Standup", "w3: Lunch"}));
    }

private slots:
    void initTestCase()
    {
        const QString version = toolVersion(QStringLiteral("unison"), {QStringLiteral("-version")});
        qInfo("%s", qPrintable(version));
        QVERIFY2(!version.isEmpty(), "unison is needed (scripts/install-deps.sh installs it)");
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_left = std::make_unique<Side>(path(QStringLiteral("left/Calendars")));
        m_right = std::make_unique<Side>(path(QStringLiteral("right/Calendars")));
    }
    void cleanup()
    {
        m_left.reset();
        m_right.reset();
        m_root.reset();
    }

    // Saved edits on one side, unsaved ones on the other, one event edited on both: the sync
    // carries the saved side over, the watcher reads the calendar the other side left alone,
    // its save merges the rest (its version of the shared event wins, the other is kept in
    // its backups), and the next sync carries that back. Every event is on both sides.
    void savedAndUnsavedEditsMeet()
    {
        startInStep();
        if (QTest::currentTestFailed())
            return;
        Side &left = *m_left;
        Side &right = *m_right;
        QVERIFY(left.retitle(Edate(1, 5, 2026), kWork, QStringLiteral("w1"), QStringLiteral("Dentist at 9")));
        const QString leftNew = left.add(Edate(1, 8, 2026), kWork, QStringLiteral("Left new"));
        QVERIFY(left.retitle(Edate(1, 10, 2026), kHome, QStringLiteral("h1"), QStringLiteral("Gym at 7")));
        QVERIFY(left.save());
        QVERIFY(right.retitle(Edate(1, 5, 2026), kWork, QStringLiteral("w1"), QStringLiteral("Dentist at 10")));
        QVERIFY(right.remove(Edate(1, 7, 2026), kWork, QStringLiteral("w3")));
        const QString rightNew = right.add(Edate(1, 9, 2026), kWork, QStringLiteral("Right new"));

        ToolRun run = unison();
        QVERIFY2(run.ok(), run.describe(QStringLiteral("unison")).constData());
        QTRY_VERIFY_WITH_TIMEOUT(right.reloadedNames().contains(kHome), 120000);
        QCOMPARE(right.events(kHome), QStringList{"h1: Gym at 7"});
        QVERIFY(!right.reloadedNames().contains(kWork)); // unsaved edits there: the save merges
        QCOMPARE(right.events(kWork), sorted({"w1: Dentist at 10", "w2: Standup", rightNew + ": Right new"}));

        QVERIFY(right.save());
        QVERIFY2(right.message().contains(QStringLiteral("Another app's changes kept: 1 event added.")), qPrintable(right.message()));
        QVERIFY2(right.message().contains(QStringLiteral("1 conflict: 'Dentist at 9' on Jan 5, 2026, yours saved, their "
                                                         "version in _Backups/work--conflict-")),
                 qPrintable(right.message()));
        const QStringList copies =
            QDir(right.path(BACKUPS_SUBDIR_NAME)).entryList({QStringLiteral("work--conflict-*.ics")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(eventSummaries(readFile(QDir(right.path(BACKUPS_SUBDIR_NAME)).filePath(copies.first()))),
                 QStringList{"w1: Dentist at 9"});

        run = unison();
        QVERIFY2(run.ok(), run.describe(QStringLiteral("unison")).constData());
        QTRY_VERIFY_WITH_TIMEOUT(left.reloadedNames().contains(kWork), 120000);

        const QStringList everything =
            sorted({"w1: Dentist at 10", "w2: Standup", leftNew + ": Left new", rightNew + ": Right new"});
        for (Side *side : {&left, &right}) {
            QCOMPARE(side->calendarFiles(), QStringList({kHome, kWork}));
            QCOMPARE(eventSummaries(readFile(side->path(kWork))), everything);
            QCOMPARE(side->events(kWork), everything);
            QCOMPARE(side->events(kHome), QStringList{"h1: Gym at 7"});
            QCOMPARE(*side->tables.dirty.find(kWork), false);
        }
        QCOMPARE(readFile(left.path(kWork)), readFile(right.path(kWork)));
        // In step: one more sync has nothing to carry.
        run = unison();
        QVERIFY2(run.ok() && run.output.contains("Nothing to do"), run.describe(QStringLiteral("unison")).constData());
    }

    // Both sides save an edit of one event between syncs. With its default options Unison
    // leaves the file alone on both sides and says so; with -copyonconflict (and a side to
    // prefer) it writes the other side's version beside the calendar under a name of its own.
    // Either way nothing is lost: that copy is merged into the calendar, which brings both
    // versions together.
    void bothSidesSaveOneEvent_data()
    {
        QTest::addColumn<bool>("copyOnConflict");
        QTest::newRow("default options, then a copy") << false;
        QTest::newRow("copy on conflict") << true;
    }
    void bothSidesSaveOneEvent()
    {
        QFETCH(bool, copyOnConflict);
        startInStep();
        if (QTest::currentTestFailed())
            return;
        Side &left = *m_left;
        Side &right = *m_right;
        QVERIFY(left.retitle(Edate(1, 6, 2026), kWork, QStringLiteral("w2"), QStringLiteral("Standup (left)")));
        const QString leftExtra = left.add(Edate(1, 8, 2026), kWork, QStringLiteral("Left extra"));
        QVERIFY(left.save());
        QVERIFY(right.retitle(Edate(1, 6, 2026), kWork, QStringLiteral("w2"), QStringLiteral("Standup (right)")));
        const QString rightExtra = right.add(Edate(1, 9, 2026), kWork, QStringLiteral("Right extra"));
        QVERIFY(right.save());
        const QByteArray leftVersion = readFile(left.path(kWork));
        const QByteArray rightVersion = readFile(right.path(kWork));

        if (!copyOnConflict) {
            const ToolRun run = unison();
            QVERIFY2(run.exitCode == 1 && run.output.contains("skipped: work.ics (contents changed on both sides)"),
                     run.describe(QStringLiteral("unison")).constData());
            QCOMPARE(readFile(left.path(kWork)), leftVersion);
            QCOMPARE(readFile(right.path(kWork)), rightVersion);
            QCOMPARE(right.calendarFiles(), QStringList({kHome, kWork}));
            QCOMPARE(left.calendarFiles(), QStringList({kHome, kWork}));
        }
        // The left side's version wins the file; the right side's is kept beside it.
        const ToolRun run = unison({QStringLiteral("-copyonconflict"), QStringLiteral("-prefer"), left.folder});
        QVERIFY2(run.ok(), run.describe(QStringLiteral("unison")).constData());
        QCOMPARE(readFile(right.path(kWork)), leftVersion);
        QCOMPARE(left.calendarFiles(), QStringList({kHome, kWork}));
        const QStringList rightFiles = right.calendarFiles();
        QCOMPARE(rightFiles.size(), 3);
        const QString copyName = rightFiles.value(rightFiles.indexOf(QRegularExpression(QStringLiteral("^work .*"))));
        const auto copy = conflictCopyOf(copyName);
        QVERIFY2(copy && copy->calendar == kWork && copy->tool == QLatin1String("Unison"), qPrintable(copyName));
        QCOMPARE(readFile(right.path(copyName)), rightVersion);
        qInfo("Unison kept the right side's version as \"%s\"", qPrintable(copyName));

        // The right side's watcher reads the calendar Unison replaced, then asks about the copy
        // (which is no calendar of its own); Merge brings both versions together.
        QTRY_VERIFY_WITH_TIMEOUT(right.offered->size() == 1, 120000);
        QCOMPARE(right.offered->first().first().toStringList(), QStringList{copyName});
        QVERIFY(right.reloadedNames().contains(kWork));
        QVERIFY(!right.tables.calendars.contains(copyName));
        QVERIFY(right.mergeAsked());
        const ConflictCopyOutcome outcome = right.app->storage()->lastConflictMerge().value(0);
        QVERIFY2(outcome.merged(), qPrintable(outcome.failure));
        QCOMPARE(outcome.added, 1);                    // the right side's extra event
        QCOMPARE(outcome.changed + outcome.kept, 1);   // the Standup both sides edited
        // One Standup in the calendar, the other in the backups: none is lost.
        const QStringList standups{QStringLiteral("w2: Standup (left)"), QStringLiteral("w2: Standup (right)")};
        const QStringList merged = right.events(kWork);
        const QString standupKept = merged.contains(standups.at(0)) ? standups.at(0) : standups.at(1);
        const QString standupAside = standupKept == standups.at(0) ? standups.at(1) : standups.at(0);
        const QByteArray aside = readFile(QDir(right.path(BACKUPS_SUBDIR_NAME)).filePath(outcome.losersName));
        QCOMPARE(eventSummaries(aside), QStringList{standupAside});
        QCOMPARE(readFile(QDir(right.path(BACKUPS_SUBDIR_NAME)).filePath(copyName)), rightVersion);
        QCOMPARE(right.calendarFiles(), QStringList({kHome, kWork}));
        QCOMPARE(*right.tables.dirty.find(kWork), true);

        // Saved and synced: every event on both sides, in the files and on the screens.
        QVERIFY(right.save());
        const ToolRun back = unison();
        QVERIFY2(back.ok(), back.describe(QStringLiteral("unison")).constData());
        QTRY_VERIFY_WITH_TIMEOUT(left.reloadedNames().contains(kWork), 120000);
        const QStringList everything = sorted({QStringLiteral("w1: Dentist"), standupKept, QStringLiteral("w3: Lunch"),
                                               leftExtra + QStringLiteral(": Left extra"),
                                               rightExtra + QStringLiteral(": Right extra")});
        for (Side *side : {&left, &right}) {
            QCOMPARE(side->calendarFiles(), QStringList({kHome, kWork}));
            QCOMPARE(eventSummaries(readFile(side->path(kWork))), everything);
            QCOMPARE(side->events(kWork), everything);
            QCOMPARE(*side->tables.dirty.find(kWork), false);
        }
        const ToolRun still = unison();
        QVERIFY2(still.ok() && still.output.contains("Nothing to do"), still.describe(QStringLiteral("unison")).constData());
    }
};

QTEST_GUILESS_MAIN(TestUnisonChain)
#include "tst_unisonchain.moc"
