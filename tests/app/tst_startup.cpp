// The start-up sequence: welcome before the load on the first run, fatal paths, order of messages.
#include "app/abouttext.h"
#include "app/compose.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "dialogs/markup.h"
#include "support/quicksupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// These tests compose the application over temporary folders and watch what its start-up does,
// counting calendar loads and recording exits instead of taking them. StartFixture.start() keeps
// the order the sequence needs: compose, install the load hook, build, then on_start(). Tests
// prepare the folders before that call and afterwards wait on the popup stack or the load count,
// since much of the sequence runs from the event loop. The exit handler is shared by the whole
// process, so each fixture replaces it and its destructor sets another.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

// A data folder with the three texts, and a private folder; exits are recorded, not taken.
struct StartFixture {
    // Tests declare the fixture before the application, so the application is destroyed first,
    // while the folders, the tables and the counters its hooks write to still exist.
    QTemporaryDir data;
    QTemporaryDir priv;
    CalendarTables tables;
    QList<int> exits;
    int loads = 0;

    StartFixture()
    {
        writeFile(data.filePath(HELP_FILE), "[H1]Help[/H1]\nUse the menu.\n");
        // The firstRunWelcomesBeforeLoading test relies on these texts: "100%%" must come out as
        // "100%", and the terms' first line, in capitals, as the heading "Terms of Use".
        writeFile(data.filePath(ABOUT_FILE), "Velmora %(VERSION)s on %(PLATFORM)s, 100%%\n%(TERMSOFUSE)s");
        writeFile(data.filePath(TERMS_OF_USE_FILE), "TERMS OF USE\nUse it as you like.\nNO WARRANTY\n");
        // The handler returns to its caller, so code after an exit request goes on running in
        // these tests.
        Velmora::processExit() = [this](int status) { exits << status; };
    }
    // The recording handler holds a pointer to this fixture and must not outlive it.
    ~StartFixture() { Velmora::processExit() = [](int status) { std::_Exit(status); }; }

    std::unique_ptr<Composition> start()
    {
        auto app = compose(AppFolders{data.path(), priv.path()}, tables);
        // The hook goes in before build() and on_start(), so a load that came too early would be
        // counted too.
        app->velmora().setCalendarLoadHook([this] { ++loads; });
        // A failed build gives a null pointer, which tests catch with QVERIFY(app). Missing texts
        // or a bad counter do not end here: they build and then show a fatal popup.
        if (!app->velmora().build())
            return {};
        app->velmora().on_start();
        return app;
    }
    [[nodiscard]] QString counterPath() const { return QDir(priv.path()).filePath(RUNCOUNT_FILE); }
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void firstRunWelcomesBeforeLoading()
    {
        StartFixture fx;
        auto app = fx.start();
        QVERIFY(app);
        QCOMPARE(app->velmora().runnum(), 1);
        QCOMPARE(readFile(fx.counterPath()), QByteArray("1"));   // counted before the welcome shows
        QTRY_COMPARE(app->popupStack()->count(), 1);
        DialogBody *welcome = app->popupStack()->top()->body;
        QTRY_VERIFY(welcome->message().startsWith(QStringLiteral("[i]Welcome to Velmora[/i]")));
        QVERIFY(welcome->message().contains(app->popups()->headerize_text_markup(QStringLiteral("[H2]Terms of Use[/H2]"))));
        // The window has shown itself, and what its first frame sets off has run: still no load.
        QVERIFY(waitForFrame(app->window()));
        QVERIFY(runPostedWork());
        QCOMPARE(fx.loads, 0);

        // Closing the welcome starts the load. The second trigger checks that a repeated close
        // does not start another one.
        welcome->trigger(QStringLiteral("oncancel"));
        welcome->trigger(QStringLiteral("oncancel"));
        QTRY_COMPARE(fx.loads, 1);
        QVERIFY(runPostedWork());
        QCOMPARE(fx.loads, 1);
        QCOMPARE(app->popupStack()->count(), 0);
        QVERIFY(fx.exits.isEmpty());
        QVERIFY(app->texts()->stage_about_message().contains(QStringLiteral("[H2]Terms of Use[/H2]\n")));
        QVERIFY(app->texts()->stage_about_message().contains(QStringLiteral("100%\n")));
    }

    void laterRunLoadsAtOnce()
    {
        StartFixture fx;
        // A stored 1 makes this the second run, so no welcome is due.
        writeFile(fx.counterPath(), "1");
        auto app = fx.start();
        QVERIFY(app);
        QCOMPARE(app->velmora().runnum(), 2);
        QTRY_COMPARE(fx.loads, 1);
        QCOMPARE(app->popupStack()->count(), 0);
    }

    // The first frame comes before the load, which would otherwise compete with it.
    void loadWaitsForTheFirstFrame()
    {
        StartFixture fx;
        writeFile(fx.counterPath(), "1");
        // start() cannot be used here: the watch needs the window that build() makes, and must be
        // in place before on_start().
        auto app = compose(AppFolders{fx.data.path(), fx.priv.path()}, fx.tables);
        std::unique_ptr<FrameWatch> watch;
        bool framedBeforeLoad = false;
        app->velmora().setCalendarLoadHook([&] {
            ++fx.loads;
            // A load before the watch exists counts as too early and leaves the flag false.
            framedBeforeLoad = watch && watch->swapped();
        });
        QVERIFY(app->velmora().build());
        QVERIFY(app->window());
        watch = std::make_unique<FrameWatch>(app->window());
        app->velmora().on_start();
        QTRY_COMPARE(fx.loads, 1);
        QVERIFY(framedBeforeLoad);
    }

    void fatalPaths_data()
    {
        QTest::addColumn<QString>("removeFile");
        QTest::addColumn<QByteArray>("counter");
        QTest::addColumn<bool>("missingFiles");
        // The counter is valid here, so only the missing file can be the cause of the popup.
        QTest::newRow("no terms") << TERMS_OF_USE_FILE << QByteArray("5") << true;
        QTest::newRow("no help") << HELP_FILE << QByteArray() << true;
        QTest::newRow("counter with letters") << QString() << QByteArray("seven") << false;
        // An empty array is not a null one: this row writes a counter file of no bytes, while the
        // null array in "no help" writes no file.
        QTest::newRow("empty counter") << QString() << QByteArray("") << false;
    }
    void fatalPaths()
    {
        QFETCH(QString, removeFile);
        QFETCH(QByteArray, counter);
        QFETCH(bool, missingFiles);
        StartFixture fx;
        if (!removeFile.isEmpty())
            QVERIFY(QFile::remove(fx.data.filePath(removeFile)));
        const bool hadCounter = !counter.isNull();
        if (hadCounter)
            writeFile(fx.counterPath(), counter);

        auto app = fx.start();
        QVERIFY(app);
        QTRY_COMPARE(app->popupStack()->count(), 1);
        DialogBody *fatal = app->popupStack()->top()->body;
        const QString expected = missingFiles ? missingFilesMessage : adminFilesMessage;
        QTRY_COMPARE(fatal->message(), app->popups()->headerize_text_markup(expected));
        // The counter is untouched on a missing file.
        QCOMPARE(readFile(fx.counterPath()), hadCounter ? counter : QByteArray("<missing>"));
        QVERIFY(fx.exits.isEmpty());
        // Two closes must ask for one exit, with status 0.
        fatal->trigger(QStringLiteral("oncancel"));
        fatal->trigger(QStringLiteral("oncancel"));
        QCOMPARE(fx.exits, QList<int>{0});
        // A frame and the posted work are let through because a normal start would load by then;
        // after a fatal message no load may follow.
        QVERIFY(waitForFrame(app->window()));
        QVERIFY(runPostedWork());
        QCOMPARE(fx.loads, 0);
    }

    void unwritableCounterIsFatal()
    {
        StartFixture fx;
        QVERIFY(QDir(fx.priv.path()).mkdir(RUNCOUNT_FILE));   // a folder where the file should be
        auto app = fx.start();
        QVERIFY(app);
        QTRY_COMPARE(app->popupStack()->count(), 1);
        QTRY_COMPARE(app->popupStack()->top()->body->message(),
                     app->popups()->headerize_text_markup(adminFilesMessage));
    }

    // A settings message raised while building shows first; the welcome opens above it.
    void settingsMessageLiesUnderTheWelcome()
    {
        StartFixture fx;
        // No counter is written, so this is also a first run and both popups are due.
        writeFile(QDir(fx.priv.path()).filePath(SETTINGS_FILE), "{ not json");
        auto app = fx.start();
        QVERIFY(app);
        QTRY_COMPARE(app->popupStack()->count(), 2);
        QTRY_COMPARE(app->popupStack()->popups().front().body->message(),
                     QStringLiteral("Cannot load settings: please report."));
        QTRY_VERIFY(app->popupStack()->top()->body->message().startsWith(QStringLiteral("[i]Welcome")));
        // The unreadable file must stay byte for byte as it was, not be replaced by presets.
        QCOMPARE(readFile(QDir(fx.priv.path()).filePath(SETTINGS_FILE)), QByteArray("{ not json"));
    }

    void settingsReachTheApp()
    {
        StartFixture fx;
        // A counter of 3 makes this a later run, so the welcome stays out of the way.
        writeFile(fx.counterPath(), "3");
        writeFile(QDir(fx.priv.path()).filePath(SETTINGS_FILE),
                  R"({"colortheme": "Light", "globalfontsize": 21, "editbubbles": "Disabled"})");
        auto app = fx.start();
        QVERIFY(app);
        // Read without waiting: the settings must be in force by the time on_start() returns.
        QCOMPARE(app->theme()->style(), QStringLiteral("Light"));
        QCOMPARE(app->theme()->dynamicFontSize(), 21.0);
        QCOMPARE(app->velmora().editbubbles(), QStringLiteral("Disabled"));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
