// Closing: Escape and the window's close button on each screen, with and without changes,
// popups and the folder chooser; and a close confirmed in the middle of a save.
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "common/filewritegate.h"
#include "dialogs/folderchooser.h"
#include "settings/settings.h"
#include "support/appfixture.h"
#include "support/testsupport.h"

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>

// The closing tests replace the process exit with a counter, so that a shutdown becomes a number
// to compare and the test runs on after it. Requests come in as key clicks or close events sent to
// the window, or straight through on_request_close(), and the warning is answered by triggering
// its dialog body. Unsaved changes are simulated by setting a flag in the dirty table. The save
// test also depends on the process-wide file write gate, which has to be opened again after a
// confirmed close or later writes could not go on.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

// Watches shutdown_app instead of ending the test.
struct ExitRecorder {
    int exits = 0;
    std::function<void()> atExit;
    // The member initializer runs before the constructor's body, so this copy holds the handler
    // from before the replacement.
    std::function<void(int)> saved = Velmora::processExit();
    ExitRecorder()
    {
        // The handler captures this, so the recorder must stay where it is until the destructor
        // restores the old one. Unlike a real exit it returns, and the code that asked for the
        // exit goes on. With a status other than 0, QCOMPARE leaves the lambda before the count
        // goes up.
        Velmora::processExit() = [this](int status) {
            QCOMPARE(status, 0);
            ++exits;
            if (atExit)
                atExit();
        };
    }
    ~ExitRecorder()
    {
        Velmora::processExit() = saved;
        // The gate belongs to the process and not to a fixture, so without this a close in one
        // test would affect the writes of the next.
        reopenFileWrites();
    }
};

QStringList popupTitles(const Composition &app)
{
    QStringList titles;
    for (const Popup &p : app.popupStack()->popups())
        titles << p.title;
    return titles;
}

// Spreads the events over 2026 with valid dates: the month is 1 + i % 12 and the day 1 + i % 28,
// which exists even in February. Event 100 gets month 5 and day 17, padded to 20260517, since a
// DATE value needs eight digits.
QByteArray bigCalendar(int events)
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n";
    for (int i = 0; i < events; ++i) {
        text += "BEGIN:VEVENT\r\nUID:big-" + QByteArray::number(i) + "\r\nDTSTAMP:20260101T090000Z\r\n"
                "DTSTART;VALUE=DATE:2026" + QByteArray::number(1 + i % 12).rightJustified(2, '0') +
                QByteArray::number(1 + i % 28).rightJustified(2, '0') + "\r\nSUMMARY:Event number " +
                QByteArray::number(i) + " with a title long enough to be real\r\nDESCRIPTION:A note that "
                "takes some room in the file\\, as notes do.\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

} // namespace

class TestClosing : public QObject
{
    Q_OBJECT

private slots:
    // One row has its window accept the close. By default Qt would then quit the application along
    // with its last window, while later tests still need the event loop.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    void escapeAndCloseRequest_data()
    {
        QTest::addColumn<QString>("trigger"); // "escape", "escape twice", "close", "close twice"
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<bool>("popupOpen");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<QStringList>("titlesAfter");
        // True when the last close event was refused. Escape rows send no such event, so they have
        // true here too.
        QTest::addColumn<bool>("windowStays");

        const QStringList none;
        const QStringList warning{QStringLiteral("Confirm App Close")};
        const QStringList info{QStringLiteral("Info")};
        QTest::newRow("escape, month, no changes") << "escape" << "month" << false << false << true << none << true;
        QTest::newRow("escape, month, changes") << "escape" << "month" << true << false << false << warning << true;
        QTest::newRow("escape twice, changes: one warning") << "escape twice" << "month" << true << false << false << warning << true;
        // Away from the month screen Escape is a step back and not a request to close, so even
        // unsaved changes bring no warning.
        QTest::newRow("escape, settings, changes") << "escape" << "settings" << true << false << false << none << true;
        QTest::newRow("escape, help, no changes") << "escape" << "help" << false << false << false << none << true;
        // An open popup keeps Escape from ending the program, and the key does not close the popup
        // either: its title is still expected afterwards.
        QTest::newRow("escape, popup open, no changes") << "escape" << "month" << false << true << false << info << true;
        QTest::newRow("escape, popup open, changes") << "escape" << "month" << true << true << false << info << true;
        QTest::newRow("close, no changes") << "close" << "month" << false << false << true << none << false;
        QTest::newRow("close, changes") << "close" << "month" << true << false << false << warning << true;
        QTest::newRow("close twice, changes: one warning") << "close twice" << "settings" << true << false << false << warning << true;
    }

    void escapeAndCloseRequest()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, screen);
        QFETCH(bool, changes);
        QFETCH(bool, popupOpen);
        QFETCH(bool, ends);
        QFETCH(QStringList, titlesAfter);
        QFETCH(bool, windowStays);

        ExitRecorder exit;
        AppFixture fixture;
        QVERIFY(fixture.start());
        Composition &app = *fixture.app;
        QQuickWindow *window = fixture.showWindow();
        QVERIFY(window);
        if (changes)
            fixture.tables.dirty.insert(QStringLiteral("home.ics"), true);
        if (popupOpen) {
            app.popups()->info_message(QStringLiteral("A message"));
            // The popup has to be up before the key is sent, or the row would test Escape without
            // one.
            QTRY_COMPARE(app.popupStack()->count(), 1);
        }
        app.screens()->switch_to_screen(screen);

        const int times = trigger.endsWith(QLatin1String("twice")) ? 2 : 1;
        bool closeAccepted = false;
        for (int i = 0; i < times; ++i) {
            if (trigger.startsWith(QLatin1String("escape"))) {
                QTest::keyClick(window, Qt::Key_Escape);
            } else {
                // A QCloseEvent starts out accepted, so the window stays only if a handler ignores
                // it. sendEvent() delivers it at once, which makes the answer final when it
                // returns.
                QCloseEvent close;
                QCoreApplication::sendEvent(window, &close);
                closeAccepted = close.isAccepted();
            }
        }
        QVERIFY(runPostedWork());

        QCOMPARE(exit.exits, ends ? 1 : 0);
        QCOMPARE(popupTitles(app), titlesAfter);
        QCOMPARE(!closeAccepted, windowStays);
        // Escape away from the month screen goes back to it; nothing else changes screens.
        QCOMPARE(app.screens()->currentScreen(), screen != QLatin1String("month") && trigger.startsWith(QLatin1String("escape")) && !popupOpen
                                          ? QStringLiteral("month") : screen);
        if (titlesAfter == QStringList{QStringLiteral("Confirm App Close")}) {
            QCOMPARE(app.popupStack()->popups().front().body->message(), closeChangesMessage);
            // Cancel returns to the program as it was; Confirm ends it.
            app.popupStack()->popups().front().body->trigger(QStringLiteral("onno"));
            QTRY_VERIFY(app.popupStack()->empty());
            QCOMPARE(exit.exits, 0);
            // One of the rows that warn starts on the settings screen, where Escape would just go
            // back. The month screen makes it ask again, and the changes are still unsaved after
            // Cancel.
            app.screens()->switch_to_screen(QStringLiteral("month"));
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_COMPARE(app.popupStack()->count(), 1);
            app.popupStack()->popups().front().body->trigger(QStringLiteral("onyes"));
            QCOMPARE(exit.exits, 1);
        }
    }

    void escapeWithChooserOpenGoesUpOneFolder()
    {
        ExitRecorder exit;
        AppFixture fixture;
        QVERIFY(fixture.start());
        Composition &app = *fixture.app;
        QQuickWindow *window = fixture.showWindow();
        QVERIFY(window);
        QTemporaryDir root;
        const QString inner = QDir(root.path()).filePath(QStringLiteral("a/b"));
        QVERIFY(QDir().mkpath(inner));
        app.chooser()->open(new FolderChooser(inner, false, [](const QString &) {}, [] {}, &app));

        QTest::keyClick(window, Qt::Key_Escape);
        // Both sides are resolved to canonical paths, because the temporary folder may be reached
        // through a symbolic link.
        QCOMPARE(QDir(app.chooser()->folderchooser()->folder()).canonicalPath(),
                 QDir(QDir(root.path()).filePath(QStringLiteral("a"))).canonicalPath());
        QVERIFY(app.chooser()->folderchooser_open());
        QCOMPARE(exit.exits, 0);
        QVERIFY(app.popupStack()->empty());
    }

    // A close confirmed while a large calendar is being written: the write in progress ends
    // first, the file is whole, old or new, and no temporary file is left for a sync tool to
    // copy. (On Linux QSaveFile's temporary file has no name until it commits, so the first
    // check is the one that sees a cut-off write here.)
    void confirmedCloseDuringSaveLeavesWholeFile()
    {
        ExitRecorder exit;
        AppFixture fixture;
        QVERIFY(fixture.start());
        Composition &app = *fixture.app;
        QTemporaryDir cals;
        const QString file = QDir(cals.path()).filePath(QStringLiteral("big.ics"));
        // The size makes a write last long enough for the loop below to catch it in progress.
        const QByteArray old = bigCalendar(60000);
        QVERIFY(writeFile(file, old));
        app.settings()->setValue(QStringLiteral("calendarsfolder"), cals.path());
        {
            // The spy is in place before the load starts, so the signal cannot be missed.
            QSignalSpy loaded(app.storage(), &CalendarsStorage::loadFinished);
            app.storage()->run_with_calendars_folder(FolderOp::Load);
            QVERIFY(loaded.wait(60000));
        }
        QVERIFY(runPostedWork());
        // The contents are unchanged; the flag alone gets the calendar written again.
        fixture.tables.dirty[QStringLiteral("big.ics")] = true;

        QStringList leftBehind;
        // Both flags start at their failing values, so the checks below also fail if the exit
        // handler never runs.
        bool fileWhole = false;
        bool writeCutOff = true;
        // The folder is examined at the moment of the exit. Later would be too late: this process
        // lives on, and the worker could finish or tidy up what a real exit would have cut off.
        exit.atExit = [&] {
            writeCutOff = fileWriteInProgress();
            const QStringList inFolder = QDir(cals.path()).entryList(QDir::Files | QDir::Hidden);
            const QStringList inBackups = QDir(QDir(cals.path()).filePath(BACKUPS_SUBDIR_NAME))
                                              .entryList(QDir::Files | QDir::Hidden);
            for (const QString &name : inFolder)
                if (name != QLatin1String("big.ics"))
                    leftBehind << name;
            // Names in the backups folder are not fixed here, so a leftover is recognised by its
            // missing calendar extension.
            for (const QString &name : inBackups)
                if (!name.endsWith(ICS_FILE_EXTENSION))
                    leftBehind << name;
            const QByteArray now = readFile(file);
            // A file cut off in the middle would match neither the old bytes nor the closing line
            // that ends a complete calendar.
            fileWhole = now == old || now.endsWith("END:VCALENDAR\r\n");
        };

        // The warning is up before the save starts, so that the close follows the write's start
        // at once.
        QVERIFY(app.velmora().on_request_close());
        QCOMPARE(popupTitles(app).last(), QStringLiteral("Confirm App Close"));
        // The warning is held directly, so that it can be answered even if the save puts another
        // popup above it.
        const QPointer<DialogBody> warning = app.popupStack()->popups().back().body;
        QSignalSpy saved(app.storage(), &CalendarsStorage::saveFinished);
        app.storage()->run_with_calendars_folder(FolderOp::BackupAndSave);
        // Close in the middle of a write (the backup's or the calendar's).
        QElapsedTimer waited;
        waited.start();
        bool writing = false;
        // This loop handles no events. It just yields to the writing thread, so nothing queued for
        // this thread can run between seeing the write and answering the warning.
        while (!(writing = fileWriteInProgress()) && waited.elapsed() < 60000)
            QThread::yieldCurrentThread();
        QVERIFY2(writing, "no file write was seen");
        warning->trigger(QStringLiteral("onyes"));

        // No event loop runs in between, so the exit has to be reached inside trigger(), after the
        // write in progress has ended.
        QCOMPARE(exit.exits, 1);
        QVERIFY2(!writeCutOff, "the process ended in the middle of a file write");
        QVERIFY2(leftBehind.isEmpty(), qPrintable(leftBehind.join(QLatin1Char(' '))));
        QVERIFY(fileWhole);
        // The test process goes on: let the worker finish before the storage goes away.
        reopenFileWrites();
        // The count is checked first because wait() does not report a signal that arrived before
        // it was called.
        QVERIFY(saved.count() == 1 || saved.wait(60000));
    }

    // A resume renews stale help text just while the help screen is shown. On the month screen the
    // text stays stale.
    void resumeSetsTheShownTextAgain()
    {
        AppFixture fixture;
        QVERIFY(fixture.start());
        Composition &app = *fixture.app;
        app.screens()->switch_to_screen(QStringLiteral("help"));
        app.texts()->mark_texts_stale();
        QVERIFY(app.velmora().on_pause());
        app.velmora().on_resume();
        QTRY_VERIFY(app.texts()->help_text_set());

        app.screens()->switch_to_screen(QStringLiteral("month"));
        app.texts()->mark_texts_stale();
        app.velmora().on_resume();
        // Posted work runs first, so that a refresh queued by mistake would have happened before
        // the check.
        QVERIFY(runPostedWork());
        QVERIFY(!app.texts()->help_text_set());
    }
};

QTEST_MAIN(TestClosing)
#include "tst_closing.moc"
