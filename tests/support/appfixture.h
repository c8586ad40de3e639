// The application on temporary folders, past its first run, with no calendar load at start:
// each test loads or fills what it looks at. Needs a QGuiApplication (offscreen will do).
#pragma once

#include "app/compose.h"
#include "calendar_storage/tables.h"
#include "common/clock.h"
#include "common/common.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace velmora::testing {

// The three text files of the data folder.
struct AppTexts {
    QByteArray help = "text\n";
    QByteArray about = "text\n";
    QByteArray terms = "text\n";
};

// The day the fixture's app takes as today: a month's last day, late in the evening, so that a
// test that forgets the clock and reads the machine's date fails every day rather than by chance.
inline const QDateTime kFixtureNow(QDate(2026, 1, 31), QTime(23, 59, 50));

struct AppFixture {
    QTemporaryDir data;
    QTemporaryDir priv;
    CalendarTables tables; // the app's calendars; outlives it
    std::unique_ptr<Composition> app;

    // Writes the texts and, when given, the settings file, then builds and starts the app;
    // false when it did not build.
    bool start(const QByteArray &settingsJson = {}, const AppTexts &texts = {})
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        setLocalClock([] { return kFixtureNow; });
        writeFile(data.filePath(HELP_FILE), texts.help);
        writeFile(data.filePath(ABOUT_FILE), texts.about);
        writeFile(data.filePath(TERMS_OF_USE_FILE), texts.terms);
        markLaterRun(priv.path(), "5");
        if (!settingsJson.isEmpty())
            writeFile(priv.filePath(SETTINGS_FILE), settingsJson);
        app = compose(AppFolders{data.path(), priv.path()}, tables);
        app->velmora().setCalendarLoadHook([] {});
        if (!app->velmora().build())
            return false;
        app->velmora().on_start();
        return true;
    }

    // The window at a given size, once it is exposed; null when it is not.
    QQuickWindow *showWindow(QSize size = QSize(900, 720)) const
    {
        QQuickWindow *window = app ? app->window() : nullptr;
        if (!window)
            return nullptr;
        window->resize(size);
        return QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }
};

} // namespace velmora::testing
