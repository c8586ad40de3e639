// Calendar files opened from outside, as the user meets them in the running program: Import
// Events with its list and calendar, the question before a newer version replaces ours, the
// message afterwards and the saved file; a file of the calendars folder shown; files that
// cannot be opened named with the reason, changing nothing.
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "month_screen/importevents.h"
#include "settings/settings.h"
#include "support/appfixture.h"
#include "support/storagewaits.h"
#include "support/testsupport.h"

#include <QDate>
#include <QDir>
#include <QTest>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>
#include <sys/stat.h>

// Each test fills a calendars folder with two small calendars, loads it, and then hands over a
// file path as a start from outside would, or a dropped URL. Opening is finished by posted work,
// so that has to run before the top popup is inspected. From there the test goes through the chain
// of popups, from the import dialog over a possible question to the closing message. The outcome
// is compared with the tables, the dirty flags and, after a save, the exact bytes of the files.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

// The UID and the SEQUENCE of 1 matter: the invitation in newerVersionAsksFirst() has the same UID
// with SEQUENCE 2 and a later DTSTAMP.
const QByteArray kWork = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
                         "BEGIN:VEVENT\r\nUID:meeting-1\r\nDTSTAMP:20261201T090000Z\r\nSEQUENCE:1\r\n"
                         "DTSTART:20261210T100000Z\r\nSUMMARY:Planning\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
// Its one event is on March 5, 2026, the date the month view has to show when this file itself is
// opened.
const QByteArray kHome = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
                         "BEGIN:VEVENT\r\nUID:h1\r\nDTSTAMP:20260101T090000Z\r\n"
                         "DTSTART;VALUE=DATE:20260305\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// The day is padded to two digits, so 9 gives 20270109. It has to be a day of January, and extra
// has to be whole lines that end in CRLF, as it goes straight in front of DTSTART.
QByteArray eventText(int day, const QByteArray &uid, const QByteArray &summary, const QByteArray &extra = {})
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20261205T090000Z\r\n" + extra + "DTSTART;VALUE=DATE:202701"
         + QByteArray::number(day).rightJustified(2, '0') + "\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
}

// The body must consist of whole CRLF lines. It may begin with calendar properties such as METHOD,
// since it follows PRODID directly.
QByteArray calendarWith(const QByteArray &body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Mailer//EN\r\n" + body + "END:VCALENDAR\r\n";
}

struct Fixture {
    AppFixture appFixture;
    QTemporaryDir cals;
    QTemporaryDir downloads;
    Composition *app = nullptr;

    // The files are written but not loaded, so a test must call loadAndClear() before it opens
    // anything. app stays null if the start fails.
    Fixture()
    {
        if (!appFixture.start())
            return;
        app = appFixture.app.get();
        app->settings()->setValue(QStringLiteral("calendarsfolder"), cals.path());
        writeFile(cals.filePath(QStringLiteral("work.ics")), kWork);
        writeFile(cals.filePath(QStringLiteral("home.ics")), kHome);
    }
    // Pops the messages the load left, so that the next popup on top comes from the file being
    // opened. False means the load or the posted work did not finish.
    bool loadAndClear()
    {
        if (!runFolderOpAndWait(app->storage(), FolderOp::Load))
            return false;
        while (!app->popupStack()->empty())
            app->popupStack()->pop();
        return runPostedWork();
    }
    [[nodiscard]] CalendarTables &tables() { return appFixture.tables; }
    // Null when no popup is open, which lets callers check for one without touching an empty
    // stack.
    [[nodiscard]] DialogBody *top() const { return app->popupStack()->empty() ? nullptr : app->popupStack()->top()->body.data(); }
    [[nodiscard]] QString download(const QString &name, const QByteArray &bytes) const
    {
        const QString path = downloads.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    // Closes the top message, and waits for what follows it.
    bool closeTop()
    {
        DialogBody *body = top();
        if (!body)
            return false;
        body->trigger(QStringLiteral("oncancel"));
        return runPostedWork();
    }
};

} // namespace

class TestOpenFiles : public QObject
{
    Q_OBJECT

private slots:
    // The list shows the first twenty events and counts the rest; with two calendars and none
    // used yet, the calendar is the user's pick, which the next import starts from.
    void importShowsListImportsAndSaves()
    {
        Fixture fx;
        QVERIFY(fx.loadAndClear());
        QByteArray body;
        // The days run backwards from 23 to 1. The list's first row is January 23, so the dialog
        // keeps the order of the file and does not sort by date.
        for (int day = 23; day >= 1; --day)
            body += eventText(day, "holiday-" + QByteArray::number(day), "Holiday " + QByteArray::number(day));
        // The to-do is not counted among the events: 20 rows and "3 more" make up the 23 events,
        // and the final message names the to-do separately.
        body += "BEGIN:VTODO\r\nUID:t1\r\nDTSTAMP:20261202T080000Z\r\nSUMMARY:Buy wine\r\nEND:VTODO\r\n";
        const QString path = fx.download(QStringLiteral("holidays.ics"), calendarWith(body));
        fx.app->files()->open({path});
        QVERIFY(runPostedWork());
        auto *dialog = qobject_cast<ImportEventsDialog *>(fx.top());
        // The cast gives null if the top popup is anything else, such as a message that the file
        // could not be opened.
        QVERIFY(dialog);
        QCOMPARE(dialog->events().size(), 20);
        QCOMPARE(dialog->events().first().toMap().value(QStringLiteral("text")).toString(), QStringLiteral("Jan 23, 2027 Holiday 23"));
        QCOMPARE(dialog->moreText(), QStringLiteral("and 3 more events"));
        QCOMPARE(dialog->fileName(), QStringLiteral("holidays.ics"));
        QCOMPARE(dialog->calendar(), QString());
        QCOMPARE(dialog->calendarMenuItems(), (QStringList{QStringLiteral("home.ics"), QStringLiteral("work.ics")}));
        dialog->on_import(); // no calendar picked yet: asks for one, changes nothing
        QVERIFY(runPostedWork());
        QVERIFY(!*fx.tables().dirty.find(QStringLiteral("home.ics")));
        QVERIFY(fx.closeTop());
        // Closing the request for a calendar leads back to the same dialog, so the import can go
        // on without opening the file again.
        QCOMPARE(fx.top(), dialog);
        dialog->on_calendar_menu_tap(QStringLiteral("home.ics"));
        dialog->on_import();
        QVERIFY(runPostedWork());
        QCOMPARE(fx.top()->message(), QStringLiteral("[b]Import of holidays.ics[/b]\n\n23 events added to home.ics.\n"
                                                     "Not imported: 1 to-do.\nSave to keep the changes."));
        // January 1 is the date of the earliest imported event, although that event comes last in
        // the file.
        QCOMPARE(fx.app->monthgui()->viewDate(), QDate(2027, 1, 1));
        QVERIFY(fx.closeTop());
        QVERIFY(runFolderOpAndWait(fx.app->storage(), FolderOp::BackupAndSave));
        // The saved file has to be the old one byte for byte, with the new events put in before
        // its last line in the order of the imported file. Cutting the body at BEGIN:VTODO leaves
        // out the to-do.
        QByteArray expected = kHome;
        expected.replace("END:VCALENDAR\r\n", body.left(body.indexOf("BEGIN:VTODO")) + "END:VCALENDAR\r\n");
        QCOMPARE(readFile(fx.cals.filePath(QStringLiteral("home.ics"))), expected);
        QCOMPARE(readFile(fx.cals.filePath(QStringLiteral("work.ics"))), kWork);
        while (!fx.app->popupStack()->empty())
            fx.app->popupStack()->pop();

        // Dropped: the .ics file opens, the other is left; the calendar used last is offered.
        const QString trip = fx.download(QStringLiteral("trip.ICS"), calendarWith(eventText(9, "trip", "Trip")));
        const QString notes = fx.download(QStringLiteral("notes.txt"), calendarWith(eventText(9, "n", "N")));
        // One calendar file among the dropped ones is enough for the drop to be accepted;
        // on_drop() then passes over the rest.
        QVERIFY(fx.app->files()->accepts_drop({QUrl::fromLocalFile(notes), QUrl::fromLocalFile(trip)}));
        QVERIFY(!fx.app->files()->accepts_drop({QUrl::fromLocalFile(notes)}));
        fx.app->files()->on_drop({QUrl::fromLocalFile(notes), QUrl::fromLocalFile(trip)});
        QVERIFY(runPostedWork());
        dialog = qobject_cast<ImportEventsDialog *>(fx.top());
        QVERIFY(dialog);
        QCOMPARE(dialog->fileName(), QStringLiteral("trip.ICS"));
        // The earlier import into home.ics is remembered, so this time the dialog starts with a
        // calendar chosen.
        QCOMPARE(dialog->calendar(), QStringLiteral("home.ics"));
        dialog->on_cancel();
        QVERIFY(runPostedWork());
        QVERIFY(fx.app->popupStack()->empty());
    }

    // A newer version of one of ours replaces it only after a question that names it.
    void newerVersionAsksFirst_data()
    {
        // The answer column is the name triggered on the question. Keeping the own version changes
        // nothing, so its message has no line about saving.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("summaryAfter");
        QTest::newRow("replace") << "onyes"
                                 << "[b]Import of invite.ics[/b]\n\n1 event replaced by the file's newer version.\n"
                                    "Save to keep the changes."
                                 << "Planning (moved)";
        QTest::newRow("keep mine") << "onno"
                                   << "[b]Import of invite.ics[/b]\n\n1 event left as work.ics holds it.\nNothing was changed."
                                   << "Planning";
    }

    void newerVersionAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(QString, summaryAfter);
        Fixture fx;
        QVERIFY(fx.loadAndClear());
        // Presets the calendar, so that on_import() goes straight to the comparison and does not
        // ask for one.
        fx.app->monthgui()->set_last_used_calendar(QStringLiteral("work.ics"));
        // The UID matches the event in work.ics, SEQUENCE goes from 1 to 2 and DTSTAMP from
        // December 1 to 5, so the file's version is newer by both. The start moves by a day as
        // well.
        const QString path = fx.download(QStringLiteral("invite.ics"),
            calendarWith("METHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:meeting-1\r\nDTSTAMP:20261205T090000Z\r\nSEQUENCE:2\r\n"
                         "DTSTART:20261211T100000Z\r\nSUMMARY:Planning (moved)\r\nEND:VEVENT\r\n"));
        fx.app->files()->open({path});
        QVERIFY(runPostedWork());
        auto *dialog = qobject_cast<ImportEventsDialog *>(fx.top());
        QVERIFY(dialog);
        QCOMPARE(dialog->calendar(), QStringLiteral("work.ics"));
        dialog->on_import();
        QVERIFY(runPostedWork());
        QCOMPARE(fx.top()->kind(), DialogBody::ConfirmDialog);
        QCOMPARE(fx.top()->message(), QStringLiteral("work.ics already has \"Planning\", and the file holds a newer version."
                                                     "\n\nReplace it with the file's version?"));
        fx.top()->trigger(answer);
        QVERIFY(runPostedWork());
        QCOMPARE(fx.top()->message(), message);
        // The import dialog and the question are gone by now; the result is the one popup left.
        QCOMPARE(fx.app->popupStack()->count(), 1);
        QStringList summaries;
        // The scan covers every day in the table because the replacement moves the event from
        // December 10 to 11. Exactly one summary means that the old version was not left beside
        // the new one.
        for (const auto &[day, events] : fx.tables().events)
            for (const auto &record : events)
                if (record->calendar == QLatin1String("work.ics"))
                    summaries << record->summary.text();
        QCOMPARE(summaries, QStringList{summaryAfter});
    }

    // What cannot be imported is named with its reason, and the calendars stay as they were; a
    // calendar of the folder is shown at its first event instead.
    void filesThatAreNotImported_data()
    {
        // In the messages, <dir> stands for the temporary folder, whose path is known only at run
        // time. The expected text is compared as a beginning, so a row may leave off the end.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message"); // empty: no message
        QTest::newRow("empty") << "file" << QByteArray()
                               << "[b]Cannot open odd.ics[/b]\n\nin <dir>\n\nIt is empty.\n\nNothing was changed.";
        QTest::newRow("malformed") << "file" << QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VCALENDAR\r\n")
                                   << "[b]Cannot open odd.ics[/b]\n\nin <dir>\n\nIt is not a calendar file that can be read "
                                      "(line 3: END:VCALENDAR does not close BEGIN:VEVENT of line 2).\n\nNothing was changed.";
        QTest::newRow("to-do only")
            << "file" << calendarWith("BEGIN:VTODO\r\nUID:t\r\nDTSTAMP:20261202T080000Z\r\nEND:VTODO\r\n")
            << "[b]Cannot open odd.ics[/b]\n\nin <dir>\n\nIt holds no events, only 1 to-do, which Velmora does not import."
               "\n\nNothing was changed.";
        QTest::newRow("folder") << "folder" << QByteArray()
                                << "[b]Cannot open odd.ics[/b]\n\nin <dir>\n\nIt is a folder, not a calendar file.\n\nNothing was changed.";
        // Opening a pipe for reading normally blocks until something writes to it, so the kind of
        // file has to be found out before it is read.
        QTest::newRow("fifo") << "fifo" << QByteArray()
                              << "[b]Cannot open odd.ics[/b]\n\nin <dir>\n\nIt is not a regular file (it is a pipe, a "
                                 "device or a socket).\n\nNothing was changed.";
        // Messages use [b] as markup. The word joiner U+2060 after the bracket keeps the same
        // letters in a file name from being taken for a tag, while the name looks unchanged.
        QTest::newRow("markup in the name") << "named" << QByteArray()
                                            << QString::fromUtf8("[b]Cannot open odd.ics[\u2060b][/b]\n\nin <dir>\n\nIt is empty.");
        QTest::newRow("calendar of the folder") << "calendar" << QByteArray() << "";
    }

    void filesThatAreNotImported()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Fixture fx;
        QVERIFY(fx.loadAndClear());
        // The serialized text is kept for the comparison at the end, which would show a change
        // even if no dirty flag had been set.
        const QString before = QString::fromUtf8(fx.tables().calendars.find(QStringLiteral("work.ics"))->get()->serialize());
        QString path = fx.downloads.filePath(QStringLiteral("odd.ics"));
        if (kind == QLatin1String("file"))
            fx.download(QStringLiteral("odd.ics"), bytes);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("calendar"))
            path = fx.cals.filePath(QStringLiteral("home.ics"));
        else
            path = fx.download(QStringLiteral("odd.ics[b]"), QByteArray());
        fx.app->files()->open({path});
        QVERIFY(runPostedWork());
        if (message.isEmpty()) {
            QVERIFY(fx.app->popupStack()->empty());
            // No message and no import here: the view moves to the date of the first event in
            // home.ics.
            QCOMPARE(fx.app->monthgui()->viewDate(), QDate(2026, 3, 5));
        } else {
            QVERIFY(fx.top());
            const QString shown = fx.top()->message();
            // replace() changes the string it is called on, so it works on a copy of the expected
            // message.
            QVERIFY2(shown.startsWith(QString(message).replace(QStringLiteral("<dir>"), fx.downloads.path())),
                     qPrintable(shown));
        }
        // Covers every calendar that has a flag, since a file that was refused must not leave
        // anything to save.
        for (const auto &[name, dirty] : fx.tables().dirty)
            QVERIFY2(!dirty, qPrintable(name));
        QCOMPARE(QString::fromUtf8(fx.tables().calendars.find(QStringLiteral("work.ics"))->get()->serialize()), before);
    }
};

QTEST_MAIN(TestOpenFiles)
#include "tst_openfiles.moc"
