// The storage layer's own cost, measured in one run (offscreen is fine):
//  - a load of the 100,000-event calendar from a folder through the real storage object,
//    against the core parse of the same bytes alone;
//  - a Save of one changed calendar among ten (backup, prune, write), against writing that
//    calendar's bytes with QSaveFile.
// The last line reads "load_vs_parse=... save_vs_write=...".
#include "app/compose.h"
#include "bench_calendar.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "settings/settings.h"
#include "support/testsupport.h"
#include "support/privatehome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr int kRepeats = 5;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void closePopups(Composition &app)
{
    while (!app.popupStack()->empty())
        app.popupStack()->pop();
}

} // namespace

int main(int argc, char *argv[])
{
    const velmora::testing::PrivateHome privateHome;
    QGuiApplication qtApp(argc, argv);
    QTemporaryDir priv;
    QTemporaryDir loadDir;
    QTemporaryDir saveDir;
    // The plain write goes beside the calendars folder: a new calendar file in it would be read
    // in by the folder's watch while the saves are timed.
    QTemporaryDir plainWriteDir;
    markLaterRun(priv.path());

    CalendarTables appTables;
    const auto program = compose(AppFolders{QStringLiteral(VELMORA_DATA_DIR), priv.path()}, appTables);
    Composition &app = *program;
    app.velmora().setCalendarLoadHook([] {});
    if (!app.velmora().build())
        return 1;
    app.velmora().on_start();
    CalendarsStorage *storage = app.storage();

    // Load: one big calendar in a folder.
    const QByteArray big = bench::generateCalendar();
    writeFile(QDir(loadDir.path()).filePath(QStringLiteral("big.ics")), big);
    std::vector<double> parseMs;
    std::vector<double> loadMs;
    for (int i = 0; i < kRepeats; ++i) {
        {
            CalendarTables tables;
            QElapsedTimer t;
            t.start();
            parseOneIcsFile(big, QStringLiteral("big.ics"), tables);
            parseMs.push_back(t.nsecsElapsed() / 1e6);
        }
        app.settings()->setValue(QStringLiteral("calendarsfolder"), loadDir.path());
        // A first load: the previous run's calendars are freed beforehand, untimed.
        appTables.clear();
        QSignalSpy done(storage, &CalendarsStorage::loadFinished);
        QElapsedTimer t;
        t.start();
        storage->run_with_calendars_folder(FolderOp::Load);
        if (!done.wait(60000))
            return 1;
        loadMs.push_back(t.nsecsElapsed() / 1e6);
        closePopups(app);
    }
    const double parse = median(parseMs);
    const double load = median(loadMs);
    std::printf("calendar: %.1f MB; core parse %.1f ms, load through the storage object %.1f ms (medians of %d)\n",
                big.size() / 1e6, parse, load, kRepeats);
    {
        // A reload also frees the calendars it replaces (on the worker, not the window's thread).
        QSignalSpy done(storage, &CalendarsStorage::loadFinished);
        QElapsedTimer t;
        t.start();
        storage->run_with_calendars_folder(FolderOp::Load);
        const qint64 blocked = t.nsecsElapsed();
        if (!done.wait(60000))
            return 1;
        std::printf("reload over the loaded calendar: %.1f ms in all, the window's thread busy %.1f ms of it\n",
                    t.nsecsElapsed() / 1e6, blocked / 1e6);
        closePopups(app);
    }

    // Save: ten calendars of a tenth of the size each; one of them changed.
    appTables.clear();
    const QByteArray tenth = bench::generateCalendar(10000);
    for (int i = 0; i < 10; ++i)
        writeFile(QDir(saveDir.path()).filePath(QStringLiteral("cal%1.ics").arg(i)), tenth);
    app.settings()->setValue(QStringLiteral("calendarsfolder"), saveDir.path());
    {
        QSignalSpy done(storage, &CalendarsStorage::loadFinished);
        storage->run_with_calendars_folder(FolderOp::Load);
        if (!done.wait(60000))
            return 1;
        closePopups(app);
    }
    std::vector<double> saveMs;
    std::vector<double> writeMs;
    const QString changed = QStringLiteral("cal4.ics");
    for (int i = 0; i < kRepeats; ++i) {
        *appTables.dirty.find(changed) = true;
        QSignalSpy done(storage, &CalendarsStorage::saveFinished);
        QElapsedTimer t;
        t.start();
        storage->run_with_calendars_folder(FolderOp::BackupAndSave);
        if (!done.wait(60000))
            return 1;
        saveMs.push_back(t.nsecsElapsed() / 1e6);
        closePopups(app);

        QElapsedTimer w;
        w.start();
        writeFile(QDir(plainWriteDir.path()).filePath(QStringLiteral("plain-write.ics")), tenth);
        writeMs.push_back(w.nsecsElapsed() / 1e6);
    }
    const double save = median(saveMs);
    const double write = median(writeMs);
    std::printf("save of 1 changed calendar of 10 (%.1f MB): %.1f ms; QSaveFile write of its bytes %.1f ms\n",
                tenth.size() / 1e6, save, write);
    std::printf("load_vs_parse=%.2f save_vs_write=%.2f\n", load / parse, save / write);
    std::fflush(stdout);
    std::_Exit(0);
}
