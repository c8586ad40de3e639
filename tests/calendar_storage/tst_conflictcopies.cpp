// The names that sync tools give the copies they keep of a file changed on both sides.
#include "calendar_storage/conflictcopies.h"

#include <QTest>

using namespace velmora;

// Both tests are driven by tables: Qt Test runs names() and folderSplit() once for each row that
// the slot with the same name plus _data has added. The first takes one file name at a time, the
// second a whole folder listing, where the answer for a name also depends on its neighbours.
class TestConflictCopies : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("calendar");  // empty: a calendar of its own
        QTest::addColumn<QString>("tool");
        QTest::newRow("Syncthing") << "work.sync-conflict-20261214-101010-ABCDEFG.ics" << "work.ics" << "Syncthing";
        // The calendar is everything before the mark plus the extension, so cutting at the first
        // dot would wrongly give my.ics here.
        QTest::newRow("Syncthing, dotted stem") << "my.work.sync-conflict-20261214-101010-Q2W3E4R.ics" << "my.work.ics"
                                                << "Syncthing";
        QTest::newRow("Nextcloud") << "work (conflicted copy 2026-12-14 101010).ics" << "work.ics" << "Nextcloud";
        QTest::newRow("ownCloud") << "work_conflict-20261214-101010.ics" << "work.ics" << "ownCloud";
        // The owner's name before "conflicted copy" tells this form from the Nextcloud one, and
        // with it no time is needed after the date.
        QTest::newRow("Dropbox") << "work (Ann Lee's conflicted copy 2026-12-14).ics" << "work.ics" << "Dropbox";
        // The counter puts a second pair of brackets inside the first, so the mark ends at the
        // last bracket, not at the first closing one.
        QTest::newRow("Dropbox, second that day") << "work (Ann's conflicted copy 2026-12-14 (1)).ics" << "work.ics"
                                                  << "Dropbox";
        // The apostrophe lies outside ASCII, so this source has to stay saved as UTF-8 for the row
        // to test what it says.
        QTest::newRow("Dropbox, typographic apostrophe") << "work (Ann’s conflicted copy 2026-12-14).ics" << "work.ics"
                                                         << "Dropbox";
        QTest::newRow("Unison") << "work (conflict_on_2026-12-14).ics" << "work.ics" << "Unison";
        QTest::newRow("Unison, numbered") << "work (conflict #2_on_2026-12-14).ics" << "work.ics" << "Unison";
        // The extension is carried over as written: .ICS gives Home.ICS, which is another file
        // than Home.ics where case counts.
        QTest::newRow("upper-case extension kept") << "Home.sync-conflict-20261214-101010-ABCDEFG.ICS" << "Home.ICS"
                                                   << "Syncthing";
        // Names that only look alike stay calendars.
        QTest::newRow("a numbered copy") << "work (1).ics" << "" << "";
        QTest::newRow("a calendar named conflict") << "conflict.ics" << "" << "";
        QTest::newRow("sync-conflict without stamp") << "work.sync-conflict.ics" << "" << "";
        // Three characters, where the matching rows have seven.
        QTest::newRow("short device id") << "work.sync-conflict-20261214-101010-ABC.ics" << "" << "";
        // The length is right here and only the case differs, so a match that ignores case would
        // fail this row.
        QTest::newRow("lower-case device id") << "work.sync-conflict-20261214-101010-abcdefg.ics" << "" << "";
        QTest::newRow("words before _conflict") << "my_conflict-notes.ics" << "" << "";
        // Without an owner's name the time is required: the Nextcloud row differs from this one
        // only by its " 101010".
        QTest::newRow("conflicted copy without time") << "work (conflicted copy 2026-12-14).ics" << "" << "";
        // Taking the mark out would leave the bare name ".ics".
        QTest::newRow("nothing before the mark") << ".sync-conflict-20261214-101010-ABCDEFG.ics" << "" << "";
        QTest::newRow("no extension") << "work_conflict-20261214-101010" << "" << "";
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(QString, calendar);
        QFETCH(QString, tool);
        const auto copy = conflictCopyOf(name);
        // An empty calendar column means that no match is expected. QCOMPARE returns from the slot
        // on failure, so the block below runs only when a match was both expected and found.
        QCOMPARE(copy.has_value(), !calendar.isEmpty());
        if (copy) {
            QCOMPARE(copy->calendar, calendar);
            QCOMPARE(copy->tool, tool);
        }
    }

    // A folder's files split into calendars and the copies of calendars among them, in order.
    void folderSplit_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("calendars");
        QTest::addColumn<QStringList>("copiesAndTheirCalendars"); // "copy > calendar"
        const QString unison = QStringLiteral("work (conflict_on_2026-12-14).ics");
        const QString syncthing = QStringLiteral("work.sync-conflict-20261214-101010-ABCDEFG.ics");
        // The copy stands before its calendar in the list, so a single pass that knows only the
        // names seen so far would miss the pair.
        QTest::newRow("copy beside its calendar") << QStringList{unison, "home.ics", "work.ics"}
                                                  << QStringList{"home.ics", "work.ics"}
                                                  << QStringList{unison + " > work.ics"};
        // With no work.ics in the folder the copy counts as a calendar and keeps its place in the
        // list.
        QTest::newRow("copy without its calendar") << QStringList{unison, "home.ics"} << QStringList{unison, "home.ics"}
                                                   << QStringList{};
        QTest::newRow("two copies of one calendar") << QStringList{"work.ics", syncthing, unison}
                                                    << QStringList{"work.ics"}
                                                    << QStringList{syncthing + " > work.ics", unison + " > work.ics"};
        // A tool's copy of another tool's copy belongs to the calendar itself.
        const QString copyOfCopy = QStringLiteral("work (conflict_on_2026-12-14).sync-conflict-20261215-101010-ABCDEFG.ics");
        // Two steps lead back to the calendar: without the Syncthing mark the name is that of the
        // Unison copy, and without the Unison mark it is work.ics.
        QTest::newRow("copy of a copy") << QStringList{"work.ics", unison, copyOfCopy} << QStringList{"work.ics"}
                                        << QStringList{unison + " > work.ics", copyOfCopy + " > work.ics"};
        // The same two steps stop after the first one here, because work.ics is not in the folder
        // and the Unison copy stands in as the calendar.
        QTest::newRow("copy of an orphan copy") << QStringList{unison, copyOfCopy} << QStringList{unison}
                                                << QStringList{copyOfCopy + " > " + unison};
    }
    void folderSplit()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, calendars);
        QFETCH(QStringList, copiesAndTheirCalendars);
        const CalendarFilesSplit split = splitConflictCopies(files);
        QCOMPARE(split.calendars, calendars);
        // Each pair becomes one string, so a single comparison covers names, calendars and order,
        // and a failure shows readable text.
        QStringList copies;
        for (const FoundConflictCopy &copy : split.copies)
            copies << copy.fileName + QStringLiteral(" > ") + copy.calendar;
        QCOMPARE(copies, copiesAndTheirCalendars);
    }
};

QTEST_GUILESS_MAIN(TestConflictCopies)
#include "tst_conflictcopies.moc"
